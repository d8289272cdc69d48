// The event type controls see: the stored type filtered by the GUI's enabled flag, whether the
// pointer lies inside the clip, and the hot and keyboard controls.
#include <gtest/gtest.h>
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Input/InputEvent.h"

namespace
{
constexpr int32_t kNoID = -100; // the type seen without a control ID
constexpr int64_t kCommandTypeAbove21 = 30;

struct Case
{
    bool enabled;
    bool inside;
    int32_t hot;
    int32_t keyboard;
    int64_t type;
    int32_t controlID;
    int64_t expected;
};

const Case kCases[] = {
    // Disabled: only Repaint, Layout and Used pass.
    {false, true, 0, 0, InputEvent::kMouseDown, kNoID, InputEvent::kIgnore},
    {false, true, 0, 0, InputEvent::kMouseDown, 3, InputEvent::kIgnore},
    {false, true, 0, 0, InputEvent::kKeyDown, kNoID, InputEvent::kIgnore},
    {false, true, 0, 0, InputEvent::kScrollWheel, kNoID, InputEvent::kIgnore},
    {false, true, 0, 0, InputEvent::kRepaint, kNoID, InputEvent::kRepaint},
    {false, true, 0, 0, InputEvent::kLayout, 3, InputEvent::kLayout},
    {false, true, 0, 0, InputEvent::kUsed, kNoID, InputEvent::kUsed},
    {false, true, 5, 0, InputEvent::kMouseDown, 5, InputEvent::kIgnore},
    {false, true, 5, 0, InputEvent::kRepaint, 5, InputEvent::kRepaint},
    // Outside the clip the presses and drops are ignored; the rest passes.
    {true, false, 0, 0, InputEvent::kMouseDown, kNoID, InputEvent::kIgnore},
    {true, false, 0, 0, InputEvent::kMouseUp, 3, InputEvent::kIgnore},
    {true, false, 0, 0, InputEvent::kDragUpdated, kNoID, InputEvent::kIgnore},
    {true, false, 0, 0, InputEvent::kDragPerform, kNoID, InputEvent::kIgnore},
    {true, false, 0, 0, InputEvent::kContextClick, kNoID, InputEvent::kIgnore},
    {true, false, 0, 0, InputEvent::kMouseDrag, kNoID, InputEvent::kMouseDrag},
    {true, false, 0, 0, InputEvent::kKeyDown, 3, InputEvent::kKeyDown},
    {true, true, 0, 0, InputEvent::kMouseDown, kNoID, InputEvent::kMouseDown},
    // A hot control keeps the mouse outside the clip; nobody else sees it there.
    {true, false, 5, 0, InputEvent::kMouseDrag, 5, InputEvent::kMouseDrag},
    {true, false, 5, 0, InputEvent::kMouseDrag, 6, InputEvent::kIgnore},
    {true, false, 5, 0, InputEvent::kMouseUp, 5, InputEvent::kMouseUp},
    {true, false, 5, 0, InputEvent::kMouseEnterWindow, 6, InputEvent::kIgnore},
    {true, true, 5, 0, InputEvent::kMouseDown, 6, InputEvent::kMouseDown},
    // Keys outside the clip reach the keyboard control and the hot control only.
    {true, false, 5, 7, InputEvent::kKeyDown, 7, InputEvent::kKeyDown},
    {true, false, 5, 7, InputEvent::kKeyDown, 5, InputEvent::kKeyDown},
    {true, false, 5, 7, InputEvent::kKeyUp, 6, InputEvent::kIgnore},
    {true, false, 5, 7, InputEvent::kScrollWheel, 6, InputEvent::kIgnore},
    {false, true, 5, 7, InputEvent::kKeyDown, 7, InputEvent::kIgnore},
    // With a hot control other types pass, above 21 even while disabled.
    {true, false, 5, 0, InputEvent::kDragPerform, 6, InputEvent::kDragPerform},
    {false, false, 5, 0, kCommandTypeAbove21, 6, kCommandTypeAbove21},
    {true, false, 5, 0, kCommandTypeAbove21, 6, kCommandTypeAbove21},
};

TEST(GUIEventRules, TypesSeenByControls)
{
    GUIGlobalState global;
    GUIState state(global, 0);
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "type " << c.type << ", control " << c.controlID << ", enabled " << c.enabled << ", inside "
                                        << c.inside << ", hot " << c.hot << ", keyboard " << c.keyboard);
        // The pointer at (50, 50), inside or outside a clip of (0, 0, 10, 10).
        InputEvent& event = state.GetCurrentEvent();
        event.type = InputEvent::kMouseDown;
        event.mousePosition = Vector2f(50.0f, 50.0f);
        GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;
        clip.BeginOnGUI(event);
        if (!c.inside)
            clip.Push(event, Rectf(0, 0, 10, 10), Vector2f(), Vector2f(), false);
        ASSERT_EQ(c.inside, clip.IsPointerInside());
        event.type = c.type;
        state.m_Enabled = c.enabled ? 1 : 0;
        global.m_HotControl = c.hot;
        state.m_KeyboardControl = c.keyboard;
        const int32_t seen = c.controlID == kNoID ? state.GetEventType(event) : state.GetEventTypeForControl(event, c.controlID);
        EXPECT_EQ(c.expected, seen);
        clip.EndThroughException();
    }
}
}
