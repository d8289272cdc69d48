// Camera maths against glm, per call, in thread processor time: the world-to-clip matrix of an
// orthographic camera whose Transform moves every call, ScreenToWorldPoint of a perspective camera
// and the culling parameters of a camera. Then the registry's pass over one camera of an empty
// scene on the recording device (not recording) against the device calls that pass makes, issued
// directly: what the registry, culling and render steps cost per camera.
#include <benchmark/benchmark.h>
#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace
{
const char* const kEngine = "kestu";
const char* const kGlm = "glm";
constexpr int64_t kCalls = 256;

const TestModules kCameraBenchModules = {.modules = {"Camera", "Transform"}, .gameObjects = true, .activeScene = true, .registerModules = true};

Camera* s_Orthographic = nullptr;
Camera* s_Perspective = nullptr;

Camera* MakeCamera(const char* name)
{
    const char* const components[] = {"Transform", "Camera", nullptr};
    return CreateGameObjectWithComponents(name, components)->QueryComponent<Camera>();
}

void Record(benchmark::State& state, const char* caseName, const char* side, double start)
{
    Kestu::Bench::RecordMeasuredTime(state, caseName, side, Kestu::Bench::ThreadCpuNanoseconds() - start, kCalls);
}

Vector3f PositionOfCall(int64_t call)
{
    return Vector3f(float(call & 15) * 0.25f, float((call >> 4) & 15) * 0.5f, -10.0f);
}

void BM_WorldToClip_Kestu(benchmark::State& state)
{
    Transform& transform = *s_Orthographic->GetGameObject().QueryTransform();
    float sum = 0.0f;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kCalls; ++i)
        {
            transform.SetPosition(PositionOfCall(i));
            sum += s_Orthographic->GetWorldToClipMatrix().Get(0, 3);
        }
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "GetWorldToClipMatrix (moving view)", kEngine, start);
}
BENCHMARK(BM_WorldToClip_Kestu);

// The anchor builds the same orthographic box and view from the same moving position.
void BM_WorldToClip_Glm(benchmark::State& state)
{
    const float size = s_Orthographic->GetOrthographicSize();
    const float width = size * s_Orthographic->GetAspect();
    const glm::mat4 projection = glm::ortho(-width, width, -size, size, s_Orthographic->GetNear(), s_Orthographic->GetFar());
    float sum = 0.0f;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kCalls; ++i)
        {
            const Vector3f p = PositionOfCall(i);
            const glm::vec3 eye(p.x, p.y, p.z);
            const glm::mat4 worldToClip = projection * glm::lookAt(eye, eye + glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
            sum += worldToClip[3][0];
        }
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "GetWorldToClipMatrix (moving view)", kGlm, start);
}
BENCHMARK(BM_WorldToClip_Glm);

Vector3f ScreenPointOfCall(int64_t call)
{
    return Vector3f(float(call & 255) * 3.0f, float((call * 7) & 255) * 1.5f, 7.0f);
}

void BM_ScreenToWorldPoint_Kestu(benchmark::State& state)
{
    float sum = 0.0f;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kCalls; ++i)
            sum += s_Perspective->ScreenToWorldPoint(ScreenPointOfCall(i)).x;
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "ScreenToWorldPoint", kEngine, start);
}
BENCHMARK(BM_ScreenToWorldPoint_Kestu);

glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c][r] = m.Get(r, c);
    return out;
}

void BM_ScreenToWorldPoint_Glm(benchmark::State& state)
{
    const glm::mat4 view = ToGlm(s_Perspective->GetWorldToCameraMatrix());
    const glm::mat4 projection = ToGlm(s_Perspective->GetProjectionMatrix());
    const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, -7.0f, 1.0f);
    const float depth = (clip.z / clip.w + 1.0f) * 0.5f;
    const glm::vec4 viewport(0.0f, 0.0f, 1000.0f, 500.0f);
    float sum = 0.0f;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kCalls; ++i)
        {
            const Vector3f s = ScreenPointOfCall(i);
            sum += glm::unProject(glm::vec3(s.x, s.y, depth), view, projection, viewport).x;
        }
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "ScreenToWorldPoint", kGlm, start);
}
BENCHMARK(BM_ScreenToWorldPoint_Glm);

void BM_CullingParameters_Kestu(benchmark::State& state)
{
    SceneCullingParameters parameters;
    float sum = 0.0f;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kCalls; ++i)
        {
            s_Perspective->CalculateCullingParameters(parameters);
            sum += parameters.cullingPlanes[0].distance;
        }
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "CalculateCullingParameters", kEngine, start);
}
BENCHMARK(BM_CullingParameters_Kestu);

// The anchor: the world-to-clip product and its six normalised row planes.
void BM_CullingParameters_Glm(benchmark::State& state)
{
    const glm::mat4 view = ToGlm(s_Perspective->GetWorldToCameraMatrix());
    const glm::mat4 projection = ToGlm(s_Perspective->GetProjectionMatrix());
    float sum = 0.0f;
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
    {
        for (int64_t i = 0; i < kCalls; ++i)
        {
            const glm::mat4 m = glm::transpose(projection * view);
            glm::vec4 planes[6] = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
            for (glm::vec4& plane : planes)
                plane /= glm::length(glm::vec3(plane));
            sum += planes[0].w;
        }
    }
    benchmark::DoNotOptimize(sum);
    Record(state, "CalculateCullingParameters", kGlm, start);
}
BENCHMARK(BM_CullingParameters_Glm);

constexpr int64_t kPasses = 16;

void RecordPasses(benchmark::State& state, const char* side, double start)
{
    Kestu::Bench::RecordMeasuredTime(state, "RenderCameras (one camera, empty scene)", side, Kestu::Bench::ThreadCpuNanoseconds() - start, kPasses);
}

void BM_CameraPass_Kestu(benchmark::State& state)
{
    RenderManager& manager = GetRenderManager();
    s_Perspective->SetEnabled(false);
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
        for (int64_t i = 0; i < kPasses; ++i)
            manager.RenderCameras(0);
    RecordPasses(state, kEngine, start);
    s_Perspective->SetEnabled(true);
}
BENCHMARK(BM_CameraPass_Kestu);

// The calls one camera's pass makes of the device: target, viewport, sRGB, matrices, the
// scissored clear and the post-render winding.
void BM_CameraPass_Direct(benchmark::State& state)
{
    GfxDevice& device = *GetGfxDevice();
    const Matrix4x4f& projection = s_Orthographic->GetProjectionMatrix();
    const Matrix4x4f& view = s_Orthographic->GetWorldToCameraMatrix();
    const RectInt rect{0, 0, 1000, 500};
    const float color[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    const double start = Kestu::Bench::ThreadCpuNanoseconds();
    for (auto _ : state)
        for (int64_t i = 0; i < kPasses; ++i)
        {
            RenderTexture::SetActive(nullptr, 0, -1, 0, RenderTexture::kFlagDontSetViewport);
            device.SetViewport(rect);
            device.SetSRGBWrite(false);
            device.SetProjectionMatrix(projection);
            device.SetViewMatrix(view);
            device.SetScissorRect(rect);
            GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
            device.DisableScissor();
            device.SetNormalizationBackface(false);
        }
    RecordPasses(state, "direct calls", start);
}
BENCHMARK(BM_CameraPass_Direct);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kCameraBenchModules);
    SetScreenSize(1000, 500);
    GfxDeviceRecorderScope recorder;
    InitializeGfxDevice();
    GfxDeviceRecorderScope::Device()->SetRecording(false);
    s_Orthographic = MakeCamera("Orthographic");
    s_Orthographic->SetOrthographic(true);
    s_Perspective = MakeCamera("Perspective");
    s_Perspective->GetGameObject().QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, -10.0f));
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintMeasuredRatios(kEngine); });
    DestroyObjectHighLevel(&s_Orthographic->GetGameObject());
    DestroyObjectHighLevel(&s_Perspective->GetGameObject());
    return Kestu::Bench::FinishBenchmarks();
}
