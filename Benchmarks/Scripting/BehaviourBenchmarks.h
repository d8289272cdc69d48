#pragma once
// The behaviour and coroutine benchmarks' world: made after the scripting manager, printed
// after the run, destroyed before the runtime stops.
#include "Benchmarks/Common/RatioReporter.h"

bool SetUpBehaviourBenchmarks();
void PrintBehaviourBenchmarkRatios(const Kestu::Bench::RatioReporter& reporter);
void CleanUpBehaviourBenchmarks();
