#include "Modules/Physics2D/Box2D/b2DiscreteIsland.h"

#include <cfloat>
#include <initializer_list>

#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2Fixture.h"
#include "Modules/Physics2D/Box2D/b2Island.h"
#include "Modules/Physics2D/Box2D/b2Joint.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobSystem.h"

namespace kb2
{
// --- tasks ---

JobGroupHandle b2BatchTask::Schedule(JobBatchScheduler& scheduler, const JobGroupHandle& dependency)
{
    scheduler.ScheduleJob(m_handle, RunJob, this, dependency);
    return m_handle;
}

void b2BatchTask::RunInline()
{
    RunJob(this);
}

void b2BatchTask::RunJob(void* task)
{
    b2BatchTask* self = static_cast<b2BatchTask*>(task);
    self->m_phase(self->m_island, 0, 0);
}

void b2BatchRangedTask::CutRanges(const dynamic_array<int32>* boundaries)
{
    m_jobCount = ConfigureJobRanges(m_ranges, m_itemCount, m_itemsPerJob);
    if (boundaries == nullptr || m_jobCount <= 1)
        return;
    // Each range ends on the first island start at or after its nominal end.
    int32 ranges = 0;
    int64_t start = 0;
    size_t next = 0;
    for (int32 i = 0; i < m_jobCount && start < m_itemCount; ++i)
    {
        const int64_t nominalEnd = m_ranges[i].first + m_ranges[i].count;
        int64_t end = m_itemCount;
        while (next < boundaries->size() && (*boundaries)[next] < nominalEnd)
            ++next;
        if (next < boundaries->size())
            end = (*boundaries)[next];
        if (end <= start)
            continue;
        m_ranges[ranges].first = start;
        m_ranges[ranges].count = end - start;
        ++ranges;
        start = end;
    }
    for (int32 i = 0; i < ranges; ++i)
        m_ranges[i].rangeCount = ranges;
    m_jobCount = ranges;
}

JobGroupHandle b2BatchRangedTask::Schedule(JobBatchScheduler& scheduler, const JobGroupHandle& dependency)
{
    if (m_itemCount < 1)
        return dependency;
    scheduler.ScheduleJobForEach(m_handle, RunRange, this, uint32_t(m_jobCount), nullptr, dependency);
    return m_handle;
}

void b2BatchRangedTask::RunInline()
{
    for (int32 job = 0; job < m_jobCount; ++job)
        RunRange(this, uint32_t(job));
}

void b2BatchRangedTask::RunRange(void* task, uint32_t job)
{
    b2BatchRangedTask* self = static_cast<b2BatchRangedTask*>(task);
    self->m_phase(self->m_island, self->m_ranges[job].first, self->m_ranges[job].count);
}

void b2PrepareDiscreteIslandContactIndexTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
    {
        b2Contact* contact = m_contacts[i];
        contact->m_bodySolverIndexA = contact->GetFixtureA()->m_body->m_islandIndex;
        contact->m_bodySolverIndexB = contact->GetFixtureB()->m_body->m_islandIndex;
    }
}

void b2PrepareDiscreteIslandJointIndexTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
    {
        b2Joint* joint = m_joints[i];
        joint->m_indexA = joint->m_bodyA->m_islandIndex;
        joint->m_indexB = joint->m_bodyB->m_islandIndex;
    }
}

void b2PrepareDiscreteIslandBodyIndexTask::ClearRange(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
        m_bodies[i]->m_islandIndex = -1;
}

// --- the batch ---

b2DiscreteIsland::b2DiscreteIsland(int32 bodyCount, int32 contactCount, int32 jointCount, b2Body** bodies, b2Contact** contacts,
                                   b2Joint** joints, b2Position* positions, b2Velocity* velocities, const b2TimeStep& step,
                                   b2World* world, const dynamic_array<int32>& islandStarts)
    : m_bodies(bodies), m_contacts(contacts), m_joints(joints), m_bodyCount(bodyCount), m_contactCount(contactCount),
      m_jointCount(jointCount), m_world(world), m_gravity(world->GetGravity()), m_tuning(GetTuning()),
      m_allowSleep(world->GetAllowSleeping()), m_islandStarts(MemLabelIdentifier::TempJobAlloc),
      m_velocityConstraints(MemLabelIdentifier::TempJobAlloc), m_positionConstraints(MemLabelIdentifier::TempJobAlloc),
      m_postSolve(MemLabelIdentifier::TempJobAlloc)
{
    m_islandStarts = islandStarts;
    m_solverData.step = step;
    m_solverData.positions = positions;
    m_solverData.velocities = velocities;
    m_velocityConstraints.resize_uninitialized(size_t(contactCount));
    m_positionConstraints.resize_uninitialized(size_t(contactCount));
    m_postSolve.resize_uninitialized(size_t(contactCount));

    const PhysicsJobOptions2D& options = m_tuning.jobOptions;
    const int32 bodiesPerJob = options.m_IslandSolverBodiesPerJob;
    const int32 contactsPerJob = options.m_IslandSolverContactsPerJob;
    const int32 contactItems = contactCount;
    // A phase without items adds no job: the chain goes on from the previous link.
    const bool warmStart = step.warmStarting && contactCount > 0;
    m_tasks[0] = KESTU_NEW(b2SolveDiscreteIslandVelocitiesTask, MemLabelIdentifier::TempJobAlloc, this, bodyCount, bodiesPerJob);
    m_tasks[1] = KESTU_NEW(b2InitializeContactSolverTask, MemLabelIdentifier::TempJobAlloc, this, contactItems, contactsPerJob);
    m_tasks[2] = KESTU_NEW(b2InitializeVelocityConstraintsTask, MemLabelIdentifier::TempJobAlloc, this, contactItems, contactsPerJob);
    m_tasks[3] = warmStart ? KESTU_NEW(b2WarmStartContactSolverTask, MemLabelIdentifier::TempJobAlloc, this) : nullptr;
    m_tasks[4] = KESTU_NEW(b2InitializeVelocityJointConstraintsTask, MemLabelIdentifier::TempJobAlloc, this);
    m_tasks[5] = KESTU_NEW(b2SolveVelocityConstraintsTask, MemLabelIdentifier::TempJobAlloc, this);
    m_tasks[6] = KESTU_NEW(b2StoreConstraintImpulsesTask, MemLabelIdentifier::TempJobAlloc, this, contactItems, contactsPerJob);
    m_tasks[7] = bodyCount > 0 ? KESTU_NEW(b2SolveDiscreteIslandIntegratePosesTask, MemLabelIdentifier::TempJobAlloc, this) : nullptr;
    m_tasks[8] = KESTU_NEW(b2SolvePositionConstraintsTask, MemLabelIdentifier::TempJobAlloc, this);
    m_tasks[9] = KESTU_NEW(b2SolveDiscreteIslandWritePosesTask, MemLabelIdentifier::TempJobAlloc, this, bodyCount, bodiesPerJob);
    m_tasks[10] = KESTU_NEW(b2ReportPostSolveTask, MemLabelIdentifier::TempJobAlloc, this, contactItems, contactsPerJob);
    m_tasks[11] = m_allowSleep ? KESTU_NEW(b2SolveDiscreteIslandBodySleepTask, MemLabelIdentifier::TempJobAlloc, this, bodyCount, bodiesPerJob) : nullptr;
    for (int32 i : {0, 1, 2, 6, 9, 10})
        static_cast<b2BatchRangedTask*>(m_tasks[i])->CutRanges(nullptr);
    // Sleep ranges never split an island, so each island's sleep decision is its own whatever
    // the worker count.
    if (m_tasks[11] != nullptr)
        static_cast<b2BatchRangedTask*>(m_tasks[11])->CutRanges(&m_islandStarts);
}

b2DiscreteIsland::~b2DiscreteIsland()
{
    Wait();
    for (b2BatchTask* task : m_tasks)
    {
        if (task != nullptr)
            KESTU_DELETE(task, MemLabelIdentifier::TempJobAlloc);
    }
    if (m_scheduler != nullptr)
        KESTU_DELETE(m_scheduler, MemLabelIdentifier::TempJobAlloc);
}

void b2DiscreteIsland::Schedule()
{
    {
        b2PrepareDiscreteIslandContactIndexTask contactIndices(m_world, m_contacts, m_contactCount);
        b2PrepareDiscreteIslandJointIndexTask jointIndices(m_world, m_joints, m_jointCount);
        contactIndices.Execute();
        jointIndices.Execute();
        contactIndices.Sync();
        jointIndices.Sync();
        b2PrepareDiscreteIslandBodyIndexTask bodyIndices(m_world, m_bodies, m_bodyCount);
        bodyIndices.Execute();
        bodyIndices.Sync();
    }
    if (!IsJobQueueCreated())
    {
        for (b2BatchTask* task : m_tasks)
        {
            if (task != nullptr)
                task->RunInline();
        }
        return;
    }
    m_scheduler = KESTU_NEW(JobBatchScheduler, MemLabelIdentifier::TempJobAlloc, 0u, JobBatchScheduler::kUnlimitedBatch);
    JobGroupHandle dependency;
    for (int32 i = 0; i < kTaskCount; ++i)
    {
        if (m_tasks[i] == nullptr)
            continue;
        const int32 before = m_scheduler->GetBatchJobCount();
        dependency = m_tasks[i]->Schedule(*m_scheduler, dependency);
        m_taskJobs[i] = m_scheduler->GetBatchJobCount() - before;
    }
    m_chainEnd = dependency;
    m_scheduledJobs = m_scheduler->GetBatchJobCount();
    m_scheduler->KickJobs();
}

void b2DiscreteIsland::Wait()
{
    if (m_chainEnd.IsValid())
        SyncJobGroupHandle(m_chainEnd);
}

void b2DiscreteIsland::ReportPostSolve(b2ContactListener* listener) const
{
    if (listener == nullptr)
        return;
    for (const b2PostSolveRecord& record : m_postSolve)
        listener->PostSolve(record.contact, &record.impulse);
}

void b2DiscreteIsland::IntegrateVelocities(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
        IntegrateVelocity(*m_bodies[i], m_gravity, m_solverData.step.dt, m_solverData.positions[i], m_solverData.velocities[i]);
}

void b2DiscreteIsland::InitializeContacts(int64_t first, int64_t count)
{
    for (int64_t k = first; k < first + count; ++k)
        InitializeContactConstraints(*m_contacts[k], int32(k), m_solverData.step, m_velocityConstraints[size_t(k)], m_positionConstraints[size_t(k)]);
}

void b2DiscreteIsland::InitializeVelocityConstraints(int64_t first, int64_t count)
{
    for (int64_t k = first; k < first + count; ++k)
        InitializeVelocityConstraint(m_velocityConstraints[size_t(k)], m_positionConstraints[size_t(k)], *m_contacts[k],
                                     m_solverData.positions, m_solverData.velocities, m_tuning.velocityThreshold);
}

void b2DiscreteIsland::WarmStart(int64_t, int64_t)
{
    for (const b2ContactVelocityConstraint& vc : m_velocityConstraints)
        kb2::WarmStart(vc, m_solverData.velocities);
}

void b2DiscreteIsland::InitializeJoints(int64_t, int64_t)
{
    for (int32 j = 0; j < m_jointCount; ++j)
        m_joints[j]->InitVelocityConstraints(m_solverData);
}

void b2DiscreteIsland::SolveVelocities(int64_t, int64_t)
{
    for (int32 iteration = 0; iteration < m_solverData.step.velocityIterations; ++iteration)
    {
        for (int32 j = 0; j < m_jointCount; ++j)
            m_joints[j]->SolveVelocityConstraints(m_solverData);
        for (b2ContactVelocityConstraint& vc : m_velocityConstraints)
            SolveVelocityConstraint(vc, m_solverData.velocities);
    }
}

void b2DiscreteIsland::StoreImpulses(int64_t first, int64_t count)
{
    for (int64_t k = first; k < first + count; ++k)
        kb2::StoreImpulses(m_velocityConstraints[size_t(k)], *m_contacts[k]);
}

void b2DiscreteIsland::IntegratePositions(int64_t, int64_t)
{
    for (int32 i = 0; i < m_bodyCount; ++i)
        IntegratePosition(m_solverData.step.dt, m_tuning, m_solverData.positions[i], m_solverData.velocities[i]);
}

void b2DiscreteIsland::SolvePositions(int64_t, int64_t)
{
    for (int32 iteration = 0; iteration < m_solverData.step.positionIterations; ++iteration)
    {
        float minSeparation = 0.0f;
        for (const b2ContactPositionConstraint& pc : m_positionConstraints)
            minSeparation = b2Min(minSeparation, SolvePositionConstraint(pc, m_solverData.positions, m_tuning.baumgarte,
                                                                         m_tuning.maxLinearCorrection, -1, -1));
        bool jointsOkay = true;
        for (int32 j = 0; j < m_jointCount; ++j)
        {
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(m_solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        if (minSeparation >= -3.0f * b2_linearSlop && jointsOkay)
        {
            m_positionSolved = true;
            return;
        }
    }
}

void b2DiscreteIsland::WritePoses(int64_t first, int64_t count)
{
    for (int64_t i = first; i < first + count; ++i)
    {
        if (m_bodies[i]->m_type != b2_staticBody)
            WritePose(*m_bodies[i], m_solverData.positions[i], m_solverData.velocities[i]);
    }
}

void b2DiscreteIsland::RecordPostSolve(int64_t first, int64_t count)
{
    for (int64_t k = first; k < first + count; ++k)
    {
        const b2ContactVelocityConstraint& vc = m_velocityConstraints[size_t(k)];
        b2PostSolveRecord& record = m_postSolve[size_t(k)];
        record.contact = m_contacts[k];
        record.impulse.count = vc.pointCount;
        for (int32 j = 0; j < vc.pointCount; ++j)
        {
            record.impulse.normalImpulses[j] = vc.points[j].normalImpulse;
            record.impulse.tangentImpulses[j] = vc.points[j].tangentImpulse;
        }
    }
}

void b2DiscreteIsland::Sleep(int64_t first, int64_t count)
{
    // The range holds whole islands: each decides on its own, as on the serial path.
    const float h = m_solverData.step.dt;
    size_t island = 0;
    while (island + 1 < m_islandStarts.size() && m_islandStarts[island + 1] <= first)
        ++island;
    int64_t start = first;
    while (start < first + count)
    {
        const int64_t end = island + 1 < m_islandStarts.size() ? b2Min<int64_t>(m_islandStarts[island + 1], first + count) : first + count;
        float minSleepTime = FLT_MAX;
        for (int64_t i = start; i < end; ++i)
        {
            if (m_bodies[i]->m_type != b2_staticBody)
                minSleepTime = b2Min(minSleepTime, UpdateSleepTime(*m_bodies[i], h, m_tuning));
        }
        if (minSleepTime >= m_tuning.timeToSleep && m_positionSolved)
        {
            for (int64_t i = start; i < end; ++i)
            {
                if (m_bodies[i]->m_type != b2_staticBody)
                    m_bodies[i]->SetAwake(false);
            }
        }
        start = end;
        ++island;
    }
}
} // namespace kb2
