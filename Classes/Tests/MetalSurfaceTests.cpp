// The Metal display surface over the software Metal (KITS_METAL=soft switched on in the
// simulator's record): pixel formats, multisampling with the sample-count fallback, depth, the
// drawable fetched on first use, presents of whole frames, the end-of-frame order check, the
// heap-descriptor patch and the choice of the rendering interface.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/KestuView.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
class MetalSurface : public testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::RegisterDisplayBlitTypes(); }
    void SetUp() override
    {
        m_View = shelltest::StartSoftMetalDevice({.width = 40, .height = 60, .scale = 2});
        ASSERT_NE(nullptr, m_View);
        m_Main = DisplayManager::Instance()->mainDisplay();
        ASSERT_NE(nullptr, m_Main->surface());
        ASSERT_EQ(apiMetal, m_Main->surface()->api);
    }
    void TearDown() override
    {
        shelltest::TearDownDisplays();
        BootConfig::GetBootConfig().Clear();
    }

    KestuDisplaySurfaceMTL* Surface() const { return m_Main->surfaceMTL(); }
    CAMetalLayer* Layer() const { return kits::Cast<CAMetalLayer>(kits::Ref<kits::objc::Object>(m_View->layer())); }
    MTLDevice* Device() const { return static_cast<MTLDevice*>(GetMetalDevice()); }
    static RenderSurfaceMetal* AsMetal(RenderSurfaceBase* surface) { return static_cast<RenderSurfaceMetal*>(surface); }

    void Rebuild(int32_t samples, int32_t renderWidth, int32_t renderHeight, int32_t wideColor = 0, int32_t memorylessDepth = 0, int32_t useTextureCache = 0)
    {
        const RenderingSurfaceParams params = {samples, renderWidth, renderHeight, 0, wideColor, 0, memorylessDepth, 0, useTextureCache};
        m_Main->recreateSurface(params);
        KestuSetBackBufferSurfaces(Surface()->renderColorBuffer, Surface()->renderDepthBuffer);
    }

    static void PresentClearedFrame(float r, float g, float b) { shelltest::PresentClearedFrame(r, g, b); }

    KestuView* m_View = nullptr;
    DisplayConnection* m_Main = nullptr;
};

TEST_F(MetalSurface, PixelFormatFollowsSrgbAndWideColorWhereSupported)
{
    struct Case
    {
        bool srgb, wide, supported;
        uint32_t format;
    };
    const Case cases[] = {
        {false, false, false, 80}, {true, false, false, 81}, {false, true, true, 554}, {true, true, true, 555},
        {false, true, false, 80},  {true, true, false, 81},  {false, false, true, 80},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format, MetalColorFormatForSurface(c.srgb, c.wide, c.supported)) << c.srgb << c.wide << c.supported;

    // The simulated phone has no wide-colour display: the 8-bit format stays.
    Rebuild(1, 20, 30, 1);
    EXPECT_EQ(80u, Surface()->colorFormat);
    EXPECT_EQ(MTLPixelFormatBGRA8Unorm, Layer()->pixelFormat());
    kits::sim::GetConfig().displayP3 = true;
    m_Main->recreateSurface({1, 21, 30, 0, 1, 0, 0, 0, 0});
    m_View->layer()->setBounds(CGRectMake(0, 0, 41, 60));
    m_Main->recreateSurface({1, 21, 30, 0, 1, 0, 0, 0, 0});
    EXPECT_EQ(554u, Surface()->colorFormat);
}

TEST_F(MetalSurface, FrameTimingsGiveTheMainScreensRefreshRate)
{
    FrameTimingManager* timings = GetRealGfxDevice()->GetFrameTimingManager();
    ASSERT_NE(nullptr, timings);
    // Without a display in the engine's list: 60.
    KestuUpdateDisplayList(nullptr, 0);
    kits::sim::GetConfig().maximumFramesPerSecond = 120;
    EXPECT_EQ(60.0f, timings->GetRefreshRate());
    // With the main display listed, as the application controller lists it at start: its rate.
    DisplayManager::Instance()->updateDisplayListCacheInKestu();
    EXPECT_EQ(120.0f, timings->GetRefreshRate());
    kits::sim::GetConfig().maximumFramesPerSecond = 60;
    EXPECT_EQ(60.0f, timings->GetRefreshRate());
    KestuUpdateDisplayList(nullptr, 0);
}

TEST_F(MetalSurface, SystemBuffersConfigureTheLayerAndMakeTwoLabelledProxies)
{
    CAMetalLayer* layer = Layer();
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(Device(), layer->device());
    EXPECT_TRUE(layer->isOpaque());
    EXPECT_FALSE(layer->presentsWithTransaction());
    EXPECT_TRUE(layer->drawsAsynchronously());
    EXPECT_EQ(80u, Surface()->systemWidth);
    for (MTLTexture* proxy : Surface()->drawableProxies)
    {
        ASSERT_NE(nullptr, proxy);
        EXPECT_EQ("DrawableProxy", proxy->label());
        EXPECT_EQ(MTLPurgeableStateEmpty, proxy->purgeableState());
        EXPECT_EQ(80u, proxy->width());
        EXPECT_EQ(120u, proxy->height());
    }
    // Binding the surfaces at the rebuild fetched a drawable; each frame starts on the proxy.
    StartFrameRenderingMTL(Surface());
    EXPECT_EQ(Surface()->drawableProxies[0], Surface()->drawableTexture);
    EXPECT_EQ(80.0, layer->drawableSize().width);
    EXPECT_EQ(120.0, layer->drawableSize().height);
}

TEST_F(MetalSurface, ARefusedSampleCountGivesFourSamplesToEveryMultisampledTexture)
{
    Device()->setSupportedSampleCounts({1, 2, 4});
    Rebuild(3, -1, -1);
    KestuDisplaySurfaceMTL* surface = Surface();
    ASSERT_NE(nullptr, surface->targetMSAATexture);
    EXPECT_EQ(4u, surface->targetMSAATexture->sampleCount());
    EXPECT_EQ(MTLTextureType2DMultisample, surface->targetMSAATexture->textureType());
    EXPECT_EQ("targetAAColorRT", surface->targetMSAATexture->label());
    ASSERT_NE(nullptr, surface->depthTexture);
    EXPECT_EQ(4u, surface->depthTexture->sampleCount());
    EXPECT_EQ(4u, surface->stencilTexture->sampleCount());
    EXPECT_EQ(4, surface->renderColorBuffer->samples);

    // A count the device takes is used as asked.
    Rebuild(2, -1, -1);
    EXPECT_EQ(2u, Surface()->targetMSAATexture->sampleCount());
}

TEST_F(MetalSurface, WithoutTargetOrMultisamplingTheColourSurfaceIsTheProxyUntilFirstUse)
{
    KestuDisplaySurfaceMTL* surface = Surface();
    EXPECT_EQ(nullptr, surface->targetColorTexture);
    EXPECT_EQ(nullptr, surface->targetMSAATexture);
    StartFrameRenderingMTL(surface);
    EXPECT_EQ(surface->drawableProxies[0], AsMetal(surface->renderColorBuffer)->texture);
    const uint64_t handedOut = Layer()->drawablesHandedOut();

    // Binding the surface is not a use; the first clear is.
    GfxDevice& device = *GetGfxDevice();
    device.SetRenderTargets(surface->renderColorBuffer, surface->renderDepthBuffer);
    EXPECT_EQ(nullptr, surface->drawable);
    const float black[4] = {0, 0, 0, 1};
    device.Clear(kGfxClearColor, black, 1.0f, 0);
    ASSERT_NE(nullptr, surface->drawable);
    EXPECT_EQ(surface->drawable->texture(), AsMetal(surface->renderColorBuffer)->texture);
    EXPECT_EQ(surface->drawable->texture(), surface->drawableTexture);
    // One drawable per frame, however often it is asked for.
    kits::Ref<MTLTexture> first(AcquireDrawableTextureMTL(surface));
    EXPECT_EQ(first.get(), AcquireDrawableTextureMTL(surface));
    EXPECT_EQ(handedOut + 1, Layer()->drawablesHandedOut());
    EXPECT_EQ(nullptr, AcquireDrawableTextureMTL(nullptr));

    EndFrameRenderingMTL(surface);
    StartFrameRenderingMTL(surface);
    EXPECT_EQ(surface->drawableProxies[0], surface->drawableTexture);
    EXPECT_NE(first.get(), AcquireDrawableTextureMTL(surface));
}

TEST_F(MetalSurface, AFramePresentsTheClearedDrawable)
{
    kits::Ref<kits::objc::Object> frameBuffer(static_cast<kits::objc::Object*>(GetMetalCurrentCommandBuffer()));
    ASSERT_TRUE(frameBuffer);
    PresentClearedFrame(0.0f, 0.5f, 1.0f);
    CAMetalLayer* layer = Layer();
    EXPECT_EQ(1u, layer->presentCount());
    ASSERT_NE(nullptr, layer->lastPresentedTexture());
    EXPECT_EQ(0x0080FFFFu, layer->lastPresentedTexture()->pixelRGBA(0, 0));
    EXPECT_EQ(0x0080FFFFu, layer->lastPresentedTexture()->pixelRGBA(79, 119));
    // The frame is over: its command buffer committed, no drawable, and the next frame has a
    // command buffer of its own and starts on the proxy.
    EXPECT_GE(kits::Cast<MTLCommandBuffer>(frameBuffer)->status(), MTLCommandBufferStatusScheduled);
    EXPECT_NE(nullptr, GetMetalCurrentCommandBuffer());
    EXPECT_NE(frameBuffer.get(), GetMetalCurrentCommandBuffer());
    EXPECT_EQ(nullptr, Surface()->drawable);
    EXPECT_EQ(Surface()->drawableProxies[0], AsMetal(Surface()->renderColorBuffer)->texture);
    PresentClearedFrame(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(2u, layer->presentCount());
    EXPECT_EQ(0xFF0000FFu, layer->lastPresentedTexture()->pixelRGBA(40, 60));
}

TEST_F(MetalSurface, MultisamplingWithoutTargetResolvesIntoTheDrawable)
{
    Rebuild(4, -1, -1);
    EXPECT_EQ(nullptr, Surface()->targetColorTexture);
    PresentClearedFrame(1.0f, 1.0f, 0.0f);
    ASSERT_EQ(1u, Layer()->presentCount());
    EXPECT_EQ(0xFFFF00FFu, Layer()->lastPresentedTexture()->pixelRGBA(10, 10));
    // The multisampled texture stays the surface's own; the drawable was its resolve texture.
    EXPECT_EQ(Surface()->targetMSAATexture, AsMetal(Surface()->renderColorBuffer)->texture);
}

TEST_F(MetalSurface, ATargetAtAnotherSizeIsCopiedOntoTheDrawable)
{
    Rebuild(1, 40, 60);
    ASSERT_NE(nullptr, Surface()->targetColorTexture);
    EXPECT_EQ("targetColorRT", Surface()->targetColorTexture->label());
    EXPECT_EQ(40u, Surface()->targetColorTexture->width());
    PresentClearedFrame(0.0f, 1.0f, 0.0f);
    ASSERT_EQ(1u, Layer()->presentCount());
    MTLTexture* shown = Layer()->lastPresentedTexture();
    EXPECT_EQ(80u, shown->width());
    EXPECT_EQ(0x00FF00FFu, shown->pixelRGBA(0, 0));
    EXPECT_EQ(0x00FF00FFu, shown->pixelRGBA(79, 119));
}

TEST_F(MetalSurface, TheDeviceFillsTheCapabilities)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(16384u, caps.maxTextureSize);
    EXPECT_EQ(8u, caps.maxColorRenderTargets);
    EXPECT_EQ(1, caps.activeTier);
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA8_SRGB, kFormatUsageRender, 0));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA_ASTC4X4_UNorm, kFormatUsageSample, 0));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA32_SFloat, kFormatUsageBlend, 0));
    EXPECT_TRUE(caps.hasLegacyDeferred);
    EXPECT_FALSE(caps.hasDeferredShading) << "the Metal family flag is not set";
    EXPECT_TRUE(CheckGpuRequirements(caps).empty());
}

TEST_F(MetalSurface, DepthIsMemorylessOnlyWhenAskedAndStencilNever)
{
    ASSERT_TRUE(GetGraphicsCaps().hasMemorylessRenderTargets);
    Rebuild(1, -1, -1, 0, 1);
    ASSERT_NE(nullptr, Surface()->depthTexture);
    EXPECT_EQ(MTLStorageModeMemoryless, Surface()->depthTexture->storageMode());
    EXPECT_EQ(MTLPixelFormatDepth32Float, Surface()->depthTexture->pixelFormat());
    EXPECT_NE(MTLStorageModeMemoryless, Surface()->stencilTexture->storageMode());
    EXPECT_EQ(MTLPixelFormatStencil8, Surface()->stencilTexture->pixelFormat());
    EXPECT_NE(0u, Surface()->renderDepthBuffer->flags & RenderSurfaceBase::kMemoryless);
    Rebuild(1, -1, -1, 0, 0);
    EXPECT_EQ(MTLStorageModePrivate, Surface()->depthTexture->storageMode());
    EXPECT_EQ(0u, Surface()->renderDepthBuffer->flags & RenderSurfaceBase::kMemoryless);
}

TEST_F(MetalSurface, NoDrawableMeansNothingPresentedThatFrame)
{
    Layer()->setWithholdsDrawables(true);
    StartFrameRenderingMTL(Surface());
    PresentClearedFrame(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(0u, Layer()->presentCount());
    Layer()->setWithholdsDrawables(false);
    PresentClearedFrame(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(1u, Layer()->presentCount());
}

TEST_F(MetalSurface, ASecondaryCommitWhileTheEngineHoldsACommandBufferAsserts)
{
    shelltest::RecordingAssertionHandler assertions;
    KestuDisplaySurfaceMTL* surface = Surface();
    GetGfxDevice()->BeginFrame();
    ASSERT_NE(nullptr, GetMetalCurrentCommandBuffer());
    ASSERT_NE(nullptr, AcquireDrawableTextureMTL(surface));
    PresentSecondaryMTL(surface);
    ASSERT_NE(nullptr, surface->presentCommandBuffer);
    EndFrameRenderingMTL(surface);
    ASSERT_EQ(1u, assertions.failures.size());
    EXPECT_EQ("Classes/Kestu/MetalHelper:380 KestuCurrentMTLCommandBuffer() == nil", assertions.failures[0]);
    // The commit still went ahead and the drawable was presented on the drawable queue.
    EXPECT_EQ(nullptr, surface->presentCommandBuffer);
    EXPECT_EQ(1u, Layer()->presentCount());
    EXPECT_EQ(1u, surface->drawableCommandQueue->committedBuffers());
}

TEST_F(MetalSurface, ASecondaryDisplayPresentsOnItsOwnCommandBufferAfterTheEnginesFrame)
{
    shelltest::RecordingAssertionHandler assertions;
    kits::Ref<UIScreen> external = UIScreen::screenWithSize(CGSizeMake(64, 36), 1);
    kits::uikit::ConnectScreen(external.get());
    int32_t width = 0, height = 0;
    KestuDisplayManager_DisplaySystemResolution(external.get(), &width, &height);
    EXPECT_EQ(64, width);
    DisplayConnection* connection = DisplayManager::Instance()->display(external.get());
    ASSERT_NE(nullptr, connection->surface());
    KestuDisplaySurfaceMTL* secondary = connection->surfaceMTL();
    CAMetalLayer* secondaryLayer = kits::Cast<CAMetalLayer>(kits::Ref<kits::objc::Object>(connection->view()->layer()));
    ASSERT_NE(nullptr, secondaryLayer);
    EXPECT_EQ(secondaryLayer, secondary->layer);

    // The engine draws into both displays in one frame.
    GfxDevice& device = *GetGfxDevice();
    device.BeginFrame();
    const float blue[4] = {0, 0, 1, 1};
    device.SetRenderTargets(secondary->renderColorBuffer, secondary->renderDepthBuffer);
    device.Clear(kGfxClearColor, blue, 1.0f, 0);
    device.SetRenderTargets(device.GetBackBufferColorSurface(), device.GetBackBufferDepthSurface());
    const float red[4] = {1, 0, 0, 1};
    device.Clear(kGfxClearColor, red, 1.0f, 0);
    device.EndFrame();
    device.PresentFrameForwarded(-1);

    EXPECT_TRUE(assertions.failures.empty());
    EXPECT_EQ(1u, Layer()->presentCount());
    EXPECT_EQ(0xFF0000FFu, Layer()->lastPresentedTexture()->pixelRGBA(0, 0));
    ASSERT_EQ(1u, secondaryLayer->presentCount());
    EXPECT_EQ(0x0000FFFFu, secondaryLayer->lastPresentedTexture()->pixelRGBA(63, 35));
    EXPECT_EQ(1u, secondary->drawableCommandQueue->committedBuffers());
    EXPECT_EQ(nullptr, secondary->presentCommandBuffer);
    kits::uikit::DisconnectScreen(external.get());
}

TEST_F(MetalSurface, TheDeviceRecordsTheDescriptorClassesOfTheMetalBundle)
{
    EXPECT_EQ(static_cast<void*>(MTLHeapDescriptor::staticClass()), GetMetalDescriptorClass("MTLHeapDescriptor"));
    EXPECT_EQ(static_cast<void*>(MTLRenderPassDescriptor::staticClass()), GetMetalDescriptorClass(kMetalRenderPassDescriptor));
    EXPECT_EQ(static_cast<void*>(MTLRenderPassDepthAttachmentDescriptor::staticClass()), GetMetalDescriptorClass(kMetalRenderPassDepthAttachmentDescriptor));
    // A class the bundle does not have stays null, as on a system without it.
    EXPECT_EQ(nullptr, GetMetalDescriptorClass(kMetalAttributeDescriptor));
    EXPECT_EQ(nullptr, GetMetalDescriptorClass(kMetalDescriptorClassCount));
    EXPECT_EQ(static_cast<void*>(MTLTextureDescriptor::staticClass()), GetMTLTextureDescriptorClass());
    EXPECT_EQ(kGfxRendererMetal, GetGfxDevice()->GetRenderer());
    EXPECT_TRUE(GetGLESCapabilities().msaaSupported);
    EXPECT_EQ(1, m_Main->surface()->graphicsReady);
}

// A heap descriptor class of a newer system, which has both properties.
class MetalTestNewerHeapDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MetalTestNewerHeapDescriptor, NSObject)
};
KITS_OBJC_IMPLEMENT_CLASS(MetalTestNewerHeapDescriptor, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "storageMode", std::function<uint64_t(kits::objc::Object*)>([](kits::objc::Object*) -> uint64_t { return 2; }));
    kits::objc::class_addMethod(cls, "size", std::function<uint64_t(kits::objc::Object*)>([](kits::objc::Object*) -> uint64_t { return 64; }));
})

TEST(MTLHeapDescriptorPatch, SettersAreAddedOnlyWhereThePropertiesAreMissingAndDoNothing)
{
    kits::objc::Class* old = MTLHeapDescriptor::staticClass();
    PatchMTLHeapDescriptorClass(old);
    PatchMTLHeapDescriptorClass(old); // a second patch changes nothing
    EXPECT_TRUE(old->instancesRespondToSelector("setStorageMode:"));
    EXPECT_TRUE(old->instancesRespondToSelector("setSize:"));
    kits::Ref<MTLHeapDescriptor> descriptor = kits::New<MTLHeapDescriptor>();
    kits::objc::objc_msgSend<void, uint64_t>(descriptor.get(), "setStorageMode:", 2);
    kits::objc::objc_msgSend<void, uint64_t>(descriptor.get(), "setSize:", 1 << 20);
    EXPECT_FALSE(descriptor->respondsToSelector("storageMode"));

    kits::objc::Class* newer = MetalTestNewerHeapDescriptor::staticClass();
    PatchMTLHeapDescriptorClass(newer);
    EXPECT_FALSE(newer->instancesRespondToSelector("setStorageMode:"));
    EXPECT_FALSE(newer->instancesRespondToSelector("setSize:"));
    PatchMTLHeapDescriptorClass(nullptr);
}

class RenderingAPISelection : public testing::Test
{
protected:
    void TearDown() override
    {
        ResetRenderingAPI();
        KestuRenderingView::InitializeForAPI(0);
        kits::sim::Reset();
    }
};

TEST_F(RenderingAPISelection, WithoutMetalTheBundleIsLoadedThenUnloadedAndES3IsChosen)
{
    const int32_t buildList[] = {16, 11, 8};
    int32_t list[3] = {};
    ASSERT_EQ(3, MapRenderingAPIs(buildList, 3, 3, list));
    EXPECT_EQ(apiOpenGLES3, SelectRenderingAPIFrom(list, 3));
    kits::Ref<NSBundle> metal = NSBundle::bundleWithPath("/System/Library/Frameworks/Metal.framework");
    ASSERT_TRUE(metal);
    EXPECT_EQ((std::vector<std::string>{"load", "unload"}), metal->loadEvents());
    EXPECT_EQ(nullptr, GetMetalDevice());
    EXPECT_EQ(apiOpenGLES3, GetSelectedRenderingAPI());
}

TEST_F(RenderingAPISelection, WithSoftMetalMetalIsChosenAndTheViewGetsAMetalLayer)
{
    kits::sim::GetConfig().softMetal = true;
    const int32_t buildList[] = {16, 11, 8};
    int32_t list[3] = {};
    ASSERT_EQ(3, MapRenderingAPIs(buildList, 3, 3, list));
    EXPECT_EQ(apiMetal, SelectRenderingAPIFrom(list, 3));
    kits::Ref<NSBundle> metal = NSBundle::bundleWithPath("/System/Library/Frameworks/Metal.framework");
    EXPECT_EQ((std::vector<std::string>{"load"}), metal->loadEvents());
    EXPECT_EQ(GetMetalBundle(), static_cast<void*>(metal.get()));
    EXPECT_NE(nullptr, GetMetalDevice());
    KestuRenderingView::InitializeForAPI(apiMetal);
    kits::Ref<KestuRenderingView> view = kits::New<KestuRenderingView>(CGRectMake(0, 0, 10, 10));
    EXPECT_NE(nullptr, kits::Cast<CAMetalLayer>(kits::Ref<kits::objc::Object>(view->layer())));
}
}
