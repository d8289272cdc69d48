// Curve bindings against named anchors in the same run. Property lookup: 64 fields of a class
// table found by binary search against a std::unordered_map. Set bindings: 50 clips of 40 float
// curves each (60 distinct values) merged by CreateAnimationSetBindings against a merge through a
// std::unordered_map of the binding keys. Clip values: 64 floats and 16 transforms through
// ValuesFromClip against copying the same number of floats. Target writes: 64 float targets
// through CurveTarget::WriteFloat against direct stores. One line per case prints the engine's
// time as a ratio of its anchor's.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/ClipValueMapping.h"
#include "Runtime/Animation/Sorvel/Memory.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr int kFields = 64;

std::string FieldName(int i)
{
    return "m_Field" + std::to_string(i);
}

struct PropertyFixture
{
    PropertyFixture()
    {
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        for (int i = 0; i < kFields; ++i)
        {
            TypeTreeIterator node = tree.AddChildNode(tree.Root());
            tree.SetType(node, "float");
            tree.SetName(node, FieldName(i).c_str());
            tree.GetNode(node.GetIndex()).m_Index = int32_t(node.GetIndex());
            tree.SetByteOffset(node, 4 * i);
            hashes.push_back(CRC32OfText(FieldName(i).c_str()));
        }
        table = CreateClassPropertyTable(tree, nullptr, nullptr, nullptr);
        for (uint32_t i = 0; i < table->count; ++i)
            map.emplace(table->entries[i].attributeHash, table->entries[i]);
    }
    ~PropertyFixture() { DestroyClassPropertyTable(table); }
    ClassPropertyTable* table;
    std::unordered_map<uint32_t, AnimatableProperty> map;
    std::vector<uint32_t> hashes;
};

void BM_Property_BinarySearch(benchmark::State& state)
{
    PropertyFixture fixture;
    for (auto _ : state)
        for (uint32_t hash : fixture.hashes)
            benchmark::DoNotOptimize(FindAnimatableProperty(*fixture.table, hash));
}

void BM_Property_UnorderedMap(benchmark::State& state)
{
    PropertyFixture fixture;
    for (auto _ : state)
        for (uint32_t hash : fixture.hashes)
            benchmark::DoNotOptimize(fixture.map.find(hash));
}

constexpr int kClips = 50;
constexpr int kCurvesPerClip = 40;

struct ClipSet
{
    ClipSet()
    {
        for (int c = 0; c < kClips; ++c)
        {
            AnimationClip* clip = ProduceObject<AnimationClip>();
            for (int k = 0; k < kCurvesPerClip; ++k)
            {
                AnimationCurve curve;
                curve.AddKey(Keyframe(0.0f, float(k)));
                curve.AddKey(Keyframe(1.0f, float(c)));
                clip->AddFloatCurve(curve, "", TypeOf<GameObject>(), FieldName((c + k) % 60).c_str());
            }
            clip->BuildMuscleClip();
            clips.push_back(clip);
        }
    }
    ~ClipSet()
    {
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }
    dynamic_array<AnimationClip*> clips{MemLabelIdentifier::TempAlloc};
};

void BM_SetBindings_Create(benchmark::State& state)
{
    ClipSet set;
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    for (auto _ : state)
    {
        AnimationSetBindings* bindings = CreateAnimationSetBindings(set.clips, allocator);
        benchmark::DoNotOptimize(bindings);
        DestroyAnimationSetBindings(bindings, allocator);
    }
}

struct KeyHash
{
    size_t operator()(const GenericBinding& b) const { return HashGenericBinding(b); }
};
struct KeyEqual
{
    bool operator()(const GenericBinding& a, const GenericBinding& b) const { return GenericBindingEquals(a, b); }
};

void BM_SetBindings_UnorderedMapMerge(benchmark::State& state)
{
    ClipSet set;
    for (auto _ : state)
    {
        // Merge into indices, then a per-clip table of curve indices.
        Kestu::Bench::CUnorderedMap<GenericBinding, int32_t, KeyHash, KeyEqual> merged;
        for (AnimationClip* clip : set.clips)
            for (const GenericBinding& binding : clip->GetGenericBindings())
                merged.emplace(binding, int32_t(merged.size()));
        Kestu::Bench::CVector<Kestu::Bench::CVector<int16_t>> tables(set.clips.size(), Kestu::Bench::CVector<int16_t>(merged.size(), -1));
        for (size_t c = 0; c < set.clips.size(); ++c)
        {
            int16_t curve = 0;
            for (const GenericBinding& binding : set.clips[c]->GetGenericBindings())
                tables[c][size_t(merged.find(binding)->second)] = curve++;
        }
        benchmark::DoNotOptimize(tables.data());
    }
}

constexpr uint32_t kFloatValues = 64;
constexpr uint32_t kTransforms = 16;

struct ValueFixture
{
    ValueFixture()
    {
        const uint32_t count = kFloatValues + 3 * kTransforms;
        constant = sorvel::CreateValueArrayConstant(sorvel::kUnsetValueType, count, heap);
        uint32_t at = 0;
        for (uint32_t i = 0; i < kFloatValues; ++i)
            constant->m_ValueArray[at++] = sorvel::ValueConstant{i, sorvel::kFloatValueType, i};
        for (uint32_t type : {sorvel::kPositionValueType, sorvel::kQuaternionValueType, sorvel::kScaleValueType})
            for (uint32_t i = 0; i < kTransforms; ++i)
                constant->m_ValueArray[at++] = sorvel::ValueConstant{i, type, i};
        defaults = sorvel::CreateValueArray(*constant, heap);
        output = sorvel::CreateValueArray(*constant, heap);
        written = sorvel::CreateValueArrayMask(*constant, heap);
        int16_t curve = 0;
        for (uint32_t i = 0; i < kTransforms; ++i, curve += 3)
            positions.push_back(curve);
        for (uint32_t i = 0; i < kTransforms; ++i, curve += 4)
            rotations.push_back(curve);
        for (uint32_t i = 0; i < kTransforms; ++i, curve += 3)
            scales.push_back(curve);
        for (uint32_t i = 0; i < kFloatValues; ++i)
            floats.push_back(curve++);
        noEuler.assign(kTransforms, -1);
        orders.assign(kTransforms, 0);
        curves.assign(size_t(curve), 0.5f);
        bindings = sorvel::ClipValueBindings{positions.data(), rotations.data(), noEuler.data(), orders.data(), scales.data(), floats.data(),
            nullptr, nullptr, nullptr, 0};
        copy.assign(curves.size(), 0.0f);
    }
    ~ValueFixture()
    {
        sorvel::DestroyValueArrayMask(written, heap);
        sorvel::DestroyValueArray(output, heap);
        sorvel::DestroyValueArray(defaults, heap);
        sorvel::DestroyValueArrayConstant(constant, heap);
    }
    sorvel::memory::HeapAllocator heap{MemLabelIdentifier::Animation};
    sorvel::ValueArrayConstant* constant;
    sorvel::ValueArray* defaults;
    sorvel::ValueArray* output;
    sorvel::ValueArrayMask* written;
    std::vector<int16_t> positions, rotations, scales, floats, noEuler, orders;
    std::vector<float> curves, copy;
    sorvel::ClipValueBindings bindings;
};

void BM_Values_ValuesFromClip(benchmark::State& state)
{
    ValueFixture f;
    for (auto _ : state)
    {
        sorvel::ValuesFromClip(*f.defaults, f.curves.data(), f.bindings, 4, *f.output, *f.written, false, nullptr);
        benchmark::ClobberMemory();
    }
}

void BM_Values_DirectCopy(benchmark::State& state)
{
    ValueFixture f;
    for (auto _ : state)
    {
        std::memcpy(f.copy.data(), f.curves.data(), f.curves.size() * sizeof(float));
        benchmark::ClobberMemory();
    }
}

void BM_Write_CurveTarget(benchmark::State& state)
{
    std::vector<float> fields(kFields, 0.0f);
    std::vector<CurveTarget> targets(kFields);
    for (int i = 0; i < kFields; ++i)
    {
        targets[size_t(i)].bindType = kBindFloat;
        targets[size_t(i)].valueAddress = &fields[size_t(i)];
    }
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        for (const CurveTarget& target : targets)
            benchmark::DoNotOptimize(target.WriteFloat(value));
    }
}

void BM_Write_DirectStore(benchmark::State& state)
{
    std::vector<float> fields(kFields, 0.0f);
    std::vector<float*> addresses;
    for (float& field : fields)
        addresses.push_back(&field);
    float value = 0.0f;
    for (auto _ : state)
    {
        value += 1.0f;
        for (float* address : addresses)
        {
            const bool changed = *address != value;
            *address = value;
            benchmark::DoNotOptimize(changed);
        }
    }
}
} // namespace

const TestModules kBindingsBenchModules = {.modules = {"Animation"}};

BENCHMARK(BM_Property_BinarySearch);
BENCHMARK(BM_Property_UnorderedMap);
BENCHMARK(BM_SetBindings_Create);
BENCHMARK(BM_SetBindings_UnorderedMapMerge);
BENCHMARK(BM_Values_ValuesFromClip);
BENCHMARK(BM_Values_DirectCopy);
BENCHMARK(BM_Write_CurveTarget);
BENCHMARK(BM_Write_DirectStore);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kBindingsBenchModules);
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_Property_BinarySearch", "BM_Property_UnorderedMap");
        reporter.PrintRatio("BM_SetBindings_Create", "BM_SetBindings_UnorderedMapMerge");
        reporter.PrintRatio("BM_Values_ValuesFromClip", "BM_Values_DirectCopy");
        reporter.PrintRatio("BM_Write_CurveTarget", "BM_Write_DirectStore");
    });
    return Kestu::Bench::FinishBenchmarks();
}
