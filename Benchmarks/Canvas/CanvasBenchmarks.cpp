// Canvases: UI::CanvasManager::UpdateRectTransforms over 100 top-level overlay canvases while the
// screen alternates between two sizes (every canvas is driven to a new size and position each
// time), against 100 direct SetSizeDelta calls of alternating values on plain rect transforms;
// and the parent resolution of every canvas of a chain of ten nested canvases, against finding
// the first canvas above each of them (the lookup the resolution is built on). Batching: the batch
// jobs over 1,000 image-like quads on 4 textures with random overlaps, against std::sort of 1,000
// keys and a linear merge; the batch jobs over 25,000 quads apart (100,000 vertices written),
// against memcpy of the same vertex bytes; and a colour change on one of 1,000 canvas renderers
// (the whole chain runs, by design), against rebuilding the canvas's hierarchy. Processor time of
// the main thread, which schedules the batch jobs and waits for them (running jobs meanwhile);
// the geometry goes into a non-recording device's buffers. After the run, one line per case
// prints the engine's time as a ratio of the anchor's.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasManager.h"
#include "Runtime/UI/CanvasRenderer.h"

using Kestu::Bench::ThreadCpuNanoseconds;

namespace
{
const char* const kEngine = "kestu";
constexpr int kCanvasCount = 100;
constexpr int kChainDepth = 10;

// What the frame's end does with the geometry jobs' fences.
void EndGeometryFrame()
{
    GetGeometryJobTasks().EndGeometryJobFrame(*GetGfxDevice());
    GetGeometryJobTasks().ResetLocalFences();
}

const TestModules kCanvasBenchModules = {.modules = {"UI", "Mesh"}, .gameObjects = true, .activeScene = true, .registerModules = true};
constexpr int kImageCount = 1000;
constexpr int kSpreadQuadCount = 25000;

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
// Hand-built render entries of quads (4 vertices, 6 indices each) sharing one mesh.
struct QuadEntries
{
    UI::CanvasRenderData data;
    UI::CanvasBatchOutput output;
    UI::CanvasMeshData* mesh;
    Material* material;

    // count quads of 10 x 10: spread on a grid, or at random over a 300 x 300 area (overlapping).
    QuadEntries(int count, bool random)
    {
        material = Material::CreateMaterial(nullptr, 0);
        mesh = KESTU_NEW(UI::CanvasMeshData, MemLabelIdentifier::Default, MemLabelIdentifier::Default);
        for (const Vector3f& corner : {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)})
            mesh->positions.push_back(corner);
        for (uint16_t index : {0, 1, 2, 2, 3, 0})
            mesh->indices.push_back(index);
        UI::CanvasMeshData::SubMesh subMesh;
        subMesh.indexCount = 6;
        subMesh.vertexCount = 4;
        mesh->subMeshes.push_back(subMesh);
        std::mt19937 random32(7);
        for (int i = 0; i < count; ++i)
        {
            UI::CanvasRenderEntry& entry = data.entries.push_back();
            const float x = random ? float(random32() % 300) : float(i % 500) * 12.0f;
            const float y = random ? float(random32() % 300) : float(i / 500) * 12.0f;
            entry.mesh = mesh;
            mesh->AddRef();
            entry.subMeshes[0] = subMesh;
            entry.subMeshCount = 1;
            entry.materialCount = 1;
            entry.materials[0] = material->GetInstanceID();
            entry.texture = random ? 1 + uint32_t(i % 4) : 1;
            entry.matrix.SetTranslate(Vector3f(x, y, 0));
            entry.canvasBounds = MinMaxAABB(Vector3f(x, y, 0), Vector3f(x + 10, y + 10, 0));
            UI::CanvasRenderData::SetEntryRectangle(entry, entry.canvasBounds);
        }
        data.vertexTotal = uint32_t(4 * count);
        data.indexTotal = uint32_t(6 * count);
    }
    ~QuadEntries()
    {
        output.Free();
        data.ReleaseEntries();
        mesh->Release();
        DestroySingleObject(material);
    }
    void Rebuild()
    {
        UI::CanvasBatchSettings settings;
        settings.entryCount = uint32_t(data.entries.size());
        UI::ScheduleCanvasBatchJobs(data, output, settings);
        output.Sync();
        EndGeometryFrame();
    }
};

void BM_RebuildImages(benchmark::State& state)
{
    QuadEntries quads(kImageCount, true);
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        quads.Rebuild();
    Kestu::Bench::RecordMeasuredTime(state, "rebuild 1,000 overlapping images", kEngine, ThreadCpuNanoseconds() - start, kImageCount);
}

void BM_SortAndMerge(benchmark::State& state)
{
    std::mt19937 random32(7);
    std::vector<uint64_t> keys(kImageCount), sorted(kImageCount), merged;
    for (uint64_t& key : keys)
        key = random32();
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        sorted = keys;
        std::sort(sorted.begin(), sorted.end());
        merged.clear();
        for (size_t i = 0; i < sorted.size(); ++i)
            if (merged.empty() || (merged.back() >> 2) != (sorted[i] >> 2))
                merged.push_back(sorted[i]);
        benchmark::DoNotOptimize(merged.data());
    }
    Kestu::Bench::RecordMeasuredTime(state, "rebuild 1,000 overlapping images", "std::sort and merge of 1,000 keys", ThreadCpuNanoseconds() - start,
        kImageCount);
}

void BM_WriteSpreadQuads(benchmark::State& state)
{
    QuadEntries quads(kSpreadQuadCount, false);
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
        quads.Rebuild();
    Kestu::Bench::RecordMeasuredTime(state, "batch and write 100,000 vertices", kEngine, ThreadCpuNanoseconds() - start, 4 * kSpreadQuadCount);
}

void BM_CopyVertexBytes(benchmark::State& state)
{
    const size_t bytes = size_t(24) * 4 * kSpreadQuadCount;
    std::vector<uint8_t> source(bytes, 1), target(bytes);
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
    }
    Kestu::Bench::RecordMeasuredTime(state, "batch and write 100,000 vertices", "memcpy of the vertex bytes", ThreadCpuNanoseconds() - start,
        4 * kSpreadQuadCount);
}

// A canvas of 1,000 renderers over one quad mesh, updated once.
struct RendererCanvas
{
    UI::Canvas* canvas;
    std::vector<UI::CanvasRenderer*> renderers;
    Mesh* mesh;
    Material* material;
    RendererCanvas()
    {
        canvas = NewCanvas(nullptr, UI::kRenderModeInWorld);
        material = Material::CreateMaterial(nullptr, 0);
        mesh = Mesh::CreateRuntimeMesh();
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(0, 10, 0), Vector3f(10, 10, 0), Vector3f(10, 0, 0)};
        mesh->SetVertices(corners, 4);
        const int32_t indices[6] = {0, 1, 2, 2, 3, 0};
        mesh->SetIndices(indices, 6, 0, 0, 0, 0);
        std::mt19937 random32(11);
        for (int i = 0; i < kImageCount; ++i)
        {
            GameObject* object = NewRectObject(canvas->GetCanvasTransform());
            object->QueryTransform()->SetLocalPosition(Vector3f(float(random32() % 300), float(random32() % 300), 0));
            UI::CanvasRenderer* renderer = static_cast<UI::CanvasRenderer*>(AddComponent(*object, TypeOf<UI::CanvasRenderer>()));
            renderer->SetMesh(mesh);
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(material, 0);
            renderers.push_back(renderer);
        }
        Update();
        Update();
    }
    ~RendererCanvas()
    {
        DestroyObjectHighLevel(&canvas->GetGameObject());
        DestroySingleObject(mesh);
        DestroySingleObject(material);
    }
    void Update()
    {
        canvas->UpdateCanvas();
        canvas->SyncBatchJobs();
        EndGeometryFrame();
    }
};

void BM_ColourChange(benchmark::State& state)
{
    RendererCanvas canvas;
    bool red = false;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        red = !red;
        canvas.renderers[500]->SetColor(red ? ColorRGBAf(1, 0, 0, 1) : ColorRGBAf(1, 1, 1, 1));
        canvas.Update();
    }
    Kestu::Bench::RecordMeasuredTime(state, "a colour change on one of 1,000 renderers", kEngine, ThreadCpuNanoseconds() - start, 1);
}

void BM_RebuildAll(benchmark::State& state)
{
    RendererCanvas canvas;
    const double start = ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        canvas.canvas->MarkDirty(UI::kCanvasHierarchyDirty);
        canvas.Update();
    }
    Kestu::Bench::RecordMeasuredTime(state, "a colour change on one of 1,000 renderers", "rebuild of all", ThreadCpuNanoseconds() - start, 1);
}
} // namespace

BENCHMARK(BM_RebuildImages)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SortAndMerge)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteSpreadQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CopyVertexBytes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ColourChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildAll)->Unit(benchmark::kMicrosecond);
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
    UI::CanvasRenderer::InitializeClass();
    GetMessageHandler().ResolveCallbacks();
    // The canvases' geometry goes into the buffers of a device that records nothing.
    GfxDeviceRecorder device;
    device.SetRecording(false);
    SetGfxDevice(&device);
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    SetGfxDevice(nullptr);
    UI::CanvasRenderer::CleanupClass();
    UI::Canvas::CleanupClass();
    StopJobSystemWorkers();
    ShutdownJobSystem();
    return Kestu::Bench::FinishBenchmarks();
}
