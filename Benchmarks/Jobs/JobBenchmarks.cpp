// The job system and the cross-thread streams against library anchors:
//   schedule + wait of one empty job      vs tbb::task_group and std::async (also with every
//                                         worker busy, where no wake-up is needed)
//   ScheduleJobForEach over 10^6 items    vs tbb::parallel_for
//   a dependency chain of 100 jobs        vs a chain of 100 tbb::flow continue nodes (scheduled
//                                         one by one, and as one batch)
//   a batch of 1000 groups, one kick      vs 1000 tbb::task_group runs
//   a frame-shaped graph: 256 for-each    vs the same graph of tbb::flow continue nodes, each
//   groups of 8 jobs and a combine, in    running a tbb::parallel_for of 8 and the combine
//   16 chains of 16, waited on by main
//   ThreadedStreamBuffer SPSC             vs moodycamel::ReaderWriterQueue and boost::lockfree::spsc_queue
//   LockFreeRingBuffer, 4 producers       vs moodycamel::ConcurrentQueue held to the ring's 64 KB (and,
//                                         for reference, the same queue left to grow)
//   1000 main-thread callbacks queued     vs moodycamel::ConcurrentQueue of (callback, data)
//   and run
// TBB runs with as many threads as the job system has (its workers and the main thread). After
// the run, one "ratio" line per pair (engine time / anchor time; above 1: slower; the targets
// named) and the process's processor use while the job system idles.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <boost/lockfree/spsc_queue.hpp>
#include <concurrentqueue/concurrentqueue.h>
#include <readerwriterqueue/readerwriterqueue.h>
#include <tbb/blocked_range.h>
#include <tbb/flow_graph.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobBatchScheduler.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Threads/LockFreeRingBuffer.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

namespace
{
void EmptyJob(void*) {}

// The producer threads of the queue pairs start straight on pthreads, on both sides: a
// std::thread's state (and a vector of them) would come from the engine's global operator new,
// which the anchors are not to run on.
struct PlainThread
{
    pthread_t id;
    void (*run)(void* context, int index);
    void* context;
    int index;
};

void* PlainThreadEntry(void* thread)
{
    PlainThread* plain = static_cast<PlainThread*>(thread);
    plain->run(plain->context, plain->index);
    return nullptr;
}

void StartPlainThread(PlainThread& thread, void (*run)(void*, int), void* context, int index)
{
    thread.run = run;
    thread.context = context;
    thread.index = index;
    if (pthread_create(&thread.id, nullptr, &PlainThreadEntry, &thread) != 0)
        abort();
}

void JoinPlainThread(PlainThread& thread)
{
    pthread_join(thread.id, nullptr);
}

// --- One empty job: schedule, then wait ---

void BM_ScheduleWait_Kestu(benchmark::State& state)
{
    for (auto _ : state)
    {
        JobGroupHandle handle;
        ScheduleJob(handle, &EmptyJob, nullptr);
        SyncJobGroupHandle(handle);
    }
}

// The same with every worker busy: nobody sleeps, so scheduling wakes no one. What is left is
// the queue's own cost; the difference to the run above is the wake-up of a sleeping worker
// (a futex system call), which the queue makes for every group scheduled while workers sleep.
Semaphore s_HoldWorkers;

void HoldWorker(void*)
{
    s_HoldWorkers.WaitForSignal();
}

void BM_ScheduleWait_KestuNoWakeUp(benchmark::State& state)
{
    JobQueue& queue = GetJobQueue();
    std::vector<JobGroupHandle> held;
    for (uint32_t i = 0; i < queue.GetWorkerCount(); ++i)
        held.push_back(queue.ScheduleJob(&HoldWorker, nullptr, JobGroupHandle(), JobQueue::kHighPriority));
    Thread::Sleep(0.05);
    for (auto _ : state)
    {
        JobGroupHandle handle;
        ScheduleJob(handle, &EmptyJob, nullptr, kJobScheduleHighPriority);
        SyncJobGroupHandle(handle);
    }
    for (size_t i = 0; i < held.size(); ++i)
        s_HoldWorkers.Signal();
    for (const JobGroupHandle& handle : held)
        WaitForJobGroupHandle(handle);
}

void BM_ScheduleWait_TbbTaskGroup(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
    {
        group.run([] {});
        group.wait();
    }
}

void BM_ScheduleWait_StdAsync(benchmark::State& state)
{
    for (auto _ : state)
        std::async(std::launch::async, [] {}).wait();
}

// --- A parallel loop over 10^6 light items ---

constexpr int32_t kLoopItems = 1000000;

struct LoopData
{
    std::vector<float> values;
    JobRange ranges[16];
};

void ScaleRange(void* data, uint32_t index)
{
    LoopData* loop = static_cast<LoopData*>(data);
    const JobRange& range = loop->ranges[index];
    float* values = loop->values.data();
    for (int64_t i = range.first, end = range.first + range.count; i < end; ++i)
        values[i] = values[i] * 1.0001f + 0.5f;
}

void BM_ParallelFor_Kestu(benchmark::State& state)
{
    LoopData loop;
    loop.values.assign(kLoopItems, 1.0f);
    for (auto _ : state)
    {
        const int32_t jobs = ConfigureJobRanges(loop.ranges, kLoopItems, 4096);
        JobGroupHandle handle;
        ScheduleJobForEach(handle, &ScaleRange, &loop, uint32_t(jobs));
        SyncJobGroupHandle(handle);
    }
    benchmark::DoNotOptimize(loop.values.data());
    state.SetItemsProcessed(state.iterations() * kLoopItems);
}

void BM_ParallelFor_TbbParallelFor(benchmark::State& state)
{
    std::vector<float> values(kLoopItems, 1.0f);
    for (auto _ : state)
    {
        tbb::parallel_for(tbb::blocked_range<int32_t>(0, kLoopItems), [&](const tbb::blocked_range<int32_t>& range) {
            for (int32_t i = range.begin(); i < range.end(); ++i)
                values[size_t(i)] = values[size_t(i)] * 1.0001f + 0.5f;
        });
    }
    benchmark::DoNotOptimize(values.data());
    state.SetItemsProcessed(state.iterations() * kLoopItems);
}

// --- A chain of 100 dependent jobs ---

constexpr int kChainLength = 100;

void BM_Chain100_Kestu(benchmark::State& state)
{
    JobQueue& queue = GetJobQueue();
    for (auto _ : state)
    {
        JobGroupHandle handle;
        for (int i = 0; i < kChainLength; ++i)
            handle = queue.ScheduleJob(&EmptyJob, nullptr, handle, 0);
        queue.WaitForJobGroup(handle.group, handle.version);
    }
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

// The same chain built in a batch and handed over in one step: one wake-up round instead of one
// per job.
void BM_Chain100_KestuBatch(benchmark::State& state)
{
    JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
    std::vector<JobGroupHandle> handles(kChainLength);
    for (auto _ : state)
    {
        for (int i = 0; i < kChainLength; ++i)
            scheduler.ScheduleJob(handles[size_t(i)], &EmptyJob, nullptr, i > 0 ? handles[size_t(i) - 1] : JobGroupHandle());
        scheduler.KickJobs();
        // Each link runs after the one before: the last one done means all are.
        WaitForJobGroupHandle(handles.back());
    }
    for (JobGroupHandle& handle : handles)
        SyncJobGroupHandle(handle);
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

void BM_Chain100_TbbFlowGraph(benchmark::State& state)
{
    tbb::flow::graph graph;
    std::vector<std::unique_ptr<tbb::flow::continue_node<tbb::flow::continue_msg>>> nodes;
    for (int i = 0; i < kChainLength; ++i)
    {
        nodes.emplace_back(new tbb::flow::continue_node<tbb::flow::continue_msg>(graph, [](const tbb::flow::continue_msg&) {}));
        if (i > 0)
            tbb::flow::make_edge(*nodes[size_t(i) - 1], *nodes[size_t(i)]);
    }
    for (auto _ : state)
    {
        nodes.front()->try_put(tbb::flow::continue_msg());
        graph.wait_for_all();
    }
    state.SetItemsProcessed(state.iterations() * kChainLength);
}

// --- 1000 groups handed over in one batch ---

constexpr int kBatchGroups = 1000;

void BM_Batch1000_Kestu(benchmark::State& state)
{
    std::vector<JobGroupHandle> handles(kBatchGroups);
    JobBatchScheduler scheduler(0, JobBatchScheduler::kUnlimitedBatch);
    for (auto _ : state)
    {
        for (JobGroupHandle& handle : handles)
            scheduler.ScheduleJob(handle, &EmptyJob, nullptr, JobGroupHandle());
        scheduler.KickJobs();
        for (const JobGroupHandle& handle : handles)
            WaitForJobGroupHandle(handle);
    }
    for (JobGroupHandle& handle : handles)
        SyncJobGroupHandle(handle);
    state.SetItemsProcessed(state.iterations() * kBatchGroups);
}

void BM_Batch1000_TbbTaskGroup(benchmark::State& state)
{
    tbb::task_group group;
    for (auto _ : state)
    {
        for (int i = 0; i < kBatchGroups; ++i)
            group.run([] {});
        group.wait();
    }
    state.SetItemsProcessed(state.iterations() * kBatchGroups);
}

// --- A frame-shaped graph: 16 chains of 16 for-each groups (8 jobs and a combine each) ---

constexpr int kFrameChains = 16;
constexpr int kFrameChainLength = 16;
constexpr int kFrameGroups = kFrameChains * kFrameChainLength;
constexpr uint32_t kFrameJobsPerGroup = 8;
constexpr int kFrameValuesPerJob = 64;

struct FrameGroupData
{
    float values[kFrameJobsPerGroup * kFrameValuesPerJob];
    float sum;
};

void FrameWork(FrameGroupData& data, uint32_t index)
{
    float* values = data.values + index * kFrameValuesPerJob;
    for (int i = 0; i < kFrameValuesPerJob; ++i)
        values[i] = values[i] * 0.999f + 0.25f;
}

void FrameCombine(FrameGroupData& data)
{
    float sum = 0.0f;
    for (float value : data.values)
        sum += value;
    data.sum = sum;
}

void FrameJob(void* data, uint32_t index) { FrameWork(*static_cast<FrameGroupData*>(data), index); }
void FrameCombineJob(void* data) { FrameCombine(*static_cast<FrameGroupData*>(data)); }

void BM_FrameGraph_Kestu(benchmark::State& state)
{
    std::vector<FrameGroupData> data(kFrameGroups, FrameGroupData{});
    std::vector<JobGroupHandle> handles(kFrameGroups);
    for (auto _ : state)
    {
        // Group i follows group i - kFrameChains of its chain.
        for (int i = 0; i < kFrameGroups; ++i)
        {
            const JobGroupHandle dependency = i >= kFrameChains ? handles[size_t(i - kFrameChains)] : JobGroupHandle();
            JobGroupHandle& handle = handles[size_t(i)];
            handle.Clear();
            ScheduleJobForEachDepends(handle, &FrameJob, &data[size_t(i)], kFrameJobsPerGroup, dependency, &FrameCombineJob);
        }
        for (int i = kFrameGroups - kFrameChains; i < kFrameGroups; ++i)
            WaitForJobGroupHandle(handles[size_t(i)]);
    }
    for (JobGroupHandle& handle : handles)
        SyncJobGroupHandle(handle);
    benchmark::DoNotOptimize(data.data());
    state.SetItemsProcessed(state.iterations() * kFrameGroups);
}

void BM_FrameGraph_TbbFlowGraph(benchmark::State& state)
{
    std::vector<FrameGroupData> data(kFrameGroups, FrameGroupData{});
    tbb::flow::graph graph;
    std::vector<std::unique_ptr<tbb::flow::continue_node<tbb::flow::continue_msg>>> nodes;
    for (int i = 0; i < kFrameGroups; ++i)
    {
        FrameGroupData* group = &data[size_t(i)];
        nodes.emplace_back(new tbb::flow::continue_node<tbb::flow::continue_msg>(graph, [group](const tbb::flow::continue_msg&) {
            tbb::parallel_for(uint32_t(0), kFrameJobsPerGroup, [group](uint32_t index) { FrameWork(*group, index); });
            FrameCombine(*group);
        }));
        if (i >= kFrameChains)
            tbb::flow::make_edge(*nodes[size_t(i - kFrameChains)], *nodes[size_t(i)]);
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kFrameChains; ++i)
            nodes[size_t(i)]->try_put(tbb::flow::continue_msg());
        graph.wait_for_all();
    }
    benchmark::DoNotOptimize(data.data());
    state.SetItemsProcessed(state.iterations() * kFrameGroups);
}

// --- One producer, one consumer: 64-bit values through a 64 KB ring ---

constexpr int kStreamItems = 1 << 16;
constexpr uint32_t kStreamBytes = 64 * 1024;

void BM_Spsc_KestuThreadedStreamBuffer(benchmark::State& state)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, kStreamBytes, MemLabelIdentifier::Default);
    uint64_t sum = 0;
    for (auto _ : state)
    {
        PlainThread producer;
        StartPlainThread(producer, [](void* context, int) {
            ThreadedStreamBuffer& target = *static_cast<ThreadedStreamBuffer*>(context);
            for (int i = 0; i < kStreamItems; ++i)
                target.WriteValueType<uint64_t>(uint64_t(i));
        }, &stream, 0);
        for (int i = 0; i < kStreamItems; ++i)
            sum += stream.ReadValueType<uint64_t>();
        JoinPlainThread(producer);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kStreamItems);
}

void BM_Spsc_MoodycamelReaderWriterQueue(benchmark::State& state)
{
    typedef moodycamel::ReaderWriterQueue<uint64_t> Queue;
    Queue queue(kStreamBytes / sizeof(uint64_t));
    uint64_t sum = 0;
    for (auto _ : state)
    {
        PlainThread producer;
        StartPlainThread(producer, [](void* context, int) {
            Queue& target = *static_cast<Queue*>(context);
            for (int i = 0; i < kStreamItems; ++i)
            {
                while (!target.try_enqueue(uint64_t(i)))
                {
                }
            }
        }, &queue, 0);
        for (int i = 0; i < kStreamItems; ++i)
        {
            uint64_t value;
            while (!queue.try_dequeue(value))
            {
            }
            sum += value;
        }
        JoinPlainThread(producer);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kStreamItems);
}

void BM_Spsc_BoostSpscQueue(benchmark::State& state)
{
    typedef boost::lockfree::spsc_queue<uint64_t, boost::lockfree::capacity<kStreamBytes / sizeof(uint64_t)>> Queue;
    Queue queue;
    uint64_t sum = 0;
    for (auto _ : state)
    {
        PlainThread producer;
        StartPlainThread(producer, [](void* context, int) {
            Queue& target = *static_cast<Queue*>(context);
            for (int i = 0; i < kStreamItems; ++i)
            {
                while (!target.push(uint64_t(i)))
                {
                }
            }
        }, &queue, 0);
        for (int i = 0; i < kStreamItems; ++i)
        {
            uint64_t value;
            while (!queue.pop(value))
            {
            }
            sum += value;
        }
        JoinPlainThread(producer);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kStreamItems);
}

// --- Four producers, one consumer: 16-byte records ---

constexpr int kProducers = 4;
constexpr int kRecordsPerProducer = 1 << 14;

struct Payload
{
    uint64_t a;
    uint64_t b;
};

void BM_Mpsc4_KestuLockFreeRingBuffer(benchmark::State& state)
{
    LockFreeRingBuffer ring(64 * 1024);
    uint64_t sum = 0;
    for (auto _ : state)
    {
        PlainThread producers[kProducers];
        for (int p = 0; p < kProducers; ++p)
        {
            StartPlainThread(producers[p], [](void* context, int producer) {
                LockFreeRingBuffer& target = *static_cast<LockFreeRingBuffer*>(context);
                for (int i = 0; i < kRecordsPerProducer; ++i)
                {
                    const Payload payload = {uint64_t(producer), uint64_t(i)};
                    LockFreeRingBuffer::Record* record;
                    // Full: a retrying caller hands the processor to the reader rather
                    // than spinning out its time slice while the reader waits for a core.
                    while ((record = target.Reserve(sizeof(Payload))) == nullptr)
                        Thread::YieldProcessor();
                    target.Commit(record, &payload, 0, sizeof(Payload));
                }
            }, &ring, p);
        }
        int received = 0;
        uint32_t read = ring.GetReadOffset();
        while (received < kProducers * kRecordsPerProducer)
        {
            const uint32_t committed = ring.GetCommittedOffset();
            // Nothing new: a producer may hold the processor the reader waits for.
            if (read == committed)
                Thread::YieldProcessor();
            while (read != committed)
            {
                Payload payload;
                ring.Read(read + 4, &payload, sizeof(payload));
                sum += payload.b;
                read = (read + LockFreeRingBuffer::RecordSize(sizeof(Payload))) & (ring.GetCapacity() - 1);
                ++received;
            }
            ring.SetReadOffset(read);
        }
        for (PlainThread& producer : producers)
            JoinPlainThread(producer);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kProducers * kRecordsPerProducer);
}

// The consumer of the queue anchors: takes every producer's records, then joins the producers.
template <typename Queue>
uint64_t DrainQueue(Queue& queue, PlainThread (&producers)[kProducers])
{
    uint64_t sum = 0;
    int received = 0;
    while (received < kProducers * kRecordsPerProducer)
    {
        Payload payload;
        if (queue.try_dequeue(payload))
        {
            sum += payload.b;
            ++received;
        }
        else
            Thread::YieldProcessor();
    }
    for (PlainThread& producer : producers)
        JoinPlainThread(producer);
    return sum;
}

// Left to grow: enqueue allocates whenever the consumer falls behind, so after the first runs the
// queue holds 1.5-2.5 MB (about 30 times the ring) and its producers never wait.
void BM_Mpsc4_MoodycamelConcurrentQueue(benchmark::State& state)
{
    typedef moodycamel::ConcurrentQueue<Payload> Queue;
    Queue queue(64 * 1024 / sizeof(Payload));
    uint64_t sum = 0;
    for (auto _ : state)
    {
        PlainThread producers[kProducers];
        for (int p = 0; p < kProducers; ++p)
        {
            StartPlainThread(producers[p], [](void* context, int producer) {
                Queue& target = *static_cast<Queue*>(context);
                moodycamel::ProducerToken token(target);
                for (int i = 0; i < kRecordsPerProducer; ++i)
                    target.enqueue(token, Payload{uint64_t(producer), uint64_t(i)});
            }, &queue, p);
        }
        sum += DrainQueue(queue, producers);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kProducers * kRecordsPerProducer);
}

// Held to the ring's 64 KB and waiting like the ring's producers when full: try_enqueue never
// allocates. Each producer is handed its quarter of the preallocated blocks first (an explicit
// producer keeps the blocks it has taken, so the first to run would otherwise take them all and
// starve the others for ever).
void BM_Mpsc4_MoodycamelConcurrentQueueBounded(benchmark::State& state)
{
    typedef moodycamel::ConcurrentQueue<Payload> Queue;
    struct Shared
    {
        Queue queue;
        moodycamel::ProducerToken tokens[kProducers];
    };
    Shared shared = {Queue(64 * 1024 / sizeof(Payload)),
        {moodycamel::ProducerToken(shared.queue), moodycamel::ProducerToken(shared.queue), moodycamel::ProducerToken(shared.queue), moodycamel::ProducerToken(shared.queue)}};
    constexpr int kShare = 64 * 1024 / int(sizeof(Payload)) / kProducers;
    for (moodycamel::ProducerToken& token : shared.tokens)
    {
        for (int i = 0; i < kShare; ++i)
        {
            if (!shared.queue.try_enqueue(token, Payload{0, 0}))
            {
                state.SkipWithError("the queue's preallocated blocks did not split evenly");
                return;
            }
        }
    }
    Payload drained;
    while (shared.queue.try_dequeue(drained))
    {
    }
    uint64_t sum = 0;
    for (auto _ : state)
    {
        PlainThread producers[kProducers];
        for (int p = 0; p < kProducers; ++p)
        {
            StartPlainThread(producers[p], [](void* context, int producer) {
                Shared& target = *static_cast<Shared*>(context);
                for (int i = 0; i < kRecordsPerProducer; ++i)
                {
                    while (!target.queue.try_enqueue(target.tokens[producer], Payload{uint64_t(producer), uint64_t(i)}))
                        Thread::YieldProcessor();
                }
            }, &shared, p);
        }
        sum += DrainQueue(shared.queue, producers);
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kProducers * kRecordsPerProducer);
}

// --- Callbacks queued for the main thread, then run there ---

constexpr int kMainThreadCallbacks = 1000;

void CountCallback(void* userData)
{
    ++*static_cast<uint64_t*>(userData);
}

void BM_MainThreadJobs_Kestu(benchmark::State& state)
{
    BackgroundJobQueue& queue = GetBackgroundJobQueue();
    uint64_t calls = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMainThreadCallbacks; ++i)
            queue.ScheduleMainThreadJob(&CountCallback, &calls);
        queue.ExecuteMainThreadJobs();
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kMainThreadCallbacks);
}

void BM_MainThreadJobs_MoodycamelConcurrentQueue(benchmark::State& state)
{
    struct Callback
    {
        void (*function)(void*);
        void* userData;
    };
    moodycamel::ConcurrentQueue<Callback> queue;
    uint64_t calls = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kMainThreadCallbacks; ++i)
            queue.enqueue(Callback{&CountCallback, &calls});
        Callback callback;
        while (queue.try_dequeue(callback))
            callback.function(callback.userData);
    }
    benchmark::DoNotOptimize(calls);
    state.SetItemsProcessed(state.iterations() * kMainThreadCallbacks);
}
}

BENCHMARK(BM_ScheduleWait_Kestu)->UseRealTime();
BENCHMARK(BM_ScheduleWait_KestuNoWakeUp)->UseRealTime();
BENCHMARK(BM_ScheduleWait_TbbTaskGroup)->UseRealTime();
BENCHMARK(BM_ScheduleWait_StdAsync)->UseRealTime();
BENCHMARK(BM_ParallelFor_Kestu)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParallelFor_TbbParallelFor)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chain100_Kestu)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chain100_KestuBatch)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Chain100_TbbFlowGraph)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batch1000_Kestu)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Batch1000_TbbTaskGroup)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGraph_Kestu)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameGraph_TbbFlowGraph)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spsc_KestuThreadedStreamBuffer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spsc_MoodycamelReaderWriterQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Spsc_BoostSpscQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mpsc4_KestuLockFreeRingBuffer)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mpsc4_MoodycamelConcurrentQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mpsc4_MoodycamelConcurrentQueueBounded)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainThreadJobs_Kestu)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MainThreadJobs_MoodycamelConcurrentQueue)->UseRealTime()->Unit(benchmark::kMicrosecond);

namespace
{

double ProcessCpuSeconds()
{
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

// Processor time the whole process uses over a second in which nothing is scheduled, after a
// burst of work (idle workers spin for a bounded time, then sleep). The second starts a little
// after the burst: the kernel adds a running thread's time to the process's total only at its
// next tick or switch, so a worker that ran the burst without a break would otherwise have up
// to a tick of the burst's work counted as idle time.
void PrintIdleProcessorUse()
{
    JobGroupHandle handle;
    for (int i = 0; i < 1000; ++i)
        ScheduleJob(handle, &EmptyJob, nullptr, i % 2);
    SyncJobGroupHandle(handle);
    Thread::Sleep(0.02);
    const double before = ProcessCpuSeconds();
    Thread::Sleep(1.0);
    const double used = ProcessCpuSeconds() - before;
    // The processors this process may run on.
    cpu_set_t affinity;
    CPU_ZERO(&affinity);
    sched_getaffinity(0, sizeof(affinity), &affinity);
    const unsigned processors = unsigned(CPU_COUNT(&affinity));
    printf("idle: %.2f%% of one core over 1 s (%u job workers, 16 background workers%s)\n", used * 100.0, GetJobQueueWorkerCount(),
        GetJobQueueWorkerCount() + 1 > processors ? ", oversubscribed" : "");
}
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeJobSystem();

    // One pool size on both sides: the job workers and the main thread.
    tbb::global_control poolSize(tbb::global_control::max_allowed_parallelism, size_t(GetJobQueueWorkerCount()) + 1);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("target <= 1.5: schedule+wait of one empty job / tbb::task_group", "BM_ScheduleWait_Kestu", "BM_ScheduleWait_TbbTaskGroup");
        reporter.PrintRatio("BM_ScheduleWait_Kestu", "BM_ScheduleWait_StdAsync");
        reporter.PrintRatio("BM_ScheduleWait_KestuNoWakeUp", "BM_ScheduleWait_TbbTaskGroup");
        reporter.PrintRatio("BM_ParallelFor_Kestu", "BM_ParallelFor_TbbParallelFor");
        reporter.PrintLabelledRatio("target <= 3: chain of 100 dependent groups / tbb flow graph", "BM_Chain100_Kestu", "BM_Chain100_TbbFlowGraph");
        reporter.PrintRatio("BM_Chain100_KestuBatch", "BM_Chain100_TbbFlowGraph");
        reporter.PrintRatio("BM_Batch1000_Kestu", "BM_Batch1000_TbbTaskGroup");
        reporter.PrintLabelledRatio("target <= 3: frame graph, 256 for-each groups in 16 chains / tbb flow graph", "BM_FrameGraph_Kestu", "BM_FrameGraph_TbbFlowGraph");
        reporter.PrintLabelledRatio("target <= 1.5: stream buffer, one writer, one reader / ReaderWriterQueue", "BM_Spsc_KestuThreadedStreamBuffer", "BM_Spsc_MoodycamelReaderWriterQueue");
        reporter.PrintRatio("BM_Spsc_KestuThreadedStreamBuffer", "BM_Spsc_BoostSpscQueue");
        reporter.PrintLabelledRatio("target <= 3: ring buffer, 4 producers, 1 consumer / ConcurrentQueue, both 64 KB", "BM_Mpsc4_KestuLockFreeRingBuffer", "BM_Mpsc4_MoodycamelConcurrentQueueBounded");
        reporter.PrintRatio("BM_Mpsc4_KestuLockFreeRingBuffer", "BM_Mpsc4_MoodycamelConcurrentQueue");
        reporter.PrintRatio("BM_MainThreadJobs_Kestu", "BM_MainThreadJobs_MoodycamelConcurrentQueue");
        PrintIdleProcessorUse();
    });

    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
