#include "Modules/IMGUI/GUIWindows.h"
#include <algorithm>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleDraw.h"
#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TextRenderingInterface.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
constexpr MemLabelId kWindowLabel = MemLabelIdentifier::EditorGui;

// Half-open on the right and bottom.
bool WindowRectContains(const Rectf& r, const Vector2f& p)
{
    return p.x >= r.x && p.x < r.x + r.width && p.y >= r.y && p.y < r.y + r.height;
}

Vector2f WindowLocalPoint(const Matrix4x4f& matrix, const Vector2f& point)
{
    Matrix4x4f inverse;
    if (!InvertMatrix4x4Full(matrix, inverse))
        return point;
    return Vector2f(inverse[0] * point.x + inverse[4] * point.y + inverse[12], inverse[1] * point.x + inverse[5] * point.y + inverse[13]);
}

bool IsListed(const GUIWindowState& windows, const GUIWindow* window)
{
    return std::find(windows.m_Windows.begin(), windows.m_Windows.end(), window) != windows.m_Windows.end();
}

bool IsPointerEvent(int64_t type)
{
    return type == InputEvent::kMouseUp || type == InputEvent::kMouseMove || type == InputEvent::kMouseDrag;
}

// What BeginWindows and EndWindows give back to the behaviours after drawing windows.
struct SavedWindowPassState
{
    explicit SavedWindowPassState(GUIState& state)
        : matrix(state.m_CanvasGUIState.m_GUIClipState.GetMatrix())
        , color(state.m_Color)
        , backgroundColor(state.m_BackgroundColor)
        , contentColor(state.m_ContentColor)
        , enabled(state.m_Enabled)
    {
    }

    void Restore(GUIState& state) const
    {
        state.m_CanvasGUIState.m_GUIClipState.SetMatrix(state.GetCurrentEvent(), matrix);
        state.m_Color = color;
        state.m_BackgroundColor = backgroundColor;
        state.m_ContentColor = contentColor;
        state.m_Enabled = enabled;
    }

    Matrix4x4f matrix;
    ColorRGBAf color;
    ColorRGBAf backgroundColor;
    ColorRGBAf contentColor;
    int32_t enabled;
};

void DeleteGUIWindow(GUIWindowState& windows, size_t index)
{
    GUIWindow* window = windows.m_Windows[index];
    windows.m_Windows.erase(windows.m_Windows.begin() + index);
    if (windows.m_CurrentWindow == window)
        windows.m_CurrentWindow = nullptr;
    windows.m_NeedsSort = 1;
    KESTU_DELETE(window, kWindowLabel);
}

// The list as it stands: window functions may change it while it is walked.
dynamic_array<GUIWindow*> SnapshotWindows(const GUIWindowState& windows)
{
    dynamic_array<GUIWindow*> snapshot(MemLabelIdentifier::TempAlloc);
    snapshot.assign(windows.m_Windows.begin(), windows.m_Windows.end());
    return snapshot;
}
}

GUIWindow::GUIWindow(int32_t id, int32_t instanceID)
    : m_ID(id)
    , m_InstanceID(instanceID)
    , m_BehaviourState(KESTU_NEW(BehaviourGUIState, kWindowLabel, kWindowLabel))
    , m_Rect(0.0f, 0.0f, 0.0f, 0.0f)
    , m_Title("", kWindowLabel)
    , m_Tooltip("", kWindowLabel)
{
}

GUIWindow::~GUIWindow()
{
    ReleaseHandles();
    if (m_BehaviourState->callsInProgress != 0)
        m_BehaviourState->ownerGone = true;
    else
        KESTU_DELETE(m_BehaviourState, kWindowLabel);
}

void GUIWindow::ReleaseHandles()
{
    m_Function.Release();
    m_Skin.Release();
    m_Style.Release();
}

GUIWindowState::GUIWindowState()
    : m_Windows(kWindowLabel)
{
}

GUIWindowState::~GUIWindowState()
{
    for (GUIWindow* window : m_Windows)
        KESTU_DELETE(window, kWindowLabel);
}

void DestroyGUIWindowState(GUIWindowState* windowState)
{
    if (windowState != nullptr)
        KESTU_DELETE(windowState, kWindowLabel);
}

Rectf DoGUIWindow(GUIState& state, int32_t id, int32_t instanceID, const Rectf& rect, ScriptingObjectPtr windowFunction, const GUIContent& title,
    ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRect)
{
    if (state.m_WindowState == nullptr)
        state.m_WindowState = KESTU_NEW(GUIWindowState, kWindowLabel);
    GUIWindowState& windows = *state.m_WindowState;
    if (windows.m_CurrentWindow != nullptr)
    {
        ErrorString("GUI Error: You called GUI.Window inside a another window's function. Ensure to call it in a OnGUI code path.");
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    GUIWindow* window = FindGUIWindow(state, id);
    if (window == nullptr)
    {
        window = KESTU_NEW(GUIWindow, kWindowLabel, id, instanceID);
        windows.m_Windows.push_back(window);
        windows.m_NeedsSort = 1;
    }
    // The declaring behaviour owns the window now: a window of a destroyed behaviour declared
    // again under its ID by another is drawn for the new one.
    window->m_InstanceID = instanceID;
    if (window->m_Moved != 0)
        window->m_Moved = 0;
    else
        window->m_Rect = rect;

    window->m_Title = title.m_Text;
    window->m_Tooltip = title.m_Tooltip;
    window->m_Image = title.m_Image;
    window->ReleaseHandles();
    window->m_Style.AcquireStrong(style);
    window->m_Function.AcquireStrong(windowFunction);
    window->m_Skin.AcquireStrong(skin);
    window->m_Used = 1;
    window->m_Enabled = state.m_Enabled != 0 ? 1 : 0;
    window->m_Color = state.m_Color;
    window->m_BackgroundColor = state.m_BackgroundColor;
    window->m_ContentColor = state.m_ContentColor;
    window->m_Matrix = state.m_CanvasGUIState.m_GUIClipState.GetMatrix();
    window->m_ForceRect = forceRect ? 1 : 0;
    return window->m_Rect;
}

GUIWindow* HitTestGUIWindows(GUIState& state, const InputEvent& event)
{
    if (state.m_WindowState == nullptr)
        return nullptr;
    for (GUIWindow* window : state.m_WindowState->m_Windows)
    {
        if (WindowRectContains(window->m_Rect, WindowLocalPoint(window->m_Matrix, event.mousePosition)))
            return window;
    }
    return nullptr;
}

void SortGUIWindows(GUIWindowState& windows)
{
    // Stable, so that equal depths (new windows) keep their declaration order run after run.
    std::stable_sort(windows.m_Windows.begin(), windows.m_Windows.end(), [](const GUIWindow* a, const GUIWindow* b) { return a->m_Depth < b->m_Depth; });
    int32_t depth = 0;
    for (GUIWindow* window : windows.m_Windows)
        window->m_Depth = depth++;
    windows.m_NeedsSort = 0;
}

GUIWindow* FocusedGUIWindow(GUIState& state, bool nested)
{
    GUIWindowState* windows = state.m_WindowState;
    if (windows == nullptr)
        return nullptr;
    InputEvent& event = state.GetCurrentEvent();
    const int64_t type = event.type;
    GUIGlobalState& global = *state.m_GlobalState;
    GUIWindow* running = windows->m_CurrentWindow;

    if (type == InputEvent::kLayout)
    {
        for (GUIWindow* window : windows->m_Windows)
            window->m_Used = 0;
        if (nested && running != nullptr)
            running->m_Used = 0;
        return nullptr;
    }
    if (nested && running != nullptr)
    {
        if (type == InputEvent::kRepaint)
        {
            global.m_WindowHasEvent = 0;
            return nullptr;
        }
        if (type == InputEvent::kMouseDown)
        {
            running->m_Depth = -1;
            windows->m_FocusedWindowID = running->m_ID;
            SortGUIWindows(*windows);
        }
        return running;
    }

    switch (type)
    {
        case InputEvent::kMouseDown:
        {
            windows->m_FocusedWindowID = -1;
            GUIWindow* hit = HitTestGUIWindows(state, event);
            if (hit == nullptr)
                return nullptr;
            hit->m_Depth = -1;
            windows->m_FocusedWindowID = hit->m_ID;
            SortGUIWindows(*windows);
            return hit;
        }
        case InputEvent::kMouseUp:
        case InputEvent::kMouseMove:
        case InputEvent::kMouseDrag:
            // A drag stays with the window whose control holds the mouse.
            return global.m_HotControl == 0 ? HitTestGUIWindows(state, event) : FindFocusedWindow(state);
        case InputEvent::kScrollWheel:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case InputEvent::kDragExited:
            return HitTestGUIWindows(state, event);
        case InputEvent::kRepaint:
            global.m_WindowHasEvent = HitTestGUIWindows(state, event) == nullptr ? 1 : 0;
            return nullptr;
        default:
            return FindFocusedWindow(state);
    }
}

void DrawGUIWindow(GUIState& state, GUIWindow& window)
{
    GUIWindowState& windows = *state.m_WindowState;
    // A window without a function, or one whose behaviour is gone, is never drawn.
    if (!window.m_Function.HasTarget() || InstanceIDMapFind(window.m_InstanceID) == nullptr)
        return;
    InputEvent& event = state.GetCurrentEvent();
    GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;

    state.m_Color = window.m_Color;
    state.m_BackgroundColor = window.m_BackgroundColor;
    state.m_ContentColor = window.m_ContentColor;
    state.m_Enabled = window.m_Enabled;
    clip.SetMatrix(event, window.m_Matrix);
    GUIWindow* keptCurrent = windows.m_CurrentWindow;
    windows.m_CurrentWindow = &window;

    const bool repaint = event.type == InputEvent::kRepaint;
    const bool inside = WindowRectContains(window.m_Rect, event.mousePosition);
    if (repaint && inside)
        state.m_CanvasGUIState.m_IsMouseUsed = 1;

    const int32_t keptFocusAllowed = state.m_KeyboardFocusAllowed;
    const bool focused = windows.m_FocusedWindowID == window.m_ID;
    state.m_KeyboardFocusAllowed = keptFocusAllowed != 0 && focused ? 1 : 0;

    ScriptingObjectPtr style = window.m_Style.Resolve();
    if (GUIStyle* nativeStyle = style != nullptr ? ScriptingObjectToNative<GUIStyle>(style) : nullptr)
    {
        GUIContent content;
        content.m_Text = window.m_Title;
        content.m_Tooltip = window.m_Tooltip;
        content.m_Image = window.m_Image;
        GUIStyleDrawFlags flags;
        flags.hover = repaint && inside;
        flags.on = focused;
        DrawGUIStyle(*nativeStyle, state, window.m_Rect, content, flags, GetTextRenderingModuleInterface());
    }

    const size_t clipCount = clip.GetClipCount();
    clip.Push(event, window.m_Rect, Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), false);
    BehaviourGUIState* keptBehaviour = state.m_CurrentBehaviourState;
    BehaviourGUIState* windowBehaviour = window.m_BehaviourState;
    state.BeginOnGUI(*windowBehaviour);

    const int32_t id = window.m_ID;
    ScriptingExceptionPtr exception = nullptr;
    InvokeCallWindowDelegate(window.m_Function.Resolve(), id, window.m_InstanceID, window.m_Skin.Resolve(), window.m_ForceRect, window.m_Rect.width,
        window.m_Rect.height, style, &exception);
    state.m_KeyboardFocusAllowed = windows.m_FocusedWindowID == id ? 1 : 0;
    if (exception != nullptr && !InvokeEndGUIFromException(exception))
        LogScriptingException(exception, 0);

    // The window function's own OnGUI bookkeeping ends on the window's behaviour state even when
    // a nested dispatch replaced the current one meanwhile (it may also have dropped the window).
    state.m_CurrentBehaviourState = windowBehaviour;
    state.EndOnGUI();
    state.m_CurrentBehaviourState = keptBehaviour;
    if (exception != nullptr)
    {
        while (clip.GetClipCount() > clipCount)
            clip.Pop(event);
    }
    else if (clip.GetClipCount() > clipCount)
    {
        clip.Pop(event);
    }
    windows.m_CurrentWindow = keptCurrent;
    state.m_KeyboardFocusAllowed = keptFocusAllowed;
}

void BeginWindows(GUIState& state, bool resetClip, bool nested)
{
    if (state.m_WindowState == nullptr)
        return;
    GUIWindowState& windows = *state.m_WindowState;
    InputEvent& event = state.GetCurrentEvent();
    GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;
    const SavedWindowPassState saved(state);
    if (resetClip)
        clip.BeginOnGUI(event);
    if (windows.m_NeedsSort != 0)
        SortGUIWindows(windows);
    GUIWindow* focused = FocusedGUIWindow(state, nested);
    if (focused != nullptr && focused->m_Function.HasTarget())
    {
        DrawGUIWindow(state, *focused);
        // In a nested dispatch the running window's press, wheel and free pointer moves never
        // reach the behaviours beneath.
        const int64_t type = state.GetCurrentEvent().type;
        if (nested
            && (type == InputEvent::kMouseDown || type == InputEvent::kScrollWheel || (IsPointerEvent(type) && state.m_GlobalState->m_HotControl == 0)))
            state.GetCurrentEvent().type = InputEvent::kIgnore;
    }
    saved.Restore(state);
    if (resetClip)
        clip.EndOnGUI(state.GetCurrentEvent());
}

void EndWindows(GUIState& state, bool nested)
{
    if (state.m_WindowState == nullptr)
        return;
    GUIWindowState& windows = *state.m_WindowState;
    GUIGlobalState& global = *state.m_GlobalState;
    const SavedWindowPassState saved(state);
    const int64_t type = state.GetCurrentEvent().type;
    GUIWindow* running = nested ? windows.m_CurrentWindow : nullptr;

    if (type == InputEvent::kRepaint)
    {
        const GUIWindow* hit = nested ? running : HitTestGUIWindows(state, state.GetCurrentEvent());
        const dynamic_array<GUIWindow*> snapshot = SnapshotWindows(windows);
        for (size_t i = snapshot.size(); i-- > 0;)
        {
            if (!IsListed(windows, snapshot[i]))
                continue;
            global.m_WindowHasEvent = !nested && snapshot[i] == hit ? 1 : 0;
            DrawGUIWindow(state, *snapshot[i]);
        }
        global.m_WindowHasEvent = nested ? 0 : 1;
    }
    else if (type == InputEvent::kLayout)
    {
        for (size_t i = windows.m_Windows.size(); i-- > 0;)
        {
            if (windows.m_Windows[i]->m_Used == 0)
                DeleteGUIWindow(windows, i);
        }
        bool focusListed = false;
        for (const GUIWindow* window : windows.m_Windows)
            focusListed = focusListed || window->m_ID == windows.m_FocusedWindowID;
        if (!focusListed)
            windows.m_FocusedWindowID = -1;
        if (windows.m_NeedsSort != 0)
            SortGUIWindows(windows);
        // A running window that was declared again is laid out first (DeleteGUIWindow forgot
        // it as the current window otherwise).
        running = nested ? windows.m_CurrentWindow : nullptr;
        if (running != nullptr)
            DrawGUIWindow(state, *running);
        const dynamic_array<GUIWindow*> snapshot = SnapshotWindows(windows);
        for (GUIWindow* window : snapshot)
        {
            if (window != running && IsListed(windows, window))
                DrawGUIWindow(state, *window);
        }
    }

    saved.Restore(state);
    if (type != InputEvent::kLayout && !nested)
        ReleaseWindowHandles(state);
}

void RepaintRunningGUIWindow(GUIState& state)
{
    if (state.m_WindowState == nullptr || state.m_WindowState->m_CurrentWindow == nullptr)
        return;
    GUIClipState& clip = state.m_CanvasGUIState.m_GUIClipState;
    const SavedWindowPassState saved(state);
    clip.BeginOnGUI(state.GetCurrentEvent());
    state.m_GlobalState->m_WindowHasEvent = 1;
    DrawGUIWindow(state, *state.m_WindowState->m_CurrentWindow);
    ReleaseWindowHandles(state);
    saved.Restore(state);
    clip.EndOnGUI(state.GetCurrentEvent());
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

void ReleaseWindowHandles(GUIState& state)
{
    if (state.m_WindowState == nullptr)
        return;
    for (GUIWindow* window : state.m_WindowState->m_Windows)
        window->ReleaseHandles();
}
