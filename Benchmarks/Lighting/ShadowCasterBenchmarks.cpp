// Shadow-caster culling, against its anchor in the same run:
//   BM_CullShadowCasters/<workers> / BM_CullShadowCasters_ScalarLoop: one directional light's
//     casters among 10^5 nodes of one node list, culled by the caster jobs (planes, per-node
//     filter, per-list combine and bounds merge) on 1, 2 and 8 workers, against one thread
//     testing every node's box with IntersectAABBPlanesMasked against the same caster planes
//     and the same shadow-mode and layer filter. The scaling ratio (1 worker over 8) is printed
//     too.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"

void SetUpShadowCasterBenchmarks();
void TearDownShadowCasterBenchmarks();
void PrintShadowCasterRatios(Kestu::Bench::RatioReporter& reporter);

// This file's code is built like the engine's, not like the unoptimised test code.
#define KESTU_BENCH_KERNEL __attribute__((optimize("O2")))

namespace
{
constexpr int32_t kCasterNodeCount = 100000;

struct CasterBenchRenderer : BaseRenderer
{
    CasterBenchRenderer() : BaseRenderer(RendererType(1)) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, RenderNodeFillState&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

struct CasterBenchScene
{
    CasterBenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Plane frustum[6];
    Vector3f direction = Normalize(Vector3f(0.4f, -1.0f, -0.3f));
    uint32_t layerMask = ~(1u << 2);

    CasterBenchScene()
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
        std::uniform_real_distribution<float> size(0.1f, 2.0f);
        std::uniform_int_distribution<int> mode(0, 3);
        std::uniform_int_distribution<int> layer(0, 3);
        for (int32_t i = 0; i < kCasterNodeCount; ++i)
        {
            SceneNode node;
            node.renderer = &renderer;
            node.layer = layer(random);
            node.SetCastShadows(uint32_t(mode(random)));
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random) - 30.0f), Vector3f(size(random), size(random), size(random))));
        }
        worldToClip.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
        InvertMatrix4x4Full(worldToClip, clipToWorld);
        ComputeFrustumPlanes(worldToClip, frustum);
    }

    // Results with the view's shadow data, the light and its record.
    void Prepare(CullResults& results) const
    {
        SceneCullingParameters& parameters = results.GetSceneCullingParameters();
        parameters.cullingMask = 0xFFFFFFFFu;
        parameters.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
        parameters.sceneNodeLists[kDynamicSceneNodes] = SceneNodeList{bounds.data(), nodes.data(), uint64_t(nodes.size())};
        ShadowCullData* shadow = KESTU_NEW(ShadowCullData, MemLabelIdentifier::TempJobAlloc);
        std::copy(frustum, frustum + 6, shadow->frustumPlanes);
        shadow->clipToWorld = clipToWorld;
        shadow->shadowDistance = 50.0f;
        shadow->shadowFar = 50.0f;
        shadow->cullingMask = 0xFFFFFFFFu;
        results.shadowCullingData = shadow;
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = kLightDirectional;
        data->m_CullingMask = layerMask;
        data->m_ShadowType = 1;
        const Vector3f x = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), direction));
        data->m_LocalToWorld.SetAxesAndPosition(Vector3f(), x, Cross(direction, x), direction);
        ActiveLight& active = results.activeLights.lights.push_back();
        active.light = data;
        active.type = kLightDirectional;
        active.cullingMask = layerMask;
        results.shadowCasterRecords.push_back().activeLightIndex = 0;
    }
};

CasterBenchScene* s_Scene = nullptr;

void BM_CullShadowCasters(benchmark::State& state)
{
    const int workers = int(state.range(0));
    CreateJobQueue("Job", "Worker", workers);
    int64_t kept = 0;
    {
        CullResults results;
        s_Scene->Prepare(results);
        for (auto _ : state)
        {
            CullShadowCasters(1, results);
            WaitForCullingJobs(results);
            kept = results.shadowCasterRecords[0].visibleCasters[kDynamicSceneNodes].size;
        }
    }
    benchmark::DoNotOptimize(kept);
    state.counters["kept"] = double(kept);
    DestroyJobQueue();
}
BENCHMARK(BM_CullShadowCasters)->Arg(1)->Arg(2)->Arg(8)->UseRealTime();

// The anchor: one thread, every node's filter and box against the same caster planes.
KESTU_BENCH_KERNEL int32_t ScalarCasterLoop(const CasterBenchScene& scene, const ShadowCasterPlanes& planes, uint32_t planeMask, int32_t* out)
{
    int32_t count = 0;
    for (int32_t i = 0; i < kCasterNodeCount; ++i)
    {
        const SceneNode& node = scene.nodes[size_t(i)];
        if (node.GetCastShadows() == 0 || (scene.layerMask & (1u << (node.layer & 31))) == 0)
            continue;
        if (IntersectAABBPlanesMasked(scene.bounds[size_t(i)], planes.planes, planeMask))
            out[count++] = i;
    }
    return count;
}

void BM_CullShadowCasters_ScalarLoop(benchmark::State& state)
{
    const CasterBenchScene& scene = *s_Scene;
    ShadowCasterPlanes planes;
    BuildShadowCasterPlanes(false, scene.frustum, scene.clipToWorld, Vector3f(), kLightDirectional, scene.direction, planes, nullptr, 1.0f, 1.0f);
    const uint32_t planeMask = (1u << planes.count) - 1u;
    std::vector<int32_t> out(scene.nodes.size());
    int64_t kept = 0;
    for (auto _ : state)
    {
        kept = ScalarCasterLoop(scene, planes, planeMask, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_CullShadowCasters_ScalarLoop)->UseRealTime();
} // namespace

void SetUpShadowCasterBenchmarks()
{
    s_Scene = new CasterBenchScene();
}

void TearDownShadowCasterBenchmarks()
{
    delete s_Scene;
    s_Scene = nullptr;
}

void PrintShadowCasterRatios(Kestu::Bench::RatioReporter& reporter)
{
    for (const char* workers : {"1", "2", "8"})
        reporter.PrintRatio(std::string("BM_CullShadowCasters/") + workers + "/real_time", "BM_CullShadowCasters_ScalarLoop/real_time");
    reporter.PrintRatio("BM_CullShadowCasters/8/real_time", "BM_CullShadowCasters/1/real_time");
}
