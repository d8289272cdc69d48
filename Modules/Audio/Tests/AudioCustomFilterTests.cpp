// The script filter's kit side without the managed runtime: its unit, the detached record, and
// tearing a filter down while the real-time mixer thread reads it (run under the thread
// sanitizer). The script side runs against real C# in the audio scripting suites.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"

using namespace audiotest;

namespace
{
FMOD_RESULT Read(FMOD::DSP* dsp, float* out)
{
    FMOD_DSP_STATE state = {};
    state.instance = dsp;
    float in[2 * 4] = {1, 1, 1, 1, 1, 1, 1, 1};
    return AudioCustomFilter::ReadCallback(&state, in, out, 4, 2, 2);
}
}

// A new filter's unit starts bypassed; without an owner a read leaves the block as the kit gave
// it; cleanup gives the unit back and a second cleanup does nothing.
TEST(AudioCustomFilter, UnitStartsBypassedAndCleanupGivesItBack)
{
    AudioFixture audio;
    audio.Start();
    const int64_t before = kits::fmod::GetCounters().dsps;
    AudioCustomFilter filter(nullptr);
    FMOD::DSP* dsp = filter.GetDSP();
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(before + 1, kits::fmod::GetCounters().dsps);
    bool bypass = false;
    ASSERT_EQ(FMOD_OK, dsp->getBypass(&bypass));
    EXPECT_TRUE(bypass);
    float out[2 * 4] = {};
    EXPECT_EQ(FMOD_OK, Read(dsp, out));
    for (float sample : out)
        EXPECT_EQ(0.0f, sample);
    filter.Cleanup();
    EXPECT_EQ(nullptr, filter.GetDSP());
    EXPECT_EQ(before, kits::fmod::GetCounters().dsps);
    filter.Cleanup();
    EXPECT_NE(nullptr, filter.GetOrCreateDSP()) << "made again on demand";
}

// Nothing while audio is disabled.
TEST(AudioCustomFilter, NoUnitWhileAudioIsDisabled)
{
    AudioFixture audio;
    audio.Manager().SetDisableAudio(true);
    audio.Manager().PostLoad(0);
    AudioCustomFilter filter(nullptr);
    EXPECT_EQ(nullptr, filter.GetOrCreateDSP());
}

// The real-time mixer reads the filter's unit on its own thread while the main thread tears the
// filter down: the record's mutex orders the two.
TEST(AudioCustomFilter, CleanupWhileTheMixerThreadReads)
{
    AudioFixture audio;
    ScopedEnvironment realTime{"KESTU_FMOD_OUTPUT", "nosound"};
    audio.Start();
    for (int round = 0; round < 5; ++round)
    {
        AudioCustomFilter filter(nullptr);
        FMOD::DSP* dsp = filter.GetDSP();
        ASSERT_NE(nullptr, dsp);
        ASSERT_EQ(FMOD_OK, dsp->setBypass(false));
        ASSERT_EQ(FMOD_OK, audio.Manager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, nullptr));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        filter.Cleanup();
        EXPECT_EQ(nullptr, filter.GetDSP());
    }
}
