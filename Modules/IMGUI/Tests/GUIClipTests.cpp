// The clip stack under the identity GUI matrix: clips cut to their parent, the pointer in local
// coordinates and whether it is inside, and the reports of unbalanced use.
#include <gtest/gtest.h>
#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
InputEvent PointerEvent(int64_t type, Vector2f position, Vector2f delta)
{
    InputEvent event;
    event.type = type;
    event.mousePosition = position;
    event.delta = delta;
    return event;
}

TEST(GUIClip, AnEmptyStackShowsTheWholeDefaultParent)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kMouseDown, Vector2f(30, 40), Vector2f(1, 2));
    clip.BeginOnGUI(event);
    EXPECT_EQ(Rectf(-10000, -10000, 40000, 40000), clip.GetVisibleRect());
    EXPECT_TRUE(clip.IsPointerInside());
    EXPECT_EQ(30.0f, event.mousePosition.x);
    EXPECT_EQ(40.0f, event.mousePosition.y);
}

TEST(GUIClip, ClipsAreCutToTheirParentAndTranslateThePointer)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kMouseDrag, Vector2f(30, 40), Vector2f(4, 5));
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 20, 100, 50), Vector2f(), Vector2f(), false);
    EXPECT_EQ(20.0f, event.mousePosition.x);
    EXPECT_EQ(20.0f, event.mousePosition.y);
    EXPECT_EQ(4.0f, event.delta.x) << "both ends of the movement move";
    EXPECT_EQ(Rectf(0, 0, 100, 50), clip.GetVisibleRect());
    EXPECT_TRUE(clip.IsPointerInside());

    // A group starting 20 left of its parent starts at the parent's edge; its content stays put.
    clip.Push(event, Rectf(-20, 0, 50, 10), Vector2f(), Vector2f(), false);
    EXPECT_EQ(Rectf(20, 0, 30, 10), clip.GetVisibleRect());
    EXPECT_EQ(40.0f, event.mousePosition.x) << "30 - 10 + 20";
    EXPECT_EQ(20.0f, event.mousePosition.y);
    EXPECT_FALSE(clip.IsPointerInside()) << "the group ends at y 30";

    // Wholly outside its parent: nothing of it can be seen.
    clip.Push(event, Rectf(500, 0, 10, 10), Vector2f(), Vector2f(), false);
    EXPECT_EQ(Rectf(), clip.GetVisibleRect());
    EXPECT_FALSE(clip.IsPointerInside());
    EXPECT_EQ(3u, clip.GetClipCount());

    clip.Pop(event);
    clip.Pop(event);
    EXPECT_EQ(20.0f, event.mousePosition.x);
    clip.Pop(event);
    EXPECT_EQ(30.0f, event.mousePosition.x);
}

TEST(GUIClip, TheEndGivesTheEventItsRawPointer)
{
    GUIClipState clip;
    InputEvent wheel = PointerEvent(InputEvent::kScrollWheel, Vector2f(30, 40), Vector2f(0, 3));
    clip.BeginOnGUI(wheel);
    clip.Push(wheel, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    EXPECT_EQ(3.0f, wheel.delta.y) << "a wheel's delta is its amount";
    clip.Pop(wheel);
    clip.EndOnGUI(wheel);
    EXPECT_EQ(30.0f, wheel.mousePosition.x);
    EXPECT_EQ(40.0f, wheel.mousePosition.y);
    EXPECT_EQ(3.0f, wheel.delta.y);
}

TEST(GUIClip, UnbalancedUseIsReported)
{
    GUIClipState clip;
    InputEvent event = PointerEvent(InputEvent::kRepaint, Vector2f(30, 40), Vector2f());
    LogCollector log(LogCollector::kQuietConsole);
    clip.BeginOnGUI(event);
    clip.Pop(event);
    EXPECT_EQ((std::vector<std::string>{"Invalid GUIClip stack popping"}), log.Messages());
    log.Clear();

    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    clip.EndOnGUI(event);
    EXPECT_EQ((std::vector<std::string>{"GUI Error: You are pushing more GUIClips than you are popping. Make sure they are balanced."}),
        log.Messages());
    EXPECT_EQ(0u, clip.GetClipCount());
    EXPECT_EQ(30.0f, event.mousePosition.x);
    log.Clear();

    // A used event and an exception's end empty the stack without a report.
    clip.BeginOnGUI(event);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    event.type = InputEvent::kUsed;
    clip.EndOnGUI(event);
    clip.Push(event, Rectf(10, 10, 100, 100), Vector2f(), Vector2f(), false);
    clip.EndThroughException();
    EXPECT_EQ(0u, clip.GetClipCount());
    EXPECT_TRUE(log.Messages().empty());
}
}
