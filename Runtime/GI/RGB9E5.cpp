#include "Runtime/GI/RGB9E5.h"
#include <cmath>
#include <cstring>

namespace
{
constexpr float kMaxRGB9E5 = 65408.0f; // (2^9 - 1) / 2^9 x 2^16

float ClampRGB9E5(float value)
{
    // Written so that NaN fails the first test.
    if (!(value > 0.0f))
        return 0.0f;
    return value < kMaxRGB9E5 ? value : kMaxRGB9E5;
}
} // namespace

uint32_t EncodeRGB9E5(float red, float green, float blue)
{
    const float r = ClampRGB9E5(red), g = ClampRGB9E5(green), b = ClampRGB9E5(blue);
    const float largest = std::fmax(r, std::fmax(g, b));
    uint32_t bits;
    std::memcpy(&bits, &largest, sizeof(bits));
    int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127; // floor(log2) of a normal float
    if (exponent < -16)
        exponent = -16;
    // The scale is a power of two, so the divisions are exact and the rounding is the only step.
    double scale = std::ldexp(1.0, exponent - 8);
    if (std::floor(double(largest) / scale + 0.5) == 512.0)
    {
        scale *= 2.0;
        ++exponent;
    }
    const uint32_t mr = uint32_t(std::floor(double(r) / scale + 0.5));
    const uint32_t mg = uint32_t(std::floor(double(g) / scale + 0.5));
    const uint32_t mb = uint32_t(std::floor(double(b) / scale + 0.5));
    return mr | (mg << 9) | (mb << 18) | (uint32_t(exponent + 16) << 27);
}

ColorRGBAf DecodeRGB9E5(uint32_t value)
{
    const int32_t exponent = int32_t(value >> 27) - 24;
    return ColorRGBAf(std::ldexp(float(value & 0x1FF), exponent), std::ldexp(float((value >> 9) & 0x1FF), exponent),
        std::ldexp(float((value >> 18) & 0x1FF), exponent), 1.0f);
}
