// The immediate-mode GUI: so far the style bindings.
#include "Modules/IMGUI/GUIStyle.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kIMGUIModule = {
    .name = "IMGUI",
    .engineModule = "IMGUI",
    .internalCalls = {&RegisterGUIStyleBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kIMGUIModule);
