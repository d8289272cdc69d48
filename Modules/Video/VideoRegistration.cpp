// Video: its component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kVideoModule = {
    .name = "Video",
    .engineModule = "Video",
    .requiredComponents = {{"VideoPlayer", "Transform"}},
    .multipleInclusion = {"VideoPlayer"},
};
KESTU_REGISTER_MODULE_DECLARATION(kVideoModule);
