// The search that lets particles collide with a 2D physics world: one broad-phase query over the
// box of all particles gathers the candidate colliders, four particles at a time are tested
// against their boxes with four-lane compares, and only lanes that touch a candidate get the
// exact sweep (time of impact), a temporary contact for the normal and the push-out, and a force
// for a dynamic body. It reads the world and never changes it: the temporary contacts live in a
// private allocator and are destroyed with no points, so no body wakes.
#pragma once
#include <cstdint>
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ParticleSystem/ParticlePhysicsQueries.h"

class PhysicsScene2D;

namespace kb2
{
class b2Fixture;
struct b2FixtureProxy;
} // namespace kb2

// One gathered fixture child: its broad-phase box and, per lane of the batch being tested, all
// ones when the lane's swept box touches it.
struct ParticleCollisionCandidate
{
    float lowerX, lowerY, upperX, upperY;
    kb2::b2Fixture* fixture;
    int32_t childIndex;
    int32_t mask[4];
};

class FindParticleCollisions : public kb2::b2QueryProxyCallback
{
public:
    // A particle whose radius is at most this never collides.
    static constexpr float kMinRadius = 1e-4f;
    // Shorter segments have no direction.
    static constexpr float kMinDirectionLength = 1e-5f;
    // The evaluated separation below which the particle is pushed out.
    static constexpr float kPushOutSeparation = 1.1920929e-6f;

    FindParticleCollisions();

    // The whole search; appends at most one collision and one force per particle, in batch and
    // lane order.
    void Run(PhysicsScene2D* scene, const float stepTimes[4], const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex,
        const ParticleCollisionQueryParams& params, dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>& forces);

    bool ReportProxy(kb2::b2FixtureProxy* proxy) override;

    // The steps of Run, public for the benchmark that compares the four-lane masks with a lane
    // at a time. Gather: the parameters and the candidates of the box around every particle;
    // false when nothing can collide.
    bool Gather(PhysicsScene2D* scene, const dynamic_array<ParticleCollisionBatch4>& batches, int32_t endIndex, const ParticleCollisionQueryParams& params);
    // Fills every candidate's masks for the batch; returns the lanes touching any candidate, one
    // bit per lane.
    uint32_t ComputeMasks(const ParticleCollisionBatch4& batch);
    // The exact test of one lane against the candidates whose mask has the lane set, and its
    // records. contactAllocator holds the temporary contacts.
    void ResolveLane(const ParticleCollisionBatch4& batch, int32_t lane, float deltaTime, b2BlockAllocator& contactAllocator,
        dynamic_array<ParticleWorldCollision>& collisions, dynamic_array<ParticleColliderForce>& forces);

    dynamic_array<ParticleCollisionCandidate>& GetCandidates() { return m_Candidates; }

private:
    b2AABB m_QueryBox;
    int32_t m_EndIndex = 0;
    dynamic_array<ParticleCollisionCandidate> m_Candidates;
    ParticleCollisionQueryParams m_Params;
};
