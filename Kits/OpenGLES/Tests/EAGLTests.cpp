#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <GLES3/gl3.h>
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/OpenGLES/EAGL.h"
#include "Kits/QuartzCore/CALayer.h"

namespace
{
class KitsEAGL : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        ASSERT_TRUE(kits::opengles::IsAvailable()) << "EGL's surfaceless platform is missing (install libegl-mesa0 and libgl1-mesa-dri)";
    }
    void TearDown() override { EAGLContext::setCurrentContext(nullptr); }

    // A layer-backed renderbuffer in a framebuffer, as the shell's OpenGL ES surface makes it.
    struct Target
    {
        GLuint framebuffer = 0, renderbuffer = 0;
    };
    static Target MakeTarget(EAGLContext* context, CAEAGLLayer* layer)
    {
        Target target;
        glGenFramebuffers(1, &target.framebuffer);
        glGenRenderbuffers(1, &target.renderbuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, target.renderbuffer);
        EXPECT_TRUE(context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, layer));
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, target.renderbuffer);
        EXPECT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        return target;
    }
};

TEST_F(KitsEAGL, ContextsOfVersion2And3AndNoOthers)
{
    const struct
    {
        NSUInteger api;
        bool made;
    } cases[] = {{3, true}, {2, true}, {1, false}, {4, false}};
    for (const auto& c : cases)
    {
        kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(c.api);
        ASSERT_EQ(c.made, static_cast<bool>(context)) << c.api;
        if (!context)
            continue;
        EXPECT_EQ(EAGLRenderingAPI(c.api), context->API());
        ASSERT_TRUE(EAGLContext::setCurrentContext(context.get()));
        EXPECT_EQ(context.get(), EAGLContext::currentContext());
        const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
        ASSERT_NE(nullptr, version);
        // EGL may give a later version that keeps the asked one's interface (Mesa gives 3.2).
        int major = 0;
        ASSERT_EQ(1, sscanf(version, "OpenGL ES %d", &major)) << version;
        EXPECT_GE(major, int(c.api)) << version;
        EAGLContext::setCurrentContext(nullptr);
    }
}

TEST_F(KitsEAGL, AShareGroupContextSeesTheMastersTextures)
{
    kits::Ref<EAGLContext> master = EAGLContext::initWithAPI(3);
    ASSERT_TRUE(master);
    ASSERT_TRUE(EAGLContext::setCurrentContext(master.get()));
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glFinish();
    kits::Ref<EAGLContext> shared = EAGLContext::initWithAPI(3, master->sharegroup());
    kits::Ref<EAGLContext> alone = EAGLContext::initWithAPI(3);
    ASSERT_TRUE(shared);
    EXPECT_EQ(master->sharegroup(), shared->sharegroup());
    ASSERT_TRUE(EAGLContext::setCurrentContext(shared.get()));
    EXPECT_TRUE(glIsTexture(texture));
    ASSERT_TRUE(EAGLContext::setCurrentContext(alone.get()));
    EXPECT_FALSE(glIsTexture(texture));
}

TEST_F(KitsEAGL, ClearPresentAndCaptureKeepEveryBinding)
{
    kits::sim::GetConfig().captureEveryFrames = 1;
    kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(3);
    ASSERT_TRUE(context);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context.get()));
    kits::Ref<CAEAGLLayer> layer = kits::New<CAEAGLLayer>();
    layer->setBounds(CGRectMake(0, 0, 40, 30));
    layer->setContentsScale(2);
    const Target target = MakeTarget(context.get(), layer.get());
    EXPECT_EQ(80, layer->renderbufferWidth());
    EXPECT_EQ(60, layer->renderbufferHeight());

    glViewport(0, 0, 80, 60);
    glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Bindings the engine's state cache believes in: an unrelated renderbuffer and pack state.
    GLuint other = 0;
    glGenRenderbuffers(1, &other);
    glBindRenderbuffer(GL_RENDERBUFFER, target.renderbuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(1u, layer->presentCount());
    EXPECT_EQ(0xff8000ffu & 0xffff00ffu, layer->capturedPixel(0, 0) & 0xffff00ffu);
    const uint32_t green = (layer->capturedPixel(79, 59) >> 16) & 0xff;
    EXPECT_NEAR(128, int(green), 1);

    GLint framebuffer = 0, renderbuffer = 0, alignment = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(GLint(target.framebuffer), framebuffer);
    EXPECT_EQ(GLint(target.renderbuffer), renderbuffer);
    EXPECT_EQ(8, alignment);

    // Without capture only the count moves; a renderbuffer of no layer presents nothing.
    kits::sim::GetConfig().captureEveryFrames = 0;
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(2u, layer->presentCount());
    EXPECT_EQ(0xff8000ffu & 0xffff00ffu, layer->capturedPixel(0, 0) & 0xffff00ffu);
    glBindRenderbuffer(GL_RENDERBUFFER, other);
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));

    // A nil drawable lets the layer go.
    glBindRenderbuffer(GL_RENDERBUFFER, target.renderbuffer);
    EXPECT_TRUE(context->renderbufferStorageFromDrawable(GL_RENDERBUFFER, nullptr));
    EXPECT_EQ(0u, layer->renderbuffer());
    EXPECT_FALSE(context->presentRenderbuffer(GL_RENDERBUFFER));
}

TEST_F(KitsEAGL, CapturedFramesAreWrittenAsPNG)
{
    kits::sim::GetConfig().captureEveryFrames = 2;
    kits::sim::GetConfig().captureDirectory = m_Home;
    kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(2);
    ASSERT_TRUE(context);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context.get()));
    kits::Ref<CAEAGLLayer> layer = kits::New<CAEAGLLayer>();
    layer->setBounds(CGRectMake(0, 0, 8, 4));
    MakeTarget(context.get(), layer.get());
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_TRUE(layer->capturedPixels().empty()); // every second frame only
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(0x00ff00ffu, layer->capturedPixel(3, 2));
    // More frames than the writers hold waiting, each of its own colour: every file is written,
    // from its own frame; a file captured twice in a row holds the later frame.
    for (int frame = 0; frame < 16; ++frame)
    {
        glClearColor(0, 0, float(frame) / 15.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    }
    kits::sim::GetConfig().captureEveryFrames = 0;
    for (const float blue : {0.0f, 1.0f})
    {
        kits::sim::GetConfig().captureNextPath = m_Home + "/again.png";
        glClearColor(0, 0, blue, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    }
    kits::quartzcore::WaitForCaptureWrites();
    const std::string png = foundationtest::ReadWholeFile(m_Home + "/frame-000002.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string("\x89PNG", 4), png.substr(0, 4));
    EXPECT_EQ(8, png[19]); // width 8 in the header
    const auto expectBlue = [&](const std::string& name, uint8_t blue) {
        std::vector<uint8_t> pixels(8 * 4 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
        {
            pixels[i + 2] = blue;
            pixels[i + 3] = 255;
        }
        const std::string expected = m_Home + "/expected.png";
        ASSERT_TRUE(kits::quartzcore::WriteCapturePNG(expected, pixels.data(), 8, 4));
        EXPECT_EQ(foundationtest::ReadWholeFile(expected), foundationtest::ReadWholeFile(m_Home + name)) << name;
    };
    for (int frame = 0; frame < 16; ++frame)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "/frame-%06d.png", 4 + 2 * frame);
        expectBlue(name, uint8_t(std::lround(255.0 * frame / 15.0)));
    }
    expectBlue("/again.png", 255);
}
}

// An opaque layer shows a frame cleared with alpha 0 opaque (the display drops the alpha); a
// layer that is not opaque keeps it. The one-shot capture path takes the next frame alone.
TEST_F(KitsEAGL, OpaqueLayersPresentOpaqueFramesAndOneShotCapturesTakeTheNextFrame)
{
    kits::Ref<EAGLContext> context = EAGLContext::initWithAPI(3);
    ASSERT_TRUE(context);
    ASSERT_TRUE(EAGLContext::setCurrentContext(context.get()));
    for (const bool opaque : {true, false})
    {
        kits::Ref<CAEAGLLayer> layer = kits::New<CAEAGLLayer>();
        layer->setBounds(CGRectMake(0, 0, 4, 4));
        layer->setOpaque(opaque);
        MakeTarget(context.get(), layer.get());
        kits::sim::GetConfig().captureEveryFrames = 1;
        glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
        EXPECT_EQ(opaque ? 0x336699ffu : 0x33669900u, layer->capturedPixel(1, 2)) << opaque;
    }

    kits::Ref<CAEAGLLayer> layer = kits::New<CAEAGLLayer>();
    layer->setBounds(CGRectMake(0, 0, 8, 4));
    layer->setOpaque(true);
    MakeTarget(context.get(), layer.get());
    kits::sim::GetConfig().captureEveryFrames = 0;
    kits::sim::GetConfig().captureNextPath = m_Home + "/chosen.png";
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(0xff0000ffu, layer->capturedPixel(7, 3));
    EXPECT_TRUE(kits::sim::GetConfig().captureNextPath.empty());
    kits::quartzcore::WaitForCaptureWrites();
    const std::string png = foundationtest::ReadWholeFile(m_Home + "/chosen.png");
    ASSERT_GT(png.size(), 24u);
    EXPECT_EQ(std::string("\x89PNG", 4), png.substr(0, 4));
    // The following frames are not read back.
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(context->presentRenderbuffer(GL_RENDERBUFFER));
    EXPECT_EQ(0xff0000ffu, layer->capturedPixel(7, 3));
}

// Under an address-space limit that leaves the driver too little room, Mesa's context creation
// dereferences its own failed allocations. The context is refused before the driver is entered,
// with the reason; the child process (a fresh one, so the driver is not started yet) ends
// normally.
TEST(KitsEAGLDeathTest, AnAddressSpaceTooSmallForTheDriverRefusesTheContext)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("KITS_GLES_ADDRESS_SPACE", "200", 1);
            const bool made = static_cast<bool>(EAGLContext::initWithAPI(kEAGLRenderingAPIOpenGLES3));
            std::_Exit(made ? 2 : 0);
        },
        testing::ExitedWithCode(0), "EAGL: cannot create an OpenGL ES 3 context: the address space limit leaves (19[0-9]|200) MB and the driver needs about [0-9]+ MB");
}
