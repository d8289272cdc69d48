// The particle module's interface as the rest of the engine sees it (GetIParticleSystem): the
// particle module publishes it (SetIParticleSystem) while it is loaded. The renderer update asks
// it first to finish the particle updates still running, so no renderer reads particles a job
// is writing.
//
// Main thread.
#pragma once
#include "Runtime/Utilities/ModuleInterface.h"

class IParticleSystem
{
public:
    virtual void CompleteAllUpdates() = 0;

protected:
    ~IParticleSystem() = default;
};

// Null before the particle module loads and after it unloads: renderer updates skip particles.
inline IParticleSystem* GetIParticleSystem()
{
    return GetModuleInterface<IParticleSystem>();
}

inline void SetIParticleSystem(IParticleSystem* particles)
{
    SetModuleInterface<IParticleSystem>(particles);
}
