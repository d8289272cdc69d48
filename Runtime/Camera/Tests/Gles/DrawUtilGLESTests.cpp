// The draw submission helpers on the real OpenGL ES 3 device (Mesa, surfaceless EGL), read back
// against values worked out here: a sprite quad whose texture coordinates and vertex colour the
// sprite mesh helpers made, drawn immediately under a world matrix, also as the forward base pass
// of an object without lights under a flat ambient probe; and procedural quads whose program
// places the vertices from their index, drawn through the quads index buffer.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/2D/SpriteRenderData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Camera/PerDrawBuiltins.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/DrawUtil.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

namespace
{
using glestest::kTintedTextureProgram;

// Quad q of the draw spans x 2q to 2q + 2 and the whole height of a 4 x 4 target; its corners
// in the order of the quads index buffer (0 1 2, 0 2 3): bottom-left, bottom-right, top-right,
// top-left.
const char* const kProceduralQuadsProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "void main() {\n"
    "  int quad = gl_VertexID / 4; int corner = gl_VertexID - quad * 4;\n"
    "  float x = float(quad * 2) + ((corner == 1 || corner == 2) ? 2.0 : 0.0);\n"
    "  float y = corner >= 2 ? 4.0 : 0.0;\n"
    "  gl_Position = vec4(x / 2.0 - 1.0, y / 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(1.0, 0.6, 0.0, 1.0); }\n"
    "#endif\n";

// The tinted texel with the ambient SH's red constant term in alpha.
const char* const kAmbientTintedProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "uniform mat4 kestu_MatrixVP;\n"
    "uniform mat4 kestu_ObjectToWorld;\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 uv;\n"
    "out vec4 tint;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * in_POSITION0); uv = in_TEXCOORD0; tint = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform vec4 kestu_SHAr;\n"
    "in vec2 uv;\n"
    "in vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = vec4(texture(_MainTex, uv).rgb * tint.rgb, kestu_SHAr.w); }\n"
    "#endif\n";

using Pixel = std::array<uint8_t, 4>;
constexpr int kTargetSide = 4;
// Texels from the bottom row up: red, green / blue, white.
const Pixel kQuadTexels[2][2] = {{Pixel{255, 0, 0, 255}, Pixel{0, 255, 0, 255}}, {Pixel{0, 0, 255, 255}, Pixel{255, 255, 255, 255}}};

class DrawUtilGLES : public glestest::GLESTargetTest
{
protected:
    DrawUtilGLES() : GLESTargetTest(kTargetSide, 0, 0, 0, 0) {}
    void TearDown() override
    {
        if (HasDevice() && m_Texture != 0)
            Device().DeleteTexture(m_Texture);
        GLESTargetTest::TearDown();
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kTargetSide * kTargetSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kTargetSide, kTargetSide, pixels[0].data()));
        return pixels;
    }

    // The sprite mesh: a 2 x 2 unit quad around the origin over a 2 x 2 pixel texture at one
    // pixel per unit, its texture coordinates from the positions (texel = position + 1); as a
    // mesh with the renderer's colour per vertex.
    void MakeSpriteQuad(Mesh& mesh, const ColorRGBA32& color)
    {
        SpriteMeshData* sprite = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
        SetSpriteQuadMesh(*sprite, -1, -1, 1, 1);
        uint32_t positionStride = 0, uvStride = 0;
        const uint8_t* positions = sprite->vertices.GetChannelDataPointer(kShaderChannelVertex, 0, positionStride);
        uint8_t* uvs = sprite->vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, uvStride);
        ASSERT_NE(nullptr, uvs);
        GenerateSpriteUVs(uvs, uvs + 4 * uvStride, uvStride, positions, positionStride, 2, 2, Vector2f(0.5f, 0.5f), Rectf(0, 0, 2, 2), Vector4f(1, 1, 1, 1),
            Rectf(0, 0, 2, 2), 1.0f, Vector2f(0, 0), 0);
        Vector3f meshPositions[4];
        float meshUVs[8];
        const ColorRGBA32 colors[4] = {color, color, color, color};
        for (int i = 0; i < 4; ++i)
        {
            std::memcpy(&meshPositions[i], positions + i * positionStride, sizeof(Vector3f));
            std::memcpy(&meshUVs[2 * i], uvs + i * uvStride, 8);
        }
        ASSERT_TRUE(mesh.SetVertices(meshPositions, 4));
        ASSERT_TRUE(mesh.SetUv(0, meshUVs, 2, 4));
        ASSERT_TRUE(mesh.SetColors32(colors, 4));
        std::vector<int32_t> indices(sprite->GetIndices(), sprite->GetIndices() + sprite->GetIndexCount());
        ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0, 0));
        sprite->Release();
    }
    // The 2 x 2 texture as "_MainTex" of the program, point-sampled, under an orthographic
    // projection of the target.
    void BindTextured(GpuProgram* program)
    {
        m_Texture = Device().CreateTextureID();
        Device().UploadTexture2D(m_Texture, kTexDim2D, kQuadTexels[0][0].data(), sizeof(kQuadTexels), 2, 2, kFormatRGBA8_UNorm, 1, 0, 0);
        GfxTextureParams sampling;
        sampling.filter = 0;
        Device().SetTextureParams(m_Texture, sampling);
        ShaderPropertySheet sheet;
        sheet.SetTextureWithID(FastPropertyName("_MainTex"), m_Texture, kTexDim2D);
        Matrix4x4f projection;
        projection.SetOrtho(0, float(kTargetSide), 0, float(kTargetSide), -1, 1);
        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(Matrix4x4f::identity);
        BindProgram(program, sheet);
    }
    // Scaled by 2 and moved to the target's centre, the quad covers the whole target.
    static void DrawOverTheTarget(Mesh& mesh)
    {
        Matrix4x4f world;
        world.SetTRS(Vector3f(2, 2, 0), Quaternionf(), Vector3f(2, 2, 1));
        DrawMeshImmediate(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0), mesh, -1, world, 0);
    }

    TextureID m_Texture = 0;
};

// The texel times the vertex colour as the blend-free output rounds it.
Pixel Modulate(const Pixel& texel, const ColorRGBA32& color)
{
    const uint8_t tint[4] = {color.r, color.g, color.b, color.a};
    Pixel out;
    for (int c = 0; c < 4; ++c)
        out[c] = uint8_t((texel[c] * tint[c] + 127) / 255);
    return out;
}
} // namespace

TEST_F(DrawUtilGLES, ASpriteQuadFromTheMeshHelpersDrawnImmediatelyShowsItsTexelsTimesTheLinearRendererColour)
{
    if (!HasDevice())
        return;
    settingstest::ColorSpaceScope linear(kLinearColorSpace);

    const ColorRGBA32 color = GetSpriteRendererVertexColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    ASSERT_EQ(55, color.r);
    ASSERT_EQ(13, color.g);
    Mesh mesh;
    MakeSpriteQuad(mesh, color);
    ASSERT_FALSE(HasFatalFailure());
    GpuProgram* program = MakeProgram(kTintedTextureProgram);
    ASSERT_NE(nullptr, program);
    BindTextured(program);
    DrawOverTheTarget(mesh);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    std::vector<Pixel> expected(kTargetSide * kTargetSide);
    for (int y = 0; y < kTargetSide; ++y)
        for (int x = 0; x < kTargetSide; ++x)
            expected[size_t(y * kTargetSide + x)] = Modulate(kQuadTexels[y / 2][x / 2], color);
    EXPECT_EQ((Pixel{55, 0, 0, 255}), expected[0]);
    EXPECT_EQ((Pixel{0, 13, 0, 255}), expected[3]);
    EXPECT_EQ(expected, ReadBack());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Matrix4x4f::identity.GetPtr()[i], Device().GetWorldMatrix().GetPtr()[i]) << "the world matrix is put back";
    mesh.ReleaseBuffers();
}

namespace
{
class ForwardBaseGLES : public DrawUtilGLES
{
};
} // namespace

// The forward base pass's values of an object without lights (its block built and set up as the
// forward loop does, the SH uploaded through the per-draw SH state) reach the program on the
// device along with the sprite quad's texels and linear vertex colour.
TEST_F(ForwardBaseGLES, SpriteMeshWithAmbientSH)
{
    if (!HasDevice())
        return;
    settingstest::ColorSpaceScope linear(kLinearColorSpace);
    const ColorRGBA32 color = GetSpriteRendererVertexColor(ColorRGBAf(0.5f, 0.25f, 1, 1));
    Mesh mesh;
    MakeSpriteQuad(mesh, color);
    ASSERT_FALSE(HasFatalFailure());

    // A flat ambient probe: 0.2140411 in the constant term of each channel.
    const float ambient = 0.2140411f;
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    for (int c = 0; c < 3; ++c)
        probe.GetCoefficient(c, 0) = ambient;
    LightProbeContext probes;
    probes.Init(&probe, 1.0f, nullptr);
    ForwardLightSettings settings;
    settings.flags = 1u << ForwardLightSettings::kLightProbeUsageShift;
    settings.ambientProbe = probes.ambientSH;
    RenderNode node{};
    ActiveLights lights;
    dynamic_array<uint8_t> blocks(MemLabelIdentifier::TempAlloc);
    const ForwardLightsBlock& block = GetForwardLightsBlock(blocks, BuildForwardLightsBlock(blocks, nullptr, 0, lights, node, nullptr, false, settings, 0.0f, &probes));
    ASSERT_EQ(0, block.GetLightCount());
    ShaderPassContext context;
    SetupForwardBaseLights(block, context, nullptr, nullptr);
    SHConstantsState sh;
    sh.Init(nullptr, Device().GetBuiltinParamValues(), context.keywords, nullptr);
    SetSHConstants(sh, block.sh, block.lightProbeUsage != 0);
    EXPECT_TRUE(context.keywords.IsEnabled(kLightProbeSHKeyword));
    // The pass binds with the device's built-in values as they now are.
    GpuProgram* program = MakeProgram(kAmbientTintedProgram);
    ASSERT_NE(nullptr, program);
    BindTextured(program);
    DrawOverTheTarget(mesh);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // rgb: texel x vertex colour; alpha: the SH's red constant term, 0.2140411 x 255 = 54.58.
    const uint8_t alpha = uint8_t(std::lround(ambient * 255.0f));
    ASSERT_EQ(55, alpha);
    std::vector<Pixel> expected(kTargetSide * kTargetSide);
    for (int y = 0; y < kTargetSide; ++y)
        for (int x = 0; x < kTargetSide; ++x)
        {
            Pixel& pixel = expected[size_t(y * kTargetSide + x)];
            pixel = Modulate(kQuadTexels[y / 2][x / 2], color);
            pixel[3] = alpha;
        }
    EXPECT_EQ((Pixel{55, 0, 0, 55}), expected[0]);
    EXPECT_EQ((Pixel{0, 13, 0, 55}), expected[3]);
    const std::vector<Pixel> pixels = ReadBack();
    for (size_t i = 0; i < expected.size(); ++i)
        for (int c = 0; c < 4; ++c)
            EXPECT_LE(std::abs(int(expected[i][c]) - int(pixels[i][c])), 1) << "pixel " << i << " channel " << c;
    mesh.ReleaseBuffers();
}

TEST_F(DrawUtilGLES, ProceduralQuadsDrawWholeQuadsOnly)
{
    if (!HasDevice())
        return;
    ASSERT_FALSE(GetGraphicsCaps().hasNativeQuads);
    GpuProgram* program = MakeProgram(kProceduralQuadsProgram);
    ASSERT_NE(nullptr, program);
    ShaderPropertySheet sheet;
    BindProgram(program, sheet);
    const Pixel orange{255, 153, 0, 255};
    const Pixel clear{0, 0, 0, 0};
    for (int32_t vertices : {7, 8})
    {
        SCOPED_TRACE(vertices);
        const float transparent[4] = {0, 0, 0, 0};
        Device().Clear(kGfxClearAll, transparent, 1.0f, 0);
        Device().GetFrameStats().counters = GfxDeviceStats::Counters();
        DrawProcedural(kPrimitiveQuads, vertices, 1);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
        std::vector<Pixel> expected(kTargetSide * kTargetSide);
        for (int y = 0; y < kTargetSide; ++y)
            for (int x = 0; x < kTargetSide; ++x)
                expected[size_t(y * kTargetSide + x)] = (x < 2 || vertices == 8) ? orange : clear;
        EXPECT_EQ(expected, ReadBack());
        EXPECT_EQ(uint64_t(vertices), Device().GetFrameStats().counters.vertices);
    }
}
