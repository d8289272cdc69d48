// The format tables: texture-format sizes and properties, the graphics-format descriptors, their
// sizes, names and fallback chains, checked against values written out here by hand (never read
// from the engine's tables).
#include <gtest/gtest.h>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsFormat.h"

namespace
{
struct SizeRow
{
    int32_t width, height;
    TextureFormat format;
    uint64_t bytes;
};
} // namespace

TEST(TextureFormatSize, ComputeTextureSizeFollowsEachSizeRule)
{
    const SizeRow rows[] = {
        {0, 4, kTexFormatRGBA32, 0},
        {4, -1, kTexFormatDXT1, 0},
        {1, 1, kTexFormatDXT1, 8},
        {5, 5, kTexFormatDXT5, 64},            // 2 x 2 blocks of 16
        {1, 1, kTexFormatPVRTC_RGB_2BPP, 32},  // raised to 16 x 8 at 2 bits
        {17, 8, kTexFormatPVRTC_RGB_2BPP, 48}, // width 17 -> 24, (8 + 3) / 4 = 2 rows
        {1, 1, kTexFormatPVRTC_RGB_4BPP, 32},
        {16, 16, kTexFormatASTC_RGBA_5X5, 256}, // 4 x 4 blocks
        {13, 1, kTexFormatASTC_RGB_12X12, 32},
        {2, 3, kTexFormatYUY2, 12},
        {3, 2, kTexFormatRGB24, 18},
        {5, 5, kTexFormatEAC_RG, 64},
        {7, 3, kTexFormatETC2_RGBA_Punchthrough, 16},
        // Crunched data and the ETC variants have no size of their own, nor do unassigned values.
        {1, 1, kTexFormatDXT1_Crunch, 0},
        {64, 64, kTexFormatDXT1_Crunch, 0},
        {4, 4, kTexFormatETC_RGB_Variant, 0},
        {256, 128, kTexFormatETC_RGB_Variant, 0},
        {4, 4, 37, 0},
        {4, 4, 500, 0},
        // Rows of a hostile header do not wrap.
        {0x7FFFFFFF, 0x7FFFFFFF, kTexFormatRGBAFloat, 0x7FFFFFFFull * 0x7FFFFFFFull * 16},
    };
    for (const SizeRow& row : rows)
        EXPECT_EQ(row.bytes, ComputeTextureSize(row.width, row.height, row.format)) << row.width << "x" << row.height << " format " << row.format;
}

TEST(TextureFormat, BytesPerPixelAnswersTheImageOnlyValues)
{
    EXPECT_EQ(1, GetBytesPerPixel(kTexFormatLuminance8));
    EXPECT_EQ(4, GetBytesPerPixel(kTexFormatABGR32));
    EXPECT_EQ(2, GetBytesPerPixel(kTexFormatARGB1555));
    EXPECT_EQ(40, GetRowBytesFromWidthAndFormat(10, kTexFormatABGR32));
    EXPECT_EQ(16, GetBytesPerPixel(kTexFormatARGBFloat));
    for (TextureFormat outside : {-1, 66, 999, 1003})
        EXPECT_EQ(0, GetBytesPerPixel(outside)) << outside;
    EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(-3, kTexFormatRGBA32));
    EXPECT_EQ(0, GetRowBytesFromWidthAndFormat(0x40000000, kTexFormatRGBAFloat)) << "a row past 2^31 bytes";
}

// C compressed, V valid for 2D textures, A alpha, block side, minimum side, for 0 to 65.
TEST(TextureFormat, EveryFormatsPropertiesMatchTheFormatTable)
{
    struct Row
    {
        bool c, v, a;
        int32_t block, minimum;
    };
    const Row no = {false, false, false, 1, 1};
    const Row rows[kTexFormatCount] = {
        no,                                 // 0
        {false, true, true, 1, 1},          // 1 Alpha8
        {false, true, true, 1, 1},          // 2 ARGB4444
        {false, true, false, 1, 1},         // 3 RGB24
        {false, true, true, 1, 1},          // 4 RGBA32
        {false, true, true, 1, 1},          // 5 ARGB32
        {false, true, true, 1, 1},          // 6 ARGBFloat
        {false, true, false, 1, 1},         // 7 RGB565
        {false, true, false, 1, 1},         // 8 BGR24
        {false, true, false, 1, 1},         // 9 R16
        {true, true, false, 4, 4},          // 10 DXT1
        {true, true, true, 4, 4},           // 11 DXT3
        {true, true, true, 4, 4},           // 12 DXT5
        {false, true, true, 1, 1},          // 13 RGBA4444
        {false, true, true, 1, 1},          // 14 BGRA32
        {false, true, false, 1, 1},         // 15 RHalf
        {false, true, false, 1, 1},         // 16 RGHalf
        {false, true, true, 1, 1},          // 17 RGBAHalf
        {false, true, false, 1, 1},         // 18 RFloat
        {false, true, false, 1, 1},         // 19 RGFloat
        {false, true, true, 1, 1},          // 20 RGBAFloat
        {false, true, false, 1, 1},         // 21 YUY2
        {false, true, false, 1, 1},         // 22 RGB9E5Float
        {false, true, false, 1, 1},         // 23 RGBFloat
        {true, true, false, 4, 4},          // 24 BC6H
        {true, true, true, 4, 4},           // 25 BC7
        {true, true, false, 4, 4},          // 26 BC4
        {true, true, false, 4, 4},          // 27 BC5
        {true, true, false, 4, 4},          // 28 DXT1_Crunch
        {true, true, true, 4, 4},           // 29 DXT5_Crunch
        {true, true, false, 1, 16},         // 30 PVRTC_RGB_2BPP
        {true, true, true, 1, 16},          // 31 PVRTC_RGBA_2BPP
        {true, true, false, 1, 8},          // 32 PVRTC_RGB_4BPP
        {true, true, true, 1, 8},           // 33 PVRTC_RGBA_4BPP
        {true, true, false, 4, 4},          // 34 ETC_RGB
        no, no, no, no, no, no,             // 35-40
        {true, true, false, 4, 4},          // 41 EAC_R
        {true, true, false, 4, 4},          // 42 EAC_R_Signed
        {true, true, false, 4, 4},          // 43 EAC_RG
        {true, true, false, 4, 4},          // 44 EAC_RG_Signed
        {true, true, false, 4, 4},          // 45 ETC2_RGB
        {true, true, true, 4, 4},           // 46 ETC2_RGBA_Punchthrough
        {true, true, true, 4, 4},           // 47 ETC2_RGBA
        {true, true, false, 1, 1}, {true, true, false, 1, 1}, {true, true, false, 1, 1}, // 48-50 ASTC RGB
        {true, true, false, 1, 1}, {true, true, false, 1, 1}, {true, true, false, 1, 1}, // 51-53
        {true, true, true, 1, 1}, {true, true, true, 1, 1}, {true, true, true, 1, 1},    // 54-56 ASTC RGBA
        {true, true, true, 1, 1}, {true, true, true, 1, 1}, {true, true, true, 1, 1},    // 57-59
        no,                                 // 60 ETC_RGB_Variant
        no,                                 // 61 ETC_RGBA_Variant
        {false, true, false, 1, 1},         // 62 RG16
        {false, true, false, 1, 1},         // 63 R8
        {true, true, false, 4, 4},          // 64 ETC_RGB_Crunch
        {true, true, true, 4, 4},           // 65 ETC2_RGBA_Crunch
    };
    for (TextureFormat format = 0; format < kTexFormatCount; ++format)
    {
        const Row& row = rows[format];
        EXPECT_EQ(row.c, IsCompressedTextureFormat(format)) << format;
        EXPECT_EQ(row.v, IsValidTextureFormat(format)) << format;
        EXPECT_EQ(row.a, HasAlphaTextureFormat(format)) << format;
        EXPECT_EQ(row.block, GetTextureFormatBlockSize(format)) << format;
        EXPECT_EQ(row.minimum, GetTextureFormatMinimumSize(format)) << format;
    }
    // Values from files and scripts outside the table answer as format 0.
    for (TextureFormat outside : {-7, 66, 1000, 0x7FFFFFFF})
    {
        EXPECT_FALSE(IsCompressedTextureFormat(outside) || IsValidTextureFormat(outside) || HasAlphaTextureFormat(outside)) << outside;
        EXPECT_EQ(1, GetTextureFormatBlockSize(outside));
        EXPECT_EQ(1, GetTextureFormatMinimumSize(outside));
    }
}

TEST(TextureFormat, TheETCVariantsMapToCompressedFormatsWithoutCountingAsCompressed)
{
    EXPECT_FALSE(IsCompressedTextureFormat(kTexFormatETC_RGB_Variant));
    EXPECT_TRUE(IsCompressedGraphicsFormat(GetGraphicsFormat(kTexFormatETC_RGB_Variant, false)));
    EXPECT_FALSE(IsCompressedTextureFormat(kTexFormatETC_RGBA_Variant));
    EXPECT_TRUE(IsCompressedGraphicsFormat(GetGraphicsFormat(kTexFormatETC_RGBA_Variant, false)));
}

TEST(TextureFormat, CrunchedFormatsUnpackIntoTheirBlockFormats)
{
    const TextureFormat pairs[][2] = {
        {kTexFormatDXT1_Crunch, kTexFormatDXT1},
        {kTexFormatDXT5_Crunch, kTexFormatDXT5},
        {kTexFormatETC_RGB_Crunch, kTexFormatETC_RGB},
        {kTexFormatETC2_RGBA_Crunch, kTexFormatETC2_RGBA},
        {kTexFormatDXT1, kTexFormatDXT1},
        {kTexFormatRGBA32, kTexFormatRGBA32},
    };
    for (const auto& pair : pairs)
        EXPECT_EQ(pair[1], GetCrunchBaseFormat(pair[0])) << pair[0];
}

TEST(TextureFormat, FloatAndHalfPredicates)
{
    for (TextureFormat format = -1; format <= kTexFormatCount; ++format)
    {
        const bool half = format == 15 || format == 16 || format == 17;
        const bool isFloat = format == 6 || format == 18 || format == 19 || format == 20 || format == 23;
        const bool floatOrHalf = format == 6 || (format >= 15 && format <= 20) || format == 22 || format == 23 || format == 24;
        EXPECT_EQ(half, IsHalfTextureFormat(format)) << format;
        EXPECT_EQ(isFloat, IsFloatTextureFormat(format)) << format;
        EXPECT_EQ(floatOrHalf, IsFloatOrHalfTextureFormat(format)) << format;
    }
}

TEST(TextureFormat, ReadPixelsFormatsTakeRGB565OnTheMobileRenderers)
{
    EXPECT_TRUE(IsReadPixelsTextureFormat(kTexFormatRGB565, kGfxRendererOpenGLES3x));
    EXPECT_TRUE(IsReadPixelsTextureFormat(kTexFormatRGB565, kGfxRendererOpenGLES20));
    EXPECT_TRUE(IsReadPixelsTextureFormat(kTexFormatRGB565, kGfxRendererMetal));
    EXPECT_FALSE(IsReadPixelsTextureFormat(kTexFormatRGB565, 2));
    EXPECT_FALSE(IsReadPixelsTextureFormat(kTexFormatRGB565, kGfxRendererOpenGLES30));
    for (TextureFormat format : {3, 4, 5, 6, 9, 17, 20, 62})
        EXPECT_TRUE(IsReadPixelsTextureFormat(format, 2)) << format;
    for (TextureFormat format : {0, 1, 10, 14, 63, 1000})
        EXPECT_FALSE(IsReadPixelsTextureFormat(format, kGfxRendererOpenGLES3x)) << format;
}

TEST(TextureFormat, RenderTextureFormatKinds)
{
    for (RenderTextureFormat format = -1; format <= kRTFormatCount; ++format)
    {
        const bool hdr = format == 2 || (format >= 11 && format <= 15) || format == 22;
        EXPECT_EQ(hdr, IsHDRRenderTextureFormat(format)) << format;
        EXPECT_EQ(format == 1 || format == 3, IsDepthRenderTextureFormat(format)) << format;
    }
    EXPECT_FALSE(IsHDRRenderTextureFormat(kRTFormatDefaultHDR)) << "resolved to a device format first";
}

TEST(TextureFormat, SampleCountTable)
{
    EXPECT_EQ(0, GetSampleCountIndex(3));
    EXPECT_EQ(0, GetSampleCountIndex(1));
    EXPECT_EQ(1, GetSampleCountIndex(2));
    EXPECT_EQ(2, GetSampleCountIndex(4));
    EXPECT_EQ(3, GetSampleCountIndex(8));
    const int32_t expected[4][2] = {{3, 1}, {9, 2}, {10, 4}, {11, 8}};
    for (int32_t i = 0; i < 4; ++i)
    {
        ASSERT_NE(nullptr, GetSampleCountUsage(i));
        EXPECT_EQ(expected[i][0], GetSampleCountUsage(i)->usage);
        EXPECT_EQ(expected[i][1], GetSampleCountUsage(i)->samples);
    }
    EXPECT_EQ(nullptr, GetSampleCountUsage(4));
    EXPECT_EQ(nullptr, GetSampleCountUsage(-1));
    EXPECT_EQ(16, GetImageAllocationTail());
}

TEST(GraphicsFormat, MipSizesGoByBlocksOrBitRate)
{
    struct Row
    {
        int32_t width, height;
        GraphicsFormat format;
        uint64_t bytes;
    };
    const Row rows[] = {
        {5, 5, kFormatRGB_ETC_UNorm, 13},        // (4 x 5 x 5 + 7) / 8, not 4 blocks of 8
        {1, 1, kFormatRGB_PVRTC_2BPP_UNorm, 64}, // raised to 16 x 16 at 2 bits
        {1, 1, kFormatRGB_PVRTC_4BPP_UNorm, 32}, // 8 x 8 at 4 bits
        {5, 5, kFormatRGBA_DXT5_UNorm, 64},
        {3, 3, kFormatRGBA8_UNorm, 36},
        {5, 5, kFormatRGBA_ASTC4X4_UNorm, 64},
        {1, 1, kFormatRGBA_ASTC12X12_UNorm, 16},
        {4, 2, kFormatYUV, 16},
        {0, 5, kFormatRGBA8_UNorm, 0},
        {5, -5, kFormatRGBA_DXT5_UNorm, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.bytes, ComputeGraphicsFormatMipSize(row.width, row.height, row.format)) << row.width << "x" << row.height << " " << row.format;
    EXPECT_EQ(36u * 4, ComputeGraphicsFormatImageSize(3, 3, 4, kFormatRGBA8_UNorm));
    EXPECT_EQ(0u, ComputeGraphicsFormatImageSize(3, 3, 0, kFormatRGBA8_UNorm));
    EXPECT_EQ(16u, GetGraphicsFormatMinimumSize(kFormatRGB_PVRTC_2BPP_SRGB));
    EXPECT_EQ(4u, GetGraphicsFormatMinimumSize(kFormatR_EAC_UNorm));
    EXPECT_EQ(1u, GetGraphicsFormatMinimumSize(kFormatRGBA_ASTC12X12_UNorm));
    EXPECT_EQ(1u, GetGraphicsFormatMinimumSize(kFormatRGBA_DXT1_UNorm));
    EXPECT_EQ(40u, GetGraphicsFormatRowBytes(10, kFormatRGBA8_UNorm));
    EXPECT_EQ(16u, GetGraphicsFormatRowBytes(8, kFormatRGBA_DXT1_UNorm));
    EXPECT_EQ(0u, GetGraphicsFormatRowBytes(-8, kFormatRGBA8_UNorm));
    EXPECT_EQ(0u, GetGraphicsFormatRowBytes(8, kFormatNone));
}

TEST(GraphicsFormat, TextureAndRenderTextureEquivalents)
{
    EXPECT_EQ(kFormatB5G6R5_UNorm, GetGraphicsFormat(kTexFormatRGB565, true)) << "no sRGB form: the linear one";
    EXPECT_EQ(kFormatRGB_ETC2_SRGB, GetGraphicsFormat(kTexFormatETC_RGB, true));
    EXPECT_EQ(kFormatRGBA8_SRGB, GetGraphicsFormat(kTexFormatRGBA32, true));
    EXPECT_EQ(kFormatNone, GetGraphicsFormat(-1, false));
    EXPECT_EQ(kRTFormatCount, GetRenderTextureFormatFromGraphicsFormat(kFormatRGB8_UNorm));
    EXPECT_EQ(kRTFormatShadowmap, GetRenderTextureFormatFromGraphicsFormat(kFormatAutoShadow));
    EXPECT_FALSE(IsHalfGraphicsFormat(kFormatRGB9E5_UFloat)) << "4 bytes over 3 components";
    EXPECT_TRUE(IsHalfGraphicsFormat(kFormatRGBA16_SFloat));
    EXPECT_TRUE(IsFloat32GraphicsFormat(kFormatRG32_SFloat));
    EXPECT_FALSE(IsFloat32GraphicsFormat(kFormatRGBA32_SInt));
    EXPECT_TRUE(IsIntegerGraphicsFormat(kFormatRGBA32_SInt));
    EXPECT_TRUE(IsStencilGraphicsFormat(kFormatD24_UNorm_S8_UInt));
    EXPECT_FALSE(IsStencilGraphicsFormat(kFormatD24_UNorm));
    EXPECT_EQ(2u, GetGraphicsFormatColorComponents(kFormatD24_UNorm_S8_UInt));
    EXPECT_EQ(1u, GetGraphicsFormatAlphaComponents(kFormatA16_UNorm));
    EXPECT_EQ(32u, GetGraphicsFormatBlockSize(kFormatRGBA_PVRTC_2BPP_UNorm));
    for (GraphicsFormat format = kFormatNone; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ(format >= kFormatRGBA4_UNorm && format <= kFormatA1RGB5_UNorm, IsPackedColor16GraphicsFormat(format)) << format;
}

TEST(GraphicsFormat, FallbackChainsEndWithinTheTable)
{
    EXPECT_EQ(kFormatRGBA8_SRGB, GetGraphicsFormatFallback(kFormatR8_SRGB));
    EXPECT_EQ(kFormatNone, GetGraphicsFormatFallback(kFormatRGBA8_SRGB));
    EXPECT_EQ(kFormatA8_UNorm, GetGraphicsFormatFallback(kFormatA16_UNorm));
    EXPECT_EQ(kFormatRGBA8_UNorm, GetGraphicsFormatFallback(kFormatA8_UNorm));
    EXPECT_EQ(kFormatNone, GetGraphicsFormatFallback(kFormatRGBA8_UNorm));
    for (GraphicsFormat start = kFormatNone; start < kGraphicsFormatCount; ++start)
    {
        GraphicsFormat format = start;
        int steps = 0;
        while (format != kFormatNone && steps <= kGraphicsFormatCount)
        {
            format = GetGraphicsFormatFallback(format);
            ++steps;
        }
        EXPECT_EQ(kFormatNone, format) << "the chain of " << start << " loops";
    }
}

TEST(GraphicsFormat, DisplayNamesVerbatim)
{
    const std::pair<GraphicsFormat, const char*> rows[] = {
        {kFormatRGBA8_UNorm, "RGBA8 UNorm"},
        {kFormatA8_UNorm, "Alpha8 UNorm"},
        {kFormatRGBA_DXT5_SRGB, "RGBA Compressed DXT5 sRGB"},
        {kFormatRGB_ETC_UNorm, "RGB Compressed ETC UNorm"},
        {kFormatRGB9E5_UFloat, "RGB9E5 UFloat"},
        {kFormatD24_UNorm_S8_UInt, "D24 UNorm S8 UInt"},
        {kFormatAutoDepth, "RGBA4"},
        {kFormatB5G6R5_UNorm, "B5G6B5 UNorm"},
        {kFormatL8_UNorm, "Luminance8 UNorm"},
        {kFormatYUV, "YUV"},
        {kFormatAutoVideo, "YUV"},
        {kFormatNone, "None"},
        {kFormatRGB_A1_ETC2_SRGB, "RGBA Compressed ETC2 punchthrough sRGB"},
        {kFormatRGBA32_SFloat, "RGBA32 SFloat"},
    };
    for (const auto& row : rows)
        EXPECT_STREQ(row.second, GetGraphicsFormatName(row.first)) << row.first;
    for (GraphicsFormat outside : {-1, 147, 0x40000000})
        EXPECT_STREQ("None", GetGraphicsFormatName(outside));
}

// Values outside the table, as scripts and files may hand them in, read the None descriptor.
TEST(GraphicsFormat, ValuesOutsideTheTableReadAsNone)
{
    for (GraphicsFormat outside : {-1, 147, 1000, -0x7FFFFFFF})
    {
        EXPECT_EQ(&GetGraphicsFormatDesc(kFormatNone), &GetGraphicsFormatDesc(outside)) << outside;
        EXPECT_FALSE(IsSRGBGraphicsFormat(outside));
        EXPECT_FALSE(IsHalfGraphicsFormat(outside));
        EXPECT_FALSE(IsPackedColor16GraphicsFormat(outside));
        EXPECT_EQ(0u, ComputeGraphicsFormatMipSize(4, 4, outside));
        EXPECT_EQ(kRTFormatCount, GetRenderTextureFormatFromGraphicsFormat(outside));
    }
}

namespace
{
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::stringstream stream(text);
    std::string part;
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

std::string ChannelLetters(const GraphicsFormatDesc& desc)
{
    std::string letters;
    for (uint32_t channel : desc.channels)
        letters += "RGBA01"[channel < 6 ? channel : 4];
    return letters;
}
} // namespace

// The descriptor table against a second transcription of it, made by format families: every
// display name, both equivalents and the fallback of every row, and a few rows in full.
TEST(GraphicsFormat, TableMatchesTheFamilyTranscription)
{
    const char* const kNames =
        "None;R8 sRGB;RG8 sRGB;RGB8 sRGB;RGBA8 sRGB;R8 UNorm;RG8 UNorm;RGB8 UNorm;RGBA8 UNorm;R8 SNorm;RG8 SNorm;RGB8 SNorm;RGBA8 SNorm;"
        "R8 UInt;RG8 UInt;RGB8 UInt;RGBA8 UInt;R8 SInt;RG8 SInt;RGB8 SInt;RGBA8 SInt;R16 UNorm;RG16 UNorm;RGB16 UNorm;RGBA16 UNorm;"
        "R16 SNorm;RG16 SNorm;RGB16 SNorm;RGBA16 SNorm;R16 UInt;RG16 UInt;RGB16 UInt;RGBA16 UInt;R16 SInt;RG16 SInt;RGB16 SInt;"
        "RGBA16 SInt;R32 UInt;RG32 UInt;RGB32 UInt;RGBA32 UInt;R32 SInt;RG32 SInt;RGB32 SInt;RGBA32 SInt;R16 SFloat;RG16 SFloat;"
        "RGB16 SFloat;RGBA16 SFloat;R32 SFloat;RG32 SFloat;RGB32 SFloat;RGBA32 SFloat;Luminance8 UNorm;Alpha8 UNorm;Alpha16 UNorm;"
        "BGR8 sRGB;BGRA8 sRGB;BGR8 UNorm;BGRA8 UNorm;BGR8 SNorm;BGRA8 SNorm;BGR8 UInt;BGRA8 UInt;BGR8 SInt;BGRA8 SInt;RGBA4 UNorm;"
        "BGRA4 UNorm;R5G6B5 UNorm;B5G6B5 UNorm;RGB5A1 UNorm;BGR5A1 UNorm;A1RGB5 UNorm;RGB9E5 UFloat;RG11B10 UFloat;RGB10A2 UNorm;"
        "RGB10A2 UInt;RGB10A2 SInt;BGR10A2 UNorm;BGR10A2 UInt;BGR10A2 SInt;BGR10A2XR sRGB;BGR10A2XR UNorm;BGR10XR sRGB;"
        "BGR10XR UNorm;BGRA10XR sRGB;BGRA10XR UNorm;ARGB8 sRGB;ARGB8 UNorm;ARGB32 SFloat;D16 UNorm;D24 UNorm;D24 UNorm S8 UInt;"
        "D32 SFloat;D32 SFloat S8 UInt;S8 UInt;RGB Compressed DXT1 sRGB;RGB Compressed DXT1 UNorm;RGBA Compressed DXT3 sRGB;"
        "RGBA Compressed DXT3 UNorm;RGBA Compressed DXT5 sRGB;RGBA Compressed DXT5 UNorm;R Compressed BC4 UNorm;"
        "R Compressed BC4 SNorm;RG Compressed BC5 UNorm;RG Compressed BC5 SNorm;RGB Compressed BC6H UFloat;"
        "RGB Compressed BC6H SFloat;RGBA Compressed BC7 sRGB;RGBA Compressed BC7 UNorm;RGB Compressed PVRTC 2BPP sRGB;"
        "RGB Compressed PVRTC 2BPP UNorm;RGB Compressed PVRTC 4BPP sRGB;RGB Compressed PVRTC 4BPP UNorm;"
        "RGBA Compressed PVRTC 2BPP sRGB;RGBA Compressed PVRTC 2BPP UNorm;RGBA Compressed PVRTC 4BPP sRGB;"
        "RGBA Compressed PVRTC 4BPP UNorm;RGB Compressed ETC UNorm;RGB Compressed ETC2 sRGB;RGB Compressed ETC2 UNorm;"
        "RGBA Compressed ETC2 punchthrough sRGB;RGBA Compressed ETC2 punchthrough UNorm;RGBA Compressed ETC2 sRGB;"
        "RGBA Compressed ETC2 UNorm;R Compressed EAC UNorm;R Compressed EAC SNorm;RG Compressed EAC UNorm;"
        "RG Compressed EAC SNorm;RGBA Compressed ASTC4X4 sRGB;RGBA Compressed ASTC4X4 UNorm;RGBA Compressed ASTC5X5 sRGB;"
        "RGBA Compressed ASTC5X5 UNorm;RGBA Compressed ASTC6X6 sRGB;RGBA Compressed ASTC6X6 UNorm;RGBA Compressed ASTC8X8 sRGB;"
        "RGBA Compressed ASTC8X8 UNorm;RGBA Compressed ASTC10X10 sRGB;RGBA Compressed ASTC10X10 UNorm;"
        "RGBA Compressed ASTC12X12 sRGB;RGBA Compressed ASTC12X12 UNorm;YUV;RGBA4 UNorm;RGBA4 UNorm;RGBA4;RGBA4;YUV";
    const std::vector<std::string> names = Split(kNames, ';');
    ASSERT_EQ(size_t(kGraphicsFormatCount), names.size());
    for (GraphicsFormat format = kFormatNone; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ(names[size_t(format)], GetGraphicsFormatName(format)) << format;

    // format:texture format, every other row 0; format:render-texture format, every other 29.
    const char* const kTextureEquivalents =
        "1:63 2:62 3:3 4:4 5:63 6:62 7:3 8:4 21:9 45:15 46:16 48:17 49:18 50:19 51:23 52:20 54:1 56:8 57:14 58:8 59:14 66:13 67:2 "
        "69:7 73:22 87:5 88:5 89:6 96:10 97:10 98:11 99:11 100:12 101:12 102:26 104:27 106:24 108:25 109:25 110:30 111:30 112:32 "
        "113:32 114:31 115:31 116:33 117:33 118:34 119:45 120:45 121:46 122:46 123:47 124:47 125:41 126:42 127:43 128:44 129:48 "
        "130:48 131:49 132:49 133:50 134:50 135:51 136:51 137:52 138:52 139:53 140:53 141:21 142:13 143:13 144:13 145:13";
    const char* const kRenderEquivalents =
        "1:16 2:25 4:0 5:16 6:25 8:0 21:28 22:23 24:10 32:24 41:19 42:18 44:17 45:15 46:13 48:2 49:14 50:12 52:11 57:20 59:20 "
        "67:5 69:4 71:6 74:22 75:8 78:8 84:27 86:26 142:7 143:9 144:1 145:3 146:21";
    std::vector<int32_t> texture(kGraphicsFormatCount, 0), render(kGraphicsFormatCount, kRTFormatCount);
    for (const std::string& pair : Split(kTextureEquivalents, ' '))
        texture[size_t(std::stoi(pair))] = std::stoi(pair.substr(pair.find(':') + 1));
    for (const std::string& pair : Split(kRenderEquivalents, ' '))
        render[size_t(std::stoi(pair))] = std::stoi(pair.substr(pair.find(':') + 1));
    for (GraphicsFormat format = kFormatNone; format < kGraphicsFormatCount; ++format)
    {
        EXPECT_EQ(texture[size_t(format)], GetTextureFormatFromGraphicsFormat(format)) << format;
        EXPECT_EQ(render[size_t(format)], GetRenderTextureFormatFromGraphicsFormat(format)) << format;
    }

    // The fallbacks by family: 1-52 to their group's RGBA member (the 32-bit integer groups
    // none, RGBA16 SFloat to RGBA32 SFloat), then as listed; the block-compressed sRGB rows to 4,
    // UNorm rows to 8 unless listed.
    std::vector<GraphicsFormat> fallback(kGraphicsFormatCount, kFormatNone);
    for (GraphicsFormat format = 1; format <= 52; ++format)
        if ((format - 1) % 4 != 3 && (format < 37 || format > 44))
            fallback[size_t(format)] = format - (format - 1) % 4 + 3;
    fallback[48] = 52;
    const char* const kListedFallbacks =
        "53:8 54:8 55:54 56:3 57:4 58:7 59:8 60:11 61:12 62:15 63:16 64:19 65:20 66:8 67:66 68:7 69:68 70:8 71:70 72:71 73:47 74:47 "
        "78:75 79:76 80:77 87:4 88:8 89:52 102:8 103:12 104:8 105:12 106:48 107:48 118:8 125:5 127:6 128:10 142:66 143:66 144:66 145:66";
    for (GraphicsFormat format = 96; format <= 140; ++format)
        fallback[size_t(format)] = IsSRGBGraphicsFormat(format) ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
    for (const std::string& pair : Split(kListedFallbacks, ' '))
        fallback[size_t(std::stoi(pair))] = std::stoi(pair.substr(pair.find(':') + 1));
    // R_EAC_SNorm: the family transcription gives RG8_SNorm (10); the table keeps R8_SNorm (9),
    // the single-channel form, as R_EAC_UNorm falls back to R8_UNorm.
    fallback[kFormatR_EAC_SNorm] = kFormatR8_SNorm;
    for (GraphicsFormat format = kFormatNone; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ(fallback[size_t(format)], GetGraphicsFormatFallback(format)) << format;

    // The rows given in full: block bytes, block width x height x depth, channels, components,
    // block name, flags.
    struct Row
    {
        GraphicsFormat format;
        uint32_t bytes, width, height, depth;
        const char* channels;
        uint32_t color, alpha;
        const char* name;
        uint32_t flags;
    };
    const Row rows[] = {
        {0, 0, 0, 0, 0, "0001", 0, 0, "None", 0x0},
        {1, 1, 1, 1, 1, "R001", 1, 0, "", 0x1C},
        {4, 4, 1, 1, 1, "RGBA", 3, 1, "", 0x101C},
        {8, 4, 1, 1, 1, "RGBA", 3, 1, "", 0x1018},
        {48, 8, 1, 1, 1, "RGBA", 3, 1, "", 0x10A0},
        {54, 1, 1, 1, 1, "000R", 0, 1, "", 0x18},
        {57, 4, 1, 1, 1, "BGRA", 3, 1, "", 0x101C},
        {68, 2, 1, 1, 1, "RGB1", 3, 0, "R5G6B5", 0x101A},
        {74, 4, 1, 1, 1, "RGB1", 3, 0, "RG11B10", 0x92},
        {92, 4, 1, 1, 1, "RGBA", 2, 0, "D24 UNorm S8 UInt", 0x30A},
        {96, 8, 4, 4, 1, "RGB1", 3, 0, "DXT1", 0x1D},
        {110, 32, 16, 8, 1, "RGB1", 3, 0, "PVRTC 2BPP", 0x41D},
        {126, 8, 4, 4, 1, "R001", 1, 0, "EAC", 0x429},
        {140, 16, 12, 12, 1, "RGBA", 3, 1, "ASTC12X12", 0x19},
        {141, 2, 2, 2, 2, "0001", 3, 0, "YUV", 0x0},
        {144, 2, 1, 1, 1, "RGBA", 3, 1, "RGBA4", 0x11A},
        {146, 2, 2, 2, 2, "0001", 3, 0, "Video", 0x0},
    };
    for (const Row& row : rows)
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(row.format);
        EXPECT_EQ(row.bytes, desc.blockSize) << row.format;
        EXPECT_EQ(row.width, desc.blockWidth) << row.format;
        EXPECT_EQ(row.height, desc.blockHeight) << row.format;
        EXPECT_EQ(row.depth, desc.blockDepth) << row.format;
        EXPECT_EQ(std::string(row.channels), ChannelLetters(desc)) << row.format;
        EXPECT_EQ(row.color, desc.colorComponents) << row.format;
        EXPECT_EQ(row.alpha, desc.alphaComponents) << row.format;
        EXPECT_STREQ(row.name, desc.blockName) << row.format;
        EXPECT_EQ(row.flags, desc.flags) << row.format;
    }
}

// The alpha forms, which the family transcription leaves out.
TEST(GraphicsFormat, AlphaFormsOfTheFamilies)
{
    const std::pair<GraphicsFormat, GraphicsFormat> rows[] = {
        {kFormatR8_SRGB, kFormatRGBA8_SRGB},
        {kFormatRGB32_SInt, kFormatRGBA32_SInt},
        {kFormatRGBA16_SFloat, kFormatRGBA16_SFloat},
        {kFormatA8_UNorm, kFormatA8_UNorm},
        {kFormatBGR8_UNorm, kFormatBGRA8_UNorm},
        {kFormatR5G6B5_UNorm, kFormatRGBA4_UNorm},
        {kFormatB5G6R5_UNorm, kFormatBGRA4_UNorm},
        {kFormatRGB9E5_UFloat, kFormatRGBA16_SFloat},
        {kFormatBGR10XR_SRGB, kFormatBGRA10XR_SRGB},
        {kFormatD16_UNorm, kFormatNone},
        {kFormatRGBA_DXT1_SRGB, kFormatRGBA_DXT5_SRGB},
        {kFormatR_BC4_UNorm, kFormatNone},
        {kFormatRGB_PVRTC_4BPP_UNorm, kFormatRGBA_PVRTC_4BPP_UNorm},
        {kFormatRGB_ETC_UNorm, kFormatRGBA_ETC2_UNorm},
        {kFormatRGB_A1_ETC2_SRGB, kFormatRGBA_ETC2_SRGB},
        {kFormatAutoDefault, kFormatAutoDefault},
        {kFormatAutoDepth, kFormatNone},
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.second, GetGraphicsFormatDesc(row.first).alphaFormat) << row.first;
}
