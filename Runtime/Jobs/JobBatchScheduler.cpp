#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
JobBatchScheduler* s_JobBatchScheduler = nullptr;
}

JobBatchScheduler::JobBatchScheduler(uint32_t flags, int32_t batchSize)
{
    Initialize(flags, batchSize);
}

JobBatchScheduler::~JobBatchScheduler()
{
    KickJobs();
}

void JobBatchScheduler::Initialize(uint32_t flags, int32_t batchSize)
{
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
    if (batchSize == kWorkerCountBatch)
    {
        const int32_t workers = int32_t(GetJobQueueWorkerCount());
        batchSize = workers > 0 ? workers : 1;
    }
    m_BatchSize = batchSize;
    m_DefaultDependency.Clear();
    if ((flags & kNoDefaultDependency) == 0)
        m_DefaultDependency = GetJobQueue().GetDefaultDependency();
}

void JobBatchScheduler::ScheduleJob(JobGroupHandle& outHandle, JobFunc function, void* userData, const JobGroupHandle& dependency)
{
    const JobGroupHandle resolved = DependencyOrDefault(dependency);
    SyncJobGroupHandle(outHandle);
    JobGroup* group = GetJobQueue().CreateGroupForBatch(function, userData, resolved, m_LastGroup);
    AddGroup(outHandle, group, 1);
}

void JobBatchScheduler::ScheduleJobForEach(JobGroupHandle& outHandle, JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, const JobGroupHandle& dependency)
{
    const JobGroupHandle resolved = DependencyOrDefault(dependency);
    SyncJobGroupHandle(outHandle);
    // A queued group without jobs would never complete, and its handle would never read done.
    if (count == 0)
        return;
    JobGroup* group = GetJobQueue().CreateForEachGroupForBatch(function, userData, count, combineFunction, resolved, m_LastGroup);
    AddGroup(outHandle, group, count);
}

void JobBatchScheduler::AddGroup(JobGroupHandle& outHandle, JobGroup* group, uint32_t jobs)
{
    if (m_FirstGroup == nullptr)
        m_FirstGroup = group;
    m_LastGroup = group;
    outHandle = JobQueue::MakeHandle(group);
    m_JobCount += int32_t(jobs);
    if (m_BatchSize != kUnlimitedBatch && m_JobCount >= m_BatchSize)
        KickJobs();
}

void JobBatchScheduler::KickJobs()
{
    if (m_FirstGroup == nullptr || m_JobCount <= 0)
        return;
    GetJobQueue().ScheduleGroups(m_FirstGroup, m_LastGroup);
    m_FirstGroup = nullptr;
    m_LastGroup = nullptr;
    m_JobCount = 0;
}

JobGroupHandle JobBatchScheduler::CombineDependencies(const JobGroupHandle* handles, uint32_t count)
{
    if (count == 0)
        return JobGroupHandle();
    bool allEqual = true;
    for (uint32_t i = 1; i < count && allEqual; ++i)
        allEqual = handles[i] == handles[0];
    if (allEqual)
        return handles[0];
    // The dependency group may name groups of this batch: they must be on their way first.
    KickJobs();
    return GetJobQueue().ScheduleDependencies(handles, count);
}

void CreateJobBatchScheduler()
{
    if (s_JobBatchScheduler == nullptr)
        s_JobBatchScheduler = KESTU_NEW(JobBatchScheduler, MemLabelIdentifier::JobScheduler, 0u, JobBatchScheduler::kUnlimitedBatch);
}

void DestroyJobBatchScheduler()
{
    KESTU_DELETE(s_JobBatchScheduler, MemLabelIdentifier::JobScheduler);
    s_JobBatchScheduler = nullptr;
}

JobBatchScheduler& GetJobBatchScheduler()
{
    Assert(s_JobBatchScheduler != nullptr);
    return *s_JobBatchScheduler;
}

JobBatchScheduler* GetJobBatchSchedulerIfExists()
{
    return s_JobBatchScheduler;
}
