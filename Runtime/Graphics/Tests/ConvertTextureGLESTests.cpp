// A conversion across formats on the real OpenGL ES 3 device (Mesa): the source drawn through the
// built-in copy shader (its GLSL from Tools/ContentBuild/Shaders, found by name through the script
// mapper) into a temporary of the destination's render format, which is then copied into the
// destination; the destination's texels read back from its GL texture.
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/AsyncGPUReadbackManager.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ObjectsMadeSince.h"
#include "Runtime/Testing/TestModules.h"

namespace converttexturetest
{
class ConvertTextureGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite()
    {
        SetUpTestModules({.modules = {"Graphics", "Misc", "Shaders"}});
        Texture::InitializeClass();
    }
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        if (m_Device == nullptr)
            return;
        SetRealGfxDevice(m_Device);
        m_MadeContext = GetGlobalShaderPassContext() == nullptr;
        if (m_MadeContext)
            CreateGlobalShaderPassContext();
        m_MadePool = !RenderBufferManagerExists();
        if (m_MadePool)
            CreateRenderBufferManager();
        ForgetBlitMaterials();
        m_Materials.emplace(TypeOf<Material>());
        m_Mapper = ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader);
        m_PreviousMapper = GetManagerPtrFromContext(kScriptMapper);
        SetManagerPtrInContext(kScriptMapper, m_Mapper);
        passapplytest::PassRecord copy;
        copy.cull = 0;
        copy.zWrite = 0;
        copy.zTest = 8;
        copy.channels = 0x11;
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        *shader->GetParsedForm() = passapplytest::OnePassShader("Hidden/BlitCopy", passapplytest::ReadShaderText("Internal-BlitCopy.glsl"),
            {{"_MainTex", kSerializedPropertyTexture, {}}}, copy);
        shader->ParseAndBuild();
        shader->PostParse();
        m_Objects.push_back(shader);
        m_Mapper->AddShader(PPtr<Shader>(shader), "Hidden/BlitCopy");
    }
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            // The blit materials the conversions made for this test's shader go with it.
            m_Materials->DestroyMade();
            ForgetBlitMaterials();
            SetManagerPtrInContext(kScriptMapper, m_PreviousMapper);
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                DestroySingleObject(*it);
            DestroySingleObject(m_Mapper);
            if (m_MadePool)
                DestroyRenderBufferManager();
            if (m_MadeContext)
                DestroyGlobalShaderPassContext();
            SetRealGfxDevice(nullptr);
        }
        GLESDeviceTest::TearDown();
    }
    // An 8 x 8 texture on the device, texel (x, y) = (seed + x, y * 16, seed, 255) before the
    // format drops what it cannot hold; its CPU copy dropped.
    Texture2D* MakeOnDevice(TextureFormat format, uint8_t seed)
    {
        Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        m_Objects.push_back(texture);
        EXPECT_TRUE(texture->InitTexture(8, 8, format, 0, 1, 1));
        std::vector<ColorRGBA32> pixels;
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x)
                pixels.push_back(ColorRGBA32(uint8_t(seed + x), uint8_t(y * 16), seed, 255));
        EXPECT_TRUE(texture->SetPixels32(0, pixels.data(), int64_t(pixels.size())));
        texture->Apply(false, true);
        return texture;
    }
    static std::vector<uint8_t> Read(const Texture2D& texture)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(texture.GetTextureID());
        return ReadLevel(record != nullptr ? record->name : 0, 0, 8, 8);
    }

    std::optional<ObjectsMadeSince> m_Materials;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_MadeContext = false;
    bool m_MadePool = false;
    std::vector<Object*> m_Objects;
};

// RGB24 into RGBA32 (through an ARGB32 temporary): every texel's colour arrives, and the alpha
// the source format lacks reads as opaque.
TEST_F(ConvertTextureGLES, AnRGB24TextureConvertsIntoRGBA32TexelForTexel)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    ASSERT_NE(0u, GetGraphicsCaps().copyTextureSupport & kCopyTextureSupportRenderTextureToTexture);
    Texture2D* source = MakeOnDevice(kTexFormatRGB24, 40);
    Texture2D* destination = MakeOnDevice(kTexFormatRGBA32, 200);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
    EXPECT_TRUE(log.Messages().empty()) << testing::PrintToString(log.Messages());
    const std::vector<uint8_t> texels = Read(*destination);
    ASSERT_EQ(256u, texels.size());
    int wrong = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const uint8_t* texel = &texels[size_t(y * 8 + x) * 4];
            wrong += texel[0] != 40 + x || texel[1] != y * 16 || texel[2] != 40 || texel[3] != 255;
        }
    EXPECT_EQ(0, wrong) << "texel (0, 0): " << int(texels[0]) << " " << int(texels[1]) << " " << int(texels[2]) << " " << int(texels[3]);
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
}

// An RGB24 destination takes 3-byte texels, which no copy from the 4-byte ARGB32 temporary can
// fill: the conversion is refused with one error before drawing, and the destination keeps its
// texels.
TEST_F(ConvertTextureGLES, AnRGB24DestinationIsRefusedAndKeepsItsTexels)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    Texture2D* source = MakeOnDevice(kTexFormatRGBA32, 40);
    Texture2D* destination = MakeOnDevice(kTexFormatRGB24, 200);
    const std::vector<uint8_t> before = Read(*destination);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(ConvertTexture(source, 0, destination, 0));
    EXPECT_EQ(std::vector<std::string>{"Graphics.ConvertTexture cannot copy into the destination format (3): its texel size differs from that of the render texture "
                                       "format it is drawn in (0)."},
        log.Messages());
    EXPECT_EQ(before, Read(*destination));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
    EXPECT_EQ(0u, GetRenderBufferManager().GetIdleTextureCount()) << "no temporary was taken";
}

// The nearest half-float to v in (0, 1] (ties to even), as a float: 11 significant bits.
float NearestHalf(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    int exponent = 0;
    std::frexp(v, &exponent);
    const float quantum = std::ldexp(1.0f, exponent - 11);
    return std::nearbyint(v / quantum) * quantum;
}

// RGBA32 into RGBAHalf (through a half-float temporary): each channel arrives as the half of its
// byte / 255, read back from the destination's GL texture as floats.
TEST_F(ConvertTextureGLES, AnRGBA32TextureConvertsIntoRGBAHalfAsTheHalvesOfItsBytes)
{
    if (m_Device == nullptr)
        GTEST_SKIP() << "no OpenGL ES device";
    Texture2D* source = MakeOnDevice(kTexFormatRGBA32, 40);
    Texture2D* destination = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    m_Objects.push_back(destination);
    ASSERT_TRUE(destination->InitTexture(8, 8, kTexFormatRGBAHalf, 0, 1, 1));
    destination->Apply(false, true);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(ConvertTexture(source, 0, destination, 0));
    AsyncReadbackManager manager;
    const AsyncReadbackManager::Request request = manager.RequestTexture(destination, 0, 0, 8, 0, 8, 0, 1, kTexFormatRGBAFloat);
    manager.Update();
    const AsyncReadbackRequestData* data = AsyncReadbackManager::Resolve(request);
    ASSERT_TRUE(data != nullptr && data->GetStatus() == 0) << testing::PrintToString(log.Messages());
    // Restoring the back buffer after the conversion leaves a GL error behind on this surfaceless
    // context; the readback reports it apart and is not failed by it.
    for (const std::string& message : log.Messages())
        EXPECT_EQ(0u, message.find("OpenGL ES: before RequestAsyncReadbackData")) << message;
    const float* texels = static_cast<const float*>(data->GetData());
    int wrong = 0;
    std::string first;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const int bytes[4] = {40 + x, y * 16, 40, 255};
            for (int32_t c = 0; c < 4; ++c)
            {
                const float expected = NearestHalf(bytes[c] / 255.0f);
                const float got = texels[(y * 8 + x) * 4 + c];
                // One step of the half's precision either way: the device may round the other way.
                int exponent = 0;
                std::frexp(expected, &exponent);
                if (std::fabs(got - expected) > std::ldexp(1.0f, exponent - 11) * 1.01f)
                {
                    if (wrong++ == 0)
                        first = std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(c) + ": " + std::to_string(got) + " for " + std::to_string(expected);
                }
            }
        }
    EXPECT_EQ(0, wrong) << first;
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
}
} // namespace converttexturetest
