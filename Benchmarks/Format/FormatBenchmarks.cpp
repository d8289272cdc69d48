// FormatString against snprintf + std::string and fmt::format; StringBuilder::append against
// std::string::append. The runtime is initialised first so that TempAlloc is the thread's
// stack allocator, as in the engine. After the run one line per case prints the engine's time
// as a ratio of each anchor's (below 1 means the engine is faster).
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/StringBuilder.h"

namespace
{
typedef std::chrono::steady_clock Clock;

enum Side
{
    kEngine,
    kSnprintf,
    kFmt,
    kStdString,
    kSideCount
};
const char* const kSideNames[kSideCount] = {"kestu", "snprintf+std::string", "fmt::format", "std::string"};

void Record(benchmark::State& state, const char* caseName, Side side, Clock::time_point start, int64_t itemsPerIteration)
{
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    Kestu::Bench::RecordMeasuredTime(state, caseName, kSideNames[side], ns, itemsPerIteration);
}

const char kWorker[] = "Worker";
const char kAsset[] = "Assets/Resources/Textures/Environment/rock_diffuse_albedo_01.png";

// Short text: a worker-thread name.
void Format_Short_Engine(benchmark::State& state)
{
    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        basic_string s = FormatString("Job.%s %d", kWorker, i++ & 15);
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "format/short", kEngine, start, 1);
}

void Format_Short_Snprintf(benchmark::State& state)
{
    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        char buffer[10240];
        const int length = snprintf(buffer, sizeof(buffer), "Job.%s %d", kWorker, i++ & 15);
        std::string s(buffer, size_t(length));
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "format/short", kSnprintf, start, 1);
}

void Format_Short_Fmt(benchmark::State& state)
{
    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::string s = fmt::format("Job.{} {}", kWorker, i++ & 15);
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "format/short", kFmt, start, 1);
}

// A report line: a long path, a float and an integer.
void Format_Line_Engine(benchmark::State& state)
{
    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        basic_string s = FormatString("Loaded '%s' in %.3f ms (%d objects)", kAsset, 1.25 + (i & 7), i);
        ++i;
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "format/line", kEngine, start, 1);
}

void Format_Line_Snprintf(benchmark::State& state)
{
    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        char buffer[10240];
        const int length = snprintf(buffer, sizeof(buffer), "Loaded '%s' in %.3f ms (%d objects)", kAsset, 1.25 + (i & 7), i);
        ++i;
        std::string s(buffer, size_t(length));
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "format/line", kSnprintf, start, 1);
}

void Format_Line_Fmt(benchmark::State& state)
{
    int i = 0;
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::string s = fmt::format("Loaded '{}' in {:.3f} ms ({} objects)", kAsset, 1.25 + (i & 7), i);
        ++i;
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "format/line", kFmt, start, 1);
}

// Building a long text from many short pieces, then taking it as one string.
constexpr int kPieces = 1000;
const char kPiece[] = "float4 value = tex2D(_MainTex, uv);\n"; // 36 characters

void Builder_Append_Engine(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        StringBuilder builder(512, MemLabelIdentifier::TempAlloc);
        for (int i = 0; i < kPieces; ++i)
            builder.append(kPiece, sizeof(kPiece) - 1);
        basic_string s = builder.ToString();
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "builder/append", kEngine, start, kPieces);
}

void Builder_Append_StdString(benchmark::State& state)
{
    const auto start = Clock::now();
    for (auto _ : state)
    {
        std::string s;
        for (int i = 0; i < kPieces; ++i)
            s.append(kPiece, sizeof(kPiece) - 1);
        benchmark::DoNotOptimize(s.data());
    }
    Record(state, "builder/append", kStdString, start, kPieces);
}
} // namespace

BENCHMARK(Format_Short_Engine);
BENCHMARK(Format_Short_Snprintf);
BENCHMARK(Format_Short_Fmt);
BENCHMARK(Format_Line_Engine);
BENCHMARK(Format_Line_Snprintf);
BENCHMARK(Format_Line_Fmt);
BENCHMARK(Builder_Append_Engine);
BENCHMARK(Builder_Append_StdString);

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintMeasuredRatios(kSideNames[kEngine]);
    });
    return Kestu::Bench::FinishBenchmarks();
}
