// The renderer scene against plain arrays, per node, in thread processor time: 10,000 sprite
// renderers leave the scene in a random order and join it again (disabled and enabled, the
// component path), and one frame's became-invisible and became-visible passes with 30 % of the
// nodes seen, in the steady state where nobody's visibility changes.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <numeric>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
const char* const kEngine = "kestu";
const char* const kAnchor = "std::vector";
constexpr int kNodeCount = 10000;

const TestModules kCullingBenchModules = {.modules = {"Camera", "Transform", "2D"}, .gameObjects = true, .activeScene = true, .registerModules = true};

std::vector<SpriteRenderer*> s_Renderers;
// The removal order, the same on both sides.
std::vector<int> s_Order;
// Every third or fourth node (3,000 of 10,000), ascending.
std::vector<int32_t> s_Visible;

void Record(benchmark::State& state, const char* caseName, const char* side, double start)
{
    Kestu::Bench::RecordMeasuredTime(state, caseName, side, Kestu::Bench::ThreadCpuNanoseconds() - start, kNodeCount);
}

void BM_RendererSceneAddRemove_Kestu(benchmark::State& state)
{
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int index : s_Order)
            s_Renderers[size_t(index)]->SetEnabled(false);
        for (int index : s_Order)
            s_Renderers[size_t(index)]->SetEnabled(true);
    }
    benchmark::DoNotOptimize(GetRendererScene().GetNodeCount());
    Record(state, "remove and add every node", kEngine, start);
}
BENCHMARK(BM_RendererSceneAddRemove_Kestu);

// The anchor: the same three parallel arrays and a handle per renderer, swap-and-pop.
void BM_RendererSceneAddRemove_Vector(benchmark::State& state)
{
    std::vector<SceneNode> nodes(kNodeCount);
    std::vector<AABB> bounds(kNodeCount);
    std::vector<uint8_t> visibility(kNodeCount, 0);
    std::vector<int32_t> owners(kNodeCount);
    std::vector<int32_t> handles(kNodeCount);
    std::iota(owners.begin(), owners.end(), 0);
    std::iota(handles.begin(), handles.end(), 0);
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int index : s_Order)
        {
            const size_t hole = size_t(handles[size_t(index)]);
            nodes[hole] = nodes.back();
            bounds[hole] = bounds.back();
            visibility[hole] = visibility.back();
            owners[hole] = owners.back();
            handles[size_t(owners[hole])] = int32_t(hole);
            handles[size_t(index)] = -1;
            nodes.pop_back();
            bounds.pop_back();
            visibility.pop_back();
            owners.pop_back();
        }
        for (int index : s_Order)
        {
            handles[size_t(index)] = int32_t(nodes.size());
            SceneNode& node = nodes.emplace_back();
            node.layer = index & 31;
            bounds.push_back(AABB());
            visibility.push_back(0);
            owners.push_back(index);
        }
    }
    benchmark::DoNotOptimize(handles.data());
    Record(state, "remove and add every node", kAnchor, start);
}
BENCHMARK(BM_RendererSceneAddRemove_Vector);

void BM_NotifyVisibility_Kestu(benchmark::State& state)
{
    RendererScene& scene = GetRendererScene();
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        scene.NotifyInvisible();
        scene.NotifyVisibility(nullptr, 0, s_Visible.data(), s_Visible.size());
    }
    benchmark::DoNotOptimize(scene.GetVisibility().data());
    Record(state, "a frame's visibility passes", kEngine, start);
}
BENCHMARK(BM_NotifyVisibility_Kestu);

// The anchor: the same byte arithmetic, with the same tests for the calls nobody needs.
void BM_NotifyVisibility_Vector(benchmark::State& state)
{
    std::vector<uint8_t> visibility(kNodeCount, 0);
    int64_t calls = 0;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (uint8_t& byte : visibility)
        {
            calls += byte == 2 ? 1 : 0;
            byte = uint8_t((byte & 1) << 1);
        }
        for (int32_t index : s_Visible)
            visibility[size_t(index)] |= 1;
        for (uint8_t& byte : visibility)
            if (byte == 1)
            {
                ++calls;
                byte |= 4;
            }
    }
    benchmark::DoNotOptimize(calls);
    benchmark::DoNotOptimize(visibility.data());
    Record(state, "a frame's visibility passes", kAnchor, start);
}
BENCHMARK(BM_NotifyVisibility_Vector);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kCullingBenchModules);
    const char* const components[] = {"Transform", "SpriteRenderer", nullptr};
    for (int i = 0; i < kNodeCount; ++i)
        s_Renderers.push_back(CreateGameObjectWithComponents("Sprite", components)->QueryComponent<SpriteRenderer>());
    s_Order.resize(kNodeCount);
    std::iota(s_Order.begin(), s_Order.end(), 0);
    std::shuffle(s_Order.begin(), s_Order.end(), std::mt19937(20240611u));
    for (int32_t i = 0; i < kNodeCount; ++i)
        if ((i * 3) % 10 < 3)
            s_Visible.push_back(i);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kEngine);
        reporter.PrintRatio("BM_EmitLineCorner", "BM_EmitLineCorner_Std");
    });
    for (SpriteRenderer* renderer : s_Renderers)
        DestroyObjectHighLevel(&renderer->GetGameObject());
    return Kestu::Bench::FinishBenchmarks();
}
