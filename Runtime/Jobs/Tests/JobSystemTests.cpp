#include <gtest/gtest.h>
#include <dirent.h>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleRegistry.h"

namespace
{
// OS names (first 15 bytes) of this process's threads.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return names;
    while (dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        if (FILE* file = fopen(path.c_str(), "r"))
        {
            char name[32] = {};
            if (fgets(name, sizeof(name), file) != nullptr)
            {
                name[strcspn(name, "\n")] = '\0';
                names.push_back(name);
            }
            fclose(file);
        }
    }
    closedir(tasks);
    return names;
}

int CountThreadsNamed(const std::vector<std::string>& names, const std::string& prefix)
{
    int count = 0;
    for (const std::string& name : names)
        count += name.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
    return count;
}

// Runs in a fresh process (the processor count is read once per process): poses as a device
// with `processors` processors, starts the job system and checks its workers. Exits 0 when
// everything matched; mismatches are printed to stderr.
void CheckWorkersForProcessorCount(uint32_t processors, uint32_t expectedWorkers)
{
    kits::sim::GetConfig().processorCount = int32_t(processors);
    InitializeJobSystem();
    int failures = 0;
    auto expect = [&](bool condition, const std::string& what) {
        if (!condition)
        {
            fprintf(stderr, "mismatch: %s\n", what.c_str());
            ++failures;
        }
    };

    JobQueue& queue = GetJobQueue();
    expect(GetJobQueueWorkerCount() == expectedWorkers, "main worker count " + std::to_string(GetJobQueueWorkerCount()));
    for (uint32_t i = 0; i < queue.GetWorkerCount(); ++i)
        expect(std::string(queue.GetWorkerName(i)) == "Job.Worker " + std::to_string(i), queue.GetWorkerName(i));
    JobQueue& background = GetBackgroundJobQueue().GetQueue();
    expect(GetBackgroundJobQueue().GetWorkerCount() == 16, "background worker count");
    for (uint32_t i = 0; i < background.GetWorkerCount(); ++i)
        expect(std::string(background.GetWorkerName(i)) == "Background Job.Worker " + std::to_string(i), background.GetWorkerName(i));

    // The threads really run under those names (the OS keeps 15 bytes).
    std::vector<std::string> names;
    for (int i = 0; i < 20000; ++i)
    {
        names = ThreadNames();
        if (CountThreadsNamed(names, "Job.Worker ") == int(expectedWorkers) && CountThreadsNamed(names, "Background Job.") == 16)
            break;
        Thread::Sleep(0.0005);
    }
    expect(CountThreadsNamed(names, "Job.Worker ") == int(expectedWorkers), "running Job.Worker threads " + std::to_string(CountThreadsNamed(names, "Job.Worker ")));
    expect(CountThreadsNamed(names, "Background Job.") == 16, "running Background Job threads " + std::to_string(CountThreadsNamed(names, "Background Job.")));

    StopJobSystemWorkers();
    ShutdownJobSystem();
    exit(failures == 0 ? 0 : 1);
}
}

TEST(JobSystem, Workers)
{
    // A fresh process per case: the device's processor count is cached on first use.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        uint32_t processors;
        uint32_t workers;
    };
    const Case cases[] = {{8, 7}, {1, 1}, {200, 128}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.processors << " processors");
        EXPECT_EXIT(CheckWorkersForProcessorCount(c.processors, c.workers), testing::ExitedWithCode(0), "");
    }
}

namespace
{
struct SlowFirst
{
    std::atomic<int> firstDone{0};
    int secondSawFirstDone = -1;
};

void SlowFirstJob(void* data)
{
    Thread::Sleep(0.02);
    static_cast<SlowFirst*>(data)->firstDone.store(1);
}

void SecondJob(void* data)
{
    SlowFirst* record = static_cast<SlowFirst*>(data);
    record->secondSawFirstDone = record->firstDone.load();
}

struct Counter
{
    std::atomic<int> value{0};
    static void Add(void* self) { static_cast<Counter*>(self)->value.fetch_add(1); }
    static void AddIndexed(void* self, uint32_t index) { static_cast<Counter*>(self)->value.fetch_add(int(index) + 1); }
};
}

TEST(JobSystem, SchedulingIntoABusyHandleWaitsForItsWorkFirst)
{
    EnsureJobSystem();
    for (uint32_t flags : {uint32_t(kJobScheduleNormal), uint32_t(kJobScheduleHighPriority)})
    {
        SlowFirst record;
        JobGroupHandle handle;
        ScheduleJob(handle, &SlowFirstJob, &record, flags);
        ScheduleJob(handle, &SecondJob, &record, flags);
        // The first job was waited for while the handle was reused.
        EXPECT_EQ(1, record.firstDone.load());
        SyncJobGroupHandle(handle);
        EXPECT_FALSE(handle.IsValid());
        EXPECT_EQ(1, record.secondSawFirstDone);
    }
}

TEST(JobSystem, SchedulingFunctions)
{
    EnsureJobSystem();
    Counter counter;

    JobGroupHandle first;
    ScheduleJob(first, &Counter::Add, &counter, kJobScheduleNoDefaultDependency);
    JobGroupHandle second;
    ScheduleJobDepends(second, &Counter::Add, &counter, first, kJobScheduleHighPriority);
    JobGroupHandle loop;
    ScheduleJobForEachDepends(loop, &Counter::AddIndexed, &counter, 4, second, &Counter::Add); // 1+2+3+4, then 1
    const JobGroupHandle returned = ScheduleJobReturningHandle(&Counter::Add, &counter);

    JobFunctionAndData jobs[3] = {{&Counter::Add, &counter}, {&Counter::Add, &counter}, {&Counter::Add, &counter}};
    JobGroupHandle multiple;
    ScheduleMultipleJobs(multiple, jobs, 3, loop);
    // A count of 0 leaves the handle as it was, unwaited.
    JobGroupHandle untouched = multiple;
    ScheduleMultipleJobsNoDependency(untouched, jobs, 0);
    EXPECT_TRUE(untouched == multiple);

    const JobGroupHandle all[] = {first, second, loop, returned, multiple};
    SyncJobGroupHandles(all, 5);
    EXPECT_EQ(1 + 1 + 10 + 1 + 1 + 3, counter.value.load());
    for (const JobGroupHandle& handle : all)
        EXPECT_TRUE(IsJobGroupHandleDone(handle));
    EXPECT_TRUE(first.IsValid()); // not cleared

    WaitForJobGroupHandle(first);
    EXPECT_TRUE(first.IsValid());
    SyncJobGroupHandle(first);
    EXPECT_FALSE(first.IsValid());
    EXPECT_TRUE(IsJobGroupHandleDone(first));

    const JobGroupHandle empties[4];
    SyncJobGroupHandles(empties, 4);
    SyncJobGroupHandles(nullptr, 0);
}

TEST(JobSystem, RegistersAsAnEngineModuleAndKicksTheBatchBeforeDomainUnload)
{
    EnsureJobSystem();
    ModuleRegistry& registry = GetModuleRegistry();
    EXPECT_GE(registry.modules.size(), 1u);
    EXPECT_GE(registry.moduleLoad.GetNumRegistered(), 1u);
    EXPECT_GE(registry.moduleUnload.GetNumRegistered(), 1u);

    Counter counter;
    JobGroupHandle handle;
    GetJobBatchScheduler().ScheduleJob(handle, &Counter::Add, &counter, JobGroupHandle());
    EXPECT_EQ(1, GetJobBatchScheduler().GetBatchJobCount());
    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_EQ(0, GetJobBatchScheduler().GetBatchJobCount());
    SyncJobGroupHandle(handle);
    EXPECT_EQ(1, counter.value.load());
}

// --- Splitting loops ---

TEST(JobRanges, CalculateJobCountForRange)
{
    struct Case
    {
        int32_t length;
        int32_t minimumPerJob;
        uint32_t workers;
        int32_t jobs;
        int32_t capped;
    };
    const Case cases[] = {
        {1000, 100, 4, 10, 4},
        {10000, 1, 4, 10, 4},
        {10000, 1, 16, 16, 16},
        {0, 100, 4, 0, 1},
        {100, 0, 4, 0, 1},            // no division by zero
        {-5, 3, 4, 0, 1},
        {INT_MAX, INT_MAX, 4, 1, 1},   // no overflow while rounding up
        {INT_MAX, 1, 200, 16, 16},
        {5, 2, 4, 3, 3},
        {1000, 100, 0, 1, 1},          // no workers
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.length << ", " << c.minimumPerJob << ") on " << c.workers << " workers");
        EXPECT_EQ(c.jobs, CalculateJobCountForRange(c.length, c.minimumPerJob, c.workers));
        EXPECT_EQ(c.capped, CalculateJobCountForRangeCapped(c.length, c.minimumPerJob, c.workers));
    }
}

TEST(JobRanges, BuildJobRanges)
{
    struct Case
    {
        int32_t length;
        int32_t jobCount;
        std::vector<std::pair<int64_t, int64_t>> ranges; // first, count
    };
    const Case cases[] = {
        {10, 3, {{0, 4}, {4, 4}, {8, 2}}},
        {10, 4, {{0, 3}, {3, 3}, {6, 3}, {9, 1}}},
        {5, 16, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
        {16, 4, {{0, 4}, {4, 4}, {8, 4}, {12, 4}}},
        {0, 4, {}},
        {10, 0, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "(" << c.length << ", " << c.jobCount << ")");
        JobRange ranges[16] = {};
        const int32_t count = BuildJobRanges(ranges, c.length, c.jobCount);
        ASSERT_EQ(int32_t(c.ranges.size()), count);
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(c.ranges[size_t(i)].first, ranges[i].first);
            EXPECT_EQ(c.ranges[size_t(i)].second, ranges[i].count);
            EXPECT_EQ(count, ranges[i].rangeCount);
        }
    }
}

TEST(JobRanges, ConfigureJobRangesCoversTheLoop)
{
    EnsureJobSystem();
    JobRange ranges[16];
    const int32_t count = ConfigureJobRanges(ranges, 12345, 100);
    ASSERT_EQ(CalculateJobCountForRange(12345, 100), count);
    int64_t next = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        EXPECT_EQ(next, ranges[i].first);
        next += ranges[i].count;
    }
    EXPECT_EQ(12345, next);
}

TEST(JobRanges, FreeRangeList)
{
    // Outputs of four jobs in ranges of a shared array.
    FreeRangeList::Range ranges[4] = {{0, 3, 0}, {10, 0, 0}, {20, 2, 0}, {30, 0, 0}};
    EXPECT_EQ(22, FreeRangeList::GetEnd(ranges, 4));
    EXPECT_EQ(21, FreeRangeList::AllocateFromEnd(ranges, 4, 0));
    EXPECT_EQ(20, FreeRangeList::AllocateFromEnd(ranges, 4, 0));
    EXPECT_EQ(3, FreeRangeList::GetEnd(ranges, 4));
    // Range 0 itself is never taken from.
    EXPECT_EQ(-1, FreeRangeList::AllocateFromEnd(ranges, 4, 0));
    EXPECT_EQ(2, FreeRangeList::AllocateFromEnd(ranges, 4, -1));
    FreeRangeList::Range empty[2] = {{5, 0, 0}, {9, 0, 0}};
    EXPECT_EQ(0, FreeRangeList::GetEnd(empty, 2));
}

TEST(JobBlockBalancer, SpreadsSourcesOverJobs)
{
    JobBlockBalancer balancer(4, MemLabelIdentifier::Default);
    dynamic_array<JobBlockBalancer::Block> blocks(MemLabelIdentifier::Default);
    dynamic_array<uint32_t> sources(MemLabelIdentifier::Default);

    struct Added
    {
        size_t first;
        size_t count;
    };
    const uint64_t itemCounts[] = {6, 0, 3, 5};
    const Added expectedAdded[] = {{0, 2}, {2, 0}, {2, 2}, {4, 2}};
    for (size_t i = 0; i < 4; ++i)
    {
        const JobBlockBalancer::AddedBlocks added = balancer.AddSource(itemCounts[i], blocks, sources);
        EXPECT_EQ(expectedAdded[i].first, added.firstBlock) << "source " << i;
        EXPECT_EQ(expectedAdded[i].count, added.blockCount) << "source " << i;
    }

    const uint64_t expectedBlocks[][2] = {{0, 4}, {4, 2}, {0, 2}, {2, 1}, {0, 3}, {3, 2}};
    const uint32_t expectedSources[] = {0, 0, 2, 2, 3, 3};
    ASSERT_EQ(6u, blocks.size());
    ASSERT_EQ(6u, sources.size());
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expectedBlocks[i][0], blocks[i].offset) << "block " << i;
        EXPECT_EQ(expectedBlocks[i][1], blocks[i].count) << "block " << i;
        EXPECT_EQ(expectedSources[i], sources[i]) << "block " << i;
    }
    const int64_t expectedJobs[][2] = {{0, 1}, {1, 2}, {3, 2}, {5, 1}};
    ASSERT_EQ(4u, balancer.GetJobs().size());
    EXPECT_EQ(3, balancer.GetCurrentJob());
    EXPECT_EQ(4u, balancer.GetSourceCount());
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(expectedJobs[i][0], balancer.GetJobs()[i].firstBlock) << "job " << i;
        EXPECT_EQ(expectedJobs[i][1], balancer.GetJobs()[i].blockCount) << "job " << i;
    }
}

TEST(JobBlockBalancer, NoItemsPerJobIsReportedInsteadOfLoopingForEver)
{
    JobTestLog log;
    JobBlockBalancer balancer(0, MemLabelIdentifier::Default);
    dynamic_array<JobBlockBalancer::Block> blocks(MemLabelIdentifier::Default);
    dynamic_array<uint32_t> sources(MemLabelIdentifier::Default);
    const JobBlockBalancer::AddedBlocks added = balancer.AddSource(10, blocks, sources);
    EXPECT_EQ(0u, added.blockCount);
    EXPECT_EQ(0u, blocks.size());
    EXPECT_EQ(1u, balancer.GetSourceCount());
    EXPECT_TRUE(log.Contains("items per job is 0"));
}
