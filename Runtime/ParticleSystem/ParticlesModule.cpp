#include "Runtime/ParticleSystem/ParticlesModule.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"

namespace
{
bool s_ParticlesModuleLoaded = false;
ParticlesModule* s_ParticlesModule = nullptr;
}

void ParticlesModule::CompleteAllUpdates()
{
    // Completing an update may list or unlist systems: the list is read afresh at every step.
    for (size_t i = 0;; ++i)
    {
        ParticleSystemManager* manager = GetParticleSystemManagerPtr();
        if (manager == nullptr || i >= manager->GetPlayingList().size())
            return;
        manager->GetPlayingList()[i]->CompletePendingUpdate(false);
    }
}

void LoadParticleSystemModule()
{
    if (s_ParticlesModuleLoaded)
        return;
    s_ParticlesModuleLoaded = true;
    s_ParticlesModule = KESTU_NEW(ParticlesModule, MemLabelIdentifier::Particles);
    SetIParticleSystem(s_ParticlesModule);
}

void UnloadParticleSystemModule()
{
    if (!s_ParticlesModuleLoaded)
        return;
    s_ParticlesModuleLoaded = false;
    SetIParticleSystem(nullptr);
    KESTU_DELETE(s_ParticlesModule, MemLabelIdentifier::Particles);
    s_ParticlesModule = nullptr;
}
