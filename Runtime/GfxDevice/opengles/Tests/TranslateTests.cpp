// The enum and format tables and the translation record, from caps records made by hand.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TranslateGLES.h"

namespace
{
constexpr uint32_t kSample = 1u << kFormatUsageSample;

struct Expected
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

void ExpectDesc(const TranslateGLES& translate, GraphicsFormat format, const Expected& expected)
{
    const FormatDescGLES& desc = translate.GetFormatDesc(format);
    EXPECT_EQ(expected.internalFormat, desc.internalFormat) << "format " << format;
    EXPECT_EQ(expected.format, desc.format) << "format " << format;
    EXPECT_EQ(expected.type, desc.type) << "format " << format;
}

// A caps record of a level with the flags the format rules read.
GraphicsCaps Caps(bool storage, bool swizzle, bool sRGB)
{
    GraphicsCaps caps;
    caps.gles.hasTextureStorage = storage;
    caps.gles.hasTextureSwizzle = swizzle;
    caps.gles.hasTextureRG = true;
    caps.gles.hasDepth24 = true;
    caps.gles.hasPackedDepthStencil = true;
    caps.formatUsages[kFormatRGBA8_SRGB] = sRGB ? kSample : 0u;
    return caps;
}
}

TEST(TranslateGLES, SRGBFormatsFollowTheLevelStorageAndSRGBSupport)
{
    struct Case { int32_t level; bool storage; bool sRGB; Expected rgba; Expected rgb; };
    const Case cases[] = {
        {1, false, true, {GL_SRGB_ALPHA_EXT, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE}, {GL_SRGB_EXT, GL_SRGB_EXT, GL_UNSIGNED_BYTE}},
        {1, false, false, {GL_SRGB_ALPHA_EXT, GL_RGBA, GL_UNSIGNED_BYTE}, {GL_SRGB_EXT, GL_RGB, GL_UNSIGNED_BYTE}},
        {1, true, true, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE}, {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE}},
        {2, false, true, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE}, {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("level " + std::to_string(c.level) + (c.storage ? ", storage" : "") + (c.sRGB ? ", sRGB" : ""));
        TranslateGLES translate;
        InitTranslateGLES(translate, Caps(c.storage, c.level != 1, c.sRGB), c.level);
        ExpectDesc(translate, kFormatRGBA8_SRGB, c.rgba);
        ExpectDesc(translate, kFormatRGB8_SRGB, c.rgb);
        ExpectDesc(translate, kFormatBGR8_SRGB, c.rgb);
        EXPECT_EQ(c.storage ? kFormatDescGLESStorage : 0u, translate.GetFormatDesc(kFormatRGBA8_SRGB).flags);
    }
}

TEST(TranslateGLES, FormatRulesFollowTheCaps)
{
    struct Case
    {
        const char* name;
        int32_t level;
        bool storage, swizzle;
        GraphicsFormat format;
        Expected expected;
        uint32_t flags;
    };
    const Case cases[] = {
        {"ETC at level 1 is ETC1", 1, false, false, kFormatRGB_ETC_UNorm, {GL_ETC1_RGB8_OES, 0, 0}, 0},
        {"ETC above level 1 is ETC2", 2, true, true, kFormatRGB_ETC_UNorm, {GL_COMPRESSED_RGB8_ETC2, 0, 0}, kFormatDescGLESStorage},
        {"BGRA8 with swizzles", 2, true, true, kFormatBGRA8_UNorm, {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}, kFormatDescGLESStorage},
        {"BGRA8 with storage, no swizzles", 2, true, false, kFormatBGRA8_UNorm, {GL_BGRA8_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE}, kFormatDescGLESStorage},
        {"BGRA8 without storage", 1, false, false, kFormatBGRA8_UNorm, {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE}, 0},
        {"BGRA8 on a desktop level", 6, true, false, kFormatBGRA8_UNorm, {GL_RGBA8, GL_BGRA_EXT, GL_UNSIGNED_BYTE}, kFormatDescGLESStorage},
        {"BGRA8 sRGB keeps the sRGB internal format", 2, true, true, kFormatBGRA8_SRGB, {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE}, kFormatDescGLESStorage},
        {"packed depth-stencil", 2, true, true, kFormatD24_UNorm_S8_UInt, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8}, kFormatDescGLESStorage},
        {"the automatic depth format as 92", 2, true, true, kFormatAutoDepth, {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8}, kFormatDescGLESStorage},
        {"half floats at level 1", 1, false, false, kFormatRGBA16_SFloat, {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT_OES}, 0},
        {"half floats above level 1", 2, true, true, kFormatRG16_SFloat, {GL_RG16F, GL_RG, GL_HALF_FLOAT}, kFormatDescGLESStorage},
        {"alpha with swizzles is R8", 2, true, true, kFormatA8_UNorm, {GL_R8, GL_RED, GL_UNSIGNED_BYTE}, kFormatDescGLESStorage},
        {"alpha without swizzles", 1, true, false, kFormatA8_UNorm, {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE}, 0},
        {"luminance without swizzles takes no storage", 1, true, false, kFormatL8_UNorm, {GL_LUMINANCE, GL_LUMINANCE, GL_UNSIGNED_BYTE}, 0},
        {"ASTC 12x12 sRGB", 2, true, true, kFormatRGBA_ASTC12X12_SRGB, {0x93DD, 0, 0}, kFormatDescGLESStorage},
        {"ASTC 8x8 linear", 2, true, true, kFormatRGBA_ASTC8X8_UNorm, {0x93B7, 0, 0}, kFormatDescGLESStorage},
        {"PVRTC sRGB alpha 4bpp", 2, true, true, kFormatRGBA_PVRTC_4BPP_SRGB, {0x8A57, 0, 0}, kFormatDescGLESStorage},
        {"unsigned integer 10-10-10-2 uploads integer data", 2, true, true, kFormatRGB10A2_UInt, {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV}, kFormatDescGLESStorage},
        {"BGR unsigned integer uploads its bytes", 2, true, true, kFormatBGR8_UInt, {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE}, kFormatDescGLESStorage},
        {"extended range has no GL form", 2, true, true, kFormatBGRA10XR_UNorm, {0, 0, 0}, kFormatDescGLESStorage},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TranslateGLES translate;
        GraphicsCaps caps = Caps(c.storage, c.swizzle, true);
        InitTranslateGLES(translate, caps, c.level);
        ExpectDesc(translate, c.format, c.expected);
        EXPECT_EQ(c.flags, translate.GetFormatDesc(c.format).flags);
    }
}

TEST(TranslateGLES, DepthFormatsFallBackWithoutTheirCaps)
{
    GraphicsCaps caps = Caps(false, false, false);
    caps.gles.hasDepth24 = false;
    caps.gles.hasPackedDepthStencil = false;
    TranslateGLES translate;
    InitTranslateGLES(translate, caps, 1);
    ExpectDesc(translate, kFormatD24_UNorm, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT});
    ExpectDesc(translate, kFormatD24_UNorm_S8_UInt, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT});
    caps.gles.hasDepthNonlinear = true;
    caps.gles.useVivanteWorkarounds = true;
    InitTranslateGLES(translate, caps, 1);
    ExpectDesc(translate, kFormatD16_UNorm, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT});
    caps.gles.hasTextureStorage = true;
    InitTranslateGLES(translate, caps, 1);
    EXPECT_EQ(0u, translate.GetFormatDesc(kFormatRGBA_DXT5_UNorm).flags) << "S3TC takes no storage under the Vivante workarounds";
    EXPECT_EQ(kFormatDescGLESStorage, translate.GetFormatDesc(kFormatR_BC4_UNorm).flags);
}

TEST(TranslateGLES, FormatsOutsideTheTableReadTheEmptyEntry)
{
    TranslateGLES translate;
    InitTranslateGLES(translate, Caps(true, true, true), 2);
    for (GraphicsFormat format : {GraphicsFormat(-1), GraphicsFormat(kGraphicsFormatCount), GraphicsFormat(100000)})
    {
        EXPECT_EQ(0u, translate.GetFormatDesc(format).internalFormat);
        EXPECT_EQ(&translate.GetFormatDesc(kFormatNone), &translate.GetFormatDesc(format));
    }
}

TEST(TranslateGLES, InternalFormatsWrapAsTheirGraphicsFormat)
{
    struct Case { GLenum internalFormat; GraphicsFormat format; };
    const Case cases[] = {
        {GL_ETC1_RGB8_OES, kFormatRGB_ETC2_UNorm}, {0x8050 /* RGB5 */, kFormatRGBA8_UNorm}, {0, kFormatRGBA8_UNorm},
        {GL_ALPHA, kFormatA8_UNorm}, {GL_ALPHA8_EXT, kFormatA8_UNorm}, {0x803E, kFormatA16_UNorm},
        {GL_SRGB_ALPHA_EXT, kFormatRGBA8_SRGB}, {GL_BGRA8_EXT, kFormatBGRA8_UNorm}, {GL_DEPTH_COMPONENT16_NONLINEAR_NV, kFormatD16_UNorm},
        {0x93BD, kFormatRGBA_ASTC12X12_UNorm}, {0x93D0, kFormatRGBA_ASTC4X4_SRGB}, {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, kFormatRGB_A1_ETC2_SRGB},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format, GetGraphicsFormatFromGLInternalFormat(c.internalFormat)) << std::hex << c.internalFormat;

    // Every other internal format the wrap names comes back from its graphics format's entry: the
    // two tables agree.
    TranslateGLES translate;
    InitTranslateGLES(translate, Caps(true, true, true), 2);
    const GLenum named[] = {
        GL_RGB8, GL_RGB16_EXT, GL_RGBA4, GL_RGB5_A1, GL_RGB10_A2, GL_RGBA16_EXT, GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT24, GL_R8, GL_R16_EXT,
        GL_RG8, GL_RG16_EXT, GL_R16F, GL_R32F, GL_RG16F, GL_RG32F, GL_RGBA32F, GL_RGB32F, GL_RGBA16F, GL_RGB16F, GL_DEPTH24_STENCIL8,
        GL_R11F_G11F_B10F, GL_RGB9_E5, GL_SRGB8, GL_SRGB8_ALPHA8, GL_RGB565,
        GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
        GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT,
        GL_COMPRESSED_RED_RGTC1_EXT, GL_COMPRESSED_RED_GREEN_RGTC2_EXT, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT,
        GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT,
        0x8A54, 0x8A55, 0x8A56, 0x8A57, 0x8C00, 0x8C01, 0x8C02, 0x8C03,
        0x9270, 0x9271, 0x9272, 0x9273, 0x9274, 0x9275, 0x9276, 0x9277, 0x9278, 0x9279,
        0x93B0, 0x93B2, 0x93B4, 0x93B7, 0x93BB, 0x93BD, 0x93D0, 0x93D2, 0x93D4, 0x93D7, 0x93DB, 0x93DD,
    };
    for (GLenum internalFormat : named)
        EXPECT_EQ(internalFormat, translate.GetFormatDesc(GetGraphicsFormatFromGLInternalFormat(internalFormat)).internalFormat) << std::hex << internalFormat;
}

TEST(TranslateGLES, VertexFormatsAndFramebufferTargets)
{
    TranslateGLES translate;
    GraphicsCaps caps = Caps(false, false, false);
    InitTranslateGLES(translate, caps, 1);
    EXPECT_EQ(GLenum(GL_HALF_FLOAT_OES), translate.GetVertexFormat(kVertexFormatFloat16).type);
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER), translate.GetFramebufferTarget(0));
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER), translate.GetFramebufferTarget(1));

    caps.gles.hasMultisampleResolve = true;
    InitTranslateGLES(translate, caps, 2);
    EXPECT_EQ(GLenum(GL_HALF_FLOAT), translate.GetVertexFormat(kVertexFormatFloat16).type);
    EXPECT_EQ(GLenum(GL_DRAW_FRAMEBUFFER), translate.GetFramebufferTarget(0));
    EXPECT_EQ(GLenum(GL_READ_FRAMEBUFFER), translate.GetFramebufferTarget(1));

    struct Case { uint32_t format; GLenum type; VertexFormatKindGLES kind; };
    const Case cases[] = {
        {kVertexFormatFloat, GL_FLOAT, kVertexFormatKindFloat}, {kVertexFormatFloat16, GL_HALF_FLOAT, kVertexFormatKindFloat},
        {kVertexFormatColor, GL_UNSIGNED_BYTE, kVertexFormatKindNormalized}, {kVertexFormatSNorm8, GL_BYTE, kVertexFormatKindNormalized},
        {kVertexFormatSNorm16, GL_SHORT, kVertexFormatKindNormalized}, {kVertexFormatUInt8, GL_UNSIGNED_BYTE, kVertexFormatKindInteger},
        {kVertexFormatSInt32, GL_INT, kVertexFormatKindInteger}, {200, GL_FLOAT, kVertexFormatKindFloat},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type, translate.GetVertexFormat(c.format).type) << c.format;
        EXPECT_EQ(c.kind, translate.GetVertexFormat(c.format).kind) << c.format;
    }
    EXPECT_EQ(GLenum(GL_BUFFER_OBJECT_EXT), translate.GetLabelNamespace(kLabelBuffer));
    EXPECT_EQ(GLenum(GL_FRAMEBUFFER), translate.GetLabelNamespace(kLabelFramebuffer));
    EXPECT_EQ(0u, translate.GetLabelNamespace(kLabelObjectCount));
}

TEST(TranslateGLES, TargetsAndSamplersGiveTheirDimensions)
{
    TranslateGLES translate;
    GraphicsCaps caps = Caps(true, true, true);
    InitTranslateGLES(translate, caps, 2);
    struct Case { GLenum target; int32_t dimension; };
    const Case targets[] = {
        {GL_TEXTURE_2D_MULTISAMPLE, 2}, {GL_TEXTURE_2D_MULTISAMPLE_ARRAY, 5}, {GL_TEXTURE_CUBE_MAP, 4}, {GL_TEXTURE_2D, 2},
        {GL_TEXTURE_3D, 3}, {GL_TEXTURE_CUBE_MAP_ARRAY, 6}, {GL_TEXTURE_BUFFER, 7}, {0x1234, -1}, {GL_TEXTURE_EXTERNAL_OES, -1},
    };
    for (const Case& c : targets)
        EXPECT_EQ(c.dimension, translate.GetTextureDimension(c.target)) << std::hex << c.target;
    EXPECT_EQ(1, translate.GetTargetCount(kTexDim2D));
    EXPECT_EQ(0, translate.GetTargetCount(kTexDimNone));
    EXPECT_EQ(0u, translate.GetTarget(kTexDim2D, 1));

    caps.gles.hasExternalTextures = true;
    caps.gles.hasMultisampleTextureArrays = true;
    InitTranslateGLES(translate, caps, 2);
    EXPECT_EQ(2, translate.GetTextureDimension(GL_TEXTURE_EXTERNAL_OES));
    EXPECT_EQ(2, translate.GetTargetCount(kTexDim2D));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D), translate.GetTarget(kTexDim2D, 0));
    EXPECT_EQ(GLenum(GL_TEXTURE_EXTERNAL_OES), translate.GetTarget(kTexDim2D, 1));
    EXPECT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE_ARRAY), translate.GetTarget(kTexDim2DArray, 1));

    const Case samplers[] = {
        {GL_SAMPLER_2D, 2}, {GL_SAMPLER_2D_SHADOW, 2}, {GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE, 2}, {GL_INT_SAMPLER_3D, 3},
        {GL_SAMPLER_CUBE_SHADOW, 4}, {GL_SAMPLER_2D_ARRAY, 5}, {GL_SAMPLER_CUBE_MAP_ARRAY, 6}, {GL_UNSIGNED_INT_SAMPLER_BUFFER, 7},
        {GL_FLOAT_VEC4, -1}, {GL_IMAGE_2D, -1},
    };
    for (const Case& c : samplers)
        EXPECT_EQ(c.dimension, translate.GetSamplerDimension(c.target)) << std::hex << c.target;
    EXPECT_TRUE(TranslateGLES::IsMultisampleSampler(0x9108));
    EXPECT_FALSE(TranslateGLES::IsMultisampleSampler(GL_INT_SAMPLER_2D_MULTISAMPLE));
    EXPECT_FALSE(TranslateGLES::IsMultisampleSampler(GL_SAMPLER_2D));
}

TEST(TranslateGLES, BlendStatesNeedBlendingOnlyWhereATargetBlends)
{
    BlendStateGLES out;
    GfxBlendState plain;
    ConvertBlendStateGLES(out, plain);
    EXPECT_FALSE(out.blendingNeeded);
    for (const BlendTargetGLES& target : out.targets)
    {
        EXPECT_EQ(GL_ONE, target.sourceColor);
        EXPECT_EQ(GL_ZERO, target.destinationAlpha);
        EXPECT_EQ(GL_FUNC_ADD, target.colorOperation);
        EXPECT_EQ(kBlendKindPlain, target.kind);
    }

    GfxBlendState separate;
    separate.separateMRTBlend = true;
    ConvertBlendStateGLES(out, separate);
    EXPECT_TRUE(out.blendingNeeded) << "separate blending starts the flag";

    GfxBlendState maximum;
    maximum.renderTarget[3].colorOperation = 4;
    ConvertBlendStateGLES(out, maximum);
    EXPECT_TRUE(out.blendingNeeded);
    for (int i = 0; i < GfxBlendState::kRenderTargetCount; ++i)
        EXPECT_EQ(i == 3 ? kBlendKindMinMax : kBlendKindPlain, out.targets[i].kind) << "target " << i;
    EXPECT_EQ(GL_MAX, out.targets[3].colorOperation);

    GfxBlendState advanced;
    advanced.renderTarget[0].colorOperation = 21;
    advanced.renderTarget[0].alphaOperation = 21;
    advanced.renderTarget[1].colorOperation = 3;
    advanced.renderTarget[1].alphaOperation = 35;
    advanced.renderTarget[2].sourceColor = 5;
    advanced.renderTarget[2].destinationColor = 10;
    ConvertBlendStateGLES(out, advanced);
    EXPECT_EQ(kBlendKindAdvanced, out.targets[0].kind);
    EXPECT_EQ(GL_MULTIPLY, out.targets[0].colorOperation);
    EXPECT_EQ(kBlendKindMinMax | kBlendKindAdvanced, out.targets[1].kind);
    EXPECT_EQ(GL_HSL_LUMINOSITY, out.targets[1].alphaOperation);
    EXPECT_EQ(GL_SRC_ALPHA, out.targets[2].sourceColor);
    EXPECT_EQ(GL_ONE_MINUS_SRC_ALPHA, out.targets[2].destinationColor);

    GfxBlendState damaged;
    damaged.renderTarget[0].sourceColor = 200;
    damaged.renderTarget[0].colorOperation = 99;
    ConvertBlendStateGLES(out, damaged);
    EXPECT_EQ(GL_ONE, out.targets[0].sourceColor) << "values past the tables blend as the defaults";
    EXPECT_EQ(GL_FUNC_ADD, out.targets[0].colorOperation);
    EXPECT_FALSE(out.blendingNeeded);
}

TEST(TranslateGLES, StencilStatesTranslatePerFace)
{
    GfxStencilState stencil;
    stencil.stencilEnabled = true;
    stencil.stencilFunction[0] = kFuncDisabled;
    stencil.stencilFunction[1] = kFuncGEqual;
    stencil.stencilPassOperation[0] = 2;
    stencil.stencilFailOperation[1] = 7;
    stencil.stencilZFailOperation[0] = 6;
    stencil.stencilZFailOperation[1] = 42;
    DepthStencilStateGLES out;
    ConvertDepthStencilStateGLES(out, stencil);
    EXPECT_TRUE(out.source.stencilEnabled);
    EXPECT_EQ(GL_ALWAYS, out.compare[0]);
    EXPECT_EQ(GL_GEQUAL, out.compare[1]);
    EXPECT_EQ(GL_REPLACE, out.passOperation[0]);
    EXPECT_EQ(GL_KEEP, out.passOperation[1]);
    EXPECT_EQ(GL_DECR_WRAP, out.failOperation[1]);
    EXPECT_EQ(GL_INCR_WRAP, out.depthFailOperation[0]);
    EXPECT_EQ(GL_KEEP, out.depthFailOperation[1]) << "an operation past the table keeps";
}

TEST(TranslateGLES, LevelsGiveTheirVersionAndShaderWord)
{
    struct Case { int32_t level; int32_t major, minor; uint32_t word; };
    const Case cases[] = {
        {1, 2, 0, 0xE3}, {2, 3, 0, 0xFEB}, {3, 3, 1, 0x10CFEB}, {4, 3, 1, 0x10CFEB}, {5, 3, 2, 0x1FFF},
        {8, 4, 1, 0x133FFF}, {10, 4, 3, 0x13FFFF}, {12, 4, 5, 0x13FFFF}, {0, 0, 0, 0}, {13, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const GLESLevelInfo info = GetLevelInfoGLES(c.level);
        EXPECT_EQ(c.major, info.majorVersion) << c.level;
        EXPECT_EQ(c.minor, info.minorVersion) << c.level;
        EXPECT_EQ(c.word, info.shaderCaps) << c.level;
    }
}

TEST(TranslateGLES, FixedTablesAnswerTheFallbackPastTheirEnd)
{
    EXPECT_EQ(GLenum(GL_MIRROR_CLAMP_TO_EDGE_EXT), TranslateFixedGLES(kWrapModeGLES, 3, GL_REPEAT));
    EXPECT_EQ(GLenum(GL_REPEAT), TranslateFixedGLES(kWrapModeGLES, 4, GL_REPEAT));
    EXPECT_EQ(GLenum(GL_LINEAR_MIPMAP_LINEAR), TranslateFixedGLES(kMinFilterMipmapGLES, 2, GL_NEAREST));
    EXPECT_EQ(GLenum(GL_COLOR_ATTACHMENT7), TranslateFixedGLES(kReadBufferGLES, 10, GL_NONE));
    EXPECT_EQ(GLenum(GL_DEPTH_CLAMP_EXT), TranslateFixedGLES(kCapabilityGLES, 17, 0));
    EXPECT_EQ(GLenum(GL_ATOMIC_COUNTER_BUFFER), TranslateFixedGLES(kBufferTargetGLES, 9, 0));
    EXPECT_EQ(GLenum(GL_COMPUTE_SHADER), TranslateFixedGLES(kShaderStageGLES, 5, 0));
    EXPECT_EQ(GLenum(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT), TranslateFixedGLES(kBlitMaskGLES, 3, 0));
    EXPECT_EQ(0u, TranslateFixedGLES(kTopologyGLES, kPrimitiveQuads, GL_TRIANGLES)) << "quads have no GL primitive";
    EXPECT_EQ(GLenum(0x150D), TranslateFixedGLES(kBlendOperationGLES, 20, 0)) << "the last logic operation";
}
