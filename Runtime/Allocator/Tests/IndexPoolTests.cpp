#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/IndexPool.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <cstdint>
#include <vector>

namespace
{
std::vector<uint32_t> AllocateMany(IndexPool& pool, int count)
{
    std::vector<uint32_t> result;
    for (int i = 0; i < count; ++i)
        result.push_back(pool.Allocate());
    return result;
}
}

TEST(IndexPool, WithoutMinimumTheLastFreedComesBackFirst)
{
    InitializeMemoryManagerForTests();
    IndexPool pool;
    EXPECT_EQ((std::vector<uint32_t>{ 0, 1, 2, 3 }), AllocateMany(pool, 4));
    pool.Free(1);
    pool.Free(3);
    pool.Free(0);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 3, 1, 4 }), AllocateMany(pool, 4));
}

TEST(IndexPool, WithMinimumFreedIndicesWaitThenComeBackOldestFirst)
{
    InitializeMemoryManagerForTests();
    IndexPool pool(4);
    AllocateMany(pool, 10);
    for (uint32_t i : { 6u, 2u, 8u, 0u })
        pool.Free(i);
    EXPECT_EQ(10u, pool.Allocate()); // 4 waiting: not more than the minimum
    pool.Free(5);
    // 5 waiting: the oldest (6) is reused; then 4 are waiting again.
    EXPECT_EQ((std::vector<uint32_t>{ 6, 11 }), AllocateMany(pool, 2));
    pool.Free(1);
    pool.Free(3);
    EXPECT_EQ((std::vector<uint32_t>{ 2, 8, 12 }), AllocateMany(pool, 3));
    // The queue is compacted as it drains; order survives it.
    for (uint32_t i : { 4u, 7u, 9u, 10u, 11u, 12u })
        pool.Free(i);
    EXPECT_EQ((std::vector<uint32_t>{ 0, 5, 1, 3, 4, 7, 13 }), AllocateMany(pool, 7));
}

TEST(IndexPool, FlagSetsAndDataColumnsFollowIndices)
{
    InitializeMemoryManagerForTests();
    IndexPool pool;
    uint32_t* onBits = nullptr;
    uint32_t onCount = 0;
    uint32_t* offBits = nullptr;
    uint32_t offCount = 0;
    void* column = nullptr;
    const uint64_t defaultValue = 0x1122334455667788ull;
    pool.RegisterFlagSet(&onBits, &onCount, true);
    pool.RegisterFlagSet(&offBits, &offCount, false);
    pool.RegisterDataColumn(sizeof(uint64_t), &column, &defaultValue);

    const std::vector<uint32_t> first = AllocateMany(pool, 33);
    EXPECT_EQ(64u, pool.GetCapacity()); // doubled from 1
    EXPECT_EQ(33u, onCount);
    EXPECT_EQ(0xFFFFFFFFu, onBits[0]);
    EXPECT_EQ(1u, onBits[1]);
    EXPECT_EQ(0u, offBits[0] | offBits[1]);
    uint64_t* values = static_cast<uint64_t*>(column);
    EXPECT_EQ(defaultValue, values[32]);

    // The owner changes an index's data and flags; freeing restores the defaults' absence.
    values[5] = 42;
    offBits[0] |= 1u << 5;
    ++offCount;
    pool.Free(5);
    EXPECT_EQ(32u, onCount);
    EXPECT_EQ(0u, onBits[0] & (1u << 5));
    EXPECT_EQ(0u, offCount);
    EXPECT_EQ(0u, offBits[0]);
    EXPECT_EQ(defaultValue, values[5]);
    EXPECT_EQ(5u, pool.Allocate());
    EXPECT_EQ(33u, onCount);
    EXPECT_NE(0u, onBits[0] & (1u << 5));

    FreeMemory(onBits, MemLabelIdentifier::Default);
    FreeMemory(offBits, MemLabelIdentifier::Default);
    FreeMemory(column, MemLabelIdentifier::Default);
}

TEST(IndexPool, ResetRestartsAtZeroAndUnknownIndicesAreRefused)
{
    InitializeMemoryManagerForTests();
    IndexPool pool;
    AllocateMany(pool, 3);
    pool.Free(1);
    pool.Reset();
    EXPECT_EQ(0u, pool.GetCount());
    EXPECT_EQ(4u, pool.GetCapacity());
    EXPECT_EQ(0u, pool.Allocate()); // the freed 1 is forgotten

    struct Counter
    {
        int count = 0;
        static void Collect(void* self, const LogEntry&, LogType, bool) { ++static_cast<Counter*>(self)->count; }
    } counter;
    GlobalCallbacks::Get().logMessage.Register(nullptr, &Counter::Collect, &counter);
    pool.Free(1);
    GlobalCallbacks::Get().logMessage.Unregister(&Counter::Collect, &counter);
    EXPECT_EQ(1, counter.count);
    EXPECT_EQ(1u, pool.Allocate());
}
