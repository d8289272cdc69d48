// Test hook of the mouse-event pass: the host has no build settings, so the player loop's
// "PreUpdate/SendMouseEvents" calls no script; a test switches a build that uses mouse events in
// for its frames, and out again.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
BuildSettings* s_Settings = nullptr;

void Engine_UseMouseEvents(ScriptingBool on)
{
    if (on != 0 && s_Settings == nullptr && GetBuildSettingsPtr() == nullptr)
    {
        s_Settings = ProduceObject<BuildSettings>();
        SetManagerPtrInContext(kBuildSettings, s_Settings);
    }
    else if (on == 0 && s_Settings != nullptr)
    {
        SetManagerPtrInContext(kBuildSettings, nullptr);
        DestroySingleObject(s_Settings);
        s_Settings = nullptr;
    }
}

#define FAKE(name, function) {name, reinterpret_cast<const void*>(&function)}
const ManagedFake kMouseEventFakes[] = {
    FAKE("KestuTest.Engine::UseMouseEvents", Engine_UseMouseEvents),
};
ManagedFakeFamily s_MouseEventFakes("mouse events", kMouseEventFakes);
}
