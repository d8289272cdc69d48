// The particle system component, so far without simulation or drawing: it keeps its block of 22
// modules and its main settings (of which the start colour's constant colour is serialized) and
// what scripts did to it: whether it plays, the particles emitted since the last clearing stop
// (in its particle storage), and counters of plays and stops.
// Every play also takes the next number of one process-wide sequence, so the order of plays can
// be read back.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/ParticleSystem/Curves/MinMaxGradient.h"
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

// An emission's particle and which of its values replace the system's settings (ParticleSystem.EmitParams).
struct ParticleSystemEmitParams
{
    ParticleSystemParticle particle;
    bool positionSet;
    bool velocitySet;
    bool axisOfRotationSet;
    bool rotationSet;
    bool angularVelocitySet;
    bool startSizeSet;
    bool startColorSet;
    bool randomSeedSet;
    bool startLifetimeSet;
    bool applyShapeToPosition;
};
static_assert(sizeof(ParticleSystemEmitParams) == 136, "the particle, ten flags, padding");

class ParticleSystem : public Kestu::Component
{
    REGISTER_CLASS(ParticleSystem, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    // The process-wide state of the particle modules (the force-field registry).
    static void InitializeClass();
    static void CleanupClass();

    // "startColor": the start colour's constant colour.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The most particles a system holds; emissions beyond it are dropped.
    static constexpr int32_t kMaxParticles = 1000;

    // With children, every particle system in the transform hierarchy below plays too.
    void Play(bool withChildren);
    // Stops emitting; clearing also drops the emitted particles.
    void Stop(bool withChildren, bool clear);
    // Adds particles at once, playing or not, with the system's start values; a count below 1
    // adds none.
    void Emit(int32_t count);
    // The same with the values the parameters mark as set taken from their particle.
    void Emit(const ParticleSystemEmitParams& emitParams, int32_t count);
    // Adds the one particle as given.
    void EmitOld(const ParticleSystemParticle& particle);

    bool IsPlaying() const { return m_IsPlaying; }
    int32_t GetParticleCount() const { return int32_t(m_Particles->GetParticleCount()); }
    // The record of particle index (below the count).
    ParticleSystemParticle GetParticle(int32_t index) const;
    const ParticleSystemParticles& GetParticleStorage() const { return *m_Particles; }
    int32_t GetPlayCount() const { return m_PlayCount; }
    int32_t GetStopCount() const { return m_StopCount; }
    // The sequence number of the last play, 0 before the first.
    uint64_t GetLastPlaySerial() const { return m_LastPlaySerial; }

    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }
    InitialModule& GetInitialModule() { return m_Modules->initial; }
    const InitialModule& GetInitialModule() const { return m_Modules->initial; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return m_ReadOnlyState; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return m_ReadOnlyState; }

    // Finishes this system's update job before the main thread reads or changes the system;
    // with waitForRenderJobs, also the jobs that read its particles for drawing.
    void CompletePendingUpdate(bool waitForRenderJobs);
    // The job whose completion CompletePendingUpdate waits for next.
    void SetPendingUpdate(JobGroupHandle fence);
    bool IsUpdatePending() const { return m_UpdatePending; }
    // Tests see every completion request (null: none).
    typedef void (*CompletePendingUpdateObserver)(const ParticleSystem& system, bool waitForRenderJobs);
    static void SetCompletePendingUpdateObserverForTesting(CompletePendingUpdateObserver observer);

    // Set when a script changed the start colour or emitted.
    bool IsScriptModified() const { return m_ScriptModified; }
    void SetScriptModified() { m_ScriptModified = true; }

private:
    ParticleSystemParticle StartParticle() const;
    // Appends count copies of the record (after the streams it needs are added).
    void AppendParticles(const ParticleSystemParticle& particle, int32_t count);

    ParticleSystemModules* m_Modules;
    ParticleSystemReadOnlyState m_ReadOnlyState;
    ParticleSystemParticles* m_Particles;
    JobGroupHandle m_UpdateFence;
    bool m_UpdatePending = false;
    bool m_IsPlaying = false;
    bool m_ScriptModified = false;
    int32_t m_PlayCount = 0;
    int32_t m_StopCount = 0;
    uint64_t m_LastPlaySerial = 0;
};
