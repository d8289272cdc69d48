// The particle system: its component rules (the classes are not built yet).
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kParticleSystemModule = {
    .name = "ParticleSystem",
    .engineModule = "ParticleSystem",
    .requiredComponents = {
        {"ParticleSystem", "Transform"}, {"ParticleSystem", "Transform"},
        {"ParticleSystemRenderer", "Transform"}, {"ParticleSystemRenderer", "Transform"}, {"ParticleSystemRenderer", "Transform"},
        {nullptr, "Transform"},
    },
};
KESTU_REGISTER_MODULE_DECLARATION(kParticleSystemModule);
