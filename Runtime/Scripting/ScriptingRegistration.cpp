// The scripting layer's own internal calls: value types and runtime services.
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kScriptingModule = {
    .name = "Scripting",
    .engineModule = "Core",
    .internalCalls = {&RegisterValueBindings, &RegisterRuntimeServiceBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kScriptingModule);
