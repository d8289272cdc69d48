#include <gtest/gtest.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Kits/FMOD/tools/WavSignal.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"
#include "kits/fmod/fmod.h"
#include "kits/fmod/fmod_kit_test.h"
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;
using kits::fmod::WavData;
using kits::fmod::tools::Signal;

// End reports: how many, of which type, on which thread.
struct Ends
{
    int count = 0;
    int otherTypes = 0;
    std::thread::id thread;
} g_Ends;

FMOD_RESULT RecordEnd(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type != FMOD_CHANNEL_CALLBACKTYPE_END)
    {
        ++g_Ends.otherTypes;
        return FMOD_OK;
    }
    ++g_Ends.count;
    g_Ends.thread = std::this_thread::get_id();
    void* user = nullptr;
    EXPECT_EQ(FMOD_OK, channel->getUserData(&user)); // the handle is valid during the report
    return FMOD_OK;
}
}

TEST(FmodKit, ScheduledStart)
{
    const std::string click = TempPath("click.wav");
    const std::vector<float> samples = SignalOf(Signal::Kind::Click, 0, 1, 48000, 1);
    ASSERT_EQ(FMOD_OK, kits::fmod::WriteWav(click.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, samples.data(), 1));
    struct Case
    {
        uint64_t skippedBlocks;
        uint64_t start;
        uint64_t lands; // the DSP clock of the only sounding frame
    };
    const Case cases[] = {
        {0, 1023, 1023},
        {0, 1024, 1024},
        {0, 4096, 4096},
        {0, 5000, 5000},
        {8, 100, 8192}, // a start in the past takes the next block's first frame
        {(kTwo32 - 2048) / 1024, kTwo32 + 5, kTwo32 + 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.start);
        std::vector<uint8_t> files[2];
        for (std::vector<uint8_t>& file : files)
        {
            Kit kit;
            ASSERT_EQ(FMOD_OK, kits::fmod::SkipBlocks(kit.system, c.skippedBlocks));
            FMOD::Sound* sound = nullptr;
            ASSERT_EQ(FMOD_OK, kit.system->createSound(click.c_str(), FMOD_LOOP_OFF, nullptr, &sound));
            FMOD::Channel* channel = kit.Play(sound, true);
            ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, unsigned(c.start >> 32), unsigned(c.start)));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
            ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 12));
            const WavData wav = kit.Mix();
            ASSERT_EQ(FMOD_OK, wav.result);
            EXPECT_TRUE(wav.hasClock);
            EXPECT_EQ(c.skippedBlocks * 1024, wav.firstClock); // skipped blocks are not written
            EXPECT_EQ(12u * 1024, wav.Frames());
            EXPECT_EQ(std::vector<size_t>{size_t(c.lands - wav.firstClock)}, NonZeroFrames(wav));
            file = FileBytes(kit.wav);
        }
        EXPECT_FALSE(files[0].empty());
        EXPECT_EQ(files[0], files[1]); // the same render gives the same bytes
    }
    unlink(click.c_str());
}

TEST(FmodKit, EndAndStop)
{
    g_Ends = Ends();
    Kit kit;
    FMOD::Sound* dc = kit.Sound(SignalOf(Signal::Kind::Constant, 0.5, 2, 48000, 48000), 2, 48000);
    FMOD::Channel* ending = kit.Play(dc, true);
    ASSERT_EQ(FMOD_OK, ending->setCallback(RecordEnd));
    ASSERT_EQ(FMOD_OK, ending->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 30000));
    ASSERT_EQ(FMOD_OK, ending->setPaused(false));
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 32));
    bool playing = true;
    ASSERT_EQ(FMOD_OK, ending->isPlaying(&playing));
    EXPECT_FALSE(playing);
    EXPECT_EQ(0, g_Ends.count); // reported by the next update, not by the mixer
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ(1, g_Ends.count);
    EXPECT_EQ(std::this_thread::get_id(), g_Ends.thread);
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ(1, g_Ends.count);

    // Once the end is reported the handle is dead to every call.
    const std::vector<std::function<FMOD_RESULT(FMOD::Channel*)>> calls = {
        [](FMOD::Channel* c) { return c->setVolume(1.0f); },
        [](FMOD::Channel* c) { bool b; return c->isPlaying(&b); },
        [](FMOD::Channel* c) { unsigned p; return c->getPosition(&p, FMOD_TIMEUNIT_PCM); },
        [](FMOD::Channel* c) { return c->setPaused(false); },
        [](FMOD::Channel* c) { return c->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1); },
        [](FMOD::Channel* c) { void* u; return c->getUserData(&u); },
        [](FMOD::Channel* c) { return c->stop(); },
    };
    for (const auto& call : calls)
        EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, call(ending));

    // stop reports the end inside the call, on the caller's thread.
    FMOD::Channel* stopped = kit.Play(dc);
    ASSERT_EQ(FMOD_OK, stopped->setCallback(RecordEnd));
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
    ASSERT_EQ(FMOD_OK, stopped->stop());
    EXPECT_EQ(2, g_Ends.count);
    EXPECT_EQ(std::this_thread::get_id(), g_Ends.thread);
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, stopped->stop());
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ(2, g_Ends.count);
    EXPECT_EQ(0, g_Ends.otherTypes);

    const WavData wav = kit.Mix();
    ASSERT_EQ(FMOD_OK, wav.result);
    ASSERT_GE(wav.Frames(), 30001u);
    EXPECT_EQ(0.5f, wav.samples[29999 * 2]);
    EXPECT_EQ(0.5f, wav.samples[29999 * 2 + 1]);
    const std::vector<size_t> sounding = NonZeroFrames(wav);
    EXPECT_EQ(30000u + 1024u, sounding.size()); // the END delay's 30000 frames, then the stopped channel's block
    EXPECT_EQ(29999u, sounding[29999]);
    EXPECT_EQ(32u * 1024u, sounding[30000]);
}

TEST(FmodKit, ClockAndPause)
{
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        uint64_t mixed = 0;
        for (int blocks : {0, 1, 5, 37})
        {
            ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, blocks));
            mixed += uint64_t(blocks);
            EXPECT_EQ(mixed * 1024, kit.Clock());
        }
    }
    {
        // Reads racing the mixer across 2^32 see only values the clock really had.
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        const uint64_t skipped = kTwo32 - 4096;
        ASSERT_EQ(FMOD_OK, kits::fmod::SkipBlocks(kit.system, skipped / 1024));
        std::thread mixer([&] { kits::fmod::MixBlocks(kit.system, 64); });
        int torn = 0;
        for (int i = 0; i < 100000; ++i)
        {
            const uint64_t clock = kit.Clock();
            torn += clock < skipped || clock > skipped + 64 * 1024 || (clock - skipped) % 1024 != 0;
        }
        mixer.join();
        EXPECT_EQ(0, torn);
        EXPECT_EQ(skipped + 64 * 1024, kit.Clock());
    }
    {
        // A PAUSE delay silences from its frame and keeps the position; unpausing continues there.
        const size_t frames = 96000;
        const std::vector<float> ramp = SignalOf(Signal::Kind::Ramp, 0, 2, 48000, frames);
        Kit kit;
        FMOD::Channel* channel = kit.Play(kit.Sound(ramp, 2, 48000));
        ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_PAUSE, 0, 7000));
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 10));
        bool paused = false;
        ASSERT_EQ(FMOD_OK, channel->getPaused(&paused));
        EXPECT_TRUE(paused);
        EXPECT_EQ(7000u, Position(channel));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 2));
        EXPECT_EQ(7000u + 2048u, Position(channel));
        const WavData wav = kit.Mix();
        ASSERT_EQ(12u * 1024u, wav.Frames());
        EXPECT_EQ(ramp[6999 * 2], wav.samples[6999 * 2]);
        const std::vector<size_t> sounding = NonZeroFrames(wav);
        ASSERT_EQ(7000u + 2048u, sounding.size());
        EXPECT_EQ(10u * 1024u, sounding[7000]); // silent from frame 7000 until the unpause
        EXPECT_EQ(ramp[7000 * 2], wav.samples[10 * 1024 * 2]);
        EXPECT_EQ(ramp[7001 * 2 + 1], wav.samples[(10 * 1024 + 1) * 2 + 1]);
    }
    {
        // close and init keep the clock; only System_Create starts it at 0.
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 3));
        ASSERT_EQ(FMOD_OK, kit.system->close());
        ASSERT_EQ(FMOD_OK, kit.system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
        ASSERT_EQ(FMOD_OK, kit.system->init(16, FMOD_INIT_NORMAL, nullptr));
        EXPECT_EQ(3u * 1024u, kit.Clock());
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
        EXPECT_EQ(4u * 1024u, kit.Clock());
        Kit fresh(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        EXPECT_EQ(0u, fresh.Clock());
    }
    {
        // update mixes whole blocks up to the time source: by default 1/60 s per update, or the
        // simulator's virtual clock.
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        ASSERT_EQ(FMOD_OK, kit.system->update()); // 800 frames: no whole block yet
        EXPECT_EQ(0u, kit.Clock());
        ASSERT_EQ(FMOD_OK, kit.system->update()); // 1600
        EXPECT_EQ(1024u, kit.Clock());
        kits::sim::SetVirtualTime(true);
        ASSERT_EQ(FMOD_OK, kits::fmod::SetTimeSource(kit.system, [](void*) { return kits::sim::Uptime(); }, nullptr));
        kits::sim::AdvanceTime(0.5); // 24000 frames
        ASSERT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(1024u + 23u * 1024u, kit.Clock());
        ASSERT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(1024u + 23u * 1024u, kit.Clock()); // virtual time stood still
        kits::sim::Reset();
    }
}

namespace
{
struct Calls
{
    std::atomic<int> count{0};
    std::atomic<bool> inside{false};
    std::atomic<int> badShape{0};
    int sleepMs = 0;
    enum
    {
        Copy,
        Silence
    } action = Copy;
};

FMOD_RESULT CountingRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    void* user = nullptr;
    state->instance->getUserData(&user);
    Calls& calls = *static_cast<Calls*>(user);
    calls.inside = true;
    calls.count++;
    if (length != 1024 || inchannels != 2 || outchannels != 2)
        calls.badShape++;
    if (calls.sleepMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(calls.sleepMs));
    if (calls.action == Calls::Copy)
        memcpy(out, in, sizeof(float) * length * unsigned(inchannels));
    calls.inside = false;
    return FMOD_OK;
}

FMOD::DSP* CountingUnit(FMOD::System* system, Calls& calls, const char* name = "Counting")
{
    FMOD_DSP_DESCRIPTION desc{};
    snprintf(desc.name, sizeof(desc.name), "%s", name);
    desc.read = CountingRead;
    desc.userdata = &calls;
    FMOD::DSP* dsp = nullptr;
    EXPECT_EQ(FMOD_OK, system->createDSP(&desc, &dsp));
    return dsp;
}

FMOD::ChannelGroup* Group(Kit& kit, const char* name)
{
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(FMOD_OK, kit.system->createChannelGroup(name, &group));
    return group;
}

// A 44.1 kHz stereo sine, so the mix has resampled, changing samples.
std::vector<float> Sine()
{
    return SignalOf(Signal::Kind::Sine, 440.0, 2, 44100, 44100);
}
}

TEST(FmodKit, Graph)
{
    {
        // Master 0.5 x group 0.5 x channel 0.5.
        const WavData wav = Render(1, [](Kit& kit) {
            FMOD::ChannelGroup* group = Group(kit, "Music");
            FMOD::Channel* channel = kit.Play(kit.Sound(SignalOf(Signal::Kind::Constant, 1.0, 2, 48000, 4800), 2, 48000), true);
            ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
            ASSERT_EQ(FMOD_OK, channel->setVolume(0.5f));
            ASSERT_EQ(FMOD_OK, group->setVolume(0.5f));
            ASSERT_EQ(FMOD_OK, kit.Master()->setVolume(0.5f));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        });
        ASSERT_EQ(2048u, wav.samples.size());
        for (float sample : wav.samples)
            ASSERT_EQ(0.125f, sample);
    }
    const WavData plain = Render(8, [](Kit& kit) { kit.Play(kit.Sound(Sine(), 2, 44100)); });
    ASSERT_EQ(8u * 1024u, plain.Frames());
    {
        // A muted group is silent, and its channel advances as if it were heard; a group's pitch
        // multiplies the channel's frequency.
        unsigned int positions[2] = {};
        for (bool mute : {false, true})
        {
            Kit kit;
            FMOD::ChannelGroup* group = Group(kit, "Muted");
            ASSERT_EQ(FMOD_OK, group->setMute(mute));
            FMOD::Channel* channel = kit.Play(kit.Sound(Sine(), 2, 44100));
            ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
            ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 5));
            positions[mute] = Position(channel);
            const WavData wav = kit.Mix();
            EXPECT_EQ(mute, NonZeroFrames(wav).empty());
        }
        EXPECT_NEAR(4704.0, double(positions[0]), 1.0); // 5 x 1024 x 44100 / 48000
        EXPECT_EQ(positions[0], positions[1]);
        const WavData pitched = Render(8, [](Kit& kit) {
            FMOD::ChannelGroup* group = Group(kit, "Fast");
            ASSERT_EQ(FMOD_OK, group->setPitch(2.0f));
            FMOD::Channel* channel = kit.Play(kit.Sound(SignalOf(Signal::Kind::Constant, 1.0, 1, 48000, 4800), 1, 48000), true);
            ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        });
        EXPECT_NEAR(2400.0, double(NonZeroFrames(pitched).size()), 1.0);
    }
    {
        // A unit on the master group sees every block whole, and a copy changes nothing.
        Calls calls;
        const WavData copied = Render(8, [&](Kit& kit) {
            ASSERT_EQ(FMOD_OK, kit.Master()->addDSP(CountingUnit(kit.system, calls), nullptr));
            kit.Play(kit.Sound(Sine(), 2, 44100));
        });
        EXPECT_EQ(8, calls.count.load());
        EXPECT_EQ(0, calls.badShape.load());
        EXPECT_EQ(plain.samples, copied.samples);
    }
    {
        // The mixer runtime's dry path: X = the unit's input 0, Y = its output 0, Y.addInput(X);
        // the wet connection at 0.25 and the dry one at 0.75.
        struct Case
        {
            decltype(Calls::action) action;
            float expected; // the mix against the plain one
        };
        for (const Case& c : {Case{Calls::Copy, 1.0f}, Case{Calls::Silence, 0.75f}})
        {
            Calls calls;
            calls.action = c.action;
            std::string dump;
            const WavData wav = Render(8, [&](Kit& kit) {
                FMOD::ChannelGroup* group = Group(kit, "Effects");
                FMOD::DSP* unit = CountingUnit(kit.system, calls, "Effect");
                ASSERT_EQ(FMOD_OK, group->addDSP(unit, nullptr));
                FMOD::DSP *x = nullptr, *y = nullptr;
                FMOD::DSPConnection *wet = nullptr, *dry = nullptr;
                ASSERT_EQ(FMOD_OK, unit->getInput(0, &x, nullptr));
                ASSERT_EQ(FMOD_OK, unit->getOutput(0, &y, &wet));
                ASSERT_EQ(FMOD_OK, y->addInput(x, &dry));
                ASSERT_EQ(FMOD_OK, wet->setMix(0.25f));
                ASSERT_EQ(FMOD_OK, dry->setMix(0.75f));
                FMOD::Channel* channel = kit.Play(kit.Sound(Sine(), 2, 44100));
                ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
                dump = kits::fmod::GraphDump(kit.system);
            });
            EXPECT_NE(std::string::npos, dump.find("3 ChannelGroup:Master <- 2 (0.25), 1 (0.75)")) << dump;
            ASSERT_EQ(plain.samples.size(), wav.samples.size());
            for (size_t i = 0; i < wav.samples.size(); ++i)
                ASSERT_NEAR(plain.samples[i] * c.expected, wav.samples[i], 1e-6) << i;
        }
    }
    {
        // Bypass passes the input on without the callback.
        Calls calls;
        const WavData bypassed = Render(8, [&](Kit& kit) {
            FMOD::DSP* unit = CountingUnit(kit.system, calls);
            calls.action = Calls::Silence;
            ASSERT_EQ(FMOD_OK, kit.Master()->addDSP(unit, nullptr));
            ASSERT_EQ(FMOD_OK, unit->setBypass(true));
            kit.Play(kit.Sound(Sine(), 2, 44100));
        });
        EXPECT_EQ(0, calls.count.load());
        EXPECT_EQ(plain.samples, bypassed.samples);
    }
    {
        // An inactive unit is silent and its inputs are not pulled, but the channels below advance.
        Calls pulled, inactive;
        Kit kit;
        FMOD::ChannelGroup* group = Group(kit, "Suspended");
        ASSERT_EQ(FMOD_OK, group->addDSP(CountingUnit(kit.system, pulled), nullptr));
        FMOD::DSP* last = CountingUnit(kit.system, inactive);
        ASSERT_EQ(FMOD_OK, group->addDSP(last, nullptr));
        ASSERT_EQ(FMOD_OK, last->setActive(false));
        FMOD::Channel* channel = kit.Play(kit.Sound(Sine(), 2, 44100));
        ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 5));
        EXPECT_EQ(0, pulled.count.load());
        EXPECT_EQ(0, inactive.count.load());
        EXPECT_NEAR(4704.0, double(Position(channel)), 1.0);
        EXPECT_TRUE(NonZeroFrames(kit.Mix()).empty());
    }
    {
        // Connections that would close a cycle are refused.
        Kit kit;
        FMOD::ChannelGroup* group = Group(kit, "Child");
        FMOD::DSP *groupHead = nullptr, *masterHead = nullptr;
        ASSERT_EQ(FMOD_OK, group->getDSPHead(&groupHead));
        ASSERT_EQ(FMOD_OK, kit.Master()->getDSPHead(&masterHead));
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, groupHead->addInput(masterHead, nullptr));
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, masterHead->addInput(masterHead, nullptr));
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, group->addGroup(kit.Master()));
        int inputs = 0;
        ASSERT_EQ(FMOD_OK, masterHead->getNumInputs(&inputs));
        EXPECT_EQ(1, inputs);
    }
    {
        // release waits for the block running the unit; its callback never runs again.
        Calls calls;
        calls.sleepMs = 5;
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        FMOD::DSP* unit = CountingUnit(kit.system, calls);
        ASSERT_EQ(FMOD_OK, kit.Master()->addDSP(unit, nullptr));
        std::atomic<bool> released{false};
        std::thread mixer([&] {
            while (!released)
                kits::fmod::MixBlocks(kit.system, 1);
            kits::fmod::MixBlocks(kit.system, 3);
        });
        while (!calls.inside)
            std::this_thread::yield();
        ASSERT_EQ(FMOD_OK, unit->release());
        EXPECT_FALSE(calls.inside);
        const int count = calls.count;
        released = true;
        mixer.join();
        EXPECT_EQ(count, calls.count.load());
    }
}

namespace
{
FMOD_RESULT Generator(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int outchannels)
{
    std::fill(out, out + length * unsigned(outchannels), 0.25f);
    return FMOD_OK;
}
}

TEST(FmodKit, Chains)
{
    const WavData plain = Render(4, [](Kit& kit) { kit.Play(kit.Sound(Sine(), 2, 44100)); });
    {
        // A unit added to a channel hears it; removed, the chain closes behind it.
        Calls calls;
        const WavData wav = Render(2, [&](Kit& kit) { // two blocks with the unit, two without
            FMOD::Channel* channel = kit.Play(kit.Sound(Sine(), 2, 44100));
            FMOD::DSP* unit = CountingUnit(kit.system, calls);
            ASSERT_EQ(FMOD_OK, channel->addDSP(unit, nullptr));
            ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 2));
            ASSERT_EQ(FMOD_OK, unit->remove());
            int outputs = -1;
            ASSERT_EQ(FMOD_OK, unit->getNumOutputs(&outputs));
            EXPECT_EQ(0, outputs);
        });
        EXPECT_EQ(2, calls.count.load());
        EXPECT_EQ(plain.samples, wav.samples);
    }
    {
        // The start-up's walk from the master head: its first output is the first unit added to
        // the master group, its first input the first child group's chain.
        Kit kit;
        FMOD::ChannelGroup* child = Group(kit, "FX_IgnoreVol");
        Calls calls;
        FMOD::DSP* masterDsp = CountingUnit(kit.system, calls, "MasterDSP");
        ASSERT_EQ(FMOD_OK, kit.Master()->addDSP(masterDsp, nullptr));
        FMOD::DSP *head = nullptr, *parent = nullptr, *target = nullptr, *childHead = nullptr;
        ASSERT_EQ(FMOD_OK, kit.Master()->getDSPHead(&head));
        ASSERT_EQ(FMOD_OK, head->getOutput(0, &parent, nullptr));
        EXPECT_EQ(masterDsp, parent);
        ASSERT_EQ(FMOD_OK, head->getInput(0, &target, nullptr));
        ASSERT_EQ(FMOD_OK, child->getDSPHead(&childHead));
        EXPECT_EQ(childHead, target);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, target->getInput(0, &target, nullptr)); // an empty group: the walk ends
        EXPECT_EQ(nullptr, target);
        char name[32] = {};
        ASSERT_EQ(FMOD_OK, parent->getInfo(name, nullptr, nullptr, nullptr, nullptr));
        EXPECT_STREQ("MasterDSP", name);
    }
    {
        // Create and release callbacks: the unit's user data is there from create on; release
        // runs once, from DSP::release or for the units still alive at System::close.
        static int created, released;
        created = released = 0;
        FMOD_DSP_DESCRIPTION desc{};
        desc.userdata = &created;
        desc.create = [](FMOD_DSP_STATE* state) {
            void* user = nullptr;
            state->instance->getUserData(&user);
            ++*static_cast<int*>(user);
            return FMOD_OK;
        };
        desc.release = [](FMOD_DSP_STATE*) {
            ++released;
            return FMOD_OK;
        };
        const int64_t before = kits::fmod::GetCounters().dsps;
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        FMOD::DSP *first = nullptr, *second = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createDSP(&desc, &first));
        ASSERT_EQ(FMOD_OK, kit.system->createDSP(&desc, &second));
        EXPECT_EQ(2, created);
        EXPECT_EQ(before + 2, kits::fmod::GetCounters().dsps);
        ASSERT_EQ(FMOD_OK, first->release());
        EXPECT_EQ(1, released);
        ASSERT_EQ(FMOD_OK, kit.system->close());
        EXPECT_EQ(2, released);
        EXPECT_EQ(before, kits::fmod::GetCounters().dsps);
    }
    {
        // A released group hands its channels to the master group.
        const WavData wav = Render(4, [](Kit& kit) {
            FMOD::ChannelGroup* group = Group(kit, "Released");
            FMOD::Channel* channel = kit.Play(kit.Sound(Sine(), 2, 44100));
            ASSERT_EQ(FMOD_OK, channel->setChannelGroup(group));
            ASSERT_EQ(FMOD_OK, group->release());
            FMOD::ChannelGroup* now = nullptr;
            ASSERT_EQ(FMOD_OK, channel->getChannelGroup(&now));
            EXPECT_EQ(kit.Master(), now);
            int channels = 0;
            ASSERT_EQ(FMOD_OK, kit.Master()->getNumChannels(&channels));
            EXPECT_EQ(1, channels);
        });
        EXPECT_EQ(plain.samples, wav.samples);
    }
    {
        // A unit played as a channel: its output through the channel's volume, from its start.
        const WavData wav = Render(2, [](Kit& kit) {
            FMOD_DSP_DESCRIPTION desc{};
            desc.channels = 2;
            desc.read = Generator;
            FMOD::DSP* generator = nullptr;
            ASSERT_EQ(FMOD_OK, kit.system->createDSP(&desc, &generator));
            FMOD::Channel* channel = nullptr;
            ASSERT_EQ(FMOD_OK, kit.system->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel));
            EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->playDSP(FMOD_CHANNEL_FREE, generator, true, nullptr)); // one channel per unit
            ASSERT_EQ(FMOD_OK, channel->setVolume(2.0f));
            ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 1000));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        });
        ASSERT_EQ(2048u, wav.Frames());
        EXPECT_EQ(0.0f, wav.samples[999 * 2]);
        EXPECT_EQ(0.5f, wav.samples[1000 * 2]);
        EXPECT_EQ(0.5f, wav.samples[2047 * 2 + 1]);
    }
}

namespace
{
}

TEST(FmodKit, VirtualVoices)
{
    // Two real voices: priority first, then audibility. A virtual voice advances but is not mixed.
    g_VirtualReports.clear();
    Kit kit(FMOD_OUTPUTTYPE_WAVWRITER_NRT, 64, [](FMOD::System* system) { EXPECT_EQ(FMOD_OK, system->setSoftwareChannels(2)); });
    FMOD::Sound* dc = kit.Sound(SignalOf(Signal::Kind::Constant, 0.25, 2, 48000, 48000), 2, 48000);
    FMOD::Channel* first = kit.Play(dc, true);
    FMOD::Channel* second = kit.Play(dc, true);
    FMOD::Channel* quiet = kit.Play(dc, true);
    for (FMOD::Channel* channel : {first, second, quiet})
        ASSERT_EQ(FMOD_OK, channel->setCallback(RecordVirtual));
    ASSERT_EQ(FMOD_OK, first->setPriority(0));
    ASSERT_EQ(FMOD_OK, quiet->setVolume(0.5f));
    for (FMOD::Channel* channel : {first, second, quiet})
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
    bool isVirtual = false;
    ASSERT_EQ(FMOD_OK, quiet->isVirtual(&isVirtual));
    EXPECT_TRUE(isVirtual);
    ASSERT_EQ(FMOD_OK, second->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);
    EXPECT_TRUE(g_VirtualReports.empty()); // reported by update
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ((std::vector<std::pair<FMOD::Channel*, bool>>{{quiet, true}}), g_VirtualReports);

    // Louder now than the second channel: they change places.
    ASSERT_EQ(FMOD_OK, quiet->setVolume(2.0f));
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ(3u, g_VirtualReports.size());
    EXPECT_EQ(Position(first), Position(quiet)); // it advanced while virtual
    const WavData wav = kit.Mix();
    ASSERT_EQ(2048u, wav.Frames());
    EXPECT_EQ(0.5f, wav.samples[0]);          // first + second
    EXPECT_EQ(0.75f, wav.samples[1024 * 2]); // first + quiet at twice the volume
}

TEST(FmodKit, Resampler)
{
    // Positions advance in 32.32 fixed point with linear interpolation. These ratios are exact in
    // it, so every frame is checked against a model in doubles: steps above one frame, below one,
    // backwards, loop points, the loop's seam.
    const float ramp[] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f};
    const int frames = 7;
    struct Case
    {
        const char* what;
        double ratio;
        bool loop;
        int loopStart, loopEnd;
        unsigned int startAt;
    };
    const Case cases[] = {
        {"two and a half frames a frame, looping", 2.5, true, 0, frames, 0},
        {"half speed, once", 0.5, false, 0, frames, 0},
        {"backwards, looping", -1.0, true, 0, frames, 0},
        {"backwards from the end, once", -1.25, false, 0, frames, 6},
        {"inside loop points", 2.5, true, 2, 5, 0},
        {"a quarter step over the seam of loop points", 0.75, true, 1, 4, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const WavData wav = Render(1, [&](Kit& kit) {
            std::vector<float> stereo;
            for (float sample : ramp)
                stereo.insert(stereo.end(), {sample, sample});
            FMOD::Sound* sound = kit.Sound(stereo, 2, 48000, c.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF);
            if (c.loopStart != 0 || c.loopEnd != frames)
            {
                ASSERT_EQ(FMOD_OK, sound->setLoopPoints(unsigned(c.loopStart), FMOD_TIMEUNIT_PCM, unsigned(c.loopEnd), FMOD_TIMEUNIT_PCM));
            }
            FMOD::Channel* channel = kit.Play(sound, true);
            ASSERT_EQ(FMOD_OK, channel->setFrequency(float(c.ratio * 48000.0)));
            ASSERT_EQ(FMOD_OK, channel->setPosition(c.startAt, FMOD_TIMEUNIT_PCM));
            ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        });
        ASSERT_EQ(1024u, wav.Frames());
        double position = c.startAt;
        for (size_t f = 0; f < 1024; ++f)
        {
            double expected = 0.0;
            if (c.loop || (position >= 0.0 && position < frames))
            {
                const int index = int(std::floor(position));
                const double t = position - index;
                const int limit = c.loop ? c.loopEnd : frames;
                const double next = index + 1 < limit ? ramp[index + 1] : c.loop ? ramp[c.loopStart] : 0.0;
                expected = ramp[index] + (next - ramp[index]) * t;
                position += c.ratio;
                const double length = c.loopEnd - c.loopStart;
                if (c.loop && position >= c.loopEnd)
                    position = c.loopStart + std::fmod(position - c.loopStart, length);
                else if (c.loop && c.ratio < 0.0 && position < c.loopStart)
                {
                    const double rest = std::fmod(c.loopStart - position, length);
                    position = rest == 0.0 ? c.loopStart : c.loopEnd - rest;
                }
            }
            ASSERT_NEAR(expected, wav.samples[2 * f], 1e-6) << "frame " << f;
            ASSERT_EQ(wav.samples[2 * f], wav.samples[2 * f + 1]);
        }
    }
}

TEST(FmodKit, Realtime)
{
    using Clock = std::chrono::steady_clock;
    const auto started = Clock::now();
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND);
    FMOD::Sound* sine = kit.Sound(Sine(), 2, 44100, FMOD_LOOP_NORMAL);
    std::vector<FMOD::Channel*> channels;
    for (int i = 0; i < 8; ++i)
        channels.push_back(kit.Play(sine));
    // The main thread works the channels while the mixer runs.
    for (int round = 0; Clock::now() - started < std::chrono::milliseconds(500); ++round)
    {
        FMOD::Channel*& channel = channels[size_t(round) % channels.size()];
        EXPECT_EQ(FMOD_OK, channel->setVolume(float(round % 10) / 10.0f));
        EXPECT_EQ(FMOD_OK, channel->setPaused(round % 3 == 0));
        if (round % 7 == 0)
        {
            EXPECT_EQ(FMOD_OK, channel->stop());
            channel = kit.Play(sine);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    uint64_t previous = 0;
    for (int i = 0; i < 100; ++i)
    {
        const uint64_t clock = kit.Clock();
        EXPECT_LE(previous, clock);
        previous = clock;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    std::this_thread::sleep_until(started + std::chrono::seconds(1));
    const double seconds = double(kit.Clock()) / 48000.0;
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
    // The clock never runs ahead of the wall clock (one block of slack); on a loaded machine the
    // mixer thread may be starved for a while, so only a broad lower bound is held.
    EXPECT_GE(seconds, 0.5);
    EXPECT_LE(seconds, elapsed + 1024.0 / 48000.0);
    const auto closing = Clock::now();
    ASSERT_EQ(FMOD_OK, kit.system->close());
    // Closing stops the mixer between blocks instead of waiting out a stream of them.
    EXPECT_LT(Clock::now() - closing, std::chrono::milliseconds(500));
}

TEST(FmodKit, Results)
{
    EXPECT_STREQ("No errors.", FMOD_ErrorString(FMOD_OK));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(FMOD_RESULT(96)));
    {
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
        EXPECT_EQ(FMOD_ERR_UNINITIALIZED, system->update());
        EXPECT_EQ(FMOD_OK, system->release());
    }
    FMOD_DEBUGLEVEL level = 0;
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, FMOD::Debug_GetLevel(&level)); // a release kit
    kits::fmod::SetDebugKit(true);
    EXPECT_EQ(FMOD_OK, FMOD::Debug_GetLevel(&level));
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, FMOD::Debug_SetLevel(level | 1));
    kits::fmod::SetDebugKit(false);

    struct Fixture
    {
        Kit& kit;
        FMOD::Sound* sound;
        FMOD::Channel* channel;
        FMOD::DSP* dsp;
    };
    struct Case
    {
        const char* what;
        std::function<FMOD_RESULT(Fixture&)> call;
        FMOD_RESULT expected;
    };
    const float nan = std::nanf("");
    const Case cases[] = {
        {"playSound without a sound", [](Fixture& f) { return f.kit.system->playSound(FMOD_CHANNEL_FREE, nullptr, false, nullptr); }, FMOD_ERR_INVALID_PARAM},
        {"a stale channel",
            [](Fixture& f) {
                f.channel->stop();
                return f.channel->setVolume(0.5f);
            },
            FMOD_ERR_INVALID_HANDLE},
        {"the channel after every virtual voice",
            [](Fixture& f) {
                for (int i = 1; i < 512; ++i) // the fixture's channel is the first
                {
                    if (f.kit.Play(f.sound) == nullptr)
                        return FMOD_ERR_INTERNAL;
                }
                return f.kit.system->playSound(FMOD_CHANNEL_FREE, f.sound, false, nullptr);
            },
            FMOD_ERR_CHANNEL_ALLOC},
        {"setDSPBufferSize after init", [](Fixture& f) { return f.kit.system->setDSPBufferSize(512, 4); }, FMOD_ERR_INITIALIZED},
        {"setFrequency(NaN)",
            [nan](Fixture& f) {
                const FMOD_RESULT result = f.channel->setFrequency(nan);
                float frequency = 0.0f;
                f.channel->getFrequency(&frequency);
                return frequency == 48000.0f ? result : FMOD_ERR_INTERNAL;
            },
            FMOD_ERR_INVALID_PARAM},
        {"setVolume(inf)", [](Fixture& f) { return f.channel->setVolume(INFINITY); }, FMOD_ERR_INVALID_PARAM},
        {"setPan(NaN)", [nan](Fixture& f) { return f.channel->setPan(nan); }, FMOD_ERR_INVALID_PARAM},
        {"a minimum distance above the maximum", [](Fixture& f) { return f.channel->set3DMinMaxDistance(5.0f, 1.0f); }, FMOD_ERR_INVALID_PARAM},
        {"a position beyond the sound", [](Fixture& f) { return f.channel->setPosition(4800, FMOD_TIMEUNIT_PCM); }, FMOD_ERR_INVALID_PARAM},
        {"a delay type beyond the table", [](Fixture& f) { return f.channel->setDelay(FMOD_DELAYTYPE(7), 0, 1); }, FMOD_ERR_INVALID_PARAM},
        {"loop points out of order", [](Fixture& f) { return f.sound->setLoopPoints(100, FMOD_TIMEUNIT_PCM, 100, FMOD_TIMEUNIT_PCM); }, FMOD_ERR_INVALID_PARAM},
        {"loop end beyond the sound", [](Fixture& f) { return f.sound->setLoopPoints(0, FMOD_TIMEUNIT_PCM, 4801, FMOD_TIMEUNIT_PCM); }, FMOD_ERR_INVALID_PARAM},
        {"an input index beyond the unit's", [](Fixture& f) { return f.dsp->getInput(5, nullptr, nullptr); }, FMOD_ERR_INVALID_PARAM},
        {"a parameter index beyond the unit's", [](Fixture& f) { return f.dsp->setParameter(0, 1.0f); }, FMOD_ERR_PARAM_INDEX},
        {"a create callback that fails",
            [](Fixture& f) {
                FMOD_DSP_DESCRIPTION desc{};
                desc.create = [](FMOD_DSP_STATE*) { return FMOD_ERR_UNSUPPORTED; };
                const int64_t before = kits::fmod::GetCounters().dsps;
                FMOD::DSP* dsp = nullptr;
                const FMOD_RESULT result = f.kit.system->createDSP(&desc, &dsp);
                return dsp == nullptr && kits::fmod::GetCounters().dsps == before ? result : FMOD_ERR_INTERNAL;
            },
            FMOD_ERR_UNSUPPORTED},
        {"a unit of nine channels",
            [](Fixture& f) {
                FMOD_DSP_DESCRIPTION desc{};
                desc.channels = 9;
                FMOD::DSP* dsp = nullptr;
                return f.kit.system->createDSP(&desc, &dsp);
            },
            FMOD_ERR_INVALID_PARAM},
        {"a wrong cbsize",
            [](Fixture& f) {
                FMOD_CREATESOUNDEXINFO info{};
                info.cbsize = 100;
                FMOD::Sound* sound = nullptr;
                return f.kit.system->createSound("x.wav", FMOD_DEFAULT, &info, &sound);
            },
            FMOD_ERR_INVALID_PARAM},
        {"a missing file",
            [](Fixture& f) {
                FMOD::Sound* sound = nullptr;
                return f.kit.system->createSound("/nonexistent/kestu.wav", FMOD_DEFAULT, nullptr, &sound);
            },
            FMOD_ERR_FILE_NOTFOUND},
        {"the bank type suggested for WAV data",
            [](Fixture& f) {
                const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 48000, std::vector<float>(16).data(), 16);
                FMOD_CREATESOUNDEXINFO info{};
                info.cbsize = sizeof(info);
                info.length = unsigned(bytes.size());
                info.suggestedsoundtype = FMOD_SOUND_TYPE_FSB;
                FMOD::Sound* sound = nullptr;
                return f.kit.system->createSound(reinterpret_cast<const char*>(bytes.data()), FMOD_OPENMEMORY, &info, &sound);
            },
            FMOD_ERR_FORMAT},
        {"a software format of 1000 Hz",
            [](Fixture&) {
                FMOD::System* system = nullptr;
                FMOD::System_Create(&system);
                const FMOD_RESULT result = system->setSoftwareFormat(1000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR);
                system->release();
                return result;
            },
            FMOD_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT, 512);
        Fixture fixture{kit, kit.Sound(SignalOf(Signal::Kind::Constant, 0.25, 1, 48000, 4800), 1, 48000), nullptr, nullptr};
        fixture.channel = kit.Play(fixture.sound);
        FMOD_DSP_DESCRIPTION desc{};
        ASSERT_EQ(FMOD_OK, kit.system->createDSP(&desc, &fixture.dsp));
        EXPECT_EQ(c.expected, c.call(fixture));
    }
}

TEST(FmodKit, WavReader)
{
    // Files laid out by hand: every chunk size checked against the bytes there.
    auto u16 = [](uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
    auto u32 = [&](uint32_t v) { return u16(uint16_t(v)) + u16(uint16_t(v >> 16)); };
    auto fmt = [&](uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits) {
        const uint16_t align = uint16_t(channels * (bits / 8));
        return std::string("fmt ") + u32(16) + u16(tag) + u16(channels) + u32(rate) + u32(rate * align) + u16(align) + u16(bits);
    };
    auto extensible = [&](uint16_t subformat, uint16_t channels, uint16_t bits, bool goodGuid) {
        const uint16_t align = uint16_t(channels * (bits / 8));
        const std::string guid = u16(subformat) + std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B", 13) + (goodGuid ? "\x71" : "\x72");
        return std::string("fmt ") + u32(40) + u16(0xFFFE) + u16(channels) + u32(48000) + u32(48000 * align) + u16(align) + u16(bits) + u16(22) + u16(bits) + u32(3) + guid;
    };
    auto chunk = [&](const char* id, const std::string& body) { return std::string(id, 4) + u32(uint32_t(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : ""); };
    auto riff = [&](const std::string& chunks) { return "RIFF" + u32(uint32_t(4 + chunks.size())) + "WAVE" + chunks; };
    const std::string pcm16 = u16(0x4000) + u16(0xC000); // 0.5, -0.5
    struct Case
    {
        const char* what;
        std::string bytes;
        FMOD_RESULT expected;
        int channels;
        size_t frames;
        std::vector<float> first; // the first samples
    };
    const Case cases[] = {
        {"PCM16 after an odd LIST chunk", riff(chunk("LIST", "abc") + fmt(1, 2, 44100, 16) + chunk("data", pcm16 + pcm16)), FMOD_OK, 2, 2, {0.5f, -0.5f}},
        {"PCM8 is unsigned", riff(fmt(1, 1, 8000, 8) + chunk("data", std::string("\x80\xC0\x40", 3))), FMOD_OK, 1, 3, {0.0f, 0.5f, -0.5f}},
        {"PCM24", riff(fmt(1, 1, 48000, 24) + chunk("data", std::string("\x00\x00\x40\x00\x00\xC0", 6))), FMOD_OK, 1, 2, {0.5f, -0.5f}},
        {"PCM32", riff(fmt(1, 1, 48000, 32) + chunk("data", u32(0x40000000u) + u32(0xC0000000u))), FMOD_OK, 1, 2, {0.5f, -0.5f}},
        {"float", riff(fmt(3, 1, 48000, 32) + chunk("data", u32(0x3F000000u) + u32(0x7FC00000u))), FMOD_OK, 1, 2, {0.5f, 0.0f}}, // NaN reads as silence
        {"extensible PCM", riff(extensible(1, 1, 16, true) + chunk("data", pcm16)), FMOD_OK, 1, 2, {0.5f, -0.5f}},
        {"extensible float", riff(extensible(3, 1, 32, true) + chunk("data", u32(0x3F000000u))), FMOD_OK, 1, 1, {0.5f}},
        {"a data size beyond the file is cut there", riff(fmt(1, 1, 48000, 16) + "data" + u32(1000000) + pcm16), FMOD_OK, 1, 2, {0.5f, -0.5f}},
        {"a partial last frame is dropped", riff(fmt(1, 2, 48000, 16) + chunk("data", pcm16 + u16(1))), FMOD_OK, 2, 1, {0.5f, -0.5f}},
        {"extensible with another sub-format", riff(extensible(1, 1, 16, false) + chunk("data", pcm16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"a format chunk of 14 bytes", riff(chunk("fmt ", std::string(14, '\x01')) + chunk("data", pcm16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"ADPCM", riff(fmt(2, 1, 48000, 16) + chunk("data", pcm16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"nine channels", riff(fmt(1, 9, 48000, 16) + chunk("data", std::string(18, '\0'))), FMOD_ERR_FORMAT, 0, 0, {}},
        {"999 Hz", riff(fmt(1, 1, 999, 16) + chunk("data", pcm16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"a block size that does not match", riff("fmt " + u32(16) + u16(1) + u16(1) + u32(48000) + u32(96000) + u16(4) + u16(16) + chunk("data", pcm16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"no data chunk", riff(fmt(1, 1, 48000, 16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"an empty data chunk", riff(fmt(1, 1, 48000, 16) + chunk("data", "")), FMOD_ERR_FORMAT, 0, 0, {}},
        {"a chunk size that leaps past the end", riff("junk" + u32(0xFFFFFFF0u) + fmt(1, 1, 48000, 16) + chunk("data", pcm16)), FMOD_ERR_FORMAT, 0, 0, {}},
        {"not RIFF", "RIFX" + u32(4) + "WAVE", FMOD_ERR_FORMAT, 0, 0, {}},
        {"an MPEG frame", std::string("\xFF\xFB\x90\x00", 4) + std::string(64, '\0'), FMOD_ERR_FORMAT, 0, 0, {}},
    };
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string path = TempPath("hand.wav");
        std::ofstream(path, std::ios::binary) << c.bytes;
        const WavData wav = kits::fmod::ReadWav(path.c_str());
        EXPECT_EQ(c.expected, wav.result);
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = unsigned(c.bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(c.expected, kit.system->createSound(c.bytes.data(), FMOD_OPENMEMORY, &info, &sound));
        unlink(path.c_str());
        if (c.expected != FMOD_OK)
        {
            EXPECT_EQ(nullptr, sound);
            continue;
        }
        EXPECT_EQ(c.channels, wav.channels);
        EXPECT_EQ(c.frames, wav.Frames());
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(c.first[i], wav.samples[i]) << i;
        unsigned int length = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(c.frames, length);
        ASSERT_EQ(FMOD_OK, sound->release());
    }
    EXPECT_EQ(0, kits::fmod::GetCounters().sounds);
}

namespace
{
// File callbacks that count their calls; the read answers more bytes than asked, which the kit
// must not believe.
struct FileLog
{
    int opens = 0, reads = 0, seeks = 0, closes = 0;
    unsigned int seekedTo = 0;
} g_Files;

FMOD_RESULT LoggedOpen(const char* name, int, unsigned int* size, void** handle, void**)
{
    ++g_Files.opens;
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    fseek(file, 0, SEEK_END);
    *size = unsigned(ftell(file));
    fseek(file, 0, SEEK_SET);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT LoggedClose(void* handle, void*)
{
    ++g_Files.closes;
    return fclose(static_cast<FILE*>(handle)) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT LoggedRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    ++g_Files.reads;
    const size_t got = fread(buffer, 1, size, static_cast<FILE*>(handle));
    *read = unsigned(got) + 1000; // a lying callback
    return got < size ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT LoggedSeek(void* handle, unsigned int position, void*)
{
    ++g_Files.seeks;
    g_Files.seekedTo = position;
    return fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

struct MemoryLog
{
    std::atomic<int64_t> live{0};
    std::atomic<unsigned> types{0};
} g_Memory;

void* LoggedAlloc(unsigned int size, FMOD_MEMORY_TYPE type)
{
    g_Memory.live++;
    g_Memory.types |= type;
    return malloc(size);
}
void* LoggedRealloc(void* pointer, unsigned int size, FMOD_MEMORY_TYPE)
{
    return realloc(pointer, size);
}
void LoggedFree(void* pointer, FMOD_MEMORY_TYPE)
{
    g_Memory.live--;
    free(pointer);
}
}

TEST(FmodKit, FilesAndMemory)
{
    // A WAV inside a larger file, read through the system's file callbacks by its window; raw
    // PCM from memory; the memory callbacks see every allocation, typed.
    g_Files = FileLog();
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, LoggedAlloc, LoggedRealloc, LoggedFree, FMOD_MEMORY_ALL));
    {
        const std::vector<float> ramp = SignalOf(Signal::Kind::Ramp, 0, 1, 22050, 300);
        const std::vector<uint8_t> wav = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 22050, ramp.data(), ramp.size());
        const std::string path = TempPath("resource.resS");
        {
            std::ofstream file(path, std::ios::binary);
            file << std::string(1000, 'x');
            file.write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
            file << std::string(500, 'y');
        }
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT, 64, [](FMOD::System* system) {
            EXPECT_EQ(FMOD_ERR_INITIALIZED, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0)); // a system lives
            EXPECT_EQ(FMOD_OK, system->setFileSystem(LoggedOpen, LoggedClose, LoggedRead, LoggedSeek, nullptr, nullptr, -1));
        });
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.fileoffset = 1000;
        info.length = unsigned(wav.size());
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(path.c_str(), FMOD_DEFAULT, &info, &sound));
        unsigned int frames = 0, bytes = 0;
        ASSERT_EQ(FMOD_OK, sound->getLength(&frames, FMOD_TIMEUNIT_PCM));
        ASSERT_EQ(FMOD_OK, sound->getLength(&bytes, FMOD_TIMEUNIT_RAWBYTES));
        EXPECT_EQ(300u, frames);
        EXPECT_EQ(600u, bytes);
        EXPECT_EQ(1, g_Files.opens);
        EXPECT_EQ(1, g_Files.seeks);
        EXPECT_EQ(1000u, g_Files.seekedTo);
        EXPECT_EQ(1, g_Files.closes);
        unlink(path.c_str());

        // Raw 16-bit PCM: the layout comes from the creation info.
        const std::vector<uint8_t> raw(wav.end() - 600, wav.end());
        FMOD_CREATESOUNDEXINFO rawInfo{};
        rawInfo.cbsize = sizeof(rawInfo);
        rawInfo.length = 600;
        rawInfo.numchannels = 2;
        rawInfo.defaultfrequency = 22050;
        rawInfo.format = FMOD_SOUND_FORMAT_PCM16;
        FMOD::Sound* pcm = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(reinterpret_cast<const char*>(raw.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &rawInfo, &pcm));
        ASSERT_EQ(FMOD_OK, pcm->getLength(&frames, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(150u, frames);
        rawInfo.numchannels = 0;
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->createSound(reinterpret_cast<const char*>(raw.data()), FMOD_OPENMEMORY | FMOD_OPENRAW, &rawInfo, &pcm));
        kit.Play(sound);
        EXPECT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 1));
    }
    EXPECT_EQ(0, g_Memory.live.load());
    EXPECT_EQ(FMOD_MEMORY_SAMPLEDATA | FMOD_MEMORY_DSP_BUFFER, g_Memory.types.load());
    ASSERT_EQ(FMOD_OK, FMOD::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, 0));
}

TEST(FmodKit, WavOutputs)
{
    {
        // The golden runs read a trace of every channel start and end, and the mix as one float
        // channel.
        const std::string trace = TempPath("trace.txt");
        const std::string click = TempPath("click.wav");
        const std::vector<float> samples = SignalOf(Signal::Kind::Constant, 0.5, 2, 48000, 10);
        ASSERT_EQ(FMOD_OK, kits::fmod::WriteWav(click.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 2, 48000, samples.data(), 10));
        Kit kit(FMOD_OUTPUTTYPE_WAVWRITER_NRT, 64, [&](FMOD::System* system) {
            EXPECT_EQ(FMOD_OK, kits::fmod::SetMonoWav(system, true));
            EXPECT_EQ(FMOD_OK, kits::fmod::SetTraceFile(system, trace.c_str()));
        });
        FMOD::Sound* sound = nullptr;
        ASSERT_EQ(FMOD_OK, kit.system->createSound(click.c_str(), FMOD_DEFAULT, nullptr, &sound));
        FMOD::Channel* channel = kit.Play(sound, true);
        ASSERT_EQ(FMOD_OK, channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 0, 5000));
        ASSERT_EQ(FMOD_OK, channel->setPaused(false));
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 6));
        const WavData wav = kit.Mix();
        ASSERT_EQ(1, wav.channels);
        EXPECT_EQ(FMOD_SOUND_FORMAT_PCMFLOAT, wav.format);
        EXPECT_EQ((std::vector<size_t>{5000, 5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009}), NonZeroFrames(wav));
        EXPECT_EQ(0.5f, wav.samples[5000]);
        std::stringstream text;
        text << std::ifstream(trace).rdbuf();
        EXPECT_EQ("start 5000 " + click + " 0\nend 5010 " + click + " 0\n", text.str());
        unlink(trace.c_str());
        unlink(click.c_str());
    }
    {
        // The header is rewritten every second of audio: a run that never closes leaves a
        // readable file.
        Kit kit;
        ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, 50));
        const WavData running = kits::fmod::ReadWav(kit.wav.c_str());
        ASSERT_EQ(FMOD_OK, running.result);
        EXPECT_EQ(47u * 1024u, running.Frames()); // the first whole second
        ASSERT_EQ(FMOD_OK, kits::fmod::FlushOutputFile(kit.system));
        EXPECT_EQ(50u * 1024u, kits::fmod::ReadWav(kit.wav.c_str()).Frames()); // every block on request
    }
    {
        // The real-time WAV writer, 16-bit on request: the file holds every mixed block.
        Kit kit(FMOD_OUTPUTTYPE_WAVWRITER, 64, [](FMOD::System* system) {
            EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(48000, FMOD_SOUND_FORMAT_PCM16, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
        });
        kit.Play(kit.Sound(Sine(), 2, 44100, FMOD_LOOP_NORMAL));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(FMOD_OK, kit.system->close());
        const WavData wav = kits::fmod::ReadWav(kit.wav.c_str());
        ASSERT_EQ(FMOD_OK, wav.result);
        EXPECT_EQ(FMOD_SOUND_FORMAT_PCM16, wav.format);
        EXPECT_EQ(0u, wav.firstClock);
        EXPECT_EQ(kit.Clock(), wav.Frames());
        EXPECT_FALSE(NonZeroFrames(wav).empty());
    }
}

namespace
{
struct DeviceReport
{
    int calls = 0;
    FMOD_RESULT setDriver = FMOD_OK;
    std::thread::id thread;
} g_DeviceReport;

FMOD_RESULT RecordDeviceChange(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    ++g_DeviceReport.calls;
    g_DeviceReport.thread = std::this_thread::get_id();
    // Callbacks come without the kit's lock: the kit may be called back.
    g_DeviceReport.setDriver = type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED ? system->setDriver(1) : FMOD_ERR_INTERNAL;
    return FMOD_OK;
}
}

TEST(FmodKit, TestHooks)
{
    // Faults: each rule fails its call for the listed values, as often as its count says.
    struct Case
    {
        const char* faults;
        std::function<FMOD_RESULT(FMOD::System*)> call;
        FMOD_RESULT expected;
    };
    const Case cases[] = {
        {"output:0,3", [](FMOD::System* s) { return s->setOutput(FMOD_OUTPUTTYPE_WAVWRITER); }, FMOD_ERR_OUTPUT_INIT},
        {"output:0,3", [](FMOD::System* s) { return s->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT); }, FMOD_OK},
        {"rate:22050", [](FMOD::System* s) { return s->setSoftwareFormat(22050, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR); }, FMOD_ERR_INVALID_PARAM},
        {"rate:22050", [](FMOD::System* s) { return s->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR); }, FMOD_OK},
        {"speakermode:6=80", [](FMOD::System* s) { return s->setSpeakerMode(FMOD_SPEAKERMODE_7POINT1); }, FMOD_ERR_UNSUPPORTED},
        {"init", [](FMOD::System* s) { return s->init(8, FMOD_INIT_NORMAL, nullptr); }, FMOD_ERR_OUTPUT_INIT},
        {"init=60x1",
            [](FMOD::System* s) {
                const FMOD_RESULT first = s->init(8, FMOD_INIT_NORMAL, nullptr);
                return first == FMOD_ERR_OUTPUT_INIT ? s->init(8, FMOD_INIT_NORMAL, nullptr) : FMOD_ERR_INTERNAL;
            },
            FMOD_OK},
        {"init=60x1 rate:8000", [](FMOD::System* s) { return s->setSoftwareFormat(8000, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR); },
            FMOD_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.faults);
        ASSERT_TRUE(kits::fmod::SetFaults(c.faults));
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
        system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        EXPECT_EQ(c.expected, c.call(system));
        system->release();
    }
    for (const char* bad : {"nothing", "init=", "init=0", "init=60x0", "rate:", "rate:1,", "rate:x", "output=60;rate:a"})
        EXPECT_FALSE(kits::fmod::SetFaults(bad)) << bad;
    ASSERT_TRUE(kits::fmod::SetFaults(nullptr));

    // Devices: a list of two, one of them failing; a changed list reaches the callback at the
    // next update, on the updating thread.
    kits::fmod::Driver first, second;
    first.name = "First";
    second.name = "Second";
    second.guid.Data1 = 2;
    second.rate = 22050;
    second.speakerMode = FMOD_SPEAKERMODE_MONO;
    kits::fmod::SetDrivers({first, second});
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        int count = 0;
        EXPECT_EQ(FMOD_OK, kit.system->getNumDrivers(&count));
        EXPECT_EQ(2, count);
        char name[64] = {};
        FMOD_GUID guid{};
        EXPECT_EQ(FMOD_OK, kit.system->getDriverInfo(1, name, sizeof(name), &guid));
        EXPECT_STREQ("Second", name);
        EXPECT_EQ(2u, guid.Data1);
        int rate = 0;
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        EXPECT_EQ(FMOD_OK, kit.system->getDriverCaps(1, nullptr, &rate, &mode));
        EXPECT_EQ(22050, rate);
        EXPECT_EQ(FMOD_SPEAKERMODE_MONO, mode);
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->getDriverInfo(2, name, sizeof(name), &guid));
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->setDriver(2));

        g_DeviceReport = DeviceReport();
        ASSERT_EQ(FMOD_OK, kit.system->setCallback(&RecordDeviceChange));
        kits::fmod::ChangeDevices();
        EXPECT_EQ(0, g_DeviceReport.calls);
        ASSERT_TRUE(kits::fmod::SetFaults("driver:1=60"));
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(1, g_DeviceReport.calls);
        EXPECT_EQ(std::this_thread::get_id(), g_DeviceReport.thread);
        EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, g_DeviceReport.setDriver);
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(1, g_DeviceReport.calls); // reported once
        ASSERT_TRUE(kits::fmod::SetFaults(nullptr));
    }
    kits::fmod::SetDrivers({});
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
        int count = -1;
        EXPECT_EQ(FMOD_OK, kit.system->getNumDrivers(&count));
        EXPECT_EQ(0, count);
    }
    kits::fmod::ResetDrivers();

    // Plug-ins: DSP descriptions are kept under handles that make units; outputs are checked.
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "Kept");
    unsigned int handle = 0;
    ASSERT_EQ(FMOD_OK, kit.system->registerDSP(&description, &handle));
    EXPECT_NE(0u, handle);
    FMOD::DSP* dsp = nullptr;
    ASSERT_EQ(FMOD_OK, kit.system->createDSPByPlugin(handle, &dsp));
    char name[32] = {};
    EXPECT_EQ(FMOD_OK, dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("Kept", name);
    EXPECT_EQ(FMOD_OK, dsp->release());
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->createDSPByPlugin(handle + 1, &dsp));
    EXPECT_EQ(nullptr, dsp);
    FMOD_OUTPUT_DESCRIPTION output{};
    output.version = FMOD_OUTPUT_PLUGIN_VERSION;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->registerOutput(&output, &handle)); // no init
    output.init = [](FMOD_OUTPUT_STATE*, int, FMOD_INITFLAGS, int*, int, FMOD_SOUND_FORMAT*, int, int, void*) { return FMOD_OK; };
    output.version = 1;
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->registerOutput(&output, &handle));
    output.version = FMOD_OUTPUT_PLUGIN_VERSION;
    EXPECT_EQ(FMOD_OK, kit.system->registerOutput(&output, &handle));
    EXPECT_EQ(1u, handle);
    unsigned int again = 0;
    EXPECT_EQ(FMOD_OK, kit.system->registerOutput(&output, &again)); // every start-up registers it
    EXPECT_EQ(handle, again);
    EXPECT_EQ(FMOD_OK, kit.system->registerDSP(&description, &again));
    EXPECT_EQ(kit.system->registerDSP(&description, &handle), FMOD_OK);
    EXPECT_EQ(handle, again);

    // Short blocks mix at the kit's shortest length; a zero length is refused.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setDSPBufferSize(0, 4));
    EXPECT_EQ(FMOD_OK, system->setDSPBufferSize(16, 4));
    unsigned int length = 0;
    EXPECT_EQ(FMOD_OK, system->getDSPBufferSize(&length, nullptr));
    EXPECT_EQ(64u, length);
    system->release();
}

TEST(FmodKit, VirtualTime)
{
    // In virtual time a real-time output mixes in lockstep with the simulator's clock.
    kits::sim::SetVirtualTime(true);
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND);
        FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
        EXPECT_EQ(FMOD_OK, kit.system->getOutput(&output));
        EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND_NRT, output);
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(0u, kit.Clock()); // the clock stands still with the simulator's
        kits::sim::AdvanceTime(0.1); // 4800 frames: four whole blocks
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(4096u, kit.Clock());
        kits::sim::AdvanceTime(0.1);
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(9216u, kit.Clock()); // floor(9600 / 1024) blocks
        // Across close and init the clock keeps its count and follows the simulator from there.
        EXPECT_EQ(FMOD_OK, kit.system->close());
        EXPECT_EQ(FMOD_OK, kit.system->init(64, FMOD_INIT_NORMAL, nullptr));
        kits::sim::AdvanceTime(0.1);
        EXPECT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(9216u + 4096u, kit.Clock());
    }
    kits::sim::SetVirtualTime(false);
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND);
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    EXPECT_EQ(FMOD_OK, kit.system->getOutput(&output));
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
}
