// The video manager: the application's pause and resume over the players' play requests, the
// shared clock's first step, its list of players, its module hooks and its destruction.
#include <gtest/gtest.h>
#include "Modules/Video/Tests/VideoPlayerTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
using videotest::ScriptedPlayback;
using Strings = std::vector<std::string>;

class VideoManagerTest : public videotest::VideoWorldTest
{
protected:
    ::VideoManager& Manager() { return *GetVideoManager(); }
};
// The suite carries the manager's name.
using VideoManager = VideoManagerTest;

double s_Startup = 0.0;
double ScriptedStartup()
{
    return s_Startup;
}

TEST_F(VideoManager, ThePauseStopsEveryPlayingVideoAndTheResumeWhatScriptsStillWant)
{
    ::VideoPlayer& playing = PreparedPlayer("file:///movies/a.webm");
    playing.Play(::VideoPlayer::kRequesterScript);
    ScriptedPlayback& a = *factory.Last();
    ::VideoPlayer& pausedByScript = PreparedPlayer("file:///movies/b.webm");
    pausedByScript.Play(::VideoPlayer::kRequesterScript);
    pausedByScript.Pause(::VideoPlayer::kRequesterScript);
    ScriptedPlayback& b = *factory.Last();
    Frame();
    TakeEvents();

    Manager().SetPaused(true);
    EXPECT_TRUE(Manager().IsPaused());
    EXPECT_FALSE(a.IsPlaying());
    EXPECT_FALSE(b.IsPlaying());
    EXPECT_FALSE(playing.GetPlayRequest(::VideoPlayer::kRequesterApplication));
    EXPECT_TRUE(playing.GetPlayRequest(::VideoPlayer::kRequesterScript));

    Manager().SetPaused(false);
    EXPECT_TRUE(a.IsPlaying());
    EXPECT_FALSE(b.IsPlaying());
    Frame();
    EXPECT_EQ(Strings{"Started"}, TakeEvents());
}

// A player that joins during the pause prepares on a script's Play but starts on the resume.
TEST_F(VideoManager, APlayerEnabledDuringThePauseStartsOnTheResume)
{
    Manager().SetPaused(true);
    ::VideoPlayer& player = NewUrlPlayer();
    EXPECT_FALSE(player.GetPlayRequest(::VideoPlayer::kRequesterApplication));
    player.Play(::VideoPlayer::kRequesterScript);
    ScriptedPlayback* playback = factory.Last();
    ASSERT_NE(nullptr, playback);
    Frame();
    EXPECT_EQ(Strings{"PrepareCompleted"}, TakeEvents());
    EXPECT_FALSE(playback->IsPlaying());
    Manager().SetPaused(false);
    EXPECT_TRUE(playback->IsPlaying());
}

TEST_F(VideoManager, TheFirstUpdateAdvancesTheSharedClockByZero)
{
    Object* previous = GetManagerPtrFromContext(kTimeManager);
    SetStartupClock(&ScriptedStartup);
    s_Startup = 100.0;
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    time->ResetTime(true);
    SetManagerPtrInContext(kTimeManager, time);
    s_Startup = 250.0;
    Frame();
    EXPECT_EQ(0.0, Manager().GetClock().time);
    s_Startup = 250.5;
    Frame();
    EXPECT_DOUBLE_EQ(0.5, Manager().GetClock().time);
    Manager().GetClock().state = VideoReferenceClock::kPaused;
    s_Startup = 251.5;
    Frame();
    EXPECT_DOUBLE_EQ(0.5, Manager().GetClock().time);
    SetManagerPtrInContext(kTimeManager, previous);
    DestroySingleObject(time);
    SetStartupClock(nullptr);
}

TEST_F(VideoManager, APlayerIsListedOnceInTheOrderPlayersCame)
{
    ::VideoPlayer& first = NewUrlPlayer();
    ::VideoPlayer& second = NewUrlPlayer();
    ::VideoPlayer& third = NewUrlPlayer();
    Manager().AddVideoPlayer(&second);
    Manager().AddVideoPlayer(nullptr);
    EXPECT_EQ(2, log.Count("VideoManager::AddVideoPlayer() : Invalid VideoPlayer"));
    Manager().RemoveVideoPlayer(&second);
    Manager().RemoveVideoPlayer(&second);
    ASSERT_EQ(2u, Manager().GetPlayers().size());
    EXPECT_EQ(&first, Manager().GetPlayers()[0]);
    EXPECT_EQ(&third, Manager().GetPlayers()[1]);
}

// The module's load makes the manager and registers the pause callback once, its unload undoes
// both; its systems update the manager.
TEST_F(VideoManager, TheModuleHooksReachTheManager)
{
    CallbackArray<bool>& pause = GlobalCallbacks::Get().playerPauseChanged;
    const uint32_t before = pause.GetNumRegistered();
    LoadVideoModule();
    LoadVideoModule();
    EXPECT_EQ(before + 1, pause.GetNumRegistered());
    pause.Invoke(true);
    EXPECT_TRUE(Manager().IsPaused());
    UnloadVideoModule();
    EXPECT_EQ(before, pause.GetNumRegistered());
    EXPECT_EQ(nullptr, GetVideoManager());
    pause.Invoke(false);
    // The load makes a manager again, not paused.
    LoadVideoModule();
    ASSERT_NE(nullptr, GetVideoManager());
    EXPECT_FALSE(Manager().IsPaused());
    UnloadVideoModule();
    CreateVideoManager();

    ::VideoPlayer& player = NewUrlPlayer();
    player.Prepare();
    UpdateVideoCallback();
    EXPECT_TRUE(player.IsPrepared());
    // Without a graphics device no copy runs.
    UpdateVideoTargetTexturesCallback();
}

// Players still registered when the manager goes lose their playbacks first.
TEST_F(VideoManager, DestroyingTheManagerStopsItsPlayers)
{
    ::VideoPlayer& player = PreparedPlayer();
    player.Play(::VideoPlayer::kRequesterScript);
    DestroyVideoManager();
    EXPECT_EQ(nullptr, GetVideoManager());
    EXPECT_TRUE(factory.IsLastDestroyed());
    EXPECT_EQ(nullptr, player.GetPlayback());
    CreateVideoManager();
}
} // namespace
