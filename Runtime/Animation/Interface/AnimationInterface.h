// The animation module's interface to the rest of the engine (GetIAnimation, null when the module
// is absent or not yet loaded): other modules register the bindings through
// which clips drive their properties, and ask for property evaluators.
#pragma once
#include <cstdint>
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/NonCopyable.h"

class AnimatedPropertyEvaluator;
class Animator;
class IAnimationBinding;
class Object;
struct TypeRecord;

class IAnimation : NonCopyable
{
public:
    virtual ~IAnimation() {}
    // The skeleton node of each bone of a skinned mesh (path hashes), for an animator without a
    // transform hierarchy; 0xFFFF from the first bone the skeleton lacks on.
    virtual bool ResolveAvatarBoneIndices(::Animator* animator, const uint32_t* boneHashes, int32_t count, uint16_t* indices) = 0;
    // The skeleton node of a transform path hash under an animator without a transform
    // hierarchy; -1 when the skeleton has none.
    virtual int32_t FindSkeletonNode(::Animator* animator, uint32_t pathHash) = 0;
    // Registers (or, with null, removes) the binding of a class for a custom binding type.
    virtual void RegisterCustomBinding(const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding) = 0;
    // Null unless the object is an animation clip that can be evaluated.
    virtual AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* object, ScriptingObjectPtr managed) = 0;
    // Destroys and frees the evaluator and nulls the pointer; a null pointer is accepted.
    virtual void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) = 0;
};

inline IAnimation* GetIAnimation()
{
    return GetModuleInterface<IAnimation>();
}

inline void SetIAnimation(IAnimation* animation)
{
    SetModuleInterface<IAnimation>(animation);
}
