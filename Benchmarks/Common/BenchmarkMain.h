#pragma once
// What the main of every benchmark executable shares. It starts the library on its command line
// (StartBenchmarks), prepares what its benchmarks need, runs them and prints its anchor ratios
// (RunBenchmarks), undoes its preparation and ends with FinishBenchmarks.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"

namespace Kestu::Bench
{
// The library takes its flags from the command line; false (main then returns 1) when flags it
// does not know are left.
inline bool StartBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

// Runs the benchmarks the command line selects with a ratio reporter, then, below the library's
// table, printRatios(reporter) prints the ratios against the anchors.
template<class PrintRatios>
void RunBenchmarks(PrintRatios&& printRatios)
{
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::fflush(stdout);
    printRatios(reporter);
}

// The end of main: the library shuts down, then the engine (nothing when it was not started).
// Returns main's exit code.
inline int FinishBenchmarks()
{
    benchmark::Shutdown();
    RuntimeCleanup();
    return 0;
}
} // namespace Kestu::Bench
