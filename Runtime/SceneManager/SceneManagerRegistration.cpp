// The scene manager's internal calls.
#include "Runtime/SceneManager/SceneManagerBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kSceneManagerModule = {
    .name = "SceneManager",
    .engineModule = "Core",
    .internalCalls = {&RegisterSceneManagerBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kSceneManagerModule);
