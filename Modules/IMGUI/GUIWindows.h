// The GUI windows of one display: movable, clipped panels whose contents a window function
// draws. A display's window list lives in its GUIState and survives between events through the
// dispatch's persistent state; a display without windows has none (null). The dispatch brackets
// its passes with BeginWindows and EndWindows.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/IMGUIInterface.h"

class GUIState;

struct GUIWindow
{
    explicit GUIWindow(int32_t id, int32_t instanceID);

    int32_t m_ID;
    // The behaviour that declared it.
    int32_t m_InstanceID;
    // The window's own control IDs.
    BehaviourGUIState m_BehaviourState;
    Rectf m_Rect;
    // Set by MoveWindow: the moved rect wins over the declared one once.
    uint8_t m_Moved = 0;
};

struct GUIWindowState
{
    GUIWindowState();
    ~GUIWindowState();
    GUIWindowState(const GUIWindowState&) = delete;
    GUIWindowState& operator=(const GUIWindowState&) = delete;

    // Owned, kept sorted by depth.
    dynamic_array<GUIWindow*> m_Windows;
    int32_t m_FocusedWindowID = -1;
    uint8_t m_NeedsSort = 0;
    // The window whose function is running, or null.
    GUIWindow* m_CurrentWindow = nullptr;
};

void DestroyGUIWindowState(GUIWindowState* windowState);

// Nested: the dispatch runs while a window function of the same display runs.
void BeginWindows(GUIState& state, bool resetClip, bool nested);
void EndWindows(GUIState& state, bool nested);
// Whether a window function of the display is running.
bool IsWindowFunctionRunning(const GUIState& state);
// The window with keyboard focus, or null.
GUIWindow* FindFocusedWindow(GUIState& state);
// The ID of the window whose function is running, -1 outside one.
int32_t GetRunningWindowID(const GUIState& state);
// The window of the display with that ID, or null.
GUIWindow* FindGUIWindow(GUIState& state, int32_t id);
// The window's rect; zero when no window has that ID.
Rectf GetGUIWindowRect(GUIState& state, int32_t id);
// Stores a changed rect and marks the window moved; an unknown ID or an equal rect does nothing.
void MoveGUIWindow(GUIState& state, int32_t id, const Rectf& rect);
// The end of every dispatch: the windows let go of the managed objects of their declaration.
void ReleaseWindowHandles(GUIState& state);
