// kb2 against the stock library in the same run:
//   BM_EvaluateViaRegistry/polygon-polygon  a registry contact's Evaluate  vs  b2CollidePolygons
//   BM_BroadPhaseUpdate/proxies:N           kb2's move buffer and pair search  vs  stock b2BroadPhase
//   BM_CapsuleRayCast                       the capsule's ray cast  vs  b2PolygonShape::RayCast on a box
//   BM_SerialStep/{pyramid20,pile500,pile2000,pile5000,islands1000x5}  one kb2 step of the scene
//                                           vs  the stock world's step
//   BM_ParallelStep/{pile2000,pile5000,islands1000x5}/workers:{1,3,7}  the job-parallel step
//                                           vs  BM_SerialStep and the stock world's step
//   BM_ToiHeavy                             a step of 200 bullets in a box of walls  vs  the stock world
//   BM_ToiSearch/continuous:{100,1000}      the earliest-impact search in jobs (7 workers)  vs  the
//                                           serial scan (BM_SerialToiSearch), every time computed anew
// The step benchmarks report each phase's share (milliseconds per step, from the worlds' profiles)
// as counters. Sleep is off so every step does the same work. Run with --benchmark_repetitions=3
// for medians.
#include <benchmark/benchmark.h>

#include <box2d/b2_broad_phase.h>

#include <random>
#include <string>
#include <vector>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Modules/Physics2D/Box2D/Tests/Kb2Scenes.h"
#include "Modules/Physics2D/Box2D/Tests/Kb2StockWorld.h"
#include "Modules/Physics2D/Box2D/b2BroadPhase.h"
#include "Modules/Physics2D/Box2D/b2Body.h"
#include "Modules/Physics2D/Box2D/b2Contact.h"
#include "Modules/Physics2D/Box2D/b2ParallelTasks.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Modules/Physics2D/Box2D/b2World.h"
#include "Runtime/Jobs/JobSystem.h"

namespace
{
b2Transform Pose(float x, float y, float angle)
{
    return b2Transform(b2Vec2(x, y), b2Rot(angle));
}

// Poses of box B around box A, most of them touching.
std::vector<b2Transform> EvaluatePoses()
{
    std::vector<b2Transform> poses;
    for (int i = 0; i < 64; ++i)
        poses.push_back(Pose(0.9f * std::cos(0.1f * float(i)), 0.9f * std::sin(0.1f * float(i)), 0.05f * float(i)));
    return poses;
}

void BM_EvaluateViaRegistry(benchmark::State& state)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    kb2::b2Fixture fixtureA, fixtureB;
    fixtureA.m_shape = &box;
    fixtureB.m_shape = &box;
    b2BlockAllocator allocator;
    kb2::b2Contact* contact = kb2::b2Contact::Create(&fixtureA, 0, &fixtureB, 0, &allocator);
    const std::vector<b2Transform> poses = EvaluatePoses();
    const b2Transform xfA = Pose(0.0f, 0.0f, 0.0f);
    b2Manifold manifold;
    for (auto _ : state)
    {
        for (const b2Transform& xfB : poses)
        {
            contact->Evaluate(&manifold, xfA, xfB);
            benchmark::DoNotOptimize(manifold.pointCount);
        }
    }
    kb2::b2Contact::Destroy(contact, &allocator);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(poses.size()));
}

void BM_EvaluateDirect(benchmark::State& state)
{
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    const std::vector<b2Transform> poses = EvaluatePoses();
    const b2Transform xfA = Pose(0.0f, 0.0f, 0.0f);
    b2Manifold manifold;
    for (auto _ : state)
    {
        for (const b2Transform& xfB : poses)
        {
            b2CollidePolygons(&manifold, &box, xfA, &box, xfB);
            benchmark::DoNotOptimize(manifold.pointCount);
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(poses.size()));
}

// Proxies of 0.5 to 1.5 units in a square where each overlaps a few others.
std::vector<b2AABB> ProxyBoxes(int count)
{
    std::mt19937 random{uint32_t(count)};
    const float side = std::sqrt(float(count)) * 2.0f;
    std::uniform_real_distribution<float> position(0.0f, side), size(0.5f, 1.5f);
    std::vector<b2AABB> boxes(static_cast<size_t>(count));
    for (b2AABB& box : boxes)
    {
        box.lowerBound.Set(position(random), position(random));
        box.upperBound = box.lowerBound + b2Vec2(size(random), size(random));
    }
    return boxes;
}

struct PairCounter
{
    int64_t pairs = 0;
    void AddPair(void*, void*) { ++pairs; }
};

// Each iteration moves every fifth proxy out of its fat box (back and forth) and finds the pairs.
template<class BroadPhase>
void RunBroadPhaseUpdate(benchmark::State& state, BroadPhase& broadPhase)
{
    const int count = int(state.range(0));
    std::vector<b2AABB> boxes = ProxyBoxes(count);
    std::vector<int32> ids;
    for (const b2AABB& box : boxes)
        ids.push_back(broadPhase.CreateProxy(box, &boxes));
    PairCounter counter;
    broadPhase.UpdatePairs(&counter);
    float direction = 1.0f;
    for (auto _ : state)
    {
        const b2Vec2 shift(0.5f * direction, 0.0f);
        for (size_t i = 0; i < ids.size(); i += 5)
        {
            boxes[i].lowerBound += shift;
            boxes[i].upperBound += shift;
            broadPhase.MoveProxy(ids[i], boxes[i], shift);
        }
        broadPhase.UpdatePairs(&counter);
        direction = -direction;
    }
    benchmark::DoNotOptimize(counter.pairs);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count / 5));
}

void BM_BroadPhaseUpdate(benchmark::State& state)
{
    kb2::b2BroadPhase broadPhase;
    RunBroadPhaseUpdate(state, broadPhase);
}

void BM_StockBroadPhaseUpdate(benchmark::State& state)
{
    b2BroadPhase broadPhase;
    RunBroadPhaseUpdate(state, broadPhase);
}

// Rays from a ring of radius 3 towards points near the centre: most hit.
std::vector<b2RayCastInput> Rays()
{
    std::vector<b2RayCastInput> rays;
    for (int i = 0; i < 64; ++i)
    {
        const float angle = 0.098f * float(i);
        b2RayCastInput ray;
        ray.p1.Set(3.0f * std::cos(angle), 3.0f * std::sin(angle));
        ray.p2.Set(-0.3f * std::sin(angle), 0.3f * std::cos(angle));
        ray.maxFraction = 1.0f;
        rays.push_back(ray);
    }
    return rays;
}

template<class Shape>
void RunRayCasts(benchmark::State& state, const Shape& shape)
{
    const std::vector<b2RayCastInput> rays = Rays();
    const b2Transform xf = Pose(0.1f, -0.1f, 0.3f);
    b2RayCastOutput output;
    for (auto _ : state)
    {
        for (const b2RayCastInput& ray : rays)
            benchmark::DoNotOptimize(shape.RayCast(&output, ray, xf, 0));
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(rays.size()));
}

void BM_CapsuleRayCast(benchmark::State& state)
{
    const kb2::b2CapsuleShape capsule(b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f), 0.5f);
    RunRayCasts(state, capsule);
}

// A box the size of the capsule's rectangle and end caps: 2 by 1.
void BM_PolygonRayCast(benchmark::State& state)
{
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f);
    RunRayCasts(state, box);
}

constexpr float kStepDt = 1.0f / 60.0f;
// Steps before the timing starts: piles have landed and the contacts exist.
constexpr int kWarmUpSteps = 120;

kb2test::Scene Awake(kb2test::Scene scene)
{
    scene.allowSleep = false;
    return scene;
}

// Milliseconds per step of each phase, summed over the timed steps.
struct PhaseTotals
{
    double collide = 0.0, solve = 0.0, solveVelocity = 0.0, solvePosition = 0.0, broadphase = 0.0, solveTOI = 0.0;

    void Add(const b2Profile& profile)
    {
        collide += profile.collide;
        solve += profile.solve;
        solveVelocity += profile.solveVelocity;
        solvePosition += profile.solvePosition;
        broadphase += profile.broadphase;
        solveTOI += profile.solveTOI;
    }

    void Report(benchmark::State& state) const
    {
        const auto perStep = [](double total) { return benchmark::Counter(total, benchmark::Counter::kAvgIterations); };
        state.counters["collide_ms"] = perStep(collide);
        state.counters["solve_ms"] = perStep(solve);
        state.counters["velocity_ms"] = perStep(solveVelocity);
        state.counters["position_ms"] = perStep(solvePosition);
        state.counters["broadphase_ms"] = perStep(broadphase);
        state.counters["toi_ms"] = perStep(solveTOI);
    }
};

template<class World>
void RunSteps(benchmark::State& state, World& world)
{
    for (int step = 0; step < kWarmUpSteps; ++step)
        world.Step(kStepDt, 8, 3);
    PhaseTotals totals;
    for (auto _ : state)
    {
        world.Step(kStepDt, 8, 3);
        totals.Add(world.GetProfile());
    }
    totals.Report(state);
}

void RunKb2Scene(benchmark::State& state, const kb2test::Scene& scene)
{
    kb2::b2World world(b2Vec2(0.0f, 0.0f));
    kb2test::BuildScene(world, scene);
    RunSteps(state, world);
}

void RunStockScene(benchmark::State& state, const kb2test::Scene& scene)
{
    kb2test::StockWorld world(scene);
    RunSteps(state, world);
}

void BM_SerialStep(benchmark::State& state, const kb2test::Scene& scene)
{
    RunKb2Scene(state, Awake(scene));
}

void BM_StockSerialStep(benchmark::State& state, const kb2test::Scene& scene)
{
    RunStockScene(state, Awake(scene));
}

// The job queue with the given workers and the job-parallel phases (sorting on) for the length
// of a scope.
class ScopedParallelStep
{
public:
    explicit ScopedParallelStep(int32_t workers)
        : m_hadQueue(IsJobQueueCreated()), m_hadWorkers(m_hadQueue ? int32_t(GetJobQueueWorkerCount()) : 0),
          m_saved(kb2::GetTuning())
    {
        if (m_hadQueue)
            DestroyJobQueue();
        CreateJobQueue("Job", "Worker", workers);
        kb2::b2Tuning tuning = m_saved;
        tuning.jobOptions.useMultithreading = true;
        tuning.jobOptions.useConsistencySorting = true;
        kb2::SetTuning(tuning);
    }
    ~ScopedParallelStep()
    {
        kb2::SetTuning(m_saved);
        DestroyJobQueue();
        if (m_hadQueue)
            CreateJobQueue("Job", "Worker", m_hadWorkers);
    }
    ScopedParallelStep(const ScopedParallelStep&) = delete;
    ScopedParallelStep& operator=(const ScopedParallelStep&) = delete;

private:
    bool m_hadQueue;
    int32_t m_hadWorkers;
    kb2::b2Tuning m_saved;
};

// One step with the job-parallel phases and state.range(0) workers.
void BM_ParallelStep(benchmark::State& state, const kb2test::Scene& scene)
{
    ScopedParallelStep parallel(int32_t(state.range(0)));
    RunKb2Scene(state, Awake(scene));
}

// The search for the earliest impact over state.range(0) continuous contacts whose bodies sweep
// one step ahead; each search computes every time anew.
template<class Search>
void RunToiSearch(benchmark::State& state, Search search)
{
    kb2::b2World world(b2Vec2(0.0f, 0.0f));
    const std::vector<kb2::b2Body*> bodies = kb2test::BuildScene(world, kb2test::BulletPegScene(int(state.range(0))));
    world.Step(0.0f, 8, 3);
    for (kb2::b2Body* body : bodies)
    {
        body->m_sweep.c0 = body->m_sweep.c;
        body->m_sweep.c += kStepDt * body->GetLinearVelocity();
        body->m_sweep.alpha0 = 0.0f;
    }
    dynamic_array<kb2::b2Contact*>& contacts = world.GetContactManager().GetContinuousContacts();
    if (contacts.size() != size_t(state.range(0)))
    {
        state.SkipWithError("the scene did not make one continuous contact per bullet");
        return;
    }
    for (auto _ : state)
    {
        for (kb2::b2Contact* contact : contacts)
            contact->m_flags &= ~uint32_t(kb2::b2Contact::e_toiFlag);
        float alpha = 1.0f;
        benchmark::DoNotOptimize(search(world, alpha));
        benchmark::DoNotOptimize(alpha);
    }
}

void BM_ToiSearch(benchmark::State& state)
{
    ScopedParallelStep parallel(7);
    RunToiSearch(state, [](kb2::b2World& world, float& alpha) {
        kb2::b2FindMinimumContactTask task(&world);
        task.Execute();
        return task.FindMinimum(alpha);
    });
}

void BM_SerialToiSearch(benchmark::State& state)
{
    RunToiSearch(state, [](kb2::b2World& world, float& alpha) { return world.FindMinimumContact(alpha); });
}

void BM_ToiHeavy(benchmark::State& state)
{
    RunKb2Scene(state, kb2test::BulletBoxScene(200));
}

void BM_StockToiHeavy(benchmark::State& state)
{
    RunStockScene(state, kb2test::BulletBoxScene(200));
}
} // namespace

BENCHMARK(BM_EvaluateViaRegistry)->Name("BM_EvaluateViaRegistry/polygon-polygon");
BENCHMARK(BM_EvaluateDirect)->Name("BM_EvaluateDirect/polygon-polygon");
BENCHMARK(BM_BroadPhaseUpdate)->ArgName("proxies")->Arg(1000)->Arg(5000);
BENCHMARK(BM_StockBroadPhaseUpdate)->ArgName("proxies")->Arg(1000)->Arg(5000);
BENCHMARK(BM_CapsuleRayCast);
BENCHMARK(BM_PolygonRayCast);
BENCHMARK_CAPTURE(BM_SerialStep, pyramid20, kb2test::PyramidScene(20))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SerialStep, pile500, kb2test::PileScene(500))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SerialStep, pile2000, kb2test::PileScene(2000))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SerialStep, pile5000, kb2test::PileScene(5000))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParallelStep, pile2000, kb2test::PileScene(2000))->ArgName("workers")->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SerialStep, islands1000x5, kb2test::IslandsScene(1000, 5))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ParallelStep, pile2000, kb2test::PileScene(2000))->ArgName("workers")->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParallelStep, pile5000, kb2test::PileScene(5000))->ArgName("workers")->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ParallelStep, islands1000x5, kb2test::IslandsScene(1000, 5))->ArgName("workers")->Arg(1)->Arg(3)->Arg(7)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_StockSerialStep, pyramid20, kb2test::PyramidScene(20))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StockSerialStep, pile500, kb2test::PileScene(500))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StockSerialStep, pile2000, kb2test::PileScene(2000))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StockSerialStep, pile5000, kb2test::PileScene(5000))->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_StockSerialStep, islands1000x5, kb2test::IslandsScene(1000, 5))->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToiHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StockToiHeavy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToiSearch)->ArgName("continuous")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SerialToiSearch)->ArgName("continuous")->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatios("BM_EvaluateViaRegistry", "BM_EvaluateDirect");
        reporter.PrintRatios("BM_BroadPhaseUpdate", "BM_StockBroadPhaseUpdate");
        reporter.PrintRatio("BM_CapsuleRayCast", "BM_PolygonRayCast");
        reporter.PrintRatios("BM_SerialStep", "BM_StockSerialStep");
        reporter.PrintRatio("BM_ToiHeavy", "BM_StockToiHeavy");
        for (const char* scene : {"pile2000", "pile5000", "islands1000x5"})
        {
            for (const char* workers : {"1", "3", "7"})
            {
                const std::string parallel = std::string("BM_ParallelStep/") + scene + "/workers:" + workers + "/real_time";
                reporter.PrintRatio(parallel, std::string("BM_SerialStep/") + scene);
                reporter.PrintRatio(parallel, std::string("BM_StockSerialStep/") + scene);
            }
        }
        for (const char* count : {"100", "1000"})
        {
            reporter.PrintRatio(std::string("BM_ToiSearch/continuous:") + count + "/real_time",
                                std::string("BM_SerialToiSearch/continuous:") + count + "/real_time");
        }
    });
    return Kestu::Bench::FinishBenchmarks();
}
