#include "Runtime/GfxDevice/GraphicsFormat.h"
#include <algorithm>

namespace
{
// Fallback, texture format, render-texture format, flags.
const GraphicsFormatDesc kGraphicsFormatDescs[kGraphicsFormatCount] = {
    {0, 0, 29, 0}, // None
    {4, 63, 16, 0x1c}, // 1 R8_SRGB
    {4, 62, 25, 0x1c}, // 2 RG8_SRGB
    {4, 3, 29, 0x1c}, // 3 RGB8_SRGB
    {0, 4, 0, 0x101c}, // 4 RGBA8_SRGB
    {8, 63, 16, 0x18}, // 5 R8_UNorm
    {8, 62, 25, 0x18}, // 6 RG8_UNorm
    {8, 3, 29, 0x18}, // 7 RGB8_UNorm
    {0, 4, 0, 0x1018}, // 8 RGBA8_UNorm
    {12, 0, 29, 0x28}, // 9 R8_SNorm
    {12, 0, 29, 0x28}, // 10 RG8_SNorm
    {12, 0, 29, 0x28}, // 11 RGB8_SNorm
    {0, 0, 29, 0x28}, // 12 RGBA8_SNorm
    {16, 0, 29, 0x50}, // 13 R8_UInt
    {16, 0, 29, 0x50}, // 14 RG8_UInt
    {16, 0, 29, 0x50}, // 15 RGB8_UInt
    {0, 0, 29, 0x50}, // 16 RGBA8_UInt
    {20, 0, 29, 0x60}, // 17 R8_SInt
    {20, 0, 29, 0x60}, // 18 RG8_SInt
    {20, 0, 29, 0x60}, // 19 RGB8_SInt
    {0, 0, 29, 0x60}, // 20 RGBA8_SInt
    {24, 9, 28, 0x18}, // 21 R16_UNorm
    {24, 0, 23, 0x18}, // 22 RG16_UNorm
    {24, 0, 29, 0x18}, // 23 RGB16_UNorm
    {0, 0, 10, 0x18}, // 24 RGBA16_UNorm
    {28, 0, 29, 0x28}, // 25 R16_SNorm
    {28, 0, 29, 0x28}, // 26 RG16_SNorm
    {28, 0, 29, 0x28}, // 27 RGB16_SNorm
    {0, 0, 29, 0x28}, // 28 RGBA16_SNorm
    {32, 0, 29, 0x50}, // 29 R16_UInt
    {32, 0, 29, 0x50}, // 30 RG16_UInt
    {32, 0, 29, 0x50}, // 31 RGB16_UInt
    {0, 0, 24, 0x50}, // 32 RGBA16_UInt
    {36, 0, 29, 0x60}, // 33 R16_SInt
    {36, 0, 29, 0x60}, // 34 RG16_SInt
    {36, 0, 29, 0x60}, // 35 RGB16_SInt
    {0, 0, 29, 0x60}, // 36 RGBA16_SInt
    {0, 0, 29, 0x50}, // 37 R32_UInt
    {0, 0, 29, 0x50}, // 38 RG32_UInt
    {0, 0, 29, 0x50}, // 39 RGB32_UInt
    {0, 0, 29, 0x50}, // 40 RGBA32_UInt
    {0, 0, 19, 0x60}, // 41 R32_SInt
    {0, 0, 18, 0x60}, // 42 RG32_SInt
    {0, 0, 29, 0x60}, // 43 RGB32_SInt
    {0, 0, 17, 0x60}, // 44 RGBA32_SInt
    {48, 15, 15, 0xa0}, // 45 R16_SFloat
    {48, 16, 13, 0xa0}, // 46 RG16_SFloat
    {48, 0, 29, 0xa0}, // 47 RGB16_SFloat
    {52, 17, 2, 0x10a0}, // 48 RGBA16_SFloat
    {52, 18, 14, 0xa0}, // 49 R32_SFloat
    {52, 19, 12, 0xa0}, // 50 RG32_SFloat
    {52, 23, 29, 0xa0}, // 51 RGB32_SFloat
    {0, 20, 11, 0x10a0}, // 52 RGBA32_SFloat
    {8, 0, 29, 0x18}, // 53 L8_UNorm
    {8, 1, 29, 0x18}, // 54 A8_UNorm
    {54, 0, 29, 0x18}, // 55 A16_UNorm
    {3, 8, 29, 0x1c}, // 56 BGR8_SRGB
    {4, 14, 20, 0x101c}, // 57 BGRA8_SRGB
    {7, 8, 29, 0x18}, // 58 BGR8_UNorm
    {8, 14, 20, 0x18}, // 59 BGRA8_UNorm
    {11, 0, 29, 0x28}, // 60 BGR8_SNorm
    {12, 0, 29, 0x28}, // 61 BGRA8_SNorm
    {15, 0, 29, 0x50}, // 62 BGR8_UInt
    {16, 0, 29, 0x50}, // 63 BGRA8_UInt
    {19, 0, 29, 0x60}, // 64 BGR8_SInt
    {20, 0, 29, 0x60}, // 65 BGRA8_SInt
    {8, 13, 29, 0x101a}, // 66 RGBA4_UNorm
    {66, 2, 5, 0x101a}, // 67 BGRA4_UNorm
    {7, 0, 29, 0x101a}, // 68 R5G6B5_UNorm
    {68, 7, 4, 0x101a}, // 69 B5G6R5_UNorm
    {8, 0, 29, 0x101a}, // 70 RGB5A1_UNorm
    {70, 0, 6, 0x101a}, // 71 BGR5A1_UNorm
    {71, 0, 29, 0x101a}, // 72 A1RGB5_UNorm
    {47, 22, 29, 0x92}, // 73 RGB9E5_UFloat
    {47, 0, 22, 0x92}, // 74 RG11B10_UFloat
    {0, 0, 8, 0x1a}, // 75 RGB10A2_UNorm
    {0, 0, 29, 0x52}, // 76 RGB10A2_UInt
    {0, 0, 29, 0x62}, // 77 RGB10A2_SInt
    {75, 0, 8, 0x1a}, // 78 BGR10A2_UNorm
    {76, 0, 29, 0x52}, // 79 BGR10A2_UInt
    {77, 0, 29, 0x62}, // 80 BGR10A2_SInt
    {0, 0, 29, 0x1e}, // 81 BGR10A2XR_SRGB
    {0, 0, 29, 0x1a}, // 82 BGR10A2XR_UNorm
    {0, 0, 29, 0x1e}, // 83 BGR10XR_SRGB
    {0, 0, 27, 0x1a}, // 84 BGR10XR_UNorm
    {0, 0, 29, 0x1e}, // 85 BGRA10XR_SRGB
    {0, 0, 26, 0x1a}, // 86 BGRA10XR_UNorm
    {4, 5, 29, 0x1c}, // 87 ARGB8_SRGB
    {8, 5, 29, 0x18}, // 88 ARGB8_UNorm
    {52, 6, 29, 0xa0}, // 89 ARGB32_SFloat
    {0, 0, 29, 0x10a}, // 90 D16_UNorm
    {0, 0, 29, 0x10a}, // 91 D24_UNorm
    {0, 0, 29, 0x30a}, // 92 D24_UNorm_S8_UInt
    {0, 0, 29, 0x182}, // 93 D32_SFloat
    {0, 0, 29, 0x382}, // 94 D32_SFloat_S8_UInt
    {0, 0, 29, 0x242}, // 95 S8_UInt
    {4, 10, 29, 0x1d}, // 96 RGBA_DXT1_SRGB
    {8, 10, 29, 0x19}, // 97 RGBA_DXT1_UNorm
    {4, 11, 29, 0x1d}, // 98 RGBA_DXT3_SRGB
    {8, 11, 29, 0x19}, // 99 RGBA_DXT3_UNorm
    {4, 12, 29, 0x1d}, // 100 RGBA_DXT5_SRGB
    {8, 12, 29, 0x19}, // 101 RGBA_DXT5_UNorm
    {8, 26, 29, 0x19}, // 102 R_BC4_UNorm
    {12, 0, 29, 0x29}, // 103 R_BC4_SNorm
    {8, 27, 29, 0x19}, // 104 RG_BC5_UNorm
    {12, 0, 29, 0x29}, // 105 RG_BC5_SNorm
    {48, 24, 29, 0x91}, // 106 RGB_BC6H_UFloat
    {48, 0, 29, 0xa1}, // 107 RGB_BC6H_SFloat
    {4, 25, 29, 0x1d}, // 108 RGBA_BC7_SRGB
    {8, 25, 29, 0x19}, // 109 RGBA_BC7_UNorm
    {4, 30, 29, 0x41d}, // 110 RGB_PVRTC_2BPP_SRGB
    {8, 30, 29, 0x419}, // 111 RGB_PVRTC_2BPP_UNorm
    {4, 32, 29, 0x41d}, // 112 RGB_PVRTC_4BPP_SRGB
    {8, 32, 29, 0x419}, // 113 RGB_PVRTC_4BPP_UNorm
    {4, 31, 29, 0x41d}, // 114 RGBA_PVRTC_2BPP_SRGB
    {8, 31, 29, 0x419}, // 115 RGBA_PVRTC_2BPP_UNorm
    {4, 33, 29, 0x41d}, // 116 RGBA_PVRTC_4BPP_SRGB
    {8, 33, 29, 0x419}, // 117 RGBA_PVRTC_4BPP_UNorm
    {8, 34, 29, 0x419}, // 118 RGB_ETC_UNorm
    {4, 45, 29, 0x41d}, // 119 RGB_ETC2_SRGB
    {8, 45, 29, 0x419}, // 120 RGB_ETC2_UNorm
    {4, 46, 29, 0x41d}, // 121 RGB_A1_ETC2_SRGB
    {8, 46, 29, 0x419}, // 122 RGB_A1_ETC2_UNorm
    {4, 47, 29, 0x41d}, // 123 RGBA_ETC2_SRGB
    {8, 47, 29, 0x419}, // 124 RGBA_ETC2_UNorm
    {5, 41, 29, 0x419}, // 125 R_EAC_UNorm
    {9, 42, 29, 0x429}, // 126 R_EAC_SNorm
    {6, 43, 29, 0x419}, // 127 RG_EAC_UNorm
    {10, 44, 29, 0x429}, // 128 RG_EAC_SNorm
    {4, 48, 29, 0x1d}, // 129 RGBA_ASTC4X4_SRGB
    {8, 48, 29, 0x19}, // 130 RGBA_ASTC4X4_UNorm
    {4, 49, 29, 0x1d}, // 131 RGBA_ASTC5X5_SRGB
    {8, 49, 29, 0x19}, // 132 RGBA_ASTC5X5_UNorm
    {4, 50, 29, 0x1d}, // 133 RGBA_ASTC6X6_SRGB
    {8, 50, 29, 0x19}, // 134 RGBA_ASTC6X6_UNorm
    {4, 51, 29, 0x1d}, // 135 RGBA_ASTC8X8_SRGB
    {8, 51, 29, 0x19}, // 136 RGBA_ASTC8X8_UNorm
    {4, 52, 29, 0x1d}, // 137 RGBA_ASTC10X10_SRGB
    {8, 52, 29, 0x19}, // 138 RGBA_ASTC10X10_UNorm
    {4, 53, 29, 0x1d}, // 139 RGBA_ASTC12X12_SRGB
    {8, 53, 29, 0x19}, // 140 RGBA_ASTC12X12_UNorm
    {0, 21, 29, 0x0}, // 141 YUV
    {66, 13, 7, 0x1a}, // 142 AutoDefault
    {66, 13, 9, 0x1a}, // 143 AutoDefaultHDR
    {66, 13, 1, 0x11a}, // 144 AutoDepth
    {66, 13, 3, 0x11a}, // 145 AutoShadow
    {0, 0, 21, 0x0}, // 146 AutoVideo
};

// Linear and sRGB graphics formats of each texture format.
const GraphicsFormatPair kTextureFormatGraphicsFormats[kTexFormatCount] = {
    {kFormatNone, kFormatNone},
    {kFormatA8_UNorm, kFormatNone},
    {kFormatBGRA4_UNorm, kFormatNone},
    {kFormatRGB8_UNorm, kFormatRGB8_SRGB},
    {kFormatRGBA8_UNorm, kFormatRGBA8_SRGB},
    {kFormatARGB8_UNorm, kFormatARGB8_SRGB},
    {kFormatARGB32_SFloat, kFormatNone},
    {kFormatB5G6R5_UNorm, kFormatNone},
    {kFormatBGR8_UNorm, kFormatBGR8_SRGB},
    {kFormatR16_UNorm, kFormatNone},
    {kFormatRGBA_DXT1_UNorm, kFormatRGBA_DXT1_SRGB}, // 10
    {kFormatRGBA_DXT3_UNorm, kFormatRGBA_DXT3_SRGB},
    {kFormatRGBA_DXT5_UNorm, kFormatRGBA_DXT5_SRGB},
    {kFormatRGBA4_UNorm, kFormatNone},
    {kFormatBGRA8_UNorm, kFormatBGRA8_SRGB},
    {kFormatR16_SFloat, kFormatNone},
    {kFormatRG16_SFloat, kFormatNone},
    {kFormatRGBA16_SFloat, kFormatNone},
    {kFormatR32_SFloat, kFormatNone},
    {kFormatRG32_SFloat, kFormatNone},
    {kFormatRGBA32_SFloat, kFormatNone}, // 20
    {kFormatYUV, kFormatNone},
    {kFormatRGB9E5_UFloat, kFormatNone},
    {kFormatRGB32_SFloat, kFormatNone},
    {kFormatRGB_BC6H_UFloat, kFormatNone},
    {kFormatRGBA_BC7_UNorm, kFormatRGBA_BC7_SRGB},
    {kFormatR_BC4_UNorm, kFormatNone},
    {kFormatRG_BC5_UNorm, kFormatNone},
    {kFormatRGBA_DXT1_UNorm, kFormatRGBA_DXT1_SRGB},
    {kFormatRGBA_DXT5_UNorm, kFormatRGBA_DXT5_SRGB},
    {kFormatRGB_PVRTC_2BPP_UNorm, kFormatRGB_PVRTC_2BPP_SRGB}, // 30
    {kFormatRGBA_PVRTC_2BPP_UNorm, kFormatRGBA_PVRTC_2BPP_SRGB},
    {kFormatRGB_PVRTC_4BPP_UNorm, kFormatRGB_PVRTC_4BPP_SRGB},
    {kFormatRGBA_PVRTC_4BPP_UNorm, kFormatRGBA_PVRTC_4BPP_SRGB},
    // ETC data is valid ETC2 data: its sRGB form is the ETC2 one.
    {kFormatRGB_ETC_UNorm, kFormatRGB_ETC2_SRGB},
    {kFormatNone, kFormatNone},
    {kFormatNone, kFormatNone},
    {kFormatNone, kFormatNone},
    {kFormatNone, kFormatNone},
    {kFormatNone, kFormatNone},
    {kFormatNone, kFormatNone}, // 40
    {kFormatR_EAC_UNorm, kFormatNone},
    {kFormatR_EAC_SNorm, kFormatNone},
    {kFormatRG_EAC_UNorm, kFormatNone},
    {kFormatRG_EAC_SNorm, kFormatNone},
    {kFormatRGB_ETC2_UNorm, kFormatRGB_ETC2_SRGB},
    {kFormatRGB_A1_ETC2_UNorm, kFormatRGB_A1_ETC2_SRGB},
    {kFormatRGBA_ETC2_UNorm, kFormatRGBA_ETC2_SRGB},
    {kFormatRGBA_ASTC4X4_UNorm, kFormatRGBA_ASTC4X4_SRGB},
    {kFormatRGBA_ASTC5X5_UNorm, kFormatRGBA_ASTC5X5_SRGB},
    {kFormatRGBA_ASTC6X6_UNorm, kFormatRGBA_ASTC6X6_SRGB}, // 50
    {kFormatRGBA_ASTC8X8_UNorm, kFormatRGBA_ASTC8X8_SRGB},
    {kFormatRGBA_ASTC10X10_UNorm, kFormatRGBA_ASTC10X10_SRGB},
    {kFormatRGBA_ASTC12X12_UNorm, kFormatRGBA_ASTC12X12_SRGB},
    {kFormatRGBA_ASTC4X4_UNorm, kFormatRGBA_ASTC4X4_SRGB},
    {kFormatRGBA_ASTC5X5_UNorm, kFormatRGBA_ASTC5X5_SRGB},
    {kFormatRGBA_ASTC6X6_UNorm, kFormatRGBA_ASTC6X6_SRGB},
    {kFormatRGBA_ASTC8X8_UNorm, kFormatRGBA_ASTC8X8_SRGB},
    {kFormatRGBA_ASTC10X10_UNorm, kFormatRGBA_ASTC10X10_SRGB},
    {kFormatRGBA_ASTC12X12_UNorm, kFormatRGBA_ASTC12X12_SRGB},
    {kFormatRGB_ETC_UNorm, kFormatNone}, // 60
    {kFormatRGBA_ETC2_UNorm, kFormatNone},
    {kFormatRG8_UNorm, kFormatNone},
    {kFormatR8_UNorm, kFormatNone},
    {kFormatRGB_ETC_UNorm, kFormatRGB_ETC2_SRGB},
    {kFormatRGBA_ETC2_UNorm, kFormatRGBA_ETC2_SRGB},
};

// The graphics format of each render-texture format; only RGBA32, BGRA32 and the two extended
// range formats have an sRGB form.
const GraphicsFormatPair kRenderTextureFormatGraphicsFormats[kRTFormatCount] = {
    {kFormatRGBA8_UNorm, kFormatRGBA8_SRGB},
    {kFormatAutoDepth, kFormatNone},
    {kFormatRGBA16_SFloat, kFormatNone},
    {kFormatAutoShadow, kFormatNone},
    {kFormatB5G6R5_UNorm, kFormatNone},
    {kFormatBGRA4_UNorm, kFormatNone},
    {kFormatBGR5A1_UNorm, kFormatNone},
    {kFormatAutoDefault, kFormatNone},
    {kFormatRGB10A2_UNorm, kFormatNone},
    {kFormatAutoDefaultHDR, kFormatNone},
    {kFormatRGBA16_UNorm, kFormatNone}, // 10
    {kFormatRGBA32_SFloat, kFormatNone},
    {kFormatRG32_SFloat, kFormatNone},
    {kFormatRG16_SFloat, kFormatNone},
    {kFormatR32_SFloat, kFormatNone},
    {kFormatR16_SFloat, kFormatNone},
    {kFormatR8_UNorm, kFormatNone},
    {kFormatRGBA32_SInt, kFormatNone},
    {kFormatRG32_SInt, kFormatNone},
    {kFormatR32_SInt, kFormatNone},
    {kFormatBGRA8_UNorm, kFormatBGRA8_SRGB}, // 20
    {kFormatAutoVideo, kFormatNone},
    {kFormatRG11B10_UFloat, kFormatNone},
    {kFormatRG16_UNorm, kFormatNone},
    {kFormatRGBA16_UInt, kFormatNone},
    {kFormatRG8_UNorm, kFormatNone},
    {kFormatBGRA10XR_UNorm, kFormatBGRA10XR_SRGB},
    {kFormatBGR10XR_UNorm, kFormatBGR10XR_SRGB},
    {kFormatR16_UNorm, kFormatNone},
};

// Bytes per pixel of the texture formats stored in rows; 0 for the block-compressed, crunched
// and unassigned values.
const int32_t kTextureFormatBytesPerPixel[kTexFormatCount] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0,
};

uint64_t BlocksOf(int32_t width, int32_t height, int32_t side)
{
    return ((uint64_t(width) + side - 1) / side) * ((uint64_t(height) + side - 1) / side);
}
} // namespace

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    return kGraphicsFormatDescs[format >= 0 && format < kGraphicsFormatCount ? format : kFormatNone];
}

GraphicsFormat GetGraphicsFormatFallback(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).fallbackFormat;
}

bool IsCompressedGraphicsFormat(GraphicsFormat format)
{
    return (GetGraphicsFormatDesc(format).flags & kFormatFlagCompressed) != 0;
}

bool IsIEEEFloatGraphicsFormat(GraphicsFormat format)
{
    return (GetGraphicsFormatDesc(format).flags & kFormatFlagIEEEFloat) != 0;
}

bool IsDepthGraphicsFormat(GraphicsFormat format)
{
    return (GetGraphicsFormatDesc(format).flags & kFormatFlagDepth) != 0;
}

TextureFormat GetTextureFormatFromGraphicsFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).textureFormat;
}

RenderTextureFormat GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).renderTextureFormat;
}

const GraphicsFormatPair* GetTextureFormatGraphicsFormats()
{
    return kTextureFormatGraphicsFormats;
}

const GraphicsFormatPair* GetRenderTextureFormatGraphicsFormats()
{
    return kRenderTextureFormatGraphicsFormats;
}

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    if (format < 0 || format >= kTexFormatCount)
        return kFormatNone;
    const GraphicsFormatPair& pair = kTextureFormatGraphicsFormats[format];
    return sRGB && pair.sRGB != kFormatNone ? pair.sRGB : pair.linear;
}

GraphicsFormat GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat format, bool sRGB)
{
    if (format < 0 || format >= kRTFormatCount)
        return kFormatNone;
    const GraphicsFormatPair& pair = kRenderTextureFormatGraphicsFormats[format];
    return sRGB && pair.sRGB != kFormatNone ? pair.sRGB : pair.linear;
}

int32_t GetBytesPerPixel(TextureFormat format)
{
    return format >= 0 && format < kTexFormatCount ? kTextureFormatBytesPerPixel[format] : 0;
}

uint64_t ComputeTextureSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatBC4:
        case kTexFormatETC_RGB:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_Signed:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA_Punchthrough:
            return BlocksOf(width, height, 4) * 8;
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatBC6H:
        case kTexFormatBC7:
        case kTexFormatBC5:
        case kTexFormatEAC_RG:
        case kTexFormatEAC_RG_Signed:
        case kTexFormatETC2_RGBA:
        case kTexFormatASTC_RGB_4X4:
        case kTexFormatASTC_RGBA_4X4:
            return BlocksOf(width, height, 4) * 16;
        case kTexFormatPVRTC_RGB_2BPP:
        case kTexFormatPVRTC_RGBA_2BPP:
        {
            const uint64_t w = uint64_t(std::max(width, 16));
            const uint64_t h = uint64_t(std::max(height, 8));
            return ((h + 3) / 4) * ((w + 7) / 8 * 8);
        }
        case kTexFormatPVRTC_RGB_4BPP:
        case kTexFormatPVRTC_RGBA_4BPP:
            return BlocksOf(std::max(width, 8), std::max(height, 8), 4) * 8;
        case kTexFormatYUY2:
            return uint64_t(width) * uint64_t(height) * 2;
        case kTexFormatASTC_RGB_5X5:
        case kTexFormatASTC_RGBA_5X5:
            return BlocksOf(width, height, 5) * 16;
        case kTexFormatASTC_RGB_6X6:
        case kTexFormatASTC_RGBA_6X6:
            return BlocksOf(width, height, 6) * 16;
        case kTexFormatASTC_RGB_8X8:
        case kTexFormatASTC_RGBA_8X8:
            return BlocksOf(width, height, 8) * 16;
        case kTexFormatASTC_RGB_10X10:
        case kTexFormatASTC_RGBA_10X10:
            return BlocksOf(width, height, 10) * 16;
        case kTexFormatASTC_RGB_12X12:
        case kTexFormatASTC_RGBA_12X12:
            return BlocksOf(width, height, 12) * 16;
        default:
            return uint64_t(height) * uint64_t(width) * uint64_t(GetBytesPerPixel(format));
    }
}

int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth)
{
    int32_t largest = std::max(std::max(width, height), depth);
    int32_t count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}
