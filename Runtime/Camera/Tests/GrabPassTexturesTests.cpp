// Grab passes on the recording device: the grab textures' descriptions, one texture and one grab
// per named grab in a loop's map or a camera's render, a grab at every unnamed one, the texture on
// the context's sheet, and the temporaries back in the pool at the end.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Camera/GrabPassTextures.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Shaders/Serialized/SerializedPass.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"

namespace
{
class GrabPassTexturesTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        // Texture values reach property sheets through the texture class's query.
        Texture::InitializeClass();
        InitializeGfxDevice();
        if (!RenderBufferManagerExists())
            CreateRenderBufferManager();
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        InstallGrabPassApplication();
    }
    void TearDown() override
    {
        ReleaseGrabTextures();
        GetRenderManager().SetCurrentCameraAndStack(nullptr, nullptr);
        for (ShaderLab::Pass* pass : m_Passes)
            pass->Release();
        for (RenderTexture* texture : m_Textures)
            DestroySingleObject(texture);
        DestroyGlobalShaderPassContext();
        DestroyRenderBufferManager();
        DestroyGfxDevice();
        CameraTest::TearDown();
    }

    // A grab pass with its own grab name, or without one for null.
    ShaderLab::Pass* GrabPass(const char* name)
    {
        SerializedPass serialized;
        serialized.m_Type = kSerializedPassGrab;
        if (name != nullptr)
            serialized.m_TextureName.assign(name);
        m_Passes.push_back(ShaderLab::BuildGrabPass(serialized));
        return m_Passes.back();
    }
    uint32_t Apply(ShaderLab::Pass* pass, GrabPassTextures* map)
    {
        return pass->ApplyPass(0, nullptr, *GetGlobalShaderPassContext(), nullptr, 0, map, nullptr, nullptr);
    }
    static uint64_t Grabs() { return GetGfxDevice()->GetFrameStats().counters.grabs; }
    static TextureID BoundTexture(const char* name)
    {
        return GetGlobalShaderPassContext()->properties.FindTextureID(FastPropertyName(name));
    }
    RenderTexture* MakeTexture(int32_t colorFormat, bool scalable)
    {
        RenderTexture* texture = ProduceObject<RenderTexture>();
        RenderTextureDesc desc;
        desc.width = 40;
        desc.height = 24;
        desc.antiAliasing = 2;
        desc.colorFormat = colorFormat;
        texture->SetRenderTextureDesc(desc);
        texture->SetUseDynamicScale(scalable);
        m_Textures.push_back(texture);
        return texture;
    }

    GfxDeviceRecorderScope m_Factory;
    std::vector<ShaderLab::Pass*> m_Passes;
    std::vector<RenderTexture*> m_Textures;
};
} // namespace

TEST_F(GrabPassTexturesTest, DescriptionsTakeTheActiveTextureElseTheCameraAndFlagScalingAndNonHDRFormats)
{
    Camera& camera = MakeCamera();
    const int32_t hdr = int32_t(GetGfxDevice()->GetDefaultHDRRenderTextureFormat());
    const int32_t other = hdr == kRTFormatRGBA32 ? kRTFormatRGB565 : kRTFormatRGBA32;
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool hadDynamicResolution = caps.hasDynamicResolution;
    caps.hasDynamicResolution = true;
    struct Case
    {
        int32_t format;
        bool scalable;
        uint32_t flags;
    };
    const Case cases[] = {{hdr, false, 130}, {hdr, true, 1154}, {other, false, 134}, {other, true, 1158}};
    for (const Case& c : cases)
    {
        const RenderTextureDesc desc = GetGrabTextureDesc(camera, MakeTexture(c.format, c.scalable));
        EXPECT_EQ(c.flags, desc.flags) << c.format << " " << c.scalable;
        EXPECT_EQ(0, desc.depthFormat);
        EXPECT_EQ(40, desc.width);
        EXPECT_EQ(24, desc.height);
        EXPECT_EQ(2, desc.antiAliasing);
        EXPECT_EQ(c.format, desc.colorFormat);
    }
    // Without a texture: the camera's pixel size (the 1000 x 500 screen), 2D, its LDR format.
    for (const bool allow : {false, true})
    {
        camera.m_HDR = false;
        camera.m_AllowDynamicResolution = allow;
        const RenderTextureDesc desc = GetGrabTextureDesc(camera, nullptr);
        EXPECT_EQ(1000, desc.width);
        EXPECT_EQ(500, desc.height);
        EXPECT_EQ(2, desc.dimension);
        EXPECT_EQ(GetCameraTargetFormat(false, false, true), desc.colorFormat);
        const uint32_t srgb = desc.colorFormat != hdr ? 4u : 0u;
        EXPECT_EQ((allow ? 1154u : 130u) | srgb, desc.flags);
    }
    caps.hasDynamicResolution = hadDynamicResolution;
}

TEST_F(GrabPassTexturesTest, ANamedGrabInALoopSharesOneTextureAndGrabsOnceTheDefaultOneGrabsEachTime)
{
    Camera& camera = MakeCamera();
    GrabPassTextures map(MemLabelIdentifier::TempAlloc);
    ShaderLab::Pass* named[2] = {GrabPass("_Refraction"), GrabPass("_Refraction")};
    ShaderLab::Pass* unnamed[2] = {GrabPass(nullptr), GrabPass(nullptr)};
    for (ShaderLab::Pass* pass : {named[0], named[1], unnamed[0], unnamed[1]})
        ASSERT_TRUE(PrepareGrabPass(map, *pass, camera));
    ASSERT_EQ(2u, map.GetCount());
    const GrabPassTexture* refraction = map.Find(FastPropertyName("_Refraction"));
    const GrabPassTexture* grab = map.Find(FastPropertyName("_GrabTexture"));
    ASSERT_NE(nullptr, refraction);
    ASSERT_NE(nullptr, grab);
    EXPECT_EQ(uint32_t(GrabPassTexture::kDefaultName), grab->flags);
    EXPECT_EQ(0u, refraction->flags);
    // The camera's whole pixel rectangle, within the 1000 x 500 texture.
    EXPECT_EQ(RectInt(0, 0, 1000, 500), refraction->rect);
    EXPECT_EQ(2u, GetRenderBufferManager().GetInUseTextureCount());
    // Prepared textures are on the global sheet before anything is grabbed.
    EXPECT_NE(0u, BoundTexture("_Refraction"));

    const uint64_t before = Grabs();
    EXPECT_EQ(ShaderLab::kNoDrawChannels, Apply(named[0], &map));
    EXPECT_EQ(ShaderLab::kNoDrawChannels, Apply(named[1], &map));
    EXPECT_EQ(before + 1, Grabs());
    EXPECT_EQ(uint32_t(GrabPassTexture::kGrabbed), refraction->flags);
    Apply(unnamed[0], &map);
    Apply(unnamed[1], &map);
    EXPECT_EQ(before + 3, Grabs());
    EXPECT_NE(0u, BoundTexture("_GrabTexture"));

    ReleaseGrabTextures();
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
}

TEST_F(GrabPassTexturesTest, WithoutAMapTheCurrentCamerasNamedGrabIsTakenOnceAndEachUnnamedOneGrabsAgain)
{
    Camera& camera = MakeCamera();
    ShaderLab::Pass* named = GrabPass("_Refraction");
    ShaderLab::Pass* unnamed = GrabPass(nullptr);
    // No current camera: nothing is grabbed or bound.
    uint64_t before = Grabs();
    Apply(named, nullptr);
    EXPECT_EQ(before, Grabs());
    EXPECT_EQ(0u, BoundTexture("_Refraction"));

    GetRenderManager().SetCurrentCameraAndStack(&camera, nullptr);
    Apply(named, nullptr);
    const TextureID first = BoundTexture("_Refraction");
    Apply(named, nullptr);
    EXPECT_EQ(before + 1, Grabs());
    EXPECT_EQ(first, BoundTexture("_Refraction"));
    EXPECT_NE(0u, first);
    bool already = false;
    EXPECT_NE(nullptr, GetGrabTexture(camera, FastPropertyName("_Refraction"), false, true, &already));
    EXPECT_TRUE(already);

    before = Grabs();
    Apply(unnamed, nullptr);
    Apply(unnamed, nullptr);
    EXPECT_EQ(before + 2, Grabs());
    // The named one and the latest default one are held.
    EXPECT_EQ(2u, GetRenderBufferManager().GetInUseTextureCount());
    ReleaseGrabTextures();
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
}

TEST_F(GrabPassTexturesTest, WithoutAPoolNothingIsPreparedAndTheMapStaysEmpty)
{
    Camera& camera = MakeCamera();
    DestroyRenderBufferManager();
    GrabPassTextures map(MemLabelIdentifier::TempAlloc);
    EXPECT_FALSE(PrepareGrabPass(map, *GrabPass(nullptr), camera));
    EXPECT_EQ(0u, map.GetCount());
    CreateRenderBufferManager();
}
