// The device-level pixel formats and the render-texture formats the device answers with. So far
// the regular formats 1 to 52 (thirteen groups of R, RG, RGB and RGBA) and the render-texture
// equivalents the device's default formats need.
#pragma once
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum : GraphicsFormat
{
    kFormatNone = 0,
    kFormatR8_SRGB = 1,
    kFormatRG8_SRGB = 2,
    kFormatRGBA8_SRGB = 4,
    kFormatR8_UNorm = 5,
    kFormatRG8_UNorm = 6,
    kFormatRGBA8_UNorm = 8,
    kFormatR16_UNorm = 21,
    kFormatRG16_UNorm = 22,
    kFormatRGBA16_UNorm = 24,
    kFormatRGBA16_UInt = 32,
    kFormatR32_SInt = 41,
    kFormatRG32_SInt = 42,
    kFormatRGBA32_SInt = 44,
    kFormatR16_SFloat = 45,
    kFormatRG16_SFloat = 46,
    kFormatRGBA16_SFloat = 48,
    kFormatR32_SFloat = 49,
    kFormatRG32_SFloat = 50,
    kFormatRGBA32_SFloat = 52,
};

enum : RenderTextureFormat
{
    kRTFormatRGBA32 = 0,
    kRTFormatRGBAHalf = 2,
    kRTFormatRGBA64 = 10,
    kRTFormatRGBAFloat = 11,
    kRTFormatRGFloat = 12,
    kRTFormatRGHalf = 13,
    kRTFormatRFloat = 14,
    kRTFormatRHalf = 15,
    kRTFormatR8 = 16,
    kRTFormatRGBAInt = 17,
    kRTFormatRGInt = 18,
    kRTFormatRInt = 19,
    kRTFormatRG32 = 23,
    kRTFormatRGBA64UInt = 24,
    kRTFormatRG16 = 25,
    kRTFormatR16 = 28,
    kRTFormatCount = 29, // also "no render-texture format"
};

// The render-texture format of a graphics format; kRTFormatCount when it has none.
RenderTextureFormat GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format);
