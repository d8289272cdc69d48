#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include <gmock/gmock.h>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using testing::HasSubstr;
using testing::Not;

namespace
{
constexpr uint32_t kBlockSize = 16 * 1024;


void AdvanceFrames(ThreadsafeLinearAllocator& allocator, int frames)
{
    for (int i = 0; i < frames; ++i)
        allocator.FrameMaintenance(false);
}

uint64_t Word(const void* ptr) { return ThreadsafeLinearAllocator::GetHeaderWord(ptr); }

const char kLateFree[] = "Internal: deleting an allocation that is older than its permitted lifetime of 4 frames (age = ";
}

TEST(ThreadsafeLinearAllocator, HeaderOfBlockAndOverflowAllocations)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    const struct { size_t size; bool overflow; } cases[] = {{100, false}, {8 * kBlockSize - 31, false}, {8 * kBlockSize, true}, {1 << 20, true}};
    for (const auto& c : cases)
    {
        void* ptr = allocator.Allocate(c.size, 16);
        ASSERT_NE(nullptr, ptr);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ptr) % 16);
        const uint64_t word = Word(ptr);
        EXPECT_EQ(c.overflow, (word & ThreadsafeLinearAllocator::kOverflowBit) != 0) << c.size;
        if (c.overflow)
        {
            EXPECT_EQ(0u, word & 0xFF);
        }
        EXPECT_EQ(ThreadsafeLinearAllocator::kLiveMagic, (word >> 32) & 0xFFFFFF);
        EXPECT_EQ(4u, word >> 60);
        EXPECT_EQ(c.size, allocator.GetPtrSize(ptr));
        EXPECT_TRUE(allocator.Contains(ptr));
        memset(ptr, 0x33, c.size);
        allocator.Deallocate(ptr);
        if (c.overflow)
        {
            EXPECT_FALSE(allocator.Contains(ptr)); // its span went back to TempOverflow
        }
        else
        {
            EXPECT_EQ(ThreadsafeLinearAllocator::kFreedMagic, (Word(ptr) >> 32) & 0xFFFFFF);
        }
    }
}

TEST(ThreadsafeLinearAllocator, FreesLaterThanFourFramesAreReported)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    for (int age = 0; age <= 6; ++age)
    {
        void* ptr = allocator.Allocate(64, 16);
        AdvanceFrames(allocator, age);
        const std::string output = CaptureOutput([&] { allocator.Deallocate(ptr); });
        if (age <= 4)
        {
            EXPECT_EQ("", output) << "age " << age;
        }
        else
        {
            EXPECT_THAT(output, HasSubstr(kLateFree + std::to_string(age) + ")")) << "age " << age;
        }
    }
    // The background allocator does not check.
    ThreadsafeLinearAllocator background(kBlockSize, 64, false, "ALLOC_TEMP_BACKGROUND_JOB");
    void* ptr = background.Allocate(64, 16);
    for (int i = 0; i < 6; ++i)
        background.FrameMaintenance(false);
    EXPECT_EQ("", CaptureOutput([&] { background.Deallocate(ptr); }));
}

TEST(ThreadsafeLinearAllocator, DoubleFreeIsReported)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    void* ptr = allocator.Allocate(64, 16);
    EXPECT_EQ("", CaptureOutput([&] { allocator.Deallocate(ptr); }));
    EXPECT_THAT(CaptureOutput([&] { allocator.Deallocate(ptr); }),
                HasSubstr("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"));
}

TEST(ThreadsafeLinearAllocator, LeftoversAreReportedByFrameMaintenance)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    void* ptr = allocator.Allocate(64, 16);
    EXPECT_EQ("", CaptureOutput([&] { AdvanceFrames(allocator, 4); }));
    const std::string output = CaptureOutput([&] { AdvanceFrames(allocator, 1); });
    EXPECT_THAT(output, HasSubstr("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak"));
    EXPECT_THAT(output, HasSubstr("TLA_DEBUG_STACK_LEAK"));
    EXPECT_THAT(CaptureOutput([&] { allocator.FrameMaintenance(true); }),
                HasSubstr("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance"));
    CaptureOutput([&] { allocator.Deallocate(ptr); });
    const std::string clean = CaptureOutput([&] { allocator.FrameMaintenance(true); });
    EXPECT_THAT(clean, Not(HasSubstr("remaining Allocations")));
}

TEST(ThreadsafeLinearAllocator, LiveCountsFollowAllocationsAcrossThreads)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    // More threads at once than there are per-thread counter slots, each allocating in turn
    // while all are alive; every block is freed by another thread.
    constexpr int kThreads = int(ThreadsafeLinearAllocator::kFrameCounterSlots) + 8;
    std::vector<void*> blocks(kThreads);
    std::atomic<int> turn{0};
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            while (turn.load() != t)
                std::this_thread::yield();
            blocks[t] = allocator.Allocate(32, 16);
            turn.store(t + 1);
            done.fetch_add(1);
            while (done.load() < kThreads)
                std::this_thread::yield();
            allocator.Deallocate(blocks[(t + 1) % kThreads]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ("", CaptureOutput([&] { AdvanceFrames(allocator, 6); }));

    // A block made by a thread that has ended is still counted until it is freed.
    void* leaked = nullptr;
    std::thread([&] { leaked = allocator.Allocate(32, 16); }).join();
    EXPECT_EQ("", CaptureOutput([&] { AdvanceFrames(allocator, 4); }));
    EXPECT_THAT(CaptureOutput([&] { AdvanceFrames(allocator, 1); }), HasSubstr("more than 4 frames old"));
    CaptureOutput([&] { allocator.Deallocate(leaked); });
    EXPECT_EQ("", CaptureOutput([&] { AdvanceFrames(allocator, 6); }));
}

TEST(ThreadsafeLinearAllocator, FullAllocatorOverflowsUntilABlockEmpties)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator small(kBlockSize, 2, true, "ALLOC_TEMP_JOB");
    // Three 4 KB requests fill a 16 KB block; two blocks take six.
    std::vector<void*> first, second;
    for (int i = 0; i < 3; ++i)
        first.push_back(small.Allocate(4096, 16));
    for (int i = 0; i < 3; ++i)
        second.push_back(small.Allocate(4096, 16));
    for (void* ptr : first)
        EXPECT_EQ(0u, Word(ptr) & 0x1FF);
    for (void* ptr : second)
        EXPECT_EQ(1u, Word(ptr) & 0x1FF);
    EXPECT_EQ(2, small.GetBlockCount());

    void* overflowed = small.Allocate(4096, 16);
    EXPECT_NE(0u, Word(overflowed) & ThreadsafeLinearAllocator::kOverflowBit);
    EXPECT_EQ(-1, small.GetCurrentBlockIndex());
    EXPECT_TRUE(small.Contains(overflowed));

    // Once the first block's allocations are all freed, it serves again.
    for (void* ptr : first)
        small.Deallocate(ptr);
    EXPECT_EQ(0, small.GetCurrentBlockIndex());
    void* again = small.Allocate(4096, 16);
    EXPECT_EQ(0u, Word(again) & 0x1FF);
    EXPECT_EQ(first[0], again);
    EXPECT_EQ(4096u + 16 + 15, small.GetAllocatedMemorySize() - 3 * (4096u + 16 + 15));

    for (void* ptr : second)
        small.Deallocate(ptr);
    small.Deallocate(overflowed);
    small.Deallocate(again);
    EXPECT_EQ(0u, small.GetAllocatedMemorySize());
}

TEST(ThreadsafeLinearAllocator, LargeRequestsGetALargerBlock)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    void* ptr = allocator.Allocate(3 * kBlockSize, 16); // within 8 blocks: a block of 4 block sizes
    EXPECT_EQ(0u, Word(ptr) & ThreadsafeLinearAllocator::kOverflowBit);
    EXPECT_EQ(2, allocator.GetBlockCount());
    EXPECT_EQ(5u * kBlockSize, allocator.GetReservedMemorySize());
    allocator.Deallocate(ptr);
}

TEST(ThreadsafeLinearAllocator, ReallocateKeepsTheBlockWhenItFits)
{
    InitializeMemoryManagerForTests();
    ThreadsafeLinearAllocator allocator(kBlockSize, 64, true, "ALLOC_TEMP_JOB");
    char* ptr = static_cast<char*>(allocator.Allocate(100, 16));
    memset(ptr, 9, 100);
    EXPECT_EQ(ptr, allocator.Reallocate(ptr, 50, 16));
    char* grown = static_cast<char*>(allocator.Reallocate(ptr, 500, 16));
    EXPECT_NE(ptr, grown);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(9, grown[i]);
    allocator.Deallocate(grown);
}

TEST(ThreadsafeLinearAllocator, ThreadsNeverShareBytes)
{
    InitializeMemoryManagerForTests();
    // Small blocks so that threads keep racing over full blocks and block changes.
    ThreadsafeLinearAllocator shared(4096, 8, true, "ALLOC_TEMP_JOB");
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
    {
        threads.emplace_back([&, t] {
            std::vector<std::pair<unsigned char*, size_t>> live;
            for (int i = 0; i < 20000; ++i)
            {
                const size_t size = 16 + size_t((i * 37 + t * 11) % 700);
                unsigned char* ptr = static_cast<unsigned char*>(shared.Allocate(size, 16));
                memset(ptr, t * 16 + 1, size);
                live.emplace_back(ptr, size);
                if (live.size() > 6 || i % 3 == 0)
                {
                    auto [old, oldSize] = live.front();
                    for (size_t k = 0; k < oldSize; ++k)
                        if (old[k] != t * 16 + 1)
                        {
                            corrupt.fetch_add(1);
                            break;
                        }
                    shared.Deallocate(old);
                    live.erase(live.begin());
                }
            }
            for (auto [ptr, size] : live)
                shared.Deallocate(ptr);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, corrupt.load());
    EXPECT_EQ(0u, shared.GetAllocatedMemorySize());
    // Every block emptied out: the allocator still serves from its blocks.
    void* ptr = shared.Allocate(64, 16);
    EXPECT_EQ(0u, Word(ptr) & ThreadsafeLinearAllocator::kOverflowBit);
    shared.Deallocate(ptr);
}

TEST(ThreadsafeLinearAllocator, JobLabelsThroughTheManager)
{
    InitializeMemoryManagerForTests();
    void* job = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, 128);
    void* background = KESTU_MALLOC(MemLabelIdentifier::TempBackgroundJobAlloc, 128);
    EXPECT_EQ("ALLOC_TEMP_JOB", OwnerName(job));
    EXPECT_EQ("ALLOC_TEMP_BACKGROUND_JOB", OwnerName(background));
    job = KESTU_REALLOC(MemLabelIdentifier::TempJobAlloc, job, 4096);
    EXPECT_EQ("ALLOC_TEMP_JOB", OwnerName(job));
    // An overflow allocation is owned too, so it is found whatever label frees it.
    void* huge = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, 64 * 1024 * 1024);
    EXPECT_EQ("ALLOC_TEMP_JOB", OwnerName(huge));
    KESTU_FREE(MemLabelIdentifier::Default, huge);
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, job);
    KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, background);

    // The manager's frame maintenance ticks the job allocator's frames.
    void* leaked = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, 16);
    const std::string output = CaptureOutput([] {
        for (int i = 0; i < 6; ++i)
            MemoryManager::FrameMaintenance(false);
    });
    EXPECT_THAT(output, HasSubstr("Internal: JobTempAlloc has allocations that are more than 4 frames old"));
    CaptureOutput([&] { KESTU_FREE(MemLabelIdentifier::TempJobAlloc, leaked); });
}
