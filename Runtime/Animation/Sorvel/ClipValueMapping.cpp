#include "Runtime/Animation/Sorvel/ClipValueMapping.h"
#include <cmath>
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/FastMath.h"
#include "Runtime/Animation/Sorvel/ValueArray.h"

namespace sorvel
{
// Helpers named apart: unity builds join this file with its neighbours.
namespace clipmapping
{
const float4 kMappingIdentity = {0.0f, 0.0f, 0.0f, 1.0f};
const float3 kMappingZero3 = {0.0f, 0.0f, 0.0f, 0.0f};
const float3 kMappingOne3 = {1.0f, 1.0f, 1.0f, 1.0f};

float4 NormalizedQuaternion(const float* c)
{
    const float n = c[0] * c[0] + c[1] * c[1] + c[2] * c[2] + c[3] * c[3];
    if (!(n > 1e-30f))
        return kMappingIdentity;
    const float inverse = 1.0f / std::sqrt(n);
    return float4{c[0] * inverse, c[1] * inverse, c[2] * inverse, c[3] * inverse};
}

int16_t IndexAt(const int16_t* array, uint32_t i)
{
    return array != nullptr ? array[i] : int16_t(-1);
}

bool Reads(const bool* mask, uint32_t i)
{
    return mask == nullptr || mask[i];
}

const bool* MaskOf(const ValueArrayMask* mask, OffsetPtr<bool> ValueArrayMask::*member)
{
    return mask != nullptr ? (mask->*member).Get() : nullptr;
}

float3 Vector3At(const float* c)
{
    return float3{c[0], c[1], c[2], 0.0f};
}

// Truncation toward zero, saturated (and 0 for NaN) so damaged samples stay defined.
int32_t TruncateToInt(float value)
{
    if (!(value > -2147483648.0f))
        return value != value ? 0 : INT32_MIN;
    if (!(value < 2147483648.0f))
        return INT32_MAX;
    return int32_t(value);
}

float4 RotationFromCurves(const ClipValueBindings& bindings, uint32_t i, const float* curves, bool& bound)
{
    const int16_t quaternion = IndexAt(bindings.m_QuaternionIndices, i);
    bound = true;
    if (quaternion >= 0)
        return NormalizedQuaternion(curves + quaternion);
    const int16_t euler = IndexAt(bindings.m_EulerIndices, i);
    if (euler >= 0)
        return EulerDegreesToQuaternion(curves[euler], curves[euler + 1], curves[euler + 2], IndexAt(bindings.m_EulerRotationOrders, i));
    bound = false;
    return kMappingIdentity;
}

// The clip's per-curve start, stop and reference values, for curves [index, index + count).
struct DeltaSource
{
    const ClipMuscleConstant& clip;

    bool Has(int32_t index, int32_t count) const { return index >= 0 && uint32_t(index + count) <= clip.m_ValueArrayCount; }
    void Read(int32_t index, int32_t count, float* start, float* stop, float* reference) const
    {
        const bool hasReference = clip.m_ValueArrayReferencePoseCount != 0 && uint32_t(index + count) <= clip.m_ValueArrayReferencePoseCount;
        for (int32_t k = 0; k < count; ++k)
        {
            const ValueDelta& delta = clip.m_ValueArrayDelta[uint32_t(index + k)];
            start[k] = delta.m_Start;
            stop[k] = delta.m_Stop;
            reference[k] = hasReference ? clip.m_ValueArrayReferencePose[uint32_t(index + k)] : delta.m_Start;
        }
    }
};

// A rotation's start, stop and reference; false when the value has neither binding.
bool RotationDeltas(const DeltaSource& source, const ClipValueBindings& bindings, uint32_t i, float4& start, float4& stop, float4& reference)
{
    const int16_t quaternion = IndexAt(bindings.m_QuaternionIndices, i);
    if (quaternion >= 0 && source.Has(quaternion, 4))
    {
        source.Read(quaternion, 4, &start.x, &stop.x, &reference.x);
        return true;
    }
    const int16_t euler = IndexAt(bindings.m_EulerIndices, i);
    if (euler < 0 || !source.Has(euler, 3))
        return false;
    float a[3], b[3], r[3];
    source.Read(euler, 3, a, b, r);
    const int32_t order = IndexAt(bindings.m_EulerRotationOrders, i);
    start = EulerDegreesToQuaternion(a[0], a[1], a[2], order);
    stop = EulerDegreesToQuaternion(b[0], b[1], b[2], order);
    reference = EulerDegreesToQuaternion(r[0], r[1], r[2], order);
    return true;
}

bool Vector3Deltas(const DeltaSource& source, int16_t index, float3& start, float3& stop, float3& reference)
{
    if (!source.Has(index, 3))
        return false;
    float a[3], b[3], r[3];
    source.Read(index, 3, a, b, r);
    start = Vector3At(a);
    stop = Vector3At(b);
    reference = Vector3At(r);
    return true;
}

void FloatValues(const ValueArray& defaults, const float* curves, const ClipValueBindings& bindings, ValueArray& output,
    ValueArrayMask& written, bool defaultFlag, const bool* read)
{
    for (uint32_t i = 0; i < output.m_FloatCount; ++i)
    {
        if (!Reads(read, i))
            continue;
        const int16_t index = IndexAt(bindings.m_FloatIndices, i);
        output.m_FloatValues[i] = index >= 0 ? curves[index] : defaults.m_FloatValues[i];
        written.m_FloatValues[i] = index >= 0 ? true : defaultFlag;
    }
}

void FloatDeltas(const DeltaSource& source, const ClipValueBindings& bindings, const bool* read, ValueArray& start, ValueArray& stop,
    ValueArray& reference)
{
    for (uint32_t i = 0; i < start.m_FloatCount; ++i)
    {
        const int16_t index = IndexAt(bindings.m_FloatIndices, i);
        if (Reads(read, i) && source.Has(index, 1))
            source.Read(index, 1, &start.m_FloatValues[i], &stop.m_FloatValues[i], &reference.m_FloatValues[i]);
    }
}

void Vector3Value(const float3& fallback, const float* curves, int16_t index, float3& out, bool& flag, bool defaultFlag)
{
    out = index >= 0 ? Vector3At(curves + index) : fallback;
    flag = index >= 0 ? true : defaultFlag;
}
} // namespace clipmapping

float4 EulerDegreesToQuaternion(float x, float y, float z, int32_t order)
{
    return EulerToQuaternion(x * 0.017453292f, y * 0.017453292f, z * 0.017453292f, order);
}

void ValuesFromClip(const ValueArray& defaults, const float* curveValues, const ClipValueBindings& bindings, int32_t integerStride,
    ValueArray& output, ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask)
{
    using namespace clipmapping;
    const bool* readPositions = MaskOf(readMask, &ValueArrayMask::m_PositionValues);
    for (uint32_t i = 0; i < output.m_PositionCount; ++i)
        if (Reads(readPositions, i))
            Vector3Value(defaults.m_PositionValues[i], curveValues, IndexAt(bindings.m_PositionIndices, i), output.m_PositionValues[i],
                written.m_PositionValues[i], defaultFlag);

    const bool* readRotations = MaskOf(readMask, &ValueArrayMask::m_QuaternionValues);
    for (uint32_t i = 0; i < output.m_QuaternionCount; ++i)
    {
        if (!Reads(readRotations, i))
            continue;
        bool bound;
        const float4 rotation = RotationFromCurves(bindings, i, curveValues, bound);
        output.m_QuaternionValues[i] = bound ? rotation : defaults.m_QuaternionValues[i];
        written.m_QuaternionValues[i] = bound ? true : defaultFlag;
    }

    const bool* readScales = MaskOf(readMask, &ValueArrayMask::m_ScaleValues);
    for (uint32_t i = 0; i < output.m_ScaleCount; ++i)
        if (Reads(readScales, i))
            Vector3Value(defaults.m_ScaleValues[i], curveValues, IndexAt(bindings.m_ScaleIndices, i), output.m_ScaleValues[i],
                written.m_ScaleValues[i], defaultFlag);

    FloatValues(defaults, curveValues, bindings, output, written, defaultFlag, MaskOf(readMask, &ValueArrayMask::m_FloatValues));

    // Ints ignore the read mask.
    for (uint32_t i = 0; i < output.m_IntCount; ++i)
    {
        const int16_t index = IndexAt(bindings.m_IntIndices, i);
        if (index < 0)
        {
            output.m_IntValues[i] = defaults.m_IntValues[i];
            written.m_IntValues[i] = defaultFlag;
            continue;
        }
        const float value = curveValues[index];
        if (IndexAt(bindings.m_IntMappedFlags, i) > 0)
        {
            // A sampled index outside the clip's table reads as no reference.
            const int64_t entry = value >= 0.0f && value < 4294967296.0f ? int64_t(uint32_t(value)) * integerStride / int64_t(sizeof(int32_t)) : -1;
            const bool inside = bindings.m_IntegerTable != nullptr && integerStride > 0 && entry >= 0 && entry < int64_t(bindings.m_IntegerCount);
            output.m_IntValues[i] = inside ? bindings.m_IntegerTable[entry] : 0;
        }
        else
            output.m_IntValues[i] = TruncateToInt(value);
        written.m_IntValues[i] = true;
    }
}

void FloatValuesFromClip(const ValueArray& defaults, const float* curveValues, const ClipValueBindings& bindings, ValueArray& output,
    ValueArrayMask& written, bool defaultFlag, const ValueArrayMask* readMask)
{
    using namespace clipmapping;
    FloatValues(defaults, curveValues, bindings, output, written, defaultFlag, MaskOf(readMask, &ValueArrayMask::m_FloatValues));
}

void ValueDeltasFromClip(const ClipMuscleConstant& clip, const ClipValueBindings& bindings, const ValueArrayMask* readMask, ValueArray& start,
    ValueArray& stop, ValueArray& reference)
{
    using namespace clipmapping;
    const DeltaSource source{clip};
    const bool* readPositions = MaskOf(readMask, &ValueArrayMask::m_PositionValues);
    for (uint32_t i = 0; i < start.m_PositionCount; ++i)
        if (Reads(readPositions, i))
            Vector3Deltas(source, IndexAt(bindings.m_PositionIndices, i), start.m_PositionValues[i], stop.m_PositionValues[i],
                reference.m_PositionValues[i]);
    const bool* readRotations = MaskOf(readMask, &ValueArrayMask::m_QuaternionValues);
    for (uint32_t i = 0; i < start.m_QuaternionCount; ++i)
        if (Reads(readRotations, i))
            RotationDeltas(source, bindings, i, start.m_QuaternionValues[i], stop.m_QuaternionValues[i], reference.m_QuaternionValues[i]);
    const bool* readScales = MaskOf(readMask, &ValueArrayMask::m_ScaleValues);
    for (uint32_t i = 0; i < start.m_ScaleCount; ++i)
        if (Reads(readScales, i))
            Vector3Deltas(source, IndexAt(bindings.m_ScaleIndices, i), start.m_ScaleValues[i], stop.m_ScaleValues[i], reference.m_ScaleValues[i]);
    FloatDeltas(source, bindings, MaskOf(readMask, &ValueArrayMask::m_FloatValues), start, stop, reference);
}

void FloatValueDeltasFromClip(const ClipMuscleConstant& clip, const ClipValueBindings& bindings, const ValueArrayMask* readMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    using namespace clipmapping;
    FloatDeltas(DeltaSource{clip}, bindings, MaskOf(readMask, &ValueArrayMask::m_FloatValues), start, stop, reference);
}

void TransformValuesFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ValueArray& defaults, const float* curveValues,
    const ClipValueBindings& bindings, ValueArray& output, ValueArrayMask& written, bool defaultFlag)
{
    using namespace clipmapping;
    if (positionIndex >= 0 && uint32_t(positionIndex) < output.m_PositionCount)
        Vector3Value(defaults.m_PositionValues[positionIndex], curveValues, IndexAt(bindings.m_PositionIndices, uint32_t(positionIndex)),
            output.m_PositionValues[positionIndex], written.m_PositionValues[positionIndex], defaultFlag);
    if (rotationIndex >= 0 && uint32_t(rotationIndex) < output.m_QuaternionCount)
    {
        bool bound;
        const float4 rotation = RotationFromCurves(bindings, uint32_t(rotationIndex), curveValues, bound);
        output.m_QuaternionValues[rotationIndex] = bound ? rotation : defaults.m_QuaternionValues[rotationIndex];
        written.m_QuaternionValues[rotationIndex] = bound ? true : defaultFlag;
    }
    if (scaleIndex >= 0 && uint32_t(scaleIndex) < output.m_ScaleCount)
        Vector3Value(defaults.m_ScaleValues[scaleIndex], curveValues, IndexAt(bindings.m_ScaleIndices, uint32_t(scaleIndex)),
            output.m_ScaleValues[scaleIndex], written.m_ScaleValues[scaleIndex], defaultFlag);
}

void TransformDeltasFromClip(int32_t positionIndex, int32_t rotationIndex, int32_t scaleIndex, const ClipMuscleConstant& clip,
    const ClipValueBindings& bindings, const ValueArrayMask* readMask, xform& start, xform& stop, xform& reference)
{
    using namespace clipmapping;
    const DeltaSource source{clip};
    start.t = stop.t = reference.t = kMappingZero3;
    start.q = stop.q = reference.q = kMappingIdentity;
    start.s = stop.s = reference.s = kMappingOne3;
    const bool* readPositions = MaskOf(readMask, &ValueArrayMask::m_PositionValues);
    if (positionIndex >= 0 && Reads(readPositions, uint32_t(positionIndex)) &&
        !Vector3Deltas(source, IndexAt(bindings.m_PositionIndices, uint32_t(positionIndex)), start.t, stop.t, reference.t))
        start.t = stop.t = reference.t = kMappingZero3;
    const bool* readRotations = MaskOf(readMask, &ValueArrayMask::m_QuaternionValues);
    if (rotationIndex >= 0 && Reads(readRotations, uint32_t(rotationIndex)))
        RotationDeltas(source, bindings, uint32_t(rotationIndex), start.q, stop.q, reference.q);
    const bool* readScales = MaskOf(readMask, &ValueArrayMask::m_ScaleValues);
    if (scaleIndex >= 0 && Reads(readScales, uint32_t(scaleIndex)) &&
        !Vector3Deltas(source, IndexAt(bindings.m_ScaleIndices, uint32_t(scaleIndex)), start.s, stop.s, reference.s))
        start.s = stop.s = reference.s = kMappingOne3;
}

void TransformMotionFromClip(int32_t positionIndex, int32_t rotationIndex, const ClipMuscleConstant& clip, const float* firstValues,
    const float* secondValues, const ClipValueBindings& bindings, TransformMotion& result)
{
    using namespace clipmapping;
    const DeltaSource source{clip};
    xform* const all[4] = {&result.first, &result.second, &result.stop, &result.start};
    for (xform* x : all)
    {
        x->t = kMappingZero3;
        x->q = kMappingIdentity;
        x->s = kMappingOne3;
    }
    const int16_t position = positionIndex >= 0 ? IndexAt(bindings.m_PositionIndices, uint32_t(positionIndex)) : int16_t(-1);
    result.positionBound = position >= 0;
    if (result.positionBound)
    {
        result.first.t = Vector3At(firstValues + position);
        result.second.t = Vector3At(secondValues + position);
        float3 reference;
        Vector3Deltas(source, position, result.start.t, result.stop.t, reference);
    }
    result.rotationBound = false;
    if (rotationIndex >= 0)
    {
        bool bound;
        result.first.q = RotationFromCurves(bindings, uint32_t(rotationIndex), firstValues, bound);
        result.second.q = RotationFromCurves(bindings, uint32_t(rotationIndex), secondValues, bound);
        result.rotationBound = bound;
        float4 reference;
        if (!RotationDeltas(source, bindings, uint32_t(rotationIndex), result.start.q, result.stop.q, reference))
            result.start.q = result.stop.q = kMappingIdentity;
    }
}
} // namespace sorvel
