// Scene culling against plain loops, per node, in wall-clock time (the culling jobs run on
// workers): 100,000 random nodes culled by six camera planes with no, 1, 2 and 8 workers against
// the scalar box-plane loop; 10,000 visible per-frame renderers turned into render nodes against
// a loop that copies their data blocks into a std::vector of records; the six planes of a matrix
// against extracting them with glm.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
// The engine side of the ratios the binary prints.
const char* const kCullingEngine = "kestu";
constexpr int kCullNodeCount = 100000;
constexpr int kRenderNodeCount = 10000;

double WallNanoseconds()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::string CullCase(int workers)
{
    return "cull 100000 nodes, " + std::to_string(workers) + " workers";
}

glm::mat4 CameraMatrix()
{
    const glm::mat4 view = glm::lookAt(glm::vec3(0, 0, -50), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
    return glm::perspective(glm::radians(60.0f), 1.5f, 0.3f, 120.0f) * view;
}

Matrix4x4f FromGlm(const glm::mat4& m)
{
    Matrix4x4f out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.Get(r, c) = m[c][r];
    return out;
}

// Random boxes in a cube of 160 units around the camera's target, about a quarter of them seen.
struct CullingScene
{
    IntermediateRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SceneCullingParameters parameters;

    CullingScene()
    {
        std::mt19937 random(99);
        std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
        std::uniform_real_distribution<float> extent(0.0f, 4.0f);
        nodes.resize(kCullNodeCount);
        bounds.resize(kCullNodeCount);
        for (int i = 0; i < kCullNodeCount; ++i)
        {
            nodes[size_t(i)].renderer = &renderer;
            nodes[size_t(i)].layer = i & 31;
            bounds[size_t(i)] = AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(extent(random), extent(random), extent(random)));
        }
        parameters.cullingMask = 0xFFFFFFFFu;
        parameters.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
        ComputeFrustumPlanes(FromGlm(CameraMatrix()), parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
        parameters.sceneNodeLists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), nodes.data(), nodes.size()};
    }
};

CullingScene& Scene()
{
    static CullingScene scene;
    return scene;
}

void BM_CullNodeBatch(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("Job", "Worker", workers);
    CullingScene& scene = Scene();
    IndexList visible[kSceneNodeListCount];
    AllocateIndexListsForNodeLists(scene.parameters.sceneNodeLists, visible);
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const double start = WallNanoseconds();
        JobGroupHandle fence;
        ScheduleRendererCulling(fence, scene.parameters, visible);
        if (fence.IsValid())
            SyncJobGroupHandle(fence);
        elapsed += WallNanoseconds() - start;
    }
    benchmark::DoNotOptimize(visible[kDynamicSceneNodes].size);
    for (IndexList& list : visible)
        FreeIndexList(list);
    if (workers > 0)
        DestroyJobQueue();
    Kestu::Bench::RecordMeasuredTime(state, CullCase(workers), kCullingEngine, elapsed, kCullNodeCount);
}
BENCHMARK(BM_CullNodeBatch)->Arg(0)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// The anchor: every node's masks and its box against the six planes, one plane at a time.
void BM_CullNodeBatch_ScalarLoop(benchmark::State& state)
{
    CullingScene& scene = Scene();
    std::vector<int32_t> visible(scene.nodes.size());
    const Plane* planes = scene.parameters.cullingPlanes;
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const double start = WallNanoseconds();
        size_t count = 0;
        for (size_t i = 0; i < scene.nodes.size(); ++i)
        {
            const SceneNode& node = scene.nodes[i];
            if ((scene.parameters.cullingMask & (1u << (node.layer & 31))) == 0 || (node.sceneMask & scene.parameters.sceneMask) == 0)
                continue;
            const AABB& box = scene.bounds[i];
            bool inside = true;
            for (int p = 0; p < 6 && inside; ++p)
            {
                const Vector3f& n = planes[p].normal;
                inside = Dot(n, box.m_Center) + planes[p].distance + std::fabs(n.x) * box.m_Extent.x + std::fabs(n.y) * box.m_Extent.y +
                        std::fabs(n.z) * box.m_Extent.z >= 0.0f;
            }
            if (inside)
                visible[count++] = int32_t(i);
        }
        benchmark::DoNotOptimize(count);
        elapsed += WallNanoseconds() - start;
    }
    for (int workers : {0, 1, 2, 8})
        Kestu::Bench::RecordMeasuredTime(state, CullCase(workers), "scalar loop", elapsed, kCullNodeCount);
}
BENCHMARK(BM_CullNodeBatch_ScalarLoop)->UseRealTime();

// 10,000 visible per-frame renderers, each with one material.
struct NodeScene
{
    std::vector<std::unique_ptr<IntermediateRenderer>> renderers;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> indices;
    SceneNodeList lists[kSceneNodeListCount] = {};
    IndexList visible[kSceneNodeListCount];

    NodeScene()
    {
        for (int i = 0; i < kRenderNodeCount; ++i)
        {
            renderers.push_back(std::make_unique<IntermediateRenderer>());
            renderers.back()->Initialize(Matrix4x4f::identity, AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1)), 0, i & 31, 1, true);
            SceneNode node;
            node.renderer = renderers.back().get();
            nodes.push_back(node);
            bounds.push_back(renderers.back()->GetWorldAABB());
            indices.push_back(i);
        }
        lists[kSceneIntermediateNodes] = SceneNodeList{bounds.data(), nodes.data(), nodes.size()};
        visible[kSceneIntermediateNodes] = IndexList{indices.data(), kRenderNodeCount, kRenderNodeCount};
    }
};

void BM_PrepareRenderNodes_Kestu(benchmark::State& state)
{
    static NodeScene scene;
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const double start = WallNanoseconds();
        FinishRenderNodes(PrepareRenderNodes(queue, scene.visible, scene.lists, nullptr, nullptr, 0, 0, 0), nullptr, 0);
        elapsed += WallNanoseconds() - start;
        benchmark::DoNotOptimize(queue.GetNodes().data());
        queue.Clear(true);
    }
    Kestu::Bench::RecordMeasuredTime(state, "render nodes of 10000 renderers", kCullingEngine, elapsed, kRenderNodeCount);
}
BENCHMARK(BM_PrepareRenderNodes_Kestu)->UseRealTime();

// The anchor: each renderer's data block, layer and pointer copied into a record.
void BM_PrepareRenderNodes_Vector(benchmark::State& state)
{
    static NodeScene scene;
    struct Record
    {
        BaseRendererData data;
        int32_t layer;
        BaseRenderer* renderer;
    };
    std::vector<Record> records;
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const double start = WallNanoseconds();
        records.clear();
        for (int32_t index : scene.indices)
        {
            BaseRenderer* renderer = scene.nodes[size_t(index)].renderer;
            records.push_back(Record{renderer->GetRendererData(), renderer->GetLayer(), renderer});
        }
        elapsed += WallNanoseconds() - start;
        benchmark::DoNotOptimize(records.data());
    }
    Kestu::Bench::RecordMeasuredTime(state, "render nodes of 10000 renderers", "std::vector", elapsed, kRenderNodeCount);
}
BENCHMARK(BM_PrepareRenderNodes_Vector)->UseRealTime();

void BM_ComputeFrustumPlanes_Kestu(benchmark::State& state)
{
    const Matrix4x4f matrix = FromGlm(CameraMatrix());
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        Plane planes[6];
        ComputeFrustumPlanes(matrix, planes);
        benchmark::DoNotOptimize(planes);
    }
    Kestu::Bench::RecordMeasuredTime(state, "six planes of a matrix", kCullingEngine, Kestu::Bench::ThreadCpuNanoseconds() - start, 1);
}
BENCHMARK(BM_ComputeFrustumPlanes_Kestu);

// The anchor: the same row sums with glm, normalised by the normal's length.
void BM_ComputeFrustumPlanes_Glm(benchmark::State& state)
{
    const glm::mat4 matrix = CameraMatrix();
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        glm::vec4 planes[6];
        const glm::vec4 row3 = glm::row(matrix, 3);
        for (int i = 0; i < 6; ++i)
        {
            const glm::vec4 row = glm::row(matrix, i / 2);
            planes[i] = (i & 1) == 0 ? row3 + row : row3 - row;
            planes[i] /= glm::length(glm::vec3(planes[i]));
        }
        benchmark::DoNotOptimize(planes);
    }
    Kestu::Bench::RecordMeasuredTime(state, "six planes of a matrix", "glm", Kestu::Bench::ThreadCpuNanoseconds() - start, 1);
}
BENCHMARK(BM_ComputeFrustumPlanes_Glm);
} // namespace
