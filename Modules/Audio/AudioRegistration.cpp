// Audio: the audio manager, the module's interface with its load and unload, its player-loop
// systems, the clip, source, listener and mixer classes, the AudioSettings, AudioListener,
// AudioClip, AudioSource, AudioMixer and sample-provider internal calls, the component rules and
// the scripting-class table.
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/ScriptBindings/AudioClipBindings.h"
#include "Modules/Audio/Public/ScriptBindings/AudioMixerBindings.h"
#include "Modules/Audio/Public/ScriptBindings/AudioSettingsBindings.h"
#include "Modules/Audio/Public/ScriptBindings/AudioSourceBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(AudioScriptingClasses, KESTU_AUDIO_SCRIPTING_CLASSES, "KestuEngine.AudioModule.dll")

const ModuleDeclaration kAudioModule = {
    .name = "Audio",
    .engineModule = "Audio",
    .dependsOn = {"BaseClasses", "KestuWebRequest"},
    .classes = {DeclareClass<AudioManager>("AudioManager"), DeclareClass<SampleClip>("SampleClip"), DeclareClass<AudioClip>("AudioClip"),
        DeclareClass<AudioBehaviour>("AudioBehaviour"), DeclareClass<AudioSource>("AudioSource"),
        DeclareClass<AudioListener>("AudioListener"), DeclareClass<AudioMixer>("AudioMixer"),
        DeclareClass<AudioMixerGroup>("AudioMixerGroup"), DeclareClass<AudioMixerSnapshot>("AudioMixerSnapshot")},
    .requiredComponents = {
        {"AudioListener", "Transform"}, {"AudioSource", "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "AudioBehaviour"}, {nullptr, "AudioBehaviour"},
    },
    .multipleInclusion = {"AudioSource"},
    .internalCalls = {&RegisterAudioSettingsBindings, &RegisterAudioClipBindings, &RegisterAudioSourceBindings, &RegisterAudioMixerBindings},
    .scriptingClassTables = {&GetAudioScriptingClassesDescription},
    .playerLoop = {
        {"FixedUpdate/AudioFixedUpdate", &AudioFixedUpdateCallback},
        {"PostLateUpdate/UpdateAudio", &UpdateAudioCallback},
        {"PostLateUpdate/UpdateVideoTextures", &UpdateVideoTexturesCallback},
    },
    .interfaces = {DeclareInterface<IAudio>("IAudio")},
    .load = &LoadAudioModule,
    .unload = &UnloadAudioModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kAudioModule);
