// The pool the GUI manager takes its dispatch entries from, and the stack of displays nested
// dispatches push.
#include <gtest/gtest.h>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Testing/LogCollector.h"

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

TEST(GUIDisplayStack, AFullStackRefusesTheNextDispatch)
{
    const int32_t before = GetGUIDisplayStackDepth();
    LogCollector log(LogCollector::kQuietConsole);
    int32_t pushed = 0;
    while (pushed < kGUIDisplayStackSize + 1 && PushGUIDisplay(pushed % kGUIDisplayCount))
        ++pushed;
    EXPECT_EQ(kGUIDisplayStackSize - before, pushed);
    EXPECT_EQ((std::vector<std::string>{"GUI events are nested more than 128 deep; the event for display " +
        std::to_string(pushed % kGUIDisplayCount) + " is not dispatched."}), log.Messages());
    for (int32_t i = 0; i < pushed; ++i)
        PopGUIDisplay();
    EXPECT_EQ(before, GetGUIDisplayStackDepth());
    PopGUIDisplay();
    EXPECT_EQ(before == 0 ? 0 : before - 1, GetGUIDisplayStackDepth()) << "popping an empty stack stays empty";
}
}
