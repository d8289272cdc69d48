// The frame's particle update: every playing system advanced by one job on the worker threads
// between "PreLateUpdate/ParticleSystemBeginUpdateAll" (jobs started, sub-emitters after the
// systems that spawn them) and "PostLateUpdate/ParticleSystemEndUpdateAll" (jobs completed,
// systems whose emission stopped and whose last particle died leave the list and run their
// stop action). Script LateUpdate runs while particles simulate; any main-thread access to a
// system first completes its job (ParticleSystem::CompletePendingUpdate).
//
// The particle renderer's geometry jobs read particle buffers: it records them here
// (PushRenderJob, SetRenderFence), and the main thread waits for them before particles change.
//
// Main thread, except PushRenderJob (any thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

class Object;

// The player-loop systems, installed by the particle classes' initialisation.
void ParticleSystemBeginUpdateAll();
void ParticleSystemEndUpdateAll();
// Begin and end back to back (the whole update a loaded scene gets).
void ParticleSystemUpdateAllNow();

// Waits for the renderer's CPU fence and every recorded render job.
void WaitForRenderJobs();
// Drops every recorded render job, waiting for each when asked.
void ReleaseRenderJobNodes(bool wait);
void PushRenderJob(JobGroupHandle handle);
void SetRenderFence(uint32_t fence);

// The collision raycast budget shared out over the playing systems for this frame.
void DistributeRaycastBudget();
// The quality level's budget over the sharing systems: an equal share each (at most its
// particle count), then what is left to each in turn.
void ShareRaycastBudget(int64_t budget, const int32_t* particleCounts, int32_t* budgets, size_t count);

// The stop actions' game-object destruction (the delayed-call manager's delayed destroy, by its
// owner); nothing is destroyed without one. Returns the one it replaces.
typedef void (*ParticleDestroyRequest)(Object* object, float delay);
ParticleDestroyRequest SetParticleDestroyRequest(ParticleDestroyRequest request);
