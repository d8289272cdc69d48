// What the kit's test files share: a system on an output, its renders and the files they read.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod.h"
#include "kits/fmod/fmod_kit_test.h"

namespace kits::fmod::fmodtest
{
using kits::fmod::WavData;
using kits::fmod::tools::Signal;
inline constexpr uint64_t kTwo32 = uint64_t(1) << 32;

inline std::string TempPath(const std::string& name)
{
    static int counter = 0;
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return testing::TempDir() + "fmodkit_" + test->name() + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" + name;
}

inline std::vector<float> SignalOf(Signal::Kind kind, double value, int channels, int rate, size_t frames)
{
    Signal signal;
    signal.kind = kind;
    signal.value = value;
    return kits::fmod::tools::MakeSignal(signal, channels, rate, frames);
}

// A system on an output (a WAV file for the WAV outputs), initialised; released at the end.
struct Kit
{
    FMOD::System* system = nullptr;
    std::string wav;

    explicit Kit(FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_WAVWRITER_NRT, int channels = 64, const std::function<void(FMOD::System*)>& before = nullptr)
    {
        EXPECT_EQ(FMOD_OK, FMOD::System_Create(&system));
        EXPECT_EQ(FMOD_OK, system->setOutput(output));
        if (output == FMOD_OUTPUTTYPE_WAVWRITER_NRT || output == FMOD_OUTPUTTYPE_WAVWRITER)
        {
            wav = TempPath("mix.wav");
            EXPECT_EQ(FMOD_OK, kits::fmod::SetOutputFile(system, wav.c_str()));
        }
        if (before)
            before(system);
        EXPECT_EQ(FMOD_OK, system->init(channels, FMOD_INIT_NORMAL, nullptr));
    }
    ~Kit()
    {
        system->release();
        if (!wav.empty())
            unlink(wav.c_str());
    }

    FMOD::Sound* Sound(const std::vector<float>& samples, int channels, int rate, FMOD_MODE mode = FMOD_LOOP_OFF)
    {
        const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, channels, rate, samples.data(), samples.size() / size_t(channels));
        FMOD_CREATESOUNDEXINFO info{};
        info.cbsize = sizeof(info);
        info.length = unsigned(bytes.size());
        FMOD::Sound* sound = nullptr;
        EXPECT_EQ(FMOD_OK, system->createSound(reinterpret_cast<const char*>(bytes.data()), mode | FMOD_OPENMEMORY, &info, &sound));
        return sound;
    }

    FMOD::Channel* Play(FMOD::Sound* sound, bool paused = false)
    {
        FMOD::Channel* channel = nullptr;
        EXPECT_EQ(FMOD_OK, system->playSound(FMOD_CHANNEL_FREE, sound, paused, &channel));
        return channel;
    }

    FMOD::ChannelGroup* Master()
    {
        FMOD::ChannelGroup* master = nullptr;
        EXPECT_EQ(FMOD_OK, system->getMasterChannelGroup(&master));
        return master;
    }

    uint64_t Clock()
    {
        unsigned int hi = 0, lo = 0;
        EXPECT_EQ(FMOD_OK, system->getDSPClock(&hi, &lo));
        return (uint64_t(hi) << 32) | lo;
    }

    // Closes the system (the WAV header is final) and reads the mix back.
    WavData Mix()
    {
        EXPECT_EQ(FMOD_OK, system->close());
        return kits::fmod::ReadWav(wav.c_str());
    }
};

// The mix of blocks mixed after setup, on a fresh WAVWRITER_NRT system.
inline WavData Render(int blocks, const std::function<void(Kit&)>& setup)
{
    Kit kit;
    setup(kit);
    EXPECT_EQ(FMOD_OK, kits::fmod::MixBlocks(kit.system, blocks));
    return kit.Mix();
}

inline std::vector<size_t> NonZeroFrames(const WavData& wav)
{
    std::vector<size_t> frames;
    for (size_t f = 0; f < wav.Frames(); ++f)
    {
        for (int c = 0; c < wav.channels; ++c)
        {
            if (wav.samples[f * size_t(wav.channels) + size_t(c)] != 0.0f)
            {
                frames.push_back(f);
                break;
            }
        }
    }
    return frames;
}

inline unsigned int Position(FMOD::Channel* channel)
{
    unsigned int position = 0;
    EXPECT_EQ(FMOD_OK, channel->getPosition(&position, FMOD_TIMEUNIT_PCM));
    return position;
}

inline std::vector<uint8_t> FileBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Virtual-voice reports: the channel, and whether it became virtual.
inline std::vector<std::pair<FMOD::Channel*, bool>> g_VirtualReports;

inline FMOD_RESULT RecordVirtual(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* becameVirtual, void*)
{
    if (type == FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE)
        g_VirtualReports.push_back({channel, becameVirtual != nullptr});
    return FMOD_OK;
}
}
