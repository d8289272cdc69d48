// A stereo camera's eye targets from the temporary pool on the recording device.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/TextureHelpers.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class StereoRenderTexture : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void SetUp() override
    {
        RenderTexture::InitializeClass();
        RenderSurfaceTextureMap::Create();
        CreateRenderBufferManager();
    }
    void TearDown() override
    {
        DestroyRenderBufferManager();
        RenderSurfaceTextureMap::Destroy();
        RenderTexture::CleanupClass();
    }
    static RenderTextureDesc Desc(int32_t bindingUsage)
    {
        RenderTextureDesc desc;
        desc.width = 64;
        desc.height = 32;
        desc.bindingUsage = bindingUsage;
        return desc;
    }

    texturetest::TextureDeviceScope m_Device;
};

TEST_F(StereoRenderTexture, OneTextureServesBothEyesUnlessTheDescriptorBindsBoth)
{
    for (int32_t bindingUsage : {0, 1})
    {
        ::StereoRenderTexture target;
        EXPECT_TRUE(target.IsEmpty());
        const size_t idleBefore = GetRenderBufferManager().GetIdleTextureCount();
        target.Create(Desc(bindingUsage));
        ASSERT_FALSE(target.IsEmpty());
        RenderTexture* left = target.GetEyeTexture(0);
        RenderTexture* right = target.GetEyeTexture(1);
        ASSERT_NE(nullptr, left);
        EXPECT_EQ(64, left->GetWidth());
        if (bindingUsage == 0)
            EXPECT_EQ(left, right);
        else
            EXPECT_TRUE(right != nullptr && right != left);
        EXPECT_EQ(size_t(bindingUsage + 1), GetRenderBufferManager().GetInUseTextureCount());
        target.ReleaseTemp();
        EXPECT_TRUE(target.IsEmpty());
        EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
        EXPECT_EQ(idleBefore + size_t(bindingUsage + 1), GetRenderBufferManager().GetIdleTextureCount());
    }
}

TEST_F(StereoRenderTexture, ASecondCreateIsRefusedAndKeepsTheFirstTextures)
{
    ::StereoRenderTexture target;
    target.Create(Desc(1));
    RenderTexture* left = target.GetEyeTexture(0);
    RenderTexture* right = target.GetEyeTexture(1);
    LogCollector log(LogCollector::kQuietConsole);
    target.Create(Desc(0));
    EXPECT_EQ(std::vector<std::string>{"StereoRenderTexture already allocated."}, log.Messages());
    EXPECT_EQ(left, target.GetEyeTexture(0));
    EXPECT_EQ(right, target.GetEyeTexture(1));
    EXPECT_EQ(2u, GetRenderBufferManager().GetInUseTextureCount());
}

TEST_F(StereoRenderTexture, ReleasingWhenNotAllocatedIsRefusedAndTheDestructorReleases)
{
    {
        ::StereoRenderTexture target;
        LogCollector log(LogCollector::kQuietConsole);
        target.ReleaseTemp();
        EXPECT_EQ(std::vector<std::string>{"Can't release a temp StereoRenderTexture that is not allocated."}, log.Messages());
        target.Create(Desc(1));
        EXPECT_EQ(2u, GetRenderBufferManager().GetInUseTextureCount());
    }
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
    EXPECT_EQ(2u, GetRenderBufferManager().GetIdleTextureCount());
}
}
