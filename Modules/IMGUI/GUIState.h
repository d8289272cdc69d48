// The immediate-mode GUI's state: one GUIState per display (0 to 7), reached by every GUI call
// through GetGUIState, and the GUIGlobalState they share (the next control ID and the hot
// control). A dispatch pushes its display on the display stack, so GUI calls made from inside it
// see that display's state; outside any dispatch they see display 0.
//
// Also the event types a control sees: the stored type filtered by the GUI's enabled flag, the
// clip rectangle and the hot and keyboard controls.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Modules/IMGUI/GUIClip.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/IMGUIInterface.h"
#include "Runtime/Utilities/BasicString.h"

struct InputEvent;
struct GUIWindowState;
class UTF16String;

constexpr int32_t kGUIDisplayCount = 8;
constexpr int32_t kGUIDisplayStackSize = 128;

// Focus types of GetControlID: keyboard-focusable IDs take part in Tab cycling.
enum GUIFocusType : int32_t
{
    kGUIFocusNative = 0, // obsolete; behaves as passive
    kGUIFocusKeyboard = 1,
    kGUIFocusPassive = 2,
};

struct GUIGlobalState
{
    // Control IDs are never reused; 0 and -1 are never handed out.
    int32_t m_NextControlID = 1;
    int32_t m_HotControl = 0;
    uint8_t m_WindowHasEvent = 1;
    // Set while the managed domain is unloading: no OnGUI runs.
    uint8_t m_ScriptingUnavailable = 0;

    // The next ID, advancing past 0 and -1 when the count wraps.
    int32_t TakeControlID();
};

// A name given to the control that asks for an ID next.
struct GUINamedControl
{
    basic_string name;
    int32_t controlID;
    int32_t windowID;
};

struct CanvasGUIState
{
    GUIClipState m_GUIClipState;
    int32_t m_IsMouseUsed = 0;
};

class GUIState
{
public:
    // The state of a display; its current event is one of its own, of type Ignore.
    GUIState(GUIGlobalState& globalState, int32_t displayIndex);
    ~GUIState();
    GUIState(const GUIState&) = delete;
    GUIState& operator=(const GUIState&) = delete;

    // Around every OnGUI call: the behaviour's control IDs become current, the colours, enabled,
    // changed and depth start again and the OnGUI depth counts the call.
    void BeginOnGUI(BehaviourGUIState& behaviourState);
    void EndOnGUI();

    InputEvent& GetCurrentEvent() { return *m_CurrentEvent; }
    // The state frees its old event when it owned it; the new one is not owned.
    void SetCurrentEvent(InputEvent* event);

    // The event's type as controls see it without an ID, and as control id sees it.
    int32_t GetEventType(const InputEvent& event) const;
    int32_t GetEventTypeForControl(const InputEvent& event, int32_t controlID) const;

    // A control's ID for this OnGUI call: the same hints asked for in the same order give the
    // same IDs in every pass; -1 while the current event is Used; a fresh ID outside OnGUI.
    int32_t GetControlID(int32_t hint, int32_t focusType, const Rectf& rect);
    // Names the control that asks for an ID next (replacing a name not used yet).
    void SetNameOfNextControl(const char* name);
    // The named control's ID, or null.
    const GUINamedControl* FindNamedControl(const char* name) const;
    // The managed side is told of a change: a different value calls GUIUtility.MarkGUIChanged.
    void SetChanged(bool changed);
    // A non-zero control first calls GUIUtility.TakeCapture, zero GUIUtility.RemoveCapture.
    void SetHotControl(int32_t controlID);
    int32_t GetHotControl() const { return m_GlobalState->m_HotControl; }

    int32_t m_KeyboardControl = 0;
    // Ordered by name.
    dynamic_array<GUINamedControl> m_NamedControls;
    GUIWindowState* m_WindowState = nullptr;
    ColorRGBAf m_Color = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_BackgroundColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    ColorRGBAf m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    int32_t m_Enabled = 1;
    int32_t m_Changed = 0;
    int32_t m_Depth = 0;
    int32_t m_KeyboardFocusAllowed = 1;
    basic_string m_NameOfNextControl;
    bool m_HasNameOfNextControl = false;
    // Owned (label EditorGui), null for none; freed when an OnGUI call ends.
    UTF16String* m_MouseTooltip = nullptr;
    UTF16String* m_KeyboardTooltip = nullptr;
    BehaviourGUIState* m_CurrentBehaviourState = nullptr;
    CanvasGUIState m_CanvasGUIState;
    GUIGlobalState* m_GlobalState;
    InputEvent* m_CurrentEvent = nullptr;
    bool m_OwnsCurrentEvent = false;
    int32_t m_OnGUIDepth = 0;
    float m_PixelsPerPoint = 1.0f;
    int32_t m_DisplayIndex;

private:
    void ClearPassStrings();
};

// The state on top of the display stack, else display 0's. The module makes the eight states
// when it loads; the managed side reaches them only while it is loaded.
GUIState& GetGUIState();
// The display's state, or null outside 0 to 7 or while the module is not loaded.
GUIState* GetGUIStateForDisplay(int32_t displayIndex);

// The module's life cycle: the eight states and their shared global state.
void CreateGUIStates();
void DestroyGUIStates();
// Null while the module is not loaded.
GUIGlobalState* GetGUIGlobalState();

// The display stack of nested dispatches. A push on a full stack (128) logs an error and
// fails; the dispatch is then skipped.
bool PushGUIDisplay(int32_t displayIndex);
void PopGUIDisplay();
int32_t GetGUIDisplayStackDepth();

// Tab cycling over the control-ID lists of one dispatch, in dispatch order, after an event pass
// that did the Tab bookkeeping: the next (forward) or previous focusable ID around the keyboard
// control, wrapping over the lists; 0 when no list has a focusable ID.
int32_t CycleKeyboardFocus(BehaviourGUIState* const* lists, size_t count, bool forward);
