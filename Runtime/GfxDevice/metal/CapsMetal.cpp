#include <cctype>
#include <cstdlib>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
// The feature sets the capabilities ask about (MTLFeatureSet values).
constexpr uint32_t kFeatureSetFamily2v1 = 1;
constexpr uint32_t kFeatureSetFamily3v1 = 4;
constexpr uint32_t kFeatureSetFamily1v3 = 5;
constexpr uint32_t kFeatureSetFamily3v2 = 7;

bool NameContainsMetal(const char* name, const char* word)
{
    const size_t length = std::strlen(word);
    for (const char* at = name; *at != 0; ++at)
    {
        size_t i = 0;
        while (i < length && at[i] != 0 && std::tolower(static_cast<unsigned char>(at[i])) == word[i])
            ++i;
        if (i == length)
            return true;
    }
    return false;
}

// The first colour gamut of the player settings that the system knows (sRGB 0, Display P3 3).
int32_t FirstSupportedColorGamutMetal()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return 0;
    for (int32_t gamut : settings->m_ColorGamuts)
    {
        if (gamut == 0 || gamut == 3)
            return gamut;
    }
    return 0;
}
} // namespace

void GfxDeviceMetal::InitCaps(GraphicsCaps& caps)
{
    InitCaps(caps, GetMetalProcessState().device, GetOperatingSystemVersionNumber());
}

void GfxDeviceMetal::InitCaps(GraphicsCaps& caps, void* device, int32_t systemVersion)
{
    const char* deviceName = ApiMetal::DeviceName(device);
    if (deviceName == nullptr)
        deviceName = "";
    PrintConsole("Initializing Metal device caps: %s\n", deviceName);

    const bool family1v3 = ApiMetal::DeviceSupportsFeatureSet(device, kFeatureSetFamily1v3);
    const bool family2v1 = ApiMetal::DeviceSupportsFeatureSet(device, kFeatureSetFamily2v1);
    const bool family3v1 = ApiMetal::DeviceSupportsFeatureSet(device, kFeatureSetFamily3v1);
    const bool family3v2 = ApiMetal::DeviceSupportsFeatureSet(device, kFeatureSetFamily3v2);

    GraphicsCapsMetal& metal = caps.metal;
    metal.isAmdGpu = NameContainsMetal(deviceName, "amd");
    metal.isAppleGpu = NameContainsMetal(deviceName, "apple");
    metal.isIntelGpu = NameContainsMetal(deviceName, "intel");
    metal.isNvidiaGpu = NameContainsMetal(deviceName, "nvidia");

    caps.rendererString = basic_string(deviceName, MemLabelIdentifier::String);
    caps.vendorString = basic_string("Apple", MemLabelIdentifier::String);
    caps.descriptionString = basic_string("Metal", MemLabelIdentifier::String);
    caps.versionString = basic_string("Metal", MemLabelIdentifier::String);
    caps.driverVersionString = basic_string("Metal", MemLabelIdentifier::String);

    // Four colour targets, instancing, compute and random writes; no geometry shaders or cube
    // arrays.
    caps.shaderCaps = 0x10CFEB;
    caps.hasVertexStorageBuffers = true;
    caps.activeTier = 1;
    caps.videoMemoryMB = float(EstimateGraphicsMemoryMB());

    const uint32_t maxSize = !family3v1 && family1v3 ? 8192u : 16384u;
    caps.maxTextureSize = caps.maxCubeMapSize = caps.maxRenderTextureSize = maxSize;
    caps.maxTextureArraySlices = 2048;
    // Near depth 1, far depth 0.
    caps.usesReverseZ = true;
    caps.usesMinusOneToOneClipDepth = false;

    caps.maxColorRenderTargets = family2v1 ? 8 : 4;
    if (family2v1)
        caps.shaderCaps |= 0x10;
    caps.maxRandomWriteTargets = 8;
    caps.maxTextureUnits = 31;
    caps.maxAnisotropy = 16;
    caps.hasAnisoFilter = true;
    caps.maxConstantBufferSize = 65536;
    caps.copyTextureSupport = 0x1F;
    caps.hasMipLevelLimit = true;
    caps.hasMSAARenderTextures = true;
    caps.hasPerTargetBlend = true;
    caps.has32BitIndexBuffers = !(metal.isIntelGpu && systemVersion <= 101303);
    caps.hasTimerQueries = false;
    caps.has3DTextures = true;
    caps.hasDepthTextures = true;
    caps.hasSRGBTextures = true;
    caps.grabPassCount = 2;
    // Side by side.
    caps.singlePassStereoMode = 1;
    caps.npotSupport = 2;
    caps.npotRenderTextureSupport = 2;
    caps.hasDynamicResolution = true;
    caps.hasLinearRendering = true;
    caps.hasMemorylessRenderTargets = systemVersion >= 100000;
    metal.hasMemorylessMSAARenderTargets = systemVersion >= 100000 && family3v2;

    // The Metal lists of sampled texture formats and of render-texture formats, with the device's
    // multisample counts.
    uint32_t multisample = 0;
    for (int32_t samples : {2, 4, 8})
    {
        if (ApiMetal::DeviceSupportsSampleCount(device, samples))
            multisample |= samples == 2 ? 0x200u : samples == 4 ? 0x400u : 0x800u;
    }
    uint8_t textureFormats[GraphicsCaps::kTextureFormatBytes] = {};
    const int kSampledRanges[][2] = {{1, 9}, {13, 22}, {30, 34}, {41, 47}, {62, 63}};
    for (const auto& range : kSampledRanges)
    {
        for (int i = range[0]; i <= range[1]; ++i)
            textureFormats[i] = 1;
    }
    // The ASTC formats.
    for (int i = 48; family2v1 && i <= 59; ++i)
        textureFormats[i] = 1;
    uint8_t renderTextureFormats[GraphicsCaps::kRenderTextureFormatBytes] = {};
    for (int j : {0, 1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 22, 23, 24, 25, 28})
        renderTextureFormats[j] = 1;
    // The extended-range formats.
    if (family3v2)
        renderTextureFormats[26] = renderTextureFormats[27] = 1;
    caps.InitFormatUsages(multisample | 0x110, textureFormats, renderTextureFormats);
    for (GraphicsFormat format : {kFormatRGBA16_UInt, kFormatR32_SInt, kFormatRG32_SInt, kFormatRGBA32_SInt})
        caps.formatUsages[format] &= ~0x10u;
    caps.formatUsages[kFormatRGBA32_SFloat] &= ~0x1E10u;
    for (GraphicsFormat format : {kFormatNone, kFormatAutoDefault, kFormatAutoDefaultHDR, kFormatAutoDepth, kFormatAutoShadow})
        caps.formatUsages[format] = multisample | 0x119;
    for (GraphicsFormat format : {kFormatD24_UNorm_S8_UInt, kFormatD32_SFloat, kFormatD32_SFloat_S8_UInt})
        caps.formatUsages[format] |= 0x9;
    // Renderable formats whose description marks them blendable blend (0x80).
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
        if ((caps.formatUsages[format] & 0x8) != 0 && (GetGraphicsFormatDesc(format).flags & kFormatFlagExtraRenderUsage) != 0)
            caps.formatUsages[format] |= 0x80;

    metal.hasStoreAndMultisampleResolve = family3v2;
    metal.usesDeferredStoreActions = family3v2;
    metal.hasMultisampleDepthResolve = family3v1;
    metal.hasIndirectDraw = family3v1;
    metal.hasComputePipelineDescriptor = systemVersion >= 90000;
    metal.hasGpuFamily3v2 = family3v2;
    metal.needsStencilFaceSwap = systemVersion < 80100;
    metal.hasBufferOffsetRebind = ApiMetal::ProtocolDeclaresSelector("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:");
    metal.hasTextureViews = ApiMetal::ProtocolDeclaresSelector("MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:");
    metal.hasFunctionLabel = ApiMetal::ProtocolDeclaresSelector("MTLFunction", "setLabel:");
    metal.hasHeaps = systemVersion >= 100000 && family1v3;
    metal.hasWideColorFormats = family3v2;
    metal.isPreFamily3Gpu = !metal.hasStoreAndMultisampleResolve && !metal.usesDeferredStoreActions && !metal.hasMultisampleDepthResolve;
    caps.supportsWideColor = metal.hasWideColorFormats;
    // Tessellation.
    if (family3v2)
        caps.shaderCaps |= 0x30000;

    caps.defaultColorFormat = kFormatRGBA8_SRGB;
    caps.defaultLDRFormat = kFormatRGBA8_UNorm;
    caps.defaultHDRFormat = kFormatRGBA16_SFloat;
    if (metal.hasWideColorFormats && FirstSupportedColorGamutMetal() == 3)
    {
        caps.defaultColorFormat = kFormatBGR10XR_SRGB;
        caps.defaultLDRFormat = kFormatBGR10XR_UNorm;
    }

    const char* splitting = std::getenv("KESTU_METAL_SPLITTING_CB_COMMITS");
    metal.splitsCommandBufferCommits = splitting != nullptr && std::atoi(splitting) != 0;
    if (splitting != nullptr)
        PrintConsole("Metal command buffer splitting enabled: %d\n", metal.splitsCommandBufferCommits ? 1 : 0);
}
