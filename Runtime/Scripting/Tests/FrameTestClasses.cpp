#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Transform/Transform.h"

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
// indices that the scripting manager's class tables were built with.
ManagedTestStartupHook s_RegisterFrameTestClasses(&RegisterFrameTestClasses);
}

void RegisterFrameTestClasses()
{
    static bool s_Registered = false;
    if (s_Registered)
        return;
    s_Registered = true;
    GameManager::RegisterClass("Core");
    GlobalGameManager::RegisterClass("Core");
    TimeManager::RegisterClass("Core");
    DelayedCallManager::RegisterClass("Core");
    EditorExtension::RegisterClass("Core");
    Kestu::Component::RegisterClass("Core");
    Transform::RegisterClass("Core");
    frame_test::Target::RegisterClass("Core");
    frame_test::ScriptHost::RegisterClass("Core");
    GetTypeRegistry().InitializeAllTypes();
}
