// Re-parenting and path lookup. SetParent moves a 100-transform subtree back and forth between two
// hierarchies (each move copies the slots into the other storage); the anchor moves a naive
// 100-node subtree the same way, copying every node's values into the new parent's array.
// FindDescendantByPath looks up a transform five levels deep among siblings; the anchor walks
// std::string names the same way. After the run one line per case prints the engine's time as a
// ratio of the anchor's (below 1 the engine is faster); the targets are 20 us per move and 1 us per
// lookup.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"

namespace
{
constexpr int kSubtreeSize = 100;
constexpr int kPathDepth = 5;
constexpr int kSiblings = 8;

const TestModules kReparentModules = {.modules = {"Transform"}, .gameObjects = true, .activeScene = true};

Transform& MakeNamed(const char* name, Transform* parent)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    gameObject->SetName(name);
    AddComponent(*gameObject, TypeOf<Transform>());
    Transform& t = *gameObject->QueryTransform();
    if (parent != nullptr)
        t.SetParent(parent);
    return t;
}

void DestroyTree(Transform& root)
{
    DestroyObjectHighLevel(&root.GetGameObject());
}

void BM_SetParent_Subtree100AcrossStorages(benchmark::State& state)
{
    Transform& a = MakeNamed("A", nullptr);
    Transform& b = MakeNamed("B", nullptr);
    Transform& moved = MakeNamed("Moved", &a);
    std::vector<Transform*> nodes{&moved};
    for (int i = 1; i < kSubtreeSize; ++i)
        nodes.push_back(&MakeNamed("N", nodes[size_t(i - 1) / 3]));
    bool toB = true;
    for (auto _ : state)
    {
        moved.SetParent(toB ? &b : &a, Transform::kWorldPositionStays);
        toB = !toB;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    DestroyTree(a);
    DestroyTree(b);
}

struct NaiveValues
{
    Vector3f position, scale;
    float rotation[4];
    int parent;
};

// The anchor's move: the subtree's values copied out of one parent's array into the other's.
void BM_Naive_SetParent_Subtree100AcrossStorages(benchmark::State& state)
{
    Kestu::Bench::CVector<NaiveValues> storages[2];
    storages[0].resize(kSubtreeSize + 1);
    storages[1].resize(1);
    for (int i = 1; i <= kSubtreeSize; ++i)
        storages[0][size_t(i)].parent = i == 1 ? 0 : 1 + (i - 2) / 3;
    int from = 0;
    for (auto _ : state)
    {
        Kestu::Bench::CVector<NaiveValues>& source = storages[from];
        Kestu::Bench::CVector<NaiveValues>& target = storages[1 - from];
        const size_t base = target.size();
        target.insert(target.end(), source.begin() + 1, source.end());
        for (size_t i = base; i < target.size(); ++i)
            target[i].parent = target[i].parent == 0 ? 0 : int(target[i].parent - 1 + base);
        source.resize(1);
        benchmark::DoNotOptimize(target.data());
        from = 1 - from;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_FindDescendantByPath_Depth5(benchmark::State& state)
{
    Transform& root = MakeNamed("Root", nullptr);
    Transform* level = &root;
    char name[16];
    for (int depth = 0; depth < kPathDepth; ++depth)
    {
        Transform* next = nullptr;
        for (int s = 0; s < kSiblings; ++s)
        {
            std::snprintf(name, sizeof(name), "Child%d", s);
            Transform& t = MakeNamed(name, level);
            if (s == kSiblings - 1)
                next = &t;
        }
        level = next;
    }
    const char* path = "Child7/Child7/Child7/Child7/Child7";
    for (auto _ : state)
        benchmark::DoNotOptimize(root.FindDescendantByPath(path, false));
    if (root.FindDescendantByPath(path, false) != level)
        state.SkipWithError("lookup found the wrong transform");
    state.SetItemsProcessed(int64_t(state.iterations()));
    DestroyTree(root);
}

struct NaiveNamedNode
{
    std::string name;
    std::vector<NaiveNamedNode*> children;
};

const NaiveNamedNode* NaiveFind(const NaiveNamedNode& node, const std::string& path, size_t at)
{
    const size_t slash = path.find('/', at);
    const std::string component = path.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
    for (const NaiveNamedNode* child : node.children)
        if (child->name == component)
        {
            if (slash == std::string::npos)
                return child;
            if (const NaiveNamedNode* found = NaiveFind(*child, path, slash + 1))
                return found;
        }
    return nullptr;
}

void BM_Naive_FindDescendantByPath_Depth5(benchmark::State& state)
{
    std::vector<NaiveNamedNode> nodes(size_t(kPathDepth * kSiblings + 1));
    NaiveNamedNode* level = &nodes[0];
    size_t used = 1;
    for (int depth = 0; depth < kPathDepth; ++depth)
    {
        NaiveNamedNode* next = nullptr;
        for (int s = 0; s < kSiblings; ++s)
        {
            NaiveNamedNode& node = nodes[used++];
            node.name = "Child" + std::to_string(s);
            level->children.push_back(&node);
            next = &node;
        }
        level = next;
    }
    const std::string path = "Child7/Child7/Child7/Child7/Child7";
    for (auto _ : state)
        benchmark::DoNotOptimize(NaiveFind(nodes[0], path, 0));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
}

BENCHMARK(BM_SetParent_Subtree100AcrossStorages);
BENCHMARK(BM_Naive_SetParent_Subtree100AcrossStorages);
BENCHMARK(BM_FindDescendantByPath_Depth5);
BENCHMARK(BM_Naive_FindDescendantByPath_Depth5);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeJobSystem();
    SetUpTestModules(kReparentModules);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_SetParent_Subtree100AcrossStorages", "BM_Naive_SetParent_Subtree100AcrossStorages");
        reporter.PrintRatio("BM_FindDescendantByPath_Depth5", "BM_Naive_FindDescendantByPath_Depth5");
    });
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
