#include "Runtime/Animation/AnimationModule.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Sorvel/HumanCurveAttributes.h"
#include "Runtime/Animation/Sorvel/RecordFieldRenames.h"
#include "Runtime/Animation/StateMachineBehaviourMessages.h"
#include "Runtime/Scripting/ScriptClassInfo.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
SorvelAnimation* s_Animation = nullptr;

// The module's static initialisation, once per engine start: tables that clip binding reads.
void InitializeAnimationModule(void*)
{
    sorvel::InitializeHumanCurveAttributes();
}

void CleanupAnimationModule(void*)
{
    sorvel::CleanupHumanCurveAttributes();
}

InitCleanupCallback s_AnimationModuleNode(&InitializeAnimationModule, &CleanupAnimationModule, 0);
}

void SorvelAnimation::RegisterCustomBinding(const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding)
{
    if (AnimationBindingRegistry* registry = GetAnimationBindingRegistry())
        ::RegisterCustomBinding(*registry, type, bindingType, binding);
}

AnimatedPropertyEvaluator* SorvelAnimation::CreateAnimatedPropertyEvaluator(Object* object, ScriptingObjectPtr managed)
{
    AnimationClip* clip = object != nullptr && object->Is<AnimationClip>() ? static_cast<AnimationClip*>(object) : nullptr;
    return ::CreateAnimatedPropertyEvaluator(clip, managed);
}

void SorvelAnimation::DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator)
{
    KESTU_DELETE(evaluator, MemLabelIdentifier::Animation);
    evaluator = nullptr;
}

void LoadAnimationModule()
{
    if (s_Animation != nullptr)
        return;
    sorvel::RegisterAnimationRecordFieldRenames();
    CreateAnimationBindingRegistry();
    s_Animation = new (KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Animation, sizeof(SorvelAnimation), 16)) SorvelAnimation();
    SetModuleInterface<IAnimation>(s_Animation);
    GlobalCallbacks::Get().afterScriptClassCached.Register(&OnScriptClassInfoBuilt);
    RegisterStateMachineBehaviourMessages();
}

void UnloadAnimationModule()
{
    if (s_Animation == nullptr)
        return;
    UnregisterStateMachineBehaviourMessages();
    GlobalCallbacks::Get().afterScriptClassCached.Unregister(&OnScriptClassInfoBuilt);
    SetModuleInterface<IAnimation>(nullptr);
    s_Animation->~SorvelAnimation();
    KESTU_FREE(MemLabelIdentifier::Animation, s_Animation);
    s_Animation = nullptr;
    DestroyAnimationBindingRegistry();
}

void OnScriptClassInfoBuilt(void* scriptClass)
{
    ScriptClassInfo& cache = *static_cast<ScriptClassInfo*>(scriptClass);
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    cache.isStateMachineBehaviour = cache.klass != nullptr && classes.stateMachineBehaviour != nullptr &&
        ScriptingClassIsSubclassOf(cache.klass, classes.stateMachineBehaviour);
    cache.isSharedBetweenAnimators = cache.klass != nullptr && classes.sharedBetweenAnimatorsAttribute != nullptr &&
        ScriptingClassHasAttribute(cache.klass, classes.sharedBetweenAnimatorsAttribute);
}
