// Calls across the managed boundary against a direct native call: an internal call from a
// script, a managed-to-managed call, one invocation of an empty static method and an
// invocation whose exception is caught and logged. The loops run kCalls calls per iteration,
// so their times compare per call.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/RatioReporter.h"
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
constexpr int kCalls = 1000;

__attribute__((noinline)) int32_t AddOne(int32_t value)
{
    benchmark::ClobberMemory();
    return value + 1;
}

ScriptingMethodPtr BenchMethod(const char* name)
{
    return ScriptingClassGetMethod(FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "Bench"), name, -1);
}

void BM_DirectNativeCall(benchmark::State& state)
{
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int i = 0; i < kCalls; ++i)
            sum = AddOne(sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DirectNativeCall);

void RunLoop(benchmark::State& state, const char* method)
{
    ScriptingInvocation invocation(BenchMethod(method));
    invocation.Arguments().AddInt(kCalls);
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.InvokeReturningInt(&exception));
    if (exception != nullptr)
        state.SkipWithError("the managed loop raised");
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_InternalCall(benchmark::State& state) { RunLoop(state, "InternalCalls"); }
BENCHMARK(BM_InternalCall);

void BM_ManagedCall(benchmark::State& state) { RunLoop(state, "ManagedCalls"); }
BENCHMARK(BM_ManagedCall);

void BM_InvokeEmptyStatic(benchmark::State& state)
{
    ScriptingInvocation invocation(BenchMethod("Empty"));
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
}
BENCHMARK(BM_InvokeEmptyStatic);

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

void BM_InvokeThrowLog(benchmark::State& state)
{
    ScriptingInvocation invocation(BenchMethod("Throw"));
    ScriptingExceptionPtr exception = nullptr;
    SetConsoleHook(&QuietConsole);
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
    SetConsoleHook(nullptr);
}
BENCHMARK(BM_InvokeThrowLog);

}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    ScriptingAddInternalCall("KestuBench.Bench::AddOne", reinterpret_cast<const void*>(&AddOne));
    const char* arguments[] = {""};
    if (!InitializeManagedRuntime(KESTU_MANAGED_DIR, KESTU_MANAGED_DIR, 1, arguments))
        return 1;
    MonoManager* manager = KESTU_NEW(MonoManager, MemLabelIdentifier::ScriptManager);
    manager->GetAssemblyNames().push_back(basic_string(kCoreModuleAssemblyName));
    manager->GetAssemblyNames().push_back(basic_string("KestuBench.Scripting.dll"));
    manager->GetAssemblyTypes().push_back(0);
    manager->GetAssemblyTypes().push_back(2);
    manager->PostLoad();

    benchmark::Initialize(&argc, argv);
    Kestu::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    fflush(stdout);
    // Times are in the reporter's unit (ns) per iteration; the loops hold kCalls calls.
    const double direct = reporter.Time("BM_DirectNativeCall") / kCalls;
    const double internalCall = reporter.Time("BM_InternalCall") / kCalls;
    const double managedCall = reporter.Time("BM_ManagedCall") / kCalls;
    reporter.PrintLabelledRatio("internal call vs direct native call (per call)", internalCall, direct);
    reporter.PrintLabelledRatio("managed call vs direct native call (per call)", managedCall, direct);
    reporter.PrintLabelledRatio("invoke empty static vs direct native call", reporter.Time("BM_InvokeEmptyStatic"), direct);
    reporter.PrintLabelledRatio("invoke throw+log vs invoke empty static", reporter.Time("BM_InvokeThrowLog"), reporter.Time("BM_InvokeEmptyStatic"));
    if (direct > 0 && internalCall > 0)
        printf("internal call overhead over a direct native call: %.2f ns per call (budget 10 ns)\n", internalCall - direct);

    benchmark::Shutdown();
    KESTU_DELETE(manager, MemLabelIdentifier::ScriptManager);
    CleanupManagedRuntime();
    RuntimeCleanup();
    return 0;
}
