#include "Runtime/Scripting/Tests/FrameTestClasses.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Transform/Transform.h"

namespace frame_test
{
IMPLEMENT_REGISTER_CLASS(Target, 990201);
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
    GetTypeRegistry().InitializeAllTypes();
}
