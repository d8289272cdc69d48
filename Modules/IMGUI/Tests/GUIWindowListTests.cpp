// The window list of one display without scripts: ordering by depth, the hit test in each
// window's own GUI matrix, which window an event reaches first, declarations and MoveWindow.
// Window functions run through scripts: those paths are the C# tests of Scripting/Tests/IMGUI.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class GUIWindows : public testing::Test
{
protected:
    GUIGlobalState global;
    GUIState state{global, 0};
    GUIContent title;

    Rectf Declare(int32_t id, const Rectf& rect)
    {
        return DoGUIWindow(state, id, 0, rect, nullptr, title, nullptr, nullptr, false);
    }

    std::vector<int32_t> Order() const
    {
        std::vector<int32_t> ids;
        for (const GUIWindow* window : state.m_WindowState->m_Windows)
            ids.push_back(window->m_ID);
        return ids;
    }

    GUIWindow* Focused(int64_t type, Vector2f pointer)
    {
        state.GetCurrentEvent().type = type;
        state.GetCurrentEvent().mousePosition = pointer;
        return FocusedGUIWindow(state, false);
    }

    static int32_t IDOf(const GUIWindow* window) { return window != nullptr ? window->m_ID : 0; }
};

TEST_F(GUIWindows, SortingOrdersByDepthKeepsEqualDepthsAndRenumbers)
{
    for (int32_t id : {1, 2, 3, 4})
        Declare(id, Rectf(0, 0, 10, 10));
    GUIWindowState& windows = *state.m_WindowState;
    EXPECT_EQ(1, windows.m_NeedsSort);
    windows.m_Windows[0]->m_Depth = 2;
    windows.m_Windows[1]->m_Depth = -1;
    windows.m_Windows[2]->m_Depth = 0;
    windows.m_Windows[3]->m_Depth = -1;
    SortGUIWindows(windows);
    EXPECT_EQ((std::vector<int32_t>{2, 4, 3, 1}), Order());
    for (size_t i = 0; i < windows.m_Windows.size(); ++i)
        EXPECT_EQ(int32_t(i), windows.m_Windows[i]->m_Depth);
    EXPECT_EQ(0, windows.m_NeedsSort);
}

TEST_F(GUIWindows, TheHitTestTakesTheFirstWindowInItsOwnMatrixHalfOpen)
{
    // The first window is declared under a matrix that doubles everything: on screen it covers
    // (0, 0) to (20, 20).
    Matrix4x4f doubled;
    doubled.SetScale(Vector3f(2, 2, 1));
    state.m_CanvasGUIState.m_GUIClipState.SetMatrix(state.GetCurrentEvent(), doubled);
    Declare(1, Rectf(0, 0, 10, 10));
    state.m_CanvasGUIState.m_GUIClipState.SetMatrix(state.GetCurrentEvent(), Matrix4x4f::identity);
    Declare(2, Rectf(5, 5, 100, 100));

    struct Case
    {
        Vector2f pointer;
        int32_t hit;
    };
    const Case cases[] = {
        {Vector2f(4, 4), 1}, {Vector2f(19.9f, 19.9f), 1}, {Vector2f(20, 20), 2}, {Vector2f(104.9f, 50), 2}, {Vector2f(105, 50), 0},
        {Vector2f(-1, 3), 0},
    };
    for (const Case& c : cases)
    {
        InputEvent event;
        event.mousePosition = c.pointer;
        EXPECT_EQ(c.hit, IDOf(HitTestGUIWindows(state, event))) << c.pointer.x << ", " << c.pointer.y;
    }
}

TEST_F(GUIWindows, APressBringsTheHitWindowToTheFrontAndFocusesIt)
{
    Declare(1, Rectf(0, 0, 100, 100));
    Declare(2, Rectf(50, 50, 100, 100));
    SortGUIWindows(*state.m_WindowState);

    // Where both overlap the first of the list wins; a press beside both clears the focus.
    EXPECT_EQ(2, IDOf(Focused(InputEvent::kMouseDown, Vector2f(140, 140))));
    EXPECT_EQ((std::vector<int32_t>{2, 1}), Order());
    EXPECT_EQ(2, state.m_WindowState->m_FocusedWindowID);
    EXPECT_EQ(2, IDOf(Focused(InputEvent::kMouseDown, Vector2f(60, 60))));
    EXPECT_EQ(1, IDOf(Focused(InputEvent::kMouseDown, Vector2f(10, 10))));
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order());
    EXPECT_EQ(nullptr, Focused(InputEvent::kMouseDown, Vector2f(400, 400)));
    EXPECT_EQ(-1, state.m_WindowState->m_FocusedWindowID);
    EXPECT_EQ((std::vector<int32_t>{1, 2}), Order()) << "a press on nothing moves no window";
}

TEST_F(GUIWindows, EachEventTypeGoesToTheHitOrTheFocusedWindow)
{
    Declare(1, Rectf(0, 0, 100, 100));
    Declare(2, Rectf(200, 0, 100, 100));
    state.m_WindowState->m_FocusedWindowID = 2;
    const Vector2f overFirst(10, 10), overNothing(150, 150);

    struct Case
    {
        int64_t type;
        int32_t hotControl;
        Vector2f pointer;
        int32_t expected;
    };
    const Case cases[] = {
        {InputEvent::kMouseDrag, 0, overFirst, 1},
        // While a control holds the mouse, the drag stays with the focused window.
        {InputEvent::kMouseDrag, 7, overFirst, 2},
        {InputEvent::kMouseUp, 7, overNothing, 2},
        {InputEvent::kMouseUp, 0, overNothing, 0},
        {InputEvent::kScrollWheel, 7, overFirst, 1},
        {InputEvent::kDragExited, 0, overFirst, 1},
        // Keys go to the focused window wherever the pointer is.
        {InputEvent::kKeyDown, 0, overFirst, 2},
        {InputEvent::kKeyDown, 0, overNothing, 2},
    };
    for (const Case& c : cases)
    {
        global.m_HotControl = c.hotControl;
        EXPECT_EQ(c.expected, IDOf(Focused(c.type, c.pointer))) << "type " << c.type << ", hot " << c.hotControl;
    }
    global.m_HotControl = 0;

    // A repaint reaches no window; it tells the controls beneath whether the pointer is theirs.
    EXPECT_EQ(nullptr, Focused(InputEvent::kRepaint, overFirst));
    EXPECT_EQ(0, global.m_WindowHasEvent);
    EXPECT_EQ(nullptr, Focused(InputEvent::kRepaint, overNothing));
    EXPECT_EQ(1, global.m_WindowHasEvent);
    // A layout pass forgets the declarations.
    EXPECT_EQ(nullptr, Focused(InputEvent::kLayout, overFirst));
    for (const GUIWindow* window : state.m_WindowState->m_Windows)
        EXPECT_EQ(0, window->m_Used);
}

TEST_F(GUIWindows, AnUndeclaredWindowIsDroppedAtTheNextLayoutWithItsFocus)
{
    Declare(1, Rectf(0, 0, 10, 10));
    Declare(2, Rectf(0, 0, 10, 10));
    state.m_WindowState->m_FocusedWindowID = 2;
    state.GetCurrentEvent().type = InputEvent::kLayout;
    BeginWindows(state, true, false);
    Declare(1, Rectf(0, 0, 10, 10));
    EndWindows(state, false);
    EXPECT_EQ((std::vector<int32_t>{1}), Order());
    EXPECT_EQ(-1, state.m_WindowState->m_FocusedWindowID);
}

TEST_F(GUIWindows, MoveWindowMarksOnlyAChangeAndTheMovedRectWinsOnce)
{
    const Rectf declared(10, 10, 50, 40), moved(30, 20, 50, 40);
    EXPECT_EQ(declared, Declare(1, declared));
    MoveGUIWindow(state, 1, declared);
    EXPECT_EQ(0, FindGUIWindow(state, 1)->m_Moved);
    EXPECT_EQ(moved, Declare(1, moved)) << "an unchanged move does not hold the rect";

    MoveGUIWindow(state, 1, declared);
    EXPECT_EQ(1, FindGUIWindow(state, 1)->m_Moved);
    EXPECT_EQ(declared, GetGUIWindowRect(state, 1));
    EXPECT_EQ(declared, Declare(1, moved)) << "the moved rect wins once";
    EXPECT_EQ(moved, Declare(1, moved));

    MoveGUIWindow(state, 9, moved);
    EXPECT_EQ(Rectf(0, 0, 0, 0), GetGUIWindowRect(state, 9));
}

TEST_F(GUIWindows, ADeclarationInsideAWindowFunctionIsRefused)
{
    Declare(1, Rectf(0, 0, 10, 10));
    state.m_WindowState->m_CurrentWindow = state.m_WindowState->m_Windows[0];
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(Rectf(0, 0, 0, 0), Declare(2, Rectf(5, 5, 10, 10)));
    EXPECT_EQ((std::vector<std::string>{"GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path."}),
        log.Messages());
    EXPECT_EQ((std::vector<int32_t>{1}), Order());
    state.m_WindowState->m_CurrentWindow = nullptr;
}
}
