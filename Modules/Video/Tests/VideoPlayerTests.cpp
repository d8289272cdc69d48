// The video player over scripted playbacks: its reset targets, play, pause and prepare with the
// three play requests, seeks before and after preparation, the error texts scripts receive,
// frames into a target texture, the end of a movie, the time references, the audio tracks and
// the per-track arrays, and a callback that destroys its player.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Modules/Video/Tests/VideoPlayerTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"

namespace
{
using videotest::ScriptedPlayback;
using videotest::TestRenderer;

using Strings = std::vector<std::string>;

class VideoPlayerTest : public videotest::VideoWorldTest
{
protected:
    void TearDown() override
    {
        for (Object* object : m_Assets)
            DestroySingleObject(object);
        m_Assets.clear();
        VideoWorldTest::TearDown();
    }

    ::VideoClip& NewClip(const char* originalPath)
    {
        ::VideoClip* clip = ProduceObject<::VideoClip>();
        clip->Reset();
        clip->SetOriginalPath(originalPath);
        clip->SetExternalResources(StreamedResource{basic_string("sharedassets0.resource"), 64, 4096});
        clip->SetFormat(4);
        clip->SetTiming(25.0, 50);
        m_Assets.push_back(clip);
        return *clip;
    }
    RenderTexture& NewTexture(int32_t width, int32_t height)
    {
        RenderTexture* texture = ProduceObject<RenderTexture>();
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        m_Assets.push_back(texture);
        return *texture;
    }
private:
    std::vector<Object*> m_Assets;
};
// The suite carries the player's name.
using VideoPlayer = VideoPlayerTest;

// A new player keeps no mode until it is reset; the reset takes its targets from its game
// object.
TEST_F(VideoPlayer, NewAndResetValues)
{
    ::VideoPlayer* loose = ProduceObject<::VideoPlayer>();
    loose->Reset();
    EXPECT_EQ(::VideoPlayer::kRenderNone, loose->m_RenderMode);
    EXPECT_EQ(::VideoPlayer::kAudioNone, loose->m_AudioOutputMode);
    EXPECT_EQ(0, loose->m_ControlledAudioTrackCount);
    EXPECT_FALSE(loose->m_TargetMaterialProperty.IsValid());
    EXPECT_EQ(2, loose->m_AspectRatio);
    EXPECT_TRUE(loose->m_PlayOnAwake && loose->m_SkipOnDrop && loose->m_WaitForFirstFrame);
    loose->SmartReset();
    EXPECT_EQ(::VideoPlayer::kRenderAPIOnly, loose->m_RenderMode);
    EXPECT_EQ(::VideoPlayer::kAudioSource, loose->m_AudioOutputMode);
    EXPECT_EQ(1, loose->m_ControlledAudioTrackCount);
    EXPECT_STREQ("_MainTex", loose->m_TargetMaterialProperty.GetName());
    ASSERT_EQ(1u, loose->m_EnabledAudioTracks.size());
    EXPECT_TRUE(loose->m_EnabledAudioTracks[0]);
    EXPECT_EQ(1.0f, loose->m_DirectAudioVolumes[0]);
    EXPECT_FALSE(loose->m_DirectAudioMutes[0]);
    EXPECT_TRUE(loose->m_TargetAudioSources[0].IsNull());
    DestroySingleObject(loose);

    struct Case
    {
        std::vector<const char*> components;
        int32_t renderMode;
        int32_t audioMode;
    };
    const Case cases[] = {
        {{"Camera"}, ::VideoPlayer::kRenderCameraFarPlane, ::VideoPlayer::kAudioDirect},
        {{"TestRenderer"}, ::VideoPlayer::kRenderMaterialOverride, ::VideoPlayer::kAudioDirect},
        {{"TestRenderer", "Camera"}, ::VideoPlayer::kRenderMaterialOverride, ::VideoPlayer::kAudioDirect},
        {{}, ::VideoPlayer::kRenderTexture, ::VideoPlayer::kAudioDirect},
        {{"AudioSource"}, ::VideoPlayer::kRenderTexture, ::VideoPlayer::kAudioSource},
    };
    for (const Case& c : cases)
    {
        std::vector<const char*> names = c.components;
        names.push_back(nullptr);
        ::VideoPlayer& player = NewPlayer(names.data());
        const std::string where = names[0] != nullptr ? names[0] : "nothing";
        EXPECT_EQ(c.renderMode, player.m_RenderMode) << where;
        EXPECT_EQ(c.audioMode, player.m_AudioOutputMode) << where;
        GameObject& owner = player.GetGameObject();
        EXPECT_EQ(c.renderMode == 0 ? owner.QueryComponent<Camera>() : nullptr, static_cast<Camera*>(player.m_TargetCamera)) << where;
        EXPECT_EQ(owner.QueryComponent<AudioSource>(), static_cast<AudioSource*>(player.m_TargetAudioSources[0])) << where;
    }
}

TEST_F(VideoPlayer, PlayAndPrepareOnAnInactivePlayerOnlyWarn)
{
    ::VideoPlayer& player = NewUrlPlayer();
    player.GetGameObject().SetSelfActive(false);
    player.Play(::VideoPlayer::kRequesterScript);
    player.Prepare();
    EXPECT_EQ((Strings{"Cannot Play a disabled VideoPlayer", "Cannot Prepare a disabled VideoPlayer"}), log.Messages());
    EXPECT_EQ((std::vector<int32_t>{player.GetInstanceID(), player.GetInstanceID()}), log.InstanceIDs());
    EXPECT_TRUE(factory.paths.empty());
    EXPECT_FALSE(player.GetPlayRequest(::VideoPlayer::kRequesterScript));
}

// With the wait for the first frame, Play before the preparation has finished starts the
// playback in the update that sees it ready, after PrepareCompleted; without it at once.
TEST_F(VideoPlayer, PlayBeforeThePreparationWaitsWhenAsked)
{
    for (const bool wait : {true, false})
    {
        factory.readyAtOnce = false;
        ::VideoPlayer& player = NewUrlPlayer();
        player.m_WaitForFirstFrame = wait;
        player.Play(::VideoPlayer::kRequesterScript);
        ScriptedPlayback* playback = factory.Last();
        ASSERT_NE(nullptr, playback);
        EXPECT_EQ(wait, player.IsPlayPending());
        EXPECT_EQ(!wait, playback->IsPlaying());
        Frame();
        EXPECT_EQ(wait ? Strings{} : Strings{"Started"}, TakeEvents());
        playback->ready = true;
        Frame();
        EXPECT_EQ(wait ? (Strings{"PrepareCompleted", "Started"}) : Strings{"PrepareCompleted"}, TakeEvents());
        EXPECT_TRUE(playback->IsPlaying());
        EXPECT_EQ(1, playback->plays);
        EXPECT_TRUE(player.IsPrepared());
        EXPECT_EQ(std::string("file:///movies/intro.webm"), factory.paths.back());
    }
}

// A movie standing on its last frame starts again from the beginning; the seek's completion
// comes later. A looping movie just goes on.
TEST_F(VideoPlayer, PlayOnTheLastFrameRewindsFirst)
{
    for (const bool looping : {false, true})
    {
        ::VideoPlayer& player = PreparedPlayer();
        player.m_Looping = looping;
        ScriptedPlayback& playback = *factory.Last();
        playback.seeksCompleteAtOnce = false;
        playback.time = double(playback.frameCount - 1) / double(playback.frameRate);
        player.Play(::VideoPlayer::kRequesterScript);
        EXPECT_EQ(looping ? std::vector<double>{} : std::vector<double>{0.0}, playback.seeks);
        Frame();
        EXPECT_EQ(Strings{"Started"}, TakeEvents());
        playback.CompleteSeek();
        Frame();
        EXPECT_EQ(looping ? Strings{} : Strings{"SeekCompleted"}, TakeEvents());
    }
}

// A seek asked during the preparation is made once it has finished, without SeekCompleted; a
// pause throws it away; a time that is no number is refused.
TEST_F(VideoPlayer, SeeksDuringThePreparationWaitForIt)
{
    for (const bool paused : {false, true})
    {
        factory.readyAtOnce = false;
        ::VideoPlayer& player = NewUrlPlayer();
        player.Prepare();
        player.SetTime(2.5);
        EXPECT_EQ(2.5, player.GetPendingSeek());
        if (paused)
            player.Pause(::VideoPlayer::kRequesterScript);
        ScriptedPlayback& playback = *factory.Last();
        EXPECT_TRUE(playback.seeks.empty());
        playback.ready = true;
        Frame();
        EXPECT_EQ(paused ? std::vector<double>{} : std::vector<double>{2.5}, playback.seeks);
        EXPECT_EQ(Strings{"PrepareCompleted"}, TakeEvents());
    }

    factory.readyAtOnce = true;
    ::VideoPlayer& player = PreparedPlayer();
    ScriptedPlayback& playback = *factory.Last();
    player.SetFrame(60);
    player.SetTime(std::numeric_limits<double>::quiet_NaN());
    player.SetTime(std::numeric_limits<double>::infinity());
    Frame();
    EXPECT_EQ(std::vector<double>{2.0}, playback.seeks);
    EXPECT_EQ(Strings{"SeekCompleted"}, TakeEvents());
    EXPECT_EQ(2, log.Count("VideoPlayer.time: cannot seek to a time that is not a finite number."));
}

TEST_F(VideoPlayer, ErrorsReachScriptsWithTheTextOfTheirCode)
{
    struct Case
    {
        int32_t status;
        const char* suffix;
    };
    const Case cases[] = {
        {1, "\n\nOut of memory."},
        {2, "\n\nCannot read file."},
        {3, "\n\nUnexpected error code (3)."},
        {8, "\n\nResource not availble."},
        {9, "\n\nNetwork error."},
        {-7, "\n\nUnexpected error code (-7)."},
    };
    for (const Case& c : cases)
    {
        ::VideoPlayer& player = PreparedPlayer();
        factory.Last()->status = c.status;
        Frame();
        EXPECT_EQ(Strings{std::string("ErrorReceived: VideoPlayer cannot play url : file:///movies/intro.webm") + c.suffix}, TakeEvents());
        // Stopped: the playback is gone and the player idle.
        EXPECT_TRUE(factory.IsLastDestroyed());
        EXPECT_EQ(nullptr, player.GetPlayback());
        EXPECT_FALSE(player.IsPrepared());
    }

    // No playback at all: the source alone, for a clip by its original path.
    factory.refuse = true;
    ::VideoPlayer& urlPlayer = NewUrlPlayer();
    urlPlayer.Play(::VideoPlayer::kRequesterScript);
    ::VideoPlayer& clipPlayer = NewPlayer();
    clipPlayer.m_VideoClip = &NewClip("Assets/Movies/Intro.webm");
    clipPlayer.Play(::VideoPlayer::kRequesterScript);
    Frame();
    EXPECT_EQ((Strings{"ErrorReceived: VideoPlayer cannot play url : file:///movies/intro.webm",
                  "ErrorReceived: VideoPlayer cannot play clip : Assets/Movies/Intro.webm"}),
        TakeEvents());
    EXPECT_EQ("sharedassets0.resource", factory.paths.back());
    EXPECT_FALSE(urlPlayer.IsPreparing());
    // Errors go to scripts, not to the log.
    EXPECT_FALSE(log.Contains("cannot play"));
}

// Frames read into a target texture of the movie's size; the frame-ready callback for each new
// one, after the drop report of a skipped one.
TEST_F(VideoPlayer, FramesReachATargetTextureOfTheMovieSize)
{
    for (const int32_t size : {16, 32})
    {
        ::VideoPlayer& player = NewUrlPlayer();
        player.m_RenderMode = ::VideoPlayer::kRenderTexture;
        player.m_TargetTexture = &NewTexture(16, size);
        player.m_FrameReadyEventEnabled = true;
        EXPECT_EQ(-1, player.GetFrame());
        EXPECT_EQ(0.0, player.GetTime());
        player.Play(::VideoPlayer::kRequesterScript);
        ScriptedPlayback& playback = *factory.Last();
        playback.frames = {0, 1, 1, 3};
        Frame();
        EXPECT_EQ((Strings{"PrepareCompleted", "Started"}), TakeEvents());
        for (int i = 0; i < 4; ++i)
            Frame();
        if (size != 16)
        {
            // Another size: no texture takes the frames.
            EXPECT_EQ(nullptr, player.GetVideoTexture());
            EXPECT_EQ(Strings{}, TakeEvents());
            EXPECT_EQ(-1, player.GetFrame());
            continue;
        }
        EXPECT_EQ(static_cast<RenderTexture*>(player.m_TargetTexture), player.GetVideoTexture());
        EXPECT_EQ((Strings{"FrameReady 0", "FrameReady 1", "FrameDropped", "FrameReady 3"}), TakeEvents());
        EXPECT_TRUE(player.IsFirstFrameReady());
        EXPECT_EQ(3, player.GetFrame());
        EXPECT_DOUBLE_EQ(3.0 / 30.0, player.GetTime());
    }
}

// The end of a movie that does not loop pauses it and clears the script's request.
TEST_F(VideoPlayer, TheEndOfAMoviePausesItUnlessItLoops)
{
    for (const bool looping : {false, true})
    {
        ::VideoPlayer& player = PreparedPlayer();
        player.m_Looping = looping;
        player.Play(::VideoPlayer::kRequesterScript);
        ScriptedPlayback& playback = *factory.Last();
        ASSERT_NE(nullptr, factory.reachedEndCallback);
        factory.reachedEndCallback(factory.userData);
        Frame();
        EXPECT_EQ((Strings{"Started", "LoopPointReached"}), TakeEvents());
        EXPECT_EQ(looping, playback.IsPlaying());
        EXPECT_EQ(looping, player.GetPlayRequest(::VideoPlayer::kRequesterScript));
    }
}

TEST_F(VideoPlayer, TheTimeReferenceAttachesItsClock)
{
    ::VideoPlayer* players[3];
    for (int32_t reference = 0; reference < 3; ++reference)
    {
        players[reference] = &NewUrlPlayer();
        players[reference]->m_TimeReference = reference;
        players[reference]->Prepare();
    }
    EXPECT_EQ(nullptr, players[0]->GetPlayback()->GetPresentationClock()->GetReferenceClock());
    EXPECT_EQ(&GetVideoManager()->GetClock(), players[1]->GetPlayback()->GetPresentationClock()->GetReferenceClock());
    EXPECT_EQ(&players[2]->GetReferenceClock(), players[2]->GetPlayback()->GetPresentationClock()->GetReferenceClock());

    // A playback far behind its reference seeks to catch up and says so.
    Frame();
    TakeEvents();
    players[2]->Play(::VideoPlayer::kRequesterScript);
    ScriptedPlayback& playback = *factory.created.back();
    playback.time = 4.0;
    players[2]->GetReferenceClock().time += 10.0;
    Frame();
    EXPECT_EQ((Strings{"Started", "ClockResyncOccurred 4"}), TakeEvents());
    EXPECT_EQ(1u, playback.seeks.size());
}

// Arrays shorter than the track count take the defaults; direct output without audio warns.
TEST_F(VideoPlayer, AudioTracksBeyondTheArraysTakeTheDefaults)
{
    ::VideoPlayer& player = NewUrlPlayer();
    player.m_AudioOutputMode = ::VideoPlayer::kAudioDirect;
    player.m_ControlledAudioTrackCount = 3;
    player.m_EnabledAudioTracks.clear();
    const float volumes[] = {0.25f, 0.5f, 0.75f, 1.0f};
    player.m_DirectAudioVolumes.assign(volumes, volumes + 4);
    player.Prepare();
    const VideoPlayback& playback = *player.GetPlayback();
    ASSERT_EQ(3u, playback.GetAudioTrackRecordCount());
    for (uint16_t track = 0; track < 3; ++track)
        EXPECT_FALSE(playback.IsAudioTrackEnabled(track)) << "no audio manager: nothing plays";
    EXPECT_EQ(1, log.Count("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource output mode instead."));
    Frame();
    EXPECT_EQ(1.0f, factory.Last()->volume) << "the last volume set; mutes default to off";
    EXPECT_FALSE(factory.Last()->mute);
}

// The preparation hands the settings over; errors the playback reports reach scripts as they are.
TEST_F(VideoPlayer, ThePreparedPlaybackTakesTheSettingsAndReportsItsErrors)
{
    ::VideoPlayer& player = NewUrlPlayer();
    player.m_PlaybackSpeed = 1.5f;
    player.m_Looping = true;
    player.Prepare();
    Frame();
    ScriptedPlayback& playback = *factory.Last();
    EXPECT_EQ(1.5f, playback.rate);
    EXPECT_TRUE(playback.loop);
    EXPECT_EQ(player.GetFrameRate(), 30.0f);
    EXPECT_EQ(player.GetFrameCount(), 3000);
    factory.errorCallback(factory.userData, "Player failed to load \"intro.webm\"");
    Frame();
    EXPECT_EQ((Strings{"PrepareCompleted", "ErrorReceived: Player failed to load \"intro.webm\""}), TakeEvents());
}

TEST_F(VideoPlayer, ConsistencyAlignsTheTrackArraysAndTrimsTheUrl)
{
    ::VideoPlayer& player = NewPlayer();
    ::VideoClip& clip = NewClip("Assets/Three.webm");
    const uint16_t channels[] = {2, 1, 6};
    const uint32_t rates[] = {48000, 44100, 48000};
    const char* const languages[] = {"en", "fr", ""};
    clip.SetAudioTracks(channels, rates, languages, 3);
    player.m_VideoClip = &clip;
    player.m_DirectAudioVolumes[0] = 0.5f;
    player.CheckConsistency();
    EXPECT_EQ(3, player.m_ControlledAudioTrackCount);
    EXPECT_EQ((std::vector<float>{0.5f, 1.0f, 1.0f}), std::vector<float>(player.m_DirectAudioVolumes.begin(), player.m_DirectAudioVolumes.end()));
    EXPECT_EQ(3u, player.m_EnabledAudioTracks.size());
    EXPECT_TRUE(player.m_EnabledAudioTracks[2]);
    EXPECT_EQ(3u, player.m_TargetAudioSources.size());
    EXPECT_EQ(3u, player.m_DirectAudioMutes.size());

    player.m_DataSource = ::VideoPlayer::kSourceUrl;
    player.m_Url = " \tfile:///movies/intro.webm\t ";
    player.m_ControlledAudioTrackCount = 100;
    player.CheckConsistency();
    EXPECT_EQ(64, player.m_ControlledAudioTrackCount);
    EXPECT_EQ(64u, player.m_DirectAudioMutes.size());
    EXPECT_STREQ("file:///movies/intro.webm", player.m_Url.c_str());
}

// Disabling the component stops it: its playback goes and the manager forgets it.
TEST_F(VideoPlayer, DisablingStopsThePlayer)
{
    ::VideoPlayer& player = PreparedPlayer();
    player.Play(::VideoPlayer::kRequesterScript);
    player.SetEnabled(false);
    EXPECT_TRUE(factory.IsLastDestroyed());
    EXPECT_EQ(nullptr, player.GetPlayback());
    EXPECT_TRUE(GetVideoManager()->GetPlayers().empty());
    EXPECT_EQ(-1, player.GetFrame());
}

int s_CallbacksSeen = 0;
void DestroyOnFirstEvent(::VideoPlayer& player, const VideoPlayerEvent&)
{
    ++s_CallbacksSeen;
    DestroyObjectHighLevel(player.GetGameObjectPtr());
}

// A script that destroys the player from its callback ends the player's queue.
TEST_F(VideoPlayer, ACallbackThatDestroysThePlayerEndsItsQueue)
{
    factory.refuse = true;
    ::VideoPlayer& player = NewUrlPlayer();
    player.Prepare();
    player.Prepare();
    ASSERT_EQ(2u, player.GetPendingEvents().size());
    objects.clear();
    s_CallbacksSeen = 0;
    SetVideoPlayerEventSink(&DestroyOnFirstEvent);
    Frame();
    EXPECT_EQ(1, s_CallbacksSeen);
    EXPECT_TRUE(GetVideoManager()->GetPlayers().empty());
}
void PrepareAgain(::VideoPlayer& player, const VideoPlayerEvent&)
{
    ++s_CallbacksSeen;
    player.Prepare();
}

// A script answering every error with another attempt does not hold the frame: the attempts
// beyond one update's share wait for the next.
TEST_F(VideoPlayer, CallbacksThatQueueCallbacksLeaveTheRestForTheNextUpdate)
{
    factory.refuse = true;
    ::VideoPlayer& player = NewUrlPlayer();
    player.Prepare();
    s_CallbacksSeen = 0;
    SetVideoPlayerEventSink(&PrepareAgain);
    Frame();
    EXPECT_EQ(int(::VideoPlayer::kMaxEventsPerUpdate), s_CallbacksSeen);
    EXPECT_EQ(1u, player.GetPendingEvents().size());
    Frame();
    EXPECT_EQ(2 * int(::VideoPlayer::kMaxEventsPerUpdate), s_CallbacksSeen);
}

// ---- The stored form

// The behaviour's part (game-object reference, enabled byte and padding), then the settings in
// the order of the field table; the two flag lists padded after their data, the five flags at
// the end unpadded.
TEST_F(VideoPlayer, ALayoutLaidOutByHandReadsIntoItsSettings)
{
    videotest::ByteLayout layout;
    layout.Put<int32_t>(0).Put<int64_t>(0).Put<uint8_t>(1).Pad(3);
    layout.Put<int32_t>(1001).Put<int64_t>(0).Put(0.5f).Put<int32_t>(2).Put<int32_t>(1002).Put<int64_t>(0).Put<int32_t>(1003).Put<int64_t>(0);
    layout.Put<int32_t>(1).Put<int32_t>(1004).Put<int64_t>(0).PutString("_BaseMap");
    layout.Put<int32_t>(1).Put<int32_t>(5).Put<int32_t>(1).Put(1.5f).Put<int32_t>(3);
    layout.Put<int32_t>(2).Put<int32_t>(1005).Put<int64_t>(0).Put<int32_t>(0).Put<int64_t>(0);
    layout.Put<int32_t>(2).Put(0.25f).Put(0.75f);
    layout.PutString("file:///movies/intro.webm");
    layout.Put<int32_t>(2).Put<uint8_t>(1).Put<uint8_t>(0).Pad(2);
    layout.Put<int32_t>(1).Put<uint8_t>(1).Pad(3);
    layout.Put<uint16_t>(2).Put<uint8_t>(0).Put<uint8_t>(1).Put<uint8_t>(1).Put<uint8_t>(0).Put<uint8_t>(1);

    ::VideoPlayer* player = ProduceObject<::VideoPlayer>();
    player->Reset();
    videotest::ReadLayout(layout.Bytes(), *player);
    EXPECT_EQ(1001, player->m_VideoClip.GetInstanceID());
    EXPECT_EQ(0.5f, player->m_TargetCameraAlpha);
    EXPECT_EQ(2, player->m_TargetCamera3DLayout);
    EXPECT_EQ(1002, player->m_TargetCamera.GetInstanceID());
    EXPECT_EQ(1003, player->m_TargetTexture.GetInstanceID());
    EXPECT_EQ(1, player->m_TimeReference);
    EXPECT_EQ(1004, player->m_TargetMaterialRenderer.GetInstanceID());
    EXPECT_STREQ("_BaseMap", player->m_TargetMaterialProperty.GetName());
    EXPECT_EQ(::VideoPlayer::kRenderCameraNearPlane, player->m_RenderMode);
    EXPECT_EQ(5, player->m_AspectRatio);
    EXPECT_EQ(::VideoPlayer::kSourceUrl, player->m_DataSource);
    EXPECT_EQ(1.5f, player->m_PlaybackSpeed);
    EXPECT_EQ(::VideoPlayer::kAudioAPIOnly, player->m_AudioOutputMode);
    ASSERT_EQ(2u, player->m_TargetAudioSources.size());
    EXPECT_EQ(1005, player->m_TargetAudioSources[0].GetInstanceID());
    EXPECT_EQ((std::vector<float>{0.25f, 0.75f}), std::vector<float>(player->m_DirectAudioVolumes.begin(), player->m_DirectAudioVolumes.end()));
    EXPECT_STREQ("file:///movies/intro.webm", player->m_Url.c_str());
    EXPECT_EQ((std::vector<bool>{true, false}), std::vector<bool>(player->m_EnabledAudioTracks.begin(), player->m_EnabledAudioTracks.end()));
    EXPECT_EQ((std::vector<bool>{true}), std::vector<bool>(player->m_DirectAudioMutes.begin(), player->m_DirectAudioMutes.end()));
    EXPECT_EQ(2, player->m_ControlledAudioTrackCount);
    EXPECT_FALSE(player->m_PlayOnAwake);
    EXPECT_TRUE(player->m_SkipOnDrop);
    EXPECT_TRUE(player->m_Looping);
    EXPECT_FALSE(player->m_WaitForFirstFrame);
    EXPECT_TRUE(player->m_FrameReadyEventEnabled);
    EXPECT_EQ(layout.Bytes(), videotest::WriteLayout(*player));

    // A stored track count beyond what any source keeps is capped as it is read.
    std::vector<uint8_t> many = layout.Bytes();
    const uint16_t stored = 60000;
    std::memcpy(&many[many.size() - 7], &stored, sizeof(stored));
    videotest::ReadLayout(many, *player);
    EXPECT_EQ(64, player->m_ControlledAudioTrackCount);
    DestroySingleObject(player);
}

TEST_F(VideoPlayer, TheTypeTreeAndTheReferenceVisitorFollowTheFieldTable)
{
    ::VideoPlayer* player = ProduceObject<::VideoPlayer>();
    player->Reset();
    player->SmartReset();
    TypeTree tree(MemLabelIdentifier::TypeTree);
    GenerateTypeTree(*player, tree, kNoTransferFlags);
    std::vector<std::string> fields;
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
        fields.push_back(std::string(child.Type()) + " " + child.Name());
    EXPECT_EQ((std::vector<std::string>{"PPtr<GameObject> m_GameObject", "UInt8 m_Enabled", "PPtr<VideoClip> m_VideoClip", "float m_TargetCameraAlpha",
                  "int m_TargetCamera3DLayout", "PPtr<Camera> m_TargetCamera", "PPtr<RenderTexture> m_TargetTexture", "int m_TimeReference",
                  "PPtr<Renderer> m_TargetMaterialRenderer", "string m_TargetMaterialProperty", "int m_RenderMode", "int m_AspectRatio",
                  "int m_DataSource", "float m_PlaybackSpeed", "int m_AudioOutputMode", "vector m_TargetAudioSources", "vector m_DirectAudioVolumes",
                  "string m_Url", "vector m_EnabledAudioTracks", "vector m_DirectAudioMutes", "UInt16 m_ControlledAudioTrackCount", "bool m_PlayOnAwake",
                  "bool m_SkipOnDrop", "bool m_Looping", "bool m_WaitForFirstFrame", "bool m_FrameReadyEventEnabled"}),
        fields);

    player->m_VideoClip = PPtr<::VideoClip>(11);
    player->m_TargetCamera = PPtr<Camera>(12);
    player->m_TargetTexture = PPtr<RenderTexture>(13);
    player->m_TargetMaterialRenderer = PPtr<Renderer>(14);
    player->m_TargetAudioSources[0] = PPtr<AudioSource>(15);
    player->m_TargetAudioSources.push_back(PPtr<AudioSource>(16));
    std::vector<int32_t> visited;
    const auto remap = [](void* userData, int32_t instanceID, uint32_t) {
        static_cast<std::vector<int32_t>*>(userData)->push_back(instanceID);
        return instanceID != 0 ? instanceID + 100 : 0;
    };
    PPtrVisitTransfer visitor(remap, &visited, true);
    visitor.TransferObject(*player);
    EXPECT_EQ((std::vector<int32_t>{0, 11, 12, 13, 14, 15, 16}), visited);
    EXPECT_EQ(116, player->m_TargetAudioSources[1].GetInstanceID());
    DestroySingleObject(player);
}
} // namespace
