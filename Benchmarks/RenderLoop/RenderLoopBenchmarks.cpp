// The dispatch's list building against a plain loop, per node, in thread processor time: 10,000
// sprite-like nodes (one transparent material each, no sorting groups) seen by an orthographic
// camera become 10,000 transparent records, into lists that start empty every frame as a new
// render's do.
#include <benchmark/benchmark.h>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Shaders/Material.h"

namespace
{
const char* const kEngine = "kestu";
const char* const kAnchor = "std::vector";
constexpr int kNodeCount = 10000;

SharedRenderData* s_Shared = nullptr;
SharedMaterialData* s_Material = nullptr;
std::vector<RenderNodeMaterial> s_Slots;

void Record(benchmark::State& state, const char* side, double start)
{
    Kestu::Bench::RecordMeasuredTime(state, "records of 10,000 nodes", side, Kestu::Bench::ThreadCpuNanoseconds() - start, kNodeCount);
}

// The view of a camera at (0, 0, -10) looking along +z.
Matrix4x4f CameraView()
{
    Matrix4x4f view = Matrix4x4f::identity;
    view.Get(2, 2) = -1.0f;
    view.Get(2, 3) = -10.0f;
    return view;
}

void BM_RenderObjectLists_Kestu(benchmark::State& state)
{
    RenderLoopContext* context = KESTU_NEW(RenderLoopContext, MemLabelIdentifier::TempJobAlloc);
    context->nodes = &s_Shared->queue;
    context->sharedCullResults = s_Shared;
    context->worldToCamera = CameraView();
    context->transparencySortMode = kTransparencySortOrthographic;
    const ReplacementShaderRequest none;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        context->opaqueObjects = RenderObjectDataList(MemLabelIdentifier::TempJobAlloc);
        context->transparentObjects = RenderObjectDataList(MemLabelIdentifier::TempJobAlloc);
        BuildRenderObjectLists(*context, none);
        benchmark::DoNotOptimize(context->transparentObjects.data());
    }
    Record(state, kEngine, start);
    context->sharedCullResults = nullptr;
    KESTU_DELETE(context, MemLabelIdentifier::TempJobAlloc);
}
BENCHMARK(BM_RenderObjectLists_Kestu);

// The anchor: the same fields in a plain struct per node, the same record per node.
struct PlainNode
{
    Vector3f centre;
    uint32_t sortKey;
    uint32_t sortingGroup;
    int32_t rendererPriority;
    int32_t materialInstanceID;
    int32_t queue;
};

void BM_RenderObjectLists_Vector(benchmark::State& state)
{
    std::vector<PlainNode> nodes(kNodeCount);
    for (int i = 0; i < kNodeCount; ++i)
        nodes[size_t(i)] = PlainNode{Vector3f(float(i % 100), float(i / 100), float(i % 7)), 0x80008000u + uint32_t(i % 16), 0xFFFFF000u, 0, 5, 3000};
    const Matrix4x4f view = CameraView();
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        std::vector<RenderObjectData> opaque;
        std::vector<RenderObjectData> transparent;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const PlainNode& node = nodes[i];
            const float viewZ = view.Get(2, 0) * node.centre.x + view.Get(2, 1) * node.centre.y + view.Get(2, 2) * node.centre.z + view.Get(2, 3);
            std::vector<RenderObjectData>& list = node.queue <= kOpaqueQueueEnd ? opaque : transparent;
            list.push_back(RenderObjectData{nullptr, uint32_t(node.materialInstanceID) << 20, uint32_t(i), int16_t(node.queue), 0, -1, node.rendererPriority, 0,
                viewZ, -viewZ, 0, node.sortKey, node.sortingGroup});
        }
        benchmark::DoNotOptimize(transparent.data());
    }
    Record(state, kAnchor, start);
}
BENCHMARK(BM_RenderObjectLists_Vector);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    s_Shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
    s_Material = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material, MemLabelIdentifier::Material);
    s_Material->materialInstanceID = 5;
    s_Slots.assign(kNodeCount, RenderNodeMaterial{s_Material, 3000});
    dynamic_array<RenderNode>& nodes = s_Shared->queue.GetNodes();
    for (int i = 0; i < kNodeCount; ++i)
    {
        s_Material->AddRef();
        RenderNode& node = nodes.push_back();
        node = RenderNode{};
        node.rendererData.worldAABB = AABB(Vector3f(float(i % 100), float(i / 100), float(i % 7)), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.sortKey = 0x80008000u + uint32_t(i % 16);
        node.materialCount = 1;
        node.materials = &s_Slots[size_t(i)];
    }
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    ReleaseSharedRenderData(s_Shared);
    s_Material->Release();
    return Kestu::Bench::FinishBenchmarks();
}
