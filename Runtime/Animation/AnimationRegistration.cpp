// Animation: its classes (motions, clips and controller assets so far), its component rules, its
// scripting-class table, the animator's name hash, and, registered when it loads, the older field
// names its records accept and the state-machine behaviours' script messages.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/AnimatorBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Animation/Sorvel/RecordFieldRenames.h"
#include "Runtime/Animation/StateMachineBehaviourMessages.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(AnimationScriptingClasses, KESTU_ANIMATION_SCRIPTING_CLASSES, "KestuEngine.AnimationModule.dll")

namespace
{
void LoadAnimationModule()
{
    sorvel::RegisterAnimationRecordFieldRenames();
    RegisterStateMachineBehaviourMessages();
}
}

const ModuleDeclaration kAnimationModule = {
    .name = "Animation",
    .engineModule = "Animation",
    .classes = {
        DeclareClass<Motion>("Motion"),
        DeclareClass<AnimationClip>("AnimationClip"),
        DeclareClass<RuntimeAnimatorController>("RuntimeAnimatorController"),
        DeclareClass<AnimatorController>("AnimatorController"),
    },
    .requiredComponents = {
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
    },
    .internalCalls = {&RegisterAnimatorBindings},
    .scriptingClassTables = {&GetAnimationScriptingClassesDescription},
    .load = &LoadAnimationModule,
    .unload = &UnregisterStateMachineBehaviourMessages,
};
KESTU_REGISTER_MODULE_DECLARATION(kAnimationModule);
