#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/LazyStaticObject.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
LazyStaticObject s_GraphicsCaps(MemLabelIdentifier::GfxDevice, 16);

GraphicsCaps* CreateGraphicsCaps()
{
    s_GraphicsCaps.SetRootNames("Rendering", "GraphicsCaps");
    return s_GraphicsCaps.Create<GraphicsCaps>();
}

void InitializeGraphicsCaps(void*)
{
    CreateGraphicsCaps();
}

void CleanupGraphicsCaps(void*)
{
    s_GraphicsCaps.Destroy<GraphicsCaps>();
}

InitCleanupCallback s_GraphicsCapsNode(&InitializeGraphicsCaps, &CleanupGraphicsCaps, 0);

bool HasUsage(uint32_t word, int32_t usage)
{
    return usage >= 0 && usage < 32 && (word & (1u << usage)) != 0;
}

bool IsInFormatTable(GraphicsFormat format)
{
    return format >= 0 && format < kGraphicsFormatCount;
}

void OrFormatUsage(uint32_t* usages, GraphicsFormat format, uint32_t bits)
{
    if (format != kFormatNone && IsInFormatTable(format))
        usages[format] |= bits;
}

// At most one step per format: a chain longer than the table has a loop in it.
constexpr int kMaxFallbackSteps = kGraphicsFormatCount;
} // namespace

GraphicsCaps::GraphicsCaps()
{
    for (uint32_t& usage : formatUsages)
        usage = kDefaultFormatUsage;
    formatUsages[kFormatAutoDefault] = 0xFFFFFFFFu;
    formatUsages[kFormatAutoDefaultHDR] = 0xFFFFFFFFu;
}

bool GraphicsCaps::IsFormatSupported(GraphicsFormat format, int32_t usage, int32_t mode) const
{
    if (mode == 1)
        return IsFormatSupportedWithFallback(format, usage) != kFormatNone;
    return IsInFormatTable(format) && HasUsage(formatUsages[format], usage);
}

GraphicsFormat GraphicsCaps::IsFormatSupportedWithFallback(GraphicsFormat format, int32_t usage, GraphicsFormat (*fallbackOf)(GraphicsFormat)) const
{
    if (format == kFormatNone || !IsInFormatTable(format))
        return kFormatNone;
    if (HasUsage(formatUsages[format], usage))
        return format;
    GraphicsFormat current = format;
    for (int step = 0; step < kMaxFallbackSteps; ++step)
    {
        const GraphicsFormat next = fallbackOf(current);
        if (next == format || next == current || next == kFormatNone || !IsInFormatTable(next))
            return kFormatNone;
        if (HasUsage(formatUsages[next], usage))
            return next;
        current = next;
    }
    return kFormatNone;
}

void GraphicsCaps::InitFormatUsages(uint32_t base, const uint8_t (&textureFormatBytes)[kTextureFormatBytes], const uint8_t (&renderTextureFormatBytes)[kRenderTextureFormatBytes])
{
    for (uint32_t& usage : formatUsages)
        usage = base | kDefaultFormatUsage;
    const GraphicsFormatPair* textureFormats = GetTextureFormatGraphicsFormats();
    for (int i = 0; i < kTextureFormatBytes; ++i)
    {
        OrFormatUsage(formatUsages, textureFormats[i].linear, textureFormatBytes[i]);
        OrFormatUsage(formatUsages, textureFormats[i].sRGB, textureFormatBytes[i]);
    }
    // Only RGBA32, BGRA32 and the two extended-range formats carry an sRGB form: their sRGB
    // formats become renderable too.
    const GraphicsFormatPair* renderTextureFormats = GetRenderTextureFormatGraphicsFormats();
    for (int j = 0; j < kRenderTextureFormatBytes; ++j)
    {
        if (renderTextureFormatBytes[j] == 0)
            continue;
        OrFormatUsage(formatUsages, renderTextureFormats[j].linear, 1u << kFormatUsageRender);
        OrFormatUsage(formatUsages, renderTextureFormats[j].sRGB, 1u << kFormatUsageRender);
    }
}

void GraphicsCaps::PostInitialize()
{
    const int memoryMB = systeminfo::GetPhysicalMemoryMB();
    hasLegacyDeferred = false;
    hasDeferredShading = false;
    if ((shaderCaps & 0x80) != 0 && IsFormatSupported(kFormatAutoDepth, kFormatUsageRender, 0))
    {
        hasLegacyDeferred = memoryMB == 0 || memoryMB > 449;
        hasDeferredShading = hasLegacyDeferred && maxColorRenderTargets > 3;
    }
    if (IsGfxDeviceCreated() && GetGfxDevice()->GetRenderer() == kGfxRendererMetal)
        hasDeferredShading = hasDeferredShading && metal.hasDeferredShadingFamily;
    GlobalCallbacks::Get().afterGraphicsCapsAdjusted.Invoke();
}

void GraphicsCaps::Shutdown()
{
    *this = GraphicsCaps();
}

GraphicsCaps& GetGraphicsCaps()
{
    if (GraphicsCaps* caps = s_GraphicsCaps.Get<GraphicsCaps>())
        return *caps;
    // A reader before the engine's start-up (or after its shutdown) makes the record itself.
    return *CreateGraphicsCaps();
}

basic_string CheckGpuRequirements(const GraphicsCaps& caps)
{
    const int32_t renderer = IsGfxDeviceCreated() ? GetGfxDevice()->GetRenderer() : kGfxRendererNull;
    const char* name = caps.rendererString.c_str();
    const int major = caps.gles.majorVersion;
    const int minor = caps.gles.minorVersion;
    const int version = 10 * major + minor;
    if (!caps.hasLinearRendering && renderer != kGfxRendererNull && GetActiveColorSpace() == kLinearColorSpace)
        return FormatString("Your GPU (%s) or driver doesn't support linear rendering", name);
    if (renderer == kGfxRendererOpenGLES20 || renderer == kGfxRendererOpenGLES3x)
    {
        switch (caps.gles.level)
        {
            case 3:
            case 4:
                if (version <= 30)
                    return FormatString("OpenGL ES 3.1 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
                break;
            case 1:
                if (version <= 19)
                    return FormatString("OpenGL ES 2.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
                break;
            case 2:
                if (version == 0)
                    return FormatString("Your GPU (%s) or driver doesn't support OpenGL ES 3", name);
                if (version <= 29)
                    return FormatString("OpenGL ES 3.0 is required. Your GPU (%s) or OpenGL ES drivers only supports OpenGL %i.%i", name, major, minor);
                break;
            default:
                break;
        }
    }
    else if (renderer == kGfxRendererOpenGLES30 && version <= 31)
        return FormatString("OpenGL 3.2 is required. Your GPU (%s) or OpenGL drivers only supports OpenGL %i.%i", name, major, minor);
    return basic_string(MemLabelIdentifier::String);
}
