// Shared by the audio suites: the module's classes registered, an audio manager made by its
// class's factory on a non-real-time kit output, the kit's hooks reset around every test, the
// console captured, and C++ fakes in place of the two managed entry points.
#pragma once
#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/StreamedResource.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Utilities/CommandLine.h"

namespace audiotest
{
inline const TestModules kAudioTestModules = {.modules = {"Audio", "Input", "Transform"}, .gameObjects = true, .registerModules = true};

// What PrintConsole printed while it lives (log reports are left to a LogCollector); nothing
// reaches standard output meanwhile.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        Text().clear();
        SetConsoleHook(&Hook);
    }
    ~ConsoleCapture() { SetConsoleHook(nullptr); }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    const std::string& Printed() const { return Text(); }

private:
    static std::string& Text()
    {
        static std::string text;
        return text;
    }
    static bool Hook(int type, const char* format, va_list args)
    {
        if (type != LogTypeDebug)
            return false;
        char line[1024];
        vsnprintf(line, sizeof(line), format, args);
        Text() += line;
        return false;
    }
};

// The calls that reached the managed entry points.
struct ScriptCalls
{
    std::vector<bool> configurationChanged; // deviceWasChanged of each call
    int managerUpdates = 0;
    // Run inside each configuration-changed call.
    void (*handler)() = nullptr;
};
inline ScriptCalls& GetScriptCalls()
{
    static ScriptCalls calls;
    return calls;
}

// A fresh audio manager while it lives, kit output nosound_nrt (mixed by System::update, or
// block by block through kits::fmod::MixBlocks), the kit's faults and devices reset, an
// interactive run, fakes for the managed entry points.
class AudioFixture
{
public:
    AudioFixture()
    {
        SetUpTestModules(kAudioTestModules);
        kits::fmod::SetFaults(nullptr);
        kits::fmod::ResetDrivers();
        kits::fmod::SetDebugKit(false);
        SetBatchMode(false);
        GetScriptCalls() = ScriptCalls();
        GetAudioScriptEntryPoints() = AudioScriptEntryPoints{
            [](bool deviceWasChanged) {
                GetScriptCalls().configurationChanged.push_back(deviceWasChanged);
                if (GetScriptCalls().handler != nullptr)
                    GetScriptCalls().handler();
            },
            [] { ++GetScriptCalls().managerUpdates; }};
        manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
        EXPECT_NE(nullptr, manager);
        EXPECT_EQ(manager, GetAudioManagerPtr());
    }
    ~AudioFixture()
    {
        DestroySingleObject(manager);
        kits::fmod::SetFaults(nullptr);
        kits::fmod::ResetDrivers();
        kits::fmod::SetDebugKit(false);
        SetBatchMode(false);
        ResetAudioScriptEntryPoints();
    }
    AudioFixture(const AudioFixture&) = delete;
    AudioFixture& operator=(const AudioFixture&) = delete;

    AudioManager& Manager() { return *manager; }
    FMOD::System* System() { return manager->GetFMODSystem(); }

    // Starts audio as loading the settings does.
    void Start()
    {
        manager->PostLoad(0);
        ASSERT_NE(nullptr, System());
    }

    void Mix(int blocks) { ASSERT_EQ(FMOD_OK, kits::fmod::MixBlocks(System(), blocks)); }

    static int64_t KitCalls() { return kits::fmod::GetCounters().calls; }

    ScopedEnvironment output{"KESTU_FMOD_OUTPUT", "nosound_nrt"};
    AudioManager* manager = nullptr;
};

// A fresh audio manager started on the non-real-time WAV output, writing the mix to "mix.wav"
// in a folder of its own.
struct WavOutputAudio
{
    WavOutputAudio() { audio.Start(); }
    // The file is complete before the folder goes.
    ~WavOutputAudio() { audio.Manager().CloseFMOD(); }
    WavOutputAudio(const WavOutputAudio&) = delete;
    WavOutputAudio& operator=(const WavOutputAudio&) = delete;
    kits::fmod::WavData ReadMix() const { return kits::fmod::ReadWav(path.c_str()); }

    AudioFixture audio;
    TemporaryFolder folder;
    std::string path = folder / "mix.wav";
    ScopedEnvironment output{"KESTU_FMOD_OUTPUT", "wav_nrt"};
    ScopedEnvironment file{"KESTU_FMOD_WAV", path.c_str()};
};

// Sounds the kit holds open.
inline int64_t LiveSounds()
{
    return kits::fmod::GetCounters().sounds;
}

// A 0.5 s mono WAV of 44100 Hz (PCM16) at path, as a resource of the whole file; an empty
// resource when it cannot be written.
inline StreamedResource WriteHalfSecondWav(const std::string& path)
{
    const std::vector<float> samples(22050, 0.25f);
    const std::vector<uint8_t> bytes = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCM16, 1, 44100, samples.data(), samples.size());
    StreamedResource resource;
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return resource;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (fclose(file) != 0 || !written)
        return resource;
    resource.m_Source.assign(path.c_str());
    resource.m_Size = bytes.size();
    return resource;
}

// The engine's read manager and a path-name persistent manager for the scope.
class ScopedLoading
{
public:
    ScopedLoading()
        : m_CreatedReads(GetAsyncReadManagerPtr() == nullptr)
        , m_Manager(KESTU_NEW(PathNamePersistentManager, MemLabelIdentifier::Manager, MemLabelIdentifier::Manager))
        , m_Previous(GetPersistentManagerPtr())
    {
        if (m_CreatedReads)
            CreateAsyncReadManager();
        RegisterPostLoadOrder();
        BuildClassIDRemap();
        SetPersistentManager(m_Manager);
    }
    ~ScopedLoading()
    {
        SetPersistentManager(m_Previous);
        KESTU_DELETE(m_Manager, MemLabelIdentifier::Manager);
        if (m_CreatedReads)
            DestroyAsyncReadManager();
    }
    ScopedLoading(const ScopedLoading&) = delete;
    ScopedLoading& operator=(const ScopedLoading&) = delete;

    PathNamePersistentManager* operator->() { return m_Manager; }

    // Every object of a content file, loaded (empty when the file does not load).
    std::vector<Object*> LoadFile(const std::string& path)
    {
        std::vector<Object*> objects;
        dynamic_array<int64_t> ids(MemLabelIdentifier::TempAlloc);
        if (m_Manager->LoadFileCompletely(path.c_str()) != 0 || !m_Manager->GetAllFileIDs(path.c_str(), ids))
            return objects;
        for (int64_t id : ids)
            if (Object* object = InstanceIDMapFind(m_Manager->GetInstanceIDFromPathAndLocalID(path.c_str(), id)))
                objects.push_back(object);
        return objects;
    }

private:
    bool m_CreatedReads;
    PathNamePersistentManager* m_Manager;
    PersistentManager* m_Previous;
};

// A test of the named suite on a fixture class of another name (suites are named after engine
// classes, which the fixtures cannot be).
#define AUDIO_TEST_ON(Fixture, Suite, Name) GTEST_TEST_(Suite, Name, Fixture, ::testing::internal::GetTypeId<Fixture>())

// An engine object made by its class's factory for the scope.
template<class T>
class ProducedObject
{
public:
    ProducedObject() : m_Object(ProduceObject<T>(MemLabelIdentifier::Audio)) {}
    ~ProducedObject() { DestroySingleObject(m_Object); }
    ProducedObject(const ProducedObject&) = delete;
    ProducedObject& operator=(const ProducedObject&) = delete;

    T& operator*() const { return *m_Object; }
    T* operator->() const { return m_Object; }
    T* Get() const { return m_Object; }

private:
    T* m_Object;
};

// A definition of that name and flags, without callbacks.
inline AudioEffectDefinition EffectDefinition(const char* name, uint64_t flags = 0)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    std::snprintf(definition.name, sizeof(definition.name), "%s", name);
    definition.flags = flags;
    return definition;
}

// One native plugin reporting these effect definitions while it lives (the definitions stay the
// caller's).
class NativeEffectsScope
{
public:
    explicit NativeEffectsScope(std::vector<AudioEffectDefinition*> definitions)
    {
        List() = std::move(definitions);
        MutexLockScope lock(GetNativePluginMutex());
        GetNativePluginRecords()->push_back(NativePluginRecord{nullptr, nullptr, nullptr, &Definitions});
    }
    ~NativeEffectsScope()
    {
        MutexLockScope lock(GetNativePluginMutex());
        GetNativePluginRecords()->clear();
        List().clear();
    }
    NativeEffectsScope(const NativeEffectsScope&) = delete;
    NativeEffectsScope& operator=(const NativeEffectsScope&) = delete;

private:
    static std::vector<AudioEffectDefinition*>& List()
    {
        static std::vector<AudioEffectDefinition*> list;
        return list;
    }
    static int32_t Definitions(AudioEffectDefinition*** definitions)
    {
        *definitions = List().data();
        return int32_t(List().size());
    }
};

// A playback around a bare kit channel, as the engine makes for channels it did not open.
inline SoundChannel WrapChannel(FMOD::Channel* channel)
{
    SoundChannel wrapped = SoundChannel::Create(SoundHandle(), true);
    wrapped->SetFMODChannel(channel);
    return wrapped;
}

inline float GroupVolume(FMOD::ChannelGroup* group)
{
    float volume = -1.0f;
    EXPECT_EQ(FMOD_OK, group->getVolume(&volume));
    return volume;
}
}
