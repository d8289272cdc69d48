// The GI worker threads: the count rule, start and stop with their console lines and thread
// names, the dispatch barrier, the limiter rule and the thread lifetimes.
#include <gtest/gtest.h>
#include <pthread.h>
#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/Tests/GIThreadTestSupport.h"
#include "Runtime/Logging/LogSystem.h"

using gitest::CountThreadsNamed;

namespace
{
// Everything PrintConsole prints while it lives, from any thread.
class ThreadedConsoleCapture
{
public:
    ThreadedConsoleCapture()
    {
        Lines().clear();
        SetConsoleHook(&Hook);
    }
    ~ThreadedConsoleCapture() { SetConsoleHook(nullptr); }
    std::vector<std::string> Printed()
    {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }

private:
    static std::mutex& Mutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static bool Hook(int, const char* format, va_list args)
    {
        char line[256];
        vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().push_back(line);
        return true;
    }
};

// Each step marks its thread's slot; it asks for stepsPerThread steps on every thread.
class CountingWork : public Enlighten::ITaskWorker
{
public:
    explicit CountingWork(int32_t threads, int32_t stepsPerThread = 1) : steps(threads), m_StepsPerThread(stepsPerThread)
    {
        for (auto& count : steps)
            count.store(0);
    }
    bool DoWork(int32_t threadIndex) override
    {
        const int32_t done = steps[threadIndex].fetch_add(1) + 1;
        return done < m_StepsPerThread;
    }
    std::vector<std::atomic<int32_t>> steps;

private:
    int32_t m_StepsPerThread;
};

class StopAtOnce : public Enlighten::Limiter
{
public:
    bool ShouldStop() const override { return true; }
};

std::vector<Enlighten::TaskProcessor> Tasks(Enlighten::ITaskWorker* worker, int32_t count, const Enlighten::Limiter* limiter = nullptr)
{
    std::vector<Enlighten::TaskProcessor> tasks;
    for (int32_t i = 0; i < count; ++i)
        tasks.push_back({worker, limiter, i});
    return tasks;
}

HLRTThreadGroup* NewGroup(int32_t count)
{
    return KESTU_NEW(HLRTThreadGroup, MemLabelIdentifier::GI, count);
}

// Returns once every worker runs its loop (and so carries its name).
void Dispatch(HLRTThreadGroup* group)
{
    CountingWork work(group->GetNumThreads());
    std::vector<Enlighten::TaskProcessor> tasks = Tasks(&work, group->GetNumThreads());
    group->RunOnAllWorkers(tasks.data(), "Dispatch");
}
} // namespace

TEST(HLRTThreadGroup, ThreadCountFollowsTheTierUsageAndTheProcessors)
{
    struct Case
    {
        int32_t processors, usage, expected;
    };
    for (const Case& c : {Case{6, 25, 1}, Case{6, 50, 3}, Case{6, 100, 6}, Case{6, 150, 6}, Case{6, 0, 1}, Case{6, -5, 1}, Case{1, 0, 1},
             Case{1, 50, 1}, Case{1, 100, 1}, Case{1, 150, 1}, Case{8, 99, 7}})
        EXPECT_EQ(c.expected, HLRTThreadGroup::ComputeThreadCount(c.processors, c.usage)) << c.processors << " processors, usage " << c.usage;
}

TEST(HLRTThreadGroup, StartWorkersPrintsTheSetUpAndNamesEveryThread)
{
    HLRTThreadGroup* group = NewGroup(3);
    EXPECT_EQ(3, group->GetNumThreads());
    ThreadedConsoleCapture console;
    group->StartWorkers();

    // Each worker reports its OS name and id from inside a dispatch.
    struct Identify : Enlighten::ITaskWorker
    {
        bool DoWork(int32_t threadIndex) override
        {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            names[threadIndex] = name;
            char id[32];
            snprintf(id, sizeof(id), "%llx", static_cast<unsigned long long>(pthread_self()));
            ids[threadIndex] = id;
            return false;
        }
        std::string names[3], ids[3];
    } identify;
    std::vector<Enlighten::TaskProcessor> tasks = Tasks(&identify, 3);
    group->RunOnAllWorkers(tasks.data(), "Identify");
    group->StopWorkers();

    const std::vector<std::string> printed = console.Printed();
    ASSERT_EQ(4u, printed.size());
    EXPECT_EQ("Setting up 3 worker threads for Enlighten.\n", printed[0]);
    std::set<std::string> expectedLines, workerLines(printed.begin() + 1, printed.end());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ("EnlightenWorker", identify.names[i]) << "all 15 bytes of the name";
        expectedLines.insert("  Thread -> id: " + identify.ids[i] + " -> priority: 1 \n");
    }
    EXPECT_EQ(expectedLines, workerLines);
    group->DestroySelf();
}

TEST(HLRTThreadGroup, RunOnAllWorkersReturnsOnlyWhenEveryWorkerIsDone)
{
    constexpr int32_t kThreads = 4;
    HLRTThreadGroup* group = NewGroup(kThreads);
    group->StartWorkers();
    // Uneven amounts of work per thread, so workers finish in varying orders.
    struct UnevenWork : Enlighten::ITaskWorker
    {
        bool DoWork(int32_t threadIndex) override
        {
            volatile uint64_t sink = 0;
            for (uint32_t i = 0; i < spins[threadIndex]; ++i)
                sink = sink + i;
            done[threadIndex].fetch_add(1);
            return false;
        }
        uint32_t spins[kThreads] = {};
        std::atomic<int32_t> done[kThreads] = {};
    } work;
    std::mt19937 random(17);
    std::vector<Enlighten::TaskProcessor> tasks = Tasks(&work, kThreads);
    for (int32_t dispatch = 1; dispatch <= 10000; ++dispatch)
    {
        for (uint32_t& spin : work.spins)
            spin = random() % 2000;
        group->RunOnAllWorkers(tasks.data(), "Uneven");
        for (int32_t i = 0; i < kThreads; ++i)
            ASSERT_EQ(dispatch, work.done[i].load()) << "worker " << i << ", dispatch " << dispatch;
    }
    group->DestroySelf();
}

TEST(HLRTThreadGroup, TasksStepUntilDoneOrTheLimiterStopsThem)
{
    HLRTThreadGroup* group = NewGroup(2);
    group->StartWorkers();
    StopAtOnce stop;
    struct Case
    {
        const Enlighten::Limiter* limiter;
        int32_t expectedSteps;
    };
    for (const Case& c : {Case{nullptr, 5}, Case{&stop, 1}})
    {
        CountingWork work(2, 5);
        std::vector<Enlighten::TaskProcessor> tasks = Tasks(&work, 2, c.limiter);
        group->RunOnAllWorkers(tasks.data(), "Steps");
        for (int32_t i = 0; i < 2; ++i)
            EXPECT_EQ(c.expectedSteps, work.steps[i].load()) << (c.limiter != nullptr ? "limited" : "unlimited");
        // The kit's inline loop follows the same rule.
        CountingWork inlineWork(1, 5);
        Enlighten::RunTaskInline({&inlineWork, c.limiter, 0});
        EXPECT_EQ(c.expectedSteps, inlineWork.steps[0].load());
    }
    group->DestroySelf();
}

TEST(HLRTThreadGroup, StartAndStopJoinEveryThreadTheyMade)
{
    const int baseline = CountThreadsNamed("EnlightenWorker");
    HLRTThreadGroup* group = NewGroup(3);
    group->StopWorkers(); // before any start: nothing to do
    EXPECT_EQ(baseline, CountThreadsNamed("EnlightenWorker"));

    group->StartWorkers();
    Dispatch(group);
    EXPECT_EQ(baseline + 3, CountThreadsNamed("EnlightenWorker"));
    group->StartWorkers(); // the first set is joined and freed before the second starts
    Dispatch(group);
    EXPECT_EQ(baseline + 3, CountThreadsNamed("EnlightenWorker"));
    CountingWork work(3);
    std::vector<Enlighten::TaskProcessor> tasks = Tasks(&work, 3);
    group->RunOnAllWorkers(tasks.data(), "Second set");
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(1, work.steps[i].load());

    group->StopWorkers(); // all parked: each is woken and joined
    EXPECT_EQ(baseline, CountThreadsNamed("EnlightenWorker"));
    group->StopWorkers();
    group->StartWorkers(); // a stopped group starts again; destruction stops it
    Dispatch(group);
    EXPECT_EQ(baseline + 3, CountThreadsNamed("EnlightenWorker"));
    group->DestroySelf();
    EXPECT_EQ(baseline, CountThreadsNamed("EnlightenWorker"));
}
