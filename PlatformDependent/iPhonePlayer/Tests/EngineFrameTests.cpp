#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include <vector>
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/2D/SplashScreen.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/PreloadManager/PreloadManager.h"

namespace
{
int s_Frames = 0;
void CountFrame() { ++s_Frames; }

// A first-scene load whose activation starts withheld.
class FirstSceneLoad : public PreloadManagerOperation
{
public:
    explicit FirstSceneLoad(bool* destroyed, bool failed = false)
        : PreloadManagerOperation(MemLabelIdentifier::Manager), m_Destroyed(destroyed), m_Failed(failed) {}
    ~FirstSceneLoad() override { *m_Destroyed = true; }
    void Perform() override {}
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override {}
    bool GetAllowSceneActivation() const override { return m_Allow; }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }
    bool HasFailed() const override { return m_Failed; }

private:
    bool* m_Destroyed;
    bool m_Failed;
    bool m_Allow = false;
};
}

TEST(EngineFrame, SplashFramesRenderUntilTheFirstSceneIsLoaded)
{
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> saved;
    std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), saved.begin());
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame] = &CountFrame;
    s_Frames = 0;
    GfxDeviceRecorderScope recorder;
    InitializeGfxDevice();
    GfxDeviceRecorder* device = GfxDeviceRecorderScope::Device();
    ASSERT_NE(nullptr, device);
    void* screens[] = {reinterpret_cast<void*>(0x10)};
    KestuUpdateDisplayList(screens, 1);
    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    settings->GetSplashScreenSettings().m_ShowKestuSplashScreen = true;
    SetManagerPtrInContext(kPlayerSettings, settings);
    SplashScreen::Reset();
    FirstSceneLoadState& state = GetFirstSceneLoadState();

    bool destroyed = false;
    FirstSceneLoad* load = KESTU_NEW(FirstSceneLoad, MemLabelIdentifier::Manager, &destroyed);
    GetPreloadManager().AddToQueue(load);
    state.pending = load;

    // The first frames show the splash screen; the load's activation waits for its fade.
    device->ClearLines();
    KestuRunFrame();
    EXPECT_EQ(0, s_Frames);
    EXPECT_EQ(SplashScreenState::kShowingLogos, SplashScreen::GetState().state);
    EXPECT_FALSE(load->GetAllowSceneActivation());
    EXPECT_EQ(1u, device->CountCalls("PresentFrame"));

    // Once it fades: activation allowed, the splash paused, frames rendered and presented
    // without a player loop until the frame that finds the load done.
    int rendered = 1;
    for (int frame = 0; frame < 5000 && !state.loaded; ++frame)
    {
        const bool fading = SplashScreen::IsFadingOrDone();
        KestuRunFrame();
        if (!state.loaded)
        {
            ++rendered;
            EXPECT_EQ(fading, load->GetAllowSceneActivation());
            EXPECT_EQ(fading, SplashScreen::GetState().paused);
            EXPECT_EQ(0, s_Frames);
        }
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(1, s_Frames);
    ASSERT_TRUE(state.loaded);
    EXPECT_EQ(nullptr, state.pending);
    EXPECT_FALSE(SplashScreen::GetState().paused) << "the splash goes on once loading ended";
    EXPECT_TRUE(destroyed) << "the queue's and the frame entry's references are gone";
    EXPECT_EQ(uint32_t(rendered), device->CountCalls("PresentFrame"));

    KestuRunFrame();
    EXPECT_EQ(2, s_Frames);

    state = FirstSceneLoadState();
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    DestroySingleObject(settings);
    SplashScreen::Reset();
    KestuUpdateDisplayList(nullptr, 0);
    DestroyGfxDevice();
    DestroyPreloadManager();
    CleanupPlayerLoop();
    std::copy(saved.begin(), saved.end(), std::begin(g_PlayerLoopCallbacks));
}

TEST(EngineFrame, InputFrameResetsOnceWhileRunningAndSplashFinished)
{
    KestuInputResetDone() = false;
    // No player settings: the splash screen counts as finished; the player runs.
    KestuProcessInputForFrame();
    EXPECT_TRUE(KestuInputResetDone());

    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    settings->GetSplashScreenSettings().m_ShowKestuSplashScreen = true;
    SetManagerPtrInContext(kPlayerSettings, settings);
    SplashScreen::Reset();
    KestuInputResetDone() = false;
    KestuProcessInputForFrame();
    EXPECT_FALSE(KestuInputResetDone()) << "nothing while the splash screen is up";
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    DestroySingleObject(settings);
    KestuInputResetDone() = false;
}

TEST(EngineFrame, AFirstSceneThatFailsBehindTheSplashScreenEndsTheStart)
{
    static std::vector<int> s_Exits;
    s_Exits.clear();
    SetProcessExitHook([](int code) { s_Exits.push_back(code); });
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> saved;
    std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), saved.begin());
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
    GfxDeviceRecorderScope recorder;
    InitializeGfxDevice();
    ASSERT_NE(nullptr, GfxDeviceRecorderScope::Device());
    void* screens[] = {reinterpret_cast<void*>(0x10)};
    KestuUpdateDisplayList(screens, 1);
    PlayerSettings* settings = ProduceObject<PlayerSettings>();
    settings->GetSplashScreenSettings().m_ShowKestuSplashScreen = true;
    SetManagerPtrInContext(kPlayerSettings, settings);
    SplashScreen::Reset();
    FirstSceneLoadState& state = GetFirstSceneLoadState();
    bool destroyed = false;
    FirstSceneLoad* load = KESTU_NEW(FirstSceneLoad, MemLabelIdentifier::Manager, &destroyed, true);
    GetPreloadManager().AddToQueue(load);
    state.pending = load;
    for (int frame = 0; frame < 5000 && !state.loaded; ++frame)
    {
        KestuRunFrame();
        Thread::Sleep(0.001);
    }
    EXPECT_TRUE(state.loaded);
    EXPECT_EQ(std::vector<int>({1}), s_Exits);

    SetProcessExitHook(nullptr);
    state = FirstSceneLoadState();
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    DestroySingleObject(settings);
    SplashScreen::Reset();
    KestuUpdateDisplayList(nullptr, 0);
    DestroyGfxDevice();
    DestroyPreloadManager();
    CleanupPlayerLoop();
    std::copy(saved.begin(), saved.end(), std::begin(g_PlayerLoopCallbacks));
}
