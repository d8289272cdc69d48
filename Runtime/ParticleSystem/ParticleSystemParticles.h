// The live particles of one particle system as a structure of arrays: one 16-byte-aligned array
// of 4-byte elements per attribute and axis, so that kernels work on four particles at a time.
// Capacities are kept at multiples of four; elements past the count are never read for results.
//
// A fixed set of streams is always there; the others are added on demand (the Add functions)
// and stay, except 3D rotation, 3D size and the trail history, whose flags can be cleared again:
// their arrays then drop out of use without being freed, and a later Add fills them afresh.
//
// A particle's age is a percentage of its lifetime: 0 at birth, 100 at the end, above 100 dead.
// The particles are unordered: a kill moves the last particle into the freed slot.
//
// Written by whoever runs the system's update (its job, or the main thread after completing it);
// render jobs read through a reference (AddRef/Release, atomic). Not locked. The system's module
// block can ride on the same references (SetSharedModules): whoever drops the last reference
// destroys both, so a render job may finish reading after the system is gone.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/DynamicBitset.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

struct ParticleSystemModules;

// One particle as scripts, the renderer and per-particle evaluators exchange it (124 bytes, the
// managed ParticleSystem.Particle).
struct ParticleSystemParticle
{
    Vector3f position;
    Vector3f velocity;
    Vector3f animatedVelocity;
    Vector3f emitterVelocity;
    Vector3f axisOfRotation;
    Vector3f rotation;
    Vector3f angularVelocity;
    Vector3f startSize;
    ColorRGBA32 color;
    uint32_t randomSeed;
    float remainingLifetime;
    float startLifetime;
    float extra[2];
    uint32_t flags; // kParticleFlag3DSize, kParticleFlag3DRotation
};
static_assert(sizeof(ParticleSystemParticle) == 124, "31 four-byte values");

enum ParticleSystemParticleFlags : uint32_t
{
    kParticleFlag3DSize = 1,
    kParticleFlag3DRotation = 2,
};

// The age percent of a dead particle (dead on the next update).
constexpr float kParticleAgePercentDead = 100.00001f;

// A collision as the collision module reports it.
struct ParticleCollisionEventRecord
{
    Vector3f intersection;
    Vector3f normal;
    Vector3f velocity;
    int32_t queryInstanceID;    // supplied by the collision query
    int32_t colliderInstanceID; // of the collider component hit
};

// One recorded point of a particle's trail.
struct ParticleTrailPoint
{
    Vector3f position;
    float time;
};
static_assert(sizeof(ParticleTrailPoint) == 16, "a point and a time");

typedef dynamic_array<float, 16> ParticleFloatStream;
typedef dynamic_array<uint32_t, 16> ParticleUIntStream;

class ParticleSystemParticles
{
public:
    // Trigger event kinds: one list of particle indices each.
    static constexpr int kTriggerEventKinds = 4;
    static constexpr int kMaxExtraFloatStreams = 2;
    static constexpr int kMinTrailEntriesPerParticle = 4;

    // A storage on the heap with one reference.
    static ParticleSystemParticles* Create(MemLabelId label);
    // Empty: no particles, no capacity, no optional stream; one reference.
    explicit ParticleSystemParticles(MemLabelId label);
    ~ParticleSystemParticles();
    ParticleSystemParticles(const ParticleSystemParticles&) = delete;
    ParticleSystemParticles& operator=(const ParticleSystemParticles&) = delete;

    MemLabelId GetMemLabel() const { return m_Label; }

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Whoever drops the last reference frees a storage made by Create, and the module block it
    // shares.
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }
    // The module block destroyed with the storage (made by ParticleSystemModules::Create under the
    // storage's label).
    void SetSharedModules(ParticleSystemModules* modules) { m_SharedModules = modules; }
    ParticleSystemModules* GetSharedModules() const { return m_SharedModules; }

    size_t GetParticleCount() const { return m_Count; }
    size_t GetCapacity() const { return m_Capacity; }

    // Every stream in use sized to n (growing to n rounded up to four); new bits clear, new
    // custom data 0, new trail histories empty; other new elements are left for the emitter.
    void SetParticleCount(size_t n);
    // Room for n particles (rounded up to four, never below the count) in every stream in use;
    // the bit sets are sized to it and the trail history laid out for it.
    void SetCapacity(size_t n);
    // SetCapacity when the memory for the growth can be had; false, nothing changed, when it
    // cannot (the allocator's failure is not fatal here).
    bool TrySetCapacity(size_t n);
    // Every stream's element, both flag bits and the trail history of particle source.
    void CopyParticle(size_t destination, size_t source);
    // Moves particle count - 1 into index and decrements count (the caller resizes afterwards).
    void KillParticle(size_t index, size_t& count);

    // The record of a particle; what absent streams would hold is filled in: emitter velocity 0,
    // axis (0, 0, 1), rotation and angular velocity x, y 0 without 3D rotation, size (x, x, x)
    // without 3D size, extra floats 0.
    void GetParticle(size_t index, ParticleSystemParticle& particle) const;
    // n records from particle first on.
    void GetParticles(ParticleSystemParticle* particles, size_t n, size_t first) const;
    // n records into the particles from first on; absent optional streams are not written. The
    // age comes from the lifetimes: 0 for a start lifetime of 0 or not finite, dead when nothing
    // (or NaN) remains.
    void SetParticles(const ParticleSystemParticle* particles, size_t n, size_t first);

    // The optional streams, each filled for the particles there are when added (adding a
    // stream in use does nothing).
    void AddAxisOfRotation();       // (0, 1, 0)
    void AddAngularVelocity();      // z, or x, y, z with 3D rotation: 0
    void Add3DRotation();           // rotation x, y 0; with angular velocity all three axes 0
    void Add3DSize();               // size y, z (and noise size y, z) copies of x
    void AddNoiseSize();            // x, or x, y, z with 3D size: 0
    void AddEmitterVelocityAtBirth(); // 0
    void AddNoiseStreamA();         // 0
    void AddNoiseStreamB();         // 0
    void AddSpeedModifier();        // 1
    void AddLightFlags();           // one clear bit per slot of the capacity
    void AddTrailHistory();         // every history empty
    void AddRibbonGroup();          // 0
    void AddCustomData(int stream); // stream 0 or 1: four arrays of 0
    // The 3D rotation, 3D size and trail history arrays drop out of use (they are not freed).
    void Clear3DRotation() { uses3DRotation = false; }
    void Clear3DSize() { uses3DSize = false; }
    void ClearTrailHistory() { m_UsesTrailHistory = false; }
    // Up to two extra float arrays: the added ones 0; a smaller n only lowers the count.
    void SetExtraFloatStreamCount(int n);
    // Off empties the collision event list.
    void SetCollisionEventsEnabled(bool enabled);
    // On: one clear bit per particle (existing bits kept when already on); off frees the set.
    void SetParticleFlagsEnabled(bool enabled);

    // The trail history laid out for capacity particles of entriesPerParticle points each (-1:
    // the current count, at least kMinTrailEntriesPerParticle): each particle's points move in
    // ring order to the start of its slot (the newest kept when fewer fit). False, with an
    // error and the old layout kept, when capacity x entries does not fit in memory.
    bool SetTrailHistoryLayout(size_t capacity, int entriesPerParticle);
    // A particle's trail back to empty.
    void ResetTrailHistory(size_t index);

    bool UsesAxisOfRotation() const { return m_UsesAxisOfRotation; }
    bool UsesAngularVelocity() const { return m_UsesAngularVelocity; }
    bool Uses3DRotation() const { return uses3DRotation; }
    bool Uses3DSize() const { return uses3DSize; }
    bool UsesNoiseSize() const { return m_UsesNoiseSize; }
    bool UsesEmitterVelocityAtBirth() const { return m_UsesEmitterVelocity; }
    bool UsesNoiseStreamA() const { return m_UsesNoiseStreamA; }
    bool UsesNoiseStreamB() const { return m_UsesNoiseStreamB; }
    bool UsesSpeedModifier() const { return m_UsesSpeedModifier; }
    bool UsesLightFlags() const { return m_UsesLightFlags; }
    bool UsesTrailHistory() const { return m_UsesTrailHistory; }
    bool UsesRibbonGroup() const { return m_UsesRibbonGroup; }
    bool UsesCustomData(int stream) const { return m_UsesCustomData[stream]; }
    int GetExtraFloatStreamCount() const { return m_ExtraFloatStreamCount; }
    bool AreCollisionEventsEnabled() const { return m_CollisionEventsEnabled; }
    bool AreParticleFlagsEnabled() const { return m_ParticleFlagsEnabled; }

    // Always there.
    ParticleFloatStream position[3];
    ParticleFloatStream velocity[3];
    ParticleFloatStream animatedVelocity[3]; // added by modules each step
    ParticleFloatStream rotation[3];         // radians; x and y with 3D rotation only
    ParticleFloatStream size[3];             // y and z with 3D size only
    ParticleUIntStream color;                // RGBA, red in the low byte
    ParticleUIntStream randomSeed;
    ParticleFloatStream agePercent;
    ParticleFloatStream invStartLifetime;

    // Optional.
    ParticleFloatStream axisOfRotation[3];
    ParticleFloatStream angularVelocity[3]; // x and y with 3D rotation only
    ParticleFloatStream noiseSize[3];       // y and z with 3D size only
    ParticleFloatStream emitterVelocity[3]; // at birth
    ParticleFloatStream noiseStreamA[3];
    ParticleFloatStream noiseStreamB[3];
    ParticleFloatStream speedModifier;
    ParticleUIntStream ribbonGroup;
    ParticleFloatStream customData[2][4];
    ParticleFloatStream subEmitterAccumulator[kMaxExtraFloatStreams];
    dynamic_bitset lightFlags;
    dynamic_bitset particleFlags;

    // Trail history: entriesPerParticle points per particle slot; per particle the slot of its
    // newest point (writeIndex), of its oldest (start) and how many it holds.
    ParticleTrailPoint* trailPoints;
    dynamic_array<int64_t> trailWriteIndex;
    dynamic_array<int64_t> trailStart;
    dynamic_array<int64_t> trailCount;
    int32_t trailEntriesPerParticle;
    size_t trailCapacity; // the particle capacity it is laid out for

    // Side lists.
    dynamic_array<ParticleCollisionEventRecord> collisionEvents;
    // The trigger module's reports of the last update, particle indices by event kind.
    dynamic_array<int32_t> triggerInsideList, triggerOutsideList, triggerEnterList, triggerExitList;
    // The list of kind 0 inside, 1 outside, 2 enter or 3 exit.
    dynamic_array<int32_t>& TriggerList(int kind)
    {
        dynamic_array<int32_t>* const lists[kTriggerEventKinds] = {&triggerInsideList, &triggerOutsideList, &triggerEnterList, &triggerExitList};
        return *lists[kind];
    }
    const dynamic_array<int32_t>& TriggerList(int kind) const { return const_cast<ParticleSystemParticles*>(this)->TriggerList(kind); }

private:
    // Every float and uint array of the storage, in use or not.
    template<class Function>
    void ForEachStream(Function function);
    // The arrays in use.
    template<class Function>
    void ForEachStreamInUse(Function function);
    // Sized to the count with room for the capacity, every element value.
    void FillStream(ParticleFloatStream& stream, float value);
    void FillStream(ParticleUIntStream& stream, uint32_t value);
    void CopyStream(ParticleFloatStream& stream, const ParticleFloatStream& source);
    // The trail arrays of particles [from, to) reset to empty histories.
    void ResetTrailHistories(size_t from, size_t to);

    MemLabelId m_Label;
    std::atomic<int32_t> m_RefCount;
    ParticleSystemModules* m_SharedModules;
    size_t m_Count;
    size_t m_Capacity;
    int m_ExtraFloatStreamCount;
    bool m_UsesAxisOfRotation;
    bool m_UsesAngularVelocity;
    bool uses3DRotation;
    bool uses3DSize;
    bool m_UsesNoiseSize;
    bool m_UsesEmitterVelocity;
    bool m_UsesNoiseStreamA;
    bool m_UsesNoiseStreamB;
    bool m_UsesSpeedModifier;
    bool m_UsesLightFlags;
    bool m_UsesTrailHistory;
    bool m_UsesRibbonGroup;
    bool m_UsesCustomData[2];
    bool m_CollisionEventsEnabled;
    bool m_ParticleFlagsEnabled;
};
