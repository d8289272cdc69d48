// The particle system: its component and renderer classes, its internal calls, its component
// rules and its module interface with its load and unload.
#include "Runtime/Misc/ParticleSystemInterface.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/ParticleSystem/ScriptBindings/ParticleSystemBindings.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleInterface.h"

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
    .interfaces = {DeclareInterface<IParticleSystem>("IParticleSystem")},
    .load = &LoadParticleSystemModule,
    .unload = &UnloadParticleSystemModule,
};
KESTU_REGISTER_MODULE_DECLARATION(kParticleSystemModule);
