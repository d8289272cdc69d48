#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <vector>
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"

namespace
{
struct BatchRecord
{
    std::atomic<int> runs{0};
    std::atomic<int> orderViolations{0};
    std::vector<int> done;     // plain: dependencies must order the jobs
    int previous = -1;
    int index = 0;
};

struct BatchStep
{
    BatchRecord* record;
    int index;
    int dependsOn;
};

void RunStep(void* data)
{
    BatchStep* step = static_cast<BatchStep*>(data);
    if (step->dependsOn >= 0 && step->record->done[size_t(step->dependsOn)] != 1)
        step->record->orderViolations.fetch_add(1);
    step->record->done[size_t(step->index)] += 1;
    step->record->runs.fetch_add(1);
}

void RunIndexed(void* data, uint32_t) { static_cast<BatchRecord*>(data)->runs.fetch_add(1); }
void RunCombine(void* data) { static_cast<BatchRecord*>(data)->runs.fetch_add(100); }
}

TEST(JobBatchScheduler, NothingRunsBeforeTheKickThenTheWholeChainRuns)
{
    EnsureJobSystem();
    JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
    constexpr int kSteps = 60;
    BatchRecord record;
    record.done.assign(kSteps, 0);
    std::vector<BatchStep> steps(kSteps);
    std::vector<JobGroupHandle> handles(kSteps);
    for (int i = 0; i < kSteps; ++i)
    {
        // Every third group depends on an earlier group of the same batch.
        steps[size_t(i)] = BatchStep{&record, i, i % 3 == 2 ? i - 2 : -1};
        const JobGroupHandle dependency = steps[size_t(i)].dependsOn >= 0 ? handles[size_t(steps[size_t(i)].dependsOn)] : JobGroupHandle();
        scheduler.ScheduleJob(handles[size_t(i)], &RunStep, &steps[size_t(i)], dependency);
    }
    BatchRecord loops;
    JobGroupHandle loop;
    scheduler.ScheduleJobForEach(loop, &RunIndexed, &loops, 8, &RunCombine, handles.back());
    EXPECT_EQ(kSteps + 8, scheduler.GetBatchJobCount());
    // The groups sit in no queue: no thread can have found them.
    EXPECT_EQ(0, record.runs.load());

    scheduler.KickJobs();
    EXPECT_EQ(0, scheduler.GetBatchJobCount());
    SyncJobGroupHandle(loop);
    SyncJobGroupHandles(handles.data(), kSteps);
    EXPECT_EQ(kSteps, record.runs.load());
    EXPECT_EQ(0, record.orderViolations.load());
    EXPECT_EQ(8 + 100, loops.runs.load());
    for (int done : record.done)
        EXPECT_EQ(1, done);
}

TEST(JobBatchScheduler, KicksItselfAtTheBatchSize)
{
    EnsureJobSystem();
    BatchRecord record;
    JobGroupHandle handles[5];
    {
        JobBatchScheduler scheduler(0, 3);
        for (int i = 0; i < 5; ++i)
        {
            scheduler.ScheduleJob(handles[i], &RunCombine, &record, JobGroupHandle());
            EXPECT_EQ(i < 2 ? i + 1 : i - 2, scheduler.GetBatchJobCount()) << i;
        }
        // Destruction kicks the rest.
    }
    SyncJobGroupHandles(handles, 5);
    EXPECT_EQ(500, record.runs.load());

    JobBatchScheduler workerSized(0, JobBatchScheduler::kWorkerCountBatch);
    EXPECT_EQ(int32_t(GetJobQueueWorkerCount()), workerSized.GetBatchSize());
}

namespace
{
struct ThreadOf
{
    pthread_t thread;
    static void Record(void* self) { static_cast<ThreadOf*>(self)->thread = pthread_self(); }
};
}

TEST(JobBatchScheduler, ReusingAHandleOfTheUnkickedBatchRunsItsGroupHere)
{
    EnsureJobSystem();
    JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
    ThreadOf first = {};
    BatchRecord record;
    JobGroupHandle handle;
    scheduler.ScheduleJob(handle, &ThreadOf::Record, &first, JobGroupHandle());
    scheduler.ScheduleJob(handle, &RunCombine, &record, JobGroupHandle());
    EXPECT_TRUE(pthread_equal(pthread_self(), first.thread));
    scheduler.KickJobs();
    SyncJobGroupHandle(handle);
    EXPECT_EQ(100, record.runs.load());
}

TEST(JobBatchScheduler, CombineDependencies)
{
    EnsureJobSystem();
    JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
    BatchRecord record;
    JobGroupHandle a;
    JobGroupHandle b;
    scheduler.ScheduleJob(a, &RunCombine, &record, JobGroupHandle());
    scheduler.ScheduleJob(b, &RunCombine, &record, JobGroupHandle());

    EXPECT_FALSE(scheduler.CombineDependencies(nullptr, 0).IsValid());
    const JobGroupHandle same[] = {a, a};
    EXPECT_TRUE(scheduler.CombineDependencies(same, 2) == a);
    EXPECT_EQ(2, scheduler.GetBatchJobCount()); // nothing kicked, nothing scheduled

    const JobGroupHandle both[] = {a, b};
    JobGroupHandle combined = scheduler.CombineDependencies(both, 2);
    EXPECT_EQ(0, scheduler.GetBatchJobCount());
    SyncJobGroupHandle(combined);
    EXPECT_TRUE(IsJobGroupHandleDone(a));
    EXPECT_TRUE(IsJobGroupHandleDone(b));
    EXPECT_EQ(200, record.runs.load());
}

TEST(JobBatchScheduler, ALoopOfNoItemsAddsNothing)
{
    EnsureJobSystem();
    JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
    BatchRecord record;
    JobGroupHandle handle;
    scheduler.ScheduleJobForEach(handle, &RunIndexed, &record, 0, &RunCombine, JobGroupHandle());
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(0, scheduler.GetBatchJobCount());
    SyncJobGroupHandle(handle);
    EXPECT_EQ(0, record.runs.load());
}
