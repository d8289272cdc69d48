// The scripting layer: the core module assembly's scripting-class table, and the internal calls of
// value types and runtime services.
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kScriptingModule = {
    .name = "Scripting",
    .engineModule = "Core",
    .internalCalls = {&RegisterValueBindings, &RegisterRuntimeServiceBindings},
    .scriptingClassTables = {&GetCoreScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kScriptingModule);
