// The director's hot paths against plain forms, in one run:
// - BM_HandleValidation: IsValid and Resolve of 1024 playable handles, against a load through
//   1024 raw pointers (BM_RawPointerLoad);
// - BM_ConnectionRecordAcquireRelease: 1024 records of class 0 taken from the pool and returned,
//   against glibc malloc and free of blocks of the record's size (BM_MallocFree);
// - BM_PrepareFrame_Tree1000: one update pass of a graph of 1,000 playables (three inputs each),
//   against a recursive walk of the same tree stored in a std::vector doing the same time
//   arithmetic (BM_VectorTreeWalk_1000);
// - BM_ApplyPendingGraphChanges_1000: 1,000 changes queued and applied, against 1,000 records
//   pushed to and popped from a std::vector under a std::mutex (BM_MutexVector_1000);
// - BM_EvaluateList_1000Graphs/workers: one list of 1,000 job-safe graphs prepared on 1, 2 and
//   8 workers; the ratios are the scaling against 1 worker.
// - BM_BehaviourPrepareFrameCall: a script behaviour's frame call, against a C# delegate invoke
//   (BehaviourCallBenchmarks.cpp).
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/Director/BehaviourCallBenchmarks.h"
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
constexpr int32_t kHandles = 1024;
constexpr int32_t kTreeSize = 1000;
constexpr int32_t kChanges = 1000;
constexpr int32_t kListGraphs = 1000;
constexpr double kFrame = 1.0 / 60.0;

class BenchOutput : public PlayableOutput
{
public:
    explicit BenchOutput(uint32_t nameHash) : PlayableOutput(nameHash) {}
    int32_t GetAcceptedPlayableKind() const override { return 0; }
    void GetEvaluationCallbacks(dynamic_array<DirectorHookRequest>&) const override {}
    void OnSourceChanged() override {}
};

// A graph whose playables form a tree of the given size, three inputs per playable, looping
// clips of different speeds.
PlayableGraph* MakeTree(int32_t size)
{
    PlayableGraph* graph = PlayableGraph::Create("Tree");
    std::vector<Playable*> playables;
    for (int32_t i = 0; i < size; ++i)
    {
        Playable* playable = graph->CreatePlayable<Playable>(Playable::kAnyOutputKind);
        playable->SetSpeed(0.5 + 0.25 * (i % 4));
        playable->SetWrapMode(kPlayableWrapLoop);
        playable->SetDuration(1.0 + 0.1 * (i % 7));
        if (i > 0)
            Playable::Connect(playable, 0, playables[size_t(i - 1) / 3], -1);
        playables.push_back(playable);
    }
    graph->CreateOutput<BenchOutput>("Output")->SetSourcePlayable(playables[0]);
    return graph;
}

void BM_HandleValidation(benchmark::State& state)
{
    PlayableGraph* graph = PlayableGraph::Create("Handles");
    graph->CreateOutput<BenchOutput>("Output");
    std::vector<HPlayable> handles;
    for (int32_t i = 0; i < kHandles; ++i)
        handles.push_back(graph->CreatePlayable<Playable>(Playable::kAnyOutputKind)->GetOrCreateNode());
    for (auto _ : state)
    {
        for (const HPlayable& handle : handles)
            benchmark::DoNotOptimize(handle.Resolve());
    }
    state.SetItemsProcessed(state.iterations() * kHandles);
    PlayableGraph::Destroy(graph->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}
BENCHMARK(BM_HandleValidation);

void BM_RawPointerLoad(benchmark::State& state)
{
    std::vector<int64_t> values(kHandles);
    std::vector<int64_t*> pointers;
    for (int64_t& value : values)
        pointers.push_back(&value);
    for (auto _ : state)
    {
        for (int64_t* pointer : pointers)
            benchmark::DoNotOptimize(*pointer);
    }
    state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_RawPointerLoad);

void BM_ConnectionRecordAcquireRelease(benchmark::State& state)
{
    PlayableConnectionsPool pool;
    std::vector<PlayableConnections*> records(kHandles);
    for (auto _ : state)
    {
        for (PlayableConnections*& record : records)
            record = pool.Acquire(0);
        for (PlayableConnections* record : records)
            pool.Release(record);
    }
    state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_ConnectionRecordAcquireRelease);

void BM_MallocFree(benchmark::State& state)
{
    std::vector<void*> blocks(kHandles);
    for (auto _ : state)
    {
        for (void*& block : blocks)
        {
            block = std::malloc(sizeof(PlayableConnections));
            benchmark::DoNotOptimize(block);
        }
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kHandles);
}
BENCHMARK(BM_MallocFree);

void BM_PrepareFrame_Tree1000(benchmark::State& state)
{
    PlayableGraph* graph = MakeTree(kTreeSize);
    for (auto _ : state)
    {
        graph->AdvanceFrameId();
        graph->PrepareFrame(kEvaluationUpdate, 0, 0, false, kFrame);
    }
    state.SetItemsProcessed(state.iterations() * kTreeSize);
    PlayableGraph::Destroy(graph->GetOrCreateNode());
    GetDirectorManager().ApplyPendingGraphChanges();
}
BENCHMARK(BM_PrepareFrame_Tree1000);

struct TreeNode
{
    double time;
    double speed;
    double duration;
    std::vector<int32_t> inputs;
};

void WalkTree(std::vector<TreeNode>& nodes, int32_t index, double dt, double parentSpeed)
{
    TreeNode& node = nodes[size_t(index)];
    const double speed = parentSpeed * node.speed;
    const double t = node.time + dt * speed;
    node.time = t >= node.duration ? std::fmod(t, node.duration) : t;
    for (int32_t input : node.inputs)
        WalkTree(nodes, input, dt, speed);
}

void BM_VectorTreeWalk_1000(benchmark::State& state)
{
    std::vector<TreeNode> nodes(kTreeSize);
    for (int32_t i = 0; i < kTreeSize; ++i)
    {
        nodes[size_t(i)] = TreeNode{0.0, 0.5 + 0.25 * (i % 4), 1.0 + 0.1 * (i % 7), {}};
        if (i > 0)
            nodes[size_t(i - 1) / 3].inputs.push_back(i);
    }
    for (auto _ : state)
    {
        WalkTree(nodes, 0, kFrame, 1.0);
        benchmark::DoNotOptimize(nodes[0].time);
    }
    state.SetItemsProcessed(state.iterations() * kTreeSize);
}
BENCHMARK(BM_VectorTreeWalk_1000);

void BM_ApplyPendingGraphChanges_1000(benchmark::State& state)
{
    DirectorManager& director = GetDirectorManager();
    PlayableGraph* graph = MakeTree(3);
    const HPlayableGraph handle = graph->GetOrCreateNode();
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kChanges; ++i)
            director.QueueGraphChange(kGraphChangeJobSafetyCheck, handle);
        director.ApplyPendingGraphChanges();
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
    PlayableGraph::Destroy(handle);
    director.ApplyPendingGraphChanges();
}
BENCHMARK(BM_ApplyPendingGraphChanges_1000);

struct QueuedChange
{
    void* node;
    uint32_t version;
    int32_t kind;
};

void BM_MutexVector_1000(benchmark::State& state)
{
    std::mutex mutex;
    Kestu::Bench::CVector<QueuedChange> queue;
    Kestu::Bench::CVector<QueuedChange> drained;
    int dummy = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kChanges; ++i)
        {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back(QueuedChange{&dummy, 2, kGraphChangeJobSafetyCheck});
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            drained.swap(queue);
        }
        while (!drained.empty())
        {
            benchmark::DoNotOptimize(drained.back());
            drained.pop_back();
        }
    }
    state.SetItemsProcessed(state.iterations() * kChanges);
}
BENCHMARK(BM_MutexVector_1000);

void UseWorkers(uint32_t workers)
{
    if (IsJobQueueCreated() && GetJobQueueWorkerCount() == workers)
        return;
    if (IsJobQueueCreated())
        DestroyJobQueue();
    CreateJobQueue("Job", "Worker", int32_t(workers));
}

void BM_EvaluateList_1000Graphs(benchmark::State& state)
{
    UseWorkers(uint32_t(state.range(0)));
    DirectorManager& director = GetDirectorManager();
    std::vector<PlayableGraph*> graphs;
    for (int32_t i = 0; i < kListGraphs; ++i)
    {
        graphs.push_back(MakeTree(13));
        graphs.back()->SetTimeUpdateMode(kTimeUpdateUnscaledGameTime);
        graphs.back()->Play();
    }
    director.ApplyPendingGraphChanges();
    for (auto _ : state)
    {
        director.SampleTime();
        director.EvaluateList(2);
    }
    state.SetItemsProcessed(state.iterations() * kListGraphs);
    for (PlayableGraph* graph : graphs)
        PlayableGraph::Destroy(graph->GetOrCreateNode());
    director.ApplyPendingGraphChanges();
}
BENCHMARK(BM_EvaluateList_1000Graphs)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    if (!SetUpBehaviourCallBenchmarks())
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_HandleValidation", "BM_RawPointerLoad");
        reporter.PrintRatio("BM_ConnectionRecordAcquireRelease", "BM_MallocFree");
        reporter.PrintRatio("BM_PrepareFrame_Tree1000", "BM_VectorTreeWalk_1000");
        reporter.PrintRatio("BM_ApplyPendingGraphChanges_1000", "BM_MutexVector_1000");
        reporter.PrintLabelledRatio("EvaluateList, 2 workers / 1 worker", "BM_EvaluateList_1000Graphs/2/real_time", "BM_EvaluateList_1000Graphs/1/real_time");
        reporter.PrintLabelledRatio("EvaluateList, 8 workers / 1 worker", "BM_EvaluateList_1000Graphs/8/real_time", "BM_EvaluateList_1000Graphs/1/real_time");
        PrintBehaviourCallBenchmarkRatios(reporter);
    });
    CleanUpBehaviourCallBenchmarks();
    if (IsJobQueueCreated())
    {
        StopJobSystemWorkers();
        ShutdownJobSystem();
    }
    return Kestu::Bench::FinishBenchmarks();
}
