// The pool the GUI manager takes its dispatch entries from.
#include <gtest/gtest.h>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Runtime/Allocator/PoolAllocator.h"

namespace
{
TEST(GUIContentTemps, DispatchEntriesComeFromARegisteredPool)
{
    PoolAllocator* pool = GetGUIDispatchEntryPool();
    ASSERT_NE(nullptr, pool) << "made by the engine's first start-up step";
    EXPECT_EQ(56u, pool->GetBlockSize());
    EXPECT_EQ(sizeof(GUIDispatchEntry), size_t(pool->GetBlockSize()));
    EXPECT_EQ(32768u, pool->GetChunkSize());
    EXPECT_EQ(MemLabelIdentifier::PoolAlloc, pool->GetLabel());
    bool registered = false;
    for (size_t i = 0; i < GetRegisteredPoolAllocatorCount(); ++i)
        registered = registered || GetRegisteredPoolAllocator(i) == pool;
    EXPECT_TRUE(registered);
}
}
