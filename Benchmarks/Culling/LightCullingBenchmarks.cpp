// Light culling against plain loops, on the calling thread: 256 point and spot lights culled by
// the six camera planes into visible and fading lights (anchor: the scalar sphere-plane loop),
// and the per-object light lists of 10,000 render nodes under 8 point lights (anchor: a nested
// loop pushing the lights that reach each node, then std::sort of each node's entries).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <memory>
#include <random>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Lighting/LightAttenuation.h"

namespace lightbench
{
const char* const kLightEngine = "kestu";
constexpr int kLightCount = 256;
constexpr int kLitNodeCount = 10000;
constexpr int kNodeLightCount = 8;

Matrix4x4f LightCameraMatrix()
{
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 1.5f, 0.3f, 120.0f);
    return projection;
}

struct LightScene
{
    std::vector<std::unique_ptr<Light>> lights;
    Plane planes[6];

    LightScene()
    {
        ComputeFrustumPlanes(LightCameraMatrix(), planes);
        std::mt19937 random(5);
        std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
        std::uniform_real_distribution<float> range(1.0f, 10.0f);
        for (int i = 0; i < kLightCount; ++i)
        {
            SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
            data->m_Type = (i & 3) == 0 ? kLightSpot : kLightPoint;
            data->m_Range = range(random);
            data->m_LocalToWorld.SetTranslate(Vector3f(coordinate(random), coordinate(random), -std::abs(coordinate(random))));
            lights.push_back(std::make_unique<Light>(data));
            GetLightManager()->AddLight(*lights.back());
        }
    }
};

void BM_LightCulling_256Lights(benchmark::State& state)
{
    LightScene scene;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        CullResults results;
        SceneCullingParameters& parameters = results.GetSceneCullingParameters();
        SetCullingPlanes(parameters, LODParameters(), 0xFFFFFFFFu, SceneCullingParameters::kDefaultSceneCullingMask, scene.planes, 6);
        parameters.cullingMatrix = LightCameraMatrix();
        parameters.cullLights = 1;
        CullLights(results);
        WaitForCullingJobs(results);
        benchmark::DoNotOptimize(results.activeLights.lights.size());
    }
    Kestu::Bench::RecordMeasuredTime(state, "cull 256 lights", kLightEngine, Kestu::Bench::ThreadCpuNanoseconds() - start, 1);
}
BENCHMARK(BM_LightCulling_256Lights);

// The anchor: each sphere against the six planes, visible or fading by its outside distance.
void BM_LightCulling_ScalarLoop(benchmark::State& state)
{
    LightScene scene;
    std::vector<Vector3f> centres;
    std::vector<float> radii;
    for (const auto& light : scene.lights)
    {
        centres.push_back(light->GetLightData().GetPosition());
        radii.push_back(light->GetLightData().m_Range);
    }
    std::vector<int> visible, fading;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        visible.clear();
        fading.clear();
        for (int i = 0; i < kLightCount; ++i)
        {
            float outside = 0.0f;
            for (const Plane& plane : scene.planes)
                outside = std::max(outside, -(Dot(plane.normal, centres[size_t(i)]) + plane.distance));
            if (outside < radii[size_t(i)])
                visible.push_back(i);
            else if (outside < 2.0f * radii[size_t(i)])
                fading.push_back(i);
        }
        benchmark::DoNotOptimize(visible.data());
        benchmark::DoNotOptimize(fading.data());
    }
    Kestu::Bench::RecordMeasuredTime(state, "cull 256 lights", "scalar loop", Kestu::Bench::ThreadCpuNanoseconds() - start, 1);
}
BENCHMARK(BM_LightCulling_ScalarLoop);

struct LitNodeScene
{
    RenderNodeQueue queue{MemLabelIdentifier::TempJobAlloc};
    SharedLightData light{MemLabelIdentifier::Renderer};
    ActiveLights lights;

    LitNodeScene()
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        for (int i = 0; i < kLitNodeCount; ++i)
        {
            RenderNode& node = queue.GetNodes().push_back();
            node = RenderNode{};
            const Vector3f centre(coordinate(random), coordinate(random), 0.0f);
            node.rendererData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.localAABB = AABB(Vector3f(), Vector3f(0.5f, 0.5f, 0.5f));
            node.rendererData.worldMatrix.SetTranslate(centre);
        }
        for (int i = 0; i < kNodeLightCount; ++i)
        {
            ActiveLight& active = lights.lights.push_back();
            active.light = &light;
            active.type = kLightPoint;
            active.importance = 1.0f + float(i);
            active.position = Vector3f(coordinate(random), coordinate(random), 0.0f);
            active.range = 30.0f;
            active.cullingMask = 0xFFFFFFFFu;
        }
        lights.pointCount = kNodeLightCount;
    }
    ~LitNodeScene()
    {
        for (ActiveLight& active : lights.lights)
            active.light = nullptr;
    }
};

void BM_PerObjectLights_10000x8(benchmark::State& state)
{
    LitNodeScene scene;
    PerObjectLists lists;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        SchedulePerObjectLights(1, scene.queue, scene.lights, lists);
        SyncCullingFence(lists.lightFence);
        benchmark::DoNotOptimize(lists.lightEntries.data());
    }
    Kestu::Bench::RecordMeasuredTime(state, "per-object lights 10000 x 8", kLightEngine, Kestu::Bench::ThreadCpuNanoseconds() - start, 1);
}
BENCHMARK(BM_PerObjectLights_10000x8);

// The anchor: per node, every light whose sphere meets the node's box, with the falloff, then
// std::sort of that node's entries.
void BM_PerObjectLights_NestedLoop(benchmark::State& state)
{
    LitNodeScene scene;
    std::vector<PerObjectLightEntry> entries;
    std::vector<uint32_t> offsets(kLitNodeCount + 1);
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        entries.clear();
        for (int n = 0; n < kLitNodeCount; ++n)
        {
            offsets[size_t(n)] = uint32_t(entries.size());
            const AABB& box = scene.queue.GetNodes()[size_t(n)].rendererData.worldAABB;
            for (int l = 0; l < kNodeLightCount; ++l)
            {
                const ActiveLight& light = scene.lights.lights[size_t(l)];
                const Vector3f d = light.position - box.m_Center;
                const float x = std::max(std::abs(d.x) - box.m_Extent.x, 0.0f);
                const float y = std::max(std::abs(d.y) - box.m_Extent.y, 0.0f);
                const float z = std::max(std::abs(d.z) - box.m_Extent.z, 0.0f);
                if (x * x + y * y + z * z > light.range * light.range)
                    continue;
                const float falloff = 1.0f / (25.0f * SqrMagnitude(d) / (light.range * light.range) + 1.0f);
                entries.push_back(PerObjectLightEntry{l, light.importance * falloff});
            }
            std::sort(entries.begin() + offsets[size_t(n)], entries.end(),
                [](const PerObjectLightEntry& a, const PerObjectLightEntry& b) { return a.importance > b.importance; });
        }
        offsets[kLitNodeCount] = uint32_t(entries.size());
        benchmark::DoNotOptimize(entries.data());
    }
    Kestu::Bench::RecordMeasuredTime(state, "per-object lights 10000 x 8", "nested loop", Kestu::Bench::ThreadCpuNanoseconds() - start, 1);
}
BENCHMARK(BM_PerObjectLights_NestedLoop);
} // namespace lightbench
