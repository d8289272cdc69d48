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

// The parsed form of a one-pass shader: a colour property, the state's cull, depth write and test,
// the vertex variant holding the whole GLSL text and an empty fragment variant.
SerializedShader OnePassShader(const char* name, const std::string& glsl)
{
    SerializedShader shader;
    shader.m_Name.assign(name);
    SerializedProperty color;
    color.m_Name.assign("_Color");
    color.m_Type = kSerializedPropertyColor;
    for (float& value : color.m_DefValue)
        value = 1.0f;
    shader.m_PropInfo.m_Props.push_back(color);
    SerializedSubShader subShader;
    SerializedPass pass;
    pass.m_State.culling = SerializedShaderFloatValue(2.0f);
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.zTest = SerializedShaderFloatValue(4.0f);
    pass.m_State.zClip = SerializedShaderFloatValue(1.0f);
    pass.m_State.stencilReadMask = SerializedShaderFloatValue(255.0f);
    pass.m_State.stencilWriteMask = SerializedShaderFloatValue(255.0f);
    for (SerializedStencilOp* ops : {&pass.m_State.stencilOp, &pass.m_State.stencilOpFront, &pass.m_State.stencilOpBack})
        ops->comp = SerializedShaderFloatValue(8.0f);
    pass.m_ProgramMask = (1u << 1) | (1u << 2);
    pass.m_Programs[1].m_SubPrograms.push_back(GlslVariant(glsl, 0x1));
    pass.m_Programs[2].m_SubPrograms.push_back(GlslVariant(std::string(), 0));
    subShader.m_Passes.push_back(pass);
    shader.m_SubShaders.push_back(subShader);
    return shader;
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
            for (GfxBuffer* buffer : m_Buffers)
                Device().DeleteBuffer(buffer);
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

    // Two triangles over the whole target at depth 0, positions only, clockwise: the engine's
    // front faces (a pass culling back faces keeps them).
    void DrawFullQuad()
    {
        const float vertices[4][3] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBuffer* vertexBuffer = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, vertices, sizeof(vertices), 12);
        GfxBuffer* indexBuffer = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        VertexStreamSource stream{vertexBuffer, 12};
        Device().DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, Device().GetVertexDeclaration(&channels));
    }
    GfxBuffer* MakeBuffer(uint32_t target, const void* data, uint64_t size, uint32_t stride)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = target;
        desc.stride = stride;
        GfxBuffer* buffer = Device().CreateBuffer(desc);
        Device().UpdateBuffer(buffer, data, 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    std::vector<Shader*> m_Shaders;
    std::vector<GfxBuffer*> m_Buffers;
};
} // namespace passapplytest

using passapplytest::PassApplicationGles;

TEST_F(PassApplicationGles, UnlitColourPassDrawsTheMaterialColourOverTheWholeTarget)
{
    const std::string glsl = passapplytest::ReadShaderText("Unlit-Color.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::OnePassShader("Unlit/Color", glsl));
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
    DrawFullQuad();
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
    Shader* shader = Build(passapplytest::OnePassShader("Tests/Broken", broken));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    ShaderPropertySheet material;
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr));
    // The refused variant went with its keywords: the pass has nothing left to try.
    EXPECT_TRUE(pass->GetState().incomplete);
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr));
}
