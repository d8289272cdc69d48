// basic_string against std::string (both keep up to 15 characters inline): construction, appends
// and copies, in one run. The executable's main prints one line per case: the engine's time as a
// ratio of std::string's (below 1 means the engine is faster).
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Utilities/BasicString.h"
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>

namespace
{
typedef std::chrono::steady_clock Clock;

void Record(benchmark::State& state, const char* caseName, bool engine, Clock::time_point start, int64_t itemsPerIteration)
{
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    Kestu::Bench::RecordMeasuredTime(state, caseName, engine ? "kestu" : "std::string", ns, itemsPerIteration);
}

const char kShortText[] = "Job.Worker 0";                                                      // inline in both
const char kLongText[] = "Assets/Resources/Textures/Environment/rock_diffuse_albedo_01.png"; // heap in both

template<typename TString>
constexpr bool IsEngine()
{
    return std::is_same_v<TString, basic_string>;
}

template<typename TString>
void ConstructShort(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        TString s(kShortText);
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "construct/short", IsEngine<TString>(), start, 1);
}

template<typename TString>
void ConstructLong(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        TString s(kLongText);
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "construct/long", IsEngine<TString>(), start, 1);
}

// One character at a time up to 1000 characters: the growth policy at work.
template<typename TString>
void AppendChars(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        TString s;
        for (int i = 0; i < 1000; ++i)
            s.push_back(static_cast<char>('a' + (i & 15)));
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "append/char x1000", IsEngine<TString>(), start, 1000);
}

template<typename TString>
void AppendChunks(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        TString s;
        for (int i = 0; i < 64; ++i)
            s.append(kLongText, 32);
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "append/32 bytes x64", IsEngine<TString>(), start, 64);
}

template<typename TString>
void CopyShort(benchmark::State& state)
{
    const TString source(kShortText);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        TString copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    Record(state, "copy/short", IsEngine<TString>(), start, 1);
}

template<typename TString>
void CopyLong(benchmark::State& state)
{
    const TString source(kLongText);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        TString copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    Record(state, "copy/long", IsEngine<TString>(), start, 1);
}

// The engine copies borrowed static text for free; std::string has to copy it.
void CopyBorrowedEngine(benchmark::State& state)
{
    const basic_string source(core::kBorrowText, kLongText, MemLabelIdentifier::String);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        basic_string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    Record(state, "copy/long static text", true, start, 1);
}

void CopyBorrowedStd(benchmark::State& state)
{
    const std::string source(kLongText);
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::string copy(source);
        benchmark::DoNotOptimize(copy.data());
    }
    Record(state, "copy/long static text", false, start, 1);
}

BENCHMARK_TEMPLATE(ConstructShort, basic_string);
BENCHMARK_TEMPLATE(ConstructShort, std::string);
BENCHMARK_TEMPLATE(ConstructLong, basic_string);
BENCHMARK_TEMPLATE(ConstructLong, std::string);
BENCHMARK_TEMPLATE(AppendChars, basic_string);
BENCHMARK_TEMPLATE(AppendChars, std::string);
BENCHMARK_TEMPLATE(AppendChunks, basic_string);
BENCHMARK_TEMPLATE(AppendChunks, std::string);
BENCHMARK_TEMPLATE(CopyShort, basic_string);
BENCHMARK_TEMPLATE(CopyShort, std::string);
BENCHMARK_TEMPLATE(CopyLong, basic_string);
BENCHMARK_TEMPLATE(CopyLong, std::string);
BENCHMARK(CopyBorrowedEngine);
BENCHMARK(CopyBorrowedStd);
} // namespace
