// The effect-plugin adapter: definitions turned into kit DSPs, their callbacks and state, the
// gathering of native plugins' effects, and the host clock shared with the mixer thread.
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
using audiotest::AudioFixture;

// What the definition callbacks saw.
struct Seen
{
    std::vector<std::string> calls;
    int32_t createResult = 0;
    AudioEffectState state{};   // the state at the last create or process
    float sideChainAtEntry = -1.0f;
    int32_t parameterIndex = -1;
    float parameterValue = 0.0f;
    AudioSpatializerData* spatializerData = nullptr;
} s_Seen;

int32_t RecordCreate(AudioEffectState* state)
{
    s_Seen.calls.push_back("create");
    s_Seen.state = *state;
    return s_Seen.createResult;
}
int32_t RecordRelease(AudioEffectState*)
{
    s_Seen.calls.push_back("release");
    return 0;
}
int32_t RecordReset(AudioEffectState*)
{
    s_Seen.calls.push_back("reset");
    return 0;
}
int32_t RecordProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    s_Seen.calls.push_back("process");
    s_Seen.state = *state;
    s_Seen.spatializerData = state->spatializerData;
    if (state->sideChainBuffer != nullptr)
        s_Seen.sideChainAtEntry = state->sideChainBuffer[0];
    std::memcpy(out, in, size_t(length) * size_t(inChannels < outChannels ? inChannels : outChannels) * sizeof(float));
    return 0;
}
int32_t RecordSetFloat(AudioEffectState*, int32_t index, float value)
{
    s_Seen.parameterIndex = index;
    s_Seen.parameterValue = value;
    return value > 5.0f ? 1 : 0;
}
int32_t AnswerGetFloat(AudioEffectState*, int32_t index, float* value, char* text)
{
    if (value != nullptr)
        *value = float(index) + 0.25f;
    return 0;
}

AudioEffectParameterDefinition s_Parameters[2];

// A definition whose callbacks record what they see.
AudioEffectDefinition Definition(const char* name, uint64_t flags = 0)
{
    AudioEffectDefinition definition = audiotest::EffectDefinition(name, flags);
    definition.create = &RecordCreate;
    definition.release = &RecordRelease;
    definition.reset = &RecordReset;
    definition.process = &RecordProcess;
    definition.setFloatParameter = &RecordSetFloat;
    definition.getFloatParameter = &AnswerGetFloat;
    return definition;
}

// Native plugins, each with its list of effect definitions, registered while the scope lives.
std::vector<std::vector<AudioEffectDefinition*>> s_PluginEffects;
template<int Index>
int32_t EffectsOf(AudioEffectDefinition*** definitions)
{
    *definitions = s_PluginEffects[Index].data();
    return int32_t(s_PluginEffects[Index].size());
}
class PluginScope
{
public:
    explicit PluginScope(std::vector<std::vector<AudioEffectDefinition*>> plugins)
    {
        s_PluginEffects = std::move(plugins);
        NativePluginAudioEffectsCallback entries[] = {&EffectsOf<0>, &EffectsOf<1>};
        MutexLockScope lock(GetNativePluginMutex());
        for (size_t i = 0; i < s_PluginEffects.size() && i < 2; ++i)
            GetNativePluginRecords()->push_back(NativePluginRecord{nullptr, nullptr, nullptr, entries[i]});
    }
    ~PluginScope() { Clear(); }
    static void Clear()
    {
        MutexLockScope lock(GetNativePluginMutex());
        GetNativePluginRecords()->clear();
    }
};

std::vector<std::string> GatheredNames()
{
    std::vector<std::string> names;
    int32_t count = 0;
    AudioEffectPluginRef** plugins = GetAudioEffectPlugins(&count);
    for (int32_t i = 0; i < count; ++i)
        names.push_back(plugins[i]->plugin != nullptr ? plugins[i]->plugin->GetName() : "<kit>");
    return names;
}
}

TEST(AudioEffectPlugin, DefinitionCallbackResultsBecomeKitResults)
{
    AudioFixture audio;
    audio.Start();
    struct Case
    {
        const char* what;
        int32_t createResult;
        bool withCreate;
        FMOD_RESULT expected;
    };
    const Case cases[] = {
        {"a create callback that fails", 1, true, FMOD_ERR_UNSUPPORTED},
        {"any non-zero result", -7, true, FMOD_ERR_UNSUPPORTED},
        {"a create callback that succeeds", 0, true, FMOD_OK},
        {"no create callback", 0, false, FMOD_OK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Seen = Seen();
        s_Seen.createResult = c.createResult;
        AudioEffectDefinition definition = Definition("Effect", kAudioEffectIsSpatializer);
        if (!c.withCreate)
            definition.create = nullptr;
        AudioEffectPluginRef ref(definition);
        const int64_t dsps = kits::fmod::GetCounters().dsps;
        FMOD_RESULT result = FMOD_ERR_INTERNAL;
        FMOD::DSP* dsp = AudioEffectPlugin::CreateDSP(ref, audio.System(), nullptr, nullptr, nullptr, nullptr, &result);
        EXPECT_EQ(c.expected, result);
        EXPECT_EQ(c.expected == FMOD_OK, dsp != nullptr);
        EXPECT_EQ(c.expected == FMOD_OK ? 2 : 1, ref.plugin->GetReferenceCount()) << "a state holds a reference while its DSP lives";
        if (dsp != nullptr)
            EXPECT_EQ(FMOD_OK, dsp->release());
        EXPECT_EQ(dsps, kits::fmod::GetCounters().dsps);
        EXPECT_EQ(1, ref.plugin->GetReferenceCount());
    }
}

TEST(AudioEffectPlugin, StateAndCallbacksReachTheDefinition)
{
    AudioFixture audio;
    audio.Start();
    s_Seen = Seen();
    std::snprintf(s_Parameters[0].name, sizeof(s_Parameters[0].name), "Gain");
    std::snprintf(s_Parameters[0].unit, sizeof(s_Parameters[0].unit), "dB");
    s_Parameters[0].description = "How loud";
    s_Parameters[0].min = -80.0f;
    s_Parameters[0].max = 10.0f;
    s_Parameters[0].defaultValue = 0.0f;
    s_Parameters[1] = s_Parameters[0];
    s_Parameters[1].description = nullptr;
    AudioEffectDefinition definition = Definition("A name longer than the kit's thirty-one characters");
    definition.parameterCount = 2;
    definition.parameterDefinitions = s_Parameters;
    AudioEffectPluginRef ref(definition);
    s_Parameters[0].max = 99.0f; // the plugin keeps its own copy
    int effectData = 0;
    FMOD::DSP* dsp = AudioEffectPlugin::CreateDSP(ref, audio.System(), &effectData, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    EXPECT_EQ(AudioEffectState::kVisibleSize, s_Seen.state.structSize);
    EXPECT_EQ(AudioEffectState::kHostApiVersion, s_Seen.state.hostApiVersion);
    EXPECT_EQ(&effectData, s_Seen.state.effectData);
    EXPECT_EQ(48000u, s_Seen.state.sampleRate);
    EXPECT_EQ(1024u, s_Seen.state.dspBufferSize);
    EXPECT_EQ(&GetAudioEffectHostClock(), s_Seen.state.host);
    EXPECT_EQ(nullptr, s_Seen.state.spatializerData);

    char name[64] = {};
    EXPECT_EQ(FMOD_OK, dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ("A name longer than the kit's th", name);
    int parameters = 0;
    EXPECT_EQ(FMOD_OK, dsp->getNumParameters(&parameters));
    EXPECT_EQ(2, parameters);
    EXPECT_EQ(FMOD_OK, dsp->setParameter(1, 0.5f));
    EXPECT_EQ(1, s_Seen.parameterIndex);
    EXPECT_EQ(0.5f, s_Seen.parameterValue);
    EXPECT_EQ(FMOD_ERR_UNSUPPORTED, dsp->setParameter(0, 9.0f)) << "the definition refused it";
    float value = 0.0f;
    EXPECT_EQ(FMOD_OK, dsp->getParameter(1, &value, nullptr, 0));
    EXPECT_EQ(1.25f, value);
    EXPECT_EQ(FMOD_OK, dsp->reset());

    FMOD::ChannelGroup* master = audio.Manager().GetChannelGroup_FMODMaster();
    ASSERT_EQ(FMOD_OK, master->addDSP(dsp, nullptr));
    audio.Mix(1);
    EXPECT_EQ(FMOD_OK, dsp->release());
    EXPECT_EQ((std::vector<std::string>{"create", "reset", "process", "release"}), s_Seen.calls);
}

TEST(AudioEffectPlugin, SpatializersGetTheirOwnDataOthersTheManagersOnRequest)
{
    AudioFixture audio;
    audio.Start();
    FMOD::ChannelGroup* master = audio.Manager().GetChannelGroup_FMODMaster();
    struct Case
    {
        const char* what;
        uint64_t flags;
        bool own;
        bool managers;
    };
    const Case cases[] = {
        {"a spatializer", kAudioEffectIsSpatializer, true, false},
        {"an effect asking for spatializer data", kAudioEffectNeedsSpatializerData, false, true},
        {"a plain effect", 0, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Seen = Seen();
        AudioEffectPluginRef ref(Definition("Spatial", c.flags));
        AudioSpatializerData* data = nullptr;
        FMOD::DSP* dsp = AudioEffectPlugin::CreateDSP(ref, audio.System(), nullptr, nullptr, nullptr, &data);
        ASSERT_NE(nullptr, dsp);
        EXPECT_EQ(c.own, data != nullptr);
        if (data != nullptr)
        {
            EXPECT_EQ(1.0f, data->spatial.listenerMatrix[0]);
            EXPECT_EQ(1.0f, data->spatial.sourceMatrix[15]);
            EXPECT_EQ(0.0f, data->spatial.sourceMatrix[1]);
            EXPECT_EQ(0.0f, data->maxDistance);
        }
        ASSERT_EQ(FMOD_OK, master->addDSP(dsp, nullptr));
        audio.Mix(1);
        EXPECT_EQ(c.managers, s_Seen.spatializerData == &audio.Manager().GetDefaultSpatializerData());
        EXPECT_EQ(c.own, s_Seen.spatializerData != nullptr && s_Seen.spatializerData == data);
        EXPECT_EQ(FMOD_OK, dsp->release());
    }
}

TEST(AudioEffectPlugin, ASideChainTargetThatSkippedBlocksStartsFromSilence)
{
    AudioFixture audio;
    audio.Start();
    s_Seen = Seen();
    AudioEffectPluginRef ref(Definition("Ducker", kAudioEffectIsSideChainTarget));
    std::vector<float> sideChain(1024 * 8, 1.0f);
    FMOD::DSP* dsp = AudioEffectPlugin::CreateDSP(ref, audio.System(), nullptr, sideChain.data(), nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    ASSERT_EQ(FMOD_OK, audio.Manager().GetChannelGroup_FMODMaster()->addDSP(dsp, nullptr));

    // A block in turn: the sender's samples are read, then cleared for the next block.
    audio.Mix(1);
    EXPECT_EQ(1.0f, s_Seen.sideChainAtEntry);
    EXPECT_NE(0u, s_Seen.state.flags & kAudioEffectStateIsSideChainTarget);
    EXPECT_EQ(0.0f, sideChain[0]);
    EXPECT_EQ(0.0f, sideChain[2 * 1024 - 1]);
    EXPECT_EQ(1.0f, sideChain[2 * 1024]) << "frames x input channels floats only";

    // Bypassed for three blocks: what the sender left meanwhile is stale.
    ASSERT_EQ(FMOD_OK, dsp->setBypass(true));
    audio.Mix(3);
    ASSERT_EQ(FMOD_OK, dsp->setBypass(false));
    std::fill(sideChain.begin(), sideChain.end(), 1.0f);
    audio.Mix(1);
    EXPECT_EQ(0.0f, s_Seen.sideChainAtEntry);
    EXPECT_EQ(4 * 1024u, s_Seen.state.currentDSPTick - s_Seen.state.previousDSPTick);
    EXPECT_EQ(FMOD_OK, dsp->release());
}

TEST(AudioEffectPlugin, NativePluginsAreGatheredByName)
{
    AudioFixture audio;
    int32_t count = -1;
    EXPECT_EQ(nullptr, GetAudioEffectPlugins(&count)) << "no kit system";
    EXPECT_EQ(0, count);
    audio.Start();
    AudioEffectDefinition echo = Definition("Echo"), echoAgain = Definition("Echo"), reverb = Definition("Reverb", kAudioEffectIsSpatializer),
                          broken = Definition("Broken");
    broken.parameterCount = 3; // and no parameter table
    {
        PluginScope plugins({{&echo, &reverb, nullptr}, {&echoAgain, &broken}});
        EXPECT_EQ((std::vector<std::string>{"Echo", "Reverb"}), GatheredNames());
        EXPECT_EQ((std::vector<std::string>{"Echo", "Reverb"}), GatheredNames()) << "gathering again adds nothing";
        dynamic_array<AudioEffectPluginRef*> spatializers(MemLabelIdentifier::TempAlloc);
        GetAudioEffectPluginsWithFlags(spatializers, kAudioEffectIsSpatializer);
        ASSERT_EQ(1u, spatializers.size());
        EXPECT_STREQ("Reverb", spatializers[0]->plugin->GetName());

        // Echo is also known to the kit by a handle: it stays when its plugin goes.
        int32_t gathered = 0;
        AudioEffectPluginRef** refs = GetAudioEffectPlugins(&gathered);
        FMOD_DSP_DESCRIPTION kept = {};
        std::snprintf(kept.name, sizeof(kept.name), "Echo");
        ASSERT_EQ(FMOD_OK, audio.System()->registerDSP(&kept, &refs[0]->kitPluginHandle));
    }
    EXPECT_EQ(std::vector<std::string>{"Echo"}, GatheredNames());
    int32_t gathered = 0;
    AudioEffectPluginRef** refs = GetAudioEffectPlugins(&gathered);
    ASSERT_EQ(1, gathered);
    FMOD_RESULT result = FMOD_ERR_INTERNAL;
    FMOD::DSP* dsp = AudioEffectPlugin::CreateDSP(*refs[0], audio.System(), nullptr, nullptr, nullptr, nullptr, &result);
    ASSERT_NE(nullptr, dsp) << "made by the kit from its handle";
    EXPECT_EQ(FMOD_OK, result);
    EXPECT_EQ(FMOD_OK, dsp->release());

    audio.Manager().SetDisableAudio(true);
    EXPECT_EQ(nullptr, GetAudioEffectPlugins(&count));
    EXPECT_EQ(0, count);
}

TEST(AudioEffectPlugin, TheHostClockIsSharedWithTheMixerThread)
{
    // A real-time output: the master DSP and an adapted effect run on the kit's mixer thread
    // while the main thread runs the manager's updates and pauses.
    AudioFixture audio;
    ScopedEnvironment output("KESTU_FMOD_OUTPUT", "nosound");
    audio.Start();
    s_Seen = Seen();
    AudioEffectDefinition definition = Definition("Watcher");
    definition.process = [](AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t) {
        static std::atomic<uint64_t> lastTick{0};
        lastTick.store(state->currentDSPTick, std::memory_order_relaxed);
        std::memcpy(out, in, size_t(length) * size_t(inChannels) * sizeof(float));
        return int32_t(0);
    };
    AudioEffectPluginRef ref(definition);
    FMOD::DSP* dsp = AudioEffectPlugin::CreateDSP(ref, audio.System(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, dsp);
    ASSERT_EQ(FMOD_OK, audio.Manager().GetChannelGroup_FMODMaster()->addDSP(dsp, nullptr));
    const uint64_t start = GetAudioEffectHostClock().dspTick.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    bool paused = false;
    while (std::chrono::steady_clock::now() < until)
    {
        paused = !paused;
        audio.Manager().SetPlayerPaused(paused);
        audio.Manager().Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_GT(GetAudioEffectHostClock().dspTick.load(), start);
    EXPECT_EQ(FMOD_OK, dsp->release());
}
