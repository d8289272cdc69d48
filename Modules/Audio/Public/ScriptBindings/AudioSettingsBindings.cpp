#include "Modules/Audio/Public/ScriptBindings/AudioSettingsBindings.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
double AudioSettings_get_dspTime()
{
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int32_t AudioSettings_get_outputSampleRate()
{
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return 0;
    if (manager->GetFMODSystem() == nullptr)
    {
        if (manager->IsAudioDisabled())
            ErrorString("Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio project settings.");
        return 0;
    }
    return manager->GetOutputSampleRate();
}

ScriptingStringPtr AudioSettings_GetSpatializerPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetSpatializerPluginName().c_str() : "");
}

ScriptingStringPtr AudioSettings_GetAmbisonicDecoderPluginName()
{
    AudioManager* manager = GetAudioManagerPtr();
    return ScriptingStringNew(manager != nullptr ? manager->GetAmbisonicDecoderPluginName().c_str() : "");
}

void AudioSettings_INTERNAL_CALL_GetConfiguration(AudioConfiguration* configuration)
{
    const AudioManager* manager = GetAudioManagerPtr();
    *configuration = manager != nullptr ? manager->GetConfiguration() : AudioConfiguration{};
}

// The listener's pause holds the whole output and the audio clock.
void AudioListener_set_pause(ScriptingBool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused != 0);
}

ScriptingBool AudioSettings_INTERNAL_CALL_Reset(AudioConfiguration* configuration)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->ResetConfiguration(*configuration) ? 1 : 0;
}

// The extension manager's listener on every audio update: the audio manager's current listener.
ScriptingObjectPtr AudioExtensionManager_GetAudioListener()
{
    AudioManager* manager = GetAudioManagerPtr();
    AudioListener* listener = manager != nullptr ? manager->GetCurrentListener() : nullptr;
    return listener != nullptr ? GetScriptingWrapperForInstanceID(listener->GetInstanceID()) : nullptr;
}
}

void RegisterAudioSettingsBindings()
{
    AddCoreBinding("KestuEngine.AudioSettings::get_dspTime", &AudioSettings_get_dspTime);
    AddCoreBinding("KestuEngine.AudioSettings::get_outputSampleRate", &AudioSettings_get_outputSampleRate);
    AddCoreBinding("KestuEngine.AudioSettings::GetSpatializerPluginName", &AudioSettings_GetSpatializerPluginName);
    AddCoreBinding("KestuEngine.AudioSettings::GetAmbisonicDecoderPluginName", &AudioSettings_GetAmbisonicDecoderPluginName);
    AddCoreBinding("KestuEngine.AudioSettings::INTERNAL_CALL_GetConfiguration", &AudioSettings_INTERNAL_CALL_GetConfiguration);
    AddCoreBinding("KestuEngine.AudioSettings::INTERNAL_CALL_Reset", &AudioSettings_INTERNAL_CALL_Reset);
    AddCoreBinding("KestuEngine.AudioListener::set_pause", &AudioListener_set_pause);
    AddCoreBinding("KestuEngine.AudioExtensionManager::GetAudioListener", &AudioExtensionManager_GetAudioListener);
}
