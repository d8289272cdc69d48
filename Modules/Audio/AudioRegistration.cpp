// Audio: its component rules (the classes are not built yet) and its scripting-class table.
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

KESTU_DEFINE_SCRIPTING_CLASS_TABLE(AudioScriptingClasses, KESTU_AUDIO_SCRIPTING_CLASSES, "KestuEngine.AudioModule.dll")

const ModuleDeclaration kAudioModule = {
    .name = "Audio",
    .engineModule = "Audio",
    .requiredComponents = {
        {"AudioListener", "Transform"}, {"AudioSource", "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "AudioBehaviour"}, {nullptr, "AudioBehaviour"},
    },
    .multipleInclusion = {"AudioSource"},
    .scriptingClassTables = {&GetAudioScriptingClassesDescription},
};
KESTU_REGISTER_MODULE_DECLARATION(kAudioModule);
