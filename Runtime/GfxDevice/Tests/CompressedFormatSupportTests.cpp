#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/CompressedFormatSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
class CompressedFormatSupport : public testing::Test
{
protected:
    void TearDown() override { GetGraphicsCaps().Shutdown(); }
    // Every graphics format samples (or none does).
    static void SampleEverything(bool sample)
    {
        for (uint32_t& usage : GetGraphicsCaps().formatUsages)
            usage = sample ? ~0u : 0u;
    }
    static void SetSampled(GraphicsFormat format, bool sample)
    {
        const uint32_t bit = 1u << kFormatUsageSample;
        GetGraphicsCaps().formatUsages[format] = sample ? (GetGraphicsCaps().formatUsages[format] | bit) : (GetGraphicsCaps().formatUsages[format] & ~bit);
    }
};
} // namespace

TEST_F(CompressedFormatSupport, OnlyTheListedFormatsCountAsCompressed)
{
    // With nothing sampled, exactly the compressed formats are unsupported.
    SampleEverything(false);
    for (int32_t format = -2; format < 70; ++format)
    {
        const bool listed = (format >= 10 && format <= 12) || (format >= 24 && format <= 34) || (format >= 41 && format <= 59) || format == 64 || format == 65;
        EXPECT_EQ(listed, IsCompressedFormatUnsupported(TextureFormat(format), false)) << format;
        EXPECT_EQ(listed, IsCompressedFormatUnsupported(TextureFormat(format), true)) << format;
    }
    EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat(1000), false)) << "an image-only format";
    EXPECT_FALSE(IsCompressedFormatUnsupported(TextureFormat(0x7FFFFFFF), true)) << "outside the table";
    SampleEverything(true);
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatRGBA32, false));
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatETC_RGB, false));
}

TEST_F(CompressedFormatSupport, TheCapsDecideForTheChosenColumn)
{
    SampleEverything(false);
    SetSampled(GetGraphicsFormat(kTexFormatETC_RGB, false), true);
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatETC_RGB, false)) << "accepted";
    SetSampled(GetGraphicsFormat(kTexFormatETC_RGB, false), false);
    EXPECT_TRUE(IsCompressedFormatUnsupported(kTexFormatETC_RGB, false)) << "rejected";

    // The sRGB column where the table has one, the linear column where it has none.
    SetSampled(kFormatRGBA_DXT5_SRGB, true);
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatDXT5, true));
    EXPECT_TRUE(IsCompressedFormatUnsupported(kTexFormatDXT5, false));
    ASSERT_EQ(kFormatNone, GetTextureFormatGraphicsFormats()[kTexFormatBC4].sRGB);
    SetSampled(kFormatR_BC4_UNorm, true);
    EXPECT_FALSE(IsCompressedFormatUnsupported(kTexFormatBC4, true));
}
