// Root motion of one clip evaluation: from the clip values at the previous and the current time
// (or a generic root transform's motion the caller derives) to the delta the layers blend and the
// record the clip playable and the muscle pose evaluation read. Loops, loop blending, the clip's
// offsets and locks, the height from the feet and mirroring are applied here. Products and
// inverses are translation-rotation ones (scales do not take part) unless noted.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ClipValueBindings.h"
#include "Runtime/Animation/Sorvel/Human.h"

namespace sorvel
{
// Prepared by the clip playable for each evaluation.
struct ClipMuscleInput
{
    float normalizedTime;          // whole numbers count loops, negative before the start
    float previousNormalizedTime;
    float speed;                   // its sign bit gives the direction (-0 included)
    bool mirror;
    float cycleOffset;             // added to the clip's
    bool addLoopCycles;            // motionFromStartX includes the completed loops
    bool relativeToStart;          // motionFromStartX relative to the start motion
};

// The motion of a generic root transform at the previous, current, stop and start times.
struct GenericRootMotion
{
    xform previousX;
    xform currentX;
    xform stopX;
    xform startX;
    bool positionValid;
    bool rotationValid;
};
void ResetGenericRootMotion(GenericRootMotion& motion);
// The motion of the transform at the value layout's position and rotation indices (-1: none)
// from the two samples and the clip's start and stop values; unbound parts are the identity.
void ComputeGenericRootMotion(int32_t positionIndex, int32_t rotationIndex, const ClipMuscleConstant& constant, const float* previousValues,
    const float* currentValues, const ClipValueBindings& bindings, GenericRootMotion& motion);

struct RootMotionRecord
{
    xform motionFromStartX;
    xform rootInMotionX;
    xform motionX;       // as evaluated: no loops added, not mirrored
    xform stopMotionX;   // not mirrored
    xform startMotionX;  // not mirrored
    bool positionValid;
    bool rotationValid;
};

// The rotation about y left once q's tilt is removed; the identity when q's y axis points straight
// down.
float4 HeadingOf(const float4& q);
// degrees about y: wrapped into [-180, 180), the half angle clamped to +-1.5707954.
float4 RotationAboutY(float degrees);

// x . x . ... . x (n factors); the identity for n <= 0. Accumulated factor by factor up to
// kRepeatXformLinearLimit factors, by squaring beyond.
constexpr int32_t kRepeatXformLinearLimit = 64;
xform RepeatXform(const xform& x, int32_t n);
// motion with |n| loop cycles added in front: stop . inv(start) per cycle, start . inv(stop) when
// the cycles and the speed disagree in sign (-0 is not negative here). motion's scale stays.
xform AccumulateLoopCycles(const xform& motion, const xform& start, const xform& stop, int32_t n, float speed);
// x moved by offset and turned by rotation, then its rotation, height or horizontal position
// taken from the reference (read after the change, so x as its own reference keeps them).
void OffsetAndLockMotion(xform& x, const float4& offset, const float4& rotation, const xform& reference, bool lockRotation, bool lockY,
    bool lockXZ);

// Both outputs start reset; nothing more without motion or root curves (ignored with
// ignoreClipCurves) and without generic motion. Feet only when humanoid.
void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues, const float* currentValues,
    const GenericRootMotion* genericMotion, RootMotionDelta& delta, RootMotionRecord& record, bool humanoid, bool ignoreClipCurves);
} // namespace sorvel
