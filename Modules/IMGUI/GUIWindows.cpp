#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Allocator/MemoryMacros.h"

GUIWindow::GUIWindow(int32_t id, int32_t instanceID)
    : m_ID(id)
    , m_InstanceID(instanceID)
    , m_BehaviourState(MemLabelIdentifier::EditorGui)
{
}

GUIWindowState::GUIWindowState()
    : m_Windows(MemLabelIdentifier::EditorGui)
{
}

GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : m_Windows)
        KESTU_DELETE(window, MemLabelIdentifier::EditorGui);
}

void DestroyGUIWindowState(GUIWindowState* windowState)
{
    if (windowState != nullptr)
        KESTU_DELETE(windowState, MemLabelIdentifier::EditorGui);
}

// A window is drawn through its window function, which its declaration hands over; a display
// whose windows have none (or that has no window state) has nothing to bring to the front, draw
// or lay out, so both brackets leave the state as it is.
void BeginWindows(GUIState&, bool, bool)
{
}

void EndWindows(GUIState&, bool)
{
}

bool IsWindowFunctionRunning(const GUIState& state)
{
    return state.m_WindowState != nullptr && state.m_WindowState->m_CurrentWindow != nullptr;
}

GUIWindow* FindFocusedWindow(GUIState& state)
{
    GUIWindowState* windows = state.m_WindowState;
    if (windows == nullptr || windows->m_FocusedWindowID == -1)
        return nullptr;
    return FindGUIWindow(state, windows->m_FocusedWindowID);
}

GUIWindow* FindGUIWindow(GUIState& state, int32_t id)
{
    if (state.m_WindowState == nullptr)
        return nullptr;
    for (GUIWindow* window : state.m_WindowState->m_Windows)
    {
        if (window->m_ID == id)
            return window;
    }
    return nullptr;
}

Rectf GetGUIWindowRect(GUIState& state, int32_t id)
{
    const GUIWindow* window = FindGUIWindow(state, id);
    return window != nullptr ? window->m_Rect : Rectf(0.0f, 0.0f, 0.0f, 0.0f);
}

void MoveGUIWindow(GUIState& state, int32_t id, const Rectf& rect)
{
    GUIWindow* window = FindGUIWindow(state, id);
    if (window == nullptr || window->m_Rect == rect)
        return;
    window->m_Rect = rect;
    window->m_Moved = 1;
}

int32_t GetRunningWindowID(const GUIState& state)
{
    return IsWindowFunctionRunning(state) ? state.m_WindowState->m_CurrentWindow->m_ID : -1;
}

void ReleaseWindowHandles(GUIState&)
{
}
