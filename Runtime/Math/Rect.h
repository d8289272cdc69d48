// Axis-aligned rectangles: position of the minimum corner and size.
#pragma once
#include <cstdint>

template<typename T>
class RectT
{
public:
    T x, y, width, height;

    constexpr RectT() : x(0), y(0), width(0), height(0) {}
    constexpr RectT(T inX, T inY, T inWidth, T inHeight) : x(inX), y(inY), width(inWidth), height(inHeight) {}

    constexpr bool operator==(const RectT& r) const { return x == r.x && y == r.y && width == r.width && height == r.height; }
};

typedef RectT<float> Rectf;
typedef RectT<int32_t> RectInt;
