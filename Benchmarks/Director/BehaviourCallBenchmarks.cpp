// BM_BehaviourPrepareFrameCall: one "PrepareFrame" of a script behaviour as the graph makes it
// (Playable::PrepareFrame: the class's callbacks record, the frame record, the invocation),
// against BM_DelegateInvoke: the runtime's invoke of a C# delegate bound to the same method with
// the same two arguments.
#include <benchmark/benchmark.h>

#include "Benchmarks/Director/BehaviourCallBenchmarks.h"
#include <cstring>
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Director/Core/DirectorManager.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassProxies.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
class ScriptPlayable : public Playable
{
public:
    explicit ScriptPlayable(ScriptingClassPtr behaviourClass) : Playable(kAnyOutputKind, behaviourClass) {}
    void CallPrepareFrame(const PlayableVisit& visit) { Playable::PrepareFrame(visit); }
};

struct BehaviourCallBench
{
    MonoManager* manager = nullptr;
    PlayableGraph* graph = nullptr;
    ScriptPlayable* playable = nullptr;
    ScriptingGCHandle frameCall;
    ScriptingMethodPtr invoke = nullptr;
};
BehaviourCallBench s_Bench;

ScriptingClassPtr BenchClass(const char* name)
{
    return FindScriptingClass("KestuBench.Director.dll", "KestuBench.Director", name);
}

// The calls the behaviour counted since the last time.
int32_t TakeCallCount()
{
    ScriptingInvocation take(BenchClass("CountingBehaviour"), "TakeCount");
    ScriptingExceptionPtr exception = nullptr;
    return take.InvokeReturningInt(&exception);
}

EvaluationFrame MakeFrame()
{
    EvaluationFrame frame{};
    frame.frameId = 1;
    frame.deltaTime = 1.0 / 60.0;
    frame.weight = frame.effectiveWeight = 1.0f;
    frame.effectiveParentSpeed = frame.effectiveSpeed = 1.0f;
    frame.effectivePlayState = kPlayStatePlaying;
    frame.evaluationType = kEvaluationUpdate;
    return frame;
}

void BM_BehaviourPrepareFrameCall(benchmark::State& state)
{
    EvaluationFrame frame = MakeFrame();
    const PlayableVisit visit{&frame, s_Bench.playable, nullptr, 0, frame.deltaTime, 1.0f, false};
    TakeCallCount();
    for (auto _ : state)
        s_Bench.playable->CallPrepareFrame(visit);
    if (TakeCallCount() != int32_t(state.iterations()))
        state.SkipWithError("the behaviour was not called every time");
}
BENCHMARK(BM_BehaviourPrepareFrameCall);

void BM_DelegateInvoke(benchmark::State& state)
{
    HPlayable handle = s_Bench.playable->GetOrCreateNode();
    BehaviourFrameInfo info{};
    void* arguments[2] = {&handle, &info};
    ScriptingObjectPtr target = s_Bench.frameCall.Resolve();
    ScriptingExceptionPtr exception = nullptr;
    TakeCallCount();
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptingMethodInvoke(s_Bench.invoke, target, arguments, &exception));
    if (exception != nullptr || TakeCallCount() != int32_t(state.iterations()))
        state.SkipWithError("the delegate was not called every time");
}
BENCHMARK(BM_DelegateInvoke);
}

bool SetUpBehaviourCallBenchmarks()
{
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    ManagerTable::InitializeClasses();
    const char* arguments[] = {""};
    if (!InitializeManagedRuntime(KESTU_MANAGED_DIR, KESTU_MANAGED_DIR, 1, arguments))
        return false;
    InitializeManagedAttributeManager();
    s_Bench.manager = ProduceObject<MonoManager>();
    const char* const assemblies[] = {"KestuEngine.dll", "KestuEngine.SharedInternalsModule.dll", kCoreModuleAssemblyName, "KestuBench.Director.dll"};
    for (const char* assembly : assemblies)
    {
        s_Bench.manager->GetAssemblyNames().push_back(basic_string(assembly));
        s_Bench.manager->GetAssemblyTypes().push_back(2);
    }
    const char* modules[64];
    const size_t moduleCount = GetScriptingClassProxyAssemblies(modules, 64);
    for (size_t i = 0; i < moduleCount && i < 64; ++i)
    {
        if (std::strcmp(modules[i], kCoreModuleAssemblyName) == 0)
            continue;
        s_Bench.manager->GetAssemblyNames().push_back(basic_string(modules[i]));
        s_Bench.manager->GetAssemblyTypes().push_back(2);
    }
    s_Bench.manager->PostLoad(kPostLoadModeDefault);

    ScriptingClassPtr behaviour = BenchClass("CountingBehaviour");
    if (behaviour == nullptr)
        return false;
    s_Bench.graph = PlayableGraph::Create("Behaviour bench");
    s_Bench.playable = s_Bench.graph->CreatePlayable<ScriptPlayable>(behaviour);
    if (s_Bench.playable->GetBehaviourCallbacksIndex() <= 0)
        return false;
    ScriptingInvocation make(behaviour, "MakeDelegate");
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr frameCall = make.Invoke(&exception);
    if (frameCall == nullptr)
        return false;
    s_Bench.frameCall.AcquireStrong(frameCall);
    s_Bench.invoke = ScriptingClassGetMethod(ScriptingObjectGetClass(frameCall), "Invoke", 2);
    return s_Bench.invoke != nullptr;
}

void PrintBehaviourCallBenchmarkRatios(Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintRatio("BM_BehaviourPrepareFrameCall", "BM_DelegateInvoke");
}

void CleanUpBehaviourCallBenchmarks()
{
    s_Bench.frameCall.Release();
    GetDirectorManager().DestroyAllGraphs();
    if (s_Bench.manager != nullptr)
        DestroySingleObject(s_Bench.manager);
    CleanupManagedAttributeManager();
    CleanupManagedRuntime();
}
