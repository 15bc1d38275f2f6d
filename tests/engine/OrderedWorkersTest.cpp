// Results come back in submission order whatever order the workers finish
// in; one thread runs every job on the caller's thread; exceptions reach the
// caller at their place in the order; Cancel and the destructor leave no job
// running on memory that is gone.
#include "OrderedWorkers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace movrel;

namespace {

// Job i sleeps longer the earlier it is, so that later jobs finish first.
std::function<int()> SlowFirst(int i, int count)
{
    return [i, count] {
        std::this_thread::sleep_for(std::chrono::milliseconds((count - i) % 5));
        return i * i;
    };
}

}  // namespace

TEST(OrderedWorkers, ResultsComeInSubmissionOrder)
{
    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE("threads " + std::to_string(threads));
        TOrderedWorkers<int> pool(threads, 3);
        const int count = 40;
        std::vector<int> got;
        for (int i = 0; i < count; ++i) {
            if (pool.Full())
                got.push_back(pool.Next());
            pool.Submit(SlowFirst(i, count));
        }
        while (!pool.Empty())
            got.push_back(pool.Next());
        ASSERT_EQ(got.size(), size_t(count));
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(got[size_t(i)], i * i);
    }
}

TEST(OrderedWorkers, OneThreadRunsEachJobOnTheCallersThreadAtOnce)
{
    TOrderedWorkers<std::thread::id> pool(1, 4);
    EXPECT_EQ(pool.Threads(), 1u);
    bool ran = false;
    pool.Submit([&] {
        ran = true;
        return std::this_thread::get_id();
    });
    EXPECT_TRUE(ran);
    EXPECT_TRUE(pool.NextReady(std::chrono::milliseconds(0)));
    EXPECT_EQ(pool.Next(), std::this_thread::get_id());
}

TEST(OrderedWorkers, AnExceptionReachesTheCallerInItsPlace)
{
    for (unsigned threads : {1u, 2u}) {
        TOrderedWorkers<int> pool(threads, 8);
        for (int i = 0; i < 5; ++i)
            pool.Submit([i]() -> int {
                if (i == 2)
                    throw std::runtime_error("job 2 failed");
                return i;
            });
        EXPECT_EQ(pool.Next(), 0);
        EXPECT_EQ(pool.Next(), 1);
        EXPECT_THROW(pool.Next(), std::runtime_error);
        EXPECT_EQ(pool.Next(), 3);  // the jobs after it still ran
        EXPECT_EQ(pool.Next(), 4);
    }
}

TEST(OrderedWorkers, CancelDropsWhatHasNotStartedAndTheDestructorWaitsForTheRest)
{
    std::atomic<int> started{0}, finished{0};
    {
        TOrderedWorkers<int> pool(2, 100);
        for (int i = 0; i < 50; ++i)
            pool.Submit([&] {
                ++started;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++finished;
                return 0;
            });
        while (started == 0)
            std::this_thread::yield();
        pool.Cancel();
        EXPECT_TRUE(pool.Empty());
    }
    EXPECT_EQ(started.load(), finished.load());  // none is still running
    EXPECT_LT(started.load(), 50);
}

TEST(OrderedWorkers, TheCallerRunsOnlyShortJobsAndTheirResultsKeepTheirPlace)
{
    // Both workers are held busy, so every job after the first two is
    // still waiting when the caller looks for one.
    std::atomic<bool> release{false};
    std::atomic<int> holding{0};
    TOrderedWorkers<std::string> pool(2, 16);
    for (int i = 0; i < 2; ++i)
        pool.Submit([&] {
            ++holding;
            while (!release)
                std::this_thread::yield();
            return std::string("held");
        });
    while (holding < 2)
        std::this_thread::yield();
    const std::thread::id caller = std::this_thread::get_id();
    auto where = [caller] { return std::this_thread::get_id() == caller ? std::string("here") : "worker"; };
    pool.Submit([&] { return "short " + where(); }, {1, true});
    pool.Submit([]() -> std::string { throw std::runtime_error("short job failed"); }, {1, true});
    pool.Submit([&] { return "long " + where(); }, {1000, false});
    pool.Submit([&] { return "short " + where(); }, {1, true});

    EXPECT_TRUE(pool.RunShortJobHere());
    EXPECT_TRUE(pool.RunShortJobHere());
    EXPECT_FALSE(pool.RunShortJobHere());  // the oldest waiting job is not short: it is left to a worker
    release = true;

    EXPECT_EQ(pool.Next(), "held");
    EXPECT_EQ(pool.Next(), "held");
    EXPECT_EQ(pool.Next(), "short here");
    EXPECT_THROW(pool.Next(), std::runtime_error);
    EXPECT_EQ(pool.Next(), "long worker");
    EXPECT_EQ(pool.Next(), "short worker");  // taken by a worker once the long one was
}

TEST(OrderedWorkers, AFreeWorkerStartsTheLargestWaitingJobFirst)
{
    // One worker is held for the whole test, so the other starts every
    // job below one after another in the order it chooses.
    std::atomic<bool> releaseFirst{false}, releaseSecond{false};
    std::atomic<int> holding{0};
    TOrderedWorkers<std::string> pool(2, 16);
    for (std::atomic<bool>* release : {&releaseFirst, &releaseSecond})
        pool.Submit([&holding, release] {
            ++holding;
            while (!*release)
                std::this_thread::yield();
            return std::string("held");
        });
    while (holding < 2)
        std::this_thread::yield();
    std::mutex m;
    std::string started;
    const std::vector<std::pair<uint64_t, std::string>> jobs{{1, "a"}, {5, "b"}, {3, "c"}, {5, "d"}, {0, "e"}};
    for (const auto& [size, name] : jobs)
        pool.Submit(
            [&, name = name] {
                std::lock_guard<std::mutex> lock(m);
                started += name;
                return name;
            },
            {size, false});
    releaseFirst = true;
    EXPECT_EQ(pool.Next(), "held");
    for (;;) {
        std::lock_guard<std::mutex> lock(m);
        if (started.size() == jobs.size())
            break;
    }
    releaseSecond = true;
    EXPECT_EQ(started, "bdcae");  // largest first; equal sizes in submission order
    EXPECT_EQ(pool.Next(), "held");
    for (const auto& job : jobs)
        EXPECT_EQ(pool.Next(), job.second);  // results still in submission order
}
