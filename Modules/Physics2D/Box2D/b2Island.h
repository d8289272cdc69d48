// An island: bodies linked by touching contacts and joints, solved as one. The serial step puts
// each island of awake bodies together and solves it at once; the time-of-impact phase builds a
// small one around each impact. Its per-body phases are also free functions, so that the parallel
// step runs the same arithmetic per range.
#pragma once
#include <cstdint>

#include "Modules/Physics2D/Box2D/b2ContactSolver.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"

class StackAllocator;

namespace kb2
{
class b2Body;
class b2Contact;
class b2ContactListener;
class b2Joint;

// Milliseconds since the monotonic tick count start, for the step's profile.
float MillisecondsSince(uint64_t start);

// Phase 1 for one body: the sweep's start takes its end (non-static bodies); a dynamic body gains
// gravity and its force and torque over h, then loses the damping share 1 / (1 + h * damping).
void IntegrateVelocity(b2Body& body, const b2Vec2& gravity, float h, b2Position& position, b2Velocity& velocity);
// Phase 8: moves a position by its velocity over h, after scaling the velocity down to the
// largest translation and rotation per step.
void IntegratePosition(float h, const b2Tuning& tuning, b2Position& position, b2Velocity& velocity);
// Phase 10: the body's sweep, velocities and transform from the solved values.
void WritePose(b2Body& body, const b2Position& position, const b2Velocity& velocity);
// The time-of-impact sub-step's move of one island body: IntegratePosition over h, then the
// body's pose unless it is static.
void IntegrateIslandBody(b2Body& body, float h, const b2Tuning& tuning, b2Position& position, b2Velocity& velocity);
// Phase 12 for one non-static body: its sleep time after a step of h (0 when it may not sleep or
// moves faster than a tolerance).
float UpdateSleepTime(b2Body& body, float h, const b2Tuning& tuning);

// Minimum times of impact above this leave the step alone.
constexpr float kLatestImpact = 1.0f - 10.0f * b2_epsilon;

// What a continuous contact is in the search for the earliest impact.
enum b2ImpactCandidate : uint8_t
{
    e_impactSkip,    // disabled, out of impacts, a sensor, no active body, no bullet, not finite
    e_impactCached,  // its time of this step is still valid
    e_impactCompute, // needs a new time
};
b2ImpactCandidate ClassifyImpactCandidate(const b2Contact& contact);
// Advances the sweep that starts earlier to the other's start; returns that start.
float AlignSweeps(b2Contact& contact);
// The contact's time of impact over the two sweeps from alpha0, cached in the contact with its
// impact flag.
float ComputeImpactTime(b2Contact& contact, const b2Sweep& sweepA, const b2Sweep& sweepB, float alpha0);

class b2Island
{
public:
    // Arrays for up to the given counts from the stack allocator. Post-solve reports go to the
    // listener (may be null).
    b2Island(int32 bodyCapacity, int32 contactCapacity, int32 jointCapacity, StackAllocator& allocator,
             b2ContactListener* listener);
    // Over arrays the caller owns (a batch's slices of the parallel solve); the bodies' island
    // indices count on from the bodies already there.
    b2Island(b2Body** bodies, b2Contact** contacts, b2Joint** joints, int32 bodyCapacity, int32 contactCapacity);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        m_bodyCount = 0;
        m_contactCount = 0;
        m_jointCount = 0;
    }
    // The body's island index becomes its place in the island.
    void Add(b2Body* body);
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }

    // Adds the island of seed, a non-static body without the island flag. Bodies spread it
    // through touching, enabled contacts without sensors that have a dynamic body, and through
    // joints to enabled bodies; a static body joins (once) but does not spread it, and its island
    // flag is cleared when the island is complete so that other islands can take it. Bodies are
    // woken without touching their sleep time. stack needs room for the body capacity.
    void Assemble(b2Body* seed, b2Body** stack);
    // The contacts' and joints' body solver indices from the bodies' island indices; then every
    // body's island index goes back to -1.
    void PrepareIndices();
    // The discrete solve of the island over step, in the order velocities, contact set-up,
    // velocity constraints, warm start, joint set-up, velocity iterations, stored impulses,
    // positions, position iterations, poses, post-solve reports, and (allowSleep) sleep.
    void Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep, const b2Tuning& tuning, b2Profile& profile);
    // The time-of-impact sub-step: positions first, moving only the bodies at toiIndexA and
    // toiIndexB, whose sweeps then start there; velocities without warm starting; positions over
    // the sub-step (in jobs when the tuning's useMultithreading is on and the island holds more
    // than m_IslandSolverBodiesPerJob bodies); post-solve reports.
    void SolveTOI(const b2TimeStep& subStep, int32 toiIndexA, int32 toiIndexB, const b2Tuning& tuning);
    // Jobs of the last SolveTOI's position integration; 0 when it ran here.
    int32 GetIntegrationJobCount() const { return m_integrationJobCount; }

    int32 GetBodyCount() const { return m_bodyCount; }
    int32 GetContactCount() const { return m_contactCount; }
    int32 GetJointCount() const { return m_jointCount; }
    b2Body* GetBody(int32 index) const { return m_bodies[index]; }
    b2Body* const* GetBodyArray() const { return m_bodies; }
    b2Contact* GetContact(int32 index) const { return m_contacts[index]; }
    bool IsFull() const { return m_bodyCount == m_bodyCapacity || m_contactCount == m_contactCapacity; }

private:
    void Report(const b2ContactVelocityConstraint* constraints);

    StackAllocator* m_allocator;
    b2ContactListener* m_listener;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2Position* m_positions = nullptr;
    b2Velocity* m_velocities = nullptr;
    int32 m_bodyCount = 0;
    int32 m_contactCount = 0;
    int32 m_jointCount = 0;
    int32 m_bodyCapacity;
    int32 m_contactCapacity;
    int32 m_integrationJobCount = 0;
};
} // namespace kb2
