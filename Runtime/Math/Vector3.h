// Three-component float vector (12 bytes, the serialized layout) and its helpers.
#pragma once
#include <cmath>

struct Vector3f
{
    float x, y, z;

    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float inX, float inY, float inZ) : x(inX), y(inY), z(inZ) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    float& operator[](int i) { return (&x)[i]; }
    const float& operator[](int i) const { return (&x)[i]; }

    constexpr Vector3f operator+(const Vector3f& v) const { return Vector3f(x + v.x, y + v.y, z + v.z); }
    constexpr Vector3f operator-(const Vector3f& v) const { return Vector3f(x - v.x, y - v.y, z - v.z); }
    constexpr Vector3f operator-() const { return Vector3f(-x, -y, -z); }
    constexpr Vector3f operator*(float s) const { return Vector3f(x * s, y * s, z * s); }
    constexpr Vector3f operator/(float s) const { return Vector3f(x / s, y / s, z / s); }
    Vector3f& operator+=(const Vector3f& v) { x += v.x; y += v.y; z += v.z; return *this; }
    Vector3f& operator-=(const Vector3f& v) { x -= v.x; y -= v.y; z -= v.z; return *this; }
    Vector3f& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }
    constexpr bool operator==(const Vector3f& v) const { return x == v.x && y == v.y && z == v.z; }
    constexpr bool operator!=(const Vector3f& v) const { return !(*this == v); }

    // Global constants; constant-initialised, so they hold their values before any code runs.
    static const Vector3f Zero;
    static const Vector3f One;
    static const Vector3f AxisX;
    static const Vector3f AxisY;
    static const Vector3f AxisZ;
    static const Vector3f Infinity;
};

inline constexpr Vector3f Vector3f::Zero(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::One(1.0f, 1.0f, 1.0f);
inline constexpr Vector3f Vector3f::AxisX(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::AxisY(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::AxisZ(0.0f, 0.0f, 1.0f);
inline constexpr Vector3f Vector3f::Infinity(__builtin_huge_valf(), __builtin_huge_valf(), __builtin_huge_valf());

inline constexpr Vector3f operator*(float s, const Vector3f& v) { return v * s; }
inline constexpr float Dot(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline constexpr Vector3f Cross(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline constexpr Vector3f Scale(const Vector3f& a, const Vector3f& b) { return Vector3f(a.x * b.x, a.y * b.y, a.z * b.z); }
inline constexpr float SqrMagnitude(const Vector3f& v) { return Dot(v, v); }
inline float Magnitude(const Vector3f& v) { return std::sqrt(Dot(v, v)); }
inline Vector3f Normalize(const Vector3f& v) { return v / Magnitude(v); }
inline Vector3f Abs(const Vector3f& v) { return Vector3f(std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)); }

// Unit vector of v found through its largest component, so that tiny and huge vectors normalise
// without underflow or overflow. Components with |c| <= epsilon count as 0; a zero vector gives
// (0, 1, 0). 1/|v| is returned as p / m (p = 0, m = 1 for a zero vector).
Vector3f NormalizeByLargestComponentParts(const Vector3f& v, float* p, float* m, float epsilon);
// The same, writing 1/|v| (0 for a zero vector).
Vector3f NormalizeByLargestComponent(const Vector3f& v, float* reciprocalLength, float epsilon);
