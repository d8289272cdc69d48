// Render surfaces of the OpenGL ES device on Mesa: their GL storage and its sharing between
// texture IDs, the load actions carried out at a target's first use, multisample resolves,
// grabs into textures and read-back into images of other formats. Expected pixels come from the
// clear colours: c x 255 rounded (0.2, 0.4, 0.6 give 51, 102, 153).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfacesGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/FloatToHalf.h"

using glestest::GLESCallRecorder;

namespace
{
constexpr int kSide = 4;
const float kClearColor[4] = {0.2f, 0.4f, 0.6f, 1.0f};

class RenderSurfacesGLES : public glestest::GLESDeviceTest
{
protected:
    void TearDown() override
    {
        if (HasDevice())
        {
            Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
            for (RenderSurfaceHandle& surface : m_Surfaces)
                Device().DestroyRenderSurface(surface);
            for (TextureID texture : m_Textures)
                Device().FreeTextureID(texture);
        }
        glestest::GLESDeviceTest::TearDown();
    }

    // A colour surface of the device (with a texture ID of its own unless textured is false: a
    // renderbuffer then), destroyed at the end of the test.
    RenderSurfaceBase* Color(GraphicsFormat format, int32_t samples = 1, bool textured = true, int32_t side = kSide)
    {
        const TextureID texture = textured ? Device().CreateTextureID() : TextureID();
        if (textured)
            m_Textures.push_back(texture);
        m_Surfaces.push_back(Device().CreateRenderColorSurface(texture, side, side, samples, 1, kTexDim2D, format, 0));
        return m_Surfaces.back().object;
    }
    RenderSurfaceBase* Depth(int32_t samples = 1)
    {
        m_Surfaces.push_back(Device().CreateRenderDepthSurface(TextureID(), kSide, kSide, samples, 1, kTexDim2D, kFormatD24_UNorm_S8_UInt, 0));
        return m_Surfaces.back().object;
    }

    void Target(RenderSurfaceBase* color, RenderSurfaceBase* depth = nullptr, RenderBufferLoadAction load = kRenderBufferLoadLoad)
    {
        RenderTargetSetup setup;
        setup.InitSingle(color, depth);
        setup.colorLoadAction[0] = load;
        setup.depthLoadAction = load;
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
    }

    void ClearTo(const float color[4]) { Device().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, color, 1.0f, 0); }

    // The active target's pixels read into an RGBA32 image: "r g b a" when every pixel agrees.
    std::string Pixels(int32_t side = kSide)
    {
        std::vector<uint8_t> rgba(size_t(side) * side * 4);
        ImageReference image(side, side, side * 4, kTexFormatRGBA32, rgba.data());
        if (!Device().ReadbackImage(&image, 0, 0, side, side, 0, 0))
            return "read failed";
        const std::string first = glestest::PixelText(rgba.data(), 1);
        for (int i = 1; i < side * side; ++i)
            if (glestest::PixelText(rgba.data() + i * 4, 1) != first)
                return glestest::PixelText(rgba.data(), side * side);
        return first;
    }

    static GLuint GLName(const RenderSurfaceBase* surface)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(surface->textureID);
        return record != nullptr ? record->name : 0;
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<TextureID> m_Textures;
};

glestest::ScriptedDriver RealDriver()
{
    glestest::ScriptedDriver driver;
    driver.forward = true;
    return driver;
}
}

TEST_F(RenderSurfacesGLES, ReadbackConvertsIntoTheImagesFormat)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* color = Color(kFormatRGBA8_UNorm);
    Target(color);
    ClearTo(kClearColor);
    struct Case { TextureFormat format; int32_t bytes; std::vector<uint8_t> pixel; const char* readType; };
    const Case cases[] = {
        // The same layout reads straight in; three components go through RGBA8 and a conversion.
        {kTexFormatRGBA32, 4, {51, 102, 153, 255}, "0x1401"},
        {kTexFormatRGB24, 3, {51, 102, 153}, "0x1401"},
        {kTexFormatR8, 1, {51}, "0x1401"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes(size_t(kSide) * kSide * c.bytes, 0xEE);
        ImageReference image(kSide, kSide, kSide * c.bytes, c.format, bytes.data());
        GLESCallRecorder recorder(*gGL, RealDriver());
        recorder.Wrap<&ApiGLES::glReadPixels>("glReadPixels");
        ASSERT_TRUE(Device().ReadbackImage(&image, 0, 0, kSide, kSide, 0, 0)) << c.format;
        ASSERT_EQ(1, recorder.Count("glReadPixels(")) << c.format;
        EXPECT_NE(std::string::npos, recorder.Calls()[size_t(recorder.Find("glReadPixels("))].find("0x1908, " + std::string(c.readType))) << c.format;
        for (int i = 0; i < kSide * kSide; ++i)
            ASSERT_EQ(c.pixel, std::vector<uint8_t>(bytes.begin() + i * c.bytes, bytes.begin() + (i + 1) * c.bytes)) << "format " << c.format << ", pixel " << i;
    }
    // A rectangle placed in a larger image lands at its place; the rest stays.
    std::vector<uint8_t> bytes(8 * 8 * 4, 0);
    ImageReference image(8, 8, 8 * 4, kTexFormatRGBA32, bytes.data());
    ASSERT_TRUE(Device().ReadbackImage(&image, 1, 1, 2, 2, 5, 6));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            const bool inside = x >= 5 && x < 7 && y >= 6;
            EXPECT_EQ(inside ? "51 102 153 255" : "0 0 0 0", glestest::PixelText(bytes.data() + (y * 8 + x) * 4, 1)) << x << ", " << y;
        }
}

TEST_F(RenderSurfacesGLES, HalfFloatTargetsReadStraightIntoFloatImages)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* color = Color(kFormatRGBA16_SFloat);
    ASSERT_TRUE(GLESSurfaceHasNativeObject(color));
    Target(color);
    const float half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    ClearTo(half);
    std::vector<float> pixels(kSide * kSide * 4, -1.0f);
    ImageReference image(kSide, kSide, kSide * 16, kTexFormatRGBAFloat, pixels.data());
    GLESCallRecorder recorder(*gGL, RealDriver());
    recorder.Wrap<&ApiGLES::glReadPixels>("glReadPixels");
    ASSERT_TRUE(Device().ReadbackImage(&image, 0, 0, kSide, kSide, 0, 0));
    EXPECT_EQ((std::vector<std::string>{"glReadPixels(0, 0, 4, 4, 0x1908, 0x1406, ptr)"}), recorder.Calls());
    for (float value : pixels)
        ASSERT_EQ(0.5f, value);
}

TEST_F(RenderSurfacesGLES, CaptureScreenshotReadsTheActiveTargetAsRGBA32)
{
    if (!HasDevice())
        return;
    Target(Color(kFormatRGBA8_UNorm));
    ClearTo(kClearColor);
    std::vector<uint8_t> screenshot(kSide * kSide * 4, 0);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, screenshot.data()));
    for (int i = 0; i < kSide * kSide; ++i)
        ASSERT_EQ("51 102 153 255", glestest::PixelText(screenshot.data() + i * 4, 1)) << i;
    EXPECT_FALSE(Device().CaptureScreenshot(0, 0, kSide, kSide, nullptr));
}

TEST_F(RenderSurfacesGLES, ReadbackRefusesRectanglesOutsideTheImage)
{
    if (!HasDevice())
        return;
    Target(Color(kFormatRGBA8_UNorm));
    ClearTo(kClearColor);
    struct Case { int32_t width, height, x, y; };
    const Case cases[] = {{4, 4, 0, 0}, {2, 2, 1, 0}, {2, 2, 0, 1}, {1, 1, -1, 0}, {0, 1, 0, 0}};
    for (const Case& c : cases)
    {
        // A 2 x 2 image at the start of a larger buffer: nothing may be written past it.
        std::vector<uint8_t> bytes(kSide * kSide * 4, 0xEE);
        ImageReference image(2, 2, 8, kTexFormatRGBA32, bytes.data());
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(Device().ReadbackImage(&image, 0, 0, c.width, c.height, c.x, c.y)) << c.width << "x" << c.height << " at " << c.x << ", " << c.y;
        EXPECT_EQ(std::vector<uint8_t>(kSide * kSide * 4, 0xEE), bytes);
        ASSERT_EQ(1u, log.Messages().size());
        EXPECT_NE(std::string::npos, log.Messages()[0].find("does not fit a 2x2 image"));
    }
}

TEST_F(RenderSurfacesGLES, DontCareContentsAreClearedAtTheFirstUseUnlessAWholeClearFollows)
{
    if (!HasDevice())
        return;
    // These caps clear don't-care contents (no invalidation here): opaque black.
    ASSERT_TRUE(GetGraphicsCaps().gles.useClearForLoadActions);
    RenderSurfaceBase* color = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* other = Color(kFormatRGBA8_UNorm);
    Target(color);
    ClearTo(kClearColor);
    Target(other);
    Target(color, nullptr, kRenderBufferLoadLoad);
    EXPECT_EQ("51 102 153 255", Pixels());
    Target(other);
    Target(color, nullptr, kRenderBufferLoadDontCare);
    EXPECT_EQ("0 0 0 255", Pixels());

    // A clear of the whole target replaces the implicit one: one glClear.
    Target(other);
    Target(color, nullptr, kRenderBufferLoadDontCare);
    GLESCallRecorder recorder(*gGL, RealDriver());
    recorder.Wrap<&ApiGLES::glClear>("glClear");
    const float red[4] = {1, 0, 0, 1};
    Device().Clear(kGfxClearColor, red, 1.0f, 0);
    EXPECT_EQ(1, recorder.Count("glClear("));
    EXPECT_EQ("255 0 0 255", Pixels());
}

TEST_F(RenderSurfacesGLES, MultisampledTargetsResolveForReadbackAndGrabs)
{
    if (!HasDevice())
        return;
    const int32_t maxSamples = GetGraphicsCaps().gles.maxSamples;
    ASSERT_GE(maxSamples, 4);
    ASSERT_TRUE(GetGraphicsCaps().hasMSAARenderTextures);
    // More samples than the caps offer are clamped.
    EXPECT_EQ(maxSamples, Color(kFormatRGBA8_UNorm, maxSamples * 4, false)->samples);

    RenderSurfaceBase* multisampled = Color(kFormatRGBA8_UNorm, 4, false);
    RenderSurfaceBase* depth = Depth(4);
    ASSERT_EQ(4, multisampled->samples);
    ASSERT_TRUE(SurfaceNeedsResolveGLES(multisampled, nullptr));
    Target(multisampled, depth);
    const float green[4] = {0, 1, 0, 1};
    ClearTo(green);
    // Read back through a temporary resolve target that goes afterwards.
    const size_t freeIDs = GetFreeTextureIDCount();
    EXPECT_EQ("0 255 0 255", Pixels());
    EXPECT_EQ(freeIDs + 1, GetFreeTextureIDCount());

    // A grab of the whole target into a texture of its format is the resolve itself.
    RenderSurfaceBase* whole = Color(kFormatRGBA8_UNorm);
    {
        GLESCallRecorder recorder(*gGL, RealDriver());
        recorder.Wrap<&ApiGLES::glBlitFramebuffer>("glBlitFramebuffer");
        recorder.Wrap<&ApiGLES::glCopyTexSubImage2D>("glCopyTexSubImage2D");
        Device().GrabIntoRenderTexture(RenderSurfaceHandle{whole}, RenderSurfaceHandle(), 0, 0, kSide, kSide);
        ASSERT_EQ(1, recorder.Count("glBlitFramebuffer("));
        EXPECT_EQ("glBlitFramebuffer(0, 0, 4, 4, 0, 0, 4, 4, 0x4000, 0x2600)", recorder.Calls()[size_t(recorder.Find("glBlitFramebuffer("))]);
        EXPECT_EQ(0, recorder.Count("glCopyTexSubImage2D("));
    }
    EXPECT_EQ(freeIDs + 1, GetFreeTextureIDCount());

    // A part goes through a temporary resolve and a copy of the rectangle: paint one quadrant
    // blue behind the device's back, grab it and the one beside it.
    gGL->Enable(kGLESScissorTest);
    glScissor(2, 2, 2, 2);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    Device().InvalidateState();
    RenderSurfaceBase* blueQuarter = Color(kFormatRGBA8_UNorm, 1, true, 2);
    RenderSurfaceBase* greenQuarter = Color(kFormatRGBA8_UNorm, 1, true, 2);
    Device().GrabIntoRenderTexture(RenderSurfaceHandle{blueQuarter}, RenderSurfaceHandle(), 2, 2, 2, 2);
    Device().GrabIntoRenderTexture(RenderSurfaceHandle{greenQuarter}, RenderSurfaceHandle(), 0, 2, 2, 2);

    Target(whole);
    EXPECT_EQ("0 255 0 255", Pixels());
    Target(blueQuarter);
    EXPECT_EQ("0 0 255 255", Pixels(2));
    Target(greenQuarter);
    EXPECT_EQ("0 255 0 255", Pixels(2));
}

TEST_F(RenderSurfacesGLES, TextureIDsSharingASurfaceKeepItsTextureUntilTheLastGoes)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* original = Color(kFormatRGBA8_UNorm);
    const GLuint name = GLName(original);
    ASSERT_NE(0u, name);
    const TextureID shared = Device().CreateTextureID();
    m_Textures.push_back(shared);
    RenderSurfaceHandle copy{Device().DuplicateRenderSurface(shared, original)};
    ASSERT_TRUE(copy.IsValid());
    EXPECT_EQ(name, GLName(copy.object));

    const TextureID originalID = original->textureID;
    Device().DestroyRenderSurface(m_Surfaces[0]);
    EXPECT_EQ(nullptr, GetGLTextureRecord(originalID));
    EXPECT_EQ(name, GLName(copy.object));
    EXPECT_TRUE(glIsTexture(name));

    Device().DestroyRenderSurface(copy);
    EXPECT_EQ(nullptr, GetGLTextureRecord(shared));
    EXPECT_FALSE(glIsTexture(name));
}

TEST_F(RenderSurfacesGLES, ResolvesOfOtherSurfacesWarnAndCopyNothing)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* color = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* renderbuffer = Color(kFormatRGBA8_UNorm, 4, false);
    RenderSurfaceBase* depth = Depth();
    struct Case { RenderSurfaceBase* source; RenderSurfaceBase* destination; const char* warning; };
    const Case cases[] = {
        {depth, color, "RenderTexture: Resolving non-color surfaces."},
        {renderbuffer, depth, "RenderTexture: Resolving non-color surfaces."},
        {renderbuffer, renderbuffer, "RenderTexture: Resolving NULL buffers."},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        GLESCallRecorder recorder(*gGL, RealDriver());
        recorder.Wrap<&ApiGLES::glBlitFramebuffer>("glBlitFramebuffer");
        Device().ResolveColorSurface(RenderSurfaceHandle{c.source}, RenderSurfaceHandle{c.destination});
        EXPECT_EQ(std::vector<std::string>{c.warning}, log.Messages());
        EXPECT_EQ(0, recorder.Count("glBlitFramebuffer("));
    }
}

TEST_F(RenderSurfacesGLES, DestroyingTheActiveTargetSwitchesToTheBackBuffer)
{
    if (!HasDevice())
        return;
    Target(Color(kFormatRGBA8_UNorm), Depth());
    LogCollector log(LogCollector::kQuietConsole);
    Device().DestroyRenderSurface(m_Surfaces[0]);
    EXPECT_EQ(std::vector<std::string>{"RenderTexture warning: Destroying active render texture. Switching to main context."}, log.Messages());
    EXPECT_EQ(Device().GetBackBufferColorSurface(), Device().GetActiveRenderColorSurface(0));
    EXPECT_EQ(Device().GetBackBufferDepthSurface(), Device().GetActiveRenderDepthSurface());
    // Bound at once, not at the next use.
    EXPECT_EQ(GetCurrentGLESContextState()->backBufferFramebuffer, gGL->GetFramebufferBinding(kFramebufferDrawGLES).name);
    EXPECT_EQ(GetCurrentGLESContextState()->backBufferFramebuffer, GLuint(gGL->GetInteger(GL_DRAW_FRAMEBUFFER_BINDING)));
}

namespace
{
// The framebuffers the device made in the current context.
size_t MadeFramebuffers()
{
    size_t made = 0;
    for (const GLESFramebufferRecord& record : GetCurrentGLESContextState()->framebuffers)
        made += record.external ? 0 : 1;
    return made;
}

GLint AttachmentParameter(GLenum attachment, GLenum name)
{
    GLint value = -1;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, attachment, name, &value);
    return value;
}

using FramebufferGLESTest = RenderSurfacesGLES;
}

TEST_F(FramebufferGLESTest, SetupsWithTheSameObjectsShareOneFramebufferAndOtherMipsGetTheirOwn)
{
    if (!HasDevice())
        return;
    const TextureID texture = Device().CreateTextureID();
    m_Textures.push_back(texture);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(texture, kSide, kSide, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, RenderSurfaceBase::kCreateMipmaps));
    RenderSurfaceBase* color = m_Surfaces.back().object;
    RenderSurfaceBase* depth = Depth();
    // A second record of the same storage (another texture ID's view of it) keys alike.
    RenderSurfaceGLES alias = *static_cast<RenderSurfaceGLES*>(color);
    const size_t before = MadeFramebuffers();
    const uint32_t changes = Device().GetFrameStats().counters.stateChanges[6];
    Target(color, depth);
    Target(&alias, depth);
    EXPECT_EQ(before + 1, MadeFramebuffers());
    // The same setup again changes nothing, not even the count of target changes.
    EXPECT_EQ(changes + 1, Device().GetFrameStats().counters.stateChanges[6]);

    RenderTargetSetup mip;
    mip.InitSingle(color, depth);
    mip.mipLevel = 1;
    ASSERT_TRUE(Device().SetRenderTargetsCommon(mip));
    EXPECT_EQ(before + 2, MadeFramebuffers());
    const float red[4] = {1, 0, 0, 1};
    LogCollector log(LogCollector::kQuietConsole);
    ClearTo(red);
    gGL->BindFramebuffer(kFramebufferDrawGLES, FramebufferGLES::GetOrCreateFramebuffer(mip), gGL->GetCurrentContext());
    // Mesa renders into other levels: level 1 is attached.
    ASSERT_TRUE(GetGraphicsCaps().gles.hasRenderToMipLevels);
    EXPECT_EQ(1, AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL));
    EXPECT_EQ("255 0 0 255", Pixels(2));
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(FramebufferGLESTest, APlaceholderColourIsNotAttachedAndDrawsNowhere)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* placeholder = Device().AllocRenderSurface(true);
    placeholder->width = placeholder->height = kSide;
    RenderSurfaceBase* depth = Depth();
    RenderTargetSetup setup;
    setup.InitSingle(placeholder, depth);
    EXPECT_EQ(0u, MakeFramebufferKeyGLES(setup).colorCount);
    EXPECT_EQ(1u, MakeFramebufferKeyGLES(setup).hasDepth);
    const uint32_t framebuffer = FramebufferGLES::GetOrCreateFramebuffer(setup);
    ASSERT_NE(0u, framebuffer);
    gGL->BindFramebuffer(kFramebufferDrawGLES, framebuffer, gGL->GetCurrentContext());
    EXPECT_EQ(GL_NONE, gGL->GetInteger(GL_DRAW_BUFFER0));
    EXPECT_EQ(GL_NONE, AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    EXPECT_EQ(GL_RENDERBUFFER, AttachmentParameter(GL_STENCIL_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE));
    Device().InvalidateState();
    Device().DeallocRenderSurface(placeholder);
}

TEST_F(FramebufferGLESTest, ActivationBindsNothingUntilTheFirstClearAndClearsEveryColourTarget)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* first = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* second = Color(kFormatRGBA8_UNorm);
    RenderTargetSetup setup;
    setup.InitSingle(first, Depth());
    setup.color[1] = second;
    setup.colorCount = 2;
    // Made before: its making binds it for a moment.
    FramebufferGLES::GetOrCreateFramebuffer(setup);
    GLESCallRecorder recorder(*gGL, RealDriver());
    recorder.Wrap<&ApiGLES::glBindFramebuffer>("glBindFramebuffer");
    recorder.Wrap<&ApiGLES::glClear>("glClear");
    ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
    EXPECT_EQ(2, Device().GetActiveRenderTargetCount());
    EXPECT_EQ(second, Device().GetActiveRenderColorSurface(1));
    EXPECT_EQ(0, recorder.Count("glBindFramebuffer("));
    EXPECT_TRUE(FramebufferGLES::IsBindPending());
    ClearTo(kClearColor);
    EXPECT_EQ(1, recorder.Count("glBindFramebuffer("));
    EXPECT_EQ(1, recorder.Count("glClear("));
    EXPECT_FALSE(FramebufferGLES::IsBindPending());
    GLint buffers[2] = {};
    buffers[0] = gGL->GetInteger(GL_DRAW_BUFFER0);
    buffers[1] = gGL->GetInteger(GL_DRAW_BUFFER1);
    EXPECT_EQ((std::vector<GLint>{GL_COLOR_ATTACHMENT0, GL_COLOR_ATTACHMENT1}), std::vector<GLint>(buffers, buffers + 2));
    Target(second);
    EXPECT_EQ("51 102 153 255", Pixels());
    Target(first);
    EXPECT_EQ("51 102 153 255", Pixels());
}

TEST_F(FramebufferGLESTest, CubemapsAttachEveryFaceForAllSlicesElseTheFaceAsked)
{
    if (!HasDevice())
        return;
    ASSERT_NE(nullptr, gGL->glFramebufferTexture);
    const TextureID texture = Device().CreateTextureID();
    m_Textures.push_back(texture);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(texture, kSide, kSide, 1, 1, kTexDimCUBE, kFormatRGBA8_UNorm, 0));
    RenderSurfaceBase* cube = m_Surfaces.back().object;
    ASSERT_TRUE(GLESSurfaceHasNativeObject(cube));
    struct Case { int32_t face; int32_t slice; GLint layered; GLint attachedFace; };
    const Case cases[] = {
        {0, -1, GL_TRUE, -1},
        {2, 0, GL_FALSE, GL_TEXTURE_CUBE_MAP_POSITIVE_Y},
        {9, 0, GL_FALSE, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z},
    };
    for (const Case& c : cases)
    {
        RenderTargetSetup setup;
        setup.InitSingle(cube, nullptr);
        setup.cubemapFace = c.face;
        setup.depthSlice = c.slice;
        gGL->BindFramebuffer(kFramebufferDrawGLES, FramebufferGLES::GetOrCreateFramebuffer(setup), gGL->GetCurrentContext());
        EXPECT_EQ(c.layered, AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_LAYERED)) << c.face;
        if (c.attachedFace >= 0)
            EXPECT_EQ(c.attachedFace, AttachmentParameter(GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_CUBE_MAP_FACE)) << c.face;
    }
    Device().InvalidateState();
    // A face cleared through the device reads back its colour.
    RenderTargetSetup face;
    face.InitSingle(cube, nullptr);
    face.cubemapFace = 2;
    ASSERT_TRUE(Device().SetRenderTargetsCommon(face));
    ClearTo(kClearColor);
    EXPECT_EQ("51 102 153 255", Pixels());
}

TEST_F(RenderSurfacesGLES, ClearsOpenTheWriteMasksThroughTheBoundStates)
{
    if (!HasDevice())
        return;
    Target(Color(kFormatRGBA8_UNorm), Depth());
    GfxBlendState noColor;
    noColor.renderTarget[0].renderTargetWriteMask = 0;
    GfxDepthState noDepth;
    noDepth.depthWrite = false;
    GfxStencilState someStencil;
    someStencil.writeMask = 0x0F;
    DeviceBlendState* blend = Device().CreateBlendState(noColor);
    DeviceDepthState* depth = Device().CreateDepthState(noDepth);
    DeviceStencilState* stencil = Device().CreateStencilState(someStencil);
    Device().SetBlendState(blend);
    Device().SetDepthState(depth);
    Device().SetStencilState(stencil, 3);
    const float red[4] = {1, 0, 0, 1};
    Device().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, red, 1.0f, 0);
    EXPECT_EQ("255 0 0 255", Pixels());
    const auto masks = [] {
        GLboolean color[4] = {};
        GLboolean depthWrites = GL_FALSE;
        glGetBooleanv(GL_COLOR_WRITEMASK, color);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrites);
        return std::to_string(int(color[0])) + std::to_string(int(color[3])) + " " + std::to_string(int(depthWrites)) + " " + std::to_string(gGL->GetInteger(GL_STENCIL_WRITEMASK)) + " " +
               std::to_string(gGL->GetInteger(GL_STENCIL_REF));
    };
    // The clear left them open, and the device knows: binding the states again closes them.
    EXPECT_EQ("11 1 255 3", masks());
    Device().SetBlendState(blend);
    Device().SetDepthState(depth);
    Device().SetStencilState(stencil, 3);
    EXPECT_EQ("00 0 15 3", masks());
}

TEST_F(FramebufferGLESTest, AutomaticMipsAreMadeAtTheNextChangeOfTarget)
{
    if (!HasDevice())
        return;
    const TextureID texture = Device().CreateTextureID();
    m_Textures.push_back(texture);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(texture, kSide, kSide, 1, 1, kTexDim2D, kFormatRGBA8_UNorm,
                                                           RenderSurfaceBase::kCreateMipmaps | kSurfaceAutoGenerateMipsGLES));
    RenderSurfaceBase* mipmapped = m_Surfaces.back().object;
    RenderSurfaceBase* other = Color(kFormatRGBA8_UNorm);
    GLESCallRecorder recorder(*gGL, RealDriver());
    recorder.Wrap<&ApiGLES::glGenerateMipmap>("glGenerateMipmap");
    Target(mipmapped);
    ClearTo(kClearColor);
    EXPECT_EQ(0, recorder.Count("glGenerateMipmap("));
    Target(other);
    EXPECT_EQ(0, recorder.Count("glGenerateMipmap(")) << "the next target is not bound yet";
    ClearTo(kClearColor);
    EXPECT_EQ(1, recorder.Count("glGenerateMipmap("));
    ClearTo(kClearColor);
    EXPECT_EQ(1, recorder.Count("glGenerateMipmap(")) << "once";
    // Level 1 holds the colour of level 0.
    RenderTargetSetup level;
    level.InitSingle(mipmapped, nullptr);
    level.mipLevel = 1;
    ASSERT_TRUE(Device().SetRenderTargetsCommon(level));
    EXPECT_EQ("51 102 153 255", Pixels(2));
}

TEST_F(RenderSurfacesGLES, SurfaceNamesLabelTheirTextureOrRenderbuffer)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(GetGraphicsCaps().gles.hasDebugLabel);
    RenderSurfaceBase* textured = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* renderbuffer = Color(kFormatRGBA8_UNorm, 4, false);
    Device().SetRenderSurfaceName(textured, "Scene colour");
    Device().SetRenderSurfaceName(renderbuffer, "Scene samples");
    char label[64] = {};
    GLsizei length = 0;
    gGL->GetObjectLabel(kLabelTexture, GLName(textured), sizeof(label), &length, label);
    EXPECT_EQ("Scene colour", std::string(label, size_t(length)));
    gGL->GetObjectLabel(kLabelRenderbuffer, static_cast<RenderSurfaceGLES*>(renderbuffer)->renderbuffer, sizeof(label), &length, label);
    EXPECT_EQ("Scene samples", std::string(label, size_t(length)));
}

TEST_F(FramebufferGLESTest, ViewportAndScissorWaitForTheTargetAndGoOnceEach)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* first = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* second = Color(kFormatRGBA8_UNorm);
    Target(first);
    Device().BeforeDrawCall();
    RenderTargetSetup setup;
    setup.InitSingle(second, nullptr);
    FramebufferGLES::GetOrCreateFramebuffer(setup);
    GLESCallRecorder recorder(*gGL, RealDriver());
    recorder.Wrap<&ApiGLES::glBindFramebuffer>("glBindFramebuffer");
    recorder.Wrap<&ApiGLES::glViewport>("glViewport");
    recorder.Wrap<&ApiGLES::glScissor>("glScissor");
    Target(second);
    Device().SetViewport(RectInt(1, 1, 2, 2));
    Device().SetScissorRect(RectInt(0, 1, 3, 2));
    EXPECT_TRUE(recorder.Calls().empty());
    Device().BeforeDrawCall();
    Device().BeforeDrawCall();
    EXPECT_EQ(1, recorder.Count("glBindFramebuffer("));
    EXPECT_EQ((std::vector<std::string>{"glViewport(1, 1, 2, 2)"}), std::vector<std::string>{recorder.Calls()[size_t(recorder.Find("glViewport("))]});
    EXPECT_EQ(1, recorder.Count("glViewport("));
    EXPECT_EQ(1, recorder.Count("glScissor(0, 1, 3, 2)"));
    // Bound: a change goes at once, the same rectangle not at all.
    Device().SetViewport(RectInt(1, 1, 2, 2));
    EXPECT_EQ(1, recorder.Count("glViewport("));
    Device().SetViewport(RectInt(0, 0, 4, 4));
    EXPECT_EQ(1, recorder.Count("glViewport(0, 0, 4, 4)"));
    Device().DisableScissor();
}

TEST_F(FramebufferGLESTest, AnotherContextsFramebuffersOfADestroyedSurfaceGoWhenItIsCurrentAgain)
{
    if (!HasDevice())
        return;
    Color(kFormatRGBA8_UNorm);
    RenderTargetSetup setup;
    setup.InitSingle(m_Surfaces[0].object, nullptr);
    EAGLContext* master = m_Context.Context();
    glestest::SurfacelessContext second;
    ASSERT_TRUE(second.Available());
    Device().SetActiveContext(second.Context());
    const GLuint inSecond = FramebufferGLES::GetOrCreateFramebuffer(setup);
    ASSERT_NE(0u, inSecond);
    // The texture is the first context's: attaching it here is refused, the framebuffer made.
    while (glGetError() != GL_NO_ERROR)
    {
    }
    EXPECT_TRUE(glIsFramebuffer(inSecond));

    EAGLContext::setCurrentContext(master);
    Device().SetActiveContext(master);
    Device().DestroyRenderSurface(m_Surfaces[0]);
    EAGLContext::setCurrentContext(second.Context());
    EXPECT_TRUE(glIsFramebuffer(inSecond)) << "not while the other context was current";
    Device().SetActiveContext(second.Context());
    EXPECT_FALSE(glIsFramebuffer(inSecond));

    EAGLContext::setCurrentContext(master);
    Device().SetActiveContext(master);
    DestroyGLESContextState(second.Context());
    EAGLContext::setCurrentContext(master);
}

TEST_F(RenderSurfacesGLES, FloatTargetsReadIntoByteImagesAndByteTargetsIntoHalfImages)
{
    if (!HasDevice())
        return;
    // A float target keeps values outside 0..1; bytes clamp them: 0.5 x 255 + 0.5 rounds to 128,
    // 0.25 to 64.
    RenderSurfaceBase* floats = Color(kFormatRGBA16_SFloat);
    Target(floats);
    const float wide[4] = {0.5f, 0.25f, 2.0f, -1.0f};
    ClearTo(wide);
    std::vector<uint8_t> bytes(kSide * kSide * 4, 0xEE);
    ImageReference byteImage(kSide, kSide, kSide * 4, kTexFormatRGBA32, bytes.data());
    ASSERT_TRUE(Device().ReadbackImage(&byteImage, 0, 0, kSide, kSide, 0, 0));
    for (int i = 0; i < kSide * kSide; ++i)
        ASSERT_EQ("128 64 255 0", glestest::PixelText(bytes.data() + i * 4, 1)) << i;

    // Bytes into halves: 51 / 255 = 0.2 as near as a half holds it.
    Target(Color(kFormatRGBA8_UNorm));
    ClearTo(kClearColor);
    std::vector<uint16_t> halves(kSide * kSide * 4, 0);
    ImageReference halfImage(kSide, kSide, kSide * 8, kTexFormatRGBAHalf, halves.data());
    ASSERT_TRUE(Device().ReadbackImage(&halfImage, 0, 0, kSide, kSide, 0, 0));
    const float expected[4] = {51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f};
    for (size_t i = 0; i < halves.size(); ++i)
        ASSERT_NEAR(expected[i % 4], HalfToFloat(halves[i]), 1.0f / 1024) << i;
}

namespace
{
// Caps of a GPU that invalidates instead of clearing (not one of this platform's), for the
// length of a scope.
struct InvalidatingCapsScope
{
    InvalidatingCapsScope() : saved(GetGraphicsCaps().gles)
    {
        GetGraphicsCaps().gles.useInvalidateFramebuffer = true;
        GetGraphicsCaps().gles.useClearForLoadActions = false;
        GetGraphicsCaps().gles.isPowerVR = false;
    }
    ~InvalidatingCapsScope() { GetGraphicsCaps().gles = saved; }
    GraphicsCapsGLES saved;
};

// Records every glInvalidateFramebuffer as "target: attachment attachment ..." and forwards it.
void RecordInvalidations(GLESCallRecorder& recorder, std::vector<std::string>& invalidations)
{
    static decltype(ApiGLES::glInvalidateFramebuffer) s_Real = nullptr;
    s_Real = gGL->glInvalidateFramebuffer;
    recorder.Script<&ApiGLES::glInvalidateFramebuffer>("glInvalidateFramebuffer", [&invalidations](GLenum target, GLsizei count, const GLenum* attachments) {
        std::string text = glestest::RecordedArgument(target) + ":";
        for (GLsizei i = 0; i < count; ++i)
            text += " " + glestest::RecordedArgument(attachments[i]);
        invalidations.push_back(text);
        s_Real(target, count, attachments);
    });
}
}

TEST_F(FramebufferGLESTest, DontCareOnSomeAttachmentsIsInvalidatedOnlyWhereTheCapsInvalidate)
{
    if (!HasDevice())
        return;
    // These caps follow the PowerVR rule: no invalidation ever.
    ASSERT_FALSE(GetGraphicsCaps().gles.useInvalidateFramebuffer);
    RenderSurfaceBase* first = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* second = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* depth = Depth();
    RenderSurfaceBase* other = Color(kFormatRGBA8_UNorm);
    RenderTargetSetup setup;
    setup.InitSingle(first, depth);
    setup.color[1] = second;
    setup.colorCount = 2;
    ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
    ClearTo(kClearColor);

    struct Case { bool invalidating; bool depthDontCare; std::vector<std::string> invalidations; };
    const Case cases[] = {
        {false, false, {}},
        {false, true, {}},
        {true, false, {"0x8D40: 0x8CE0"}},
        {true, true, {"0x8D40: 0x8CE0 0x8D00 0x8D20"}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<InvalidatingCapsScope> caps(c.invalidating ? new InvalidatingCapsScope() : nullptr);
        Target(other);
        RenderTargetSetup partly = setup;
        partly.colorLoadAction[0] = kRenderBufferLoadDontCare;
        partly.depthLoadAction = c.depthDontCare ? kRenderBufferLoadDontCare : kRenderBufferLoadLoad;
        ASSERT_TRUE(Device().SetRenderTargetsCommon(partly));
        std::vector<std::string> invalidations;
        GLESCallRecorder recorder(*gGL, RealDriver());
        recorder.Wrap<&ApiGLES::glClear>("glClear");
        RecordInvalidations(recorder, invalidations);
        Device().BeforeDrawCall();
        EXPECT_EQ(0, recorder.Count("glClear(")) << c.invalidating << c.depthDontCare;
        EXPECT_EQ(c.invalidations, invalidations) << c.invalidating << c.depthDontCare;
    }
    // Nothing was cleared: the second target kept its contents (the first may have lost them).
    Target(second);
    EXPECT_EQ("51 102 153 255", Pixels());
}

TEST_F(FramebufferGLESTest, DontCareStoresAreInvalidatedWhenTheTargetIsLeft)
{
    if (!HasDevice())
        return;
    RenderSurfaceBase* first = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* second = Color(kFormatRGBA8_UNorm);
    RenderSurfaceBase* depth = Depth();
    RenderSurfaceBase* other = Color(kFormatRGBA8_UNorm);
    RenderTargetSetup setup;
    setup.InitSingle(first, depth);
    setup.color[1] = second;
    setup.colorCount = 2;
    setup.colorStoreAction[1] = kRenderBufferStoreDontCare;
    setup.depthStoreAction = kRenderBufferStoreDontCare;
    struct Case { bool invalidating; std::vector<std::string> invalidations; };
    const Case cases[] = {
        {false, {}},
        {true, {"0x8D40: 0x8CE1 0x8D00 0x8D20"}},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<InvalidatingCapsScope> caps(c.invalidating ? new InvalidatingCapsScope() : nullptr);
        Target(other);
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
        ClearTo(kClearColor);
        std::vector<std::string> invalidations;
        GLESCallRecorder recorder(*gGL, RealDriver());
        RecordInvalidations(recorder, invalidations);
        // Activation alone stores nothing: the setup is left only when another is bound.
        EXPECT_TRUE(invalidations.empty());
        Target(other);
        EXPECT_EQ(c.invalidations, invalidations) << c.invalidating;
        // Left once, stored once.
        Target(first);
        EXPECT_EQ(c.invalidations, invalidations) << c.invalidating;
    }
}

TEST_F(RenderSurfacesGLES, PartialGrabsOfTextureTargetsDrawThroughTheContextsBlitter)
{
    if (!HasDevice())
        return;
    for (GraphicsFormat format : {kFormatRGBA8_UNorm, kFormatRGBA16_SFloat})
    {
        // Green, its top-right quadrant blue (painted behind the device's back).
        RenderSurfaceBase* source = Color(format);
        Target(source);
        const float green[4] = {0, 1, 0, 1};
        ClearTo(green);
        gGL->Enable(kGLESScissorTest);
        glScissor(2, 2, 2, 2);
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Device().InvalidateState();
        RenderSurfaceBase* blueQuarter = Color(format, 1, true, 2);
        RenderSurfaceBase* greenQuarter = Color(format, 1, true, 2);
        {
            GLESCallRecorder recorder(*gGL, RealDriver());
            recorder.Wrap<&ApiGLES::glDrawElements>("glDrawElements");
            recorder.Wrap<&ApiGLES::glCopyTexSubImage2D>("glCopyTexSubImage2D");
            recorder.Wrap<&ApiGLES::glBlitFramebuffer>("glBlitFramebuffer");
            Device().GrabIntoRenderTexture(RenderSurfaceHandle{blueQuarter}, RenderSurfaceHandle(), 2, 2, 2, 2);
            EXPECT_EQ(1, recorder.Count("glDrawElements(")) << format;
            EXPECT_EQ(0, recorder.Count("glCopyTexSubImage2D(")) << format;
            EXPECT_EQ(0, recorder.Count("glBlitFramebuffer(")) << format;
        }
        Device().GrabIntoRenderTexture(RenderSurfaceHandle{greenQuarter}, RenderSurfaceHandle(), 0, 2, 2, 2);
        // The grab leaves the source the active target.
        EXPECT_EQ("0 255 0 255", Pixels().substr(0, 11)) << format;
        Target(blueQuarter);
        EXPECT_EQ("0 0 255 255", Pixels(2)) << format;
        Target(greenQuarter);
        EXPECT_EQ("0 255 0 255", Pixels(2)) << format;
    }
}

TEST_F(RenderSurfacesGLES, ExternalSurfacesTakeWhatTheyAreGivenAndMemorylessOnesAreNeverKept)
{
    if (!HasDevice())
        return;
    const int32_t maxSamples = GetGraphicsCaps().gles.maxSamples;
    ASSERT_EQ(4, maxSamples);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    RenderSurfaceBase* wrapped = CreateDisplayRenderSurfaceGLES(true);
    const TextureID id = RegisterSurfaceGLTexture(wrapped, texture);
    struct Case { uint32_t flags; int32_t samples; int32_t load; int32_t store; int32_t samplesAfter; int32_t mips; };
    const Case cases[] = {
        {RenderSurfaceBase::kMemoryless, 16, kRenderBufferLoadDontCare, kRenderBufferStoreDontCare, 4, 1},
        {RenderSurfaceBase::kCreateMipmaps, 2, kRenderBufferLoadLoad, kRenderBufferStoreStore, 2, 4},
        {0, 0, kRenderBufferLoadLoad, kRenderBufferStoreStore, 1, 1},
    };
    for (const Case& c : cases)
    {
        RenderSurfaceBase* surface = SetupExternalRenderSurfaceGLES(wrapped, true, kTexDim2D, id, 0, kFormatRGBA16_SFloat, c.flags, 8, 6, 1, c.samples, false);
        ASSERT_EQ(wrapped, surface);
        EXPECT_EQ(c.load, surface->loadAction) << c.flags;
        EXPECT_EQ(c.store, surface->storeAction) << c.flags;
        EXPECT_EQ(c.samplesAfter, surface->samples) << c.flags;
        EXPECT_EQ(c.mips, surface->mipCount) << c.flags;
        EXPECT_EQ(8, surface->scaledWidth);
        EXPECT_EQ(kFormatRGBA16_SFloat, GetSurfaceGraphicsFormatGLES(surface));
        const TextureRecordGLES* record = GetGLTextureRecord(id);
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(texture, record->name);
        EXPECT_EQ(kFormatRGBA16_SFloat, record->format);
        EXPECT_EQ(8, record->width);
        EXPECT_EQ(6, record->height);
        EXPECT_EQ(1, record->levels);
    }
    TextureIdMap::RemoveResource(id);
    Device().FreeTextureID(id);
    glDeleteTextures(1, &texture);
    Device().DeallocRenderSurface(wrapped);
}

TEST_F(RenderSurfacesGLES, LayeredTargetsResolveSliceBySlice)
{
    if (!HasDevice())
        return;
    // Two slices into two slices, a blit each: each slice keeps its own clear. (A multisampled
    // array texture gets no storage here, so the slices of one cannot be checked on Mesa.)
    const TextureID sourceID = Device().CreateTextureID();
    const TextureID destinationID = Device().CreateTextureID();
    m_Textures.push_back(sourceID);
    m_Textures.push_back(destinationID);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(sourceID, kSide, kSide, 1, 2, kTexDim2DArray, kFormatRGBA8_UNorm, 0));
    m_Surfaces.push_back(Device().CreateRenderColorSurface(destinationID, kSide, kSide, 1, 2, kTexDim2DArray, kFormatRGBA8_UNorm, 0));
    RenderSurfaceBase* source = m_Surfaces[0].object;
    RenderSurfaceBase* destination = m_Surfaces[1].object;
    ASSERT_TRUE(source != nullptr && destination != nullptr);
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        RenderTargetSetup setup;
        setup.InitSingle(source, nullptr);
        setup.depthSlice = slice;
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
        ClearTo(colors[slice]);
    }
    GLESCallRecorder recorder(*gGL, RealDriver());
    recorder.Wrap<&ApiGLES::glBlitFramebuffer>("glBlitFramebuffer");
    recorder.Wrap<&ApiGLES::glFramebufferTextureLayer>("glFramebufferTextureLayer");
    Device().ResolveColorSurface(RenderSurfaceHandle{source}, RenderSurfaceHandle{destination});
    EXPECT_EQ(2, recorder.Count("glBlitFramebuffer("));
    EXPECT_EQ(1, recorder.Count("glFramebufferTextureLayer(0x8CA8, 0x8CE0, " + glestest::RecordedArgument(GLName(source)) + ", 0, 1)"));
    EXPECT_EQ(GL_NO_ERROR, glGetError());
    const char* expected[2] = {"255 0 0 255", "0 0 255 255"};
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        RenderTargetSetup setup;
        setup.InitSingle(destination, nullptr);
        setup.depthSlice = slice;
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
        EXPECT_EQ(expected[slice], Pixels()) << slice;
    }
}

TEST_F(FramebufferGLESTest, MultiviewArraysAttachEverySliceAsAViewWhereTheCapsHaveMultiview)
{
    if (!HasDevice())
        return;
    // No multiview on Mesa: the caps and the entry point are scripted.
    const GraphicsCapsGLES saved = GetGraphicsCaps().gles;
    GetGraphicsCaps().gles.hasMultiview = true;
    const TextureID id = Device().CreateTextureID();
    m_Textures.push_back(id);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(id, kSide, kSide, 1, 3, kTexDim2DArray, kFormatRGBA8_UNorm, kSurfaceMultiviewGLES));
    RenderSurfaceBase* views = m_Surfaces.back().object;
    ASSERT_NE(nullptr, views);
    std::vector<std::string> attached;
    {
        GLESCallRecorder recorder(*gGL, RealDriver());
        recorder.Script<&ApiGLES::glFramebufferTextureMultiviewOVR>("glFramebufferTextureMultiviewOVR",
            [](GLenum, GLenum, GLuint, GLint, GLint, GLsizei) {});
        recorder.Wrap<&ApiGLES::glFramebufferTextureLayer>("glFramebufferTextureLayer");
        recorder.Wrap<&ApiGLES::glFramebufferTexture>("glFramebufferTexture");
        RenderTargetSetup setup;
        setup.InitSingle(views, nullptr);
        setup.depthSlice = -1;
        FramebufferGLES::GetOrCreateFramebuffer(setup);
        // A single slice is a layer as before.
        setup.depthSlice = 2;
        FramebufferGLES::GetOrCreateFramebuffer(setup);
        for (const std::string& call : recorder.Calls())
            if (call.rfind("glFramebufferTexture", 0) == 0)
                attached.push_back(call);
    }
    GetGraphicsCaps().gles = saved;
    const std::string name = glestest::RecordedArgument(GLName(views));
    EXPECT_EQ((std::vector<std::string>{"glFramebufferTextureMultiviewOVR(0x8CA9, 0x8CE0, " + name + ", 0, 0, 3)",
                                        "glFramebufferTextureLayer(0x8D40, 0x8CE0, " + name + ", 0, 2)"}),
              attached);
}

namespace
{
// The device at ES 3.1 and above, where multisampled textures exist.
class RenderSurfacesES31GLES : public RenderSurfacesGLES
{
protected:
    RenderSurfacesES31GLES() { m_ShellRenderingAPI = 4; }
};
}

TEST_F(RenderSurfacesGLES, AMultisampledArrayBelowES31IsRefusedWithAnErrorAndLeavesNoTexture)
{
    if (!HasDevice())
        return;
    ASSERT_FALSE(GetGraphicsCaps().gles.isES31OrCore43);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    LogCollector log(LogCollector::kQuietConsole);
    const TextureID id = Device().CreateTextureID();
    m_Textures.push_back(id);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(id, kSide, kSide, 4, 2, kTexDim2DArray, kFormatRGBA8_UNorm, 0));
    RenderSurfaceBase* surface = m_Surfaces.back().object;
    ASSERT_NE(nullptr, surface);
    EXPECT_EQ(std::vector<std::string>{"OpenGL ES: cannot allocate a 4-sample texture of target 0x9102: the context level has no multisampled storage for it"}, log.Messages());
    EXPECT_NE(0u, surface->flags & RenderSurfaceBase::kDisplaySurface) << "the creation failed";
    EXPECT_FALSE(GLESSurfaceHasNativeObject(surface));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
}

TEST_F(RenderSurfacesES31GLES, AMultisampledArrayGetsImmutableStorageAndResolvesSliceBySlice)
{
    if (!HasDevice())
        return;
    ASSERT_TRUE(GetGraphicsCaps().gles.isES31OrCore43);
    while (glGetError() != GL_NO_ERROR)
    {
    }
    LogCollector log(LogCollector::kQuietConsole);
    const TextureID sourceID = Device().CreateTextureID();
    const TextureID destinationID = Device().CreateTextureID();
    m_Textures.push_back(sourceID);
    m_Textures.push_back(destinationID);
    m_Surfaces.push_back(Device().CreateRenderColorSurface(sourceID, kSide, kSide, 4, 2, kTexDim2DArray, kFormatRGBA8_UNorm, 0));
    m_Surfaces.push_back(Device().CreateRenderColorSurface(destinationID, kSide, kSide, 1, 2, kTexDim2DArray, kFormatRGBA8_UNorm, 0));
    RenderSurfaceBase* source = m_Surfaces[0].object;
    RenderSurfaceBase* destination = m_Surfaces[1].object;
    ASSERT_TRUE(source != nullptr && destination != nullptr);
    const TextureRecordGLES* record = GetGLTextureRecord(sourceID);
    ASSERT_TRUE(record != nullptr && record->name != 0);
    ASSERT_EQ(GLenum(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES), record->target);
    GLint width = -1, slices = -1, samples = -1, immutable = -1;
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES, record->name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES, 0, GL_TEXTURE_DEPTH, &slices);
    glGetTexLevelParameteriv(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES, 0, GL_TEXTURE_SAMPLES, &samples);
    glGetTexParameteriv(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES, GL_TEXTURE_IMMUTABLE_FORMAT, &immutable);
    glBindTexture(GL_TEXTURE_2D_MULTISAMPLE_ARRAY_OES, 0);
    Device().InvalidateState();
    EXPECT_EQ(kSide, width);
    EXPECT_EQ(2, slices);
    EXPECT_EQ(4, samples);
    EXPECT_EQ(1, immutable);
    // Each slice keeps its own clear through the resolve.
    const float colors[2][4] = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        RenderTargetSetup setup;
        setup.InitSingle(source, nullptr);
        setup.depthSlice = slice;
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
        ClearTo(colors[slice]);
    }
    Device().ResolveColorSurface(RenderSurfaceHandle{source}, RenderSurfaceHandle{destination});
    const char* expected[2] = {"255 0 0 255", "0 0 255 255"};
    for (int32_t slice = 0; slice < 2; ++slice)
    {
        RenderTargetSetup setup;
        setup.InitSingle(destination, nullptr);
        setup.depthSlice = slice;
        ASSERT_TRUE(Device().SetRenderTargetsCommon(setup));
        EXPECT_EQ(expected[slice], Pixels()) << slice;
    }
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_TRUE(log.Messages().empty());
}
