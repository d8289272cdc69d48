#include "Modules/Audio/Public/ScriptBindings/AudioSourceBindings.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
// The legacy delay counts samples at this rate, whatever the output rate.
constexpr double kLegacyDelayRate = 44100.0;

void AudioSource_Play(ScriptingObjectPtr self, uint64_t delay)
{
    AudioSource& source = CoreBindingReceiver<AudioSource>(self);
    if (delay != 0)
        DebugStringToFile("Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!", kLogModeScriptingWarning,
            __FILE__, __LINE__, source.GetInstanceID());
    source.Play(-(double(delay) * (1.0 / kLegacyDelayRate)));
}

void AudioSource_PlayDelayed(ScriptingObjectPtr self, float delay)
{
    CoreBindingReceiver<AudioSource>(self).Play(delay < 0.0f ? 0.0 : -double(delay));
}

void AudioSource_PlayScheduled(ScriptingObjectPtr self, double time)
{
    CoreBindingReceiver<AudioSource>(self).Play(time <= 0.0 ? 0.0 : time);
}

void AudioSource_SetScheduledEndTime(ScriptingObjectPtr self, double time)
{
    CoreBindingReceiver<AudioSource>(self).SetScheduledEndTime(time);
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
}
