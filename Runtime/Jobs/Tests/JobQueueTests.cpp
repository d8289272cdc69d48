#include <gtest/gtest.h>
#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"
#include "Runtime/Testing/FreshProcess.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Threads/ProcessorPause.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
// Polls until the condition holds; the deadline only keeps a broken build from hanging.
template<typename Condition>
bool WaitUntil(Condition condition)
{
    for (int i = 0; i < 200000; ++i)
    {
        if (condition())
            return true;
        Thread::Sleep(0.0001);
    }
    return condition();
}

// A job that reports its start and then blocks until released.
struct Blocker
{
    std::atomic<int> started{0};
    Semaphore release;

    static void Run(void* self)
    {
        Blocker* blocker = static_cast<Blocker*>(self);
        blocker->started.fetch_add(1);
        blocker->release.WaitForSignal();
    }
};

void Nothing(void*) {}

// One blocking job per worker, started: nothing else runs on the workers until released.
bool BlockEveryWorker(JobQueue& queue, Blocker& blocker, std::vector<JobGroupHandle>& blocked)
{
    const uint32_t workers = queue.GetWorkerCount();
    for (uint32_t i = 0; i < workers; ++i)
        blocked.push_back(queue.ScheduleJob(&Blocker::Run, &blocker, JobGroupHandle(), JobQueue::kHighPriority));
    return WaitUntil([&] { return blocker.started.load() == int(workers); });
}

// A queue of two workers for the idle-rule probes; true once both workers are idle.
bool MakeIdleProbeQueue(JobQueue*& queue)
{
    queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 2u, size_t(64 * 1024), -1, 0u, "IdleProbe", "Worker");
    return WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; });
}

// Holds one worker in a job of blocker; true once that job runs.
bool HoldOneWorker(JobQueue& queue, Blocker& blocker, JobGroupHandle& running)
{
    running = queue.ScheduleJob(&Blocker::Run, &blocker, JobGroupHandle(), JobQueue::kHighPriority);
    return WaitUntil([&] { return blocker.started.load() == 1; });
}

// --- Ordering through dependencies ---

struct ChainRecord
{
    int values[4] = {0, 0, 0, 0}; // plain: the queue must order the jobs for the sanitizer
    int next = 0;
};

struct ChainStep
{
    ChainRecord* record;
    int index;
};

void RecordChainStep(void* data)
{
    ChainStep* step = static_cast<ChainStep*>(data);
    // Each step sees every earlier step's write.
    for (int i = 0; i < step->index; ++i)
        step->record->values[step->index] += step->record->values[i] == 1 ? 1 : 100;
    step->record->values[step->index] = step->record->values[step->index] == step->index ? 1 : -1;
    step->record->next = step->index + 1;
}
}

TEST(JobQueue, DependentJobsRunAfterTheirDependency)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    const uint8_t priorities[] = {0, JobQueue::kHighPriority};
    for (uint8_t first : priorities)
    {
        for (uint8_t rest : priorities)
        {
            SCOPED_TRACE(testing::Message() << "priorities " << int(first) << ", " << int(rest));
            ChainRecord record;
            ChainStep steps[4] = {{&record, 0}, {&record, 1}, {&record, 2}, {&record, 3}};
            JobGroupHandle handle = queue.ScheduleJob(&RecordChainStep, &steps[0], JobGroupHandle(), first);
            for (int i = 1; i < 4; ++i)
                handle = queue.ScheduleJob(&RecordChainStep, &steps[i], handle, rest);
            queue.WaitForJobGroup(handle.group, handle.version);
            EXPECT_EQ(4, record.next);
            for (int value : record.values)
                EXPECT_EQ(1, value);
        }
    }
}

TEST(JobQueue, WorkHungOnAnUnclaimedGroupTakesThatGroupAlong)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    ChainRecord record;
    ChainStep steps[2] = {{&record, 0}, {&record, 1}};
    // Built but never handed to the queue: only the dependent work can make it run.
    JobGroup* unclaimed = queue.CreateGroupForBatch(&RecordChainStep, &steps[0], JobGroupHandle(), nullptr);
    const JobGroupHandle dependency = JobQueue::MakeHandle(unclaimed);
    const JobGroupHandle dependent = queue.ScheduleJob(&RecordChainStep, &steps[1], dependency, JobQueue::kHighPriority);
    queue.WaitForJobGroup(dependent.group, dependent.version);
    EXPECT_TRUE(JobQueue::IsGroupDone(dependency.group, dependency.version));
    EXPECT_EQ(1, record.values[0]);
    EXPECT_EQ(1, record.values[1]);
    // The queue path still lets go of the group without running it again.
    queue.ScheduleGroups(unclaimed, unclaimed);
    queue.WaitForJobGroup(dependency.group, dependency.version);
    EXPECT_EQ(1, record.values[0]);
}

namespace
{
struct ForEachRecord
{
    std::vector<int> runs;      // plain, written by job i only
    int combineRuns = 0;
    bool combineSawAllJobs = false;
};

void CountRun(void* data, uint32_t index)
{
    static_cast<ForEachRecord*>(data)->runs[index] += 1;
}

void CombineRuns(void* data)
{
    ForEachRecord* record = static_cast<ForEachRecord*>(data);
    record->combineSawAllJobs = true;
    for (int runs : record->runs)
        record->combineSawAllJobs = record->combineSawAllJobs && runs == 1;
    record->combineRuns += 1;
}
}

TEST(JobQueue, ForEachRunsEveryIndexOnceThenTheCombine)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    for (uint32_t count : {1u, 7u, 300u})
    {
        for (uint8_t priority : {uint8_t(0), JobQueue::kHighPriority})
        {
            SCOPED_TRACE(testing::Message() << count << " jobs, priority " << int(priority));
            ForEachRecord record;
            record.runs.assign(count, 0);
            const JobGroupHandle handle = queue.ScheduleJobForEach(&CountRun, &record, count, &CombineRuns, JobGroupHandle(), priority);
            queue.WaitForJobGroup(handle.group, handle.version);
            // The handle completes only after the combine function.
            EXPECT_EQ(1, record.combineRuns);
            EXPECT_TRUE(record.combineSawAllJobs);
            for (int runs : record.runs)
                ASSERT_EQ(1, runs);
        }
    }
}

TEST(JobQueue, GroupsWithoutJobsGiveEmptyHandles)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    ForEachRecord record;
    const JobGroupHandle loop = queue.ScheduleJobForEach(&CountRun, &record, 0, &CombineRuns, JobGroupHandle(), 0);
    EXPECT_FALSE(loop.IsValid());
    const JobGroupHandle dependencies = queue.ScheduleDependencies(nullptr, 0);
    EXPECT_FALSE(dependencies.IsValid());
    queue.WaitForJobGroup(nullptr, 0); // an empty handle returns at once
    EXPECT_EQ(0, record.combineRuns);
}

TEST(JobQueue, HandlesOfRecycledGroupsReadAsComplete)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    Blocker blocker;
    // High priority: the group goes back to the free stack as soon as its job completes.
    const JobGroupHandle old = queue.ScheduleJob(&Nothing, nullptr, JobGroupHandle(), JobQueue::kHighPriority);
    queue.WaitForJobGroup(old.group, old.version);
    // Take groups from the free stack until the old one comes back (whoever completed it may
    // still be about to free it), and hold it busy.
    JobGroupHandle reused;
    std::vector<JobGroup*> held;
    for (int i = 0; i < 100000 && reused.group == nullptr; ++i)
    {
        JobGroup* group = queue.CreateGroup(1, JobGroupHandle());
        JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
        if (group != old.group)
        {
            held.push_back(group);
            if (held.size() % 64 == 0)
                Thread::YieldProcessor();
            continue;
        }
        node->function = reinterpret_cast<void*>(&Blocker::Run);
        node->userData = &blocker;
        node->flags = 0;
        reused = queue.ScheduleGroup(group, JobQueue::kHighPriority);
    }
    ASSERT_EQ(old.group, reused.group);
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
    EXPECT_NE(old.version, reused.version);
    EXPECT_TRUE(JobQueue::IsGroupDone(old.group, old.version));
    EXPECT_FALSE(JobQueue::IsGroupDone(reused.group, reused.version));
    queue.WaitForJobGroup(old.group, old.version); // returns at once though the group is busy
    blocker.release.Signal();
    queue.WaitForJobGroup(reused.group, reused.version);

    std::vector<JobGroupHandle> others;
    for (JobGroup* group : held)
    {
        JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
        node->function = reinterpret_cast<void*>(&Nothing);
        node->userData = nullptr;
        node->flags = 0;
        others.push_back(queue.ScheduleGroup(group, 0));
    }
    for (const JobGroupHandle& handle : others)
        queue.WaitForJobGroup(handle.group, handle.version);
}

namespace
{
struct WaitSlot
{
    int value = 0;
};

void SetSlot(void* data)
{
    static_cast<WaitSlot*>(data)->value = 1;
}
}

TEST(JobQueue, DependencyGroupsCompleteWhenTheirInputsDo)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    Blocker blocker;
    WaitSlot slot;
    const JobGroupHandle running = queue.ScheduleJob(&Blocker::Run, &blocker, JobGroupHandle(), JobQueue::kHighPriority);
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
    const JobGroupHandle finished = queue.ScheduleJob(&SetSlot, &slot, JobGroupHandle(), 0);
    queue.WaitForJobGroup(finished.group, finished.version);

    const JobGroupHandle inputs[] = {JobGroupHandle(), finished, running, queue.GetDefaultDependency()};
    const JobGroupHandle all = queue.ScheduleDependencies(inputs, 4);
    ASSERT_TRUE(all.IsValid());
    // The running input holds it back; nothing else does.
    Thread::Sleep(0.005);
    EXPECT_FALSE(JobQueue::IsGroupDone(all.group, all.version));
    blocker.release.Signal();
    queue.WaitForJobGroup(all.group, all.version);
    EXPECT_TRUE(JobQueue::IsGroupDone(running.group, running.version));

    // Over empty handles only, the group completes once its wait jobs have run.
    const JobGroupHandle empties[3];
    const JobGroupHandle none = queue.ScheduleDependencies(empties, 3);
    queue.WaitForJobGroup(none.group, none.version);
    EXPECT_TRUE(JobQueue::IsGroupDone(none.group, none.version));
}

namespace
{
struct ThreadRecord
{
    pthread_t thread;
};

void RecordThread(void* data)
{
    static_cast<ThreadRecord*>(data)->thread = pthread_self();
}
}

TEST(JobQueue, AWaitedSingleJobGroupRunsOnTheWaitingThread)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    // Every worker busy: nothing else can take the group from the queue.
    const uint32_t workers = queue.GetWorkerCount();
    Blocker blocker;
    std::vector<JobGroupHandle> blocked;
    ASSERT_TRUE(BlockEveryWorker(queue, blocker, blocked));

    ThreadRecord record = {};
    const JobGroupHandle handle = queue.ScheduleJob(&RecordThread, &record, JobGroupHandle(), 0);
    queue.WaitForJobGroup(handle.group, handle.version);
    EXPECT_TRUE(pthread_equal(pthread_self(), record.thread));

    for (uint32_t i = 0; i < workers; ++i)
        blocker.release.Signal();
    for (const JobGroupHandle& each : blocked)
        queue.WaitForJobGroup(each.group, each.version);
}

namespace
{
// A link of a chain: records its thread and the position it ran at.
struct LinkRecord
{
    std::atomic<int>* order;
    int position = -1;
    pthread_t thread;
};

void RecordLink(void* data)
{
    LinkRecord* link = static_cast<LinkRecord*>(data);
    link->thread = pthread_self();
    link->position = link->order->fetch_add(1);
}

// Waits for the test's own outcome, releasing the blocked workers after a deadline so that a
// broken queue fails the test instead of hanging it.
struct Releaser
{
    Blocker* blocker;
    uint32_t count;
    std::atomic<bool> done{false};

    static void Run(Releaser* self)
    {
        for (int i = 0; i < 100000 && !self->done.load(); ++i)
            Thread::Sleep(0.0001);
        self->done.store(true);
        for (uint32_t i = 0; i < self->count; ++i)
            self->blocker->release.Signal();
    }
};

struct HelpRecord
{
    ThreadRecord thread = {};
    Releaser* releaser = nullptr;
};

void RecordThreadAndRelease(void* data)
{
    HelpRecord* record = static_cast<HelpRecord*>(data);
    record->thread.thread = pthread_self();
    record->releaser->done.store(true);
}
}

// A job whose completion releases one continuation runs that continuation on its own thread
// next; the dependency order holds along the chain.
TEST(JobQueue, ALoneReleasedContinuationRunsOnTheReleasingThread)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    for (int round = 0; round < 10; ++round)
    {
        std::atomic<int> order{0};
        Blocker gate;
        const JobGroupHandle gateHandle = queue.ScheduleJob(&Blocker::Run, &gate, JobGroupHandle(), JobQueue::kHighPriority);
        ASSERT_TRUE(WaitUntil([&] { return gate.started.load() == 1; }));
        // High priority: each link is hung on the one before as it is scheduled.
        LinkRecord links[8];
        JobGroupHandle handle = gateHandle;
        for (LinkRecord& link : links)
        {
            link.order = &order;
            handle = queue.ScheduleJob(&RecordLink, &link, handle, JobQueue::kHighPriority);
        }
        gate.release.Signal();
        // Not waited for: a waiting thread would take part in the chain.
        ASSERT_TRUE(WaitUntil([&] { return JobQueue::IsGroupDone(handle.group, handle.version); }));
        for (int i = 0; i < 8; ++i)
        {
            EXPECT_EQ(i, links[i].position);
            EXPECT_TRUE(pthread_equal(links[0].thread, links[i].thread)) << "round " << round << " link " << i;
        }
        EXPECT_FALSE(pthread_equal(pthread_self(), links[0].thread));
    }
}

// A waiting thread with nothing ready runs the oldest queued group, even one it does not wait
// for: with every worker busy, the queued group that frees them runs on the waiting thread.
TEST(JobQueue, AWaiterRunsQueuedGroupsWhenNothingIsReady)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    const uint32_t workers = queue.GetWorkerCount();
    Blocker blocker;
    std::vector<JobGroupHandle> blocked;
    ASSERT_TRUE(BlockEveryWorker(queue, blocker, blocked));

    Releaser releaser;
    releaser.blocker = &blocker;
    releaser.count = workers;
    HelpRecord record;
    record.releaser = &releaser;
    const JobGroupHandle helper = queue.ScheduleJob(&RecordThreadAndRelease, &record, JobGroupHandle(), 0);
    std::thread watchdog(&Releaser::Run, &releaser);
    queue.WaitForJobGroup(blocked[0].group, blocked[0].version);
    watchdog.join();
    queue.WaitForJobGroup(helper.group, helper.version);
    EXPECT_TRUE(pthread_equal(pthread_self(), record.thread.thread));
    for (const JobGroupHandle& each : blocked)
        queue.WaitForJobGroup(each.group, each.version);
}

namespace
{
struct IndexThreads
{
    std::vector<int> runs;          // plain, written by job i only
    std::vector<pthread_t> threads;
    int combineRuns = 0;
    bool combineSawAllJobs = false;
    pthread_t combineThread;
};

void RecordIndexThread(void* data, uint32_t index)
{
    IndexThreads* record = static_cast<IndexThreads*>(data);
    record->runs[index] += 1;
    record->threads[index] = pthread_self();
}

void RecordCombineThread(void* data)
{
    IndexThreads* record = static_cast<IndexThreads*>(data);
    record->combineSawAllJobs = std::all_of(record->runs.begin(), record->runs.end(), [](int runs) { return runs == 1; });
    record->combineRuns += 1;
    record->combineThread = pthread_self();
}
}

// A waited group still in the group queue runs on the waiting thread, whether it waits there
// alone or behind an older group (which stays for the workers): every index once, the combine
// once after them, and nothing of it left for the workers once they are free.
TEST(JobQueue, AWaitedQueuedGroupRunsOnTheWaitingThreadWhereverItStands)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    const uint32_t workers = queue.GetWorkerCount();
    for (bool behindAnother : {false, true})
    {
        SCOPED_TRACE(behindAnother ? "behind an older group" : "alone in the queue");
        Blocker blocker;
        std::vector<JobGroupHandle> blocked;
        ASSERT_TRUE(BlockEveryWorker(queue, blocker, blocked));

        std::atomic<int> olderRuns{0};
        JobGroupHandle older;
        if (behindAnother)
            older = queue.ScheduleJob([](void* runs) { static_cast<std::atomic<int>*>(runs)->fetch_add(1); }, &olderRuns, JobGroupHandle(), 0);
        IndexThreads record;
        record.runs.assign(4, 0);
        record.threads.resize(4);
        const JobGroupHandle handle = queue.ScheduleJobForEach(&RecordIndexThread, &record, 4, &RecordCombineThread, JobGroupHandle(), 0);
        queue.WaitForJobGroup(handle.group, handle.version);
        EXPECT_EQ(0, olderRuns.load());
        EXPECT_EQ(1, record.combineRuns);
        EXPECT_TRUE(record.combineSawAllJobs);
        EXPECT_TRUE(pthread_equal(pthread_self(), record.combineThread));
        for (pthread_t thread : record.threads)
            EXPECT_TRUE(pthread_equal(pthread_self(), thread));

        for (uint32_t i = 0; i < workers; ++i)
            blocker.release.Signal();
        for (const JobGroupHandle& each : blocked)
            queue.WaitForJobGroup(each.group, each.version);
        queue.WaitForJobGroup(older.group, older.version);
        EXPECT_EQ(behindAnother ? 1 : 0, olderRuns.load());
        // The workers have been through the queue: nothing ran twice.
        const JobGroupHandle after = queue.ScheduleJob(&Nothing, nullptr, JobGroupHandle(), 0);
        ASSERT_TRUE(WaitUntil([&] { return JobQueue::IsGroupDone(after.group, after.version); }));
        EXPECT_EQ(1, record.combineRuns);
        for (int runs : record.runs)
            EXPECT_EQ(1, runs);
    }
}

// Idle groups a thread keeps for reuse go back to the shared free stack when it ends.
TEST(JobQueue, GroupsFreedOnAThreadReturnToTheFreeStackWhenItEnds)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    JobGroup* freed = nullptr;
    std::thread side([&] {
        freed = queue.CreateGroup(0, JobGroupHandle());
        EXPECT_FALSE(queue.ScheduleGroup(freed, 0).IsValid()); // no jobs: freed at once
    });
    side.join();
    bool found = false;
    std::vector<JobGroupHandle> others;
    for (int i = 0; i < 100000 && !found; ++i)
    {
        JobGroup* group = queue.CreateGroup(1, JobGroupHandle());
        found = group == freed;
        JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
        node->function = reinterpret_cast<void*>(&Nothing);
        node->userData = nullptr;
        node->flags = 0;
        // Kept until the end, so that the search does not take the same groups again.
        others.push_back(queue.ScheduleGroup(group, JobQueue::kHighPriority));
    }
    EXPECT_TRUE(found);
    for (const JobGroupHandle& handle : others)
        queue.WaitForJobGroup(handle.group, handle.version);
}

namespace
{
struct ShutdownCounters
{
    std::atomic<int> singles{0};
    std::atomic<int> indexed{0};
    std::atomic<int> combines{0};
};

void CountSingle(void* data) { static_cast<ShutdownCounters*>(data)->singles.fetch_add(1); }
void CountIndexed(void* data, uint32_t) { static_cast<ShutdownCounters*>(data)->indexed.fetch_add(1); }
void CountCombine(void* data) { static_cast<ShutdownCounters*>(data)->combines.fetch_add(1); }
}

TEST(JobQueue, ShutdownWhenIdleRunsEverythingScheduled)
{
    EnsureJobSystem();
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 2u, size_t(64 * 1024), -1, 0u, "ShutdownProbe", "Worker");
    ShutdownCounters counters;
    JobGroupHandle chain;
    for (int i = 0; i < 400; ++i)
    {
        const uint8_t priority = i % 3 == 0 ? JobQueue::kHighPriority : 0;
        chain = queue->ScheduleJob(&CountSingle, &counters, i % 2 == 0 ? chain : JobGroupHandle(), priority);
        if (i % 4 == 0)
            queue->ScheduleJobForEach(&CountIndexed, &counters, 5, &CountCombine, chain, priority);
    }
    queue->Shutdown(JobQueue::kShutdownWhenIdle);
    EXPECT_EQ(400, counters.singles.load());
    EXPECT_EQ(500, counters.indexed.load());
    EXPECT_EQ(100, counters.combines.load());

    queue->Shutdown(JobQueue::kShutdownImmediate); // no effect
    EXPECT_EQ(400, counters.singles.load());
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

namespace
{
// A job that says it is ending; the worker then looks at the queues and finds them empty.
struct EndingJob
{
    std::atomic<bool> ending{false};
    static void Run(void* self) { static_cast<EndingJob*>(self)->ending.store(true); }
};

void SetFlag(void* flag) { static_cast<std::atomic<bool>*>(flag)->store(true); }
}

// A worker that found the queues empty just before the last group came in, and only then saw
// the idle shutdown, must still run that group: the shutdown comes after it. The delay after
// the worker's last job sweeps the moment of the schedule across the worker's empty look.
TEST(JobQueue, ShutdownWhenIdleRunsWorkScheduledAsTheWorkerRanOut)
{
    EnsureJobSystem();
    const int rounds = kJobTestsUnderThreadSanitizer ? 200 : 1000;
    int missed = 0;
    for (int round = 0; round < rounds; ++round)
    {
        JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 1u, size_t(64 * 1024), -1, 0u, "IdleLeave", "Worker");
        EndingJob last;
        queue->ScheduleJob(&EndingJob::Run, &last, JobGroupHandle(), JobQueue::kHighPriority);
        while (!last.ending.load())
            ProcessorPause();
        for (int i = round % 100; i > 0; --i)
            ProcessorPause();
        std::atomic<bool> ran{false};
        const JobGroupHandle late = queue->ScheduleJob(&SetFlag, &ran, JobGroupHandle(), 0);
        queue->Shutdown(JobQueue::kShutdownWhenIdle);
        if (!ran.load())
        {
            ++missed;
            // Left unclaimed in the group queue: the wait runs it here.
            queue->WaitForJobGroup(late.group, late.version);
        }
        KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
    }
    EXPECT_EQ(0, missed);
}

namespace
{
std::atomic<int> s_ProbeSleeps{0};

int CountProbeSleeps(const struct timespec* request, struct timespec* remaining)
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    if (strncmp(name, "IdleProbe", 9) == 0)
        s_ProbeSleeps.fetch_add(1);
    return nanosleep(request, remaining);
}

struct RunFlag
{
    std::atomic<bool> ran{false};
    static void Run(void* self) { static_cast<RunFlag*>(self)->ran.store(true); }
};
}

// A group left in the group queue by an immediate shutdown (a queue without workers keeps it
// there) runs on a thread that waits for it afterwards.
TEST(JobQueue, AWaitAfterAnImmediateShutdownRunsTheGroupLeftQueued)
{
    EnsureJobSystem();
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 0u, size_t(64 * 1024), -1, 0u, "LeftQueued", "Worker");
    RunFlag left;
    const JobGroupHandle handle = queue->ScheduleJob(&RunFlag::Run, &left, JobGroupHandle(), 0);
    queue->Shutdown(JobQueue::kShutdownImmediate);
    EXPECT_FALSE(left.ran.load());
    queue->WaitForJobGroup(handle.group, handle.version);
    EXPECT_TRUE(left.ran.load());
    EXPECT_TRUE(JobQueue::IsGroupDone(handle.group, handle.version));
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

// A queue without workers keeps every carrier queued. An immediate shutdown lets go of the
// groups they carry: one waited for (claimed where it stood) goes back to the free groups at
// once, one never claimed once a later wait has run it. Either is soon reused by this thread.
TEST(JobQueue, GroupsStillQueuedAtAnImmediateShutdownAreFreed)
{
    EnsureJobSystem();
    for (bool waitedBefore : {true, false})
    {
        SCOPED_TRACE(waitedBefore ? "waited before the shutdown" : "waited after it");
        JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 0u, size_t(64 * 1024), -1, 0u, "LeftQueued", "Worker");
        RunFlag job;
        const JobGroupHandle handle = queue->ScheduleJob(&RunFlag::Run, &job, JobGroupHandle(), 0);
        if (waitedBefore)
            queue->WaitForJobGroup(handle.group, handle.version);
        queue->Shutdown(JobQueue::kShutdownImmediate);
        EXPECT_EQ(waitedBefore, job.ran.load());
        if (!waitedBefore)
            queue->WaitForJobGroup(handle.group, handle.version);
        EXPECT_TRUE(job.ran.load());
        EXPECT_TRUE(JobQueue::IsGroupDone(handle.group, handle.version));
        KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);

        // Among the next few (the queue's own root group went back too).
        std::vector<JobGroup*> next;
        for (int i = 0; i < 4; ++i)
            next.push_back(GetJobQueue().CreateGroup(0, JobGroupHandle()));
        EXPECT_NE(std::find(next.begin(), next.end(), handle.group), next.end());
        for (JobGroup* group : next)
            EXPECT_FALSE(GetJobQueue().ScheduleGroup(group, 0).IsValid());
    }
}

// Groups a worker frees go back to the shared free stack before the worker sleeps, also when it
// freed fewer than it would hand back while it is only out of work.
TEST(JobQueue, GroupsFreedOnAWorkerReturnToTheFreeStackBeforeItSleeps)
{
    EnsureJobSystem();
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 1u, size_t(64 * 1024), -1, 0u, "FreeProbe", "Worker");
    RunFlag job;
    const JobGroupHandle handle = queue->ScheduleJob(&RunFlag::Run, &job, JobGroupHandle(), JobQueue::kHighPriority);
    // The worker runs and frees the group, then sleeps.
    ASSERT_TRUE(WaitUntil([&] { return job.ran.load() && queue->GetActiveWorkerCount() == 0; }));
    bool found = false;
    std::vector<JobGroup*> taken;
    for (int i = 0; i < 100000 && !found; ++i)
    {
        taken.push_back(queue->CreateGroup(0, JobGroupHandle()));
        found = taken.back() == handle.group;
    }
    EXPECT_TRUE(found);
    for (JobGroup* group : taken)
        EXPECT_FALSE(queue->ScheduleGroup(group, 0).IsValid());
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

namespace
{
void CountRun(void* runs)
{
    static_cast<std::atomic<int>*>(runs)->fetch_add(1, std::memory_order_relaxed);
}
}

// A group waited for at once is claimed by the waiter or by a worker that dequeued it first,
// and its carrier is let go of by whichever worker dequeues it, before, while or after the
// group completes. The delay before the wait sweeps those orders. Each job runs once, and a
// group is freed at most once: one freed twice would be handed out twice at a time.
TEST(JobQueue, GroupsWaitedAtOnceAreFreedOnceWhoeverLetsGoOfThem)
{
    EnsureJobSystem();
    constexpr uint32_t kWorkers = 2;
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, kWorkers, size_t(64 * 1024), -1, 0u, "LetGo", "Worker");
    const int rounds = kJobTestsUnderThreadSanitizer ? 4000 : 40000;
    std::atomic<int> runs{0};
    for (int round = 0; round < rounds; ++round)
    {
        const uint32_t jobs = round % 3 == 0 ? 3u : 1u;
        const JobGroupHandle handle = jobs == 1
            ? queue->ScheduleJob(&CountRun, &runs, JobGroupHandle(), 0)
            : queue->ScheduleJobForEach([](void* data, uint32_t) { CountRun(data); }, &runs, jobs, &CountRun, JobGroupHandle(), 0);
        for (int i = round % 61; i > 0; --i)
            ProcessorPause();
        queue->WaitForJobGroup(handle.group, handle.version);
        ASSERT_TRUE(JobQueue::IsGroupDone(handle.group, handle.version));
        if (round % 1000 == 999)
        {
            // Handed out at the same time, groups are distinct.
            std::vector<JobGroup*> held;
            for (int i = 0; i < 600; ++i)
                held.push_back(queue->CreateGroup(0, JobGroupHandle()));
            std::vector<JobGroup*> sorted = held;
            std::sort(sorted.begin(), sorted.end());
            EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
            for (JobGroup* group : held)
                EXPECT_FALSE(queue->ScheduleGroup(group, 0).IsValid());
        }
    }
    queue->Shutdown(JobQueue::kShutdownWhenIdle);
    int expected = 0;
    for (int round = 0; round < rounds; ++round)
        expected += round % 3 == 0 ? 4 : 1;
    EXPECT_EQ(expected, runs.load());
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

// A thread that schedules chains and waits for them in a tight loop claims the groups where they
// stand in the group queue, leaving their carriers for the workers to let go of. With every
// worker held in a job, nobody else lets go of them: the loop lets go of the ones it claimed
// when it runs out of idle groups and reuses them, allocating next to nothing, where it would
// otherwise make a new group (two allocations, its carrier and itself) for every schedule.
// Counted as the loop's allocations rather than as the groups it sees: groups left idle by
// earlier work in the process are reused too.
TEST(JobQueue, ATightScheduleAndWaitLoopReusesItsGroups)
{
    EnsureJobSystem();
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 3u, size_t(64 * 1024), -1, 0u, "Reuse", "Worker");
    Blocker blocker;
    std::vector<JobGroupHandle> blocked;
    ASSERT_TRUE(BlockEveryWorker(*queue, blocker, blocked));
    const int rounds = kJobTestsUnderThreadSanitizer ? 500 : 5000;
    std::atomic<int> runs{0};
    const uint64_t allocationsBefore = MemoryManager::GetThreadAllocationRequestCount();
    for (int round = 0; round < rounds; ++round)
    {
        JobGroupHandle handle;
        for (int i = 0; i < 20; ++i)
            handle = queue->ScheduleJob(&CountRun, &runs, handle, 0);
        queue->WaitForJobGroup(handle.group, handle.version);
        ASSERT_TRUE(JobQueue::IsGroupDone(handle.group, handle.version));
    }
    const uint64_t allocations = MemoryManager::GetThreadAllocationRequestCount() - allocationsBefore;
    for (size_t i = 0; i < blocked.size(); ++i)
        blocker.release.Signal();
    for (const JobGroupHandle& handle : blocked)
        queue->WaitForJobGroup(handle.group, handle.version);
    queue->Shutdown(JobQueue::kShutdownWhenIdle);
    EXPECT_EQ(rounds * 20, runs.load());
    // At most the chain in flight and a first batch of carriers still queued.
    EXPECT_LT(allocations, 256u);
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

// An idle worker with nothing runnable spins (sleeping zero seconds) while jobs are pending,
// at most "max-num-loops-no-job-before-going-idle" times in a row, and then sleeps.
TEST(JobQueue, IdleWorkersSpinAtMostTheBootOptionThenSleep)
{
    EnsureJobSystem();
    const char* const kOption = "max-num-loops-no-job-before-going-idle";
    struct Case
    {
        const char* value; // null: the default of 10
        int minimumSleeps;
        int maximumSleeps;
    };
    const Case cases[] = {{"0", 0, 0}, {nullptr, 10, 1 << 30}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "default");
        BootConfig::GetBootConfig().Set(kOption, c.value);
        s_ProbeSleeps.store(0);
        Thread::SetNanosleepFunction(&CountProbeSleeps);

        JobQueue* queue = nullptr;
        ASSERT_TRUE(MakeIdleProbeQueue(queue));
        Blocker blocker;
        JobGroupHandle running;
        ASSERT_TRUE(HoldOneWorker(*queue, blocker, running));
        // Two jobs pending behind the blocked one, then one the other worker can run.
        const JobGroupHandle waiting1 = queue->ScheduleJob(&Nothing, nullptr, running, JobQueue::kHighPriority);
        const JobGroupHandle waiting2 = queue->ScheduleJob(&Nothing, nullptr, running, JobQueue::kHighPriority);
        RunFlag runnable;
        queue->ScheduleJob(&RunFlag::Run, &runnable, JobGroupHandle(), JobQueue::kHighPriority);
        ASSERT_TRUE(WaitUntil([&] { return runnable.ran.load() && queue->GetActiveWorkerCount() == 1; }));
        const int sleeps = s_ProbeSleeps.load();
        EXPECT_GE(sleeps, c.minimumSleeps);
        EXPECT_LE(sleeps, c.maximumSleeps);

        blocker.release.Signal();
        queue->WaitForJobGroup(waiting1.group, waiting1.version);
        queue->WaitForJobGroup(waiting2.group, waiting2.version);
        KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
        Thread::SetNanosleepFunction(nullptr);
    }
    BootConfig::GetBootConfig().Set(kOption, nullptr);
}

// Jobs scheduled and jobs started are counted apart and start just below the wrap: jobs pending
// behind a blocked worker while only the scheduled count has wrapped still keep the other
// worker spinning (sleeping zero seconds) before it sleeps.
TEST(JobQueue, JobsPendingAcrossTheCountsWrapKeepAnIdleWorkerSpinning)
{
    EnsureJobSystem();
    BootConfig::GetBootConfig().Set("max-num-loops-no-job-before-going-idle", nullptr);
    Thread::SetNanosleepFunction(&CountProbeSleeps);
    JobQueue* queue = nullptr;
    ASSERT_TRUE(MakeIdleProbeQueue(queue));
    Blocker blocker;
    JobGroupHandle running;
    ASSERT_TRUE(HoldOneWorker(*queue, blocker, running));
    s_ProbeSleeps.store(0);
    JobGroupHandle waiting[16];
    for (JobGroupHandle& handle : waiting)
        handle = queue->ScheduleJob(&Nothing, nullptr, running, JobQueue::kHighPriority);
    RunFlag runnable;
    queue->ScheduleJob(&RunFlag::Run, &runnable, JobGroupHandle(), JobQueue::kHighPriority);
    ASSERT_TRUE(WaitUntil([&] { return runnable.ran.load() && queue->GetActiveWorkerCount() == 1; }));
    EXPECT_GE(s_ProbeSleeps.load(), 10);

    blocker.release.Signal();
    for (const JobGroupHandle& handle : waiting)
        queue->WaitForJobGroup(handle.group, handle.version);
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
    Thread::SetNanosleepFunction(nullptr);
}

// A batch group that a waiting thread ran before the chain was handed over is no longer counted
// as pending: with two jobs pending behind a blocked worker, the other worker still spins
// (sleeping zero seconds) while pending jobs are at least the active workers, then sleeps.
TEST(JobQueue, BatchGroupRunByAnEarlyWaitKeepsThePendingCount)
{
    EnsureJobSystem();
    BootConfig::GetBootConfig().Set("max-num-loops-no-job-before-going-idle", nullptr);
    s_ProbeSleeps.store(0);
    Thread::SetNanosleepFunction(&CountProbeSleeps);
    JobQueue* queue = nullptr;
    ASSERT_TRUE(MakeIdleProbeQueue(queue));

    RunFlag early;
    JobGroup* group = queue->CreateGroupForBatch(&RunFlag::Run, &early, JobGroupHandle(), nullptr);
    const JobGroupHandle handle = JobQueue::MakeHandle(group);
    queue->WaitForJobGroup(handle.group, handle.version);
    EXPECT_TRUE(early.ran.load());
    queue->ScheduleGroups(group, group);

    Blocker blocker;
    JobGroupHandle running;
    ASSERT_TRUE(HoldOneWorker(*queue, blocker, running));
    s_ProbeSleeps.store(0);
    const JobGroupHandle waiting1 = queue->ScheduleJob(&Nothing, nullptr, running, JobQueue::kHighPriority);
    const JobGroupHandle waiting2 = queue->ScheduleJob(&Nothing, nullptr, running, JobQueue::kHighPriority);
    RunFlag runnable;
    queue->ScheduleJob(&RunFlag::Run, &runnable, JobGroupHandle(), JobQueue::kHighPriority);
    ASSERT_TRUE(WaitUntil([&] { return runnable.ran.load() && queue->GetActiveWorkerCount() == 1; }));
    EXPECT_GE(s_ProbeSleeps.load(), 10);

    blocker.release.Signal();
    queue->WaitForJobGroup(waiting1.group, waiting1.version);
    queue->WaitForJobGroup(waiting2.group, waiting2.version);
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
    Thread::SetNanosleepFunction(nullptr);
}

namespace
{
// A zero-second sleep of an "IdleGate" worker is counted and held until the gate opens.
std::atomic<int> s_GatedSleeps{0};
std::atomic<bool> s_SleepGateOpen{true};

int GatedSleep(const struct timespec* request, struct timespec* remaining)
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    if (strncmp(name, "IdleGate", 8) == 0 && request->tv_sec == 0 && request->tv_nsec == 0)
    {
        s_GatedSleeps.fetch_add(1);
        const struct timespec pause = {0, 100000};
        while (!s_SleepGateOpen.load())
            nanosleep(&pause, nullptr);
    }
    return nanosleep(request, remaining);
}
}

// Shutdown reaches idle workers at every step of going idle: asleep on the wake-up semaphore, or
// held in a zero-second sleep while jobs are pending (after its short spin found nothing) with
// the other worker just out of work. Work scheduled before the call has run once it returns.
TEST(JobQueue, ShutdownReachesWorkersAtEveryIdleStep)
{
    EnsureJobSystem();
    BootConfig::GetBootConfig().Set("max-num-loops-no-job-before-going-idle", nullptr);
    struct Case
    {
        JobQueue::ShutdownMode mode;
        bool inZeroSecondSleep;
    };
    const Case cases[] = {
        {JobQueue::kShutdownImmediate, false},
        {JobQueue::kShutdownImmediate, true},
        {JobQueue::kShutdownWhenIdle, false},
        {JobQueue::kShutdownWhenIdle, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << (c.inZeroSecondSleep ? ", in a zero-second sleep" : ", asleep"));
        s_GatedSleeps.store(0);
        s_SleepGateOpen.store(!c.inZeroSecondSleep);
        Thread::SetNanosleepFunction(&GatedSleep);
        JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 2u, size_t(64 * 1024), -1, 0u, "IdleGate", "Worker");
        ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));

        RunFlag dependents[2];
        if (c.inZeroSecondSleep)
        {
            Blocker blocker;
            const JobGroupHandle running = queue->ScheduleJob(&Blocker::Run, &blocker, JobGroupHandle(), JobQueue::kHighPriority);
            ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
            for (RunFlag& dependent : dependents)
                queue->ScheduleJob(&RunFlag::Run, &dependent, running, JobQueue::kHighPriority);
            // The other worker has nothing to run with two jobs pending behind the blocked one.
            ASSERT_TRUE(WaitUntil([&] { return s_GatedSleeps.load() >= 1; }));
            blocker.release.Signal();
            ASSERT_TRUE(WaitUntil([&] { return dependents[0].ran.load() && dependents[1].ran.load(); }));
        }
        else
        {
            for (RunFlag& dependent : dependents)
            {
                const JobGroupHandle handle = queue->ScheduleJob(&RunFlag::Run, &dependent, JobGroupHandle(), 0);
                queue->WaitForJobGroup(handle.group, handle.version);
            }
            ASSERT_TRUE(WaitUntil([&] { return queue->GetActiveWorkerCount() == 0; }));
        }

        RunFlag last;
        if (c.mode == JobQueue::kShutdownWhenIdle)
            queue->ScheduleJob(&RunFlag::Run, &last, JobGroupHandle(), 0);
        std::atomic<bool> stopping{false};
        std::thread stopper([&] {
            stopping.store(true);
            queue->Shutdown(c.mode);
        });
        ASSERT_TRUE(WaitUntil([&] { return stopping.load(); }));
        Thread::Sleep(0.001);
        s_SleepGateOpen.store(true);
        stopper.join();

        EXPECT_TRUE(dependents[0].ran.load() && dependents[1].ran.load());
        if (c.mode == JobQueue::kShutdownWhenIdle)
        {
            EXPECT_TRUE(last.ran.load());
        }
        EXPECT_EQ(queue->GetActiveWorkerCount(), 0);
        KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
        Thread::SetNanosleepFunction(nullptr);
    }
}

namespace
{
// Counts its runs; the run numbered `last` releases the blocker and returns only once the
// blocked group has completed.
struct ResolveProbe
{
    std::atomic<int> runs{0};
    int last = 0;
    Blocker* blocker = nullptr;
    JobGroupHandle blocked;

    static void Run(void* self)
    {
        ResolveProbe* probe = static_cast<ResolveProbe*>(self);
        if (probe->runs.fetch_add(1) + 1 != probe->last)
            return;
        probe->blocker->release.Signal();
        while (!JobQueue::IsGroupDone(probe->blocked.group, probe->blocked.version))
            Thread::YieldProcessor();
    }
};

// A group of one job that names its dependency only through its dependency array, so that the
// job starts while the dependency is incomplete (no scheduler builds such a group).
JobGroupHandle ScheduleWithUnresolvedDependency(JobQueue& queue, const JobGroupHandle& dependency)
{
    JobGroup* group = queue.CreateGroup(1, JobGroupHandle());
    JobNode* node = static_cast<JobNode*>(group->state.LoadPointer());
    node->function = reinterpret_cast<void*>(&Nothing);
    node->userData = nullptr;
    node->flags = JobNode::kOwnDependency;
    group->dependencies = static_cast<JobGroupHandle*>(KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, sizeof(JobGroupHandle)));
    group->dependencies[0] = dependency;
    group->dependencyCount = 1;
    return queue.ScheduleGroup(group, 0);
}

}

// A job that starts while its dependency is incomplete resolves it itself and says so: an
// unclaimed dependency is claimed and run here (-2); a running one is waited for by running
// ready jobs, with one (-1) per pass.
TEST(JobQueue, ResolvingADependencyAtJobStartIsReportedPerPass)
{
    EnsureJobSystem();
    const std::string kRunning = "JobQueue::ResolveDependency should no longer be used. (-1)";
    const std::string kUnclaimed = "JobQueue::ResolveDependency should no longer be used. (-2)";
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 1u, size_t(64 * 1024), -1, 0u, "Resolve", "Worker");

    // The only worker runs the dependency and blocks; three ready jobs wait behind it.
    {
        Blocker blocker;
        JobGroupHandle running;
        ASSERT_TRUE(HoldOneWorker(*queue, blocker, running));
        ResolveProbe probe;
        probe.last = 3;
        probe.blocker = &blocker;
        probe.blocked = running;
        for (int i = 0; i < 3; ++i)
            queue->ScheduleJob(&ResolveProbe::Run, &probe, JobGroupHandle(), JobQueue::kHighPriority);
        const JobGroupHandle late = ScheduleWithUnresolvedDependency(*queue, running);
        LogCollector log;
        queue->WaitForJobGroup(late.group, late.version);
        EXPECT_EQ(3, probe.runs.load());
        EXPECT_EQ(3, log.Count(kRunning));
        EXPECT_EQ(0, log.Count(kUnclaimed));
    }

    // The dependency is still queued behind a blocked worker: this thread claims and runs it.
    {
        Blocker blocker;
        const JobGroupHandle held = queue->ScheduleJob(&Blocker::Run, &blocker, JobGroupHandle(), JobQueue::kHighPriority);
        ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
        RunFlag dependency;
        const JobGroupHandle queued = queue->ScheduleJob(&RunFlag::Run, &dependency, JobGroupHandle(), 0);
        const JobGroupHandle late = ScheduleWithUnresolvedDependency(*queue, queued);
        LogCollector log;
        queue->WaitForJobGroup(late.group, late.version);
        EXPECT_TRUE(dependency.ran.load());
        EXPECT_EQ(1, log.Count(kUnclaimed));
        EXPECT_EQ(0, log.Count(kRunning));
        blocker.release.Signal();
        queue->WaitForJobGroup(held.group, held.version);
    }
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

namespace
{
// A job that blocks until its partner job has run elsewhere (or a generous deadline passes).
struct Partners
{
    std::atomic<bool> partnerRan{false};
    std::atomic<bool> waiterTimedOut{false};

    static void Wait(void* self)
    {
        Partners* partners = static_cast<Partners*>(self);
        for (int i = 0; i < 20000 && !partners->partnerRan.load(); ++i)
            Thread::Sleep(0.0001);
        partners->waiterTimedOut.store(!partners->partnerRan.load());
    }
    static void Run(void* self) { static_cast<Partners*>(self)->partnerRan.store(true); }
    // Index 0 waits for index 1.
    static void WaitOrRun(void* self, uint32_t index) { index == 0 ? Wait(self) : Run(self); }
};
}

// Each job scheduled is owed a worker of its own: while one worker blocks in a job, the next job
// still reaches another one, whether the workers were spinning for work or asleep. One of the
// three workers is held throughout; a warm-up job leaves one of the others spinning, and the
// third asleep when the round began with a pause.
TEST(JobQueue, EachScheduledJobReachesAFreeWorker)
{
    EnsureJobSystem();
    JobQueue* queue = KESTU_NEW(JobQueue, MemLabelIdentifier::NewDelete, 3u, size_t(64 * 1024), -1, 0u, "Partner", "Worker");
    Blocker blocker;
    const JobGroupHandle held = queue->ScheduleJob(&Blocker::Run, &blocker, JobGroupHandle(), JobQueue::kHighPriority);
    ASSERT_TRUE(WaitUntil([&] { return blocker.started.load() == 1; }));
    for (int round = 0; round < 60; ++round)
    {
        SCOPED_TRACE(round);
        if (round % 3 != 0)
            Thread::Sleep(0.002);
        const JobGroupHandle warmUp = queue->ScheduleJob(&Nothing, nullptr, JobGroupHandle(), JobQueue::kHighPriority);
        while (!JobQueue::IsGroupDone(warmUp.group, warmUp.version))
        {
        }
        Partners partners;
        const uint8_t priority = round % 2 == 0 ? JobQueue::kHighPriority : 0;
        // Two groups of one job, or one group of two (both announced at once).
        JobGroupHandle waiter;
        JobGroupHandle partner;
        if (round % 4 < 2)
        {
            waiter = queue->ScheduleJob(&Partners::Wait, &partners, JobGroupHandle(), priority);
            partner = queue->ScheduleJob(&Partners::Run, &partners, JobGroupHandle(), priority);
        }
        else
        {
            waiter = queue->ScheduleJobForEach(&Partners::WaitOrRun, &partners, 2, nullptr, JobGroupHandle(), priority);
            partner = waiter;
        }
        // Polled, not waited for: a waiting thread would run the partner itself.
        EXPECT_TRUE(WaitUntil([&] { return JobQueue::IsGroupDone(waiter.group, waiter.version); }));
        queue->WaitForJobGroup(waiter.group, waiter.version);
        queue->WaitForJobGroup(partner.group, partner.version);
        EXPECT_FALSE(partners.waiterTimedOut.load());
    }
    blocker.release.Signal();
    queue->WaitForJobGroup(held.group, held.version);
    KESTU_DELETE(queue, MemLabelIdentifier::NewDelete);
}

// --- Stress: random DAGs of every kind of group ---

namespace
{
constexpr uint32_t kMaxStressJobs = 8;

struct StressGroup
{
    enum Kind : uint8_t { kSingle, kForEach, kDependencies };
    Kind kind = kSingle;
    uint8_t count = 1;
    bool combine = false;
    int32_t dependency = -1;      // group index, -1 none
    int32_t inputs[4] = {-1, -1, -1, -1}; // dependency groups: input groups, -1 an empty handle
    uint8_t inputCount = 0;
    // Plain fields: each is written by one job; readers depend on the queue's ordering.
    int runs[kMaxStressJobs] = {};
    int combineRuns = 0;
    JobGroupHandle handle;
};

struct StressState
{
    std::vector<StressGroup> groups;
    std::atomic<int> violations{0};
};

StressState* s_Stress = nullptr;

bool IsStressGroupDone(const StressGroup& group)
{
    const StressState& state = *s_Stress;
    switch (group.kind)
    {
        case StressGroup::kSingle:
            return group.runs[0] == 1;
        case StressGroup::kForEach:
            for (uint32_t i = 0; i < group.count; ++i)
            {
                if (group.runs[i] != 1)
                    return false;
            }
            return !group.combine || group.combineRuns == 1;
        case StressGroup::kDependencies:
            for (uint32_t i = 0; i < group.inputCount; ++i)
            {
                if (group.inputs[i] >= 0 && !IsStressGroupDone(state.groups[size_t(group.inputs[i])]))
                    return false;
            }
            return true;
    }
    return false;
}

void CheckStressDependency(const StressGroup& group)
{
    if (group.dependency >= 0 && !IsStressGroupDone(s_Stress->groups[size_t(group.dependency)]))
        s_Stress->violations.fetch_add(1);
}

void StressSingle(void* data)
{
    StressGroup& group = *static_cast<StressGroup*>(data);
    CheckStressDependency(group);
    group.runs[0] += 1;
}

void StressIndexed(void* data, uint32_t index)
{
    StressGroup& group = *static_cast<StressGroup*>(data);
    CheckStressDependency(group);
    group.runs[index] += 1;
}

void StressCombine(void* data)
{
    StressGroup& group = *static_cast<StressGroup*>(data);
    for (uint32_t i = 0; i < group.count; ++i)
    {
        if (group.runs[i] != 1)
            s_Stress->violations.fetch_add(1);
    }
    group.combineRuns += 1;
}
}

TEST(JobQueue, StressRandomGraphs)
{
    EnsureJobSystem();
    JobQueue& queue = GetJobQueue();
    // The sanitizer slows every atomic operation down by an order of magnitude.
    const int groupCount = kJobTestsUnderThreadSanitizer ? 50000 : 100000;
    constexpr int kWindow = 64;

    StressState state;
    state.groups.resize(size_t(groupCount));
    s_Stress = &state;
    std::mt19937 random(20240607);

    for (int i = 0; i < groupCount; ++i)
    {
        StressGroup& group = state.groups[size_t(i)];
        const uint32_t roll = random() % 10;
        const uint8_t priority = random() % 2 == 0 ? JobQueue::kHighPriority : 0;
        JobGroupHandle dependency;
        if (i > 0 && random() % 10 < 7)
        {
            group.dependency = i - 1 - int(random() % uint32_t(std::min(i, kWindow)));
            dependency = state.groups[size_t(group.dependency)].handle;
        }

        if (roll < 4)
        {
            group.kind = StressGroup::kSingle;
            group.handle = queue.ScheduleJob(&StressSingle, &group, dependency, priority);
        }
        else if (roll < 8)
        {
            group.kind = StressGroup::kForEach;
            group.count = uint8_t(1 + random() % kMaxStressJobs);
            group.combine = random() % 4 != 0;
            group.handle = queue.ScheduleJobForEach(&StressIndexed, &group, group.count, group.combine ? &StressCombine : nullptr, dependency, priority);
        }
        else
        {
            // Inputs: recent groups (some running, some long complete) and empty handles.
            group.kind = StressGroup::kDependencies;
            group.dependency = -1;
            group.inputCount = uint8_t(1 + random() % 4);
            JobGroupHandle handles[4];
            for (uint32_t k = 0; k < group.inputCount; ++k)
            {
                if (i == 0 || random() % 5 == 0)
                    continue;
                int input = i - 1 - int(random() % uint32_t(std::min(i, kWindow)));
                if (state.groups[size_t(input)].kind == StressGroup::kDependencies)
                    input = state.groups[size_t(input)].inputs[0];
                group.inputs[k] = input;
                if (input >= 0)
                    handles[k] = state.groups[size_t(input)].handle;
            }
            group.handle = queue.ScheduleDependencies(handles, group.inputCount);
        }

        // The main thread helps now and then, and keeps the amount of work in flight bounded.
        if (i % 256 == 255)
        {
            const StressGroup& waited = state.groups[size_t(i - int(random() % 256))];
            queue.WaitForJobGroup(waited.handle.group, waited.handle.version);
        }
    }
    for (const StressGroup& group : state.groups)
        queue.WaitForJobGroup(group.handle.group, group.handle.version);

    EXPECT_EQ(0, state.violations.load());
    int notDone = 0;
    for (const StressGroup& group : state.groups)
    {
        notDone += IsStressGroupDone(group) ? 0 : 1;
        const uint32_t scheduled = group.kind == StressGroup::kForEach ? group.count : group.kind == StressGroup::kSingle ? 1 : 0;
        for (uint32_t k = scheduled; k < kMaxStressJobs; ++k)
            notDone += group.runs[k] != 0 ? 1 : 0; // no job ran that was never scheduled
        if (group.kind == StressGroup::kForEach && !group.combine)
            notDone += group.combineRuns != 0 ? 1 : 0;
    }
    EXPECT_EQ(0, notDone);
    s_Stress = nullptr;
}
