// A culling group of 100,000 spheres culled for its camera with 0 and 8 workers (the sphere jobs
// and their wait), against the scalar sphere-plane loop setting the same visible bits on the
// calling thread.
#include <benchmark/benchmark.h>
#include <chrono>
#include <random>
#include <string>
#include <vector>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"

namespace
{
const char* const kGroupEngine = "kestu";
constexpr int32_t kGroupSphereCount = 100000;

double GroupWallNanoseconds()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

std::string GroupCase(int workers)
{
    return "cull 100000 group spheres, " + std::to_string(workers) + " workers";
}

// Spheres around a perspective camera's frustum, about half of them inside.
struct SphereSet
{
    std::vector<Vector4f> spheres;
    SceneCullingParameters parameters;

    SphereSet()
    {
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.5f, 0.3f, 200.0f);
        ComputeFrustumPlanes(projection, parameters.cullingPlanes);
        parameters.cullingPlaneCount = 6;
        std::mt19937 random(104);
        std::uniform_real_distribution<float> side(-120.0f, 120.0f);
        std::uniform_real_distribution<float> depth(-220.0f, 20.0f);
        std::uniform_real_distribution<float> radius(0.1f, 4.0f);
        for (int32_t i = 0; i < kGroupSphereCount; ++i)
            spheres.push_back(Vector4f(side(random), side(random), depth(random), radius(random)));
    }
};

const SphereSet& Spheres()
{
    static SphereSet set;
    return set;
}

void BM_CullingGroups_100000(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("Job", "Worker", workers);
    const char* const components[] = {"Transform", "Camera", nullptr};
    GameObject* camera = CreateGameObjectWithComponents("Camera", components);
    const SphereSet& set = Spheres();
    CullingGroup* group = CreateCullingGroup();
    group->SetBoundingSpheres(set.spheres.data(), kGroupSphereCount);
    group->SetTargetCamera(camera->GetInstanceID());
    SetCullingGroupRegistered(*group, true);
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const double start = GroupWallNanoseconds();
        JobGroupHandle fence;
        ScheduleCullingGroups(fence, GetCullingGroupList(), set.parameters, camera->GetInstanceID(), JobGroupHandle());
        SyncCullingFence(fence);
        elapsed += GroupWallNanoseconds() - start;
    }
    benchmark::DoNotOptimize(group->GetStates()[kGroupSphereCount / 2]);
    DestroyCullingGroup(group);
    DestroyObjectHighLevel(camera);
    if (workers > 0)
        DestroyJobQueue();
    Kestu::Bench::RecordMeasuredTime(state, GroupCase(workers), kGroupEngine, elapsed, kGroupSphereCount);
}
BENCHMARK(BM_CullingGroups_100000)->Arg(0)->Arg(8)->UseRealTime();

// The anchor: each sphere against the six planes, one plane at a time, setting or clearing its
// visible bit.
void BM_CullingGroups_100000_ScalarLoop(benchmark::State& state)
{
    const SphereSet& set = Spheres();
    std::vector<uint8_t> states(set.spheres.size());
    const Plane* planes = set.parameters.cullingPlanes;
    double elapsed = 0.0;
    for (auto _ : state)
    {
        const double start = GroupWallNanoseconds();
        for (size_t i = 0; i < set.spheres.size(); ++i)
        {
            const Vector4f& s = set.spheres[i];
            bool inside = true;
            for (int p = 0; p < 6 && inside; ++p)
                inside = Dot(planes[p].normal, Vector3f(s.x, s.y, s.z)) + planes[p].distance >= -s.w;
            states[i] = inside ? uint8_t(states[i] | 0x80) : uint8_t(states[i] & 0x7F);
        }
        benchmark::DoNotOptimize(states.data());
        elapsed += GroupWallNanoseconds() - start;
    }
    for (int workers : {0, 8})
        Kestu::Bench::RecordMeasuredTime(state, GroupCase(workers), "scalar loop", elapsed, kGroupSphereCount);
}
BENCHMARK(BM_CullingGroups_100000_ScalarLoop)->UseRealTime();
} // namespace
