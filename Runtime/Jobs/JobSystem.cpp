#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr int32_t kMaxJobQueueWorkers = 128;
constexpr size_t kJobWorkerTempAllocatorSize = 0x40000;

JobQueue* s_JobQueue = nullptr;
BackgroundJobQueue* s_BackgroundJobQueue = nullptr;

// --- Engine module record: its callbacks only track whether the module is loaded ---

const ModuleDescriptor s_JobSystemModule = {nullptr, 0};
bool s_JobSystemModuleLoaded = false;

void LoadJobSystemModule() { s_JobSystemModuleLoaded = true; }
void UnloadJobSystemModule() { s_JobSystemModuleLoaded = false; }

// Scripts may have filled the global batch; nothing of it may outlive the domain.
void KickJobsBeforeDomainUnload()
{
    if (JobBatchScheduler* scheduler = GetJobBatchSchedulerIfExists())
        scheduler->KickJobs();
}

void RegisterJobSystemModule(void*)
{
    ModuleRegistry& registry = GetModuleRegistry();
    registry.modules.push_back(&s_JobSystemModule);
    registry.moduleLoad.Register(&LoadJobSystemModule);
    registry.moduleUnload.Register(&UnloadJobSystemModule);
    GlobalCallbacks::Get().beforeDomainUnload.Register(&KickJobsBeforeDomainUnload);
}

void UnregisterJobSystemHooks(void*)
{
    GlobalCallbacks::Get().beforeDomainUnload.Unregister(&KickJobsBeforeDomainUnload);
}

InitCleanupCallback s_JobSystemRegistration(&RegisterJobSystemModule, &UnregisterJobSystemHooks, 0);

uint8_t PriorityFromFlags(uint32_t flags)
{
    return uint8_t(flags & ~uint32_t(kJobScheduleNoDefaultDependency));
}

// An empty dependency becomes the queue's default one unless the flags say otherwise.
JobGroupHandle DependencyOrDefault(const JobGroupHandle& dependency, uint32_t flags)
{
    if (dependency.IsValid() || (flags & kJobScheduleNoDefaultDependency) != 0)
        return dependency;
    return GetJobQueue().GetDefaultDependency();
}
}

// --- Start-up and shutdown ---

void InitializeJobSystem(int32_t workerCount)
{
    CreateJobQueue("Job", "Worker", workerCount);
    s_BackgroundJobQueue = KESTU_NEW(BackgroundJobQueue, MemLabelIdentifier::Thread);
    CreateJobBatchScheduler();
}

void StopJobSystemWorkers()
{
    if (JobBatchScheduler* scheduler = GetJobBatchSchedulerIfExists())
        scheduler->KickJobs();
    if (s_JobQueue != nullptr)
        s_JobQueue->Shutdown(JobQueue::kShutdownImmediate);
    if (s_BackgroundJobQueue != nullptr)
        s_BackgroundJobQueue->GetQueue().Shutdown(JobQueue::kShutdownWhenIdle);
}

void ShutdownJobSystem()
{
    DestroyJobBatchScheduler();
    DestroyBackgroundJobQueue(s_BackgroundJobQueue);
    s_BackgroundJobQueue = nullptr;
    DestroyJobQueue();
}

void CreateJobQueue(const char* groupName, const char* threadName, int32_t workerCount)
{
    CreateJobQueueFreeLists();
    if (workerCount == -1)
        workerCount = systeminfo::GetProcessorCount() - 1;
    if (workerCount < 0)
        workerCount = 0;
    if (workerCount > kMaxJobQueueWorkers)
        workerCount = kMaxJobQueueWorkers;
    if (workerCount == 0)
        workerCount = 1;
    s_JobQueue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, uint32_t(workerCount), kJobWorkerTempAllocatorSize, -1, 0u, groupName, threadName);
}

void DestroyJobQueue()
{
    KESTU_DELETE(s_JobQueue, MemLabelIdentifier::NewDelete);
    s_JobQueue = nullptr;
    FreeJobQueueFreeLists();
}

JobQueue& GetJobQueue()
{
    Assert(s_JobQueue != nullptr);
    return *s_JobQueue;
}

bool IsJobQueueCreated()
{
    return s_JobQueue != nullptr;
}

uint32_t GetJobQueueWorkerCount()
{
    return s_JobQueue != nullptr ? s_JobQueue->GetWorkerCount() : 0;
}

BackgroundJobQueue& GetBackgroundJobQueue()
{
    Assert(s_BackgroundJobQueue != nullptr);
    return *s_BackgroundJobQueue;
}

// --- Scheduling ---

void ScheduleJob(JobGroupHandle& outHandle, JobFunc function, void* userData, uint32_t flags)
{
    SyncJobGroupHandle(outHandle);
    outHandle = GetJobQueue().ScheduleJob(function, userData, DependencyOrDefault(JobGroupHandle(), flags), PriorityFromFlags(flags));
}

JobGroupHandle ScheduleJobReturningHandle(JobFunc function, void* userData, uint32_t flags)
{
    return GetJobQueue().ScheduleJob(function, userData, DependencyOrDefault(JobGroupHandle(), flags), PriorityFromFlags(flags));
}

void ScheduleJobDepends(JobGroupHandle& outHandle, JobFunc function, void* userData, const JobGroupHandle& dependency, uint32_t flags)
{
    // The dependency may be the very handle about to be waited for and cleared.
    const JobGroupHandle resolved = DependencyOrDefault(dependency, flags);
    SyncJobGroupHandle(outHandle);
    outHandle = GetJobQueue().ScheduleJob(function, userData, resolved, PriorityFromFlags(flags));
}

void ScheduleMultipleJobs(JobGroupHandle& outHandle, const JobFunctionAndData* jobs, uint32_t count, const JobGroupHandle& dependency, uint32_t flags)
{
    if (count == 0)
        return;
    const JobGroupHandle resolved = DependencyOrDefault(dependency, flags);
    SyncJobGroupHandle(outHandle);
    JobQueue& queue = GetJobQueue();
    JobGroup* group = queue.CreateGroup(count, resolved);
    JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
    for (uint32_t i = 0; i < count; ++i, node = node->next)
    {
        node->function = reinterpret_cast<void*>(jobs[i].function);
        node->userData = jobs[i].userData;
        node->flags = 0;
    }
    outHandle = queue.ScheduleGroup(group, PriorityFromFlags(flags));
}

void ScheduleMultipleJobsNoDependency(JobGroupHandle& outHandle, const JobFunctionAndData* jobs, uint32_t count, uint32_t flags)
{
    ScheduleMultipleJobs(outHandle, jobs, count, JobGroupHandle(), flags);
}

void ScheduleJobForEach(JobGroupHandle& outHandle, JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, uint32_t flags)
{
    SyncJobGroupHandle(outHandle);
    outHandle = GetJobQueue().ScheduleJobForEach(function, userData, count, combineFunction, DependencyOrDefault(JobGroupHandle(), flags), PriorityFromFlags(flags));
}

void ScheduleJobForEachDepends(JobGroupHandle& outHandle, JobForEachFunc function, void* userData, uint32_t count, const JobGroupHandle& dependency, JobFunc combineFunction, uint32_t flags)
{
    const JobGroupHandle resolved = DependencyOrDefault(dependency, flags);
    SyncJobGroupHandle(outHandle);
    outHandle = GetJobQueue().ScheduleJobForEach(function, userData, count, combineFunction, resolved, PriorityFromFlags(flags));
}

// --- Waiting ---

void SyncJobGroupHandle(JobGroupHandle& handle)
{
    if (handle.IsValid())
        GetJobQueue().WaitForJobGroup(handle.group, handle.version);
    handle.Clear();
}

void WaitForJobGroupHandle(const JobGroupHandle& handle)
{
    if (handle.IsValid())
        GetJobQueue().WaitForJobGroup(handle.group, handle.version);
}

void SyncJobGroupHandles(const JobGroupHandle* handles, uint32_t count)
{
    if (count == 0)
        return;
    JobQueue& queue = GetJobQueue();
    const JobGroupHandle all = queue.ScheduleDependencies(handles, count);
    queue.WaitForJobGroup(all.group, all.version);
}

bool IsJobGroupHandleDone(const JobGroupHandle& handle)
{
    return !handle.IsValid() || JobQueue::IsGroupDone(handle.group, handle.version);
}
