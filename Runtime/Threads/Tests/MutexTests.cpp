#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
bool TryLockElsewhere(Mutex& mutex)
{
    bool taken = false;
    std::thread other([&] {
        taken = mutex.TryLock();
        if (taken)
            mutex.Unlock();
    });
    other.join();
    return taken;
}
}

TEST(Mutex, OwnerRelocksAndMustUnlockAsOften)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_FALSE(TryLockElsewhere(mutex));
    mutex.Unlock();
    EXPECT_FALSE(TryLockElsewhere(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockElsewhere(mutex));
}

TEST(Mutex, BlockUntilUnlockedWaitsForTheHolder)
{
    Mutex mutex;
    std::atomic<bool> locked{false};
    bool released = false;
    std::thread holder([&] {
        MutexLockScope scope(mutex);
        locked.store(true);
        Thread::Sleep(0.02);
        released = true; // written under the lock, read after BlockUntilUnlocked
    });
    while (!locked.load())
        Thread::YieldProcessor();
    mutex.BlockUntilUnlocked();
    EXPECT_TRUE(released);
    holder.join();
}

TEST(Mutex, ScopesExcludeEachOther)
{
    Mutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                MutexLockScope scope(mutex);
                MutexLockScope again(mutex); // recursive
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4 * 20000, counter);
}

TEST(SimpleLock, ExcludesAndWakesWaiters)
{
    SimpleLock lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i)
            {
                lock.Lock();
                ++counter;
                lock.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(4 * 20000, counter);
}

TEST(Semaphore, ResetDropsPendingSignals)
{
    Semaphore semaphore;
    semaphore.Signal();
    semaphore.Signal();
    semaphore.Reset();
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        semaphore.WaitForSignal();
        woken.store(true);
    });
    Thread::Sleep(0.05);
    EXPECT_FALSE(woken.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(woken.load());
}
