#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Kits/Sim/SimConfig.h"
#include <gmock/gmock.h>
#include <csignal>
#include <cstring>
#include <memory>
#include <new>
#include <sys/wait.h>
#include <thread>
// After gmock: the engine has its own Assert macro.
#include "Runtime/Logging/LogAssert.h"

using testing::HasSubstr;
using testing::Not;

namespace
{
constexpr MemLabelId kDefault = MemLabelIdentifier::Default;
}

TEST(MemoryManager, ZeroSizedRequests)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    void* newBlock = operator new(0);
    EXPECT_EQ("IOS new_delete", OwnerName(newBlock));
    EXPECT_EQ(4u, manager.FindAllocatorContaining(newBlock)->GetPtrSize(newBlock));
    operator delete(newBlock);

    // The nothrow form keeps the size; the manager makes it one byte.
    void* nothrowBlock = operator new(0, std::nothrow);
    EXPECT_EQ(1u, manager.FindAllocatorContaining(nothrowBlock)->GetPtrSize(nothrowBlock));
    operator delete(nothrowBlock, std::nothrow);

    void* block = KESTU_MALLOC(kDefault, 0);
    ASSERT_NE(nullptr, block);
    EXPECT_EQ("ALLOC_DEFAULT", OwnerName(block));
    EXPECT_EQ(1u, manager.FindAllocatorContaining(block)->GetPtrSize(block));
    KESTU_FREE(kDefault, block);
}

TEST(MemoryManager, AlignmentBecomesAPowerOfTwoOfAtLeast16)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    RecordingAllocator recorder("RECORDER");
    MemLabelId label;
    ASSERT_TRUE(manager.RegisterCustomLabel(&recorder, label));
    const struct { size_t asked, served; } cases[] = {
        {0, 16}, {1, 16}, {8, 16}, {16, 16}, {24, 32}, {32, 32}, {48, 64}, {64, 64}, {100, 128}, {4096, 4096},
    };
    for (const auto& c : cases)
    {
        void* block = KESTU_MALLOC_ALIGNED(label, 40, c.asked);
        EXPECT_EQ(c.served, recorder.lastAlignment) << "asked " << c.asked;
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.served);
        KESTU_FREE(label, block);
        // The default heap honours the same rounding.
        void* heapBlock = KESTU_MALLOC_ALIGNED(kDefault, 40, c.asked);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(heapBlock) % c.served) << "asked " << c.asked;
        KESTU_FREE(kDefault, heapBlock);
    }
    EXPECT_EQ(0, recorder.liveBlocks);
    manager.UnregisterCustomLabel(label);
}

TEST(MemoryManager, SizesNearTheTopOfTheRangeGiveNull)
{
    InitializeMemoryManagerForTests();
    // size + 15 + 65537 must fit in 64 bits (alignment 16).
    const size_t firstOverflow = ~size_t(0) - 65551;
    const struct { size_t size; uint32_t options; bool overflow; int breakMode; } cases[] = {
        {~size_t(0), AllocateOptionNone, true, kLogModeErrorBreak},
        {firstOverflow, AllocateOptionNone, true, kLogModeErrorBreak},
        {firstOverflow, AllocateOptionMayFail, true, 0},
    };
    for (MemLabelId label : {kDefault, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::NewDelete})
    {
        for (const auto& c : cases)
        {
            ScopedBreakRecorder breaks;
            void* block = reinterpret_cast<void*>(1);
            const std::string output = CaptureOutput([&] { block = AllocateMemoryWithOptions(c.size, 16, label, c.options, "", 0); });
            EXPECT_EQ(nullptr, block);
            EXPECT_EQ(c.overflow, output.find("Overflow in memory allocator.") != std::string::npos) << output;
            EXPECT_THAT(output, Not(HasSubstr("out of memory")));
            EXPECT_EQ(c.breakMode ? std::vector<int>{c.breakMode} : std::vector<int>{}, breaks.Modes());
        }
    }

    // One byte less passes the test; the heap then simply has no such block.
    EXPECT_EQ("", CaptureOutput([&] { EXPECT_EQ(nullptr, KESTU_MALLOC_NULL(kDefault, firstOverflow - 1)); }));

    // Reallocation and zero-filled blocks take the same test; the old block stays.
    void* block = KESTU_MALLOC(kDefault, 16);
    EXPECT_EQ(nullptr, ReallocateMemory(block, ~size_t(0) - 8, 16, kDefault, AllocateOptionMayFail, "", 0));
    EXPECT_EQ("ALLOC_DEFAULT", OwnerName(block));
    KESTU_FREE(kDefault, block);
    const std::string output = CaptureOutput([] { EXPECT_EQ(nullptr, CallocChecked(size_t(1) << 40, size_t(1) << 30)); });
    EXPECT_THAT(output, HasSubstr("Overflow in memory allocator."));
}

TEST(MemoryManager, FreeingNullDoesNothingWhateverTheLabel)
{
    InitializeMemoryManagerForTests();
    const std::string output = CaptureOutput([] {
        for (uint32_t value = 0; value < kMemLabelBuiltinCount + 4; ++value)
            FreeMemory(nullptr, MemLabelFromValue(value));
    });
    EXPECT_EQ("", output);
}

TEST(MemoryManager, LabelsAreBoundInRegistrationOrder)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    const char* const order[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete",
                                 "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_TEMP_THREAD"};
    ASSERT_EQ(7u, manager.GetRegisteredAllocatorCount());
    for (size_t i = 0; i < 7; ++i)
        EXPECT_STREQ(order[i], manager.GetAllocatorAtIndex(i)->GetName());

    const struct { MemLabelId label; const char* allocator; } bindings[] = {
        {MemLabelIdentifier::TempAlloc, "ALLOC_TEMP_THREAD"},
        {MemLabelIdentifier::TempJobAlloc, "ALLOC_TEMP_JOB"},
        {MemLabelIdentifier::TempOverflow, "ALLOC_DEFAULT"},
        {MemLabelIdentifier::TempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"},
        {MemLabelIdentifier::Default, "ALLOC_DEFAULT"},
        {MemLabelIdentifier::String, "ALLOC_DEFAULT"},
        {MemLabelIdentifier::NewDelete, "IOS new_delete"},
        {MemLabelIdentifier::BaseObject, "ALLOC_GAMEOBJECT"},
        {MemLabelIdentifier::DynamicGeometry, "ALLOC_GFX"},
        {MemLabelIdentifier::VertexData, "ALLOC_GFX"},
        {MemLabelIdentifier::ImmediateGeometry, "ALLOC_GFX"},
        {MemLabelIdentifier::Geometry, "ALLOC_GFX"},
        {MemLabelIdentifier::BatchedGeometry, "ALLOC_GFX"},
        {MemLabelIdentifier::Texture, "ALLOC_GFX"},
        {MemLabelIdentifier::Bootstrap, "IOS new_delete"},
    };
    for (const auto& binding : bindings)
        EXPECT_STREQ(binding.allocator, manager.GetAllocator(binding.label)->GetName()) << GetMemLabelName(binding.label);
    // New and delete use their own system-heap allocator, not the bootstrap one.
    EXPECT_NE(manager.GetBootstrapAllocator(), manager.GetAllocator(MemLabelIdentifier::NewDelete));
    EXPECT_EQ(manager.GetBootstrapAllocator(), manager.GetAllocator(MemLabelIdentifier::Bootstrap));

    EXPECT_EQ(MemLabelIdentifier::TempJobAlloc, manager.GetLabelRemap(MemLabelIdentifier::TempAlloc));
    EXPECT_EQ(kDefault, manager.GetLabelRemap(kDefault));
    EXPECT_EQ(MemLabelFromValue(200), manager.GetLabelRemap(MemLabelFromValue(200)));
}

TEST(MemoryManager, BlockFreedUnderAnotherLabelIsReleasedByItsOwner)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    const struct { MemLabelId allocatedAs, freedAs; } cases[] = {
        {kDefault, MemLabelIdentifier::String},
        {MemLabelIdentifier::BaseObject, MemLabelIdentifier::Texture},
        {MemLabelIdentifier::NewDelete, kDefault},
        {kDefault, MemLabelIdentifier::NewDelete},
    };
    for (const auto& c : cases)
    {
        BaseAllocator* owner = manager.GetAllocator(c.allocatedAs);
        const size_t before = owner->GetAllocatedMemorySize();
        void* block = KESTU_MALLOC(c.allocatedAs, 48);
        const std::string output = CaptureOutput([&] { KESTU_FREE(c.freedAs, block); });
        EXPECT_EQ("", output);
        EXPECT_EQ(before, owner->GetAllocatedMemorySize());
        EXPECT_FALSE(owner->Contains(block));
    }
}

TEST(MemoryManager, FreeingAPointerNobodyOwnsIsLoggedAndLeft)
{
    InitializeMemoryManagerForTests();
    alignas(64) static char notHeap[256];
    const std::string output = CaptureOutput([] { KESTU_FREE(kDefault, notHeap + 64); });
    EXPECT_THAT(output, HasSubstr("no allocator owns"));
}

TEST(MemoryManager, ReallocateMovesBlocksToTheLabelsAllocator)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    char* block = static_cast<char*>(KESTU_MALLOC(kDefault, 100));
    for (int i = 0; i < 100; ++i)
        block[i] = char(i);
    char* moved = static_cast<char*>(KESTU_REALLOC(MemLabelIdentifier::BaseObject, block, 300));
    EXPECT_EQ("ALLOC_GAMEOBJECT", OwnerName(moved));
    EXPECT_FALSE(manager.GetAllocator(kDefault)->Contains(block));
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(char(i), moved[i]);

    // Null reallocates to an allocation; size 0 frees.
    void* fresh = KESTU_REALLOC(kDefault, nullptr, 10);
    EXPECT_EQ("ALLOC_DEFAULT", OwnerName(fresh));
    EXPECT_EQ(nullptr, KESTU_REALLOC(kDefault, fresh, 0));
    EXPECT_FALSE(manager.GetAllocator(kDefault)->Contains(fresh));
    KESTU_FREE(MemLabelIdentifier::BaseObject, moved);
}

TEST(MemoryManager, ScratchMemoryOfThreads)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    // The main thread's stack overflows into the job allocator.
    void* large = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 2 * MemoryManager::kMainThreadTempAllocatorSize);
    EXPECT_EQ("ALLOC_TEMP_JOB", OwnerName(large));
    KESTU_FREE(MemLabelIdentifier::TempAlloc, large);

    std::thread([&] {
        // No stack allocator yet: TempAlloc is served by TempOverflow, and freed back to it.
        EXPECT_FALSE(manager.GetAllocator(MemLabelIdentifier::TempAlloc)->IsAssigned());
        BaseAllocator* overflow = manager.GetAllocator(MemLabelIdentifier::TempOverflow);
        const uint32_t before = overflow->GetNumberOfAllocations();
        void* block = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 64);
        EXPECT_EQ("ALLOC_DEFAULT", OwnerName(block));
        KESTU_FREE(MemLabelIdentifier::TempAlloc, block);
        EXPECT_EQ(before, overflow->GetNumberOfAllocations());

        // An engine thread gets its own stack, overflowing into TempOverflow.
        MemoryManager::ThreadInitialize(64 * 1024);
        void* small = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 64);
        EXPECT_EQ("ALLOC_TEMP_THREAD", OwnerName(small));
        void* big = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 128 * 1024);
        EXPECT_EQ("ALLOC_DEFAULT", OwnerName(big));
        void* grown = KESTU_REALLOC(MemLabelIdentifier::TempAlloc, small, 256 * 1024);
        EXPECT_EQ("ALLOC_DEFAULT", OwnerName(grown));
        KESTU_FREE(MemLabelIdentifier::TempAlloc, big);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, grown);
        MemoryManager::ThreadCleanup();
        EXPECT_FALSE(manager.GetAllocator(MemLabelIdentifier::TempAlloc)->IsAssigned());
    }).join();
}

TEST(MemoryManager, CustomLabels)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    RecordingAllocator first("CUSTOM_A"), second("CUSTOM_B");
    MemLabelId a, b;
    ASSERT_TRUE(manager.RegisterCustomLabel(&first, a));
    ASSERT_TRUE(manager.RegisterCustomLabel(&second, b));
    EXPECT_GE(MemLabelValue(a), kMemLabelBuiltinCount);
    EXPECT_STREQ("Custom", GetMemLabelName(a));
    EXPECT_EQ(&first, manager.GetAllocator(a));
    EXPECT_EQ(&first, manager.GetAllocatorAtIndex(manager.GetRegisteredAllocatorCount() + MemLabelValue(a) - kMemLabelBuiltinCount));

    void* block = KESTU_MALLOC(b, 32);
    EXPECT_EQ("CUSTOM_B", OwnerName(block));
    KESTU_FREE(kDefault, block); // found by its owner under any regular label
    EXPECT_EQ(0, second.liveBlocks);

    // A freed slot is handed out again first.
    manager.UnregisterCustomLabel(a);
    EXPECT_EQ(nullptr, manager.GetAllocator(a));
    MemLabelId again;
    ASSERT_TRUE(manager.RegisterCustomLabel(&first, again));
    EXPECT_EQ(a, again);
    manager.UnregisterCustomLabel(again);
    manager.UnregisterCustomLabel(b);

    // A label without allocator is a caller error: logged, served by the default heap.
    void* stray = nullptr;
    const std::string output = CaptureOutput([&] { stray = KESTU_MALLOC(b, 16); });
    EXPECT_THAT(output, HasSubstr("has no allocator"));
    EXPECT_EQ("ALLOC_DEFAULT", OwnerName(stray));
    CaptureOutput([&] { KESTU_FREE(b, stray); });
    EXPECT_EQ("nobody", OwnerName(stray));
}

TEST(MemoryManager, RunningOutOfMemory)
{
    InitializeMemoryManagerForTests();
    const size_t impossible = size_t(1) << 52;
    // May fail: null, nothing said.
    {
        ScopedBreakRecorder breaks;
        const std::string output = CaptureOutput([&] { EXPECT_EQ(nullptr, KESTU_MALLOC_NULL(kDefault, impossible)); });
        EXPECT_EQ("", output);
        EXPECT_TRUE(breaks.Modes().empty());
    }
    // Must not fail: the report, with a fatal break (caught here by the hook).
    ScopedBreakRecorder breaks;
    const std::string output = CaptureOutput([&] { EXPECT_EQ(nullptr, AllocateMemory(impossible, kDefault, 48, "Somewhere.cpp", 77)); });
    EXPECT_THAT(output, HasSubstr("Could not allocate memory: System out of memory!\nTrying to allocate: 4503599627370496B with 64 alignment. "
                                  "MemoryLabel: Default\nAllocation happened at: Line:77 in Somewhere.cpp\nMemory overview\n\n"
                                  "[ ALLOC_DEFAULT ] used: "));
    EXPECT_EQ(std::vector<int>{kLogModeFatalError}, breaks.Modes());

    // Failing reallocation reports too and keeps the old block.
    void* block = KESTU_MALLOC(kDefault, 16);
    const std::string again = CaptureOutput([&] { EXPECT_EQ(nullptr, KESTU_REALLOC(kDefault, block, impossible)); });
    EXPECT_THAT(again, HasSubstr("Could not allocate memory: System out of memory!"));
    EXPECT_EQ("ALLOC_DEFAULT", OwnerName(block));
    KESTU_FREE(kDefault, block);
}

TEST(MemoryManager, RegularLabelsAskTheirAllocatorDirectly)
{
    // Small alignments of regular labels take the short path: the same owner, rounding and
    // failure handling as the full path.
    InitializeMemoryManagerForTests();
    void* texture = KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Texture, 24, 8);
    EXPECT_EQ("ALLOC_GFX", OwnerName(texture));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(texture) % 16);
    KESTU_FREE(MemLabelIdentifier::String, texture); // the owner still releases it
    EXPECT_EQ(nullptr, GetMemoryManager().FindAllocatorContaining(texture));

    const size_t impossible = size_t(1) << 47; // below the size test's limit, above what the system gives
    {
        ScopedBreakRecorder breaks;
        EXPECT_EQ("", CaptureOutput([&] { EXPECT_EQ(nullptr, KESTU_MALLOC_NULL(MemLabelIdentifier::Texture, impossible)); }));
        EXPECT_TRUE(breaks.Modes().empty());
    }
    ScopedBreakRecorder breaks;
    const std::string output = CaptureOutput([&] { EXPECT_EQ(nullptr, AllocateMemory(impossible, MemLabelIdentifier::Texture, 4, "Here.cpp", 9)); });
    EXPECT_THAT(output, HasSubstr("Trying to allocate: 140737488355328B with 16 alignment. MemoryLabel: Texture\n"
                                  "Allocation happened at: Line:9 in Here.cpp\n"));
    EXPECT_EQ(std::vector<int>{kLogModeFatalError}, breaks.Modes());
}

TEST(MemoryManager, RegularLabelsKeepExactStatisticsAcrossThreads)
{
    // Blocks made on one thread and freed on another through the short path: the owners'
    // statistics come back to where they were.
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* heap = manager.GetAllocator(kDefault);
    BaseAllocator* gfx = manager.GetAllocator(MemLabelIdentifier::Texture);
    const size_t heapBefore = heap->GetAllocatedMemorySize(), gfxBefore = gfx->GetAllocatedMemorySize();
    const uint32_t heapCount = heap->GetNumberOfAllocations(), gfxCount = gfx->GetNumberOfAllocations();
    constexpr int kThreads = 4, kBlocks = 300;
    std::vector<std::vector<void*>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kBlocks; ++i)
                made[t].push_back(KESTU_MALLOC(i % 2 ? kDefault : MemLabelIdentifier::Texture, size_t(1 + (i * 13 + t) % 300)));
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(heapCount + kThreads * kBlocks / 2, heap->GetNumberOfAllocations());
    threads.clear();
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (void* block : made[(t + 1) % kThreads])
                KESTU_FREE(MemLabelIdentifier::String, block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(heapBefore, heap->GetAllocatedMemorySize());
    EXPECT_EQ(gfxBefore, gfx->GetAllocatedMemorySize());
    EXPECT_EQ(heapCount, heap->GetNumberOfAllocations());
    EXPECT_EQ(gfxCount, gfx->GetNumberOfAllocations());
}

TEST(MemoryManager, OutOfMemoryReportStaysInsideItsBuffer)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    // 512 custom allocators need more lines than the 32 KB buffer holds; one name is too long.
    std::vector<std::unique_ptr<RecordingAllocator>> allocators;
    std::vector<MemLabelId> labels;
    static const std::string longName = "LONG_" + std::string(300, 'x');
    for (int i = 0; i < 512; ++i)
    {
        allocators.push_back(std::make_unique<RecordingAllocator>(i == 3 ? longName.c_str() : "CUSTOM_ALLOCATOR_WITH_A_LONGER_NAME"));
        MemLabelId label;
        ASSERT_TRUE(manager.RegisterCustomLabel(allocators.back().get(), label));
        labels.push_back(label);
    }
    MemLabelId extra;
    EXPECT_FALSE(manager.RegisterCustomLabel(allocators[0].get(), extra));

    ScopedBreakRecorder breaks;
    const std::string output = CaptureOutput([&] { AllocateMemory(size_t(1) << 52, kDefault, 16, "", 0); });
    // Printed to the console, then once more through the log.
    const std::string report = output.substr(0, output.find("Could not allocate memory", 1));
    EXPECT_LT(report.size(), 32768u);
    EXPECT_GT(report.size(), 32768u - 256);
    EXPECT_EQ('\n', report.back());
    EXPECT_THAT(report, Not(HasSubstr("LONG_")));
    EXPECT_THAT(report, HasSubstr("[ ALLOC_TEMP_THREAD ] used: "));
    EXPECT_THAT(report, HasSubstr("[ CUSTOM_ALLOCATOR_WITH_A_LONGER_NAME ] used: 0B | peak: 0B | reserved: 0B \n"));
    for (MemLabelId label : labels)
        manager.UnregisterCustomLabel(label);
}

TEST(MemoryManager, OutOfMemoryReport)
{
    std::string output;
    const int status = RunProcess({KESTU_MEMTOOL_PATH, "oom"}, output);
    ASSERT_TRUE(WIFSIGNALED(status)) << output;
    EXPECT_EQ(SIGTRAP, WTERMSIG(status)) << output;
    const char* const expected[] = {
        "Could not allocate memory: System out of memory!\nTrying to allocate: 4503599627370496B with 16 alignment. MemoryLabel: Default\n",
        "Memory overview\n\n",
        "[ ALLOC_DEFAULT ] used: ",
        "[ ALLOC_TEMP_JOB ] used: ",
        "[ ALLOC_TEMP_BACKGROUND_JOB ] used: ",
        "[ IOS new_delete ] used: ",
        "[ ALLOC_GAMEOBJECT ] used: ",
        "[ ALLOC_GFX ] used: ",
        "[ ALLOC_TEMP_THREAD ] used: ",
    };
    size_t position = 0;
    for (const char* text : expected)
    {
        const size_t found = output.find(text, position);
        ASSERT_NE(std::string::npos, found) << "missing or out of order: " << text << "\n" << output;
        position = found + strlen(text);
    }
    EXPECT_TRUE(testing::internal::RE::PartialMatch(output, testing::internal::RE(
        "\\[ ALLOC_TEMP_THREAD \\] used: [0-9]+B \\| peak: [0-9]+B \\| reserved: 1048576B \n"))) << output;
}

TEST(MemoryManager, ShutdownLeavesTheBootstrapAllocatorServing)
{
    std::string output;
    const int status = RunProcess({KESTU_MEMTOOL_PATH, "after-cleanup"}, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_THAT(output, HasSubstr("TempAlloc served by IOS new_delete\n"));
    EXPECT_THAT(output, HasSubstr("after cleanup: ok\n"));
}

TEST(MemoryManager, AllocationsSucceedAfterMainThreadCleanup)
{
    KESTU_FRESH_PROCESS_DEATH_TEST();
    EXPECT_EXIT(
        {
            InitializeMemoryManagerForTests();
            void* before = KESTU_MALLOC(MemLabelIdentifier::NewDelete, 24);
            MemoryManager::ThreadCleanup();
            MemoryManager& manager = GetMemoryManager();
            bool ok = !manager.IsActive() && manager.GetRegisteredAllocatorCount() == 0;
            for (MemLabelId label : {kDefault, MemLabelIdentifier::TempAlloc, MemLabelIdentifier::NewDelete})
            {
                void* block = KESTU_MALLOC(label, 40);
                ok = ok && manager.FindAllocatorContaining(block) == manager.GetBootstrapAllocator();
                KESTU_FREE(label, block);
                ok = ok && manager.FindAllocatorContaining(block) == nullptr;
            }
            KESTU_FREE(MemLabelIdentifier::NewDelete, before);
            ok = ok && manager.FindAllocatorContaining(before) == nullptr;
            // No allocator comes back for a thread that starts now.
            MemoryManager::ThreadInitialize(1024);
            ok = ok && !manager.IsActive();
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(MemoryManager, JobAllocatorBlocksFollowPhysicalMemory)
{
    KESTU_FRESH_PROCESS_DEATH_TEST();
    const struct { uint64_t memoryMB; size_t blockSize; } cases[] = {{1024, 256 * 1024}, {2047, 256 * 1024}, {2048, 1024 * 1024}};
    for (const auto& c : cases)
    {
        EXPECT_EXIT(
            {
                kits::sim::GetConfig().physicalMemory = c.memoryMB << 20;
                InitializeMemoryManagerForTests();
                MemoryManager& manager = GetMemoryManager();
                const bool ok = manager.GetAllocator(MemLabelIdentifier::TempJobAlloc)->GetReservedMemorySize() == c.blockSize &&
                                manager.GetAllocator(MemLabelIdentifier::TempBackgroundJobAlloc)->GetReservedMemorySize() == c.blockSize;
                exit(ok ? 0 : 1);
            },
            testing::ExitedWithCode(0), "")
            << c.memoryMB << " MB";
    }
}

TEST(MemoryManager, GlobalNewAndDeleteUseTheSystemHeapBlocks)
{
    InitializeMemoryManagerForTests();
    MemoryManager& manager = GetMemoryManager();
    BaseAllocator* newDelete = manager.GetAllocator(MemLabelIdentifier::NewDelete);
    for (size_t size : {size_t(0), size_t(1), size_t(64), size_t(5000)})
    {
        void* block = operator new(size);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % 16);
        EXPECT_EQ(newDelete, manager.FindAllocatorContaining(block)) << size;
        EXPECT_EQ(size == 0 ? 4u : size, newDelete->GetPtrSize(block));
        operator delete(block);
        EXPECT_EQ(nullptr, manager.FindAllocatorContaining(block));
    }
    // Over-aligned requests keep their alignment; the heap keeps no statistics either way.
    void* aligned = operator new(100, std::align_val_t(256));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(aligned) % 256);
    EXPECT_EQ(newDelete, manager.FindAllocatorContaining(aligned));
    operator delete(aligned, std::align_val_t(256));
    EXPECT_EQ(0u, newDelete->GetAllocatedMemorySize());
    EXPECT_EQ(0u, newDelete->GetNumberOfAllocations());

    // Delete of a block another allocator made still reaches its owner, silently.
    BaseAllocator* heap = manager.GetAllocator(kDefault);
    const size_t before = heap->GetAllocatedMemorySize();
    void* foreign = KESTU_MALLOC(kDefault, 48);
    const std::string output = CaptureOutput([&] { operator delete(foreign); });
    EXPECT_EQ("", output);
    EXPECT_EQ(before, heap->GetAllocatedMemorySize());
    EXPECT_FALSE(heap->Contains(foreign));
}
