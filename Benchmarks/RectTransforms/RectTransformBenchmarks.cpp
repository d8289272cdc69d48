// Rect transforms: UpdateAllChangedRectTransforms over 10,000 rect transforms moved through
// their Transform (100 parents of 100 children), GetRect on a clean rect transform, and the
// anchored-position setter. Anchors: plain structs whose anchored positions are recomputed from
// their local positions in a scalar loop (thread processor time), and a direct call that is
// not inlined returning a member. After the run, one line per case prints the engine's time as
// a ratio of the anchor's (below 1 the engine is faster) and the heap allocations counted
// inside the setters.
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/AllocationCounter.h"
#include "Benchmarks/Common/RatioReporter.h"

using Kestu::Bench::g_Allocations;
using Kestu::Bench::g_CountAllocations;
using Kestu::Bench::ThreadCpuNanoseconds;

namespace
{
const char* const kRectEngine = "kestu";
constexpr int kRectParents = 100;
constexpr int kRectChildren = 100;

const TestModules kRectBenchModules = {.modules = {"Transform"}, .gameObjects = true};

UI::RectTransform* NewRect(Transform* parent)
{
    UI::RectTransform* rect = ProduceObject<UI::RectTransform>();
    rect->Reset();
    rect->PostLoad(kPostLoadModeCreated);
    if (parent != nullptr)
        rect->SetParent(parent);
    return rect;
}

struct RectForest
{
    std::vector<UI::RectTransform*> parents;
    std::vector<UI::RectTransform*> children;

    RectForest()
    {
        for (int p = 0; p < kRectParents; ++p)
        {
            UI::RectTransform* parent = NewRect(nullptr);
            parent->SetSizeDelta(Vector2f(400, 300));
            parents.push_back(parent);
            for (int c = 0; c < kRectChildren; ++c)
            {
                UI::RectTransform* child = NewRect(parent);
                child->SetAnchorMin(Vector2f(0.1f * (c % 10), 0.2f));
                child->SetAnchorMax(Vector2f(0.1f * (c % 10), 0.8f));
                child->GetRect();
                children.push_back(child);
            }
        }
    }
    ~RectForest()
    {
        for (size_t i = children.size(); i-- > 0;)
            DestroySingleObject(children[i]);
        for (UI::RectTransform* parent : parents)
            DestroySingleObject(parent);
    }
};

void BM_UpdateAllChangedRectTransforms(benchmark::State& state)
{
    RectForest forest;
    double total = 0;
    float offset = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        offset += 1.0f;
        for (UI::RectTransform* child : forest.children)
            child->SetLocalPosition(Vector3f(offset, -offset, 0));
        state.ResumeTiming();
        const double start = ThreadCpuNanoseconds();
        UI::RectTransform::UpdateAllChangedRectTransforms();
        total += ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "update 10k changed rect transforms", kRectEngine, total, 1);
}

// The anchor: the same anchored-position arithmetic over plain structs.
struct PlainRect
{
    Vector2f anchorMin, anchorMax, pivot, anchored;
    Vector3f local;
    const Rectf* parentRect;
    bool dirty;
};

void BM_Naive_UpdateChangedRects(benchmark::State& state)
{
    const Rectf parentRect(-200, -150, 400, 300);
    std::vector<PlainRect> rects(kRectParents * kRectChildren);
    for (size_t i = 0; i < rects.size(); ++i)
        rects[i] = PlainRect{Vector2f(0.1f * (i % 10), 0.2f), Vector2f(0.1f * (i % 10), 0.8f), Vector2f(0.5f, 0.5f), Vector2f(), Vector3f::Zero, &parentRect, false};
    double total = 0;
    float offset = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        offset += 1.0f;
        for (PlainRect& r : rects)
        {
            r.local = Vector3f(offset, -offset, 0);
            r.dirty = true;
        }
        state.ResumeTiming();
        const double start = ThreadCpuNanoseconds();
        for (PlainRect& r : rects)
        {
            if (!r.dirty)
                continue;
            const Rectf& p = *r.parentRect;
            const float minX = p.x + p.width * r.anchorMin.x, minY = p.y + p.height * r.anchorMin.y;
            const float maxX = p.x + p.width * r.anchorMax.x, maxY = p.y + p.height * r.anchorMax.y;
            r.anchored = Vector2f(r.local.x - (minX + (maxX - minX) * r.pivot.x), r.local.y - (minY + (maxY - minY) * r.pivot.y));
            r.dirty = false;
        }
        benchmark::DoNotOptimize(rects.data());
        total += ThreadCpuNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "update 10k changed rect transforms", "plain struct loop", total, 1);
}

void BM_GetRect_Clean(benchmark::State& state)
{
    UI::RectTransform* rect = NewRect(nullptr);
    rect->GetRect();
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(rect->GetRect());
    Kestu::Bench::RecordMeasuredTime(state, "GetRect clean", kRectEngine, ThreadCpuNanoseconds() - start, 1);
    DestroySingleObject(rect);
}

__attribute__((noinline)) const Rectf& PlainGetRect(const PlainRect& r)
{
    benchmark::ClobberMemory();
    return *r.parentRect;
}

void BM_Naive_GetRect(benchmark::State& state)
{
    const Rectf parentRect(-200, -150, 400, 300);
    PlainRect r{Vector2f(), Vector2f(), Vector2f(), Vector2f(), Vector3f::Zero, &parentRect, false};
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainGetRect(r));
    Kestu::Bench::RecordMeasuredTime(state, "GetRect clean", "direct call", ThreadCpuNanoseconds() - start, 1);
}

void BM_SetAnchoredPosition(benchmark::State& state)
{
    UI::RectTransform* parent = NewRect(nullptr);
    UI::RectTransform* rect = NewRect(parent);
    float x = 0;
    g_Allocations = 0;
    g_CountAllocations = true;
    for (auto _ : state)
    {
        x += 1.0f;
        rect->SetAnchoredPosition(Vector2f(x, 0));
        rect->SetSizeDelta(Vector2f(x, 1));
    }
    g_CountAllocations = false;
    state.counters["heap_allocs"] = static_cast<double>(g_Allocations.load());
    DestroySingleObject(rect);
    DestroySingleObject(parent);
}
} // namespace

BENCHMARK(BM_UpdateAllChangedRectTransforms)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Naive_UpdateChangedRects)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GetRect_Clean);
BENCHMARK(BM_Naive_GetRect);
BENCHMARK(BM_SetAnchoredPosition);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    InitializeJobSystem();
    SetUpTestModules(kRectBenchModules);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kRectEngine);
    });
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
