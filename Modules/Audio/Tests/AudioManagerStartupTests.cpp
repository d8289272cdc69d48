// The audio manager's start-up: its fallback chain over injected kit faults, the speaker mode and
// buffer-size rules, disabled audio, and the kit callbacks it installs.
#include <gtest/gtest.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
using audiotest::AudioFixture;
using audiotest::ConsoleCapture;

const char kForcedRate[] = "Forced to initialize FMOD to to the device driver's system output rate";
const char kAllFailed[] =
    "Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction";
const char kEmulated[] =
    "FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio drivers and/or hardware for "
    "malfunction.\n";
const char kBatchNoSound[] = "FMOD initialized on nosound output\n";

// One device whose own rate differs from the kit's default software rate (48000).
void InstallSlowDevice()
{
    kits::fmod::Driver device;
    device.name = "Slow device";
    device.guid.Data1 = 0x5107;
    device.rate = 22050;
    kits::fmod::SetDrivers({device});
}

int32_t KitRate(FMOD::System* system)
{
    int rate = 0;
    EXPECT_EQ(FMOD_OK, system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    return rate;
}

FMOD_OUTPUTTYPE KitOutput(FMOD::System* system)
{
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    EXPECT_EQ(FMOD_OK, system->getOutput(&output));
    return output;
}

int Count(const std::vector<std::string>& messages, const std::string& text)
{
    int count = 0;
    for (const std::string& message : messages)
        count += message.find(text) != std::string::npos ? 1 : 0;
    return count;
}
}

TEST(AudioManager, StartupFallbacks)
{
    struct Case
    {
        const char* what;
        const char* faults;
        int32_t sampleRateSetting;
        bool batch;
        bool started;
        FMOD_OUTPUTTYPE output;
        int32_t rate;
        std::vector<std::string> messages; // every error and warning, in order, by its start
        std::string console;
    };
    const Case cases[] = {
        {"the requested output works", "", 0, false, true, FMOD_OUTPUTTYPE_NOSOUND_NRT, 48000, {}, ""},
        {"a custom rate", "", 44100, false, true, FMOD_OUTPUTTYPE_NOSOUND_NRT, 44100, {}, ""},
        {"the requested output fails once, the driver's rate is forced", "init=60x1", 0, false, true, FMOD_OUTPUTTYPE_NOSOUND_NRT, 22050,
            {"FMOD failed to initialize the output device.: \"", std::string(kForcedRate) + " 22050, this may impact performance and/or give inconsistent "
                                                                                      "experiences compared to selected sample rate 48000"},
            ""},
        {"a custom rate the kit refuses falls back to its own", "rate:44100", 44100, false, true, FMOD_OUTPUTTYPE_NOSOUND_NRT, 48000,
            {"FMOD failed to set the software format to the custom sample rate 44100, trying software fallback rate 48000"}, ""},
        {"both rates refused: the driver's", "rate:44100,48000", 44100, false, true, FMOD_OUTPUTTYPE_NOSOUND_NRT, 22050,
            {"FMOD failed to set the software format to the custom sample rate 44100, trying software fallback rate 48000",
                "FMOD failed to set the software format to the previously acquired software sample rate 48000, trying device driver's system output rate 22050",
                std::string(kForcedRate) + " 22050, this may impact performance and/or give inconsistent experiences compared to selected sample rate 44100"},
            ""},
        {"the automatic output fails: no sound, interactive", "output:0", 0, false, true, FMOD_OUTPUTTYPE_NOSOUND,  48000,
            {"FMOD was unable to select requested output: 0: \"", "FMOD was unable to select requested output: 0: \""}, kEmulated},
        {"the automatic output fails: no sound, batch", "output:0", 0, true, true, FMOD_OUTPUTTYPE_NOSOUND, 48000,
            {"FMOD was unable to select requested output: 0: \"", "FMOD was unable to select requested output: 0: \""}, kBatchNoSound},
        {"every output fails", "output:0,2", 0, false, false, FMOD_OUTPUTTYPE_AUTODETECT, 0,
            {"FMOD was unable to select requested output: 0: \"", "FMOD was unable to select requested output: 0: \"",
                "FMOD was unable to select requested output: 2: \"", kAllFailed},
            ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioFixture audio;
        InstallSlowDevice();
        SetBatchMode(c.batch);
        ASSERT_TRUE(kits::fmod::SetFaults(c.faults));
        audio.Manager().SetSampleRateSetting(c.sampleRateSetting);
        LogCollector log(LogCollector::kQuietConsole);
        ConsoleCapture console;
        audio.Manager().PostLoad(0);
        const std::vector<std::string> messages = log.MessagesOf({LogTypeError, LogTypeWarning});
        ASSERT_EQ(c.messages.size(), messages.size()) << ::testing::PrintToString(messages);
        for (size_t i = 0; i < messages.size(); ++i)
            EXPECT_EQ(0u, messages[i].find(c.messages[i])) << messages[i];
        EXPECT_EQ(c.console, console.Printed());
        EXPECT_EQ(c.started, audio.System() != nullptr);
        EXPECT_EQ(!c.started, audio.Manager().IsAudioDisabled());
        EXPECT_EQ(!c.batch && c.console == kEmulated, audio.Manager().IsEmulatedNoSound());
        if (!c.started)
        {
            // Audio stays off: nothing reaches the kit again.
            const int64_t calls = audio.KitCalls();
            audio.Manager().PostLoad(0);
            EXPECT_FALSE(audio.Manager().InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
            audio.Manager().Update();
            audio.Manager().SetPlayerPaused(true);
            audio.Manager().SetPlayerPaused(false);
            EXPECT_EQ(calls, audio.KitCalls());
            EXPECT_EQ(1, Count(log.Messages(), kAllFailed));
            continue;
        }
        EXPECT_EQ(c.output, KitOutput(audio.System()));
        EXPECT_EQ(c.rate, KitRate(audio.System()));
        ASSERT_NE(nullptr, audio.Manager().GetChannelGroup_NoFX_UseVolume());
    }
}

TEST(AudioManager, StartupFallbacksEmulatedNoSoundRetriesOnTheFirstResume)
{
    AudioFixture audio;
    ASSERT_TRUE(kits::fmod::SetFaults("output:0"));
    {
        LogCollector quiet(LogCollector::kQuietConsole);
        ConsoleCapture console;
        audio.Start();
    }
    ASSERT_TRUE(audio.Manager().IsEmulatedNoSound());
    ASSERT_EQ(FMOD_OUTPUTTYPE_NOSOUND, KitOutput(audio.System()));
    FMOD::System* system = audio.System();
    ASSERT_TRUE(kits::fmod::SetFaults(nullptr)); // the device came back
    audio.Manager().SetPlayerPaused(true);
    EXPECT_TRUE(audiotest::GetScriptCalls().configurationChanged.empty());
    audio.Manager().SetPlayerPaused(false);
    // One re-creation on the same system object, on the automatic output.
    EXPECT_EQ(std::vector<bool>{false}, audiotest::GetScriptCalls().configurationChanged);
    EXPECT_EQ(system, audio.System());
    EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND_NRT, KitOutput(audio.System()));
    EXPECT_FALSE(audio.Manager().IsEmulatedNoSound());
    audio.Manager().SetPlayerPaused(true);
    audio.Manager().SetPlayerPaused(false);
    EXPECT_EQ(1u, audiotest::GetScriptCalls().configurationChanged.size());
}

TEST(AudioManager, StartupFallbacksSpeakerMode)
{
    struct Case
    {
        const char* what;
        const char* faults;
        int32_t setting;
        FMOD_SPEAKERMODE driverMode;
        FMOD_SPEAKERMODE expected;
        const char* warning;
    };
    const Case cases[] = {
        {"7 is passed as set", "", 7, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_PROLOGIC, nullptr},
        {"6 with a stereo device is lowered to it", "", 6, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_STEREO, nullptr},
        {"6 with a 7.1 device stays", "", 6, FMOD_SPEAKERMODE_7POINT1, FMOD_SPEAKERMODE_7POINT1, nullptr},
        {"1 with a stereo device stays", "", 1, FMOD_SPEAKERMODE_STEREO, FMOD_SPEAKERMODE_MONO, nullptr},
        {"a refused mode falls back to stereo", "speakermode:5", 5, FMOD_SPEAKERMODE_7POINT1, FMOD_SPEAKERMODE_STEREO,
            "FMOD could not set speaker mode to the one specified in the project settings (5). Falling back to stereo."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioFixture audio;
        kits::fmod::Driver device;
        device.name = "Device";
        device.speakerMode = c.driverMode;
        kits::fmod::SetDrivers({device});
        ASSERT_TRUE(kits::fmod::SetFaults(c.faults));
        audio.Manager().SetSpeakerModeSetting(c.setting);
        LogCollector log(LogCollector::kQuietConsole);
        audio.Start();
        FMOD_SPEAKERMODE mode = FMOD_SPEAKERMODE_RAW;
        EXPECT_EQ(FMOD_OK, audio.System()->getSpeakerMode(&mode));
        EXPECT_EQ(c.expected, mode);
        const std::vector<std::string> expected = c.warning != nullptr ? std::vector<std::string>{c.warning} : std::vector<std::string>{};
        EXPECT_EQ(expected, log.MessagesOf({LogTypeError, LogTypeWarning}));
    }
}

TEST(AudioManager, StartupFallbacksBufferSizeZeroKeepsTheFirstLength)
{
    AudioFixture audio;
    audio.Start();
    EXPECT_EQ(1024, audio.Manager().GetDefaultDSPBufferLength());
    EXPECT_EQ(1024, audio.Manager().GetDSPBufferSize());
    EXPECT_EQ(1024, audio.Manager().GetDSPBufferSizeSetting());
    AudioConfiguration configuration = audio.Manager().GetConfiguration();
    configuration.dspBufferSize = 256;
    ASSERT_TRUE(audio.Manager().ResetConfiguration(configuration));
    EXPECT_EQ(256, audio.Manager().GetDSPBufferSize());
    // Back to 0: the kit's own length of the first start-up, not the last one.
    configuration.dspBufferSize = 0;
    ASSERT_TRUE(audio.Manager().ResetConfiguration(configuration));
    EXPECT_EQ(1024, audio.Manager().GetDSPBufferSize());
    EXPECT_EQ(1024, audio.Manager().GetDSPBufferSizeSetting());
    EXPECT_EQ(0, audio.Manager().GetRequestedDSPBufferSize());
    // A length shorter than the kit mixes is taken at the kit's length.
    configuration.dspBufferSize = 16;
    ASSERT_TRUE(audio.Manager().ResetConfiguration(configuration));
    EXPECT_EQ(64, audio.Manager().GetDSPBufferSize());
    EXPECT_EQ(64, audio.Manager().GetDSPBufferSizeSetting());
    EXPECT_EQ(16, audio.Manager().GetRequestedDSPBufferSize());
}

TEST(AudioManager, StartupFallbacksWithoutDevices)
{
    AudioFixture audio;
    // Zero devices: every attempt fails without a message of its own.
    kits::fmod::SetDrivers({});
    LogCollector log(LogCollector::kQuietConsole);
    audio.Manager().PostLoad(0);
    EXPECT_EQ(nullptr, audio.System());
    EXPECT_TRUE(audio.Manager().IsAudioDisabled());
    EXPECT_EQ(std::vector<std::string>{kAllFailed}, log.MessagesOf({LogTypeError, LogTypeWarning}));
}

TEST(AudioManager, DisabledAudioMakesNoKitCall)
{
    AudioFixture audio;
    audio.Manager().SetDisableAudio(true);
    const int64_t calls = audio.KitCalls();
    audio.Manager().PostLoad(0);
    EXPECT_FALSE(audio.Manager().InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
    audio.Manager().Update();
    audio.Manager().FixedUpdate();
    EXPECT_EQ(calls, audio.KitCalls());
    EXPECT_EQ(nullptr, audio.System());
    EXPECT_EQ(0, audio.Manager().GetNumDrivers());
    EXPECT_EQ(0.0, audio.Manager().GetDSPTime());
    int32_t count = -1;
    EXPECT_EQ(nullptr, GetAudioEffectPlugins(&count));
    EXPECT_EQ(0, count);
}

TEST(AudioManager, ADebugKitWithoutDebugOutputIsReported)
{
    AudioFixture audio;
    kits::fmod::SetDebugKit(true);
    LogCollector log(LogCollector::kQuietConsole);
    audio.Start();
    EXPECT_EQ(std::vector<std::string>{"This version of FMOD does not support debug output. Please rebuild Kestu with the Debug (-D postfixed) version of the "
                                       "FMOD libraries, or turn off the FMOD logging switches."},
        log.MessagesOf({LogTypeError}));
}

TEST(AudioManager, KitFileCallbacksAnswerTheKitsResults)
{
    AudioFixture audio;
    TemporaryFolder folder;
    const std::string path = folder.Path() + "/sound.bin";
    {
        std::ofstream file(path, std::ios::binary);
        file << "0123456789";
    }
    unsigned int size = 0;
    void* handle = nullptr;
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, AudioManager::FMODFileOpen((folder.Path() + "/missing.bin").c_str(), 0, &size, &handle, nullptr));
    EXPECT_EQ(nullptr, handle);
    ASSERT_EQ(FMOD_OK, AudioManager::FMODFileOpen(path.c_str(), 0, &size, &handle, nullptr));
    EXPECT_EQ(10u, size);
    char buffer[16] = {};
    unsigned int read = 0;
    EXPECT_EQ(FMOD_OK, AudioManager::FMODFileSeek(handle, 2, nullptr));
    EXPECT_EQ(FMOD_OK, AudioManager::FMODFileRead(handle, buffer, 4, &read, nullptr));
    EXPECT_EQ(std::string("2345"), std::string(buffer, read));
    EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioManager::FMODFileRead(handle, buffer, 16, &read, nullptr)); // a short read
    EXPECT_EQ(4u, read);
    EXPECT_EQ(FMOD_OK, AudioManager::FMODFileClose(handle, nullptr));
    EXPECT_EQ(FMOD_ERR_INTERNAL, AudioManager::FMODFileRead(nullptr, buffer, 4, &read, nullptr));
    EXPECT_EQ(FMOD_ERR_INTERNAL, AudioManager::FMODFileSeek(nullptr, 0, nullptr));
    EXPECT_EQ(FMOD_ERR_FILE_BAD, AudioManager::FMODFileClose(nullptr, nullptr));
    EXPECT_EQ(1.0f, AudioManager::Rolloff3DCallback(nullptr, 1000.0f));
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, AudioManager::OnFMODSystemCallback(nullptr, FMOD_SYSTEM_CALLBACKTYPE(7), nullptr, &size));
    EXPECT_EQ(FMOD_OK, AudioManager::OnFMODSystemCallback(nullptr, FMOD_SYSTEM_CALLBACKTYPE(7), nullptr, nullptr));
    EXPECT_EQ(FMOD_OK, AudioManager::OnFMODSystemCallback(nullptr, FMOD_SYSTEM_CALLBACKTYPE(3), nullptr, nullptr));
}

TEST(AudioManager, KitMemoryGoesThroughTheEngineAllocator)
{
    AudioFixture audio;
    struct Case
    {
        FMOD_MEMORY_TYPE type;
        MemLabelIdentifier label;
    };
    const Case cases[] = {
        {FMOD_MEMORY_NORMAL, MemLabelIdentifier::FMOD},
        {FMOD_MEMORY_STREAM_FILE, MemLabelIdentifier::FMODStream},
        {FMOD_MEMORY_STREAM_DECODE, MemLabelIdentifier::FMODStream},
        {FMOD_MEMORY_SAMPLEDATA, MemLabelIdentifier::FMODSample},
        {FMOD_MEMORY_DSP_BUFFER, MemLabelIdentifier::FMODExtraDSP},
        {0x10000u | FMOD_MEMORY_SAMPLEDATA, MemLabelIdentifier::FMODSample}, // the low 16 bits decide
    };
    for (const Case& c : cases)
    {
        void* pointer = AudioManager::FMODAlloc(40, c.type);
        ASSERT_NE(nullptr, pointer);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pointer) % 16);
        std::memset(pointer, 7, 40);
        pointer = AudioManager::FMODRealloc(pointer, 4000, c.type);
        ASSERT_NE(nullptr, pointer);
        EXPECT_EQ(7, static_cast<unsigned char*>(pointer)[39]);
        AudioManager::FMODFree(pointer, c.type);
    }
}
