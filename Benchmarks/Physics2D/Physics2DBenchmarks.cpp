// 2D physics: what Simulate costs around the world step (the Transform sync and the write-back
// of every awake body), pushing changed Transforms into bodies, and the pose interpolation with
// and without job workers. Anchors, in the same run: a loop writing the same Transforms
// directly; a loop moving the same bodies to their Transforms directly; a plain serial loop
// interpolating the same records and writing the Transforms. The engine's sides are timed by
// hand (the world step is taken out of Simulate through kb2's step profile); after the table one
// line per case prints engine / anchor (below 1 the engine is faster).
#include <benchmark/benchmark.h>
#include <chrono>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/Physics2D/Physics2DBenchSupport.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

using physics2dtest::AddRigidbody;
using physics2dtest::NewObject;

using physics2dbench::DefaultScene;
using physics2dbench::Manager;
using physics2dbench::NowNanoseconds;
using physics2dbench::UseWorkers;

namespace
{
const char* const kEngine = "kestu";
const char* const kAnchor = "direct";

// Bodies on root game objects of their own, in a row; destroyed with the scope.
struct Bodies
{
    std::vector<Rigidbody2D*> all;

    Bodies(int64_t count, int32_t type, int32_t interpolation)
    {
        physics2dtest::SetUpPhysics2DModule();
        GetPhysics2DSettings().Reset();
        for (int64_t i = 0; i < count; ++i)
        {
            Rigidbody2D& body = AddRigidbody(NewObject("Bench", Vector3f(float(i % 100), float(i / 100), 0.0f)), type);
            body.m_Interpolate = interpolation;
            body.SetSleepMode(Rigidbody2D::kNeverSleep);
            all.push_back(&body);
        }
    }
    ~Bodies()
    {
        for (Rigidbody2D* body : all)
            DestroyObjectHighLevel(&body->GetGameObject());
        GetTransformChangeDispatch().HasChanges(~uint64_t(0));
    }
    static Transform& TransformOf(Rigidbody2D* body) { return *body->GetGameObject().QueryTransform(); }
};

// Simulate without its world step: falling bodies, every one awake and written back.
void BM_SimulateOverhead(benchmark::State& state)
{
    Bodies bodies(state.range(0), Rigidbody2D::kDynamic, Rigidbody2D::kInterpolateNone);
    PhysicsScene2D& scene = DefaultScene();
    double nanoseconds = 0.0;
    for (auto _ : state)
    {
        const double start = NowNanoseconds();
        Manager().Simulate(scene, 0.02f);
        nanoseconds += NowNanoseconds() - start - double(scene.GetWorld()->GetProfile().step) * 1e6;
    }
    Kestu::Bench::RecordMeasuredTime(state, "SimulateOverhead/bodies:" + std::to_string(state.range(0)), kEngine, nanoseconds, state.range(0));
}
BENCHMARK(BM_SimulateOverhead)->ArgName("bodies")->Arg(100)->Arg(1000)->UseRealTime();

// The anchor: the same Transforms written directly, each to a new pose.
void BM_SimulateOverheadDirect(benchmark::State& state)
{
    Bodies bodies(state.range(0), Rigidbody2D::kDynamic, Rigidbody2D::kInterpolateNone);
    double nanoseconds = 0.0;
    float y = 0.0f;
    for (auto _ : state)
    {
        y -= 0.001f;
        const double start = NowNanoseconds();
        for (Rigidbody2D* body : bodies.all)
        {
            Transform& transform = Bodies::TransformOf(body);
            const Vector3f position = transform.GetPosition();
            transform.SetPositionAndRotation(Vector3f(position.x, y, position.z), transform.GetRotation());
        }
        nanoseconds += NowNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, "SimulateOverhead/bodies:" + std::to_string(state.range(0)), kAnchor, nanoseconds, state.range(0));
}
BENCHMARK(BM_SimulateOverheadDirect)->ArgName("bodies")->Arg(100)->Arg(1000)->UseRealTime();

// Changed Transforms of 1000 kinematic bodies pushed into the bodies; the moves are not timed.
template<bool Engine>
void SyncTransforms(benchmark::State& state)
{
    const int64_t changed = state.range(0);
    Bodies bodies(1000, Rigidbody2D::kKinematic, Rigidbody2D::kInterpolateNone);
    double nanoseconds = 0.0;
    float x = 0.0f;
    for (auto _ : state)
    {
        x += 0.001f;
        for (int64_t i = 0; i < changed; ++i)
            Bodies::TransformOf(bodies.all[size_t(i)]).SetPosition(Vector3f(x, float(i), 0.0f));
        const double start = NowNanoseconds();
        if constexpr (Engine)
        {
            Manager().SyncTransforms();
        }
        else
        {
            for (int64_t i = 0; i < changed; ++i)
            {
                const Vector3f position = Bodies::TransformOf(bodies.all[size_t(i)]).GetPosition();
                bodies.all[size_t(i)]->GetBody()->SetTransform(b2Vec2(position.x, position.y), 0.0f);
            }
        }
        nanoseconds += NowNanoseconds() - start;
        if constexpr (!Engine)
            GetTransformChangeDispatch().HasChanges(~uint64_t(0));
    }
    Kestu::Bench::RecordMeasuredTime(state, "SyncTransforms/changed:" + std::to_string(changed), Engine ? kEngine : kAnchor, nanoseconds, changed);
}

void BM_SyncTransforms(benchmark::State& state)
{
    SyncTransforms<true>(state);
}
BENCHMARK(BM_SyncTransforms)->ArgName("changed")->Arg(10)->Arg(1000)->UseRealTime();

void BM_SyncTransformsDirect(benchmark::State& state)
{
    SyncTransforms<false>(state);
}
BENCHMARK(BM_SyncTransformsDirect)->ArgName("changed")->Arg(10)->Arg(1000)->UseRealTime();

// Interpolating kinematic bodies, stepped once; each iteration presents them at another time.
struct Interpolated : Bodies
{
    explicit Interpolated(int64_t count)
        : Bodies(count, Rigidbody2D::kKinematic, Rigidbody2D::kInterpolate)
    {
        for (size_t i = 0; i < all.size(); ++i)
        {
            all[i]->SetVelocity(Vector2f(1.0f + 0.001f * float(i), -0.5f));
            all[i]->SetAngularVelocity(45.0f);
        }
        Manager().Simulate(DefaultScene(), 0.02f);
        Manager().Simulate(DefaultScene(), 0.02f);
    }
};

std::string InterpolateCase(benchmark::State& state)
{
    return "Interpolate/records:" + std::to_string(state.range(0)) + "/workers:" + std::to_string(state.range(1));
}

void BM_Interpolate(benchmark::State& state)
{
    UseWorkers(int32_t(state.range(1)));
    Interpolated bodies(state.range(0));
    PhysicsScene2D& scene = DefaultScene();
    const double frameTime = GetTimeManager().GetCurTime();
    double nanoseconds = 0.0;
    int64_t frame = 0;
    for (auto _ : state)
    {
        scene.m_LastSimulationTime = frameTime - 0.001 * double(++frame % 19);
        const double start = NowNanoseconds();
        Manager().DynamicUpdate();
        nanoseconds += NowNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, InterpolateCase(state), kEngine, nanoseconds, state.range(0));
}
BENCHMARK(BM_Interpolate)->ArgNames({"records", "workers"})->Args({1000, 0})->Args({1000, 4})->Args({10000, 0})->Args({10000, 4})->UseRealTime();

// The anchor: the same records interpolated and written by one plain loop.
void BM_InterpolateSerialLoop(benchmark::State& state)
{
    Interpolated bodies(state.range(0));
    double nanoseconds = 0.0;
    int64_t frame = 0;
    for (auto _ : state)
    {
        const float t = 0.05f * float(++frame % 19);
        const double start = NowNanoseconds();
        for (Rigidbody2D* body : bodies.all)
        {
            const BodyPoseRecord& record = body->GetPoseRecord();
            const Vector3f position(t * record.current.position.x + (1.0f - t) * record.previous.position.x,
                t * record.current.position.y + (1.0f - t) * record.previous.position.y, record.previous.position.z);
            Bodies::TransformOf(body).SetPositionAndRotation(position, SlerpQuaternion(record.previous.rotation, record.current.rotation, t));
        }
        nanoseconds += NowNanoseconds() - start;
    }
    Kestu::Bench::RecordMeasuredTime(state, InterpolateCase(state), kAnchor, nanoseconds, state.range(0));
}
BENCHMARK(BM_InterpolateSerialLoop)->ArgNames({"records", "workers"})->Args({1000, 0})->Args({1000, 4})->Args({10000, 0})->Args({10000, 4})->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kEngine);
        reporter.PrintRatio("BM_RecreateBox", "BM_RecreateBoxDirect");
        reporter.PrintRatios("BM_DecomposePolygon", "BM_TessellateOnly");
        reporter.PrintRatios("BM_ClipperUnion", "BM_ClipperUnionBare");
        reporter.PrintRatios("BM_Raycast", "BM_RaycastStockTree");
        reporter.PrintRatios("BM_OverlapPoint", "BM_OverlapPointStockTree");
        reporter.PrintRatios("BM_FindParticleCollisions", "BM_FindParticleCollisionsLaneByLane");
        reporter.PrintRatio("BM_CollideWorld/particles:10000/colliders:50", "BM_FindParticleCollisionsLaneByLane/particles:10000/colliders:50");
        reporter.PrintRatio("BM_TriggerModuleUpdate", "BM_TestParticleSegmentsPerParticle");
    });
    if (IsJobQueueCreated())
    {
        StopJobSystemWorkers();
        ShutdownJobSystem();
    }
    return Kestu::Bench::FinishBenchmarks();
}
