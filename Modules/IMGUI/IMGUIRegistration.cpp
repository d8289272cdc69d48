// The immediate-mode GUI: so far the style bindings and its scripting-class table.
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/IMGUIScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(IMGUIScriptingClasses, KESTU_IMGUI_SCRIPTING_CLASSES, "KestuEngine.IMGUIModule.dll")

const ModuleDeclaration kIMGUIModule = {
    .name = "IMGUI",
    .engineModule = "IMGUI",
    .internalCalls = {&RegisterGUIStyleBindings},
    .scriptingClassTables = {&GetIMGUIScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kIMGUIModule);
