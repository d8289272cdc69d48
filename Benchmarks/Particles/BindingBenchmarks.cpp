// The animatable-property list of the 21 module tables against plain code in the same run:
// - the lookup by key (bisection over the 339 sorted entries) against std::unordered_map<int32_t,
//   int> and against std::lower_bound on a sorted std::vector of the same keys;
// - building the list (339 CRC-32s, then the sort) against zlib's crc32 over as many names of the
//   same lengths and std::sort.
#include "Benchmarks/Particles/ParticleBenchmarkFixture.h"
#include <zlib.h>
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
// The 21 tables' entries, sorted, and their keys in a shuffled order.
struct Bindings
{
    ClampVelocityModulePropertyBindings clampVelocity;
    CollisionModulePropertyBindings collision;
    ColorBySpeedModulePropertyBindings colorBySpeed;
    ColorModulePropertyBindings color;
    CustomDataModulePropertyBindings customData;
    ExternalForcesModulePropertyBindings externalForces;
    EmissionModulePropertyBindings emission;
    ForceModulePropertyBindings force;
    InheritVelocityModulePropertyBindings inheritVelocity;
    InitialModulePropertyBindings initial;
    LightsModulePropertyBindings lights;
    NoiseModulePropertyBindings noise;
    RotationBySpeedModulePropertyBindings rotationBySpeed;
    RotationModulePropertyBindings rotation;
    ShapeModulePropertyBindings shape;
    SizeBySpeedModulePropertyBindings sizeBySpeed;
    SizeModulePropertyBindings size;
    TrailModulePropertyBindings trail;
    TriggerModulePropertyBindings trigger;
    UVModulePropertyBindings uv;
    VelocityModulePropertyBindings velocity;
    ParticlePropertyBindingList list{MemLabelIdentifier::Particles};
    std::vector<int32_t> keys;

    Bindings()
    {
        IParticleSystemModulePropertyBindings* tables[] = {&clampVelocity, &collision, &colorBySpeed, &color, &customData, &externalForces,
            &emission, &force, &inheritVelocity, &initial, &lights, &noise, &rotationBySpeed, &rotation, &shape, &sizeBySpeed, &size, &trail,
            &trigger, &uv, &velocity};
        for (IParticleSystemModulePropertyBindings* table : tables)
            table->RegisterProperties(list);
        SortParticlePropertyBindings(list);
        for (const ParticlePropertyBindingEntry& entry : list)
            keys.push_back(entry.key);
        std::mt19937 rng(5);
        std::shuffle(keys.begin(), keys.end(), rng);
    }
};

Bindings& GetBindings()
{
    static Bindings bindings;
    return bindings;
}

void BM_Kestu_BindingLookup(benchmark::State& state)
{
    const Bindings& bindings = GetBindings();
    const int32_t* keys = bindings.keys.data();
    const size_t count = bindings.keys.size();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += FindParticlePropertyBinding(bindings.list, keys[i])->index;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

void BM_Anchor_UnorderedMapLookup(benchmark::State& state)
{
    const Bindings& bindings = GetBindings();
    std::unordered_map<int32_t, int> map;
    for (const ParticlePropertyBindingEntry& entry : bindings.list)
        map.emplace(entry.key, entry.index);
    const int32_t* keys = bindings.keys.data();
    const size_t count = bindings.keys.size();
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += map.find(keys[i])->second;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// The anchor's lookup: std::lower_bound over the same keys, sorted, in a plain vector.
void BM_Anchor_LowerBoundLookup(benchmark::State& state)
{
    const Bindings& bindings = GetBindings();
    std::vector<int32_t> sorted(bindings.keys.begin(), bindings.keys.end());
    std::sort(sorted.begin(), sorted.end());
    const int32_t* keys = bindings.keys.data();
    const size_t count = bindings.keys.size();
    const int32_t* first = sorted.data();
    const int32_t* last = first + sorted.size();
    for (auto _ : state)
    {
        size_t sum = 0;
        for (size_t i = 0; i < count; ++i)
            sum += size_t(std::lower_bound(first, last, keys[i]) - first);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

// The list as the animation binding builds it: every table's rows with their CRC-32, then sorted.
void BM_Kestu_BuildBindingList(benchmark::State& state)
{
    Bindings& bindings = GetBindings();
    IParticleSystemModulePropertyBindings* tables[] = {&bindings.clampVelocity, &bindings.collision, &bindings.colorBySpeed, &bindings.color,
        &bindings.customData, &bindings.externalForces, &bindings.emission, &bindings.force, &bindings.inheritVelocity, &bindings.initial,
        &bindings.lights, &bindings.noise, &bindings.rotationBySpeed, &bindings.rotation, &bindings.shape, &bindings.sizeBySpeed, &bindings.size,
        &bindings.trail, &bindings.trigger, &bindings.uv, &bindings.velocity};
    ParticlePropertyBindingList list(MemLabelIdentifier::Particles);
    for (auto _ : state)
    {
        list.clear();
        list.reserve(339);
        for (IParticleSystemModulePropertyBindings* table : tables)
            table->RegisterProperties(list);
        SortParticlePropertyBindings(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(list.size()));
}

// The anchor: zlib's crc32 over 339 names as long as the tables' (17 to 58 bytes, 34 on average),
// then std::sort of the (key, index) pairs.
void BM_Anchor_ZlibCrcAndSort(benchmark::State& state)
{
    std::vector<std::string> names;
    for (size_t i = 0; i < 339; ++i)
    {
        std::string name = "Module" + std::to_string(i) + ".";
        name.resize(17 + (i * 13) % 35, 'x');
        names.push_back(name);
    }
    struct Entry
    {
        int32_t key;
        int32_t index;
    };
    std::vector<const char*> texts;
    std::vector<uInt> lengths;
    for (const std::string& name : names)
    {
        texts.push_back(name.c_str());
        lengths.push_back(uInt(name.size()));
    }
    std::vector<Entry> list(names.size());
    Entry* entries = list.data();
    const size_t count = names.size();
    for (auto _ : state)
    {
        for (size_t i = 0; i < count; ++i)
            entries[i] = Entry{int32_t(crc32(0, reinterpret_cast<const Bytef*>(texts[i]), lengths[i])), int32_t(i)};
        std::sort(entries, entries + count, [](const Entry& a, const Entry& b) { return a.key < b.key; });
        benchmark::DoNotOptimize(entries);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(names.size()));
}

BENCHMARK(BM_Kestu_BindingLookup);
BENCHMARK(BM_Anchor_UnorderedMapLookup);
BENCHMARK(BM_Anchor_LowerBoundLookup);
BENCHMARK(BM_Kestu_BuildBindingList);
BENCHMARK(BM_Anchor_ZlibCrcAndSort);
} // namespace

void PrepareBindings()
{
    GetBindings();
}

void PrintBindingRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("property binding bisection vs std::unordered_map", "BM_Kestu_BindingLookup", "BM_Anchor_UnorderedMapLookup");
    reporter.PrintLabelledRatio("property binding bisection vs std::lower_bound on a sorted std::vector", "BM_Kestu_BindingLookup", "BM_Anchor_LowerBoundLookup");
    reporter.PrintLabelledRatio("building the binding list (339 CRC-32s and the sort) vs zlib crc32 + std::sort", "BM_Kestu_BuildBindingList",
        "BM_Anchor_ZlibCrcAndSort");
}
