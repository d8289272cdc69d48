// The state machine frame for many machines, a freeform directional blend tree, and the linear
// parameter lookup, each against a plain anchor in the same run.
#include <cmath>
#include <cstdio>
#include <memory>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

using namespace sorvel;

namespace
{
constexpr uint32_t kMachines = 1000;
constexpr uint32_t kStates = 8;
constexpr uint32_t kTransitionsPerState = 3;
constexpr float kFrame = 1.0f / 30.0f;
// Bools 0..2 guard the transitions (never set), float 0 is the blend input.
const uint32_t kGuards[3] = {50, 51, 52};

class NoSender : public IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return true; }
    void SendStateMachineMessage(uint32_t, uint32_t, int32_t) override {}
};

// 1000 machines of one constant: 8 states in a ring, each with 3 guarded transitions (one with an
// exit time), optionally all mid-way through a long transition.
struct MachineFarm
{
    machinetest::MachineBuilder builder;
    memory::HeapAllocator heap{MemLabelIdentifier::Animation};
    const StateMachineConstant* machine = nullptr;
    ValueArrayConstant* parameters = nullptr;
    ValueArray* values = nullptr;
    std::vector<StateMachineMemory*> memories;
    std::vector<StateMachineOutput*> outputs;
    std::vector<StateMachineWorkspace*> workspaces;
    std::vector<std::unique_ptr<machinetest::RecordingMixers>> mixers;
    std::vector<GotoStateInfo> requests;
    bool resetMask[3] = {};
    float motionSetWeights[1] = {1.0f};
    NoSender sender;

    explicit MachineFarm(bool inTransition)
    {
        for (uint32_t s = 0; s < kStates; ++s)
            builder.AddState(s + 1, {builder.ClipTree(s)});
        for (uint32_t s = 0; s < kStates; ++s)
        {
            for (uint32_t t = 0; t < kTransitionsPerState; ++t)
            {
                TransitionConstant& transition = builder.AddTransition(int32_t(s), (s + t + 1) % kStates, {kGuards[t]});
                transition.m_HasExitTime = t == 2;
                transition.m_TransitionDuration = 1000.0f;
            }
        }
        machine = &builder.Finish();
        parameters = builder.Parameters({{kGuards[0], kBoolValueType}, {kGuards[1], kBoolValueType}, {kGuards[2], kBoolValueType}});
        values = CreateValueArray(*parameters, heap);
        requests.resize(kMachines);
        for (uint32_t i = 0; i < kMachines; ++i)
        {
            memories.push_back(CreateStateMachineMemory(*machine, heap));
            outputs.push_back(CreateStateMachineOutput(heap));
            workspaces.push_back(CreateStateMachineWorkspace(*machine, 1, heap));
            mixers.push_back(std::make_unique<machinetest::RecordingMixers>(1));
            outputs[i]->m_StateMixers = mixers[i].get();
            workspaces[i]->m_ValuesConstant = parameters;
            workspaces[i]->m_TriggerResetMask = resetMask;
            StateMachineInput input = Input(i);
            PrimeStateMachine(*machine, input, *outputs[i], *memories[i], *workspaces[i]);
            if (inTransition)
            {
                requests[i] = GotoStateInfo{2 + i % (kStates - 1), 0.0f, 0.0f, 1000.0f, 0.0f, true};
                memories[i]->m_StartRequestPending = true;
                EvaluateStateMachine(*machine, input, *outputs[i], *memories[i], *workspaces[i]);
                // A transition from a list, so the interruption rules run every frame.
                memories[i]->m_GotoTransitionActive = false;
                memories[i]->m_TransitionIndex = 0;
                memories[i]->m_TransitionSourceStateIndex = int32_t(memories[i]->m_CurrentStateIndex);
            }
        }
    }
    ~MachineFarm()
    {
        for (uint32_t i = 0; i < kMachines; ++i)
        {
            DestroyStateMachineWorkspace(workspaces[i], heap);
            DestroyStateMachineOutput(outputs[i], heap);
            DestroyStateMachineMemory(memories[i], heap);
        }
        DestroyValueArray(values, heap);
    }
    StateMachineInput Input(uint32_t i) { return StateMachineInput{kFrame, nullptr, 1.0f, values, motionSetWeights, &requests[i], 2, &sender, 0}; }
    void Frame()
    {
        for (uint32_t i = 0; i < kMachines; ++i)
        {
            const StateMachineInput input = Input(i);
            EvaluateStateMachine(*machine, input, *outputs[i], *memories[i], *workspaces[i]);
        }
    }
};

void BM_EvaluateStateMachine_Kestu(benchmark::State& state)
{
    MachineFarm farm(state.range(0) != 0);
    for (auto _ : state)
        farm.Frame();
    benchmark::DoNotOptimize(farm.memories[7]->m_CurrentStatePreviousTime);
}

// The same machines written by hand: a switch per state over its three guards and exit time, the
// clock, and the cross-fade weights.
struct HandMachine
{
    uint32_t state = 0, next = 0;
    float time = 0.0f, nextTime = 0.0f, transitionTime = 0.0f, weights[2] = {1.0f, 0.0f};
    bool inTransition = false;
};

void BM_EvaluateStateMachine_Switch(benchmark::State& state)
{
    std::vector<HandMachine> machines(kMachines);
    // Read each frame, as the engine reads its parameters.
    std::vector<char> guardValues(3, 0);
    benchmark::DoNotOptimize(guardValues.data());
    for (uint32_t i = 0; i < kMachines; ++i)
    {
        machines[i].inTransition = state.range(0) != 0;
        machines[i].next = 1 + i % (kStates - 1);
    }
    for (auto _ : state)
    {
        const bool guards[3] = {guardValues[0] != 0, guardValues[1] != 0, guardValues[2] != 0};
        for (HandMachine& m : machines)
        {
            const float previous = m.time;
            m.time += kFrame;
            for (uint32_t t = 0; t < kTransitionsPerState; ++t)
            {
                bool fires;
                switch (t)
                {
                case 0: fires = guards[0]; break;
                case 1: fires = guards[1]; break;
                default: fires = previous - std::trunc(previous) < 0.9f && m.time - std::trunc(previous) >= 0.9f && guards[2]; break;
                }
                if (fires)
                {
                    m.next = (m.state + t + 1) % kStates;
                    m.inTransition = true;
                    m.transitionTime = 0.0f;
                    break;
                }
            }
            if (m.inTransition)
            {
                m.nextTime += kFrame;
                m.transitionTime += kFrame / 1000.0f;
                m.weights[0] = 1.0f - m.transitionTime;
                m.weights[1] = m.transitionTime;
                if (m.transitionTime >= 1.0f)
                    m.state = m.next, m.inTransition = false, m.time = m.nextTime;
            }
        }
        benchmark::DoNotOptimize(machines.data());
    }
}

constexpr uint32_t kChildren = 8;

std::vector<Vector2f> CirclePositions()
{
    std::vector<Vector2f> positions;
    for (uint32_t i = 0; i < kChildren; ++i)
    {
        const float angle = 6.2831853f * float(i) / float(kChildren);
        positions.emplace_back(std::cos(angle) * (1.0f + 0.5f * float(i & 1)), std::sin(angle) * (1.0f + 0.5f * float(i & 1)));
    }
    return positions;
}

void BM_EvaluateBlendTree_Kestu(benchmark::State& state)
{
    machinetest::MachineBuilder builder;
    memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    const std::vector<Vector2f> positions = CirclePositions();
    std::vector<BlendTreeNodeConstant*> nodes = {builder.New<BlendTreeNodeConstant>()};
    BlendTreeNodeConstant& root = *nodes[0];
    root.m_BlendType = kBlendFreeformDirectional2d;
    root.m_BlendEventID = 60;
    root.m_BlendEventYID = 61;
    uint32_t* children = builder.New<uint32_t>(kChildren);
    Blend2dDataConstant* data = builder.New<Blend2dDataConstant>();
    Vector2f* childPositions = builder.New<Vector2f>(kChildren);
    float* magnitudes = builder.New<float>(kChildren);
    Vector2f* pairs = builder.New<Vector2f>(kChildren * kChildren);
    float* inverses = builder.New<float>(kChildren * kChildren);
    MotionNeighborList* neighbors = builder.New<MotionNeighborList>(kChildren);
    for (uint32_t i = 0; i < kChildren; ++i)
    {
        children[i] = i + 1;
        childPositions[i] = positions[i];
        magnitudes[i] = std::sqrt(positions[i].x * positions[i].x + positions[i].y * positions[i].y);
        uint32_t* list = builder.New<uint32_t>(2);
        list[0] = (i + 1) % kChildren;
        list[1] = (i + kChildren - 1) % kChildren;
        neighbors[i].m_NeighborCount = 2;
        neighbors[i].m_NeighborArray.Set(list);
        nodes.push_back(builder.New<BlendTreeNodeConstant>());
        nodes.back()->m_ClipID = i;
    }
    for (uint32_t i = 0; i < kChildren; ++i)
    {
        for (uint32_t j = 0; j < kChildren; ++j)
        {
            const float angle = std::atan2(positions[j].y, positions[j].x) - std::atan2(positions[i].y, positions[i].x);
            pairs[i + j * kChildren] = Vector2f(angle, magnitudes[j] - magnitudes[i]);
            inverses[i + j * kChildren] = 2.0f / (magnitudes[i] + magnitudes[j]);
        }
    }
    root.m_ChildCount = kChildren;
    root.m_ChildIndices.Set(children);
    data->m_ChildPositionCount = data->m_ChildMagnitudeCount = data->m_ChildNeighborListCount = kChildren;
    data->m_ChildPairVectorCount = data->m_ChildPairAvgMagInvCount = kChildren * kChildren;
    data->m_ChildPositionArray.Set(childPositions);
    data->m_ChildMagnitudeArray.Set(magnitudes);
    data->m_ChildPairVectorArray.Set(pairs);
    data->m_ChildPairAvgMagInvArray.Set(inverses);
    data->m_ChildNeighborListArray.Set(neighbors);
    root.m_Blend2dData.Set(data);
    BlendTreeConstant* tree = builder.New<BlendTreeConstant>();
    builder.SetList(tree->m_NodeCount, tree->m_NodeArray, nodes);
    ValueArrayConstant* parameters = builder.Parameters({{60, kFloatValueType}, {61, kFloatValueType}});
    ValueArray* values = CreateValueArray(*parameters, heap);
    BlendTreeWorkspaceSet* set = CreateBlendTreeWorkspaceSet(1, tree->m_NodeCount, kChildren, heap);
    float angle = 0.0f;
    for (auto _ : state)
    {
        angle += 0.01f;
        values->m_FloatValues[0] = std::cos(angle) * 1.2f;
        values->m_FloatValues[1] = std::sin(angle) * 1.2f;
        EvaluateBlendTree(*tree, BlendTreeInput{parameters, values}, set->m_Outputs[0], set->m_Workspaces[0], nullptr);
        benchmark::DoNotOptimize(set->m_Outputs[0].m_Leaves[0].m_Weight);
    }
    DestroyBlendTreeWorkspaceSet(set, heap);
    DestroyValueArray(values, heap);
}

void BM_EvaluateBlendTree_InverseDistance(benchmark::State& state)
{
    const std::vector<Vector2f> positions = CirclePositions();
    float weights[kChildren];
    float angle = 0.0f;
    for (auto _ : state)
    {
        angle += 0.01f;
        const Vector2f input(std::cos(angle) * 1.2f, std::sin(angle) * 1.2f);
        float sum = 0.0f;
        for (uint32_t i = 0; i < kChildren; ++i)
        {
            const float dx = input.x - positions[i].x, dy = input.y - positions[i].y;
            weights[i] = 1.0f / (dx * dx + dy * dy + 1e-6f);
            sum += weights[i];
        }
        for (uint32_t i = 0; i < kChildren; ++i)
            weights[i] /= sum;
        benchmark::DoNotOptimize(weights[0]);
    }
}

// Every id of a table of n parameters looked up once per iteration.
void BM_FindValueIndex_Linear(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    machinetest::MachineBuilder builder;
    ValueArrayConstant* constant = builder.New<ValueArrayConstant>();
    ValueConstant* entries = builder.New<ValueConstant>(n);
    for (uint32_t i = 0; i < n; ++i)
        entries[i] = ValueConstant{0x9E3779B9u * (i + 1), kFloatValueType, i};
    constant->m_Count = n;
    constant->m_ValueArray.Set(entries);
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
            sum += FindValueIndex(*constant, 0x9E3779B9u * (i + 1));
        benchmark::DoNotOptimize(sum);
    }
}

void BM_FindValueIndex_UnorderedMap(benchmark::State& state)
{
    const uint32_t n = uint32_t(state.range(0));
    std::unordered_map<uint32_t, int32_t> map;
    for (uint32_t i = 0; i < n; ++i)
        map.emplace(0x9E3779B9u * (i + 1), int32_t(i));
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i)
        {
            const auto found = map.find(0x9E3779B9u * (i + 1));
            sum += found != map.end() ? found->second : -1;
        }
        benchmark::DoNotOptimize(sum);
    }
}
} // namespace

BENCHMARK(BM_EvaluateStateMachine_Kestu)->Arg(0)->Arg(1);
BENCHMARK(BM_EvaluateStateMachine_Switch)->Arg(0)->Arg(1);
BENCHMARK(BM_EvaluateBlendTree_Kestu);
BENCHMARK(BM_EvaluateBlendTree_InverseDistance);
BENCHMARK(BM_FindValueIndex_Linear)->Arg(8)->Arg(32)->Arg(128);
BENCHMARK(BM_FindValueIndex_UnorderedMap)->Arg(8)->Arg(32)->Arg(128);

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_EvaluateStateMachine_Kestu/0", "BM_EvaluateStateMachine_Switch/0");
        reporter.PrintRatio("BM_EvaluateStateMachine_Kestu/1", "BM_EvaluateStateMachine_Switch/1");
        reporter.PrintRatio("BM_EvaluateBlendTree_Kestu", "BM_EvaluateBlendTree_InverseDistance");
        reporter.PrintRatios("BM_FindValueIndex_Linear", "BM_FindValueIndex_UnorderedMap");
    });
    return Kestu::Bench::FinishBenchmarks();
}
