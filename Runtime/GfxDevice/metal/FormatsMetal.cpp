#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/ApiMetalEnums.h"

using namespace mtl;

int32_t GetTextureFormatFromPixelFormatMetal(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case MTLPixelFormatR8Unorm: return kTexFormatR8;
        case MTLPixelFormatR16Unorm: return kTexFormatR16;
        case MTLPixelFormatRG8Unorm:
        case MTLPixelFormatRG16Unorm: return kTexFormatRG16;
        case MTLPixelFormatRG16Float: return kTexFormatRGHalf;
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatRGBA8Unorm_sRGB: return kTexFormatRGBA32;
        case MTLPixelFormatRGBA16Float: return kTexFormatRGBAHalf;
        case MTLPixelFormatRGBA32Float: return kTexFormatRGBAFloat;
        default: return kTexFormatBGRA32;
    }
}

uint32_t GetPixelFormatBytesPerPixelMetal(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case MTLPixelFormatR8Unorm:
        case MTLPixelFormatR8Unorm_sRGB:
        case MTLPixelFormatStencil8: return 1;
        case MTLPixelFormatR16Unorm:
        case MTLPixelFormatR16Float:
        case MTLPixelFormatRG8Unorm:
        case MTLPixelFormatRG8Unorm_sRGB:
        case MTLPixelFormatB5G6R5Unorm:
        case MTLPixelFormatA1BGR5Unorm:
        case MTLPixelFormatABGR4Unorm: return 2;
        case MTLPixelFormatR32Uint:
        case MTLPixelFormatR32Float:
        case MTLPixelFormatRG16Unorm:
        case MTLPixelFormatRG16Float:
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatRGBA8Unorm_sRGB:
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatBGRA8Unorm_sRGB:
        case MTLPixelFormatRGB10A2Unorm:
        case MTLPixelFormatRG11B10Float:
        case MTLPixelFormatRGB9E5Float:
        case MTLPixelFormatDepth32Float:
        case MTLPixelFormatBGR10_XR:
        case MTLPixelFormatBGR10_XR_sRGB: return 4;
        case MTLPixelFormatRG32Uint:
        case MTLPixelFormatRG32Float:
        case MTLPixelFormatRGBA16Unorm:
        case MTLPixelFormatRGBA16Uint:
        case MTLPixelFormatRGBA16Float:
        case MTLPixelFormatDepth32Float_Stencil8:
        case MTLPixelFormatBGRA10_XR:
        case MTLPixelFormatBGRA10_XR_sRGB: return 8;
        case MTLPixelFormatRGBA32Uint:
        case MTLPixelFormatRGBA32Float: return 16;
        default: return 0;
    }
}

int32_t GetPixelFormatMinimumSizeMetal(uint32_t pixelFormat)
{
    // Pixel formats 160 to 218: PVRTC, EAC/ETC2 and ASTC. 0 stands for 1 (no block edge).
    static const uint8_t kMinimumSizes[59] = {
        16, 16, 8, 8, 16, 16, 8, 8, 0, 0,  // 160-169: PVRTC 2 and 4 bits per pixel, linear and sRGB
        4, 0, 4, 0, 4, 0, 4, 0, 4, 4,      // 170-179: EAC R11, RG11; EAC RGBA8
        4, 4, 4, 4, 0, 0, 4, 0, 5, 0,      // 180-189: ETC2; ASTC sRGB 4x4 (186), 5x5 (188)
        6, 0, 0, 0, 8, 0, 0, 0, 10, 0,     // 190-199: ASTC sRGB 6x6, 8x8, 10x10
        12, 0, 0, 0, 4, 0, 5, 0, 6, 0,     // 200-209: ASTC sRGB 12x12; LDR 4x4, 5x5 (206), 6x6 (208)
        0, 0, 8, 0, 0, 0, 10, 0, 12,       // 210-218: ASTC LDR 8x8, 10x10, 12x12
    };
    if (pixelFormat < MTLPixelFormatPVRTC_RGB_2BPP || pixelFormat > MTLPixelFormatASTC_12x12_LDR)
        return 1;
    const uint8_t size = kMinimumSizes[pixelFormat - MTLPixelFormatPVRTC_RGB_2BPP];
    return size != 0 ? size : 1;
}

bool IsColorRenderablePixelFormatMetal(uint32_t pixelFormat)
{
    switch (pixelFormat)
    {
        case MTLPixelFormatR8Unorm:
        case MTLPixelFormatR8Unorm_sRGB:
        case MTLPixelFormatR16Unorm:
        case MTLPixelFormatR16Float:
        case MTLPixelFormatRG8Unorm:
        case MTLPixelFormatRG8Unorm_sRGB:
        case MTLPixelFormatB5G6R5Unorm:
        case MTLPixelFormatA1BGR5Unorm:
        case MTLPixelFormatABGR4Unorm:
        case MTLPixelFormatR32Uint:
        case MTLPixelFormatR32Float:
        case MTLPixelFormatRG16Unorm:
        case MTLPixelFormatRG16Float:
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatRGBA8Unorm_sRGB:
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatBGRA8Unorm_sRGB:
        case MTLPixelFormatRGB10A2Unorm:
        case MTLPixelFormatRG11B10Float:
        case MTLPixelFormatRGB9E5Float:
        case MTLPixelFormatRG32Uint:
        case MTLPixelFormatRG32Float:
        case MTLPixelFormatRGBA16Unorm:
        case MTLPixelFormatRGBA16Float:
        case MTLPixelFormatRGBA32Uint:
        case MTLPixelFormatRGBA32Float:
        case MTLPixelFormatBGRA10_XR:
        case MTLPixelFormatBGRA10_XR_sRGB:
        case MTLPixelFormatBGR10_XR:
        case MTLPixelFormatBGR10_XR_sRGB: return true;
        default: return false;
    }
}

bool IsBlendablePixelFormatMetal(uint32_t pixelFormat)
{
    return IsColorRenderablePixelFormatMetal(pixelFormat) && pixelFormat != MTLPixelFormatR32Uint && pixelFormat != MTLPixelFormatRG32Uint && pixelFormat != MTLPixelFormatRGBA32Uint &&
           pixelFormat != MTLPixelFormatRGBA32Float;
}

uint32_t GetVertexFormatMetal(const VertexChannelInfo& channel)
{
    static const uint8_t kVertexFormats[13][4] = {
        {28, 29, 30, 31}, // 32-bit float
        {0, 25, 26, 27},  // 16-bit float
        {0, 7, 8, 9},     // unsigned normalised 8-bit
        {0, 7, 8, 9},
        {0, 10, 11, 12},  // signed normalised 8-bit
        {0, 19, 20, 21},  // unsigned normalised 16-bit
        {0, 22, 23, 24},  // signed normalised 16-bit
        {0, 1, 2, 3},     // unsigned 8-bit integer
        {0, 4, 5, 6},     // signed 8-bit integer
        {0, 13, 14, 15},  // unsigned 16-bit integer
        {0, 16, 17, 18},  // signed 16-bit integer
        {36, 37, 38, 39}, // unsigned 32-bit integer
        {32, 33, 34, 35}, // signed 32-bit integer
    };
    const uint32_t dimension = channel.dimension & 0xF;
    if (channel.format >= 13 || dimension < 1 || dimension > 4)
        return 0;
    return kVertexFormats[channel.format][dimension - 1];
}

namespace
{
// A shader data type's vertex format, component size in bytes and component count (columns x
// rows); types 3 to 56.
struct DataTypeMetal
{
    uint8_t format;
    uint8_t componentBytes;
    uint8_t components;
};
const DataTypeMetal kDataTypesMetal[54] = {
    {28, 4, 1}, {29, 4, 2}, {30, 4, 3}, {31, 4, 4},                                          // 3-6: Float to Float4
    {0, 4, 4}, {0, 4, 6}, {0, 4, 8}, {0, 4, 6}, {0, 4, 9}, {0, 4, 12}, {0, 4, 8}, {0, 4, 12}, {0, 4, 16}, // 7-15: Float2x2 to Float4x4
    {53, 2, 1}, {25, 2, 2}, {26, 2, 3}, {27, 2, 4},                                          // 16-19: Half to Half4
    {0, 2, 4}, {0, 2, 6}, {0, 2, 8}, {0, 2, 6}, {0, 2, 9}, {0, 2, 12}, {0, 2, 8}, {0, 2, 12}, {0, 2, 16}, // 20-28: Half2x2 to Half4x4
    {32, 4, 1}, {33, 4, 2}, {34, 4, 3}, {35, 4, 4},                                          // 29-32: Int to Int4
    {36, 4, 1}, {37, 4, 2}, {38, 4, 3}, {39, 4, 4},                                          // 33-36: UInt to UInt4
    {50, 2, 1}, {16, 2, 2}, {17, 2, 3}, {18, 2, 4},                                          // 37-40: Short to Short4
    {49, 2, 1}, {13, 2, 2}, {14, 2, 3}, {15, 2, 4},                                          // 41-44: UShort to UShort4
    {46, 1, 1}, {4, 1, 2}, {5, 1, 3}, {6, 1, 4},                                             // 45-48: Char to Char4
    {45, 1, 1}, {1, 1, 2}, {2, 1, 3}, {3, 1, 4},                                             // 49-52: UChar to UChar4
    {0, 1, 1}, {0, 1, 2}, {0, 1, 3}, {0, 1, 4},                                              // 53-56: Bool to Bool4
};
} // namespace

uint32_t GetVertexFormatForDataTypeMetal(uint32_t dataType)
{
    if ((dataType >= 3 && dataType <= 6) || (dataType >= 17 && dataType <= 19) || (dataType >= 29 && dataType <= 36) || (dataType >= 42 && dataType <= 44) ||
        (dataType >= 50 && dataType <= 52))
        return kDataTypesMetal[dataType - 3].format;
    return 0;
}

uint32_t GetVertexFormatAndSizeForDataTypeMetal(uint32_t dataType, uint32_t* vertexFormat)
{
    uint32_t format = 0;
    uint32_t size = 0;
    if (dataType >= 3 && dataType <= 56)
    {
        const DataTypeMetal& type = kDataTypesMetal[dataType - 3];
        format = type.format;
        const uint32_t bytes = uint32_t(type.componentBytes) * type.components;
        size = 1;
        while (size < bytes)
            size <<= 1;
    }
    if (vertexFormat != nullptr)
        *vertexFormat = format;
    return size;
}
