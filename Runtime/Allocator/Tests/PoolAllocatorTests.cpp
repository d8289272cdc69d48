#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <cstdint>
#include <string>
#include <vector>

namespace
{

uintptr_t Address(const void* p) { return reinterpret_cast<uintptr_t>(p); }
}

TEST(PoolAllocator, BlockAndChunkSizes)
{
    InitializeMemoryManagerForTests();
    struct Case { uint32_t blockSize, bytesPerChunk, expectedBlock, expectedChunk, expectedBlocks; };
    const Case cases[] = {
        { 4, 5000, 8, 8192, 1024 },
        { 56, 32768, 56, 32768, 585 },
        { 64, 4096, 64, 4096, 64 },
        { 32, 1, 32, 4096, 128 },
        { 5000, 100, 5000, 8192, 1 }, // a chunk always holds at least one block
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.blockSize << "/" << c.bytesPerChunk);
        PoolAllocator pool(MemLabelIdentifier::PoolAlloc, false, "test", c.blockSize, c.bytesPerChunk);
        EXPECT_EQ(c.expectedBlock, pool.GetBlockSize());
        EXPECT_EQ(c.expectedChunk, pool.GetChunkSize());
        EXPECT_EQ(c.expectedBlocks, pool.GetBlocksPerChunk());
        EXPECT_EQ(0u, pool.GetChunkCount()); // nothing taken before the first allocation
        EXPECT_NE(nullptr, pool.AllocateBlock());
        EXPECT_EQ(1u, pool.GetChunkCount());
    }
}

TEST(PoolAllocator, NewChunkIsUsedInAddressOrderThenFreedBlocksComeBackFirst)
{
    InitializeMemoryManagerForTests();
    PoolAllocator pool(MemLabelIdentifier::PoolAlloc, true, "test", 4, 5000, 64);
    std::vector<char*> blocks;
    for (int i = 0; i < 1024; ++i)
        blocks.push_back(static_cast<char*>(pool.Allocate(4)));
    EXPECT_EQ(0u, Address(blocks[0]) % 64);
    for (size_t i = 1; i < blocks.size(); ++i)
        ASSERT_EQ(blocks[i - 1] + 8, blocks[i]) << i;
    EXPECT_EQ(1u, pool.GetChunkCount());

    // The chunk is exhausted: the next request takes a second one.
    char* fromSecond = static_cast<char*>(pool.AllocateBlock());
    EXPECT_EQ(2u, pool.GetChunkCount());
    EXPECT_TRUE(fromSecond < blocks.front() || fromSecond >= blocks.front() + 8192);

    // Released blocks are pushed: the last released is the next handed out.
    pool.Deallocate(blocks[10]);
    pool.Deallocate(blocks[3]);
    pool.Deallocate(nullptr);
    EXPECT_EQ(blocks[3], pool.AllocateBlock());
    EXPECT_EQ(blocks[10], pool.AllocateBlock());
    EXPECT_EQ(fromSecond + 8, pool.AllocateBlock());
}

TEST(PoolAllocator, OversizedRequestIsReportedAndRefused)
{
    InitializeMemoryManagerForTests();
    PoolAllocator pool(MemLabelIdentifier::PoolAlloc, false, "test", 24, 4096);
    ScopedBreakRecorder breaks;
    LogCollector log;
    EXPECT_EQ(nullptr, pool.Allocate(25));
    ASSERT_EQ(1u, log.Messages().size());
    EXPECT_EQ("requested larger amount than block size! requested: 25, blocksize: 24", log.Messages()[0]);
    EXPECT_EQ(kLogModeError, log.Modes()[0]);
    EXPECT_TRUE(breaks.Modes().empty());
    EXPECT_EQ(0u, pool.GetChunkCount());
    EXPECT_NE(nullptr, pool.Allocate(24));
}

TEST(PoolAllocator, FreeAllChunksThenNextAllocationTakesAFreshChunk)
{
    InitializeMemoryManagerForTests();
    PoolAllocator pool(MemLabelIdentifier::PoolAlloc, false, "test", 16, 4096);
    for (int i = 0; i < 300; ++i)
        pool.AllocateBlock();
    EXPECT_EQ(2u, pool.GetChunkCount());
    pool.FreeAllChunks();
    EXPECT_EQ(0u, pool.GetChunkCount());
    char* first = static_cast<char*>(pool.AllocateBlock());
    EXPECT_NE(nullptr, first);
    EXPECT_EQ(1u, pool.GetChunkCount());
    EXPECT_EQ(first + 16, pool.AllocateBlock());
}

TEST(PoolAllocator, KeepsItsNameForTheListsReports)
{
    InitializeMemoryManagerForTests();
    const std::string longName(100, 'n');
    const struct
    {
        const char* given;
        std::string kept;
    } cases[] = {{"QuadTreeNodeRenderer", "QuadTreeNodeRenderer"}, {nullptr, ""}, {longName.c_str(), std::string(63, 'n')}};
    for (const auto& c : cases)
    {
        PoolAllocator pool(MemLabelIdentifier::PoolAlloc, false, c.given, 64, 4096);
        EXPECT_EQ(c.kept, pool.GetName());
    }
}

TEST(PoolAllocator, RegisteredPoolsLeaveTheListWhenDestroyed)
{
    InitializeMemoryManagerForTests();
    const size_t before = GetRegisteredPoolAllocatorCount();
    PoolAllocator kept(MemLabelIdentifier::PoolAlloc, false, "kept", 64, 32768);
    {
        std::vector<PoolAllocator*> many;
        for (int i = 0; i < 40; ++i) // beyond the initial capacity: the list grows
        {
            many.push_back(new PoolAllocator(MemLabelIdentifier::PoolAlloc, false, "many", 8, 4096));
            RegisterPoolAllocator(many.back());
        }
        RegisterPoolAllocator(&kept);
        EXPECT_EQ(before + 41, GetRegisteredPoolAllocatorCount());
        EXPECT_EQ(&kept, GetRegisteredPoolAllocator(before + 40));
        for (PoolAllocator* pool : many)
            delete pool;
    }
    ASSERT_EQ(before + 1, GetRegisteredPoolAllocatorCount());
    EXPECT_EQ(&kept, GetRegisteredPoolAllocator(before));
    EXPECT_EQ(nullptr, GetRegisteredPoolAllocator(before + 1));
}
