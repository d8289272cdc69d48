// Independent double-precision references for the maths tests.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

namespace mathtest
{
constexpr double kPi = 3.14159265358979323846;
inline float Radians(double degrees) { return static_cast<float>(degrees * kPi / 180.0); }

// Row-major double 3x3: m[r][c].
struct Mat3d
{
    double m[3][3];
};

inline Mat3d Multiply(const Mat3d& a, const Mat3d& b)
{
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Rotation by angle (radians) about a unit axis (Rodrigues).
inline Mat3d AxisAngle(double ax, double ay, double az, double angle)
{
    const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
    Mat3d r{};
    r.m[0][0] = t * ax * ax + c;      r.m[0][1] = t * ax * ay - s * az; r.m[0][2] = t * ax * az + s * ay;
    r.m[1][0] = t * ax * ay + s * az; r.m[1][1] = t * ay * ay + c;      r.m[1][2] = t * ay * az - s * ax;
    r.m[2][0] = t * ax * az - s * ay; r.m[2][1] = t * ay * az + s * ax; r.m[2][2] = t * az * az + c;
    return r;
}

inline Mat3d RotX(double a) { return AxisAngle(1, 0, 0, a); }
inline Mat3d RotY(double a) { return AxisAngle(0, 1, 0, a); }
inline Mat3d RotZ(double a) { return AxisAngle(0, 0, 1, a); }

// Rotation matrix of Euler angles for an order named by the axes in the order they act.
inline Mat3d EulerMatrix(double x, double y, double z, int order)
{
    const Mat3d X = RotX(x), Y = RotY(y), Z = RotZ(z);
    switch (order)
    {
        case 0: return Multiply(Z, Multiply(Y, X)); // XYZ: x first
        case 1: return Multiply(Y, Multiply(Z, X)); // XZY
        case 2: return Multiply(X, Multiply(Z, Y)); // YZX
        case 3: return Multiply(Z, Multiply(X, Y)); // YXZ
        case 4: return Multiply(Y, Multiply(X, Z)); // ZXY
        default: return Multiply(X, Multiply(Y, Z)); // ZYX
    }
}

// Unit quaternion from axis and angle, in float.
inline Quaternionf AxisAngleQuaternion(double ax, double ay, double az, double angle)
{
    const double len = std::sqrt(ax * ax + ay * ay + az * az);
    const double s = std::sin(angle * 0.5) / len;
    return Quaternionf(static_cast<float>(ax * s), static_cast<float>(ay * s), static_cast<float>(az * s), static_cast<float>(std::cos(angle * 0.5)));
}

// Rotation matrix of a unit quaternion, element by element from the rotated axes (q v q*).
inline Mat3d QuaternionMatrix(const Quaternionf& q)
{
    Mat3d r{};
    const double x = q.x, y = q.y, z = q.z, w = q.w;
    // Columns are the images of the axes: v + 2w (u x v) + 2 u x (u x v).
    const double axes[3][3] = { { 1, 0, 0 }, { 0, 1, 0 }, { 0, 0, 1 } };
    for (int c = 0; c < 3; ++c)
    {
        const double vx = axes[c][0], vy = axes[c][1], vz = axes[c][2];
        const double tx = 2 * (y * vz - z * vy), ty = 2 * (z * vx - x * vz), tz = 2 * (x * vy - y * vx);
        r.m[0][c] = vx + w * tx + (y * tz - z * ty);
        r.m[1][c] = vy + w * ty + (z * tx - x * tz);
        r.m[2][c] = vz + w * tz + (x * ty - y * tx);
    }
    return r;
}

inline double MaxDifference(const Mat3d& a, const Mat3d& b)
{
    double d = 0.0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            d = std::fmax(d, std::fabs(a.m[i][j] - b.m[i][j]));
    return d;
}

inline Mat3d FromMatrix3x3(const Matrix3x3f& m)
{
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.Get(i, j);
    return r;
}

inline Mat3d UpperLeft(const Matrix4x4f& m)
{
    Mat3d r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m.Get(i, j);
    return r;
}

// Same rotation: q and -q are equal rotations.
inline double QuaternionDistance(const Quaternionf& a, const Quaternionf& b)
{
    const double plus = std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) + std::fabs(a.w - b.w);
    const double minus = std::fabs(a.x + b.x) + std::fabs(a.y + b.y) + std::fabs(a.z + b.z) + std::fabs(a.w + b.w);
    return std::fmin(plus, minus);
}

inline Matrix4x4f RandomMatrix(std::mt19937& rng, float lo = -2.0f, float hi = 2.0f)
{
    std::uniform_real_distribution<float> d(lo, hi);
    Matrix4x4f m;
    for (float& f : m.m_Data)
        f = d(rng);
    return m;
}

inline Quaternionf RandomRotation(std::mt19937& rng)
{
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    double x, y, z;
    do
    {
        x = d(rng);
        y = d(rng);
        z = d(rng);
    } while (x * x + y * y + z * z < 0.01);
    std::uniform_real_distribution<double> angle(-kPi, kPi);
    return AxisAngleQuaternion(x, y, z, angle(rng));
}

// Double reference product of column-major 4x4s.
inline void ReferenceMultiply(const Matrix4x4f& a, const Matrix4x4f& b, double out[16])
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            double s = 0.0;
            for (int k = 0; k < 4; ++k)
                s += static_cast<double>(a.Get(r, k)) * b.Get(k, c);
            out[r + 4 * c] = s;
        }
}
} // namespace mathtest
