#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/FloatToHalf.h"
#include <algorithm>
#include <atomic>
#include <array>
#include <cstdint>
#include <cstring>

namespace
{
// The descriptor table is built while compiling: constant data from the first instruction on,
// read by every thread without locks.
struct FormatRow
{
    GraphicsFormat format;
    uint8_t blockSize, blockWidth, blockHeight, blockDepth;
    const char* channels;
    GraphicsFormat fallback, alpha;
    TextureFormat textureFormat;
    RenderTextureFormat renderTextureFormat;
    uint8_t colorComponents, alphaComponents;
    const char* flags;
    const char* blockName;
};

// Graphics formats 53 to 146, one row each: format, block bytes, block width, height and depth,
// channel codes (letters, 0 and 1 for nothing), fallback, alpha form, texture format,
// render-texture format (kRTFormatCount: none), colour and alpha components, flags (letters:
// C compressed, P packed, S sRGB, N normalized, U unsigned, s signed, I integer, F float,
// D depth, T stencil, M at least one block, X extra render usage), block name.
#define R(format, bytes, w, h, d, channels, fallback, alpha, texture, render, color, alphaCount, flags, name) \
    {kFormat##format, bytes, w, h, d, channels, fallback, alpha, texture, render, color, alphaCount, flags, name}
constexpr RenderTextureFormat kNoRT = kRTFormatCount;
constexpr FormatRow kTranscribedRows[] = {
    R(L8_UNorm, 1, 1, 1, 1, "000R", kFormatRGBA8_UNorm, kFormatRGBA8_UNorm, 0, kNoRT, 1, 0, "NU", ""),
    R(A8_UNorm, 1, 1, 1, 1, "000R", kFormatRGBA8_UNorm, kFormatA8_UNorm, kTexFormatAlpha8, kNoRT, 0, 1, "NU", ""),
    R(A16_UNorm, 2, 1, 1, 1, "000R", kFormatA8_UNorm, kFormatA16_UNorm, 0, kNoRT, 0, 1, "NU", ""),
    R(BGR8_SRGB, 3, 1, 1, 1, "BGR1", kFormatRGB8_SRGB, kFormatBGRA8_SRGB, kTexFormatBGR24, kNoRT, 3, 0, "SNU", ""),
    R(BGRA8_SRGB, 4, 1, 1, 1, "BGRA", kFormatRGBA8_SRGB, kFormatBGRA8_SRGB, kTexFormatBGRA32, kRTFormatBGRA32, 3, 1, "SNUX", ""),
    R(BGR8_UNorm, 3, 1, 1, 1, "BGR1", kFormatRGB8_UNorm, kFormatBGRA8_UNorm, kTexFormatBGR24, kNoRT, 3, 0, "NU", ""),
    R(BGRA8_UNorm, 4, 1, 1, 1, "BGRA", kFormatRGBA8_UNorm, kFormatBGRA8_UNorm, kTexFormatBGRA32, kRTFormatBGRA32, 3, 1, "NU", ""),
    R(BGR8_SNorm, 3, 1, 1, 1, "BGR1", kFormatRGB8_SNorm, kFormatBGRA8_SNorm, 0, kNoRT, 3, 0, "Ns", ""),
    R(BGRA8_SNorm, 4, 1, 1, 1, "BGRA", kFormatRGBA8_SNorm, kFormatBGRA8_SNorm, 0, kNoRT, 3, 1, "Ns", ""),
    R(BGR8_UInt, 3, 1, 1, 1, "BGR1", kFormatRGB8_UInt, kFormatBGRA8_UInt, 0, kNoRT, 3, 0, "UI", ""),
    R(BGRA8_UInt, 4, 1, 1, 1, "BGRA", kFormatRGBA8_UInt, kFormatBGRA8_UInt, 0, kNoRT, 3, 1, "UI", ""),
    R(BGR8_SInt, 3, 1, 1, 1, "BGR1", kFormatRGB8_SInt, kFormatBGRA8_SInt, 0, kNoRT, 3, 0, "sI", ""),
    R(BGRA8_SInt, 4, 1, 1, 1, "BGRA", kFormatRGBA8_SInt, kFormatBGRA8_SInt, 0, kNoRT, 3, 1, "sI", ""),
    R(RGBA4_UNorm, 2, 1, 1, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA4_UNorm, kTexFormatRGBA4444, kNoRT, 3, 1, "PNUX", "RGBA4"),
    R(BGRA4_UNorm, 2, 1, 1, 1, "BGRA", kFormatRGBA4_UNorm, kFormatBGRA4_UNorm, kTexFormatARGB4444, kRTFormatARGB4444, 3, 1, "PNUX", "BGRA4"),
    R(R5G6B5_UNorm, 2, 1, 1, 1, "RGB1", kFormatRGB8_UNorm, kFormatRGBA4_UNorm, 0, kNoRT, 3, 0, "PNUX", "R5G6B5"),
    // The block name is as the format table has always spelled it.
    R(B5G6R5_UNorm, 2, 1, 1, 1, "RGB1", kFormatR5G6B5_UNorm, kFormatBGRA4_UNorm, kTexFormatRGB565, kRTFormatRGB565, 3, 0, "PNUX", "B5G6B5"),
    R(RGB5A1_UNorm, 2, 1, 1, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA4_UNorm, 0, kNoRT, 3, 1, "PNUX", "RGB5A1"),
    R(BGR5A1_UNorm, 2, 1, 1, 1, "BGRA", kFormatRGB5A1_UNorm, kFormatBGRA4_UNorm, 0, kRTFormatARGB1555, 3, 1, "PNUX", "BGR5A1"),
    R(A1RGB5_UNorm, 2, 1, 1, 1, "RGBA", kFormatBGR5A1_UNorm, kFormatRGBA4_UNorm, 0, kNoRT, 3, 1, "PNUX", "A1RGB5"),
    R(RGB9E5_UFloat, 4, 1, 1, 1, "RGB1", kFormatRGB16_SFloat, kFormatRGBA16_SFloat, kTexFormatRGB9E5Float, kNoRT, 3, 0, "PUF", "RGB9E5"),
    R(RG11B10_UFloat, 4, 1, 1, 1, "RGB1", kFormatRGB16_SFloat, kFormatRGBA16_SFloat, 0, kRTFormatRG11B10Float, 3, 0, "PUF", "RG11B10"),
    R(RGB10A2_UNorm, 4, 1, 1, 1, "RGBA", kFormatNone, kFormatRGB10A2_UNorm, 0, kRTFormatRGB10A2, 3, 1, "PNU", "RGB10A2"),
    R(RGB10A2_UInt, 4, 1, 1, 1, "RGBA", kFormatNone, kFormatRGB10A2_UInt, 0, kNoRT, 3, 1, "PUI", "RGB10A2"),
    R(RGB10A2_SInt, 4, 1, 1, 1, "RGBA", kFormatNone, kFormatRGB10A2_SInt, 0, kNoRT, 3, 1, "PsI", "RGB10A2"),
    R(BGR10A2_UNorm, 4, 1, 1, 1, "BGRA", kFormatRGB10A2_UNorm, kFormatBGR10A2_UNorm, 0, kRTFormatRGB10A2, 3, 1, "PNU", "BGR10A2"),
    R(BGR10A2_UInt, 4, 1, 1, 1, "BGRA", kFormatRGB10A2_UInt, kFormatBGR10A2_UInt, 0, kNoRT, 3, 1, "PUI", "BGR10A2"),
    R(BGR10A2_SInt, 4, 1, 1, 1, "BGRA", kFormatRGB10A2_SInt, kFormatBGR10A2_SInt, 0, kNoRT, 3, 1, "PsI", "BGR10A2"),
    R(BGR10A2XR_SRGB, 4, 1, 1, 1, "BGRA", kFormatNone, kFormatBGR10A2XR_SRGB, 0, kNoRT, 3, 1, "PSNU", "BGR10A2XR"),
    R(BGR10A2XR_UNorm, 4, 1, 1, 1, "BGRA", kFormatNone, kFormatBGR10A2XR_UNorm, 0, kNoRT, 3, 1, "PNU", "BGR10A2XR"),
    R(BGR10XR_SRGB, 4, 1, 1, 1, "BGR1", kFormatNone, kFormatBGRA10XR_SRGB, 0, kNoRT, 3, 0, "PSNU", "BGR10XR"),
    R(BGR10XR_UNorm, 4, 1, 1, 1, "BGR1", kFormatNone, kFormatBGRA10XR_UNorm, 0, kRTFormatBGR10XR, 3, 0, "PNU", "BGR10XR"),
    R(BGRA10XR_SRGB, 8, 1, 1, 1, "BGRA", kFormatNone, kFormatBGRA10XR_SRGB, 0, kNoRT, 3, 1, "PSNU", "BGRA10XR"),
    R(BGRA10XR_UNorm, 8, 1, 1, 1, "BGRA", kFormatNone, kFormatBGRA10XR_UNorm, 0, kRTFormatBGRA10XR, 3, 1, "PNU", "BGRA10XR"),
    R(ARGB8_SRGB, 4, 1, 1, 1, "ARGB", kFormatRGBA8_SRGB, kFormatARGB8_SRGB, kTexFormatARGB32, kNoRT, 3, 1, "SNU", ""),
    R(ARGB8_UNorm, 4, 1, 1, 1, "ARGB", kFormatRGBA8_UNorm, kFormatARGB8_UNorm, kTexFormatARGB32, kNoRT, 3, 1, "NU", ""),
    R(ARGB32_SFloat, 16, 1, 1, 1, "ARGB", kFormatRGBA32_SFloat, kFormatARGB32_SFloat, kTexFormatARGBFloat, kNoRT, 3, 1, "sF", ""),
    R(D16_UNorm, 2, 1, 1, 1, "RGBA", kFormatNone, kFormatNone, 0, kNoRT, 1, 0, "PND", "D16 UNorm"),
    R(D24_UNorm, 3, 1, 1, 1, "RGBA", kFormatNone, kFormatNone, 0, kNoRT, 1, 0, "PND", "D24 UNorm"),
    R(D24_UNorm_S8_UInt, 4, 1, 1, 1, "RGBA", kFormatNone, kFormatNone, 0, kNoRT, 2, 0, "PNDT", "D24 UNorm S8 UInt"),
    R(D32_SFloat, 4, 1, 1, 1, "RGBA", kFormatNone, kFormatNone, 0, kNoRT, 1, 0, "PFD", "D32 SFloat"),
    R(D32_SFloat_S8_UInt, 8, 1, 1, 1, "RGBA", kFormatNone, kFormatNone, 0, kNoRT, 2, 0, "PFDT", "D32 SFloat S8 UInt"),
    R(S8_UInt, 1, 1, 1, 1, "RGBA", kFormatNone, kFormatNone, 0, kNoRT, 1, 0, "PIT", "S8 UInt"),
    R(RGBA_DXT1_SRGB, 8, 4, 4, 1, "RGB1", kFormatRGBA8_SRGB, kFormatRGBA_DXT5_SRGB, kTexFormatDXT1, kNoRT, 3, 0, "CSNU", "DXT1"),
    R(RGBA_DXT1_UNorm, 8, 4, 4, 1, "RGB1", kFormatRGBA8_UNorm, kFormatRGBA_DXT5_UNorm, kTexFormatDXT1, kNoRT, 3, 0, "CNU", "DXT1"),
    R(RGBA_DXT3_SRGB, 16, 4, 4, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_DXT3_SRGB, kTexFormatDXT3, kNoRT, 3, 1, "CSNU", "DXT3"),
    R(RGBA_DXT3_UNorm, 16, 4, 4, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_DXT3_UNorm, kTexFormatDXT3, kNoRT, 3, 1, "CNU", "DXT3"),
    R(RGBA_DXT5_SRGB, 16, 4, 4, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_DXT5_SRGB, kTexFormatDXT5, kNoRT, 3, 1, "CSNU", "DXT5"),
    R(RGBA_DXT5_UNorm, 16, 4, 4, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_DXT5_UNorm, kTexFormatDXT5, kNoRT, 3, 1, "CNU", "DXT5"),
    R(R_BC4_UNorm, 8, 4, 4, 1, "R001", kFormatRGBA8_UNorm, kFormatNone, kTexFormatBC4, kNoRT, 1, 0, "CNU", "BC4"),
    R(R_BC4_SNorm, 8, 4, 4, 1, "R001", kFormatRGBA8_SNorm, kFormatNone, 0, kNoRT, 1, 0, "CNs", "BC4"),
    R(RG_BC5_UNorm, 16, 4, 4, 1, "RG01", kFormatRGBA8_UNorm, kFormatNone, kTexFormatBC5, kNoRT, 2, 0, "CNU", "BC5"),
    R(RG_BC5_SNorm, 16, 4, 4, 1, "RG01", kFormatRGBA8_SNorm, kFormatNone, 0, kNoRT, 2, 0, "CNs", "BC5"),
    R(RGB_BC6H_UFloat, 16, 4, 4, 1, "RGB1", kFormatRGBA16_SFloat, kFormatNone, kTexFormatBC6H, kNoRT, 3, 0, "CUF", "BC6H"),
    R(RGB_BC6H_SFloat, 16, 4, 4, 1, "RGB1", kFormatRGBA16_SFloat, kFormatNone, 0, kNoRT, 3, 0, "CsF", "BC6H"),
    R(RGBA_BC7_SRGB, 16, 4, 4, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_BC7_SRGB, kTexFormatBC7, kNoRT, 3, 1, "CSNU", "BC7"),
    R(RGBA_BC7_UNorm, 16, 4, 4, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_BC7_UNorm, kTexFormatBC7, kNoRT, 3, 1, "CNU", "BC7"),
    R(RGB_PVRTC_2BPP_SRGB, 32, 16, 8, 1, "RGB1", kFormatRGBA8_SRGB, kFormatRGBA_PVRTC_2BPP_SRGB, kTexFormatPVRTC_RGB_2BPP, kNoRT, 3, 0, "CSNUM", "PVRTC 2BPP"),
    R(RGB_PVRTC_2BPP_UNorm, 32, 16, 8, 1, "RGB1", kFormatRGBA8_UNorm, kFormatRGBA_PVRTC_2BPP_UNorm, kTexFormatPVRTC_RGB_2BPP, kNoRT, 3, 0, "CNUM", "PVRTC 2BPP"),
    R(RGB_PVRTC_4BPP_SRGB, 32, 8, 8, 1, "RGB1", kFormatRGBA8_SRGB, kFormatRGBA_PVRTC_4BPP_SRGB, kTexFormatPVRTC_RGB_4BPP, kNoRT, 3, 0, "CSNUM", "PVRTC 4BPP"),
    R(RGB_PVRTC_4BPP_UNorm, 32, 8, 8, 1, "RGB1", kFormatRGBA8_UNorm, kFormatRGBA_PVRTC_4BPP_UNorm, kTexFormatPVRTC_RGB_4BPP, kNoRT, 3, 0, "CNUM", "PVRTC 4BPP"),
    R(RGBA_PVRTC_2BPP_SRGB, 32, 16, 8, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_PVRTC_2BPP_SRGB, kTexFormatPVRTC_RGBA_2BPP, kNoRT, 3, 1, "CSNUM", "PVRTC 2BPP"),
    R(RGBA_PVRTC_2BPP_UNorm, 32, 16, 8, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_PVRTC_2BPP_UNorm, kTexFormatPVRTC_RGBA_2BPP, kNoRT, 3, 1, "CNUM", "PVRTC 2BPP"),
    R(RGBA_PVRTC_4BPP_SRGB, 32, 8, 8, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_PVRTC_4BPP_SRGB, kTexFormatPVRTC_RGBA_4BPP, kNoRT, 3, 1, "CSNUM", "PVRTC 4BPP"),
    R(RGBA_PVRTC_4BPP_UNorm, 32, 8, 8, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_PVRTC_4BPP_UNorm, kTexFormatPVRTC_RGBA_4BPP, kNoRT, 3, 1, "CNUM", "PVRTC 4BPP"),
    R(RGB_ETC_UNorm, 8, 4, 4, 1, "RGB1", kFormatRGBA8_UNorm, kFormatRGBA_ETC2_UNorm, kTexFormatETC_RGB, kNoRT, 3, 0, "CNUM", "ETC"),
    R(RGB_ETC2_SRGB, 8, 4, 4, 1, "RGB1", kFormatRGBA8_SRGB, kFormatRGBA_ETC2_SRGB, kTexFormatETC2_RGB, kNoRT, 3, 0, "CSNUM", "ETC2"),
    R(RGB_ETC2_UNorm, 8, 4, 4, 1, "RGB1", kFormatRGBA8_UNorm, kFormatRGBA_ETC2_UNorm, kTexFormatETC2_RGB, kNoRT, 3, 0, "CNUM", "ETC2"),
    R(RGB_A1_ETC2_SRGB, 8, 4, 4, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ETC2_SRGB, kTexFormatETC2_RGBA_Punchthrough, kNoRT, 3, 1, "CSNUM", "ETC2 punchthrough"),
    R(RGB_A1_ETC2_UNorm, 8, 4, 4, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ETC2_UNorm, kTexFormatETC2_RGBA_Punchthrough, kNoRT, 3, 1, "CNUM", "ETC2 punchthrough"),
    R(RGBA_ETC2_SRGB, 16, 4, 4, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ETC2_SRGB, kTexFormatETC2_RGBA, kNoRT, 3, 1, "CSNUM", "ETC2"),
    R(RGBA_ETC2_UNorm, 16, 4, 4, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ETC2_UNorm, kTexFormatETC2_RGBA, kNoRT, 3, 1, "CNUM", "ETC2"),
    R(R_EAC_UNorm, 8, 4, 4, 1, "R001", kFormatR8_UNorm, kFormatNone, kTexFormatEAC_R, kNoRT, 1, 0, "CNUM", "EAC"),
    R(R_EAC_SNorm, 8, 4, 4, 1, "R001", kFormatR8_SNorm, kFormatNone, kTexFormatEAC_R_Signed, kNoRT, 1, 0, "CNsM", "EAC"),
    R(RG_EAC_UNorm, 16, 4, 4, 1, "RG01", kFormatRG8_UNorm, kFormatNone, kTexFormatEAC_RG, kNoRT, 2, 0, "CNUM", "EAC"),
    R(RG_EAC_SNorm, 16, 4, 4, 1, "RG01", kFormatRG8_SNorm, kFormatNone, kTexFormatEAC_RG_Signed, kNoRT, 2, 0, "CNsM", "EAC"),
    R(RGBA_ASTC4X4_SRGB, 16, 4, 4, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ASTC4X4_SRGB, kTexFormatASTC_RGB_4X4, kNoRT, 3, 1, "CSNU", "ASTC4X4"),
    R(RGBA_ASTC4X4_UNorm, 16, 4, 4, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ASTC4X4_UNorm, kTexFormatASTC_RGB_4X4, kNoRT, 3, 1, "CNU", "ASTC4X4"),
    R(RGBA_ASTC5X5_SRGB, 16, 5, 5, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ASTC5X5_SRGB, kTexFormatASTC_RGB_5X5, kNoRT, 3, 1, "CSNU", "ASTC5X5"),
    R(RGBA_ASTC5X5_UNorm, 16, 5, 5, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ASTC5X5_UNorm, kTexFormatASTC_RGB_5X5, kNoRT, 3, 1, "CNU", "ASTC5X5"),
    R(RGBA_ASTC6X6_SRGB, 16, 6, 6, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ASTC6X6_SRGB, kTexFormatASTC_RGB_6X6, kNoRT, 3, 1, "CSNU", "ASTC6X6"),
    R(RGBA_ASTC6X6_UNorm, 16, 6, 6, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ASTC6X6_UNorm, kTexFormatASTC_RGB_6X6, kNoRT, 3, 1, "CNU", "ASTC6X6"),
    R(RGBA_ASTC8X8_SRGB, 16, 8, 8, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ASTC8X8_SRGB, kTexFormatASTC_RGB_8X8, kNoRT, 3, 1, "CSNU", "ASTC8X8"),
    R(RGBA_ASTC8X8_UNorm, 16, 8, 8, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ASTC8X8_UNorm, kTexFormatASTC_RGB_8X8, kNoRT, 3, 1, "CNU", "ASTC8X8"),
    R(RGBA_ASTC10X10_SRGB, 16, 10, 10, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ASTC10X10_SRGB, kTexFormatASTC_RGB_10X10, kNoRT, 3, 1, "CSNU", "ASTC10X10"),
    R(RGBA_ASTC10X10_UNorm, 16, 10, 10, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ASTC10X10_UNorm, kTexFormatASTC_RGB_10X10, kNoRT, 3, 1, "CNU", "ASTC10X10"),
    R(RGBA_ASTC12X12_SRGB, 16, 12, 12, 1, "RGBA", kFormatRGBA8_SRGB, kFormatRGBA_ASTC12X12_SRGB, kTexFormatASTC_RGB_12X12, kNoRT, 3, 1, "CSNU", "ASTC12X12"),
    R(RGBA_ASTC12X12_UNorm, 16, 12, 12, 1, "RGBA", kFormatRGBA8_UNorm, kFormatRGBA_ASTC12X12_UNorm, kTexFormatASTC_RGB_12X12, kNoRT, 3, 1, "CNU", "ASTC12X12"),
    R(YUV, 2, 2, 2, 2, "0001", kFormatNone, kFormatNone, kTexFormatYUY2, kNoRT, 3, 0, "", "YUV"),
    // The device's default colour, default HDR, depth, shadow-map and video formats: callers
    // resolve them first. The four colour and depth ones read as RGBA4.
    R(AutoDefault, 2, 1, 1, 1, "RGBA", kFormatRGBA4_UNorm, kFormatAutoDefault, kTexFormatRGBA4444, kRTFormatDefault, 3, 1, "PNU", "RGBA4"),
    R(AutoDefaultHDR, 2, 1, 1, 1, "RGBA", kFormatRGBA4_UNorm, kFormatAutoDefaultHDR, kTexFormatRGBA4444, kRTFormatDefaultHDR, 3, 1, "PNU", "RGBA4"),
    R(AutoDepth, 2, 1, 1, 1, "RGBA", kFormatRGBA4_UNorm, kFormatNone, kTexFormatRGBA4444, kRTFormatDepth, 3, 1, "PNUD", "RGBA4"),
    R(AutoShadow, 2, 1, 1, 1, "RGBA", kFormatRGBA4_UNorm, kFormatNone, kTexFormatRGBA4444, kRTFormatShadowmap, 3, 1, "PNUD", "RGBA4"),
    R(AutoVideo, 2, 2, 2, 2, "0001", kFormatNone, kFormatNone, 0, kRTFormatVideo, 3, 0, "", "Video"),
};
#undef R

constexpr uint32_t ChannelCode(char letter)
{
    switch (letter)
    {
        case 'R': return kChannelRed;
        case 'G': return kChannelGreen;
        case 'B': return kChannelBlue;
        case 'A': return kChannelAlpha;
        case '0': return kChannelZero;
        default: return kChannelOne;
    }
}

constexpr uint32_t FlagBits(const char* letters)
{
    uint32_t flags = 0;
    for (; *letters != 0; ++letters)
    {
        switch (*letters)
        {
            case 'C': flags |= kFormatFlagCompressed; break;
            case 'P': flags |= kFormatFlagPacked; break;
            case 'S': flags |= kFormatFlagSRGB; break;
            case 'N': flags |= kFormatFlagNormalized; break;
            case 'U': flags |= kFormatFlagUnsigned; break;
            case 's': flags |= kFormatFlagSigned; break;
            case 'I': flags |= kFormatFlagInteger; break;
            case 'F': flags |= kFormatFlagIEEEFloat; break;
            case 'D': flags |= kFormatFlagDepth; break;
            case 'T': flags |= kFormatFlagStencil; break;
            case 'M': flags |= kFormatFlagMinimumBlockSize; break;
            case 'X': flags |= kFormatFlagExtraRenderUsage; break;
            default: break;
        }
    }
    return flags;
}

constexpr GraphicsFormatDesc DescFromRow(const FormatRow& row)
{
    GraphicsFormatDesc desc{};
    desc.blockSize = row.blockSize;
    desc.blockWidth = row.blockWidth;
    desc.blockHeight = row.blockHeight;
    desc.blockDepth = row.blockDepth;
    for (int i = 0; i < 4; ++i)
        desc.channels[i] = ChannelCode(row.channels[i]);
    desc.fallbackFormat = row.fallback;
    desc.alphaFormat = row.alpha;
    desc.textureFormat = row.textureFormat;
    desc.renderTextureFormat = row.renderTextureFormat;
    desc.colorComponents = row.colorComponents;
    desc.alphaComponents = row.alphaComponents;
    desc.blockName = row.blockName;
    desc.flags = FlagBits(row.flags);
    return desc;
}

// Formats 1 to 52: thirteen groups of R, RG, RGB and RGBA, each group one component size and
// kind. The few with texture or render-texture equivalents name them here.
struct ComponentGroup
{
    uint8_t bytesPerComponent;
    const char* flags;
};
constexpr ComponentGroup kComponentGroups[13] = {
    {1, "SNU"}, {1, "NU"}, {1, "Ns"}, {1, "UI"}, {1, "sI"}, // 8-bit sRGB, UNorm, SNorm, UInt, SInt
    {2, "NU"}, {2, "Ns"}, {2, "UI"}, {2, "sI"},             // 16-bit UNorm, SNorm, UInt, SInt
    {4, "UI"}, {4, "sI"},                                   // 32-bit UInt, SInt
    {2, "sF"}, {4, "sF"},                                   // 16-bit and 32-bit SFloat
};

struct FormatEquivalents
{
    TextureFormat texture;
    RenderTextureFormat render;
};

constexpr FormatEquivalents GroupEquivalents(GraphicsFormat format)
{
    switch (format)
    {
        case kFormatR8_SRGB: case kFormatR8_UNorm: return {kTexFormatR8, kRTFormatR8};
        case kFormatRG8_SRGB: case kFormatRG8_UNorm: return {kTexFormatRG16, kRTFormatRG16};
        case kFormatRGB8_SRGB: case kFormatRGB8_UNorm: return {kTexFormatRGB24, kRTFormatCount};
        case kFormatRGBA8_SRGB: case kFormatRGBA8_UNorm: return {kTexFormatRGBA32, kRTFormatRGBA32};
        case kFormatR16_UNorm: return {kTexFormatR16, kRTFormatR16};
        case kFormatRG16_UNorm: return {0, kRTFormatRG32};
        case kFormatRGBA16_UNorm: return {0, kRTFormatRGBA64};
        case kFormatRGBA16_UInt: return {0, kRTFormatRGBA64UInt};
        case kFormatR32_SInt: return {0, kRTFormatRInt};
        case kFormatRG32_SInt: return {0, kRTFormatRGInt};
        case kFormatRGBA32_SInt: return {0, kRTFormatRGBAInt};
        case kFormatR16_SFloat: return {kTexFormatRHalf, kRTFormatRHalf};
        case kFormatRG16_SFloat: return {kTexFormatRGHalf, kRTFormatRGHalf};
        case kFormatRGBA16_SFloat: return {kTexFormatRGBAHalf, kRTFormatRGBAHalf};
        case kFormatR32_SFloat: return {kTexFormatRFloat, kRTFormatRFloat};
        case kFormatRG32_SFloat: return {kTexFormatRGFloat, kRTFormatRGFloat};
        case kFormatRGB32_SFloat: return {kTexFormatRGBFloat, kRTFormatCount};
        case kFormatRGBA32_SFloat: return {kTexFormatRGBAFloat, kRTFormatRGBAFloat};
        default: return {0, kRTFormatCount};
    }
}

constexpr GraphicsFormatDesc GroupDesc(int group, int components)
{
    const GraphicsFormat format = 1 + 4 * group + components - 1;
    const GraphicsFormat rgba = 1 + 4 * group + 3;
    constexpr const char* kChannels[4] = {"R001", "RG01", "RGB1", "RGBA"};
    const bool int32Group = group == 9 || group == 10;
    GraphicsFormat fallback = components < 4 && !int32Group ? rgba : kFormatNone;
    if (format == kFormatRGBA16_SFloat)
        fallback = kFormatRGBA32_SFloat;
    const bool extraUsage = format == kFormatRGBA8_SRGB || format == kFormatRGBA8_UNorm || format == kFormatRGBA16_SFloat || format == kFormatRGBA32_SFloat;
    const FormatEquivalents equivalents = GroupEquivalents(format);
    const FormatRow row = {format, uint8_t(components * kComponentGroups[group].bytesPerComponent), 1, 1, 1, kChannels[components - 1],
        fallback, rgba, equivalents.texture, equivalents.render, uint8_t(std::min(components, 3)), uint8_t(components == 4 ? 1 : 0),
        kComponentGroups[group].flags, ""};
    GraphicsFormatDesc desc = DescFromRow(row);
    if (extraUsage)
        desc.flags |= kFormatFlagExtraRenderUsage;
    return desc;
}

constexpr std::array<GraphicsFormatDesc, kGraphicsFormatCount> BuildDescs()
{
    std::array<GraphicsFormatDesc, kGraphicsFormatCount> descs{};
    descs[kFormatNone] = DescFromRow({kFormatNone, 0, 0, 0, 0, "0001", kFormatNone, kFormatNone, 0, kRTFormatCount, 0, 0, "", "None"});
    for (int group = 0; group < 13; ++group)
        for (int components = 1; components <= 4; ++components)
            descs[size_t(1 + 4 * group + components - 1)] = GroupDesc(group, components);
    for (const FormatRow& row : kTranscribedRows)
        descs[size_t(row.format)] = DescFromRow(row);
    return descs;
}

constexpr std::array<GraphicsFormatDesc, kGraphicsFormatCount> kGraphicsFormatDescs = BuildDescs();
static_assert(sizeof(kTranscribedRows) / sizeof(kTranscribedRows[0]) == kGraphicsFormatCount - 53, "every format from 53 on has its row");

// The display names, composed while compiling from the descriptors.
constexpr size_t kMaxNameLength = 48;
struct FormatName
{
    char text[kMaxNameLength] = {};
    size_t length = 0;
    constexpr void Append(const char* part)
    {
        for (; *part != 0 && length + 1 < kMaxNameLength; ++part)
            text[length++] = *part;
    }
    constexpr void AppendNumber(uint32_t value)
    {
        char digits[12] = {};
        int count = 0;
        do
        {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (count > 0 && length + 1 < kMaxNameLength)
            text[length++] = digits[--count];
    }
};

constexpr FormatName ComposeName(GraphicsFormat format, const GraphicsFormatDesc& desc)
{
    FormatName name;
    const char* fixed = format == kFormatNone ? "None" : format == kFormatL8_UNorm ? "Luminance8 UNorm"
                      : format == kFormatYUV || format == kFormatAutoVideo ? "YUV" : nullptr;
    if (fixed != nullptr)
    {
        name.Append(fixed);
        return name;
    }
    const uint32_t flags = desc.flags;
    if ((flags & kFormatFlagPacked) != 0)
        name.Append(desc.blockName);
    else if (desc.alphaComponents == 1 && desc.colorComponents == 0)
        name.Append("Alpha");
    else
    {
        constexpr const char* kLetters[4] = {"R", "G", "B", "A"};
        for (uint32_t channel : desc.channels)
            if (channel < 4)
                name.Append(kLetters[channel]);
    }
    if ((flags & kFormatFlagCompressed) != 0)
    {
        name.Append(" Compressed ");
        name.Append(desc.blockName);
    }
    else if ((flags & kFormatFlagPacked) == 0)
    {
        const uint32_t components = desc.colorComponents + desc.alphaComponents;
        name.AppendNumber(components != 0 ? desc.blockSize * 8u / components : 0u);
    }
    if ((flags & (kFormatFlagDepth | kFormatFlagStencil)) != 0)
        return name;
    const bool isUnsigned = (flags & kFormatFlagUnsigned) != 0, isSigned = (flags & kFormatFlagSigned) != 0;
    if ((flags & kFormatFlagSRGB) != 0)
        name.Append(" sRGB");
    else if ((flags & kFormatFlagIEEEFloat) != 0 && (isUnsigned || isSigned))
        name.Append(isUnsigned ? " UFloat" : " SFloat");
    else if ((flags & kFormatFlagNormalized) != 0 && (isUnsigned || isSigned))
        name.Append(isUnsigned ? " UNorm" : " SNorm");
    else if ((flags & kFormatFlagInteger) != 0 && (isUnsigned || isSigned))
        name.Append(isUnsigned ? " UInt" : " SInt");
    return name;
}

constexpr std::array<FormatName, kGraphicsFormatCount> BuildNames()
{
    std::array<FormatName, kGraphicsFormatCount> names{};
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
        names[size_t(format)] = ComposeName(format, kGraphicsFormatDescs[size_t(format)]);
    return names;
}

constexpr std::array<FormatName, kGraphicsFormatCount> kGraphicsFormatNames = BuildNames();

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

// Per texture format: bytes per pixel in rows (0 for the block-compressed, crunched and
// unassigned values), then the compressed, valid and alpha properties and the block and minimum
// sides. Built from the ranges the format numbering keeps.
struct TextureFormatInfo
{
    uint8_t bytesPerPixel;
    bool compressed;
    bool valid;
    bool alpha;
    uint8_t blockSide;
    uint8_t minimumSide;
};

constexpr std::array<TextureFormatInfo, kTexFormatCount> BuildTextureFormatInfos()
{
    constexpr uint8_t kBytesPerPixel[kTexFormatCount] = {
        0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 4, 2, 4, 8, 4, 8, 16, 2, 4, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 0,
    };
    constexpr TextureFormat kWithAlpha[] = {
        kTexFormatAlpha8, kTexFormatARGB4444, kTexFormatRGBA32, kTexFormatARGB32, kTexFormatARGBFloat, kTexFormatDXT3, kTexFormatDXT5,
        kTexFormatRGBA4444, kTexFormatBGRA32, kTexFormatRGBAHalf, kTexFormatRGBAFloat, kTexFormatBC7, kTexFormatDXT5_Crunch,
        kTexFormatPVRTC_RGBA_2BPP, kTexFormatPVRTC_RGBA_4BPP, kTexFormatETC2_RGBA_Punchthrough, kTexFormatETC2_RGBA,
        kTexFormatASTC_RGBA_4X4, kTexFormatASTC_RGBA_5X5, kTexFormatASTC_RGBA_6X6, kTexFormatASTC_RGBA_8X8, kTexFormatASTC_RGBA_10X10,
        kTexFormatASTC_RGBA_12X12, kTexFormatETC2_RGBA_Crunch,
    };
    std::array<TextureFormatInfo, kTexFormatCount> infos{};
    for (TextureFormat f = 0; f < kTexFormatCount; ++f)
    {
        TextureFormatInfo& info = infos[size_t(f)];
        info.bytesPerPixel = kBytesPerPixel[f];
        info.compressed = (f >= kTexFormatDXT1 && f <= kTexFormatDXT5) || (f >= kTexFormatBC6H && f <= kTexFormatETC_RGB) ||
                          (f >= kTexFormatEAC_R && f <= kTexFormatASTC_RGBA_12X12) || f == kTexFormatETC_RGB_Crunch || f == kTexFormatETC2_RGBA_Crunch;
        info.valid = (f >= kTexFormatAlpha8 && f <= kTexFormatETC_RGB) || (f >= kTexFormatEAC_R && f <= kTexFormatASTC_RGBA_12X12) || f >= kTexFormatRG16;
        for (TextureFormat withAlpha : kWithAlpha)
            info.alpha = info.alpha || withAlpha == f;
        const bool blocks4 = (f >= kTexFormatDXT1 && f <= kTexFormatDXT5) || (f >= kTexFormatBC6H && f <= kTexFormatDXT5_Crunch) || f == kTexFormatETC_RGB ||
                             (f >= kTexFormatEAC_R && f <= kTexFormatETC2_RGBA) || f == kTexFormatETC_RGB_Crunch || f == kTexFormatETC2_RGBA_Crunch;
        info.blockSide = blocks4 ? 4 : 1;
        info.minimumSide = f == kTexFormatPVRTC_RGB_2BPP || f == kTexFormatPVRTC_RGBA_2BPP ? 16
                         : f == kTexFormatPVRTC_RGB_4BPP || f == kTexFormatPVRTC_RGBA_4BPP ? 8
                         : blocks4 ? 4 : 1;
    }
    return infos;
}

constexpr std::array<TextureFormatInfo, kTexFormatCount> kTextureFormatInfos = BuildTextureFormatInfos();

const TextureFormatInfo& TextureFormatInfoOf(TextureFormat format)
{
    return kTextureFormatInfos[format >= 0 && format < kTexFormatCount ? size_t(format) : size_t(kTexFormatNone)];
}

constexpr SampleCountUsage kSampleCountUsages[kSampleCountUsageCount] = {{3, 1}, {9, 2}, {10, 4}, {11, 8}};

constexpr int32_t kImageAllocationTail = 16;

uint64_t BlocksOf(int32_t width, int32_t height, int32_t side)
{
    return ((uint64_t(width) + side - 1) / side) * ((uint64_t(height) + side - 1) / side);
}

bool HasFlag(GraphicsFormat format, uint32_t flag)
{
    return (GetGraphicsFormatDesc(format).flags & flag) != 0;
}
} // namespace

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    return kGraphicsFormatDescs[format >= 0 && format < kGraphicsFormatCount ? size_t(format) : size_t(kFormatNone)];
}

GraphicsFormat GetGraphicsFormatFallback(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).fallbackFormat;
}

uint32_t GetGraphicsFormatBlockSize(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).blockSize;
}

bool CanCopyTextureBetweenGraphicsFormats(GraphicsFormat source, GraphicsFormat destination)
{
    return GetGraphicsFormatBlockSize(source) == GetGraphicsFormatBlockSize(destination);
}

uint32_t GetGraphicsFormatColorComponents(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).colorComponents;
}

uint32_t GetGraphicsFormatAlphaComponents(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).alphaComponents;
}

bool IsCompressedGraphicsFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagCompressed);
}

bool IsSRGBGraphicsFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagSRGB);
}

bool IsIntegerGraphicsFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagInteger);
}

bool IsIEEEFloatGraphicsFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagIEEEFloat);
}

bool IsDepthGraphicsFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagDepth);
}

bool IsStencilGraphicsFormat(GraphicsFormat format)
{
    return HasFlag(format, kFormatFlagStencil);
}

namespace
{
// Bytes per component of a floating-point format; 0 for other formats and those without
// components.
uint32_t FloatComponentBytes(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const uint32_t components = uint32_t(desc.colorComponents) + desc.alphaComponents;
    if ((desc.flags & kFormatFlagIEEEFloat) == 0 || components == 0)
        return 0;
    return desc.blockSize / components;
}
} // namespace

bool IsFloat32GraphicsFormat(GraphicsFormat format)
{
    return FloatComponentBytes(format) == 4;
}

bool IsHalfGraphicsFormat(GraphicsFormat format)
{
    return FloatComponentBytes(format) == 2;
}

bool IsPackedColor16GraphicsFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    return desc.colorComponents >= 3 && desc.blockSize == 2 && format <= kFormatRGBA_ASTC12X12_UNorm && format >= 0;
}

uint32_t GetGraphicsFormatRowBytes(int32_t width, GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if (width <= 0 || desc.blockWidth == 0)
        return 0;
    return uint32_t(uint64_t(width) * desc.blockSize / desc.blockWidth);
}

uint32_t GetGraphicsFormatMinimumSize(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    if ((desc.flags & kFormatFlagMinimumBlockSize) == 0)
        return 1;
    return std::max({desc.blockWidth, desc.blockHeight, desc.blockDepth});
}

uint64_t ComputeGraphicsFormatMipSize(int32_t width, int32_t height, GraphicsFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const uint64_t minimum = GetGraphicsFormatMinimumSize(format);
    const uint64_t w = std::max<uint64_t>(uint64_t(width), minimum);
    const uint64_t h = std::max<uint64_t>(uint64_t(height), minimum);
    if (desc.blockWidth == 0 || desc.blockHeight == 0)
        return 0;
    // PVRTC, ETC, ETC2 and EAC go by their bit rate, not by whole blocks.
    if (format >= kFormatRGB_PVRTC_2BPP_SRGB && format <= kFormatRG_EAC_SNorm)
    {
        const uint64_t bits = uint64_t(desc.blockSize) * 8 / desc.blockWidth / desc.blockHeight;
        return (bits * std::max<uint64_t>(w, desc.blockWidth) * std::max<uint64_t>(h, desc.blockHeight) + 7) / 8;
    }
    if ((desc.flags & kFormatFlagCompressed) == 0)
        return w * h * desc.blockSize;
    return ((w + desc.blockWidth - 1) / desc.blockWidth) * ((h + desc.blockHeight - 1) / desc.blockHeight) * desc.blockSize;
}

uint64_t ComputeGraphicsFormatImageSize(int32_t width, int32_t height, int32_t depth, GraphicsFormat format)
{
    return depth <= 0 ? 0 : ComputeGraphicsFormatMipSize(width, height, format) * uint64_t(depth);
}

const char* GetGraphicsFormatName(GraphicsFormat format)
{
    return kGraphicsFormatNames[format >= 0 && format < kGraphicsFormatCount ? size_t(format) : size_t(kFormatNone)].text;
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
    switch (format)
    {
        case kTexFormatABGR32: return 4;
        case kTexFormatLuminance8: return 1;
        case kTexFormatARGB1555: return 2;
        default: return TextureFormatInfoOf(format).bytesPerPixel;
    }
}

int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format)
{
    const int64_t bytes = int64_t(width) * GetBytesPerPixel(format);
    return bytes < 0 || bytes > INT32_MAX ? 0 : int32_t(bytes);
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
            // Rows: 64-bit, so that no size of a hostile header wraps.
            return uint64_t(height) * uint64_t(width) * uint64_t(GetBytesPerPixel(format));
    }
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return TextureFormatInfoOf(format).compressed;
}

bool IsValidTextureFormat(TextureFormat format)
{
    return TextureFormatInfoOf(format).valid;
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    return TextureFormatInfoOf(format).alpha;
}

int32_t GetTextureFormatBlockSize(TextureFormat format)
{
    return TextureFormatInfoOf(format).blockSide;
}

int32_t GetTextureFormatMinimumSize(TextureFormat format)
{
    return TextureFormatInfoOf(format).minimumSide;
}

TextureFormat GetCrunchBaseFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1_Crunch: return kTexFormatDXT1;
        case kTexFormatDXT5_Crunch: return kTexFormatDXT5;
        case kTexFormatETC_RGB_Crunch: return kTexFormatETC_RGB;
        case kTexFormatETC2_RGBA_Crunch: return kTexFormatETC2_RGBA;
        default: return format;
    }
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return format == kTexFormatRHalf || format == kTexFormatRGHalf || format == kTexFormatRGBAHalf;
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || format == kTexFormatRFloat || format == kTexFormatRGFloat || format == kTexFormatRGBAFloat ||
           format == kTexFormatRGBFloat;
}

bool IsFloatOrHalfTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) || format == kTexFormatRGB9E5Float ||
           format == kTexFormatRGBFloat || format == kTexFormatBC6H;
}

bool IsReadPixelsTextureFormat(TextureFormat format, int32_t renderer)
{
    switch (format)
    {
        case kTexFormatRGB24:
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatARGBFloat:
        case kTexFormatR16:
        case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat:
        case kTexFormatRG16:
            return true;
        case kTexFormatRGB565:
            return renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererMetal;
        default:
            return false;
    }
}

bool IsHDRRenderTextureFormat(RenderTextureFormat format)
{
    switch (format)
    {
        case kRTFormatRGBAHalf:
        case kRTFormatRGBAFloat:
        case kRTFormatRGFloat:
        case kRTFormatRGHalf:
        case kRTFormatRFloat:
        case kRTFormatRHalf:
        case kRTFormatRG11B10Float:
            return true;
        default:
            return false;
    }
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format)
{
    return format == kRTFormatDepth || format == kRTFormatShadowmap;
}

const SampleCountUsage* GetSampleCountUsage(int32_t index)
{
    return index >= 0 && index < kSampleCountUsageCount ? &kSampleCountUsages[index] : nullptr;
}

int32_t GetSampleCountIndex(int32_t samples)
{
    for (int32_t i = 0; i < kSampleCountUsageCount; ++i)
        if (kSampleCountUsages[i].samples == samples)
            return i;
    return 0;
}

int32_t GetImageAllocationTail()
{
    return kImageAllocationTail;
}

int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth)
{
    int32_t largest = std::max(std::max(width, height), depth);
    if (largest <= 0)
        return 0;
    int32_t count = 1;
    while (largest > 1)
    {
        largest >>= 1;
        ++count;
    }
    return count;
}

void WarnGraphicsFormatDecompressed(GraphicsFormat format)
{
    PrintConsole("WARNING: %s format is not supported, decompressing texture\n", GetGraphicsFormatName(format));
}

namespace
{
// One byte per component, unsigned normalised (linear or sRGB): the formats converted by
// rearranging channels.
bool IsByteNormalisedGraphicsFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
    const uint32_t components = uint32_t(desc.colorComponents) + desc.alphaComponents;
    return !IsCompressedGraphicsFormat(format) && components != 0 && desc.blockSize == components && desc.blockWidth == 1 && desc.blockHeight == 1 &&
           (desc.flags & kFormatFlagNormalized) != 0 && (desc.flags & kFormatFlagUnsigned) != 0 && (desc.flags & kFormatFlagPacked) == 0;
}
}

namespace
{
std::atomic<CompressedImageDecoder> s_CompressedImageDecoder{nullptr};
}

void SetCompressedImageDecoder(CompressedImageDecoder decoder)
{
    s_CompressedImageDecoder.store(decoder);
}

bool ConvertImageGraphicsFormat(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination, uint32_t rowBytes, int32_t width, int32_t height,
                                int32_t count)
{
    if (source == nullptr || destination == nullptr || width <= 0 || height <= 0 || count <= 0)
        return false;
    if (IsCompressedGraphicsFormat(sourceFormat))
    {
        const CompressedImageDecoder decoder = s_CompressedImageDecoder.load();
        if (decoder == nullptr)
            return false;
        const uint64_t sourceBytes = ComputeGraphicsFormatMipSize(width, height, sourceFormat);
        const uint64_t destinationBytes = ComputeGraphicsFormatMipSize(width, height, destinationFormat);
        const TextureFormat from = GetTextureFormatFromGraphicsFormat(sourceFormat);
        const TextureFormat to = GetTextureFormatFromGraphicsFormat(destinationFormat);
        for (int32_t image = 0; image < count; ++image)
            if (!decoder(from, to, width, height, static_cast<const uint8_t*>(source) + image * sourceBytes, sourceBytes, width, height,
                         static_cast<uint8_t*>(destination) + image * destinationBytes))
                return false;
        return true;
    }
    const uint32_t sourceRow = GetGraphicsFormatRowBytes(width, sourceFormat);
    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    if (sourceFormat == destinationFormat && !IsCompressedGraphicsFormat(sourceFormat))
    {
        for (int64_t row = 0; row < int64_t(height) * count; ++row)
            std::copy_n(from + row * sourceRow, sourceRow, to + row * rowBytes);
        return true;
    }
    // RGBA floats (read back from a floating-point target) into byte-normalised pixels, clamped
    // to 0..1 and rounded (NaN as 0); byte-normalised pixels into RGBA floats or halves. Each row
    // goes through RGBA8.
    const bool fromFloats = sourceFormat == kFormatRGBA32_SFloat && IsByteNormalisedGraphicsFormat(destinationFormat);
    const bool toFloats = IsByteNormalisedGraphicsFormat(sourceFormat) && (destinationFormat == kFormatRGBA32_SFloat || destinationFormat == kFormatRGBA16_SFloat);
    if (fromFloats || toFloats)
    {
        dynamic_array<uint8_t> bytes(MemLabelIdentifier::Image);
        bytes.resize_uninitialized(size_t(width) * 4);
        const size_t values = size_t(width) * 4;
        for (int64_t row = 0; row < int64_t(height) * count; ++row)
        {
            const uint8_t* pixel = from + row * sourceRow;
            uint8_t* target = to + row * rowBytes;
            if (fromFloats)
            {
                for (size_t i = 0; i < values; ++i)
                {
                    float value;
                    std::memcpy(&value, pixel + i * 4, 4);
                    bytes[i] = !(value > 0.0f) ? 0 : value >= 1.0f ? 255 : uint8_t(value * 255.0f + 0.5f);
                }
                ConvertImageGraphicsFormat(kFormatRGBA8_UNorm, bytes.data(), destinationFormat, target, 0, width, 1, 1);
                continue;
            }
            ConvertImageGraphicsFormat(sourceFormat, pixel, kFormatRGBA8_UNorm, bytes.data(), 0, width, 1, 1);
            for (size_t i = 0; i < values; ++i)
            {
                const float value = float(bytes[i]) / 255.0f;
                if (destinationFormat == kFormatRGBA32_SFloat)
                    std::memcpy(target + i * 4, &value, 4);
                else
                {
                    const uint16_t half = FloatToHalf(value);
                    std::memcpy(target + i * 2, &half, 2);
                }
            }
        }
        return true;
    }
    // 16-bit pixels of four 4-bit components between ARGB4444 (alpha in the top bits) and
    // RGBA4444 (alpha in the bottom bits) texture layouts: the components rotate by one.
    const bool toRGBA4 = sourceFormat == kFormatBGRA4_UNorm && destinationFormat == kFormatRGBA4_UNorm;
    if (toRGBA4 || (sourceFormat == kFormatRGBA4_UNorm && destinationFormat == kFormatBGRA4_UNorm))
    {
        for (int64_t row = 0; row < int64_t(height) * count; ++row)
            for (int32_t x = 0; x < width; ++x)
            {
                uint16_t pixel;
                std::memcpy(&pixel, from + row * sourceRow + x * 2, 2);
                pixel = toRGBA4 ? uint16_t(pixel << 4 | pixel >> 12) : uint16_t(pixel >> 4 | pixel << 12);
                std::memcpy(to + row * rowBytes + x * 2, &pixel, 2);
            }
        return true;
    }
    if (!IsByteNormalisedGraphicsFormat(sourceFormat) || !IsByteNormalisedGraphicsFormat(destinationFormat))
        return false;
    const GraphicsFormatDesc& in = GetGraphicsFormatDesc(sourceFormat);
    const GraphicsFormatDesc& out = GetGraphicsFormatDesc(destinationFormat);
    // Where each destination byte's component lies in a source pixel (-1: none there).
    int32_t sourceOf[4] = {-1, -1, -1, -1};
    for (uint32_t o = 0; o < out.blockSize; ++o)
        for (uint32_t i = 0; i < in.blockSize; ++i)
            if (in.channels[i] == out.channels[o])
                sourceOf[o] = int32_t(i);
    for (int64_t row = 0; row < int64_t(height) * count; ++row)
    {
        const uint8_t* pixel = from + row * sourceRow;
        uint8_t* target = to + row * rowBytes;
        for (int32_t x = 0; x < width; ++x, pixel += in.blockSize, target += out.blockSize)
            for (uint32_t o = 0; o < out.blockSize; ++o)
                target[o] = sourceOf[o] >= 0 ? pixel[sourceOf[o]] : out.channels[o] == kChannelAlpha || out.channels[o] == kChannelOne ? 255 : 0;
    }
    return true;
}
