// The AudioSettings internal calls and the configuration-changed event, from real C#; the clip
// values and the clip's reader on a stream thread.
#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Tests/Scripting/AudioScriptingTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ScopedEnvironment.h"

namespace
{
using audioscripting::kFixtureAssembly;
using audioscripting::Method;
ManagedTestAssembly s_FixtureAssembly(kFixtureAssembly);

const char kDisabled[] = "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.";
const char kRecursion[] =
    "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the "
    "deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.";

std::string CallString(const char* name)
{
    ScriptingInvocation invocation(Method(name, 0));
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    return exception != nullptr ? "<exception>" : std::string(text.c_str());
}

int32_t CallInt(const char* name)
{
    ScriptingInvocation invocation(Method(name, 0));
    ScriptingExceptionPtr exception = nullptr;
    const int32_t value = invocation.InvokeReturningInt(&exception);
    EXPECT_EQ(nullptr, exception);
    return value;
}

bool CallReset(const AudioConfiguration& c)
{
    ScriptingInvocation invocation(Method("Reset", 5));
    for (int32_t value : {c.speakerMode, c.dspBufferSize, c.sampleRate, c.numRealVoices, c.numVirtualVoices})
        invocation.Arguments().AddInt(value);
    ScriptingExceptionPtr exception = nullptr;
    const bool result = invocation.InvokeReturningBool(&exception);
    EXPECT_EQ(nullptr, exception);
    return result;
}

void Listen(bool resetInHandler)
{
    ScriptingInvocation invocation(Method("Listen", 1));
    invocation.Arguments().AddBoolean(resetInHandler);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    EXPECT_EQ(nullptr, exception);
}

void StopListening()
{
    ScriptingInvocation invocation(Method("StopListening", 0));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// An audio manager on the non-real-time kit output while it lives; scripts hear its events.
class ScriptedAudio
{
public:
    ScriptedAudio()
    {
        kits::fmod::SetFaults(nullptr);
        manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
        CallString("TakeLog");
    }
    ~ScriptedAudio()
    {
        StopListening();
        DestroySingleObject(manager);
    }
    ScriptedAudio(const ScriptedAudio&) = delete;
    ScriptedAudio& operator=(const ScriptedAudio&) = delete;

    ScopedEnvironment output{"KESTU_FMOD_OUTPUT", "nosound_nrt"};
    AudioManager* manager = nullptr;
};
}

TEST(AudioSettings, ScriptsReadTheClockAndTheOutputRate)
{
    // No audio manager at all: zeros, quietly.
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ("0", CallString("DspTime"));
        EXPECT_EQ(0, CallInt("OutputSampleRate"));
        EXPECT_TRUE(log.Messages().empty());
    }
    ScriptedAudio audio;
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(0, CallInt("OutputSampleRate")) << "not started";
        audio.manager->SetDisableAudio(true);
        EXPECT_EQ(0, CallInt("OutputSampleRate"));
        EXPECT_EQ(std::vector<std::string>{kDisabled}, log.MessagesOf({LogTypeError}));
        audio.manager->SetDisableAudio(false);
    }
    audio.manager->PostLoad(0);
    ASSERT_NE(nullptr, audio.manager->GetFMODSystem());
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(audio.manager->GetFMODSystem(), 3));
    EXPECT_EQ(3072.0 / 48000.0, std::stod(CallString("DspTime")));
    EXPECT_EQ(48000, CallInt("OutputSampleRate"));
    audio.manager->SetPause(true);
    ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(audio.manager->GetFMODSystem(), 2));
    EXPECT_EQ(3072.0 / 48000.0, std::stod(CallString("DspTime"))) << "stands still while paused";
}

// The extension manager's update extends the listener that joined the audio manager last.
TEST(AudioExtensionTests, TheUpdateSeesTheCurrentListener)
{
    ScriptedAudio audio;
    audio.manager->PostLoad(0);
    ASSERT_NE(nullptr, audio.manager->GetFMODSystem());
    EXPECT_EQ("none", CallString("CurrentListener"));
    const char* const components[] = {"Transform", "AudioListener", nullptr};
    GameObject* first = CreateGameObjectWithComponents("Ears", components);
    GameObject* second = CreateGameObjectWithComponents("Later ears", components);
    EXPECT_EQ("Later ears", CallString("CurrentListener"));
    DestroyObjectHighLevel(second);
    EXPECT_EQ("Ears", CallString("CurrentListener"));
    DestroyObjectHighLevel(first);
    EXPECT_EQ("none", CallString("CurrentListener"));
}

TEST(AudioSettings, ScriptsReadAndResetTheConfiguration)
{
    ScriptedAudio audio;
    EXPECT_EQ("0 0 0 0 0", CallString("Configuration"));
    EXPECT_FALSE(CallReset(AudioConfiguration{2, 512, 44100, 16, 128})) << "no audio system";
    EXPECT_EQ(0, audio.manager->GetSampleRateSetting());

    audio.manager->PostLoad(0);
    EXPECT_EQ("2 1024 48000 32 512", CallString("Configuration"));
    Listen(false);
    EXPECT_TRUE(CallReset(AudioConfiguration{1, 512, 44100, 16, 128}));
    EXPECT_EQ("configuration;", CallString("TakeLog"));
    EXPECT_EQ("1 512 44100 16 128", CallString("Configuration"));
    EXPECT_EQ(44100, CallInt("OutputSampleRate"));
    EXPECT_EQ("|", CallString("PluginNames"));

    // A changed device list reaches scripts at the next update, as a device change.
    kits::fmod::ChangeDevices();
    audio.manager->Update();
    EXPECT_EQ("device;", CallString("TakeLog"));
}

TEST(AudioSettings, ScriptsResettingFromTheirHandlerAreHeardTwice)
{
    ScriptedAudio audio;
    audio.manager->PostLoad(0);
    Listen(true);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_TRUE(CallReset(AudioConfiguration{2, 1024, 48000, 32, 512}));
    EXPECT_EQ("configuration;configuration;", CallString("TakeLog"));
    EXPECT_EQ(std::vector<std::string>{kRecursion}, log.MessagesOf({LogTypeError, LogTypeException}));
}

TEST(AudioClip, ScriptsReadLengthSamplesFrequencyAndAmbisonic)
{
    ScriptedAudio audio;
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    clip->SetFormat(44100, 2, 1.5f);
    ScriptingGCHandle handle;
    handle.AcquireStrong(GetOrCreateScriptingWrapper(clip));
    const auto values = [&] {
        ScriptingInvocation invocation(Method("ClipValues", 1));
        invocation.Arguments().AddObject(handle.Resolve());
        ScriptingExceptionPtr exception = nullptr;
        const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
        return exception != nullptr ? std::string("<exception>") : std::string(text.c_str());
    };
    EXPECT_EQ("1.5 66150 44100 False", values());
    // A destroyed clip raises the null-reference error.
    DestroySingleObject(clip);
    EXPECT_EQ("null", values());
    handle.Release();
}

// The audio module's stream threads run a clip's reader after attaching to the runtime; the
// reader fills the buffer it was handed, on that thread.
TEST(AudioExtensionTests, TheReaderFillsTheBufferOnTheStreamThread)
{
    AudioClip* clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
    ScriptingGCHandle clipHandle, dataHandle;
    clipHandle.AcquireStrong(GetOrCreateScriptingWrapper(clip));
    ScriptingInvocation setReader(Method("SetCountingReader", 1));
    setReader.Arguments().AddObject(clipHandle.Resolve());
    ScriptingExceptionPtr exception = nullptr;
    setReader.Invoke(&exception);
    ASSERT_EQ(nullptr, exception);

    constexpr int32_t kSamples = 8;
    dataHandle.AcquireStrong(reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayNew(ScriptingClassFromName(ScriptingGetCorlib(), "System", "Single"), sizeof(float), kSamples)));
    std::thread stream([&] {
        ScriptingThreadScope scope(ScriptingGetDomain());
        ScriptingInvocation read(clipHandle.Resolve(), GetAudioScriptingClasses().audioClipInvokePCMReaderCallback_Internal);
        read.Arguments().AddArray(reinterpret_cast<ScriptingArrayPtr>(dataHandle.Resolve()));
        ScriptingExceptionPtr readException = nullptr;
        read.Invoke(&readException);
        EXPECT_EQ(nullptr, readException);
    });
    stream.join();

    const float* samples = static_cast<const float*>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(dataHandle.Resolve()), 0, sizeof(float)));
    for (int32_t i = 0; i < kSamples; ++i)
        EXPECT_EQ(float(i), samples[i]);
    ScriptingInvocation elsewhere(Method("ReaderRanElsewhere", 0));
    EXPECT_TRUE(elsewhere.InvokeReturningBool(&exception));
    dataHandle.Release();
    clipHandle.Release();
    DestroySingleObject(clip);
}
