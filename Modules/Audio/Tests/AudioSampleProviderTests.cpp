// Sample providers: the registry, the one-second queue with its overflow report, the fades
// around underruns and skips, and speed changes; then the channel that plays a provider through
// the kit.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
float Fade(uint32_t i)
{
    return float(0.5 - 0.5 * std::cos(double(i) * M_PI / 64.0));
}

// A provider for the test, destroyed with it; the reference keeps it alive.
struct ScopedProvider
{
    ScopedProvider(uint16_t channels, uint32_t rate)
    {
        id = AudioSampleProvider::Create(channels, rate);
        EXPECT_NE(0u, id);
        EXPECT_TRUE(AudioSampleProvider::Lookup(id, provider));
    }
    ~ScopedProvider() { AudioSampleProvider::Destroy(id); }
    AudioSampleProvider* operator->() const { return provider.Get(); }

    uint32_t id = 0;
    AudioSampleProvider::Reference provider;
};

struct OverflowCall
{
    ScriptingObjectPtr object;
    uint32_t frames;
};
std::vector<OverflowCall> g_Overflows;

// The managed object's stand-in: its overflow calls are recorded.
struct FakeOverflowInvoker
{
    FakeOverflowInvoker()
    {
        g_Overflows.clear();
        AudioSampleProvider::SetOverflowInvoker([](ScriptingObjectPtr object, ScriptingDomainPtr, uint32_t frames) { g_Overflows.push_back({object, frames}); });
    }
    ~FakeOverflowInvoker() { AudioSampleProvider::SetOverflowInvoker(nullptr); }
};

std::vector<float> Constant(size_t samples, float value)
{
    return std::vector<float>(samples, value);
}

std::vector<float> Consume(AudioSampleProvider& provider, uint32_t frames, uint32_t* result = nullptr)
{
    std::vector<float> out(size_t(frames) * provider.GetChannelCount(), -9.0f);
    const uint32_t got = provider.ConsumeSampleFrames(out.data(), uint32_t(out.size()));
    if (result != nullptr)
        *result = got;
    return out;
}

TEST(AudioSampleProvider, QueueOverflowKeepsExactlyTheFreeSpaceAndReportsTheRest)
{
    FakeOverflowInvoker invoker;
    ScopedProvider provider(2, 8000); // one second: 16000 samples
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x5000));
    AudioSampleProvider::SetScriptingPtr(provider.id, object);
    EXPECT_EQ(object, provider->GetScriptingPtr());

    // A ramp, partly read so that the next queue wraps around the ring's end.
    std::vector<float> ramp(12000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 32768.0f;
    EXPECT_EQ(6000u, provider->QueueSampleFrames(ramp.data(), 6000));
    provider->SetSpeed(1.0f);
    Consume(*provider.provider.Get(), 4064); // 64 frames of silence, then 4000 frames read
    EXPECT_EQ(8000u, provider->GetReadIndex());
    EXPECT_EQ(6000u, provider->GetFreeSampleFrameCount());

    LogCollector log(LogCollector::kQuietConsole);
    std::vector<float> more(2 * 12000); // 1.5 s at once
    for (size_t i = 0; i < more.size(); ++i)
        more[i] = 1.0f + float(i) / 65536.0f;
    EXPECT_EQ(6000u, provider->QueueSampleFrames(more.data(), 12000));
    EXPECT_EQ(0u, provider->GetFreeSampleFrameCount());
    ASSERT_EQ(1u, g_Overflows.size());
    EXPECT_EQ(object, g_Overflows[0].object);
    EXPECT_EQ(6000u, g_Overflows[0].frames);
    EXPECT_EQ(1, log.Count("AudioSampleProvider buffer overflow. 6000 sample frames discarded."));

    // What is read back is the old tail followed by the new head, across the wrap.
    const std::vector<float> out = Consume(*provider.provider.Get(), 8000);
    for (size_t s = 0; s < 2 * 2000 - 2 * 64; ++s)
        ASSERT_EQ(ramp[8000 + s], out[s]) << s;
    for (size_t s = 4000; s < 16000 - 2 * 64; ++s)
        ASSERT_EQ(more[s - 4000], out[s]) << s;

    // Unlinked: logged only. A disabled producer queues nothing and reports nothing.
    AudioSampleProvider::SetScriptingPtr(provider.id, nullptr);
    EXPECT_EQ(8000u, provider->QueueSampleFrames(more.data(), 12000));
    EXPECT_EQ(1u, g_Overflows.size());
    EXPECT_EQ(1, log.Count("AudioSampleProvider buffer overflow. 4000 sample frames discarded."));
    provider->SetProducerEnabled(false);
    EXPECT_EQ(0u, provider->QueueSampleFrames(more.data(), 12000));
    EXPECT_EQ(0u, provider->QueueSampleFrames(nullptr, 12000));
    EXPECT_EQ(2, int(log.Count("sample frames discarded")));
}

TEST(AudioSampleProvider, QueueIdsAreNeverZeroAndFormatsAreChecked)
{
    AudioSampleProvider::Reference reference;
    EXPECT_FALSE(AudioSampleProvider::Lookup(0, reference));
    EXPECT_FALSE(AudioSampleProvider::Destroy(0));
    AudioSampleProvider::SetScriptingPtr(0, reinterpret_cast<ScriptingObjectPtr>(uintptr_t(0x10)));

    struct FormatCase
    {
        uint16_t channels;
        uint32_t rate;
        bool accepted;
    };
    const FormatCase cases[] = {{1, 8000, true}, {8, 192000, true}, {0, 48000, false}, {9, 48000, false}, {65535, 48000, false},
        {2, 7999, false}, {2, 192001, false}, {2, 0xFFFFFFFFu, false}};
    for (const FormatCase& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate);
        LogCollector log(LogCollector::kQuietConsole);
        const uint32_t id = AudioSampleProvider::Create(c.channels, c.rate);
        EXPECT_EQ(c.accepted, id != 0);
        EXPECT_EQ(c.accepted ? 0u : 1u, log.Entries().size());
        if (id != 0)
        {
            EXPECT_TRUE(AudioSampleProvider::Destroy(id));
        }
    }

    // A reference outlives the registry's entry.
    const uint32_t first = AudioSampleProvider::Create(2, 48000);
    const uint32_t second = AudioSampleProvider::Create(2, 48000);
    EXPECT_NE(0u, first);
    EXPECT_NE(first, second);
    ASSERT_TRUE(AudioSampleProvider::Lookup(first, reference));
    EXPECT_EQ(2, reference->GetRefCount());
    EXPECT_TRUE(AudioSampleProvider::Destroy(first));
    EXPECT_FALSE(AudioSampleProvider::Destroy(first));
    EXPECT_FALSE(AudioSampleProvider::Lookup(first, reference));
    EXPECT_EQ(1, reference->GetRefCount());
    EXPECT_EQ(first, reference->GetId());
    EXPECT_EQ(48000u, reference->GetFreeSampleFrameCount());
    EXPECT_TRUE(AudioSampleProvider::Destroy(second));
}

TEST(AudioSampleProvider, QueueUnderrunFadesOutPadsAndFadesBackIn)
{
    ScopedProvider provider(1, 8000);
    provider->SetSilencePadding(true);
    const std::vector<float> ones = Constant(300, 1.0f);
    ASSERT_EQ(300u, provider->QueueSampleFrames(ones.data(), 300));

    uint32_t got = 0;
    std::vector<float> out = Consume(*provider.provider.Get(), 256, &got);
    EXPECT_EQ(256u, got);
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_EQ(0.0f, out[f]) << f; // silence before the fade in
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_FLOAT_EQ(Fade(f), out[64 + f]) << f;
    for (uint32_t f = 128; f < 256; ++f)
        ASSERT_EQ(1.0f, out[f]) << f;

    // The consumer catches up: 108 frames left, the last 64 fade out, the rest is zeros.
    out = Consume(*provider.provider.Get(), 256, &got);
    EXPECT_EQ(256u, got);
    for (uint32_t f = 0; f < 44; ++f)
        ASSERT_EQ(1.0f, out[f]) << f;
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_FLOAT_EQ(Fade(64 - f), out[44 + f]) << f;
    for (uint32_t f = 108; f < 256; ++f)
        ASSERT_EQ(0.0f, out[f]) << f;
    out = Consume(*provider.provider.Get(), 256, &got);
    EXPECT_EQ(256u, got);
    EXPECT_EQ(Constant(256, 0.0f), out);

    // Data returns: 64 frames of silence, then a 64-frame fade in.
    ASSERT_EQ(300u, provider->QueueSampleFrames(ones.data(), 300));
    out = Consume(*provider.provider.Get(), 256, &got);
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_EQ(0.0f, out[f]) << f;
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_FLOAT_EQ(Fade(f), out[64 + f]) << f;

    // Without padding (the change fades out again) a short read ends the output early and an
    // empty queue gives nothing.
    provider->SetSilencePadding(false);
    Consume(*provider.provider.Get(), 108, &got); // 64 silent frames, 44 read: 64 left
    EXPECT_EQ(108u, got);
    Consume(*provider.provider.Get(), 256, &got);
    EXPECT_EQ(64u, got);
    Consume(*provider.provider.Get(), 256, &got);
    EXPECT_EQ(0u, got);
    // Partial frames are never written.
    float partial[1] = {-9.0f};
    ScopedProvider stereo(2, 8000);
    EXPECT_EQ(0u, stereo->ConsumeSampleFrames(partial, 1));
}

TEST(AudioSampleProvider, QueueClearPlaysAtMost64PreClearFramesFadingOut)
{
    ScopedProvider provider(1, 8000);
    provider->SetSilencePadding(true);
    const std::vector<float> ones = Constant(1000, 1.0f);
    ASSERT_EQ(1000u, provider->QueueSampleFrames(ones.data(), 1000));
    Consume(*provider.provider.Get(), 256); // 64 silent, 192 read: 808 left
    provider->ClearQueue();
    const std::vector<float> halves = Constant(500, 0.5f);
    ASSERT_EQ(500u, provider->QueueSampleFrames(halves.data(), 500));

    const std::vector<float> out = Consume(*provider.provider.Get(), 256);
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_FLOAT_EQ(Fade(64 - f), out[f]) << f; // pre-clear frames fading out
    for (uint32_t f = 0; f < 64; ++f)
        ASSERT_FLOAT_EQ(0.5f * Fade(f), out[64 + f]) << f; // new frames fading in
    for (uint32_t f = 128; f < 256; ++f)
        ASSERT_EQ(0.5f, out[f]) << f;
    EXPECT_EQ(1000u + 192u, provider->GetReadIndex());

    // A skip: its first 64 frames fade out, the other 336 are discarded.
    provider->SkipSampleFrames(400);
    ASSERT_EQ(500u, provider->QueueSampleFrames(halves.data(), 500));
    Consume(*provider.provider.Get(), 64);
    EXPECT_EQ(1000u + 192u + 400u, provider->GetReadIndex());
}

TEST(AudioSampleProvider, SpeedOneAfterAnotherSpeedEmptiesTheHistory)
{
    ScopedProvider provider(2, 8000);
    const std::vector<float> ones = Constant(2 * 6000, 0.25f);
    ASSERT_EQ(6000u, provider->QueueSampleFrames(ones.data(), 6000));
    provider->SetSpeed(0.75f);
    Consume(*provider.provider.Get(), 512);
    Consume(*provider.provider.Get(), 512);
    EXPECT_GT(provider->GetHistory().GetTotal(), 0u);
    provider->SetSpeed(1.0f);
    Consume(*provider.provider.Get(), 512);
    EXPECT_EQ(0u, provider->GetHistory().GetTotal());
    // Hostile speeds are refused.
    for (float speed : {-1.0f, std::nanf(""), INFINITY})
    {
        provider->SetSpeed(speed);
        EXPECT_EQ(1.0f, provider->GetSpeed());
    }
}

TEST(AudioSampleProvider, SpeedZeroGivesSilenceAndConsumesNothing)
{
    ScopedProvider provider(2, 8000);
    provider->SetSilencePadding(true);
    const std::vector<float> ones = Constant(2 * 1000, 1.0f);
    ASSERT_EQ(1000u, provider->QueueSampleFrames(ones.data(), 1000));
    provider->SetSpeed(0.0f);
    uint32_t got = 0;
    EXPECT_EQ(Constant(2 * 256, 0.0f), Consume(*provider.provider.Get(), 256, &got));
    EXPECT_EQ(256u, got);
    EXPECT_EQ(0u, provider->GetReadIndex());
}

// Reads of 512 stereo frames of a sine at the speed, after a first read that fades in.
std::vector<float> PlayAtSpeed(float speed, std::vector<uint64_t>* consumed)
{
    ScopedProvider provider(2, 48000);
    std::vector<float> sine(2 * 40000);
    for (size_t f = 0; f < sine.size() / 2; ++f)
        sine[2 * f] = sine[2 * f + 1] = float(0.5 * std::sin(double(f) * 2.0 * M_PI * 440.0 / 48000.0));
    EXPECT_EQ(40000u, provider->QueueSampleFrames(sine.data(), 40000));
    provider->SetSpeed(speed);
    std::vector<float> all = Consume(*provider.provider.Get(), 512);
    for (int read = 0; read < 8; ++read)
    {
        const uint64_t before = provider->GetReadIndex();
        uint32_t got = 0;
        const std::vector<float> out = Consume(*provider.provider.Get(), 512, &got);
        EXPECT_EQ(512u, got);
        consumed->push_back(provider->GetReadIndex() - before);
        all.insert(all.end(), out.begin(), out.end());
    }
    return all;
}

TEST(AudioSampleProvider, SpeedChangesReturnWholeReadsAndRepeatExactly)
{
    for (float speed : {1.5f, 0.75f, 1.25f, 0.3f, 3.0f})
    {
        SCOPED_TRACE(speed);
        std::vector<uint64_t> consumed;
        const std::vector<float> first = PlayAtSpeed(speed, &consumed);
        for (uint64_t samples : consumed)
            EXPECT_EQ(2u * uint64_t(std::floor(speed * 512.0f)), samples);
        for (float sample : first)
            ASSERT_TRUE(std::isfinite(sample) && std::fabs(sample) <= 0.5f + 1e-6f) << sample;
        std::vector<uint64_t> again;
        EXPECT_EQ(first, PlayAtSpeed(speed, &again));
    }
}

// ---- The channel through the kit.

using audiotest::AudioFixture;

FMOD::Channel* KitChannel(const AudioSampleProviderChannel& channel)
{
    return channel.GetChannel().IsValid() ? channel.GetChannel().GetInstance()->GetFMODChannel() : nullptr;
}

TEST(AudioSampleProviderChannel, CreateSetsModeAndRateAndPlays)
{
    AudioFixture audio;
    audio.Start();
    ScopedProvider provider(2, 44100);
    struct ModeCase
    {
        int32_t mode;
        FMOD_MODE kitMode;
    };
    for (const ModeCase& c : {ModeCase{0, 0x4A}, ModeCase{1, 0x52}, ModeCase{7, 0x42}, ModeCase{-1, 0x42}})
    {
        SCOPED_TRACE(c.mode);
        kits::fmod::SetCallLog(true);
        AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(provider.id, c.mode);
        const std::vector<std::string> calls = kits::fmod::TakeCallLog();
        kits::fmod::SetCallLog(false);
        ASSERT_NE(nullptr, channel);
        EXPECT_NE(std::find(calls.begin(), calls.end(), "playDSP"), calls.end());
        FMOD::Channel* kit = KitChannel(*channel);
        ASSERT_NE(nullptr, kit);
        EXPECT_EQ(c.kitMode, AudioSampleProviderChannel::GetKitMode(c.mode));
        FMOD_MODE mode = 0; // the kit keeps the dimension and loop bits (2D unless 3D)
        EXPECT_EQ(FMOD_OK, kit->getMode(&mode));
        EXPECT_EQ(c.mode == 1 ? FMOD_3D : FMOD_2D, mode & (FMOD_2D | FMOD_3D));
        float frequency = 0.0f;
        EXPECT_EQ(FMOD_OK, kit->getFrequency(&frequency));
        EXPECT_EQ(44100.0f, frequency);
        bool paused = true;
        EXPECT_EQ(FMOD_OK, kit->getPaused(&paused));
        EXPECT_FALSE(paused);
        EXPECT_TRUE(provider->GetSilencePadding());
        channel->SetVolume(7.0f);
        float volume = 0.0f;
        EXPECT_EQ(FMOD_OK, kit->getVolume(&volume));
        EXPECT_EQ(1.0f, volume);
        channel->SetVolume(std::nanf(""));
        EXPECT_EQ(FMOD_OK, kit->getVolume(&volume));
        EXPECT_EQ(0.0f, volume);
        AudioSampleProviderChannel::Destroy(channel);
    }
    const size_t before = AudioSampleProviderChannel::GetChannelCount();
    EXPECT_EQ(nullptr, AudioSampleProviderChannel::Create(0, 0));
    EXPECT_EQ(nullptr, AudioSampleProviderChannel::Create(provider.id + 1000, 0));
    EXPECT_EQ(before, AudioSampleProviderChannel::GetChannelCount());
}

TEST(AudioSampleProviderChannel, ASinePlaysThroughTheKitUntilTheShutdownReleasesIt)
{
    audiotest::WavOutputAudio output;
    AudioFixture& audio = output.audio;
    ScopedProvider provider(2, 48000);
    std::vector<float> sine(2 * 24000);
    for (size_t f = 0; f < sine.size() / 2; ++f)
        sine[2 * f] = sine[2 * f + 1] = float(0.5 * std::sin(double(f) * 2.0 * M_PI * 440.0 / 48000.0));
    ASSERT_EQ(24000u, provider->QueueSampleFrames(sine.data(), 24000));
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(provider.id, 0);
    ASSERT_NE(nullptr, channel);
    audio.Mix(4);
    audio.Manager().CloseFMOD();
    EXPECT_FALSE(channel->GetChannel().IsValid());
    EXPECT_EQ(nullptr, channel->GetDSP());
    EXPECT_EQ(1u, AudioSampleProviderChannel::GetChannelCount());

    const kits::fmod::WavData mix = output.ReadMix();
    ASSERT_EQ(FMOD_OK, mix.result);
    ASSERT_EQ(4u * 1024u, mix.Frames());
    for (size_t f = 0; f < 64; ++f)
        ASSERT_EQ(0.0f, mix.samples[2 * f]) << f;
    for (size_t f = 64; f < 128; ++f)
        ASSERT_NEAR(sine[2 * (f - 64)] * Fade(uint32_t(f - 64)), mix.samples[2 * f], 1e-6) << f;
    for (size_t f = 128; f < 4096; ++f)
    {
        ASSERT_NEAR(sine[2 * (f - 64)], mix.samples[2 * f], 1e-6) << f;
        ASSERT_NEAR(sine[2 * (f - 64)], mix.samples[2 * f + 1], 1e-6) << f;
    }
    EXPECT_EQ(2u * (4096u - 64u), provider->GetReadIndex());

    // Restarted audio leaves the released channel silent; it is destroyed as usual.
    audio.Manager().ReloadFMOD();
    audio.Mix(2);
    EXPECT_EQ(2u * (4096u - 64u), provider->GetReadIndex());
    AudioSampleProviderChannel::Destroy(channel);
    EXPECT_EQ(0u, AudioSampleProviderChannel::GetChannelCount());
}

TEST(AudioSampleProviderChannel, AReadWithoutAProviderAnswers33)
{
    AudioFixture audio;
    audio.Start();
    FMOD_DSP_DESCRIPTION description = {};
    description.channels = 2;
    description.read = &AudioSampleProviderChannel::DSPReadCallback;
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(FMOD_OK, audio.System()->createDSP(&description, &dsp));
    FMOD_DSP_STATE state = {dsp, nullptr};
    std::vector<float> block(2 * 1024, 0.0f);
    EXPECT_EQ(FMOD_ERR_INTERNAL, AudioSampleProviderChannel::DSPReadCallback(&state, nullptr, block.data(), 1024, 2, 2));
    EXPECT_EQ(FMOD_ERR_INTERNAL, AudioSampleProviderChannel::DSPReadCallback(nullptr, nullptr, block.data(), 1024, 2, 2));
    EXPECT_EQ(std::vector<float>(2 * 1024, 0.0f), block);
    EXPECT_EQ(FMOD_OK, dsp->release());
}

TEST(AudioSampleProviderChannel, RealtimeProducerThreadAndTheMixerShareTheQueue)
{
    AudioFixture audio;
    ScopedEnvironment output("KESTU_FMOD_OUTPUT", "nosound");
    audio.Start();
    ScopedProvider provider(2, 48000);
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(provider.id, 0);
    ASSERT_NE(nullptr, channel);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        const std::vector<float> block(2 * 256, 0.25f);
        while (!stop.load())
        {
            provider->QueueSampleFrames(block.data(), 256);
            if (provider->GetFreeSampleFrameCount() < 4096)
                provider->ClearQueue();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (provider->GetReadIndex() < 2 * 4096 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    stop.store(true);
    producer.join();
    EXPECT_GE(provider->GetReadIndex(), 2u * 4096u);
    AudioSampleProviderChannel::Destroy(channel);
}
}
