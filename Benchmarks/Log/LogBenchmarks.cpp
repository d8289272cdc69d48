// The log's cheapest report against plain stdio, and a callback list against a vector of
// std::function. Console output goes to /dev/null while the log benchmarks run.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
const char kLine[] = "Loaded 12 assets from the player data archive";

// Points standard output at /dev/null for the life of the object.
class QuietStandardOutput
{
public:
    QuietStandardOutput()
    {
        fflush(stdout);
        std::cout.flush();
        m_Saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~QuietStandardOutput()
    {
        fflush(stdout);
        dup2(m_Saved, STDOUT_FILENO);
        close(m_Saved);
    }

private:
    int m_Saved;
};

void BM_DispatchLogEntry_NoneNoCallbacks(benchmark::State& state)
{
    // Plain logs have the setting None by default; nothing is registered for log messages.
    if (GetStackTraceLogType(LogTypeLog) != StackTraceLogNone || GlobalCallbacks::Get().logMessage.GetNumRegistered() != 0)
    {
        state.SkipWithError("log settings are not the defaults");
        return;
    }
    LogEntry entry;
    entry.message = kLine;
    entry.mode = kLogModeLog;
    QuietStandardOutput quiet;
    for (auto _ : state)
        DispatchLogEntry(entry);
}
BENCHMARK(BM_DispatchLogEntry_NoneNoCallbacks);

void BM_Anchor_Fprintf(benchmark::State& state)
{
    QuietStandardOutput quiet;
    for (auto _ : state)
        fprintf(stdout, "%s\n", kLine);
}
BENCHMARK(BM_Anchor_Fprintf);

void BM_Anchor_FprintfFflush(benchmark::State& state)
{
    QuietStandardOutput quiet;
    for (auto _ : state)
    {
        fprintf(stdout, "%s\n", kLine);
        fflush(stdout);
    }
}
BENCHMARK(BM_Anchor_FprintfFflush);

int g_Sink;
void Sink(int value)
{
    g_Sink += value;
}

void BM_CallbackArrayInvoke128(benchmark::State& state)
{
    static CallbackArray<int> s_Array;
    while (s_Array.GetNumRegistered() < kMaxCallback)
        s_Array.Register(&Sink);
    int argument = 0;
    for (auto _ : state)
        s_Array.Invoke(++argument);
    benchmark::DoNotOptimize(g_Sink);
}
BENCHMARK(BM_CallbackArrayInvoke128);

void BM_ThreadSafeCallbackArrayInvoke128(benchmark::State& state)
{
    static ThreadSafeCallbackArray<int> s_Array;
    while (s_Array.GetNumRegistered() < kMaxCallback)
        s_Array.Register(&Sink);
    int argument = 0;
    for (auto _ : state)
        s_Array.Invoke(++argument);
    benchmark::DoNotOptimize(g_Sink);
}
BENCHMARK(BM_ThreadSafeCallbackArrayInvoke128);

void BM_Anchor_VectorStdFunction128(benchmark::State& state)
{
    std::vector<std::function<void(int)> > functions(kMaxCallback, std::function<void(int)>(&Sink));
    int argument = 0;
    for (auto _ : state)
    {
        ++argument;
        for (const std::function<void(int)>& function : functions)
            function(argument);
    }
    benchmark::DoNotOptimize(g_Sink);
}
BENCHMARK(BM_Anchor_VectorStdFunction128);

}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        printf("targets (engine / anchor, medians):\n");
        reporter.PrintLabelledRatio("target DispatchLogEntry (None, no callbacks) <= 2 x fprintf", "BM_DispatchLogEntry_NoneNoCallbacks", "BM_Anchor_Fprintf");
        // The console writer flushes standard output after every line: the like-for-like anchor.
        reporter.PrintLabelledRatio("DispatchLogEntry vs fprintf+fflush", "BM_DispatchLogEntry_NoneNoCallbacks", "BM_Anchor_FprintfFflush");
        reporter.PrintLabelledRatio("per-line flush: fprintf+fflush vs fprintf", "BM_Anchor_FprintfFflush", "BM_Anchor_Fprintf");
        reporter.PrintLabelledRatio("CallbackArray::Invoke(128) vs vector<std::function>(128)", "BM_CallbackArrayInvoke128", "BM_Anchor_VectorStdFunction128");
        reporter.PrintLabelledRatio("ThreadSafeCallbackArray::Invoke(128) vs vector<std::function>", "BM_ThreadSafeCallbackArrayInvoke128", "BM_Anchor_VectorStdFunction128");
    });
    return Kestu::Bench::FinishBenchmarks();
}
