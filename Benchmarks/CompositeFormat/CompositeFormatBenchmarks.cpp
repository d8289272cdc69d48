// FormatStringTemplate against snprintf + std::string and fmt::format, on the job system's
// worker-name template and on a template with alignment and number formats. The runtime is
// initialised first so that TempAlloc is the thread's stack allocator, as in the engine. After
// the table each engine run prints its time as a ratio of each anchor's (below 1: faster).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <iterator>
#include <cstdio>
#include <string>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/FormatStringTemplate.h"

namespace
{
constexpr int32_t kWorkers = 16;

void BM_FormatStringTemplate(benchmark::State& state)
{
    int32_t index = 0;
    for (auto _ : state)
    {
        const basic_string name = FormatStringTemplate("{0}.{1} {2}", "Background Job", "Worker", index);
        benchmark::DoNotOptimize(name.c_str());
        index = (index + 1) % kWorkers;
    }
}

void BM_WorkerName_Snprintf(benchmark::State& state)
{
    int32_t index = 0;
    for (auto _ : state)
    {
        char buffer[64];
        const int length = snprintf(buffer, sizeof(buffer), "%s.%s %d", "Background Job", "Worker", index);
        const Kestu::Bench::CString name(buffer, size_t(length));
        benchmark::DoNotOptimize(name.data());
        index = (index + 1) % kWorkers;
    }
}

void BM_WorkerName_Fmt(benchmark::State& state)
{
    int32_t index = 0;
    for (auto _ : state)
    {
        fmt::basic_memory_buffer<char, 64, Kestu::Bench::CAllocator<char>> out;
        fmt::format_to(std::back_inserter(out), "{}.{} {}", "Background Job", "Worker", index);
        const Kestu::Bench::CString name(out.data(), out.size());
        benchmark::DoNotOptimize(name.data());
        index = (index + 1) % kWorkers;
    }
}

void BM_FormatStringTemplate_Formats(benchmark::State& state)
{
    int32_t value = 12345;
    for (auto _ : state)
    {
        const basic_string text = FormatStringTemplate("[{0,10:X8}] {0:E3} {0:D9} {1,-6}|", value, "end");
        benchmark::DoNotOptimize(text.c_str());
        value += 7919;
    }
}

void BM_Formats_Snprintf(benchmark::State& state)
{
    int32_t value = 12345;
    for (auto _ : state)
    {
        char buffer[128];
        const int length = snprintf(buffer, sizeof(buffer), "[%10.8X] %.3E %09d %-6s|", unsigned(value), double(value), value, "end");
        const Kestu::Bench::CString text(buffer, size_t(length));
        benchmark::DoNotOptimize(text.data());
        value += 7919;
    }
}

void BM_Formats_Fmt(benchmark::State& state)
{
    int32_t value = 12345;
    for (auto _ : state)
    {
        fmt::basic_memory_buffer<char, 16, Kestu::Bench::CAllocator<char>> hex;
        fmt::format_to(std::back_inserter(hex), "{:08X}", unsigned(value));
        fmt::basic_memory_buffer<char, 128, Kestu::Bench::CAllocator<char>> out;
        fmt::format_to(std::back_inserter(out), "[{:>10}] {:.3E} {:09} {:<6}|", fmt::string_view(hex.data(), hex.size()), double(value), value, "end");
        const Kestu::Bench::CString text(out.data(), out.size());
        benchmark::DoNotOptimize(text.data());
        value += 7919;
    }
}
} // namespace

BENCHMARK(BM_FormatStringTemplate);
BENCHMARK(BM_WorkerName_Snprintf);
BENCHMARK(BM_WorkerName_Fmt);
BENCHMARK(BM_FormatStringTemplate_Formats);
BENCHMARK(BM_Formats_Snprintf);
BENCHMARK(BM_Formats_Fmt);

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        printf("\nComposite formatting ratios (engine time / anchor time; below 1 the engine is faster):\n");
        reporter.PrintLabelledRatio("worker name, FormatStringTemplate / snprintf+std::string", "BM_FormatStringTemplate", "BM_WorkerName_Snprintf");
        reporter.PrintLabelledRatio("worker name, FormatStringTemplate / fmt::format", "BM_FormatStringTemplate", "BM_WorkerName_Fmt");
        reporter.PrintLabelledRatio("formats, FormatStringTemplate / snprintf+std::string", "BM_FormatStringTemplate_Formats", "BM_Formats_Snprintf");
        reporter.PrintLabelledRatio("formats, FormatStringTemplate / fmt::format", "BM_FormatStringTemplate_Formats", "BM_Formats_Fmt");
    });
    return Kestu::Bench::FinishBenchmarks();
}
