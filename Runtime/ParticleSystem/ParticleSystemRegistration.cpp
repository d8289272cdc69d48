// The particle system: its component and renderer classes, its internal calls and its component rules.
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

const ModuleDeclaration kParticleSystemModule = {
    .name = "ParticleSystem",
    .engineModule = "ParticleSystem",
    .classes = {DeclareClass<ParticleSystem>("ParticleSystem"), DeclareClass<ParticleSystemRenderer>("ParticleSystemRenderer")},
    .requiredComponents = {
        {"ParticleSystem", "Transform"}, {"ParticleSystem", "Transform"},
        {"ParticleSystemRenderer", "Transform"}, {"ParticleSystemRenderer", "Transform"}, {"ParticleSystemRenderer", "Transform"},
        {nullptr, "Transform"},
    },
    .internalCalls = {&RegisterParticleSystemBindings},
};
KESTU_REGISTER_MODULE_DECLARATION(kParticleSystemModule);
