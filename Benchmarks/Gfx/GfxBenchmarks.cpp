// Graphics device benchmarks, each against its anchor in the same run:
//   BM_Gfx_SetWorldMatrix_Virtual / BM_Gfx_SetWorldMatrix_InlineAnchor: the floor of a device call
//     (a threaded client adds its recording to it).
//   BM_ScheduleEndOfFrameCallback_8threads / BM_ConcurrentQueueEnqueue_8threads.
//   BM_SaveRestoreDeviceState / BM_MemcpyDeviceState.
//   BM_BuiltinFindVector / BM_UnorderedMapFindVector: a built-in name's lookup (binary search over
//     the 144 vector names, aliases and array names) against std::unordered_map<std::string, int>.
//   BM_IsFormatSupportedWithFallback / BM_FormatUsageBitTest: a fallback chain of 3 against a
//     direct bit test of the format's word.
//   BM_CreateFreeTextureID_2threads / BM_MutexDequeTextureID_2threads: the texture id pool against
//     std::mutex + std::deque with the same reuse rule.
//   BM_PrepareValues_Sprite / BM_PrepareValues_MemcpyAnchor: a sprite program's block (4 vectors,
//     2 matrices, 1 texture from the draw's and the global sheet) against a memcpy of its bytes.
//   BM_ExtractIfdefSection_200KB / BM_StrstrScan_200KB: the OpenGL ES back end's five chained
//     stage cuts of a 200 KB source against one strstr scan of the text.
//   BM_GfxDoubleCache_GetHit (1 and 2 threads) / BM_SharedMutexMap_GetHit: a known layout's
//     lookup against std::unordered_map under std::shared_mutex; / BM_DenseHashMap_FindHit: a
//     raw single-thread dense_hash_map lookup.
//   BM_XXH32_56B: the key hash alone (its own anchor: the ratio is to the double cache's hit).
// The geometry jobs, dynamic batching and immediate mode: GfxGeometryBenchmarks.cpp.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <concurrentqueue/concurrentqueue.h>
#include <cstring>
#include <deque>
#include <shared_mutex>
#include <initializer_list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderSourceHelpers.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"

void SetUpGfxGeometryBenchmarks();
void TearDownGfxGeometryBenchmarks();
void PrintGfxGeometryRatios(Kestu::Bench::RatioReporter& reporter);
void PrintGfxInstancingRatios(Kestu::Bench::RatioReporter& reporter);

namespace
{
GfxDeviceRecorder* s_Device = nullptr;

// What GfxDevice::SetWorldMatrix does, written inline and called without a virtual call.
struct InlineWorldMatrix
{
    Matrix4x4f world;
    bool worldViewDirty = false;
    void SetWorldMatrix(const Matrix4x4f& matrix)
    {
        worldViewDirty = true;
        world = matrix;
    }
};

Matrix4x4f Translation(float x)
{
    Matrix4x4f matrix = Matrix4x4f::identity;
    matrix.Get(0, 3) = x;
    return matrix;
}

void BM_Gfx_SetWorldMatrix_Virtual(benchmark::State& state)
{
    GfxDevice* device = s_Device;
    benchmark::DoNotOptimize(device);
    Matrix4x4f matrices[2] = {Translation(1.0f), Translation(2.0f)};
    uint32_t i = 0;
    for (auto _ : state)
    {
        device->SetWorldMatrix(matrices[++i & 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Gfx_SetWorldMatrix_InlineAnchor(benchmark::State& state)
{
    static InlineWorldMatrix target;
    InlineWorldMatrix* device = &target;
    benchmark::DoNotOptimize(device);
    Matrix4x4f matrices[2] = {Translation(1.0f), Translation(2.0f)};
    uint32_t i = 0;
    for (auto _ : state)
    {
        device->SetWorldMatrix(matrices[++i & 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// A callback that only counts; it is never freed.
class CountingCallback : public EndOfFrameCallback
{
public:
    void RunAndDispose() override { ++runs; }
    uint64_t runs = 0;
};
CountingCallback s_Callback;

void DrainEndOfFrameCallbacks(const benchmark::State&)
{
    RunEndOfFrameCallbacks();
    RunEndOfFrameCallbacks();
}

void BM_ScheduleEndOfFrameCallback_8threads(benchmark::State& state)
{
    for (auto _ : state)
        ScheduleEndOfFrameCallback(&s_Callback, false);
    state.SetItemsProcessed(state.iterations());
}

moodycamel::ConcurrentQueue<EndOfFrameCallback*> s_Queue;

void DrainConcurrentQueue(const benchmark::State&)
{
    EndOfFrameCallback* callback = nullptr;
    while (s_Queue.try_dequeue(callback))
    {
    }
}

void BM_ConcurrentQueueEnqueue_8threads(benchmark::State& state)
{
    for (auto _ : state)
        s_Queue.enqueue(&s_Callback);
    state.SetItemsProcessed(state.iterations());
}

void BM_SaveRestoreDeviceState(benchmark::State& state)
{
    GfxDevice* device = s_Device;
    static GfxDeviceState snapshot;
    for (auto _ : state)
    {
        device->SaveDeviceState(snapshot);
        device->RestoreDeviceState(snapshot);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2 * sizeof(GfxDeviceState)));
}

void BM_MemcpyDeviceState(benchmark::State& state)
{
    static GfxDeviceState live;
    static GfxDeviceState snapshot;
    GfxDeviceState* source = &live;
    benchmark::DoNotOptimize(source);
    for (auto _ : state)
    {
        std::memcpy(static_cast<void*>(&snapshot), source, sizeof(GfxDeviceState));
        std::memcpy(static_cast<void*>(source), &snapshot, sizeof(GfxDeviceState));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(2 * sizeof(GfxDeviceState)));
}

// The 121 primary vector names, looked up in turn.
std::vector<std::string> VectorNames()
{
    std::vector<std::string> names;
    for (int32_t i = 0; i < kBuiltinVectorCount; ++i)
        names.push_back(GetBuiltinVectorName(i));
    return names;
}

void BM_BuiltinFindVector(benchmark::State& state)
{
    const std::vector<std::string> names = VectorNames();
    BuiltinPropertyNameIndex::Create();
    size_t i = 0;
    int32_t index = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(BuiltinPropertyNameIndex::FindVector(names[i].c_str(), &index));
        benchmark::DoNotOptimize(index);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapFindVector(benchmark::State& state)
{
    const std::vector<std::string> names = VectorNames();
    Kestu::Bench::CUnorderedMap<Kestu::Bench::CString, int, Kestu::Bench::CStringHash> map;
    for (size_t n = 0; n < names.size(); ++n)
        map.emplace(Kestu::Bench::CString(names[n].c_str()), int(n));
    size_t i = 0;
    for (auto _ : state)
    {
        // Callers hold C strings, as FastPropertyName::Init does.
        auto found = map.find(Kestu::Bench::CString(names[i].c_str()));
        benchmark::DoNotOptimize(found);
        i = i + 1 == names.size() ? 0 : i + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// 1 -> 2 -> 3: only the third format supports the usage.
GraphicsFormat ChainOfThree(GraphicsFormat format)
{
    return format < 3 ? format + 1 : format;
}

void BM_IsFormatSupportedWithFallback(benchmark::State& state)
{
    static GraphicsCaps caps;
    caps.formatUsages[1] = caps.formatUsages[2] = 0;
    caps.formatUsages[3] = 1u << kFormatUsageSample;
    GraphicsFormat format = 1;
    benchmark::DoNotOptimize(format);
    for (auto _ : state)
        benchmark::DoNotOptimize(caps.IsFormatSupportedWithFallback(format, kFormatUsageSample, &ChainOfThree));
    state.SetItemsProcessed(state.iterations());
}

void BM_FormatUsageBitTest(benchmark::State& state)
{
    static GraphicsCaps caps;
    caps.formatUsages[3] = 1u << kFormatUsageSample;
    GraphicsFormat format = 3;
    int32_t usage = kFormatUsageSample;
    benchmark::DoNotOptimize(format);
    benchmark::DoNotOptimize(usage);
    for (auto _ : state)
        benchmark::DoNotOptimize((caps.formatUsages[format] & (1u << usage)) != 0);
    state.SetItemsProcessed(state.iterations());
}

void BM_CreateFreeTextureID_2threads(benchmark::State& state)
{
    for (auto _ : state)
    {
        const TextureID id = CreateTextureID();
        benchmark::DoNotOptimize(id);
        FreeTextureID(id);
    }
    state.SetItemsProcessed(state.iterations());
}

// The anchor: the same pool rule (ids wait first in, first out behind 1024 others) under a
// std::mutex with a std::deque.
struct MutexDequePool
{
    std::mutex mutex;
    std::deque<uint32_t, Kestu::Bench::CAllocator<uint32_t>> freed;
    uint32_t next = 0;
};
MutexDequePool s_AnchorPool;

void BM_MutexDequeTextureID_2threads(benchmark::State& state)
{
    for (auto _ : state)
    {
        uint32_t id;
        {
            std::lock_guard<std::mutex> lock(s_AnchorPool.mutex);
            if (s_AnchorPool.freed.size() > kTextureIDReuseThreshold)
            {
                id = s_AnchorPool.freed.front();
                s_AnchorPool.freed.pop_front();
            }
            else
                id = s_AnchorPool.next++;
        }
        benchmark::DoNotOptimize(id);
        std::lock_guard<std::mutex> lock(s_AnchorPool.mutex);
        s_AnchorPool.freed.push_back(id);
    }
    state.SetItemsProcessed(state.iterations());
}

struct SpriteDraw
{
    GpuProgramParameters params;
    ShaderPropertySheet local;
    ShaderPropertySheet global;

    SpriteDraw()
    {
        const char* vectors[4] = {"_BenchColor", "_BenchRect", "_BenchFlip", "_BenchTime"};
        for (int i = 0; i < 4; ++i)
        {
            params.AddValueParam(vectors[i], i * 16, 0, 0, 4, -1, -1, nullptr);
            (i < 2 ? local : global).SetVector(FastPropertyName(vectors[i]), Vector4f(float(i), 1, 2, 3));
        }
        params.AddMatrixParam("_BenchObjectToView", 64, 0, 0, 4, 4, -1, -1, nullptr);
        params.AddMatrixParam("_BenchViewToClip", 128, 0, 0, 4, 4, -1, -1, nullptr);
        local.SetMatrix(FastPropertyName("_BenchObjectToView"), Matrix4x4f::identity);
        global.SetMatrix(FastPropertyName("_BenchViewToClip"), Matrix4x4f::identity);
        params.AddTextureParam("_BenchMainTex", 0, 0, false, kTexDim2D, nullptr);
        local.SetTextureWithID(FastPropertyName("_BenchMainTex"), 17, kTexDim2D);
        params.MakeReady();
    }
};

void BM_PrepareValues_Sprite(benchmark::State& state)
{
    static SpriteDraw draw;
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    out.reserve(draw.params.GetPreparedSize());
    for (auto _ : state)
    {
        out.resize_uninitialized(0);
        PrepareGpuProgramParameterValuesWithGlobals(draw.params, &draw.local, &draw.global, out, 0, nullptr, nullptr);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size()));
}

void BM_PrepareValues_MemcpyAnchor(benchmark::State& state)
{
    static SpriteDraw draw;
    dynamic_array<uint8_t> block(MemLabelIdentifier::GfxDevice);
    PrepareGpuProgramParameterValuesWithGlobals(draw.params, &draw.local, &draw.global, block, 0, nullptr, nullptr);
    dynamic_array<uint8_t> out(MemLabelIdentifier::GfxDevice);
    out.reserve(block.size());
    for (auto _ : state)
    {
        out.resize_uninitialized(block.size());
        std::memcpy(out.data(), block.data(), block.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}

// About 200 KB of stage blocks with nested conditionals and shared text, as a large sub-program's.
const std::string& ShaderSource200KB()
{
    static const std::string source = [] {
        std::string text = "#version 300 es\nprecision highp float;\n";
        const char* stages[2] = {"VERTEX", "FRAGMENT"};
        for (int block = 0; text.size() < 200 * 1024; ++block)
        {
            text += "#ifdef ";
            text += stages[block & 1];
            text += "\n#if defined(KEYWORD_A)\nuniform vec4 _A;\n#endif\n";
            for (int line = 0; line < 40; ++line)
                text += "    o.position = mul(kestu_MatrixVP, v.vertex) + _A * float(" + std::to_string(line) + ");\n";
            text += "#endif\nuniform vec4 shared" + std::to_string(block) + ";\n";
        }
        return text;
    }();
    return source;
}

void BM_ExtractIfdefSection_200KB(benchmark::State& state)
{
    const std::string& text = ShaderSource200KB();
    const basic_string source(text.data(), text.size());
    for (auto _ : state)
    {
        basic_string current(source);
        for (const char* stage : {"VERTEX", "FRAGMENT", "GEOMETRY", "HULL", "DOMAIN"})
        {
            basic_string rest;
            basic_string result = ExtractIfdefSection(stage, current, &rest);
            benchmark::DoNotOptimize(result.data());
            current = rest;
        }
        benchmark::DoNotOptimize(current.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

constexpr uint32_t kLayoutCount = 64;

VertexChannelsInfo BenchLayout(uint32_t n)
{
    VertexChannelsInfo key{};
    key.channels[0] = VertexChannelInfo{0, 0, 1, 3};
    key.channels[1] = VertexChannelInfo{uint8_t(n % 4), uint8_t(12 + n), 1, 3};
    key.channels[3] = VertexChannelInfo{0, 24, 2, uint8_t(2 + n % 3)};
    return key;
}

struct LayoutHashEqual
{
    size_t operator()(const VertexChannelsInfo& key) const { return GfxGenericHash<VertexChannelsInfo>()(key); }
};

// Filled with every layout before the run (main).
VertexDeclarationCacheGLES* s_DeclarationCache = nullptr;

void BM_GfxDoubleCache_GetHit(benchmark::State& state)
{
    VertexDeclarationCacheGLES& cache = *s_DeclarationCache;
    uint32_t n = uint32_t(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(cache.GetVertexDecl(BenchLayout(++n % kLayoutCount)));
    state.SetItemsProcessed(state.iterations());
}

void BM_SharedMutexMap_GetHit(benchmark::State& state)
{
    static std::shared_mutex mutex;
    static std::unordered_map<VertexChannelsInfo, int, LayoutHashEqual> map = [] {
        std::unordered_map<VertexChannelsInfo, int, LayoutHashEqual> filled;
        for (uint32_t n = 0; n < kLayoutCount; ++n)
            filled.emplace(BenchLayout(n), int(n));
        return filled;
    }();
    uint32_t n = uint32_t(state.thread_index());
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        benchmark::DoNotOptimize(map.find(BenchLayout(++n % kLayoutCount))->second);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DenseHashMap_FindHit(benchmark::State& state)
{
    google::dense_hash_map<VertexChannelsInfo, int, GfxGenericHash<VertexChannelsInfo>, MemCmpEqualTo<VertexChannelsInfo>> map;
    map.set_empty_key(GfxDoubleCacheDefaultEmptyDeletedGenerator<VertexChannelsInfo>::Empty());
    map.set_deleted_key(GfxDoubleCacheDefaultEmptyDeletedGenerator<VertexChannelsInfo>::Deleted());
    for (uint32_t n = 0; n < kLayoutCount; ++n)
        map[BenchLayout(n)] = int(n);
    uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(BenchLayout(++n % kLayoutCount))->second);
    state.SetItemsProcessed(state.iterations());
}

void BM_XXH32_56B(benchmark::State& state)
{
    uint32_t n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(GfxGenericHash<VertexChannelsInfo>()(BenchLayout(++n % kLayoutCount)));
    state.SetItemsProcessed(state.iterations());
}

void BM_StrstrScan_200KB(benchmark::State& state)
{
    const std::string& text = ShaderSource200KB();
    for (auto _ : state)
    {
        const char* found = std::strstr(text.c_str(), "#ifdef DOMAIN");
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
}

BENCHMARK(BM_Gfx_SetWorldMatrix_Virtual);
BENCHMARK(BM_Gfx_SetWorldMatrix_InlineAnchor);
// A fixed count per thread bounds the memory the queued callbacks hold until the drain.
BENCHMARK(BM_ScheduleEndOfFrameCallback_8threads)->Threads(8)->Iterations(200000)->UseRealTime()->Teardown(DrainEndOfFrameCallbacks);
BENCHMARK(BM_ConcurrentQueueEnqueue_8threads)->Threads(8)->Iterations(200000)->UseRealTime()->Teardown(DrainConcurrentQueue);
BENCHMARK(BM_SaveRestoreDeviceState);
BENCHMARK(BM_MemcpyDeviceState);
BENCHMARK(BM_BuiltinFindVector);
BENCHMARK(BM_UnorderedMapFindVector);
BENCHMARK(BM_IsFormatSupportedWithFallback);
BENCHMARK(BM_FormatUsageBitTest);
BENCHMARK(BM_CreateFreeTextureID_2threads)->Threads(2)->UseRealTime();
BENCHMARK(BM_MutexDequeTextureID_2threads)->Threads(2)->UseRealTime();
BENCHMARK(BM_PrepareValues_Sprite);
BENCHMARK(BM_PrepareValues_MemcpyAnchor);
BENCHMARK(BM_ExtractIfdefSection_200KB);
BENCHMARK(BM_StrstrScan_200KB);
BENCHMARK(BM_GfxDoubleCache_GetHit)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_SharedMutexMap_GetHit)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_DenseHashMap_FindHit);
BENCHMARK(BM_XXH32_56B);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        GfxDeviceRecorder device;
        device.SetRecording(false);
        s_Device = &device;
        VertexDeclarationCacheGLES declarationCache(true);
        for (uint32_t n = 0; n < kLayoutCount; ++n)
            declarationCache.GetVertexDecl(BenchLayout(n));
        s_DeclarationCache = &declarationCache;
        SetUpGfxGeometryBenchmarks();
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_Gfx_SetWorldMatrix_Virtual", "BM_Gfx_SetWorldMatrix_InlineAnchor");
            reporter.PrintRatio("BM_ScheduleEndOfFrameCallback_8threads/iterations:200000/real_time/threads:8",
                                "BM_ConcurrentQueueEnqueue_8threads/iterations:200000/real_time/threads:8");
            reporter.PrintRatio("BM_SaveRestoreDeviceState", "BM_MemcpyDeviceState");
            reporter.PrintRatio("BM_BuiltinFindVector", "BM_UnorderedMapFindVector");
            reporter.PrintRatio("BM_IsFormatSupportedWithFallback", "BM_FormatUsageBitTest");
            reporter.PrintRatio("BM_CreateFreeTextureID_2threads/real_time/threads:2", "BM_MutexDequeTextureID_2threads/real_time/threads:2");
            reporter.PrintRatio("BM_PrepareValues_Sprite", "BM_PrepareValues_MemcpyAnchor");
            reporter.PrintRatio("BM_ExtractIfdefSection_200KB", "BM_StrstrScan_200KB");
            reporter.PrintRatio("BM_GfxDoubleCache_GetHit/real_time/threads:1", "BM_SharedMutexMap_GetHit/real_time/threads:1");
            reporter.PrintRatio("BM_GfxDoubleCache_GetHit/real_time/threads:2", "BM_SharedMutexMap_GetHit/real_time/threads:2");
            reporter.PrintRatio("BM_GfxDoubleCache_GetHit/real_time/threads:1", "BM_DenseHashMap_FindHit");
            reporter.PrintRatio("BM_XXH32_56B", "BM_GfxDoubleCache_GetHit/real_time/threads:1");
            PrintGfxGeometryRatios(reporter);
            PrintGfxInstancingRatios(reporter);
        });
        TearDownGfxGeometryBenchmarks();
        s_Device = nullptr;
        s_DeclarationCache = nullptr;
    }
    return Kestu::Bench::FinishBenchmarks();
}
