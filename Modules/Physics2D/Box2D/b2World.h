// The world: bodies in a list and in two arrays (non-static and static), joints, the contact
// manager, gravity and the step switches. Bodies and fixtures come from pools and joints from the
// heap under the Physics2D label; shape clones and contacts from the world's block allocator,
// whose memory the library takes through the engine's allocator (label Physics2D, Kb2Memory.cpp);
// the step's solver arrays from the world's stack allocator (overflow label TempAlloc).
#pragma once
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2ContactManager.h"
#include "Modules/Physics2D/Box2D/b2WheelJoint.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"

namespace kb2
{
class b2Island;

class b2World
{
public:
    enum Flags : uint32
    {
        e_newFixture = 0x1, // proxies were added or moved outside the step: look for contacts first
        e_locked = 0x2,     // set for the whole step
        e_clearForces = 0x4,
    };

    explicit b2World(const b2Vec2& gravity);
    // Frees every body, fixture and contact without reports.
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.SetContactFilter(filter); }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.SetContactListener(listener); }

    // Null while the world is locked. A non-finite pose is logged and replaced by the origin.
    b2Body* CreateBody(const b2BodyDef& def);
    // Destroys the body's joints, contacts (EndContact for touching ones) and fixtures. Nothing
    // while the world is locked.
    void DestroyBody(b2Body* body);

    // Null while the world is locked, and (with a logged error) for a definition without two
    // different bodies, with a non-finite anchor or with an axis that is zero or not finite.
    b2WheelJoint* CreateJoint(const b2WheelJointDef& def);
    // Wakes both bodies. Nothing while the world is locked.
    void DestroyJoint(b2Joint* joint);

    // One step of dt seconds: new contacts when fixtures were added or moved, then, locked: every
    // contact updated; the islands of awake bodies solved (unless a sub-stepped impact series is
    // still open) and bullets' impacts solved, both only when dt > 0; forces cleared when asked;
    // trigger contacts brought up to the new poses. A dt that is not finite is logged and taken
    // as 0; a step from inside a step is logged and ignored. The tuning is read when each phase
    // starts.
    void Step(float dt, int32 velocityIterations, int32 positionIterations);
    void ClearForces();

    // Every fixture child whose fat box overlaps aabb, until the callback answers false.
    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    // The same, handing over the broad-phase proxies.
    void QueryProxyAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    // Every fixture child the ray p1 -> p2 meets, with the engine's rounded ray casts.
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    void SetNewFixture() { m_flags |= e_newFixture; }
    void SetAutoClearForces(bool flag);
    bool GetAutoClearForces() const { return (m_flags & e_clearForces) != 0; }
    // Only the value: which bodies a change wakes is the owner's rule.
    void SetGravity(const b2Vec2& gravity) { m_gravity = gravity; }
    const b2Vec2& GetGravity() const { return m_gravity; }
    void SetAllowSleeping(bool flag);
    bool GetAllowSleeping() const { return m_allowSleep; }
    void SetWarmStarting(bool flag) { m_warmStarting = flag; }
    bool GetWarmStarting() const { return m_warmStarting; }
    void SetContinuousPhysics(bool flag) { m_continuousPhysics = flag; }
    bool GetContinuousPhysics() const { return m_continuousPhysics; }
    // With sub-stepping each step solves at most one impact; the discrete solve waits until a
    // step finds none left.
    void SetSubStepping(bool flag) { m_subStepping = flag; }
    bool GetSubStepping() const { return m_subStepping; }
    bool IsStepComplete() const { return m_stepComplete; }

    // Islands solved in the last discrete solve, and impacts solved in the last continuous phase.
    int32 GetSolverUnitCount() const { return m_solverUnitCount; }
    int32 GetTOISubStepCount() const { return m_toiSubStepCount; }
    // Milliseconds the last step spent in each phase.
    const b2Profile& GetProfile() const { return m_profile; }

    b2Body* GetBodyList() { return m_bodyList; }
    int32 GetBodyCount() const { return m_bodyCount; }
    b2Joint* GetJointList() { return m_jointList; }
    int32 GetJointCount() const { return m_jointCount; }
    b2Contact* GetContactList() { return m_contactManager.GetContactList(); }
    int32 GetContactCount() const { return m_contactManager.GetContactCount(); }
    int32 GetProxyCount() const { return m_contactManager.GetBroadPhase().GetProxyCount(); }
    b2ContactManager& GetContactManager() { return m_contactManager; }
    const b2ContactManager& GetContactManager() const { return m_contactManager; }
    dynamic_array<b2Body*>& GetNonStaticBodies() { return m_nonStaticBodies; }
    dynamic_array<b2Body*>& GetStaticBodies() { return m_staticBodies; }
    b2BlockAllocator& GetBlockAllocator() { return m_blockAllocator; }
    PoolAllocator& GetFixturePool() { return m_fixturePool; }
    float GetInverseDtPrevious() const { return m_inv_dt0; }

    // Moves the body into the array its type belongs to (swap-with-last out of the other).
    void MoveBodyToArray(b2Body* body);

    // The job-parallel phases, chosen by the published job options' useMultithreading when each
    // phase starts. Each runs on the stepping thread and returns once its jobs are done.
    void FindNewContactsParallel();
    // The discrete solve in island batches, each a chain of jobs; post-solve reports after all
    // of them, then the broad phase follows the bodies and new contacts are made.
    void SolveParallel(const b2TimeStep& step);
    void SolveTOIParallel(const b2TimeStep& step) { SolveTOI(step, true); }
    // The broad-phase update of a time-of-impact island's bodies, in jobs.
    void SynchronizeContinuousFixturesParallel(b2Island& island);
    void CollideParallel();
    void ClearBodyForcesParallel();
    void ClearIslandFlagsParallel();
    void SynchronizeFixturesParallel();
    void UpdateTriggerContactsParallel();
    // The serial scan for the earliest impact among the continuous contacts (null when none
    // remains) and its time; b2FindMinimumContactTask is its job form.
    b2Contact* FindMinimumContact(float& minAlpha);

private:
    dynamic_array<b2Body*>& ArrayOf(b2BodyType type) { return type == b2_staticBody ? m_staticBodies : m_nonStaticBodies; }
    void AddBodyToArray(b2Body* body);
    void RemoveBodyFromArray(b2Body* body, dynamic_array<b2Body*>& bodies);
    // Serial end-of-step update of the enabled contacts with a sensor and an active body.
    void UpdateTriggerContacts();
    // The serial discrete solve: every island of awake bodies, then the broad phase follows the
    // bodies that moved and new contacts are made.
    void Solve(const b2TimeStep& step);
    // The continuous phase over the continuous contact array; with jobs, the flag clearing, the
    // search for the earliest impact and the island's broad-phase update run as jobs, and so does
    // the position integration of an island above m_IslandSolverBodiesPerJob bodies.
    void SolveTOI(const b2TimeStep& step, bool useJobs);
    // Clears the impact and island flags of the body's contacts: its cached times are void.
    static void ClearImpactFlags(b2Body* body);

    // Declared first: the contact manager and the pools free into it.
    b2BlockAllocator m_blockAllocator;
    PoolAllocator m_bodyPool;
    PoolAllocator m_fixturePool;
    uint32 m_flags = e_clearForces;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList = nullptr;
    int32 m_bodyCount = 0;
    b2Joint* m_jointList = nullptr;
    int32 m_jointCount = 0;
    StackAllocator m_stackAllocator;
    dynamic_array<b2Body*> m_nonStaticBodies;
    dynamic_array<b2Body*> m_staticBodies;
    b2Vec2 m_gravity;
    bool m_allowSleep = true;
    bool m_warmStarting = true;
    bool m_continuousPhysics = true;
    bool m_subStepping = false;
    bool m_stepComplete = true;
    float m_inv_dt0 = 0.0f;
    int32 m_solverUnitCount = 0;
    int32 m_toiSubStepCount = 0;
    b2Profile m_profile = {};
};
} // namespace kb2
