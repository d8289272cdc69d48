// The CoreVideo texture caches on a real OpenGL ES context (Mesa, surfaceless EGL) and on the
// software Metal: textures over pixel buffers, a readable render target the engine clears,
// the typed getters' assertions and the printed failures.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <string>
#include <vector>
#include "Classes/Kestu/CVTextureCache.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"

namespace
{
class CVTextureCache : public testing::TestWithParam<int32_t>
{
protected:
    static void SetUpTestSuite() { shelltest::RegisterDisplayBlitTypes(); }
    void SetUp() override
    {
        const int32_t api = GetParam();
        if (api != apiMetal && !kits::opengles::IsAvailable())
        {
            if (kits::opengles::IsRequired())
                FAIL() << "no OpenGL ES through EGL here (KESTU_REQUIRE_GLES=1)";
            GTEST_SKIP() << "no OpenGL ES through EGL here";
        }
        kits::sim::Config& config = kits::sim::GetConfig();
        config.softMetal = api == apiMetal;
        config.screenWidth = 16;
        config.screenHeight = 24;
        config.screenScale = 1;
        config.screenNativeScale = 1;
        UIScreen::mainScreen()->applyConfiguration();
        GetIPhoneScreenState() = IPhoneScreenState();
        GetQualitySettings().GetCurrent().antiAliasing = 0;
        ASSERT_EQ(api, SelectRenderingAPIFrom(&api, 1));
        DisplayManager::Instance();
        AppControllerCreateMainView();
        ASSERT_NE(nullptr, InitializeGfxDevice());
        m_Main = DisplayManager::Instance()->mainDisplay();
        ASSERT_NE(nullptr, m_Main->surface());
    }
    void TearDown() override { shelltest::TearDownDisplays(); }
    bool Metal() const { return GetParam() == apiMetal; }

    DisplayConnection* m_Main = nullptr;
};

struct CVOwned
{
    explicit CVOwned(void* object) : object(static_cast<kits::objc::Object*>(object)) {}
    ~CVOwned()
    {
        if (object != nullptr)
            object->release();
    }
    kits::objc::Object* object;
};

TEST_P(CVTextureCache, ABGRAPixelBufferBecomesANativeTexture)
{
    CVOwned cache(CreateCVTextureCache());
    ASSERT_NE(nullptr, cache.object);
    CVOwned buffer(CreatePixelBufferForCVTextureCache(8, 4));
    ASSERT_NE(nullptr, buffer.object);
    CVPixelBuffer* pixels = static_cast<CVPixelBuffer*>(buffer.object);
    EXPECT_TRUE(pixels->isIOSurfaceBacked());
    EXPECT_TRUE(pixels->attributeIsTrue(Metal() ? kCVPixelBufferMetalCompatibilityKey : kCVPixelBufferOpenGLESCompatibilityKey));
    CVOwned texture(CreateTextureFromCVTextureCache(cache.object, pixels, 8, 4));
    ASSERT_NE(nullptr, texture.object);
    const uintptr_t native = GetTextureFromCVTextureCache(texture.object);
    if (Metal())
    {
        MTLTexture* metalTexture = static_cast<MTLTexture*>(GetMetalTextureFromCVTextureCache(texture.object));
        ASSERT_NE(nullptr, metalTexture);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(metalTexture), native);
        EXPECT_EQ(MTLPixelFormatBGRA8Unorm, metalTexture->pixelFormat());
        CVOwned half(CreateHalfFloatTextureFromCVTextureCache(cache.object, pixels, 8, 4));
        ASSERT_NE(nullptr, half.object);
        EXPECT_EQ(MTLPixelFormatR16Float, static_cast<MTLTexture*>(GetMetalTextureFromCVTextureCache(half.object))->pixelFormat());
    }
    else
    {
        const uint32_t name = GetGLTextureFromCVTextureCache(texture.object);
        EXPECT_NE(0u, name);
        EXPECT_EQ(uintptr_t(name), native);
        EXPECT_LT(native, uintptr_t(1) << 20); // a small integer, not an object
        EXPECT_EQ(GL_TRUE, glIsTexture(name));
        CVOwned half(CreateHalfFloatTextureFromCVTextureCache(cache.object, pixels, 8, 4));
        ASSERT_NE(nullptr, half.object);
        EXPECT_NE(name, GetGLTextureFromCVTextureCache(half.object));
    }
    FlushCVTextureCache(cache.object);
}

TEST_P(CVTextureCache, AReadableTargetShowsTheEnginesClearOnTheCPU)
{
    // A display rebuilt with a texture cache renders into a pixel buffer's texture.
    const RenderingSurfaceParams params = {1, 8, 12, 0, 0, 0, 0, 0, 1};
    m_Main->recreateSurface(params);
    KestuDisplaySurfaceBase* surface = m_Main->surface();
    ASSERT_NE(nullptr, surface->textureCache);
    ASSERT_NE(nullptr, surface->textureCacheTexture);
    ASSERT_NE(nullptr, surface->pixelBuffer);
    KestuSetBackBufferSurfaces(surface->renderColorBuffer, surface->renderDepthBuffer);
    GfxDevice& device = *GetGfxDevice();
    device.BeginFrame();
    device.SetRenderTargets(surface->renderColorBuffer, surface->renderDepthBuffer);
    const float color[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    device.Clear(kGfxClearColor, color, 1.0f, 0);
    device.EndFrame();
    // The frame may still be on the render thread.
    device.Finish();

    CVPixelBuffer* buffer = static_cast<CVPixelBuffer*>(surface->pixelBuffer);
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly));
    const uint8_t* bgra = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer));
    ASSERT_NE(nullptr, bgra);
    const size_t last = (CVPixelBufferGetWidth(buffer) * CVPixelBufferGetHeight(buffer) - 1) * 4;
    for (size_t offset : {size_t(0), last})
    {
        EXPECT_EQ(0, bgra[offset + 0]) << offset;
        EXPECT_NEAR(128, bgra[offset + 1], 1) << offset;
        EXPECT_EQ(255, bgra[offset + 2]) << offset;
        EXPECT_EQ(255, bgra[offset + 3]) << offset;
    }
    CVPixelBufferUnlockBaseAddress(buffer, kCVPixelBufferLock_ReadOnly);
    device.PresentFrameForwarded(-1);
}

TEST_P(CVTextureCache, TheOtherInterfacesGetterAsserts)
{
    shelltest::RecordingAssertionHandler assertions;
    CVOwned cache(CreateCVTextureCache());
    CVOwned buffer(CreatePixelBufferForCVTextureCache(4, 4));
    CVOwned texture(CreateTextureFromCVTextureCache(cache.object, buffer.object, 4, 4));
    ASSERT_NE(nullptr, texture.object);
    if (Metal())
    {
        EXPECT_EQ(0u, GetGLTextureFromCVTextureCache(texture.object));
        ASSERT_EQ(1u, assertions.failures.size());
        EXPECT_EQ("Classes/Kestu/CVTextureCache:122 KestuSelectedRenderingAPI() != apiMetal", assertions.failures[0]);
    }
    else
    {
        EXPECT_EQ(nullptr, GetMetalTextureFromCVTextureCache(texture.object));
        ASSERT_EQ(1u, assertions.failures.size());
        EXPECT_EQ("Classes/Kestu/CVTextureCache:128 KestuSelectedRenderingAPI() == apiMetal", assertions.failures[0]);
    }
}

TEST_P(CVTextureCache, FailuresPrintTheirStatusAndAnswerNull)
{
    using kits::corevideo::SetForcedStatus;
    // The OpenGL ES wording also under Metal.
    const kits::corevideo::Call cacheCall = Metal() ? kits::corevideo::kCallMetalCacheCreate : kits::corevideo::kCallGLESCacheCreate;
    SetForcedStatus(cacheCall, kCVReturnError);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateCVTextureCache());
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreate: -6660", testing::internal::GetCapturedStdout());
    SetForcedStatus(cacheCall, kCVReturnSuccess);

    CVOwned cache(CreateCVTextureCache());
    ASSERT_NE(nullptr, cache.object);
    CVOwned buffer(CreatePixelBufferForCVTextureCache(4, 4));
    SetForcedStatus(Metal() ? kits::corevideo::kCallMetalTextureCreate : kits::corevideo::kCallGLESTextureCreate, kCVReturnInvalidArgument);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateTextureFromCVTextureCache(cache.object, buffer.object, 4, 4));
    EXPECT_EQ(nullptr, CreateHalfFloatTextureFromCVTextureCache(cache.object, buffer.object, 4, 4));
    EXPECT_EQ("Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n"
              "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n",
              testing::internal::GetCapturedStdout());

    // A pixel buffer that could not be made is reported and never handed on.
    SetForcedStatus(kits::corevideo::kCallPixelBufferCreate, kCVReturnAllocationFailed);
    CVPixelBuffer* out = reinterpret_cast<CVPixelBuffer*>(0x1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(nullptr, CreateReadableRTFromCVTextureCache(cache.object, 4, 4, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ("Error at CVPixelBufferCreate: -6662\n", testing::internal::GetCapturedStdout());
}

TEST_P(CVTextureCache, AFailedCacheLeavesTheDisplaysTargetAPlainTexture)
{
    kits::corevideo::SetForcedStatus(Metal() ? kits::corevideo::kCallMetalCacheCreate : kits::corevideo::kCallGLESCacheCreate, kCVReturnError);
    testing::internal::CaptureStdout();
    const RenderingSurfaceParams params = {1, 8, 12, 0, 0, 0, 0, 0, 1};
    m_Main->recreateSurface(params);
    testing::internal::GetCapturedStdout();
    KestuDisplaySurfaceBase* surface = m_Main->surface();
    EXPECT_EQ(nullptr, surface->textureCache);
    EXPECT_EQ(nullptr, surface->pixelBuffer);
    if (Metal())
        EXPECT_NE(nullptr, m_Main->surfaceMTL()->targetColorTexture);
    else
        EXPECT_NE(0u, m_Main->surfaceGLES()->targetTexture);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, CVTextureCache, testing::Values(int32_t(apiOpenGLES3), int32_t(apiMetal)),
                         [](const testing::TestParamInfo<int32_t>& info) { return info.param == apiMetal ? std::string("Metal") : std::string("GLES3"); });
}
