// A shader's pass applied through the engine on the real OpenGL ES 3 device (Mesa, surfaceless
// EGL): the run-time shader built from a parsed form laid out as the content builder lays out
// "Unlit/Color" (its GLSL text from Tools/ContentBuild/Shaders), the variant's program made on
// first use, bound with the material sheet's values and the pass's state objects, a full-target
// quad drawn with the returned channel mask and read back against the colours the maths gives
// (unorm8 = round(255 x value)).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"

namespace passapplytest
{
constexpr int kSide = 64;
using Pixel = std::array<uint8_t, 4>;

std::string ReadShaderText(const char* file)
{
    std::ifstream in(std::string(KESTU_SHADER_SOURCES_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

uint8_t Unorm(double value)
{
    return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0), 1.0) * 255.0));
}

SerializedSubProgram GlslVariant(const std::string& code, uint32_t sourceMap)
{
    SerializedSubProgram variant;
    variant.m_GpuProgramType = 4;
    variant.m_Code.assign(reinterpret_cast<const uint8_t*>(code.data()), reinterpret_cast<const uint8_t*>(code.data()) + code.size());
    for (int32_t channel = 0; channel < 32; ++channel)
        if ((sourceMap >> channel) & 1)
        {
            ShaderBindChannel binding;
            binding.source = channel;
            binding.target = channel;
            variant.m_Channels.m_Channels.push_back(binding);
        }
    variant.m_Channels.m_SourceMap = sourceMap;
    return variant;
}

// A property of the parsed form: a colour or vector of four values, or a 2D texture.
struct PropertyRecord
{
    const char* name;
    int32_t type;
    float value[4];
};

// What a pass of the builder's shaders states: cull, depth write and test, blend factors for
// colour and alpha, the channels the vertex program reads.
struct PassRecord
{
    float cull = 2, zWrite = 1, zTest = 4, source = 1, destination = 0;
    uint32_t channels = 0x1;
};

// The parsed form of a one-pass shader: the vertex variant holds the whole GLSL text, the
// fragment variant is empty.
SerializedShader OnePassShader(const char* name, const std::string& glsl, const std::vector<PropertyRecord>& properties, const PassRecord& record)
{
    SerializedShader shader;
    shader.m_Name.assign(name);
    for (const PropertyRecord& from : properties)
    {
        SerializedProperty property;
        property.m_Name.assign(from.name);
        property.m_Type = from.type;
        std::copy(std::begin(from.value), std::end(from.value), property.m_DefValue);
        property.m_DefTexture.m_TexDim = 2;
        shader.m_PropInfo.m_Props.push_back(property);
    }
    SerializedSubShader subShader;
    SerializedPass pass;
    SerializedShaderState& state = pass.m_State;
    state.culling = SerializedShaderFloatValue(record.cull);
    state.zWrite = SerializedShaderFloatValue(record.zWrite);
    state.zTest = SerializedShaderFloatValue(record.zTest);
    state.zClip = SerializedShaderFloatValue(1.0f);
    state.rtBlend[0].srcBlend = state.rtBlend[0].srcBlendAlpha = SerializedShaderFloatValue(record.source);
    state.rtBlend[0].destBlend = state.rtBlend[0].destBlendAlpha = SerializedShaderFloatValue(record.destination);
    state.stencilReadMask = SerializedShaderFloatValue(255.0f);
    state.stencilWriteMask = SerializedShaderFloatValue(255.0f);
    for (SerializedStencilOp* ops : {&state.stencilOp, &state.stencilOpFront, &state.stencilOpBack})
        ops->comp = SerializedShaderFloatValue(8.0f);
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(GlslVariant(glsl, record.channels));
    pass.m_Programs[2].m_SubPrograms.push_back(GlslVariant(std::string(), 0));
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
}

SerializedShader UnlitColor(const std::string& glsl)
{
    return OnePassShader("Unlit/Color", glsl, {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, PassRecord());
}

class PassApplicationGles : public glestest::GLESTargetTest
{
protected:
    PassApplicationGles() : GLESTargetTest(kSide, 0, 0, 1, 1) {}
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        CreateGlobalShaderPassContext();
        // The target's depth starts far away (the raw clear went past the call layer's cache).
        glDepthMask(GL_TRUE);
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        Device().InvalidateState();
        Device().SetViewport(RectInt(0, 0, kSide, kSide));
        // Identity transforms: the quad's positions are clip coordinates. Set before a pass is
        // applied, which takes the built-in matrices with the other values.
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            for (Shader* shader : m_Shaders)
                DestroySingleObject(shader);
            DestroyGlobalShaderPassContext();
        }
        GLESTargetTest::TearDown();
    }

    Shader* Build(const SerializedShader& parsed)
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        if (shader == nullptr)
            return nullptr;
        m_Shaders.push_back(shader);
        *shader->GetParsedForm() = parsed;
        shader->ParseAndBuild();
        shader->PostParse();
        return shader;
    }

    ShaderLab::Pass* FirstPass(Shader* shader)
    {
        ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShader();
        if (runtime == nullptr || runtime == Shader::GetSharedErrorRuntimeShader() || runtime->GetActiveSubShader() == nullptr)
            return nullptr;
        return runtime->GetActiveSubShader()->GetPass(0);
    }

    // Two triangles over the whole target at depth 0, clockwise (the engine's front faces: a
    // pass culling back faces keeps them): position, a white vertex colour and uv 0..1, of which
    // the channels the pass reads are declared.
    void DrawFullQuad(uint32_t channelMask)
    {
        const float vertices[4][9] = {{-1, -1, 0, 1, 1, 1, 1, 0, 0}, {-1, 1, 0, 1, 1, 1, 1, 0, 1}, {1, 1, 0, 1, 1, 1, 1, 1, 1},
                                      {1, -1, 0, 1, 1, 1, 1, 1, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBuffer* vertexBuffer = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, vertices, sizeof(vertices), 36);
        GfxBuffer* indexBuffer = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        if (channelMask & (1u << 3))
            channels.channels[3] = VertexChannelInfo{0, 12, kVertexFormatFloat, 4};
        if (channelMask & (1u << 4))
            channels.channels[4] = VertexChannelInfo{0, 28, kVertexFormatFloat, 2};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        VertexStreamSource stream{vertexBuffer, 36};
        Device().DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, Device().GetVertexDeclaration(&channels));
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    std::vector<Shader*> m_Shaders;
};
} // namespace passapplytest

using passapplytest::PassApplicationGles;

TEST_F(PassApplicationGles, UnlitColourPassDrawsTheMaterialColourOverTheWholeTarget)
{
    const std::string glsl = passapplytest::ReadShaderText("Unlit-Color.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::UnlitColor(glsl));
    ASSERT_NE(nullptr, shader);
    ASSERT_TRUE(shader->IsSupported());
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(2000, shader->GetShaderLabShader()->GetQueue());

    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    ShaderPropertySheet material;
    material.SetVector(FastPropertyName("_Color"), Vector4f(color[0], color[1], color[2], color[3]));
    ShaderLab::SubProgramSet programs;
    const uint32_t channels = pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, &programs, nullptr);
    // Only the position is read.
    ASSERT_EQ(0x1u, channels);
    ASSERT_NE(nullptr, programs.stages[1]);
    ASSERT_NE(nullptr, programs.stages[1]->GetGpuProgram());
    EXPECT_TRUE(programs.stages[1]->GetGpuProgram()->IsSupported());
    DrawFullQuad(channels);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // 63.75 -> 64, 153, 191.25 -> 191.
    const passapplytest::Pixel expected{passapplytest::Unorm(color[0]), passapplytest::Unorm(color[1]), passapplytest::Unorm(color[2]), passapplytest::Unorm(color[3])};
    EXPECT_EQ((passapplytest::Pixel{64, 153, 191, 255}), expected);
    const std::vector<passapplytest::Pixel> pixels = ReadBack();
    EXPECT_EQ(std::vector<passapplytest::Pixel>(passapplytest::kSide * passapplytest::kSide, expected), pixels);
}

TEST_F(PassApplicationGles, AVariantThatDoesNotCompileIsRetriedAndTheShaderQueuedForItsErrorShader)
{
    std::string broken = passapplytest::ReadShaderText("Unlit-Color.glsl");
    const size_t at = broken.find("out_Color = _Color;");
    ASSERT_NE(std::string::npos, at);
    broken.replace(at, 19, "out_Color = _Color +;");
    Shader* shader = Build(passapplytest::UnlitColor(broken));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    ShaderPropertySheet material;
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr));
    // The refused variant went with its keywords: the pass has nothing left to try.
    EXPECT_TRUE(pass->GetState().incomplete);
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr));
}

TEST_F(PassApplicationGles, SpritesDefaultBlendsThePremultipliedTintOverTheTarget)
{
    const std::string glsl = passapplytest::ReadShaderText("Sprites-Default.glsl");
    ASSERT_FALSE(glsl.empty());
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.source = 1;       // One
    record.destination = 10; // OneMinusSrcAlpha
    record.channels = 0x19;  // position, colour, first uv
    Shader* shader = Build(passapplytest::OnePassShader("Sprites/Default", glsl,
        {{"_MainTex", kSerializedPropertyTexture, {}}, {"_Color", kSerializedPropertyColor, {1, 1, 1, 1}},
            {"_RendererColor", kSerializedPropertyColor, {1, 1, 1, 1}}, {"_Flip", kSerializedPropertyVector, {1, 1, 1, 1}}},
        record));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);

    // A material's built sheet: the shader's defaults, its tint and a white texture.
    const uint8_t white[4] = {255, 255, 255, 255};
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, white, sizeof(white), 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    const float tint[4] = {1.0f, 0.0f, 0.0f, 0.25f};
    ShaderPropertySheet material(MemLabelIdentifier::Shader, *shader->GetShaderLabShader()->GetDefaultProperties());
    material.SetVector(FastPropertyName("_Color"), Vector4f(tint[0], tint[1], tint[2], tint[3]));
    material.SetTextureWithID(FastPropertyName("_MainTex"), texture, kTexDim2D);
    const uint32_t channels = pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr);
    ASSERT_EQ(0x19u, channels);
    DrawFullQuad(channels);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Source (tint.rgb x a, a) = (0.25, 0, 0, 0.25) over the blue clear (0, 0, 1, 1):
    // rgb = src + (1 - 0.25) x dst = (0.25, 0, 0.75), alpha = 0.25 + 0.75 x 1 = 1.
    const double a = tint[3];
    const double expected[4] = {tint[0] * a, tint[1] * a, tint[2] * a + (1 - a), a + (1 - a)};
    const std::vector<passapplytest::Pixel> pixels = ReadBack();
    int mismatches = 0;
    for (const passapplytest::Pixel& pixel : pixels)
        for (int c = 0; c < 4; ++c)
            mismatches += std::abs(int(pixel[c]) - int(passapplytest::Unorm(expected[c]))) > 1;
    EXPECT_EQ(0, mismatches) << int(pixels[0][0]) << " " << int(pixels[0][1]) << " " << int(pixels[0][2]) << " " << int(pixels[0][3]);
    EXPECT_EQ((passapplytest::Pixel{64, 0, 191, 255}), (passapplytest::Pixel{passapplytest::Unorm(expected[0]), passapplytest::Unorm(expected[1]),
                                                           passapplytest::Unorm(expected[2]), passapplytest::Unorm(expected[3])}));
    Device().DeleteTexture(texture);
}
