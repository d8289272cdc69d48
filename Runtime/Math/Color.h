// Colours: four float channels, and four byte channels (0 to 255).
#pragma once
#include <cstdint>

struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    constexpr bool operator==(const ColorRGBAf& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
    constexpr bool operator!=(const ColorRGBAf& c) const { return !(*this == c); }
};

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}

    constexpr bool operator==(const ColorRGBA32& c) const { return r == c.r && g == c.g && b == c.b && a == c.a; }
};

// Each channel clamped to 0..1 (NaN becomes 0), times 255, plus 0.5, truncated.
constexpr uint8_t ConvertToUnorm8(float value)
{
    return uint8_t((value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f)) * 255.0f + 0.5f);
}

constexpr ColorRGBA32 ConvertToColorRGBA32(const ColorRGBAf& color)
{
    return ColorRGBA32(ConvertToUnorm8(color.r), ConvertToUnorm8(color.g), ConvertToUnorm8(color.b), ConvertToUnorm8(color.a));
}

static_assert(sizeof(ColorRGBAf) == 16, "four floats");
static_assert(sizeof(ColorRGBA32) == 4, "four bytes");

