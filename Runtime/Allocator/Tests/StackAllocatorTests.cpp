#include "Runtime/Allocator/Tests/AllocatorTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/TempAllocScope.h"
#include <gmock/gmock.h>
#include <cstring>
#include <thread>

TEST(StackAllocator, OutOfOrderFreesAreReclaimedOnlyFromTheTop)
{
    InitializeMemoryManagerForTests();
    StackAllocator stack(4096, MemLabelIdentifier::TempOverflow, "ALLOC_TEMP_THREAD");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    char* b = static_cast<char*>(stack.Allocate(100, 16));
    char* c = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(300u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(48u, stack.GetBookkeepingMemorySize());

    // Freeing below the top leaves the space taken: the next block goes above c.
    stack.Deallocate(b);
    EXPECT_EQ(200u, stack.GetAllocatedMemorySize());
    char* d = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    // Freeing the top pops it and every freed block right below: b's space returns with c's.
    stack.Deallocate(c);
    char* e = static_cast<char*>(stack.Allocate(100, 16));
    EXPECT_EQ(b, e);
    stack.Deallocate(e);
    stack.Deallocate(a);
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(a, stack.Allocate(100, 16)); // empty again
    EXPECT_EQ(4096u, stack.GetReservedMemorySize());
}

TEST(StackAllocator, RequestsThatDoNotFitGoToTheOverflowLabel)
{
    InitializeMemoryManagerForTests();
    StackAllocator stack(4096, MemLabelIdentifier::TempOverflow, "ALLOC_TEMP_THREAD");
    BaseAllocator* overflow = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempOverflow);
    void* small = stack.Allocate(3000, 16);
    EXPECT_TRUE(stack.InBlock(small));
    void* big = stack.Allocate(2000, 16); // larger than the rest of the block
    EXPECT_FALSE(stack.InBlock(big));
    EXPECT_TRUE(overflow->Contains(big));
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_EQ(2000u, stack.GetPtrSize(big));
    EXPECT_TRUE(stack.TryDeallocate(big));
    EXPECT_FALSE(overflow->Contains(big));
    EXPECT_EQ(3000u, stack.GetAllocatedMemorySize()); // the overflow block never counted here
    stack.Deallocate(small);
}

TEST(StackAllocator, ReallocateInPlaceOnlyWhereItFits)
{
    InitializeMemoryManagerForTests();
    StackAllocator stack(4096, MemLabelIdentifier::TempOverflow, "ALLOC_TEMP_THREAD");
    char* below = static_cast<char*>(stack.Allocate(64, 16));
    char* top = static_cast<char*>(stack.Allocate(64, 16));
    memset(below, 1, 64);
    memset(top, 2, 64);

    // Growing the top keeps its address.
    EXPECT_EQ(top, stack.Reallocate(top, 1000, 16));
    EXPECT_EQ(1000u, stack.GetPtrSize(top));
    // Shrinking below the top keeps its address; growing it moves it (above the top).
    EXPECT_EQ(below, stack.Reallocate(below, 32, 16));
    char* moved = static_cast<char*>(stack.Reallocate(below, 200, 16));
    EXPECT_GT(moved, top);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(1, moved[i]);
    // Growing the top past the block's end moves it to the overflow allocator.
    char* far = static_cast<char*>(stack.Reallocate(moved, 8000, 16));
    EXPECT_FALSE(stack.InBlock(far));
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(1, far[i]);
    stack.Deallocate(far);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(2, top[i]);
    stack.Deallocate(top);
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetNumberOfAllocations());
}

TEST(StackAllocator, AlignmentAndReleaseAll)
{
    InitializeMemoryManagerForTests();
    StackAllocator stack(4096, MemLabelIdentifier::TempOverflow, "ALLOC_TEMP_THREAD");
    void* first = stack.Allocate(8, 16);
    for (size_t alignment : {size_t(16), size_t(64), size_t(256)})
    {
        void* block = stack.Allocate(24, alignment);
        EXPECT_TRUE(stack.InBlock(block));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(block) % alignment);
    }
    EXPECT_EQ(4u, stack.GetNumberOfAllocations());
    stack.ReleaseAll();
    EXPECT_EQ(0u, stack.GetAllocatedMemorySize());
    EXPECT_EQ(0u, stack.GetNumberOfAllocations());
    EXPECT_EQ(first, stack.Allocate(8, 16)); // the whole block is free again
}

TEST(TLSAllocator, ForwardsToTheCallingThreadsStack)
{
    InitializeMemoryManagerForTests();
    BaseAllocator* temp = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempAlloc);
    const size_t reservedBefore = temp->GetReservedMemorySize();
    EXPECT_TRUE(temp->IsAssigned()); // the main thread has its 1 MB stack

    std::thread([&] {
        EXPECT_FALSE(temp->IsAssigned());
        EXPECT_EQ(nullptr, temp->Allocate(16, 16));
        EXPECT_FALSE(temp->TryDeallocate(&temp));
        MemoryManager::ThreadInitialize(32 * 1024);
        EXPECT_TRUE(temp->IsAssigned());
        EXPECT_EQ(reservedBefore + 32 * 1024, temp->GetReservedMemorySize()); // summed over threads
        void* block = temp->Allocate(100, 16);
        EXPECT_TRUE(temp->Contains(block));
        EXPECT_EQ(100u, temp->GetPtrSize(block));
        EXPECT_LE(100u, temp->GetAllocatedMemorySize());
        temp->Deallocate(block);
        MemoryManager::ThreadCleanup();
        EXPECT_FALSE(temp->IsAssigned());
    }).join();
    EXPECT_EQ(reservedBefore, temp->GetReservedMemorySize());
}

TEST(TLSAllocator, TempAllocThroughTheManagerKeepsTheStackAndItsStatistics)
{
    InitializeMemoryManagerForTests();
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    ASSERT_NE(nullptr, stack);
    const size_t allocated = stack->GetAllocatedMemorySize();
    const size_t bookkeeping = stack->GetBookkeepingMemorySize();
    const uint32_t count = stack->GetNumberOfAllocations();

    char* a = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 100));
    char* b = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 0)); // one byte
    char* c = static_cast<char*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempAlloc, 40, 64));
    for (char* ptr : {a, b, c})
    {
        ASSERT_TRUE(stack->InBlock(ptr));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(ptr) % 16);
    }
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(c) % 64);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(1u, stack->GetPtrSize(b));
    EXPECT_EQ(allocated + 141, stack->GetAllocatedMemorySize());
    EXPECT_EQ(bookkeeping + 48, stack->GetBookkeepingMemorySize());
    EXPECT_EQ(count + 3, stack->GetNumberOfAllocations());
    EXPECT_LE(allocated + 141, stack->GetPeakAllocatedMemorySize());

    // Freed below the top: counted at once, its space returns only with the top's.
    KESTU_FREE(MemLabelIdentifier::TempAlloc, b);
    EXPECT_EQ(allocated + 140, stack->GetAllocatedMemorySize());
    KESTU_FREE(MemLabelIdentifier::TempAlloc, b); // freed before: ignored
    EXPECT_EQ(count + 2, stack->GetNumberOfAllocations());
    KESTU_FREE(MemLabelIdentifier::TempAlloc, c);
    EXPECT_EQ(b, KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 8));
    KESTU_FREE(MemLabelIdentifier::TempAlloc, b);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, a);
    EXPECT_EQ(allocated, stack->GetAllocatedMemorySize());
    EXPECT_EQ(bookkeeping, stack->GetBookkeepingMemorySize());
    EXPECT_EQ(count, stack->GetNumberOfAllocations());
    EXPECT_EQ(a, KESTU_MALLOC(MemLabelIdentifier::TempAlloc, 100)); // the same top again
    KESTU_FREE(MemLabelIdentifier::TempAlloc, a);

    // A request larger than the rest of the block goes to the overflow label and comes back
    // through the same label.
    void* large = KESTU_MALLOC(MemLabelIdentifier::TempAlloc, stack->GetCapacity());
    EXPECT_FALSE(stack->InBlock(large));
    EXPECT_EQ("ALLOC_TEMP_JOB", OwnerName(large));
    KESTU_FREE(MemLabelIdentifier::TempAlloc, large);
    EXPECT_EQ(count, stack->GetNumberOfAllocations());
}

TEST(TLSAllocator, OnlyOneInstanceIsAllowed)
{
    InitializeMemoryManagerForTests();
    const std::string output = CaptureOutput([] { TLSAllocator<StackAllocator> second("ALLOC_TEMP_THREAD"); });
    EXPECT_THAT(output, testing::HasSubstr("Only one instance of the TLS allocator is allowed because of TLS implementation"));
}

TEST(TempAllocScope, SmallBuffersOnTheStackLargeOnesFromTempAlloc)
{
    InitializeMemoryManagerForTests();
    BaseAllocator* temp = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempAlloc);
    const size_t before = temp->GetAllocatedMemorySize();
    {
        KESTU_ALLOC_TEMP(small, char, 1999);
        KESTU_ALLOC_TEMP(large, int, 500);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(small) % 16);
        EXPECT_FALSE(temp->Contains(small));
        EXPECT_TRUE(temp->Contains(large));
        memset(small, 1, 1999);
        memset(large, 2, 2000);
        EXPECT_EQ(before + 2000, temp->GetAllocatedMemorySize());
    }
    EXPECT_EQ(before, temp->GetAllocatedMemorySize());
}
