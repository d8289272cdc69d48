#include "Runtime/Animation/Constraints/ConstraintEvaluation.h"
#include <cmath>
#include "Runtime/Math/ApproximateMath.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"

// Helpers named apart: unity builds join this file with its neighbours.
namespace constrainteval
{
using math::float4;

const float kRadiansToDegrees = 57.29578f;

float4 Load3(const Vector3f& v) { return math::Set(v.x, v.y, v.z, 0.0f); }
float4 Load4(const Vector4f& v) { return math::Set(v.x, v.y, v.z, v.w); }
float4 Identity() { return math::Set(0.0f, 0.0f, 0.0f, 1.0f); }

Vector4f Store4(float4 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return Vector4f(f[0], f[1], f[2], f[3]);
}

// v scaled to unit length, or zero when its squared length is not above the threshold (NaN
// included, so a degenerate input never spreads NaN).
float4 Normalize3(float4 v, float threshold)
{
    const float4 length2 = math::Dot3(v, v);
    const float4 unit = _mm_mul_ps(v, math::Rsqrt(length2));
    return _mm_and_ps(_mm_and_ps(unit, math::MaskXYZ()), _mm_cmpgt_ps(length2, math::Splat(threshold)));
}

// qY x qX x qZ of Euler angles, each axis quaternion from the fast half-angle sine and cosine.
float4 EulerToQuaternion(float x, float y, float z, bool degrees)
{
    float sx, cx, sy, cy, sz, cz;
    if (degrees)
    {
        math::HalfAngleSinCosDegrees(x, sx, cx);
        math::HalfAngleSinCosDegrees(y, sy, cy);
        math::HalfAngleSinCosDegrees(z, sz, cz);
    }
    else
    {
        math::HalfAngleSinCosRadians(x, sx, cx);
        math::HalfAngleSinCosRadians(y, sy, cy);
        math::HalfAngleSinCosRadians(z, sz, cz);
    }
    const float4 qx = math::Set(sx, 0.0f, 0.0f, cx);
    const float4 qy = math::Set(0.0f, sy, 0.0f, cy);
    const float4 qz = math::Set(0.0f, 0.0f, sz, cz);
    return math::QuatMul(math::QuatMul(qy, qx), qz);
}

float4 EulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees.x, degrees.y, degrees.z, true);
}

// Each axis in the mask takes the blended rotation's Euler angle, the others the current local
// rotation's; the result is rebuilt as a quaternion.
float4 SelectRotationAxes(float4 blended, float4 current, int32_t mask)
{
    const float4 b = QuaternionToEuler(ToQuaternion(blended), kOrderZXY);
    const float4 c = QuaternionToEuler(ToQuaternion(current), kOrderZXY);
    alignas(16) float bf[4], cf[4];
    _mm_store_ps(bf, b);
    _mm_store_ps(cf, c);
    float e[3];
    for (int axis = 0; axis < 3; ++axis)
        e[axis] = (mask & (1 << axis)) != 0 ? bf[axis] : cf[axis];
    return EulerToQuaternion(e[0], e[1], e[2], false);
}

float4 AxisMask(int32_t mask)
{
    return math::AsFloat(_mm_setr_epi32((mask & 1) ? -1 : 0, (mask & 2) ? -1 : 0, (mask & 4) ? -1 : 0, 0));
}

// rest + (value - rest) * weight on the axes of the mask, the current value on the others.
float4 BlendVectorAxes(float4 rest, float4 value, float weight, float4 current, int32_t mask)
{
    const float4 blended = _mm_add_ps(rest, _mm_mul_ps(_mm_sub_ps(value, rest), math::Splat(weight)));
    return _mm_and_ps(math::Select(current, blended, AxisMask(mask)), math::MaskXYZ());
}

// q, negated when it points away from reference.
float4 AlignSign(float4 q, float4 reference)
{
    const float4 negative = _mm_cmplt_ps(math::Dot4(q, reference), math::Zero());
    return _mm_xor_ps(q, _mm_and_ps(negative, math::SignMask()));
}

// normalise(rest + weight * (+-q - rest)).
float4 BlendRotationTowardRest(float4 rest, float4 q, float weight)
{
    const float4 aligned = AlignSign(q, rest);
    return math::QuatNormalize(_mm_add_ps(rest, _mm_mul_ps(math::Splat(weight), _mm_sub_ps(aligned, rest))));
}

// Weighted nlerp of quaternions: the first accepted replaces the identity, later ones pull the
// accumulator toward them.
struct RotationAccumulator
{
    float4 value = Identity();
    bool any = false;

    void Add(float4 q, float weight)
    {
        if (!any)
        {
            value = q;
            any = true;
            return;
        }
        value = BlendRotationTowardRest(value, q, weight);
    }
};

float4 ToParentSpacePosition(const TransformAccess& access, float4 world)
{
    if (access.index == 0)
        return world;
    WorldToLocalPosition(*access.hierarchy, access.hierarchy->parentIndices[access.index], world);
    return _mm_and_ps(world, math::MaskXYZ());
}

float4 ToParentSpaceRotation(const TransformAccess& access, float4 world)
{
    if (access.index == 0)
        return world;
    Quaternionf q = ToQuaternion(world);
    WorldToLocalRotation(*access.hierarchy, access.hierarchy->parentIndices[access.index], q);
    return ToFloat4(q);
}

float4 WorldPosition(const TransformAccess& access) { return CalculateGlobalPosition(*access.hierarchy, access.index); }
float4 WorldRotation(const TransformAccess& access) { return CalculateGlobalRotation(*access.hierarchy, access.index); }
const TransformTRS& LocalValues(const TransformAccess& access) { return access.hierarchy->localTRS[access.index]; }

void WriteRest(const ConstraintJobRecord& record, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    const Vector4f translation(record.rest.translation.x, record.rest.translation.y, record.rest.translation.z, 0.0f);
    const Vector4f rotation = Store4(EulerDegreesToQuaternion(record.rest.rotation));
    const Vector4f scale(record.rest.scale.x, record.rest.scale.y, record.rest.scale.z, 0.0f);
    switch (record.kind)
    {
        case kConstraintPosition:
            local.translation = world.translation = translation;
            flags = kConstraintChangeTranslation;
            break;
        case kConstraintRotation:
        case kConstraintAim:
            local.rotation = world.rotation = rotation;
            flags = kConstraintChangeRotation;
            break;
        case kConstraintScale:
            local.scale = world.scale = scale;
            flags = kConstraintChangeScale;
            break;
        case kConstraintParent:
            local.translation = world.translation = translation;
            local.rotation = world.rotation = rotation;
            flags = kConstraintChangeTranslation | kConstraintChangeRotation;
            break;
        default:
            flags = 0;
            break;
    }
}

void EvaluatePosition(const ConstraintJobRecord& record, const float* weights, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    float4 sum = math::Zero();
    for (size_t i = 0; i < record.sources.size(); ++i)
        sum = _mm_add_ps(sum, _mm_mul_ps(math::Splat(weights[i]), WorldPosition(record.sources[i])));
    world.translation = Store4(_mm_and_ps(sum, math::MaskXYZ()));
    const float4 value = _mm_add_ps(ToParentSpacePosition(record.constrained, sum), Load3(record.offset.translation));
    const float4 result = BlendVectorAxes(Load3(record.rest.translation), value, record.weight, LocalValues(record.constrained).t, record.translationAxes);
    local.translation = Store4(result);
    flags = kConstraintChangeTranslation;
}

void EvaluateRotation(const ConstraintJobRecord& record, const float* weights, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    RotationAccumulator blend;
    for (size_t i = 0; i < record.sources.size(); ++i)
    {
        if (weights[i] < 1e-6f)
            continue;
        blend.Add(WorldRotation(record.sources[i]), weights[i]);
    }
    const float4 q = math::QuatNormalize(blend.value);
    world.rotation = Store4(q);
    const float4 constrained = math::QuatMul(ToParentSpaceRotation(record.constrained, q), EulerDegreesToQuaternion(record.offset.rotation));
    const float4 r = math::QuatNormalize(BlendRotationTowardRest(EulerDegreesToQuaternion(record.rest.rotation), constrained, record.weight));
    local.rotation = Store4(SelectRotationAxes(r, LocalValues(record.constrained).q, record.rotationAxes));
    flags = kConstraintChangeRotation;
}

// sign(x) * |x|^exponent through the fast log2 and exp2; a zero component under a positive
// exponent gives 0.
float SignedPower(float x, float exponent)
{
    if (x == 0.0f && exponent > 0.0f)
        return 0.0f;
    const float magnitude = math::FastExp2(std::fmax(math::FastLog2(std::fabs(x)) * exponent, -127.0f));
    return x < 0.0f ? -magnitude : magnitude;
}

void EvaluateScale(const ConstraintJobRecord& record, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    float total = 0.0f;
    for (size_t i = 0; i < record.weights.size(); ++i)
        total += record.weights[i];
    alignas(16) float s[4] = {1.0f, 1.0f, 1.0f, 0.0f};
    for (size_t i = 0; i < record.sources.size(); ++i)
    {
        const float exponent = record.weights[i] / total;
        alignas(16) float lossy[4];
        _mm_store_ps(lossy, CalculateLossyScale(*record.sources[i].hierarchy, record.sources[i].index));
        for (int axis = 0; axis < 3; ++axis)
            s[axis] *= SignedPower(lossy[axis], exponent);
    }
    float4 scale = _mm_load_ps(s);
    world.scale = Store4(scale);
    if (record.constrained.index != 0)
        scale = InverseTransformScale(*record.constrained.hierarchy, record.constrained.hierarchy->parentIndices[record.constrained.index], scale);

    // The offset counts once per source at weight 1 each, n / W in general.
    const float sourceCount = static_cast<float>(record.sources.size());
    const float offsetExponent = sourceCount / total;
    const bool odd = (record.sources.size() & 1) != 0;
    _mm_store_ps(s, scale);
    const float offset[3] = {record.offset.scale.x, record.offset.scale.y, record.offset.scale.z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const float power = SignedPower(offset[axis], offsetExponent);
        s[axis] *= odd ? power : std::fabs(power);
        if (!std::isfinite(s[axis]))
            s[axis] = 1.0f;
    }
    s[3] = 0.0f;
    local.scale = Store4(BlendVectorAxes(Load3(record.rest.scale), _mm_load_ps(s), record.weight, LocalValues(record.constrained).s, record.scaleAxes));
    flags = kConstraintChangeScale;
}

void EvaluateParent(const ConstraintJobRecord& record, const float* weights, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    float4 target = math::Zero();
    float4 plain = math::Zero();
    RotationAccumulator withOffsets;
    RotationAccumulator rotations;
    for (size_t i = 0; i < record.sources.size(); ++i)
    {
        const float4 rotation = WorldRotation(record.sources[i]);
        const float4 position = WorldPosition(record.sources[i]);
        const float4 w = math::Splat(weights[i]);
        const float4 offsetPosition = math::QuatMulVec(rotation, Load3(record.translationOffsets[i]));
        target = _mm_add_ps(target, _mm_mul_ps(w, _mm_add_ps(position, offsetPosition)));
        plain = _mm_add_ps(plain, _mm_mul_ps(w, position));
        if (weights[i] < 1e-6f)
            continue;
        withOffsets.Add(math::QuatMul(rotation, EulerDegreesToQuaternion(record.rotationOffsets[i])), weights[i]);
        rotations.Add(rotation, weights[i]);
    }
    world.translation = Store4(_mm_and_ps(plain, math::MaskXYZ()));
    world.rotation = Store4(math::QuatNormalize(rotations.value));
    const TransformTRS& current = LocalValues(record.constrained);
    const float4 translation = ToParentSpacePosition(record.constrained, _mm_and_ps(target, math::MaskXYZ()));
    local.translation = Store4(BlendVectorAxes(Load3(record.rest.translation), translation, record.weight, current.t, record.translationAxes));
    const float4 q = ToParentSpaceRotation(record.constrained, math::QuatNormalize(withOffsets.value));
    const float4 r = math::QuatNormalize(BlendRotationTowardRest(EulerDegreesToQuaternion(record.rest.rotation), q, record.weight));
    local.rotation = Store4(SelectRotationAxes(r, current.q, record.rotationAxes));
    flags = kConstraintChangeTranslation | kConstraintChangeRotation;
}

float4 WorldUp(const ConstraintJobRecord& record, float4 own)
{
    const bool hasObject = record.worldUpObject.hierarchy != nullptr;
    switch (record.worldUpType)
    {
        case 1:
            return _mm_sub_ps(hasObject ? WorldPosition(record.worldUpObject) : math::Zero(), own);
        case 2:
            return math::QuatMulVec(hasObject ? WorldRotation(record.worldUpObject) : Identity(), _mm_and_ps(Load4(record.worldUpVector), math::MaskXYZ()));
        case 3:
            return Load4(record.worldUpVector);
        case 4:
            return math::Zero();
        default:
            return math::Set(0.0f, 1.0f, 0.0f, 0.0f);
    }
}

void EvaluateAim(const ConstraintJobRecord& record, const float* weights, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    float4 target = math::Zero();
    for (size_t i = 0; i < record.sources.size(); ++i)
        target = _mm_add_ps(target, _mm_mul_ps(math::Splat(weights[i]), WorldPosition(record.sources[i])));
    const float4 own = WorldPosition(record.constrained);
    const float4 dir = Normalize3(_mm_sub_ps(target, own), 1e-30f);
    const float4 aim = Normalize3(Load4(record.aimVector), 1e-30f);
    const float4 up = Normalize3(Load4(record.upVector), 1e-30f);
    const float4 worldUp = Normalize3(WorldUp(record, own), 1e-30f);

    const float4 turn = FromToRotation(aim, dir);
    // The parts of the world up and of the turned up vector perpendicular to dir (both negated,
    // which leaves the roll between them unchanged).
    const float4 wu = Normalize3(math::Cross3(Normalize3(math::Cross3(worldUp, dir), 1e-30f), dir), 1e-30f);
    const float4 turnedUp = Normalize3(math::QuatMulVec(turn, up), 0.0f);
    const float4 ru = Normalize3(math::Cross3(Normalize3(math::Cross3(turnedUp, dir), 1e-30f), dir), 1e-30f);
    float4 roll = Identity();
    if (math::Lane<0>(math::Dot3(wu, wu)) > 1e-12f)
        roll = FromToRotation(ru, wu);
    if (std::fabs(math::Lane<3>(roll)) <= 1e-6f)
        roll = math::BlendW(dir, roll); // a half turn about dir
    const float4 q = math::QuatNormalize(math::QuatMul(roll, turn));
    world.rotation = Store4(q);

    const float4 constrained = math::QuatNormalize(math::QuatMul(ToParentSpaceRotation(record.constrained, q), EulerDegreesToQuaternion(record.offset.rotation)));
    const float4 r = math::QuatNormalize(BlendRotationTowardRest(EulerDegreesToQuaternion(record.rest.rotation), constrained, record.weight));
    local.rotation = Store4(SelectRotationAxes(r, LocalValues(record.constrained).q, record.rotationAxes));
    flags = kConstraintChangeRotation;
}
} // namespace constrainteval

ConstraintJobRecord::ConstraintJobRecord()
    : kind(0), rest{Vector3f(), Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)}, offset{Vector3f(), Vector3f(), Vector3f(1.0f, 1.0f, 1.0f)},
      weight(0.0f), translationAxes(0), rotationAxes(0), scaleAxes(0), worldUpObject{nullptr, 0}, worldUpType(0),
      constrained{nullptr, 0}
{
}

void ConstraintJobData::ResetOutputs()
{
    const ConstraintOutputPose initial{Vector4f(0.0f, 0.0f, 0.0f, 0.0f), Vector4f(0.0f, 0.0f, 0.0f, 1.0f), Vector4f(1.0f, 1.0f, 1.0f, 0.0f)};
    localOutputs.resize_initialized(records.size(), initial, true);
    worldOutputs.resize_initialized(records.size(), initial, true);
    changeFlags.resize_initialized(records.size(), 0, true);
}

math::float4 FromToRotation(math::float4 from, math::float4 to)
{
    using namespace constrainteval;
    const math::float4 a = Normalize3(from, 0.0f);
    const math::float4 b = Normalize3(to, 0.0f);
    const float d = math::Lane<0>(math::Dot3(a, b));
    if (d >= 1.0f)
        return Identity();
    if (d <= -0.999999f)
    {
        math::float4 axis = math::Cross3(math::Set(1.0f, 0.0f, 0.0f, 0.0f), a);
        if (math::Lane<0>(math::Dot3(axis, axis)) <= 1e-6f)
            axis = math::Cross3(math::Set(0.0f, 1.0f, 0.0f, 0.0f), a);
        return math::QuatNormalize(_mm_and_ps(Normalize3(axis, 0.0f), math::MaskXYZ()));
    }
    const float lengths = std::sqrt(math::Lane<0>(math::Dot3(a, a)) * math::Lane<0>(math::Dot3(b, b)));
    return math::QuatNormalize(math::BlendW(math::Cross3(a, b), math::Splat(d + lengths)));
}

math::float4 InverseTransformScale(const TransformHierarchy& hierarchy, int32_t index, math::float4 scale)
{
    using namespace constrainteval;
    for (int32_t slot = index; slot >= 0; slot = TransformHierarchy::ParentSlot(hierarchy, slot))
    {
        const math::float4 divisor = hierarchy.localTRS[slot].s;
        const math::float4 usable = _mm_cmpge_ps(math::Abs(divisor), math::Splat(1e-9f));
        scale = _mm_and_ps(_mm_mul_ps(scale, math::Recip(divisor)), usable);
    }
    return _mm_and_ps(scale, math::MaskXYZ());
}

void EvaluateConstraintRecord(const ConstraintJobRecord& record, ConstraintOutputPose& local, ConstraintOutputPose& world, int32_t& flags)
{
    using namespace constrainteval;
    const size_t count = record.weights.size();
    float total = 0.0f;
    for (size_t i = 0; i < count; ++i)
        total += record.weights[i];
    if (count == 0 || total == 0.0f)
    {
        WriteRest(record, local, world, flags);
        return;
    }

    // Few sources (the usual case) stay on the stack: jobs share the temporary job allocator.
    const size_t kLocalWeights = 8;
    float localWeights[kLocalWeights];
    dynamic_array<float> spilled(MemLabelIdentifier::TempJobAlloc);
    float* normalized = localWeights;
    if (count > kLocalWeights)
    {
        spilled.resize_uninitialized(count);
        normalized = spilled.data();
    }
    if (count == 1)
        normalized[0] = record.weights[0];
    else
        for (size_t i = 0; i < count; ++i)
            normalized[i] = std::isnan(total) ? 0.0f : record.weights[i] / total;

    switch (record.kind)
    {
        case kConstraintPosition: EvaluatePosition(record, normalized, local, world, flags); break;
        case kConstraintRotation: EvaluateRotation(record, normalized, local, world, flags); break;
        case kConstraintScale: EvaluateScale(record, local, world, flags); break;
        case kConstraintParent: EvaluateParent(record, normalized, local, world, flags); break;
        case kConstraintAim: EvaluateAim(record, normalized, local, world, flags); break;
        default: flags = 0; break;
    }
}

void EvaluateConstraintsJob(void* jobData, uint32_t jobIndex)
{
    ConstraintJobData& data = *static_cast<ConstraintJobData*>(jobData);
    const JobRange& range = data.ranges[jobIndex];
    for (int64_t i = range.first; i < range.first + range.count; ++i)
        EvaluateConstraintRecord(data.records[i], data.localOutputs[i], data.worldOutputs[i], data.changeFlags[i]);
}
