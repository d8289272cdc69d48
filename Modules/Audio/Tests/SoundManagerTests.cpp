// The sound manager and its channels on a running audio manager (non-real-time kit output):
// shared and disposed sounds, sibling instances, the buffered channel parameters and the order
// the kit receives them in, and the main-thread check.
#include <gtest/gtest.h>
#include <unistd.h>
#include <algorithm>
#include <thread>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Kits/FMOD/tools/WavSignal.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
using audiotest::AudioFixture;
using audiotest::LiveSounds;

constexpr FMOD_MODE kSampleMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESAMPLE;
constexpr FMOD_MODE kBackgroundMode = kSampleMode | FMOD_NONBLOCKING;
constexpr FMOD_MODE kStreamMode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | FMOD_CREATESTREAM;

size_t Count(const List<SoundHandle::Instance>& list)
{
    size_t count = 0;
    for (ListNode<SoundHandle::Instance>* node = list.First(); node != list.End(); node = node->GetNext())
        ++count;
    return count;
}

// A running audio manager and a 0.5 s mono WAV of 44100 Hz in a temporary folder.
class SoundTest : public testing::Test
{
protected:
    void SetUp() override
    {
        audio.Start();
        resource = audiotest::WriteHalfSecondWav(wavPath);
        ASSERT_FALSE(resource.m_Source.empty());
    }
    void TearDown() override { kits::fmod::SetCallLog(false); }

    SoundManager& Sounds() { return *GetSoundManager(); }
    // Lets the kit finish its opens and the manager follow them.
    void Frame()
    {
        audio.System()->update();
        Sounds().Update();
    }

    AudioFixture audio;
    TemporaryFolder folder{"kestu-sounds"};
    std::string wavPath = folder / "clip.wav";
    StreamedResource resource;
};

AUDIO_TEST_ON(SoundTest, SoundManager, GetHandleSharesOnlyLoadedInstances)
{
    SoundHandle first = Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, false);
    ASSERT_TRUE(first.IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateBackground, first->GetLoadState());
    // Still opening: not shared.
    SoundHandle second = Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, false);
    EXPECT_NE(first.GetInstance(), second.GetInstance());
    EXPECT_EQ(2u, Count(Sounds().GetLoadingSounds()));

    Frame();
    EXPECT_EQ(SoundHandle::kLoadStateReady, first->GetLoadState());
    SoundHandle third = Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, false);
    EXPECT_EQ(first.GetInstance(), third.GetInstance());
    EXPECT_EQ(22050u, third->GetLengthPCM());
    EXPECT_EQ(44100.0f, third->GetFrequency());
    EXPECT_EQ(500.0f, third->GetLengthMS());
    // Another mode, or a forced new one, opens anew.
    EXPECT_NE(first.GetInstance(), Sounds().GetHandle(resource, -1, kSampleMode, 0, nullptr, false).GetInstance());
    EXPECT_NE(first.GetInstance(), Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, true).GetInstance());
}

AUDIO_TEST_ON(SoundTest, SoundManager, LastHandleDisposesAtTheNextUpdate)
{
    const int64_t before = LiveSounds();
    SoundHandle handle = Sounds().GetHandle(resource, -1, kSampleMode, 0, nullptr, false);
    ASSERT_EQ(SoundHandle::kLoadStateReady, handle->GetLoadState());
    SoundHandle copy = handle;
    handle.Release();
    EXPECT_TRUE(Sounds().GetDisposedSounds().IsEmpty()); // a copy remains
    copy.Release();
    EXPECT_EQ(1u, Count(Sounds().GetDisposedSounds()));
    EXPECT_EQ(before + 1, LiveSounds()); // not inside the release
    Sounds().Update();
    EXPECT_TRUE(Sounds().GetDisposedSounds().IsEmpty());
    EXPECT_EQ(before, LiveSounds());
}

AUDIO_TEST_ON(SoundTest, SoundManager, SoundDroppedWhileOpeningWaitsForTheKit)
{
    const int64_t before = LiveSounds();
    SoundHandle handle = Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, false);
    handle.Release();
    ASSERT_EQ(1u, Count(Sounds().GetDisposedSounds()));
    // The update that sees it still opening only asks the kit again.
    Sounds().Update();
    EXPECT_EQ(1u, Count(Sounds().GetDisposedSounds()));
    EXPECT_EQ(before + 1, LiveSounds());
    Frame();
    Frame();
    EXPECT_TRUE(Sounds().GetDisposedSounds().IsEmpty());
    EXPECT_EQ(before, LiveSounds());
}

AUDIO_TEST_ON(SoundTest, SoundManager, FileWithoutSubSoundsPlaysTheContainer)
{
    SoundHandle handle = Sounds().GetHandle(resource, 0, kSampleMode, 0, nullptr, false);
    ASSERT_TRUE(handle.IsValid());
    EXPECT_EQ(nullptr, handle.GetInstance()->m_FSB);
    EXPECT_NE(nullptr, handle.GetInstance()->m_Sound);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_NE(nullptr, channel->GetFMODChannel());
}

AUDIO_TEST_ON(SoundTest, SoundManager, CallerDataAndAdoptedSoundsAreReadyAtOnce)
{
    const std::vector<float> samples(4800, 0.5f);
    const std::vector<uint8_t> wav = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 48000, samples.data(), samples.size());
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = int(sizeof(info));
    info.length = unsigned(wav.size());
    const char* data = reinterpret_cast<const char*>(wav.data());
    SoundHandle made;
    ASSERT_EQ(FMOD_OK, Sounds().CreateSoundInternal(data, kSampleMode | FMOD_OPENMEMORY, &info, made, 0, nullptr));
    ASSERT_TRUE(made.IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateReady, made->GetLoadState());
    EXPECT_EQ(nullptr, made.GetInstance()->m_FSB);
    EXPECT_EQ(4800u, made->GetLengthPCM());
    EXPECT_TRUE(made.GetInstance()->m_Resource.m_Source.empty());

    // An instance opened elsewhere (a download) is adopted as it is.
    SoundHandle::Instance* opened = nullptr;
    info.length = unsigned(wav.size());
    ASSERT_EQ(FMOD_OK, CreateSoundInstance(&opened, data, kSampleMode | FMOD_OPENMEMORY, nullptr, 0, 0, &info));
    SoundHandle adopted = Sounds().GetHandleFromFMODSound(opened, 0, nullptr);
    ASSERT_TRUE(adopted.IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateReady, adopted->GetLoadState());
    EXPECT_TRUE(adopted.CreateChannel(false).IsValid());
    EXPECT_FALSE(Sounds().GetHandleFromFMODSound(nullptr, 0, nullptr).IsValid());

    // Refused data empties the handle to fill.
    LogCollector log(LogCollector::kQuietConsole);
    info.length = 8;
    EXPECT_NE(FMOD_OK, Sounds().CreateSoundInternal(data, kSampleMode | FMOD_OPENMEMORY, &info, made, 0, nullptr));
    EXPECT_FALSE(made.IsValid());
    EXPECT_EQ(1, log.Count("Error: Cannot create FMOD::Sound instance for resource <memory>, ("));
}

AUDIO_TEST_ON(SoundTest, SoundManager, BadDataGivesAnErrorAndNoHandle)
{
    const std::string damaged = folder / "damaged.wav";
    FILE* file = fopen(damaged.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("RIFF\x10\x00\x00\x00WAVEjunk", file);
    fclose(file);
    StreamedResource bad;
    bad.m_Source.assign(damaged.c_str());
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(Sounds().GetHandle(bad, -1, kSampleMode, 0, nullptr, false).IsValid());
    EXPECT_EQ(1, log.Count("Error: Cannot create FMOD::Sound instance for resource " + damaged + ", ("));
    EXPECT_TRUE(Sounds().GetLoadingSounds().IsEmpty());
    EXPECT_TRUE(Sounds().GetLoadedSounds().IsEmpty());
}

AUDIO_TEST_ON(SoundTest, SoundManager, OnePlaybackPerInstanceOpensASibling)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kStreamMode, SoundHandle::kOnePlaybackPerInstance, nullptr, false);
    SoundHandle::Instance* first = handle.GetInstance();
    SoundChannel a = handle.CreateChannel(false);
    ASSERT_TRUE(a.IsValid());
    EXPECT_EQ(first, handle.GetInstance());
    SoundChannel b = handle.CreateChannel(false);
    ASSERT_TRUE(b.IsValid());
    EXPECT_NE(first, handle.GetInstance()); // the caller now holds the sibling
    EXPECT_EQ(handle.GetInstance(), first->m_SiblingNext);
    EXPECT_EQ(first, handle.GetInstance()->m_SiblingNext);
    audio.Mix(2);
    bool playingA = false, playingB = false;
    EXPECT_EQ(FMOD_OK, a->isPlaying(&playingA));
    EXPECT_EQ(FMOD_OK, b->isPlaying(&playingB));
    EXPECT_TRUE(playingA);
    EXPECT_TRUE(playingB);
    // A shared request never picks a one-playback instance.
    EXPECT_NE(first, Sounds().GetHandle(resource, -1, kStreamMode, SoundHandle::kOnePlaybackPerInstance, nullptr, false).GetInstance());
}

AUDIO_TEST_ON(SoundTest, SoundManager, UnloadClipStopsChannelsAndDestroysEverySound)
{
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    clip->SetFormat(44100, 1, 0.5f);
    clip->SetLoading(SampleClip::kDecompressOnLoad, false, false);
    clip->SetResource(resource);
    const int64_t before = LiveSounds();
    SoundChannel first = clip->CreateChannel(false, 0);
    SoundChannel second = clip->CreateChannel(false, 0);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(first->GetSound().GetInstance(), second->GetSound().GetInstance()); // opened once
    EXPECT_EQ(before + 1, LiveSounds());
    EXPECT_EQ(2, kits::fmod::GetCounters().channels);

    Sounds().UnloadClip(clip);
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(0, kits::fmod::GetCounters().channels);
    EXPECT_EQ(before, LiveSounds());
    EXPECT_TRUE(Sounds().GetDisposedSounds().IsEmpty());
    EXPECT_TRUE(Sounds().GetChannelInstances().IsEmpty());
    DestroySingleObject(clip);
}

AUDIO_TEST_ON(SoundTest, SoundManager, PlayFailuresAreReported)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kSampleMode, 0, nullptr, false);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(kits::fmod::SetFaults("play=10x1 play=54x1 play=19x1"));
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    SoundChannel deferred = handle.CreateChannel(false);
    EXPECT_TRUE(deferred.IsValid()); // waits without a kit channel
    EXPECT_EQ(nullptr, deferred->GetFMODChannel());
    EXPECT_FALSE(handle.CreateChannel(false).IsValid());
    EXPECT_EQ((std::vector<std::string>{"Ran out of virtual channels. Sound will not be played.",
                  "Streaming system overload -- deferring playback. FMOD Error: " + std::string(FMOD_ErrorString(FMOD_ERR_NOTREADY))}),
        log.MessagesOf({LogTypeWarning}));
    EXPECT_EQ(1, log.Count("Sound could not be played. FMOD Error: " + std::string(FMOD_ErrorString(FMOD_ERR_FILE_BAD))));
    deferred->Stop();
    EXPECT_FALSE(deferred.IsValid());
}

AUDIO_TEST_ON(SoundTest, SoundManager, ChannelEndsOnTheKitsReport)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, FMOD_SOFTWARE | FMOD_2D | FMOD_LOOP_OFF | FMOD_CREATESAMPLE, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->SetLoop(false);
    audio.Mix(30); // past the half second
    EXPECT_TRUE(channel.IsValid()); // the report comes with the kit's update
    audio.System()->update();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_TRUE(Sounds().GetChannelInstances().IsEmpty());
}

AUDIO_TEST_ON(SoundTest, SoundManager, BankEntryOfOggVorbisOpensInEveryLoadMode)
{
    // A resource window holding a bank of a WAV and an Ogg Vorbis sound, as the content builder
    // writes clips: the Ogg Vorbis entry opens decoded, compressed and streamed, and plays.
    const std::vector<float> samples(8000, 0.25f);
    const std::vector<uint8_t> ogg = kits::fmod::tools::EncodeOgg(samples.data(), 1, 44100, samples.size());
    const std::vector<uint8_t> wav = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 44100, samples.data(), 100);
    const std::vector<uint8_t> bank = kits::fmod::EncodeBank({wav, ogg});
    ASSERT_FALSE(bank.empty());
    const std::string path = folder / "clips.resS";
    {
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        fwrite(wav.data(), 1, wav.size(), file); // something before the window
        fwrite(bank.data(), 1, bank.size(), file);
        ASSERT_EQ(0, fclose(file));
    }
    StreamedResource window;
    window.m_Source.assign(path.c_str());
    window.m_Offset = wav.size();
    window.m_Size = bank.size();
    const FMOD_MODE loads[] = {kSampleMode, (kSampleMode & ~FMOD_CREATESAMPLE) | FMOD_CREATECOMPRESSEDSAMPLE, kStreamMode};
    for (FMOD_MODE mode : loads)
    {
        SCOPED_TRACE(mode);
        SoundHandle handle = Sounds().GetHandle(window, 1, mode, 0, nullptr, false);
        ASSERT_TRUE(handle.IsValid());
        ASSERT_EQ(SoundHandle::kLoadStateReady, handle->GetLoadState());
        EXPECT_EQ(8000u, handle->GetLengthPCM());
        FMOD_SOUND_TYPE type = FMOD_SOUND_TYPE_UNKNOWN;
        ASSERT_NE(nullptr, handle.GetInstance()->m_Sound);
        EXPECT_EQ(FMOD_OK, handle.GetInstance()->m_Sound->getFormat(&type, nullptr, nullptr, nullptr));
        EXPECT_EQ(FMOD_SOUND_TYPE_OGGVORBIS, type);
        SoundChannel channel = handle.CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        ASSERT_NE(nullptr, channel->GetFMODChannel());
        audio.Mix(2);
        unsigned int position = 0;
        EXPECT_EQ(FMOD_OK, channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM));
        EXPECT_GT(position, 0u);
        channel->Stop();
    }
}

// ---- Channels

AUDIO_TEST_ON(SoundTest, SoundChannel, BufferedParametersReachTheKitInOrder)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    const FMOD_VECTOR position{1, 2, 3}, velocity{0, 0, 1};
    SoundChannelInstance& playback = *channel.GetInstance();
    EXPECT_EQ(FMOD_OK, playback.set3DAttributes(&position, &velocity));
    EXPECT_EQ(FMOD_OK, playback.set3DMinMaxDistance(2, 20));
    EXPECT_EQ(FMOD_OK, playback.setPan(0.5f));
    EXPECT_EQ(FMOD_OK, playback.setMute(true));
    EXPECT_EQ(FMOD_OK, playback.SetLoop(false));
    EXPECT_EQ(FMOD_OK, playback.setChannelGroup(audio.Manager().GetChannelGroup_FX_UseVolume()));
    EXPECT_EQ(FMOD_OK, playback.setPriority(10));
    EXPECT_EQ(FMOD_OK, playback.setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 4096));
    EXPECT_EQ(nullptr, playback.GetFMODChannel());

    kits::fmod::SetCallLog(true);
    Frame();
    kits::fmod::SetCallLog(false);
    std::vector<std::string> calls = kits::fmod::TakeCallLog();
    const auto play = std::find(calls.begin(), calls.end(), "playSound");
    ASSERT_NE(calls.end(), play);
    calls.erase(calls.begin(), play + 1);
    EXPECT_EQ((std::vector<std::string>{"setUserData", "setCallback", "getFrequency", "setMute", "setMode", "setChannelGroup", "setPriority", "setDelay", "setPan",
                  "set3DAttributes", "set3DMinMaxDistance", "setVolume", "setFrequency", "setPaused", "setVolume", "setFrequency", "setPaused", "setVolume",
                  "setPaused"}),
        calls);

    FMOD::Channel* kit = playback.GetFMODChannel();
    ASSERT_NE(nullptr, kit);
    unsigned int hi = 1, lo = 0;
    EXPECT_EQ(FMOD_OK, kit->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(0u, hi);
    EXPECT_EQ(4096u, lo);
    bool mute = false, paused = true;
    EXPECT_EQ(FMOD_OK, kit->getMute(&mute));
    EXPECT_TRUE(mute);
    EXPECT_EQ(FMOD_OK, kit->getPaused(&paused));
    EXPECT_FALSE(paused); // made unpaused: runs at once
    FMOD_MODE mode = 0;
    EXPECT_EQ(FMOD_OK, kit->getMode(&mode));
    EXPECT_EQ(unsigned(FMOD_LOOP_OFF), mode & (FMOD_LOOP_OFF | FMOD_LOOP_NORMAL));
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(FMOD_OK, kit->getChannelGroup(&group));
    EXPECT_EQ(audio.Manager().GetChannelGroup_FX_UseVolume(), group);
    FMOD_VECTOR sentPosition{};
    EXPECT_EQ(FMOD_OK, kit->get3DAttributes(&sentPosition, nullptr));
    EXPECT_EQ(3.0f, sentPosition.z);
    EXPECT_EQ(0u, playback.GetBuffer().marks);
}

AUDIO_TEST_ON(SoundTest, SoundChannel, ChannelWithoutKitChannelAnswersFromItsBuffer)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kBackgroundMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    bool isVirtual = false, playing = true;
    EXPECT_EQ(FMOD_OK, channel->isVirtual(&isVirtual));
    EXPECT_EQ(FMOD_OK, channel->isPlaying(&playing));
    EXPECT_TRUE(isVirtual);
    EXPECT_FALSE(playing);
    EXPECT_EQ(FMOD_OK, channel->SetPositionPCM(1234));
    uint32_t position = 0;
    EXPECT_EQ(FMOD_OK, channel->GetPositionPCM(&position));
    EXPECT_EQ(1234u, position);
    EXPECT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_END_MS, 7, 8));
    uint32_t hi = 0, lo = 0;
    EXPECT_EQ(FMOD_OK, channel->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo));
    EXPECT_EQ(7u, hi);
    EXPECT_EQ(8u, lo);

    // Stopped without a kit channel: gone at once, every handle empty.
    SoundChannel copy = channel;
    channel->Stop();
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(nullptr, copy.operator->());
    EXPECT_TRUE(handle.GetInstance()->m_PendingChannels.IsEmpty());
}

AUDIO_TEST_ON(SoundTest, SoundChannel, LiveChannelSendsClampedValuesAndKeepsTheBuffered)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kSampleMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    LogCollector log(LogCollector::kQuietConsole);
    // The kit refuses a negative minimum or a maximum below the minimum: (0, 0) is what it got.
    EXPECT_EQ(FMOD_OK, channel->set3DMinMaxDistance(-5, -10));
    EXPECT_EQ(-5.0f, channel->GetBuffer().minDist);
    EXPECT_EQ(-10.0f, channel->GetBuffer().maxDist);
    EXPECT_EQ(FMOD_OK, channel->set3DPanLevel(2));
    EXPECT_EQ(FMOD_OK, channel->set3DSpread(400));
    EXPECT_EQ(2.0f, channel->GetBuffer().panlevel);
    EXPECT_EQ(400.0f, channel->GetBuffer().spread);
    EXPECT_EQ(0u, channel->GetBuffer().marks);
    EXPECT_TRUE(log.Messages().empty());

    // One-shot scale times volume times the distance factor.
    channel->m_IsOneShot = true;
    channel->m_OneShotVolume = 0.5f;
    channel->m_Volume = 0.8f;
    channel->m_DistanceVolume = 0.5f;
    channel->UpdateVolume();
    float volume = 0;
    EXPECT_EQ(FMOD_OK, channel->GetFMODChannel()->getVolume(&volume));
    EXPECT_FLOAT_EQ(0.2f, volume);
    channel->m_IsOneShot = false;
    channel->UpdateVolume();
    EXPECT_EQ(FMOD_OK, channel->GetFMODChannel()->getVolume(&volume));
    EXPECT_FLOAT_EQ(0.4f, volume);
}

AUDIO_TEST_ON(SoundTest, SoundChannel, SeekNotReadyIsRetriedEveryFrame)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kSampleMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    ASSERT_NE(nullptr, channel->GetFMODChannel());
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(kits::fmod::SetFaults("position:1000=54x2"));
    EXPECT_EQ(FMOD_OK, channel->SetPositionPCM(1000));
    EXPECT_NE(0u, channel->GetBuffer().marks & SoundChannelInstance::ParameterBuffer::kPositionPCM);
    Sounds().Update(); // answered 54 once more
    EXPECT_NE(0u, channel->GetBuffer().marks & SoundChannelInstance::ParameterBuffer::kPositionPCM);
    Sounds().Update(); // accepted
    EXPECT_EQ(0u, channel->GetBuffer().marks & SoundChannelInstance::ParameterBuffer::kPositionPCM);
    unsigned int position = 0;
    EXPECT_EQ(FMOD_OK, channel->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(1000u, position);
    EXPECT_TRUE(log.Messages().empty()); // not ready is no error
}

AUDIO_TEST_ON(SoundTest, SoundChannel, KitCallbackIgnoresOtherReportsAndForeignUserData)
{
    SoundHandle handle = Sounds().GetHandle(resource, -1, kSampleMode, 0, nullptr, false);
    SoundChannel channel = handle.CreateChannel(true);
    FMOD::Channel* kit = channel->GetFMODChannel();
    EXPECT_EQ(FMOD_OK, SoundChannelInstance::FMODChannelCallback(kit, FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE, nullptr, nullptr));
    EXPECT_TRUE(channel.IsValid());
    // The sound's record is not a channel's.
    SoundUserDataGeneric* soundData = &handle.GetInstance()->m_UserData;
    ASSERT_EQ(FMOD_OK, kit->setUserData(soundData));
    EXPECT_EQ(FMOD_OK, SoundChannelInstance::FMODChannelCallback(kit, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr));
    EXPECT_TRUE(channel.IsValid());
    EXPECT_NE(GetSoundInstanceUserDataID(), GetSoundChannelUserDataID());
}

AUDIO_TEST_ON(SoundTest, SoundManager, MainThreadCheck)
{
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    SoundManager* sounds = &Sounds();
    // The child runs the fixture again, whose folder it cannot remove as it dies: it makes it in
    // a folder of this test's own, removed here.
    TemporaryFolder childTemporaries{"kestu-death"};
    ScopedEnvironment childTmpdir("TMPDIR", childTemporaries.Path().c_str());
    EXPECT_DEATH(
        {
            dup2(STDERR_FILENO, STDOUT_FILENO); // the console report is what the check reads
            std::thread worker([sounds] { sounds->Update(); });
            worker.join();
        },
        "Function void SoundManager::Update\\(\\) may only be called from main thread!");
}
}
