// The animation module's own load and unload: the interface other modules reach it through
// (SorvelAnimation behind IAnimation), the custom binding registry, and the script-class hook
// that marks state machine behaviours, and the behaviours' messages in the scripts' method tables.
#pragma once
#include "Runtime/Animation/Interface/AnimationInterface.h"

struct SkinMatrixRequest;
namespace sorvel
{
struct AvatarConstant;
}

class SorvelAnimation : public IAnimation
{
public:
    bool ResolveAvatarBoneIndices(::Animator* animator, const uint32_t* boneHashes, int32_t count, uint16_t* indices) override;
    int32_t FindSkeletonNode(::Animator* animator, uint32_t pathHash) override;
    void RegisterCustomBinding(const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding) override;
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* object, ScriptingObjectPtr managed) override;
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) override;
};

// The bone lookup against an avatar constant's skeleton: false without one; true for count 0;
// otherwise indices up to the first unknown bone (that one 0xFFFF), and a missing bone is
// reported once with the avatar's name ("NULL" without an avatar) and instance ID.
bool ResolveAvatarBoneIndices(const sorvel::AvatarConstant* constant, const char* avatarName, int32_t avatarID, const uint32_t* boneHashes,
    int32_t count, uint16_t* indices);

// The skinned-mesh renderer's skin-matrix hook, installed by the module's load: the animator's
// pose (computed in temporary job memory), the matrices, then, when the request owns itself, its
// mesh data reference and the request (freed with the temporary job label). On a job worker.
void AnimatorSkinMatrixJob(SkinMatrixRequest* request);

// Only the first load and an unload after a load act.
void LoadAnimationModule();
void UnloadAnimationModule();

// After a script class was cached (GlobalCallbacks::afterScriptClassCached, a ScriptClassInfo):
// sets its state-machine-behaviour and shared-between-animators flags.
void OnScriptClassInfoBuilt(void* scriptClass);
