#include <gtest/gtest.h>
#include <pthread.h>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Jobs/Tests/JobTestSupport.h"

namespace
{
struct ThreadName
{
    char name[16] = {};
    static void Record(void* self) { pthread_getname_np(pthread_self(), static_cast<ThreadName*>(self)->name, 16); }
};
}

TEST(BackgroundJobQueue, RunsJobsOnItsOwnWorkers)
{
    EnsureJobSystem();
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    EXPECT_EQ(16u, background.GetWorkerCount());
    ThreadName first;
    ThreadName second;
    const JobGroupHandle a = background.ScheduleJob(&ThreadName::Record, &first, JobGroupHandle(), 0);
    const JobGroupHandle b = background.ScheduleJob(&ThreadName::Record, &second, a, 1);
    // Waiting on the background queue's workers, not running the jobs here.
    while (!JobQueue::IsGroupDone(b.group, b.version))
        std::this_thread::yield();
    EXPECT_EQ(0, strncmp(first.name, "Background Job.", 15)) << first.name;
    EXPECT_EQ(0, strncmp(second.name, "Background Job.", 15)) << second.name;
}

namespace
{
struct CallbackLog
{
    std::vector<int> order; // main thread only
    BackgroundJobQueue* queue = nullptr;
};

struct CallbackEntry
{
    CallbackLog* log;
    int value;
};

void AppendValue(void* data)
{
    CallbackEntry* entry = static_cast<CallbackEntry*>(data);
    entry->log->order.push_back(entry->value);
}

CallbackEntry s_Late;

void AppendAndQueueAnother(void* data)
{
    CallbackEntry* entry = static_cast<CallbackEntry*>(data);
    entry->log->order.push_back(entry->value);
    s_Late = CallbackEntry{entry->log, 99};
    entry->log->queue->ScheduleMainThreadJob(&AppendValue, &s_Late);
}
}

TEST(BackgroundJobQueue, MainThreadCallbacksRunInOrderOfArrival)
{
    EnsureJobSystem();
    BackgroundJobQueue& background = GetBackgroundJobQueue();
    CallbackLog log;
    log.queue = &background;
    CallbackEntry entries[3] = {{&log, 1}, {&log, 2}, {&log, 3}};
    background.ScheduleMainThreadJob(&AppendValue, &entries[0]);
    background.ScheduleMainThreadJob(&AppendAndQueueAnother, &entries[1]);
    background.ScheduleMainThreadJob(&AppendValue, &entries[2]);
    EXPECT_TRUE(log.order.empty());
    background.ExecuteMainThreadJobs();
    // The callback queued while the list ran ran in the same pass.
    EXPECT_EQ((std::vector<int>{1, 2, 3, 99}), log.order);
    background.ExecuteMainThreadJobs();
    EXPECT_EQ(4u, log.order.size());
}

namespace
{
struct Producers
{
    BackgroundJobQueue* queue;
    std::atomic<int> received{0};
    int perThread = 0;
    std::vector<std::vector<int>> lastSeen;
};

struct ProducedValue
{
    Producers* producers;
    int thread;
    int sequence;
};

void ReceiveValue(void* data)
{
    ProducedValue* value = static_cast<ProducedValue*>(data);
    value->producers->lastSeen[size_t(value->thread)].push_back(value->sequence);
    value->producers->received.fetch_add(1);
}
}

TEST(BackgroundJobQueue, CallbacksFromManyThreadsAllArrive)
{
    EnsureJobSystem();
    Producers producers;
    producers.queue = &GetBackgroundJobQueue();
    producers.perThread = kJobTestsUnderThreadSanitizer ? 500 : 5000;
    constexpr int kThreads = 4;
    producers.lastSeen.resize(kThreads);
    std::vector<std::vector<ProducedValue>> values(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        values[size_t(t)].resize(size_t(producers.perThread));
        threads.emplace_back([&, t] {
            for (int i = 0; i < producers.perThread; ++i)
            {
                values[size_t(t)][size_t(i)] = ProducedValue{&producers, t, i};
                producers.queue->ScheduleMainThreadJob(&ReceiveValue, &values[size_t(t)][size_t(i)]);
            }
        });
    }
    while (producers.received.load() < kThreads * producers.perThread)
        producers.queue->ExecuteMainThreadJobs();
    for (std::thread& thread : threads)
        thread.join();
    producers.queue->ExecuteMainThreadJobs();
    EXPECT_EQ(kThreads * producers.perThread, producers.received.load());
    for (const std::vector<int>& sequence : producers.lastSeen)
    {
        ASSERT_EQ(size_t(producers.perThread), sequence.size());
        for (size_t i = 0; i < sequence.size(); ++i)
            ASSERT_EQ(int(i), sequence[i]); // each thread's callbacks in its order
    }
}

namespace
{
void MustNotRun(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}

void CountOnce(void* data)
{
    static_cast<std::atomic<int>*>(data)->fetch_add(1);
}
}

TEST(BackgroundJobQueue, DestructionFinishesJobsAndDropsQueuedCallbacks)
{
    EnsureJobSystem();
    BackgroundJobQueue* queue = KESTU_NEW(BackgroundJobQueue, MemLabelIdentifier::Thread);
    std::atomic<int> callbacks{0};
    std::atomic<int> jobs{0};
    for (int i = 0; i < 100; ++i)
        queue->ScheduleJob(&CountOnce, &jobs, JobGroupHandle(), 0);
    for (int i = 0; i < 3; ++i)
        queue->ScheduleMainThreadJob(&MustNotRun, &callbacks);
    DestroyBackgroundJobQueue(queue);
    EXPECT_EQ(100, jobs.load());
    EXPECT_EQ(0, callbacks.load());
}
