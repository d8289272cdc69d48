#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/Utilities/SystemInfo.h"

void InitGraphicsCapsMetal(GraphicsCaps& caps, void* device)
{
    caps.rendererString = basic_string("Apple GPU", MemLabelIdentifier::String);
    caps.vendorString = basic_string("Apple", MemLabelIdentifier::String);
    caps.descriptionString = basic_string("Metal", MemLabelIdentifier::String);
    caps.versionString = basic_string("Metal", MemLabelIdentifier::String);
    caps.driverVersionString = basic_string("Metal", MemLabelIdentifier::String);
    // Four and eight render targets, instancing and compute, without geometry shaders.
    caps.shaderCaps = 0x10CFEB | 0x10;
    caps.videoMemoryMB = float(EstimateGraphicsMemoryMB());
    caps.usesMinusOneToOneClipDepth = false;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = 16384;
    caps.maxTextureArraySlices = 2048;
    caps.maxColorRenderTargets = 8;
    caps.maxTextureUnits = 31;
    caps.maxAnisotropy = 16;
    caps.maxConstantBufferSize = 65536;
    caps.copyTextureSupport = 0x1F;
    caps.hasDynamicResolution = true;
    caps.hasLinearRendering = true;
    caps.hasMemorylessRenderTargets = ApiMetal::DeviceSupportsMemorylessRenderTargets(device);
    caps.defaultColorFormat = kFormatRGBA8_SRGB;
    caps.defaultLDRFormat = kFormatRGBA8_UNorm;
    caps.defaultHDRFormat = kFormatRGBA16_SFloat;

    // The Metal lists of sampled texture formats and of render-texture formats.
    uint32_t multisample = 0;
    for (int32_t samples : {2, 4, 8})
        if (ApiMetal::DeviceSupportsSampleCount(device, samples))
            multisample |= samples == 2 ? 0x200u : samples == 4 ? 0x400u : 0x800u;
    uint8_t textureFormats[GraphicsCaps::kTextureFormatBytes] = {};
    const int kSampledRanges[][2] = {{1, 9}, {13, 22}, {30, 34}, {41, 47}, {48, 59}, {62, 63}};
    for (const auto& range : kSampledRanges)
        for (int i = range[0]; i <= range[1]; ++i)
            textureFormats[i] = 1;
    uint8_t renderTextureFormats[GraphicsCaps::kRenderTextureFormatBytes] = {};
    for (int j : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 28})
        renderTextureFormats[j] = 1;
    caps.InitFormatUsages(multisample | 0x110, textureFormats, renderTextureFormats);
    for (GraphicsFormat format : {kFormatRGBA16_UInt, kFormatR32_SInt, kFormatRG32_SInt, kFormatRGBA32_SInt})
        caps.formatUsages[format] &= ~0x10u;
    caps.formatUsages[kFormatRGBA32_SFloat] &= ~0x1E10u;
    for (GraphicsFormat format : {kFormatNone, kFormatAutoDefault, kFormatAutoDefaultHDR, kFormatAutoDepth, kFormatAutoShadow})
        caps.formatUsages[format] = multisample | 0x119;
    for (GraphicsFormat format : {kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat, kFormatD32_SFloat_S8_UInt})
        caps.formatUsages[format] |= 0x9;
}
