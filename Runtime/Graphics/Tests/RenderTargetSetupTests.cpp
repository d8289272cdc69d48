// Render-target setups on the recording device: the resolve of multisampled targets that stop
// being rendered into, memoryless actions, the request flags' load actions, the projection flip,
// several colour targets; and the multisampled texture's resolve surface, grabs, mips and the
// release of a bound texture.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class RenderTargetSetupTest : public texturetest::RenderTextureTest
{
protected:
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        m_Device.caps.hasMSAARenderTextures = true;
        for (GraphicsFormat format : {kFormatRGBA8_UNorm, kFormatD24_UNorm_S8_UInt})
            m_Device.caps.formatUsages[format] |= (1u << kFormatUsageRender) | (1u << kFormatUsageMSAA4);
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        RenderTextureTest::TearDown();
    }
    RenderTexture* Make(int32_t side, int32_t samples = 1, uint32_t extraFlags = 0, uint32_t memoryless = 0)
    {
        RenderTextureDesc desc;
        desc.width = desc.height = side;
        desc.antiAliasing = samples;
        desc.flags |= extraFlags;
        desc.memoryless = memoryless;
        return NewRenderTexture(desc);
    }
    size_t Count(const char* name) const { return m_Device.device.CountCalls(name); }
    // The recorded lines of an operation.
    std::vector<std::string> Lines(const char* name) const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device.device.GetLines())
            if (line.rfind(name, 0) == 0)
                lines.push_back(line);
        return lines;
    }

    texturetest::TextureDeviceScope m_Device;
};
} // namespace

TEST_F(RenderTargetSetupTest, AMultisampledTargetIsResolvedOnceWhenAnotherBecomesActive)
{
    RenderTexture* a = Make(32, 4);
    RenderTexture* b = Make(32);
    ASSERT_TRUE(RenderTexture::SetActive(a));
    m_Device.device.ClearLines();
    RenderTexture::SetActive(b);
    EXPECT_EQ(1u, Count("ResolveColorSurface"));

    RenderTexture::SetActive(a);
    m_Device.device.ClearLines();
    RenderSurfaceBase* colors[1] = {a->GetColorSurface()};
    RenderTexture::SetActiveMRT(1, colors, a->GetDepthSurface(), a);
    EXPECT_EQ(0u, Count("ResolveColorSurface")) << "it stays bound";
    RenderTexture::SetActiveMRT(1, colors, a->GetDepthSurface(), a, 0, -1, 0, RenderTexture::kFlagResolvePrevious);
    EXPECT_EQ(1u, Count("ResolveColorSurface"));
    RenderTexture::SetActiveMRT(1, colors, a->GetDepthSurface(), a, 0, -1, 0, RenderTexture::kFlagSkipResolve);
    RenderTexture::SetActive(b, 0, -1, 0, RenderTexture::kFlagSkipResolve);
    EXPECT_EQ(1u, Count("ResolveColorSurface")) << "skipped";
}

TEST_F(RenderTargetSetupTest, RequestFlagsForceDontCareLoadsAndMemorylessActionsAreSanitisedOnce)
{
    RenderTexture* texture = Make(16);
    ASSERT_TRUE(texture->Create());
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderTargetSetup setup = CreateRenderTargetSetup(1, &color, texture->GetDepthSurface(), 0, -1, 0, 0);
    EXPECT_EQ(kRenderBufferLoadDontCare, setup.colorLoadAction[0]) << "a new surface's pending action";
    EXPECT_EQ(0, color->loadAction) << "taken from the surface";
    setup = CreateRenderTargetSetup(1, &color, texture->GetDepthSurface(), 0, -1, 0, 0);
    EXPECT_EQ(kRenderBufferLoadLoad, setup.colorLoadAction[0]);
    EXPECT_EQ(kRenderBufferLoadLoad, setup.depthLoadAction);
    setup = CreateRenderTargetSetup(1, &color, texture->GetDepthSurface(), 0, -1, 0, RenderTexture::kFlagColorDontCare | RenderTexture::kFlagDepthDontCare);
    EXPECT_EQ(kRenderBufferLoadDontCare, setup.colorLoadAction[0]);
    EXPECT_EQ(kRenderBufferLoadDontCare, setup.depthLoadAction);
    EXPECT_EQ(uint32_t(kRenderTargetColorDontCare | kRenderTargetDepthDontCare), setup.flags);

    RenderTexture* memoryless = Make(16, 1, 0, kRTMemorylessColor | kRTMemorylessDepth);
    ASSERT_TRUE(memoryless->Create());
    RenderSurfaceBase* tile = memoryless->GetColorSurface();
    ClearLogMessageOnceSet();
    LogCollector log(LogCollector::kQuietConsole);
    for (int i = 0; i < 2; ++i)
    {
        tile->loadAction = memoryless->GetDepthSurface()->loadAction = kRenderBufferLoadLoad;
        tile->storeAction = memoryless->GetDepthSurface()->storeAction = kRenderBufferStoreStore;
        setup = CreateRenderTargetSetup(1, &tile, memoryless->GetDepthSurface(), 0, -1, 0, 0);
        EXPECT_EQ(kRenderBufferLoadDontCare, setup.colorLoadAction[0]);
        EXPECT_EQ(kRenderBufferStoreDontCare, setup.colorStoreAction[0]);
        EXPECT_EQ(kRenderBufferLoadDontCare, setup.depthLoadAction);
        EXPECT_EQ(kRenderBufferStoreDontCare, setup.depthStoreAction);
        EXPECT_EQ(kRenderBufferLoadLoad, tile->loadAction) << "memoryless surfaces keep their pending actions";
    }
    EXPECT_EQ((std::vector<std::string>{"Ignoring color surface load action as it is memoryless", "Ignoring color surface store action as it is memoryless",
                  "Ignoring depth surface load action as it is memoryless", "Ignoring depth surface store action as it is memoryless"}),
        log.Messages());
}

TEST_F(RenderTargetSetupTest, TexturesThatMayFlipInvertTheProjectionAndTheBackBufferNever)
{
    m_Device.caps.textureOriginAtTop = false;
    RenderTexture* flips = Make(16);
    RenderTexture* upright = Make(16, 1, 0);
    upright->SetCreationFlags(upright->GetCreationFlags() & ~uint32_t(kRTFlagAllowVerticalFlip));
    RenderTexture::SetActive(flips);
    EXPECT_TRUE(m_Device.device.GetInvertProjectionMatrix());
    RenderTexture::SetActive(upright);
    EXPECT_FALSE(m_Device.device.GetInvertProjectionMatrix());
    RenderTexture::SetActive(flips);
    RenderTexture::SetBackBufferActive();
    EXPECT_FALSE(m_Device.device.GetInvertProjectionMatrix());
    EXPECT_TRUE(m_Device.device.GetActiveRenderColorSurface(0)->backBuffer);
}

TEST_F(RenderTargetSetupTest, SeveralColourTargetsBindTogetherAndNullIsTheBackBuffer)
{
    RenderTexture* first = Make(32);
    RenderTexture* second = Make(32);
    ASSERT_TRUE(first->Create() && second->Create());
    RenderSurfaceBase* colors[2] = {first->GetColorSurface(), second->GetColorSurface()};
    ASSERT_TRUE(RenderTexture::SetActiveMRT(2, colors, first->GetDepthSurface(), first));
    EXPECT_EQ(2, m_Device.device.GetActiveRenderTargetCount());
    EXPECT_EQ(first, RenderTexture::GetActive(0));
    EXPECT_EQ(second, RenderTexture::GetActive(1));
    EXPECT_EQ(RectInt(0, 0, 32, 32), m_Device.device.GetViewport());
    RenderSurfaceBase* none[1] = {nullptr};
    RenderTargetSetup setup = CreateRenderTargetSetup(1, none, nullptr, 4, -1, 0, 0);
    EXPECT_TRUE(setup.color[0]->backBuffer);
    EXPECT_EQ(m_Device.device.GetBackBufferDepthSurface(), setup.depth);
    EXPECT_EQ(0, setup.mipLevel) << "the back buffer has one level";
}

using RenderTextureSurfaces = RenderTargetSetupTest;

TEST_F(RenderTextureSurfaces, AMultisampledTextureResolvesIntoASurfaceHoldingItsID)
{
    RenderTexture* texture = Make(32, 4);
    ASSERT_TRUE(texture->Create());
    ASSERT_NE(nullptr, texture->GetResolveSurface());
    EXPECT_EQ(texture->GetTextureID(), TextureID(texture->GetResolveSurface()->textureID));
    EXPECT_EQ(0u, texture->GetColorSurface()->textureID);
    EXPECT_EQ(4, texture->GetColorSurface()->samples);
    EXPECT_EQ(1, texture->GetResolveSurface()->samples);
    m_Device.device.ClearLines();
    texture->GrabPixels(-4, 2, 100, 8);
    const std::vector<std::string> grabs = Lines("GrabIntoRenderTexture");
    ASSERT_EQ(1u, grabs.size());
    EXPECT_NE(std::string::npos, grabs[0].find(m_Device.device.HandleOf(texture->GetResolveSurface(), 'S'))) << grabs[0];
    EXPECT_NE(std::string::npos, grabs[0].find(", 0, 2, 32, 8)")) << "clamped: " << grabs[0];
    EXPECT_EQ(1u, m_Device.device.GetFrameStats().counters.grabs);

    RenderTexture* unresolved = Make(32, 4, kRTFlagNoResolvedColorSurface);
    ASSERT_TRUE(unresolved->Create());
    EXPECT_EQ(nullptr, unresolved->GetResolveSurface());

    RenderTexture* memoryless = Make(32, 1, 0, kRTMemorylessColor);
    LogCollector log(LogCollector::kQuietConsole);
    memoryless->GrabPixels(0, 0, 8, 8);
    EXPECT_TRUE(memoryless->IsMemoryless());
    EXPECT_EQ(1u, m_Device.device.GetFrameStats().counters.grabs) << "nothing copied";
    EXPECT_EQ(std::vector<std::string>{"Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture."}, log.Messages());
}

TEST_F(RenderTextureSurfaces, GenerateMipsNeedsSurfacesMipsAndManualGeneration)
{
    RenderTexture* texture = Make(32, 1, kRTFlagMipMap);
    LogCollector log(LogCollector::kQuietConsole);
    texture->GenerateMips();
    ASSERT_TRUE(texture->Create());
    texture->GenerateMips();
    RenderTexture* plain = Make(32);
    plain->SetAutoGenerateMips(false);
    ASSERT_TRUE(plain->Create());
    plain->GenerateMips();
    EXPECT_EQ((std::vector<std::string>{"RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.",
                  "RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to disable that behavior).",
                  "RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."}),
        log.Messages());
    EXPECT_EQ(0u, Count("GenerateMips"));
    RenderTexture* manual = Make(32, 1, kRTFlagMipMap);
    manual->SetAutoGenerateMips(false);
    ASSERT_TRUE(manual->Create());
    manual->GenerateMips();
    EXPECT_EQ(1u, Count("GenerateMips"));
}

TEST_F(RenderTextureSurfaces, ReleasingABoundTextureWarnsAndLeavesTheBackBufferActive)
{
    RenderTexture* active = Make(32);
    RenderTexture* second = Make(32);
    ASSERT_TRUE(active->Create() && second->Create());
    struct Case
    {
        bool mrt;
        const char* warning;
    };
    for (const Case c : {Case{false, "Releasing render texture that is set to be RenderTexture.active!"},
             Case{true, "Releasing render texture that has a target bound as an active color surface!"}})
    {
        ASSERT_TRUE(second->Create());
        RenderSurfaceBase* colors[2] = {active->GetColorSurface(), second->GetColorSurface()};
        if (c.mrt)
            RenderTexture::SetActiveMRT(2, colors, active->GetDepthSurface(), active);
        else
            RenderTexture::SetActive(second);
        RenderSurfaceBase* color = second->GetColorSurface();
        RenderSurfaceBase* depth = second->GetDepthSurface();
        LogCollector log(LogCollector::kQuietConsole);
        second->Release();
        EXPECT_EQ(std::vector<std::string>{c.warning}, log.Messages());
        EXPECT_TRUE(m_Device.device.GetActiveRenderColorSurface(0)->backBuffer);
        EXPECT_EQ(nullptr, RenderSurfaceTextureMap::Find(color));
        EXPECT_EQ(nullptr, RenderSurfaceTextureMap::Find(depth));
    }
    active->Release();
    EXPECT_EQ(0u, m_Device.device.GetFrameStats().renderTextureBytes);
}
