#include "Modules/Physics2D/Box2D/b2Island.h"

#include <cfloat>

#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2Joint.h"
#include "Modules/Physics2D/Box2D/b2ParallelTasks.h"
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace kb2
{
float MillisecondsSince(uint64_t start)
{
    return float(TicksToSeconds(systeminfo::GetMonotonicTicks() - start) * 1000.0);
}

void IntegrateVelocity(b2Body& body, const b2Vec2& gravity, float h, b2Position& position, b2Velocity& velocity)
{
    const b2Vec2 c = body.m_sweep.c;
    const float a = body.m_sweep.a;
    b2Vec2 v = body.m_linearVelocity;
    float w = body.m_angularVelocity;
    if (body.m_type != b2_staticBody)
    {
        body.m_sweep.c0 = c;
        body.m_sweep.a0 = a;
    }
    if (body.m_type == b2_dynamicBody)
    {
        v += h * (body.m_gravityScale * gravity + body.m_invMass * body.m_force);
        w += h * body.m_invI * body.m_torque;
        // The exact solution of dv/dt = -c v would cost an exponential; this stays stable at any
        // damping and step.
        v *= 1.0f / (1.0f + h * body.m_linearDamping);
        w *= 1.0f / (1.0f + h * body.m_angularDamping);
    }
    position.c = c;
    position.a = a;
    velocity.v = v;
    velocity.w = w;
}

void IntegratePosition(float h, const b2Tuning& tuning, b2Position& position, b2Velocity& velocity)
{
    b2Vec2 v = velocity.v;
    float w = velocity.w;
    const b2Vec2 translation = h * v;
    if (b2Dot(translation, translation) > tuning.maxTranslationSquared)
        v *= tuning.maxTranslation / translation.Length();
    const float rotation = h * w;
    if (rotation * rotation > tuning.maxRotationSquared)
        w *= tuning.maxRotation / b2Abs(rotation);
    position.c += h * v;
    position.a += h * w;
    velocity.v = v;
    velocity.w = w;
}

void WritePose(b2Body& body, const b2Position& position, const b2Velocity& velocity)
{
    body.m_sweep.c = position.c;
    body.m_sweep.a = position.a;
    body.m_linearVelocity = velocity.v;
    body.m_angularVelocity = velocity.w;
    body.SynchronizeTransform();
}

void IntegrateIslandBody(b2Body& body, float h, const b2Tuning& tuning, b2Position& position, b2Velocity& velocity)
{
    IntegratePosition(h, tuning, position, velocity);
    if (body.m_type != b2_staticBody)
        WritePose(body, position, velocity);
}

float UpdateSleepTime(b2Body& body, float h, const b2Tuning& tuning)
{
    const float w = body.m_angularVelocity;
    const b2Vec2 v = body.m_linearVelocity;
    if (!body.HasFlag(b2Body::e_autoSleepFlag) || w * w > tuning.angularSleepTolerance * tuning.angularSleepTolerance ||
        b2Dot(v, v) > tuning.linearSleepTolerance * tuning.linearSleepTolerance)
    {
        body.m_sleepTime = 0.0f;
        return 0.0f;
    }
    body.m_sleepTime += h;
    return body.m_sleepTime;
}

b2Island::b2Island(int32 bodyCapacity, int32 contactCapacity, int32 jointCapacity, StackAllocator& allocator,
                   b2ContactListener* listener)
    : m_allocator(&allocator), m_listener(listener), m_bodyCapacity(bodyCapacity), m_contactCapacity(contactCapacity)
{
    m_bodies = static_cast<b2Body**>(AllocateSolverMemory(allocator, size_t(bodyCapacity) * sizeof(b2Body*)));
    m_contacts = static_cast<b2Contact**>(AllocateSolverMemory(allocator, size_t(contactCapacity) * sizeof(b2Contact*)));
    m_joints = static_cast<b2Joint**>(AllocateSolverMemory(allocator, size_t(jointCapacity) * sizeof(b2Joint*)));
    m_positions = static_cast<b2Position*>(AllocateSolverMemory(allocator, size_t(bodyCapacity) * sizeof(b2Position)));
    m_velocities = static_cast<b2Velocity*>(AllocateSolverMemory(allocator, size_t(bodyCapacity) * sizeof(b2Velocity)));
}

b2Island::b2Island(b2Body** bodies, b2Contact** contacts, b2Joint** joints, int32 bodyCapacity, int32 contactCapacity)
    : m_allocator(nullptr), m_listener(nullptr), m_bodies(bodies), m_contacts(contacts), m_joints(joints),
      m_bodyCapacity(bodyCapacity), m_contactCapacity(contactCapacity)
{
}

b2Island::~b2Island()
{
    if (m_allocator == nullptr)
        return;
    // The stack allocator frees in reverse order.
    FreeSolverMemory(*m_allocator, m_velocities);
    FreeSolverMemory(*m_allocator, m_positions);
    FreeSolverMemory(*m_allocator, m_joints);
    FreeSolverMemory(*m_allocator, m_contacts);
    FreeSolverMemory(*m_allocator, m_bodies);
}

void b2Island::Add(b2Body* body)
{
    body->m_islandIndex = m_bodyCount;
    m_bodies[m_bodyCount++] = body;
}

void b2Island::Assemble(b2Body* seed, b2Body** stack)
{
    const int32 firstBody = m_bodyCount;
    int32 stackCount = 0;
    stack[stackCount++] = seed;
    seed->SetFlag(b2Body::e_islandFlag);

    while (stackCount > 0)
    {
        b2Body* body = stack[--stackCount];
        if (body->m_type == b2_staticBody)
        {
            // Static bodies join but do not spread the island, which keeps islands small. One
            // that an earlier island of the same batch holds stays there once; its island flag
            // goes at once, so that later batches can take it again.
            if (body->m_islandIndex == -1)
                Add(body);
            else
                body->ClearFlag(b2Body::e_islandFlag);
            continue;
        }
        Add(body);
        body->SetFlag(b2Body::e_awakeFlag);

        for (b2ContactEdge* edge = body->m_contactList; edge != nullptr; edge = edge->next)
        {
            b2Contact* contact = edge->contact;
            const uint32 flags = contact->m_flags;
            if ((flags & b2Contact::e_islandFlag) != 0 || (flags & b2Contact::e_enabledFlag) == 0 ||
                (flags & b2Contact::e_touchingFlag) == 0)
                continue;
            const b2Fixture* fixtureA = contact->GetFixtureA();
            const b2Fixture* fixtureB = contact->GetFixtureB();
            if (fixtureA->m_isSensor || fixtureB->m_isSensor)
                continue;
            if (fixtureA->m_body->m_type != b2_dynamicBody && fixtureB->m_body->m_type != b2_dynamicBody)
                continue;
            Add(contact);
            contact->m_flags |= b2Contact::e_islandFlag;
            b2Body* other = edge->other;
            if (other->HasFlag(b2Body::e_islandFlag))
                continue;
            stack[stackCount++] = other;
            other->SetFlag(b2Body::e_islandFlag);
        }

        for (b2JointEdge* edge = body->m_jointList; edge != nullptr; edge = edge->next)
        {
            b2Joint* joint = edge->joint;
            b2Body* other = edge->other;
            if (joint->m_islandFlag || !other->IsEnabled())
                continue;
            Add(joint);
            joint->m_islandFlag = true;
            if (other->HasFlag(b2Body::e_islandFlag))
                continue;
            stack[stackCount++] = other;
            other->SetFlag(b2Body::e_islandFlag);
        }
    }

    for (int32 i = firstBody; i < m_bodyCount; ++i)
    {
        if (m_bodies[i]->m_type == b2_staticBody)
            m_bodies[i]->ClearFlag(b2Body::e_islandFlag);
    }
}

void b2Island::PrepareIndices()
{
    for (int32 i = 0; i < m_contactCount; ++i)
    {
        b2Contact* contact = m_contacts[i];
        contact->m_bodySolverIndexA = contact->GetFixtureA()->m_body->m_islandIndex;
        contact->m_bodySolverIndexB = contact->GetFixtureB()->m_body->m_islandIndex;
    }
    for (int32 i = 0; i < m_jointCount; ++i)
    {
        b2Joint* joint = m_joints[i];
        joint->m_indexA = joint->m_bodyA->m_islandIndex;
        joint->m_indexB = joint->m_bodyB->m_islandIndex;
    }
    for (int32 i = 0; i < m_bodyCount; ++i)
        m_bodies[i]->m_islandIndex = -1;
}

void b2Island::Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep, const b2Tuning& tuning, b2Profile& profile)
{
    const float h = step.dt;
    const uint64_t initStart = systeminfo::GetMonotonicTicks();
    for (int32 i = 0; i < m_bodyCount; ++i)
        IntegrateVelocity(*m_bodies[i], gravity, h, m_positions[i], m_velocities[i]);

    b2SolverData solverData;
    solverData.step = step;
    solverData.positions = m_positions;
    solverData.velocities = m_velocities;

    b2ContactSolver contactSolver(step, m_contacts, m_contactCount, m_positions, m_velocities, *m_allocator);
    contactSolver.InitializeVelocityConstraints(tuning.velocityThreshold);
    if (step.warmStarting)
        contactSolver.WarmStart();
    for (int32 i = 0; i < m_jointCount; ++i)
        m_joints[i]->InitVelocityConstraints(solverData);
    profile.solveInit += MillisecondsSince(initStart);

    const uint64_t velocityStart = systeminfo::GetMonotonicTicks();
    for (int32 iteration = 0; iteration < step.velocityIterations; ++iteration)
    {
        for (int32 j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(solverData);
        contactSolver.SolveVelocityConstraints();
    }
    contactSolver.StoreImpulses();
    profile.solveVelocity += MillisecondsSince(velocityStart);

    for (int32 i = 0; i < m_bodyCount; ++i)
        IntegratePosition(h, tuning, m_positions[i], m_velocities[i]);

    const uint64_t positionStart = systeminfo::GetMonotonicTicks();
    bool positionSolved = false;
    for (int32 iteration = 0; iteration < step.positionIterations; ++iteration)
    {
        const bool contactsOkay = contactSolver.SolvePositionConstraints(tuning.baumgarte, tuning.maxLinearCorrection);
        bool jointsOkay = true;
        for (int32 j = 0; j < m_jointCount; ++j)
        {
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (contactsOkay && jointsOkay)
        {
            positionSolved = true;
            break;
        }
    }
    profile.solvePosition += MillisecondsSince(positionStart);

    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        if (m_bodies[i]->m_type != b2_staticBody)
            WritePose(*m_bodies[i], m_positions[i], m_velocities[i]);
    }

    Report(contactSolver.GetVelocityConstraints());

    if (!allowSleep)
        return;
    float minSleepTime = FLT_MAX;
    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        if (m_bodies[i]->m_type != b2_staticBody)
            minSleepTime = b2Min(minSleepTime, UpdateSleepTime(*m_bodies[i], h, tuning));
    }
    if (minSleepTime >= tuning.timeToSleep && positionSolved)
    {
        for (int32 i = 0; i < m_bodyCount; ++i)
        {
            if (m_bodies[i]->m_type != b2_staticBody)
                m_bodies[i]->SetAwake(false);
        }
    }
}

void b2Island::SolveTOI(const b2TimeStep& subStep, int32 toiIndexA, int32 toiIndexB, const b2Tuning& tuning)
{
    for (int32 i = 0; i < m_bodyCount; ++i)
    {
        const b2Body* body = m_bodies[i];
        m_positions[i].c = body->m_sweep.c;
        m_positions[i].a = body->m_sweep.a;
        m_velocities[i].v = body->m_linearVelocity;
        m_velocities[i].w = body->m_angularVelocity;
    }

    b2ContactSolver contactSolver(subStep, m_contacts, m_contactCount, m_positions, m_velocities, *m_allocator);
    for (int32 iteration = 0; iteration < subStep.positionIterations; ++iteration)
    {
        if (contactSolver.SolveTOIPositionConstraints(toiIndexA, toiIndexB, tuning.toiBaumgarte, tuning.maxLinearCorrection))
            break;
    }

    // The impact bodies' sweeps start at the corrected poses.
    b2Body* bodyA = m_bodies[toiIndexA];
    b2Body* bodyB = m_bodies[toiIndexB];
    bodyA->m_sweep.c0 = m_positions[toiIndexA].c;
    bodyA->m_sweep.a0 = m_positions[toiIndexA].a;
    bodyB->m_sweep.c0 = m_positions[toiIndexB].c;
    bodyB->m_sweep.a0 = m_positions[toiIndexB].a;

    // No warm starting and no stored impulses: impact impulses are large and would linger.
    contactSolver.InitializeVelocityConstraints(tuning.velocityThreshold);
    for (int32 iteration = 0; iteration < subStep.velocityIterations; ++iteration)
        contactSolver.SolveVelocityConstraints();

    const float h = subStep.dt;
    const PhysicsJobOptions2D& options = tuning.jobOptions;
    m_integrationJobCount = 0;
    if (options.useMultithreading && m_bodyCount > options.m_IslandSolverBodiesPerJob)
    {
        b2SolveContinuousIslandIntegrationPositionsTask task(m_bodies, m_positions, m_velocities, m_bodyCount, h, tuning);
        task.Execute();
        m_integrationJobCount = task.GetJobCount();
    }
    else
    {
        for (int32 i = 0; i < m_bodyCount; ++i)
            IntegrateIslandBody(*m_bodies[i], h, tuning, m_positions[i], m_velocities[i]);
    }

    Report(contactSolver.GetVelocityConstraints());
}

void b2Island::Report(const b2ContactVelocityConstraint* constraints)
{
    if (m_listener == nullptr)
        return;
    for (int32 i = 0; i < m_contactCount; ++i)
    {
        const b2ContactVelocityConstraint& vc = constraints[i];
        b2ContactImpulse impulse;
        impulse.count = vc.pointCount;
        for (int32 j = 0; j < vc.pointCount; ++j)
        {
            impulse.normalImpulses[j] = vc.points[j].normalImpulse;
            impulse.tangentImpulses[j] = vc.points[j].tangentImpulse;
        }
        m_listener->PostSolve(m_contacts[i], &impulse);
    }
}
} // namespace kb2
