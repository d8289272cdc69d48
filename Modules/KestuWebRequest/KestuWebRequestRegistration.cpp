// Web requests: so far their scripting-class table.
#include "Modules/KestuWebRequest/KestuWebRequestScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(KestuWebRequestScriptingClasses, KESTU_WEB_REQUEST_SCRIPTING_CLASSES, "KestuEngine.KestuWebRequestModule.dll")

const ModuleDeclaration kKestuWebRequestModule = {
    .name = "KestuWebRequest",
    .engineModule = "WebRequest",
    .scriptingClassTables = {&GetKestuWebRequestScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kKestuWebRequestModule);
