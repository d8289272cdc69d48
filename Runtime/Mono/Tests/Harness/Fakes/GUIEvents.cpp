// Test hooks of the engine's input-event queue: key and command events queued as the platform
// layer queues them, for the scripts that take them with Event.PopEvent.
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
void Engine_QueueKeyEvent(int32_t keyCode, int32_t character, int32_t modifiers)
{
    InputEvent event;
    event.type = InputEvent::kKeyDown;
    event.keyCode = uint16_t(keyCode);
    event.character = int16_t(character);
    event.modifiers = modifiers;
    GetGUIEventManager().QueueEvent(event);
}

void Engine_QueueCommandEvent(int32_t type, ScriptingStringPtr name)
{
    InputEvent event;
    event.type = type;
    event.SetCommandName(ScriptingStringToUTF8(name).c_str());
    GetGUIEventManager().QueueEvent(event);
}

void Engine_ClearInputEvents()
{
    GetGUIEventManager().Clear();
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kGUIEventFakes[] = {
    FAKE("KestuTest.Engine::QueueKeyEvent", Engine_QueueKeyEvent),
    FAKE("KestuTest.Engine::QueueCommandEvent", Engine_QueueCommandEvent),
    FAKE("KestuTest.Engine::ClearInputEvents", Engine_ClearInputEvents),
};
ManagedFakeFamily s_GUIEventFakes("input events", kGUIEventFakes);
}
