#include "Runtime/Transform/TransformMaths.h"
#include <cmath>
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

namespace
{
// The world pose is carried into the parent's space in double precision: the float walk loses
// a few hundred ulp through a deep chain of scaled parents, and those errors come back
// unchanged in every world query of the restored transform.
struct RestoreVector
{
    double v[3];
};

struct RestoreQuaternion
{
    double x, y, z, w;
};

// Column-major like float3x3: m[column][row].
struct RestoreMatrix
{
    double m[3][3];
};

RestoreVector ToRestoreVector(float4 value)
{
    alignas(16) float f[4];
    _mm_store_ps(f, value);
    return RestoreVector{{f[0], f[1], f[2]}};
}

RestoreQuaternion ToRestoreQuaternion(float4 value)
{
    alignas(16) float f[4];
    _mm_store_ps(f, value);
    return RestoreQuaternion{f[0], f[1], f[2], f[3]};
}

RestoreMatrix ToRestoreMatrix(const float3x3& value)
{
    RestoreMatrix out;
    const float4 columns[3] = {value.c0, value.c1, value.c2};
    for (int c = 0; c < 3; ++c)
    {
        const RestoreVector column = ToRestoreVector(columns[c]);
        for (int r = 0; r < 3; ++r)
            out.m[c][r] = column.v[r];
    }
    return out;
}

RestoreQuaternion RestoreQuatMul(const RestoreQuaternion& a, const RestoreQuaternion& b)
{
    return RestoreQuaternion{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
        a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

RestoreMatrix RestoreQuatToMatrix(const RestoreQuaternion& q)
{
    const double xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z, xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const double wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    return RestoreMatrix{{{1.0 - 2.0 * (yy + zz), 2.0 * (xy + wz), 2.0 * (xz - wy)},
        {2.0 * (xy - wz), 1.0 - 2.0 * (xx + zz), 2.0 * (yz + wx)},
        {2.0 * (xz + wy), 2.0 * (yz - wx), 1.0 - 2.0 * (xx + yy)}}};
}

RestoreMatrix RestoreMatMul(const RestoreMatrix& a, const RestoreMatrix& b)
{
    RestoreMatrix out;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            out.m[c][r] = a.m[0][r] * b.m[c][0] + a.m[1][r] * b.m[c][1] + a.m[2][r] * b.m[c][2];
    return out;
}

// The transpose times v: the inverse rotation of a rotation matrix.
RestoreVector RestoreMatTransposeVec(const RestoreMatrix& a, const RestoreVector& v)
{
    RestoreVector out;
    for (int c = 0; c < 3; ++c)
        out.v[c] = a.m[c][0] * v.v[0] + a.m[c][1] * v.v[1] + a.m[c][2] * v.v[2];
    return out;
}

// 1/s, or 0 for a component below 1e-9 in magnitude (as the float walks).
double RestoreReciprocal(double s)
{
    return std::fabs(s) < 1e-9 ? 0.0 : 1.0 / s;
}

// Undoes one level: position into its space, rotation relative to it (mirrored by its scale's
// signs), and the accumulated inverse rotation-and-scale.
void RestoreStep(const TransformTRS& trs, RestoreVector& p, RestoreQuaternion& q, RestoreMatrix& inverse)
{
    const RestoreVector t = ToRestoreVector(trs.t);
    const RestoreVector s = ToRestoreVector(trs.s);
    const RestoreQuaternion r = ToRestoreQuaternion(trs.q);
    const RestoreMatrix rotation = RestoreQuatToMatrix(r);
    RestoreVector d{{p.v[0] - t.v[0], p.v[1] - t.v[1], p.v[2] - t.v[2]}};
    d = RestoreMatTransposeVec(rotation, d);
    const double reciprocal[3] = {RestoreReciprocal(s.v[0]), RestoreReciprocal(s.v[1]), RestoreReciprocal(s.v[2])};
    for (int k = 0; k < 3; ++k)
        p.v[k] = d.v[k] * reciprocal[k];

    q = RestoreQuatMul(RestoreQuaternion{-r.x, -r.y, -r.z, r.w}, q);
    if (s.v[1] * s.v[2] < 0.0)
        q.x = -q.x;
    if (s.v[0] * s.v[2] < 0.0)
        q.y = -q.y;
    if (s.v[0] * s.v[1] < 0.0)
        q.z = -q.z;

    // inverse(level) = S^-1 R^T, applied after what the levels above undid.
    RestoreMatrix level;
    for (int c = 0; c < 3; ++c)
        for (int r2 = 0; r2 < 3; ++r2)
            level.m[c][r2] = rotation.m[r2][c] * reciprocal[r2];
    inverse = RestoreMatMul(level, inverse);
}

void RestoreParentChain(const TransformHierarchy& h, int32_t index, RestoreVector& p, RestoreQuaternion& q, RestoreMatrix& inverse)
{
    const int32_t parent = ParentOf(h, index);
    if (parent >= 0)
        RestoreParentChain(h, parent, p, q, inverse);
    RestoreStep(h.localTRS[index], p, q, inverse);
}

float4 ToFloat4Rounded(const RestoreVector& v)
{
    return Set(static_cast<float>(v.v[0]), static_cast<float>(v.v[1]), static_cast<float>(v.v[2]), 0.0f);
}
} // namespace

TransformWorldPose CaptureWorldPose(const TransformHierarchy& hierarchy, uint32_t index)
{
    return TransformWorldPose{CalculateGlobalPosition(hierarchy, index), ToQuaternion(CalculateGlobalRotation(hierarchy, index)),
        CalculateGlobalRotationAndScale(hierarchy, index)};
}

bool RestoreWorldPose(TransformHierarchy& h, int32_t index, const float4& position, const Quaternionf& rotation, const float3x3& worldRotationAndScale)
{
    RestoreVector p = ToRestoreVector(position);
    RestoreQuaternion q{rotation.x, rotation.y, rotation.z, rotation.w};
    RestoreMatrix inverse{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const int32_t parent = ParentOf(h, index);
    if (parent >= 0)
        RestoreParentChain(h, parent, p, q, inverse);

    TransformTRS& trs = h.localTRS[index];
    const float4 localPosition = ToFloat4Rounded(p);
    const bool positionChanged = DiffersXYZ(localPosition, trs.t);
    trs.t = localPosition;

    const double length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    float4 localRotation = Set(0.0f, 0.0f, 0.0f, 1.0f);
    if (length2 > 1e-30)
    {
        const double l = std::sqrt(length2);
        localRotation = NormalizeRotation(Set(static_cast<float>(q.x / l), static_cast<float>(q.y / l), static_cast<float>(q.z / l), static_cast<float>(q.w / l)));
    }
    const bool rotationChanged = DiffersXYZW(localRotation, trs.q);
    trs.q = localRotation;

    // The world rotation-and-scale in the parent's frame, stripped of the stored local rotation:
    // its diagonal is the local scale.
    RestoreQuaternion stored = ToRestoreQuaternion(localRotation);
    stored = RestoreQuaternion{-stored.x, -stored.y, -stored.z, stored.w};
    const RestoreMatrix w = RestoreMatMul(RestoreQuatToMatrix(stored), RestoreMatMul(inverse, ToRestoreMatrix(worldRotationAndScale)));
    const float4 scale = Set(static_cast<float>(w.m[0][0]), static_cast<float>(w.m[1][1]), static_cast<float>(w.m[2][2]), 0.0f);
    const bool scaleChanged = DiffersXYZ(scale, trs.s);
    trs.s = scale;

    if (positionChanged || rotationChanged)
    {
        const uint64_t systems = (positionChanged ? h.translationSystems : 0) | (rotationChanged ? h.rotationSystems : 0);
        Mark(h, index, systems | h.localChangeSystems);
        MarkDescendants(h, index, systems | (rotationChanged ? h.translationSystems : 0));
    }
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
