#include "Modules/Audio/Public/ScriptBindings/AudioClipBindings.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Scripting/ScriptingBindings.h"

namespace
{
float AudioClip_get_length(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioClip>(self).GetLengthSeconds();
}

int32_t AudioClip_get_samples(ScriptingObjectPtr self)
{
    return int32_t(CoreBindingReceiver<AudioClip>(self).GetSampleCount());
}

int32_t AudioClip_get_frequency(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioClip>(self).GetFrequency();
}

ScriptingBool AudioClip_get_ambisonic(ScriptingObjectPtr self)
{
    return CoreBindingReceiver<AudioClip>(self).IsAmbisonic() ? 1 : 0;
}

// An id no live provider has changes nothing.
void AudioSampleProvider_InternalSetScriptingPtr(uint32_t id, ScriptingObjectPtr provider)
{
    AudioSampleProvider::SetScriptingPtr(id, provider);
}
}

void RegisterAudioClipBindings()
{
    AddCoreBinding("KestuEngine.AudioClip::get_length", &AudioClip_get_length);
    AddCoreBinding("KestuEngine.AudioClip::get_samples", &AudioClip_get_samples);
    AddCoreBinding("KestuEngine.AudioClip::get_frequency", &AudioClip_get_frequency);
    AddCoreBinding("KestuEngine.AudioClip::get_ambisonic", &AudioClip_get_ambisonic);
    AddCoreBinding("KestuEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", &AudioSampleProvider_InternalSetScriptingPtr);
}
