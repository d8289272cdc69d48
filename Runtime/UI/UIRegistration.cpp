// Canvases: their component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kUIModule = {
    .name = "UI",
    .engineModule = "UI",
    .requiredComponents = {{"Canvas", "RectTransform"}},
};
KESTU_REGISTER_MODULE_DECLARATION(kUIModule);
