// Text rendering: its component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kTextRenderingModule = {
    .name = "TextRendering",
    .engineModule = "TextRendering",
    .requiredComponents = {
        {"TextMesh", "Transform"}, {"TextMesh", "MeshRenderer"}, {nullptr, "Transform"},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kTextRenderingModule);
