// Sprite renderers drawn by a camera's frame on the real OpenGL ES 3 device (Mesa): culling, the
// forward loop's transparent list and its draw job, the sprite shader's premultiplied blend into
// the back buffer. The expected pixels come from the camera's projection (orthographic size 1 over
// 64 pixels: 32 pixels a unit), the texels and the blend equation source + (1 - source alpha) x
// destination, with the renderer colour baked into 8-bit vertex colours.
#include "Runtime/Camera/Tests/Gles/RenderGlesTestSupport.h"
#include <gtest/gtest.h>

namespace forwardspritestest
{

// Pixels more than one step away from the expected colour; the first few reported.
int CountWrong(const std::vector<Pixel>& pixels, Pixel (*expected)(int x, int y))
{
    int wrong = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const Pixel want = expected(x, y);
            const Pixel& have = pixels[size_t(y) * kSide + x];
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near &= std::abs(int(have[size_t(c)]) - int(want[size_t(c)])) <= 1;
            if (!near && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << " " << int(have[3])
                              << ", expected " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
        }
    return wrong;
}

const ColorRGBA32 kTexels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 255, 0, 255)};
const Pixel kClear = {Unorm(0.25), Unorm(0.5), Unorm(0.75), 255};

// The colour of A's texel under pixel (x, y) when A spans [left, left + 32) x [16, 48); else none.
bool TexelAt(int x, int y, int left, Pixel& out)
{
    if (x < left || x >= left + 32 || y < 16 || y >= 48)
        return false;
    const ColorRGBA32& texel = kTexels[(y >= 32 ? 2 : 0) + (x >= left + 16 ? 1 : 0)];
    out = Pixel{texel.r, texel.g, texel.b, texel.a};
    return true;
}
} // namespace forwardspritestest

using forwardspritestest::Pixel;
using forwardspritestest::RenderGLES;

// A (2 x 2 texels: red, white over blue, green) at the origin covers pixels [16, 48) in 16 x 16
// blocks; B (one white texel coloured (1, 1, 1, 0.5), sorting order 1) is half a unit wide at
// (0.25, 0.25): pixels [32, 48), over A's green block, where the pixel is
// a x white + (1 - a) x green with a = 128 / 255 (the vertex colour's byte).
TEST_F(RenderGLES, ForwardSprites)
{
    if (!HasDevice())
        return;
    Material* material = MakeSpriteMaterial();
    ASSERT_NE(nullptr, material);
    const ColorRGBA32 white(255, 255, 255, 255);
    MakeRenderers(*material, {{"A", MakeSprite(MakeTexture(2, forwardspritestest::kTexels), 2), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0},
                                 {"B", MakeSprite(MakeTexture(1, &white), 1), Vector3f(0.25f, 0.25f, 0), ColorRGBAf(1, 1, 1, 0.5f), 1}});
    const std::vector<Pixel> pixels = RenderFrame();
    EXPECT_EQ(0, forwardspritestest::CountWrong(pixels, [](int x, int y) {
        Pixel expected = forwardspritestest::kClear;
        forwardspritestest::TexelAt(x, y, 16, expected);
        if (x >= 32 && x < 48 && y >= 32 && y < 48)
        {
            const double a = std::floor(0.5 * 255 + 0.5) / 255;
            for (int c = 0; c < 4; ++c)
                expected[size_t(c)] = passapplytest::Unorm(a + (1 - a) * expected[size_t(c)] / 255.0);
        }
        return expected;
    }));
    EXPECT_EQ(2u, Device().GetFrameStats().counters.drawCalls) << "two textures: two property blocks, two draws";
}

// Two renderers of one sprite side by side share material and property block: one dynamic batch
// draws both, each with the texture's texels (A at x -0.5 covers [0, 32), the other [32, 64)).
TEST_F(RenderGLES, ForwardSpritesBatched)
{
    if (!HasDevice())
        return;
    UseBuildSettings();
    Material* material = MakeSpriteMaterial();
    ASSERT_NE(nullptr, material);
    Sprite* sprite = MakeSprite(MakeTexture(2, forwardspritestest::kTexels), 2);
    MakeRenderers(*material, {{"Left", sprite, Vector3f(-0.5f, 0, 0), ColorRGBAf(1, 1, 1, 1), 0}, {"Right", sprite, Vector3f(0.5f, 0, 0), ColorRGBAf(1, 1, 1, 1), 0}});
    const std::vector<Pixel> pixels = RenderFrame();
    EXPECT_EQ(0, forwardspritestest::CountWrong(pixels, [](int x, int y) {
        Pixel expected = forwardspritestest::kClear;
        if (!forwardspritestest::TexelAt(x, y, 0, expected))
            forwardspritestest::TexelAt(x, y, 32, expected);
        return expected;
    }));
    const GfxDeviceStats::Counters& counters = Device().GetFrameStats().counters;
    EXPECT_EQ(1u, counters.drawCalls);
    EXPECT_EQ(1u, counters.dynamicBatches);
    EXPECT_EQ(2u, counters.dynamicBatchedMeshes);
}

namespace forwardspritestest
{
// A grab pass, then a pass drawing what was grabbed under each pixel times the material's _Color.
const char* const kGrabTintProgram =
    "#ifdef VERTEX\n"
    "#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\n"
    "uniform highp mat4 kestu_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform mediump sampler2D _GrabTexture;\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = texture(_GrabTexture, gl_FragCoord.xy / vec2(textureSize(_GrabTexture, 0))) * _Color; }\n"
    "#endif\n";
constexpr double kGrabTint[4] = {0.5, 0.25, 0.75, 1.0};

SerializedShader GrabTintShader()
{
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.zTest = 8;
    SerializedShader shader =
        passapplytest::OnePassShader("Test/GrabTint", kGrabTintProgram, {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, record);
    SerializedPass grab;
    grab.m_Type = kSerializedPassGrab;
    shader.m_SubShaders[0].m_Passes.insert(shader.m_SubShaders[0].m_Passes.begin(), grab);
    // After the opaque sprites.
    shader.m_SubShaders[0].m_Tags.Set(GetBuiltinShaderTags().queue, GetShaderTagID("Transparent"));
    return shader;
}
} // namespace forwardspritestest

// A (red, white over blue, green) covers [16, 48) as above; B, a one-unit sprite at (0.5, 0.5)
// covering [32, 64), draws with a grab pass and then the grabbed pixels times (0.5, 0.25, 0.75, 1):
// under B every pixel is what A and the clear left there, tinted.
TEST_F(RenderGLES, AGrabPassCopiesTheTargetForTheNextPassToSample)
{
    if (!HasDevice())
        return;
    // The grab texture reaches the sheets through the texture class's query.
    Texture::InitializeClass();
    const bool ownPool = !RenderBufferManagerExists();
    if (ownPool)
        CreateRenderBufferManager();
    Material* sprites = MakeSpriteMaterial();
    Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
    *shader->GetParsedForm() = forwardspritestest::GrabTintShader();
    shader->ParseAndBuild();
    shader->PostParse();
    ASSERT_TRUE(shader->IsSupported());
    ASSERT_EQ(3000, shader->GetShaderLabShader()->GetQueue());
    Material* grabTint = Keep(Material::CreateMaterial(shader, 0));
    const double* t = forwardspritestest::kGrabTint;
    grabTint->SetColor(FastPropertyName("_Color"), ColorRGBAf(float(t[0]), float(t[1]), float(t[2]), float(t[3])));
    const ColorRGBA32 white[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255),
                                  ColorRGBA32(255, 255, 255, 255)};
    MakeRenderers(*sprites, {{"A", MakeSprite(MakeTexture(2, forwardspritestest::kTexels), 2), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0}});
    MakeRenderers(*grabTint, {{"B", MakeSprite(MakeTexture(2, white), 2), Vector3f(0.5f, 0.5f, 0), ColorRGBAf(1, 1, 1, 1), 0}});
    const uint64_t grabsBefore = Device().GetFrameStats().counters.grabs;
    const std::vector<Pixel> pixels = RenderFrame();
    EXPECT_EQ(0, forwardspritestest::CountWrong(pixels, [](int x, int y) {
        Pixel expected = forwardspritestest::kClear;
        forwardspritestest::TexelAt(x, y, 16, expected);
        if (x >= 32 && y >= 32)
            for (int c = 0; c < 4; ++c)
                expected[size_t(c)] = passapplytest::Unorm(expected[size_t(c)] / 255.0 * forwardspritestest::kGrabTint[c]);
        return expected;
    }));
    EXPECT_EQ(grabsBefore + 1, Device().GetFrameStats().counters.grabs);
    // The loop gave its grab texture back.
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
    if (ownPool)
        DestroyRenderBufferManager();
}

namespace forwardspritestest
{
// Unlit colour for the forward pass and the same program as the shadow-caster pass, which is what
// the camera's depth pass draws.
SerializedShader ShadowCasterColorShader()
{
    SerializedShader shader = passapplytest::UnlitColor(passapplytest::ReadShaderText("Unlit-Color.glsl"));
    shader.m_Name.assign("Test/ShadowCasterColor");
    // Both sides: what faces the camera depends on the sprite's winding, not on this check.
    shader.m_SubShaders[0].m_Passes[0].m_State.culling = SerializedShaderFloatValue(0.0f);
    SerializedPass caster = shader.m_SubShaders[0].m_Passes[0];
    caster.m_State.m_Tags.Set(GetBuiltinShaderTags().lightMode, GetShaderTagID("SHADOWCASTER"));
    shader.m_SubShaders[0].m_Passes.push_back(caster);
    return shader;
}

// A full-screen triangle writing the texel of "_CameraDepthTexture" under each pixel as three
// bytes: d x 255 split into its whole part and two further base-255 digits.
const char* const kDepthDigitsProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "void main() { vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)); gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision highp float;\n"
    "uniform highp sampler2D _CameraDepthTexture;\n"
    "out vec4 result;\n"
    "void main()\n"
    "{\n"
    "    highp float v = texelFetch(_CameraDepthTexture, ivec2(gl_FragCoord.xy), 0).r * 255.0;\n"
    "    highp float r = floor(v); v = (v - r) * 255.0;\n"
    "    highp float g = floor(v); v = (v - g) * 255.0;\n"
    "    result = vec4(r, g, min(floor(v + 0.5), 255.0), 255.0) / 255.0;\n"
    "}\n"
    "#endif\n";

double DepthFromDigits(const Pixel& pixel)
{
    return (pixel[0] + (pixel[1] + pixel[2] / 255.0) / 255.0) / 255.0;
}
} // namespace forwardspritestest

// A perspective camera (near 0.3, far 1000, field of view 60) at z = -5 with depth texture mode
// 1 renders the depth of a sprite at z = 0 with the sprite shader's shadow-caster pass and
// publishes it as "_CameraDepthTexture". Read through that global binding, the texel under the
// sprite is the window depth of view distance 5, 0.5 ((f + n) / (f - n) - 2 f n / ((f - n) 5)) +
// 0.5, and outside it the cleared 1.
TEST_F(RenderGLES, DepthTexture)
{
    if (!HasDevice())
        return;
    Texture::InitializeClass();
    const bool ownPool = !RenderBufferManagerExists();
    if (ownPool)
        CreateRenderBufferManager();
    Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
    *shader->GetParsedForm() = forwardspritestest::ShadowCasterColorShader();
    shader->ParseAndBuild();
    shader->PostParse();
    ASSERT_TRUE(shader->IsSupported());
    int32_t casterIndex = -1;
    ASSERT_NE(nullptr, shader->GetShadowCasterPass(&casterIndex));
    EXPECT_EQ(1, casterIndex);
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.0f, 1.0f, 0.0f, 1.0f));
    const ColorRGBA32 white[16] = {};
    MakeRenderers(*material, {{"Quad", MakeSprite(MakeTexture(4, white), 4), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0}});

    Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -5)).QueryComponent<Camera>();
    camera.SetNear(0.3f);
    camera.SetFar(1000.0f);
    camera.SetFieldOfView(60.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    camera.m_DepthTextureMode = 1;
    GetRenderManager().RenderCameras(0);
    ShaderPropertySheet& globals = *GetGlobalShaderPropertySheet();
    ASSERT_NE(TextureID(0), globals.FindTextureID(FastPropertyName("_CameraDepthTexture")));
    EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(3)) << "released after the render";

    // The depth texture read back through the global binding, into the back buffer.
    GpuProgram* program = MakeProgram(forwardspritestest::kDepthDigitsProgram);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    RenderTexture::SetActive(nullptr);
    Device().SetViewport(RectInt(0, 0, forwardspritestest::kSide, forwardspritestest::kSide));
    BindProgram(program, globals);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    constexpr int kSide = forwardspritestest::kSide;
    std::vector<Pixel> pixels(size_t(kSide) * kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));

    const double n = 0.3, f = 1000.0, z = 5.0;
    const double expected = 0.5 * ((f + n) / (f - n) - 2.0 * f * n / ((f - n) * z)) + 0.5;
    // The sprite spans 2 units, 22 pixels of the 64 at distance 5: the middle 8 x 8 lie on it.
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x)
            EXPECT_NEAR(expected, forwardspritestest::DepthFromDigits(pixels[size_t(y) * kSide + x]), 2e-6) << x << " " << y;
    EXPECT_NEAR(1.0, forwardspritestest::DepthFromDigits(pixels[0]), 2e-6) << "the clear outside the sprite";
    if (ownPool)
        DestroyRenderBufferManager();
}

// A command buffer at the camera's event 17 (after the transparent pass) narrows the viewport to
// pixels [8, 24) x [8, 32) and clears it to magenta: that rectangle is magenta over sprite and
// background alike, every other pixel is what the frame drew (A's texels over the clear colour).
TEST_F(RenderGLES, CameraCommandBuffer)
{
    if (!HasDevice())
        return;
    Material* material = MakeSpriteMaterial();
    ASSERT_NE(nullptr, material);
    MakeRenderers(*material, {{"A", MakeSprite(MakeTexture(2, forwardspritestest::kTexels), 2), Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0}});
    Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    RenderingCommandBuffer* buffer = KESTU_NEW(RenderingCommandBuffer, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer, "Magenta");
    const float magenta[4] = {1, 0, 1, 1};
    commandstreamtest::CommandStreamWriter(*buffer).Viewport(8, 8, 16, 24).ClearRenderTarget(magenta, 1.0f, kGfxClearColor, 0);
    camera.GetRenderEvents().AddCommandBuffer(kCameraEventAfterForwardAlpha, buffer, -1);
    buffer->Release();

    GetRenderManager().RenderCameras(0);
    std::vector<Pixel> pixels(size_t(forwardspritestest::kSide) * forwardspritestest::kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, forwardspritestest::kSide, forwardspritestest::kSide, pixels[0].data()));
    EXPECT_EQ(0, forwardspritestest::CountWrong(pixels, [](int x, int y) {
        if (x >= 8 && x < 24 && y >= 8 && y < 32)
            return Pixel{255, 0, 255, 255};
        Pixel expected = forwardspritestest::kClear;
        forwardspritestest::TexelAt(x, y, 16, expected);
        return expected;
    }));
    camera.GetRenderEvents().ClearAll();
}
