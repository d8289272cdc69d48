// GI data side benchmarks, each against its anchor in the same run:
//   BM_KestuGeoStreamRead / BM_FreadRead: a 4 MB file read in 16-byte reads through the GI input
//     stream over an engine file, against fread of the same reads through a C stream.
//   BM_SortedGuidSetDiff / BM_SetDifference: two sets of 10^4 keys (a tenth of each not in the
//     other) filled, hashed and compared, against copying two sorted std::vectors and running
//     std::set_difference both ways.
//   BM_ComputeMaterialHash / BM_SpookyHashOfTheSameBytes: the change hash of a material of 20
//     saved properties, against one SpookyHash128 of the names and values it hashes.
//   BM_RunOnAllWorkers / BM_ConditionVariableBarrier (N = 1, 2, 4): one dispatch of a one-step
//     task to the GI thread group's N parked workers, against N std::threads released by a
//     std::condition_variable and waited for on another.
//   BM_UpdateLights / BM_LightKeySetDifference: the GI runtime manager's light update with 128
//     culled lights that did not change, against copying their 128 sorted keys and running
//     std::set_difference both ways.
//   BM_ReconcileUnchanged64Systems / BM_SetDifference64Systems: a scene of 64 GI systems (an 8 x 8
//     grid of 4 x 4 rectangles in one atlas), in the kit, reconciled again with its unchanged
//     mapping (the kit flushed, its systems and probe sets compared through their cached hashes,
//     the atlas published), against copying the 64 sorted data hashes twice and running
//     std::set_difference both ways.
//   BM_KitCommandQueue / BM_ConcurrentQueue: 10^6 112-byte commands written to the GI kit's
//     threaded update manager and flushed, against the same records through the concurrentqueue
//     package's queue to a consumer thread.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <concurrentqueue/concurrentqueue.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <iterator>
#include <random>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileEntryData.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIChangeHashes.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/GIUpdateCommands.h"
#include "Runtime/GI/Enlighten/HLRTThreadGroup.h"
#include "Runtime/GI/Enlighten/KestuGeoStream.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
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

// One step per thread.
class OneStep : public Enlighten::ITaskWorker
{
public:
    bool DoWork(int32_t) override
    {
        steps.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    std::atomic<uint64_t> steps{0};
};

void BM_RunOnAllWorkers(benchmark::State& state)
{
    const int32_t threads = int32_t(state.range(0));
    HLRTThreadGroup* group = KESTU_NEW(HLRTThreadGroup, MemLabelIdentifier::GI, threads);
    group->StartWorkers();
    OneStep work;
    std::vector<Enlighten::TaskProcessor> tasks;
    for (int32_t i = 0; i < threads; ++i)
        tasks.push_back({&work, nullptr, i});
    for (auto _ : state)
        group->RunOnAllWorkers(tasks.data(), "Bench");
    group->DestroySelf();
    benchmark::DoNotOptimize(work.steps.load());
}

void BM_ConditionVariableBarrier(benchmark::State& state)
{
    const int32_t threads = int32_t(state.range(0));
    std::mutex mutex;
    std::condition_variable wake, done;
    uint64_t generation = 0;
    int32_t finished = 0;
    bool quit = false;
    OneStep work;
    std::vector<std::thread> workers;
    for (int32_t i = 0; i < threads; ++i)
    {
        workers.emplace_back([&, i] {
            uint64_t seen = 0;
            for (;;)
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [&] { return quit || generation != seen; });
                if (quit)
                    return;
                seen = generation;
                lock.unlock();
                work.DoWork(i);
                lock.lock();
                if (++finished == threads)
                    done.notify_one();
            }
        });
    }
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        finished = 0;
        ++generation;
        wake.notify_all();
        done.wait(lock, [&] { return finished == threads; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
        wake.notify_all();
    }
    for (std::thread& worker : workers)
        worker.join();
    benchmark::DoNotOptimize(work.steps.load());
}

constexpr int kCommandCount = 1000000;

// A 112-byte command (the size of a directional light's) that only counts itself.
class CountedCommand : public Enlighten::Command
{
public:
    explicit CountedCommand(uint64_t* counter) : m_Counter(counter) {}
    void Execute(Enlighten::UpdateManagerWorker*) override { ++*m_Counter; }

private:
    uint64_t* m_Counter;
    uint8_t m_Payload[96] = {};
};
static_assert(sizeof(CountedCommand) == 112, "the size of a light command");

struct QueuedRecord
{
    uint64_t* counter;
    uint8_t payload[104];
};
static_assert(sizeof(QueuedRecord) == 112, "the size of a light command");

void BM_KitCommandQueue(benchmark::State& state)
{
    Enlighten::MultithreadCpuUpdateManager manager{Enlighten::UpdateManagerProperties{}};
    uint64_t executed = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kCommandCount; ++i)
            HandOverKitCommand(manager, CountedCommand(&executed));
        manager.Flush();
    }
    benchmark::DoNotOptimize(executed);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandCount);
}

void BM_ConcurrentQueue(benchmark::State& state)
{
    moodycamel::ConcurrentQueue<QueuedRecord> queue;
    std::atomic<int64_t> target{0}, consumed{0};
    std::atomic<bool> quit{false};
    uint64_t executed = 0;
    std::thread consumer([&] {
        QueuedRecord record;
        while (!quit.load(std::memory_order_relaxed))
        {
            if (queue.try_dequeue(record))
            {
                ++*record.counter;
                consumed.fetch_add(1, std::memory_order_release);
            }
            else
            {
                std::this_thread::yield();
            }
        }
    });
    for (auto _ : state)
    {
        QueuedRecord record = {&executed, {}};
        for (int i = 0; i < kCommandCount; ++i)
            queue.enqueue(record);
        target += kCommandCount;
        while (consumed.load(std::memory_order_acquire) < target.load())
            std::this_thread::yield();
    }
    quit = true;
    consumer.join();
    benchmark::DoNotOptimize(executed);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCommandCount);
}

// A 512 x 512 RGBA8 image, a quarter of its texels uncovered in a regular pattern, dilated once
// (anchor: a naive 3 x 3 loop without chart maps averaging every covered neighbour); then halved
// once (anchor: a plain 2 x 2 average loop).
constexpr int32_t kMetaSide = 512;

std::vector<uint8_t> MetaImage()
{
    std::vector<uint8_t> texels(size_t(kMetaSide) * kMetaSide * 4);
    for (size_t i = 0; i < texels.size() / 4; ++i)
    {
        const bool covered = (i % 2) == 0 || ((i / kMetaSide) % 2) == 0;
        for (int c = 0; c < 3; ++c)
            texels[i * 4 + c] = uint8_t((i * 7 + c * 31) & 0xFF);
        texels[i * 4 + 3] = covered ? 255 : 0;
    }
    return texels;
}

void BM_DilateRGBA8(benchmark::State& state)
{
    const std::vector<uint8_t> input = MetaImage();
    std::vector<uint8_t> output(input.size(), 0);
    for (auto _ : state)
    {
        DilateRGBA8(input.data(), output.data(), kMetaSide, kMetaSide, nullptr);
        benchmark::DoNotOptimize(output.data());
    }
}

void BM_NaiveDilation(benchmark::State& state)
{
    const std::vector<uint8_t> input = MetaImage();
    std::vector<uint8_t> output(input.size(), 0);
    for (auto _ : state)
    {
        for (int32_t y = 0; y < kMetaSide; ++y)
            for (int32_t x = 0; x < kMetaSide; ++x)
            {
                const size_t index = (size_t(y) * kMetaSide + x) * 4;
                if (input[index + 3] != 0)
                {
                    std::memcpy(&output[index], &input[index], 4);
                    continue;
                }
                float sum[4] = {0, 0, 0, 0};
                int count = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                    {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= kMetaSide || ny >= kMetaSide)
                            continue;
                        const uint8_t* n = &input[(size_t(ny) * kMetaSide + nx) * 4];
                        if (n[3] == 0)
                            continue;
                        const float a = n[3] / 255.0f;
                        for (int c = 0; c < 3; ++c)
                            sum[c] += n[c] * a;
                        sum[3] += a;
                        ++count;
                    }
                if (count == 0)
                    continue;
                for (int c = 0; c < 3; ++c)
                    output[index + c] = uint8_t(sum[c] / sum[3]);
                output[index + 3] = uint8_t(sum[3] / float(count) * 255.0f);
            }
        benchmark::DoNotOptimize(output.data());
    }
}

// Both halvings work in place: each iteration starts from a fresh copy of the image, copied
// outside the timing.
template <typename Halve>
void HalveMetaImage(benchmark::State& state, Halve halve)
{
    const std::vector<uint8_t> source = MetaImage();
    std::vector<uint8_t> texels(source.size());
    for (auto _ : state)
    {
        state.PauseTiming();
        std::memcpy(texels.data(), source.data(), source.size());
        state.ResumeTiming();
        halve(texels.data());
        benchmark::DoNotOptimize(texels.data());
    }
}

void BM_DownsampleRGBA8(benchmark::State& state)
{
    HalveMetaImage(state, [](uint8_t* texels) {
        int32_t width = kMetaSide, height = kMetaSide;
        DownsampleRGBA8(texels, width, height);
    });
}

void BM_PlainBoxAverage(benchmark::State& state)
{
    HalveMetaImage(state, [](uint8_t* texels) {
        const int32_t half = kMetaSide / 2;
        for (int32_t y = 0; y < half; ++y)
            for (int32_t x = 0; x < half; ++x)
                for (int c = 0; c < 4; ++c)
                {
                    const size_t a = (size_t(2 * y) * kMetaSide + 2 * x) * 4 + c;
                    const size_t b = a + size_t(kMetaSide) * 4;
                    texels[(size_t(y) * half + x) * 4 + c] = uint8_t((texels[a] + texels[a + 4] + texels[b] + texels[b + 4]) / 4);
                }
    });
}

constexpr int kBenchLights = 128;

void BM_UpdateLights(benchmark::State& state)
{
    EnlightenRuntimeManager manager;
    CreateKitUpdateManager(manager);
    std::vector<SharedLightData*> lights;
    std::vector<ActiveLight> culled(kBenchLights);
    for (int i = 0; i < kBenchLights; ++i)
    {
        SharedLightData* light = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        light->m_Type = 2;
        light->m_LocalToWorld = Matrix4x4f::identity;
        light->m_LocalToWorld.Get(0, 3) = float(i);
        light->m_Color = ColorRGBAf(1, 1, 1, 1);
        light->m_Intensity = 1.0f;
        light->m_BounceIntensity = 1.0f;
        light->m_Range = 10.0f;
        light->Precalc();
        lights.push_back(light);
        culled[size_t(i)].light = light;
    }
    manager.UpdateVisibleLights(culled.data(), culled.size());
    manager.UpdateLights();
    for (auto _ : state)
    {
        manager.UpdateLights();
        benchmark::DoNotOptimize(manager.m_CurrentLights.records.data());
    }
    if (manager.m_CurrentLights.records.size() != size_t(kBenchLights))
        state.SkipWithError("the lights did not all reach the kit");
    for (SharedLightData* light : lights)
        light->Release();
}

void BM_LightKeySetDifference(benchmark::State& state)
{
    std::mt19937_64 random(3);
    std::vector<Hash128> keys(kBenchLights);
    for (Hash128& key : keys)
        key = Hash128(random(), random());
    std::sort(keys.begin(), keys.end(), Hash128Less);
    for (auto _ : state)
    {
        std::vector<Hash128> current(keys), wanted(keys), removed, added;
        std::set_difference(current.begin(), current.end(), wanted.begin(), wanted.end(), std::back_inserter(removed), Hash128Less);
        std::set_difference(wanted.begin(), wanted.end(), current.begin(), current.end(), std::back_inserter(added), Hash128Less);
        benchmark::DoNotOptimize(removed.data());
        benchmark::DoNotOptimize(added.data());
    }
}


constexpr int32_t kSceneSystems = 64;
constexpr int32_t kSystemSide = 4;
constexpr uint32_t kBenchScene = 5;

Hash128 SystemGuid(int32_t i)
{
    return Hash128(0x5C5E000000000000ull + uint64_t(i) * 0x9E3779B97F4A7C15ull, uint64_t(i + 1));
}

// A system's records as its data files give them: a 4 x 4 input grid and output rectangle, one
// material over every texel, a white RGBX texture.
RadiosityData MakeBenchSystem(const Hash128& guid)
{
    RadiosityData data;
    data.systemGuid = guid;
    data.inputWorkspace = Enlighten::CreateRecord<Enlighten::InputWorkspace>();
    data.inputWorkspace->header.systemGuid = ToGeoGuid(guid);
    const Enlighten::InputWorkspaceTexels grid = {kSystemSide, kSystemSide};
    Enlighten::SetRecordBlock(*data.inputWorkspace, 0, 1, Enlighten::kCurrentTarget, &grid, sizeof(grid));
    data.systemCore = Enlighten::CreateRecord<Enlighten::RadSystemCore>();
    data.systemCore->header.systemGuid = ToGeoGuid(guid);
    data.systemCore->header.outputWidth = kSystemSide;
    data.systemCore->header.outputHeight = kSystemSide;
    data.materialData = Enlighten::CreateRecord<Enlighten::ClusterAlbedoWorkspaceMaterialData>();
    data.materialData->header.systemGuid = ToGeoGuid(guid);
    const uint32_t materialCount = 1;
    const Enlighten::MaterialTexelRange range = {ToGeoGuid(guid), 0, kSystemSide * kSystemSide};
    std::vector<uint8_t> materials(4 + sizeof(range));
    std::memcpy(materials.data(), &materialCount, 4);
    std::memcpy(materials.data() + 4, &range, sizeof(range));
    std::vector<int32_t> clusters(size_t(kSystemSide * kSystemSide) + 1);
    clusters[0] = kSystemSide * kSystemSide;
    for (int32_t t = 0; t < kSystemSide * kSystemSide; ++t)
        clusters[size_t(t) + 1] = t;
    Enlighten::SetRecordBlock(*data.materialData, 0, 1, Enlighten::kCurrentTarget, materials.data(), int32_t(materials.size()));
    Enlighten::SetRecordBlock(*data.materialData, 1, 2, Enlighten::kCurrentTarget, clusters.data(), int32_t(clusters.size() * 4));
    data.rgbTexture = Geo::GeoRGBXTexture::MakeEmpty();
    data.rgbTexture->Resize(kSystemSide, kSystemSide);
    std::memset(data.rgbTexture->Texels(), 255, size_t(kSystemSide) * kSystemSide * 4);
    return data;
}

void BM_ReconcileUnchanged64Systems(benchmark::State& state)
{
    LightmapSettings* lightmaps = ProduceObject<LightmapSettings>();
    Object* previous = GetManagerPtrFromContext(kLightmapSettings);
    SetManagerPtrInContext(kLightmapSettings, lightmaps);
    EnlightenSceneMapping& mapping = lightmaps->GetEnlightenSceneMapping();
    for (int32_t i = 0; i < kSceneSystems; ++i)
    {
        EnlightenSystemInformation system;
        system.atlasOffsetX = (i % 8) * kSystemSide;
        system.atlasOffsetY = (i / 8) * kSystemSide;
        system.inputSystemHash = system.radiositySystemHash = SystemGuid(i);
        mapping.m_Systems.push_back(system);
    }
    EnlightenSystemAtlasInformation atlas;
    atlas.atlasSize = 8 * kSystemSide;
    atlas.atlasHash = Hash128(0xA71A5, 64);
    mapping.m_SystemAtlases.push_back(atlas);
    {
        EnlightenRuntimeManager manager;
        for (int32_t i = 0; i < kSceneSystems; ++i)
            manager.GetRegistry().AddPendingSystem(kBenchScene, MakeBenchSystem(SystemGuid(i)));
        manager.UpdateFromSceneMapping(kBenchScene, "", mapping);
        if (manager.m_Systems.size() != size_t(kSceneSystems))
            state.SkipWithError("the systems did not all reach the kit");
        for (auto _ : state)
            manager.UpdateFromSceneMapping(kBenchScene, "", mapping);
        if (manager.m_Systems.size() != size_t(kSceneSystems))
            state.SkipWithError("an unchanged reconciliation changed the systems");
    }
    SetManagerPtrInContext(kLightmapSettings, previous);
    DestroySingleObject(lightmaps);
}

void BM_SetDifference64Systems(benchmark::State& state)
{
    std::vector<Hash128> keys;
    for (int32_t i = 0; i < kSceneSystems; ++i)
        keys.push_back(SystemGuid(i));
    std::sort(keys.begin(), keys.end(), Hash128KeyLess());
    std::vector<Hash128> removed, added;
    for (auto _ : state)
    {
        std::vector<Hash128> current(keys), wanted(keys);
        removed.clear();
        added.clear();
        std::set_difference(current.begin(), current.end(), wanted.begin(), wanted.end(), std::back_inserter(removed), Hash128KeyLess());
        std::set_difference(wanted.begin(), wanted.end(), current.begin(), current.end(), std::back_inserter(added), Hash128KeyLess());
        benchmark::DoNotOptimize(removed.size() + added.size());
    }
}

BENCHMARK(BM_KestuGeoStreamRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FreadRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortedGuidSetDiff)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetDifference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeMaterialHash);
BENCHMARK(BM_SpookyHashOfTheSameBytes);
BENCHMARK(BM_RunOnAllWorkers)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_ConditionVariableBarrier)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(BM_UpdateLights);
BENCHMARK(BM_LightKeySetDifference);
BENCHMARK(BM_ReconcileUnchanged64Systems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetDifference64Systems)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KitCommandQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ConcurrentQueue)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DilateRGBA8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_NaiveDilation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownsampleRGBA8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainBoxAverage)->Unit(benchmark::kMicrosecond);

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
            reporter.PrintRatios("BM_RunOnAllWorkers", "BM_ConditionVariableBarrier");
            reporter.PrintRatio("BM_UpdateLights", "BM_LightKeySetDifference");
            reporter.PrintRatio("BM_ReconcileUnchanged64Systems", "BM_SetDifference64Systems");
            reporter.PrintRatio("BM_KitCommandQueue/real_time", "BM_ConcurrentQueue/real_time");
            reporter.PrintRatio("BM_DilateRGBA8", "BM_NaiveDilation");
            reporter.PrintRatio("BM_DownsampleRGBA8", "BM_PlainBoxAverage");
        });
        DestroySingleObject(s_Material);
    }
    return Kestu::Bench::FinishBenchmarks();
}
