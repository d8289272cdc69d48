// The GUI windows of one display: movable, clipped panels whose contents a window function
// draws. OnGUI code only declares a window each frame (DoWindow); the display's window list keeps
// the windows between events, decides which window an event reaches first, draws the windows
// after the behaviours, lays them out in the layout pass and drops the windows a frame did not
// declare. The list lives in the display's GUIState and survives between events through the
// dispatch's persistent state; a display without windows has none (null). The dispatch brackets
// its passes with BeginWindows and EndWindows.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Misc/IMGUIInterface.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Utilities/UTF16String.h"

class GUIState;
struct GUIContent;
struct InputEvent;

struct GUIWindow
{
    GUIWindow(int32_t id, int32_t instanceID);
    // A behaviour state still in use by a running window function is left to the GUI, which
    // frees it when that call ends.
    ~GUIWindow();
    GUIWindow(const GUIWindow&) = delete;
    GUIWindow& operator=(const GUIWindow&) = delete;

    // Lets go of the managed objects of the last declaration.
    void ReleaseHandles();

    int32_t m_ID;
    // The behaviour that declared it.
    int32_t m_InstanceID;
    // The window's own control IDs (owned, label EditorGui).
    BehaviourGUIState* m_BehaviourState;
    Rectf m_Rect;
    // The place in the list; -1 when new or just clicked.
    int32_t m_Depth = -1;
    UTF16String m_Title;
    UTF16String m_Tooltip;
    // The instance ID of the title's texture, 0 for none.
    int32_t m_Image = 0;
    // Declared since the last layout pass.
    uint8_t m_Used = 0;
    // Set by MoveWindow: the moved rect wins over the declared one once.
    uint8_t m_Moved = 0;
    // The declared size is handed to the layout of the window function.
    uint8_t m_ForceRect = 0;
    // Strong handles, taken at each declaration and released after each event.
    ScriptingGCHandle m_Function;
    ScriptingGCHandle m_Skin;
    ScriptingGCHandle m_Style;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    Matrix4x4f m_Matrix = Matrix4x4f::identity;
    uint8_t m_Enabled = 1;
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

// Declares the window for this frame (making the display's window list and the window when
// missing) and returns its rect: the moved one once after MoveWindow, else the declared one.
// From inside a window function it logs an error and returns (0, 0, 0, 0).
Rectf DoGUIWindow(GUIState& state, int32_t id, int32_t instanceID, const Rectf& rect, ScriptingObjectPtr windowFunction, const GUIContent& title,
    ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect);

// Nested: the dispatch runs while a window function of the same display runs.
void BeginWindows(GUIState& state, bool resetClip, bool nested);
void EndWindows(GUIState& state, bool nested);
// The window the current event goes to first (a MouseDown also brings it to the front and
// focuses it; Layout clears the declarations), or null.
GUIWindow* FocusedGUIWindow(GUIState& state, bool nested);
// The first window of the list under the event's pointer (each in its own GUI matrix), or null.
GUIWindow* HitTestGUIWindows(GUIState& state, const InputEvent& event);
// By ascending depth, then numbered 0, 1, 2 ... in that order.
void SortGUIWindows(GUIWindowState& windows);
// Runs the window's function on the state: background, clip, its own control IDs.
void DrawGUIWindow(GUIState& state, GUIWindow& window);
// The nested repaint's last step: the running window once more, on top.
void RepaintRunningGUIWindow(GUIState& state);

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
