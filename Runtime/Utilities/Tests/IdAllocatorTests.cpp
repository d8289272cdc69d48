#include <gtest/gtest.h>
#include <deque>
#include <random>
#include "Runtime/Utilities/IdAllocator.h"

// The allocator against a plain model of its rule over a long random run of allocations and
// frees: the storage compaction must never reorder or lose a waiting id.
TEST(IdAllocator, FollowsTheFirstInFirstOutRule)
{
    constexpr uint32_t kThreshold = 8;
    IdAllocator ids(kThreshold, MemLabelIdentifier::Default);
    std::deque<uint32_t> waiting;
    std::deque<uint32_t> live;
    uint32_t next = 0;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step)
    {
        if (live.empty() || random() % 3 != 0)
        {
            uint32_t expected;
            if (waiting.size() > kThreshold)
            {
                expected = waiting.front();
                waiting.pop_front();
            }
            else
                expected = next++;
            ASSERT_EQ(expected, ids.Allocate()) << "step " << step;
            live.push_back(expected);
        }
        else
        {
            const size_t at = random() % live.size();
            ids.Free(live[at]);
            waiting.push_back(live[at]);
            live.erase(live.begin() + std::ptrdiff_t(at));
        }
        ASSERT_EQ(waiting.size(), ids.GetFreeCount());
    }
}

TEST(IdAllocator, IgnoresIdsNeverHandedOutAndForgetsOnClear)
{
    IdAllocator ids(0, MemLabelIdentifier::Default);
    ids.Free(0);
    EXPECT_EQ(0u, ids.GetFreeCount());
    EXPECT_EQ(0u, ids.Allocate());
    EXPECT_EQ(1u, ids.Allocate());
    ids.Free(0);
    EXPECT_EQ(0u, ids.Allocate()) << "threshold 0: one waiting id is enough";
    ids.Free(1);
    ids.Clear();
    EXPECT_EQ(0u, ids.GetFreeCount());
    EXPECT_EQ(2u, ids.Allocate());
}

TEST(IdAllocator, AnIdFreedTwiceWaitsOnce)
{
    IdAllocator ids(0, MemLabelIdentifier::Default);
    const uint32_t first = ids.Allocate();
    const uint32_t second = ids.Allocate();
    ids.Free(first);
    ids.Free(first);
    EXPECT_EQ(1u, ids.GetFreeCount());
    EXPECT_EQ(first, ids.Allocate());
    EXPECT_EQ(2u, ids.Allocate()) << "the second free of the id queued nothing";
    ids.Free(first);
    EXPECT_EQ(first, ids.Allocate()) << "an id handed out again may be freed again";
    (void)second;
}
