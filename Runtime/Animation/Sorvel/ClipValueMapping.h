// A sampled clip's curve values into a value layout through the clip's value bindings: three
// curves per position and scale, four per quaternion (normalised) or three Euler angles in
// degrees turned into a quaternion in the value's rotation order, one per float and int (ints may
// index the clip's integer table). Unbound values take the default and the caller's flag. The
// companion operations read a clip's start, stop and reference values the same way. An optional
// read mask restricts which values are touched.
#pragma once
#include <cstdint>
#include "Runtime/Animation/Sorvel/ClipValueBindings.h"
#include "Runtime/Animation/Sorvel/MathRecords.h"

namespace sorvel
{
struct ClipMuscleConstant;
struct ValueArray;
struct ValueArrayMask;

// Euler angles in degrees into the quaternion of the rotation order (0-5: xyz, xzy, yzx, yxz,
// zxy, zyx, the first-applied axis first); an order outside 0-5 counts as 0.
float4 EulerDegreesToQuaternion(float x, float y, float z, int32_t order);

void ValuesFromClip(const ValueArray& defaults, const float* curveValues, const ClipValueBindings& bindings, int32_t integerStride,
    ValueArray& output, ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask);
void FloatValuesFromClip(const ValueArray& defaults, const float* curveValues, const ClipValueBindings& bindings, ValueArray& output,
    ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask);

void ValueDeltasFromClip(const ClipMuscleConstant& clip, const ClipValueBindings& bindings, const ValueArrayMask* readMask, ValueArray& start,
    ValueArray& stop, ValueArray& reference);
void FloatValueDeltasFromClip(const ClipMuscleConstant& clip, const ClipValueBindings& bindings, const ValueArrayMask* readMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference);

// One transform's three values (an index of -1 skips that component).
void TransformValuesFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults, const float* curveValues,
    const ClipValueBindings& bindings, ValueArray& output, ValueArrayMask& written, bool defaultFlag);
// A skipped, masked-off or unbound component gets position 0, the identity or scale 1.
void TransformDeltasFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& clip,
    const ClipValueBindings& bindings, const ValueArrayMask* readMask, xform& start, xform& stop, xform& reference);

struct TransformMotion
{
    xform first;  // from the first curve values
    xform second; // from the second curve values
    xform stop;
    xform start;
    bool positionBound;
    bool rotationBound;
};
void TransformMotionFromClip(int32_t positionIndex, int32_t rotationIndex, const ClipMuscleConstant& clip, const float* firstValues,
    const float* secondValues, const ClipValueBindings& bindings, TransformMotion& result);
} // namespace sorvel
