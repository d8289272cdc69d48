#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Math/ColorSpaceConversion.h"

namespace
{
// 5^2.2 and 2^2.2: the RGBM and doubled-range multipliers seen from a linear project.
constexpr float kRGBMLinearMultiplier = 34.493244f;
constexpr float kDoubledLinearMultiplier = 4.5947938f;
constexpr float kLinearExponent = 2.2f;

bool IsRGBMUsage(int32_t usage)
{
    return usage == 2 || usage == 5 || usage == 9;
}

bool IsDoubledRangeUsage(int32_t usage)
{
    return usage == 1 || usage == 7;
}

constexpr int32_t kNormalMapUsage = 4;
} // namespace

Vector4f GetTextureDecodeValues(int32_t usage, bool linear)
{
    if (IsRGBMUsage(usage))
        return linear ? Vector4f(kRGBMLinearMultiplier, kLinearExponent, 0.0f, 1.0f) : Vector4f(5.0f, 1.0f, 0.0f, 1.0f);
    if (IsDoubledRangeUsage(usage))
        return Vector4f(linear ? kDoubledLinearMultiplier : 2.0f, 1.0f, 0.0f, 0.0f);
    if (usage == kNormalMapUsage)
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

Vector4f GetTextureDecodeValuesWithIntensity(int32_t usage, bool linear, int32_t colorSpace, float intensity)
{
    const float multiplier = colorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    if (usage == 0)
        return Vector4f(multiplier, 1.0f, 0.0f, 0.0f);
    if (IsDoubledRangeUsage(usage))
    {
        const float doubled = 2.0f * intensity;
        return Vector4f(linear ? GammaToLinearSpace(doubled) : doubled, 1.0f, 0.0f, 0.0f);
    }
    if (IsRGBMUsage(usage))
        return linear ? Vector4f(GammaToLinearSpace(intensity) * kRGBMLinearMultiplier, kLinearExponent, 0.0f, 1.0f) : Vector4f(multiplier * 5.0f, 1.0f, 0.0f, 1.0f);
    if (usage == kNormalMapUsage)
        return Vector4f(2.0f, 1.0f, -1.0f, 0.0f);
    return Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
}

Vector4f ComputeLightmapDecodeValues(int32_t usage, int32_t colorSpace)
{
    return GetTextureDecodeValues(usage, colorSpace != 0);
}
