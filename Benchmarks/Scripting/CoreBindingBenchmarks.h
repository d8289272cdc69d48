#pragma once
// The core internal-call bodies: a transform's position and the frame's delta time read from a
// script against the direct native reads, and a log record with and without a script listening.
#include "Benchmarks/Common/RatioReporter.h"

// After the scripting manager and a time manager exist.
bool SetUpCoreBindingBenchmarks();
void PrintCoreBindingBenchmarkRatios(const Kestu::Bench::RatioReporter& reporter);
void CleanUpCoreBindingBenchmarks();
