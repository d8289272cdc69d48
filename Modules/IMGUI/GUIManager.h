// The delivery of input events to the OnGUI methods of behaviours. The manager keeps every
// behaviour whose script has OnGUI, in registration order. Each queued input event (the
// player-loop system "PreUpdate/IMGUISendQueuedEvents") and each display's repaint (the player's
// overlay hook, after the display's cameras) is dispatched in two passes: a Layout pass that
// lets every behaviour with automatic layout lay out and records its drawing depth, then the
// event itself, in depth order. An input event that a control used leaves the queue; the rest
// stay for Event.PopEvent until "PostLateUpdate/GUIClearEvents".
//
// Main thread: the player loop, the frame renderer and script calls.
#pragma once
#include <cstdint>
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Misc/IMGUIInterface.h"
#include "Runtime/Utilities/LinkedList.h"

class GUIState;
class MonoBehaviour;
struct GUINamedControl;
struct GUIWindowState;

// One behaviour of the last layout pass (a 56-byte block of the dispatch-entry pool).
struct GUIDispatchEntry
{
    GUIDispatchEntry* previous;
    GUIDispatchEntry* next;
    int32_t depth;
    MonoBehaviour* behaviour;
    int32_t instanceID;
    // Runs the behaviour's OnGUI (layout type, skin mode, display); true when it used the event.
    bool (*callOnGUI)(MonoBehaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t displayIndex);
    BehaviourGUIState& (*getState)(MonoBehaviour& behaviour);
};

// What outlives one dispatch on a display: moved into its GUIState while a dispatch runs.
struct PersistentGUIState
{
    PersistentGUIState();
    ~PersistentGUIState();
    PersistentGUIState(const PersistentGUIState&) = delete;
    PersistentGUIState& operator=(const PersistentGUIState&) = delete;

    int32_t m_KeyboardControl = 0;
    int32_t m_KeyboardFocusAllowed = 1;
    GUIWindowState* m_WindowState = nullptr;
    dynamic_array<GUINamedControl> m_NamedControls;
    // Dispatches of this display in progress; only the outermost moves the state.
    int32_t m_ScopeDepth = 0;
};

class GUIManager
{
public:
    GUIManager();
    ~GUIManager();
    GUIManager(const GUIManager&) = delete;
    GUIManager& operator=(const GUIManager&) = delete;

    // Appends the node, out of any list it is in.
    void AddBehaviour(ListNode<MonoBehaviour>& node) { m_Behaviours.PushBack(node); }

    // The queued input events: each one but MouseMove, as a copy, to its display.
    void SendQueuedEvents();
    // The display's newest event of the last send, as a Repaint.
    void RepaintDisplay(int32_t displayIndex);
    // The two passes; isInput is false for a repaint. The event's type becomes Used when a
    // control used it. An event of a display outside 0 to 7 is not dispatched (logged once).
    void DispatchEvent(InputEvent& event, bool isInput);

    bool IsMouseUsed() const { return m_MouseUsed != 0; }
    PersistentGUIState& GetPersistentState(int32_t displayIndex) { return m_PersistentStates[displayIndex]; }
    // The last dispatch's layout entries, lowest depth first.
    GUIDispatchEntry* FirstDispatchEntry() const { return m_DispatchCount != 0 ? m_DispatchHead.next : nullptr; }
    GUIDispatchEntry* NextDispatchEntry(GUIDispatchEntry* entry) const { return entry->next != &m_DispatchHead ? entry->next : nullptr; }
    int32_t GetDispatchCount() const { return m_DispatchCount; }

private:
    void ClearDispatchList();
    void AppendDispatchEntry(MonoBehaviour& behaviour, int32_t instanceID, int32_t depth);
    void SortDispatchList();
    void MoveInPersistentState(GUIState& state);
    void MoveOutPersistentState(GUIState& state);

    List<MonoBehaviour> m_Behaviours;
    uint8_t m_MouseUsed = 0;
    // Circular through the head, which links no behaviour.
    GUIDispatchEntry m_DispatchHead;
    int32_t m_DispatchCount = 0;
    InputEvent m_LastEvents[8];
    PersistentGUIState m_PersistentStates[8];
    bool m_ReportedDisplayIndex = false;
};

// Null while the module is not loaded.
GUIManager* GetGUIManagerPtr();
void CreateGUIManager();
void DestroyGUIManager();

// The player-loop system and the overlay hook.
void IMGUISendQueuedEvents();
void RepaintDisplayHook(int32_t displayIndex);
