#include <gtest/gtest.h>
#include <algorithm>
#include <array>
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/PreloadManager/PreloadManager.h"

namespace
{
int s_Frames = 0;
void CountFrame() { ++s_Frames; }

// A first-scene load whose activation starts withheld.
class FirstSceneLoad : public PreloadManagerOperation
{
public:
    explicit FirstSceneLoad(bool* destroyed) : PreloadManagerOperation(MemLabelIdentifier::Manager), m_Destroyed(destroyed) {}
    ~FirstSceneLoad() override { *m_Destroyed = true; }
    void Perform() override {}
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override {}
    bool GetAllowSceneActivation() const override { return m_Allow; }
    void SetAllowSceneActivation(bool allow) override { m_Allow = allow; }

private:
    bool* m_Destroyed;
    bool m_Allow = false;
};
}

TEST(EngineFrame, PlayerLoopRunsOnceTheFirstSceneIsLoaded)
{
    s_Frames = 0;
    std::array<PlayerLoopCallback, kPlayerLoopSystemCount> saved;
    std::copy(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), saved.begin());
    std::fill(std::begin(g_PlayerLoopCallbacks), std::end(g_PlayerLoopCallbacks), nullptr);
    g_PlayerLoopCallbacks[PlayerLoopSystem::PostLateUpdate_ProfilerEndFrame] = &CountFrame;
    FirstSceneLoadState& state = GetFirstSceneLoadState();

    // Nothing started: no player loop.
    KestuRunFrame();
    EXPECT_EQ(0, s_Frames);

    // Loading behind the splash screen: the frame allows the activation and integrates; the
    // frame that finds the load done drops its reference and runs the player loop.
    bool destroyed = false;
    FirstSceneLoad* load = KESTU_NEW(FirstSceneLoad, MemLabelIdentifier::Manager, &destroyed);
    GetPreloadManager().AddToQueue(load);
    state.pending = load;
    for (int frame = 0; frame < 5000 && !state.loaded; ++frame)
    {
        KestuRunFrame();
        if (!state.loaded)
        {
            EXPECT_TRUE(load->GetAllowSceneActivation());
            EXPECT_EQ(0, s_Frames);
        }
        Thread::Sleep(0.001);
    }
    EXPECT_EQ(1, s_Frames);
    ASSERT_TRUE(state.loaded);
    EXPECT_EQ(nullptr, state.pending);
    EXPECT_TRUE(destroyed) << "the queue's and the frame entry's references are gone";

    KestuRunFrame();
    EXPECT_EQ(2, s_Frames);

    state = FirstSceneLoadState();
    DestroyPreloadManager();
    CleanupPlayerLoop();
    std::copy(saved.begin(), saved.end(), std::begin(g_PlayerLoopCallbacks));
}
