// The engine's enumerations in GL terms, in one place: fixed tables (index -> GL value) for the
// enums every GL level spells alike, and the translation record of a context (TranslateGLES),
// which the call layer fills once from the caps and the context level: the GL forms of every
// graphics format and vertex format, the framebuffer targets, the object-label namespaces and
// the texture targets of each texture dimension. The other direction exists for GL internal
// formats (external textures) and for GL texture targets and sampler types (reflection).
// Values from files and scripts may be out of range: every lookup answers a fallback for them.
#pragma once
#include <GLES3/gl32.h>
#include <GLES2/gl2ext.h>
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

struct GraphicsCaps;

// ---------------------------------------------------------------------------------------------
// Fixed tables

// The table's entry, or the fallback for an index past it.
template<size_t N>
constexpr GLenum TranslateFixedGLES(const GLenum (&table)[N], uint32_t index, GLenum fallback)
{
    return index < N ? table[index] : fallback;
}

// By the decode flag: 0 skip decoding, 1 decode.
inline constexpr GLenum kSRGBDecodeGLES[] = {GL_SKIP_DECODE_EXT, GL_DECODE_EXT};
// By the engine's channel code (kChannelRed ... kChannelOne).
inline constexpr GLenum kSwizzleGLES[] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA, GL_ZERO, GL_ONE};
inline constexpr GLenum kBlendFactorGLES[] = {
    GL_ZERO, GL_ONE, GL_DST_COLOR, GL_SRC_COLOR, GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA,
    GL_ONE_MINUS_SRC_COLOR, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE, GL_ONE_MINUS_SRC_ALPHA,
};
// 0-4 the equations, 5-20 the logic operations, 21-35 the advanced equations.
inline constexpr GLenum kBlendOperationGLES[] = {
    GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX,
    0x1500 /* CLEAR */, 0x150F /* SET */, 0x1503 /* COPY */, 0x150C /* COPY_INVERTED */, 0x1505 /* NOOP */,
    GL_INVERT, 0x1501 /* AND */, 0x150E /* NAND */, 0x1507 /* OR */, 0x1508 /* NOR */, 0x1506 /* XOR */,
    0x1509 /* EQUIV */, 0x1502 /* AND_REVERSE */, 0x1504 /* AND_INVERTED */, 0x150B /* OR_REVERSE */, 0x150D /* OR_INVERTED */,
    GL_MULTIPLY, GL_SCREEN, GL_OVERLAY, GL_DARKEN, GL_LIGHTEN, GL_COLORDODGE, GL_COLORBURN, GL_HARDLIGHT,
    GL_SOFTLIGHT, GL_DIFFERENCE, GL_EXCLUSION, GL_HSL_HUE, GL_HSL_SATURATION, GL_HSL_COLOR, GL_HSL_LUMINOSITY,
};
// By CompareFunction: 0 (disabled) compares always.
inline constexpr GLenum kCompareFunctionGLES[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
inline constexpr GLenum kStencilOperationGLES[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// The primary target of each texture dimension (2 to 7; 7 buffers); 0 below 2.
inline constexpr GLenum kTextureTargetGLES[] = {0, 0, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BUFFER};
// By GfxPrimitiveType: quads have no GL primitive.
inline constexpr GLenum kTopologyGLES[] = {GL_TRIANGLES, GL_TRIANGLE_STRIP, 0, GL_LINES, GL_LINE_STRIP, GL_POINTS};
// 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry, 4 fragment, 5 compute.
inline constexpr GLenum kShaderStageGLES[] = {GL_VERTEX_SHADER, GL_TESS_CONTROL_SHADER, GL_TESS_EVALUATION_SHADER, GL_GEOMETRY_SHADER, GL_FRAGMENT_SHADER, GL_COMPUTE_SHADER};
// 0 colour, 1 depth, 2 stencil, 3 colour and depth.
inline constexpr GLenum kBlitMaskGLES[] = {GL_COLOR_BUFFER_BIT, GL_DEPTH_BUFFER_BIT, GL_STENCIL_BUFFER_BIT, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT};
// 0 none, 1 not used, 2 the back buffer, 3-10 colour attachments 0-7.
inline constexpr GLenum kReadBufferGLES[] = {
    GL_NONE, 0, GL_BACK, GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1, GL_COLOR_ATTACHMENT2, GL_COLOR_ATTACHMENT3,
    GL_COLOR_ATTACHMENT4, GL_COLOR_ATTACHMENT5, GL_COLOR_ATTACHMENT6, GL_COLOR_ATTACHMENT7,
};
// 0 repeat, 1 clamp, 2 mirror, 3 mirror once.
inline constexpr GLenum kWrapModeGLES[] = {GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT, GL_MIRROR_CLAMP_TO_EDGE_EXT};
// By filter mode: 0 point, 1 bilinear, 2 trilinear.
inline constexpr GLenum kMagFilterGLES[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
inline constexpr GLenum kMinFilterGLES[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
inline constexpr GLenum kMinFilterMipmapGLES[] = {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_LINEAR};
inline constexpr GLenum kMinFilterExternalGLES[] = {GL_NEAREST, GL_LINEAR, GL_LINEAR};
// By buffer kind.
inline constexpr GLenum kBufferTargetGLES[] = {
    GL_ELEMENT_ARRAY_BUFFER, GL_ARRAY_BUFFER, GL_COPY_WRITE_BUFFER, GL_COPY_READ_BUFFER, GL_DISPATCH_INDIRECT_BUFFER,
    GL_DRAW_INDIRECT_BUFFER, GL_UNIFORM_BUFFER, GL_TRANSFORM_FEEDBACK_BUFFER, GL_SHADER_STORAGE_BUFFER, GL_ATOMIC_COUNTER_BUFFER,
};
// By the call layer's capability bit.
inline constexpr GLenum kCapabilityGLES[] = {
    GL_BLEND, GL_CULL_FACE, GL_DEBUG_OUTPUT, GL_DEBUG_OUTPUT_SYNCHRONOUS, GL_DEPTH_TEST, GL_DITHER,
    GL_FRAMEBUFFER_SRGB_EXT, 0x0B20 /* LINE_SMOOTH */, GL_MULTISAMPLE_EXT, GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE_NV,
    GL_RASTERIZER_DISCARD, GL_SAMPLE_ALPHA_TO_COVERAGE, GL_SCISSOR_TEST, GL_STENCIL_TEST, 0x884F /* TEXTURE_CUBE_MAP_SEAMLESS */,
    0x8642 /* PROGRAM_POINT_SIZE */, GL_DEPTH_CLAMP_EXT,
};

// ---------------------------------------------------------------------------------------------
// The translation record

// GL form of a graphics format; internal format 0 where GL has none.
struct FormatDescGLES
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    uint32_t flags;
};
// The format may use immutable storage (glTexStorage).
constexpr uint32_t kFormatDescGLESStorage = 0x1;

// How GL reads a vertex format: as floats, as integers, or normalised.
enum VertexFormatKindGLES : int32_t
{
    kVertexFormatKindFloat = 0,
    kVertexFormatKindInteger = 1,
    kVertexFormatKindNormalized = 2,
};
struct VertexFormatGLES
{
    GLenum type;
    VertexFormatKindGLES kind;
};

// Object kinds of GL debug labels.
enum LabelObjectGLES : int32_t
{
    kLabelBuffer = 0,
    kLabelShader,
    kLabelProgram,
    kLabelVertexArray,
    kLabelQuery,
    kLabelTransformFeedback,
    kLabelSampler,
    kLabelTexture,
    kLabelRenderbuffer,
    kLabelFramebuffer,
    kLabelObjectCount,
};

// Texture dimensions the targets belong to: those of TextureDimension, and 7 for buffers.
constexpr int32_t kTextureDimensionBufferGLES = 7;
constexpr int32_t kTextureDimensionCountGLES = 8;

class TranslateGLES
{
public:
    static constexpr int kMaxExtraTargets = 3;

    // Formats outside 0..146 read format 0's entry (all zero).
    const FormatDescGLES& GetFormatDesc(GraphicsFormat format) const;
    // Formats outside the table read the float entry.
    const VertexFormatGLES& GetVertexFormat(uint32_t format) const;
    // 0 draw, 1 read.
    GLenum GetFramebufferTarget(int32_t index) const { return m_FramebufferTargets[index == 1 ? 1 : 0]; }
    // 0 for a kind outside the list.
    GLenum GetLabelNamespace(int32_t objectType) const;
    // The dimension a GL target belongs to (the multisample targets to 2 and 5), -1 for none.
    int32_t GetTextureDimension(GLenum target) const;
    // 1 + the extra targets of the dimension; 0 for a dimension without targets.
    int32_t GetTargetCount(int32_t dimension) const;
    // 0 the primary target, else the i-th extra target; 0 past the count.
    GLenum GetTarget(int32_t dimension, int32_t i) const;
    // The texture dimension a GL sampler type samples, -1 for a type that is no sampler.
    int32_t GetSamplerDimension(GLenum samplerType) const;
    static bool IsMultisampleSampler(GLenum samplerType) { return samplerType == GL_SAMPLER_2D_MULTISAMPLE; }

private:
    friend void InitTranslateGLES(TranslateGLES& translate, const GraphicsCaps& caps, int32_t level);

    FormatDescGLES m_Formats[kGraphicsFormatCount] = {};
    VertexFormatGLES m_VertexFormats[kVertexFormatCount] = {};
    GLenum m_FramebufferTargets[2] = {GL_FRAMEBUFFER, GL_FRAMEBUFFER};
    GLenum m_LabelNamespaces[kLabelObjectCount] = {};
    // The targets beside the primary one per dimension (the external target beside 2D ...).
    GLenum m_ExtraTargets[kTextureDimensionCountGLES][kMaxExtraTargets] = {};
    int32_t m_ExtraTargetCount[kTextureDimensionCountGLES] = {};
};

// Fills the record from the caps of the context and its level (once, in ApiGLES::Init).
void InitTranslateGLES(TranslateGLES& translate, const GraphicsCaps& caps, int32_t level);

// The graphics format an external GL texture of the internal format is wrapped as; 8 (RGBA8)
// for every internal format the table does not name.
GraphicsFormat GetGraphicsFormatFromGLInternalFormat(GLenum internalFormat);

// The GL version a level requires and the shader capability word it guarantees.
struct GLESLevelInfo
{
    int32_t majorVersion = 0;
    int32_t minorVersion = 0;
    uint32_t shaderCaps = 0;
};
// Levels 1 to 12; zeros for any other.
GLESLevelInfo GetLevelInfoGLES(int32_t level);

// ---------------------------------------------------------------------------------------------
// Render states in GL terms

// Each operation that is a minimum or maximum, or an advanced equation, asks for its own GL
// handling; kind is the sum of the two bits.
enum BlendKindGLES : uint8_t
{
    kBlendKindPlain = 0,
    kBlendKindMinMax = 1,
    kBlendKindAdvanced = 2,
};
struct BlendTargetGLES
{
    uint16_t sourceColor;
    uint16_t destinationColor;
    uint16_t sourceAlpha;
    uint16_t destinationAlpha;
    uint16_t colorOperation;
    uint16_t alphaOperation;
    uint8_t kind;
};
// The engine's blend description with its GL form; blending is needed when the targets are
// blended separately or any target differs from (One, Zero, One, Zero, Add, Add).
struct BlendStateGLES
{
    GfxBlendState source;
    BlendTargetGLES targets[GfxBlendState::kRenderTargetCount];
    bool blendingNeeded;
};
void ConvertBlendStateGLES(BlendStateGLES& out, const GfxBlendState& in);

// The engine's stencil description with its GL form, per face (0 front, 1 back).
struct DepthStencilStateGLES
{
    GfxStencilState source;
    uint16_t compare[2];
    uint16_t passOperation[2];
    uint16_t failOperation[2];
    uint16_t depthFailOperation[2];
};
void ConvertDepthStencilStateGLES(DepthStencilStateGLES& out, const GfxStencilState& in);
