// The format half of the capability record: a usage word per graphics format and the default
// formats, from the level, the clamp flag, the extension bits and the flags filled before.
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/CapsGLES.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/Word.h"

namespace formatusagegles
{
constexpr uint32_t S = 1u << kFormatUsageSample;
constexpr uint32_t L = 1u << kFormatUsageLinear;
constexpr uint32_t R = 1u << kFormatUsageRender;
constexpr uint32_t B = 1u << kFormatUsageBlend;
constexpr uint32_t W = 1u << kFormatUsageRandomWrite;
constexpr uint32_t kDescriptorUsage = 1u << 7;
constexpr uint32_t kMultisampleUsages = (1u << kFormatUsageMSAA2) | (1u << kFormatUsageMSAA4) | (1u << kFormatUsageMSAA8) | (1u << kFormatUsageMSAA16);
constexpr uint32_t kComputeShaderCaps = 1u << 14;

uint32_t If(bool condition, uint32_t bits)
{
    return condition ? bits : 0u;
}

// The derived rules of the usage table, evaluated once.
struct FormatRules
{
    int32_t level;
    bool clamped, desktop, es, level1;
    uint32_t wAll, wDesktop;
    bool halfTextures, floatTextures, packedFloatTextures;
    bool halfLinear, floatLinear;
    bool floatRender, float4Render, floatBlend, half12Render, half4Render;
    bool norm16Textures, norm16Render, snormRender, bgraSample;
    bool rgb9e5Render, rg11b10Render, textures1010102;
    bool dxt, dxtSRGB, bc45, bc67, pvrtc, pvrtcSRGB, etc2, etc1, astc;

    FormatRules(const GraphicsCaps& caps, int32_t contextLevel)
    {
        const GraphicsCapsGLES& gles = caps.gles;
        level = contextLevel;
        clamped = gles.isClamped;
        desktop = level >= 5 && level <= 12;
        es = level >= 1 && level <= 4;
        level1 = level == 1;
        const bool es3 = level >= 2 && level <= 4;
        const auto has = [](int32_t extension) { return HasGLESExtension(extension); };
        const auto unclamped = [this](int32_t extension) { return !clamped && HasGLESExtension(extension); };
        const bool compute = (caps.shaderCaps & kComputeShaderCaps) != 0;
        wAll = If(compute, W);
        wDesktop = If(compute && desktop, W);

        // Textures of a type that level 1 has only through its extension.
        const auto byLevel1Extension = [this](bool extension) { return clamped ? !level1 : (!level1 || extension); };
        halfTextures = byLevel1Extension(has(kGL_OES_texture_half_float));
        floatTextures = byLevel1Extension(has(kGL_OES_texture_float));
        packedFloatTextures = byLevel1Extension(has(kGL_APPLE_texture_packed_float) || has(kGL_NV_packed_float));
        halfLinear = (level1 && has(kGL_OES_texture_half_float_linear)) || desktop || es3;
        floatLinear = desktop || (es && has(kGL_OES_texture_float_linear));

        const bool colorBufferFloat = has(kGL_EXT_color_buffer_float);
        const bool colorBufferHalfFloat = has(kGL_EXT_color_buffer_half_float);
        floatRender = desktop || unclamped(kGL_EXT_color_buffer_float);
        float4Render = desktop || (!clamped && (HasWebGLExtension(kWEBGL_color_buffer_float) || colorBufferFloat));
        floatBlend = desktop || has(kGL_EXT_float_blend);
        const bool adreno3Exception = level1 && gles.isAdreno && BeginsWith(caps.rendererString.c_str(), "Adreno (TM) 3");
        const bool halfFromColorBufferFloat = colorBufferFloat && !adreno3Exception;
        half12Render = desktop || (!clamped && (halfFromColorBufferFloat || (colorBufferHalfFloat && (es3 || (has(kGL_EXT_texture_rg) && has(kGL_OES_texture_half_float))))));
        half4Render = desktop || (!clamped && (colorBufferFloat || colorBufferHalfFloat));

        // Tested even when clamped.
        norm16Textures = desktop || (es3 && has(kGL_EXT_texture_norm16));
        norm16Render = desktop || has(kGL_EXT_texture_norm16);
        snormRender = desktop || has(kGL_EXT_render_snorm);
        bgraSample = desktop || gles.hasTextureSwizzle || has(kGL_APPLE_texture_format_BGRA8888) || has(kGL_EXT_texture_format_BGRA8888) || has(kGL_IMG_texture_format_BGRA8888);

        rgb9e5Render = !clamped && (es3 || has(kGL_APPLE_texture_packed_float)) && has(kGL_APPLE_color_buffer_packed_float);
        rg11b10Render = desktop || level == 4 ||
                        (!clamped && ((level1 && ((has(kGL_APPLE_texture_packed_float) && has(kGL_APPLE_color_buffer_packed_float)) || has(kGL_NV_packed_float))) ||
                                      ((level == 2 || level == 3) && (colorBufferFloat || has(kGL_APPLE_color_buffer_packed_float)))));
        textures1010102 = !level1 || has(kGL_EXT_texture_type_2_10_10_10_REV);

        // Compressed families sample only; the sRGB forms need their family as well.
        dxt = desktop || (!clamped && (has(kGL_EXT_texture_compression_s3tc) || HasWebGLExtension(kWEBGL_compressed_texture_s3tc) || HasWebGLExtension(kWEBKIT_WEBGL_compressed_texture_s3tc)));
        dxtSRGB = dxt && (desktop || (!clamped && (has(kGL_EXT_sRGB) || has(kGL_NV_sRGB_formats) || gles.isIntel || HasWebGLExtension(kWEBGL_compressed_texture_s3tc_srgb))));
        bc45 = desktop || (!clamped && (has(kGL_ARB_texture_compression_rgtc) || has(kGL_EXT_texture_compression_rgtc)));
        bc67 = (level >= 9 && level <= 12) || unclamped(kGL_ARB_texture_compression_bptc);
        pvrtc = !clamped && (has(kGL_IMG_texture_compression_pvrtc) || HasWebGLExtension(kWEBGL_compressed_texture_pvrtc));
        pvrtcSRGB = pvrtc && has(kGL_EXT_pvrtc_sRGB);
        etc2 = !gles.isAMD && ((level >= 10 && level <= 12) || es3 || (!clamped && (has(kGL_ARB_ES3_compatibility) || HasWebGLExtension(kWEBGL_compressed_texture_es3))));
        etc1 = etc2 || (!clamped && (has(kGL_OES_compressed_ETC1_RGB8_texture) || HasWebGLExtension(kWEBGL_compressed_texture_etc1)));
        astc = level == 4 || (!clamped && (has(kGL_KHR_texture_compression_astc_ldr) || HasWebGLExtension(kWEBGL_compressed_texture_astc_ldr)));
    }
};

uint32_t UsageWord(GraphicsFormat format, const FormatRules& r, const GraphicsCaps& caps)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool notLevel1 = !r.level1;
    switch (format)
    {
        case kFormatNone: return L;
        case kFormatR8_SRGB: return L | If(HasGLESExtension(kGL_EXT_texture_sRGB_R8), S);
        case kFormatRG8_SRGB: return L | If(HasGLESExtension(kGL_EXT_texture_sRGB_RG8), S);
        case kFormatRGB8_SRGB:
        case kFormatRGBA8_SRGB: return (r.level >= 2 && r.level <= 12) || HasGLESExtension(kGL_EXT_sRGB) ? S | L | R | B : L;
        case kFormatR8_UNorm: return L | If(r.es || gles.hasTextureRG, S) | If(gles.hasTextureRG, R | B) | r.wDesktop;
        case kFormatRG8_UNorm: return L | If(gles.hasTextureRG, S | R | B) | r.wDesktop;
        case kFormatRGB8_UNorm: return S | L | R | B;
        case kFormatRGBA8_UNorm: return S | L | R | B | r.wAll;
        case kFormatR8_SNorm:
        case kFormatRG8_SNorm: return L | If(notLevel1, S) | If(r.snormRender, R | B) | r.wDesktop;
        case kFormatRGB8_SNorm: return L | If(notLevel1, S) | If(r.desktop, R | B);
        case kFormatRGBA8_SNorm: return L | If(notLevel1, S) | If(r.snormRender, R | B) | r.wAll;
        case kFormatR8_UInt: case kFormatRG8_UInt: case kFormatR8_SInt: case kFormatRG8_SInt:
        case kFormatR16_UInt: case kFormatRG16_UInt: case kFormatR16_SInt: case kFormatRG16_SInt:
        case kFormatRG32_UInt: case kFormatRG32_SInt:
            return L | If(notLevel1, S | R | B) | r.wDesktop;
        case kFormatRGB8_UInt: case kFormatRGB8_SInt: case kFormatRGB16_UInt: case kFormatRGB16_SInt:
        case kFormatRGB32_UInt: case kFormatRGB32_SInt:
            return L | If(notLevel1, S | R | B);
        case kFormatRGBA8_UInt: case kFormatRGBA8_SInt: case kFormatRGBA16_UInt: case kFormatRGBA16_SInt:
        case kFormatRGBA32_UInt: case kFormatRGBA32_SInt: case kFormatR32_UInt: case kFormatR32_SInt:
            return L | If(notLevel1, S | R | B) | r.wAll;
        case kFormatR16_UNorm: case kFormatRG16_UNorm: case kFormatRGBA16_UNorm:
            return L | If(r.norm16Textures, S) | If(r.norm16Render, R | B) | r.wDesktop;
        case kFormatRGB16_UNorm: case kFormatRGB16_SNorm:
            return L | If(r.norm16Textures, S) | If(r.desktop, R | B);
        case kFormatR16_SNorm: case kFormatRG16_SNorm: case kFormatRGBA16_SNorm:
            return L | If(r.norm16Textures, S) | If(r.snormRender, R | B) | r.wDesktop;
        case kFormatR16_SFloat: case kFormatRG16_SFloat:
            return If(gles.hasTextureRG && r.halfTextures, S) | If(r.halfLinear, L) | If(r.half12Render, R | B) | r.wDesktop;
        case kFormatRGB16_SFloat: return If(r.halfTextures, S) | If(r.halfLinear, L) | If(r.desktop, R | B);
        case kFormatRGBA16_SFloat: return If(r.halfTextures, S) | If(r.halfLinear, L) | If(r.half4Render, R | B) | r.wAll;
        case kFormatR32_SFloat:
        case kFormatRG32_SFloat:
            return If(gles.hasTextureRG && r.floatTextures, S) | If(r.floatLinear, L) | If(r.floatRender, R) | If(r.floatRender && r.floatBlend, B) |
                   (format == kFormatR32_SFloat ? r.wAll : r.wDesktop);
        case kFormatRGB32_SFloat: return If(r.floatTextures, S) | If(r.floatLinear, L) | If(r.desktop, R | B);
        case kFormatRGBA32_SFloat: return If(r.floatTextures, S) | If(r.floatLinear, L) | If(r.float4Render, R) | If(r.float4Render && r.floatBlend, B) | r.wAll;
        case kFormatL8_UNorm: return L | If(r.level1, S);
        case kFormatA8_UNorm: return L | If(r.level1 || (gles.hasTextureRG && gles.hasTextureSwizzle), S);
        case kFormatA16_UNorm: return L | If(gles.hasTextureSwizzle && r.norm16Textures, S);
        case kFormatBGR8_SRGB: case kFormatBGR8_UNorm: return L | If(gles.hasTextureSwizzle, S);
        case kFormatBGRA8_SRGB: case kFormatBGRA8_UNorm: return L | If(r.bgraSample, S);
        case kFormatBGR8_SNorm: case kFormatBGRA8_SNorm: case kFormatBGR8_UInt: case kFormatBGRA8_UInt:
        case kFormatBGR8_SInt: case kFormatBGRA8_SInt:
            return L | If(notLevel1, S);
        case kFormatRGBA4_UNorm: return S | L | R;
        case kFormatBGRA4_UNorm: return L | R;
        case kFormatR5G6B5_UNorm: return L | R | If(r.desktop, S);
        case kFormatB5G6R5_UNorm: return S | L | R;
        case kFormatRGB5A1_UNorm: return L | R | If(r.es, S);
        case kFormatBGR5A1_UNorm: return S | L | R;
        case kFormatA1RGB5_UNorm: return L | If(r.desktop, S | R);
        case kFormatRGB9E5_UFloat: return L | If(r.packedFloatTextures, S) | If(r.rgb9e5Render, R | B);
        case kFormatRG11B10_UFloat: return L | If(r.packedFloatTextures, S) | If(r.rg11b10Render, R | B) | r.wDesktop;
        case kFormatRGB10A2_UNorm: case kFormatRGB10A2_UInt: return L | If(r.textures1010102, S | R | B) | r.wDesktop;
        case kFormatBGR10A2_UNorm: case kFormatBGR10A2_UInt: return L | If(notLevel1, S);
        case kFormatD16_UNorm: return S | R | B | If(r.desktop, L);
        case kFormatD24_UNorm: return If(gles.hasDepth24, S | R | B) | If(r.desktop, L);
        case kFormatD24_UNorm_S8_UInt: return R | If(gles.hasPackedDepthStencil, S | B) | If(r.desktop, L);
        case kFormatD32_SFloat: case kFormatD32_SFloat_S8_UInt: return If(notLevel1, S | R | B) | If(r.desktop, L);
        case kFormatS8_UInt: return L | If(notLevel1, S | R | B);
        case kFormatRGBA_DXT1_SRGB: case kFormatRGBA_DXT3_SRGB: case kFormatRGBA_DXT5_SRGB: return L | If(r.dxtSRGB, S);
        case kFormatRGBA_DXT1_UNorm: case kFormatRGBA_DXT3_UNorm: case kFormatRGBA_DXT5_UNorm: return L | If(r.dxt, S);
        case kFormatR_BC4_UNorm: case kFormatR_BC4_SNorm: case kFormatRG_BC5_UNorm: case kFormatRG_BC5_SNorm: return L | If(r.bc45, S);
        case kFormatRGB_BC6H_UFloat: case kFormatRGB_BC6H_SFloat: case kFormatRGBA_BC7_SRGB: case kFormatRGBA_BC7_UNorm: return L | If(r.bc67, S);
        case kFormatRGB_PVRTC_2BPP_SRGB: case kFormatRGB_PVRTC_4BPP_SRGB: case kFormatRGBA_PVRTC_2BPP_SRGB: case kFormatRGBA_PVRTC_4BPP_SRGB:
            return L | If(r.pvrtcSRGB, S);
        case kFormatRGB_PVRTC_2BPP_UNorm: case kFormatRGB_PVRTC_4BPP_UNorm: case kFormatRGBA_PVRTC_2BPP_UNorm: case kFormatRGBA_PVRTC_4BPP_UNorm:
            return L | If(r.pvrtc, S);
        case kFormatRGB_ETC_UNorm: return L | If(r.etc1, S);
        case kFormatAutoDefault: case kFormatAutoDefaultHDR: return L | R | B;
        case kFormatAutoDepth: return If(caps.hasDepthTextures, R) | If(r.desktop, L);
        case kFormatAutoShadow: return L | If(caps.hasShadowSamplers, R);
        default: break;
    }
    if (format >= kFormatRGB_ETC2_SRGB && format <= kFormatRG_EAC_SNorm)
        return L | If(r.etc2, S);
    if (format >= kFormatRGBA_ASTC4X4_SRGB && format <= kFormatRGBA_ASTC12X12_UNorm)
        return L | If(r.astc, S);
    // RGB10A2 SInt, BGR10A2 SInt, the extended-range and ARGB formats, YUV.
    return L;
}
}

void InitFormatUsagesGLES(GraphicsCaps& caps, int32_t level)
{
    using namespace formatusagegles;
    const FormatRules rules(caps, level);
    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
    {
        uint32_t usage = UsageWord(format, rules, caps);
        if ((usage & R) != 0)
        {
            usage |= kMultisampleUsages;
            if ((GetGraphicsFormatDesc(format).flags & kFormatFlagExtraRenderUsage) != 0)
                usage |= kDescriptorUsage;
        }
        caps.formatUsages[format] = usage;
    }
}

void InitDefaultFormatsGLES(GraphicsCaps& caps, int32_t level, int32_t colorSpace, const FramebufferBitsGLES& framebuffer)
{
    const GraphicsFormat colorSpaceFormat = colorSpace == kLinearColorSpace ? kFormatRGBA8_SRGB : kFormatRGBA8_UNorm;
    const bool es = level >= 1 && level <= 4;
    if (es && framebuffer.red == 5 && framebuffer.green == 6 && framebuffer.blue == 5)
    {
        caps.defaultColorFormat = kFormatBGR5A1_UNorm;
        caps.defaultLDRFormat = kFormatBGR5A1_UNorm;
    }
    else
    {
        caps.defaultColorFormat = colorSpaceFormat;
        caps.defaultLDRFormat = kFormatRGBA8_UNorm;
    }
    caps.defaultHDRFormat = caps.IsFormatSupported(kFormatRGBA16_SFloat, kFormatUsageRender, 0) ? kFormatRGBA16_SFloat : caps.defaultColorFormat;
}
