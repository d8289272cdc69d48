// The emitter's transform as a particle system sees it: the matrices, rotation and scales of
// its ParticleSystemState for the simulation space (local, world, or custom: relative to
// another transform) and the scaling mode (hierarchy, local, or shape), taken from the
// emitter's own transform or, when the shape module emits from a mesh, skinned mesh or sprite
// renderer, from that renderer's transform.
//
// Recomputed by Play, EnsurePlaying, the transform sync of the frame's update and whenever the
// transform of an interested system changes. Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Geometry/AABB.h"

class ParticleSystem;
class ParticleSystemReadOnlyState;
struct ParticleSystemState;
class Transform;

enum ParticleTransformSource : int32_t
{
    kParticleTransformOwn = 0,
    kParticleTransformRenderer = 1, // the shape module's renderer
    kParticleTransformCustom = 2,   // the own transform in a custom space
};

// The kind and the transform it uses (the own one for kinds 0 and 2; null without one).
ParticleTransformSource GetTransformSource(const ParticleSystem& system, Transform*& source);
// Every transform field of the system's state recomputed.
void UpdateTransformState(ParticleSystem& system);
// The shape module emits from another renderer, or the simulation space is a custom transform:
// the system's own transform moving is not all that moves it.
bool FollowsAnotherTransform(const ParticleSystem& system);
// The bit of "gParticleSystemTRSInterest" among the transform-change systems (0 before the
// classes initialise).
uint64_t GetTRSInterestMask();
// The state's bounds in world space: as they are in world simulation space, else through
// local-to-world.
AABB GetWorldBounds(const ParticleSystemReadOnlyState& readOnlyState, const ParticleSystemState& state);
