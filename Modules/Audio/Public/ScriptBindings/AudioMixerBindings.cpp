#include "Modules/Audio/Public/ScriptBindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
// A null name reads as "". The receiver is checked before the name is converted, so that a
// raise unwinds no string.
ScriptingBool AudioMixer_SetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float value)
{
    AudioMixer& mixer = CoreBindingReceiver<AudioMixer>(self);
    return mixer.SetFloat(ScriptingStringToUTF8(name).c_str(), value) ? 1 : 0;
}

ScriptingBool AudioMixer_ClearFloat(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    AudioMixer& mixer = CoreBindingReceiver<AudioMixer>(self);
    return mixer.ClearFloat(ScriptingStringToUTF8(name).c_str()) ? 1 : 0;
}

ScriptingBool AudioMixer_GetFloat(ScriptingObjectPtr self, ScriptingStringPtr name, float* value)
{
    AudioMixer& mixer = CoreBindingReceiver<AudioMixer>(self);
    return mixer.GetFloat(ScriptingStringToUTF8(name).c_str(), value) ? 1 : 0;
}
}

void RegisterAudioMixerBindings()
{
    AddCoreBinding("KestuEngine.Audio.AudioMixer::SetFloat", &AudioMixer_SetFloat);
    AddCoreBinding("KestuEngine.Audio.AudioMixer::ClearFloat", &AudioMixer_ClearFloat);
    AddCoreBinding("KestuEngine.Audio.AudioMixer::GetFloat", &AudioMixer_GetFloat);
}
