// Two-component float vector.
#pragma once

struct Vector2f
{
    float x, y;

    constexpr Vector2f() : x(0.0f), y(0.0f) {}
    constexpr Vector2f(float inX, float inY) : x(inX), y(inY) {}

    constexpr Vector2f operator+(const Vector2f& v) const { return Vector2f(x + v.x, y + v.y); }
    constexpr Vector2f operator-(const Vector2f& v) const { return Vector2f(x - v.x, y - v.y); }
    constexpr Vector2f operator*(float s) const { return Vector2f(x * s, y * s); }
    constexpr bool operator==(const Vector2f& v) const { return x == v.x && y == v.y; }
};
