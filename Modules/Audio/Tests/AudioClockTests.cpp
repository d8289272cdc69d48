// The audio clock on the non-real-time kit: pauses, re-creation at another rate, the effect
// clock's flags and scheduled starts.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

namespace
{
using audiotest::AudioFixture;
using audiotest::GetScriptCalls;

constexpr double kRate = 48000.0;
constexpr uint64_t kBlock = 1024;

double Seconds(uint64_t samples, double rate = kRate)
{
    return double(samples) / rate;
}

// A sound of one second of silence, and a channel of it made paused, as a source's Play makes it.
struct PausedChannel
{
    FMOD::Sound* sound = nullptr;
    FMOD::Channel* channel = nullptr;

    explicit PausedChannel(FMOD::System* system)
    {
        const std::vector<float> silence(48000);
        const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, silence.data(), silence.size());
        FMOD_CREATESOUNDEXINFO info = {};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY, &info, &sound));
        EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, true, &channel));
    }
};

uint64_t StartDelay(FMOD::Channel* channel)
{
    unsigned int hi = 0, lo = 0;
    EXPECT_EQ(FMOD_OK, channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    return (uint64_t(hi) << 32) | lo;
}

bool Paused(FMOD::Channel* channel)
{
    bool paused = false;
    EXPECT_EQ(FMOD_OK, channel->getPaused(&paused));
    return paused;
}

// The game's time base: on every configuration change it shifts its offset by
// elapsed / old rate x new rate - elapsed, so that its clock continues across a rate change.
struct GameClock
{
    AudioManager* manager = nullptr;
    int32_t rate = 0;
    double offset = 0.0;
    double lastConfigurationTime = 0.0;

    double Now() const { return manager->GetDSPTime() + offset; }
    void OnConfigurationChanged()
    {
        const int32_t oldRate = rate;
        rate = manager->GetOutputSampleRate();
        const double elapsed = manager->GetDSPTime() - lastConfigurationTime;
        lastConfigurationTime = manager->GetDSPTime();
        offset += elapsed / double(oldRate) * double(rate) - elapsed;
    }
} s_GameClock;
}

TEST(AudioClock, ListenerAndPlayerPausesFreezeTheScriptClock)
{
    struct Case
    {
        const char* what;
        void (*pause)(AudioManager&, bool);
    };
    const Case cases[] = {
        {"listener pause", [](AudioManager& m, bool paused) { m.SetPause(paused); }},
        {"player pause", [](AudioManager& m, bool paused) { m.SetPlayerPaused(paused); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioFixture audio;
        EXPECT_EQ(0.0, audio.Manager().GetDSPTime()) << "no system";
        audio.Start();
        audio.Mix(2);
        EXPECT_EQ(Seconds(2 * kBlock), audio.Manager().GetDSPTime());
        c.pause(audio.Manager(), true);
        EXPECT_EQ(2 * kBlock, audio.Manager().GetPauseStartClock());
        audio.Mix(3);
        EXPECT_EQ(Seconds(2 * kBlock), audio.Manager().GetDSPTime());
        c.pause(audio.Manager(), true); // unchanged: nothing moves
        EXPECT_EQ(2 * kBlock, audio.Manager().GetPauseStartClock());
        c.pause(audio.Manager(), false);
        EXPECT_EQ(3 * kBlock, audio.Manager().GetPausedSampleTotal());
        EXPECT_EQ(0u, audio.Manager().GetPauseStartClock());
        EXPECT_EQ(Seconds(2 * kBlock), audio.Manager().GetDSPTime()) << "continues from the frozen value";
        audio.Mix(1);
        EXPECT_EQ(Seconds(3 * kBlock), audio.Manager().GetDSPTime());
    }
}

TEST(AudioClock, OverlappingPausesCountAsOneSpan)
{
    AudioFixture audio;
    audio.Start();
    AudioManager& manager = audio.Manager();
    audio.Mix(1);
    manager.SetPause(true);
    audio.Mix(1);
    manager.SetPlayerPaused(true);
    audio.Mix(1);
    manager.SetPause(false);
    EXPECT_EQ(0u, manager.GetPausedSampleTotal()) << "the player pause holds the span open";
    EXPECT_EQ(Seconds(kBlock), manager.GetDSPTime());
    audio.Mix(1);
    manager.SetPlayerPaused(false);
    EXPECT_EQ(3 * kBlock, manager.GetPausedSampleTotal());
    EXPECT_EQ(Seconds(kBlock), manager.GetDSPTime());
}

TEST(AudioClock, ARateChangeKeepsTheSampleCountAndTheGameClockContinues)
{
    AudioFixture audio;
    audio.Start();
    AudioManager& manager = audio.Manager();
    s_GameClock = GameClock();
    s_GameClock.manager = &manager;
    s_GameClock.rate = manager.GetOutputSampleRate();
    GetScriptCalls().handler = [] { s_GameClock.OnConfigurationChanged(); };
    audio.Mix(10);
    manager.SetPause(true);
    audio.Mix(2);
    manager.SetPause(false);
    audio.Mix(3);
    const uint64_t clock = manager.GetDSPClock();
    const uint64_t paused = manager.GetPausedSampleTotal();
    ASSERT_EQ(2 * kBlock, paused);
    const double before = s_GameClock.Now();
    EXPECT_EQ(Seconds(13 * kBlock), before);

    AudioConfiguration configuration = manager.GetConfiguration();
    configuration.sampleRate = 44100;
    ASSERT_TRUE(manager.ResetConfiguration(configuration));
    GetScriptCalls().handler = nullptr;
    ASSERT_EQ(44100, manager.GetOutputSampleRate());
    // The kit's sample count continues; the re-creation itself mixes a little (its updates run
    // the non-real-time output on), at the new rate.
    const uint64_t after = manager.GetDSPClock();
    ASSERT_GE(after, clock);
    EXPECT_LE(after - clock, 2 * kBlock);
    EXPECT_EQ(Seconds(after - paused, 44100.0), manager.GetDSPTime());
    // The game's compensation makes its clock continuous: only what was mixed since was added.
    EXPECT_NEAR(before + Seconds(after - clock, 44100.0), s_GameClock.Now(), 1e-9);
    EXPECT_LT(s_GameClock.Now() - before, Seconds(2 * kBlock, 44100.0));

    // Were the count to restart at 0 with the system, the paused total would wrap the clock.
    FMOD::System* restarted = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&restarted));
    unsigned int hi = 1, lo = 1;
    ASSERT_EQ(FMOD_OK, restarted->getDSPClock(&hi, &lo));
    const uint64_t restartedClock = (uint64_t(hi) << 32) | lo;
    EXPECT_EQ(0u, restartedClock);
    EXPECT_GT(double(restartedClock - paused) / 44100.0, 1e13);
    restarted->release();
}

TEST(AudioClock, TheEffectClockFollowsThePlayerPause)
{
    AudioFixture audio;
    audio.Start();
    AudioManager& manager = audio.Manager();
    const AudioEffectHostClock& host = GetAudioEffectHostClock();
    struct Step
    {
        bool playerPaused;
        bool listenerPaused;
        uint32_t flags;
    };
    const Step steps[] = {
        {false, false, kAudioEffectHostRunsUpdates},
        {true, false, kAudioEffectHostRunsUpdates | kAudioEffectHostPlayerPaused},
        {true, true, kAudioEffectHostRunsUpdates | kAudioEffectHostPlayerPaused},
        {false, true, kAudioEffectHostRunsUpdates}, // the listener pause does not count
        {false, false, kAudioEffectHostRunsUpdates},
    };
    for (const Step& step : steps)
    {
        manager.SetPlayerPaused(step.playerPaused);
        manager.SetPause(step.listenerPaused);
        manager.Update();
        EXPECT_EQ(step.flags, host.flags.load()) << step.playerPaused << step.listenerPaused;
        EXPECT_EQ(48000u, host.sampleRate.load());
    }
}

TEST(AudioClock, ScheduledStartsBecomeStartDelays)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* what;
        double time;
        bool hasDelay;
        // The expected delay from the update's clock and the paused total.
        uint64_t (*expected)(uint64_t now, uint64_t paused);
    };
    const Case cases[] = {
        {"at a script time", 1.0, true, [](uint64_t, uint64_t paused) { return 48000 + paused; }},
        {"at a script time already past", 0.01, true, [](uint64_t, uint64_t paused) { return 480 + paused; }},
        {"after a delay", -0.5, true, [](uint64_t now, uint64_t) { return now + 24000; }},
        {"at once", 0.0, false, [](uint64_t, uint64_t) { return uint64_t(0); }},
        {"NaN", std::nan(""), true, [](uint64_t now, uint64_t) { return now; }},
        {"far away", 1e300, true, [](uint64_t, uint64_t) { return UINT64_MAX; }},
        {"an endless delay", -inf, true, [](uint64_t, uint64_t) { return UINT64_MAX; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioFixture audio;
        audio.Start();
        AudioManager& manager = audio.Manager();
        audio.Mix(2);
        manager.SetPause(true);
        audio.Mix(1);
        manager.SetPause(false);
        PausedChannel played(audio.System());
        audiotest::ProducedObject<AudioSource> sourceObject, otherObject;
        AudioSource &source = *sourceObject, &other = *otherObject;
        source.SetMainChannel(audiotest::WrapChannel(played.channel));
        source.SetPausedByScript(false); // as Play leaves it
        manager.AddSource(source);
        manager.AddSource(other);
        manager.ScheduleSource(source, c.time);
        const uint64_t now = manager.GetDSPClock();
        manager.Update();
        EXPECT_EQ(c.hasDelay, source.HasStartDelay());
        EXPECT_EQ(c.expected(now, manager.GetPausedSampleTotal()), StartDelay(played.channel));
        EXPECT_FALSE(Paused(played.channel));
        EXPECT_FALSE(source.GetScheduledNode().IsInList());
        // Moved to the end of the source list.
        EXPECT_EQ(&other.GetSourceNode(), manager.GetSources().First());
        manager.RemoveSource(source);
        manager.RemoveSource(other);
    }
}

TEST(AudioClock, ScheduledSourcesWithoutAChannelAreDropped)
{
    AudioFixture audio;
    audio.Start();
    AudioManager& manager = audio.Manager();
    audiotest::ProducedObject<AudioSource> silentObject;
    AudioSource& silent = *silentObject;
    manager.ScheduleSource(silent, 1.0);
    manager.ScheduleSource(silent, 2.0); // queued once, with the later time
    EXPECT_EQ(2.0, silent.GetScheduledTime());
    manager.Update();
    EXPECT_FALSE(silent.GetScheduledNode().IsInList());
    EXPECT_FALSE(silent.GetSourceNode().IsInList());
    EXPECT_FALSE(silent.HasStartDelay());

    // A channel the kit has ended counts as none.
    PausedChannel played(audio.System());
    silent.SetMainChannel(audiotest::WrapChannel(played.channel));
    ASSERT_EQ(FMOD_OK, played.channel->stop());
    manager.ScheduleSource(silent, 1.0);
    manager.Update();
    EXPECT_FALSE(silent.HasStartDelay());
}

TEST(AudioClock, APauseMovesScheduledStartsOnToTheSameScriptTime)
{
    AudioFixture audio;
    audio.Start();
    AudioManager& manager = audio.Manager();
    PausedChannel played(audio.System()), ignoring(audio.System());
    audiotest::ProducedObject<AudioSource> sourceObject, ignoresPauseObject;
    AudioSource &source = *sourceObject, &ignoresPause = *ignoresPauseObject;
    ignoresPause.SetIgnoreListenerPause(true);
    source.SetMainChannel(audiotest::WrapChannel(played.channel));
    ignoresPause.SetMainChannel(audiotest::WrapChannel(ignoring.channel));
    // As Play leaves them; a source starts paused by its own flag.
    source.SetPausedByScript(false);
    ignoresPause.SetPausedByScript(false);
    manager.AddSource(source);
    manager.AddSource(ignoresPause);
    manager.ScheduleSource(source, 1.0);
    manager.ScheduleSource(ignoresPause, 0.0);
    manager.Update();
    ASSERT_EQ(48000u, StartDelay(played.channel));

    manager.SetPause(true);
    EXPECT_TRUE(Paused(played.channel));
    EXPECT_FALSE(Paused(ignoring.channel)) << "it ignores the listener pause";
    const double frozen = manager.GetDSPTime();
    audio.Mix(5);
    EXPECT_EQ(frozen, manager.GetDSPTime());
    manager.SetPause(false);
    EXPECT_FALSE(Paused(played.channel));
    // The start keeps its script time: one second plus every paused sample.
    EXPECT_EQ(48000u + manager.GetPausedSampleTotal(), StartDelay(played.channel));
    EXPECT_EQ(0u, source.GetPauseStartClock());

    // The player pause pauses every source, those ignoring the listener pause too.
    manager.SetPlayerPaused(true);
    EXPECT_TRUE(Paused(ignoring.channel));
    source.SetPausedByScript(true);
    manager.SetPlayerPaused(false);
    EXPECT_TRUE(Paused(played.channel)) << "its own script paused it";
    EXPECT_FALSE(Paused(ignoring.channel));
    manager.RemoveSource(source);
    manager.RemoveSource(ignoresPause);
}

TEST(AudioClock, WithoutASystemEverythingAnswersZero)
{
    AudioFixture audio;
    AudioManager& manager = audio.Manager();
    manager.SetPause(true);
    manager.SetPlayerPaused(true);
    EXPECT_EQ(0u, manager.GetPauseStartClock());
    EXPECT_EQ(0u, manager.GetDSPClock());
    EXPECT_EQ(0.0, manager.GetDSPTime());
    EXPECT_EQ(0, manager.GetOutputSampleRate());
    EXPECT_EQ(0, manager.GetDSPBufferSize());
    manager.Update();
    EXPECT_EQ(0, GetScriptCalls().managerUpdates);
}
