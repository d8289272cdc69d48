// The particle module's interface object (IParticleSystem), published while the module is loaded:
// through it the renderer update waits for every particle update still running.
//
// Main thread.
#pragma once
#include "Runtime/Misc/ParticleSystemInterface.h"

class ParticlesModule final : public IParticleSystem
{
public:
    // Completes the pending update of every playing system in list order (without waiting for
    // render jobs); nothing before the manager exists.
    void CompleteAllUpdates() override;
};

// Publishes a new ParticlesModule the first time; later calls do nothing.
void LoadParticleSystemModule();
// After a load: withdraws and frees it; otherwise nothing.
void UnloadParticleSystemModule();
