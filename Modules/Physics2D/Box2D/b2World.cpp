#include "Modules/Physics2D/Box2D/b2World.h"

#include <cmath>
#include <new>

#include "Modules/Physics2D/Box2D/b2DiscreteIsland.h"
#include "Modules/Physics2D/Box2D/b2Island.h"
#include "Modules/Physics2D/Box2D/b2ParallelTasks.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace kb2
{
namespace
{
constexpr uint32 kPoolChunkBytes = 64 * 1024;
constexpr size_t kStackBytes = 102400;
// The time-of-impact island.
constexpr int32 kMaxTOIBodies = 2 * b2_maxTOIContacts;
constexpr int32 kMaxTOIContacts = b2_maxTOIContacts;
constexpr int32 kMaxTOICount = 8;
constexpr int32 kTOIPositionIterations = 20;

bool IsFiniteSweep(const b2Sweep& sweep)
{
    return std::isfinite(sweep.c0.x) && std::isfinite(sweep.c0.y) && std::isfinite(sweep.c.x) && std::isfinite(sweep.c.y) &&
           std::isfinite(sweep.a0) && std::isfinite(sweep.a);
}

bool IsFiniteVector(const b2Vec2& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Read when each phase starts.
bool UseJobs()
{
    return GetTuning().jobOptions.useMultithreading;
}

void LinkJointEdge(b2JointEdge& edge, b2Joint* joint, b2Body* body, b2Body* other)
{
    edge.joint = joint;
    edge.other = other;
    edge.prev = nullptr;
    edge.next = body->m_jointList;
    if (body->m_jointList != nullptr)
        body->m_jointList->prev = &edge;
    body->m_jointList = &edge;
}

void UnlinkJointEdge(b2JointEdge& edge, b2Body* body)
{
    if (edge.prev != nullptr)
        edge.prev->next = edge.next;
    if (edge.next != nullptr)
        edge.next->prev = edge.prev;
    if (&edge == body->m_jointList)
        body->m_jointList = edge.next;
}

struct QueryWrapper
{
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;

    bool QueryCallback(int32 proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        return callback->ReportFixture(proxy->fixture);
    }
};

struct QueryProxyWrapper
{
    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;

    bool QueryCallback(int32 proxyId)
    {
        return callback->ReportProxy(static_cast<b2FixtureProxy*>(broadPhase->GetUserData(proxyId)));
    }
};

struct RayCastWrapper
{
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;

    float RayCastCallback(const b2RayCastInput& input, int32 proxyId)
    {
        const b2FixtureProxy* proxy = static_cast<const b2FixtureProxy*>(broadPhase->GetUserData(proxyId));
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        if (!fixture->RayCast(&output, input, proxy->childIndex))
            return input.maxFraction;
        const float fraction = output.fraction;
        const b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
};
} // namespace

b2World::b2World(const b2Vec2& gravity)
    : m_bodyPool(MemLabelIdentifier::Physics2D, false, "kb2 bodies", sizeof(b2Body), kPoolChunkBytes),
      m_fixturePool(MemLabelIdentifier::Physics2D, false, "kb2 fixtures", sizeof(b2Fixture), kPoolChunkBytes),
      m_contactManager(&m_blockAllocator), m_stackAllocator(kStackBytes, MemLabelIdentifier::TempAlloc, "kb2 step"),
      m_nonStaticBodies(MemLabelIdentifier::Physics2D),
      m_staticBodies(MemLabelIdentifier::Physics2D), m_gravity(gravity)
{
}

b2World::~b2World()
{
    // No reports: the listener may already be gone.
    m_contactManager.SetContactListener(nullptr);
    while (b2Joint* joint = m_jointList)
    {
        m_jointList = joint->m_next;
        KESTU_DELETE(joint, MemLabelIdentifier::Physics2D);
    }
    while (b2Contact* contact = m_contactManager.GetContactList())
        m_contactManager.Destroy(contact);
    b2Body* body = m_bodyList;
    while (body != nullptr)
    {
        b2Body* next = body->m_next;
        b2Fixture* fixture = body->m_fixtureList;
        while (fixture != nullptr)
        {
            b2Fixture* nextFixture = fixture->m_next;
            fixture->m_proxyCount = 0; // the tree goes with the world
            fixture->Destroy(&m_blockAllocator);
            fixture->~b2Fixture();
            m_fixturePool.Deallocate(fixture);
            fixture = nextFixture;
        }
        body->~b2Body();
        m_bodyPool.Deallocate(body);
        body = next;
    }
}

b2Body* b2World::CreateBody(const b2BodyDef& def)
{
    if (IsLocked())
        return nullptr;
    b2BodyDef checked = def;
    if (!std::isfinite(def.position.x) || !std::isfinite(def.position.y) || !std::isfinite(def.angle))
    {
        ErrorString("2D physics: a body was given a position or angle that is not finite; it is placed at the origin.");
        checked.position.SetZero();
        checked.angle = 0.0f;
    }
    void* memory = m_bodyPool.Allocate(sizeof(b2Body));
    if (memory == nullptr)
        return nullptr;
    b2Body* body = new (memory) b2Body(checked, this);

    body->m_prev = nullptr;
    body->m_next = m_bodyList;
    if (m_bodyList != nullptr)
        m_bodyList->m_prev = body;
    m_bodyList = body;
    ++m_bodyCount;
    AddBodyToArray(body);
    return body;
}

void b2World::DestroyBody(b2Body* body)
{
    if (body == nullptr || IsLocked())
        return;
    while (body->m_jointList != nullptr)
        DestroyJoint(body->m_jointList->joint);
    body->DestroyContacts();

    b2BroadPhase& broadPhase = m_contactManager.GetBroadPhase();
    b2Fixture* fixture = body->m_fixtureList;
    while (fixture != nullptr)
    {
        b2Fixture* next = fixture->m_next;
        if (body->IsEnabled())
            fixture->DestroyProxies(&broadPhase);
        fixture->Destroy(&m_blockAllocator);
        fixture->~b2Fixture();
        m_fixturePool.Deallocate(fixture);
        fixture = next;
    }
    body->m_fixtureList = nullptr;
    body->m_fixtureCount = 0;

    if (body->m_prev != nullptr)
        body->m_prev->m_next = body->m_next;
    if (body->m_next != nullptr)
        body->m_next->m_prev = body->m_prev;
    if (body == m_bodyList)
        m_bodyList = body->m_next;
    --m_bodyCount;
    RemoveBodyFromArray(body, ArrayOf(body->m_type));
    body->~b2Body();
    m_bodyPool.Deallocate(body);
}

void b2World::AddBodyToArray(b2Body* body)
{
    dynamic_array<b2Body*>& bodies = ArrayOf(body->m_type);
    body->m_arrayIndex = int32(bodies.size());
    bodies.push_back(body);
}

void b2World::RemoveBodyFromArray(b2Body* body, dynamic_array<b2Body*>& bodies)
{
    const int32 index = body->m_arrayIndex;
    b2Body* last = bodies.back();
    bodies[size_t(index)] = last;
    last->m_arrayIndex = index;
    bodies.pop_back();
    body->m_arrayIndex = -1;
}

void b2World::MoveBodyToArray(b2Body* body)
{
    dynamic_array<b2Body*>& target = ArrayOf(body->m_type);
    dynamic_array<b2Body*>& source = &target == &m_staticBodies ? m_nonStaticBodies : m_staticBodies;
    const int32 index = body->m_arrayIndex;
    if (index >= 0 && size_t(index) < source.size() && source[size_t(index)] == body)
    {
        RemoveBodyFromArray(body, source);
        AddBodyToArray(body);
    }
}

b2WheelJoint* b2World::CreateJoint(const b2WheelJointDef& def)
{
    if (IsLocked())
        return nullptr;
    if (def.bodyA == nullptr || def.bodyB == nullptr || def.bodyA == def.bodyB)
    {
        ErrorString("2D physics: a joint was refused because it does not join two different bodies.");
        return nullptr;
    }
    if (!IsFiniteVector(def.localAnchorA) || !IsFiniteVector(def.localAnchorB) || !IsFiniteVector(def.localAxisA) ||
        !(def.localAxisA.LengthSquared() > b2_epsilon * b2_epsilon) || !std::isfinite(def.localAxisA.LengthSquared()))
    {
        ErrorString("2D physics: a joint was refused because an anchor is not finite or its axis is zero or not finite.");
        return nullptr;
    }

    b2WheelJoint* joint = KESTU_NEW(b2WheelJoint, MemLabelIdentifier::Physics2D, def);
    joint->m_prev = nullptr;
    joint->m_next = m_jointList;
    if (m_jointList != nullptr)
        m_jointList->m_prev = joint;
    m_jointList = joint;
    ++m_jointCount;
    LinkJointEdge(joint->m_edgeA, joint, def.bodyA, def.bodyB);
    LinkJointEdge(joint->m_edgeB, joint, def.bodyB, def.bodyA);

    // Contacts the joint forbids go at the next collide.
    if (!def.collideConnected)
    {
        for (b2ContactEdge* edge = def.bodyB->GetContactList(); edge != nullptr; edge = edge->next)
        {
            if (edge->other == def.bodyA)
                edge->contact->FlagForFiltering();
        }
    }
    return joint;
}

void b2World::DestroyJoint(b2Joint* joint)
{
    if (joint == nullptr || IsLocked())
        return;
    if (joint->m_prev != nullptr)
        joint->m_prev->m_next = joint->m_next;
    if (joint->m_next != nullptr)
        joint->m_next->m_prev = joint->m_prev;
    if (joint == m_jointList)
        m_jointList = joint->m_next;
    --m_jointCount;

    b2Body* bodyA = joint->m_bodyA;
    b2Body* bodyB = joint->m_bodyB;
    UnlinkJointEdge(joint->m_edgeA, bodyA);
    UnlinkJointEdge(joint->m_edgeB, bodyB);
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    // Bodies the joint kept apart may touch now: the next pair search looks at them again.
    if (!joint->m_collideConnected)
    {
        b2BroadPhase& broadPhase = m_contactManager.GetBroadPhase();
        for (b2Fixture* fixture = bodyB->m_fixtureList; fixture != nullptr; fixture = fixture->m_next)
        {
            for (int32 i = 0; i < fixture->m_proxyCount; ++i)
                broadPhase.TouchProxy(fixture->m_proxies[i].proxyId);
        }
        SetNewFixture();
    }
    KESTU_DELETE(joint, MemLabelIdentifier::Physics2D);
}

void b2World::Step(float dt, int32 velocityIterations, int32 positionIterations)
{
    if (IsLocked())
    {
        ErrorString("2D physics: a world cannot be stepped from inside its own step; the call is ignored.");
        return;
    }
    const uint64_t stepStart = systeminfo::GetMonotonicTicks();
    if (!std::isfinite(dt))
    {
        ErrorString("2D physics: a world step was given a time that is not finite; it runs as a step of 0.");
        dt = 0.0f;
    }
    m_profile = {};

    if ((m_flags & e_newFixture) != 0)
    {
        const uint64_t start = systeminfo::GetMonotonicTicks();
        if (UseJobs())
            FindNewContactsParallel();
        else
            m_contactManager.FindNewContacts();
        m_flags &= ~uint32(e_newFixture);
        m_profile.broadphase += MillisecondsSince(start);
    }

    m_flags |= e_locked;
    b2TimeStep step;
    step.dt = dt;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    step.dtRatio = m_inv_dt0 * dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.warmStarting = m_warmStarting;

    uint64_t start = systeminfo::GetMonotonicTicks();
    if (UseJobs())
        CollideParallel();
    else
        m_contactManager.Collide();
    m_profile.collide = MillisecondsSince(start);

    if (m_stepComplete && dt > 0.0f)
    {
        start = systeminfo::GetMonotonicTicks();
        if (UseJobs())
            SolveParallel(step);
        else
            Solve(step);
        m_profile.solve = MillisecondsSince(start);
    }
    if (m_continuousPhysics && dt > 0.0f)
    {
        start = systeminfo::GetMonotonicTicks();
        if (UseJobs())
            SolveTOIParallel(step);
        else
            SolveTOI(step, false);
        m_profile.solveTOI = MillisecondsSince(start);
    }
    if (dt > 0.0f)
        m_inv_dt0 = step.inv_dt;
    if ((m_flags & e_clearForces) != 0)
    {
        if (UseJobs())
            ClearBodyForcesParallel();
        else
            ClearForces();
    }
    if (UseJobs())
        UpdateTriggerContactsParallel();
    else
        UpdateTriggerContacts();
    m_flags &= ~uint32(e_locked);
    m_profile.step = MillisecondsSince(stepStart);
}

void b2World::Solve(const b2TimeStep& step)
{
    const b2Tuning tuning = GetTuning();
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
        body->ClearFlag(b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
    for (b2Contact* contact = m_contactManager.GetContactList(); contact != nullptr; contact = contact->GetNext())
        contact->m_flags &= ~uint32(b2Contact::e_islandFlag);
    for (b2Joint* joint = m_jointList; joint != nullptr; joint = joint->m_next)
        joint->m_islandFlag = false;
    m_solverUnitCount = 0;

    {
        b2Island island(m_bodyCount, m_contactManager.GetContactCount(), m_jointCount, m_stackAllocator,
                        m_contactManager.GetContactListener());
        b2Body** stack = static_cast<b2Body**>(AllocateSolverMemory(m_stackAllocator, size_t(m_bodyCount) * sizeof(b2Body*)));
        // Solving moves no body between the arrays: the walk may index the array.
        for (size_t i = 0; i < m_nonStaticBodies.size(); ++i)
        {
            b2Body* seed = m_nonStaticBodies[i];
            if (seed->HasFlag(b2Body::e_islandFlag) || !seed->IsAwake() || !seed->IsEnabled())
                continue;
            island.Clear();
            island.Assemble(seed, stack);
            island.PrepareIndices();
            island.Solve(step, m_gravity, m_allowSleep, tuning, m_profile);
            ++m_solverUnitCount;
        }
        FreeSolverMemory(m_stackAllocator, stack);
    }

    const uint64_t start = systeminfo::GetMonotonicTicks();
    for (size_t i = 0; i < m_nonStaticBodies.size(); ++i)
    {
        b2Body* body = m_nonStaticBodies[i];
        if (body->HasFlag(b2Body::e_islandFlag))
            body->SynchronizeFixtures();
    }
    m_contactManager.FindNewContacts();
    m_profile.broadphase += MillisecondsSince(start);
}

void b2World::ClearImpactFlags(b2Body* body)
{
    for (b2ContactEdge* edge = body->m_contactList; edge != nullptr; edge = edge->next)
        edge->contact->m_flags &= ~uint32(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
}

void b2World::SynchronizeContinuousFixturesParallel(b2Island& island)
{
    if (island.GetBodyCount() == 0)
        return;
    b2SynchronizeContinuousFixturesTask task(this, &island.GetBodyArray()[0], island.GetBodyCount(),
                                             GetTuning().jobOptions.useConsistencySorting);
    task.Execute();
    // Two island bodies in different ranges can share a contact: its flags are cleared here.
    for (int32 i = 0; i < island.GetBodyCount(); ++i)
    {
        if (island.GetBody(i)->m_type == b2_dynamicBody)
            ClearImpactFlags(island.GetBody(i));
    }
    task.ApplyProxyMoves();
}

void b2World::SolveParallel(const b2TimeStep& step)
{
    const PhysicsJobOptions2D options = GetTuning().jobOptions;
    ClearIslandFlagsParallel();
    m_solverUnitCount = 0;

    // Shared arrays the batches take as consecutive slices; a static body may enter every batch.
    const size_t contactCount = size_t(m_contactManager.GetContactCount());
    const size_t slots = size_t(m_bodyCount) + size_t(m_jointCount) + contactCount;
    dynamic_array<b2Body*> bodies(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<b2Contact*> contacts(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<b2Joint*> joints(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<b2Position> positions(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<b2Velocity> velocities(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<b2Body*> stack(MemLabelIdentifier::TempJobAlloc);
    bodies.resize_uninitialized(slots);
    contacts.resize_uninitialized(contactCount + 1);
    joints.resize_uninitialized(size_t(m_jointCount) + 1);
    positions.resize_uninitialized(slots);
    velocities.resize_uninitialized(slots);
    stack.resize_uninitialized(size_t(m_bodyCount) + 1);
    dynamic_array<b2DiscreteIsland*> batches(MemLabelIdentifier::TempJobAlloc);
    dynamic_array<int32> islandStarts(MemLabelIdentifier::TempJobAlloc);

    size_t bodyStart = 0, contactStart = 0, jointStart = 0;
    b2Island* batch = nullptr;
    alignas(b2Island) unsigned char batchStorage[sizeof(b2Island)];
    auto openBatch = [&]() {
        batch = new (batchStorage) b2Island(bodies.data() + bodyStart, contacts.data() + contactStart, joints.data() + jointStart,
                                            int32(slots - bodyStart), int32(contactCount - contactStart));
        islandStarts.clear();
    };
    auto closeBatch = [&]() {
        b2DiscreteIsland* island = KESTU_NEW(b2DiscreteIsland, MemLabelIdentifier::TempJobAlloc, batch->GetBodyCount(),
                                             batch->GetContactCount(), batch->GetJointCount(), bodies.data() + bodyStart,
                                             contacts.data() + contactStart, joints.data() + jointStart, positions.data() + bodyStart,
                                             velocities.data() + bodyStart, step, this, islandStarts);
        island->Schedule();
        batches.push_back(island);
        ++m_solverUnitCount;
        bodyStart += size_t(batch->GetBodyCount());
        contactStart += size_t(batch->GetContactCount());
        jointStart += size_t(batch->GetJointCount());
        batch->~b2Island();
        batch = nullptr;
    };

    // Bodies of scheduled batches are only read here for their island flag, which no chain
    // changes; the chains' awake-flag writes go to the same atomic word.
    for (size_t i = 0; i < m_nonStaticBodies.size(); ++i)
    {
        b2Body* seed = m_nonStaticBodies[i];
        if (seed->HasFlag(b2Body::e_islandFlag) || !seed->IsAwake() || !seed->IsEnabled())
            continue;
        if (batch == nullptr)
            openBatch();
        islandStarts.push_back(batch->GetBodyCount());
        batch->Assemble(seed, stack.data());
        const int64_t cost = int64_t(batch->GetBodyCount()) * options.m_IslandSolverBodyCostScale +
                             int64_t(batch->GetContactCount()) * options.m_IslandSolverContactCostScale +
                             int64_t(batch->GetJointCount()) * options.m_IslandSolverJointCostScale;
        if (cost >= options.m_IslandSolverCostThreshold)
            closeBatch();
    }
    if (batch != nullptr)
    {
        if (batch->GetBodyCount() > 0)
            closeBatch();
        else
            batch->~b2Island();
    }

    for (b2DiscreteIsland* island : batches)
        island->Wait();
    b2ContactListener* listener = m_contactManager.GetContactListener();
    for (b2DiscreteIsland* island : batches)
    {
        island->ReportPostSolve(listener);
        KESTU_DELETE(island, MemLabelIdentifier::TempJobAlloc);
    }

    const uint64_t start = systeminfo::GetMonotonicTicks();
    SynchronizeFixturesParallel();
    FindNewContactsParallel();
    m_profile.broadphase += MillisecondsSince(start);
}

b2ImpactCandidate ClassifyImpactCandidate(const b2Contact& contact)
{
    if (!contact.IsEnabled() || contact.m_toiCount > kMaxTOICount)
        return e_impactSkip;
    if ((contact.m_flags & b2Contact::e_toiFlag) != 0)
        return e_impactCached;
    const b2Fixture* fixtureA = contact.GetFixtureA();
    const b2Fixture* fixtureB = contact.GetFixtureB();
    if (fixtureA->IsSensor() || fixtureB->IsSensor())
        return e_impactSkip;
    const b2Body* bodyA = fixtureA->m_body;
    const b2Body* bodyB = fixtureB->m_body;
    if (!bodyA->IsActiveForContacts() && !bodyB->IsActiveForContacts())
        return e_impactSkip;
    if (!bodyA->IsBullet() && !bodyB->IsBullet())
        return e_impactSkip;
    // The library's routines assert on what a non-finite body would hand them.
    if (!IsFiniteSweep(bodyA->m_sweep) || !IsFiniteSweep(bodyB->m_sweep))
        return e_impactSkip;
    return e_impactCompute;
}

float AlignSweeps(b2Contact& contact)
{
    b2Body* bodyA = contact.GetFixtureA()->m_body;
    b2Body* bodyB = contact.GetFixtureB()->m_body;
    // Both sweeps start at the later of their start times.
    float alpha0 = bodyA->m_sweep.alpha0;
    if (bodyA->m_sweep.alpha0 < bodyB->m_sweep.alpha0)
    {
        alpha0 = bodyB->m_sweep.alpha0;
        bodyA->m_sweep.Advance(alpha0);
    }
    else if (bodyB->m_sweep.alpha0 < bodyA->m_sweep.alpha0)
    {
        alpha0 = bodyA->m_sweep.alpha0;
        bodyB->m_sweep.Advance(alpha0);
    }
    return alpha0;
}

float ComputeImpactTime(b2Contact& contact, const b2Sweep& sweepA, const b2Sweep& sweepB, float alpha0)
{
    b2TOIInput input;
    MakeDistanceProxy(&input.proxyA, *contact.GetFixtureA()->m_shape, contact.GetChildIndexA());
    MakeDistanceProxy(&input.proxyB, *contact.GetFixtureB()->m_shape, contact.GetChildIndexB());
    input.proxyA.m_radius = contact.GetManifold()->radiusA;
    input.proxyB.m_radius = contact.GetManifold()->radiusB;
    input.sweepA = sweepA;
    input.sweepB = sweepB;
    input.tMax = 1.0f;
    b2TOIOutput output;
    b2TimeOfImpact(&output, &input);
    float alpha = 1.0f;
    if (output.state == b2TOIOutput::e_touching)
        alpha = b2Min(alpha0 + (1.0f - alpha0) * output.t, 1.0f);
    contact.m_toi = alpha;
    contact.m_flags |= b2Contact::e_toiFlag;
    return alpha;
}

b2Contact* b2World::FindMinimumContact(float& minAlpha)
{
    b2Contact* minContact = nullptr;
    minAlpha = 1.0f;
    dynamic_array<b2Contact*>& contacts = m_contactManager.GetContinuousContacts();
    for (size_t i = 0; i < contacts.size(); ++i)
    {
        b2Contact* contact = contacts[i];
        contact->m_bodySolverIndexA = -1;
        contact->m_bodySolverIndexB = -1;
        const b2ImpactCandidate candidate = ClassifyImpactCandidate(*contact);
        if (candidate == e_impactSkip)
            continue;
        float alpha = contact->m_toi;
        if (candidate == e_impactCompute)
        {
            const float alpha0 = AlignSweeps(*contact);
            alpha = ComputeImpactTime(*contact, contact->GetFixtureA()->m_body->m_sweep, contact->GetFixtureB()->m_body->m_sweep, alpha0);
        }
        if (alpha < minAlpha)
        {
            minContact = contact;
            minAlpha = alpha;
        }
    }
    return minAlpha > kLatestImpact ? nullptr : minContact;
}

void b2World::SolveTOI(const b2TimeStep& step, bool useJobs)
{
    const b2Tuning tuning = GetTuning();
    b2ContactListener* listener = m_contactManager.GetContactListener();
    dynamic_array<b2Contact*>& continuous = m_contactManager.GetContinuousContacts();
    m_toiSubStepCount = 0;

    if (m_stepComplete && useJobs)
    {
        b2ClearContinuousBodyIslandFlagsTask nonStaticTask(this, m_nonStaticBodies);
        b2ClearContinuousBodyIslandFlagsTask staticTask(this, m_staticBodies);
        b2ClearContinuousContactIslandFlagsTask contactTask(this, continuous);
        b2RangedTask* const tasks[] = {&nonStaticTask, &staticTask, &contactTask};
        for (b2RangedTask* task : tasks)
            task->Execute();
        for (b2RangedTask* task : tasks)
            task->Sync();
    }
    else if (m_stepComplete)
    {
        for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
        {
            body->ClearFlag(b2Body::e_islandFlag | b2Body::e_startAsleepFlag);
            body->m_sweep.alpha0 = 0.0f;
            body->m_islandIndex = -1;
        }
        for (size_t i = 0; i < continuous.size(); ++i)
        {
            b2Contact* contact = continuous[i];
            contact->m_bodySolverIndexA = -1;
            contact->m_bodySolverIndexB = -1;
            contact->m_flags &= ~uint32(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            contact->m_toiCount = 0;
            contact->m_toi = 1.0f;
        }
    }

    b2Island island(kMaxTOIBodies, kMaxTOIContacts, 0, m_stackAllocator, listener);
    for (;;)
    {
        float minAlpha = 1.0f;
        b2Contact* minContact;
        if (useJobs)
        {
            b2FindMinimumContactTask search(this);
            search.Execute();
            minContact = search.FindMinimum(minAlpha);
        }
        else
        {
            minContact = FindMinimumContact(minAlpha);
        }
        if (minContact == nullptr)
        {
            m_stepComplete = true;
            break;
        }

        // Move both bodies to the impact, keeping their sweeps in case it is no contact after all.
        b2Body* bodyA = minContact->GetFixtureA()->m_body;
        b2Body* bodyB = minContact->GetFixtureB()->m_body;
        const b2Sweep backupA = bodyA->m_sweep;
        const b2Sweep backupB = bodyB->m_sweep;
        bodyA->Advance(minAlpha);
        bodyB->Advance(minAlpha);
        minContact->Update(listener);
        minContact->m_flags &= ~uint32(b2Contact::e_toiFlag);
        ++minContact->m_toiCount;
        if (!minContact->IsEnabled() || !minContact->IsTouching())
        {
            // Left out for the rest of the step.
            minContact->m_flags &= ~uint32(b2Contact::e_enabledFlag | b2Contact::e_toiFlag);
            bodyA->m_sweep = backupA;
            bodyB->m_sweep = backupB;
            bodyA->SynchronizeTransform();
            bodyB->SynchronizeTransform();
            continue;
        }

        bodyA->SetAwake(true);
        bodyB->SetAwake(true);
        island.Clear();
        island.Add(bodyA);
        island.Add(bodyB);
        island.Add(minContact);
        bodyA->SetFlag(b2Body::e_islandFlag);
        bodyB->SetFlag(b2Body::e_islandFlag);
        minContact->m_flags |= b2Contact::e_islandFlag;

        // Grow it by the contacts of the impact's dynamic bodies with static, kinematic and
        // bullet bodies, which also move to the impact time.
        b2Body* const impactBodies[2] = {bodyA, bodyB};
        for (b2Body* body : impactBodies)
        {
            if (body->m_type != b2_dynamicBody)
                continue;
            for (b2ContactEdge* edge = body->m_contactList; edge != nullptr; edge = edge->next)
            {
                if (island.IsFull())
                    break;
                b2Contact* contact = edge->contact;
                if ((contact->m_flags & b2Contact::e_islandFlag) != 0)
                    continue;
                b2Body* other = edge->other;
                if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                    continue;
                if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
                    continue;

                const b2Sweep backup = other->m_sweep;
                if (!other->HasFlag(b2Body::e_islandFlag))
                    other->Advance(minAlpha);
                contact->Update(listener);
                if (!contact->IsEnabled() || !contact->IsTouching())
                {
                    other->m_sweep = backup;
                    other->SynchronizeTransform();
                    continue;
                }
                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;
                if (other->HasFlag(b2Body::e_islandFlag))
                    continue;
                other->SetFlag(b2Body::e_islandFlag);
                if (other->m_type != b2_staticBody)
                    other->SetAwake(true);
                island.Add(other);
            }
        }

        // The rest of the step, without warm starting and with more position iterations.
        b2TimeStep subStep;
        subStep.dt = (1.0f - minAlpha) * step.dt;
        subStep.inv_dt = 1.0f / subStep.dt;
        subStep.dtRatio = 1.0f;
        subStep.positionIterations = kTOIPositionIterations;
        subStep.velocityIterations = step.velocityIterations;
        subStep.warmStarting = false;
        island.PrepareIndices();
        island.SolveTOI(subStep, 0, 1, tuning);
        ++m_toiSubStepCount;

        // The island's bodies moved: their proxies follow and their cached impact times are void.
        if (useJobs)
        {
            SynchronizeContinuousFixturesParallel(island);
            FindNewContactsParallel();
        }
        else
        {
            for (int32 i = 0; i < island.GetBodyCount(); ++i)
            {
                b2Body* body = island.GetBody(i);
                body->ClearFlag(b2Body::e_islandFlag);
                if (body->m_type != b2_dynamicBody)
                    continue;
                body->SynchronizeFixtures();
                ClearImpactFlags(body);
            }
            m_contactManager.FindNewContacts();
        }

        if (m_subStepping)
        {
            m_stepComplete = false;
            break;
        }
    }
}

void b2World::UpdateTriggerContacts()
{
    b2ContactListener* listener = m_contactManager.GetContactListener();
    for (b2Contact* contact = m_contactManager.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        if (!contact->IsEnabled())
            continue;
        const b2Fixture* fixtureA = contact->GetFixtureA();
        const b2Fixture* fixtureB = contact->GetFixtureB();
        if (!fixtureA->IsSensor() && !fixtureB->IsSensor())
            continue;
        if (!fixtureA->GetBody()->IsActiveForContacts() && !fixtureB->GetBody()->IsActiveForContacts())
            continue;
        contact->Update(listener);
    }
}

void b2World::ClearForces()
{
    for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
    {
        body->m_force.SetZero();
        body->m_torque = 0.0f;
    }
}

void b2World::FindNewContactsParallel()
{
    if (m_contactManager.GetBroadPhase().GetMoveBuffer().empty())
        return;
    b2FindNewContactsTask task(this, GetTuning().jobOptions.useConsistencySorting);
    task.Execute();
    task.AddNewContacts();
}

void b2World::CollideParallel()
{
    dynamic_array<b2Contact*>& discrete = m_contactManager.GetDiscreteContacts();
    dynamic_array<b2Contact*>& continuous = m_contactManager.GetContinuousContacts();
    if (discrete.empty() && continuous.empty())
        return;
    b2ContactsCollideTask discreteTask(this, discrete);
    b2ContactsCollideTask continuousTask(this, continuous);
    discreteTask.Execute();
    continuousTask.Execute();
    discreteTask.Sync();
    continuousTask.Sync();
    // Destroying moves contacts inside the arrays: only after both tasks' jobs are done.
    discreteTask.ApplyDeferredEvents();
    continuousTask.ApplyDeferredEvents();
}

void b2World::ClearBodyForcesParallel()
{
    b2ClearBodyForcesTask nonStaticTask(this, m_nonStaticBodies);
    b2ClearBodyForcesTask staticTask(this, m_staticBodies);
    nonStaticTask.Execute();
    staticTask.Execute();
    nonStaticTask.Sync();
    staticTask.Sync();
}

void b2World::ClearIslandFlagsParallel()
{
    b2ClearBodyIslandFlagsTask nonStaticTask(this, m_nonStaticBodies);
    b2ClearBodyIslandFlagsTask staticTask(this, m_staticBodies);
    b2ClearContactIslandFlagsTask discreteTask(this, m_contactManager.GetDiscreteContacts());
    b2ClearContactIslandFlagsTask continuousTask(this, m_contactManager.GetContinuousContacts());
    b2RangedTask* const tasks[] = {&nonStaticTask, &staticTask, &discreteTask, &continuousTask};
    for (b2RangedTask* task : tasks)
        task->Execute();
    for (b2Joint* joint = m_jointList; joint != nullptr; joint = joint->m_next)
        joint->m_islandFlag = false;
    for (b2RangedTask* task : tasks)
        task->Sync();
}

void b2World::SynchronizeFixturesParallel()
{
    if (m_nonStaticBodies.empty())
        return;
    b2SynchronizeFixturesTask task(this, GetTuning().jobOptions.useConsistencySorting);
    task.Execute();
    task.ApplyProxyMoves();
}

void b2World::UpdateTriggerContactsParallel()
{
    dynamic_array<b2Contact*>& discrete = m_contactManager.GetDiscreteContacts();
    dynamic_array<b2Contact*>& continuous = m_contactManager.GetContinuousContacts();
    if (discrete.empty() && continuous.empty())
        return;
    b2UpdateTriggerContactsTask discreteTask(this, discrete);
    b2UpdateTriggerContactsTask continuousTask(this, continuous);
    discreteTask.Execute();
    continuousTask.Execute();
    discreteTask.Sync();
    continuousTask.Sync();
    discreteTask.UpdateSelected();
    continuousTask.UpdateSelected();
}

void b2World::SetAutoClearForces(bool flag)
{
    if (flag)
        m_flags |= e_clearForces;
    else
        m_flags &= ~uint32(e_clearForces);
}

void b2World::SetAllowSleeping(bool flag)
{
    if (flag == m_allowSleep)
        return;
    m_allowSleep = flag;
    if (!m_allowSleep)
    {
        for (b2Body* body = m_bodyList; body != nullptr; body = body->m_next)
            body->SetAwake(true);
    }
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    QueryWrapper wrapper{&m_contactManager.GetBroadPhase(), callback};
    m_contactManager.GetBroadPhase().Query(&wrapper, aabb);
}

void b2World::QueryProxyAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    QueryProxyWrapper wrapper{&m_contactManager.GetBroadPhase(), callback};
    m_contactManager.GetBroadPhase().Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    // The tree's cast normalises the ray: a zero-length or non-finite one meets nothing.
    const b2Vec2 d = point2 - point1;
    if (!(d.LengthSquared() > 0.0f) || !std::isfinite(d.LengthSquared()))
        return;
    RayCastWrapper wrapper{&m_contactManager.GetBroadPhase(), callback};
    b2RayCastInput input;
    input.p1 = point1;
    input.p2 = point2;
    input.maxFraction = 1.0f;
    m_contactManager.GetBroadPhase().RayCast(&wrapper, input);
}
} // namespace kb2
