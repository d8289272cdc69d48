// An island batch of the job-parallel discrete solve: consecutive islands packed until their cost
// reaches the threshold, solved as a chain of twelve tasks on the batch's own job batch
// scheduler. Body and contact phases are cut into job ranges; the constraint iterations run as
// one job each, in assembly order. Chains of different batches run side by side: a batch writes
// only its own non-static bodies, contacts, joints and arrays, never a static body.
#pragma once
#include "Modules/Physics2D/Box2D/b2ContactSolver.h"
#include "Modules/Physics2D/Box2D/b2ParallelTasks.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Box2D/b2WorldCallbacks.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobRanges.h"

namespace kb2
{
class b2Body;
class b2Contact;
class b2ContactListener;
class b2DiscreteIsland;
class b2Joint;
class b2World;

// One link of a batch's chain: a phase of the batch run as one job after the previous link.
class b2BatchTask
{
public:
    typedef void (*Phase)(b2DiscreteIsland* island, int64_t first, int64_t count);

    b2BatchTask(b2DiscreteIsland* island, Phase phase) : m_island(island), m_phase(phase) {}
    virtual ~b2BatchTask() = default;
    // Adds the task's job to the batch's scheduler after dependency and returns the handle the
    // next link waits for; returns dependency itself when the phase has nothing to do.
    virtual JobGroupHandle Schedule(JobBatchScheduler& scheduler, const JobGroupHandle& dependency);
    // Runs the phase here, for a batch solved without a job queue.
    virtual void RunInline();

protected:
    static void RunJob(void* task);
    b2DiscreteIsland* m_island;
    Phase m_phase;
    JobGroupHandle m_handle;
};

// A link over the batch's bodies or contacts, cut into job ranges.
class b2BatchRangedTask : public b2BatchTask
{
public:
    b2BatchRangedTask(b2DiscreteIsland* island, Phase phase, int32 itemCount, int32 itemsPerJob)
        : b2BatchTask(island, phase), m_itemCount(itemCount), m_itemsPerJob(itemsPerJob)
    {
    }
    JobGroupHandle Schedule(JobBatchScheduler& scheduler, const JobGroupHandle& dependency) override;
    void RunInline() override;
    int32 GetItemCount() const { return m_itemCount; }
    // Ranges over the items; with island boundaries (sorted offsets, 0 first) every range is
    // widened to end on one, so no range splits an island.
    void CutRanges(const dynamic_array<int32>* boundaries);

private:
    static void RunRange(void* task, uint32_t job);
    int32 m_itemCount;
    int32 m_itemsPerJob;
    int32 m_jobCount = 0;
    JobRange m_ranges[16];
};

// The post-solve report of one contact, collected in the chain and delivered after every batch.
struct b2PostSolveRecord
{
    b2Contact* contact;
    b2ContactImpulse impulse;
};

class b2DiscreteIsland
{
public:
    // Slices of the phase's shared arrays; islandStarts holds the body offset of each island.
    b2DiscreteIsland(int32 bodyCount, int32 contactCount, int32 jointCount, b2Body** bodies, b2Contact** contacts,
                     b2Joint** joints, b2Position* positions, b2Velocity* velocities, const b2TimeStep& step,
                     b2World* world, const dynamic_array<int32>& islandStarts);
    ~b2DiscreteIsland();
    b2DiscreteIsland(const b2DiscreteIsland&) = delete;
    b2DiscreteIsland& operator=(const b2DiscreteIsland&) = delete;

    // Prepares the batch (contacts and joints take their bodies' island indices as solver
    // indices, then every body's island index goes back to -1) and starts the chain (run here
    // when there is no job queue).
    void Schedule();
    void Wait();
    // PostSolve for every contact of the batch in order.
    void ReportPostSolve(b2ContactListener* listener) const;

    static constexpr int32 kTaskCount = 12;
    // Jobs the chain added to the batch scheduler, in all and per link (0 to 11 in chain order;
    // 0 for a link without work).
    int32 GetScheduledJobCount() const { return m_scheduledJobs; }
    int32 GetTaskJobCount(int32 task) const { return m_taskJobs[task]; }
    int32 GetBodyCount() const { return m_bodyCount; }
    int32 GetContactCount() const { return m_contactCount; }
    b2Body* GetBody(int32 index) const { return m_bodies[index]; }

    // A phase as a plain function, for the tasks.
    template<void (b2DiscreteIsland::*phase)(int64_t, int64_t)>
    static void Run(b2DiscreteIsland* island, int64_t first, int64_t count)
    {
        (island->*phase)(first, count);
    }

    // The twelve phases over [first, first + count) of their items (the single-job phases get the
    // whole batch).
    void IntegrateVelocities(int64_t first, int64_t count);
    void InitializeContacts(int64_t first, int64_t count);
    void InitializeVelocityConstraints(int64_t first, int64_t count);
    void WarmStart(int64_t first, int64_t count);
    void InitializeJoints(int64_t first, int64_t count);
    void SolveVelocities(int64_t first, int64_t count);
    void StoreImpulses(int64_t first, int64_t count);
    void IntegratePositions(int64_t first, int64_t count);
    void SolvePositions(int64_t first, int64_t count);
    void WritePoses(int64_t first, int64_t count);
    void RecordPostSolve(int64_t first, int64_t count);
    void Sleep(int64_t first, int64_t count);

private:
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2SolverData m_solverData;
    int32 m_bodyCount;
    int32 m_contactCount;
    int32 m_jointCount;
    b2World* m_world;
    b2Vec2 m_gravity;
    b2Tuning m_tuning;
    bool m_allowSleep;
    bool m_positionSolved = false;
    dynamic_array<int32> m_islandStarts;
    dynamic_array<b2ContactVelocityConstraint> m_velocityConstraints;
    dynamic_array<b2ContactPositionConstraint> m_positionConstraints;
    dynamic_array<b2PostSolveRecord> m_postSolve;
    // Made when the chain is scheduled on the job queue.
    JobBatchScheduler* m_scheduler = nullptr;
    JobGroupHandle m_chainEnd;
    int32 m_scheduledJobs = 0;
    int32 m_taskJobs[kTaskCount] = {};
    b2BatchTask* m_tasks[kTaskCount] = {};
};

// The links of a batch's chain, in chain order: tasks 1 to 12.
template<void (b2DiscreteIsland::*phase)(int64_t, int64_t)>
class b2BatchPhaseTask : public b2BatchTask
{
public:
    explicit b2BatchPhaseTask(b2DiscreteIsland* island) : b2BatchTask(island, &b2DiscreteIsland::Run<phase>) {}
};

template<void (b2DiscreteIsland::*phase)(int64_t, int64_t)>
class b2BatchRangedPhaseTask : public b2BatchRangedTask
{
public:
    b2BatchRangedPhaseTask(b2DiscreteIsland* island, int32 itemCount, int32 itemsPerJob)
        : b2BatchRangedTask(island, &b2DiscreteIsland::Run<phase>, itemCount, itemsPerJob)
    {
    }
};

using b2SolveDiscreteIslandVelocitiesTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::IntegrateVelocities>;
using b2InitializeContactSolverTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::InitializeContacts>;
using b2InitializeVelocityConstraintsTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::InitializeVelocityConstraints>;
using b2WarmStartContactSolverTask = b2BatchPhaseTask<&b2DiscreteIsland::WarmStart>;
using b2InitializeVelocityJointConstraintsTask = b2BatchPhaseTask<&b2DiscreteIsland::InitializeJoints>;
using b2SolveVelocityConstraintsTask = b2BatchPhaseTask<&b2DiscreteIsland::SolveVelocities>;
using b2StoreConstraintImpulsesTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::StoreImpulses>;
using b2SolveDiscreteIslandIntegratePosesTask = b2BatchPhaseTask<&b2DiscreteIsland::IntegratePositions>;
using b2SolvePositionConstraintsTask = b2BatchPhaseTask<&b2DiscreteIsland::SolvePositions>;
using b2SolveDiscreteIslandWritePosesTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::WritePoses>;
using b2ReportPostSolveTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::RecordPostSolve>;
using b2SolveDiscreteIslandBodySleepTask = b2BatchRangedPhaseTask<&b2DiscreteIsland::Sleep>;

// The batch's preparation, before its chain starts (m_ClearFlagsPerJob items per job): the
// contacts' and joints' body solver indices become their bodies' island indices, then the
// bodies' island indices go back to -1.
class b2PrepareDiscreteIslandContactIndexTask : public b2ClearFlagsTask
{
public:
    b2PrepareDiscreteIslandContactIndexTask(b2World* world, b2Contact** contacts, int32 count) : b2ClearFlagsTask(world), m_contacts(contacts), m_count(count) {}
    int32 GetItemCount() const override { return m_count; }

private:
    void ClearRange(int64_t first, int64_t count) override;
    b2Contact** m_contacts;
    int32 m_count;
};

class b2PrepareDiscreteIslandJointIndexTask : public b2ClearFlagsTask
{
public:
    b2PrepareDiscreteIslandJointIndexTask(b2World* world, b2Joint** joints, int32 count) : b2ClearFlagsTask(world), m_joints(joints), m_count(count) {}
    int32 GetItemCount() const override { return m_count; }

private:
    void ClearRange(int64_t first, int64_t count) override;
    b2Joint** m_joints;
    int32 m_count;
};

class b2PrepareDiscreteIslandBodyIndexTask : public b2ClearFlagsTask
{
public:
    b2PrepareDiscreteIslandBodyIndexTask(b2World* world, b2Body** bodies, int32 count) : b2ClearFlagsTask(world), m_bodies(bodies), m_count(count) {}
    int32 GetItemCount() const override { return m_count; }

private:
    void ClearRange(int64_t first, int64_t count) override;
    b2Body** m_bodies;
    int32 m_count;
};
} // namespace kb2
