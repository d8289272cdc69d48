#include "Modules/IMGUI/GUIManager.h"
#include <algorithm>
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingInvokers.h"

namespace
{
GUIManager* s_GUIManager = nullptr;

// The skin every behaviour's OnGUI starts with: the game's.
constexpr int32_t kGameSkinMode = 0;
constexpr int32_t kNoLayout = 0;
constexpr int32_t kLayout = 1;

bool CallBehaviourOnGUI(MonoBehaviour& behaviour, int32_t layoutType, int32_t skinMode, int32_t displayIndex)
{
    return behaviour.DoGUI(layoutType, skinMode, displayIndex);
}

BehaviourGUIState& GetBehaviourGUIState(MonoBehaviour& behaviour)
{
    return behaviour.GetGUIState();
}

// Whether the behaviour still exists: its pointer is compared, never followed, before that.
bool IsAlive(MonoBehaviour* behaviour, int32_t instanceID)
{
    const Object* found = InstanceIDMapFind(instanceID);
    return found != nullptr && found == static_cast<const Object*>(behaviour);
}

bool IsAlive(const GUIDispatchEntry& entry)
{
    return IsAlive(entry.behaviour, entry.instanceID);
}

// Tab and Shift+Tab (bit 0 of the modifiers); character 25 is a Tab too.
int32_t TabDirection(const InputEvent& event)
{
    if (event.type != InputEvent::kKeyDown || (event.character != 9 && event.character != 25))
        return 0;
    return (event.modifiers & 1) != 0 ? -1 : 1;
}

struct LayoutCandidate
{
    MonoBehaviour* behaviour;
    int32_t instanceID;
};
}

PersistentGUIState::PersistentGUIState()
    : m_NamedControls(MemLabelIdentifier::EditorGui)
{
}

PersistentGUIState::~PersistentGUIState()
{
    DestroyGUIWindowState(m_WindowState);
}

GUIManager::GUIManager()
    : m_DispatchHead{}
{
    m_DispatchHead.previous = m_DispatchHead.next = &m_DispatchHead;
}

GUIManager::~GUIManager()
{
    ClearDispatchList();
    m_Behaviours.Clear();
}

void GUIManager::ClearDispatchList()
{
    PoolAllocator* pool = GetGUIDispatchEntryPool();
    GUIDispatchEntry* entry = m_DispatchHead.next;
    while (entry != &m_DispatchHead)
    {
        GUIDispatchEntry* next = entry->next;
        if (pool != nullptr)
            pool->Deallocate(entry);
        else
            KESTU_FREE(MemLabelIdentifier::EditorGui, entry);
        entry = next;
    }
    m_DispatchHead.previous = m_DispatchHead.next = &m_DispatchHead;
    m_DispatchCount = 0;
}

void GUIManager::AppendDispatchEntry(MonoBehaviour& behaviour, int32_t instanceID, int32_t depth)
{
    PoolAllocator* pool = GetGUIDispatchEntryPool();
    void* block = pool != nullptr ? pool->Allocate(sizeof(GUIDispatchEntry)) : KESTU_MALLOC(MemLabelIdentifier::EditorGui, sizeof(GUIDispatchEntry));
    if (block == nullptr)
        return;
    GUIDispatchEntry* entry = static_cast<GUIDispatchEntry*>(block);
    *entry = GUIDispatchEntry{m_DispatchHead.previous, &m_DispatchHead, depth, &behaviour, instanceID, &CallBehaviourOnGUI, &GetBehaviourGUIState};
    m_DispatchHead.previous->next = entry;
    m_DispatchHead.previous = entry;
    ++m_DispatchCount;
}

void GUIManager::SortDispatchList()
{
    if (m_DispatchCount < 2)
        return;
    dynamic_array<GUIDispatchEntry*> entries(MemLabelIdentifier::TempAlloc);
    entries.reserve(size_t(m_DispatchCount));
    for (GUIDispatchEntry* entry = m_DispatchHead.next; entry != &m_DispatchHead; entry = entry->next)
        entries.push_back(entry);
    // Equal depths keep their registration order.
    std::stable_sort(entries.begin(), entries.end(), [](const GUIDispatchEntry* a, const GUIDispatchEntry* b) { return a->depth < b->depth; });
    GUIDispatchEntry* previous = &m_DispatchHead;
    for (GUIDispatchEntry* entry : entries)
    {
        previous->next = entry;
        entry->previous = previous;
        previous = entry;
    }
    previous->next = &m_DispatchHead;
    m_DispatchHead.previous = previous;
}

void GUIManager::MoveInPersistentState(GUIState& state)
{
    PersistentGUIState& persistent = m_PersistentStates[state.m_DisplayIndex];
    // A nested dispatch of the same display finds the state already moved in.
    if (persistent.m_ScopeDepth++ != 0)
        return;
    state.m_KeyboardControl = persistent.m_KeyboardControl == -1 ? 0 : persistent.m_KeyboardControl;
    state.m_NamedControls.swap(persistent.m_NamedControls);
    persistent.m_NamedControls.clear();
    DestroyGUIWindowState(state.m_WindowState);
    state.m_WindowState = persistent.m_WindowState;
    persistent.m_WindowState = nullptr;
    state.m_KeyboardFocusAllowed = persistent.m_KeyboardFocusAllowed;
}

void GUIManager::MoveOutPersistentState(GUIState& state)
{
    PersistentGUIState& persistent = m_PersistentStates[state.m_DisplayIndex];
    if (--persistent.m_ScopeDepth != 0)
        return;
    ReleaseWindowHandles(state);
    persistent.m_KeyboardControl = state.m_KeyboardControl;
    persistent.m_NamedControls.swap(state.m_NamedControls);
    state.m_NamedControls.clear();
    DestroyGUIWindowState(persistent.m_WindowState);
    persistent.m_WindowState = state.m_WindowState;
    state.m_WindowState = nullptr;
    persistent.m_KeyboardFocusAllowed = state.m_KeyboardFocusAllowed;
}

void GUIManager::SendQueuedEvents()
{
    GUIEventManager& queue = GetGUIEventManager();
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        if (const InputEvent* last = queue.FindLastEventForDisplay(display))
            m_LastEvents[display] = *last;
    }

    dynamic_array<int32_t> used(MemLabelIdentifier::TempAlloc);
    // Scripts may pop events meanwhile: the count is read again for every event.
    for (int32_t i = 0; i < queue.GetEventCount(); ++i)
    {
        InputEvent event = queue.GetEvent(i);
        if (event.type == InputEvent::kMouseMove)
            continue;
        DispatchEvent(event, true);
        if (event.type == InputEvent::kUsed)
            used.push_back(i);
    }
    for (size_t i = used.size(); i-- > 0;)
    {
        if (used[i] < queue.GetEventCount())
            queue.RemoveEvent(used[i]);
    }
}

void GUIManager::RepaintDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return;
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(false);
    InputEvent event = m_LastEvents[displayIndex];
    event.type = InputEvent::kRepaint;
    event.displayIndex = displayIndex;
    DispatchEvent(event, false);
}

void GUIManager::DispatchEvent(InputEvent& event, bool isInput)
{
    const int32_t display = event.displayIndex;
    GUIState* statePtr = GetGUIStateForDisplay(display);
    if (statePtr == nullptr)
    {
        // Scripts can write an event's display and queue it again through PopEvent.
        if (!m_ReportedDisplayIndex)
            ErrorStringMsg("A GUI event names display %d; only displays 0 to %d take GUI events.", display, kGUIDisplayCount - 1);
        m_ReportedDisplayIndex = true;
        return;
    }
    GUIState& state = *statePtr;
    state.m_PixelsPerPoint = 1.0f;
    if (GetGUIGlobalState()->m_ScriptingUnavailable == 0)
        InvokeMakeMasterEventCurrent(display);
    // The state's current event, read again after every call into scripts, which may replace it.
    auto current = [&state]() -> InputEvent& { return state.GetCurrentEvent(); };
    current() = event;
    if (!PushGUIDisplay(display))
        return;

    MoveInPersistentState(state);
    if (m_Behaviours.IsEmpty())
    {
        m_MouseUsed = 0;
        MoveOutPersistentState(state);
        PopGUIDisplay();
        return;
    }

    if (const ScreenManager* screen = GetScreenManagerPtr())
    {
        if (screen->GetCursorLockState() == 1)
            current().mousePosition = Vector2f(-10000.0f, -10000.0f);
    }
    const int32_t tabDirection = TabDirection(current());
    const bool nested = IsWindowFunctionRunning(state);

    // Behaviour pass: behaviours may join or leave the list while it is walked, so the walk
    // takes the nodes from a list of its own and puts each back before calling it.
    dynamic_array<LayoutCandidate> layout(MemLabelIdentifier::TempAlloc);
    bool usedByBehaviourPass = false;
    {
        List<MonoBehaviour> walk;
        walk.SpliceBack(m_Behaviours);
        while (!walk.IsEmpty())
        {
            ListNode<MonoBehaviour>& node = *walk.First();
            m_Behaviours.PushBack(node);
            MonoBehaviour& behaviour = *node.GetData();
            if ((behaviour.GetGUIDisplayMask() & (1 << display)) == 0)
                continue;
            if (behaviour.GetUseGUILayout())
                layout.push_back(LayoutCandidate{&behaviour, behaviour.GetInstanceID()});
            else if (!usedByBehaviourPass)
                usedByBehaviourPass = behaviour.DoGUI(kNoLayout, kGameSkinMode, display);
        }
    }

    ClearDispatchList();
    if (!layout.empty())
    {
        const int64_t type = current().type;
        current().type = InputEvent::kLayout;
        BeginWindows(state, true, nested);
        for (const LayoutCandidate& candidate : layout)
        {
            if (!IsAlive(candidate.behaviour, candidate.instanceID))
                continue;
            candidate.behaviour->DoGUI(kLayout, kGameSkinMode, display);
            if (IsAlive(candidate.behaviour, candidate.instanceID))
                AppendDispatchEntry(*candidate.behaviour, candidate.instanceID, state.m_Depth);
        }
        state.m_CanvasGUIState.m_GUIClipState.BeginOnGUI(current());
        EndWindows(state, nested);
        state.m_CanvasGUIState.m_GUIClipState.EndOnGUI(current());
        SortDispatchList();
        current().type = type;
    }

    if (isInput)
    {
        state.m_CanvasGUIState.m_IsMouseUsed = m_MouseUsed;
        if (!usedByBehaviourPass && m_DispatchCount != 0)
        {
            GUIDispatchEntry* windowsAt = nullptr;
            for (GUIDispatchEntry* entry = FirstDispatchEntry(); entry != nullptr; entry = NextDispatchEntry(entry))
            {
                if (nested || entry->depth >= 1)
                {
                    windowsAt = entry;
                    break;
                }
            }
            if (windowsAt == nullptr)
                windowsAt = m_DispatchHead.previous;
            for (GUIDispatchEntry* entry = FirstDispatchEntry(); entry != nullptr;)
            {
                // The call may destroy any behaviour: the successor is read first.
                GUIDispatchEntry* next = NextDispatchEntry(entry);
                if (entry == windowsAt)
                    BeginWindows(state, true, nested);
                const bool usedNow = IsAlive(*entry) && entry->callOnGUI(*entry->behaviour, kLayout, kGameSkinMode, display);
                if (entry == windowsAt)
                    EndWindows(state, nested);
                if (usedNow)
                    break;
                entry = next;
            }
        }
        const bool used = current().type == InputEvent::kUsed;
        if (event.type == InputEvent::kMouseDown && !used)
            state.m_KeyboardControl = 0;
        if ((event.type == InputEvent::kMouseDown || event.type == InputEvent::kMouseUp) && used)
            state.m_CanvasGUIState.m_IsMouseUsed = 1;
    }
    else
    {
        m_MouseUsed = 0;
        state.m_CanvasGUIState.m_IsMouseUsed = 0;
        BeginWindows(state, true, nested);
        bool windowsDrawn = false;
        for (GUIDispatchEntry* entry = m_DispatchCount != 0 ? m_DispatchHead.previous : nullptr; entry != nullptr;)
        {
            GUIDispatchEntry* successor = entry->previous != &m_DispatchHead ? entry->previous : nullptr;
            if (IsAlive(*entry))
                entry->callOnGUI(*entry->behaviour, kLayout, kGameSkinMode, display);
            if (!windowsDrawn && (successor == nullptr || successor->depth < 1))
            {
                state.m_CanvasGUIState.m_GUIClipState.BeginOnGUI(current());
                EndWindows(state, nested);
                state.m_CanvasGUIState.m_GUIClipState.EndOnGUI(current());
                windowsDrawn = true;
            }
            entry = successor;
        }
        if (nested)
            RepaintRunningGUIWindow(state);
    }

    if (tabDirection != 0 && current().type != InputEvent::kUsed && m_DispatchCount != 0)
    {
        dynamic_array<BehaviourGUIState*> lists(MemLabelIdentifier::TempAlloc);
        if (GUIWindow* focused = FindFocusedWindow(state))
        {
            lists.push_back(focused->m_BehaviourState);
        }
        else
        {
            for (GUIDispatchEntry* entry = FirstDispatchEntry(); entry != nullptr; entry = NextDispatchEntry(entry))
            {
                if (IsAlive(*entry))
                    lists.push_back(&entry->getState(*entry->behaviour));
            }
        }
        int32_t focus = CycleKeyboardFocus(lists.data(), lists.size(), tabDirection > 0);
        if (focus == -1)
            focus = 0;
        if (focus != state.m_KeyboardControl)
            state.m_KeyboardControl = focus;
    }

    m_MouseUsed = state.m_CanvasGUIState.m_IsMouseUsed != 0 ? 1 : 0;
    if (m_MouseUsed != 0)
        InvokeSetMouseMoved();
    event.type = current().type;
    MoveOutPersistentState(state);
    PopGUIDisplay();
}

GUIManager* GetGUIManagerPtr()
{
    return s_GUIManager;
}

void CreateGUIManager()
{
    if (s_GUIManager == nullptr)
        s_GUIManager = KESTU_NEW(GUIManager, MemLabelIdentifier::EditorGui);
}

void DestroyGUIManager()
{
    if (s_GUIManager != nullptr)
        KESTU_DELETE(s_GUIManager, MemLabelIdentifier::EditorGui);
    s_GUIManager = nullptr;
}

void IMGUISendQueuedEvents()
{
    if (s_GUIManager != nullptr)
        s_GUIManager->SendQueuedEvents();
}

void RepaintDisplayHook(int32_t displayIndex)
{
    if (s_GUIManager != nullptr)
        s_GUIManager->RepaintDisplay(displayIndex);
}
