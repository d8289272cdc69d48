// The scripting layer: the core module assembly's scripting-class table.
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kScriptingModule = {
    .name = "Scripting",
    .engineModule = "Core",
    .scriptingClassTables = {&GetCoreScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kScriptingModule);
