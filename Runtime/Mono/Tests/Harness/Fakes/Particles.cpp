// Test hooks of the particle tests: the particles a particle system holds, its state and whether
// scripts changed it, read from the real system; one update of a system and the frame's
// end-update; the meshes of a particle system renderer; a fixed seed and lifetime range.
#include "Runtime/Mono/Tests/Harness/ManagedFakes.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemRenderer/ParticleSystemRenderer.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateAll.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdateData.h"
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

// Bit 0: emission stopped; bit 1: the particles were given explicitly (no procedural
// shortcuts); -1 for a dead system.
int32_t Particles_StateBits(ScriptingObjectPtr system)
{
    const ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr)
        return -1;
    return (native->GetState().stopEmitting ? 1 : 0) | (native->GetState().explicitParticles ? 2 : 0);
}

// One update of the system by dt on this thread, as its update job runs it.
void Particles_UpdateSystem(ScriptingObjectPtr system, float dt)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr)
        return;
    ParticleSystemUpdateData data(*native, native->GetReadOnlyState(), native->GetState(), dt);
    UpdateSystem(data, 0, 0);
}

// A fixed seed (no fresh one on play) with the main module's lanes seeded from it, and start
// lifetimes between two constants.
void Particles_FixStartValues(ScriptingObjectPtr system, uint32_t seed, float lifetimeMin, float lifetimeMax)
{
    ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system);
    if (native == nullptr)
        return;
    native->GetReadOnlyState().autoRandomSeed = false;
    native->GetReadOnlyState().randomSeed = seed;
    InitialModule& initial = native->GetInitialModule();
    initial.ReseedRandom(native->GetReadOnlyState());
    initial.startLifetime.Initialize(kMinMaxCurveTwoScalars, lifetimeMax);
    initial.startLifetime.minScalar = lifetimeMin;
}

void Particles_DisableShape(ScriptingObjectPtr system)
{
    if (ParticleSystem* native = ScriptingObjectToNative<ParticleSystem>(system))
        native->GetModules().shape.enabled = false;
}

void Particles_EndUpdateAll()
{
    ParticleSystemEndUpdateAll();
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
    DeclareManagedFake("KestuTest.ParticleObjects::StateBits", &Particles_StateBits),
    DeclareManagedFake("KestuTest.ParticleObjects::UpdateSystem", &Particles_UpdateSystem),
    DeclareManagedFake("KestuTest.ParticleObjects::EndUpdateAll", &Particles_EndUpdateAll),
    DeclareManagedFake("KestuTest.ParticleObjects::FixStartValues", &Particles_FixStartValues),
    DeclareManagedFake("KestuTest.ParticleObjects::DisableShape", &Particles_DisableShape),
};
ManagedFakeFamily s_ParticleHooks("particle hooks", kParticleHooks);
}
