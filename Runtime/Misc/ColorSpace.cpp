#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"

int GetActiveColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->GetColorSpace() : kUninitializedColorSpace;
}

namespace
{
uint8_t ToUnorm8(float value)
{
    // NaN becomes 0.
    const float clamped = value > 1.0f ? 1.0f : (value > 0.0f ? value : 0.0f);
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

ColorRGBA32 ConvertRendererColor(const ColorRGBAf& color, int colorSpace)
{
    const ColorRGBAf c = colorSpace == kLinearColorSpace ? GammaToLinearSpace(color) : color;
    return ColorRGBA32(ToUnorm8(c.r), ToUnorm8(c.g), ToUnorm8(c.b), ToUnorm8(c.a));
}
