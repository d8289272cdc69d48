// Canvases: their component rules (the classes are not built yet), the internal calls with bodies
// of their own and their scripting-class table.
#include "Runtime/UI/UIBindings.h"
#include "Runtime/UI/UIScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(UIScriptingClasses, KESTU_UI_SCRIPTING_CLASSES, "KestuEngine.UIModule.dll")

const ModuleDeclaration kUIModule = {
    .name = "UI",
    .engineModule = "UI",
    .requiredComponents = {{"Canvas", "RectTransform"}},
    .internalCalls = {&RegisterUIBindings},
    .scriptingClassTables = {&GetUIScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kUIModule);
