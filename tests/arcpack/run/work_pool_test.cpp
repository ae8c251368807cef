/*
 * Checks that run_in_order computes jobs on any number of threads yet commits them one by one in
 * the order they were made, within its job and weight limits. run_case feeds it generated jobs and
 * records in a PoolRun what the make, compute and commit callbacks saw; the tests run Cases
 * through it and judge that record. The stress test passes results through shared buffers instead.
 * Make and commit update plain counters, so they must not overlap, while compute touches only
 * atomics and its own result slot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "work_pool.h"

namespace {

// A job's work: a value that takes a while, longer for some jobs than others, so later jobs
// often finish first.
uint64_t slow_value(uint64_t seed, uint32_t rounds)
{
    // The added 1 keeps seed 0 from starting at zero, where the shift and xor steps would stay for
    // ever.
    uint64_t v = seed * 0x9E3779B97F4A7C15ull + 1;
    for (uint32_t i = 0; i < rounds; ++i) v ^= (v << 13) ^ (v >> 7) ^ (v << 17);
    return v;
}

struct PoolRun {
    std::vector<uint64_t> results;          // filled by compute, one per job
    std::vector<uint64_t> expected;         // the same values computed beforehand
    std::vector<size_t> committed;          // job numbers in commit order
    std::vector<uint64_t> committed_value;  // what commit saw in the job's result
    std::atomic<size_t> computes{0};
    std::atomic<size_t> computed_on_caller{0};
    size_t made = 0;
    size_t in_window = 0, max_in_window = 0;
    uint64_t weight = 0, max_weight = 0, heaviest = 0;
};

struct Case {
    unsigned threads;
    size_t jobs;
    size_t max_jobs;
    uint64_t max_weight;
    size_t fail_at;  // commit of this job returns false; jobs = none fails
};

// The callbacks hold references to this function's locals, so run_in_order must be finished with
// every job by the time it returns.
bool run_case(const Case& c, PoolRun& run, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint32_t> rounds(c.jobs), weights(c.jobs);
    for (size_t i = 0; i < c.jobs; ++i) {
        // About one job in seven takes 20000 to 59999 rounds and the rest fewer than 200, so short
        // jobs can overtake a long one made before them.
        rounds[i] = rng() % 7 == 0 ? 20000 + rng() % 40000 : rng() % 200;
        weights[i] = rng() % 100;
    }
    // Sized before any job starts, so the workers write to separate elements and the vector never
    // reallocates beneath them.
    run.results.assign(c.jobs, 0);
    for (size_t i = 0; i < c.jobs; ++i) run.expected.push_back(slow_value(i, rounds[i]));
    const std::thread::id caller = std::this_thread::get_id();
    PoolLimits limits;
    limits.threads = c.threads;
    limits.max_jobs = c.max_jobs;
    limits.max_weight = c.max_weight;
    return run_in_order(limits, [&](PoolJob& job) {
        if (run.made == c.jobs) return false;
        const size_t i = run.made++;
        job.weight = weights[i];
        run.weight += job.weight;
        run.max_weight = std::max(run.max_weight, run.weight);
        run.heaviest = std::max<uint64_t>(run.heaviest, job.weight);
        run.max_in_window = std::max(run.max_in_window, ++run.in_window);
        job.compute = [&run, &rounds, i, caller] {
            run.results[i] = slow_value(i, rounds[i]);
            ++run.computes;
            if (std::this_thread::get_id() == caller) ++run.computed_on_caller;
        };
        job.commit = [&run, &c, &weights, i] {
            // The job leaves the window and is recorded even when this commit then fails, which is
            // why a failure at 17 leaves 18 commits.
            --run.in_window;
            run.weight -= weights[i];
            run.committed.push_back(i);
            run.committed_value.push_back(run.results[i]);
            return i != c.fail_at;
        };
        return true;
    });
}

void expect_in_order(const PoolRun& run, size_t count)
{
    ASSERT_EQ(run.committed.size(), count);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(run.committed[i], i);
        EXPECT_EQ(run.committed_value[i], run.expected[i]) << "commit after compute";
    }
}

TEST(WorkPool, CommitsEveryJobInOrderAfterItsCompute)
{
    const Case cases[] = {
        {0, 50, 0, UINT64_MAX, SIZE_MAX},  {1, 50, 0, UINT64_MAX, SIZE_MAX},  {2, 200, 3, UINT64_MAX, SIZE_MAX},
        {8, 500, 0, UINT64_MAX, SIZE_MAX}, {8, 500, 1, UINT64_MAX, SIZE_MAX}, {15, 300, 64, 250, SIZE_MAX},
        {4, 0, 0, UINT64_MAX, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("threads " + std::to_string(c.threads) + ", jobs " + std::to_string(c.jobs));
        PoolRun run;
        EXPECT_TRUE(run_case(c, run, 1));
        expect_in_order(run, c.jobs);
        EXPECT_EQ(run.computes.load(), c.jobs);
        EXPECT_EQ(run.computed_on_caller.load(), c.threads == 0 ? c.jobs : 0) << "computes run on the workers";
    }
}

TEST(WorkPool, WindowBoundsJobsAndWeightInFlight)
{
    const Case cases[] = {
        {8, 400, 1, UINT64_MAX, SIZE_MAX}, {8, 400, 5, UINT64_MAX, SIZE_MAX}, {8, 400, 0, UINT64_MAX, SIZE_MAX},
        {8, 400, 100, 150, SIZE_MAX},      {3, 400, 100, 0, SIZE_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("max_jobs " + std::to_string(c.max_jobs) + ", max_weight " + std::to_string(c.max_weight));
        PoolRun run;
        EXPECT_TRUE(run_case(c, run, 2));
        expect_in_order(run, c.jobs);
        // A max_jobs of 0 is expected to mean four jobs per thread, 32 for 8 threads.
        size_t max_jobs = c.max_jobs != 0 ? c.max_jobs : 4 * c.threads;
        EXPECT_LE(run.max_in_window, max_jobs);
        EXPECT_GE(run.max_in_window, 1u);
        // A job is made only while the window weighs less than the limit, or is empty.
        if (c.max_weight != UINT64_MAX) {
            // The last job made may overshoot the limit by its own weight: at limit 150 and
            // heaviest 99 the window held at most 149 before it, so 248 after, below 249. A limit
            // of 0 is raised to 1 because the job let into an empty window may be the heaviest.
            EXPECT_LT(run.max_weight, std::max<uint64_t>(c.max_weight, 1) + run.heaviest);
        }
        // No weight is below 0, so only an empty window admits a job and they go one at a time
        // although max_jobs is 100.
        if (c.max_weight == 0) {
            EXPECT_EQ(run.max_in_window, 1u);
        }
    }
}

TEST(WorkPool, FailedCommitStopsTheRun)
{
    for (unsigned threads : {0u, 1u, 4u, 15u}) {
        // 299 is the last of the 300 jobs: everything is committed and the run must still report
        // false.
        for (size_t fail_at : {size_t{0}, size_t{17}, size_t{299}}) {
            SCOPED_TRACE("threads " + std::to_string(threads) + ", failing commit " + std::to_string(fail_at));
            Case c{threads, 300, 8, UINT64_MAX, fail_at};
            PoolRun run;
            EXPECT_FALSE(run_case(c, run, 3));
            expect_in_order(run, fail_at + 1);
            // Nothing is made beyond the window, so no compute past it can have run.
            EXPECT_LE(run.made, fail_at + 1 + (threads == 0 ? 0 : c.max_jobs));
            EXPECT_LE(run.computes.load(), run.made);
        }
    }
}

// Many short jobs with the results handed through owned buffers, run again and again: under
// ThreadSanitizer this is the check of the locking.
TEST(WorkPool, StressManySmallJobs)
{
    for (uint32_t round = 0; round < 20; ++round) {
        // Thread count and window size cycle at different lengths, so round 10 pairs 11 threads
        // with a window of 2.
        const unsigned threads = 1 + round % 16;
        const size_t jobs = 2000;
        size_t made = 0;
        size_t next_commit = 0;
        uint64_t sum = 0;
        PoolLimits limits;
        limits.threads = threads;
        limits.max_jobs = 1 + round % 9;
        bool ok = run_in_order(limits, [&](PoolJob& job) {
            if (made == jobs) return false;
            const size_t i = made++;
            // Both callbacks own the buffer. Its vector has no lock, so the pool itself must order
            // compute's writes before commit's reads.
            auto result = std::make_shared<std::vector<uint64_t>>();
            job.compute = [result, i] {
                result->resize(1 + i % 13);
                for (size_t k = 0; k < result->size(); ++k)
                    (*result)[k] = slow_value(i + k, static_cast<uint32_t>(i % 5));
            };
            job.commit = [result, i, &next_commit, &sum] {
                // A commit out of order returns false, which shows up after the run as ok being
                // false.
                if (i != next_commit++) return false;
                if (result->size() != 1 + i % 13) return false;
                for (uint64_t v : *result) sum += v;
                return true;
            };
            return true;
        });
        ASSERT_TRUE(ok) << "round " << round;
        ASSERT_EQ(next_commit, jobs);
        uint64_t expected = 0;
        for (size_t i = 0; i < jobs; ++i)
            for (size_t k = 0; k < 1 + i % 13; ++k) expected += slow_value(i + k, static_cast<uint32_t>(i % 5));
        EXPECT_EQ(sum, expected);
    }
}

TEST(WorkPool, OnlineCoresIsAtLeastOne) { EXPECT_GE(online_cores(), 1u); }

}  // namespace
