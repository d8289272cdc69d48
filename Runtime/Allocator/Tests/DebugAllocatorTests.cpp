#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
// Guard pages fault on purpose; a sanitizer would turn the fault into its own report.
#define SKIP_UNDER_SANITIZER()                                                                                  \
    if (KESTU_SANITIZER_HANDLES_FAULTS)                                                                         \
    GTEST_SKIP() << "guard-page faults are intercepted by the sanitizer, which ends the process its own way"

volatile char s_Sink;

// Through the manager, as the "debugallocator" switch sets it up. Blocks keep their alignment,
// so a block ends right at its guard page when its size is a multiple of the alignment (16).
char* DebugBlock(int guardMode, size_t size)
{
    MemoryManager::RequestDebugAllocator(guardMode);
    InitializeMemoryManagerForTests();
    return static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::Default, size));
}
}

TEST(DebugAllocator, EveryLabelIsServedByTheDebugAllocator)
{
    KESTU_FRESH_PROCESS_DEATH_TEST();
    EXPECT_EXIT(
        {
            MemoryManager::RequestDebugAllocator(2);
            InitializeMemoryManagerForTests();
            MemoryManager& manager = GetMemoryManager();
            bool ok = manager.IsDebugMode() && manager.GetRegisteredAllocatorCount() == 2 &&
                      strcmp(manager.GetAllocatorAtIndex(0)->GetName(), "ALLOC_DEBUG") == 0 &&
                      strcmp(manager.GetAllocatorAtIndex(1)->GetName(), "ALLOC_TEMP_THREAD") == 0;
            for (uint32_t value = 0; value < kMemLabelBuiltinCount; ++value)
            {
                void* block = KESTU_MALLOC(MemLabelFromValue(value), 24);
                if (OwnerName(block) != "ALLOC_DEBUG")
                {
                    fprintf(stderr, "label %s served by %s\n", GetMemLabelName(MemLabelFromValue(value)), OwnerName(block).c_str());
                    ok = false;
                }
                KESTU_FREE(MemLabelFromValue(value), block);
            }
            int* number = new int(5);
            ok = ok && OwnerName(number) == "ALLOC_DEBUG";
            delete number;
            // Requests after the allocators exist change nothing.
            ok = ok && !MemoryManager::RequestDebugAllocator(0);
            exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DebugAllocator, WritingPastABlockFaultsInGuardMode2)
{
    SKIP_UNDER_SANITIZER();
    KESTU_FRESH_PROCESS_DEATH_TEST();
    EXPECT_EXIT(
        {
            char* block = DebugBlock(2, 112);
            block[111] = 1;
            block[112] = 1;
            exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            char* block = DebugBlock(2, 112);
            s_Sink = block[112];
            exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

TEST(DebugAllocator, ReadingPastABlockSucceedsInGuardMode1)
{
    SKIP_UNDER_SANITIZER();
    KESTU_FRESH_PROCESS_DEATH_TEST();
    EXPECT_EXIT(
        {
            char* block = DebugBlock(1, 112);
            s_Sink = block[112];
            s_Sink = block[112 + 4095];
            exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            char* block = DebugBlock(1, 112);
            block[112] = 1;
            exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
    // Without guard pages the overrun goes unnoticed.
    EXPECT_EXIT(
        {
            char* block = DebugBlock(0, 112);
            block[112] = 1;
            exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DebugAllocator, FreedBlocksAreUnmapped)
{
    SKIP_UNDER_SANITIZER();
    KESTU_FRESH_PROCESS_DEATH_TEST();
    EXPECT_EXIT(
        {
            char* block = DebugBlock(2, 64);
            KESTU_FREE(MemLabelIdentifier::Default, block);
            s_Sink = block[0];
            exit(0);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

TEST(DebugAllocator, BlocksEndAtTheGuardPage)
{
    DebugAllocator debug("ALLOC_DEBUG");
    const size_t page = size_t(getpagesize());
    const struct { size_t size, alignment; } cases[] = {{1, 16}, {100, 16}, {100, 64}, {4096, 16}, {10000, 256}};
    for (const auto& c : cases)
    {
        char* block = static_cast<char*>(debug.Allocate(c.size, c.alignment));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % c.alignment);
        // The guard page starts within one alignment step after the block.
        const uintptr_t end = reinterpret_cast<uintptr_t>(block) + c.size;
        const uintptr_t guard = (end + page - 1) / page * page;
        EXPECT_LT(guard - end, c.alignment);
        EXPECT_TRUE(debug.Contains(block));
        EXPECT_EQ(c.size, debug.GetPtrSize(block));
        EXPECT_EQ(c.size, debug.GetAllocatedMemorySize());
        EXPECT_EQ(0u, debug.GetReservedMemorySize() % page);
        memset(block, 0x5A, c.size);
        debug.Deallocate(block);
        EXPECT_EQ(0u, debug.GetReservedMemorySize());
    }
    void* foreign = malloc(64);
    EXPECT_FALSE(debug.Contains(foreign));
    EXPECT_FALSE(debug.Contains(nullptr));
    free(foreign);

    char* block = static_cast<char*>(debug.Allocate(50, 16));
    memset(block, 7, 50);
    char* grown = static_cast<char*>(debug.Reallocate(block, 5000, 16));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(7, grown[i]);
    EXPECT_EQ(5000u, debug.GetPtrSize(grown));
    debug.Deallocate(grown);
}
