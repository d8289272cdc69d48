// Component rules against their unchecked forms, in one run:
// - AddComponent of a TextMesh on a game object holding its Transform (the plan adds a
//   MeshRenderer first) against AddComponentNoChecks of MeshRenderer and TextMesh;
// - DestroyObjectHighLevel of a 10,000-game-object tree (one deletion batch) against
//   DestroySingleObject of every component and game object of the same tree, children first.
// The executable's main prints the ratios (engine time / anchor time, above 1: slower).
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentRequirement.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Objects of the build's code-less MeshRenderer (23) and TextMesh (102).
template<int32_t ClassID>
class RulesBenchComponent : public Kestu::Component
{
public:
    typedef Kestu::Component Super;
    RulesBenchComponent(MemLabelId label, ObjectCreationMode mode) : Kestu::Component(label, mode) {}
    const TypeRecord* GetType() const override { return FindTypeByClassID(ClassID); }
};

const TypeRecord* s_MeshRenderer = nullptr;
const TypeRecord* s_TextMesh = nullptr;

// The build's whole class list (code-less classes included) and every module's requirements.
const TestModules kRulesWorld = {.gameObjects = true, .activeScene = true, .registerModules = true};

void PrepareRulesWorld()
{
    RegisterAllClasses();
    SetUpTestModules(kRulesWorld);
    s_MeshRenderer = FindTypeByClassID(23);
    s_TextMesh = FindTypeByClassID(102);
    const_cast<TypeRecord*>(s_MeshRenderer)->factory = &ProduceClassInstance<RulesBenchComponent<23>>;
    const_cast<TypeRecord*>(s_TextMesh)->factory = &ProduceClassInstance<RulesBenchComponent<102>>;
    BuildComponentRuleTables();
}

const char* const kRulesBenchTransformOnly[] = {"Transform", nullptr};

GameObject* MakeRulesBenchObject()
{
    return CreateGameObjectWithComponents("Go", kRulesBenchTransformOnly);
}

void BM_AddComponentTextMesh(benchmark::State& state)
{
    for (auto _ : state)
    {
        GameObject* gameObject = MakeRulesBenchObject();
        benchmark::DoNotOptimize(AddComponent(*gameObject, s_TextMesh));
        DestroyObjectHighLevelInternal(gameObject);
    }
}
BENCHMARK(BM_AddComponentTextMesh);

void BM_AddComponentNoChecksTwoComponents(benchmark::State& state)
{
    for (auto _ : state)
    {
        GameObject* gameObject = MakeRulesBenchObject();
        AddComponentNoChecks(*gameObject, s_MeshRenderer);
        benchmark::DoNotOptimize(AddComponentNoChecks(*gameObject, s_TextMesh));
        DestroyObjectHighLevelInternal(gameObject);
    }
}
BENCHMARK(BM_AddComponentNoChecksTwoComponents);

constexpr int kRulesBenchTreeSize = 10000;

// A tree of 10,000 game objects, ten children per node, each with its Transform.
GameObject* BuildRulesBenchTree(std::vector<GameObject*>& order)
{
    order.clear();
    order.reserve(kRulesBenchTreeSize);
    for (int i = 0; i < kRulesBenchTreeSize; ++i)
    {
        GameObject* gameObject = MakeRulesBenchObject();
        if (i != 0)
            gameObject->QueryTransform()->SetParent(order[(i - 1) / 10]->QueryTransform());
        order.push_back(gameObject);
    }
    return order.front();
}

void BM_DestroyTree10k(benchmark::State& state)
{
    std::vector<GameObject*> order;
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        GameObject* root = BuildRulesBenchTree(order);
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        DestroyObjectHighLevel(root);
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "destroy 10k-object tree", "policy", nanoseconds, 1);
}
BENCHMARK(BM_DestroyTree10k)->Unit(benchmark::kMillisecond);

void BM_DestroySingleObjects10k(benchmark::State& state)
{
    std::vector<GameObject*> order;
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        BuildRulesBenchTree(order);
        // Children detached first so that each free is a plain one, as in the batch.
        const double start = Kestu::Bench::ThreadCpuNanoseconds();
        for (auto it = order.rbegin(); it != order.rend(); ++it)
        {
            GameObject* gameObject = *it;
            GameObject::Container& components = gameObject->GetComponentContainerInternal();
            for (const ComponentPair& entry : components)
                DestroySingleObject(entry.component);
            components.clear();
            DestroySingleObject(gameObject);
        }
        nanoseconds += Kestu::Bench::ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "destroy 10k-object tree", "DestroySingleObject loop", nanoseconds, 1);
}
BENCHMARK(BM_DestroySingleObjects10k)->Unit(benchmark::kMillisecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    PrepareRulesWorld();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("AddComponent TextMesh (plans MeshRenderer) vs two unchecked adds", "BM_AddComponentTextMesh", "BM_AddComponentNoChecksTwoComponents");
        reporter.PrintMeasuredRatios("policy");
    });
    return Kestu::Bench::FinishBenchmarks();
}
