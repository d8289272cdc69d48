// Animation: its component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kAnimationModule = {
    .name = "Animation",
    .engineModule = "Animation",
    .requiredComponents = {
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kAnimationModule);
