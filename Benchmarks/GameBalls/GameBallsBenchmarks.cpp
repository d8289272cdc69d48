// The game's balls: one fixed step of 200 live balls, each serving two pending hit records
// (FixedUpdate and the record walk; managed allocations per step), against 200 empty FixedUpdate
// behaviours called the same way; and a ball taken from and given back to the ball pool against
// instantiating and destroying the ball prefab.
#include <benchmark/benchmark.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int32_t kSteps = 100;
constexpr int32_t kSpawns = 200;
constexpr const char* kLoopsAssembly = "GameBalls.Benchmarks.dll";

ManagedInt32Thunk Loop(const char* name)
{
    return GetManagedInt32Thunk(ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "GameBallsBench", "GameBallsLoops"), name, -1));
}

void BM_BallsFixedStep_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("BallSteps"), kSteps, true); }
void BM_EmptyFixedStep_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("EmptySteps"), kSteps, true); }
void BM_BallPoolSpawn_Managed(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("PoolSpawns"), kSpawns); }
void BM_InstantiateBall_Anchor(benchmark::State& state) { Kestu::Bench::RunManagedLoop(state, Loop("InstantiateDestroy"), kSpawns); }

BENCHMARK(BM_BallsFixedStep_Managed);
BENCHMARK(BM_EmptyFixedStep_Anchor);
BENCHMARK(BM_BallPoolSpawn_Managed);
BENCHMARK(BM_InstantiateBall_Anchor);
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({"Game.Utilities.dll", "Game.dll", kLoopsAssembly}, nullptr))
        return 1;
    if (!Kestu::Bench::PrepareManagedLoops(Loop("Prepare")))
        return 1;
    StepManagedFrames(1);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("200 balls' FixedUpdate + ProcessHitRecords vs 200 empty FixedUpdate behaviours, per fixed step",
            "BM_BallsFixedStep_Managed", "BM_EmptyFixedStep_Anchor");
        reporter.PrintLabelledRatio("BallPool.Spawn + Despawn vs Object.Instantiate + DestroyImmediate of the ball prefab", "BM_BallPoolSpawn_Managed",
            "BM_InstantiateBall_Anchor");
    });
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
