// GI data side benchmarks, each against its anchor in the same run:
//   BM_KestuGeoStreamRead / BM_FreadRead: a 4 MB file read in 16-byte reads through the GI input
//     stream over an engine file, against fread of the same reads through a C stream.
//   BM_SortedGuidSetDiff / BM_SetDifference: two sets of 10^4 keys (a tenth of each not in the
//     other) filled, hashed and compared, against copying two sorted std::vectors and running
//     std::set_difference both ways.
//   BM_ComputeMaterialHash / BM_SpookyHashOfTheSameBytes: the change hash of a material of 20
//     saved properties, against one SpookyHash128 of the names and values it hashes.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include "Runtime/GI/Enlighten/SortedGuidSet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Utilities/SpookyV2.h"

namespace
{
constexpr size_t kFileBytes = 4u << 20;
constexpr size_t kReadBytes = 16;
std::string s_FilePath;

void BM_KestuGeoStreamRead(benchmark::State& state)
{
    FileAccessor file;
    if (!file.Open(s_FilePath.c_str(), kFileRead, 0))
    {
        state.SkipWithError("the file does not open");
        return;
    }
    uint8_t bytes[kReadBytes];
    uint64_t sum = 0;
    for (auto _ : state)
    {
        KestuGeoStream stream(file);
        for (size_t at = 0; at < kFileBytes; at += kReadBytes)
        {
            stream.Read(bytes, kReadBytes, 1);
            sum += bytes[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    file.Close();
}

void BM_FreadRead(benchmark::State& state)
{
    FILE* file = std::fopen(s_FilePath.c_str(), "rb");
    if (file == nullptr)
    {
        state.SkipWithError("the file does not open");
        return;
    }
    uint8_t bytes[kReadBytes];
    uint64_t sum = 0;
    for (auto _ : state)
    {
        std::fseek(file, 0, SEEK_SET);
        for (size_t at = 0; at < kFileBytes; at += kReadBytes)
        {
            if (std::fread(bytes, kReadBytes, 1, file) != 1)
                break;
            sum += bytes[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileBytes));
    std::fclose(file);
}

constexpr int kKeyCount = 10000;

// Two sorted key lists of kKeyCount, each with a tenth the other lacks.
void MakeKeys(std::vector<Hash128>& current, std::vector<Hash128>& wanted)
{
    std::mt19937_64 random(3);
    std::vector<Hash128> all;
    for (int i = 0; i < kKeyCount + kKeyCount / 10; ++i)
        all.push_back(Hash128(random(), random()));
    std::sort(all.begin(), all.end(), Hash128KeyLess());
    for (size_t i = 0; i < all.size(); ++i)
    {
        if (i % 11 != 0)
            current.push_back(all[i]);
        if (i % 11 != 5)
            wanted.push_back(all[i]);
    }
}

void BM_SortedGuidSetDiff(benchmark::State& state)
{
    std::vector<Hash128> currentKeys, wantedKeys;
    MakeKeys(currentKeys, wantedKeys);
    dynamic_array<Hash128> removed(MemLabelIdentifier::Default), added(MemLabelIdentifier::Default);
    for (auto _ : state)
    {
        SortedGuidSet current, wanted;
        for (const Hash128& key : currentKeys)
            current.Add(key);
        for (const Hash128& key : wantedKeys)
            wanted.Add(key);
        benchmark::DoNotOptimize(DiffSets(current, wanted, removed, added));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

void BM_SetDifference(benchmark::State& state)
{
    std::vector<Hash128> currentKeys, wantedKeys;
    MakeKeys(currentKeys, wantedKeys);
    std::vector<Hash128> removed, added;
    for (auto _ : state)
    {
        std::vector<Hash128> current(currentKeys), wanted(wantedKeys);
        removed.clear();
        added.clear();
        std::set_difference(current.begin(), current.end(), wanted.begin(), wanted.end(), std::back_inserter(removed), Hash128KeyLess());
        std::set_difference(wanted.begin(), wanted.end(), current.begin(), current.end(), std::back_inserter(added), Hash128KeyLess());
        benchmark::DoNotOptimize(removed.size() + added.size());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kKeyCount);
}

Material* s_Material = nullptr;
std::vector<uint8_t> s_MaterialBytes;

// 8 floats, 8 colours and 4 textures without a texture; the bytes the hash reads of them.
void MakeMaterial()
{
    s_Material = ProduceObject<Material>();
    KestuPropertySheet& saved = s_Material->GetWritableSavedProperties();
    const auto append = [](const void* bytes, size_t size) {
        s_MaterialBytes.insert(s_MaterialBytes.end(), static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
    };
    for (int i = 0; i < 8; ++i)
    {
        const std::string floatName = "_Float" + std::to_string(i), colorName = "_Colour" + std::to_string(i);
        const float value = float(i) * 0.25f;
        const ColorRGBAf color(value, 0.5f, 1.0f - value, 1.0f);
        saved.GetOrAddFloat(FastPropertyName(floatName.c_str()), value);
        saved.GetOrAddColor(FastPropertyName(colorName.c_str()), color);
        append(floatName.data(), floatName.size());
        append(&value, 4);
        append(colorName.data(), colorName.size());
        append(&color, 16);
    }
    for (int i = 0; i < 4; ++i)
    {
        const std::string name = "_Texture" + std::to_string(i);
        KestuTexEnv& texture = saved.GetOrAddTexEnv(FastPropertyName(name.c_str()));
        append(name.data(), name.size());
        append(&texture.m_Scale, 8);
        append(&texture.m_Offset, 8);
    }
    const uint32_t flags = s_Material->GetLightmapFlags();
    append(&flags, 4);
}

void BM_ComputeMaterialHash(benchmark::State& state)
{
    const GIHashInputs inputs;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMaterialHash(s_Material, inputs));
}

void BM_SpookyHashOfTheSameBytes(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint64_t first = 0, second = 0;
        SpookyHash128(s_MaterialBytes.data(), s_MaterialBytes.size(), &first, &second);
        benchmark::DoNotOptimize(first);
        benchmark::DoNotOptimize(second);
    }
}
} // namespace

BENCHMARK(BM_KestuGeoStreamRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreadRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedGuidSetDiff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetDifference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeMaterialHash);
BENCHMARK(BM_SpookyHashOfTheSameBytes);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    {
        TemporaryFolder folder("kestu-bench-gi");
        s_FilePath = folder / "data.bin";
        std::string contents(kFileBytes, '\0');
        std::mt19937 random(1);
        for (char& c : contents)
            c = char(random());
        FILE* out = std::fopen(s_FilePath.c_str(), "wb");
        if (out == nullptr || std::fwrite(contents.data(), 1, contents.size(), out) != contents.size() || std::fclose(out) != 0)
            return 1;
        MakeMaterial();
        Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_KestuGeoStreamRead", "BM_FreadRead");
            reporter.PrintRatio("BM_SortedGuidSetDiff", "BM_SetDifference");
            reporter.PrintRatio("BM_ComputeMaterialHash", "BM_SpookyHashOfTheSameBytes");
        });
        DestroySingleObject(s_Material);
    }
    return Kestu::Bench::FinishBenchmarks();
}
