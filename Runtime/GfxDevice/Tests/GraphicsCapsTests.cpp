#include <gtest/gtest.h>
#include <string>
#include "Kits/Sim/SimConfig.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
const TestModules kCapsTestModules = {.modules = {"Misc"}};

constexpr uint32_t kSample = 1u << kFormatUsageSample;
constexpr uint32_t kRender = 1u << kFormatUsageRender;

// Fallback chains laid out by hand: 1 -> 2 -> 3 (3 ends the chain), 10 -> 11 -> 10 (back to the
// start) and 20 -> 21 -> 22 -> 21 (a loop that does not pass through the start).
GraphicsFormat TestFallback(GraphicsFormat format)
{
    switch (format)
    {
        case 1: return 2;
        case 2: return 3;
        case 10: return 11;
        case 11: return 10;
        case 20: return 21;
        case 21: return 22;
        case 22: return 21;
        default: return format;
    }
}

GraphicsCaps NoUsages()
{
    GraphicsCaps caps;
    for (uint32_t& usage : caps.formatUsages)
        usage = 0;
    return caps;
}

// The main-thread device for a test: a recorder of the renderer, removed again at the end.
class CapsDeviceScope
{
public:
    explicit CapsDeviceScope(GfxDeviceRenderer renderer) : m_Device(renderer) { SetGfxDevice(&m_Device); }
    ~CapsDeviceScope() { SetGfxDevice(nullptr); }

private:
    GfxDeviceRecorder m_Device;
};

// The physical memory the platform reports, in megabytes (1 byte reads as 0 MB).
class PhysicalMemoryScope
{
public:
    explicit PhysicalMemoryScope(uint64_t bytes) : m_Previous(kits::sim::GetConfig().physicalMemory) { kits::sim::GetConfig().physicalMemory = bytes; }
    ~PhysicalMemoryScope() { kits::sim::GetConfig().physicalMemory = m_Previous; }

private:
    uint64_t m_Previous;
};

int s_CapsAdjustedCalls = 0;
void CountCapsAdjusted()
{
    ++s_CapsAdjustedCalls;
}
} // namespace

TEST(GraphicsCaps, Defaults)
{
    const GraphicsCaps caps;
    EXPECT_EQ(256u, caps.maxTextureSize);
    EXPECT_EQ(64u, caps.maxCubeMapSize);
    EXPECT_EQ(128u, caps.maxRenderTextureSize);
    EXPECT_EQ(1u, caps.shaderCaps);
    EXPECT_EQ(2, caps.activeTier);
    EXPECT_EQ(1u, caps.maxColorRenderTargets);
    EXPECT_TRUE(caps.has32BitIndexBuffers);
    EXPECT_FALSE(caps.usesMinusOneToOneClipDepth);
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
    {
        const uint32_t expected = format == kFormatAutoDefault || format == kFormatAutoDefaultHDR ? 0xFFFFFFFFu : 0x112u;
        EXPECT_EQ(expected, caps.formatUsages[format]) << format;
    }
    const GraphicsFormat defaults[] = {caps.defaultColorFormat, caps.defaultLDRFormat, caps.defaultHDRFormat, caps.defaultDepthFormat, caps.defaultShadowFormat, caps.defaultVideoFormat};
    const GraphicsFormat expectedDefaults[] = {4, 8, 48, 92, 90, 141};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expectedDefaults[i], defaults[i]) << i;
}

TEST(GraphicsCaps, FallbackChains)
{
    GraphicsCaps caps = NoUsages();
    caps.formatUsages[3] = kSample;
    caps.formatUsages[2] = kRender;
    const struct
    {
        GraphicsFormat format;
        int32_t usage;
        GraphicsFormat expected;
    } rows[] = {
        {1, kFormatUsageSample, 3},  // along the chain
        {1, kFormatUsageRender, 2},  // the first that supports it
        {3, kFormatUsageSample, 3},  // the format itself
        {1, kFormatUsageBlend, 0},   // nobody supports it; the chain ends at 3
        {0, kFormatUsageSample, 0},  // none
        {10, kFormatUsageSample, 0}, // back to the start
        {20, kFormatUsageSample, 0}, // a loop elsewhere ends too
        {-1, kFormatUsageSample, 0},
        {kGraphicsFormatCount, kFormatUsageSample, 0},
        {3, 40, 0}, // a usage outside the word
    };
    for (const auto& row : rows)
        EXPECT_EQ(row.expected, caps.IsFormatSupportedWithFallback(row.format, row.usage, &TestFallback)) << row.format << " usage " << row.usage;
}

TEST(GraphicsCaps, IsFormatSupportedFollowsTheFallbackOnlyInMode1)
{
    // DXT5 falls back to RGBA8: sampling it works through the fallback in mode 1 only.
    GraphicsCaps caps = NoUsages();
    caps.formatUsages[kFormatRGBA8_UNorm] = kSample;
    ASSERT_EQ(kFormatRGBA8_UNorm, GetGraphicsFormatFallback(kFormatRGBA_DXT5_UNorm));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA_DXT5_UNorm, kFormatUsageSample, 1));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA_DXT5_UNorm, kFormatUsageSample, 0));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA_DXT5_UNorm, kFormatUsageSample, 2));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA8_UNorm, kFormatUsageSample, 0));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA8_UNorm, kFormatUsageRender, 1));
    // Every format of the real table ends its walk, whatever it supports.
    const GraphicsCaps none = NoUsages();
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
        EXPECT_EQ(kFormatNone, none.IsFormatSupportedWithFallback(format, kFormatUsageSample)) << format;
}

// The descriptor table's edge rows as the capability query walks them: RGBA8 SNorm ends its chain
// at once, DXT1 sRGB falls back to RGBA8 sRGB, and the rows the display name and the older format
// numbers are read from.
TEST(GraphicsFormatTable, EdgeRowsThroughTheCapabilityQuery)
{
    GraphicsCaps caps = NoUsages();
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
        if (format != kFormatRGBA8_SNorm && format != kFormatRGBA_DXT1_SRGB)
            caps.formatUsages[format] = kSample;
    EXPECT_EQ(kFormatNone, GetGraphicsFormatFallback(kFormatRGBA8_SNorm));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA8_SNorm, kFormatUsageSample, 1)) << "no fallback, even with fallbacks allowed";
    EXPECT_EQ(kFormatRGBA8_SRGB, caps.IsFormatSupportedWithFallback(kFormatRGBA_DXT1_SRGB, kFormatUsageSample));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA_DXT1_SRGB, kFormatUsageSample, 1));

    const struct
    {
        GraphicsFormat format;
        const char* name;
        TextureFormat texture;
        RenderTextureFormat render;
    } rows[] = {
        {kFormatRGB_PVRTC_2BPP_SRGB, "RGB Compressed PVRTC 2BPP sRGB", kTexFormatPVRTC_RGB_2BPP, kRTFormatCount},
        {kFormatD24_UNorm_S8_UInt, "D24 UNorm S8 UInt", 0, kRTFormatCount}, // no suffix for depth formats
        {kFormatA16_UNorm, "Alpha16 UNorm", 0, kRTFormatCount},
        {kFormatRGB9E5_UFloat, "RGB9E5 UFloat", 22, 29},
        {kFormatRG11B10_UFloat, "RG11B10 UFloat", 0, 22},
    };
    for (const auto& row : rows)
    {
        EXPECT_STREQ(row.name, GetGraphicsFormatName(row.format));
        EXPECT_EQ(row.texture, GetTextureFormatFromGraphicsFormat(row.format)) << row.name;
        EXPECT_EQ(row.render, GetRenderTextureFormatFromGraphicsFormat(row.format)) << row.name;
    }
}

TEST(GraphicsCaps, InitFormatUsagesFromTheBackEndsBytes)
{
    uint8_t textureBytes[GraphicsCaps::kTextureFormatBytes] = {};
    uint8_t renderTextureBytes[GraphicsCaps::kRenderTextureFormatBytes] = {};
    textureBytes[kTexFormatRGBA32] = 0x1;   // RGBA8 UNorm and sRGB
    textureBytes[kTexFormatRHalf] = 0x41;   // R16 float, no sRGB form
    renderTextureBytes[kRTFormatRGBA32] = 1; // both forms renderable
    renderTextureBytes[kRTFormatRGBAHalf] = 1;
    renderTextureBytes[kRTFormatR8] = 1;    // R8 UNorm only, not its sRGB form
    GraphicsCaps caps;
    caps.InitFormatUsages(0x200, textureBytes, renderTextureBytes);
    EXPECT_EQ(0x312u | kSample | kRender, caps.formatUsages[kFormatRGBA8_UNorm]);
    EXPECT_EQ(0x312u | kSample | kRender, caps.formatUsages[kFormatRGBA8_SRGB]);
    EXPECT_EQ(0x312u | 0x41u, caps.formatUsages[kFormatR16_SFloat]);
    EXPECT_EQ(0x312u | kRender, caps.formatUsages[kFormatRGBA16_SFloat]);
    EXPECT_EQ(0x312u | kRender, caps.formatUsages[kFormatR8_UNorm]);
    EXPECT_EQ(0x312u, caps.formatUsages[kFormatR8_SRGB]);
    EXPECT_EQ(0x312u, caps.formatUsages[kFormatAutoDefault]) << "the fill replaces the automatic formats' words too";
}

TEST(GraphicsCaps, PostInitializeDerivesTheDeferredPaths)
{
    constexpr uint64_t kMB = uint64_t(1) << 20;
    const struct
    {
        uint64_t memory;
        uint32_t renderTargets;
        uint32_t shaderCaps;
        bool depthRenders;
        GfxDeviceRenderer renderer;
        bool legacy;
        bool shading;
    } rows[] = {
        {449 * kMB, 4, 0x81, true, kGfxRendererNull, false, false},
        {450 * kMB, 4, 0x81, true, kGfxRendererNull, true, true},
        {1, 4, 0x81, true, kGfxRendererNull, true, true}, // 0 MB counts as enough
        {450 * kMB, 3, 0x81, true, kGfxRendererNull, true, false},
        {450 * kMB, 4, 0x01, true, kGfxRendererNull, false, false},
        {450 * kMB, 4, 0x81, false, kGfxRendererNull, false, false},
        {450 * kMB, 4, 0x81, true, kGfxRendererMetal, true, false}, // without the Metal family
    };
    s_CapsAdjustedCalls = 0;
    GlobalCallbacks::Get().afterGraphicsCapsAdjusted.Register(&CountCapsAdjusted);
    int row = 0;
    for (const auto& r : rows)
    {
        PhysicalMemoryScope memory(r.memory);
        CapsDeviceScope device(r.renderer);
        GraphicsCaps caps;
        caps.maxColorRenderTargets = r.renderTargets;
        caps.shaderCaps = r.shaderCaps;
        caps.formatUsages[kFormatAutoDepth] = r.depthRenders ? kRender : 0u;
        caps.PostInitialize();
        EXPECT_EQ(r.legacy, caps.hasLegacyDeferred) << row;
        EXPECT_EQ(r.shading, caps.hasDeferredShading) << row;
        EXPECT_EQ(row + 1, s_CapsAdjustedCalls) << "the caps-initialised callbacks run once per call";
        ++row;
    }
    {
        PhysicalMemoryScope memory(450 * kMB);
        CapsDeviceScope device(kGfxRendererMetal);
        GraphicsCaps caps;
        caps.maxColorRenderTargets = 4;
        caps.shaderCaps = 0x81;
        caps.formatUsages[kFormatAutoDepth] = kRender;
        caps.metal.hasDeferredShadingFamily = true;
        caps.PostInitialize();
        EXPECT_TRUE(caps.hasDeferredShading);
    }
    GlobalCallbacks::Get().afterGraphicsCapsAdjusted.Unregister(&CountCapsAdjusted);
}

TEST(GraphicsCaps, CheckGpuRequirementsTexts)
{
    SetUpTestModules(kCapsTestModules);
    const struct
    {
        GfxDeviceRenderer renderer;
        int32_t level;
        int32_t major;
        int32_t minor;
        bool linearSpace;
        bool linearSupport;
        const char* expected;
    } rows[] = {
        {kGfxRendererOpenGLES3x, 2, 0, 0, false, true, "Your GPU (Test GPU) or driver doesn't support OpenGL ES 3"},
        {kGfxRendererOpenGLES3x, 2, 2, 9, false, true, "OpenGL ES 3.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 2.9"},
        {kGfxRendererOpenGLES20, 1, 1, 9, false, true, "OpenGL ES 2.0 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 1.9"},
        {kGfxRendererOpenGLES3x, 3, 3, 0, false, true, "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES3x, 4, 3, 0, false, true, "OpenGL ES 3.1 is required. Your GPU (Test GPU) or OpenGL ES drivers only supports OpenGL 3.0"},
        {kGfxRendererOpenGLES30, 0, 3, 1, false, true, "OpenGL 3.2 is required. Your GPU (Test GPU) or OpenGL drivers only supports OpenGL 3.1"},
        {kGfxRendererOpenGLES3x, 2, 3, 0, true, false, "Your GPU (Test GPU) or driver doesn't support linear rendering"},
        {kGfxRendererMetal, 0, 0, 0, true, false, "Your GPU (Test GPU) or driver doesn't support linear rendering"},
        {kGfxRendererNull, 0, 0, 0, true, false, ""}, // renderer 4 is not judged on linear rendering
        {kGfxRendererOpenGLES3x, 2, 3, 0, true, true, ""},
        {kGfxRendererOpenGLES3x, 2, 3, 0, false, true, ""},
        {kGfxRendererOpenGLES3x, 3, 3, 1, false, true, ""},
        {kGfxRendererOpenGLES3x, 5, 0, 0, false, true, ""}, // another level
        {kGfxRendererOpenGLES30, 0, 3, 2, false, true, ""},
        {kGfxRendererMetal, 2, 0, 0, false, true, ""},
    };
    Object* previousSettings = GetManagerPtrFromContext(kPlayerSettings);
    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    ASSERT_NE(nullptr, settings);
    settings->Reset();
    SetManagerPtrInContext(kPlayerSettings, settings);
    for (const auto& row : rows)
    {
        CapsDeviceScope device(row.renderer);
        GraphicsCaps caps;
        caps.rendererString = "Test GPU";
        caps.gles.level = row.level;
        caps.gles.majorVersion = row.major;
        caps.gles.minorVersion = row.minor;
        caps.hasLinearRendering = row.linearSupport;
        settings->m_ActiveColorSpace = row.linearSpace ? kLinearColorSpace : kGammaColorSpace;
        EXPECT_EQ(std::string(row.expected), CheckGpuRequirements(caps).c_str()) << row.renderer << " level " << row.level;
    }
    SetManagerPtrInContext(kPlayerSettings, previousSettings);
    DestroySingleObject(settings);
}
