// A compute shader asset's kernel on the real OpenGL ES device at level 3 (OpenGL ES 3.1 on
// Mesa): made from its GLSL code by the engine's kernel creation, given values and buffers by name
// and the rest from a pass context, dispatched through the engine's dispatch path and its buffer
// read back against the values the test works out.
#include <gtest/gtest.h>
#include <GLES3/gl31.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/LogCollector.h"

namespace computeshadertest
{
// data[i] = scale * i + bias + extra + the red byte of the source texture's first texel.
const char* const kKernel =
    "#version 310 es\n"
    "layout(local_size_x = 4) in;\n"
    "layout(std140, binding = 0) uniform Params { uint scale; uint bias; };\n"
    "uniform uint extra;\n"
    "uniform highp sampler2D _Source;\n"
    "layout(std430, binding = 1) buffer Data { uint data[]; };\n"
    "void main() { uint i = gl_GlobalInvocationID.x; data[i] = scale * i + bias + extra + uint(texelFetch(_Source, ivec2(0, 0), 0).r * 255.0 + 0.5); }\n";

class GLESCompute : public glestest::GLESTargetTest
{
protected:
    GLESCompute() : GLESTargetTest(4, 0, 0, 0, 1) { m_ShellRenderingAPI = 4; }
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        GetTypeRegistry().CallInitializeClassCallbacks();
    }
    static void TearDownTestSuite() { GetTypeRegistry().CallCleanupClassCallbacks(); }
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        CreateGlobalShaderPassContext();
        m_Shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
        m_Shader->SetName("Scaler");
        ComputeShaderVariant& variant = m_Shader->GetVariants().push_back();
        variant.targetRenderer = int32_t(Device().GetRenderer());
        variant.targetLevel = GetGraphicsCaps().gles.level;
        ComputeShaderKernel& kernel = variant.kernels.push_back();
        kernel.name = FastPropertyName("Scale");
        kernel.code.assign(reinterpret_cast<const uint8_t*>(kKernel), reinterpret_cast<const uint8_t*>(kKernel) + std::strlen(kKernel));
        m_Shader->CreateKernels(Device());
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            m_Shader->ReleaseKernels(Device());
            DestroySingleObject(m_Shader);
            for (TextureID texture : m_Textures)
                Device().DeleteTexture(texture);
            DestroyGlobalShaderPassContext();
        }
        GLESTargetTest::TearDown();
        for (ComputeBufferID id : m_ComputeIDs)
            FreeComputeBufferID(id);
    }
    GfxBuffer* MakeData(uint32_t words)
    {
        const std::vector<uint32_t> zeros(words, 0);
        GfxBufferDesc desc;
        desc.size = words * 4u;
        desc.target = 0x20;
        desc.computeBufferID = Device().AllocateComputeBufferID();
        m_ComputeIDs.push_back(desc.computeBufferID);
        GfxBuffer* buffer = Device().CreateBuffer(desc);
        Device().UpdateBuffer(buffer, zeros.data(), 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }
    TextureID MakeTexture(uint8_t red)
    {
        const uint8_t texel[4] = {red, 0, 0, 255};
        const TextureID texture = Device().CreateTextureID();
        Device().UploadTexture2D(texture, kTexDim2D, texel, 4, 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
        m_Textures.push_back(texture);
        return texture;
    }
    std::vector<uint32_t> Read(GfxBuffer* buffer, uint32_t words)
    {
        std::vector<uint32_t> values(words);
        Device().GetComputeBufferData(buffer, values.data(), words * 4u, 0);
        return values;
    }

    ComputeShader* m_Shader = nullptr;
    std::vector<TextureID> m_Textures;
    std::vector<ComputeBufferID> m_ComputeIDs;
};
}

using computeshadertest::GLESCompute;

TEST_F(GLESCompute, AComputeShaderKernelTakesItsValuesByNameAndTheRestFromThePassContext)
{
    const int32_t kernel = m_Shader->FindKernel(FastPropertyName("Scale"));
    ASSERT_EQ(0, kernel);
    const ComputeKernelRuntime* runtime = m_Shader->GetKernel(kernel);
    ASSERT_NE(nullptr, runtime);
    ASSERT_NE(nullptr, runtime->program);
    EXPECT_EQ(1, runtime->textureCount);
    EXPECT_EQ(1, runtime->outBufferCount);
    ASSERT_EQ(1u, runtime->looseUniforms.size());
    EXPECT_EQ(0, runtime->constantBufferBindPoints[0]);

    GfxBuffer* data = MakeData(16);
    const uint32_t scale = 5;
    const uint32_t extra = 100;
    m_Shader->SetValueParam(Device(), FastPropertyName("scale"), 4, &scale);
    m_Shader->SetValueParam(Device(), FastPropertyName("extra"), 4, &extra);
    m_Shader->SetKernelResource(kernel, FastPropertyName("Data"), data->GetComputeBufferID());
    // Not set on the shader: the pass context gives them, the float converted for the uint.
    ShaderPassContext context;
    context.properties.SetFloat(FastPropertyName("bias"), 7.9f);
    context.properties.SetTextureWithID(FastPropertyName("_Source"), MakeTexture(2), kTexDim2D);
    ASSERT_EQ(1, m_Shader->Dispatch(Device(), kernel, 4, 1, 1, &context));
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    std::vector<uint32_t> expected(16);
    for (uint32_t i = 0; i < 16; ++i)
        expected[i] = 5 * i + 7 + 100 + 2;
    EXPECT_EQ(expected, Read(data, 16));
    EXPECT_EQ(0u, m_Shader->GetConstantBufferDirtyMask()) << "the kernel's buffer went out";

    // The context's later values reach the next dispatch; an explicit one stays.
    context.properties.SetFloat(FastPropertyName("bias"), 1.0f);
    context.properties.SetFloat(FastPropertyName("scale"), 50.0f);
    ASSERT_EQ(1, m_Shader->Dispatch(Device(), kernel, 4, 1, 1, &context));
    for (uint32_t i = 0; i < 16; ++i)
        expected[i] = 5 * i + 1 + 100 + 2;
    EXPECT_EQ(expected, Read(data, 16));
}

TEST_F(GLESCompute, AComputeShaderDispatchThatCannotRunReportsWhyAndDispatchesNothing)
{
    const int32_t kernel = 0;
    GfxBuffer* data = MakeData(4);
    ShaderPassContext context;
    context.properties.SetTextureWithID(FastPropertyName("_Source"), MakeTexture(1), kTexDim2D);
    {
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        EXPECT_EQ(0, m_Shader->Dispatch(Device(), kernel, 1, 1, 1, &context));
        EXPECT_EQ((std::vector<std::string>{"Compute shader (Scaler): Property (Data) at kernel index (0) is not set"}), log.MessagesOf({LogTypeError}));
    }
    m_Shader->SetKernelResource(kernel, FastPropertyName("Data"), data->GetComputeBufferID());
    const struct
    {
        const char* what;
        int32_t kernel;
        uint32_t z;
        const char* message;
    } cases[] = {
        {"no groups in z", kernel, 0, "Thread group size must be above zero"},
        {"a kernel out of range", 1, 1, "Kernel index (1) out of range"},
    };
    for (const auto& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(0, m_Shader->Dispatch(Device(), c.kernel, 1, 1, c.z, &context)) << c.what;
        EXPECT_EQ((std::vector<std::string>{c.message}), log.MessagesOf({LogTypeError})) << c.what;
    }
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 0, 0}), Read(data, 4)) << "nothing ran";
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(-1, m_Shader->FindKernel(FastPropertyName("Sharpen")));
    EXPECT_TRUE(log.Contains("Kernel 'Sharpen' not found"));
}
