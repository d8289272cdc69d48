// The audio project settings: defaults, ranges, the configuration scripts read and reset, and
// the spatializer and ambisonic decoder plugin names.
#include <algorithm>
#include <cmath>
#include "Modules/Audio/Public/AudioManager.h"

namespace
{
// Out of range values are clamped; a NaN float takes the default.
float ClampSetting(float value, float minimum, float maximum, float fallback)
{
    return std::isnan(value) ? fallback : std::clamp(value, minimum, maximum);
}
}

void AudioManager::Reset()
{
    Super::Reset();
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = FMOD_SPEAKERMODE_STEREO;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.assign("");
    m_AmbisonicDecoderPlugin.assign("");
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
    m_RequestedDSPBufferSize = 0;
    m_PreferredDevice = FMOD_GUID{};
    m_CurrentDevice = FMOD_GUID{};
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = ClampSetting(m_Volume, 0.0f, 1.0f, 1.0f);
    m_RolloffScale = ClampSetting(m_RolloffScale, 0.0f, 10.0f, 1.0f);
    m_DopplerFactor = ClampSetting(m_DopplerFactor, 0.0f, 10.0f, 1.0f);
    m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
    m_RequestedDSPBufferSize = std::clamp(m_RequestedDSPBufferSize, 0, 8192);
}

AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration config = {};
    if (m_FMODSystem == nullptr)
        return config;
    config.speakerMode = m_ActiveConfiguration.speakerMode;
    unsigned int length = 0;
    if (CheckFMODCall(m_FMODSystem->getDSPBufferSize(&length, nullptr), AudioManager::kSourceFile, __LINE__, "m_FMODSystem->getDSPBufferSize((unsigned int*)&config.dspBufferSize, NULL)"))
        config.dspBufferSize = int32_t(length);
    int rate = 0;
    if (CheckFMODCall(m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr), AudioManager::kSourceFile, __LINE__,
            "m_FMODSystem->getSoftwareFormat(&config.sampleRate, NULL, NULL, NULL, NULL, NULL)"))
        config.sampleRate = rate;
    else
        config.sampleRate = m_ActiveConfiguration.sampleRate;
    config.numRealVoices = m_ActiveConfiguration.numRealVoices;
    config.numVirtualVoices = m_ActiveConfiguration.numVirtualVoices;
    return config;
}

bool AudioManager::ResetConfiguration(const AudioConfiguration& configuration)
{
    if (m_FMODSystem == nullptr)
        return false;
    m_SampleRate = configuration.sampleRate;
    m_DSPBufferSize = configuration.dspBufferSize;
    m_RequestedDSPBufferSize = configuration.dspBufferSize;
    m_DefaultSpeakerMode = configuration.speakerMode;
    m_VirtualVoiceCount = configuration.numVirtualVoices;
    m_RealVoiceCount = configuration.numRealVoices;
    CheckConsistency();
    ReloadFMOD();
    return m_FMODSystem != nullptr && m_FMODSystem->update() != FMOD_ERR_UNINITIALIZED;
}

AudioEffectPluginRef* AudioManager::FindEffectPlugin(const basic_string& setting, basic_string& cache, uint64_t mask)
{
    if (setting.empty())
        return nullptr;
    dynamic_array<AudioEffectPluginRef*> plugins(MemLabelIdentifier::TempAlloc);
    GetAudioEffectPluginsWithFlags(plugins, mask);
    for (AudioEffectPluginRef* plugin : plugins)
    {
        if (setting.compare(plugin->plugin->GetName()) == 0)
        {
            cache.assign(setting);
            return plugin;
        }
    }
    return nullptr;
}

AudioEffectPluginRef* AudioManager::FindSpatializerPlugin()
{
    return FindEffectPlugin(m_SpatializerPlugin, m_CachedSpatializerName, kAudioEffectIsSpatializer);
}

AudioEffectPluginRef* AudioManager::FindAmbisonicDecoderPlugin()
{
    return FindEffectPlugin(m_AmbisonicDecoderPlugin, m_CachedAmbisonicDecoderName, kAudioEffectIsAmbisonicDecoder);
}

basic_string AudioManager::GetSpatializerPluginName()
{
    if (!m_SpatializerPlugin.empty() && !m_CachedSpatializerName.empty() && m_SpatializerPlugin.compare(m_CachedSpatializerName) == 0)
        return m_SpatializerPlugin;
    AudioEffectPluginRef* plugin = FindSpatializerPlugin();
    return basic_string(plugin != nullptr ? plugin->plugin->GetName() : "", MemLabelIdentifier::TempAlloc);
}

basic_string AudioManager::GetAmbisonicDecoderPluginName()
{
    if (!m_AmbisonicDecoderPlugin.empty() && !m_CachedAmbisonicDecoderName.empty() && m_AmbisonicDecoderPlugin.compare(m_CachedAmbisonicDecoderName) == 0)
        return m_AmbisonicDecoderPlugin;
    AudioEffectPluginRef* plugin = FindAmbisonicDecoderPlugin();
    return basic_string(plugin != nullptr ? plugin->plugin->GetName() : "", MemLabelIdentifier::TempAlloc);
}
