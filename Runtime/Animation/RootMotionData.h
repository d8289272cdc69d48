// The parameter of the message "OnAnimatorMoveBuiltin": the root motion an animator evaluated
// for this frame, which the first component that applies it marks as applied.
#pragma once
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    // The share of gravity the motion keeps (1: the body falls as it would without it).
    float gravityWeight = 0.0f;
    bool didApply = false;
};
