// The AVFoundation playback's Metal texture cache on the software Metal device (KITS_METAL=soft
// switched on in the simulator's record), the device run on this thread: each frame's texture and
// pixel buffer are freed when the command buffer that was current at its release has completed,
// in the order they were made; more than 64 outstanding releases commit and wait.
#include <gtest/gtest.h>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Metal/Metal.h"
#include "Kits/Sim/SimConfig.h"
#include "Modules/Video/AVFoundation/PlatformVideoHelpers.h"
#include "Modules/Video/AVFoundation/TextureCache.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Utilities/BootConfig.h"

namespace metalcachetest
{
class TextureCache : public testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::RegisterDisplayBlitTypes(); }
    void SetUp() override
    {
        BootConfig::GetBootConfig().Set("force-gfx-st", nullptr);
        kits::sim::Config& config = kits::sim::GetConfig();
        config.softMetal = true;
        // Buffers complete inside their commit: each check sees the frames before it finished.
        config.metalSync = true;
        config.screenWidth = 40;
        config.screenHeight = 60;
        UIScreen::mainScreen()->applyConfiguration();
        GetIPhoneScreenState() = IPhoneScreenState();
        GetQualitySettings().GetCurrent().antiAliasing = 0;
        const int32_t metal = apiMetal;
        ASSERT_EQ(apiMetal, SelectRenderingAPIFrom(&metal, 1));
        DisplayManager::Instance();
        AppControllerCreateMainView();
        ASSERT_NE(nullptr, InitializeGfxDevice());
        ASSERT_NE(nullptr, GetGfxDeviceMetal());
        m_Cache = CreateTextureCache(GetGfxDevice()->GetRenderer());
        ASSERT_NE(nullptr, m_Cache);
    }
    void TearDown() override
    {
        if (m_Cache != nullptr)
        {
            m_Cache->ScheduleAfterGpu(&DeleteTextureCacheJob);
            shelltest::PresentClearedFrame(0, 0, 0);
        }
        shelltest::TearDownDisplays();
        kits::sim::GetConfig().metalSync = false;
        BootConfig::GetBootConfig().Clear();
    }

    static kits::Ref<CVPixelBuffer> Buffer()
    {
        kits::Ref<NSMutableDictionary> attributes = kits::New<NSMutableDictionary>();
        attributes->setObject(NSNumber::numberWithBool(true).get(), kCVPixelBufferMetalCompatibilityKey);
        CVPixelBufferRef buffer = nullptr;
        EXPECT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, attributes.get(), &buffer));
        return kits::Adopt(buffer);
    }
    static void Nothing(::TextureCache*) {}

    ::TextureCache* m_Cache = nullptr;
};

TEST_F(TextureCache, MetalFramesAreFreedInOrderEachAfterItsCommandBuffer)
{
    ASSERT_TRUE(m_Cache->IsMetal());
    ASSERT_NE(nullptr, m_Cache->GetCoreVideoCache());
    std::vector<kits::Ref<CVPixelBuffer>> buffers;
    for (int i = 0; i < 3; ++i)
    {
        buffers.push_back(Buffer());
        MTLTexture* texture = reinterpret_cast<MTLTexture*>(m_Cache->CreateTexture(CVBufferRetain(buffers.back().get()), 4, 4));
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(4u, texture->width());
        EXPECT_EQ(MTLPixelFormatBGRA8Unorm, texture->pixelFormat());
    }
    EXPECT_EQ(3u, m_Cache->GetLiveTextureCount());
    // The first frame's release waits for this frame's command buffer.
    m_Cache->ReleaseLastTexture();
    EXPECT_EQ(3u, m_Cache->GetLiveTextureCount());
    EXPECT_LT(1, buffers[0]->retainCount());
    shelltest::PresentClearedFrame(0, 0, 0);
    EXPECT_EQ(2u, m_Cache->GetLiveTextureCount());
    EXPECT_EQ(1, buffers[0]->retainCount()) << "its texture and buffer are gone";
    EXPECT_LT(1, buffers[1]->retainCount());
    m_Cache->ReleaseLastTexture();
    m_Cache->ReleaseLastTexture();
    EXPECT_EQ(2, m_Cache->GetPendingCount());
    shelltest::PresentClearedFrame(0, 0, 0);
    EXPECT_EQ(0u, m_Cache->GetLiveTextureCount());
    EXPECT_EQ(0, m_Cache->GetPendingCount());
    EXPECT_EQ(1, buffers[1]->retainCount());
    EXPECT_EQ(1, buffers[2]->retainCount());
}

TEST_F(TextureCache, MoreThanSixtyFourOutstandingMetalReleasesCommitAndWait)
{
    // A GPU that falls behind: the flushes above 32 commit, but nothing completes.
    kits::sim::GetConfig().metalSync = false;
    kits::metal::SetGpuPaused(true);
    for (int i = 0; i < 64; ++i)
        m_Cache->ScheduleAfterGpu(&Nothing);
    EXPECT_EQ(64, m_Cache->GetPendingCount());
    kits::Ref<MTLCommandBuffer> current(kits::Cast<MTLCommandBuffer>(static_cast<kits::objc::Object*>(GetMetalCurrentCommandBuffer())));
    ASSERT_TRUE(current);
    EXPECT_EQ(MTLCommandBufferStatusNotEnqueued, current->status());
    // The 65th commits the command buffer it joins and waits for it; the held GPU finishes that far.
    m_Cache->ScheduleAfterGpu(&Nothing);
    EXPECT_EQ(1, m_Cache->GetPendingCount());
    EXPECT_EQ(MTLCommandBufferStatusCompleted, current->status());
    EXPECT_NE(current.get(), GetMetalCurrentCommandBuffer());
    shelltest::PresentClearedFrame(0, 0, 0);
    kits::metal::WaitUntilGpuIdle();
    EXPECT_EQ(0, m_Cache->GetPendingCount());
}

TEST_F(TextureCache, AMetalCacheIsDeletedAfterTheReleasesBeforeIt)
{
    kits::Ref<CVPixelBuffer> buffer = Buffer();
    ASSERT_NE(0, m_Cache->CreateTexture(CVBufferRetain(buffer.get()), 4, 4));
    m_Cache->ReleaseLastTexture();
    kits::Ref<NSObject> coreVideoCache(static_cast<NSObject*>(m_Cache->GetCoreVideoCache()));
    m_Cache->ScheduleAfterGpu(&DeleteTextureCacheJob);
    m_Cache = nullptr;
    EXPECT_EQ(2, coreVideoCache->retainCount());
    EXPECT_LT(1, buffer->retainCount());
    shelltest::PresentClearedFrame(0, 0, 0);
    EXPECT_EQ(1, buffer->retainCount());
    EXPECT_EQ(1, coreVideoCache->retainCount()) << "deleted after the frame";
}
}
