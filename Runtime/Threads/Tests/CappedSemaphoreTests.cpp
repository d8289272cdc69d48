#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

TEST(CappedSemaphore, SignalsAreCappedAtTheMaximum)
{
    struct Case { int64_t maximum; std::vector<int32_t> signals; int32_t count; };
    const Case cases[] = {
        {1, {1, 1}, 1},
        {10, {3}, 3},
        {4, {3, 3}, 4},
        {0, {1}, 0},
    };
    for (const Case& c : cases)
    {
        CappedSemaphore semaphore(c.maximum);
        for (int32_t n : c.signals)
            semaphore.Signal(n);
        EXPECT_EQ(c.count, semaphore.GetCount()) << "maximum " << c.maximum;
        for (int32_t i = 0; i < c.count; ++i)
            semaphore.Wait(); // available: none of these may sleep
        EXPECT_EQ(0, semaphore.GetCount());
    }
}

TEST(CappedSemaphore, SignalWakesOnlyTheSleepersItCovers)
{
    CappedSemaphore semaphore(10);
    std::atomic<int> woken{0};
    auto sleeper = [&] {
        semaphore.Wait();
        woken.fetch_add(1);
    };
    std::thread first(sleeper), second(sleeper);
    while (semaphore.GetCount() != -2)
        Thread::YieldProcessor();

    semaphore.Signal(3);
    first.join();
    second.join();
    EXPECT_EQ(2, woken.load());
    EXPECT_EQ(1, semaphore.GetCount());

    // The third unit is a count, not a spare wake-up: one more wait takes it and the next sleeps.
    semaphore.Wait();
    std::thread third(sleeper);
    while (semaphore.GetCount() != -1)
        Thread::YieldProcessor();
    Thread::Sleep(0.05);
    EXPECT_EQ(2, woken.load());
    semaphore.Signal();
    third.join();
    EXPECT_EQ(3, woken.load());
    EXPECT_EQ(0, semaphore.GetCount());
}
