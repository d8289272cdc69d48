// World values of the transforms in a hierarchy storage and the conversions back into local
// space, computed by walking the parent slots (nothing derived is cached), and the restoring of
// a world pose. Callers complete the hierarchy's job fence first. Positions and directions are
// four-float values of which x, y and z count; rotations are quaternions (x, y, z, w).
#pragma once
#include <cstdint>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/SimdMath.h"
#include "Runtime/Math/Vector3.h"

struct TransformHierarchy;
class Matrix4x4f;

// Between the stored four-float form and the component values (lane 3 of a vector is 0).
inline math::float4 ToFloat4(const Vector3f& v) { return math::Set(v.x, v.y, v.z, 0.0f); }
inline math::float4 ToFloat4(const Quaternionf& q) { return math::Set(q.x, q.y, q.z, q.w); }

inline Vector3f ToVector3(math::float4 v)
{
    alignas(16) float f[4];
    _mm_store_ps(f, v);
    return Vector3f(f[0], f[1], f[2]);
}

inline Quaternionf ToQuaternion(math::float4 q)
{
    alignas(16) float f[4];
    _mm_store_ps(f, q);
    return Quaternionf(f[0], f[1], f[2], f[3]);
}

// Exact comparisons of stored values (a NaN always differs): any of x, y, z; any lane.
inline bool DiffersXYZ(math::float4 a, math::float4 b) { return (_mm_movemask_ps(_mm_cmpneq_ps(a, b)) & 7) != 0; }
inline bool DiffersXYZW(math::float4 a, math::float4 b) { return _mm_movemask_ps(_mm_cmpneq_ps(a, b)) != 0; }

// q / |q|, or the identity when the squared length is at most 1e-30.
inline math::float4 NormalizeRotation(math::float4 q)
{
    const math::float4 length2 = math::Dot4(q, q);
    const math::float4 normalised = _mm_div_ps(q, _mm_sqrt_ps(length2));
    return math::Select(math::Set(0.0f, 0.0f, 0.0f, 1.0f), normalised, _mm_cmpgt_ps(length2, math::Splat(1e-30f)));
}

// World position of transform `index`: its translation through each ancestor's scale, rotation
// and translation, parent first. Lane 3 is 0.
math::float4 CalculateGlobalPosition(const TransformHierarchy& hierarchy, uint32_t index);
// World rotation: the ancestors' rotations applied on the left, each after mirroring the
// rotation below it by the signs of the ancestor's scale.
math::float4 CalculateGlobalRotation(const TransformHierarchy& hierarchy, uint32_t index);
// The local-to-world matrix without its translation (rotations and scales of every level).
math::float3x3 CalculateGlobalRotationAndScale(const TransformHierarchy& hierarchy, uint32_t index);
void CalculateLocalToWorldMatrix(const TransformHierarchy& hierarchy, uint32_t index, Matrix4x4f& out);
// The diagonal of the world rotation-and-scale matrix seen from the world rotation.
math::float4 CalculateLossyScale(const TransformHierarchy& hierarchy, uint32_t index);
// A point of the local space of `index` in world space (its own scale, rotation and translation
// first). Lane 3 is returned unchanged.
math::float4 LocalToWorldPoint(const TransformHierarchy& hierarchy, uint32_t index, const math::float4& point);
// A direction of the local space of `index` rotated to world space: its own rotation, then each
// ancestor's, after negating the components that the ancestor's scale mirrors. No magnitudes.
math::float4 LocalToWorldDirection(const TransformHierarchy& hierarchy, uint32_t index, const math::float4& direction);

// Replaces a world position by the same point in the local space of transform `index` (the space
// its children keep their positions in). A scale component below 1e-9 in magnitude maps to 0.
void WorldToLocalPosition(const TransformHierarchy& hierarchy, int32_t index, math::float4& position);
// Replaces a world rotation by the same rotation relative to transform `index`; mirroring scales
// mirror the result.
void WorldToLocalRotation(const TransformHierarchy& hierarchy, int32_t index, Quaternionf& rotation);
// Both conversions in one walk.
void WorldToLocalPositionAndRotation(const TransformHierarchy& hierarchy, int32_t index, math::float4& position, Quaternionf& rotation);

// Stores the local values that give transform `index` this world pose under its current
// parents (the world rotation-and-scale matrix, as CalculateGlobalRotationAndScale gives it,
// yields the local scale), marks the change systems of it and its descendants, recomputes its
// transform type, and returns true when position, rotation or scale changed.
struct TransformWorldPose
{
    math::float4 position;
    Quaternionf rotation;
    math::float3x3 rotationAndScale;
};
TransformWorldPose CaptureWorldPose(const TransformHierarchy& hierarchy, uint32_t index);
bool RestoreWorldPose(TransformHierarchy& hierarchy, int32_t index, const math::float4& position, const Quaternionf& rotation, const math::float3x3& worldRotationAndScale);

// A world direction in the space of transform `index`: the ancestors' and its own rotations are
// undone; with mirror set, negative scale components of the transform negate the direction
// (ancestors always mirror). No translation or scale magnitude; lane 3 is returned unchanged.
math::float4 WorldToLocalDirection(const TransformHierarchy& hierarchy, int32_t index, const math::float4& direction, int mirror);
