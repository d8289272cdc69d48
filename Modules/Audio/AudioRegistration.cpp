// Audio: its interface and component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kAudioModule = {
    .name = "Audio",
    .engineModule = "Audio",
    .requiredComponents = {
        {"AudioListener", "Transform"}, {"AudioSource", "Transform"},
        {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"}, {nullptr, "Transform"},
        {nullptr, "AudioBehaviour"}, {nullptr, "AudioBehaviour"},
    },
    .multipleInclusion = {"AudioSource"},
};
KESTU_REGISTER_MODULE_DECLARATION(kAudioModule);
