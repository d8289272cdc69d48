// The frame's state against the plain forms it stands for, in one run:
// - BaseBehaviourManager::Update over 10^4 behaviours spread over 4 sort keys against a
//   std::vector of the same behaviours called through a virtual function;
// - one frame of 1000 behaviours through the update, fixed (one step) and late managers;
// - DelayedCallManager: schedule 10^4 calls and run them in one pass, against a std::multimap
//   keyed by due time doing the same;
// - InputManager::Update with the 18 default axes against a plain loop of the same arithmetic.
// After the run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/FrameManagers.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
constexpr int kBehaviourCount = 10000;
constexpr int kFrameBehaviourCount = 1000;
constexpr int kCallCount = 10000;

uint64_t s_Calls = 0;

// A behaviour in all three managers with a sort key of its own; made without the object
// registry (the managers never look at it).
class BenchBehaviour : public Behaviour
{
public:
    BenchBehaviour(int32_t key) : Behaviour(MemLabelIdentifier::BaseObject, ObjectCreationMode::Main), m_Key(key),
        m_UpdateNode(this), m_FixedNode(this), m_LateNode(this) {}
    const TypeRecord* GetType() const override { return Behaviour::GetTypeStatic(); }
    int32_t GetKey() const { return m_Key; }
    void Update() override { ++s_Calls; }
    void FixedUpdate() override { ++s_Calls; }
    void LateUpdate() override { ++s_Calls; }
    void AddToManager() override
    {
        GetBehaviourManager().AddBehaviour(m_UpdateNode, m_Key);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, m_Key);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, m_Key);
    }
    void RemoveFromManager() override
    {
        m_UpdateNode.Unlink();
        m_FixedNode.Unlink();
        m_LateNode.Unlink();
    }

private:
    int32_t m_Key;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedNode;
    BehaviourListNode m_LateNode;
};

const int32_t kKeys[4] = {-100, 0, 10, 200};

std::vector<BenchBehaviour*> MakeBehaviours(int count)
{
    std::vector<BenchBehaviour*> behaviours;
    for (int i = 0; i < count; ++i)
    {
        behaviours.push_back(new BenchBehaviour(kKeys[i % 4]));
        behaviours.back()->UpdateEnabledState(true);
    }
    return behaviours;
}

void FreeBehaviours(std::vector<BenchBehaviour*>& behaviours)
{
    for (BenchBehaviour* behaviour : behaviours)
    {
        behaviour->Deactivate(0);
        delete behaviour;
    }
    behaviours.clear();
}

void BM_BehaviourUpdate_Manager(benchmark::State& state)
{
    std::vector<BenchBehaviour*> behaviours = MakeBehaviours(kBehaviourCount);
    GetBehaviourManager().Update(); // takes the pending lists in
    for (auto _ : state)
        GetBehaviourManager().Update();
    benchmark::DoNotOptimize(s_Calls);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    FreeBehaviours(behaviours);
}

void BM_BehaviourUpdate_VectorOfVirtualCalls(benchmark::State& state)
{
    std::vector<BenchBehaviour*> behaviours = MakeBehaviours(kBehaviourCount);
    std::vector<Behaviour*> sorted;
    // The managers' call order: ascending key, then the order of adding.
    for (int32_t key : kKeys)
        for (BenchBehaviour* behaviour : behaviours)
            if (behaviour->GetKey() == key)
                sorted.push_back(behaviour);
    for (auto _ : state)
        for (Behaviour* behaviour : sorted)
            behaviour->Update();
    benchmark::DoNotOptimize(s_Calls);
    state.SetItemsProcessed(state.iterations() * kBehaviourCount);
    FreeBehaviours(behaviours);
}

void BM_Frame1000_Managers(benchmark::State& state)
{
    std::vector<BenchBehaviour*> behaviours = MakeBehaviours(kFrameBehaviourCount);
    for (auto _ : state)
    {
        GetFixedBehaviourManager().Update();
        GetBehaviourManager().Update();
        GetLateBehaviourManager().Update();
    }
    benchmark::DoNotOptimize(s_Calls);
    state.SetItemsProcessed(state.iterations() * kFrameBehaviourCount * 3);
    FreeBehaviours(behaviours);
}

void BM_Frame1000_VectorOfVirtualCalls(benchmark::State& state)
{
    std::vector<BenchBehaviour*> behaviours = MakeBehaviours(kFrameBehaviourCount);
    std::vector<Behaviour*> plain(behaviours.begin(), behaviours.end());
    for (auto _ : state)
    {
        for (Behaviour* behaviour : plain)
            behaviour->FixedUpdate();
        for (Behaviour* behaviour : plain)
            behaviour->Update();
        for (Behaviour* behaviour : plain)
            behaviour->LateUpdate();
    }
    benchmark::DoNotOptimize(s_Calls);
    state.SetItemsProcessed(state.iterations() * kFrameBehaviourCount * 3);
    FreeBehaviours(behaviours);
}

class BenchTarget : public Object
{
    REGISTER_CLASS(BenchTarget, Object);

public:
    BenchTarget(MemLabelId label, ObjectCreationMode mode) : Object(label, mode) {}
};
IMPLEMENT_REGISTER_CLASS(BenchTarget, 900101)

const TestModules kFrameBenchClasses = {.classes = {DeclareClass<BenchTarget>("BenchTarget")}};

int32_t CountCall(Object*, void*)
{
    ++s_Calls;
    return 0;
}

// Due times spread over the last second, in a scrambled order.
double DueOffset(int i)
{
    return -double((i * 7919) % kCallCount) / double(kCallCount);
}

void BM_DelayedCalls_Manager(benchmark::State& state)
{
    BenchTarget* target = ProduceObject<BenchTarget>();
    const int32_t id = target->GetInstanceID();
    DelayedCallManager& manager = GetDelayedCallManager();
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
            CallDelayed(&CountCall, id, nullptr, nullptr, DelayedCallManager::kRunDynamicFrameRate, float(DueOffset(i)));
        manager.Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    benchmark::DoNotOptimize(s_Calls);
    state.SetItemsProcessed(state.iterations() * kCallCount);
    DestroySingleObject(target);
}

struct PlainCall
{
    int32_t instanceID;
    int32_t mode;
    int32_t (*callback)(Object*, void*);
    void* userData;
};

void BM_DelayedCalls_StdMultimap(benchmark::State& state)
{
    BenchTarget* target = ProduceObject<BenchTarget>();
    const int32_t id = target->GetInstanceID();
    const double now = GetTimeManager().GetCurTime();
    std::multimap<double, PlainCall, std::less<double>, Kestu::Bench::CAllocator<std::pair<const double, PlainCall>>> calls;
    for (auto _ : state)
    {
        for (int i = 0; i < kCallCount; ++i)
            calls.emplace(now + DueOffset(i), PlainCall{id, DelayedCallManager::kRunDynamicFrameRate, &CountCall, nullptr});
        for (auto it = calls.begin(); it != calls.end() && it->first <= now;)
        {
            const PlainCall call = it->second;
            it = calls.erase(it);
            if ((call.mode & DelayedCallManager::kRunDynamicFrameRate) != 0)
                call.callback(InstanceIDMapFind(call.instanceID), call.userData);
        }
    }
    benchmark::DoNotOptimize(s_Calls);
    state.SetItemsProcessed(state.iterations() * kCallCount);
    DestroySingleObject(target);
}

void BM_InputUpdate_Manager(benchmark::State& state)
{
    InputManager& input = GetInputManager();
    input.SetKeyState(KeyCodeFromName("right"), true);
    for (auto _ : state)
        input.Update();
    benchmark::DoNotOptimize(input.GetAxisRaw("Horizontal"));
    state.SetItemsProcessed(state.iterations() * input.GetAxes().size());
    input.ResetInputAxes();
}

void BM_InputUpdate_PlainLoop(benchmark::State& state)
{
    struct Axis { float value, sensitivity, gravity; bool positive; };
    std::vector<Axis> axes(18, Axis{0.0f, 3.0f, 3.0f, false});
    axes[0].positive = true;
    float joysticks[17][28] = {};
    const float dt = 0.02f;
    for (auto _ : state)
    {
        for (int axis = 0; axis < 28; ++axis)
        {
            float aggregate = 0.0f;
            for (int row = 1; row < 17; ++row)
                if (std::fabs(joysticks[row][axis]) > std::fabs(aggregate))
                    aggregate = joysticks[row][axis];
            joysticks[0][axis] = aggregate;
        }
        for (Axis& axis : axes)
        {
            if (axis.positive)
                axis.value = std::fmin(axis.value + axis.sensitivity * dt, 1.0f);
            else if (axis.value > 0.0f)
                axis.value = std::fmax(axis.value - axis.gravity * dt, 0.0f);
        }
        benchmark::DoNotOptimize(axes.data());
        benchmark::DoNotOptimize(joysticks);
    }
    state.SetItemsProcessed(state.iterations() * axes.size());
}

BENCHMARK(BM_BehaviourUpdate_Manager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BehaviourUpdate_VectorOfVirtualCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1000_Managers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame1000_VectorOfVirtualCalls)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayedCalls_Manager)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DelayedCalls_StdMultimap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InputUpdate_Manager);
BENCHMARK(BM_InputUpdate_PlainLoop);

}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    {
        Kestu::Bench::FrameManagers managers(&kFrameBenchClasses);
        managers.time->Update();
        managers.time->Update();
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_BehaviourUpdate_Manager", "BM_BehaviourUpdate_VectorOfVirtualCalls");
            reporter.PrintRatio("BM_Frame1000_Managers", "BM_Frame1000_VectorOfVirtualCalls");
            reporter.PrintRatio("BM_DelayedCalls_Manager", "BM_DelayedCalls_StdMultimap");
            reporter.PrintRatio("BM_InputUpdate_Manager", "BM_InputUpdate_PlainLoop");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
