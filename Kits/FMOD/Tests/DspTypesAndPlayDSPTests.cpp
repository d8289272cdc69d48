// The kit's built-in DSP types, and a generator unit played on a channel of its own.
#include <cmath>
#include <cstring>
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;

// A two-channel generator: frame n of its output is (n / 4096, -n / 4096); it fails the blocks
// the test asks it to.
struct Generator
{
    int frames = 0;
    int failFrom = -1; // the first block it fails with FMOD_ERR_INTERNAL
    int blocks = 0;
} g_Generator;

FMOD_RESULT Generate(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outchannels)
{
    const int block = g_Generator.blocks++;
    for (unsigned int f = 0; f < length; ++f)
    {
        const float value = float(g_Generator.frames++) / 4096.0f;
        out[f * unsigned(outchannels)] = value;
        out[f * unsigned(outchannels) + 1] = -value;
    }
    return g_Generator.failFrom >= 0 && block >= g_Generator.failFrom ? FMOD_ERR_INTERNAL : FMOD_OK;
}

// Plays a unit made by type on the master group over a stereo DC (or alternating) signal.
WavData ThroughType(FMOD_DSP_TYPE type, const std::vector<std::pair<int, float>>& parameters, Signal::Kind kind, int blocks)
{
    return Render(blocks, [&](Kit& kit) {
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createDSPByType(type, &dsp));
        for (const auto& parameter : parameters)
            ASSERT_EQ(FMOD_OK, dsp->setParameter(parameter.first, parameter.second));
        ASSERT_EQ(FMOD_OK, kit.Master()->addDSP(dsp, nullptr));
        std::vector<float> samples = SignalOf(kind == Signal::Kind::Click ? Signal::Kind::Constant : kind, 0.5, 2, 48000, 48000);
        if (kind == Signal::Kind::Click) // every other frame negative: the highest frequency there is
        {
            for (size_t i = 0; i < samples.size(); ++i)
                samples[i] = (i / 2) % 2 == 0 ? 0.5f : -0.5f;
        }
        kit.Play(kit.Sound(samples, 2, 48000));
    });
}
}

TEST(FmodKit, DspTypesAndPlayDSPTypes)
{
    // Every built-in type creates with its name and parameters; other numbers answer 80.
    struct Case
    {
        FMOD_DSP_TYPE type;
        const char* name;
        int parameters;
    };
    const Case cases[] = {
        {FMOD_DSP_TYPE_MIXER, "Mixer", 0},
        {FMOD_DSP_TYPE_LOWPASS, "Lowpass", 1},
        {FMOD_DSP_TYPE_HIGHPASS, "Highpass", 1},
        {FMOD_DSP_TYPE_ECHO, "Echo", 4},
        {FMOD_DSP_TYPE_SFXREVERB, "SFX Reverb", 6},
    };
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::DSP* dsp = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createDSPByType(c.type, &dsp));
        char name[32] = {};
        int count = -1;
        EXPECT_EQ(FMOD_OK, dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        EXPECT_EQ(FMOD_OK, dsp->getNumParameters(&count));
        EXPECT_STREQ(c.name, name);
        EXPECT_EQ(c.parameters, count);
        EXPECT_EQ(FMOD_ERR_PARAM_INDEX, dsp->setParameter(c.parameters, 1.0f));
        EXPECT_EQ(FMOD_ERR_PARAM_INDEX, dsp->setParameter(-1, 1.0f));
        if (c.parameters > 0)
        {
            float value = 0.0f;
            EXPECT_EQ(FMOD_OK, dsp->setParameter(0, 1e9f)); // clamped to the range
            EXPECT_EQ(FMOD_OK, dsp->getParameter(0, &value, nullptr, 0));
            EXPECT_LT(value, 1e9f);
        }
        EXPECT_EQ(FMOD_OK, dsp->release());
    }
    for (int unknown : {0, 6, 999, -1})
    {
        FMOD::DSP* dsp = reinterpret_cast<FMOD::DSP*>(1);
        EXPECT_EQ(FMOD_ERR_UNSUPPORTED, kit.system->createDSPByType(FMOD_DSP_TYPE(unknown), &dsp)) << unknown;
        EXPECT_EQ(nullptr, dsp);
    }
    EXPECT_EQ(0, kits::fmod::GetCounters().dsps);
}

TEST(FmodKit, DspTypesAndPlayDSPEffects)
{
    // Mixer and SFX Reverb pass the signal; the low-pass keeps the constant and damps the highest
    // frequency, the high-pass the reverse; the echo adds its input again after its delay.
    const WavData mixer = ThroughType(FMOD_DSP_TYPE_MIXER, {}, Signal::Kind::Constant, 1);
    const WavData reverb = ThroughType(FMOD_DSP_TYPE_SFXREVERB, {{FMOD_DSP_SFXREVERB_ROOM, -500.0f}}, Signal::Kind::Constant, 1);
    EXPECT_EQ(0.5f, mixer.samples[2 * 1000]);
    EXPECT_EQ(0.5f, reverb.samples[2 * 1000]);
    const WavData lowConstant = ThroughType(FMOD_DSP_TYPE_LOWPASS, {{FMOD_DSP_LOWPASS_CUTOFF, 1000.0f}}, Signal::Kind::Constant, 2);
    const WavData lowNyquist = ThroughType(FMOD_DSP_TYPE_LOWPASS, {{FMOD_DSP_LOWPASS_CUTOFF, 1000.0f}}, Signal::Kind::Click, 2);
    const WavData highConstant = ThroughType(FMOD_DSP_TYPE_HIGHPASS, {{FMOD_DSP_HIGHPASS_CUTOFF, 1000.0f}}, Signal::Kind::Constant, 2);
    const WavData highNyquist = ThroughType(FMOD_DSP_TYPE_HIGHPASS, {{FMOD_DSP_HIGHPASS_CUTOFF, 1000.0f}}, Signal::Kind::Click, 2);
    EXPECT_NEAR(0.5f, lowConstant.samples[2 * 2000], 1e-3);
    EXPECT_LT(std::fabs(lowNyquist.samples[2 * 2000]), 0.1f);
    EXPECT_NEAR(0.0f, highConstant.samples[2 * 2000], 1e-3);
    EXPECT_GT(std::fabs(highNyquist.samples[2 * 2000]), 0.4f);
    const WavData echo = ThroughType(FMOD_DSP_TYPE_ECHO, {{FMOD_DSP_ECHO_DELAY, 10.0f}, {FMOD_DSP_ECHO_FEEDBACK, 0.0f}, {FMOD_DSP_ECHO_WETMIX, 0.5f}}, Signal::Kind::Constant, 1);
    EXPECT_EQ(0.5f, echo.samples[2 * 479]);          // 10 ms is 480 frames
    EXPECT_EQ(0.5f + 0.25f, echo.samples[2 * 480]); // the echo joins
}

TEST(FmodKit, DspTypesAndPlayDSPGenerator)
{
    // A two-channel generator played paused on a free channel, as sample providers do: set to the
    // output rate it plays its frames one for one; a block it fails is silent.
    for (FMOD_MODE mode : {FMOD_MODE(0x4A), FMOD_MODE(0x52), FMOD_MODE(0x42)})
    {
        SCOPED_TRACE(mode);
        g_Generator = Generator();
        g_Generator.failFrom = 2;
        const WavData mix = Render(3, [&](Kit& kit) {
            FMOD_DSP_DESCRIPTION description{};
            snprintf(description.name, sizeof(description.name), "AudioSampleProviderChannel");
            description.channels = 2;
            description.read = Generate;
            FMOD::DSP* dsp = nullptr;
            ASSERT_EQ(FMOD_OK, kit.system->createDSP(&description, &dsp));
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(FMOD_OK, kit.system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel));
            ASSERT_EQ(FMOD_OK, channel->setMode(mode));
            ASSERT_EQ(FMOD_OK, channel->setFrequency(48000.0f));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        });
        ASSERT_EQ(3u * 1024u, mix.Frames());
        for (size_t f = 0; f < 2048; ++f)
        {
            ASSERT_EQ(float(f) / 4096.0f, mix.samples[2 * f]) << f;
            ASSERT_EQ(-float(f) / 4096.0f, mix.samples[2 * f + 1]) << f;
        }
        for (size_t f = 2048; f < 3072; ++f)
            ASSERT_EQ(0.0f, mix.samples[2 * f]) << f; // the failed block
    }
}
