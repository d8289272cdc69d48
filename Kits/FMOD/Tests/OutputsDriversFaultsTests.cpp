// Outputs chosen by the environment, injected failures, plug-in outputs and device lists.
#include <stdlib.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include "Kits/FMOD/Tests/FmodKitTestSupport.h"

namespace
{
using namespace kits::fmod::fmodtest;

struct ScopedEnvironment
{
    std::string name;
    ScopedEnvironment(const char* variable, const char* value)
        : name(variable)
    {
        setenv(variable, value, 1);
    }
    ~ScopedEnvironment() { unsetenv(name.c_str()); }
};

// A plug-in output that keeps what its init was told and reads a block every update.
struct Recorder
{
    int inits = 0, starts = 0, closes = 0;
    int rate = 0, channels = 0;
    FMOD_OUTPUT_STATE* state = nullptr;
    std::vector<float> read;
    FMOD_RESULT lastRead = FMOD_OK;
} g_Recorder;

FMOD_RESULT RecorderDrivers(FMOD_OUTPUT_STATE*, int* count)
{
    *count = 1;
    return FMOD_OK;
}
FMOD_RESULT RecorderName(FMOD_OUTPUT_STATE*, int, char* name, int length)
{
    snprintf(name, size_t(length), "%s", "KestuAudioRenderer");
    return FMOD_OK;
}
FMOD_RESULT RecorderInit(FMOD_OUTPUT_STATE* state, int, FMOD_INITFLAGS, int* rate, int channels, FMOD_SOUND_FORMAT* format, int, int, void*)
{
    ++g_Recorder.inits;
    g_Recorder.state = state;
    g_Recorder.rate = *rate;
    g_Recorder.channels = channels;
    *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    return FMOD_OK;
}
FMOD_RESULT RecorderStart(FMOD_OUTPUT_STATE*)
{
    ++g_Recorder.starts;
    return FMOD_OK;
}
FMOD_RESULT RecorderUpdate(FMOD_OUTPUT_STATE* state)
{
    std::vector<float> block(1024 * size_t(g_Recorder.channels));
    g_Recorder.lastRead = state->readfrommixer(state, block.data(), 1024);
    g_Recorder.read.insert(g_Recorder.read.end(), block.begin(), block.end());
    return FMOD_OK;
}
FMOD_RESULT RecorderClose(FMOD_OUTPUT_STATE*)
{
    ++g_Recorder.closes;
    return FMOD_OK;
}

struct DeviceReports
{
    std::atomic<int> count{0};
    std::atomic<int> kind{-1};
    std::thread::id thread;
} g_Devices;

FMOD_RESULT RecordDevices(FMOD_SYSTEM*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void*)
{
    g_Devices.kind = int(type);
    g_Devices.thread = std::this_thread::get_id();
    ++g_Devices.count;
    return FMOD_OK;
}
}

TEST(FmodKit, OutputsDriversFaultsAutomaticOutput)
{
    // The automatic output is the one KESTU_FMOD_OUTPUT names (no sound without it).
    struct Case
    {
        const char* value;
        FMOD_OUTPUTTYPE output;
    };
    const Case cases[] = {
        {"nosound", FMOD_OUTPUTTYPE_NOSOUND},
        {"wav", FMOD_OUTPUTTYPE_WAVWRITER},
        {"nosound_nrt", FMOD_OUTPUTTYPE_NOSOUND_NRT},
        {"wav_nrt", FMOD_OUTPUTTYPE_WAVWRITER_NRT},
    };
    const std::string wav = TempPath("automatic.wav");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        ScopedEnvironment output("KESTU_FMOD_OUTPUT", c.value);
        ScopedEnvironment file("KESTU_FMOD_WAV", wav.c_str());
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
        ASSERT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_AUTODETECT));
        ASSERT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
        FMOD_OUTPUTTYPE chosen = FMOD_OUTPUTTYPE_AUTODETECT;
        EXPECT_EQ(FMOD_OK, system->getOutput(&chosen));
        EXPECT_EQ(c.output, chosen);
        system->release();
        unlink(wav.c_str());
    }
}

TEST(FmodKit, OutputsDriversFaultsInjected)
{
    // KESTU_FMOD_FAIL fails exactly the calls it names, with its codes.
    kits::fmod::Driver driver;
    kits::fmod::SetDrivers({driver, driver, driver});
    {
        ScopedEnvironment faults("KESTU_FMOD_FAIL", "output:0;rate:22050;driver:1=60");
        FMOD::System* system = nullptr;
        ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
        EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->setOutput(FMOD_OUTPUTTYPE_AUTODETECT));
        EXPECT_EQ(FMOD_OK, system->setOutput(FMOD_OUTPUTTYPE_NOSOUND_NRT));
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, system->setSoftwareFormat(22050, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
        EXPECT_EQ(FMOD_OK, system->setSoftwareFormat(44100, FMOD_SOUND_FORMAT_PCMFLOAT, 0, 8, FMOD_DSP_RESAMPLER_LINEAR));
        EXPECT_EQ(FMOD_ERR_OUTPUT_INIT, system->setDriver(1));
        EXPECT_EQ(FMOD_OK, system->setDriver(2));
        EXPECT_EQ(FMOD_OK, system->init(8, FMOD_INIT_NORMAL, nullptr));
        system->release();
    }
    // A new system without the variable drops its rules.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    EXPECT_EQ(FMOD_OK, system->setDriver(1));
    system->release();
    kits::fmod::ResetDrivers();
}

TEST(FmodKit, OutputsDriversFaultsPluginOutput)
{
    // The engine's recorder as a plug-in output: its init gets the rate and channels and answers
    // float samples; it reads the mix a block at a time; switching back to no sound ends it.
    g_Recorder = Recorder();
    Kit kit(FMOD_OUTPUTTYPE_NOSOUND_NRT);
    FMOD_OUTPUT_DESCRIPTION description{};
    description.version = FMOD_OUTPUT_PLUGIN_VERSION;
    description.name = "KestuAudioRenderer";
    description.getnumdrivers = RecorderDrivers;
    description.getdrivername = RecorderName;
    description.init = RecorderInit;
    description.start = RecorderStart;
    description.update = RecorderUpdate;
    description.close = RecorderClose;
    unsigned int handle = 0;
    ASSERT_EQ(FMOD_OK, kit.system->registerOutput(&description, &handle));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, kit.system->setOutputByPlugin(handle + 1));
    kit.Play(kit.Sound(SignalOf(Signal::Kind::Constant, 0.5, 2, 48000, 48000), 2, 48000));
    ASSERT_EQ(FMOD_OK, kit.system->setOutputByPlugin(handle));
    EXPECT_EQ(1, g_Recorder.inits);
    EXPECT_EQ(1, g_Recorder.starts);
    EXPECT_EQ(48000, g_Recorder.rate);
    EXPECT_EQ(2, g_Recorder.channels);
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    unsigned int selected = 0;
    EXPECT_EQ(FMOD_OK, kit.system->getOutput(&output));
    EXPECT_EQ(FMOD_OK, kit.system->getOutputByPlugin(&selected));
    EXPECT_EQ(FMOD_OUTPUTTYPE_PLUGIN, output);
    EXPECT_EQ(handle, selected);
    int drivers = 0;
    char name[64] = {};
    EXPECT_EQ(FMOD_OK, kit.system->getNumDrivers(&drivers));
    EXPECT_EQ(FMOD_OK, kit.system->getDriverInfo(0, name, sizeof(name), nullptr));
    EXPECT_EQ(1, drivers);
    EXPECT_STREQ("KestuAudioRenderer", name);
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, kits::fmod::MixBlocks(kit.system, 1)); // the plug-in reads its own blocks

    ASSERT_EQ(FMOD_OK, kit.system->update());
    ASSERT_EQ(FMOD_OK, kit.system->update());
    EXPECT_EQ(FMOD_OK, g_Recorder.lastRead);
    ASSERT_EQ(2u * 2048u, g_Recorder.read.size());
    for (float sample : g_Recorder.read)
        ASSERT_EQ(0.5f, sample);
    EXPECT_EQ(2048u, kit.Clock());

    // Back to the no-sound output: the recorder is closed and the mixer thread runs again.
    ASSERT_EQ(FMOD_OK, kit.system->setOutput(FMOD_OUTPUTTYPE_NOSOUND));
    EXPECT_EQ(1, g_Recorder.closes);
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, g_Recorder.state->readfrommixer(g_Recorder.state, g_Recorder.read.data(), 16));
    for (int i = 0; i < 2000 && kit.Clock() < 2048u + 4096u; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(kit.Clock(), 2048u + 4096u);
    EXPECT_EQ(FMOD_OK, kit.system->getOutput(&output));
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, output);
}

TEST(FmodKit, OutputsDriversFaultsDeviceChange)
{
    // A changed device list is reported in the next update, on its thread, never by the mixer.
    kits::fmod::Driver a, b, c;
    a.guid.Data1 = 1;
    b.guid.Data1 = 2;
    c.guid.Data1 = 3;
    kits::fmod::SetDrivers({a, b, c});
    {
        Kit kit(FMOD_OUTPUTTYPE_NOSOUND);
        g_Devices.count = 0;
        ASSERT_EQ(FMOD_OK, kit.system->setCallback(RecordDevices));
        int drivers = 0;
        EXPECT_EQ(FMOD_OK, kit.system->getNumDrivers(&drivers));
        EXPECT_EQ(3, drivers);
        kits::fmod::ChangeDevices();
        const uint64_t start = kit.Clock();
        for (int i = 0; i < 2000 && kit.Clock() < start + 4096; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(0, g_Devices.count.load()); // the mixer ran meanwhile, and reported nothing
        ASSERT_EQ(FMOD_OK, kit.system->update());
        EXPECT_EQ(1, g_Devices.count.load());
        EXPECT_EQ(int(FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED), g_Devices.kind.load());
        EXPECT_EQ(std::this_thread::get_id(), g_Devices.thread);
    }
    kits::fmod::ResetDrivers();
}

TEST(FmodKit, OutputsDriversFaultsCallLogNames)
{
    // The call log keeps each public call's own name, the system's calls included.
    FMOD::System* system = nullptr;
    ASSERT_EQ(FMOD_OK, FMOD::System_Create(&system));
    kits::fmod::TakeCallLog();
    kits::fmod::SetCallLog(true);
    EXPECT_EQ(FMOD_OK, system->setSoftwareChannels(16));
    int drivers = 0;
    EXPECT_EQ(FMOD_OK, system->getNumDrivers(&drivers));
    kits::fmod::SetCallLog(false);
    EXPECT_EQ((std::vector<std::string>{"setSoftwareChannels", "getNumDrivers"}), kits::fmod::TakeCallLog());
    EXPECT_EQ(FMOD_OK, system->release());
}
