#include "Runtime/Animation/Animator/AnimationModule.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/AnimatedPropertyEvaluator.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationScriptingClasses.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Logging/LogAssert.h"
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

bool ResolveAvatarBoneIndices(const sorvel::AvatarConstant* constant, const char* avatarName, int32_t avatarID, const uint32_t* boneHashes,
    int32_t count, uint16_t* indices)
{
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return false;
    if (count <= 0)
        return true;
    const sorvel::Skeleton& skeleton = *constant->m_AvatarSkeleton;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t node = sorvel::SkeletonFindNode(skeleton, boneHashes[i]);
        indices[i] = node >= 0 && node < 0xFFFF ? uint16_t(node) : uint16_t(0xFFFF);
        if (indices[i] == 0xFFFF)
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, avatarID,
                "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.",
                avatarName != nullptr ? avatarName : "NULL");
            return false;
        }
    }
    return true;
}

void AnimatorSkinMatrixJob(SkinMatrixRequest* request)
{
    if (request == nullptr)
        return;
    if (request->count >= 1)
    {
        sorvel::memory::HeapAllocator scratch(MemLabelIdentifier::TempJobAlloc);
        AnimatorSkinningPose pose{};
        sorvel::AffineX* matrices = nullptr;
        const bool posed = request->animator != nullptr && request->animator->ComputeSkinningPose(request->rootBone, scratch, pose, matrices);
        WriteSkinMatrices(*request, posed ? &pose : nullptr);
        if (matrices != nullptr)
            scratch.Deallocate(matrices);
    }
    if (request->ownsRequest != 0)
    {
        if (request->meshData != nullptr)
            request->meshData->ReleaseReference();
        KESTU_DELETE(request, MemLabelIdentifier::TempJobAlloc);
    }
}

bool SorvelAnimation::ResolveAvatarBoneIndices(::Animator* animator, const uint32_t* boneHashes, int32_t count, uint16_t* indices)
{
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return false;
    const Object* avatar = animator->GetAvatarObject();
    const NamedObject* named = dynamic_cast<const NamedObject*>(avatar);
    return ::ResolveAvatarBoneIndices(animator->GetAvatarConstant(), named != nullptr ? named->GetName() : nullptr,
        avatar != nullptr ? avatar->GetInstanceID() : 0, boneHashes, count, indices);
}

int32_t SorvelAnimation::FindSkeletonNode(::Animator* animator, uint32_t pathHash)
{
    if (animator == nullptr || animator->GetHasTransformHierarchy())
        return -1;
    const sorvel::AvatarConstant* constant = animator->GetAvatarConstant();
    if (constant == nullptr || constant->m_AvatarSkeleton.IsNull())
        return -1;
    return sorvel::SkeletonFindNode(*constant->m_AvatarSkeleton, pathHash);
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
    SetSkinMatrixHook(&AnimatorSkinMatrixJob);
    CreateAnimationBindingRegistry();
    s_Animation = new (KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Animation, sizeof(SorvelAnimation), 16)) SorvelAnimation();
    SetIAnimation(s_Animation);
    GlobalCallbacks::Get().afterScriptClassCached.Register(&OnScriptClassInfoBuilt);
    RegisterStateMachineBehaviourMessages();
}

void UnloadAnimationModule()
{
    if (s_Animation == nullptr)
        return;
    UnregisterStateMachineBehaviourMessages();
    GlobalCallbacks::Get().afterScriptClassCached.Unregister(&OnScriptClassInfoBuilt);
    SetSkinMatrixHook(nullptr);
    SetIAnimation(nullptr);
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
