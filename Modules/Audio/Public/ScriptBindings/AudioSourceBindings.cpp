#include "Modules/Audio/Public/ScriptBindings/AudioSourceBindings.h"
#include <algorithm>
#include <cmath>
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// The legacy delay counts samples at this rate, whatever the output rate.
constexpr double kLegacyDelayRate = 44100.0;

// Script times that are not numbers would reach the audio clock arithmetic: refused.
bool IsScriptTime(double time, const char* call)
{
    if (!std::isnan(time))
        return true;
    ErrorStringMsg("AudioSource.%s: the time is not a number; the call is ignored.", call);
    return false;
}

// Script levels are clamped to their range; NaN has no place in it and leaves the old value.
bool ClampScriptLevel(float value, float maximum, const char* property, float& clamped)
{
    if (std::isnan(value))
    {
        ErrorStringMsg("AudioSource.%s: the value is not a number; the source keeps its old value.", property);
        return false;
    }
    clamped = std::clamp(value, 0.0f, maximum);
    return true;
}

// The warning names the wrapper's object before the receiver is checked (0 for a dead one).
void AudioSource_Play(ScriptingObjectPtr self, uint64_t delay)
{
    if (delay != 0)
        DebugStringToFile("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", kLogModeScriptingWarning,
            __FILE__, __LINE__, ScriptingObjectGetInstanceID(self));
    CoreBindingReceiver<AudioSource>(self).Play(-(double(delay) * (1.0 / kLegacyDelayRate)));
}

void AudioSource_PlayDelayed(ScriptingObjectPtr self, float delay)
{
    AudioSource& source = CoreBindingReceiver<AudioSource>(self);
    if (IsScriptTime(delay, "PlayDelayed"))
        source.Play(delay < 0.0f ? 0.0 : -double(delay));
}

void AudioSource_PlayScheduled(ScriptingObjectPtr self, double time)
{
    AudioSource& source = CoreBindingReceiver<AudioSource>(self);
    if (IsScriptTime(time, "PlayScheduled"))
        source.Play(std::max(time, 0.0));
}

void AudioSource_SetScheduledEndTime(ScriptingObjectPtr self, double time)
{
    AudioSource& source = CoreBindingReceiver<AudioSource>(self);
    if (IsScriptTime(time, "SetScheduledEndTime"))
        source.SetScheduledEndTime(time);
}

float AudioSource_get_time(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioSource>(self).GetTime();
}

ScriptingObjectPtr AudioSource_get_clip(ScriptingObjectPtr self)
{
    return GetScriptingWrapperForInstanceID(CoreBindingReceiver<AudioSource>(self).m_AudioClip.GetInstanceID());
}

float AudioSource_get_pitch(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioSource>(self).m_Pitch;
}

ScriptingBool AudioSource_get_spatializeInternal(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioSource>(self).m_Spatialize ? 1 : 0;
}

void AudioSource_set_playOnAwake(ScriptingObjectPtr self, ScriptingBool playOnAwake)
{
    CoreBindingReceiver<AudioSource>(self).m_PlayOnAwake = playOnAwake != 0;
}

void AudioSource_set_volume(ScriptingObjectPtr self, float volume)
{
    AudioSource& source = CoreBindingReceiver<AudioSource>(self);
    ClampScriptLevel(volume, 1.0f, "volume", source.m_Volume);
}

void AudioSource_set_loop(ScriptingObjectPtr self, ScriptingBool loop)
{
    CoreBindingReceiver<AudioSource>(self).SetLoop(loop != 0);
}

void AudioSource_set_reverbZoneMix(ScriptingObjectPtr self, float mix)
{
    AudioSource& source = CoreBindingReceiver<AudioSource>(self);
    float clamped = 0.0f;
    if (ClampScriptLevel(mix, 1.1f, "reverbZoneMix", clamped))
        source.SetReverbZoneMix(clamped);
}

int32_t AudioSource_get_timeSamples(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioSource>(self).GetTimeSamples();
}

void AudioSource_set_timeSamples(ScriptingObjectPtr self, int32_t samples)
{
    CoreBindingReceiver<AudioSource>(self).SetTimeSamples(samples);
}

// A null or dead clip wrapper clears the clip.
void AudioSource_set_clip(ScriptingObjectPtr self, ScriptingObjectPtr clip)
{
    CoreBindingReceiver<AudioSource>(self).SetClip(ScriptingObjectToNative<AudioClip>(clip));
}

ScriptingObjectPtr AudioSource_get_outputAudioMixerGroup(ScriptingObjectPtr self)
{
    return GetScriptingWrapperForInstanceID(CoreBindingReceiver<AudioSource>(self).m_OutputAudioMixerGroup.GetInstanceID());
}

void AudioSource_set_outputAudioMixerGroup(ScriptingObjectPtr self, ScriptingObjectPtr group)
{
    CoreBindingReceiver<AudioSource>(self).SetOutputAudioMixerGroup(PPtr<Object>(ScriptingObjectToNative<Object>(group)));
}

ScriptingBool AudioSource_get_isPlaying(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioSource>(self).IsPlaying() ? 1 : 0;
}

ScriptingBool AudioSource_get_isVirtual(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioSource>(self).IsVirtual() ? 1 : 0;
}

void AudioSource_Stop(ScriptingObjectPtr self)
{
    CoreBindingReceiver<AudioSource>(self).Stop();
}

// A null or dead clip ends the call before the source is checked.
void AudioSource_PlayOneShotHelper(ScriptingObjectPtr self, ScriptingObjectPtr clip, float volumeScale)
{
    AudioClip* native = ScriptingObjectToNative<AudioClip>(clip);
    if (native == nullptr)
        return;
    CoreBindingReceiver<AudioSource>(self).PlayOneShot(*native, volumeScale);
}

// The extension-property calls of sources and listeners; names cross as property-name ids.
template<class T>
int32_t GetNumExtensionProperties(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<T>(self).GetExtensionProperties().GetCount();
}

template<class T>
void ReadExtensionName(ScriptingObjectPtr self, int32_t index, int32_t* name)
{
    *name = int32_t(CoreBindingReceiver<T>(self).GetExtensionProperties().ReadExtensionName(index));
}

template<class T>
void ReadExtensionPropertyName(ScriptingObjectPtr self, int32_t index, int32_t* name)
{
    *name = int32_t(CoreBindingReceiver<T>(self).GetExtensionProperties().ReadPropertyName(index));
}

template<class T>
float ReadExtensionPropertyValue(ScriptingObjectPtr self, int32_t index)
{
    return CoreBindingReceiver<T>(self).GetExtensionProperties().ReadValue(index);
}

template<class T>
void ClearExtensionProperties(ScriptingObjectPtr self, const int32_t* extensionName)
{
    CoreBindingReceiver<T>(self).GetExtensionProperties().Clear(uint32_t(*extensionName));
}

}

void RegisterAudioSourceBindings()
{
    AddCoreBinding("KestuEngine.AudioSource::Play", &AudioSource_Play);
    AddCoreBinding("KestuEngine.AudioSource::PlayDelayed", &AudioSource_PlayDelayed);
    AddCoreBinding("KestuEngine.AudioSource::PlayScheduled", &AudioSource_PlayScheduled);
    AddCoreBinding("KestuEngine.AudioSource::SetScheduledEndTime", &AudioSource_SetScheduledEndTime);
    AddCoreBinding("KestuEngine.AudioSource::get_time", &AudioSource_get_time);
    AddCoreBinding("KestuEngine.AudioSource::get_clip", &AudioSource_get_clip);
    AddCoreBinding("KestuEngine.AudioSource::get_pitch", &AudioSource_get_pitch);
    AddCoreBinding("KestuEngine.AudioSource::get_spatializeInternal", &AudioSource_get_spatializeInternal);
    AddCoreBinding("KestuEngine.AudioSource::set_playOnAwake", &AudioSource_set_playOnAwake);
    AddCoreBinding("KestuEngine.AudioSource::set_volume", &AudioSource_set_volume);
    AddCoreBinding("KestuEngine.AudioSource::set_loop", &AudioSource_set_loop);
    AddCoreBinding("KestuEngine.AudioSource::set_reverbZoneMix", &AudioSource_set_reverbZoneMix);
    AddCoreBinding("KestuEngine.AudioSource::get_timeSamples", &AudioSource_get_timeSamples);
    AddCoreBinding("KestuEngine.AudioSource::set_timeSamples", &AudioSource_set_timeSamples);
    AddCoreBinding("KestuEngine.AudioSource::set_clip", &AudioSource_set_clip);
    AddCoreBinding("KestuEngine.AudioSource::get_outputAudioMixerGroup", &AudioSource_get_outputAudioMixerGroup);
    AddCoreBinding("KestuEngine.AudioSource::set_outputAudioMixerGroup", &AudioSource_set_outputAudioMixerGroup);
    AddCoreBinding("KestuEngine.AudioSource::get_isPlaying", &AudioSource_get_isPlaying);
    AddCoreBinding("KestuEngine.AudioSource::get_isVirtual", &AudioSource_get_isVirtual);
    AddCoreBinding("KestuEngine.AudioSource::Stop", &AudioSource_Stop);
    AddCoreBinding("KestuEngine.AudioSource::PlayOneShotHelper", &AudioSource_PlayOneShotHelper);
    AddCoreBinding("KestuEngine.AudioSource::GetNumExtensionProperties", &GetNumExtensionProperties<AudioSource>);
    AddCoreBinding("KestuEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", &ReadExtensionName<AudioSource>);
    AddCoreBinding("KestuEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", &ReadExtensionPropertyName<AudioSource>);
    AddCoreBinding("KestuEngine.AudioSource::ReadExtensionPropertyValue", &ReadExtensionPropertyValue<AudioSource>);
    AddCoreBinding("KestuEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", &ClearExtensionProperties<AudioSource>);
    AddCoreBinding("KestuEngine.AudioListener::GetNumExtensionProperties", &GetNumExtensionProperties<AudioListener>);
    AddCoreBinding("KestuEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", &ReadExtensionName<AudioListener>);
    AddCoreBinding("KestuEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", &ReadExtensionPropertyName<AudioListener>);
    AddCoreBinding("KestuEngine.AudioListener::ReadExtensionPropertyValue", &ReadExtensionPropertyValue<AudioListener>);
    AddCoreBinding("KestuEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", &ClearExtensionProperties<AudioListener>);
}
