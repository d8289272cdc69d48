#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Application/PlayerInitEngine.h"
#include "Runtime/Application/Tests/PlayerTestSupport.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/File/Tests/FileTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Input/TouchTable.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/SilentAudio.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
class RecordingAudio : public SilentAudio
{
public:
    void SetPlayerPaused(bool paused) override { calls.push_back(paused ? "paused" : "resumed"); }
    void StopVideoTextures() override { calls.push_back("stop video textures"); }

    std::vector<std::string> calls;
};

std::vector<bool> s_PauseChanges;
void RecordPauseChange(bool paused) { s_PauseChanges.push_back(paused); }

// One touch in the frame's table, to see whether the input state was reset.
void PublishOneTouch()
{
    TouchRecord touch = {};
    PublishFrameTouches(&touch, 1);
}

// Stage 1 run on a data folder with the early managers (the build settings among them); the
// player shuts down at the end.
class PlayerPauseFocus : public filetest::FreshFileSystemTest
{
protected:
    void SetUp() override
    {
        FreshFileSystemTest::SetUp();
        playertest::WritePlayerDataOrFail(m_Temp.Path());
        ASSERT_TRUE(PlayerInitEngineNoGraphics(m_Temp.Path().c_str(), m_Temp.Path().c_str()));
        // An earlier shutdown in this process left the player paused.
        SetPlayerPauseState(kPlayerRunning);
        SetPlayerFocus(true);
        SetIAudio(&m_Audio);
        GlobalCallbacks::Get().playerPauseChanged.Register(&RecordPauseChange);
        s_PauseChanges.clear();
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().playerPauseChanged.Unregister(&RecordPauseChange);
        ShutdownPlayer();
        SetIAudio(nullptr);
        FreshFileSystemTest::TearDown();
    }

    LogCollector m_Quiet{LogCollector::kQuietConsole};
    RecordingAudio m_Audio;
};
}

TEST_F(PlayerPauseFocus, PauseTwiceThenResume)
{
    ScreenManager& screen = GetScreenManager();
    PublishOneTouch();
    SetPlayerPause(kPlayerPaused);
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(kPlayerPaused, GetPlayerPause());
    EXPECT_EQ((std::vector<bool>{true}), s_PauseChanges);
    EXPECT_EQ((std::vector<std::string>{"paused"}), m_Audio.calls);
    EXPECT_TRUE(GetDirectorManager().IsPaused());
    EXPECT_FALSE(screen.GetMouseInsideScreen());
    EXPECT_EQ(ScreenManager::kCursorLockBlockedByPause, screen.GetCursorLockBlocked());
    // Pausing keeps the input state.
    EXPECT_EQ(1u, GetTouchCount());

    SetPlayerPause(kPlayerRunning);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    EXPECT_EQ((std::vector<bool>{true, false}), s_PauseChanges);
    EXPECT_EQ((std::vector<std::string>{"paused", "resumed"}), m_Audio.calls);
    EXPECT_FALSE(GetDirectorManager().IsPaused());
    EXPECT_EQ(0u, screen.GetCursorLockBlocked());
    EXPECT_EQ(0u, GetTouchCount());
}

TEST_F(PlayerPauseFocus, FocusChangesOnlyWhenItDiffers)
{
    ScreenManager& screen = GetScreenManager();
    PublishOneTouch();
    // Focus is true from the start: nothing happens.
    SetPlayerFocus(true);
    EXPECT_EQ(1u, GetTouchCount());
    EXPECT_TRUE(GetPlayerFocus());

    SetPlayerFocus(false);
    EXPECT_FALSE(GetPlayerFocus());
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_EQ(ScreenManager::kCursorLockBlockedByFocusLoss, screen.GetCursorLockBlocked());

    PublishOneTouch();
    SetPlayerFocus(true);
    EXPECT_TRUE(GetPlayerFocus());
    EXPECT_EQ(1u, GetTouchCount());
    EXPECT_EQ(0u, screen.GetCursorLockBlocked());
}

TEST_F(PlayerPauseFocus, QuitSequenceAlwaysQuits)
{
    InputManager* input = GetInputManagerPtr();
    ASSERT_NE(nullptr, input);
    GetScreenManager().SetCursorLockState(1);
    RunPlayerQuitSequence();
    EXPECT_TRUE(input->GetQuitRequested());
    EXPECT_TRUE(input->GetEngineStopRequested());
    EXPECT_EQ(0, input->GetExitCode());
    EXPECT_EQ((std::vector<std::string>{"stop video textures"}), m_Audio.calls);
    ScreenManager& screen = GetScreenManager();
    EXPECT_FALSE(screen.GetMouseInsideScreen());
    EXPECT_EQ(0, screen.GetCursorLockState());
    EXPECT_EQ(ScreenManager::kCursorLockBlockedByPause, screen.GetCursorLockBlocked());
}

TEST(PlayerPauseFocusBeforeStart, RequestsBeforeTheBuildSettingsAreDropped)
{
    ASSERT_EQ(nullptr, GetManagerPtrFromContext(kBuildSettings));
    SetPlayerPauseState(kPlayerRunning);
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(kPlayerRunning, GetPlayerPause());
    const bool focus = GetPlayerFocus();
    SetPlayerFocus(!focus);
    EXPECT_EQ(focus, GetPlayerFocus());
}
