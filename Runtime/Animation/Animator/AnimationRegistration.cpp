// Animation: its classes (motions, clips, controllers, override controllers and the animator), its component rules,
// its scripting-class table, the animator's internal calls, and its interface with its load and unload.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Animator/AnimatorBindings.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(AnimationScriptingClasses, KESTU_ANIMATION_SCRIPTING_CLASSES, "KestuEngine.AnimationModule.dll")

const ModuleDeclaration kAnimationModule = {
    .name = "Animation",
    .engineModule = "Animation",
    .classes = {
        DeclareClass<Motion>("Motion"),
        DeclareClass<AnimationClip>("AnimationClip"),
        DeclareClass<RuntimeAnimatorController>("RuntimeAnimatorController"),
        DeclareClass<AnimatorController>("AnimatorController"),
        DeclareClass<AnimatorOverrideController>("AnimatorOverrideController"),
        DeclareClass<Animator>("Animator"),
        DeclareClass<Avatar>("Avatar"),
    },
    .requiredComponents = {
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    },
    .internalCalls = {&RegisterAnimatorBindings},
    .scriptingClassTables = {&GetAnimationScriptingClassesDescription},
    .interfaces = {DeclareInterface<IAnimation>("IAnimation")},
    .load = &LoadAnimationModule,
    .unload = &UnloadAnimationModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kAnimationModule);
