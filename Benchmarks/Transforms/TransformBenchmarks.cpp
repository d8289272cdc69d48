// Transforms: the local-position setter with and without a change, world-position queries at
// depth 8 and over a 10,000-transform hierarchy, rebuilding a 10,000-transform storage, and
// gathering 100,000 changed transforms from 1,000 hierarchies. The anchor of each is a naive
// transform node (parent pointer, children list, scalar local values, a dirty flag) worked on the
// plain way: parent-chain walks, a recursive copy, a single-threaded scan (thread processor time
// for the single-threaded cases). After the run one line per case prints the engine's time as a
// ratio of the anchor's (below 1 the engine is faster), and the number of heap allocations
// counted inside the SetLocal* calls.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/RatioReporter.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_AllocationsCounted;
using Kestu::Bench::g_CountAllocations;
using Kestu::Bench::ThreadCpuNanoseconds;

namespace
{
const char* const kEngine = "kestu";

void Record(benchmark::State& state, const std::string& caseName, const char* impl, double nanoseconds, int64_t itemsPerIteration)
{
    Kestu::Bench::RecordMeasuredTime(state, caseName, impl, nanoseconds, itemsPerIteration);
}

// ---- set-up ----

const TestModules kTransformBenchModules = {.modules = {"Transform"}};

// The transforms' handlers and change system only: the rect transforms' change systems would
// join the dispatch whose marks and gathers are measured here.
void InitializeTransformClasses()
{
    SetUpTestModules(kTransformBenchModules);
    MessageHandler& handler = GetMessageHandler();
    handler.Initialize(TypeOf<Object>());
    Transform::InitializeClass();
    handler.ResolveCallbacks();
}

Transform* NewTransform()
{
    Transform* t = ProduceObject<Transform>();
    t->Reset();
    t->PostLoad(kPostLoadModeCreated);
    return t;
}

// Transforms made for one benchmark and destroyed with it.
struct Forest
{
    std::vector<Transform*> all;

    ~Forest()
    {
        // Children before parents, so that each leaves its storage on its own.
        for (size_t i = all.size(); i-- > 0;)
            DestroySingleObject(all[i]);
    }

    Transform* Add(Transform* parent)
    {
        Transform* t = NewTransform();
        if (parent != nullptr)
            t->SetParent(parent);
        all.push_back(t);
        return t;
    }
};

// The naive anchor: nodes with parent pointers and scalar local values.
struct NaiveNode
{
    NaiveNode* parent = nullptr;
    std::vector<NaiveNode*> children;
    Vector3f t = Vector3f::Zero;
    Quaternionf q = Quaternionf(0, 0, 0, 1);
    Vector3f s = Vector3f::One;
    bool dirty = false;
};

Vector3f NaiveWorldPosition(const NaiveNode& node)
{
    Vector3f p = node.t;
    for (const NaiveNode* a = node.parent; a != nullptr; a = a->parent)
        p = a->t + RotateVectorByQuat(a->q, Scale(a->s, p));
    return p;
}

struct NaiveForest
{
    std::vector<NaiveNode> nodes;
    explicit NaiveForest(size_t count) : nodes(count) {}
    void Link(size_t child, size_t parent)
    {
        nodes[child].parent = &nodes[parent];
        nodes[parent].children.push_back(&nodes[child]);
    }
};

// Parent slot of node i of a random tree of `count` nodes (node 0 the root, parents first).
std::vector<int> RandomTreeParents(size_t count, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<int> parents(count, -1);
    for (size_t i = 1; i < count; ++i)
        parents[i] = std::uniform_int_distribution<int>(0, int(i) - 1)(rng);
    return parents;
}

Quaternionf SomeRotation(int i)
{
    return Normalize(Quaternionf(0.1f * float(i % 7), 0.2f, -0.05f * float(i % 5), 1.0f));
}

// ---- the setter ----

void BM_SetLocalPosition_Unchanged(benchmark::State& state)
{
    Forest forest;
    Transform& t = *forest.Add(nullptr);
    const Vector3f value(1, 2, 3);
    t.SetLocalPosition(value);
    g_Allocations = 0;
    g_CountAllocations = true;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        t.SetLocalPosition(value);
        benchmark::ClobberMemory();
    }
    const double elapsed = ThreadCpuNanoseconds() - start;
    g_CountAllocations = false;
    state.counters["heap_allocs"] = static_cast<double>(g_Allocations.load());
    Record(state, "SetLocalPosition unchanged", kEngine, elapsed, 1);
}

void BM_Naive_SetLocalPosition_Unchanged(benchmark::State& state)
{
    NaiveNode node;
    Kestu::Bench::CVector<NaiveNode*> queue;
    const Vector3f value(1, 2, 3);
    node.t = value;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&node);
        if (node.t != value)
        {
            node.t = value;
            if (!node.dirty)
            {
                node.dirty = true;
                queue.push_back(&node);
            }
        }
        benchmark::ClobberMemory();
    }
    Record(state, "SetLocalPosition unchanged", "naive node", ThreadCpuNanoseconds() - start, 1);
}

void BM_SetLocalPosition_Changed(benchmark::State& state)
{
    Forest forest;
    Transform& t = *forest.Add(nullptr);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("bench", 1u << TransformChangeDispatch::kInterestedInGlobalTranslation);
    const TransformAccess access = t.GetTransformAccess();
    dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
    const Vector3f values[2] = { Vector3f(1, 2, 3), Vector3f(3, 2, 1) };
    int which = 0;
    g_Allocations = 0;
    g_CountAllocations = true;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        t.SetLocalPosition(values[which]);
        which ^= 1;
        benchmark::ClobberMemory();
    }
    const double elapsed = ThreadCpuNanoseconds() - start;
    // The other local setters, for the allocation count.
    for (int i = 0; i < 1000; ++i)
    {
        t.SetLocalRotation(SomeRotation(i));
        t.SetLocalScale(Vector3f(1.0f + float(i % 3), 1, 1));
        t.SetLocalPositionWithExtraSystems(values[i & 1], 0);
    }
    g_CountAllocations = false;
    state.counters["heap_allocs"] = static_cast<double>(g_Allocations.load());
    Record(state, "SetLocalPosition changed", kEngine, elapsed, 1);
    dispatch.HasChanges(uint64_t(1) << system);
    dispatch.UnregisterSystem(system);
}

void BM_Naive_SetLocalPosition_Changed(benchmark::State& state)
{
    NaiveNode node;
    Kestu::Bench::CVector<NaiveNode*> queue;
    queue.reserve(16);
    const Vector3f values[2] = { Vector3f(1, 2, 3), Vector3f(3, 2, 1) };
    int which = 0;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&node);
        const Vector3f& value = values[which];
        which ^= 1;
        if (node.t != value)
        {
            node.t = value;
            if (!node.dirty)
            {
                node.dirty = true;
                queue.push_back(&node);
            }
        }
        benchmark::ClobberMemory();
    }
    Record(state, "SetLocalPosition changed", "naive node", ThreadCpuNanoseconds() - start, 1);
}

// ---- world position ----

void BM_GetPosition(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    Forest forest;
    Transform* t = nullptr;
    for (int i = 0; i < depth; ++i)
    {
        t = forest.Add(t);
        t->SetLocalPosition(Vector3f(1, float(i), 2));
        t->SetLocalRotation(SomeRotation(i));
        t->SetLocalScale(Vector3f(1.1f, 0.9f, 1.0f));
    }
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(t->GetPosition());
    Record(state, "GetPosition depth " + std::to_string(depth), kEngine, ThreadCpuNanoseconds() - start, 1);
}

void BM_Naive_GetPosition(benchmark::State& state)
{
    const int depth = static_cast<int>(state.range(0));
    NaiveForest forest(static_cast<size_t>(depth));
    for (int i = 0; i < depth; ++i)
    {
        if (i > 0)
            forest.Link(size_t(i), size_t(i - 1));
        forest.nodes[i].t = Vector3f(1, float(i), 2);
        forest.nodes[i].q = SomeRotation(i);
        forest.nodes[i].s = Vector3f(1.1f, 0.9f, 1.0f);
    }
    const NaiveNode& leaf = forest.nodes.back();
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(&leaf);
        benchmark::DoNotOptimize(NaiveWorldPosition(leaf));
    }
    Record(state, "GetPosition depth " + std::to_string(depth), "naive parent-chain walk", ThreadCpuNanoseconds() - start, 1);
}

constexpr size_t kTreeSize = 10000;

void BuildEngineTree(Forest& forest, size_t count, uint32_t seed)
{
    const std::vector<int> parents = RandomTreeParents(count, seed);
    const size_t first = forest.all.size();
    for (size_t i = 0; i < count; ++i)
    {
        Transform* t = forest.Add(parents[i] >= 0 ? forest.all[first + size_t(parents[i])] : nullptr);
        t->SetLocalPosition(Vector3f(0.01f * float(i % 100), 1, 0));
        t->SetLocalRotation(SomeRotation(int(i)));
    }
}

void BuildNaiveTree(NaiveForest& forest, size_t first, size_t count, uint32_t seed)
{
    const std::vector<int> parents = RandomTreeParents(count, seed);
    for (size_t i = 0; i < count; ++i)
    {
        if (parents[i] >= 0)
            forest.Link(first + i, first + size_t(parents[i]));
        forest.nodes[first + i].t = Vector3f(0.01f * float(i % 100), 1, 0);
        forest.nodes[first + i].q = SomeRotation(int(i));
    }
}

void BM_GetPositionOfEveryTransform(benchmark::State& state)
{
    Forest forest;
    BuildEngineTree(forest, kTreeSize, 7);
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        for (Transform* t : forest.all)
            benchmark::DoNotOptimize(t->GetPosition());
    Record(state, "GetPosition of 10k transforms", kEngine, ThreadCpuNanoseconds() - start, int64_t(kTreeSize));
}

void BM_Naive_GetPositionOfEveryTransform(benchmark::State& state)
{
    NaiveForest forest(kTreeSize);
    BuildNaiveTree(forest, 0, kTreeSize, 7);
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        for (const NaiveNode& node : forest.nodes)
            benchmark::DoNotOptimize(NaiveWorldPosition(node));
    Record(state, "GetPosition of 10k transforms", "naive parent-chain walk", ThreadCpuNanoseconds() - start, int64_t(kTreeSize));
}

// ---- rebuilding a storage ----

void BM_RebuildHierarchy(benchmark::State& state)
{
    Forest forest;
    BuildEngineTree(forest, kTreeSize, 11);
    Transform& root = *forest.all.front();
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        root.RebuildHierarchy();
    Record(state, "RebuildHierarchy 10k", kEngine, ThreadCpuNanoseconds() - start, 1);
}

struct NaiveCopy
{
    Vector3f t;
    Quaternionf q;
    Vector3f s;
    int parent;
};

void NaiveCopyTree(const NaiveNode& node, int parent, std::vector<NaiveCopy>& out)
{
    const int self = static_cast<int>(out.size());
    out.push_back(NaiveCopy{ node.t, node.q, node.s, parent });
    for (const NaiveNode* child : node.children)
        NaiveCopyTree(*child, self, out);
}

void BM_Naive_CopyTree(benchmark::State& state)
{
    NaiveForest forest(kTreeSize);
    BuildNaiveTree(forest, 0, kTreeSize, 11);
    std::vector<NaiveCopy> copy;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        copy.clear();
        copy.reserve(kTreeSize);
        NaiveCopyTree(forest.nodes[0], -1, copy);
        benchmark::DoNotOptimize(copy.data());
    }
    Record(state, "RebuildHierarchy 10k", "naive recursive copy", ThreadCpuNanoseconds() - start, 1);
}

// ---- gathering changed transforms ----

constexpr size_t kGatherHierarchies = 1000;
constexpr size_t kGatherPerHierarchy = 100;

void BM_GetAndClearChangedTransforms(benchmark::State& state)
{
    Forest forest;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    int32_t system = dispatch.RegisterSystem("bench gather", 1u << TransformChangeDispatch::kInterestedInGlobalTranslation);
    std::vector<Transform*> roots;
    for (size_t h = 0; h < kGatherHierarchies; ++h)
    {
        roots.push_back(forest.Add(nullptr));
        for (size_t i = 1; i < kGatherPerHierarchy; ++i)
            forest.Add(i < 10 ? roots.back() : forest.all[forest.all.size() - 9]);
    }
    for (Transform* t : forest.all)
    {
        const TransformAccess access = t->GetTransformAccess();
        dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
    }
    dynamic_array<TransformAccess> out(MemLabelIdentifier::DynamicArray);
    double gathering = 0.0;
    int flip = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        flip ^= 1;
        for (Transform* root : roots)
            root->SetLocalPosition(Vector3f(float(flip), 0, 0));
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const uint32_t count = dispatch.GetAndClearChangedTransforms(system, out);
        gathering += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        if (count != kGatherHierarchies * kGatherPerHierarchy)
            state.SkipWithError("the gather missed transforms");
    }
    state.counters["workers"] = GetJobQueueWorkerCount();
    Record(state, "gather 100k changed in 1000", kEngine, gathering, 1);
    dispatch.UnregisterSystem(system);
}

void BM_Naive_GatherDirtyNodes(benchmark::State& state)
{
    NaiveForest forest(kGatherHierarchies * kGatherPerHierarchy);
    std::vector<NaiveNode*> roots;
    for (size_t h = 0; h < kGatherHierarchies; ++h)
    {
        const size_t first = h * kGatherPerHierarchy;
        roots.push_back(&forest.nodes[first]);
        for (size_t i = 1; i < kGatherPerHierarchy; ++i)
            forest.Link(first + i, i < 10 ? first : first + i - 9);
    }
    Kestu::Bench::CVector<NaiveNode*> out;
    double gathering = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (NaiveNode& node : forest.nodes)
            node.dirty = true;
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        out.clear();
        // Depth-first over each hierarchy, collecting and clearing the dirty nodes.
        Kestu::Bench::CVector<NaiveNode*> pending;
        for (NaiveNode* root : roots)
        {
            pending.push_back(root);
            while (!pending.empty())
            {
                NaiveNode* node = pending.back();
                pending.pop_back();
                if (node->dirty)
                {
                    node->dirty = false;
                    out.push_back(node);
                }
                for (NaiveNode* child : node->children)
                    pending.push_back(child);
            }
        }
        benchmark::DoNotOptimize(out.data());
        gathering += std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    }
    Record(state, "gather 100k changed in 1000", "naive single-thread scan", gathering, 1);
}
} // namespace

BENCHMARK(BM_SetLocalPosition_Unchanged);
BENCHMARK(BM_Naive_SetLocalPosition_Unchanged);
BENCHMARK(BM_SetLocalPosition_Changed);
BENCHMARK(BM_Naive_SetLocalPosition_Changed);
BENCHMARK(BM_GetPosition)->Arg(8);
BENCHMARK(BM_Naive_GetPosition)->Arg(8);
BENCHMARK(BM_GetPositionOfEveryTransform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Naive_GetPositionOfEveryTransform)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildHierarchy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Naive_CopyTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetAndClearChangedTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Naive_GatherDirtyNodes)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeJobSystem();
    InitializeTransformClasses();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kEngine);
        if (g_AllocationsCounted)
            printf("heap allocations counted inside the SetLocal* calls are reported as heap_allocs above\n");
    });
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
