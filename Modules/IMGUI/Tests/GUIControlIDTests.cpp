// Control IDs of one display's GUI state, driven pass by pass without scripts: the same hints in
// the same order give the same IDs, the Tab bookkeeping of a KeyDown pass, cycling over several
// behaviours' lists, named controls and the ID counter's wrap.
#include <gtest/gtest.h>
#include <climits>
#include <vector>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A control's hint and whether it takes keyboard focus.
struct Control
{
    int32_t hint;
    bool focusable;
};

class GUIControlIDs : public testing::Test
{
protected:
    GUIGlobalState global;
    GUIState state{global, 0};

    // One OnGUI call of owner that asks for the controls' IDs during an event of that type.
    std::vector<int32_t> Pass(BehaviourGUIState& owner, int64_t type, const std::vector<Control>& controls)
    {
        state.GetCurrentEvent().type = type;
        state.BeginOnGUI(owner);
        std::vector<int32_t> ids;
        for (const Control& control : controls)
            ids.push_back(state.GetControlID(control.hint, control.focusable ? kGUIFocusKeyboard : kGUIFocusPassive, Rectf(1, 2, 3, 4)));
        state.EndOnGUI();
        return ids;
    }

    std::vector<int32_t> Pass(BehaviourGUIState& owner, int64_t type, const std::vector<int32_t>& hints)
    {
        std::vector<Control> controls;
        for (int32_t hint : hints)
            controls.push_back(Control{hint, false});
        return Pass(owner, type, controls);
    }
};

TEST_F(GUIControlIDs, TheSameHintsInTheSameOrderKeepTheirIDsAcrossPasses)
{
    BehaviourGUIState owner(MemLabelIdentifier::EditorGui);
    const std::vector<int32_t> layout = Pass(owner, InputEvent::kLayout, {10, 20, 30});
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3}), layout);
    EXPECT_EQ(layout, Pass(owner, InputEvent::kMouseDown, {10, 20, 30}));
    EXPECT_EQ(layout, Pass(owner, InputEvent::kRepaint, {10, 20, 30}));

    // A control only the repaint has is appended with a new ID.
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4}), Pass(owner, InputEvent::kRepaint, {10, 20, 30, 40}));
    // A control left out of a pass: the later ones are found further on and keep theirs.
    EXPECT_EQ((std::vector<int32_t>{1, 3, 4}), Pass(owner, InputEvent::kMouseUp, {10, 30, 40}));
    // After an appended ID the cursor stands at the list's end: later controls get new IDs too.
    EXPECT_EQ((std::vector<int32_t>{1, 5, 6}), Pass(owner, InputEvent::kRepaint, {10, 50, 20}));
    EXPECT_EQ(7, global.m_NextControlID);
}

TEST_F(GUIControlIDs, UsedEventsAndCallsOutsideOnGUI)
{
    BehaviourGUIState owner(MemLabelIdentifier::EditorGui);
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), Pass(owner, InputEvent::kUsed, {10, 20}));
    EXPECT_TRUE(owner.ids.empty());

    // Without an OnGUI call in progress every request is a fresh ID.
    global.m_NextControlID = 40;
    EXPECT_EQ(40, state.GetControlID(10, kGUIFocusPassive, Rectf()));
    EXPECT_EQ(41, state.GetControlID(10, kGUIFocusPassive, Rectf()));
    EXPECT_EQ(42, global.m_NextControlID);
}

TEST_F(GUIControlIDs, FocusableRectsAreKeptOutsideTheLayoutPass)
{
    BehaviourGUIState owner(MemLabelIdentifier::EditorGui);
    Pass(owner, InputEvent::kLayout, std::vector<Control>{{10, true}, {20, false}});
    EXPECT_EQ(Rectf(-1, -1, -1, -1), owner.ids[0].rect);
    Pass(owner, InputEvent::kRepaint, std::vector<Control>{{10, true}, {20, false}});
    EXPECT_EQ(Rectf(1, 2, 3, 4), owner.ids[0].rect);
    EXPECT_EQ(Rectf(-1, -1, -1, -1), owner.ids[1].rect);
    EXPECT_EQ(1, owner.firstCreatedFocusable);
    EXPECT_EQ(1, owner.lastCreatedFocusable);
}

TEST_F(GUIControlIDs, TabBookkeepingOfAKeyDownPass)
{
    // IDs 3 to 7: 3, 5 and 7 take keyboard focus.
    const std::vector<Control> controls = {{1, true}, {2, false}, {3, true}, {4, false}, {5, true}};
    struct Case
    {
        int32_t keyboardControl;
        int64_t type;
        bool enabled;
        int32_t previous, next, first, last, holds;
    };
    const Case cases[] = {
        {5, InputEvent::kKeyDown, true, 3, 7, 3, 7, 1},
        // Not focusable, but met.
        {4, InputEvent::kKeyDown, true, 3, 5, 3, 7, 1},
        {0, InputEvent::kKeyDown, true, 7, -1, 3, 7, 0},
        {5, InputEvent::kKeyDown, false, -1, -1, -1, -1, 0},
        {5, InputEvent::kMouseDown, true, -1, -1, -1, -1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "keyboard control " << c.keyboardControl << ", type " << c.type << ", enabled " << c.enabled);
        BehaviourGUIState owner(MemLabelIdentifier::EditorGui);
        global.m_NextControlID = 3;
        Pass(owner, InputEvent::kLayout, controls);
        state.m_KeyboardControl = c.keyboardControl;
        state.GetCurrentEvent().type = c.type;
        state.BeginOnGUI(owner);
        state.m_Enabled = c.enabled ? 1 : 0;
        for (const Control& control : controls)
            state.GetControlID(control.hint, control.focusable ? kGUIFocusKeyboard : kGUIFocusPassive, Rectf());
        state.EndOnGUI();
        EXPECT_EQ(c.previous, owner.previousFocusable);
        EXPECT_EQ(c.next, owner.nextFocusable);
        EXPECT_EQ(c.first, owner.firstFocusable);
        EXPECT_EQ(c.last, owner.lastFocusable);
        EXPECT_EQ(c.holds, owner.holdsKeyboardControl);
    }
}

TEST_F(GUIControlIDs, CyclingWalksTheBehavioursInDispatchOrder)
{
    // Focusable IDs {3, 5}, none (the passive 6), {9}.
    BehaviourGUIState first(MemLabelIdentifier::EditorGui), second(MemLabelIdentifier::EditorGui), third(MemLabelIdentifier::EditorGui);
    const std::vector<Control> firstControls = {{1, true}, {2, false}, {3, true}};
    const std::vector<Control> secondControls = {{1, false}};
    const std::vector<Control> thirdControls = {{1, true}};
    global.m_NextControlID = 3;
    Pass(first, InputEvent::kLayout, firstControls);
    Pass(second, InputEvent::kLayout, secondControls);
    global.m_NextControlID = 9;
    Pass(third, InputEvent::kLayout, thirdControls);
    BehaviourGUIState* lists[] = {&first, &second, &third};

    struct Case
    {
        int32_t keyboardControl;
        bool forward;
        int32_t expected;
    };
    const Case cases[] = {
        {5, true, 9}, {9, true, 3}, {3, true, 5}, {0, true, 3},
        {0, false, 9}, {5, false, 3}, {3, false, 9}, {9, false, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.keyboardControl << (c.forward ? " forward" : " backward"));
        state.m_KeyboardControl = c.keyboardControl;
        Pass(first, InputEvent::kKeyDown, firstControls);
        Pass(second, InputEvent::kKeyDown, secondControls);
        Pass(third, InputEvent::kKeyDown, thirdControls);
        EXPECT_EQ(c.expected, CycleKeyboardFocus(lists, 3, c.forward));
    }

    // Lists without a focusable control give no keyboard control.
    state.m_KeyboardControl = 0;
    Pass(second, InputEvent::kKeyDown, secondControls);
    BehaviourGUIState* passive[] = {&second, &second};
    EXPECT_EQ(0, CycleKeyboardFocus(passive, 2, true));
    EXPECT_EQ(0, CycleKeyboardFocus(passive, 2, false));
}

TEST_F(GUIControlIDs, NamedControlsMapToTheirIDAndWindow)
{
    BehaviourGUIState owner(MemLabelIdentifier::EditorGui);
    GUIWindowState* windows = KESTU_NEW(GUIWindowState, MemLabelIdentifier::EditorGui);
    GUIWindow* window = KESTU_NEW(GUIWindow, MemLabelIdentifier::EditorGui, 4, 0);
    windows->m_Windows.push_back(window);
    windows->m_CurrentWindow = window;
    state.m_WindowState = windows;

    state.GetCurrentEvent().type = InputEvent::kLayout;
    state.BeginOnGUI(owner);
    state.SetNameOfNextControl("ok");
    const int32_t ok = state.GetControlID(10, kGUIFocusKeyboard, Rectf());
    const int32_t plain = state.GetControlID(20, kGUIFocusKeyboard, Rectf());
    state.EndOnGUI();
    const GUINamedControl* named = state.FindNamedControl("ok");
    ASSERT_NE(nullptr, named);
    EXPECT_EQ(ok, named->controlID);
    EXPECT_EQ(4, named->windowID);
    EXPECT_EQ(1u, state.m_NamedControls.size()) << "the name is used once";

    // Outside a window; a second name for the same control replaces the first.
    windows->m_CurrentWindow = nullptr;
    state.BeginOnGUI(owner);
    state.SetNameOfNextControl("yes");
    EXPECT_EQ(ok, state.GetControlID(10, kGUIFocusKeyboard, Rectf()));
    state.SetNameOfNextControl("again");
    EXPECT_EQ(plain, state.GetControlID(20, kGUIFocusKeyboard, Rectf()));
    state.EndOnGUI();
    EXPECT_EQ(nullptr, state.FindNamedControl("ok"));
    ASSERT_NE(nullptr, state.FindNamedControl("yes"));
    EXPECT_EQ(ok, state.FindNamedControl("yes")->controlID);
    EXPECT_EQ(-1, state.FindNamedControl("yes")->windowID);
    ASSERT_EQ(2u, state.m_NamedControls.size());
    EXPECT_STREQ("again", state.m_NamedControls[0].name.c_str()) << "kept in name order";
}

TEST_F(GUIControlIDs, TheCounterWrapsPastNoControlAndNone)
{
    struct Case
    {
        int32_t seed;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {INT_MAX - 1, {INT_MAX - 1, INT_MAX, INT_MIN, INT_MIN + 1}},
        {-3, {-3, -2, 1, 2}},
    };
    for (const Case& c : cases)
    {
        global.m_NextControlID = c.seed;
        std::vector<int32_t> ids;
        for (size_t i = 0; i < c.expected.size(); ++i)
            ids.push_back(global.TakeControlID());
        EXPECT_EQ(c.expected, ids);
    }
}

TEST_F(GUIControlIDs, AListThatKeepsGrowingIsReportedOnce)
{
    BehaviourGUIState owner(MemLabelIdentifier::EditorGui);
    LogCollector log(LogCollector::kQuietConsole);
    state.GetCurrentEvent().type = InputEvent::kRepaint;
    for (int pass = 0; pass < 2; ++pass)
    {
        // New hints every pass: every ID is appended.
        state.BeginOnGUI(owner);
        for (int32_t i = 0; i < 40000; ++i)
            state.GetControlID(pass * 40000 + i, kGUIFocusPassive, Rectf());
        state.EndOnGUI();
    }
    EXPECT_EQ(80000u, owner.ids.size());
    EXPECT_EQ((std::vector<std::string>{"An OnGUI list of control IDs holds more than 65536 entries: the hints asked for change from pass to pass."}),
        log.Messages());
}
}
