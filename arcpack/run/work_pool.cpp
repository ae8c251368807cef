#include "work_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "interrupt_cleanup.h"

namespace {

enum JobState { JOB_QUEUED, JOB_RUNNING, JOB_DONE };

struct Slot {
    PoolJob job;
    JobState state = JOB_QUEUED;
    bool out_of_memory = false;
};

// Computes a job; false when it ran out of memory.
bool compute_job(PoolJob& job)
{
    try {
        job.compute();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Commits a computed job, or reports that it ran out of memory.
bool commit_job(PoolJob& job, bool out_of_memory)
{
    if (!out_of_memory) return job.commit();
    return job.out_of_memory && job.out_of_memory();
}

// The jobs made and not yet committed, oldest first. Slots before first_queued are running or
// done; the others wait for a worker. A worker computes its slot outside the lock: a deque
// keeps references to its elements while others are added at the back or removed at the front,
// and only done slots are removed.
struct Window {
    std::mutex lock;
    std::condition_variable work_ready;  // workers wait here for a queued slot or the stop
    std::condition_variable job_done;    // the calling thread waits here for the oldest slot
    std::deque<Slot> slots;
    size_t first_queued = 0;
    bool stopping = false;
};

void work(Window& w)
{
    std::unique_lock<std::mutex> hold(w.lock);
    for (;;) {
        w.work_ready.wait(hold, [&] { return w.stopping || w.first_queued < w.slots.size(); });
        if (w.stopping) return;
        Slot& slot = w.slots[w.first_queued++];
        slot.state = JOB_RUNNING;
        hold.unlock();
        const bool computed = compute_job(slot.job);
        hold.lock();
        slot.out_of_memory = !computed;
        slot.state = JOB_DONE;
        // Only the oldest slot is waited for; a later one is seen done when it becomes the oldest.
        if (&slot == &w.slots.front()) w.job_done.notify_one();
    }
}

bool run_on_caller(const PoolNextJob& next)
{
    PoolJob job;
    while (next(job)) {
        const bool computed = compute_job(job);
        if (!commit_job(job, !computed)) return false;
        job = PoolJob{};
    }
    return true;
}

struct Workers {
    Window& window;
    std::vector<std::thread> threads;

    explicit Workers(Window& w) : window(w) {}
    Workers(const Workers&) = delete;
    Workers& operator=(const Workers&) = delete;
    ~Workers()
    {
        {
            std::lock_guard<std::mutex> hold(window.lock);
            window.stopping = true;
        }
        window.work_ready.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

}  // namespace

unsigned online_cores()
{
    unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : n;
}

PoolLimits command_pool_limits(uint32_t threads)
{
    PoolLimits limits;
    limits.threads = threads != 0 ? threads : online_cores();
    limits.max_jobs = 2 * size_t{limits.threads} + 2;
    limits.max_weight = (uint64_t{limits.threads} * 4 + 64) << 20;
    return limits;
}

bool run_in_order(const PoolLimits& limits, const PoolNextJob& next)
{
    if (limits.threads == 0) return run_on_caller(next);
    Window w;
    Workers workers(w);  // declared after the window: joined before the window goes
    {
        // Started with the interrupt signals blocked, which they keep: a signal to the process
        // always reaches the calling thread, whose guards make the temporary file's steps whole.
        InterruptGuard started_blocked;
        for (unsigned i = 0; i < limits.threads; ++i) {
            try {
                workers.threads.emplace_back(work, std::ref(w));
            } catch (const std::system_error&) {
                break;  // out of threads: go on with those that started
            }
        }
    }
    if (workers.threads.empty()) return run_on_caller(next);
    const size_t max_jobs = limits.max_jobs != 0 ? limits.max_jobs : std::max<size_t>(4, 4 * size_t{limits.threads});
    uint64_t weight = 0;  // of the jobs in the window
    bool more = true;
    for (;;) {
        while (more) {
            {
                std::lock_guard<std::mutex> hold(w.lock);
                if (!w.slots.empty() && (w.slots.size() >= max_jobs || weight >= limits.max_weight)) break;
            }
            PoolJob job;
            more = next(job);
            if (!more) break;
            weight += job.weight;
            {
                std::lock_guard<std::mutex> hold(w.lock);
                w.slots.push_back(Slot{std::move(job), JOB_QUEUED, false});
            }
            w.work_ready.notify_one();
        }
        PoolJob done;
        bool out_of_memory = false;
        {
            std::unique_lock<std::mutex> hold(w.lock);
            if (w.slots.empty()) return true;
            w.job_done.wait(hold, [&] { return w.slots.front().state == JOB_DONE; });
            done = std::move(w.slots.front().job);
            out_of_memory = w.slots.front().out_of_memory;
            w.slots.pop_front();
            --w.first_queued;
        }
        weight -= done.weight;
        if (!commit_job(done, out_of_memory)) return false;  // ~Workers stops the queued jobs and joins
    }
}
