#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Math/ColorUtility.h"

namespace
{
struct HtmlRow
{
    const char* text;
    bool parsed;
    ColorRGBA32 color;
};

const ColorRGBA32 kWhite(255, 255, 255, 255);
} // namespace

TEST(HtmlColor, NamesAndHexForms)
{
    const HtmlRow rows[] = {
        {"RED", true, ColorRGBA32(255, 0, 0, 255)},
        {"Red", true, ColorRGBA32(255, 0, 0, 255)},
        {"red", true, ColorRGBA32(255, 0, 0, 255)},
        {"red ", false, kWhite},
        {"transparent", true, ColorRGBA32(0, 0, 0, 0)},
        {"LightBlue", true, ColorRGBA32(173, 216, 230, 255)},
        {"aqua", true, ColorRGBA32(0, 255, 255, 255)},
        {"gray", false, kWhite},
        {"", false, kWhite},
        {"#f00", true, ColorRGBA32(255, 0, 0, 255)},
        {"#f008", true, ColorRGBA32(255, 0, 0, 136)},
        {"#ff00", true, ColorRGBA32(255, 255, 0, 0)},
        {"#FF000080", true, ColorRGBA32(255, 0, 0, 128)},
        {"#ff0000", true, ColorRGBA32(255, 0, 0, 255)},
        {"#0A1b2C", true, ColorRGBA32(10, 27, 44, 255)},
        {"#", false, kWhite},
        {"#ff", false, kWhite},
        {"#ffffff0", false, kWhite},
        {"#fg0", false, kWhite},
        {"#ff00ff00f", false, kWhite},
        {"#ff00ff00ff00", false, kWhite},
    };
    for (const HtmlRow& row : rows)
    {
        ColorRGBA32 color(1, 2, 3, 4);
        EXPECT_EQ(row.parsed, ParseHtmlColor(basic_string(row.text), color)) << row.text;
        EXPECT_TRUE(color == row.color) << row.text << ": " << int(color.r) << " " << int(color.g) << " " << int(color.b) << " " << int(color.a);
    }
}

TEST(HtmlColor, LengthIsCheckedBeforeTheDigits)
{
    // Ten characters fail before any digit is looked at, so a bad digit there changes nothing.
    ColorRGBA32 color;
    EXPECT_FALSE(ParseHtmlColor(basic_string("#zz00ff00f"), color));
    EXPECT_FALSE(ParseHtmlColor(basic_string("#ff00ff00f"), color));
}

TEST(HtmlColor, BorrowedTextIsReadToItsLength)
{
    // A borrowed view of "redish" three characters long is "red"; embedded terminators count.
    const char text[] = "redish";
    ColorRGBA32 color;
    EXPECT_TRUE(ParseHtmlColor(basic_string(core::kBorrowText, text, 3, MemLabelIdentifier::String), color));
    EXPECT_TRUE(color == ColorRGBA32(255, 0, 0, 255));
    EXPECT_FALSE(ParseHtmlColor(basic_string("red\0x", 5, MemLabelIdentifier::String), color));
    EXPECT_TRUE(ParseHtmlColor(basic_string(core::kBorrowText, "#ff00ff", 4, MemLabelIdentifier::String), color));
    EXPECT_TRUE(color == ColorRGBA32(255, 255, 0, 255)) << "#ff0";
}

TEST(ColorTemperature, TableOfTemperatures)
{
    const ColorRGBAf daylight = CorrelatedColorTemperatureToRGB(6500.0f);
    EXPECT_EQ(1.0f, daylight.r);
    EXPECT_NEAR(0.943f, daylight.g, 0.0005f);
    EXPECT_NEAR(0.983f, daylight.b, 0.0005f);
    EXPECT_EQ(1.0f, daylight.a);

    const struct
    {
        float kelvin, same;
    } clamps[] = {{500.0f, 1000.0f}, {-20.0f, 1000.0f}, {50000.0f, 40000.0f}, {1e9f, 40000.0f}};
    for (const auto& row : clamps)
        EXPECT_TRUE(CorrelatedColorTemperatureToRGB(row.kelvin) == CorrelatedColorTemperatureToRGB(row.same)) << row.kelvin;

    // Warm light has full red and little blue; hot light full blue; every channel in 0..1.
    const ColorRGBAf candle = CorrelatedColorTemperatureToRGB(1900.0f);
    EXPECT_EQ(1.0f, candle.r);
    EXPECT_LT(candle.b, 0.2f);
    EXPECT_EQ(1.0f, CorrelatedColorTemperatureToRGB(20000.0f).b);
    for (float k = 1000.0f; k <= 40000.0f; k += 250.0f)
    {
        const ColorRGBAf c = CorrelatedColorTemperatureToRGB(k);
        for (float v : {c.r, c.g, c.b})
        {
            EXPECT_GE(v, 0.0f) << k;
            EXPECT_LE(v, 1.0f) << k;
        }
    }

    // At exactly 6570 K green takes the hot formula (0.9517; the warm one gives 0.9496) and blue
    // the warm one.
    const ColorRGBAf edge = CorrelatedColorTemperatureToRGB(6570.0f);
    EXPECT_NEAR(0.9517f, edge.g, 0.0002f);
    EXPECT_LT(edge.b, 1.0f);
}
