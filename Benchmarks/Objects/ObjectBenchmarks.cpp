// The object registry against the plain forms it replaces, in one run:
// - PPtr dereference (the lock-free instance-ID map lookup) against std::unordered_map<int, Object*>;
// - ProduceObject + DestroySingleObject against new/delete on glibc malloc (placement new, so
//   the anchor does not run on the engine's heap), for 100000 live objects (the tables grow,
//   then shrink back while the objects are destroyed) and one at a time;
// - FindAllDerivedObjects over 100000 objects against a filtered walk of an unordered_map.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower), for the
// cases of every source of this executable.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr int kObjectCount = 100000;

class BenchObject : public EditorExtension
{
    REGISTER_CLASS(BenchObject, EditorExtension);

public:
    BenchObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

class OtherBenchObject : public EditorExtension
{
    REGISTER_CLASS(OtherBenchObject, EditorExtension);

public:
    OtherBenchObject(MemLabelId label, ObjectCreationMode mode) : EditorExtension(label, mode) {}
};

IMPLEMENT_REGISTER_CLASS(BenchObject, 900001)
IMPLEMENT_REGISTER_CLASS(OtherBenchObject, 900002)

// The same size and virtual destructor as the engine object, without the registry.
struct PlainObject
{
    virtual ~PlainObject() {}
    int32_t id = 0;
    uint32_t flags = 0;
    void* events = nullptr;
    char handle[16] = {};
};

// new/delete of the plain object straight on glibc.
PlainObject* NewPlainObject()
{
    return new (malloc(sizeof(PlainObject))) PlainObject();
}

void DeletePlainObject(PlainObject* object)
{
    object->~PlainObject();
    free(object);
}

// kObjectCount live objects, half of each class, with their IDs in random order. Without it
// the registry is empty, so the bulk runs start from empty tables.
struct Population
{
    std::vector<Object*> objects;
    std::vector<int32_t> shuffledIDs;
    Kestu::Bench::CUnorderedMap<int32_t, Object*> anchorMap;

    Population()
    {
        for (int i = 0; i < kObjectCount; ++i)
        {
            Object* object = (i & 1) ? static_cast<Object*>(ProduceObject<OtherBenchObject>()) : ProduceObject<BenchObject>();
            objects.push_back(object);
            shuffledIDs.push_back(object->GetInstanceID());
            anchorMap[object->GetInstanceID()] = object;
        }
        std::shuffle(shuffledIDs.begin(), shuffledIDs.end(), std::mt19937(42));
    }
    ~Population()
    {
        for (Object* object : objects)
            DestroySingleObject(object);
    }
};

void BM_Deref_PPtr(benchmark::State& state)
{
    Population population; // made for each run, outside the timed loop
    const std::vector<int32_t>& ids = population.shuffledIDs;
    size_t i = 0;
    for (auto _ : state)
    {
        Object* object = PPtr<Object>(ids[i]);
        benchmark::DoNotOptimize(object);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Deref_StdUnorderedMap(benchmark::State& state)
{
    Population population;
    const std::vector<int32_t>& ids = population.shuffledIDs;
    const Kestu::Bench::CUnorderedMap<int32_t, Object*>& map = population.anchorMap;
    size_t i = 0;
    for (auto _ : state)
    {
        auto it = map.find(ids[i]);
        Object* object = it != map.end() ? it->second : nullptr;
        benchmark::DoNotOptimize(object);
        i = i + 1 == ids.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// 100000 produced, then all destroyed: growth and shrink-on-erase of the tables included.
void BM_CreateDestroyBulk_Registry(benchmark::State& state)
{
    std::vector<Object*> objects(kObjectCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            objects[i] = ProduceObject<BenchObject>();
        for (int i = 0; i < kObjectCount; ++i)
            DestroySingleObject(objects[i]);
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void BM_CreateDestroyBulk_GlibcNewDelete(benchmark::State& state)
{
    std::vector<PlainObject*> objects(kObjectCount);
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            objects[i] = NewPlainObject();
        for (int i = 0; i < kObjectCount; ++i)
            DeletePlainObject(objects[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

void BM_CreateDestroyOne_Registry(benchmark::State& state)
{
    for (auto _ : state)
        DestroySingleObject(ProduceObject<BenchObject>());
    state.SetItemsProcessed(state.iterations());
}

void BM_CreateDestroyOne_GlibcNewDelete(benchmark::State& state)
{
    for (auto _ : state)
    {
        PlainObject* object = NewPlainObject();
        benchmark::DoNotOptimize(object);
        DeletePlainObject(object);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_FindDerived_Registry(benchmark::State& state)
{
    const bool sorted = state.range(0) != 0;
    Population population;
    dynamic_array<Object*> result;
    for (auto _ : state)
    {
        result.clear();
        Object::FindAllDerivedObjects(TypeOf<BenchObject>(), result, sorted);
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

// Every object of the map filtered by the same derivation test.
void BM_FindDerived_StdUnorderedMap(benchmark::State& state)
{
    const bool sorted = state.range(0) != 0;
    Population population;
    const Kestu::Bench::CUnorderedMap<int32_t, Object*>& map = population.anchorMap;
    const TypeRecord* type = TypeOf<BenchObject>();
    Kestu::Bench::CVector<Object*> result;
    for (auto _ : state)
    {
        result.clear();
        for (const auto& entry : map)
            if (entry.second->IsDerivedFrom(type))
                result.push_back(entry.second);
        if (sorted)
            std::sort(result.begin(), result.end(), [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
        benchmark::DoNotOptimize(result.data());
    }
    state.SetItemsProcessed(state.iterations() * kObjectCount);
}

BENCHMARK(BM_Deref_PPtr);
BENCHMARK(BM_Deref_StdUnorderedMap);
BENCHMARK(BM_CreateDestroyBulk_Registry)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateDestroyBulk_GlibcNewDelete)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateDestroyOne_Registry);
BENCHMARK(BM_CreateDestroyOne_GlibcNewDelete);
BENCHMARK(BM_FindDerived_Registry)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindDerived_StdUnorderedMap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

const TestModules kObjectBenchModules = {
    .modules = {"BaseClasses"},
    .classes = {DeclareClass<BenchObject>("BenchObject"), DeclareClass<OtherBenchObject>("OtherBenchObject")},
};
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kObjectBenchModules);

    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatios("BM_Deref_PPtr", "BM_Deref_StdUnorderedMap");
            reporter.PrintLabelledRatio("target <= 4: object create+destroy x100000 / glibc new+delete", "BM_CreateDestroyBulk_Registry", "BM_CreateDestroyBulk_GlibcNewDelete");
            reporter.PrintRatios("BM_CreateDestroyOne_Registry", "BM_CreateDestroyOne_GlibcNewDelete");
            reporter.PrintRatios("BM_FindDerived_Registry", "BM_FindDerived_StdUnorderedMap");
            reporter.PrintRatios("BM_CollisionCacheAdd_Kestu", "BM_CollisionCacheAdd_StdUnorderedMap");
            reporter.PrintRatios("BM_CollisionCacheTryGet_Kestu", "BM_CollisionCacheTryGet_StdUnorderedMap");
            reporter.PrintRatios("BM_WindForce16_Kestu", "BM_WindForce16_DirectLoop");
            reporter.PrintRatio("BM_Pool_Kestu", "BM_Pool_GlibcMalloc");
            reporter.PrintRatio("BM_Pool_Kestu", "BM_Pool_BoostPool");
            reporter.PrintRatios("BM_SendMessage_Kestu", "BM_SendMessage_DirectCall");
            reporter.PrintRatios("BM_SendMessageAny_Kestu", "BM_SendMessageAny_DirectLoop");
            reporter.PrintRatios("BM_Activation_Kestu", "BM_Activation_PlainTree");
            reporter.PrintRatio("BM_QueryComponentByType_Kestu", "BM_QueryComponentByType_VectorFind");
            reporter.PrintRatios("BM_ConstantStringAssign", "BM_StdStringAssign");
        });
    }

    return Kestu::Bench::FinishBenchmarks();
}
