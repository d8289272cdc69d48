// The instanced property layout, each against its anchor in the same run:
//   BM_InstancedPropertyLayout_Build: the layout of a typical instanced pass (a vertex and a
//     fragment stage sharing one runtime-sized instancing buffer with the two object matrices,
//     the seven SH vectors, both lightmap scale-offsets and a colour, and six plain uniforms),
//     against BM_InstancedPropertyLayout_CopyMembersAnchor (the same members copied into records
//     and sorted, the least a build does).
//   BM_CanInstance_8Props: a property block of eight floats and vectors tested against that
//     layout, against BM_LowerBound_8Props (eight std::lower_bound calls over its sorted names).
//   BM_WriteRendererInstanceProperties_ObjectToWorldAndInverse_500: the renderer writer filling
//     500 instances' object-to-world matrices and their inverses (one merged group) from 500
//     render nodes, against BM_InvertAffineAndCopy_500 (the same copies and affine inversions
//     written as a plain loop).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/InstancedPropertyLayout.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Graphics/Mesh/InstancedBatches.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

void PrintGfxInstancingRatios(Kestu::Bench::RatioReporter& reporter);

namespace
{
struct BenchMember
{
    const char* name;
    int32_t offset;
    int32_t rows;
    int32_t columns;
};

const BenchMember kPassMembers[] = {
    {"kestu_ObjectToWorldArray", 0, 4, 4}, {"kestu_WorldToObjectArray", 64, 4, 4},
    {"kestu_SHArArray", 128, 1, 4}, {"kestu_SHAgArray", 144, 1, 4}, {"kestu_SHAbArray", 160, 1, 4},
    {"kestu_SHBrArray", 176, 1, 4}, {"kestu_SHBgArray", 192, 1, 4}, {"kestu_SHBbArray", 208, 1, 4}, {"kestu_SHCArray", 224, 1, 4},
    {"kestu_LightmapSTArray", 240, 1, 4}, {"kestu_DynamicLightmapSTArray", 256, 1, 4}, {"_Color", 272, 1, 4},
};
constexpr int32_t kStructSize = 288;
const char* const kUniforms[] = {"_MainTex_ST", "_Cutoff", "_Glossiness", "_Metallic", "_BumpScale", "_EmissionColor"};

struct BenchPass
{
    GpuProgramParameters vertex;
    GpuProgramParameters fragment;
    const GpuProgramParameters* stages[3] = {nullptr, &vertex, &fragment};
};

void FillStage(GpuProgramParameters& stage)
{
    GpuProgramConstantBuffer& buffer = stage.GetConstantBuffers().push_back();
    buffer.name.Init("KestuInstancingProps");
    buffer.size = 2 * kStructSize;
    buffer.kind = kConstantBufferInstancing;
    GpuProgramStructParameter& array = buffer.structs.push_back();
    array.name.Init("PerInstance");
    array.arraySize = 2;
    array.structSize = kStructSize;
    for (const BenchMember& m : kPassMembers)
    {
        GpuProgramStructMember& member = array.members.push_back();
        member.name.Init(m.name);
        member.offset = m.offset;
        member.rows = uint8_t(m.rows);
        member.columns = uint8_t(m.columns);
    }
    for (int32_t i = 0; i < int32_t(std::size(kUniforms)); ++i)
        stage.AddValueParam(kUniforms[i], i * 16, 0, 0, 4, -1, -1, nullptr);
}

// Made after the engine started (the names need the registry); a runtime-sized device.
BenchPass& Pass()
{
    static BenchPass* pass = [] {
        InstancingCaps caps;
        caps.flags = kInstancingSupported | kInstancingRuntimeSizedArrays | kInstancingExactBufferSizes;
        caps.maxConstantBufferBytes = 65536;
        SetInstancingCaps(caps);
        // Kept to the end of the process, like the engine's own static records.
        BenchPass* made = KESTU_NEW(BenchPass, MemLabelIdentifier::GfxDevice);
        FillStage(made->vertex);
        FillStage(made->fragment);
        return made;
    }();
    return *pass;
}

void BM_InstancedPropertyLayout_Build(benchmark::State& state)
{
    BenchPass& pass = Pass();
    InstancedPropertyLayout layout;
    for (auto _ : state)
    {
        layout.InitFromProgramStages(pass.stages, 3);
        benchmark::DoNotOptimize(layout.GetMaxInstances());
    }
    if (layout.GetMaxInstances() != (65536 - 272) / kStructSize || layout.GetGroupMask() == 0)
        state.SkipWithError("the layout is not the expected one");
}

void BM_InstancedPropertyLayout_CopyMembersAnchor(benchmark::State& state)
{
    BenchPass& pass = Pass();
    std::vector<InstancedProperty> records;
    for (auto _ : state)
    {
        records.clear();
        for (int32_t stage = 1; stage < 3; ++stage)
            for (const GpuProgramStructMember& member : pass.stages[stage]->GetConstantBuffers()[0].structs[0].members)
                records.push_back({member.name, 0, 255, 0, uint8_t(member.rows * member.columns), uint16_t(member.offset), uint16_t(kStructSize)});
        std::sort(records.begin(), records.end(), [](const InstancedProperty& a, const InstancedProperty& b) { return a.offset < b.offset; });
        benchmark::DoNotOptimize(records.data());
    }
}

// Eight block properties: the colour and seven floats the layout does not know.
const char* const kBlockNames[] = {"_Color", "_Block1", "_Block2", "_Block3", "_Block4", "_Block5", "_Block6", "_Block7"};

void BM_CanInstance_8Props(benchmark::State& state)
{
    InstancedPropertyLayout layout;
    layout.InitFromProgramStages(Pass().stages, 3);
    ShaderPropertySheet sheet;
    sheet.SetVector(FastPropertyName(kBlockNames[0]), Vector4f(1, 0, 0, 1));
    for (int32_t i = 1; i < 8; ++i)
        sheet.SetFloat(FastPropertyName(kBlockNames[i]), float(i));
    for (auto _ : state)
        benchmark::DoNotOptimize(layout.CanInstance(sheet));
    if (!layout.CanInstance(sheet))
        state.SkipWithError("the block should be instanceable");
}

void BM_LowerBound_8Props(benchmark::State& state)
{
    InstancedPropertyLayout layout;
    layout.InitFromProgramStages(Pass().stages, 3);
    std::vector<int32_t> names;
    for (const InstancedPropertyKind& kind : layout.GetPropertyKinds())
        names.push_back(kind.name);
    int32_t keys[8];
    for (int32_t i = 0; i < 8; ++i)
        keys[i] = FastPropertyName(kBlockNames[i]).index;
    for (auto _ : state)
    {
        int32_t found = 0;
        for (int32_t key : keys)
            found += std::lower_bound(names.begin(), names.end(), key) != names.end();
        benchmark::DoNotOptimize(found);
    }
}
constexpr uint32_t kMatrixInstances = 500;

// 500 nodes with rotated, scaled and moved matrices, one record each, and a layout of the two
// object matrices per instance (128 bytes, declared for 500 instances).
struct MatrixBatch
{
    MatrixBatch()
    {
        GpuProgramConstantBuffer& buffer = vertex.GetConstantBuffers().push_back();
        buffer.name.Init("KestuInstancingMatrices");
        buffer.size = kMatrixInstances * 128;
        buffer.kind = kConstantBufferInstancing;
        GpuProgramStructParameter& array = buffer.structs.push_back();
        array.name.Init("PerInstance");
        array.arraySize = int32_t(kMatrixInstances);
        array.structSize = 128;
        const char* const names[2] = {"kestu_ObjectToWorldArray", "kestu_WorldToObjectArray"};
        for (int32_t m = 0; m < 2; ++m)
        {
            GpuProgramStructMember& member = array.members.push_back();
            member.name.Init(names[m]);
            member.offset = 64 * m;
            member.rows = 4;
            member.columns = 4;
        }
        const GpuProgramParameters* stages[2] = {nullptr, &vertex};
        layout.InitFromProgramStages(stages, 2);
        queue.GetNodes().resize_initialized(kMatrixInstances, RenderNode());
        records.resize(kMatrixInstances);
        for (uint32_t i = 0; i < kMatrixInstances; ++i)
        {
            Matrix4x4f& world = queue.GetNodes()[i].rendererData.worldMatrix;
            world.SetTRS(Vector3f(float(i), 0.5f * float(i), -2.0f), Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f), Vector3f(1.0f + 0.01f * float(i), 2.0f, 0.5f));
            records[i].words[0] = i;
        }
        values.resize(kMatrixInstances * 32);
        nodeList.records = records.data();
        nodeList.layout = GetInstanceRecordLayout(layout.GetBuiltinMask());
        nodeList.queue = &queue;
    }

    GpuProgramParameters vertex;
    InstancedPropertyLayout layout;
    RenderNodeQueue queue{MemLabelIdentifier::TempAlloc};
    std::vector<InstanceRecord> records;
    std::vector<float> values;
    RendererInstanceNodeList nodeList;
};

MatrixBatch& Matrices()
{
    // Kept to the end of the process, like the engine's own static records.
    static MatrixBatch* batch = KESTU_NEW(MatrixBatch, MemLabelIdentifier::GfxDevice);
    return *batch;
}

void BM_WriteRendererInstanceProperties_ObjectToWorldAndInverse_500(benchmark::State& state)
{
    MatrixBatch& batch = Matrices();
    const dynamic_array<InstancedProperty>& properties = batch.layout.GetProperties();
    void* blocks[1] = {batch.values.data()};
    for (auto _ : state)
    {
        WriteRendererInstanceProperties(properties.data(), uint32_t(properties.size()), batch.layout.GetGroupMask(), blocks, 0, kMatrixInstances, nullptr,
            batch.nodeList);
        benchmark::DoNotOptimize(batch.values.data());
        benchmark::ClobberMemory();
    }
    if (batch.layout.GetGroupMask() != (1u << 14) || batch.values[32 * 7 + 12] != 7.0f)
        state.SkipWithError("the matrices are not written as one group");
}

void BM_InvertAffineAndCopy_500(benchmark::State& state)
{
    MatrixBatch& batch = Matrices();
    const RenderNode* nodes = batch.queue.GetNodes().data();
    for (auto _ : state)
    {
        float* out = batch.values.data();
        for (uint32_t i = 0; i < kMatrixInstances; ++i, out += 32)
        {
            const Matrix4x4f& world = nodes[batch.records[i].words[0]].rendererData.worldMatrix;
            Matrix4x4f inverse;
            if (!InvertMatrix4x4Affine(world, inverse))
                std::memset(&inverse, 0, sizeof(inverse));
            std::memcpy(out, &world, 64);
            std::memcpy(out + 16, &inverse, 64);
        }
        benchmark::DoNotOptimize(batch.values.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_InstancedPropertyLayout_Build);
BENCHMARK(BM_InstancedPropertyLayout_CopyMembersAnchor);
BENCHMARK(BM_CanInstance_8Props);
BENCHMARK(BM_LowerBound_8Props);
BENCHMARK(BM_WriteRendererInstanceProperties_ObjectToWorldAndInverse_500);
BENCHMARK(BM_InvertAffineAndCopy_500);

void PrintGfxInstancingRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_InstancedPropertyLayout_Build", "BM_InstancedPropertyLayout_CopyMembersAnchor");
    reporter.PrintRatio("BM_CanInstance_8Props", "BM_LowerBound_8Props");
    reporter.PrintRatio("BM_WriteRendererInstanceProperties_ObjectToWorldAndInverse_500", "BM_InvertAffineAndCopy_500");
}
