// The scripting-class table of "KestuEngine.AudioModule.dll": the audio playables, the clip,
// settings and sample-provider callbacks, and the webcam device record. Built on first use and kept
// until scripting shuts down (Runtime/Scripting/ScriptingClassTables.h); the module's declaration
// lists it.
#pragma once
#include "Runtime/Scripting/ScriptingClassTables.h"

// 11 slots.
#define KESTU_AUDIO_SCRIPTING_CLASSES(CLASS, METHOD) \
    CLASS(audioClipPlayable, Required, "KestuEngine.Audio", "AudioClipPlayable") \
    CLASS(audioMixerPlayable, Required, "KestuEngine.Audio", "AudioMixerPlayable") \
    CLASS(audioPlayableOutput, Required, "KestuEngine.Audio", "AudioPlayableOutput") \
    METHOD(audioClipInvokePCMReaderCallback_Internal, Required, "KestuEngine", "AudioClip", "InvokePCMReaderCallback_Internal") \
    METHOD(audioClipInvokePCMSetPositionCallback_Internal, Required, "KestuEngine", "AudioClip", "InvokePCMSetPositionCallback_Internal") \
    METHOD(audioSettingsInvokeOnAudioConfigurationChanged, Required, "KestuEngine", "AudioSettings", "InvokeOnAudioConfigurationChanged") \
    METHOD(audioSettingsInvokeOnAudioManagerUpdate, Required, "KestuEngine", "AudioSettings", "InvokeOnAudioManagerUpdate") \
    METHOD(audioSettingsInvokeOnAudioSourcePlay, Required, "KestuEngine", "AudioSettings", "InvokeOnAudioSourcePlay") \
    METHOD(audioSampleProviderInvokeSampleFramesAvailable, Required, "KestuEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesAvailable") \
    METHOD(audioSampleProviderInvokeSampleFramesOverflow, Required, "KestuEngine.Experimental.Audio", "AudioSampleProvider", "InvokeSampleFramesOverflow") \
    CLASS(webCamDevice, Optional, "KestuEngine", "WebCamDevice")

KESTU_DECLARE_SCRIPTING_CLASS_TABLE(AudioScriptingClasses, KESTU_AUDIO_SCRIPTING_CLASSES)
