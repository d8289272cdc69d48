// An animation module for tests: installs as the animation interface (GetIAnimation)
// for its lifetime and remembers the last binding registered with it.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Interface/AnimationInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"

class RecordingAnimation : public IAnimation
{
public:
    RecordingAnimation() { SetIAnimation(this); }
    ~RecordingAnimation() override { SetIAnimation(nullptr); }

    bool ResolveAvatarBoneIndices(::Animator*, const uint32_t*, int32_t, uint16_t*) override { return false; }
    int32_t FindSkeletonNode(::Animator*, uint32_t) override { return -1; }
    void RegisterCustomBinding(const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding) override
    {
        registeredType = type;
        registeredBindingType = bindingType;
        registered = binding;
    }
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object*, ScriptingObjectPtr) override { return nullptr; }
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) override { evaluator = nullptr; }
    const TypeRecord* registeredType = nullptr;
    int32_t registeredBindingType = 0;
    IAnimationBinding* registered = nullptr;
};
