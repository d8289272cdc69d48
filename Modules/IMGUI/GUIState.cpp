#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
GUIGlobalState* s_GlobalState = nullptr;
GUIState* s_States[kGUIDisplayCount] = {};
int32_t s_DisplayStack[kGUIDisplayStackSize];
int32_t s_DisplayStackTop = -1;

bool IsMouseType(int64_t type)
{
    return (type >= InputEvent::kMouseDown && type <= InputEvent::kMouseDrag) || type == InputEvent::kMouseEnterWindow ||
        type == InputEvent::kMouseLeaveWindow;
}

void FreeTooltip(UTF16String*& tooltip)
{
    if (tooltip != nullptr)
        KESTU_DELETE(tooltip, MemLabelIdentifier::EditorGui);
    tooltip = nullptr;
}
}

GUIState::GUIState(GUIGlobalState& globalState, int32_t displayIndex)
    : m_NamedControls(MemLabelIdentifier::EditorGui)
    , m_NameOfNextControl(MemLabelIdentifier::EditorGui)
    , m_GlobalState(&globalState)
    , m_DisplayIndex(displayIndex)
{
    m_CurrentEvent = KESTU_NEW(InputEvent, MemLabelIdentifier::EditorGui, displayIndex);
    m_OwnsCurrentEvent = true;
}

GUIState::~GUIState()
{
    SetCurrentEvent(nullptr);
    ClearPassStrings();
    DestroyGUIWindowState(m_WindowState);
}

void GUIState::SetCurrentEvent(InputEvent* event)
{
    if (m_OwnsCurrentEvent && m_CurrentEvent != event)
        KESTU_DELETE(m_CurrentEvent, MemLabelIdentifier::EditorGui);
    m_CurrentEvent = event;
    m_OwnsCurrentEvent = false;
}

void GUIState::BeginOnGUI(BehaviourGUIState& behaviourState)
{
    m_CurrentBehaviourState = &behaviourState;
    m_Color = m_BackgroundColor = m_ContentColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Enabled = 1;
    m_Changed = 0;
    m_Depth = 1;
    behaviourState.ResetForPass();
    ++behaviourState.callsInProgress;
    ++m_OnGUIDepth;
}

void GUIState::EndOnGUI()
{
    ClearPassStrings();
    if (BehaviourGUIState* ended = m_CurrentBehaviourState)
    {
        if (--ended->callsInProgress == 0 && ended->ownerGone)
            KESTU_DELETE(ended, MemLabelIdentifier::EditorGui);
    }
    m_CurrentBehaviourState = nullptr;
    --m_OnGUIDepth;
}

void GUIState::ClearPassStrings()
{
    m_NameOfNextControl.deallocate();
    m_HasNameOfNextControl = false;
    FreeTooltip(m_MouseTooltip);
    FreeTooltip(m_KeyboardTooltip);
}

int32_t GUIState::GetEventType(const InputEvent& event) const
{
    const int64_t type = event.type;
    if (m_Enabled == 0)
        return type == InputEvent::kRepaint || type == InputEvent::kLayout || type == InputEvent::kUsed ? int32_t(type) : int32_t(InputEvent::kIgnore);
    if (m_CanvasGUIState.m_GUIClipState.IsPointerInside())
        return int32_t(type);
    switch (type)
    {
        case InputEvent::kMouseDown:
        case InputEvent::kMouseUp:
        case InputEvent::kDragUpdated:
        case InputEvent::kDragPerform:
        case InputEvent::kContextClick:
            return InputEvent::kIgnore;
        default:
            return int32_t(type);
    }
}

int32_t GUIState::GetEventTypeForControl(const InputEvent& event, int32_t controlID) const
{
    const int32_t hot = m_GlobalState->m_HotControl;
    if (hot == 0)
        return GetEventType(event);
    const int64_t type = event.type;
    if (type > InputEvent::kMouseLeaveWindow)
        return int32_t(type);
    const bool inside = m_CanvasGUIState.m_GUIClipState.IsPointerInside();
    if (IsMouseType(type))
    {
        if (m_Enabled == 0)
            return InputEvent::kIgnore;
        return inside || controlID == hot ? int32_t(type) : int32_t(InputEvent::kIgnore);
    }
    if (type == InputEvent::kKeyDown || type == InputEvent::kKeyUp || type == InputEvent::kScrollWheel)
    {
        if (m_Enabled == 0)
            return InputEvent::kIgnore;
        return inside || controlID == hot || controlID == m_KeyboardControl ? int32_t(type) : int32_t(InputEvent::kIgnore);
    }
    return int32_t(type);
}

GUIState& GetGUIState()
{
    const int32_t display = s_DisplayStackTop >= 0 ? s_DisplayStack[s_DisplayStackTop] : 0;
    GUIState* state = s_States[display];
    AssertMsg(state != nullptr, "The GUI states are made when the immediate-mode GUI module loads");
    return *state;
}

GUIState* GetGUIStateForDisplay(int32_t displayIndex)
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount ? s_States[displayIndex] : nullptr;
}

GUIGlobalState* GetGUIGlobalState()
{
    return s_GlobalState;
}

void CreateGUIStates()
{
    if (s_GlobalState == nullptr)
        s_GlobalState = KESTU_NEW(GUIGlobalState, MemLabelIdentifier::EditorGui);
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        if (s_States[display] == nullptr)
            s_States[display] = KESTU_NEW(GUIState, MemLabelIdentifier::EditorGui, *s_GlobalState, display);
    }
    s_DisplayStackTop = -1;
}

void DestroyGUIStates()
{
    for (GUIState*& state : s_States)
    {
        if (state != nullptr)
            KESTU_DELETE(state, MemLabelIdentifier::EditorGui);
        state = nullptr;
    }
    if (s_GlobalState != nullptr)
        KESTU_DELETE(s_GlobalState, MemLabelIdentifier::EditorGui);
    s_GlobalState = nullptr;
    s_DisplayStackTop = -1;
}

bool PushGUIDisplay(int32_t displayIndex)
{
    if (s_DisplayStackTop + 1 >= kGUIDisplayStackSize)
    {
        ErrorStringMsg("GUI events are nested more than %d deep; the event for display %d is not dispatched.", kGUIDisplayStackSize, displayIndex);
        return false;
    }
    s_DisplayStack[++s_DisplayStackTop] = displayIndex;
    return true;
}

void PopGUIDisplay()
{
    if (s_DisplayStackTop >= 0)
        --s_DisplayStackTop;
}

int32_t GetGUIDisplayStackDepth()
{
    return s_DisplayStackTop + 1;
}
