#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/KestuDefaultAllocator.h"
#include "Runtime/Allocator/LowLevelAllocator.h"
#include "Kits/System/Malloc.h"
#include <gmock/gmock.h>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>
#include <atomic>
#include <thread>
#include <vector>

namespace
{
// Hands out blocks at chosen addresses, so padding and regions can be set up exactly.
struct PlacedLowLevel
{
    static std::vector<char*> nextBlocks; // served front first
    static void* Malloc(size_t) { return Take(); }
    static void* Realloc(void* ptr, size_t newSize, size_t oldSize)
    {
        char* block = Take();
        memcpy(block, ptr, oldSize < newSize ? oldSize : newSize);
        return block;
    }
    static void Free(void*, size_t) {}
    static char* Take()
    {
        if (nextBlocks.empty())
            return nullptr;
        char* block = nextBlocks.front();
        nextBlocks.erase(nextBlocks.begin());
        return block;
    }
};
std::vector<char*> PlacedLowLevel::nextBlocks;

uint64_t HeaderWord(const void* ptr) { uint64_t word; memcpy(&word, static_cast<const char*>(ptr) - 8, 8); return word; }
uint32_t PaddingWord(const void* ptr) { uint32_t word; memcpy(&word, static_cast<const char*>(ptr) - 12, 4); return word; }
}

TEST(HeapAllocator, SystemHeapKnowsOnlyItsLiveBlocks)
{
    IphoneNewLabelAllocator heap("IOS new_delete");
    void* small = heap.Allocate(10, 16);
    void* aligned = heap.Allocate(100, 256);
    EXPECT_TRUE(heap.Contains(small));
    EXPECT_TRUE(heap.Contains(aligned));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 256);
    EXPECT_EQ(10u, heap.GetPtrSize(small));
    EXPECT_EQ(100u, heap.GetPtrSize(aligned));

    void* foreign = malloc(64);
    alignas(16) char onStack[64];
    EXPECT_FALSE(heap.Contains(nullptr));
    EXPECT_FALSE(heap.Contains(foreign));
    EXPECT_FALSE(heap.Contains(onStack + 16));
    // A pointer at the start of a page whose previous page is not mapped is answered safely.
    char* pages = static_cast<char*>(mmap(nullptr, 2 * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(MAP_FAILED, static_cast<void*>(pages));
    munmap(pages, 4096);
    EXPECT_FALSE(heap.Contains(pages + 4096));
    munmap(pages + 4096, 4096);
    free(foreign);

    heap.Deallocate(small);
    heap.Deallocate(aligned);
    EXPECT_FALSE(heap.Contains(small));
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize()); // keeps no statistics
}

TEST(HeapAllocator, SystemHeapTryDeallocateFreesOnlyItsLiveBlocks)
{
    IphoneNewLabelAllocator heap("IOS new_delete");
    void* block = heap.Allocate(32, 16);
    void* foreign = malloc(64);
    alignas(16) char onStack[64] = {};
    EXPECT_FALSE(heap.TryDeallocate(nullptr));
    EXPECT_FALSE(heap.TryDeallocate(foreign));
    EXPECT_FALSE(heap.TryDeallocate(onStack + 16));
    EXPECT_TRUE(heap.TryDeallocate(block));
    EXPECT_FALSE(heap.Contains(block));
    EXPECT_FALSE(heap.TryDeallocate(block)); // a second free is refused
    free(foreign);
}

TEST(HeapAllocator, SystemHeapReallocateKeepsDataAndAlignment)
{
    IphoneNewLabelAllocator heap("IOS new_delete");
    for (size_t alignment : {size_t(8), size_t(16), size_t(64)})
    {
        char* block = static_cast<char*>(heap.Allocate(40, alignment));
        for (int i = 0; i < 40; ++i)
            block[i] = char(i + 1);
        char* grown = static_cast<char*>(heap.Reallocate(block, 5000, alignment));
        ASSERT_NE(nullptr, grown);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(grown) % (alignment < 16 ? 16 : alignment));
        EXPECT_EQ(5000u, heap.GetPtrSize(grown));
        for (int i = 0; i < 40; ++i)
            ASSERT_EQ(char(i + 1), grown[i]);
        heap.Deallocate(grown);
    }
    // A pointer that is not a system-heap block cannot be carried over.
    alignas(16) char onStack[64] = {};
    EXPECT_EQ(nullptr, heap.Reallocate(onStack + 16, 100, 16));
}

TEST(HeapAllocator, DefaultHeapBlockLayout)
{
    alignas(64) static char arena[4096];
    KestuDefaultAllocator<PlacedLowLevel> heap("ALLOC_DEFAULT");
    // An already 16-aligned system block: 8 bytes of padding, padding word 17, header bit 0.
    const struct { size_t offset, alignment, pad; } cases[] = {{0, 16, 8}, {16, 16, 8}, {0, 64, 56}, {16, 64, 40}, {8, 16, 0}};
    for (const auto& c : cases)
    {
        memset(arena, 0, sizeof(arena));
        PlacedLowLevel::nextBlocks = {arena + c.offset};
        char* ptr = static_cast<char*>(heap.Allocate(100, c.alignment));
        ASSERT_EQ(arena + c.offset + c.pad + 8, ptr);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ptr) % c.alignment);
        EXPECT_EQ((uint64_t(100) << 1) | (c.pad != 0), HeaderWord(ptr));
        if (c.pad != 0)
        {
            EXPECT_EQ(uint32_t(c.pad * 2 + 1), PaddingWord(ptr));
        }
        for (size_t i = 0; i + 4 < c.pad; ++i)
            ASSERT_EQ(char(0xAB), arena[c.offset + i]);
        EXPECT_EQ(100u, heap.GetPtrSize(ptr));
        heap.Deallocate(ptr);
    }
}

TEST(HeapAllocator, DefaultHeapReallocateToADifferentPaddingKeepsData)
{
    alignas(64) static char arena[8192];
    KestuDefaultAllocator<PlacedLowLevel> heap("ALLOC_DEFAULT");
    // The block moves from a 64-aligned start (pad 56) to one 16 bytes further (pad 40).
    PlacedLowLevel::nextBlocks = {arena, arena + 4096 + 16};
    char* ptr = static_cast<char*>(heap.Allocate(200, 64));
    for (int i = 0; i < 200; ++i)
        ptr[i] = char(i * 7);
    char* moved = static_cast<char*>(heap.Reallocate(ptr, 300, 64));
    ASSERT_EQ(arena + 4096 + 16 + 40 + 8, moved);
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(char(i * 7), moved[i]) << i;
    EXPECT_EQ(300u, heap.GetPtrSize(moved));
    EXPECT_TRUE(heap.Contains(moved));
    EXPECT_FALSE(heap.Contains(ptr));
    EXPECT_EQ(300u, heap.GetAllocatedMemorySize());
}

TEST(HeapAllocator, DefaultHeapShrinkingWithASmallerAlignmentKeepsData)
{
    // The old padding (large alignment) is longer than the new block needs: the data must
    // survive the move to the smaller padding (the sanitizer build checks the bounds).
    KestuDefaultAllocator<LowLevelAllocator> heap("ALLOC_DEFAULT");
    char* ptr = static_cast<char*>(heap.Allocate(64, 1024));
    for (int i = 0; i < 64; ++i)
        ptr[i] = char(i + 3);
    char* moved = static_cast<char*>(heap.Reallocate(ptr, 64, 16));
    ASSERT_NE(nullptr, moved);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(char(i + 3), moved[i]);
    heap.Deallocate(moved);
}

TEST(HeapAllocator, DefaultHeapContainsExactlyItsLiveBlocks)
{
    KestuDefaultAllocator<LowLevelAllocator> heap("ALLOC_DEFAULT");
    std::vector<void*> blocks;
    size_t total = 0;
    for (size_t size = 1; size < 70000; size = size * 3 + 5)
    {
        blocks.push_back(heap.Allocate(size, 16));
        total += size;
    }
    void* foreign = malloc(64);
    for (void* block : blocks)
    {
        EXPECT_TRUE(heap.Contains(block));
        EXPECT_FALSE(heap.Contains(static_cast<char*>(block) + 16));
    }
    EXPECT_FALSE(heap.Contains(foreign));
    EXPECT_FALSE(heap.Contains(nullptr));
    EXPECT_EQ(total, heap.GetAllocatedMemorySize());
    EXPECT_EQ(total + 23 * blocks.size(), heap.GetReservedMemorySize());
    EXPECT_GT(heap.GetBookkeepingMemorySize(), 23 * blocks.size()); // plus the map's nodes
    EXPECT_EQ(blocks.size(), heap.GetNumberOfAllocations());

    for (void* block : blocks)
        heap.Deallocate(block);
    for (void* block : blocks)
        EXPECT_FALSE(heap.Contains(block));
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetBookkeepingMemorySize()); // every map node is gone again
    EXPECT_EQ(total, heap.GetPeakAllocatedMemorySize());
    free(foreign);
}

TEST(HeapAllocator, DefaultHeapMapsBlocksInManyRegions)
{
    // One block in each of eight 4 GB regions, far above where the system heap lives.
    const uintptr_t base = uintptr_t(0x500000000000);
    std::vector<char*> regions;
    for (uintptr_t i = 0; i < 8; ++i)
    {
        void* wanted = reinterpret_cast<void*>(base + (i << 32) + 0x1000);
        void* mapped = mmap(wanted, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
        if (mapped == wanted)
            regions.push_back(static_cast<char*>(mapped));
        else if (mapped != MAP_FAILED)
            munmap(mapped, 4096);
    }
    if (regions.size() < 6)
        GTEST_SKIP() << "could not map blocks in six distinct 4 GB regions";

    KestuDefaultAllocator<PlacedLowLevel> heap("ALLOC_DEFAULT");
    PlacedLowLevel::nextBlocks = regions;
    std::vector<void*> blocks;
    const std::string output = CaptureOutput([&] {
        for (size_t i = 0; i < regions.size(); ++i)
            blocks.push_back(heap.Allocate(64, 16));
    });
    EXPECT_EQ("", output);
    for (void* block : blocks)
        EXPECT_TRUE(heap.Contains(block));
    for (void* block : blocks)
    {
        heap.Deallocate(block);
        EXPECT_FALSE(heap.Contains(block));
    }
    for (char* region : regions)
        munmap(region, 4096);
}

TEST(HeapAllocator, DefaultHeapStatisticsStayExactUnderThreads)
{
    // Every thread makes blocks of its own sizes; all are live together at the barrier, then
    // each thread frees its neighbour's blocks. Statistics, the peak and ownership answers
    // must be exactly what one thread doing the same would see.
    constexpr int kThreads = 6;
    constexpr int kBlocksPerThread = 400;
    KestuDefaultAllocator<LowLevelAllocator> heap("ALLOC_DEFAULT");
    std::vector<std::vector<void*>> blocks(kThreads);
    std::atomic<int> arrived{0};
    std::atomic<bool> freeNow{false};
    size_t total = 0;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kBlocksPerThread; ++i)
            total += size_t(1 + (i * 37 + t * 11) % 700);

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocksPerThread; ++i)
                blocks[t].push_back(heap.Allocate(size_t(1 + (i * 37 + t * 11) % 700), i % 5 == 0 ? 64 : 16));
            arrived.fetch_add(1);
            while (!freeNow.load())
                std::this_thread::yield();
            for (void* block : blocks[(t + 1) % kThreads])
                EXPECT_TRUE(heap.Contains(block));
            for (void* block : blocks[(t + 1) % kThreads])
                EXPECT_TRUE(heap.TryDeallocate(block));
        });
    }
    // All blocks are live together once every thread has arrived the first time.
    while (arrived.load() < kThreads)
        std::this_thread::yield();
    EXPECT_EQ(total, heap.GetAllocatedMemorySize());
    EXPECT_EQ(uint32_t(kThreads * kBlocksPerThread), heap.GetNumberOfAllocations());
    EXPECT_EQ(total + 23 * kThreads * kBlocksPerThread, heap.GetReservedMemorySize());
    EXPECT_GT(heap.GetBookkeepingMemorySize(), size_t(23 * kThreads * kBlocksPerThread));
    freeNow.store(true);
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(total, heap.GetPeakAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetAllocatedMemorySize());
    EXPECT_EQ(0u, heap.GetNumberOfAllocations());
    EXPECT_EQ(0u, heap.GetReservedMemorySize());
    EXPECT_EQ(0u, heap.GetBookkeepingMemorySize()); // every map node, roots included, is gone
    for (const std::vector<void*>& list : blocks)
        for (void* block : list)
            EXPECT_FALSE(heap.Contains(block));
}
