// The animation module's own load and unload: the interface other modules reach it through
// (SorvelAnimation behind IAnimation), the custom binding registry, and the script-class hook
// that marks state machine behaviours, and the behaviours' messages in the scripts' method tables.
#pragma once
#include "Runtime/Animation/AnimationInterface.h"

class SorvelAnimation : public IAnimation
{
public:
    void RegisterCustomBinding(const TypeRecord* type, int32_t bindingType, IAnimationBinding* binding) override;
    AnimatedPropertyEvaluator* CreateAnimatedPropertyEvaluator(Object* object, ScriptingObjectPtr managed) override;
    void DestroyAnimatedPropertyEvaluator(AnimatedPropertyEvaluator*& evaluator) override;
};

// Only the first load and an unload after a load act.
void LoadAnimationModule();
void UnloadAnimationModule();

// After a script class was cached (GlobalCallbacks::afterScriptClassCached, a ScriptClassInfo):
// sets its state-machine-behaviour and shared-between-animators flags.
void OnScriptClassInfoBuilt(void* scriptClass);
