#include "Modules/IMGUI/Event.bindings.h"
#include <algorithm>
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingLiveHandles.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// An event whose display was written out of range is filtered on display 0's state.
GUIState* StateOfEvent(const InputEvent& event)
{
    GUIState* state = GetGUIStateForDisplay(event.displayIndex);
    return state != nullptr ? state : GetGUIStateForDisplay(0);
}

void DestroyOnMainThread(void* pointer)
{
    InputEvent* event = static_cast<InputEvent*>(pointer);
    for (int32_t display = 0; display < kGUIDisplayCount; ++display)
    {
        GUIState* state = GetGUIStateForDisplay(display);
        if (state != nullptr && &state->GetCurrentEvent() == event)
        {
            state->SetCurrentEvent(KESTU_NEW(InputEvent, MemLabelIdentifier::EditorGui, display));
            state->m_OwnsCurrentEvent = true;
        }
    }
    KESTU_DELETE(event, MemLabelIdentifier::EditorGui);
}

int32_t Event_get_rawType(ScriptingObjectPtr self)
{
    return int32_t(CoreBindingBlock<InputEvent>(self).type);
}

int32_t Event_get_type(ScriptingObjectPtr self)
{
    return GUIEvent::GetType(CoreBindingBlock<InputEvent>(self));
}

int32_t Event_GetTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    return GUIEvent::GetTypeForControl(CoreBindingBlock<InputEvent>(self), controlID);
}

void Event_get_mousePosition_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = CoreBindingBlock<InputEvent>(self).mousePosition;
}

void Event_get_delta_Injected(ScriptingObjectPtr self, Vector2f* result)
{
    *result = CoreBindingBlock<InputEvent>(self).delta;
}

int32_t Event_get_modifiers(ScriptingObjectPtr self)
{
    return CoreBindingBlock<InputEvent>(self).modifiers;
}

// The character as an unsigned 16-bit code, the key code as a signed one.
uint16_t Event_get_character(ScriptingObjectPtr self)
{
    return uint16_t(CoreBindingBlock<InputEvent>(self).character);
}

int32_t Event_get_keyCode(ScriptingObjectPtr self)
{
    return int32_t(int16_t(CoreBindingBlock<InputEvent>(self).keyCode));
}

void Event_set_displayIndex(ScriptingObjectPtr self, int32_t displayIndex)
{
    CoreBindingBlock<InputEvent>(self).displayIndex = displayIndex;
}

ScriptingStringPtr Event_get_commandName(ScriptingObjectPtr self)
{
    const InputEvent& event = CoreBindingBlock<InputEvent>(self);
    return ScriptingStringNew(event.commandName != nullptr ? event.commandName : "");
}

void Event_Internal_Use(ScriptingObjectPtr self)
{
    CoreBindingBlock<InputEvent>(self).type = InputEvent::kUsed;
}

void Event_Internal_SetNativeEvent(ScriptingObjectPtr self)
{
    GUIEvent::Internal_SetNativeEvent(CoreBindingBlock<InputEvent>(self));
}

ScriptingBool Event_PopEvent(ScriptingObjectPtr outEvent)
{
    InputEvent* event = ScriptingObjectToNative<InputEvent>(outEvent);
    if (event == nullptr)
        ScriptingRaiseException(CreateArgumentNullException("outEvent"));
    return GUIEvent::PopEvent(*event) ? 1 : 0;
}
}

InputEvent* GUIEvent::Internal_Create(int32_t displayIndex)
{
    InputEvent* event = KESTU_NEW(InputEvent, MemLabelIdentifier::EditorGui, std::clamp(displayIndex, 0, kGUIDisplayCount - 1));
    ScriptingLiveHandles::Add(event);
    return event;
}

void GUIEvent::Internal_Destroy(InputEvent* event)
{
    // A repeated or forged handle frees nothing.
    if (!ScriptingLiveHandles::Remove(event))
        return;
    // Finalizers run on their own thread; the states are the main thread's.
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DestroyOnMainThread, event);
        return;
    }
    DestroyOnMainThread(event);
}

int32_t GUIEvent::GetType(const InputEvent& event)
{
    const GUIState* state = StateOfEvent(event);
    return state != nullptr ? state->GetEventType(event) : int32_t(event.type);
}

int32_t GUIEvent::GetTypeForControl(const InputEvent& event, int32_t controlID)
{
    const GUIState* state = StateOfEvent(event);
    return state != nullptr ? state->GetEventTypeForControl(event, controlID) : int32_t(event.type);
}

bool GUIEvent::PopEvent(InputEvent& event)
{
    return GetGUIEventManager().Dequeue(event);
}

void GUIEvent::Internal_SetNativeEvent(InputEvent& event)
{
    if (GUIState* state = StateOfEvent(event))
        state->SetCurrentEvent(&event);
}

void RegisterEventBindings()
{
    AddCoreBinding("KestuEngine.Event::get_rawType", &Event_get_rawType);
    AddCoreBinding("KestuEngine.Event::get_type", &Event_get_type);
    AddCoreBinding("KestuEngine.Event::GetTypeForControl", &Event_GetTypeForControl);
    AddCoreBinding("KestuEngine.Event::get_mousePosition_Injected", &Event_get_mousePosition_Injected);
    AddCoreBinding("KestuEngine.Event::get_delta_Injected", &Event_get_delta_Injected);
    AddCoreBinding("KestuEngine.Event::get_modifiers", &Event_get_modifiers);
    AddCoreBinding("KestuEngine.Event::get_character", &Event_get_character);
    AddCoreBinding("KestuEngine.Event::get_keyCode", &Event_get_keyCode);
    AddCoreBinding("KestuEngine.Event::set_displayIndex", &Event_set_displayIndex);
    AddCoreBinding("KestuEngine.Event::get_commandName", &Event_get_commandName);
    AddCoreBinding("KestuEngine.Event::Internal_Use", &Event_Internal_Use);
    AddCoreBinding("KestuEngine.Event::Internal_SetNativeEvent", &Event_Internal_SetNativeEvent);
    AddCoreBinding("KestuEngine.Event::PopEvent", &Event_PopEvent);
    AddCoreBinding("KestuEngine.Event::Internal_Create", &GUIEvent::Internal_Create);
    AddCoreBinding("KestuEngine.Event::Internal_Destroy", &GUIEvent::Internal_Destroy);
}
