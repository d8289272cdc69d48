#include "Benchmarks/Scripting/CoreBindingBenchmarks.h"
#include <benchmark/benchmark.h>
#include <cstdarg>
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kCoreBodyCalls = 1000;
GameObject* s_CoreBodyObject = nullptr;

ScriptingMethodPtr CoreBodyMethod(const char* name)
{
    return ScriptingClassGetMethod(FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "CoreBodies"), name, -1);
}

void RunCoreBodyLoop(benchmark::State& state, const char* method, ScriptingObjectPtr object)
{
    ScriptingInvocation invocation(CoreBodyMethod(method));
    if (object != nullptr)
        invocation.Arguments().AddObject(object);
    invocation.Arguments().AddInt(kCoreBodyCalls);
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.InvokeReturningInt(&exception));
    if (exception != nullptr)
        state.SkipWithError("the managed loop raised");
    state.SetItemsProcessed(state.iterations() * kCoreBodyCalls);
}

// transform.position from a script: the internal call, the receiver check and GetPosition.
void BM_Transform_get_position_Injected(benchmark::State& state)
{
    RunCoreBodyLoop(state, "PositionCalls", GetOrCreateScriptingWrapper(s_CoreBodyObject->QueryTransform()));
}
BENCHMARK(BM_Transform_get_position_Injected);

__attribute__((noinline)) Vector3f ReadTransformPosition(const Transform& transform)
{
    benchmark::ClobberMemory();
    return transform.GetPosition();
}

void BM_Transform_GetPosition_Anchor(benchmark::State& state)
{
    const Transform& transform = *s_CoreBodyObject->QueryTransform();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCoreBodyCalls; ++i)
            sum += ReadTransformPosition(transform).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCoreBodyCalls);
}
BENCHMARK(BM_Transform_GetPosition_Anchor);

void BM_Time_get_deltaTime(benchmark::State& state)
{
    RunCoreBodyLoop(state, "DeltaTimeCalls", nullptr);
}
BENCHMARK(BM_Time_get_deltaTime);

__attribute__((noinline)) float ReadDeltaTime()
{
    benchmark::ClobberMemory();
    return GetTimeManager().GetDeltaTime();
}

void BM_Time_GetDeltaTime_Anchor(benchmark::State& state)
{
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kCoreBodyCalls; ++i)
            sum += ReadDeltaTime();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCoreBodyCalls);
}
BENCHMARK(BM_Time_GetDeltaTime_Anchor);

// Keeps the records off standard output.
bool QuietCoreBodyConsole(int, const char*, va_list)
{
    return false;
}

void InvokeCoreBody(const char* method)
{
    ScriptingInvocation invocation(CoreBodyMethod(method));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// One log record through the dispatcher: range(0) 1 with a script listening on the log event,
// 0 without.
void BM_LogForwarder(benchmark::State& state)
{
    const bool listening = state.range(0) != 0;
    if (listening)
        InvokeCoreBody("Listen");
    SetConsoleHook(&QuietCoreBodyConsole);
    for (auto _ : state)
        DebugStringToFile("benchmark record", kLogModeLog, __FILE__, __LINE__);
    SetConsoleHook(nullptr);
    if (listening)
    {
        InvokeCoreBody("StopListening");
        reinterpret_cast<void (*)(uint8_t)>(FindScriptingInternalCall("KestuEngine.Application::SetLogCallbackDefined"))(0);
    }
}
BENCHMARK(BM_LogForwarder)->Arg(0)->Arg(1);
}

bool SetUpCoreBindingBenchmarks()
{
    const char* const components[] = {"Transform", nullptr};
    s_CoreBodyObject = CreateGameObjectWithComponents("position", components);
    s_CoreBodyObject->QueryTransform()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    return CoreBodyMethod("PositionCalls") != nullptr && GetTimeManagerPtr() != nullptr;
}

void PrintCoreBindingBenchmarkRatios(const Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("Transform.position from a script vs Transform::GetPosition", "BM_Transform_get_position_Injected",
        "BM_Transform_GetPosition_Anchor");
    const double position = reporter.Time("BM_Transform_get_position_Injected") / kCoreBodyCalls;
    const double direct = reporter.Time("BM_Transform_GetPosition_Anchor") / kCoreBodyCalls;
    if (position > 0 && direct > 0)
        printf("Transform.position overhead over GetPosition: %.2f ns per call (budget 10 ns)\n", position - direct);
    reporter.PrintLabelledRatio("Time.deltaTime from a script vs TimeManager::GetDeltaTime", "BM_Time_get_deltaTime", "BM_Time_GetDeltaTime_Anchor");
    reporter.PrintLabelledRatio("log record with a script listening vs without", "BM_LogForwarder/1", "BM_LogForwarder/0");
}

void CleanUpCoreBindingBenchmarks()
{
    if (s_CoreBodyObject != nullptr)
        DestroyObjectHighLevel(s_CoreBodyObject);
    s_CoreBodyObject = nullptr;
}
