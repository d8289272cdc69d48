// The scripting-class table of "KestuEngine.AnimationModule.dll": animation events, playables,
// streams and constraints, the animator and its info records. Built on first use and kept until
// scripting shuts down (Runtime/Scripting/ScriptingClassTables.h); the module's declaration lists
// it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 35 slots.
#define KESTU_ANIMATION_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(animationEvent, Required, "KestuEngine", "AnimationEvent") \
    CLASS(aimConstraint, Optional, "KestuEngine.Animations", "AimConstraint") \
    CLASS(animationClipPlayable, Required, "KestuEngine.Animations", "AnimationClipPlayable") \
    CLASS(animationLayerMixerPlayable, Required, "KestuEngine.Animations", "AnimationLayerMixerPlayable") \
    CLASS(animationMixerPlayable, Required, "KestuEngine.Animations", "AnimationMixerPlayable") \
    CLASS(animationMotionXToDeltaPlayable, Required, "KestuEngine.Animations", "AnimationMotionXToDeltaPlayable") \
    CLASS(animationOffsetPlayable, Required, "KestuEngine.Animations", "AnimationOffsetPlayable") \
    CLASS(animationPlayableOutput, Required, "KestuEngine.Animations", "AnimationPlayableOutput") \
    CLASS(animationPosePlayable, Required, "KestuEngine.Animations", "AnimationPosePlayable") \
    CLASS(animationRemoveScalePlayable, Required, "KestuEngine.Animations", "AnimationRemoveScalePlayable") \
    CLASS(animatorControllerPlayable, Required, "KestuEngine.Animations", "AnimatorControllerPlayable") \
    CLASS(constraintSource, Optional, "KestuEngine.Animations", "ConstraintSource") \
    CLASS(lookAtConstraint, Optional, "KestuEngine.Animations", "LookAtConstraint") \
    CLASS(parentConstraint, Optional, "KestuEngine.Animations", "ParentConstraint") \
    CLASS(positionConstraint, Optional, "KestuEngine.Animations", "PositionConstraint") \
    CLASS(rotationConstraint, Optional, "KestuEngine.Animations", "RotationConstraint") \
    CLASS(scaleConstraint, Optional, "KestuEngine.Animations", "ScaleConstraint") \
    CLASS(animationState, Optional, "KestuEngine", "AnimationState") \
    CLASS(animator, Optional, "KestuEngine", "Animator") \
    CLASS(animatorClipInfo, Optional, "KestuEngine", "AnimatorClipInfo") \
    CLASS(animatorControllerParameter, Optional, "KestuEngine", "AnimatorControllerParameter") \
    CLASS(animatorOverrideController, Optional, "KestuEngine", "AnimatorOverrideController") \
    METHOD(animatorOverrideControllerOnInvalidateOverrideController, Required, "KestuEngine", "AnimatorOverrideController", "OnInvalidateOverrideController") \
    CLASS(animatorStateInfo, Required, "KestuEngine", "AnimatorStateInfo") \
    CLASS(animatorTransitionInfo, Required, "KestuEngine", "AnimatorTransitionInfo") \
    CLASS(avatar, Optional, "KestuEngine", "Avatar") \
    CLASS(avatarMask, Optional, "KestuEngine", "AvatarMask") \
    CLASS(animationHumanStream, Required, "KestuEngine.Experimental.Animations", "AnimationHumanStream") \
    CLASS(animationScriptPlayable, Required, "KestuEngine.Experimental.Animations", "AnimationScriptPlayable") \
    CLASS(animationStream, Required, "KestuEngine.Experimental.Animations", "AnimationStream") \
    CLASS(humanBone, Required, "KestuEngine", "HumanBone") \
    CLASS(runtimeAnimatorController, Optional, "KestuEngine", "RuntimeAnimatorController") \
    CLASS(sharedBetweenAnimatorsAttribute, Required, "KestuEngine", "SharedBetweenAnimatorsAttribute") \
    CLASS(skeletonBone, Required, "KestuEngine", "SkeletonBone") \
    CLASS(stateMachineBehaviour, Required, "KestuEngine", "StateMachineBehaviour")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(AnimationScriptingClasses, KESTU_ANIMATION_SCRIPTING_CLASSES)
