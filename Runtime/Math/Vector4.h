// Four-component float vector.
#pragma once

struct Vector4f
{
    float x, y, z, w;

    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float inX, float inY, float inZ, float inW) : x(inX), y(inY), z(inZ), w(inW) {}

    float* GetPtr() { return &x; }
    const float* GetPtr() const { return &x; }
    constexpr bool operator==(const Vector4f& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
};
