// TOrderedWorkers: runs jobs on worker threads and hands their results back
// on the calling thread in the order the jobs were submitted. An operation
// that compresses or decodes entries on several cores uses it so that
// everything the caller sees (the bytes written, the events raised, the
// questions asked) comes in the order of a one-thread run.
//
// - With one thread no worker is started: Submit runs the job at once, on
//   the caller's thread, and Next returns its result.
// - At most `ahead` results wait to be taken (counting the jobs running):
//   Full() says when the caller must take one before submitting more, which
//   bounds the memory the results hold.
// - A job that throws hands its exception to Next, which rethrows it on the
//   calling thread; the jobs after it still run unless Cancel is called.
// - A free worker starts the largest job waiting (by the size it was
//   submitted with; equal sizes in submission order), so that a large job
//   late in the order does not run alone at the end while the other
//   workers sit idle.
// - A job submitted as short may be run by the caller itself while it
//   waits for a result (RunShortJobHere): on a machine with few cores the
//   caller then works instead of sleeping, and the worker that would have
//   run the job is not woken for it.
// - Cancel drops the jobs not yet started; the destructor cancels and
//   waits for the running ones, so what a job refers to must outlive this.
//   Jobs that must stop early watch a flag of their own (the engine's
//   CancelRequested).
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace movrel {

template <class Result>
class TOrderedWorkers {
public:
    TOrderedWorkers(unsigned threads, size_t ahead) : ahead_(ahead < 1 ? 1 : ahead)
    {
        if (threads > 1)  // with one thread the caller does the work; else it only waits
            for (unsigned i = 0; i < threads; ++i)
                workers_.emplace_back([this] { Work(); });
    }

    ~TOrderedWorkers()
    {
        Cancel();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (std::thread& t : workers_)
            t.join();
    }

    TOrderedWorkers(const TOrderedWorkers&) = delete;
    TOrderedWorkers& operator=(const TOrderedWorkers&) = delete;

    unsigned Threads() const { return workers_.empty() ? 1u : unsigned(workers_.size()); }
    bool Full() const { return results_.size() >= ahead_; }
    bool Empty() const { return results_.empty(); }

    // How a job is to be scheduled: its size (larger jobs start first) and
    // whether it is brief enough for the caller to run it while it waits
    // for a result (see RunShortJobHere).
    struct TJobTraits {
        uint64_t size = 0;
        bool isShort = false;
    };

    void Submit(std::function<Result()> job, TJobTraits traits = {})
    {
        std::packaged_task<Result()> task(std::move(job));
        results_.push_back(task.get_future());
        if (workers_.empty()) {
            task();
            return;
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.push_back({std::move(task), traits});
        }
        wake_.notify_one();
    }

    // Runs the oldest job not yet started, on the caller's thread, when it
    // was submitted as short; false when there is none. Its result is
    // taken by Next in its order as any other.
    bool RunShortJobHere()
    {
        std::packaged_task<Result()> task;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (pending_.empty() || !pending_.front().traits.isShort)
                return false;
            task = std::move(pending_.front().task);
            pending_.pop_front();
        }
        task();
        return true;
    }

    // The next result in submission order, waiting for it as long as it
    // takes. Call only when !Empty().
    Result Next()
    {
        std::future<Result> next = std::move(results_.front());
        results_.pop_front();
        return next.get();
    }

    // Whether the next result is ready within `wait`; the caller may keep
    // its window answering between tries.
    bool NextReady(std::chrono::milliseconds wait) const
    {
        return !results_.empty() && results_.front().wait_for(wait) == std::future_status::ready;
    }

    // Drops every job not yet started and every result not yet taken. Jobs
    // already running finish on their thread; the destructor waits for them.
    void Cancel()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            pending_.clear();
        }
        results_.clear();
    }

private:
    void Work()
    {
#ifdef SCHED_BATCH
        // A worker is busy for long stretches while the caller, which
        // hands out the jobs and takes their results in order, mostly waits
        // for one: as a batch thread the worker keeps its share of the
        // processor but no longer holds the caller off a core it wakes up
        // wanting. With as many workers as cores this keeps the caller from
        // being the stage everything waits behind.
        sched_param batch{};
        ::sched_setscheduler(0, SCHED_BATCH, &batch);
#endif
        for (;;) {
            std::packaged_task<Result()> task;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
                if (pending_.empty())
                    return;  // stopping, nothing left
                auto largest = std::max_element(pending_.begin(), pending_.end(), [](const auto& a, const auto& b) {
                    return a.traits.size < b.traits.size;
                });
                task = std::move(largest->task);
                pending_.erase(largest);
            }
            task();
        }
    }

    const size_t ahead_;
    std::deque<std::future<Result>> results_;  // the caller's thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    struct TPendingJob {
        std::packaged_task<Result()> task;
        TJobTraits traits;
    };
    std::deque<TPendingJob> pending_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace movrel
