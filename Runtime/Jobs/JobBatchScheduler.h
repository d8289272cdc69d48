// Collects job groups into a batch and hands the whole chain to the main queue with one
// enqueue and one wake-up. Not thread-safe: one thread fills and kicks a scheduler at a time
// (the global one: the main thread).
#pragma once
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"

class JobBatchScheduler
{
public:
    enum Flags : uint32_t
    {
        kNoDefaultDependency = 1 << 1,
    };
    // batchSize -1: unlimited (kicked by hand); -2: the worker count. A batch kicks itself
    // once it holds batchSize jobs.
    static constexpr int32_t kUnlimitedBatch = -1;
    static constexpr int32_t kWorkerCountBatch = -2;

    JobBatchScheduler(uint32_t flags, int32_t batchSize);
    // Kicks what is left.
    ~JobBatchScheduler();
    JobBatchScheduler(const JobBatchScheduler&) = delete;
    JobBatchScheduler& operator=(const JobBatchScheduler&) = delete;

    void Initialize(uint32_t flags, int32_t batchSize);

    // Wait for and clear the out handle, then add one group to the batch. An empty dependency
    // means the scheduler's default one. A loop of count 0 adds nothing and leaves the handle
    // empty.
    void ScheduleJob(JobGroupHandle& outHandle, JobFunc function, void* userData, const JobGroupHandle& dependency);
    void ScheduleJobForEach(JobGroupHandle& outHandle, JobForEachFunc function, void* userData, uint32_t count, JobFunc combineFunction, const JobGroupHandle& dependency);

    void KickJobs();
    // One handle that completes when all of them have: empty for none, the handle itself when
    // all are equal, otherwise (after a kick) a dependency group over them.
    JobGroupHandle CombineDependencies(const JobGroupHandle* handles, uint32_t count);

    int32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetBatchJobCount() const { return m_JobCount; }

private:
    void AddGroup(JobGroupHandle& outHandle, JobGroup* group, uint32_t jobs);
    const JobGroupHandle& DependencyOrDefault(const JobGroupHandle& dependency) const
    {
        return dependency.IsValid() ? dependency : m_DefaultDependency;
    }

    JobGroup* m_FirstGroup;
    JobGroup* m_LastGroup;
    JobGroupHandle m_DefaultDependency;
    int32_t m_BatchSize;
    int32_t m_JobCount;
};

// The global scheduler: flags 0, unlimited batch.
void CreateJobBatchScheduler();
void DestroyJobBatchScheduler();
JobBatchScheduler& GetJobBatchScheduler();
JobBatchScheduler* GetJobBatchSchedulerIfExists();
