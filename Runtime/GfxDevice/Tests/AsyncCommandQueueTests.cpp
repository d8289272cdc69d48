#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// The global queue for one test.
struct QueueScope
{
    QueueScope() : queue((CreateAsyncCommandQueue(), *GetAsyncCommandQueue())) {}
    ~QueueScope() { DestroyAsyncCommandQueue(); }
    AsyncCommandQueue& queue;
};
} // namespace

TEST(AsyncCommandQueue, ACompletedEntryReturnsToThePoolWithItsGenerationRaised)
{
    QueueScope scope;
    AsyncCommandEntry* entry = scope.queue.Acquire();
    const int32_t generation = entry->generation.load();
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill - 1, scope.queue.GetPooledEntryCount());
    scope.queue.Drain();
    EXPECT_EQ(generation + 1, entry->generation.load());
    EXPECT_EQ(1, entry->referenceCount.load()) << "the caller's reference";
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill - 1, scope.queue.GetPooledEntryCount());
    ReleaseAsyncCommandEntry(entry);
    EXPECT_EQ(0, entry->referenceCount.load());
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill, scope.queue.GetPooledEntryCount());
}

TEST(AsyncCommandQueue, AHeldEntrySurvivesTheDrainThatCompletesIt)
{
    QueueScope scope;
    // The caller's reference stands for a recorded command's, dropped later by the render thread.
    AsyncCommandEntry* entry = scope.queue.Acquire();
    scope.queue.Drain();
    EXPECT_EQ(1, entry->referenceCount.load());
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill - 1, scope.queue.GetPooledEntryCount());
    std::thread renderThread([entry] { ReleaseAsyncCommandEntry(entry); });
    renderThread.join();
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill, scope.queue.GetPooledEntryCount());
    scope.queue.Drain();
    EXPECT_EQ(AsyncCommandQueue::kPoolPrefill, scope.queue.GetPooledEntryCount()) << "a recycled entry is no longer pending";
}

TEST(AsyncCommandQueue, ThePoolGrowsPastItsPrefillAndReusesBeforeAllocating)
{
    QueueScope scope;
    const int count = AsyncCommandQueue::kPoolPrefill + 8;
    std::vector<AsyncCommandEntry*> entries;
    for (int i = 0; i < count; ++i)
        entries.push_back(scope.queue.Acquire());
    EXPECT_EQ(count, scope.queue.GetAllocatedEntryCount());
    EXPECT_EQ(0, scope.queue.GetPooledEntryCount());
    for (AsyncCommandEntry* entry : entries)
        ReleaseAsyncCommandEntry(entry);
    scope.queue.Drain();
    EXPECT_EQ(count, scope.queue.GetPooledEntryCount());
    for (int i = 0; i < count; ++i)
        ReleaseAsyncCommandEntry(scope.queue.Acquire());
    EXPECT_EQ(count, scope.queue.GetAllocatedEntryCount()) << "released entries came back before new ones were made";
    scope.queue.Drain();
}

TEST(AsyncCommandQueue, AcquiresAndReleasesFromTwoThreadsWhileDraining)
{
    QueueScope scope;
    constexpr int kRounds = 2000;
    std::thread other([&scope] {
        for (int i = 0; i < kRounds; ++i)
        {
            // A drain may find the entry complete before the caller lets it go.
            ReleaseAsyncCommandEntry(scope.queue.Acquire());
        }
    });
    for (int i = 0; i < kRounds; ++i)
        scope.queue.Drain();
    other.join();
    // An entry pushed while a drain swapped the stacks waits on the other one.
    scope.queue.Drain();
    scope.queue.Drain();
    EXPECT_EQ(scope.queue.GetAllocatedEntryCount(), scope.queue.GetPooledEntryCount()) << "every entry came back once";
}
