// The audio bodies whose native side the audio source's channel handling, the listener, the
// mixers and the sample providers bring: settings calls record their values, reads answer the
// defaults of a stopped source without extension properties, there is no listener, and a mixer
// exposes the one parameter "Volume".
#include <string>
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
float s_MixerVolume = 0.0f;
bool s_MixerVolumeSet = false;

std::string Number(float value)
{
    return std::to_string(value);
}

void SetVolume(ScriptingObjectPtr, float value) { RecordFakeCall("set_volume(" + Number(value) + ")"); }
void SetReverbZoneMix(ScriptingObjectPtr, float value) { RecordFakeCall("set_reverbZoneMix(" + Number(value) + ")"); }
void SetLoop(ScriptingObjectPtr, ScriptingBool loop) { RecordFakeCall(loop ? "set_loop(true)" : "set_loop(false)"); }
int32_t GetTimeSamples(ScriptingObjectPtr) { return 0; }
void SetTimeSamples(ScriptingObjectPtr, int32_t samples) { RecordFakeCall("set_timeSamples(" + std::to_string(samples) + ")"); }
void SetClip(ScriptingObjectPtr, ScriptingObjectPtr clip) { RecordFakeCall(clip != nullptr ? "set_clip(clip)" : "set_clip(null)"); }
ScriptingObjectPtr GetOutputGroup(ScriptingObjectPtr) { return nullptr; }
void SetOutputGroup(ScriptingObjectPtr, ScriptingObjectPtr group) { RecordFakeCall(group != nullptr ? "set_outputAudioMixerGroup(group)" : "set_outputAudioMixerGroup(null)"); }
ScriptingBool GetIsPlaying(ScriptingObjectPtr) { return false; }
ScriptingBool GetIsVirtual(ScriptingObjectPtr) { return false; }
void Stop(ScriptingObjectPtr) { RecordFakeCall("Stop()"); }

// A null or destroyed clip reaches the native side, which ignores it.
void PlayOneShotHelper(ScriptingObjectPtr, ScriptingObjectPtr clip, float volumeScale)
{
    if (clip != nullptr && ScriptingObjectGetCachedPtr(clip) != nullptr)
        RecordFakeCall("PlayOneShot(" + Number(volumeScale) + ")");
}

int32_t GetNumExtensionProperties(ScriptingObjectPtr) { return 0; }
void ReadExtensionName(ScriptingObjectPtr, int32_t, int32_t* name) { *name = 0; }
float ReadExtensionPropertyValue(ScriptingObjectPtr, int32_t) { return 0.0f; }
void ClearExtensionProperties(ScriptingObjectPtr, int32_t*) { RecordFakeCall("ClearExtensionProperties"); }
ScriptingObjectPtr GetAudioListener() { return nullptr; }

void InternalSetScriptingPtr(uint32_t id, ScriptingObjectPtr provider)
{
    RecordFakeCall("InternalSetScriptingPtr(" + std::to_string(id) + (provider != nullptr ? ",provider)" : ",null)"));
}

bool IsVolume(ScriptingStringPtr name)
{
    return name != nullptr && ScriptingStringToUTF8(name) == "Volume";
}

ScriptingBool MixerSetFloat(ScriptingObjectPtr, ScriptingStringPtr name, float value)
{
    if (!IsVolume(name))
        return false;
    s_MixerVolume = value;
    s_MixerVolumeSet = true;
    return true;
}

ScriptingBool MixerClearFloat(ScriptingObjectPtr, ScriptingStringPtr name)
{
    if (!IsVolume(name))
        return false;
    s_MixerVolumeSet = false;
    return true;
}

ScriptingBool MixerGetFloat(ScriptingObjectPtr, ScriptingStringPtr name, float* value)
{
    if (!IsVolume(name))
        return false;
    *value = s_MixerVolumeSet ? s_MixerVolume : 0.0f;
    return true;
}

const ManagedFake kAudioFakes[] = {
    DeclareManagedFake("KestuEngine.AudioSource::set_volume", &SetVolume),
    DeclareManagedFake("KestuEngine.AudioSource::set_reverbZoneMix", &SetReverbZoneMix),
    DeclareManagedFake("KestuEngine.AudioSource::set_loop", &SetLoop),
    DeclareManagedFake("KestuEngine.AudioSource::get_timeSamples", &GetTimeSamples),
    DeclareManagedFake("KestuEngine.AudioSource::set_timeSamples", &SetTimeSamples),
    DeclareManagedFake("KestuEngine.AudioSource::set_clip", &SetClip),
    DeclareManagedFake("KestuEngine.AudioSource::get_outputAudioMixerGroup", &GetOutputGroup),
    DeclareManagedFake("KestuEngine.AudioSource::set_outputAudioMixerGroup", &SetOutputGroup),
    DeclareManagedFake("KestuEngine.AudioSource::get_isPlaying", &GetIsPlaying),
    DeclareManagedFake("KestuEngine.AudioSource::get_isVirtual", &GetIsVirtual),
    DeclareManagedFake("KestuEngine.AudioSource::Stop", &Stop),
    DeclareManagedFake("KestuEngine.AudioSource::PlayOneShotHelper", &PlayOneShotHelper),
    DeclareManagedFake("KestuEngine.AudioSource::GetNumExtensionProperties", &GetNumExtensionProperties),
    DeclareManagedFake("KestuEngine.AudioSource::INTERNAL_CALL_ReadExtensionName", &ReadExtensionName),
    DeclareManagedFake("KestuEngine.AudioSource::INTERNAL_CALL_ReadExtensionPropertyName", &ReadExtensionName),
    DeclareManagedFake("KestuEngine.AudioSource::ReadExtensionPropertyValue", &ReadExtensionPropertyValue),
    DeclareManagedFake("KestuEngine.AudioSource::INTERNAL_CALL_ClearExtensionProperties", &ClearExtensionProperties),
    DeclareManagedFake("KestuEngine.AudioListener::GetNumExtensionProperties", &GetNumExtensionProperties),
    DeclareManagedFake("KestuEngine.AudioListener::INTERNAL_CALL_ReadExtensionName", &ReadExtensionName),
    DeclareManagedFake("KestuEngine.AudioListener::INTERNAL_CALL_ReadExtensionPropertyName", &ReadExtensionName),
    DeclareManagedFake("KestuEngine.AudioListener::ReadExtensionPropertyValue", &ReadExtensionPropertyValue),
    DeclareManagedFake("KestuEngine.AudioListener::INTERNAL_CALL_ClearExtensionProperties", &ClearExtensionProperties),
    DeclareManagedFake("KestuEngine.AudioExtensionManager::GetAudioListener", &GetAudioListener),
    DeclareManagedFake("KestuEngine.Experimental.Audio.AudioSampleProvider::InternalSetScriptingPtr", &InternalSetScriptingPtr),
    DeclareManagedFake("KestuEngine.Audio.AudioMixer::SetFloat", &MixerSetFloat),
    DeclareManagedFake("KestuEngine.Audio.AudioMixer::ClearFloat", &MixerClearFloat),
    DeclareManagedFake("KestuEngine.Audio.AudioMixer::GetFloat", &MixerGetFloat),
};
ManagedFakeFamily s_AudioFakes("audio", kAudioFakes);
}
