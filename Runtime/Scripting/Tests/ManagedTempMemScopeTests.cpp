#include <gtest/gtest.h>
#include <atomic>
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Threads/Thread.h"

TEST(ManagedTempMemScope, NestedScopesTakeTwoNodesAndRestoreTheOuterOne)
{
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
    ManagedTempMemScope outer;
    EXPECT_EQ(&outer, ManagedTempMemScope::GetCurrent());
    ASSERT_NE(nullptr, outer.GetAllocator());
    EXPECT_EQ(ManagedTempMemScope::kBlockSize, outer.GetAllocator()->GetCapacity());
    EXPECT_STREQ("ManagedTempMem", outer.GetAllocator()->GetName());
    {
        ManagedTempMemScope inner;
        EXPECT_EQ(&inner, ManagedTempMemScope::GetCurrent());
        EXPECT_EQ(&outer, inner.GetPrevious());
        EXPECT_NE(outer.GetAllocator(), inner.GetAllocator());
    }
    EXPECT_EQ(&outer, ManagedTempMemScope::GetCurrent());
}

TEST(ManagedTempMemScope, ClosingFreesEverythingAndReturnsTheNodeToThePool)
{
    StackAllocator* first;
    {
        ManagedTempMemScope scope;
        first = scope.GetAllocator();
        ASSERT_NE(nullptr, first->Allocate(100, 16));
        ASSERT_NE(nullptr, first->Allocate(200, 16));
    }
    EXPECT_EQ(0u, first->GetAllocatedMemorySize());
    ManagedTempMemScope again;
    EXPECT_EQ(first, again.GetAllocator()); // pooled: no new node after warm-up
}

namespace
{
struct ThreadScopes
{
    std::atomic<int> opened{0};
    std::atomic<bool> release{false};
    StackAllocator* allocators[2] = {};
};

ThreadScopes* s_ThreadScopes;

void* HoldScope(void* userData)
{
    const int index = int(reinterpret_cast<intptr_t>(userData));
    ManagedTempMemScope scope;
    s_ThreadScopes->allocators[index] = ManagedTempMemScope::GetCurrent() == &scope ? scope.GetAllocator() : nullptr;
    s_ThreadScopes->opened++;
    while (!s_ThreadScopes->release)
        Thread::Sleep(0.001);
    return nullptr;
}
}

TEST(ManagedTempMemScope, ScopesOpenOnTwoThreadsUseDifferentNodes)
{
    ThreadScopes scopes;
    s_ThreadScopes = &scopes;
    Thread a, b;
    a.Run(&HoldScope, reinterpret_cast<void*>(intptr_t(0)));
    b.Run(&HoldScope, reinterpret_cast<void*>(intptr_t(1)));
    while (scopes.opened < 2)
        Thread::Sleep(0.001);
    scopes.release = true;
    a.WaitForExit(false);
    b.WaitForExit(false);
    ASSERT_NE(nullptr, scopes.allocators[0]);
    ASSERT_NE(nullptr, scopes.allocators[1]);
    EXPECT_NE(scopes.allocators[0], scopes.allocators[1]);
    EXPECT_EQ(nullptr, ManagedTempMemScope::GetCurrent());
}
