// Trail benchmarks, each against its anchor in the same run:
//   BM_BuildLineGeometry_1000 / BM_NaiveStrip_1000: a strip of 1,000 positions on a wave, with 4
//     corner vertices at each join and lighting data off, against a strip builder that writes one
//     pair of 24-byte vertices a position from the segment's normalised side vector (no joins,
//     no colour gradient, no width curve).
//   BM_TransformLinePoints_1000 / BM_GlmNormalize_1000: the point pass of the same strip (strip
//     space, lengths, side directions, joins) against glm::normalize of its 1,000 segment
//     directions.
//   BM_TrailPrepareGeometry_200/1, /4: one camera pass's geometry of 200 trails of 64 points each
//     (the range reserved, the job records made, the strip jobs run and waited for) on 1 and 4
//     job workers (the scaling: 4 workers against 1).
//   BM_TrailTransformChanges_1000 / BM_EmptyTransformChanges_1000: 1,000 moving trails through
//     the renderer update's transform-change callback (the distance test, expiry and bounds of
//     each) against 1,000 moved transforms handed to an empty transform-change callback.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cmath>
#include <cstring>
#include <vector>
#include <glm/glm.hpp>
#include "Runtime/2D/LineGeometry.h"
#include "Runtime/2D/LineParameters.h"
#include "Runtime/2D/TrailRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Renderer/RendererUpdateManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
constexpr int32_t kPositions = 1000;

std::vector<Vector3f> WavePositions()
{
    std::vector<Vector3f> positions(kPositions);
    for (int32_t i = 0; i < kPositions; ++i)
        positions[size_t(i)] = Vector3f(float(i) * 0.1f, std::sin(float(i) * 0.05f) * 2.0f, 0.0f);
    return positions;
}

void BM_BuildLineGeometry_1000(benchmark::State& state)
{
    LineParameters parameters(MemLabelIdentifier::Sprites);
    parameters.numCornerVertices = 4;
    parameters.alignment = 1;
    parameters.widthMultiplier = 0.2f;
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<uint8_t> vertices(GetLineVertexCount(kPositions, 4, 0) * 24);
    for (auto _ : state)
    {
        BuildLineGeometry(vertices.data(), parameters, Matrix4x4f::identity, Matrix4x4f::identity, positions.data(), nullptr, kPositions, 0.0f);
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BuildLineGeometry_1000);

void BM_NaiveStrip_1000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<uint8_t> vertices(size_t(kPositions) * 2 * 24);
    const uint32_t white = 0xFFFFFFFFu;
    for (auto _ : state)
    {
        uint8_t* cursor = vertices.data();
        for (int32_t i = 0; i < kPositions; ++i)
        {
            const int32_t j = i > 0 ? i : 1;
            const glm::vec2 d(positions[size_t(j - 1)].x - positions[size_t(j)].x, positions[size_t(j - 1)].y - positions[size_t(j)].y);
            const glm::vec2 side = glm::normalize(glm::vec2(d.y, -d.x)) * 0.1f;
            const float u = float(i) / float(kPositions - 1);
            for (float s : {-1.0f, 1.0f})
            {
                const float vertex[3] = {positions[size_t(i)].x + side.x * s, positions[size_t(i)].y + side.y * s, 0.0f};
                const float uv[2] = {u, s < 0 ? 1.0f : 0.0f};
                std::memcpy(cursor, vertex, 12);
                std::memcpy(cursor + 12, &white, 4);
                std::memcpy(cursor + 16, uv, 8);
                cursor += 24;
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_NaiveStrip_1000);

void BM_TransformLinePoints_1000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<float> strip(size_t(kPositions) * 4), lengths(kPositions), ratios(kPositions);
    std::vector<Vector2f> sides(kPositions), joins(kPositions);
    LineGeometryWorkspace workspace;
    workspace.positionCount = kPositions;
    workspace.alignment = 1;
    workspace.stripPositions = strip.data();
    workspace.segmentLengths = lengths.data();
    workspace.widthRatios = ratios.data();
    workspace.sides = sides.data();
    workspace.joinOffsets = joins.data();
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(TransformLinePoints(workspace, Matrix4x4f::identity, positions.data(), 0.2f));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TransformLinePoints_1000);

void BM_GlmNormalize_1000(benchmark::State& state)
{
    const std::vector<Vector3f> positions = WavePositions();
    std::vector<glm::vec3> directions(kPositions);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kPositions; ++i)
        {
            const int32_t j = i > 0 ? i : 1;
            directions[size_t(i)] = glm::normalize(glm::vec3(positions[size_t(j - 1)].x - positions[size_t(j)].x,
                positions[size_t(j - 1)].y - positions[size_t(j)].y, positions[size_t(j - 1)].z - positions[size_t(j)].z));
        }
        benchmark::DoNotOptimize(directions.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GlmNormalize_1000);

// ---- trails as components ----

// Game objects with the components; with trails, each carries the points asked for on a line.
struct BenchObjects
{
    BenchObjects(int count, const char* component, int points)
    {
        const char* const components[] = {"Transform", component, nullptr};
        for (int i = 0; i < count; ++i)
        {
            GameObject* object = CreateGameObjectWithComponents("Bench", components);
            objects.push_back(object);
            if (TrailRenderer* trail = object->QueryComponent<TrailRenderer>())
            {
                for (int p = 0; p < points; ++p)
                    trail->AddPoint(Vector3f(float(p) * 0.5f, float(i), 0.0f), 0.0f);
                renderers.push_back(trail);
            }
        }
    }
    ~BenchObjects()
    {
        for (GameObject* object : objects)
            DestroyObjectHighLevel(object);
    }
    // Every transform a hundredth of a unit along x, back and forth: below the trails' minimum
    // vertex distance, so no trail grows while every one is told of its move.
    void Move(int step)
    {
        const float x = (step & 1) != 0 ? 0.01f : 0.0f;
        for (size_t i = 0; i < objects.size(); ++i)
            objects[i]->QueryTransform()->SetPosition(Vector3f(x, float(i), 0.0f));
    }
    std::vector<GameObject*> objects;
    std::vector<BaseRenderer*> renderers;
};

void BM_TrailPrepareGeometry_200(benchmark::State& state)
{
    CreateJobQueue("Job", "Worker", int(state.range(0)));
    GfxDeviceRecorder device;
    device.SetRecording(false);
    SetGfxDevice(&device);
    {
        BenchObjects trails(200, "TrailRenderer", 64);
        const RendererCameraData camera;
        for (auto _ : state)
        {
            TrailRenderer::PrepareGeometry(trails.renderers.data(), trails.renderers.size(), camera);
            GeometryJobFence fence = static_cast<TrailRenderer*>(trails.renderers[0])->GetDrawRecord().fence;
            device.PutGeometryJobGroupHandle(fence);
            GetGeometryJobTasks().EndGeometryJobFrame(device);
            EndOfFrameGfxDeviceCleanup(device);
        }
        if (static_cast<TrailRenderer*>(trails.renderers[0])->GetDrawRecord().vertexCount == 0)
            state.SkipWithError("the trails built no strips");
    }
    SetGfxDevice(nullptr);
    DestroyJobQueue();
    state.SetItemsProcessed(state.iterations() * 200);
}
BENCHMARK(BM_TrailPrepareGeometry_200)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_TrailTransformChanges_1000(benchmark::State& state)
{
    BenchObjects trails(1000, "TrailRenderer", 16);
    int step = 0;
    for (auto _ : state)
    {
        trails.Move(++step);
        GetRendererUpdateManagerPtr()->UpdateAll(GetRendererScene());
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TrailTransformChanges_1000)->Unit(benchmark::kMicrosecond);

void IgnoreChangedTransforms(void*, uint32_t, const TransformAccess*, const uint64_t*, uint32_t) {}

void BM_EmptyTransformChanges_1000(benchmark::State& state)
{
    TransformChangeDispatch& dispatch = *GetTransformChangeDispatchPtr();
    int32_t system = dispatch.RegisterSystem("BenchEmpty", 1u << TransformChangeDispatch::kInterestedInGlobalTranslation);
    {
        BenchObjects plain(1000, nullptr, 0);
        for (GameObject* object : plain.objects)
        {
            const TransformAccess access = object->QueryTransform()->GetTransformAccess();
            dispatch.SetSystemInterested(*access.hierarchy, access.index, system, true);
        }
        int step = 0;
        for (auto _ : state)
        {
            plain.Move(++step);
            dispatch.ForEachChangedTransform(uint64_t(1) << system, &IgnoreChangedTransforms, nullptr, nullptr);
        }
    }
    dispatch.UnregisterSystem(system);
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EmptyTransformChanges_1000)->Unit(benchmark::kMicrosecond);

void InitializeTrailClasses(MessageHandler&)
{
    Renderer::InitializeClass();
    TrailRenderer::InitializeClass();
}
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules({.modules = {"Camera", "Transform", "GI", "2D", "Shaders", "Graphics", "Misc", "Physics2D"},
        .gameObjects = true,
        .messageHandlers = &InitializeTrailClasses,
        .activeScene = true,
        .registerModules = true,
        .loadModules = true});
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_BuildLineGeometry_1000", "BM_NaiveStrip_1000");
        reporter.PrintRatio("BM_TransformLinePoints_1000", "BM_GlmNormalize_1000");
        reporter.PrintRatio("BM_TrailPrepareGeometry_200/4/real_time", "BM_TrailPrepareGeometry_200/1/real_time");
        reporter.PrintRatio("BM_TrailTransformChanges_1000", "BM_EmptyTransformChanges_1000");
    });
    return Kestu::Bench::FinishBenchmarks();
}
