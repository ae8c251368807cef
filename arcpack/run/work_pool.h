// Work done on many threads and committed on one, in order. The calling thread makes jobs one
// after another; worker threads compute them in any order and at once; the calling thread
// commits each job after it is computed, strictly in the order the jobs were made. So what is
// committed (written to an archive, printed) is the same for every thread count, as long as
// each job's compute depends only on its own input.
//
// Memory stays bounded: a job is made only while fewer than max_jobs jobs, weighing together
// less than max_weight, are made and not yet committed (one job is always allowed, whatever
// its weight). A job's weight is what its caller says it holds in memory, e.g. its input bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

struct PoolJob {
    std::function<void()> compute;  // on a worker thread; must not touch other jobs' data
    std::function<bool()> commit;   // on the calling thread; false stops the run
    uint64_t weight = 0;
    // In commit's place, on the calling thread, when compute ran out of memory (threw
    // std::bad_alloc): reports it; false stops the run. Not set: the run stops.
    std::function<bool()> out_of_memory;
};

struct PoolLimits {
    unsigned threads = 1;  // worker threads; 0 computes every job on the calling thread
    size_t max_jobs = 0;   // jobs made and not committed; 0 = 4 per thread (at least 4)
    uint64_t max_weight = UINT64_MAX;
};

// Fills job and returns true, or returns false when there are no more jobs. Runs on the calling
// thread.
using PoolNextJob = std::function<bool(PoolJob& job)>;

// Makes jobs with next until it returns false, computes them on limits.threads worker threads
// and commits every job in order. Returns true when every commit returned true. After the first
// commit that returns false no other job is committed and no other job's compute starts; the
// computes already running finish before the workers are joined and the function returns.
// When threads cannot be started the jobs are computed with those that could, or on the
// calling thread.
bool run_in_order(const PoolLimits& limits, const PoolNextJob& next);

// The number of online processors (at least 1): the default thread count.
unsigned online_cores();

// The bounds arcpack's commands run the pool with for -j threads (0: online_cores()): enough
// jobs that no worker waits for the oldest one to be committed, and a window of about 4 MiB
// of weight per thread beside 64 MiB.
PoolLimits command_pool_limits(uint32_t threads);
