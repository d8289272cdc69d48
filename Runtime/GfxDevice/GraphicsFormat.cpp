#include "Runtime/GfxDevice/GraphicsFormat.h"

RenderTextureFormat GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format)
{
    switch (format)
    {
        case kFormatRGBA8_SRGB:
        case kFormatRGBA8_UNorm: return kRTFormatRGBA32;
        case kFormatRGBA16_SFloat: return kRTFormatRGBAHalf;
        case kFormatRGBA16_UNorm: return kRTFormatRGBA64;
        case kFormatRGBA32_SFloat: return kRTFormatRGBAFloat;
        case kFormatRG32_SFloat: return kRTFormatRGFloat;
        case kFormatRG16_SFloat: return kRTFormatRGHalf;
        case kFormatR32_SFloat: return kRTFormatRFloat;
        case kFormatR16_SFloat: return kRTFormatRHalf;
        case kFormatR8_SRGB:
        case kFormatR8_UNorm: return kRTFormatR8;
        case kFormatRGBA32_SInt: return kRTFormatRGBAInt;
        case kFormatRG32_SInt: return kRTFormatRGInt;
        case kFormatR32_SInt: return kRTFormatRInt;
        case kFormatRG16_UNorm: return kRTFormatRG32;
        case kFormatRGBA16_UInt: return kRTFormatRGBA64UInt;
        case kFormatRG8_SRGB:
        case kFormatRG8_UNorm: return kRTFormatRG16;
        case kFormatR16_UNorm: return kRTFormatR16;
        default: return kRTFormatCount;
    }
}
