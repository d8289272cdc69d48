// Real and virtual voices, and channels placed in 3D around listener 0.
#include <cmath>
#include <thread>
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;

struct RolloffQuestions
{
    int count = 0;
    float distance = 0.0f;
    std::thread::id thread;
} g_Rolloff;

float HalfRolloff(FMOD_CHANNEL*, float distance)
{
    ++g_Rolloff.count;
    g_Rolloff.distance = distance;
    g_Rolloff.thread = std::this_thread::get_id();
    return 0.5f;
}
}

TEST(FmodKit, VoicesAnd3DVirtualVoices)
{
    // 40 channels on 32 real voices: the least important 8 are virtual. Priority comes first (a
    // higher number loses, however loud), then audibility.
    Kit kit(FMOD_OUTPUTTYPE_WAVWRITER_NRT, 64, [](FMOD::System* system) { EXPECT_EQ(FMOD_OK, system->setSoftwareChannels(32)); });
    FMOD::Sound* dc = kit.Sound(SignalOf(Signal::Kind::Constant, 0.01, 2, 48000, 4800), 2, 48000, FMOD_LOOP_NORMAL);
    g_VirtualReports.clear();
    std::vector<FMOD::Channel*> channels;
    float realSum = 0.0f;
    for (int i = 0; i < 40; ++i)
    {
        FMOD::Channel* channel = kit.Play(dc, true);
        const bool unimportant = i % 8 == 3; // 5 channels
        const bool quiet = i == 10 || i == 20 || i == 30;
        const float volume = unimportant ? 1.0f : quiet ? 0.1f + 0.1f * float(i / 10) : 0.5f;
        EXPECT_EQ(FMOD_OK, channel->setPriority(unimportant ? 200 : 128));
        EXPECT_EQ(FMOD_OK, channel->setVolume(volume));
        EXPECT_EQ(FMOD_OK, channel->setCallback(RecordVirtual));
        EXPECT_EQ(FMOD_OK, channel->setPaused(false));
        if (!unimportant && !quiet)
            realSum += 0.01f * volume;
        channels.push_back(channel);
    }
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 2));
    for (int i = 0; i < 40; ++i)
    {
        bool isVirtual = false;
        EXPECT_EQ(FMOD_OK, channels[size_t(i)]->isVirtual(&isVirtual));
        EXPECT_EQ(i % 8 == 3 || i == 10 || i == 20 || i == 30, isVirtual) << i;
        EXPECT_EQ(2048u, Position(channels[size_t(i)])); // virtual voices advance too
    }
    EXPECT_TRUE(g_VirtualReports.empty()); // reported by the update only
    ASSERT_EQ(FMOD_OK, kit.system->update());
    ASSERT_EQ(8u, g_VirtualReports.size());
    for (const auto& report : g_VirtualReports)
        EXPECT_TRUE(report.second);
    const WavData mix = kit.Mix();
    EXPECT_NEAR(realSum, mix.samples[0], 1e-5); // the virtual voices add nothing
    EXPECT_NEAR(realSum, mix.samples[2 * 2047 + 1], 1e-5);
}

TEST(FmodKit, VoicesAnd3DPanning)
{
    // Listener 0 at the origin facing +z, up +y; a mono channel at +x is heard on the right only
    // at full 3D pan level, and by its 2D pan at level 0. A spread narrows the 3D pan towards the
    // centre (all the way at 360 degrees).
    struct Case
    {
        const char* what;
        float level;
        float pan;
        FMOD_VECTOR where;
        float left, right;
        float spread = 0.0f;
    };
    const float centre = float(std::cos(M_PI / 4.0));
    const float halfLeft = float(std::sin(M_PI / 8.0)), halfRight = float(std::cos(M_PI / 8.0)); // pan 0.5
    const Case cases[] = {
        {"at +x, 3D", 1.0f, 0.0f, {1, 0, 0}, 0.0f, 1.0f},
        {"at -x, 3D", 1.0f, 0.0f, {-1, 0, 0}, 1.0f, 0.0f},
        {"ahead, 3D", 1.0f, 0.0f, {0, 0, 1}, centre, centre},
        {"at +x, 2D pan left", 0.0f, -1.0f, {1, 0, 0}, 1.0f, 0.0f},
        {"at +x, halfway", 0.5f, -1.0f, {1, 0, 0}, centre, centre},
        {"at +x, spread 180", 1.0f, 0.0f, {1, 0, 0}, halfLeft, halfRight, 180.0f},
        {"at +x, spread 360", 1.0f, 0.0f, {1, 0, 0}, centre, centre, 360.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const WavData mix = Render(1, [&](Kit& kit) {
            const FMOD_VECTOR origin{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
            ASSERT_EQ(FMOD_OK, kit.system->set3DListenerAttributes(0, &origin, &origin, &forward, &up));
            FMOD::Sound* sound = kit.Sound(SignalOf(Signal::Kind::Constant, 1.0, 1, 48000, 4800), 1, 48000, FMOD_3D);
            FMOD::Channel* channel = kit.Play(sound, true);
            ASSERT_EQ(FMOD_OK, channel->set3DAttributes(&c.where, nullptr));
            ASSERT_EQ(FMOD_OK, channel->set3DPanLevel(c.level));
            ASSERT_EQ(FMOD_OK, channel->setPan(c.pan));
            ASSERT_EQ(FMOD_OK, channel->set3DSpread(c.spread));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        });
        EXPECT_NEAR(c.left, mix.samples[0], 1e-6);
        EXPECT_NEAR(c.right, mix.samples[1], 1e-6);
    }
}

TEST(FmodKit, VoicesAnd3DDistances)
{
    Kit kit;
    FMOD::Sound* sound = kit.Sound(SignalOf(Signal::Kind::Constant, 1.0, 1, 48000, 48000), 1, 48000, FMOD_3D);
    FMOD::Channel* channel = kit.Play(sound, true);
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, channel->set3DMinMaxDistance(5.0f, 1.0f));
    const FMOD_VECTOR nan{std::nanf(""), 0, 0};
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, channel->set3DAttributes(&nan, nullptr));
    const FMOD_VECTOR right{3, 0, 0};
    ASSERT_EQ(FMOD_OK, channel->set3DAttributes(&right, nullptr));
    ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    // Without a rolloff callback the kit attenuates by inverse distance: min 1 at 3 units is 1/3.
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
    // With one, System::update asks it for every 3D channel, on the updating thread.
    g_Rolloff = RolloffQuestions();
    ASSERT_EQ(FMOD_OK, kit.system->set3DRolloffCallback(HalfRolloff));
    ASSERT_EQ(FMOD_OK, kit.system->update());
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
    EXPECT_EQ(1, g_Rolloff.count);
    EXPECT_FLOAT_EQ(3.0f, g_Rolloff.distance);
    EXPECT_EQ(std::this_thread::get_id(), g_Rolloff.thread);
    const WavData mix = kit.Mix();
    EXPECT_NEAR(1.0f / 3.0f, mix.samples[1], 1e-6);
    EXPECT_NEAR(0.0f, mix.samples[0], 1e-6);
    EXPECT_NEAR(0.5f, mix.samples[2 * 1024 + 1], 1e-6);
}
