// The displays' rendering surfaces on a real OpenGL ES context (Mesa, surfaceless EGL): what a
// rebuild builds, what reaches the layer at present, secondary screens and the main view.
#include <gtest/gtest.h>
#include <cstring>
#include <GLES3/gl3.h>
#include <string>
#include <vector>
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/GlesHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/KestuView.h"
#include "Kits/Foundation/NSAssertionHandler.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/DisplayRenderSurfaces.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/PlayerRender.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
constexpr uint32_t kEngineClearColor = 0x0080FFFFu; // RGBA 0, 128, 255, 255

class GLESDisplayTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { shelltest::RegisterDisplayBlitTypes(); }
    void SetUpWithAPI(int32_t api)
    {
        if (!kits::opengles::IsAvailable())
        {
            if (kits::opengles::IsRequired())
                FAIL() << "no OpenGL ES through EGL here (KESTU_REQUIRE_GLES=1)";
            GTEST_SKIP() << "no OpenGL ES through EGL here";
        }
        kits::sim::Config& config = kits::sim::GetConfig();
        config.screenWidth = 160;
        config.screenHeight = 240;
        config.screenScale = 2;
        config.screenNativeScale = 2;
        config.captureEveryFrames = 1;
        UIScreen::mainScreen()->applyConfiguration();
        GetIPhoneScreenState() = IPhoneScreenState();
        GetQualitySettings().GetCurrent().antiAliasing = 0;
        GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
        ASSERT_EQ(api, SelectRenderingAPIFrom(&api, 1));
        DisplayManager::Instance();
        m_View = AppControllerCreateMainView();
        ASSERT_NE(nullptr, InitializeGfxDevice());
        m_Main = DisplayManager::Instance()->mainDisplay();
        ASSERT_NE(nullptr, m_Main->surface());
    }
    void SetUp() override { SetUpWithAPI(apiOpenGLES3); }
    void TearDown() override { shelltest::TearDownDisplays(); }

    KestuDisplaySurfaceGLES* Surface() const { return m_Main->surfaceGLES(); }
    CAEAGLLayer* Layer() const { return static_cast<CAEAGLLayer*>(m_View->layer()); }

    static void PresentClearedFrame(float r, float g, float b) { shelltest::PresentClearedFrame(r, g, b); }

    void ExpectLayerColor(uint32_t color) const
    {
        const int32_t w = Layer()->renderbufferWidth(), h = Layer()->renderbufferHeight();
        EXPECT_EQ(color, Layer()->capturedPixel(0, 0));
        EXPECT_EQ(color, Layer()->capturedPixel(w / 2, h / 2));
        EXPECT_EQ(color, Layer()->capturedPixel(w - 1, h - 1));
    }

    // A main-display rebuild with the view's own request but the given overrides.
    void Rebuild(int32_t samples, int32_t renderWidth, int32_t renderHeight, int32_t depthDisabled = 0, int32_t srgb = 0)
    {
        const RenderingSurfaceParams params = {samples, renderWidth, renderHeight, srgb, 0, 0, 0, depthDisabled, 0};
        m_Main->recreateSurface(params);
        KestuSetBackBufferSurfaces(Surface()->renderColorBuffer, Surface()->renderDepthBuffer);
    }

    KestuView* m_View = nullptr;
    DisplayConnection* m_Main = nullptr;
};

std::string BuildCounts()
{
    const GLESSurfaceBuildCounts& c = GetGLESSurfaceBuildCounts();
    return std::to_string(c.system) + " " + std::to_string(c.target) + " " + std::to_string(c.depth) + " " + std::to_string(c.engineSurfaces);
}
}

TEST_F(GLESDisplayTest, SystemSizeRendersStraightIntoTheLayerAndPresentsTheClearColour)
{
    const KestuDisplaySurfaceGLES* surface = Surface();
    EXPECT_EQ(320u, surface->systemWidth);
    EXPECT_EQ(480u, surface->systemHeight);
    EXPECT_EQ(320u, surface->renderWidth);
    EXPECT_EQ(0u, surface->targetFramebuffer);
    EXPECT_EQ(0u, surface->msaaFramebuffer);
    EXPECT_EQ(nullptr, surface->systemColorBuffer);
    EXPECT_NE(0u, surface->depthRenderbuffer);
    EXPECT_EQ(surface->renderColorBuffer, GetGfxDevice()->GetBackBufferColorSurface());
    EXPECT_EQ(320, GetScreenManager().GetWidth());

    const uint64_t presents = Layer()->presentCount();
    PresentClearedFrame(0.0f, 128.0f / 255.0f, 1.0f);
    EXPECT_EQ(presents + 1, Layer()->presentCount());
    EXPECT_EQ(320, Layer()->renderbufferWidth());
    ExpectLayerColor(kEngineClearColor);
}

// Leaving a render texture for the back buffer through RenderTexture, the engine's clear is what
// the shell presents.
TEST_F(GLESDisplayTest, TheBackBufferMadeActiveAfterARenderTexturePresentsItsClear)
{
    GfxDevice& device = *GetGfxDevice();
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    texture->Reset();
    texture->SetWidth(16);
    texture->SetHeight(16);
    device.BeginFrame();
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    const float red[4] = {1, 0, 0, 1};
    GraphicsHelper::Clear(kGfxClearAll, red, 1.0f, 0);

    RenderTexture::SetBackBufferActive();
    EXPECT_EQ(Surface()->renderColorBuffer, device.GetActiveRenderColorSurface());
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    device.EndFrame();
    const uint64_t presents = Layer()->presentCount();
    device.PresentFrameForwarded(-1);
    EXPECT_EQ(presents + 1, Layer()->presentCount());
    ExpectLayerColor(0x336699FFu); // 0.2, 0.4, 0.6 in 8-bit unorm: 51, 102, 153
    DestroySingleObject(texture);
}

TEST_F(GLESDisplayTest, TheEngineFramePresentsEveryDisplay)
{
    // The frame's render step binds the display's back buffer and presents through the shell.
    const uint64_t presents = Layer()->presentCount();
    PlayerRender(true);
    EXPECT_EQ(presents + 1, Layer()->presentCount());
    EXPECT_EQ(Surface()->renderColorBuffer, GetGfxDevice()->GetActiveRenderColorSurface());

    // A rebuild while the engine runs repaints with presenting held back.
    GetAppController().engineStarted = true;
    m_View->recreateRenderingSurface();
    EXPECT_EQ(presents + 1, Layer()->presentCount());
    EXPECT_FALSE(GetAppController().presentSuppressed);
}

TEST_F(GLESDisplayTest, MultisamplingResolvesIntoTheSystemOrTheTargetBuffer)
{
    struct Case { int32_t renderWidth, renderHeight; bool target; };
    for (const Case& c : {Case{-1, -1, false}, Case{160, 240, true}})
    {
        SCOPED_TRACE(c.renderWidth);
        Rebuild(4, c.renderWidth, c.renderHeight);
        const KestuDisplaySurfaceGLES* surface = Surface();
        EXPECT_EQ(4, surface->sampleCount);
        EXPECT_NE(0u, surface->msaaFramebuffer);
        EXPECT_EQ(c.target, surface->targetFramebuffer != 0);
        EXPECT_EQ(c.target, surface->resolvedColorBuffer != nullptr);
        EXPECT_NE(nullptr, surface->systemColorBuffer);
        PresentClearedFrame(0.0f, 128.0f / 255.0f, 1.0f);
        // The shown buffer keeps the system size whatever the render size.
        EXPECT_EQ(320, Layer()->renderbufferWidth());
        ExpectLayerColor(kEngineClearColor);
    }
}

TEST_F(GLESDisplayTest, LowerRenderSizeIsCopiedOntoTheWholeSystemBuffer)
{
    Rebuild(1, 100, 150);
    const KestuDisplaySurfaceGLES* surface = Surface();
    EXPECT_NE(0u, surface->targetTexture);
    EXPECT_EQ(nullptr, surface->resolvedColorBuffer);
    EXPECT_EQ(100, surface->renderColorBuffer->width);
    PresentClearedFrame(1.0f, 0.0f, 0.0f);
    ExpectLayerColor(0xFF0000FFu);
    LowerResBlitTexture* blit = GetLowerResBlitTexture();
    EXPECT_EQ(100, blit->GetDataWidth());
    EXPECT_EQ(150, blit->GetDataHeight());
    EXPECT_FLOAT_EQ(1.0f / 150.0f, blit->GetTexelSizeY());
    // Metal's texture rows run the other way.
    SetDisplayBlitSource(blit, apiMetal, 0, 100, 150);
    EXPECT_FLOAT_EQ(-1.0f / 150.0f, blit->GetTexelSizeY());
}

TEST_F(GLESDisplayTest, DepthDisabledLeavesAPlaceholderDepthSurface)
{
    Rebuild(1, -1, -1, 1);
    const KestuDisplaySurfaceGLES* surface = Surface();
    EXPECT_EQ(0u, surface->depthRenderbuffer);
    ASSERT_NE(nullptr, surface->renderDepthBuffer);
    EXPECT_EQ(0u, surface->renderDepthBuffer->textureID);
    EXPECT_EQ(0u, static_cast<const RenderSurfaceGLES*>(surface->renderDepthBuffer)->renderbuffer);
    PresentClearedFrame(0.0f, 1.0f, 0.0f);
    ExpectLayerColor(0x00FF00FFu);
}

TEST_F(GLESDisplayTest, RebuildsOnlyWhatTheChangeNeeds)
{
    struct Case { const char* what; int32_t samples, renderWidth, renderHeight, depthDisabled, srgb; const char* counts; };
    // Counts: system, target, depth, engine surfaces built by that step.
    const Case cases[] = {
        {"same parameters", 1, -1, -1, 0, 0, "0 0 0 0"},
        // Linear-space frames get an sRGB target under OpenGL ES 3.
        {"sRGB alone", 1, -1, -1, 0, 1, "0 1 1 1"},
        {"depth toggled", 1, -1, -1, 1, 1, "0 0 1 1"},
        {"depth back", 1, -1, -1, 0, 1, "0 0 1 1"},
        {"render size", 1, 200, 300, 0, 1, "0 1 1 1"},
        {"render size follows the system again", 1, -1, -1, 0, 1, "0 1 1 1"},
        {"samples", 2, -1, -1, 0, 1, "0 1 1 1"},
    };
    Rebuild(1, -1, -1);
    for (const Case& c : cases)
    {
        GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
        Rebuild(c.samples, c.renderWidth, c.renderHeight, c.depthDisabled, c.srgb);
        EXPECT_EQ(c.counts, BuildCounts()) << c.what;
    }
    // A present without a pending request rebuilds nothing.
    GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
    m_Main->present();
    EXPECT_EQ("0 0 0 0", BuildCounts());

    // The layer grows: with render size -1 that is a render-size change too.
    m_View->setFrame(CGRectMake(0, 0, 200, 240));
    GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
    Rebuild(2, -1, -1, 0, 1);
    EXPECT_EQ("1 1 1 1", BuildCounts());
    EXPECT_EQ(400u, Surface()->renderWidth);

    // Without multisampling support the count is stored as 0 and never counts as a change.
    GetGLESCapabilities().msaaSupported = false;
    GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
    Rebuild(4, -1, -1, 0, 1);
    EXPECT_EQ(0, Surface()->sampleCount);
    EXPECT_EQ("0 0 0 0", BuildCounts());
    GetGLESCapabilities().msaaSupported = true;
}

TEST_F(GLESDisplayTest, SourceTextureIdOutOfRangeSkipsTheCopy)
{
    Rebuild(1, 100, 150);
    PresentClearedFrame(1.0f, 0.0f, 0.0f);
    ExpectLayerColor(0xFF0000FFu);

    RenderSurfaceBase bogus;
    bogus.textureID = 0x100000;
    bogus.width = 100;
    bogus.height = 150;
    LogCollector log;
    BlitSurfaceToDisplay(&bogus, Surface()->systemColorBuffer, Surface()->systemDepthBuffer);
    const std::vector<std::string> messages = log.Messages();
    ASSERT_EQ(1u, messages.size());
    EXPECT_EQ("Resource ID out of range in GetResource: 1048576 (max is 1048575)", messages[0]);
    // Nothing was drawn or cleared: the system buffer still shows the last frame.
    m_Main->present();
    ExpectLayerColor(0xFF0000FFu);
}

TEST_F(GLESDisplayTest, TheDeviceCallsThroughTheTableOnTheMainDisplaysContext)
{
    // The device's master set-up made the main display's surface context current and its call
    // layer's table answers on it.
    ASSERT_NE(nullptr, gGL);
    EXPECT_EQ(Surface()->context, EAGLContext::currentContext());
    EXPECT_EQ(Surface()->context, ContextGLES::GetStored());
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Surface()->context), gGL->GetCurrentContext());
    EXPECT_EQ(GetGraphicsCaps().rendererString.c_str(), std::string(reinterpret_cast<const char*>(glGetString(GL_RENDERER))));
    const char* first = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_TRUE(gGL->QueryExtension(first, 2));
}

TEST_F(GLESDisplayTest, SecondaryScreenGetsViewAndSurfaceWhenFirstAskedForItsSize)
{
    EXPECT_EQ(1u, DisplayManager::Instance()->displayCount());
    kits::Ref<UIScreen> external = UIScreen::screenWithSize(CGSizeMake(640, 360), 1);
    kits::uikit::ConnectScreen(external.get());
    DisplayConnection* connection = DisplayManager::Instance()->display(external.get());
    ASSERT_NE(nullptr, connection);
    EXPECT_EQ(2u, DisplayManager::Instance()->displayCount());
    EXPECT_EQ(nullptr, connection->view());
    EXPECT_EQ(nullptr, connection->surface());
    EXPECT_EQ(2, GetDisplayCount());

    int32_t width = 0, height = 0;
    KestuDisplayManager_DisplaySystemResolution(external.get(), &width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    width = height = 0;
    KestuDisplayManager_DisplayRenderingResolution(external.get(), &width, &height);
    EXPECT_EQ(640, width);
    EXPECT_EQ(360, height);
    ASSERT_NE(nullptr, connection->surface());
    EXPECT_NE(nullptr, connection->view());
    // The main display's context is current again for the engine.
    EXPECT_EQ(Surface()->context, EAGLContext::currentContext());
    EXPECT_EQ(Surface()->context, GetCurrentGLESContextHandle());

    // Both displays present; the engine still draws into the main one.
    PresentClearedFrame(0.0f, 128.0f / 255.0f, 1.0f);
    ExpectLayerColor(kEngineClearColor);

    kits::uikit::DisconnectScreen(external.get());
    EXPECT_EQ(nullptr, DisplayManager::Instance()->display(external.get()));
    EXPECT_EQ(1u, DisplayManager::Instance()->displayCount());
    EXPECT_EQ(nullptr, GetDisplayDeviceInfo(1));
    PresentClearedFrame(1.0f, 0.0f, 0.0f);
    ExpectLayerColor(0xFF0000FFu);
}

TEST_F(GLESDisplayTest, ViewLayoutMarksARebuildOnlyWhenTheBoundsChange)
{
    m_View->layoutSubviews();
    EXPECT_FALSE(m_View->shouldRecreateView());
    EXPECT_EQ(320, GetIPhoneScreenState().systemWidth);

    m_View->setFrame(CGRectMake(0, 0, 240, 160));
    m_View->layoutSubviews();
    EXPECT_TRUE(m_View->shouldRecreateView());
    // Wider than high: the content orientation turns landscape.
    EXPECT_GE(m_View->contentOrientation(), 3);
    GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
    m_View->recreateRenderingSurfaceIfNeeded();
    EXPECT_FALSE(m_View->shouldRecreateView());
    EXPECT_EQ(480u, Surface()->systemWidth);
    EXPECT_EQ(1u, GetGLESSurfaceBuildCounts().system);
    // Nothing changed since: the next tick's check builds nothing.
    GetGLESSurfaceBuildCounts() = GLESSurfaceBuildCounts();
    m_View->recreateRenderingSurfaceIfNeeded();
    EXPECT_EQ("0 0 0 0", BuildCounts());

    // Before graphics are ready a rebuild only clears the mark.
    GetAppController().graphicsReady = false;
    m_View->setFrame(CGRectMake(0, 0, 160, 240));
    m_View->layoutSubviews();
    m_View->recreateRenderingSurface();
    EXPECT_FALSE(m_View->shouldRecreateView());
    EXPECT_EQ("0 0 0 0", BuildCounts());
}

TEST_F(GLESDisplayTest, WrongTypedSurfaceGetterAsserts)
{
    struct RecordingHandler : NSAssertionHandler
    {
        std::vector<std::string> failures;
        void handleFailure(const char*, const void*, const char*, int, const std::string& description) override { failures.push_back(description); }
    } handler;
    NSAssertionHandler::setCurrentHandler(&handler);
    EXPECT_NE(nullptr, m_Main->surfaceGLES());
    m_Main->surfaceMTL();
    NSAssertionHandler::setCurrentHandler(nullptr);
    ASSERT_EQ(1u, handler.failures.size());
    EXPECT_EQ("_surface->api == apiMetal", handler.failures[0]);
}

TEST(RenderingViewSafeArea, InsetsBecomeAPixelRectangleFromTheBottomLeft)
{
    struct Case { UIEdgeInsets insets; double scale; float expected[4]; };
    const CGRect bounds = CGRectMake(0, 0, 375, 812);
    const Case cases[] = {
        {{0, 0, 0, 0}, 2.0, {0, 0, 750, 1624}},
        {{44, 0, 34, 0}, 3.0, {0, 102, 1125, 2202}},
        {{0, 44, 21, 44}, 2.0, {88, 42, 574, 1582}},
        {{20.4, 0.5, 10.2, 0}, 1.0, {0, 10, 374, 781}},
    };
    for (const Case& c : cases)
    {
        float area[4];
        ComputeSafeAreaPixels(bounds, c.insets, c.scale, area);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.expected[i], area[i]) << i;
    }
}

namespace
{
class GLESDisplayES2Test : public GLESDisplayTest
{
protected:
    void SetUp() override { SetUpWithAPI(apiOpenGLES2); }
};

struct ES2EntryPointCalls
{
    static inline int storage = 0;
    static inline int lastSamples = 0;
    static inline int resolve = 0;
    static inline int discard = 0;
};
}

TEST_F(GLESDisplayES2Test, WithoutTheAppleExtensionThereIsNoMultisampling)
{
    EXPECT_FALSE(GetGLESCapabilities().msaaSupported);
    Rebuild(4, -1, -1);
    EXPECT_EQ(0, Surface()->sampleCount);
    EXPECT_EQ(0u, Surface()->msaaFramebuffer);
    PresentClearedFrame(0.0f, 128.0f / 255.0f, 1.0f);
    ExpectLayerColor(kEngineClearColor);
}

TEST_F(GLESDisplayES2Test, AdvertisedAppleMultisamplingGoesThroughTheEntryPoints)
{
    ES2EntryPointCalls::storage = ES2EntryPointCalls::lastSamples = ES2EntryPointCalls::resolve = ES2EntryPointCalls::discard = 0;
    // On OpenGL ES 2 the table's multisample, resolve and invalidation slots hold the APPLE and
    // EXT forms where a device lists them.
    ApiGLES& api = *gGL;
    const auto savedStorage = api.glRenderbufferStorageMultisample;
    const auto savedResolve = api.glResolveMultisampleFramebufferAPPLE;
    const auto savedDiscard = api.glInvalidateFramebuffer;
    api.glRenderbufferStorageMultisample = [](GLenum target, GLsizei samples, GLenum format, GLsizei width, GLsizei height) {
        ++ES2EntryPointCalls::storage;
        ES2EntryPointCalls::lastSamples = samples;
        glRenderbufferStorage(target, format, width, height);
    };
    api.glResolveMultisampleFramebufferAPPLE = [] { ++ES2EntryPointCalls::resolve; };
    api.glInvalidateFramebuffer = [](GLenum, GLsizei, const GLenum*) { ++ES2EntryPointCalls::discard; };
    GetGLESCapabilities() = {true, true, true};

    Rebuild(4, -1, -1);
    EXPECT_NE(0u, Surface()->msaaFramebuffer);
    EXPECT_EQ(2, ES2EntryPointCalls::storage) << "colour and depth";
    EXPECT_EQ(4, ES2EntryPointCalls::lastSamples);
    PreparePresentGLES(Surface());
    EXPECT_EQ(1, ES2EntryPointCalls::resolve);
    EXPECT_GE(ES2EntryPointCalls::discard, 2);

    api.glRenderbufferStorageMultisample = savedStorage;
    api.glResolveMultisampleFramebufferAPPLE = savedResolve;
    api.glInvalidateFramebuffer = savedDiscard;
}

TEST_F(GLESDisplayTest, OpenGLES3IsTheRealDeviceDirectly)
{
    GfxDevice& device = *GetGfxDevice();
    EXPECT_EQ(kGfxRendererOpenGLES3x, device.GetRenderer());
    EXPECT_EQ(kGfxThreadingModeDirect, GetGfxThreadingMode());
    EXPECT_EQ(&device, GetRealGfxDevice());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_FALSE(device.IsThreadedClient());
    EXPECT_NE(nullptr, dynamic_cast<GfxDeviceGLES*>(&device));
}

// The device reads its capabilities from the driver of the real context.
TEST_F(GLESDisplayTest, CapabilitiesComeFromTheDriver)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(2, caps.gles.level);
    EXPECT_GE(caps.gles.majorVersion, 3);
    EXPECT_FALSE(caps.rendererString.empty());
    EXPECT_EQ(0, std::strncmp(caps.versionString.c_str(), "OpenGL ES", 9)) << caps.versionString.c_str();
    EXPECT_GE(caps.maxTextureSize, 2048u);
    EXPECT_GE(caps.maxColorRenderTargets, 4u);
    EXPECT_TRUE(caps.usesMinusOneToOneClipDepth);
    // Geometry and tessellation shaders come with the extensions Mesa lists.
    EXPECT_EQ(46, GetShaderLevelFromRequirements(caps.shaderCaps));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA8_UNorm, kFormatUsageRender, 0));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatD24_UNorm_S8_UInt, kFormatUsageRender, 0));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA_DXT5_UNorm, kFormatUsageSample, 1)) << "through its fallback";
    EXPECT_TRUE(caps.hasLegacyDeferred) << "derived after creation";
    EXPECT_TRUE(CheckGpuRequirements(caps).empty());
    // Mesa at level 2: eight targets, geometry, cube-map arrays and tessellation by extension.
    EXPECT_EQ(0x33FFBu, caps.shaderCaps);
    EXPECT_TRUE(ShouldSkipGpuProgramType(5)) << "an OpenGL ES 2 program at level 2";
    EXPECT_FALSE(ShouldSkipGpuProgramType(4));
}

TEST_F(GLESDisplayTest, RenderSurfacesClearAndReadBackThroughGL)
{
    GfxDevice& device = *GetGfxDevice();
    RenderSurfaceBase* color = device.AllocRenderSurface(true);
    RenderSurfaceBase* depth = device.AllocRenderSurface(false);
    for (RenderSurfaceBase* surface : {color, depth})
    {
        surface->width = surface->scaledWidth = 8;
        surface->height = surface->scaledHeight = 8;
        surface->flags = 0;
    }
    // A colour surface with a texture ID is a texture (one without is a renderbuffer).
    color->textureID = CreateTextureID();
    ASSERT_TRUE(device.CreateColorRenderSurfacePlatform(color, kFormatRGBA8_UNorm));
    ASSERT_TRUE(device.CreateDepthRenderSurfacePlatform(depth, 24));
    device.SetRenderTargets(color, depth);
    EXPECT_EQ(color, device.GetActiveRenderColorSurface(0));
    EXPECT_EQ(8, device.GetActiveRenderTargetWidth());

    // A blend state without colour writes: the clear writes anyway through a bound copy with
    // the masks open, and binding the state again closes them.
    GfxBlendState noWrites;
    noWrites.renderTarget[0].renderTargetWriteMask = 0;
    DeviceBlendState* blend = device.CreateBlendState(noWrites);
    EXPECT_EQ(blend, device.CreateBlendState(noWrites)) << "one object per description";
    device.SetBlendState(blend);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    device.Clear(kGfxClearAll, red, 1.0f, 0);
    // With the scissor on, the clear covers its rectangle only.
    device.SetScissorRect(RectInt(2, 2, 4, 4));
    device.Clear(kGfxClearAll, green, 1.0f, 0);
    std::vector<uint8_t> pixels(8 * 8 * 4);
    ASSERT_TRUE(device.CaptureScreenshot(0, 0, 8, 8, pixels.data()));
    const auto pixel = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 8 + x) * 4, pixels.begin() + (y * 8 + x) * 4 + 4); };
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(0, 0));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(7, 7));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), pixel(2, 2));
    EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 255}), pixel(5, 5));
    EXPECT_EQ((std::vector<uint8_t>{255, 0, 0, 255}), pixel(6, 5));
    GLboolean mask[4] = {};
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_TRUE(mask[0]);
    device.SetBlendState(blend);
    glGetBooleanv(GL_COLOR_WRITEMASK, mask);
    EXPECT_FALSE(mask[0]);
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
    EXPECT_TRUE(device.IsScissorEnabled());
    device.DisableScissor();
    device.SetBlendState(device.CreateBlendState(GfxBlendState()));

    const TextureID colorTexture = color->textureID;
    const uint32_t name = GetGLTextureRecord(colorTexture)->name;
    EXPECT_TRUE(glIsTexture(name));
    SetBackBufferActive(device);
    device.DestroyRenderSurfacePlatform(color);
    device.DestroyRenderSurfacePlatform(depth);
    EXPECT_FALSE(glIsTexture(name));
    device.DeallocRenderSurface(color);
    device.DeallocRenderSurface(depth);
    FreeTextureID(colorTexture);
}

TEST_F(GLESDisplayTest, BuffersAndTexturesAreGLObjects)
{
    GfxDevice& device = *GetGfxDevice();
    GfxBufferDesc desc;
    desc.size = 8;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    const uint8_t whole[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    device.UpdateBuffer(buffer, whole, 0);
    uint8_t* write = static_cast<uint8_t*>(device.BeginBufferWrite(buffer, 6, 2));
    ASSERT_NE(nullptr, write);
    write[0] = 60;
    write[1] = 70;
    device.EndBufferWrite(buffer, 2);
    // Read through the call layer: updates bind the caps' generic target.
    const GLuint bufferName = GLuint(reinterpret_cast<uintptr_t>(device.GetNativeBufferPointer(buffer)));
    const uint8_t* read = static_cast<const uint8_t*>(gGL->MapBuffer(bufferName, kBufferArrayGLES, 0, 8, GL_MAP_READ_BIT));
    ASSERT_NE(nullptr, read);
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 60, 70}), std::vector<uint8_t>(read, read + 8));
    gGL->UnmapBuffer(bufferName, kBufferArrayGLES);
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(nullptr, device.BeginBufferWrite(buffer, 4, 5));
        EXPECT_EQ(std::vector<std::string>{"Illegal offset/size in BeginBufferWrite()"}, log.MessagesOf({LogTypeError}));
    }
    device.DeleteBuffer(buffer);

    const TextureID texture = device.CreateTextureID();
    const uint8_t pixels[2 * 2 * 4] = {};
    device.UploadTexture2D(texture, kTexDim2D, pixels, sizeof(pixels), 2, 2, kFormatRGBA8_UNorm, 1, 0, 0);
    const uint32_t name = GetGLTextureRecord(texture)->name;
    EXPECT_TRUE(glIsTexture(name));
    {
        // Data shorter than the image uploads nothing past it.
        LogCollector log(LogCollector::kQuietConsole);
        device.UploadTextureSubData2D(texture, pixels, 4, 0, 0, 0, 2, 2, kFormatRGBA8_UNorm, 0);
        EXPECT_EQ(1u, log.MessagesOf({LogTypeError}).size());
    }
    device.DeleteTexture(texture);
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(nullptr, TextureIdMap::GetResource(texture));
}

TEST_F(GLESDisplayTest, ADisplaySurfaceGivesItsTextureIDBackOnceAndLeavesTheShellsTexture)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 2, 2);
    GetRealGfxDevice()->InvalidateState();
    const DisplaySurfaceDescription description = {2, 2, 1, 1, 1};
    RenderSurfaceBase* surface = CreateRenderSurfaceFromGLTexture(nullptr, true, name, 0, GL_RGBA8, description);
    const TextureID texture = surface->textureID;
    ASSERT_NE(0u, texture);
    EXPECT_EQ(name, GetGLTextureRecord(texture)->name);
    const size_t waiting = GetFreeTextureIDCount();
    DestroyDisplayRenderSurface(surface);
    EXPECT_EQ(waiting + 1, GetFreeTextureIDCount());
    EXPECT_EQ(nullptr, TextureIdMap::GetResource(texture));
    EXPECT_TRUE(glIsTexture(name));
    glDeleteTextures(1, &name);
    GetRealGfxDevice()->InvalidateState();
}
