// A conversion across formats on the real OpenGL ES 3 device (Mesa): the source drawn through the
// built-in copy shader (its GLSL from Tools/ContentBuild/Shaders, found by name through the script
// mapper) into a temporary of the destination's render format, which is then copied into the
// destination; the destination's texels read back from its GL texture.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureCopy.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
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
} // namespace converttexturetest
