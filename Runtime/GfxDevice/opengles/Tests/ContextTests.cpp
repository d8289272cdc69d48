// The device's context functions over a shell that counts what it is asked.
#include <gtest/gtest.h>
#include "Runtime/Misc/AppControllerCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/BlitterGLES.h"
#include "Runtime/GfxDevice/opengles/ContextGLES.h"

namespace
{
// A shell of two contexts: the one made while choosing the interface and the main display's.
struct CountingShell
{
    static inline void* apiContext = nullptr;
    static inline void* surfaceContext = nullptr;
    static inline void* current = nullptr;
    static inline int initRendering = 0;
    static inline int surfaceAsks = 0;
    static inline int presents = 0;
    static inline const KestuFrameStats* lastStats = nullptr;
    static inline int32_t lastDrawCalls = -1;

    static void* GetRenderingAPIContext() { return apiContext; }
    static void InitMainDisplayRendering() { ++initRendering; }
    static void* GetMainDisplayContext()
    {
        ++surfaceAsks;
        return surfaceContext;
    }
    static bool SetCurrent(void* context)
    {
        current = context;
        return true;
    }
    static void* GetCurrent() { return current; }
    static void Present(const KestuFrameStats* stats)
    {
        ++presents;
        lastStats = stats;
        lastDrawCalls = stats != nullptr ? stats->counters32a[0] : -1;
    }
};

// The counting shell stands in while it lives; the engine's context records go with it.
class CountingShellScope
{
public:
    CountingShellScope()
    {
        CountingShell::apiContext = &m_APIContext;
        CountingShell::surfaceContext = &m_SurfaceContext;
        CountingShell::current = &m_APIContext;
        CountingShell::initRendering = CountingShell::surfaceAsks = CountingShell::presents = 0;
        CountingShell::lastStats = nullptr;
        ContextGLES::SetShellCallsForTesting(&kCalls);
    }
    ~CountingShellScope()
    {
        ContextGLES::SetShellCallsForTesting(nullptr);
        DestroyGLESContextState(&m_SurfaceContext);
        DestroyGLESContextState(&m_APIContext);
        SelectGLESContextState(nullptr);
    }

    static constexpr ContextShellCallsGLES kCalls = {
        &CountingShell::GetRenderingAPIContext, &CountingShell::InitMainDisplayRendering, &CountingShell::GetMainDisplayContext,
        &CountingShell::SetCurrent, &CountingShell::GetCurrent, &CountingShell::Present,
    };
    int m_APIContext = 0;
    int m_SurfaceContext = 0;
};
}

TEST(ContextGLES, MasterMakesTheMainDisplaysContextCurrentAndStartsTheBlitterOver)
{
    CountingShellScope shell;
    BlitterGLES::Record().program = 7;
    BlitterGLES::Record().sampler = 9;
    EXPECT_TRUE(ContextGLES::CreateMaster(3));
    EXPECT_EQ(1, CountingShell::initRendering);
    EXPECT_EQ(1, CountingShell::surfaceAsks);
    EXPECT_EQ(&shell.m_SurfaceContext, ContextGLES::GetCurrent());
    EXPECT_EQ(&shell.m_APIContext, ContextGLES::GetMaster());
    EXPECT_EQ(&shell.m_SurfaceContext, GetCurrentGLESContextState()->handle) << "the engine's state of that context too";
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&shell.m_SurfaceContext), GetApiGLES().GetCurrentContext()) << "and the call layer works in it";
    EXPECT_EQ(0u, BlitterGLES::Record().program);
    EXPECT_EQ(0u, BlitterGLES::Record().sampler);
    EXPECT_TRUE(ContextGLES::IsValid());

    // No API-selection context: no master.
    CountingShell::apiContext = nullptr;
    EXPECT_FALSE(ContextGLES::CreateMaster(2));
}

TEST(ContextGLES, AcquireAsksForTheSurfaceContextAtMostTwiceWhileItIsNil)
{
    CountingShellScope shell;
    CountingShell::surfaceContext = nullptr;
    EXPECT_TRUE(ContextGLES::CreateMaster(3));
    EXPECT_EQ(2, CountingShell::surfaceAsks);
    // The API-selection context stays current: there is none to take its place.
    EXPECT_EQ(&shell.m_APIContext, ContextGLES::GetCurrent());

    CountingShell::surfaceAsks = 0;
    EXPECT_TRUE(ContextGLES::Acquire());
    EXPECT_EQ(2, CountingShell::surfaceAsks);
    CountingShell::surfaceContext = &shell.m_SurfaceContext;
    EXPECT_TRUE(ContextGLES::Acquire());
    EXPECT_EQ(3, CountingShell::surfaceAsks);
    EXPECT_EQ(&shell.m_SurfaceContext, ContextGLES::GetCurrent());
    // Stored now: no more asking.
    EXPECT_TRUE(ContextGLES::Acquire());
    EXPECT_EQ(3, CountingShell::surfaceAsks);
    // Once the shell destroys it, it is asked for again instead of being made current.
    ContextGLES::ForgetContext(&shell.m_SurfaceContext);
    CountingShell::surfaceContext = nullptr;
    CountingShell::current = &shell.m_APIContext;
    EXPECT_TRUE(ContextGLES::Acquire());
    EXPECT_EQ(5, CountingShell::surfaceAsks);
    EXPECT_EQ(&shell.m_APIContext, ContextGLES::GetCurrent());
}

TEST(ContextGLES, ReleaseInvalidStateAndPresent)
{
    CountingShellScope shell;
    ASSERT_TRUE(ContextGLES::CreateMaster(3));
    ContextGLES::Release();
    EXPECT_EQ(nullptr, ContextGLES::GetCurrent());

    bool needsReset = true;
    EXPECT_TRUE(ContextGLES::HandleInvalidState(&needsReset));
    EXPECT_FALSE(needsReset);

    GfxDeviceStats stats;
    stats.counters.drawCalls = 5;
    ContextGLES::Present(stats);
    EXPECT_EQ(1, CountingShell::presents);
    EXPECT_NE(nullptr, CountingShell::lastStats);
    EXPECT_EQ(5, CountingShell::lastDrawCalls);
}
