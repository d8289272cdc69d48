// Animation: its component rules (the classes are not built yet) and its scripting-class table.
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(AnimationScriptingClasses, KESTU_ANIMATION_SCRIPTING_CLASSES, "KestuEngine.AnimationModule.dll")

const ModuleDeclaration kAnimationModule = {
    .name = "Animation",
    .engineModule = "Animation",
    .requiredComponents = {
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    },
    .scriptingClassTables = {&GetAnimationScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kAnimationModule);
