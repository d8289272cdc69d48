// The AVFoundation playback on the AVFoundation stand-in and the real OpenGL ES 3 device (Mesa),
// under virtual time: its time rules and frame reads (pixels read back and compared with the
// stand-in's own BT.601 conversion), the device switch of its blitter, the audio taps and direct
// audio of its loader, and the OpenGL ES texture cache with its fences scripted.
#include <gtest/gtest.h>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include "Kits/AVFoundation/AVFoundationQueue.h"
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "Modules/Video/AVFoundation/AVFoundationPlaybackFactory.h"
#include "Modules/Video/AVFoundation/AVFoundationVideoPlayback.h"
#include "Modules/Video/AVFoundation/PlatformVideoHelpers.h"
#include "Modules/Video/AVFoundation/TextureCache.h"
#include "Modules/Video/Tests/VideoDecodeTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace avplaybacktest
{
using y4mtest::Colour;

const Colour kGrey = {128, 128, 128};
const Colour kTeal = {90, 150, 90};

void RunFor(double seconds)
{
    kits::sim::RunUntil(kits::sim::Uptime() + seconds);
}

struct Seeks
{
    int done = 0;
    static void Done(void* self) { ++static_cast<Seeks*>(self)->done; }
};

class AVFoundationPlayback : public videotest::DecodeShaderTest
{
protected:
    void SetUp() override
    {
        kits::sim::Reset();
        kits::sim::SetVirtualTime(true);
        DecodeShaderTest::SetUp();
        if (HasDevice())
            AddWholeDecodeShader();
    }
    void TearDown() override
    {
        for (AVFoundationVideoPlayback* playback : m_Playbacks)
            KESTU_DELETE(playback, MemLabelIdentifier::Video);
        // The caches go once the GPU is done with their frames.
        if (HasDevice())
        {
            Device().Finish();
            RunFor(0.05);
        }
        DecodeShaderTest::TearDown();
        kits::sim::Reset();
    }

    std::string WriteMovie(const std::string& name, int width, int height, int rate, const std::vector<Colour>& pictures, int soundFrames = 0)
    {
        const std::string path = m_Folder / (name + ".mov");
        EXPECT_TRUE(y4mtest::WriteFile(path, y4mtest::WriteY4M(width, height, rate, 1, pictures)));
        if (soundFrames > 0)
        {
            std::vector<int16_t> samples;
            for (int j = 0; j < soundFrames; ++j)
                samples.insert(samples.end(), {int16_t(j + 1), int16_t(-(j + 1))});
            EXPECT_TRUE(y4mtest::WriteFile(m_Folder / (name + ".wav"), y4mtest::WriteWav16(2, 48000, samples)));
        }
        return path;
    }

    AVFoundationVideoPlayback* Make(const std::string& path)
    {
        VideoPlayback* made = GetAVFoundationPlaybackFactory().Create(path.c_str(), 0, 0, 16, 0, true, false, &OnError, nullptr, nullptr, this);
        AVFoundationVideoPlayback* playback = static_cast<AVFoundationVideoPlayback*>(made);
        m_Playbacks.push_back(playback);
        return playback;
    }

    // AVFoundation's turns and the frames' updates until the loader is ready.
    static void Pump(AVFoundationVideoPlayback* playback)
    {
        for (int turn = 0; turn < 8; ++turn)
        {
            kits::sim::RunDue();
            playback->Update();
        }
    }

    AVFoundationVideoPlayback* Ready(const std::string& path)
    {
        AVFoundationVideoPlayback* playback = Make(path);
        EXPECT_EQ(0, playback->GetStatus());
        Pump(playback);
        EXPECT_TRUE(playback->IsReady());
        return playback;
    }

    static void OnError(void* self, const char* message) { static_cast<AVFoundationPlayback*>(self)->m_Errors.push_back(message); }

    // The colour a picture of the colour has on the screen (the stand-in's conversion), RGB.
    static ColorRGBA32 Shown(const Colour& colour)
    {
        uint8_t bgra[4];
        y4mtest::ExpectedBGRA(colour, bgra);
        return ColorRGBA32(bgra[2], bgra[1], bgra[0], bgra[3]);
    }

    void ExpectEvery(RenderTexture* target, const ColorRGBA32& colour)
    {
        int far = 0;
        for (const ColorRGBA32& got : ReadBack(target))
            if (std::abs(got.r - colour.r) > 1 || std::abs(got.g - colour.g) > 1 || std::abs(got.b - colour.b) > 1 || got.a != colour.a)
                if (far++ == 0)
                    ADD_FAILURE() << int(got.r) << " " << int(got.g) << " " << int(got.b) << " " << int(got.a) << " for " << int(colour.r) << " " << int(colour.g) << " "
                                  << int(colour.b) << " " << int(colour.a);
        EXPECT_EQ(0, far);
    }

    TemporaryFolder m_Folder{"kestu-avplayback"};
    std::vector<AVFoundationVideoPlayback*> m_Playbacks;
    std::vector<std::string> m_Errors;
};

TEST_F(AVFoundationPlayback, TheTimeIsTheLoadersModuloTheDurationOrJustShortOfItsEnd)
{
    const struct
    {
        double time, duration;
        bool loop;
        double expected;
    } cases[] = {
        {2.0, 10.0, true, 2.0},   {12.5, 10.0, true, 2.5}, {4.0, 10.0, false, 4.0}, {11.0, 10.0, false, 10.0 - 2.220446049250313e-16},
        {3.0, 1.5, false, 1.4999999999999998}, {5.0, 0.0, true, 0.0}, {5.0, 0.0, false, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, AVFoundationVideoPlayback::PresentationTime(c.time, c.duration, c.loop)) << c.time << " of " << c.duration;
    EXPECT_EQ(10.0, AVFoundationVideoPlayback::PresentationTime(11.0, 10.0, false)) << "10 - 2^-52 is 10 in double precision";
    EXPECT_EQ(299, AVFoundationVideoPlayback::FrameCountOf(10.0f, 29.97f));
    EXPECT_EQ(0, AVFoundationVideoPlayback::FrameCountOf(std::nanf(""), 30.0f));
    EXPECT_EQ(0, AVFoundationVideoPlayback::FrameCountOf(-1.0f, 30.0f));
    if (!HasDevice())
        return;

    // A 10-second movie (100 frames at 10 a second), looping, then not.
    AVFoundationVideoPlayback* playback = Ready(WriteMovie("ten", 2, 2, 10, std::vector<Colour>(100, kGrey)));
    EXPECT_EQ(0.0, playback->GetTime());
    EXPECT_EQ(10.0f, playback->GetDuration());
    EXPECT_EQ(100, playback->GetFrameCount());
    playback->SetLoop(true);
    playback->Play();
    RunFor(2.0);
    playback->Update();
    EXPECT_NEAR(2.0, playback->GetTime(), 1e-6);
    // Past the end the loader starts over: 2.5 s into the second pass.
    RunFor(10.5);
    playback->Update();
    EXPECT_TRUE(playback->GetLoop());
    EXPECT_NEAR(2.5, playback->GetTime(), 1e-6);
    playback->SetLoop(false);
    RunFor(9.0);
    playback->Update();
    EXPECT_EQ(10.0, playback->GetTime());
    EXPECT_FALSE(playback->IsPlaying());
    EXPECT_TRUE(m_Errors.empty());
}

TEST_F(AVFoundationPlayback, SeeksAreExactAtTheLoadersTimescaleAndCallBackOnceDone)
{
    if (!HasDevice())
        return;
    AVFoundationVideoPlayback* playback = Ready(WriteMovie("two", 2, 2, 30, std::vector<Colour>(60, kGrey)));
    Seeks seeks;
    playback->SeekToFrame(&Seeks::Done, &seeks, 45);
    const AVPlayer::Record record = playback->GetLoader()->GetPlayer()->record();
    EXPECT_EQ(1.5, CMTimeGetSeconds(record.lastSeekTime));
    EXPECT_EQ(30, record.lastSeekTime.timescale);
    EXPECT_EQ(0, CMTimeCompare(kCMTimeZero, record.lastToleranceBefore));
    EXPECT_EQ(0, CMTimeCompare(kCMTimeZero, record.lastToleranceAfter));
    EXPECT_EQ(0, seeks.done);
    Pump(playback);
    EXPECT_EQ(1, seeks.done);
    EXPECT_NEAR(1.5, playback->GetTime(), 1e-9);
}

TEST_F(AVFoundationPlayback, AReadDrawsThePictureOfTheTimeAndReportsItsFrame)
{
    if (!HasDevice())
        return;
    // 3 seconds at 30 a second; frame 89 has a colour of its own.
    std::vector<Colour> pictures(90, kGrey);
    pictures[89] = kTeal;
    AVFoundationVideoPlayback* playback = Make(WriteMovie("three", 16, 16, 30, pictures));
    RenderTexture* target = MakeTarget(16, 16);
    int64_t frame = -1;
    EXPECT_FALSE(playback->ReadFrameSkipping(target, &frame)) << "not ready";
    Pump(playback);
    ASSERT_TRUE(playback->IsReady());
    EXPECT_EQ(90, playback->GetFrameCount());

    PlayerPriv& priv = *playback->GetPriv();
    ASSERT_TRUE(priv.UpdateTexture(target, CMTimeMakeWithSeconds(2.999, 1000), &frame));
    EXPECT_EQ(89, frame);
    ExpectEvery(target, Shown(kTeal));
    ASSERT_NE(nullptr, priv.blitter.texture);
    EXPECT_EQ(16, priv.blitter.texture->GetDataWidth());
    EXPECT_EQ(61u, priv.blitter.texture->GetHideFlags());
    // The same picture again is no new frame: nothing is drawn, the index stays.
    frame = -1;
    EXPECT_FALSE(priv.UpdateTexture(target, CMTimeMakeWithSeconds(2.999, 1000), &frame));
    EXPECT_EQ(-1, frame);
    EXPECT_TRUE(priv.UpdateTexture(target, kCMTimeZero, nullptr));
    ExpectEvery(target, Shown(kGrey));
    // Each frame's texture lives until the GPU is done with it.
    EXPECT_EQ(2, priv.blitter.cache->GetPendingCount());
    Device().Finish();
    RunFor(0.02);
    EXPECT_EQ(0, priv.blitter.cache->GetPendingCount());
    EXPECT_EQ(0u, priv.blitter.cache->GetLiveTextureCount());
}

TEST_F(AVFoundationPlayback, SwitchingTheDeviceBetweenMetalAndOpenGLESReplacesTheCacheAndTheTexture)
{
    if (!HasDevice())
        return;
    std::vector<Colour> pictures(30, kGrey);
    for (size_t i = 0; i < pictures.size(); i += 2)
        pictures[i] = kTeal;
    AVFoundationVideoPlayback* playback = Ready(WriteMovie("switch", 8, 8, 30, pictures));
    RenderTexture* target = MakeTarget(8, 8);
    PlayerPriv& priv = *playback->GetPriv();
    ASSERT_TRUE(priv.UpdateTexture(target, CMTimeMake(0, 30), nullptr));
    ASSERT_NE(nullptr, priv.blitter.cache);
    EXPECT_FALSE(priv.blitter.cache->IsMetal());
    const int32_t firstTexture = priv.blitter.texture->GetInstanceID();

    // A Metal device now: the next blit makes a Metal cache (which here has no MTLDevice, so no
    // texture either) and drops the texture.
    GfxDevice* gles = GetGfxDevice();
    {
        GfxDeviceRecorder metal(kGfxRendererMetal);
        SetGfxDevice(&metal);
        SetRealGfxDevice(&metal);
        EXPECT_FALSE(priv.UpdateTexture(target, CMTimeMake(1, 30), nullptr));
        ASSERT_NE(nullptr, priv.blitter.cache);
        EXPECT_TRUE(priv.blitter.cache->IsMetal());
        EXPECT_EQ(nullptr, priv.blitter.texture);
        RunFor(0.05);
        SetGfxDevice(gles);
        SetRealGfxDevice(gles);
    }
    // OpenGL ES again: a new cache and a new texture, drawing again.
    ASSERT_TRUE(priv.UpdateTexture(target, CMTimeMake(2, 30), nullptr));
    EXPECT_FALSE(priv.blitter.cache->IsMetal());
    ASSERT_NE(nullptr, priv.blitter.texture);
    EXPECT_NE(firstTexture, priv.blitter.texture->GetInstanceID());
    ExpectEvery(target, Shown(kTeal));
}

// ---- Audio taps and direct audio

class AudioTaps : public AVFoundationPlayback
{
protected:
    // A ready playback of a movie with stereo sound whose track 0 goes where the arguments say.
    AVFoundationVideoPlayback* WithSound(bool enabled, bool apiOnly)
    {
        AVFoundationVideoPlayback* playback = Make(WriteMovie("sound", 2, 2, 30, std::vector<Colour>(30, kGrey), 4800));
        playback->SetAudioTrackTarget(0, enabled, apiOnly, nullptr);
        Pump(playback);
        EXPECT_TRUE(playback->IsReady());
        return playback;
    }

    static kits::avfoundation::WavSound Stereo(size_t frames)
    {
        kits::avfoundation::WavSound sound;
        sound.channels = 2;
        sound.sampleRate = 48000;
        for (size_t j = 0; j < frames; ++j)
            sound.samples.insert(sound.samples.end(), {float(j + 1) / 1024.0f, -float(j + 1) / 1024.0f});
        return sound;
    }

    static float MixVolume(AVFoundationVideoPlayback* playback)
    {
        AVAudioMix* mix = playback->GetLoader()->GetPlayerItem()->audioMix();
        kits::Ref<NSArray> parameters = mix != nullptr ? mix->inputParameters() : nullptr;
        if (!parameters || parameters->count() != 1)
            return -1.0f;
        return kits::Cast<AVAudioMixInputParameters>(parameters->objectAtIndex(0))->volumeAtTime(kCMTimeZero);
    }
};

TEST_F(AudioTaps, ABlockIsInterleavedIntoTheProviderAndSilencedInAVFoundationsOutput)
{
    if (!HasDevice())
        return;
    AVFoundationVideoPlayback* playback = WithSound(true, true);
    AVFoundationMediaLoader& loader = *playback->GetLoader();
    ASSERT_EQ(1, loader.GetAudioTrackCount());
    EXPECT_EQ(2, loader.GetAudioChannelCount(0));
    EXPECT_EQ(48000u, loader.GetAudioSampleRate(0));
    EXPECT_EQ(0, loader.GetAudioChannelCount(1));
    EXPECT_STREQ("und", playback->GetAudioLanguageCode(0).c_str());
    EXPECT_STREQ("", playback->GetAudioLanguageCode(1).c_str());
    MTAudioProcessingTap* tap = loader.GetAudioTaps()[0];
    ASSERT_NE(nullptr, tap);
    EXPECT_EQ(kMTAudioProcessingTapCreationFlag_PostEffects, tap->creationFlags());
    AudioTapStorage& storage = *static_cast<AudioTapStorage*>(MTAudioProcessingTapGetStorage(tap));
    EXPECT_EQ(playback->GetPriv(), storage.priv);
    const AudioSampleProvider::Reference provider = playback->GetAudioTrackProvider(0);
    ASSERT_TRUE(provider);
    EXPECT_EQ(provider.Get(), storage.provider.Get());

    const kits::avfoundation::WavSound sound = Stereo(2048);
    tap->processBlock(sound, 0, 1024);
    ASSERT_GE(storage.samples.size(), 2048u);
    for (size_t j = 0; j < 1024; ++j)
    {
        ASSERT_EQ(float(j + 1) / 1024.0f, storage.samples[2 * j]) << j;
        ASSERT_EQ(-float(j + 1) / 1024.0f, storage.samples[2 * j + 1]) << j;
    }
    EXPECT_EQ(1024u, provider->GetAvailableSampleFrameCount());
    EXPECT_EQ(0u, tap->lastOutputByteSize());
    // A block of no time (after a seek) is silenced and not queued, and what the provider held
    // from before the seek is skipped at its next read.
    tap->processBlock(sound, -1, 1024);
    EXPECT_EQ(0u, tap->lastOutputByteSize());
    EXPECT_EQ(1024u, provider->GetAvailableSampleFrameCount());
    std::vector<float> read(2 * 1024);
    provider->SetConsumerEnabled(true);
    provider->ConsumeSampleFrames(read.data(), uint32_t(read.size()));
    EXPECT_EQ(0u, provider->GetAvailableSampleFrameCount());
    tap->processBlock(sound, 0, 1024);
    EXPECT_EQ(1024u, provider->GetAvailableSampleFrameCount());

    // Stopped: blocks are still taken and silenced, nothing is queued.
    loader.StopOutput();
    EXPECT_TRUE(storage.stopped);
    tap->processBlock(sound, 1024, 1024);
    EXPECT_EQ(0u, tap->lastOutputByteSize());
    EXPECT_EQ(1024u, provider->GetAvailableSampleFrameCount());
}

TEST_F(AudioTaps, TracksWithoutTargetPlayDirectlyWithVolumeAndMuteThroughTheMix)
{
    if (!HasDevice())
        return;
    AVFoundationVideoPlayback* playback = WithSound(true, false);
    AVFoundationMediaLoader& loader = *playback->GetLoader();
    EXPECT_EQ(nullptr, loader.GetAudioTaps()[0]);
    EXPECT_EQ(1.0f, playback->GetDirectAudioVolume(0));
    playback->SetDirectAudioVolume(0, 0.5f);
    EXPECT_EQ(0.5f, MixVolume(playback));
    playback->SetDirectAudioMute(0, true);
    EXPECT_TRUE(playback->GetDirectAudioMute(0));
    EXPECT_EQ(0.0f, MixVolume(playback));
    // Stored while muted, heard on unmute.
    playback->SetDirectAudioVolume(0, 0.25f);
    EXPECT_EQ(0.0f, MixVolume(playback));
    playback->SetDirectAudioMute(0, false);
    EXPECT_EQ(0.25f, MixVolume(playback));
    // Beyond the known tracks: nothing, volume 0, not muted.
    playback->SetDirectAudioVolume(3, 0.75f);
    EXPECT_EQ(0.0f, playback->GetDirectAudioVolume(3));
    EXPECT_FALSE(playback->GetDirectAudioMute(3));
}

TEST_F(AudioTaps, ADisabledTrackOrAMovieWithoutSoundGetsNoTap)
{
    if (!HasDevice())
        return;
    AVFoundationVideoPlayback* disabled = WithSound(false, true);
    AVFoundationMediaLoader& loader = *disabled->GetLoader();
    ASSERT_EQ(1, loader.GetAudioTrackCount());
    EXPECT_EQ(nullptr, loader.GetAudioTaps()[0]);
    bool found = false;
    kits::Ref<NSArray> tracks = loader.GetPlayerItem()->tracks();
    for (size_t i = 0; i < tracks->count(); ++i)
    {
        AVPlayerItemTrack* track = kits::Cast<AVPlayerItemTrack>(tracks->objectAtIndex(i));
        if (track->assetTrack()->hasMediaType(AVMediaTypeAudio))
        {
            found = true;
            EXPECT_FALSE(track->isEnabled());
        }
    }
    EXPECT_TRUE(found);

    AVFoundationVideoPlayback* silent = Ready(WriteMovie("silent", 2, 2, 30, std::vector<Colour>(30, kGrey)));
    EXPECT_EQ(0, silent->GetAudioTrackCount());
    EXPECT_EQ(nullptr, silent->GetLoader()->GetPlayerItem()->audioMix());
}

TEST_F(AudioTaps, APlayingMovieDeliversItsSoundAheadOfItsTime)
{
    if (!HasDevice())
        return;
    AVFoundationVideoPlayback* playback = WithSound(true, true);
    const AudioSampleProvider::Reference provider = playback->GetAudioTrackProvider(0);
    ASSERT_TRUE(provider);
    playback->Play();
    // 0.05 s is 2400 frames: the blocks whose first frame is due by the last audio turn (2048).
    RunFor(0.05);
    EXPECT_EQ(3072u, provider->GetAvailableSampleFrameCount());
}

// ---- The OpenGL ES texture cache

class TextureCache : public AVFoundationPlayback
{
protected:
    void SetUp() override
    {
        AVFoundationPlayback::SetUp();
        if (!HasDevice())
            return;
        m_Recorder.emplace(*gGL, glestest::ScriptedDriver{.forward = true});
        // The fences a test has signalled; the others time out.
        m_Recorder->Script<&ApiGLES::glClientWaitSync>("glClientWaitSync", [this](GLsync fence, GLbitfield, GLuint64) -> GLenum {
            return m_Signalled.count(fence) != 0 ? GLenum(GL_ALREADY_SIGNALED) : GLenum(GL_TIMEOUT_EXPIRED);
        });
        m_Recorder->Script<&ApiGLES::glFenceSync>("glFenceSync", [this](GLenum condition, GLbitfield flags) {
            GLsync fence = glFenceSync(condition, flags);
            m_Fences.push_back(fence);
            return fence;
        });
        m_Recorder->Wrap<&ApiGLES::glFlush>("glFlush");
        m_Recorder->Wrap<&ApiGLES::glFinish>("glFinish");
    }
    void TearDown() override
    {
        for (GLsync fence : m_Fences)
            m_Signalled.insert(fence);
        RunFor(0.05);
        m_Recorder.reset();
        AVFoundationPlayback::TearDown();
    }

    static CVPixelBuffer* Buffer()
    {
        kits::Ref<NSMutableDictionary> attributes = kits::New<NSMutableDictionary>();
        attributes->setObject(NSNumber::numberWithBool(true).get(), kCVPixelBufferOpenGLESCompatibilityKey);
        CVPixelBufferRef buffer = nullptr;
        EXPECT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, attributes.get(), &buffer));
        return buffer;
    }

    static void Nothing(::TextureCache*) {}

    std::optional<glestest::GLESCallRecorder> m_Recorder;
    std::vector<GLsync> m_Fences;
    std::set<GLsync> m_Signalled;
};

TEST_F(TextureCache, FramesAreFreedInOrderEachAfterItsFence)
{
    if (!HasDevice())
        return;
    ::TextureCache* cache = CreateTextureCache(kGfxRendererOpenGLES3x);
    ASSERT_NE(nullptr, cache->GetCoreVideoCache());
    std::vector<kits::Ref<CVPixelBuffer>> buffers;
    std::vector<GLuint> names;
    for (int i = 0; i < 3; ++i)
    {
        CVPixelBuffer* buffer = Buffer();
        buffers.emplace_back(buffer);
        names.push_back(GLuint(cache->CreateTexture(buffer, 4, 4)));
        ASSERT_NE(0u, names.back());
        EXPECT_TRUE(glIsTexture(names.back()));
        cache->ReleaseLastTexture();
    }
    ASSERT_EQ(3u, m_Fences.size());
    EXPECT_EQ(3u, cache->GetLiveTextureCount());
    // The second fence first: its frame waits for the first.
    m_Signalled.insert(m_Fences[1]);
    RunFor(0.03);
    EXPECT_EQ(3u, cache->GetLiveTextureCount());
    EXPECT_TRUE(glIsTexture(names[0]));
    m_Signalled.insert(m_Fences[0]);
    RunFor(0.011);
    EXPECT_EQ(1u, cache->GetLiveTextureCount());
    EXPECT_FALSE(glIsTexture(names[0]));
    EXPECT_FALSE(glIsTexture(names[1]));
    EXPECT_TRUE(glIsTexture(names[2]));
    EXPECT_EQ(3, buffers[2]->retainCount()) << "held by the test, the cache and the cache's texture";
    EXPECT_EQ(1, buffers[0]->retainCount()) << "the cache's reference is gone";
    // Deleting the cache waits for the release still outstanding, even when its own fence is
    // done first.
    kits::Ref<NSObject> coreVideoCache(static_cast<NSObject*>(cache->GetCoreVideoCache()));
    cache->ScheduleAfterGpu(&DeleteTextureCacheJob);
    ASSERT_EQ(4u, m_Fences.size());
    m_Signalled.insert(m_Fences[3]);
    RunFor(0.03);
    EXPECT_EQ(2, coreVideoCache->retainCount()) << "not deleted yet";
    m_Signalled.insert(m_Fences[2]);
    RunFor(0.025);
    EXPECT_FALSE(glIsTexture(names[2]));
    EXPECT_EQ(1, buffers[2]->retainCount());
    EXPECT_EQ(1, coreVideoCache->retainCount()) << "deleted after the last frame";
}

TEST_F(TextureCache, ManyOutstandingReleasesFlushThenFinishTheDevice)
{
    if (!HasDevice())
        return;
    ::TextureCache* cache = CreateTextureCache(kGfxRendererOpenGLES3x);
    for (int i = 0; i < 32; ++i)
        cache->ScheduleAfterGpu(&Nothing);
    EXPECT_EQ(0, m_Recorder->Count("glFlush"));
    cache->ScheduleAfterGpu(&Nothing);
    EXPECT_EQ(1, m_Recorder->Count("glFlush")) << "the 33rd";
    for (int i = 33; i < 64; ++i)
        cache->ScheduleAfterGpu(&Nothing);
    EXPECT_EQ(32, m_Recorder->Count("glFlush"));
    EXPECT_EQ(0, m_Recorder->Count("glFinish"));
    cache->ScheduleAfterGpu(&Nothing);
    EXPECT_EQ(1, m_Recorder->Count("glFinish")) << "the 65th";
    EXPECT_EQ(32, m_Recorder->Count("glFlush"));
    EXPECT_EQ(65, cache->GetPendingCount());
    // The queue grew by rings of 4, 8, 16, 32 and 64 entries.
    EXPECT_EQ(5u, cache->GetDeferredQueue().GetRingCount());
    EXPECT_EQ(64u, cache->GetDeferredQueue().GetNewestRingCapacity());
    for (GLsync fence : m_Fences)
        m_Signalled.insert(fence);
    RunFor(0.011);
    EXPECT_EQ(0, cache->GetPendingCount());
    EXPECT_EQ(1u, cache->GetDeferredQueue().GetRingCount()) << "emptied rings go once a newer one exists";
    cache->ScheduleAfterGpu(&DeleteTextureCacheJob);
}

TEST_F(TextureCache, ACacheWithoutItsCoreVideoCacheMakesNoTextureAndReleasesEachBuffer)
{
    if (!HasDevice())
        return;
    kits::corevideo::SetForcedStatus(kits::corevideo::kCallGLESCacheCreate, kCVReturnError);
    ::TextureCache* cache = CreateTextureCache(kGfxRendererOpenGLES3x);
    kits::corevideo::SetForcedStatus(kits::corevideo::kCallGLESCacheCreate, kCVReturnSuccess);
    EXPECT_EQ(nullptr, cache->GetCoreVideoCache());
    kits::Ref<CVPixelBuffer> buffer = kits::Adopt(Buffer());
    EXPECT_EQ(0, cache->CreateTexture(CVBufferRetain(buffer.get()), 4, 4));
    EXPECT_EQ(1, buffer->retainCount());
    // A failing texture, too.
    ::TextureCache* working = CreateTextureCache(kGfxRendererOpenGLES3x);
    kits::corevideo::SetForcedStatus(kits::corevideo::kCallGLESTextureCreate, kCVReturnError);
    EXPECT_EQ(0, working->CreateTexture(CVBufferRetain(buffer.get()), 4, 4));
    kits::corevideo::SetForcedStatus(kits::corevideo::kCallGLESTextureCreate, kCVReturnSuccess);
    EXPECT_EQ(1, buffer->retainCount());
    EXPECT_EQ(0u, working->GetLiveTextureCount());
    DeleteTextureCacheJob(cache);
    DeleteTextureCacheJob(working);
}
}
