#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

namespace
{
InputEvent MakeEvent(int64_t type, int32_t display = 0, float x = 0.0f)
{
    InputEvent event(display);
    event.type = type;
    event.mousePosition = Vector2f(x, 0.0f);
    return event;
}

class GUIEventManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { GetGUIEventManager().Clear(); }
    void TearDown() override { GetGUIEventManager().Clear(); }
    GUIEventManager& queue = GetGUIEventManager();
};
}

KESTU_TEST_F(GUIEventManager, QueueDropsTheTypesThatAreNeverQueued, GUIEventManagerTest)
{
    const int64_t dropped[] = {9, 10, 11, 15, 16, 20, 21};
    for (int64_t type : dropped)
        queue.QueueEvent(MakeEvent(type));
    queue.QueueEvent(InputEvent(0)); // a fresh event has type 11
    EXPECT_EQ(0, queue.GetEventCount());

    const int64_t kept[] = {0, 1, 2, 3, 4, 5, 12};
    for (int64_t type : kept)
        queue.QueueEvent(MakeEvent(type));
    ASSERT_EQ(7, queue.GetEventCount());
    for (int32_t i = 0; i < 7; ++i)
        EXPECT_EQ(kept[i], queue.GetEvent(i).type);
}

KESTU_TEST_F(GUIEventManager, DequeueIsFirstInFirstOutAndLeavesTheEventAloneWhenEmpty, GUIEventManagerTest)
{
    InputEvent out = MakeEvent(4, 3, 7.0f);
    EXPECT_FALSE(queue.Dequeue(out));
    EXPECT_EQ(4, out.type);
    EXPECT_EQ(3, out.displayIndex);

    queue.QueueEvent(MakeEvent(0, 0, 1.0f));
    queue.QueueEvent(MakeEvent(1, 0, 2.0f));
    ASSERT_TRUE(queue.Dequeue(out));
    EXPECT_EQ(0, out.type);
    EXPECT_EQ(1.0f, out.mousePosition.x);
    ASSERT_TRUE(queue.Dequeue(out));
    EXPECT_EQ(2.0f, out.mousePosition.x);
    EXPECT_EQ(0, queue.GetEventCount());
}

KESTU_TEST_F(GUIEventManager, CommandNamesAreOwnedPerEvent, GUIEventManagerTest)
{
    InputEvent plain(0);
    InputEvent plainCopy(plain);
    EXPECT_EQ(nullptr, plainCopy.commandName);

    InputEvent named(0);
    named.type = 4;
    named.SetCommandName("Copy");
    InputEvent copy(named);
    ASSERT_NE(nullptr, copy.commandName);
    EXPECT_NE(named.commandName, copy.commandName);
    EXPECT_STREQ("Copy", copy.commandName);

    // Assigning over a named event frees its text (the sanitizer build checks); null copies null.
    copy = plain;
    EXPECT_EQ(nullptr, copy.commandName);
    copy = named;
    copy = copy;
    EXPECT_STREQ("Copy", copy.commandName);

    queue.QueueEvent(named);
    named.SetCommandName("Paste");
    EXPECT_STREQ("Copy", queue.GetEvent(0).commandName);
}

KESTU_TEST_F(GUIEventManager, FindLastEventForDisplayAndRemoveKeepOrder, GUIEventManagerTest)
{
    EXPECT_EQ(nullptr, queue.FindLastEventForDisplay(0));
    queue.QueueEvent(MakeEvent(0, 0, 1.0f));
    queue.QueueEvent(MakeEvent(0, 1, 2.0f));
    queue.QueueEvent(MakeEvent(0, 0, 3.0f));
    ASSERT_NE(nullptr, queue.FindLastEventForDisplay(0));
    EXPECT_EQ(3.0f, queue.FindLastEventForDisplay(0)->mousePosition.x);
    EXPECT_EQ(nullptr, queue.FindLastEventForDisplay(2));

    queue.RemoveEvent(0);
    ASSERT_EQ(2, queue.GetEventCount());
    EXPECT_EQ(2.0f, queue.GetEvent(0).mousePosition.x);
    EXPECT_EQ(3.0f, queue.GetEvent(1).mousePosition.x);
    queue.RemoveEvent(2); // past the count: ignored
    EXPECT_EQ(2, queue.GetEventCount());
}
