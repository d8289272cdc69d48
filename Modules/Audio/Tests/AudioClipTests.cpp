// Audio clips: the kit mode and sound-manager flags their settings give, their script values,
// start delays, opening on the loading thread and at the first play, streams that reopen, and
// clips whose bytes come from a download.
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioClipFromDownload.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/KestuWebRequest/Public/IWWWStream.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

namespace
{
using audiotest::AudioFixture;
using audiotest::LiveSounds;

const char kTrackerError[] =
    "At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip "
    "such that it is loaded when the scene is initialized.";


class AudioClipTest : public testing::Test
{
protected:
    void SetUp() override
    {
        audio.Start();
        const StreamedResource resource = audiotest::WriteHalfSecondWav(wavPath);
        ASSERT_FALSE(resource.m_Source.empty());
        clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
        clip->SetFormat(44100, 1, 0.5f);
        clip->SetResource(resource);
    }
    void TearDown() override
    {
        if (clip != nullptr)
            DestroySingleObject(clip);
    }

    AudioFixture audio;
    TemporaryFolder folder{"kestu-clips"};
    std::string wavPath = folder / "clip.wav";
    AudioClip* clip = nullptr;
};


struct ModeCase
{
    int32_t channels;
    float length;
    int32_t loadType;
    int32_t compressionFormat;
    bool tracker;
    bool background;
    FMOD_MODE mode;
    uint32_t flags;
    int errors; // tracker background errors of one mode and one flags call
};

AUDIO_TEST_ON(AudioClipTest, AudioClip, ModesAndFlags)
{
    const ModeCase cases[] = {
        {6, 2.0f, 1, 1, false, false, 0x52 | FMOD_CREATESTREAM, 1, 0},           // many channels, compressed: streamed
        {6, 2.0f, 1, 0, false, false, 0x52 | FMOD_CREATECOMPRESSEDSAMPLE, 0, 0}, // format 0 stays in memory
        {2, 0.3f, 2, 0, false, false, 0x52 | FMOD_CREATECOMPRESSEDSAMPLE, 0, 0}, // short stream stays in memory
        {2, 0.5f, 2, 0, false, false, 0x52 | FMOD_CREATESTREAM, 1, 0},
        {2, 1.0f, 0, 4, false, false, 0x32 | FMOD_CREATESAMPLE, 0, 0},           // hardware formats
        {2, 1.0f, 0, 5, false, false, 0x32 | FMOD_CREATESAMPLE, 0, 0},
        {2, 1.0f, 1, 8, false, false, 0x32 | FMOD_CREATECOMPRESSEDSAMPLE, 0, 0},
        {2, 1.0f, 0, 3, false, false, 0x52 | FMOD_CREATESAMPLE, 0, 0},
        {2, 1.0f, 0, 0, false, true, 0x52 | FMOD_NONBLOCKING | FMOD_CREATESAMPLE, 0, 0},
        {2, 1.0f, 0, 0, true, true, 0x52 | FMOD_ACCURATETIME | FMOD_CREATESAMPLE, 0, 2}, // tracker: blocking
        {2, 1.0f, 1, 0, true, false, 0x52 | FMOD_ACCURATETIME | FMOD_CREATECOMPRESSEDSAMPLE, 1, 0},
        {2, 1.0f, 7, 0, false, false, 0x52, 0, 0}, // an unknown load type adds no creation flag
    };
    for (const ModeCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.length << " s, load type " << c.loadType << ", format " << c.compressionFormat);
        clip->SetFormat(44100, c.channels, c.length);
        clip->SetLoading(c.loadType, true, c.background);
        clip->SetCompressionFormat(c.compressionFormat);
        clip->SetTrackerFormat(c.tracker);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(c.mode, clip->CalculateMode());
        EXPECT_EQ(c.flags, clip->CalculateFlags());
        EXPECT_EQ(c.errors, log.Count(kTrackerError));
        if (c.errors > 0)
        {
            EXPECT_EQ(std::vector<int32_t>(size_t(c.errors), clip->GetInstanceID()), log.InstanceIDs());
        }
    }
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, ModesAndFlagsSampleCountAndStartDelay)
{
    clip->SetFormat(44100, 1, 1.5f);
    EXPECT_EQ(66150u, clip->GetSampleCount());
    // Serialized values are not trusted.
    clip->SetFormat(44100, 1, -1.0f);
    EXPECT_EQ(0u, clip->GetSampleCount());
    clip->SetFormat(44100, 1, std::nanf(""));
    EXPECT_EQ(0u, clip->GetSampleCount());
    clip->SetFormat(44100, 1, 1e30f);
    EXPECT_EQ(0xFFFFFFFFu, clip->GetSampleCount());

    clip->SetFormat(44100, 1, 0.5f);
    SoundChannel channel = clip->CreateChannel(true, (uint64_t(1) << 32) + 5);
    ASSERT_TRUE(channel.IsValid());
    uint32_t hi = 0, lo = 0;
    EXPECT_EQ(FMOD_OK, channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(1u, hi);
    EXPECT_EQ(5u, lo);
    unsigned int kitHi = 0, kitLo = 0;
    EXPECT_EQ(FMOD_OK, channel->GetFMODChannel()->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &kitHi, &kitLo));
    EXPECT_EQ(1u, kitHi);
    EXPECT_EQ(5u, kitLo);
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadOpensAndPostLoadIntegrates)
{
    clip->SetLoading(SampleClip::kDecompressOnLoad, true, false);
    const int64_t before = LiveSounds();
    std::thread loader([this] { clip->PostLoadThreaded(); });
    loader.join();
    ASSERT_NE(nullptr, clip->GetPendingInstance());
    EXPECT_EQ(before + 1, LiveSounds()); // opened by the loading thread
    EXPECT_EQ(SoundHandle::kLoadStateNone, clip->GetLoadState());
    clip->PostLoad(3);
    EXPECT_EQ(nullptr, clip->GetPendingInstance());
    EXPECT_EQ(SoundHandle::kLoadStateReady, clip->GetLoadState());
    EXPECT_EQ(before + 1, LiveSounds());
    EXPECT_TRUE(clip->CreateChannel(false, 0).IsValid());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadLeavesStreamsAndNonPreloadedClipsForTheFirstPlay)
{
    for (const bool preload : {true, false})
    {
        clip->SetLoading(preload ? SampleClip::kStreaming : SampleClip::kDecompressOnLoad, preload, false);
        const int64_t before = LiveSounds();
        std::thread loader([this] { clip->PostLoadThreaded(); });
        loader.join();
        clip->PostLoad(3);
        EXPECT_EQ(nullptr, clip->GetPendingInstance());
        EXPECT_EQ(before, LiveSounds());
        EXPECT_EQ(SoundHandle::kLoadStateNone, clip->GetLoadState());
        EXPECT_TRUE(clip->CreateChannel(false, 0).IsValid());
        EXPECT_EQ(SoundHandle::kLoadStateReady, clip->GetLoadState());
        clip->CleanupSound();
    }
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadStreamReopensAfterItsChannelEnds)
{
    clip->SetLoading(SampleClip::kStreaming, false, false);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    const SoundHandle::Instance* first = clip->GetSound().GetInstance();
    ASSERT_NE(nullptr, first);
    channel->SetLoop(false);
    audio.Mix(30);
    audio.System()->update(); // the end report
    EXPECT_FALSE(channel.IsValid());
    EXPECT_FALSE(clip->GetSound().IsValid()); // the clip dropped the finished stream
    GetSoundManager()->Update();
    EXPECT_TRUE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_TRUE(clip->GetSound().IsValid());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadTwoPlaysInOneFrameOpenOnce)
{
    clip->SetLoading(SampleClip::kDecompressOnLoad, false, true);
    const int64_t before = LiveSounds();
    SoundChannel first = clip->CreateChannel(false, 0);
    SoundChannel second = clip->CreateChannel(false, 0);
    ASSERT_TRUE(first.IsValid());
    ASSERT_TRUE(second.IsValid());
    EXPECT_EQ(before + 1, LiveSounds());
    EXPECT_EQ(first->GetSound().GetInstance(), second->GetSound().GetInstance());
    // Both wait for the background open, then start together.
    EXPECT_EQ(nullptr, first->GetFMODChannel());
    audio.System()->update();
    GetSoundManager()->Update();
    EXPECT_NE(nullptr, first->GetFMODChannel());
    EXPECT_NE(nullptr, second->GetFMODChannel());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadClipWithoutPathOrAudioGetsNoSound)
{
    StreamedResource none;
    clip->SetResource(none);
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateNone, clip->GetLoadState());
    EXPECT_TRUE(clip->EnsureSound());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadReadsAClipFromAContentFile)
{
    audiotest::ScopedLoading loading;
    const std::string assets = folder / "clips.assets";
    const std::string resS = folder / "clips.assets.resS";
    // The clip's bytes sit 16 bytes into the resource file.
    const std::vector<float> samples(22050, 0.25f);
    std::vector<uint8_t> bytes(16, 0xEE);
    const std::vector<uint8_t> wav = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 44100, samples.data(), samples.size());
    bytes.insert(bytes.end(), wav.begin(), wav.end());
    FILE* file = fopen(resS.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    ASSERT_EQ(bytes.size(), fwrite(bytes.data(), 1, bytes.size(), file));
    fclose(file);

    AudioClip* written = static_cast<AudioClip*>(ProduceContentObject(TypeOf<AudioClip>(), assets.c_str(), 1));
    ASSERT_NE(nullptr, written);
    written->SetFormat(44100, 1, 0.5f);
    written->SetLoading(SampleClip::kDecompressOnLoad, true, false);
    StreamedResource resource;
    resource.m_Source.assign(resS.c_str());
    resource.m_Offset = 16;
    resource.m_Size = wav.size();
    written->SetResource(resource);
    const ContentFileObject object{written, 1};
    ASSERT_TRUE(WriteContentFile(assets.c_str(), assets.c_str(), &object, 1));
    const int32_t id = written->GetInstanceID();
    DestroyNonPersistentObject(written); // gone from memory, its ID kept for the file

    const int64_t before = LiveSounds();
    Object* read = nullptr;
    std::thread loader([&] { read = loading->LoadObjectThreaded(id, kLockNone); });
    loader.join();
    ASSERT_NE(nullptr, read);
    AudioClip* loaded = static_cast<AudioClip*>(read);
    EXPECT_NE(nullptr, loaded->GetPendingInstance()); // opened on the loading thread
    EXPECT_EQ(before + 1, LiveSounds());
    EXPECT_EQ(resource, loaded->GetResource());

    loading->IntegrateAllThreadedObjects();
    EXPECT_EQ(nullptr, loaded->GetPendingInstance());
    EXPECT_EQ(SoundHandle::kLoadStateReady, loaded->GetLoadState());
    EXPECT_EQ(22050u, loaded->GetSound()->GetLengthPCM());
    SoundChannel channel = loaded->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    EXPECT_NE(nullptr, channel->GetFMODChannel());
    channel = SoundChannel();
    DestroySingleObject(loaded);
    EXPECT_EQ(before, LiveSounds());
}

// ---- Clips from downloads: the type from the URL, the kit file callbacks over a download
// double, the wait for the size, and a WAV that plays while it downloads.


// A download the test feeds by hand.
class FakeDownload : public IWWWStream
{
public:
    explicit FakeDownload(std::vector<uint8_t> content, size_t arrived) : bytes(std::move(content)), downloaded(arrived)
    {
        std::snprintf(name, sizeof(name), "0x%p", static_cast<void*>(static_cast<IWWWStream*>(this)));
    }

    void Retain() override { ++references; }
    void Release() override { --references; }
    bool HasError() const override { return failed.load(); }
    bool IsDone() const override { return sizeKnown.load() && downloaded.load() == bytes.size(); }
    void LockPartialData() override { mutex.lock(); }
    void UnlockPartialData() override { mutex.unlock(); }
    const uint8_t* GetPartialData() const override { return bytes.data(); }
    size_t GetPartialSize() const override { return downloaded.load(); }
    float GetProgress() const override { return progress; }
    bool IsSizeKnown() const override { return sizeKnown.load(); }
    size_t GetSize() const override { return bytes.size(); }
    bool HasHeaders() const override { return headers; }
    const char* GetName() const override { return name; }

    void Arrive(size_t count)
    {
        std::lock_guard<std::mutex> lock(mutex);
        downloaded = count;
    }

    std::mutex mutex;
    std::vector<uint8_t> bytes;
    std::atomic<size_t> downloaded;
    std::atomic<bool> sizeKnown{true};
    std::atomic<bool> failed{false};
    std::atomic<int> references{1};
    bool headers = true;
    float progress = 0.0f;
    char name[40];
};

std::vector<uint8_t> MonoWav(size_t frames, float value)
{
    const std::vector<float> samples(frames, value);
    return kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), samples.size());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, FromDownloadTypesFromTheUrl)
{
    struct UrlCase
    {
        const char* url;
        int32_t audioType;
        bool playWhileDownloading;
        FMOD_SOUND_TYPE type; // 0: no clip
        const char* error;
    };
    const UrlCase cases[] = {
        {"http://host/music/x.OGG", 0, false, FMOD_SOUND_TYPE_OGGVORBIS, nullptr},
        {"http://host/x.wav", 0, true, FMOD_SOUND_TYPE_WAV, nullptr},
        {"http://host/x.ogg?x=1", 0, false, FMOD_SOUND_TYPE_UNKNOWN,
            "Unable to determine the audio type from the URL (http://host/x.ogg?x=1). Please specify the type."},
        {"http://host/x.ogg?x=1", 20, false, FMOD_SOUND_TYPE_WAV, nullptr},
        {"http://host/a.b/song", 0, false, FMOD_SOUND_TYPE_UNKNOWN,
            "Unable to determine the audio type from the URL (http://host/a.b/song). Please specify the type."},
        {"http://host/x.xm", 0, true, FMOD_SOUND_TYPE_UNKNOWN,
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://host/x.mod", 0, true, FMOD_SOUND_TYPE_UNKNOWN,
            "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play."},
        {"http://host/x.xm", 0, false, FMOD_SOUND_TYPE_XM, nullptr}, // finished: opened as a sample
    };
    AudioModule module;
    for (const UrlCase& c : cases)
    {
        SCOPED_TRACE(c.url);
        FakeDownload download(MonoWav(4800, 0.25f), 0);
        download.Arrive(download.bytes.size());
        LogCollector log(LogCollector::kQuietConsole);
        AudioClip* clip = module.CreateAudioClipFromStream(&download, c.url, c.playWhileDownloading, false, c.audioType);
        if (c.type == FMOD_SOUND_TYPE_UNKNOWN)
        {
            EXPECT_EQ(nullptr, clip);
            EXPECT_EQ(std::vector<std::string>{c.error}, log.Messages());
            EXPECT_EQ(1, download.references.load());
            continue;
        }
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(c.type, clip->GetDownload()->audioType);
        EXPECT_TRUE(clip->GetDownload()->isDownloadClip);
        EXPECT_EQ(c.playWhileDownloading, clip->GetDownload()->playWhileDownloading);
        ASSERT_TRUE(clip->GetSound().IsValid());
        EXPECT_EQ(SoundHandle::kLoadStateReady, clip->GetLoadState());
        const FMOD_MODE mode = clip->GetSound().GetInstance()->m_Mode;
        EXPECT_EQ(FMOD_MODE(0x2000051 | (c.playWhileDownloading ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE)), mode);
        EXPECT_EQ(4800u, clip->GetSampleCount());
        EXPECT_EQ(48000, clip->GetFrequency());
        EXPECT_FLOAT_EQ(0.1f, clip->GetLengthSeconds());
        EXPECT_GE(download.references.load(), 2);
        DestroySingleObject(clip);
        GetSoundManager()->FlushDisposedSounds();
        EXPECT_EQ(1, download.references.load()); // the clip and the kit's file gave theirs back
    }
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, FromDownloadWithoutTheFinishedDownloadGetsNoSound)
{
    // Neither streamed nor finished when set up: no sound, and none later either.
    FakeDownload download(MonoWav(4800, 0.25f), 100);
    AudioClip* clip = CreateAudioClipFromStream(&download, "http://host/x.wav", false, true, 0);
    ASSERT_NE(nullptr, clip);
    EXPECT_FALSE(clip->GetSound().IsValid());
    EXPECT_EQ(0u, clip->GetSampleCount());
    EXPECT_EQ(0.0f, clip->GetLengthSeconds());
    EXPECT_EQ(0, clip->GetFrequency()); // a new clip's own value
    download.Arrive(download.bytes.size());
    EXPECT_FALSE(clip->CreateChannel(false, 0).IsValid());
    EXPECT_FALSE(clip->GetSound().IsValid());
    DestroySingleObject(clip);
    EXPECT_EQ(1, download.references.load());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, FromDownloadReadAndSeekFollowTheBytesThatArrived)
{
    std::vector<uint8_t> content(1000);
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = uint8_t(i * 7);
    FakeDownload download(content, 500);
    ScopedOpenableDownload openable(&download);
    unsigned int size = 0;
    void* handle = nullptr;
    void* user = nullptr;
    ASSERT_EQ(FMOD_OK, StreamFileOpen(download.GetName(), 0, &size, &handle, &user));
    EXPECT_EQ(1000u, size);
    EXPECT_EQ(static_cast<void*>(static_cast<IWWWStream*>(&download)), handle);
    EXPECT_EQ(2, download.references.load());

    uint8_t buffer[1000] = {};
    unsigned int read = 0;
    EXPECT_EQ(FMOD_OK, StreamFileRead(handle, buffer, 600, &read, user));
    EXPECT_EQ(500u, read);
    EXPECT_EQ(0, std::memcmp(buffer, content.data(), 500));
    EXPECT_EQ(FMOD_OK, StreamFileRead(handle, buffer, 600, &read, user)); // nothing new yet
    EXPECT_EQ(0u, read);
    EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, StreamFileSeek(handle, 100, user)); // half downloaded

    download.Arrive(1000);
    EXPECT_EQ(FMOD_OK, StreamFileSeek(handle, 900, user));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, StreamFileSeek(handle, 1001, user));
    // The double forgets bytes: a position beyond what arrived waits, or ends after a failure.
    download.Arrive(800);
    EXPECT_EQ(FMOD_ERR_NOTREADY, StreamFileRead(handle, buffer, 10, &read, user));
    download.failed = true;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, StreamFileRead(handle, buffer, 10, &read, user));
    download.failed = false;
    download.Arrive(1000);
    EXPECT_EQ(FMOD_OK, StreamFileRead(handle, buffer, 500, &read, user));
    EXPECT_EQ(100u, read);
    EXPECT_EQ(content[900], buffer[0]);
    EXPECT_EQ(FMOD_ERR_FILE_EOF, StreamFileRead(handle, buffer, 500, &read, user));

    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, StreamFileRead(nullptr, buffer, 1, &read, user));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, StreamFileSeek(nullptr, 0, user));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, StreamFileClose(nullptr, user));
    EXPECT_EQ(FMOD_OK, StreamFileClose(handle, user));
    EXPECT_EQ(1, download.references.load());

    download.failed = true;
    EXPECT_EQ(FMOD_ERR_FILE_EOF, StreamFileOpen(download.GetName(), 0, &size, &handle, &user));
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, FromDownloadOpenBelievesOnlyDownloadsBeingOpened)
{
    FakeDownload download(std::vector<uint8_t>(10), 10);
    char other[64];
    std::snprintf(other, sizeof(other), "0x%p", static_cast<void*>(&other));
    for (const char* name : {download.GetName(), static_cast<const char*>(other), "garbage", "0x", ""})
    {
        SCOPED_TRACE(name);
        LogCollector log(LogCollector::kQuietConsole);
        unsigned int size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, StreamFileOpen(name, 0, &size, &handle, &user));
        EXPECT_EQ(std::vector<std::string>{std::string("Error obtaining IWWWStream from formatted string: ") + name}, log.Messages());
    }
    EXPECT_EQ(1, download.references.load());
}

double g_FakeSeconds = 0.0;

AUDIO_TEST_ON(AudioClipTest, AudioClip, FromDownloadSizeStillUnknownAfterFiveSecondsTimesOut)
{
    g_FakeSeconds = 0.0;
    SetDownloadOpenClock([] { return g_FakeSeconds += 0.5; });
    FakeDownload download(MonoWav(4800, 0.25f), 123);
    download.sizeKnown = false;
    download.headers = false;
    download.progress = 0.25f;
    {
        LogCollector log(LogCollector::kQuietConsole);
        AudioClip* clip = CreateAudioClipFromStream(&download, "http://host/x.wav", true, false, 0);
        ASSERT_NE(nullptr, clip); // set up, without a sound
        EXPECT_FALSE(clip->GetSound().IsValid());
        EXPECT_EQ(1, log.Count("Playback of audio clip not yet possible; headers are not done, 123/? (25.00%) bytes downloaded but size is still not known"));
        EXPECT_EQ(FMOD_ERR_TIMEOUT, audio.Manager().GetLastFMODError());
        DestroySingleObject(clip);
    }
    {
        download.headers = true;
        ScopedOpenableDownload openable(&download);
        LogCollector log(LogCollector::kQuietConsole);
        unsigned int size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        EXPECT_EQ(FMOD_ERR_TIMEOUT, StreamFileOpen(download.GetName(), 0, &size, &handle, &user));
        EXPECT_EQ(1, log.Count("Playback of audio clip not yet possible; headers are done, 123/? (25.00%) bytes downloaded but size is still not known"));
        download.failed = true;
        EXPECT_EQ(FMOD_ERR_FILE_EOF, StreamFileOpen(download.GetName(), 0, &size, &handle, &user));
    }
    SetDownloadOpenClock(nullptr);
    EXPECT_EQ(1, download.references.load());
}

AUDIO_TEST_ON(AudioClipTest, AudioClip, DownloadPlaysWhileItArrivesWithSilenceInTheGaps)
{
    const std::string wav = folder / "mix.wav";
    ScopedEnvironment output("KESTU_FMOD_OUTPUT", "wav_nrt");
    audio.Manager().CloseFMOD(); // and again onto a mono WAV output
    ASSERT_EQ(FMOD_OK, kits::fmod::SetOutputFile(audio.System(), wav.c_str()));
    ASSERT_EQ(FMOD_OK, kits::fmod::SetMonoWav(audio.System(), true));
    ASSERT_TRUE(audio.Manager().InitFMOD(AudioManager::kAutomaticOutput));
    constexpr size_t kFrames = 4 * 2048;
    FakeDownload download(MonoWav(kFrames, 0.5f), 0);
    const size_t header = download.bytes.size() - kFrames * 4;
    download.Arrive(header + 2048 * 4); // the first of four chunks
    AudioClip* clip = CreateAudioClipFromStream(&download, "http://host/song.wav", true, false, 0);
    ASSERT_NE(nullptr, clip);
    SoundChannel channel = clip->CreateChannel(false, 0);
    ASSERT_TRUE(channel.IsValid());
    for (size_t chunk = 2; chunk <= 4; ++chunk)
    {
        audio.Mix(4);
        audio.System()->update();
        GetSoundManager()->Update();
        ASSERT_TRUE(channel.IsValid()) << chunk; // starving keeps the channel
        download.Arrive(header + chunk * 2048 * 4);
    }
    audio.Mix(6);
    audio.Manager().CloseFMOD();

    const kits::fmod::WavData mix = kits::fmod::ReadWav(wav.c_str());
    ASSERT_EQ(FMOD_OK, mix.result);
    size_t sounding = 0, gaps = 0, first = mix.samples.size(), last = 0;
    for (size_t f = 0; f < mix.samples.size(); ++f)
    {
        if (mix.samples[f] != 0.0f)
        {
            ++sounding;
            first = std::min(first, f);
            last = f;
        }
    }
    for (size_t f = first; f < last; ++f)
        gaps += mix.samples[f] == 0.0f ? 1 : 0;
    EXPECT_EQ(kFrames, sounding); // every frame played once
    EXPECT_GE(gaps, 3u * 1024u);  // the waits for the next chunks were silent
    DestroySingleObject(clip);
}
}
