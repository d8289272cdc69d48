// The process-wide particle manager: the list of playing systems (each system keeps its index,
// -1 when not listed; a removal moves the last entry into the freed slot), the CPU fence the
// particle renderer sets, the job handles the renderer's geometry jobs leave for the next frame,
// and the generator new random seeds are drawn from (seeded from the system's entropy, or fixed
// in virtual time so that runs repeat).
//
// Created when the particle classes initialise, destroyed when they clean up. Main thread;
// job-handle nodes may be pushed from any thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threads/AtomicNode.h"
#include "Runtime/Utilities/Random.h"

class AtomicStack;
class ParticleSystem;

// One job handle left by a render job (allocated under the job-temporary label).
struct ParticleJobHandleNode : AtomicNode
{
    JobGroupHandle handle;
};

class ParticleSystemManager
{
public:
    // The list with room for 32, no fence, no job handle, the seed generator seeded.
    explicit ParticleSystemManager(MemLabelId label);
    // Job handles are dropped without waiting for their work.
    ~ParticleSystemManager() noexcept;
    ParticleSystemManager(const ParticleSystemManager&) = delete;
    ParticleSystemManager& operator=(const ParticleSystemManager&) = delete;

    dynamic_array<ParticleSystem*>& GetPlayingList() { return m_Playing; }
    const dynamic_array<ParticleSystem*>& GetPlayingList() const { return m_Playing; }
    // The next word of the seed generator.
    uint32_t NextRandomSeed() { return m_SeedGenerator.Get(); }
    Rand& GetSeedGenerator() { return m_SeedGenerator; }
    uint32_t GetRenderFence() const { return m_RenderFence; }
    void SetRenderFence(uint32_t fence) { m_RenderFence = fence; }
    AtomicStack& GetRenderJobHandles() { return *m_RenderJobHandles; }

private:
    dynamic_array<ParticleSystem*> m_Playing;
    uint32_t m_RenderFence;
    AtomicStack* m_RenderJobHandles;
    Rand m_SeedGenerator;
};

// Null before the particle classes initialise and after they clean up.
ParticleSystemManager* GetParticleSystemManagerPtr();
ParticleSystemManager& GetParticleSystemManager();
void CreateParticleSystemManager();
void DestroyParticleSystemManager();
