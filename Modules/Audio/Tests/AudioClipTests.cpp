// Audio clips: the kit mode and sound-manager flags their settings give, their script values,
// start delays, opening on the loading thread and at the first play, and streams that reopen.
#include <gtest/gtest.h>
#include <cmath>
#include <thread>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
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

// The engine's read manager and a path-name persistent manager for the scope.
class ScopedLoading
{
public:
    ScopedLoading()
        : m_CreatedReads(GetAsyncReadManagerPtr() == nullptr)
        , m_Manager(KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager))
        , m_Previous(GetPersistentManagerPtr())
    {
        if (m_CreatedReads)
            CreateAsyncReadManager();
        RegisterPostLoadOrder();
        BuildClassIDRemap();
        SetPersistentManager(m_Manager);
    }
    ~ScopedLoading()
    {
        SetPersistentManager(m_Previous);
        KESTU_DELETE(m_Manager, MemLabelIdentifier::Manager);
        if (m_CreatedReads)
            DestroyAsyncReadManager();
    }
    ScopedLoading(const ScopedLoading&) = delete;
    ScopedLoading& operator=(const ScopedLoading&) = delete;

    PathNamePersistentManager* operator->() { return m_Manager; }

private:
    bool m_CreatedReads;
    PathNamePersistentManager* m_Manager;
    PersistentManager* m_Previous;
};

AUDIO_TEST_ON(AudioClipTest, AudioClip, LoadingThreadReadsAClipFromAContentFile)
{
    ScopedLoading loading;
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
}
