// The player's global settings managers, resources, asynchronous operations and the game-object
// rules scripts reach.
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtilityBindings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kMiscModule = {
    .name = "Misc",
    .engineModule = "Core",
    .dependsOn = {"BaseClasses"},
    .classes = {
        DeclareClass<BuildSettings>("BuildSettings"),
        DeclareClass<PlayerSettings>("PlayerSettings"),
        DeclareClass<ResourceManager>("ResourceManager"),
        DeclareClass<RuntimeInitializeOnLoadManager>("RuntimeInitializeOnLoadManager"),
    },
    .internalCalls = {&RegisterAsyncOperationBindings, &RegisterResourcesBindings, &RegisterGameObjectUtilityBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kMiscModule);
