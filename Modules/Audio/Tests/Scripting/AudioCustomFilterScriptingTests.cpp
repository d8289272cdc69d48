// Script filters with real C# behaviours on the non-real-time kit: the block each script sees,
// what it does to the written mix, bypass while disabled, a throwing script, a clipless source
// playing its filter as a sound, and the listener's side.
#include <gtest/gtest.h>
#include <kits/fmod/fmod.h>
#include <kits/fmod/fmod_kit_test.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Modules/Audio/Tests/Scripting/AudioScriptingTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Misc/AudioInterface.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
using audioscripting::kFixtureAssembly;

ScriptingClassPtr FilterClass(const char* name)
{
    return FindScriptingClass(kFixtureAssembly, "KestuTests.Audio", name);
}

std::string CallStatic(const char* klass, const char* method)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(FilterClass(klass), method, 0));
    ScriptingExceptionPtr exception = nullptr;
    const basic_string text = ScriptingStringToUTF8(invocation.InvokeReturningString(&exception));
    return exception != nullptr ? "<exception>" : std::string(text.c_str());
}

int32_t CallStaticInt(const char* klass, const char* method)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(FilterClass(klass), method, 0));
    ScriptingExceptionPtr exception = nullptr;
    return invocation.InvokeReturningInt(&exception);
}

void ArmThrow(int32_t count)
{
    ScriptingInvocation invocation(ScriptingClassGetMethod(FilterClass("ThrowingFilter"), "Arm", 1));
    invocation.Arguments().AddInt(count);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// A started audio manager writing a mono WAV of the mix, the audio module published, a clip of a
// constant level and a listener object.
class AudioCustomFilterTests : public ::testing::Test
{
protected:
    void SetUp() override
    {
        kits::fmod::SetFaults(nullptr);
        // The player registers the classes' message handlers at start-up; this binary does not.
        SetUpTestGameObjects([](MessageHandler&) {
            MonoBehaviour::InitializeClass();
            AudioSource::InitializeClass();
            AudioListener::InitializeClass();
        });
        if (GetIAudio() == nullptr)
        {
            LoadAudioModule();
            m_LoadedModule = true;
        }
        m_Manager = ProduceObject<AudioManager>(MemLabelIdentifier::Audio);
        m_Manager->PostLoad(0);
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        const std::vector<float> level(4 * 48000, 0.5f);
        const std::string clipPath = m_Folder / "clip.wav";
        ASSERT_EQ(FMOD_OK, kits::fmod::WriteWav(clipPath.c_str(), FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, level.data(), level.size()));
        StreamedResource resource;
        resource.m_Source.assign(clipPath.c_str());
        resource.m_Size = kits::fmod::EncodeWav(FMOD_SOUND_FORMAT_PCMFLOAT, 1, 48000, level.data(), level.size()).size();
        m_Clip = ProduceObject<AudioClip>(MemLabelIdentifier::Audio);
        m_Clip->SetFormat(48000, 1, 4.0f);
        m_Clip->SetResource(resource);
        CallStatic("DoublingFilter", "ResetReport");
    }
    void TearDown() override
    {
        for (GameObject* go : m_Objects)
            DestroyObjectHighLevel(go);
        if (m_Clip != nullptr)
            DestroySingleObject(m_Clip);
        DestroySingleObject(m_Manager);
        if (m_LoadedModule)
            UnloadAudioModule();
    }

    GameObject* Make(const char* name, std::initializer_list<const char*> components)
    {
        std::vector<const char*> list(components);
        list.push_back(nullptr);
        GameObject* go = CreateGameObjectWithComponents(name, list.data());
        m_Objects.push_back(go);
        return go;
    }
    MonoBehaviour* AddScript(GameObject& go, const char* className)
    {
        ScriptingClassPtr klass = FilterClass(className);
        EXPECT_NE(nullptr, klass) << className;
        FindOrCreateMonoScriptForClass(klass);
        Kestu::Component* component = AddComponent(go, TypeOf<MonoBehaviour>(), klass, nullptr);
        return component != nullptr ? static_cast<MonoBehaviour*>(component) : nullptr;
    }
    AudioSource* MakeSource(bool withClip)
    {
        GameObject* go = Make("Source", {"Transform", "AudioSource"});
        AudioSource* source = go->QueryComponent<AudioSource>();
        // Played by the tests only: no start waiting for a listener.
        source->m_PlayOnAwake = false;
        source->Stop(true);
        if (withClip)
            source->SetClip(m_Clip);
        return source;
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            m_Manager->Update();
    }
    // The mix so far, as one float channel.
    std::vector<float> Mix()
    {
        m_Manager->CloseFMOD();
        const kits::fmod::WavData mix = kits::fmod::ReadWav((m_Folder / "mix.wav").c_str());
        EXPECT_EQ(FMOD_OK, mix.result);
        return mix.samples;
    }

    TemporaryFolder m_Folder{"kestu-custom-filters"};
    ScopedEnvironment m_Output{"KESTU_FMOD_OUTPUT", "wav_nrt"};
    ScopedEnvironment m_File{"KESTU_FMOD_WAV", (m_Folder / "mix.wav").c_str()};
    ScopedEnvironment m_Mono{"KESTU_FMOD_WAV_MONO", "1"};
    AudioManager* m_Manager = nullptr;
    AudioClip* m_Clip = nullptr;
    std::vector<GameObject*> m_Objects;
    bool m_LoadedModule = false;
};

// The distinct levels of a mix in order of appearance, with the frame each starts at; the
// silence the output writes after the last mixed block is left out.
std::vector<std::pair<float, size_t>> Levels(const std::vector<float>& samples)
{
    std::vector<std::pair<float, size_t>> levels;
    size_t end = samples.size();
    while (end > 0 && samples[end - 1] == 0.0f)
        --end;
    for (size_t i = 0; i < end; ++i)
        if (levels.empty() || std::fabs(samples[i] - levels.back().first) > 1e-6f)
            levels.push_back({samples[i], i});
    return levels;
}

std::string Describe(const std::vector<std::pair<float, size_t>>& levels)
{
    std::string text;
    for (const auto& level : levels)
        text += std::to_string(level.first) + "@" + std::to_string(level.second) + " ";
    return text;
}
}

// A disabled filter is bypassed; once enabled, the next block goes through the script, which
// sees the whole stereo block and doubles what is heard.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioCustomFilter, DoublesTheMixOnceEnabled)
{
    GameObject* ears = Make("Ears", {"Transform", "AudioListener"});
    MonoBehaviour* filter = AddScript(*ears, "DoublingFilter");
    ASSERT_NE(nullptr, filter);
    ASSERT_NE(nullptr, filter->GetAudioCustomFilter());
    filter->SetEnabled(false);
    AudioSource* source = MakeSource(true);
    source->Play(0.0);
    Frames(20);
    EXPECT_EQ("0 0 0", CallStatic("DoublingFilter", "Report"));
    filter->SetEnabled(true);
    Frames(20);
    const std::string report = CallStatic("DoublingFilter", "Report");
    EXPECT_EQ(" 2048 2", report.substr(report.find(' '))) << report;
    const auto levels = Levels(Mix());
    // The source sounds from the first frame.
    ASSERT_EQ(2u, levels.size()) << Describe(levels);
    EXPECT_GT(levels[0].first, 0.0f);
    EXPECT_FLOAT_EQ(2.0f * levels[0].first, levels[1].first);
    EXPECT_EQ(0u, levels[1].second % 1024) << "the script takes over at a block";
}

// An exception gives one silent block; the next block calls the script again.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioCustomFilter, ThrowingScriptSilencesOneBlock)
{
    GameObject* ears = Make("Ears", {"Transform", "AudioListener"});
    ASSERT_NE(nullptr, AddScript(*ears, "ThrowingFilter"));
    AudioSource* source = MakeSource(true);
    source->Play(0.0);
    Frames(10);
    LogCollector log(LogCollector::kQuietConsole);
    const int32_t before = CallStaticInt("ThrowingFilter", "CallCount");
    ArmThrow(1);
    Frames(10);
    EXPECT_GT(CallStaticInt("ThrowingFilter", "CallCount"), before + 1);
    int failures = 0;
    for (const std::string& message : log.Messages())
        failures += message.find("filter failed") != std::string::npos ? 1 : 0;
    EXPECT_EQ(1, failures);
    const auto levels = Levels(Mix());
    ASSERT_EQ(3u, levels.size()) << Describe(levels);
    EXPECT_EQ(0.0f, levels[1].first);
    EXPECT_EQ(levels[0].first, levels[2].first);
    EXPECT_EQ(1024u, levels[2].second - levels[1].second);
}

// A source without a clip plays its game object's filter as a sound at the output rate; the
// behaviour's destruction stops it and gives the unit back.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioCustomFilter, GeneratorPlaysOnAClipLessSource)
{
    AudioSource* source = MakeSource(false);
    MonoBehaviour* generator = AddScript(source->GetGameObject(), "GeneratorFilter");
    ASSERT_NE(nullptr, generator);
    const int64_t dspsBefore = kits::fmod::GetCounters().dsps;
    source->Play(0.0);
    ASSERT_TRUE(source->HasLiveMainChannel());
    EXPECT_EQ(generator->GetAudioCustomFilter(), source->GetCustomFilterInUse());
    FMOD::Channel* channel = source->GetMainChannel()->GetFMODChannel();
    ASSERT_NE(nullptr, channel);
    FMOD_MODE mode = 0;
    float frequency = 0.0f;
    ASSERT_EQ(FMOD_OK, channel->getMode(&mode));
    ASSERT_EQ(FMOD_OK, channel->getFrequency(&frequency));
    EXPECT_NE(0u, mode & FMOD_3D);
    EXPECT_EQ(48000.0f, frequency);
    Frames(10);
    EXPECT_TRUE(source->IsPlaying());
    DestroyObjectHighLevel(generator);
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(nullptr, source->GetCustomFilterInUse());
    EXPECT_EQ(dspsBefore, kits::fmod::GetCounters().dsps);
    const auto levels = Levels(Mix());
    ASSERT_EQ(1u, levels.size()) << Describe(levels);
    EXPECT_GT(levels[0].first, 0.0f);
}

// A source without a clip and without a filter plays nothing.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioCustomFilter, NoClipNoFilterNoChannel)
{
    AudioSource* source = MakeSource(false);
    source->Play(0.0);
    EXPECT_FALSE(source->HasLiveMainChannel());
    EXPECT_FALSE(source->IsPlaying());
}

// The listener leaves a filter with the source that plays it, and warns.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioListener, BothAttachedWarns)
{
    AudioSource* source = MakeSource(false);
    MonoBehaviour* generator = AddScript(source->GetGameObject(), "GeneratorFilter");
    source->Play(0.0);
    ASSERT_EQ(generator->GetAudioCustomFilter(), source->GetCustomFilterInUse());
    LogCollector log(LogCollector::kQuietConsole);
    Kestu::Component* listener = AddComponent(source->GetGameObject(), TypeOf<AudioListener>(), nullptr, nullptr);
    ASSERT_NE(nullptr, listener);
    ASSERT_EQ(1u, log.Messages().size()) << log.Messages()[0] << "|" << log.Messages().back();
    EXPECT_EQ("GameObject has both an AudioSource and an AudioListener attached. While built-in filters like lowpass are instantiated separately, "
              "the custom script DSP filter components may only be used by either the AudioSource or AudioListener at a time. In this case it "
              "was attached to the AudioSource firstly, so it remains connected to that.",
        log.Messages()[0]);
    EXPECT_EQ(listener->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(nullptr, generator->GetAudioCustomFilter()->GetListenerUser());
}

// A filter script added to the listener's object at run time is heard at once.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioListener, FilterAddedAtRunTimeJoinsFXIgnoreVol)
{
    GameObject* ears = Make("Ears", {"Transform", "AudioListener"});
    AudioSource* source = MakeSource(true);
    source->Play(0.0);
    Frames(10);
    MonoBehaviour* filter = AddScript(*ears, "DoublingFilter");
    ASSERT_NE(nullptr, filter->GetAudioCustomFilter());
    EXPECT_EQ(ears->QueryComponent<AudioListener>(), filter->GetAudioCustomFilter()->GetListenerUser());
    Frames(10);
    EXPECT_NE("0 0 0", CallStatic("DoublingFilter", "Report"));
    const auto levels = Levels(Mix());
    ASSERT_EQ(2u, levels.size()) << Describe(levels);
    EXPECT_FLOAT_EQ(2.0f * levels[0].first, levels[1].first) << Describe(levels);
}

// A filter on the source's own object sits on its wet group.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioCustomFilter, OnASourceShapesOnlyThatSource)
{
    AudioSource* plain = MakeSource(true);
    AudioSource* filtered = MakeSource(true);
    ASSERT_NE(nullptr, AddScript(filtered->GetGameObject(), "DoublingFilter"));
    plain->Play(0.0);
    Frames(10);
    filtered->Play(0.0);
    Frames(10);
    const auto levels = Levels(Mix());
    ASSERT_EQ(2u, levels.size()) << Describe(levels);
    EXPECT_FLOAT_EQ(3.0f * levels[0].first, levels[1].first) << "one plain level plus a doubled one";
}

// A block larger than the shared array is refused as a silent block without calling the script;
// after every call the array shows its whole allocation again.
AUDIO_TEST_ON(AudioCustomFilterTests, AudioCustomFilter, BlockBeyondTheArrayIsSilent)
{
    GameObject* ears = Make("Ears", {"Transform", "AudioListener"});
    MonoBehaviour* filter = AddScript(*ears, "DoublingFilter");
    ASSERT_NE(nullptr, filter->GetAudioCustomFilter());
    AudioScriptBuffers* buffers = m_Manager->GetScriptBuffersIfExists();
    ASSERT_NE(nullptr, buffers);
    const int64_t capacity = buffers->GetFilterCapacity();
    ASSERT_GE(capacity, AudioScriptBuffers::kMinFilterCapacity);
    FMOD_DSP_STATE state = {};
    state.instance = filter->GetCustomFilterDSP();
    const unsigned int frames = unsigned(capacity / 2 + 1);
    std::vector<float> in(size_t(frames) * 2, 0.5f), out(in.size(), 0.0f);
    EXPECT_EQ(FMOD_OK, AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames, 2, 2));
    EXPECT_EQ("0 0 0", CallStatic("DoublingFilter", "Report"));
    EXPECT_EQ(std::vector<float>(out.size(), 0.0f), out);
    EXPECT_EQ(FMOD_OK, AudioCustomFilter::ReadCallback(&state, in.data(), out.data(), frames - 1, 2, 2));
    EXPECT_EQ("1 " + std::to_string(capacity) + " 2", CallStatic("DoublingFilter", "Report"));
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(capacity, ScriptingArrayLength(buffers->GetFilterArray(capacity)));
}
