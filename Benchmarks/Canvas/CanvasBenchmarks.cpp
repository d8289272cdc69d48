// Canvases: UI::CanvasManager::UpdateRectTransforms over 100 top-level overlay canvases while the
// screen alternates between two sizes (every canvas is driven to a new size and position each
// time), against 100 direct SetSizeDelta calls of alternating values on plain rect transforms;
// and the parent resolution of every canvas of a chain of ten nested canvases, against finding
// the first canvas above each of them (the lookup the resolution is built on). Thread processor
// time; after the run, one line per case prints the engine's time as a ratio of the anchor's.
#include <benchmark/benchmark.h>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasManager.h"

using Kestu::Bench::ThreadCpuNanoseconds;

namespace
{
const char* const kEngine = "kestu";
constexpr int kCanvasCount = 100;
constexpr int kChainDepth = 10;

const TestModules kCanvasBenchModules = {.modules = {"UI"}, .gameObjects = true, .activeScene = true, .registerModules = true};

GameObject* NewRectObject(Transform* parent)
{
    const char* const components[] = {"RectTransform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents("Canvas", components);
    if (parent != nullptr)
        gameObject->QueryTransform()->SetParent(parent);
    return gameObject;
}

UI::Canvas* NewCanvas(Transform* parent, UI::RenderMode mode)
{
    GameObject* gameObject = NewRectObject(parent);
    UI::Canvas* canvas = static_cast<UI::Canvas*>(AddComponent(*gameObject, TypeOf<UI::Canvas>()));
    if (parent == nullptr)
        canvas->SetRenderMode(mode);
    return canvas;
}

void BM_UpdateRectTransforms(benchmark::State& state)
{
    std::vector<UI::Canvas*> canvases;
    for (int i = 0; i < kCanvasCount; ++i)
        canvases.push_back(NewCanvas(nullptr, UI::kRenderModeScreenSpaceOverlay));
    double total = 0;
    bool wide = false;
    for (auto _ : state)
    {
        wide = !wide;
        SetScreenSize(wide ? 1170 : 1000, wide ? 2532 : 2000);
        const double start = ThreadCpuNanoseconds();
        UI::GetCanvasManager().UpdateRectTransforms();
        total += ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "drive 100 overlay canvases", kEngine, total, kCanvasCount);
    for (UI::Canvas* canvas : canvases)
        DestroyObjectHighLevel(&canvas->GetGameObject());
}

void BM_SetSizeDelta(benchmark::State& state)
{
    std::vector<UI::RectTransform*> rects;
    for (int i = 0; i < kCanvasCount; ++i)
        rects.push_back(static_cast<UI::RectTransform*>(NewRectObject(nullptr)->QueryTransform()));
    double total = 0;
    bool wide = false;
    for (auto _ : state)
    {
        wide = !wide;
        const Vector2f size = wide ? Vector2f(390.0f, 844.0f) : Vector2f(1000.0f, 2000.0f);
        const double start = ThreadCpuNanoseconds();
        for (UI::RectTransform* rect : rects)
            rect->SetSizeDelta(size);
        total += ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "drive 100 overlay canvases", "direct SetSizeDelta", total, kCanvasCount);
    for (UI::RectTransform* rect : rects)
        DestroyObjectHighLevel(&rect->GetGameObject());
}

struct Chain
{
    std::vector<UI::Canvas*> canvases;
    Chain()
    {
        Transform* parent = nullptr;
        for (int i = 0; i < kChainDepth; ++i)
        {
            canvases.push_back(NewCanvas(parent, UI::kRenderModeInWorld));
            parent = canvases.back()->GetCanvasTransform();
        }
    }
    ~Chain() { DestroyObjectHighLevel(&canvases.front()->GetGameObject()); }
};

void BM_ResolveParents(benchmark::State& state)
{
    Chain chain;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (UI::Canvas* canvas : chain.canvases)
            canvas->OnCanvasHierarchyChanged();
    }
    Kestu::Bench::RecordMeasuredTime(state, "resolve the parents of a 10-deep chain", kEngine, ThreadCpuNanoseconds() - start, kChainDepth);
}

void BM_FindCanvasAbove(benchmark::State& state)
{
    Chain chain;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (UI::Canvas* canvas : chain.canvases)
        {
            Transform* parent = canvas->GetCanvasTransform()->GetParent();
            benchmark::DoNotOptimize(parent != nullptr ? FindComponentInSelfOrAncestors(*parent->GetGameObjectPtr(), TypeOf<UI::Canvas>()) : nullptr);
        }
    }
    Kestu::Bench::RecordMeasuredTime(state, "resolve the parents of a 10-deep chain", "canvas lookup up the hierarchy", ThreadCpuNanoseconds() - start,
        kChainDepth);
}
} // namespace

BENCHMARK(BM_UpdateRectTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SetSizeDelta)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ResolveParents);
BENCHMARK(BM_FindCanvasAbove);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeJobSystem();
    SetUpTestModules(kCanvasBenchModules);
    // As at start-up: the canvas class's message handler before the messages are resolved.
    UI::Canvas::InitializeClass();
    GetMessageHandler().ResolveCallbacks();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    UI::Canvas::CleanupClass();
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
