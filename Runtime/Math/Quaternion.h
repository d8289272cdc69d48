// Rotations as unit quaternions (x, y, z, w; w the scalar part) and their conversions.
#pragma once
#include <cstdint>
#include "Runtime/Math/Vector3.h"

class Matrix4x4f;
class Matrix3x3f;
enum RotationOrder : int32_t; // Runtime/Math/RotationOrder.h

struct Quaternionf
{
    float x, y, z, w;

    constexpr Quaternionf() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quaternionf(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }

    constexpr bool operator==(const Quaternionf& q) const { return x == q.x && y == q.y && z == q.z && w == q.w; }
    constexpr bool operator!=(const Quaternionf& q) const { return !(*this == q); }
    constexpr Quaternionf operator+(const Quaternionf& q) const { return Quaternionf(x + q.x, y + q.y, z + q.z, w + q.w); }
    constexpr Quaternionf operator-(const Quaternionf& q) const { return Quaternionf(x - q.x, y - q.y, z - q.z, w - q.w); }
    constexpr Quaternionf operator-() const { return Quaternionf(-x, -y, -z, -w); }
    constexpr Quaternionf operator*(float s) const { return Quaternionf(x * s, y * s, z * s, w * s); }

    // Hamilton product: this x q rotates by q first, then by this.
    constexpr Quaternionf operator*(const Quaternionf& q) const
    {
        return Quaternionf(
            w * q.x + x * q.w + y * q.z - z * q.y,
            w * q.y + y * q.w + z * q.x - x * q.z,
            w * q.z + z * q.w + x * q.y - y * q.x,
            w * q.w - x * q.x - y * q.y - z * q.z);
    }
};

inline constexpr float Dot(const Quaternionf& a, const Quaternionf& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
inline constexpr Quaternionf Conjugate(const Quaternionf& q) { return Quaternionf(-q.x, -q.y, -q.z, q.w); }
inline float Magnitude(const Quaternionf& q) { return std::sqrt(Dot(q, q)); }
inline Quaternionf Normalize(const Quaternionf& q) { return q * (1.0f / Magnitude(q)); }

// v rotated by the unit quaternion q (q v q*).
inline Vector3f RotateVectorByQuat(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

// Rotation part of q (not normalised first); column 3 and row 3 are (0, 0, 0, 1).
void QuaternionToMatrix(const Quaternionf& q, Matrix4x4f& out);
void QuaternionToMatrix3x3(const Quaternionf& q, Matrix3x3f& out);
// Unit quaternion of a rotation matrix; meaningless for anything else.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& q);
// Rotation with its z axis along forward and its y axis towards up; false, q untouched, when
// forward is shorter than 1e-5 or parallel to up.
bool LookRotationToQuaternion(const Vector3f& forward, const Vector3f& up, Quaternionf& q);
// out = (a x b) x c.
void QuaternionTripleProduct(const Quaternionf& a, const Quaternionf& b, const Quaternionf& c, Quaternionf& out);
// From a (t = 0) to b (t = 1) along the shorter arc.
Quaternionf SlerpQuaternion(const Quaternionf& a, const Quaternionf& b, float t);
// Quaternion of Euler angles (radians) for a rotation order 0-5.
Quaternionf EulerToQuaternion(const Vector3f& euler, RotationOrder order);
// Euler angles (radians) of q for a rotation order 0-5; at the singular pose the angle of the
// axis that acts first is 0 and the one that acts last takes the rest.
Vector3f QuaternionToEulerScalar(const Quaternionf& q, RotationOrder order);
