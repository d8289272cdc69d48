#include "Runtime/GfxDevice/opengles/TranslateGLES.h"
#include <algorithm>
#include <iterator>
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// How a row of the format table depends on the caps and the level.
enum FormatRule : uint8_t
{
    kRuleFixed = 0,    // as written, with the storage flag
    kRuleNone,         // no GL form
    kRuleSRGB,         // 3 and 56: SRGB8 or SRGB_EXT
    kRuleSRGBAlpha,    // 4: SRGB8_ALPHA8 or SRGB_ALPHA_EXT
    kRuleSRGBAlphaBGRA, // 57: internal as 4, the BGRA format
    kRuleSRGBARGB,     // 87: internal as 3, format RGBA
    kRuleR8,           // 5: R8 with RG textures, else luminance
    kRuleLuminance,    // 53: storage only with texture swizzle
    kRuleAlpha,        // 54: R8 with texture swizzle, else alpha
    kRuleHalfFloat,    // 45-48: the half-float type of the level
    kRuleBGRA,         // 59
    kRuleDepth16,      // 90
    kRuleDepth24,      // 91
    kRuleDepthStencil, // 92 and 144
    kRuleS3TC,         // 96-101: no storage under the Vivante workarounds
    kRuleETC,          // 118: ETC1 at level 1
};

struct FormatRow
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    FormatRule rule;
};

constexpr GLenum kUB = GL_UNSIGNED_BYTE;
constexpr GLenum kUS = GL_UNSIGNED_SHORT;
constexpr GLenum kUI = GL_UNSIGNED_INT;
constexpr FormatRow kNoRow = {0, 0, 0, kRuleNone};
constexpr FormatRow Fixed(GLenum internalFormat, GLenum format, GLenum type) { return {internalFormat, format, type, kRuleFixed}; }
constexpr FormatRow Compressed(GLenum internalFormat) { return {internalFormat, 0, 0, kRuleFixed}; }
constexpr FormatRow Rule(FormatRule rule) { return {0, 0, 0, rule}; }

// One row per graphics format, in value order. Where the internal format and the data differ
// in layout, the row names the GL form the data uploads as: the BGR integer and signed formats
// (60 to 65) upload their bytes as the RGB forms of the same component type, the unsigned
// integer 10-10-10-2 formats as integer data.
constexpr FormatRow kFormatRows[kGraphicsFormatCount] = {
    kNoRow,
    Fixed(GL_SR8_EXT, GL_RED, kUB), Fixed(GL_SRG8_EXT, GL_RG, kUB), Rule(kRuleSRGB), Rule(kRuleSRGBAlpha),
    Rule(kRuleR8), Fixed(GL_RG8, GL_RG, kUB), Fixed(GL_RGB8, GL_RGB, kUB), Fixed(GL_RGBA8, GL_RGBA, kUB),
    Fixed(GL_R8_SNORM, GL_RED, GL_BYTE), Fixed(GL_RG8_SNORM, GL_RG, GL_BYTE), Fixed(GL_RGB8_SNORM, GL_RGB, GL_BYTE), Fixed(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE),
    Fixed(GL_R8UI, GL_RED_INTEGER, kUB), Fixed(GL_RG8UI, GL_RG_INTEGER, kUB), Fixed(GL_RGB8UI, GL_RGB_INTEGER, kUB), Fixed(GL_RGBA8UI, GL_RGBA_INTEGER, kUB),
    Fixed(GL_R8I, GL_RED_INTEGER, GL_BYTE), Fixed(GL_RG8I, GL_RG_INTEGER, GL_BYTE), Fixed(GL_RGB8I, GL_RGB_INTEGER, GL_BYTE), Fixed(GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE),
    Fixed(GL_R16_EXT, GL_RED, kUS), Fixed(GL_RG16_EXT, GL_RG, kUS), Fixed(GL_RGB16_EXT, GL_RGB, kUS), Fixed(GL_RGBA16_EXT, GL_RGBA, kUS),
    Fixed(GL_R16_SNORM_EXT, GL_RED, GL_SHORT), Fixed(GL_RG16_SNORM_EXT, GL_RG, GL_SHORT), Fixed(GL_RGB16_SNORM_EXT, GL_RGB, GL_SHORT), Fixed(GL_RGBA16_SNORM_EXT, GL_RGBA, GL_SHORT),
    Fixed(GL_R16UI, GL_RED_INTEGER, kUS), Fixed(GL_RG16UI, GL_RG_INTEGER, kUS), Fixed(GL_RGB16UI, GL_RGB_INTEGER, kUS), Fixed(GL_RGBA16UI, GL_RGBA_INTEGER, kUS),
    Fixed(GL_R16I, GL_RED_INTEGER, GL_SHORT), Fixed(GL_RG16I, GL_RG_INTEGER, GL_SHORT), Fixed(GL_RGB16I, GL_RGB_INTEGER, GL_SHORT), Fixed(GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT),
    Fixed(GL_R32UI, GL_RED_INTEGER, kUI), Fixed(GL_RG32UI, GL_RG_INTEGER, kUI), Fixed(GL_RGB32UI, GL_RGB_INTEGER, kUI), Fixed(GL_RGBA32UI, GL_RGBA_INTEGER, kUI),
    Fixed(GL_R32I, GL_RED_INTEGER, GL_INT), Fixed(GL_RG32I, GL_RG_INTEGER, GL_INT), Fixed(GL_RGB32I, GL_RGB_INTEGER, GL_INT), Fixed(GL_RGBA32I, GL_RGBA_INTEGER, GL_INT),
    {GL_R16F, GL_RED, 0, kRuleHalfFloat}, {GL_RG16F, GL_RG, 0, kRuleHalfFloat}, {GL_RGB16F, GL_RGB, 0, kRuleHalfFloat}, {GL_RGBA16F, GL_RGBA, 0, kRuleHalfFloat},
    Fixed(GL_R32F, GL_RED, GL_FLOAT), Fixed(GL_RG32F, GL_RG, GL_FLOAT), Fixed(GL_RGB32F, GL_RGB, GL_FLOAT), Fixed(GL_RGBA32F, GL_RGBA, GL_FLOAT),
    // 53 to 59: luminance, alpha, alpha16, BGR(A).
    Rule(kRuleLuminance), Rule(kRuleAlpha), Fixed(GL_R16_EXT, GL_RED, kUS), Rule(kRuleSRGB), Rule(kRuleSRGBAlphaBGRA), Fixed(GL_RGB8, GL_RGB, kUB), Rule(kRuleBGRA),
    // 60 to 65: BGR(A) signed, unsigned integer and signed integer.
    Fixed(GL_RGB8_SNORM, GL_RGB, GL_BYTE), Fixed(GL_RGBA8_SNORM, GL_RGBA, GL_BYTE),
    Fixed(GL_RGB8UI, GL_RGB_INTEGER, kUB), Fixed(GL_RGBA8UI, GL_RGBA_INTEGER, kUB),
    Fixed(GL_RGB8I, GL_RGB_INTEGER, GL_BYTE), Fixed(GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE),
    // 66 to 79: packed formats.
    Fixed(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), Fixed(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4),
    Fixed(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5), Fixed(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5),
    Fixed(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1), Fixed(GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1),
    Fixed(GL_RGB5_A1, GL_BGRA_EXT, GL_UNSIGNED_SHORT_5_5_5_1),
    Fixed(GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV), Fixed(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV),
    Fixed(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV), Fixed(GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV),
    kNoRow,
    Fixed(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV), Fixed(GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV),
    // 80 to 86: the extended-range formats have no GL form.
    kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    // 87 to 89: ARGB.
    Rule(kRuleSRGBARGB), Fixed(GL_RGBA8, GL_RGBA, kUB), Fixed(GL_RGBA32F, GL_RGBA, GL_FLOAT),
    // 90 to 95: depth and stencil.
    Rule(kRuleDepth16), Rule(kRuleDepth24), Rule(kRuleDepthStencil),
    Fixed(GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT), Fixed(GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV),
    Fixed(GL_STENCIL_INDEX8, GL_STENCIL_INDEX, kUB),
    // 96 to 117: DXT, RGTC, BPTC, PVRTC.
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0, kRuleS3TC}, {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, kRuleS3TC},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0, kRuleS3TC}, {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, kRuleS3TC},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0, kRuleS3TC}, {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, kRuleS3TC},
    Compressed(GL_COMPRESSED_RED_RGTC1_EXT), Compressed(GL_COMPRESSED_SIGNED_RED_RGTC1_EXT), Compressed(GL_COMPRESSED_RED_GREEN_RGTC2_EXT), Compressed(GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT),
    Compressed(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT), Compressed(GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT), Compressed(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT), Compressed(GL_COMPRESSED_RGBA_BPTC_UNORM_EXT),
    Compressed(GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT), Compressed(GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG), Compressed(GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT), Compressed(GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG),
    Compressed(GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT), Compressed(GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG), Compressed(GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT), Compressed(GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG),
    // 118 to 128: ETC, ETC2, EAC.
    Rule(kRuleETC),
    Compressed(GL_COMPRESSED_SRGB8_ETC2), Compressed(GL_COMPRESSED_RGB8_ETC2), Compressed(GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2), Compressed(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2),
    Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC), Compressed(GL_COMPRESSED_RGBA8_ETC2_EAC),
    Compressed(GL_COMPRESSED_R11_EAC), Compressed(GL_COMPRESSED_SIGNED_R11_EAC), Compressed(GL_COMPRESSED_RG11_EAC), Compressed(GL_COMPRESSED_SIGNED_RG11_EAC),
    // 129 to 140: ASTC, each block size sRGB then linear.
    Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4), Compressed(GL_COMPRESSED_RGBA_ASTC_4x4), Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5), Compressed(GL_COMPRESSED_RGBA_ASTC_5x5),
    Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6), Compressed(GL_COMPRESSED_RGBA_ASTC_6x6), Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8), Compressed(GL_COMPRESSED_RGBA_ASTC_8x8),
    Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10), Compressed(GL_COMPRESSED_RGBA_ASTC_10x10), Compressed(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12), Compressed(GL_COMPRESSED_RGBA_ASTC_12x12),
    // 141 to 146: YUV and the automatic formats.
    kNoRow,
    Fixed(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4), Fixed(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4),
    Rule(kRuleDepthStencil),
    Fixed(GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4),
    kNoRow,
};

// Sampler types by GL enum (sorted), with the dimension each samples.
struct SamplerDimension
{
    GLenum type;
    int32_t dimension;
};
constexpr SamplerDimension kSamplerDimensions[] = {
    {GL_SAMPLER_2D, 2},
    {GL_SAMPLER_3D, 3},
    {GL_SAMPLER_CUBE, 4},
    {GL_SAMPLER_2D_SHADOW, 2},
    {GL_SAMPLER_2D_ARRAY, 5},
    {GL_SAMPLER_BUFFER, kTextureDimensionBufferGLES},
    {GL_SAMPLER_CUBE_SHADOW, 4},
    {GL_INT_SAMPLER_2D, 2},
    {GL_INT_SAMPLER_3D, 3},
    {GL_INT_SAMPLER_CUBE, 4},
    {GL_INT_SAMPLER_BUFFER, kTextureDimensionBufferGLES},
    {GL_UNSIGNED_INT_SAMPLER_2D, 2},
    {GL_UNSIGNED_INT_SAMPLER_3D, 3},
    {GL_UNSIGNED_INT_SAMPLER_CUBE, 4},
    {GL_UNSIGNED_INT_SAMPLER_BUFFER, kTextureDimensionBufferGLES},
    {GL_SAMPLER_CUBE_MAP_ARRAY, 6},
    {GL_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_INT_SAMPLER_2D_MULTISAMPLE, 2},
    {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2},
};

constexpr bool SamplersSorted()
{
    for (size_t i = 1; i < std::size(kSamplerDimensions); ++i)
    {
        if (kSamplerDimensions[i - 1].type >= kSamplerDimensions[i].type)
            return false;
    }
    return true;
}
static_assert(SamplersSorted(), "the sampler table is searched by halving");

constexpr GLenum kLabelNamespaces[kLabelObjectCount] = {
    GL_BUFFER_OBJECT_EXT, GL_SHADER_OBJECT_EXT, GL_PROGRAM_OBJECT_EXT, GL_VERTEX_ARRAY_OBJECT_EXT, GL_QUERY_OBJECT_EXT,
    GL_TRANSFORM_FEEDBACK, GL_SAMPLER, GL_TEXTURE, GL_RENDERBUFFER, GL_FRAMEBUFFER,
};

bool IsMinMaxOperation(uint8_t operation)
{
    return operation == 3 || operation == 4;
}

bool IsAdvancedOperation(uint8_t operation)
{
    return operation >= 21 && operation <= 35;
}

void AddExtraTarget(GLenum (&targets)[TranslateGLES::kMaxExtraTargets], int32_t& count, GLenum target)
{
    if (count < TranslateGLES::kMaxExtraTargets)
        targets[count++] = target;
}
}

const FormatDescGLES& TranslateGLES::GetFormatDesc(GraphicsFormat format) const
{
    return m_Formats[format >= 0 && format < kGraphicsFormatCount ? format : kFormatNone];
}

const VertexFormatGLES& TranslateGLES::GetVertexFormat(uint32_t format) const
{
    return m_VertexFormats[format < uint32_t(kVertexFormatCount) ? format : 0u];
}

GLenum TranslateGLES::GetLabelNamespace(int32_t objectType) const
{
    return objectType >= 0 && objectType < kLabelObjectCount ? m_LabelNamespaces[objectType] : 0;
}

int32_t TranslateGLES::GetTextureDimension(GLenum target) const
{
    if (target == GL_TEXTURE_2D_MULTISAMPLE)
        return kTexDim2D;
    if (target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY)
        return kTexDim2DArray;
    for (int32_t dimension = kTexDim2D; dimension < kTextureDimensionCountGLES; ++dimension)
    {
        if (kTextureTargetGLES[dimension] == target)
            return dimension;
    }
    for (int32_t dimension = kTexDim2D; dimension < kTextureDimensionCountGLES; ++dimension)
    {
        for (int32_t i = 0; i < m_ExtraTargetCount[dimension]; ++i)
        {
            if (m_ExtraTargets[dimension][i] == target)
                return dimension;
        }
    }
    return -1;
}

int32_t TranslateGLES::GetTargetCount(int32_t dimension) const
{
    if (dimension < kTexDim2D || dimension >= kTextureDimensionCountGLES)
        return 0;
    return 1 + m_ExtraTargetCount[dimension];
}

GLenum TranslateGLES::GetTarget(int32_t dimension, int32_t i) const
{
    if (i < 0 || i >= GetTargetCount(dimension))
        return 0;
    return i == 0 ? kTextureTargetGLES[dimension] : m_ExtraTargets[dimension][i - 1];
}

int32_t TranslateGLES::GetSamplerDimension(GLenum samplerType) const
{
    const SamplerDimension* end = std::end(kSamplerDimensions);
    const SamplerDimension* it = std::lower_bound(std::begin(kSamplerDimensions), end, samplerType, [](const SamplerDimension& entry, GLenum type) { return entry.type < type; });
    return it != end && it->type == samplerType ? it->dimension : -1;
}

void InitTranslateGLES(TranslateGLES& translate, const GraphicsCaps& caps, int32_t level)
{
    const GraphicsCapsGLES& gles = caps.gles;
    const bool desktop = level >= 5 && level <= 12;
    const uint32_t storage = gles.hasTextureStorage ? kFormatDescGLESStorage : 0u;
    const bool sizedSRGB = level != 1 || gles.hasTextureStorage;
    // Without sized sRGB forms the unsized extension form names its format by its internal format.
    const bool unsizedSRGBFormat = !sizedSRGB && caps.IsFormatSupported(kFormatRGBA8_SRGB, kFormatUsageSample, 0);
    const GLenum halfFloat = level == 1 ? GL_HALF_FLOAT_OES : GL_HALF_FLOAT;
    const FormatDescGLES srgb = {GLenum(sizedSRGB ? GL_SRGB8 : GL_SRGB_EXT), GLenum(unsizedSRGBFormat ? GL_SRGB_EXT : GL_RGB), kUB, storage};
    const FormatDescGLES srgbAlpha = {GLenum(sizedSRGB ? GL_SRGB8_ALPHA8 : GL_SRGB_ALPHA_EXT), GLenum(unsizedSRGBFormat ? GL_SRGB_ALPHA_EXT : GL_RGBA), kUB, storage};
    const GLenum bgraFormat = gles.hasTextureSwizzle ? GL_RGBA : GL_BGRA_EXT;
    GLenum bgraInternal = GL_BGRA_EXT;
    if (gles.hasTextureSwizzle)
        bgraInternal = sizedSRGB ? GL_RGBA8 : GL_RGBA;
    else if (desktop)
        bgraInternal = GL_RGBA8;
    else if (gles.hasTextureStorage)
        bgraInternal = GL_BGRA8_EXT;
    const FormatDescGLES depth16 = {GLenum(gles.hasDepthNonlinear ? GL_DEPTH_COMPONENT16_NONLINEAR_NV : GL_DEPTH_COMPONENT16), GL_DEPTH_COMPONENT, kUS, storage};
    const FormatDescGLES depth24 = gles.hasDepth24 ? FormatDescGLES{GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, kUI, storage} : depth16;
    const FormatDescGLES depthStencil = gles.hasPackedDepthStencil ? FormatDescGLES{GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8, storage} : depth24;
    const uint32_t swizzledStorage = gles.hasTextureSwizzle ? storage : 0u;

    for (GraphicsFormat format = 0; format < kGraphicsFormatCount; ++format)
    {
        const FormatRow& row = kFormatRows[format];
        FormatDescGLES& desc = translate.m_Formats[format];
        desc = {row.internalFormat, row.format, row.type, storage};
        switch (row.rule)
        {
            case kRuleFixed: break;
            case kRuleNone: desc = {0, 0, 0, storage}; break;
            case kRuleSRGB: desc = srgb; break;
            case kRuleSRGBAlpha: desc = srgbAlpha; break;
            case kRuleSRGBAlphaBGRA: desc = {srgbAlpha.internalFormat, bgraFormat, kUB, storage}; break;
            case kRuleSRGBARGB: desc = {srgb.internalFormat, GL_RGBA, kUB, storage}; break;
            case kRuleR8: desc = gles.hasTextureRG ? FormatDescGLES{GL_R8, GL_RED, kUB, storage} : FormatDescGLES{GL_LUMINANCE, GL_LUMINANCE, kUB, storage}; break;
            case kRuleLuminance: desc = {GL_LUMINANCE, GL_LUMINANCE, kUB, swizzledStorage}; break;
            case kRuleAlpha: desc = gles.hasTextureSwizzle ? FormatDescGLES{GL_R8, GL_RED, kUB, swizzledStorage} : FormatDescGLES{GL_ALPHA, GL_ALPHA, kUB, swizzledStorage}; break;
            case kRuleHalfFloat: desc.type = halfFloat; break;
            case kRuleBGRA: desc = {bgraInternal, bgraFormat, kUB, storage}; break;
            case kRuleDepth16: desc = depth16; break;
            case kRuleDepth24: desc = depth24; break;
            case kRuleDepthStencil: desc = depthStencil; break;
            case kRuleS3TC: desc.flags = gles.useVivanteWorkarounds ? 0u : storage; break;
            case kRuleETC: desc.internalFormat = level == 1 ? GL_ETC1_RGB8_OES : GL_COMPRESSED_RGB8_ETC2; break;
        }
    }

    constexpr VertexFormatGLES kVertexFormats[kVertexFormatCount] = {
        {GL_FLOAT, kVertexFormatKindFloat}, {GL_HALF_FLOAT, kVertexFormatKindFloat},
        {GL_UNSIGNED_BYTE, kVertexFormatKindNormalized}, {GL_UNSIGNED_BYTE, kVertexFormatKindNormalized},
        {GL_BYTE, kVertexFormatKindNormalized}, {GL_UNSIGNED_SHORT, kVertexFormatKindNormalized}, {GL_SHORT, kVertexFormatKindNormalized},
        {GL_UNSIGNED_BYTE, kVertexFormatKindInteger}, {GL_BYTE, kVertexFormatKindInteger},
        {GL_UNSIGNED_SHORT, kVertexFormatKindInteger}, {GL_SHORT, kVertexFormatKindInteger},
        {GL_UNSIGNED_INT, kVertexFormatKindInteger}, {GL_INT, kVertexFormatKindInteger},
    };
    std::copy(std::begin(kVertexFormats), std::end(kVertexFormats), translate.m_VertexFormats);
    translate.m_VertexFormats[kVertexFormatFloat16].type = halfFloat;

    std::copy(std::begin(kLabelNamespaces), std::end(kLabelNamespaces), translate.m_LabelNamespaces);
    translate.m_FramebufferTargets[0] = gles.hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
    translate.m_FramebufferTargets[1] = gles.hasMultisampleResolve ? GL_READ_FRAMEBUFFER : GL_FRAMEBUFFER;

    // Textures from outside (video, plug-ins) may sit on these targets as well.
    for (int32_t& count : translate.m_ExtraTargetCount)
        count = 0;
    if (gles.hasExternalTextures)
        AddExtraTarget(translate.m_ExtraTargets[kTexDim2D], translate.m_ExtraTargetCount[kTexDim2D], GL_TEXTURE_EXTERNAL_OES);
    if (gles.isES31OrCore43)
        AddExtraTarget(translate.m_ExtraTargets[kTexDim2D], translate.m_ExtraTargetCount[kTexDim2D], GL_TEXTURE_2D_MULTISAMPLE);
    if (gles.hasMultisampleTextureArrays)
        AddExtraTarget(translate.m_ExtraTargets[kTexDim2DArray], translate.m_ExtraTargetCount[kTexDim2DArray], GL_TEXTURE_2D_MULTISAMPLE_ARRAY);
}

GraphicsFormat GetGraphicsFormatFromGLInternalFormat(GLenum internalFormat)
{
    switch (internalFormat)
    {
        case GL_ALPHA:
        case GL_ALPHA8_EXT: return kFormatA8_UNorm;
        case 0x803E /* ALPHA16 */: return kFormatA16_UNorm;
        case GL_RGB8: return kFormatRGB8_UNorm;
        case GL_RGB16_EXT: return kFormatRGB16_UNorm;
        case GL_RGBA4: return kFormatRGBA4_UNorm;
        case GL_RGB5_A1: return kFormatRGB5A1_UNorm;
        case GL_RGB10_A2: return kFormatRGB10A2_UNorm;
        case GL_RGBA16_EXT: return kFormatRGBA16_UNorm;
        case GL_DEPTH_COMPONENT16: return kFormatD16_UNorm;
        case GL_DEPTH_COMPONENT24: return kFormatD24_UNorm;
        case GL_R8: return kFormatR8_UNorm;
        case GL_R16_EXT: return kFormatR16_UNorm;
        case GL_RG8: return kFormatRG8_UNorm;
        case GL_RG16_EXT: return kFormatRG16_UNorm;
        case GL_R16F: return kFormatR16_SFloat;
        case GL_R32F: return kFormatR32_SFloat;
        case GL_RG16F: return kFormatRG16_SFloat;
        case GL_RG32F: return kFormatRG32_SFloat;
        case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return kFormatRGBA_DXT1_UNorm;
        case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return kFormatRGBA_DXT3_UNorm;
        case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return kFormatRGBA_DXT5_UNorm;
        case GL_RGBA32F: return kFormatRGBA32_SFloat;
        case GL_RGB32F: return kFormatRGB32_SFloat;
        case GL_RGBA16F: return kFormatRGBA16_SFloat;
        case GL_RGB16F: return kFormatRGB16_SFloat;
        case GL_DEPTH24_STENCIL8: return kFormatD24_UNorm_S8_UInt;
        case GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT: return kFormatRGB_PVRTC_2BPP_SRGB;
        case GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT: return kFormatRGB_PVRTC_4BPP_SRGB;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT: return kFormatRGBA_PVRTC_2BPP_SRGB;
        case GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT: return kFormatRGBA_PVRTC_4BPP_SRGB;
        case GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG: return kFormatRGB_PVRTC_4BPP_UNorm;
        case GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG: return kFormatRGB_PVRTC_2BPP_UNorm;
        case GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG: return kFormatRGBA_PVRTC_4BPP_UNorm;
        case GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG: return kFormatRGBA_PVRTC_2BPP_UNorm;
        case GL_R11F_G11F_B10F: return kFormatRG11B10_UFloat;
        case GL_RGB9_E5: return kFormatRGB9E5_UFloat;
        case GL_SRGB8: return kFormatRGB8_SRGB;
        case GL_SRGB_ALPHA_EXT:
        case GL_SRGB8_ALPHA8: return kFormatRGBA8_SRGB;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT: return kFormatRGBA_DXT1_SRGB;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT: return kFormatRGBA_DXT3_SRGB;
        case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT: return kFormatRGBA_DXT5_SRGB;
        case GL_RGB565: return kFormatR5G6B5_UNorm;
        case GL_ETC1_RGB8_OES: return kFormatRGB_ETC2_UNorm;
        case GL_COMPRESSED_RED_RGTC1_EXT: return kFormatR_BC4_UNorm;
        case GL_COMPRESSED_RED_GREEN_RGTC2_EXT: return kFormatRG_BC5_UNorm;
        case GL_COMPRESSED_RGBA_BPTC_UNORM_EXT: return kFormatRGBA_BC7_UNorm;
        case GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT: return kFormatRGBA_BC7_SRGB;
        case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT: return kFormatRGB_BC6H_SFloat;
        case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT: return kFormatRGB_BC6H_UFloat;
        case GL_DEPTH_COMPONENT16_NONLINEAR_NV: return kFormatD16_UNorm;
        case GL_COMPRESSED_R11_EAC: return kFormatR_EAC_UNorm;
        case GL_COMPRESSED_SIGNED_R11_EAC: return kFormatR_EAC_SNorm;
        case GL_COMPRESSED_RG11_EAC: return kFormatRG_EAC_UNorm;
        case GL_COMPRESSED_SIGNED_RG11_EAC: return kFormatRG_EAC_SNorm;
        case GL_COMPRESSED_SRGB8_ETC2: return kFormatRGB_ETC2_SRGB;
        case GL_COMPRESSED_RGB8_ETC2: return kFormatRGB_ETC2_UNorm;
        case GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2: return kFormatRGB_A1_ETC2_SRGB;
        case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return kFormatRGB_A1_ETC2_UNorm;
        case GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC: return kFormatRGBA_ETC2_SRGB;
        case GL_COMPRESSED_RGBA8_ETC2_EAC: return kFormatRGBA_ETC2_UNorm;
        case GL_BGRA8_EXT: return kFormatBGRA8_UNorm;
        case GL_COMPRESSED_RGBA_ASTC_4x4: return kFormatRGBA_ASTC4X4_UNorm;
        case GL_COMPRESSED_RGBA_ASTC_5x5: return kFormatRGBA_ASTC5X5_UNorm;
        case GL_COMPRESSED_RGBA_ASTC_6x6: return kFormatRGBA_ASTC6X6_UNorm;
        case GL_COMPRESSED_RGBA_ASTC_8x8: return kFormatRGBA_ASTC8X8_UNorm;
        case GL_COMPRESSED_RGBA_ASTC_10x10: return kFormatRGBA_ASTC10X10_UNorm;
        case GL_COMPRESSED_RGBA_ASTC_12x12: return kFormatRGBA_ASTC12X12_UNorm;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4: return kFormatRGBA_ASTC4X4_SRGB;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5: return kFormatRGBA_ASTC5X5_SRGB;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6: return kFormatRGBA_ASTC6X6_SRGB;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8: return kFormatRGBA_ASTC8X8_SRGB;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10: return kFormatRGBA_ASTC10X10_SRGB;
        case GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12: return kFormatRGBA_ASTC12X12_SRGB;
        default: return kFormatRGBA8_UNorm;
    }
}

GLESLevelInfo GetLevelInfoGLES(int32_t level)
{
    static const GLESLevelInfo kLevels[13] = {
        {0, 0, 0},
        {2, 0, 0xE3}, {3, 0, 0xFEB}, {3, 1, 0x10CFEB}, {3, 1, 0x10CFEB},
        {3, 2, 0x1FFF}, {3, 3, 0x1FFF}, {4, 0, 0x1FFF}, {4, 1, 0x133FFF},
        {4, 2, 0x133FFF}, {4, 3, 0x13FFFF}, {4, 4, 0x13FFFF}, {4, 5, 0x13FFFF},
    };
    return level >= 1 && level <= 12 ? kLevels[level] : GLESLevelInfo();
}

void ConvertBlendStateGLES(BlendStateGLES& out, const GfxBlendState& in)
{
    out.source = in;
    out.blendingNeeded = in.separateMRTBlend;
    for (int i = 0; i < GfxBlendState::kRenderTargetCount; ++i)
    {
        const GfxRenderTargetBlendState& target = in.renderTarget[i];
        BlendTargetGLES& gl = out.targets[i];
        // A factor or operation outside the tables (damaged shader data) blends as the default.
        gl.sourceColor = uint16_t(TranslateFixedGLES(kBlendFactorGLES, target.sourceColor, GL_ONE));
        gl.destinationColor = uint16_t(TranslateFixedGLES(kBlendFactorGLES, target.destinationColor, GL_ZERO));
        gl.sourceAlpha = uint16_t(TranslateFixedGLES(kBlendFactorGLES, target.sourceAlpha, GL_ONE));
        gl.destinationAlpha = uint16_t(TranslateFixedGLES(kBlendFactorGLES, target.destinationAlpha, GL_ZERO));
        gl.colorOperation = uint16_t(TranslateFixedGLES(kBlendOperationGLES, target.colorOperation, GL_FUNC_ADD));
        gl.alphaOperation = uint16_t(TranslateFixedGLES(kBlendOperationGLES, target.alphaOperation, GL_FUNC_ADD));
        gl.kind = kBlendKindPlain;
        if (IsMinMaxOperation(target.colorOperation) || IsMinMaxOperation(target.alphaOperation))
            gl.kind |= kBlendKindMinMax;
        if (IsAdvancedOperation(target.colorOperation) || IsAdvancedOperation(target.alphaOperation))
            gl.kind |= kBlendKindAdvanced;
        if (gl.sourceColor != GL_ONE || gl.destinationColor != GL_ZERO || gl.sourceAlpha != GL_ONE || gl.destinationAlpha != GL_ZERO ||
            gl.colorOperation != GL_FUNC_ADD || gl.alphaOperation != GL_FUNC_ADD)
            out.blendingNeeded = true;
    }
}

void ConvertDepthStencilStateGLES(DepthStencilStateGLES& out, const GfxStencilState& in)
{
    out.source = in;
    for (int face = 0; face < 2; ++face)
    {
        out.compare[face] = uint16_t(TranslateFixedGLES(kCompareFunctionGLES, in.stencilFunction[face], GL_ALWAYS));
        out.passOperation[face] = uint16_t(TranslateFixedGLES(kStencilOperationGLES, in.stencilPassOperation[face], GL_KEEP));
        out.failOperation[face] = uint16_t(TranslateFixedGLES(kStencilOperationGLES, in.stencilFailOperation[face], GL_KEEP));
        out.depthFailOperation[face] = uint16_t(TranslateFixedGLES(kStencilOperationGLES, in.stencilZFailOperation[face], GL_KEEP));
    }
}
