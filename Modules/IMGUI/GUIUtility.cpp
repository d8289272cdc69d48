// Control IDs, the hot control, named controls and Tab cycling of the keyboard focus.
#include <algorithm>
#include <cstring>
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Modules/IMGUI/IMGUIScriptingInvokers.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// A list that grows past this many IDs is reported once: hints that change every frame make it
// grow for ever.
constexpr size_t kControlIDListWarningSize = 65536;

bool IsFocusable(int32_t focusType)
{
    return focusType == kGUIFocusKeyboard || focusType > kGUIFocusPassive;
}
}

int32_t GUIGlobalState::TakeControlID()
{
    const int32_t id = m_NextControlID;
    // Unsigned: the count wraps instead of overflowing; 0 and -1 mean no control.
    uint32_t next = uint32_t(id) + 1u;
    while (next == 0u || next == 0xFFFFFFFFu)
        ++next;
    m_NextControlID = int32_t(next);
    return id;
}

int32_t GUIState::GetControlID(int32_t hint, int32_t focusType, const Rectf& rect)
{
    BehaviourGUIState* state = m_CurrentBehaviourState;
    if (state == nullptr)
        return m_GlobalState->TakeControlID();
    const int64_t type = m_CurrentEvent->type;
    if (type == InputEvent::kUsed)
        return -1;

    const bool focusable = IsFocusable(focusType);
    GUIControlIDEntry* entry = nullptr;
    int32_t id = 0;
    for (size_t i = state->cursor; i < state->ids.size(); ++i)
    {
        if (state->ids[i].hint == hint)
        {
            state->cursor = i + 1;
            entry = &state->ids[i];
            id = entry->id;
            break;
        }
    }
    if (id == 0)
    {
        id = m_GlobalState->TakeControlID();
        state->ids.push_back(GUIControlIDEntry{hint, id, focusable ? 1 : 0, Rectf(-1.0f, -1.0f, -1.0f, -1.0f)});
        state->cursor = state->ids.size();
        entry = &state->ids.back();
        if (focusable)
        {
            if (state->firstCreatedFocusable == -1)
                state->firstCreatedFocusable = id;
            state->lastCreatedFocusable = id;
        }
        if (state->ids.size() == kControlIDListWarningSize + 1)
            WarningStringMsg("An OnGUI list of control IDs holds more than %zu entries: the hints asked for change from pass to pass.",
                kControlIDListWarningSize);
    }

    if (type == InputEvent::kKeyDown && m_Enabled != 0)
    {
        if (focusable)
        {
            if (state->tabState == 2)
            {
                state->nextFocusable = id;
                state->tabState = 3;
            }
            else if (state->tabState == 1)
            {
                if (state->firstFocusable == -1)
                    state->firstFocusable = id;
                if (id == m_KeyboardControl)
                {
                    state->tabState = 2;
                    state->holdsKeyboardControl = 1;
                }
                else
                {
                    state->previousFocusable = id;
                }
            }
            state->lastFocusable = id;
        }
        else if (id == m_KeyboardControl)
        {
            state->tabState = 2;
            state->holdsKeyboardControl = 1;
        }
    }

    if (focusable && type != InputEvent::kLayout)
        entry->rect = rect;

    if (m_HasNameOfNextControl)
    {
        for (size_t i = m_NamedControls.size(); i-- > 0;)
        {
            if (m_NamedControls[i].controlID == id)
                m_NamedControls.erase(m_NamedControls.begin() + i);
        }
        const int32_t windowID = GetRunningWindowID(*this);
        auto at = std::lower_bound(m_NamedControls.begin(), m_NamedControls.end(), m_NameOfNextControl,
            [](const GUINamedControl& named, const basic_string& name) { return std::strcmp(named.name.c_str(), name.c_str()) < 0; });
        if (at != m_NamedControls.end() && at->name == m_NameOfNextControl)
        {
            at->controlID = id;
            at->windowID = windowID;
        }
        else
        {
            m_NamedControls.insert(at, GUINamedControl{basic_string(m_NameOfNextControl, MemLabelIdentifier::EditorGui), id, windowID});
        }
        m_NameOfNextControl.deallocate();
        m_HasNameOfNextControl = false;
    }
    return id;
}

void GUIState::SetNameOfNextControl(const char* name)
{
    m_NameOfNextControl = name != nullptr ? name : "";
    m_HasNameOfNextControl = true;
}

const GUINamedControl* GUIState::FindNamedControl(const char* name) const
{
    for (const GUINamedControl& named : m_NamedControls)
    {
        if (std::strcmp(named.name.c_str(), name) == 0)
            return &named;
    }
    return nullptr;
}

void GUIState::SetChanged(bool changed)
{
    const int32_t value = changed ? 1 : 0;
    const bool differs = value != m_Changed;
    m_Changed = value;
    if (differs)
        InvokeMarkGUIChanged();
}

void GUIState::SetHotControl(int32_t controlID)
{
    if (controlID != 0)
        InvokeTakeCapture();
    else
        InvokeRemoveCapture();
    m_GlobalState->m_HotControl = controlID;
}

int32_t CycleKeyboardFocus(BehaviourGUIState* const* lists, size_t count, bool forward)
{
    if (count == 0)
        return 0;
    size_t holder = count;
    for (size_t i = 0; i < count; ++i)
    {
        if (lists[i]->holdsKeyboardControl != 0)
        {
            holder = i;
            break;
        }
    }
    const bool found = holder != count;
    if (forward)
    {
        if (found && lists[holder]->nextFocusable != -1)
            return lists[holder]->nextFocusable;
        const size_t start = found ? (holder + 1) % count : 0;
        for (size_t step = 0; step < count; ++step)
        {
            const BehaviourGUIState* list = lists[(start + step) % count];
            if (list->firstFocusable != -1)
                return list->firstFocusable;
        }
        return 0;
    }
    if (found && lists[holder]->previousFocusable != -1)
        return lists[holder]->previousFocusable;
    const size_t start = found ? (holder + count - 1) % count : count - 1;
    for (size_t step = 0; step < count; ++step)
    {
        const BehaviourGUIState* list = lists[(start + count - step) % count];
        if (list->lastFocusable != -1)
            return list->lastFocusable;
    }
    return 0;
}
