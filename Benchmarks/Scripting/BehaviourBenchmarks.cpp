// Behaviour scripts in the frame: one Update pass of the behaviour manager over 1000 script
// behaviours against the runtime's invoke of the same Update method on the same 1000 instances,
// and one coroutine step (SetupCoroutine.InvokeMoveNext, Current, the next-frame continuation
// scheduled and consumed) against the runtime's invoke of the enumerator's MoveNext.
#include <benchmark/benchmark.h>

#include "Benchmarks/Scripting/BehaviourBenchmarks.h"
#include <vector>
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr int kBehaviourCount = 1000;

struct BehaviourBenchWorld
{
    TimeManager* time = nullptr;
    DelayedCallManager* delayed = nullptr;
    std::vector<GameObject*> gameObjects;
    std::vector<MonoBehaviour*> updaters;
    ScriptingMethodPtr update = nullptr;
    MonoBehaviour* stepper = nullptr;
    Coroutine* coroutine = nullptr;
    ScriptingGCHandle plainEnumerator;
    ScriptingMethodPtr plainMoveNext = nullptr;
};
BehaviourBenchWorld s_BehaviourBench;

ScriptingClassPtr BehaviourBenchClass(const char* name)
{
    return FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", name);
}

MonoBehaviour* MakeBehaviourOnActiveObject(ScriptingClassPtr klass)
{
    GameObject* gameObject = ProduceObject<GameObject>();
    gameObject->Reset();
    AddComponentNoChecks(*gameObject, TypeOf<Transform>());
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(AddComponentNoChecks(*gameObject, TypeOf<MonoBehaviour>()));
    behaviour->GetManagedReference().SetClass(*behaviour, klass, nullptr);
    gameObject->Activate();
    s_BehaviourBench.gameObjects.push_back(gameObject);
    return behaviour;
}

void BM_UpdateDispatch_1000Behaviours(benchmark::State& state)
{
    for (auto _ : state)
        GetBehaviourManager().Update();
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_UpdateDispatch_1000Behaviours)->Unit(benchmark::kMicrosecond);

void BM_RuntimeInvokeUpdate_1000Instances(benchmark::State& state)
{
    std::vector<ScriptingObjectPtr> instances;
    for (MonoBehaviour* behaviour : s_BehaviourBench.updaters)
        instances.push_back(behaviour->GetInstance());
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
    {
        for (ScriptingObjectPtr instance : instances)
            benchmark::DoNotOptimize(ScriptingMethodInvoke(s_BehaviourBench.update, instance, nullptr, &exception));
    }
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
}
BENCHMARK(BM_RuntimeInvokeUpdate_1000Instances)->Unit(benchmark::kMicrosecond);

void BM_CoroutineStep(benchmark::State& state)
{
    Coroutine* coroutine = s_BehaviourBench.coroutine;
    const int32_t ownerID = s_BehaviourBench.stepper->GetInstanceID();
    for (auto _ : state)
    {
        coroutine->Run();
        // The step's next-frame continuation, consumed as a frame would.
        s_BehaviourBench.delayed->CancelCallDelayed(ownerID, &Coroutine::Continue, nullptr, nullptr);
    }
}
BENCHMARK(BM_CoroutineStep);

void BM_RuntimeInvokeMoveNext(benchmark::State& state)
{
    ScriptingObjectPtr enumerator = s_BehaviourBench.plainEnumerator.Resolve();
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptingMethodInvoke(s_BehaviourBench.plainMoveNext, enumerator, nullptr, &exception));
}
BENCHMARK(BM_RuntimeInvokeMoveNext);
}

bool SetUpBehaviourBenchmarks()
{
    InitializeBehaviourManagers();
    BehaviourBenchWorld& world = s_BehaviourBench;
    world.time = ProduceObject<TimeManager>();
    world.time->Reset();
    SetManagerPtrInContext(kTimeManager, world.time);
    world.delayed = ProduceObject<DelayedCallManager>();
    SetManagerPtrInContext(kDelayedCallManager, world.delayed);

    ScriptingClassPtr updater = BehaviourBenchClass("Updater");
    if (updater == nullptr)
        return false;
    world.update = ScriptingClassFindMethod(updater, "Update", 0);
    for (int i = 0; i < kBehaviourCount; ++i)
    {
        MonoBehaviour* behaviour = MakeBehaviourOnActiveObject(updater);
        if (behaviour->GetInstance() == nullptr)
            return false;
        world.updaters.push_back(behaviour);
    }

    world.stepper = MakeBehaviourOnActiveObject(BehaviourBenchClass("Stepper"));
    world.coroutine = StartCoroutineByName(*world.stepper, "Forever", nullptr);
    if (world.coroutine == nullptr)
        return false;
    // The benchmark holds the record; its pending continuation goes.
    ++world.coroutine->refCount;
    world.delayed->CancelCallDelayed(world.stepper->GetInstanceID(), &Coroutine::Continue, nullptr, nullptr);

    ScriptingInvocation make(BehaviourBenchClass("Steps"), "Forever");
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr enumerator = make.Invoke(&exception);
    if (enumerator == nullptr)
        return false;
    world.plainEnumerator.AcquireStrong(enumerator);
    ScriptingClassPtr enumeratorInterface = ScriptingClassFromName(ScriptingGetCorlib(), "System.Collections", "IEnumerator");
    world.plainMoveNext = ScriptingObjectGetVirtualMethod(enumerator, ScriptingClassGetMethod(enumeratorInterface, "MoveNext", 0));
    return world.update != nullptr && world.plainMoveNext != nullptr;
}

void PrintBehaviourBenchmarkRatios(const Kestu::Bench::RatioReporter& reporter)
{
    reporter.PrintLabelledRatio("Update dispatch of 1000 behaviours vs 1000 runtime invokes", "BM_UpdateDispatch_1000Behaviours",
        "BM_RuntimeInvokeUpdate_1000Instances");
    reporter.PrintLabelledRatio("coroutine step vs the runtime's invoke of MoveNext", "BM_CoroutineStep", "BM_RuntimeInvokeMoveNext");
}

void CleanUpBehaviourBenchmarks()
{
    BehaviourBenchWorld& world = s_BehaviourBench;
    if (world.coroutine != nullptr && world.stepper != nullptr)
        StopAllCoroutines(*world.stepper);
    if (world.coroutine != nullptr)
        Coroutine::Release(world.coroutine);
    world.plainEnumerator.Release();
    for (GameObject* gameObject : world.gameObjects)
        DestroyObjectHighLevel(gameObject);
    world.gameObjects.clear();
    SetManagerPtrInContext(kDelayedCallManager, nullptr);
    SetManagerPtrInContext(kTimeManager, nullptr);
    DestroySingleObject(world.delayed);
    DestroySingleObject(world.time);
    CleanupBehaviourManagers();
}
