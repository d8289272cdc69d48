// The renderer update before culling, per renderer, in wall time (the change dispatch hands its
// batches to job workers): 10,000 sprite renderers, every one moved since the last update, brought
// up to date by the update manager with the sprite renderer's callback (world matrix from the
// hierarchy, previous matrix once per frame, world bounds written to the renderer and its scene
// node), against a plain loop that multiplies the same 10,000 matrices and bounds.
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"

namespace
{
const char* const kEngine = "kestu";
const char* const kAnchor = "plain loop";
constexpr int kRendererCount = 10000;
const AABB kSpriteBounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.0f));

const TestModules kRenderLoopBenchModules = {.modules = {"Camera", "Transform", "2D", "Graphics"}, .gameObjects = true, .activeScene = true, .registerModules = true};

std::vector<SpriteRenderer*> s_Renderers;

Vector3f PositionOf(int index, int step)
{
    return Vector3f(float(index % 100) + 0.001f * float(step), float(index / 100), 0.0f);
}

double Nanoseconds()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

void BM_UpdateMovedRenderers_Kestu(benchmark::State& state)
{
    RendererUpdateManager& updates = *GetRendererUpdateManagerPtr();
    RendererScene& scene = GetRendererScene();
    double measured = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        for (int i = 0; i < kRendererCount; ++i)
            s_Renderers[size_t(i)]->GetGameObject().QueryTransform()->SetPosition(PositionOf(i, step));
        const double start = Nanoseconds();
        updates.UpdateAll(scene);
        measured += Nanoseconds() - start;
    }
    benchmark::DoNotOptimize(scene.GetBounds().data());
    Kestu::Bench::RecordMeasuredTime(state, "moved sprite renderers brought up to date", kEngine, measured, kRendererCount);
}
BENCHMARK(BM_UpdateMovedRenderers_Kestu);

// The anchor: the same matrices from the same positions and rotations, the same previous-matrix
// copy and bounds, in one loop over arrays.
void BM_UpdateMovedRenderers_PlainLoop(benchmark::State& state)
{
    std::vector<Vector3f> positions(kRendererCount);
    std::vector<Matrix4x4f> world(kRendererCount, Matrix4x4f::identity);
    std::vector<Matrix4x4f> previous(kRendererCount, Matrix4x4f::identity);
    std::vector<AABB> bounds(kRendererCount);
    const Quaternionf rotation;
    const Vector3f scale(1.0f, 1.0f, 1.0f);
    double measured = 0.0;
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        for (int i = 0; i < kRendererCount; ++i)
            positions[size_t(i)] = PositionOf(i, step);
        const double start = Nanoseconds();
        for (size_t i = 0; i < size_t(kRendererCount); ++i)
        {
            previous[i] = world[i];
            world[i].SetTRS(positions[i], rotation, scale);
            TransformAABB(kSpriteBounds, world[i], bounds[i]);
        }
        measured += Nanoseconds() - start;
        benchmark::DoNotOptimize(bounds.data());
    }
    benchmark::DoNotOptimize(previous.data());
    Kestu::Bench::RecordMeasuredTime(state, "moved sprite renderers brought up to date", kAnchor, measured, kRendererCount);
}
BENCHMARK(BM_UpdateMovedRenderers_PlainLoop);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kRenderLoopBenchModules);
    if (GetRendererUpdateManagerPtr() == nullptr)
        RendererUpdateManager::Create();
    RendererUpdateManager& updates = *GetRendererUpdateManagerPtr();
    // The sprite renderer's own transform updates.
    SpriteRenderer::InitializeClass();
    const char* const components[] = {"Transform", "SpriteRenderer", nullptr};
    for (int i = 0; i < kRendererCount; ++i)
        s_Renderers.push_back(CreateGameObjectWithComponents("Sprite", components)->QueryComponent<SpriteRenderer>());
    updates.UpdateAll(GetRendererScene());
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    for (SpriteRenderer* renderer : s_Renderers)
        DestroyObjectHighLevel(&renderer->GetGameObject());
    return Kestu::Bench::FinishBenchmarks();
}
