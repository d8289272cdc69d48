// Test hooks of the particle tests: the particles a particle system holds and whether scripts
// changed it, read from the real system, and the meshes of a particle system renderer.
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"

namespace
{
// False past the last particle and for a dead system.
ScriptingBool Particles_ParticleAt(ScriptingObjectPtr system, int32_t index, ParticleSystemParticle* particle)
{
    const ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr || index < 0 || index >= native->GetParticleCount())
        return false;
    *particle = native->GetParticle(index);
    return true;
}

ScriptingBool Particles_ScriptModified(ScriptingObjectPtr system)
{
    const ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    return native != nullptr && native->IsScriptModified();
}

// Puts the mesh (null to empty it) into a mesh slot of the renderer.
ScriptingBool Particles_SetMeshAt(ScriptingObjectPtr renderer, int32_t slot, ScriptingObjectPtr mesh)
{
    ParticleSystemRenderer* native = ScriptingObjectToNative<ParticleSystemRenderer>(renderer);
    return native != nullptr && native->SetMesh(slot, ScriptingObjectToNative<Mesh>(mesh));
}

const ManagedFake kParticleHooks[] = {
    DeclareManagedFake("KestuTest.ParticleObjects::SetMeshAt", &Particles_SetMeshAt),
    DeclareManagedFake("KestuTest.ParticleObjects::ParticleAt", &Particles_ParticleAt),
    DeclareManagedFake("KestuTest.ParticleObjects::ScriptModified", &Particles_ScriptModified),
};
ManagedFakeFamily s_ParticleHooks("particle hooks", kParticleHooks);
}
