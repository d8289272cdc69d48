#include "Runtime/Math/ColorUtility.h"
#include <cmath>
#include <cstring>
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};

// Matched in this order.
const NamedColor kNamedColors[] = {
    {"red", ColorRGBA32(255, 0, 0, 255)},
    {"cyan", ColorRGBA32(0, 255, 255, 255)},
    {"blue", ColorRGBA32(0, 0, 255, 255)},
    {"darkblue", ColorRGBA32(0, 0, 160, 255)},
    {"lightblue", ColorRGBA32(173, 216, 230, 255)},
    {"purple", ColorRGBA32(128, 0, 128, 255)},
    {"yellow", ColorRGBA32(255, 255, 0, 255)},
    {"lime", ColorRGBA32(0, 255, 0, 255)},
    {"fuchsia", ColorRGBA32(255, 0, 255, 255)},
    {"white", ColorRGBA32(255, 255, 255, 255)},
    {"silver", ColorRGBA32(192, 192, 192, 255)},
    {"grey", ColorRGBA32(128, 128, 128, 255)},
    {"black", ColorRGBA32(0, 0, 0, 255)},
    {"orange", ColorRGBA32(255, 165, 0, 255)},
    {"brown", ColorRGBA32(165, 42, 42, 255)},
    {"maroon", ColorRGBA32(128, 0, 0, 255)},
    {"green", ColorRGBA32(0, 128, 0, 255)},
    {"olive", ColorRGBA32(128, 128, 0, 255)},
    {"navy", ColorRGBA32(0, 0, 128, 255)},
    {"teal", ColorRGBA32(0, 128, 128, 255)},
    {"aqua", ColorRGBA32(0, 255, 255, 255)},
    {"magenta", ColorRGBA32(255, 0, 255, 255)},
    {"transparent", ColorRGBA32(0, 0, 0, 0)},
};

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

float Saturate(float v) { return v < 0.0f ? 0.0f : (v < 1.0f ? v : 1.0f); }
} // namespace

bool ParseHtmlColor(const basic_string& text, ColorRGBA32& color)
{
    color = ColorRGBA32(255, 255, 255, 255);
    const char* chars = text.data();
    const size_t length = text.size();
    if (length == 0 || chars[0] != '#')
    {
        // The whole text against each name; the text need not be terminated.
        for (const NamedColor& named : kNamedColors)
        {
            if (std::strlen(named.name) == length && StrNICmp(chars, named.name, length) == 0)
            {
                color = named.color;
                return true;
            }
        }
        return false;
    }

    if (length > 9)
        return false;
    for (size_t i = 1; i < length; ++i)
    {
        if (!IsHexDigit(chars[i]))
            return false;
    }

    // The digits after '#', each written twice in the short forms.
    char digits[8];
    size_t digitCount;
    if (length == 7 || length == 9)
    {
        digitCount = length - 1;
        std::memcpy(digits, chars + 1, digitCount);
    }
    else if (length == 4 || length == 5)
    {
        digitCount = 2 * (length - 1);
        for (size_t i = 1; i < length; ++i)
            digits[2 * (i - 1)] = digits[2 * (i - 1) + 1] = chars[i];
    }
    else
        return false;

    uint8_t bytes[4] = {0, 0, 0, 255};
    HexStringToBytes(digits, digitCount / 2, bytes);
    color = ColorRGBA32(bytes[0], bytes[1], bytes[2], bytes[3]);
    return true;
}

ColorRGBAf CorrelatedColorTemperatureToRGB(float kelvin)
{
    const float t = kelvin < 1000.0f ? 1.0f : (kelvin < 40000.0f ? kelvin : 40000.0f) / 1000.0f;
    const float t2 = t * t;
    float red, green, blue;
    if (t < 6.57f)
    {
        red = 1.0f;
        green = Saturate((414.271f * t - 399.809f + 111.543f * t2) / (164.143f * t + 2779.24f + 84.7356f * t2));
    }
    else
    {
        red = Saturate((0.216422f * t + 1.35651f + 0.000633715f * t2) / (0.918711f * t - 3.24223f));
        green = Saturate((734.616f * t + 1370.38f + 0.689955f * t2) / (1699.87f * t - 4625.69f));
    }
    if (t > 6.57f)
        blue = 1.0f;
    else
        blue = Saturate((-523.53f * t + 348.963f + 183.62f * t2) / (-214.52f * t + 2848.82f + 78.8614f * t2));
    return ColorRGBAf(red, green, blue, 1.0f);
}
