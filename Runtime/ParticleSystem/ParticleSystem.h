// The particle system component: its main settings (ParticleSystemReadOnlyState), its playback
// state (ParticleSystemState), its block of 22 modules and its particle storage, which share
// one reference count (render jobs hold references; the last one out destroys both).
//
// Playback: stopped (0) -> playing (1) by Play or EnsurePlaying; paused (2) only by a
// simulation to a given time; back to stopped by StopAndClear, Deactivate, or the end of the
// frame's update once emission stopped and the last particle died. Play on a playing system
// restarts it (time 0, a new seed when the seed is automatic, a new start delay) and keeps the
// particles already alive. Systems that play, or that hold particles, are in the manager's
// playing list.
//
// Stored as "ParticleSystem" version 6: the component's fields, the main settings at the same
// level, then the 22 module nodes "InitialModule" ... "CustomDataModule" (the trigger,
// sub-emitter and lights modules before the trail module). After reading: the procedural flag
// recomputed and explicit particles set; a change of scaling mode or simulation space marks the
// transform settings changed; version 1 data with a start inherit velocity above 0 enables the
// inherit-velocity module with that constant; version 5 and older data takes culling mode 1
// (pause and catch up) when procedural, else 3 (always simulate).
//
// Main thread. The system's update job writes the state and the particles; every change from
// the main thread first completes that job (CompletePendingUpdate).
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
#include "Runtime/ParticleSystem/ParticleSystemState.h"

class Transform;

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

// How a script stop ends a system: its particles cleared with it, or left to die.
enum ParticleSystemStopBehavior : int32_t
{
    kStopEmittingAndClear = 0,
    kStopEmitting = 1,
};

// The clock that stop and cull times are stamped with: the time manager's time, 0 without one.
double ParticleClockNow();

class ParticleSystem : public Kestu::Component
{
    REGISTER_CLASS(ParticleSystem, Kestu::Component);
    DECLARE_OBJECT_SERIALIZE()

public:
    ParticleSystem(MemLabelId label, ObjectCreationMode mode);
    ~ParticleSystem() override;

    // At engine start: the field rename "speed" -> "simulationSpeed", the force-field registry,
    // the manager, the animation binding (when the animation module is there), the transform
    // change and hierarchy systems. Clean-up undoes it.
    static void InitializeClass();
    static void CleanupClass();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void CleanupBeforeDestroy() override;
    // Unless mode 0 or 16, or the game object is not active: the run-time random states reset,
    // the explicit flags cleared, played when the world plays and the system plays on awake;
    // listed when it holds particles or is alive.
    void PostLoad(int32_t mode) override;
    void CheckConsistency() override;
    // A ParticleSystemRenderer on the game object, the defaults of the settings and of every
    // module, and a new seed.
    void SmartReset() override;
    // The game object became inactive: stopped and cleared, unlisted, no transform interest.
    void Deactivate(int32_t operation) override;

    // Nothing without an active game object. A sub-emitter only starts playing (its parent
    // drives it); otherwise a restart (see above) unless Simulate paused it, then playing with
    // the transform interest on, and listed.
    void Play(bool allowPrewarm = true);
    // Stops emitting; the particles are cleared at once unless stopEmittingOnly, when they live
    // on and the system stops with the last of them.
    void Stop(bool stopEmittingOnly);
    // Clear, and stopped once emission has stopped.
    void StopAndClear();
    // No particle, no trigger event, no pending emission; the clock marks and ring index 0.
    void Clear();
    // For explicit emission and sub-emitters: playing, emitting nothing of its own.
    void EnsurePlaying();
    // Playing, or (culled) not yet dead by the clock.
    bool IsAlive() const;
    bool IsPlaying() const { return m_State->playState == kParticleSystemPlaying; }

    // The start delay left from the start-delay curve at time 0 with the first random value of
    // randomSeed.
    void ComputeStartDelay();
    // The part of the step left once the start delay is used up (0 while it lasts).
    float ConsumeStartDelay(float step);
    // A new seed when automatic; the emission state and the modules' random states seeded
    // from it; the same for every sub-emitter.
    void ReseedRandom();
    void AddToPlayingList();
    void RemoveFromPlayingList();
    int32_t GetPlayingIndex() const { return m_PlayingIndex; }
    // The transform-change system told whether to report this system's transform.
    void SetTransformInterest(bool interested);
    // The handle of that system ("gParticleSystemTRSInterest"), -1 before the classes initialise.
    static int32_t GetTransformInterestSystem();
    // The renderer's visibility reports, which the culled simulation follows.
    void RendererBecameVisible() { m_RendererVisible = true; }
    void RendererBecameInvisible() { m_RendererVisible = false; }
    bool IsRendererVisible() const { return m_RendererVisible; }

    // The script calls "Play" and "Stop" over the transform's hierarchy (with children, in
    // order): systems named as sub-emitters by a system met earlier are left to it. Stop
    // behaviour 0 stops emitting and clears, 1 only stops emitting.
    static void PlayHierarchy(Transform& transform, bool withChildren);
    static void StopHierarchy(Transform& transform, bool withChildren, int32_t stopBehaviour);
    // The system's playOnAwake written to the systems below it, down to the first child without
    // one on each branch.
    static void PropagatePlayOnAwake(Transform& transform);

    // Main settings the property bindings and sub-emitters reach.
    float GetDuration() const { return m_ReadOnlyState->lengthInSec; }
    float GetSimulationSpeed() const { return m_ReadOnlyState->simulationSpeed; }
    void SetSimulationSpeed(float speed);
    bool GetLooping() const { return m_ReadOnlyState->looping; }
    void SetLooping(bool looping) { m_ReadOnlyState->looping = looping; }
    const MinMaxCurve& GetStartDelay() const { return m_ReadOnlyState->startDelay; }
    // The start delay's scalar (>= 0), its fast form rebuilt and the delay left recomputed.
    void SetStartDelayScalar(float delay);

    // Adds particles at once, playing or not, with the system's start values, within
    // maxNumParticles; a count below 1 adds none.
    void Emit(int32_t count);
    // The same with the values the parameters mark as set taken from their particle.
    void Emit(const ParticleSystemEmitParams& emitParams, int32_t count);
    // Adds the one particle as given.
    void EmitOld(const ParticleSystemParticle& particle);

    int32_t GetParticleCount() const { return int32_t(m_Particles->GetParticleCount()); }
    // The record of particle index (below the count).
    ParticleSystemParticle GetParticle(int32_t index) const;
    ParticleSystemParticles& GetParticleStorage() { return *m_Particles; }
    const ParticleSystemParticles& GetParticleStorage() const { return *m_Particles; }

    ParticleSystemModules& GetModules() { return *m_Modules; }
    const ParticleSystemModules& GetModules() const { return *m_Modules; }
    InitialModule& GetInitialModule() { return m_Modules->initial; }
    const InitialModule& GetInitialModule() const { return m_Modules->initial; }
    ParticleSystemReadOnlyState& GetReadOnlyState() { return *m_ReadOnlyState; }
    const ParticleSystemReadOnlyState& GetReadOnlyState() const { return *m_ReadOnlyState; }
    ParticleSystemState& GetState() { return *m_State; }
    const ParticleSystemState& GetState() const { return *m_State; }

    // Finishes this system's update job before the main thread reads or changes the system;
    // with waitForRenderJobs, also the jobs that read its particles for drawing.
    void CompletePendingUpdate(bool waitForRenderJobs);
    // The per-particle arrays particles drawn as meshes read (their axes of rotation), made when
    // missing. Main thread, with no update in flight.
    void EnsureMeshParticleArrays();
    // The job whose completion CompletePendingUpdate waits for next.
    void SetPendingUpdate(JobGroupHandle fence);
    bool IsUpdatePending() const { return m_UpdatePending; }
    // Tests see every completion request (null: none).
    typedef void (*CompletePendingUpdateObserver)(const ParticleSystem& system, bool waitForRenderJobs);
    static void SetCompletePendingUpdateObserverForTesting(CompletePendingUpdateObserver observer);
    // Tests see every system a script call plays (true) or stops (false) directly.
    typedef void (*ScriptPlaybackObserver)(const ParticleSystem& system, bool play);
    static void SetScriptPlaybackObserverForTesting(ScriptPlaybackObserver observer);
    // Tests see every post-update after a completed update job.
    typedef void (*PostUpdateObserver)(const ParticleSystem& system);
    static void SetPostUpdateObserverForTesting(PostUpdateObserver observer);

    // A sub-emitter cycle through this system (it names itself or a system above it): reported
    // with kSubEmitterNotChild once while it lasts, not every frame.
    void NoteSubEmitterCycle();
    // The valid sub-emitters of the enabled sub-emitters module (as the update gathers them), appended.
    void AppendSubEmitters(dynamic_array<ParticleSystem*>& systems) const;
    // Set when a script changed the start colour or emitted.
    bool IsScriptModified() const { return m_ScriptModified; }
    void SetScriptModified() { m_ScriptModified = true; }

private:
    // The frame's update reads and writes the scheduling fields.
    friend struct ParticleSystemPipeline;
    // A synchronous update runs the post-update itself.
    friend void UpdateSynchronous(ParticleSystem& system, uint32_t flags, int32_t raycastBudget, float t);
    // Main thread, after the update job: messages, renderer registration, transform interest,
    // the emitter's previous position.
    void PostUpdate();
    bool IsActiveInHierarchy() const;
    template<class TransferFunction>
    void FixUpAfterRead(TransferFunction& transfer, int32_t cullingModeBefore, int32_t simulationSpaceBefore, int32_t scalingModeBefore);

    ParticleSystemParticles* m_Particles;
    ParticleSystemReadOnlyState* m_ReadOnlyState;
    ParticleSystemState* m_State;
    ParticleSystemModules* m_Modules;
    int32_t m_CollisionQualitySeen = -1;
    int32_t m_CollisionReload = 0;
    int32_t m_CollisionCountdown = 0;
    int32_t m_RaycastBudget = 0;
    int32_t m_PlayingIndex = -1;
    bool m_UpdatePending = false;
    JobGroupHandle m_UpdateFence;
    bool m_ScriptModified = false;
    bool m_RendererVisible = false;
    // A sub-emitter cycle was reported, and was met in this frame's scheduling (a frame without
    // it lets the next one be reported).
    bool m_SubEmitterCycleReported = false;
    bool m_SubEmitterCycleSeen = false;
};
