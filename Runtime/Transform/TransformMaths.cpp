#include "Runtime/Transform/TransformMaths.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Transform/TransformHierarchy.h"

using namespace math;

namespace
{
inline int32_t ParentOf(const TransformHierarchy& h, int32_t index)
{
    return index != 0 ? h.parentIndices[index] : -1;
}

// 1/s per component; a component below 1e-9 in magnitude gives 0 rather than an infinity.
inline float4 ReciprocalScale(float4 s)
{
    return _mm_andnot_ps(_mm_cmplt_ps(Abs(s), Splat(1e-9f)), Recip(s));
}

// Sign bits that mirror a child's rotation under a scale: x when sy sz < 0, y when sx sz < 0,
// z when sx sy < 0.
inline float4 MirrorSigns(float4 s)
{
    const float4 signs = _mm_and_ps(s, SignMask());
    const float4 yzx = _mm_shuffle_ps(signs, signs, _MM_SHUFFLE(3, 0, 2, 1));
    const float4 zxy = _mm_shuffle_ps(signs, signs, _MM_SHUFFLE(3, 1, 0, 2));
    return _mm_and_ps(_mm_xor_ps(yzx, zxy), MaskXYZ());
}

inline void PositionStep(const TransformTRS& trs, float4& p)
{
    p = _mm_mul_ps(QuatMulVec(QuatConjugate(trs.q), _mm_sub_ps(p, trs.t)), ReciprocalScale(trs.s));
}

inline void RotationStep(const TransformTRS& trs, float4& q)
{
    q = _mm_xor_ps(QuatMul(QuatConjugate(trs.q), q), MirrorSigns(trs.s));
}

// The root's transform is undone first, the transform's own last.
void ToLocalPosition(const TransformHierarchy& h, int32_t index, float4& p)
{
    const int32_t parent = ParentOf(h, index);
    if (parent >= 0)
        ToLocalPosition(h, parent, p);
    PositionStep(h.localTRS[index], p);
}

void ToLocalRotation(const TransformHierarchy& h, int32_t index, float4& q)
{
    const int32_t parent = ParentOf(h, index);
    if (parent >= 0)
        ToLocalRotation(h, parent, q);
    RotationStep(h.localTRS[index], q);
}

void ToLocalPositionAndRotation(const TransformHierarchy& h, int32_t index, float4& p, float4& q)
{
    const int32_t parent = ParentOf(h, index);
    if (parent >= 0)
        ToLocalPositionAndRotation(h, parent, p, q);
    const TransformTRS& trs = h.localTRS[index];
    PositionStep(trs, p);
    RotationStep(trs, q);
}

inline void Mark(TransformHierarchy& h, int32_t index, uint64_t systems)
{
    MarkTransformChanged(h, static_cast<uint32_t>(index), systems);
}

inline void MarkDescendants(TransformHierarchy& h, int32_t index, uint64_t systems)
{
    MarkDescendantsChanged(h, static_cast<uint32_t>(index), systems);
}

inline float4 LoadQuaternion(const Quaternionf& q) { return Load(q.GetPtr()); }
} // namespace

void WorldToLocalPosition(const TransformHierarchy& hierarchy, int32_t index, float4& position)
{
    ToLocalPosition(hierarchy, index, position);
}

void WorldToLocalRotation(const TransformHierarchy& hierarchy, int32_t index, Quaternionf& rotation)
{
    float4 q = LoadQuaternion(rotation);
    ToLocalRotation(hierarchy, index, q);
    Store(rotation.GetPtr(), q);
}

void WorldToLocalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t index, float4& position, Quaternionf& rotation)
{
    float4 q = LoadQuaternion(rotation);
    ToLocalPositionAndRotation(hierarchy, index, position, q);
    Store(rotation.GetPtr(), q);
}

namespace
{
// Steps shared by the world-pose setters: the pose converted into the parent's space, stored
// (the rotation normalised), and the position and rotation rows marked. Answers the converted
// rotation that was stored.
float4 StorePositionAndRotation(TransformHierarchy& h, int32_t index, const float4& position, const float4& rotation, bool& positionChanged, bool& rotationChanged)
{
    float4 p = position;
    float4 q = rotation;
    const int32_t parent = ParentOf(h, index);
    if (parent >= 0)
        ToLocalPositionAndRotation(h, parent, p, q);

    TransformTRS& trs = h.localTRS[index];
    p = _mm_and_ps(p, MaskXYZ());
    positionChanged = DiffersXYZ(p, trs.t);
    trs.t = p;

    q = NormalizeRotation(q);
    rotationChanged = DiffersXYZW(q, trs.q);
    trs.q = q;

    if (positionChanged || rotationChanged)
    {
        const uint64_t systems = (positionChanged ? h.translationSystems : 0) | (rotationChanged ? h.rotationSystems : 0);
        Mark(h, index, systems | h.localChangeSystems);
        // A rotation moves every descendant.
        MarkDescendants(h, index, systems | (rotationChanged ? h.translationSystems : 0));
    }
    return q;
}
} // namespace

bool TransformHierarchy::SetWorldPositionAndRotation(TransformHierarchy& h, uint32_t index, const float4& position, const Quaternionf& rotation)
{
    bool positionChanged = false, rotationChanged = false;
    StorePositionAndRotation(h, static_cast<int32_t>(index), position, LoadQuaternion(rotation), positionChanged, rotationChanged);
    return positionChanged || rotationChanged;
}

bool SetWorldPositionRotationAndScale(TransformHierarchy& h, int32_t index, const float4& position, const Quaternionf& rotation, const float3x3& worldScale)
{
    const float4 worldRotation = LoadQuaternion(rotation);
    bool positionChanged = false, rotationChanged = false;
    const float4 q = StorePositionAndRotation(h, index, position, worldRotation, positionChanged, rotationChanged);
    const int32_t parent = ParentOf(h, index);
    TransformTRS& trs = h.localTRS[index];

    // The desired world rotation-and-scale, brought into the parent's frame and then stripped of
    // the new local rotation; its diagonal is the local scale.
    float3x3 w = Mul(QuatToMatrix(worldRotation), worldScale);
    if (parent >= 0)
    {
        float3x3 inverse{ Set(1.0f, 0.0f, 0.0f, 0.0f), Set(0.0f, 1.0f, 0.0f, 0.0f), Set(0.0f, 0.0f, 1.0f, 0.0f) };
        for (int32_t level = parent; level >= 0; level = ParentOf(h, level))
        {
            const TransformTRS& levelTRS = h.localTRS[level];
            const float3x3 r = QuatToMatrix(QuatConjugate(levelTRS.q));
            const float4 rs = ReciprocalScale(levelTRS.s);
            inverse = Mul(inverse, float3x3{ _mm_mul_ps(r.c0, rs), _mm_mul_ps(r.c1, rs), _mm_mul_ps(r.c2, rs) });
        }
        w = Mul(inverse, w);
    }
    w = Mul(QuatToMatrix(QuatConjugate(q)), w);
    const float4 scale = Set(Lane<0>(w.c0), Lane<1>(w.c1), Lane<2>(w.c2), 0.0f);
    const bool scaleChanged = DiffersXYZ(scale, trs.s);
    trs.s = scale;
    if (scaleChanged)
    {
        TransformHierarchy::UpdateTransformType(h, static_cast<uint32_t>(index));
        Mark(h, index, h.scaleSystems | h.localChangeSystems);
        MarkDescendants(h, index, h.translationSystems | h.rotationSystems | h.scaleSystems);
    }
    return positionChanged || rotationChanged || scaleChanged;
}

float4 WorldToLocalDirection(const TransformHierarchy& hierarchy, int32_t index, const float4& direction, int mirror)
{
    float4 v = direction;
    const int32_t parent = ParentOf(hierarchy, index);
    if (parent >= 0)
        v = WorldToLocalDirection(hierarchy, parent, v, 1);
    const TransformTRS& trs = hierarchy.localTRS[index];
    v = QuatMulVec(QuatConjugate(trs.q), v);
    if (mirror != 0)
    {
        const float4 negative = _mm_and_ps(_mm_cmplt_ps(trs.s, Zero()), MaskXYZ());
        v = _mm_xor_ps(v, _mm_and_ps(negative, SignMask()));
    }
    return v;
}

namespace
{
// The slot's rotation matrix with its columns scaled by the local scale.
inline float3x3 ScaledRotation(const TransformTRS& trs)
{
    const float3x3 r = QuatToMatrix(trs.q);
    return float3x3{ _mm_mul_ps(r.c0, Broadcast<0>(trs.s)), _mm_mul_ps(r.c1, Broadcast<1>(trs.s)), _mm_mul_ps(r.c2, Broadcast<2>(trs.s)) };
}

// One level of the forward walk: p = T + rotate(R, S * p).
inline float4 PointStep(const TransformTRS& trs, float4 p)
{
    return _mm_add_ps(trs.t, QuatMulVec(trs.q, _mm_mul_ps(p, trs.s)));
}

void StoreMatrix(const float3x3& m, float4 translation, Matrix4x4f& out)
{
    float* d = out.GetPtr();
    Store(d + 0, _mm_and_ps(m.c0, MaskXYZ()));
    Store(d + 4, _mm_and_ps(m.c1, MaskXYZ()));
    Store(d + 8, _mm_and_ps(m.c2, MaskXYZ()));
    Store(d + 12, BlendW(translation, Splat(1.0f)));
}
} // namespace

float4 CalculateGlobalPosition(const TransformHierarchy& hierarchy, uint32_t index)
{
    const int32_t slot = static_cast<int32_t>(index);
    float4 p = hierarchy.localTRS[slot].t;
    for (int32_t a = ParentOf(hierarchy, slot); a >= 0; a = ParentOf(hierarchy, a))
        p = PointStep(hierarchy.localTRS[a], p);
    return _mm_and_ps(p, MaskXYZ());
}

float4 CalculateGlobalRotation(const TransformHierarchy& hierarchy, uint32_t index)
{
    const int32_t slot = static_cast<int32_t>(index);
    float4 q = hierarchy.localTRS[slot].q;
    for (int32_t a = ParentOf(hierarchy, slot); a >= 0; a = ParentOf(hierarchy, a))
    {
        const TransformTRS& trs = hierarchy.localTRS[a];
        q = QuatMul(trs.q, _mm_xor_ps(q, MirrorSigns(trs.s)));
    }
    return q;
}

float3x3 CalculateGlobalRotationAndScale(const TransformHierarchy& hierarchy, uint32_t index)
{
    const int32_t slot = static_cast<int32_t>(index);
    float3x3 m = ScaledRotation(hierarchy.localTRS[slot]);
    for (int32_t a = ParentOf(hierarchy, slot); a >= 0; a = ParentOf(hierarchy, a))
        m = Mul(ScaledRotation(hierarchy.localTRS[a]), m);
    return m;
}

void CalculateLocalToWorldMatrix(const TransformHierarchy& hierarchy, uint32_t index, Matrix4x4f& out)
{
    const int32_t slot = static_cast<int32_t>(index);
    float3x3 m = ScaledRotation(hierarchy.localTRS[slot]);
    float4 t = hierarchy.localTRS[slot].t;
    for (int32_t a = ParentOf(hierarchy, slot); a >= 0; a = ParentOf(hierarchy, a))
    {
        const TransformTRS& trs = hierarchy.localTRS[a];
        const float3x3 level = ScaledRotation(trs);
        m = Mul(level, m);
        t = _mm_add_ps(Mul(level, t), trs.t);
    }
    StoreMatrix(m, t, out);
}

void TransformHierarchy::CalculateWorldToLocalMatrix(const TransformHierarchy& hierarchy, uint32_t index, Matrix4x4f& out)
{
    // M = inverse(slot) x inverse(parent) x ... x inverse(root): the root is undone first.
    float3x3 m{ Set(1.0f, 0.0f, 0.0f, 0.0f), Set(0.0f, 1.0f, 0.0f, 0.0f), Set(0.0f, 0.0f, 1.0f, 0.0f) };
    float4 t = Zero();
    for (int32_t a = static_cast<int32_t>(index); a >= 0; a = ParentOf(hierarchy, a))
    {
        const TransformTRS& trs = hierarchy.localTRS[a];
        const float3x3 r = QuatToMatrix(QuatConjugate(trs.q));
        const float4 rs = ReciprocalScale(trs.s);
        const float3x3 inverse{ _mm_mul_ps(r.c0, rs), _mm_mul_ps(r.c1, rs), _mm_mul_ps(r.c2, rs) };
        const float4 inverseT = _mm_sub_ps(Zero(), Mul(inverse, trs.t));
        t = _mm_add_ps(Mul(m, inverseT), t);
        m = Mul(m, inverse);
    }
    StoreMatrix(m, t, out);
}

float4 CalculateLossyScale(const TransformHierarchy& hierarchy, uint32_t index)
{
    const float3x3 rs = CalculateGlobalRotationAndScale(hierarchy, index);
    const float3x3 m = Mul(QuatToMatrix(QuatConjugate(CalculateGlobalRotation(hierarchy, index))), rs);
    return Set(Lane<0>(m.c0), Lane<1>(m.c1), Lane<2>(m.c2), 0.0f);
}

float4 LocalToWorldPoint(const TransformHierarchy& hierarchy, uint32_t index, const float4& point)
{
    float4 p = point;
    for (int32_t a = static_cast<int32_t>(index); a >= 0; a = ParentOf(hierarchy, a))
        p = PointStep(hierarchy.localTRS[a], p);
    return BlendW(p, point);
}

float4 LocalToWorldDirection(const TransformHierarchy& hierarchy, uint32_t index, const float4& direction)
{
    const int32_t slot = static_cast<int32_t>(index);
    float4 d = QuatMulVec(hierarchy.localTRS[slot].q, direction);
    for (int32_t a = ParentOf(hierarchy, slot); a >= 0; a = ParentOf(hierarchy, a))
    {
        const TransformTRS& trs = hierarchy.localTRS[a];
        const float4 negative = _mm_and_ps(_mm_cmplt_ps(trs.s, Zero()), MaskXYZ());
        d = QuatMulVec(trs.q, _mm_xor_ps(d, _mm_and_ps(negative, SignMask())));
    }
    return d;
}
