// Cloning objects for scripts.
#include "Runtime/GameCode/CloneObjectBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kGameCodeModule = {
    .name = "GameCode",
    .engineModule = "Core",
    .internalCalls = {&RegisterCloneObjectBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kGameCodeModule);
