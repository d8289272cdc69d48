#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Testing/TestModules.h"

namespace frame_test
{
IMPLEMENT_REGISTER_CLASS(Target, 990201);

IManagedObjectHost* GetScriptHost(Object* object)
{
    return static_cast<ScriptHost*>(object);
}
const ManagedObjectHostAttribute kScriptHostAttribute = {&GetScriptHost};
const TypeAttribute kScriptHostAttributes[] = {{&kManagedObjectHostAttribute, &kScriptHostAttribute}};
IMPLEMENT_REGISTER_CLASS(ScriptHost, 990202, .attributes = kScriptHostAttributes, .attributeCount = 1);
}

namespace
{
// Registered before the harness numbers the classes: numbering again later would move the type
// indices that the scripting manager's class tables were built with. The harness registers the
// build's classes the player's way, so no module is named.
ManagedTestStartupHook s_RegisterFrameTestClasses(&RegisterFrameTestClasses);

const TestModules kFrameTestModules = {
    .classes = {DeclareClass<frame_test::Target>("Target"), DeclareClass<frame_test::ScriptHost>("ScriptHost")},
};
}

void RegisterFrameTestClasses()
{
    SetUpTestModules(kFrameTestModules);
}
