// The fixture of the video checks that draw through "Hidden/VideoDecode" on the real OpenGL ES 3
// device (Mesa, surfaceless EGL): the shader built from the content builder's GLSL texts
// (Tools/ContentBuild/Shaders/VideoDecode) with the passes a test names, listed in the script
// mapper, render textures and their read-back.
#pragma once
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>
#include "Modules/Video/Tests/VideoTestSupport.h"
#include "Modules/Video/VideoDecodeShader.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace videotest
{
inline const TestModules kDecodeTestModules = {.modules = {"Video", "Graphics", "Shaders"}};

class DecodeShaderTest : public glestest::GLESTargetTest
{
protected:
    DecodeShaderTest() : GLESTargetTest(64, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        EnsureJobSystem();
        // The blits give the active target back: the back buffer is this test's target.
        UseTargetAsBackBuffer();
        SetUpTestModules(kDecodeTestModules);
        // Property sheets learn from the texture class what to bind for a texture.
        Texture::InitializeClass();
        m_OwnPassContext = GetGlobalShaderPassContext() == nullptr;
        if (m_OwnPassContext)
            CreateGlobalShaderPassContext();
        m_PreviousMapper = GetManagerPtrFromContext(kScriptMapper);
        m_Mapper = ProduceObject<ScriptMapper>();
        SetManagerPtrInContext(kScriptMapper, m_Mapper);
        ReleaseDecodeShader();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            ReleaseDecodeShader();
            SetManagerPtrInContext(kScriptMapper, m_PreviousMapper);
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            DestroySingleObject(m_Mapper);
            if (m_OwnPassContext)
                DestroyGlobalShaderPassContext();
            Texture::CleanupClass();
        }
        GLESTargetTest::TearDown();
    }

    // "Hidden/VideoDecode" with the builder's passes of those names, listed in the script mapper.
    void AddDecodeShader(std::initializer_list<const char*> passes)
    {
        SerializedShader parsed;
        passapplytest::PassRecord record;
        record.cull = 0;
        record.zWrite = 0;
        record.zTest = 8;
        record.channels = 0x11; // position, first uv
        for (const char* name : passes)
        {
            const std::string glsl = passapplytest::ReadShaderText((std::string("VideoDecode/") + name + ".glsl").c_str());
            ASSERT_FALSE(glsl.empty()) << name;
            SerializedShader one = passapplytest::OnePassShader("Hidden/VideoDecode", glsl,
                {{"_MainTex", kSerializedPropertyTexture, {}}, {"_SecondTex", kSerializedPropertyTexture, {}}, {"_ThirdTex", kSerializedPropertyTexture, {}},
                    {"_AlphaParam", kSerializedPropertyFloat, {1}}, {"_RightEyeUVOffset", kSerializedPropertyVector, {}}},
                record);
            one.m_SubShaders[0].m_Passes[0].m_State.m_Name.assign(name);
            if (parsed.m_SubShaders.empty())
                parsed = one;
            else
                parsed.m_SubShaders[0].m_Passes.push_back(one.m_SubShaders[0].m_Passes[0]);
        }
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        ASSERT_NE(nullptr, shader);
        m_Objects.push_back(shader);
        *shader->GetParsedForm() = parsed;
        shader->ParseAndBuild();
        shader->PostParse();
        m_Mapper->AddShader(PPtr<Shader>(shader), "Hidden/VideoDecode");
    }

    // Every pass the builder writes, in its order.
    void AddWholeDecodeShader()
    {
        AddDecodeShader({"YCbCr_TO_RGB1", "YCbCrA_TO_RGBAFull", "YCbCrA_TO_RGBA", "Flip_RGBA_To_RGBA", "Flip_RGBASplit_To_RGBA", "Flip_SemiPlanarYCbCr_To_RGB1",
            "Flip_SemiPlanarYCbCrA_To_RGBA", "Composite_RGBA_TO_RGBA"});
    }

    // A render texture of the size, destroyed with the test.
    RenderTexture* MakeTarget(int32_t width, int32_t height)
    {
        RenderTexture* target = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
        m_Objects.push_back(target);
        target->Reset();
        target->SetWidth(width);
        target->SetHeight(height);
        EXPECT_TRUE(target->Create());
        return target;
    }

    // The RGBA bytes of the texture, rows from the bottom.
    std::vector<ColorRGBA32> ReadBack(RenderTexture* texture)
    {
        std::vector<ColorRGBA32> pixels(size_t(texture->GetWidth()) * texture->GetHeight());
        RenderTexture* previous = RenderTexture::GetActive();
        EXPECT_TRUE(RenderTexture::SetActive(texture));
        Texture2D* image = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        m_Objects.push_back(image);
        EXPECT_TRUE(image->InitTexture(texture->GetWidth(), texture->GetHeight(), kTexFormatRGBA32, 0, 1, 1));
        EXPECT_TRUE(image->ReadPixels(0, 0, 0, texture->GetWidth(), texture->GetHeight(), 0, 0, 0));
        EXPECT_TRUE(image->GetPixels32(0, pixels.data(), int64_t(pixels.size())));
        RenderTexture::SetActive(previous);
        return pixels;
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_OwnPassContext = false;
    std::vector<Object*> m_Objects;
};
}
