#include "Modules/Audio/Public/AudioEffectPlugin.h"
#include <cstring>
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

namespace
{
// Above this many parameters a definition is refused (the kit takes no more).
constexpr uint32_t kMaxEffectParameters = 4096;
// Room the plugin array takes at its first gathering.
constexpr size_t kEffectPluginReserve = 1024;

AudioEffectHostClock s_HostClock;

// Bounded copy that always terminates (the source need not be).
void CopyText(char* target, size_t capacity, const char* source)
{
    size_t length = 0;
    if (source != nullptr)
    {
        while (length + 1 < capacity && source[length] != 0)
            ++length;
        std::memcpy(target, source, length);
    }
    target[length] = 0;
}

char* CopyDescription(const char* text)
{
    if (text == nullptr)
        return nullptr;
    const size_t length = std::strlen(text);
    char* copy = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::Audio, length + 1));
    std::memcpy(copy, text, length + 1);
    return copy;
}

// The state behind the kit's unit; null without one.
AudioEffectState* StateOf(FMOD_DSP_STATE* dspState)
{
    return dspState != nullptr ? GetAudioEffectState(dspState->instance) : nullptr;
}

// A definition callback's result as the kit sees it.
FMOD_RESULT KitResult(int32_t result)
{
    return result == 0 ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
}

void RefreshFromHost(AudioEffectState& state)
{
    const AudioEffectHostClock& host = *state.host;
    const uint32_t hostFlags = host.flags.load(std::memory_order_relaxed) & (kAudioEffectHostRunsUpdates | kAudioEffectHostPlayerPaused);
    state.flags = (state.flags & ~uint32_t(kAudioEffectStateHostRunsUpdates | kAudioEffectStatePlayerPaused)) | hostFlags;
    state.currentDSPTick = host.dspTick.load(std::memory_order_relaxed);
    state.sampleRate = host.sampleRate.load(std::memory_order_relaxed);
    state.dspBufferSize = host.dspBufferSize.load(std::memory_order_relaxed);
}

void FreeState(AudioEffectState* state)
{
    if (state->spatializerData != nullptr && (state->plugin->GetDefinition().flags & kAudioEffectIsSpatializer) != 0)
        KESTU_FREE(MemLabelIdentifier::Audio, state->spatializerData);
    state->plugin->Release();
    KESTU_FREE(MemLabelIdentifier::Audio, state);
}

FMOD_RESULT AdapterCreate(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    RefreshFromHost(*state);
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    if ((definition.flags & kAudioEffectIsSpatializer) != 0)
    {
        state->spatializerData = static_cast<AudioSpatializerData*>(KESTU_MALLOC(MemLabelIdentifier::Audio, sizeof(AudioSpatializerData)));
        InitializeAudioSpatializerData(*state->spatializerData);
    }
    return definition.create != nullptr ? KitResult(definition.create(state)) : FMOD_OK;
}

FMOD_RESULT AdapterRelease(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    dspState->instance->setUserData(nullptr);
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    const FMOD_RESULT result = definition.release != nullptr ? KitResult(definition.release(state)) : FMOD_OK;
    if (state->creating != 0)
        state->releasedWhileCreating = 1; // CreateDSP frees it
    else
        FreeState(state);
    return result;
}

FMOD_RESULT AdapterReset(FMOD_DSP_STATE* dspState)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    return definition.reset != nullptr ? KitResult(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT AdapterRead(FMOD_DSP_STATE* dspState, float* inBuffer, float* outBuffer, unsigned int length, int inChannels, int outChannels)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    RefreshFromHost(*state);
    const bool sideChain = state->sideChainBuffer != nullptr && (state->flags & kAudioEffectStateIsSideChainTarget) != 0;
    const size_t sideChainFloats = size_t(length) * size_t(inChannels > 0 ? inChannels : 0);
    // Blocks were skipped (the unit was bypassed): what the sender left is stale.
    const bool skipped = uint64_t(length) < state->currentDSPTick - state->previousDSPTick;
    if (sideChain && skipped)
        std::memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    const FMOD_RESULT result =
        definition.process != nullptr ? KitResult(definition.process(state, inBuffer, outBuffer, length, inChannels, outChannels)) : FMOD_OK;
    if (sideChain && !skipped)
        std::memset(state->sideChainBuffer, 0, sideChainFloats * sizeof(float));
    state->previousDSPTick = state->currentDSPTick;
    return result;
}

FMOD_RESULT AdapterSetPosition(FMOD_DSP_STATE* dspState, unsigned int position)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    return definition.setPosition != nullptr ? KitResult(definition.setPosition(state, position)) : FMOD_OK;
}

FMOD_RESULT AdapterSetParameter(FMOD_DSP_STATE* dspState, int index, float value)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    return definition.setFloatParameter != nullptr ? KitResult(definition.setFloatParameter(state, index, value)) : FMOD_OK;
}

FMOD_RESULT AdapterGetParameter(FMOD_DSP_STATE* dspState, int index, float* value, char* valueText)
{
    AudioEffectState* state = StateOf(dspState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->plugin->GetDefinition();
    return definition.getFloatParameter != nullptr ? KitResult(definition.getFloatParameter(state, index, value, valueText)) : FMOD_OK;
}

bool ParametersUsable(const AudioEffectDefinition& definition)
{
    return definition.parameterCount <= kMaxEffectParameters && (definition.parameterCount == 0 || definition.parameterDefinitions != nullptr);
}
}

namespace
{
void InitializeSpatialParameters(AudioSpatialParameters& spatial)
{
    std::memset(&spatial, 0, sizeof(spatial));
    for (int i = 0; i < 4; ++i)
    {
        spatial.listenerMatrix[i * 5] = 1.0f;
        spatial.sourceMatrix[i * 5] = 1.0f;
    }
}
}

void InitializeAudioSpatializerData(AudioSpatializerData& data)
{
    InitializeSpatialParameters(data.spatial);
    data.minDistance = 0.0f;
    data.maxDistance = 0.0f;
}

AudioAmbisonicData::AudioAmbisonicData(MemLabelId label) : speakerCount(0), sourceVolume(1.0f), parameters(label)
{
    InitializeSpatialParameters(spatial);
}

AudioEffectState* GetAudioEffectState(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK)
        return nullptr;
    return static_cast<AudioEffectState*>(userData);
}

AudioEffectHostClock& GetAudioEffectHostClock()
{
    return s_HostClock;
}

AudioEffectPlugin::AudioEffectPlugin(const AudioEffectDefinition& definition)
    : m_Description(), m_Definition(definition), m_Parameters(nullptr), m_ReferenceCount(0)
{
    m_Definition.name[sizeof(m_Definition.name) - 1] = 0;
    const uint32_t count = definition.parameterCount;
    CopyText(m_Description.name, sizeof(m_Description.name), m_Definition.name);
    m_Description.version = 0;
    m_Description.channels = 0;
    m_Description.create = &AdapterCreate;
    m_Description.release = &AdapterRelease;
    m_Description.reset = &AdapterReset;
    m_Description.read = &AdapterRead;
    m_Description.setposition = &AdapterSetPosition;
    m_Description.setparameter = &AdapterSetParameter;
    m_Description.getparameter = &AdapterGetParameter;
    m_Description.numparameters = int(count);
    if (count == 0)
        return;
    m_Parameters = static_cast<AudioEffectParameterDefinition*>(KESTU_MALLOC(MemLabelIdentifier::Audio, count * sizeof(AudioEffectParameterDefinition)));
    std::memcpy(m_Parameters, definition.parameterDefinitions, count * sizeof(AudioEffectParameterDefinition));
    m_Definition.parameterDefinitions = m_Parameters;
    FMOD_DSP_PARAMETERDESC* kitParameters = static_cast<FMOD_DSP_PARAMETERDESC*>(KESTU_MALLOC(MemLabelIdentifier::Audio, count * sizeof(FMOD_DSP_PARAMETERDESC)));
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioEffectParameterDefinition& parameter = m_Parameters[i];
        FMOD_DSP_PARAMETERDESC& kit = kitParameters[i];
        kit.min = parameter.min;
        kit.max = parameter.max;
        kit.defaultval = parameter.defaultValue;
        CopyText(kit.name, sizeof(kit.name), parameter.name);
        CopyText(kit.label, sizeof(kit.label), parameter.unit);
        kit.description = CopyDescription(parameter.description);
    }
    m_Description.paramdesc = kitParameters;
}

AudioEffectPlugin::~AudioEffectPlugin()
{
    if (m_Description.paramdesc != nullptr)
    {
        for (int i = 0; i < m_Description.numparameters; ++i)
            KESTU_FREE(MemLabelIdentifier::Audio, const_cast<char*>(m_Description.paramdesc[i].description));
        KESTU_FREE(MemLabelIdentifier::Audio, m_Description.paramdesc);
    }
    KESTU_FREE(MemLabelIdentifier::Audio, m_Parameters);
}

void AudioEffectPlugin::Release()
{
    if (--m_ReferenceCount == 0)
        KESTU_DELETE(this, MemLabelIdentifier::Audio);
}

FMOD::DSP* AudioEffectPlugin::CreateDSP(AudioEffectPluginRef& ref, FMOD::System* system, void* effectData, float* sideChainBuffer, void* ambisonicData,
    AudioSpatializerData** spatializerData, FMOD_RESULT* kitResult)
{
    FMOD_RESULT unused = FMOD_OK;
    FMOD_RESULT& answer = kitResult != nullptr ? *kitResult : unused;
    answer = FMOD_ERR_INVALID_PARAM;
    if (system == nullptr)
        return nullptr;
    FMOD::DSP* dsp = nullptr;
    if (ref.kitPluginHandle != 0)
    {
        answer = system->createDSPByPlugin(ref.kitPluginHandle, &dsp);
        return answer == FMOD_OK ? dsp : nullptr;
    }
    if (ref.plugin == nullptr)
        return nullptr;
    AudioEffectPlugin& plugin = *ref.plugin;
    AudioEffectState* state = static_cast<AudioEffectState*>(KESTU_MALLOC(MemLabelIdentifier::Audio, sizeof(AudioEffectState)));
    std::memset(state, 0, sizeof(AudioEffectState));
    state->structSize = AudioEffectState::kVisibleSize;
    state->effectData = effectData;
    state->plugin = &plugin;
    plugin.AddReference();
    state->sideChainBuffer = sideChainBuffer;
    state->ambisonicData = ambisonicData;
    state->host = &s_HostClock;
    state->hostApiVersion = AudioEffectState::kHostApiVersion;
    if ((plugin.m_Definition.flags & kAudioEffectIsSideChainTarget) != 0)
        state->flags |= kAudioEffectStateIsSideChainTarget;
    plugin.m_Description.userdata = state;
    state->creating = 1;
    answer = system->createDSP(&plugin.m_Description, &dsp);
    state->creating = 0;
    plugin.m_Description.userdata = nullptr;
    if (answer != FMOD_OK || dsp == nullptr)
    {
        FreeState(state);
        return nullptr;
    }
    state->dsp = dsp;
    if (spatializerData != nullptr && state->spatializerData != nullptr)
        *spatializerData = state->spatializerData;
    else if (state->spatializerData == nullptr && (plugin.m_Definition.flags & kAudioEffectNeedsSpatializerData) != 0)
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            state->spatializerData = &manager->GetDefaultSpatializerData();
    }
    return dsp;
}

AudioEffectPluginRef::AudioEffectPluginRef(const AudioEffectDefinition& definition)
    : plugin(nullptr), failed(!ParametersUsable(definition)), registered(true), kitPluginHandle(0)
{
    if (failed)
        return;
    plugin = KESTU_NEW(AudioEffectPlugin, MemLabelIdentifier::Audio, definition);
    plugin->AddReference();
}

AudioEffectPluginRef::~AudioEffectPluginRef()
{
    if (plugin != nullptr)
        plugin->Release();
}

AudioEffectPluginRef** GetAudioEffectPlugins(int32_t* count)
{
    *count = 0;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return nullptr;
    dynamic_array<AudioEffectPluginRef*>& plugins = manager->GetEffectPluginArray();
    if (plugins.capacity() < kEffectPluginReserve)
        plugins.reserve(kEffectPluginReserve);
    for (AudioEffectPluginRef* ref : plugins)
        ref->registered = ref->kitPluginHandle != 0;
    const int32_t pluginCount = GetNativePluginCount();
    for (int32_t i = 0; i < pluginCount; ++i)
    {
        AudioEffectDefinition** definitions = nullptr;
        const int32_t definitionCount = GetNativePluginAudioEffectDefinitions(i, &definitions);
        for (int32_t d = 0; d < definitionCount; ++d)
        {
            const AudioEffectDefinition* definition = definitions[d];
            if (definition == nullptr)
                continue;
            char name[sizeof(definition->name)];
            CopyText(name, sizeof(name), definition->name);
            AudioEffectPluginRef* known = nullptr;
            for (AudioEffectPluginRef* ref : plugins)
            {
                if (ref->plugin != nullptr && std::strcmp(ref->plugin->GetName(), name) == 0)
                    known = ref;
            }
            if (known != nullptr)
            {
                known->registered = true;
                continue;
            }
            AudioEffectPluginRef* ref = KESTU_NEW(AudioEffectPluginRef, MemLabelIdentifier::Audio, *definition);
            if (ref->failed)
                KESTU_DELETE(ref, MemLabelIdentifier::Audio);
            else
                plugins.push_back(ref);
        }
    }
    for (size_t i = 0; i < plugins.size();)
    {
        if (plugins[i]->registered)
        {
            ++i;
            continue;
        }
        KESTU_DELETE(plugins[i], MemLabelIdentifier::Audio);
        plugins[i] = plugins.back();
        plugins.pop_back();
    }
    *count = int32_t(plugins.size());
    return plugins.empty() ? nullptr : plugins.data();
}

void GetAudioEffectPluginsWithFlags(dynamic_array<AudioEffectPluginRef*>& result, uint64_t mask)
{
    int32_t count = 0;
    AudioEffectPluginRef** plugins = GetAudioEffectPlugins(&count);
    for (int32_t i = 0; i < count; ++i)
    {
        if (plugins[i]->plugin != nullptr && (plugins[i]->plugin->GetDefinition().flags & mask) != 0)
            result.push_back(plugins[i]);
    }
}
