// The OpenGL ES device object on Mesa: its creation level and line, the plugin events of its
// life, the registry of GL contexts, the frame's implicit back-buffer clear, presenting, the
// plugin hooks, memory barriers and the binding of vertex attributes.
#include "Runtime/GfxDevice/GfxDeviceResourceCallbacks.h"
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/CallLayerTest.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using glestest::GLESCallRecorder;

namespace
{
// The major and minor numbers of the driver's "OpenGL ES M.N ..." version text.
std::pair<int, int> DriverVersion()
{
    int major = 0, minor = 0;
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (text != nullptr)
        std::sscanf(text, "OpenGL ES %d.%d", &major, &minor);
    return {major, minor};
}

// The device's fixture with a 4 x 4 back buffer of its own (RGBA8 with depth and stencil) as
// the context's back-buffer framebuffer, filled with a colour no rule gives.
class GLESDeviceFrame : public glestest::GLESDeviceTest
{
protected:
    static constexpr int kSide = 4;

    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        m_Framebuffer = glestest::MakeColorDepthFramebuffer(kSide, kSide, m_Renderbuffers);
        ASSERT_EQ(GLenum(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
        Fill(0.2f, 0.4f, 0.6f, 0.0f);
        // The back buffer is also the active target, as the display makes it.
        GetCurrentGLESContextState()->backBufferFramebuffer = m_Framebuffer;
        GetCurrentGLESContextState()->activeFramebuffer = m_Framebuffer;
        // The raw calls above went past the call layer's cache.
        Device().InvalidateState();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            GetGraphicsCaps().gles.clearAlphaBeforePresent = false;
            GetCurrentGLESContextState()->backBufferFramebuffer = 0;
            GetCurrentGLESContextState()->activeFramebuffer = 0;
            Device().InvalidateState();
            glDeleteFramebuffers(1, &m_Framebuffer);
            glDeleteRenderbuffers(2, m_Renderbuffers);
        }
        glestest::GLESDeviceTest::TearDown();
    }

    static void Fill(float r, float g, float b, float a)
    {
        glClearColor(r, g, b, a);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    // The device's own read of the whole back buffer: every pixel as "r g b a" when all agree.
    std::string Pixels()
    {
        std::vector<uint8_t> rgba(kSide * kSide * 4);
        if (!Device().CaptureScreenshot(0, 0, kSide, kSide, rgba.data()))
            return "read failed";
        const std::string first = glestest::PixelText(rgba.data(), 1);
        for (int i = 1; i < kSide * kSide; ++i)
            if (glestest::PixelText(rgba.data() + i * 4, 1) != first)
                return glestest::PixelText(rgba.data(), kSide * kSide);
        return first;
    }

    GLuint m_Framebuffer = 0;
    GLuint m_Renderbuffers[2] = {};
};

std::vector<int32_t>& DeviceEvents()
{
    static std::vector<int32_t> events;
    return events;
}
std::vector<bool>& MasterCurrentAtEvent()
{
    static std::vector<bool> current;
    return current;
}
void* s_ExpectedMaster = nullptr;

void RecordDeviceEvent(int32_t eventType)
{
    DeviceEvents().push_back(eventType);
    MasterCurrentAtEvent().push_back(EAGLContext::currentContext() == s_ExpectedMaster);
}
}

TEST(GLESDevice, CreateLevelFollowsTheRendererAndTheShellsInterface)
{
    struct Case { int32_t renderer; int32_t api; int32_t level; };
    const Case cases[] = {
        {11, 3, 2}, {11, 2, 1}, {11, 4, 3}, {11, 5, 4}, {11, 0, 4}, {11, 6, 4},
        {8, 3, 1}, {17, 3, 12}, {16, 3, 0}, {4, 3, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.level, GetContextLevelGLES(c.renderer, c.api)) << "renderer " << c.renderer << ", shell interface " << c.api;

    struct Name { int32_t level; bool clamped; const char* name; };
    const Name names[] = {
        {0, false, " <OpenGL>"}, {0, true, " <OpenGL>"}, {1, false, " <OpenGL ES 2.0>"}, {2, false, " <OpenGL ES 3.0>"},
        {4, false, " <OpenGL ES 3.1 AEP>"}, {5, false, " <OpenGL 3.2>"}, {12, false, " <OpenGL 4.5>"},
        {2, true, " <OpenGL ES 3.0 (no extensions)>"}, {4, true, " <OpenGL ES 3.1 AEP (no extensions)>"}, {12, true, " <OpenGL 4.5 (no extensions)>"},
        {13, false, ""}, {-1, true, ""},
    };
    for (const Name& n : names)
        EXPECT_EQ(n.name, std::string(GetContextLevelNameGLES(n.level, n.clamped))) << n.level;
}

TEST(GLESDevice, CreateOnMesaPrintsItsLevelAndContextHandle)
{
    // The version is the driver's (Mesa answers 3.2 to a 3.0 request), at level 1 that level's.
    struct Case { int32_t renderer; std::vector<std::string> options; int32_t level; const char* name; const char* version; };
    const Case cases[] = {
        {kGfxRendererOpenGLES3x, {}, 2, " <OpenGL ES 3.0>", nullptr},
        {kGfxRendererOpenGLES3x, {"-force-clamped"}, 2, " <OpenGL ES 3.0 (no extensions)>", nullptr},
        {kGfxRendererOpenGLES20, {}, 1, " <OpenGL ES 2.0>", "2.0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        glestest::CommandLineScope options(c.options);
        glestest::SurfacelessContext context(c.renderer == kGfxRendererOpenGLES20 ? 2 : 3);
        KESTU_REQUIRE_GLES_CONTEXT(context);
        std::string console;
        glestest::DeviceScope scope(context, &console, c.renderer);
        ASSERT_NE(nullptr, scope.Device());
        EXPECT_EQ(c.level, scope.Device()->GetContextLevel());
        EXPECT_EQ(c.renderer, scope.Device()->GetRenderer());
        const auto [major, minor] = DriverVersion();
        const int handle = int(uint32_t(reinterpret_cast<uintptr_t>(context.Context()) & 0xFFFFFFFFu));
        const std::string version = c.version != nullptr ? c.version : std::to_string(major) + "." + std::to_string(minor);
        const std::string line = "OPENGL LOG: Creating OpenGL ES " + version + " graphics device ; Context level " + c.name +
                                 " ; Context handle " + std::to_string(handle) + "\n";
        EXPECT_NE(std::string::npos, console.find(line)) << console;
        EXPECT_EQ(console.find("Creating OpenGL"), console.rfind("Creating OpenGL")) << "one creation line";
    }
}

TEST(GLESDevice, CreateAndDestructionSendTheDeviceEvents)
{
    glestest::SurfacelessContext context;
    KESTU_REQUIRE_GLES_CONTEXT(context);
    DeviceEvents().clear();
    MasterCurrentAtEvent().clear();
    s_ExpectedMaster = context.Context();
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEvent);
    {
        glestest::DeviceScope scope(context);
        ASSERT_NE(nullptr, scope.Device());
        EXPECT_EQ(std::vector<int32_t>{kGfxDeviceEventInitialize}, DeviceEvents());
        EXPECT_EQ(kGfxRendererOpenGLES3x, GetNativePluginRendererType());
        // Another context is current when the device goes: the shutdown runs in the master.
        glestest::SurfacelessContext other;
        ASSERT_EQ(other.Context(), EAGLContext::currentContext());
    }
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEvent);
    EXPECT_EQ((std::vector<int32_t>{kGfxDeviceEventInitialize, kGfxDeviceEventShutdown}), DeviceEvents());
    EXPECT_EQ((std::vector<bool>{true, true}), MasterCurrentAtEvent());
}

TEST(GLESDevice, CreateWithoutAShellContextLeavesNothing)
{
    static constexpr ContextShellCallsGLES kNoContext = {
        [] { return static_cast<void*>(nullptr); }, [] {}, [] { return static_cast<void*>(nullptr); }, [](void*) { return false; },
        [] { return static_cast<void*>(nullptr); }, [](const KestuFrameStats*) {}, [] { return int32_t(3); },
    };
    ContextGLES::SetShellCallsForTesting(&kNoContext);
    DeviceEvents().clear();
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(&RecordDeviceEvent);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(kGfxRendererOpenGLES3x));
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(&RecordDeviceEvent);
    ContextGLES::SetShellCallsForTesting(nullptr);
    EXPECT_EQ(1, log.Count("OpenGL ES: the shell has no context to draw with"));
    EXPECT_TRUE(DeviceEvents().empty());
    EXPECT_EQ(nullptr, gDeviceStateGLES);
}

TEST_F(GLESDeviceFrame, ContextsMasterKeyRegistersTheCurrentContextOnce)
{
    // A registry of its own: empty, as before the device's first switch.
    ContextStateMapGLES registry;
    EXPECT_TRUE(registry.Select(ContextStateMapGLES::kMasterKey, gGL));
    ASSERT_EQ(1u, registry.Count());
    EXPECT_EQ(ContextStateMapGLES::kMasterKey, registry.MasterKey());
    EXPECT_EQ(registry.Master(), registry.Current());
    EXPECT_EQ(static_cast<void*>(m_Context.Context()), registry.Master()->handle);
    EXPECT_FALSE(registry.Select(ContextStateMapGLES::kMasterKey, gGL));
    EXPECT_EQ(1u, registry.Count());
    // The shell names the same context by its handle: no second record.
    EXPECT_FALSE(registry.Select(reinterpret_cast<uintptr_t>(m_Context.Context()), gGL));
    EXPECT_EQ(1u, registry.Count());
}

TEST_F(GLESDeviceFrame, ContextsASecondContextGetsOneRecordWithItsOwnVertexArray)
{
    ContextStateMapGLES& registry = GetContextStateMapGLES();
    const size_t before = registry.Count();
    EAGLContext* master = m_Context.Context();
    GraphicsCapsGLES& gles = GetGraphicsCaps().gles;
    struct Case { bool vertexArrays; };
    for (const Case c : {Case{true}, Case{false}})
    {
        SCOPED_TRACE(c.vertexArrays ? "with vertex array objects" : "without");
        const bool saved = gles.isES31OrDesktop;
        gles.isES31OrDesktop = c.vertexArrays;
        glestest::SurfacelessContext second;
        ASSERT_TRUE(second.Available());
        Device().SetActiveContext(second.Context());
        ASSERT_EQ(before + 1, registry.Count());
        const ContextStateGLES* record = registry.Current();
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(static_cast<void*>(second.Context()), record->handle);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(second.Context()), gGL->GetCurrentContext());
        if (c.vertexArrays)
        {
            EXPECT_EQ(glIsVertexArray(record->defaultVertexArray.name), GL_TRUE);
            EXPECT_EQ(record->Context(), record->defaultVertexArray.context);
        }
        else
            EXPECT_EQ(kNoObjectGLES, record->defaultVertexArray.name);
        // Back and forth: no more records.
        for (int i = 0; i < 2; ++i)
        {
            EAGLContext::setCurrentContext(master);
            Device().SetActiveContext(master);
            EXPECT_EQ(registry.Master(), registry.Current());
            EAGLContext::setCurrentContext(second.Context());
            Device().SetActiveContext(second.Context());
        }
        EXPECT_EQ(before + 1, registry.Count());
        // No context at all: nothing reaches the call layer, nothing is registered.
        Device().SetActiveContext(reinterpret_cast<void*>(uintptr_t(kNoContextGLES)));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(second.Context()), gGL->GetCurrentContext());
        EXPECT_EQ(before + 1, registry.Count());
        EAGLContext::setCurrentContext(master);
        Device().SetActiveContext(master);
        DestroyGLESContextState(second.Context());
        EXPECT_EQ(before, registry.Count());
        gles.isES31OrDesktop = saved;
        EAGLContext::setCurrentContext(master);
    }
}

TEST_F(GLESDeviceFrame, FrameFirstReadClearsTheDontCareBackBufferToOpaqueBlack)
{
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glClear>("glClear");
    recorder.Wrap<&ApiGLES::glClearDepthf>("glClearDepthf");
    recorder.Wrap<&ApiGLES::glClearStencil>("glClearStencil");
    Device().BeginFrame();
    EXPECT_TRUE(Device().IsInsideFrame());
    EXPECT_EQ(0, recorder.Count("glClear(")) << "nothing until the frame's first use";
    // PowerVR rule: don't-care contents are cleared, never loaded.
    EXPECT_EQ("0 0 0 255", Pixels());
    EXPECT_EQ((std::vector<std::string>{"glClearDepthf(1)", "glClearStencil(0)", "glClear(0x4500)"}), recorder.Calls());
    recorder.ClearCalls();
    EXPECT_EQ("0 0 0 255", Pixels());
    EXPECT_EQ(0, recorder.Count("glClear(")) << "once per frame";
    Device().EndFrame();
    EXPECT_FALSE(Device().IsInsideFrame());
}

TEST_F(GLESDeviceFrame, FrameClearOfTheWholeTargetReplacesTheImplicitClear)
{
    // 0.25 x 255 = 63.75 and 0.75 x 255 = 191.25: GL rounds to the nearest.
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    struct Case { uint32_t flags; int clears; };
    const Case cases[] = {
        {kGfxClearColor | kGfxClearDepth | kGfxClearStencil, 1},
        // Depth and stencil stay don't-care: the implicit clear still happens.
        {kGfxClearColor, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Fill(1, 0, 1, 0);
        Device().InvalidateState();
        GLESCallRecorder recorder(*gGL);
        recorder.Wrap<&ApiGLES::glClear>("glClear");
        Device().BeginFrame();
        Device().Clear(c.flags, color, 1.0f, 0);
        EXPECT_EQ(c.clears, recorder.Count("glClear("));
        EXPECT_EQ("64 128 191 255", Pixels());
        Device().EndFrame();
    }
}

TEST_F(GLESDeviceFrame, FramePresentClearsOnlyWithTheOpaqueAlphaQuirk)
{
    // The contents the frame left: (0.2, 0.4, 0.6, 0) is 51 102 153 0.
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glClear>("glClear");
    recorder.Wrap<&ApiGLES::glColorMask>("glColorMask");
    Device().PresentFrame();
    EXPECT_EQ(0, recorder.Count("glClear("));
    EXPECT_EQ(1, Scope().Presents());

    GetGraphicsCaps().gles.clearAlphaBeforePresent = true;
    recorder.ClearCalls();
    Device().PresentFrame();
    EXPECT_EQ((std::vector<std::string>{"glColorMask(0x0000, 0x0000, 0x0000, 0x0001)", "glClear(0x4000)", "glColorMask(0x0001, 0x0001, 0x0001, 0x0001)"}),
              recorder.Calls());
    EXPECT_EQ(2, Scope().Presents());
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    EXPECT_EQ("51 102 153 255", Pixels());
}

TEST_F(GLESDeviceFrame, FrameEndPlacesOneFenceAndDefinesAnUnusedBackBuffer)
{
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glFenceSync>("glFenceSync");
    recorder.Wrap<&ApiGLES::glClear>("glClear");
    Device().BeginFrame();
    Device().EndFrame();
    EXPECT_EQ(1, recorder.Count("glFenceSync("));
    // Nothing used the back buffer: the frame still presents its clear, not what it held.
    EXPECT_EQ(1, recorder.Count("glClear("));
    EXPECT_EQ("0 0 0 255", Pixels());
}

TEST_F(GLESDeviceFrame, PluginAfterRenderResendsTheWholeState)
{
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glFrontFace>("glFrontFace");
    recorder.Wrap<&ApiGLES::glDepthFunc>("glDepthFunc");
    recorder.Wrap<&ApiGLES::glBlendFuncSeparate>("glBlendFuncSeparate");
    recorder.Wrap<&ApiGLES::glCullFace>("glCullFace");
    recorder.Wrap<&ApiGLES::glStencilFuncSeparate>("glStencilFuncSeparate");
    Device().BeforePluginRender();
    EXPECT_TRUE(recorder.Calls().empty());
    Device().AfterPluginRender();
    for (const char* call : {"glFrontFace(0x0900)", "glDepthFunc(", "glBlendFuncSeparate(", "glCullFace(0x0405)", "glStencilFuncSeparate("})
        EXPECT_LE(1, recorder.Count(call)) << call;
    // The winding flips with the user's request alone.
    recorder.ClearCalls();
    Device().SetUserBackfaceMode(true);
    EXPECT_EQ(std::vector<std::string>{"glFrontFace(0x0901)"}, recorder.Calls());
    Device().SetUserBackfaceMode(false);
}

TEST_F(GLESDeviceFrame, PluginErrorsAreReportedAtTheDevice)
{
    GLESCallRecorder recorder(*gGL);
    std::vector<GLenum> pending = {GL_INVALID_OPERATION};
    recorder.Script<&ApiGLES::glGetError>("glGetError", [&pending]() -> GLenum {
        if (pending.empty())
            return GL_NO_ERROR;
        const GLenum error = pending.back();
        pending.pop_back();
        return error;
    });
    for (bool after : {false, true})
    {
        SCOPED_TRACE(after ? "after" : "before");
        pending = {GL_INVALID_OPERATION};
        LogCollector log(LogCollector::kQuietConsole);
        if (after)
            Device().AfterPluginRender();
        else
            Device().BeforePluginRender();
        ASSERT_EQ((std::vector<std::string>{"OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_OPERATION: Operation illegal in current state"}), log.Messages());
        EXPECT_NE(std::string::npos, log.Entries()[0].file.find("GfxDeviceGLES.cpp"));
        EXPECT_LT(0, log.Entries()[0].line);
    }
}

TEST_F(GLESDeviceFrame, HandleInvalidStateRebuildsOnlyAfterALostContext)
{
    ContextStateGLES& state = *GetCurrentGLESContextState();
    state.framebuffers.push_back({nullptr, nullptr, 77, false});
    const size_t records = GetContextStateMapGLES().Count();
    EXPECT_TRUE(Device().IsValidState());
    // Nothing lost, or the query failing: the records stay.
    EXPECT_TRUE(Device().HandleInvalidState());
    ContextGLES::SetInvalidStateForTesting(true, false);
    EXPECT_FALSE(Device().HandleInvalidState());
    EXPECT_EQ(1u, state.framebuffers.size());
    EXPECT_EQ(m_Framebuffer, state.backBufferFramebuffer);

    // Lost: every framebuffer of the gone context is forgotten (not deleted), resources reload,
    // and the resource lists hear it: release before anything is made again, recreate after.
    static std::vector<std::string> s_ResourceEvents;
    s_ResourceEvents.clear();
    auto onRelease = [] { s_ResourceEvents.push_back("release"); };
    auto onRecreate = [] { s_ResourceEvents.push_back("recreate"); };
    GfxDeviceResourceCallbacks& lists = GetGfxDeviceResourceCallbacks();
    lists.releaseResources.Register(+onRelease);
    lists.recreateResources.Register(+onRecreate);
    ContextGLES::SetInvalidStateForTesting(false, true);
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glDeleteFramebuffers>("glDeleteFramebuffers");
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(Device().HandleInvalidState());
    ContextGLES::SetInvalidStateForTesting(false, false);
    EXPECT_TRUE(state.framebuffers.empty());
    EXPECT_EQ(0u, state.backBufferFramebuffer);
    EXPECT_EQ(0, recorder.Count("glDeleteFramebuffers("));
    EXPECT_EQ(records, GetContextStateMapGLES().Count());
    EXPECT_EQ(&state, GetCurrentGLESContextState());
    EXPECT_EQ(1, log.Count("Cannot reload shaders on this platform"));
    lists.releaseResources.Unregister(+onRelease);
    lists.recreateResources.Unregister(+onRecreate);
    EXPECT_EQ((std::vector<std::string>{"release", "recreate"}), s_ResourceEvents);
}

// Memory barriers, with glMemoryBarrier recorded (and not sent: ES 3.0 has none).
class GLESBarriers : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        m_Recorder.emplace(*gGL);
        m_Recorder->Script<&ApiGLES::glMemoryBarrier>("glMemoryBarrier", [](GLbitfield) {});
    }
    void TearDown() override
    {
        m_Recorder.reset();
        glestest::GLESDeviceTest::TearDown();
    }
    std::optional<GLESCallRecorder> m_Recorder;
};

TEST_F(GLESBarriers, ATextureWrittenByAShaderIsFencedUntilABarrierCoversTheWrite)
{
    GfxDeviceGLES& device = Device();
    // A dispatch writes the texture: its last write is the counter + 1.
    const uint64_t written = device.GetBarrierCommandCounter() + 1;
    const auto draw = [&] {
        m_Recorder->ClearCalls();
        device.MarkBarrierUse(kBarrierTextureFetchGLES, written);
        device.FlushPendingBarriers();
        return m_Recorder->Calls();
    };
    EXPECT_EQ(std::vector<std::string>{"glMemoryBarrier(0x0008)"}, draw());
    // That barrier was recorded at the counter before the write's; the next one is at it.
    EXPECT_EQ(std::vector<std::string>{"glMemoryBarrier(0x0008)"}, draw());
    EXPECT_EQ(written, device.GetBarrierCommandCounter() - 1);
    EXPECT_TRUE(draw().empty());
    EXPECT_TRUE(draw().empty());
    EXPECT_EQ(0u, device.GetPendingBarriers());
}

TEST_F(GLESBarriers, APendingKindTheDrawCannotSeeWaitsForAnOperationThatCan)
{
    GfxDeviceGLES& device = Device();
    const uint64_t written = device.GetBarrierCommandCounter() + 1;
    // Command (0x40) is outside what a draw observes; an indirect draw observes it.
    device.MarkBarrierUse(kBarrierCommandGLES, written);
    device.MarkBarrierUse(kBarrierShaderStorageGLES, written);
    device.FlushPendingBarriers();
    EXPECT_EQ(std::vector<std::string>{"glMemoryBarrier(0x2000)"}, m_Recorder->Calls());
    EXPECT_EQ(0x40u, device.GetPendingBarriers());
    EXPECT_EQ(kBarriersNeededByDrawGLES, device.GetNeededBarriers());
    m_Recorder->ClearCalls();
    device.SetNeededBarriers(kBarriersNeededByDispatchGLES);
    device.FlushPendingBarriers();
    EXPECT_TRUE(m_Recorder->Calls().empty()) << "a dispatch does not observe it either";
    EXPECT_EQ(kBarriersNeededByDrawGLES, device.GetNeededBarriers()) << "every flush puts the draw's mask back";
    device.SetNeededBarriers(kBarriersNeededByIndirectDrawGLES);
    device.FlushPendingBarriers();
    EXPECT_EQ(std::vector<std::string>{"glMemoryBarrier(0x0040)"}, m_Recorder->Calls());
    EXPECT_EQ(0u, device.GetPendingBarriers());
}

TEST_F(GLESBarriers, NothingWrittenIssuesNothingAndKeepsTheCounter)
{
    GfxDeviceGLES& device = Device();
    const uint64_t counter = device.GetBarrierCommandCounter();
    // A use of a resource no shader wrote since the last barrier.
    device.MarkBarrierUse(kBarrierUniformGLES, 0);
    device.FlushPendingBarriers();
    EXPECT_TRUE(m_Recorder->Calls().empty());
    EXPECT_EQ(counter, device.GetBarrierCommandCounter());
    // Immediate barriers only when the kind's last one is older than the write.
    device.IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, counter + 1);
    EXPECT_EQ(std::vector<std::string>{"glMemoryBarrier(0x0200)"}, m_Recorder->Calls());
    EXPECT_EQ(counter + 1, device.GetBarrierCommandCounter());
    m_Recorder->ClearCalls();
    device.IssueBarrierIfNeeded(kBarrierBufferUpdateGLES, counter);
    EXPECT_TRUE(m_Recorder->Calls().empty());
}

// Attribute binding with glVertexAttribPointer, glEnableVertexAttribArray and
// glDisableVertexAttribArray recorded.
class GLESVertexBinding : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        glestest::GLESDeviceTest::SetUp();
        if (!HasDevice())
            return;
        GfxBufferDesc desc;
        desc.size = 256;
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        m_Buffer = Device().CreateBuffer(desc);
        const std::vector<uint8_t> bytes(256, 0);
        Device().UpdateBuffer(m_Buffer, bytes.data(), 0);
        m_SavedAttribs = GetGraphicsCaps().gles.maxVertexAttribs;
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            GetGraphicsCaps().gles.maxVertexAttribs = m_SavedAttribs;
            Device().DeleteBuffer(m_Buffer);
        }
        glestest::GLESDeviceTest::TearDown();
    }
    // Channel i at offset 4 i of stream 0, two floats, unless absent.
    static VertexDeclarationGLES Declaration(uint32_t absent)
    {
        VertexChannelsInfo info = {};
        for (int i = 0; i < kVertexChannelCount; ++i)
            if ((absent & (1u << i)) == 0)
                info.channels[i] = {0, uint8_t(4 * i), kVertexFormatFloat, 2};
        return VertexDeclarationGLES(info);
    }
    GfxBuffer* m_Buffer = nullptr;
    int32_t m_SavedAttribs = 0;
};

TEST_F(GLESVertexBinding, AttributesBeyondTheLimitWarnAndAreNotBound)
{
    GetGraphicsCaps().gles.maxVertexAttribs = 12;
    const VertexDeclarationGLES declaration = Declaration(0);
    const GfxVertexStreamGLES stream = {m_Buffer, 56};
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glEnableVertexAttribArray>("glEnableVertexAttribArray");
    recorder.Wrap<&ApiGLES::glVertexAttribPointer>("glVertexAttribPointer");
    filetest::ConsoleCapture console;
    BindVertexAttributesGLES(0x3FFF, declaration, &stream, 1, 2, 0);
    EXPECT_EQ("OpenGL warning: Trying to bind too many vertex attributes (got 12 max is 12).\n"
              "OpenGL warning: Trying to bind too many vertex attributes (got 13 max is 12).\n",
              console.Text());
    EXPECT_EQ(12, recorder.Count("glEnableVertexAttribArray("));
    // Channel 11: offset 44 + first vertex 2 x stride 56 = 156 bytes.
    EXPECT_EQ(1, recorder.Count("glVertexAttribPointer(0x000B, 2, 0x1406, 0x0000, 56, ptr)"));
    EXPECT_EQ(0, recorder.Count("glVertexAttribPointer(0x000C,"));
}

TEST_F(GLESVertexBinding, AnAbsentChannelKeepsItsIndexAndAttributeZeroStaysOn)
{
    // Channels 0, 1 and 3 used; 1 is missing from the mesh: 3 still binds at index 2.
    const VertexDeclarationGLES declaration = Declaration(1u << 1);
    const GfxVertexStreamGLES stream = {m_Buffer, 16};
    GLESCallRecorder recorder(*gGL);
    recorder.Wrap<&ApiGLES::glVertexAttribPointer>("glVertexAttribPointer");
    recorder.Wrap<&ApiGLES::glDisableVertexAttribArray>("glDisableVertexAttribArray");
    // A mesh with every channel and a wider vertex first: attribute 1 is on.
    const GfxVertexStreamGLES wide = {m_Buffer, 32};
    BindVertexAttributesGLES(0xB, Declaration(0), &wide, 1, 0, 0);
    recorder.ClearCalls();
    BindVertexAttributesGLES(0xB, declaration, &stream, 1, 0, 0);
    EXPECT_EQ(1, recorder.Count("glVertexAttribPointer(0x0000, "));
    EXPECT_EQ(0, recorder.Count("glVertexAttribPointer(0x0001, "));
    EXPECT_EQ(1, recorder.Count("glVertexAttribPointer(0x0002, 2, 0x1406, 0x0000, 16, ptr)"));
    EXPECT_EQ(1, recorder.Count("glDisableVertexAttribArray(0x0001)"));
    EXPECT_EQ(0, recorder.Count("glDisableVertexAttribArray(0x0000)"));
    EXPECT_EQ(0, recorder.Count("glDisableVertexAttribArray(0x0002)"));
    // Attribute 0 from a channel the mesh lacks: still never disabled.
    recorder.ClearCalls();
    const VertexDeclarationGLES noPosition = Declaration(1u << 0);
    BindVertexAttributesGLES(0x1, noPosition, &stream, 1, 0, 0);
    EXPECT_EQ(0, recorder.Count("glDisableVertexAttribArray(0x0000)"));
}
