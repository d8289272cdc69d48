// Random machines that pass the controller's validation, run for many frames of random
// parameters, triggers and gotos: the frame's invariants hold on every frame and a run repeats.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

using namespace sorvel;

namespace
{
enum RandomParameter : uint32_t
{
    kTriggerA = 10,
    kTriggerB = 11,
    kFlag = 12,
    kSpeedValue = 13,
    kBlendValue = 14,
    kCounter = 15,
};
constexpr uint32_t kClipCount = 4;

class AlwaysValid : public IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return true; }
    void SendStateMachineMessage(uint32_t, uint32_t, int32_t) override {}
};

// One random machine in a controller of one layer per motion set.
struct RandomController
{
    machinetest::MachineBuilder builder;
    ControllerConstant* constant = nullptr;
    const StateMachineConstant* machine = nullptr;
    uint32_t stateCount = 0;

    explicit RandomController(uint32_t seed)
    {
        std::mt19937 random(seed);
        auto chance = [&](float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random) < p; };
        auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
        stateCount = 2 + pick(5);
        const uint32_t motionSets = 1 + pick(2);
        for (uint32_t s = 0; s < stateCount; ++s)
        {
            BlendTreeConstant* motions[2] = {nullptr, nullptr};
            for (uint32_t m = 0; m < motionSets; ++m)
            {
                if (chance(0.8f))
                    motions[m] = chance(0.5f) ? builder.ClipTree(pick(kClipCount)) : OneDimensionalTree();
            }
            builder.AddState(s + 1, motionSets == 1 ? std::initializer_list<BlendTreeConstant*>{motions[0]}
                                                    : std::initializer_list<BlendTreeConstant*>{motions[0], motions[1]});
            StateConstant& state = builder.State(s);
            const float speeds[] = {1.0f, -1.0f, 0.5f, 2.0f};
            state.m_Speed = speeds[pick(4)];
            state.m_SpeedParamID = chance(0.5f) ? uint32_t(kSpeedValue) : 0u;
            state.m_WriteDefaultValues = chance(0.5f);
        }
        for (int32_t from = -1; from < int32_t(stateCount); ++from)
        {
            const uint32_t count = pick(from < 0 ? 3 : 4);
            for (uint32_t t = 0; t < count; ++t)
                RandomTransition(from, random, chance, pick);
        }
        machine = &builder.Finish();

        constant = builder.New<ControllerConstant>();
        ValueArrayConstant* values = builder.Parameters({{kTriggerA, kTriggerValueType}, {kTriggerB, kTriggerValueType}, {kFlag, kBoolValueType},
            {kSpeedValue, kFloatValueType}, {kBlendValue, kFloatValueType}, {kCounter, kIntValueType}});
        constant->m_Values.Set(values);
        constant->m_DefaultValues.Set(CreateValueArray(*values, builder.Allocator()));
        constant->m_DefaultValues->m_FloatValues[0] = 1.0f;
        builder.SetList(constant->m_StateMachineCount, constant->m_StateMachineArray, {const_cast<StateMachineConstant*>(machine)});
        std::vector<LayerConstant*> layers;
        for (uint32_t m = 0; m < machine->m_SynchronizedLayerCount; ++m)
        {
            layers.push_back(builder.New<LayerConstant>());
            layers.back()->m_StateMachineSynchronizedLayerIndex = m;
        }
        builder.SetList(constant->m_LayerCount, constant->m_LayerArray, layers);
    }

    BlendTreeConstant* OneDimensionalTree()
    {
        std::vector<BlendTreeNodeConstant*> nodes = {builder.New<BlendTreeNodeConstant>()};
        BlendTreeNodeConstant& root = *nodes[0];
        root.m_BlendEventID = kBlendValue;
        uint32_t* children = builder.New<uint32_t>(3);
        Blend1dDataConstant* data = builder.New<Blend1dDataConstant>();
        float* thresholds = builder.New<float>(3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            children[i] = i + 1;
            thresholds[i] = 0.5f * float(i);
            nodes.push_back(builder.New<BlendTreeNodeConstant>());
            nodes.back()->m_ClipID = i;
            nodes.back()->m_Duration = 1.0f;
        }
        root.m_ChildCount = 3;
        root.m_ChildIndices.Set(children);
        data->m_ChildThresholdCount = 3;
        data->m_ChildThresholdArray.Set(thresholds);
        root.m_Blend1dData.Set(data);
        BlendTreeConstant* tree = builder.New<BlendTreeConstant>();
        builder.SetList(tree->m_NodeCount, tree->m_NodeArray, nodes);
        return tree;
    }

    template<class Chance, class Pick>
    void RandomTransition(int32_t from, std::mt19937& random, Chance& chance, Pick& pick)
    {
        const uint32_t triggers[] = {kTriggerA, kTriggerB, kFlag};
        TransitionConstant& transition = builder.AddTransition(from, pick(stateCount), {});
        std::vector<ConditionConstant*> conditions;
        const uint32_t conditionCount = pick(3);
        for (uint32_t c = 0; c < conditionCount; ++c)
        {
            ConditionConstant* condition = builder.New<ConditionConstant>();
            switch (pick(4))
            {
            case 0: *condition = ConditionConstant{kConditionIf, triggers[pick(3)], 0.0f, 0.0f}; break;
            case 1: *condition = ConditionConstant{kConditionIfNot, kFlag, 0.0f, 0.0f}; break;
            case 2: *condition = ConditionConstant{kConditionGreater, kBlendValue, 0.5f, 0.0f}; break;
            default: *condition = ConditionConstant{kConditionEquals, kCounter, 1.0f, 0.0f}; break;
            }
            conditions.push_back(condition);
        }
        builder.SetList(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, conditions);
        transition.m_HasExitTime = conditions.empty() || chance(0.4f);
        transition.m_ExitTime = std::uniform_real_distribution<float>(0.0f, 1.5f)(random);
        const float durations[] = {0.0f, 0.1f, 0.25f, 0.5f, 1.0f};
        transition.m_TransitionDuration = durations[pick(5)];
        transition.m_HasFixedDuration = chance(0.5f);
        transition.m_TransitionOffset = std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
        transition.m_InterruptionSource = int32_t(pick(5));
        transition.m_OrderedInterruption = chance(0.5f);
        transition.m_CanTransitionToSelf = chance(0.3f);
    }
};

bool IsMask(uint32_t mask)
{
    return mask == kNoStateMachineMessage || mask == kStateEnterMessages || mask == kStateExitMessages || mask == kStateUpdateMessages;
}

void Mix(uint64_t& hash, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    hash = (hash ^ bits) * 1099511628211ull;
}

struct RunCounts
{
    int completed = 0, interrupted = 0;
};

// Runs frames of random input and checks every frame; returns the trace's hash.
uint64_t RunMachine(const RandomController& controller, uint32_t seed, int frames, RunCounts& counts)
{
    const StateMachineConstant& machine = *controller.machine;
    memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    const uint32_t motionSets = machine.m_SynchronizedLayerCount;
    ValueArray* values = CreateValueArray(*controller.constant->m_Values, heap);
    ValueArrayCopy(*controller.constant->m_DefaultValues, *values);
    StateMachineMemory* memory = CreateStateMachineMemory(machine, heap);
    StateMachineOutput* output = CreateStateMachineOutput(heap);
    StateMachineWorkspace* workspace = CreateStateMachineWorkspace(machine, GetStateMachineLeafCapacity(machine), heap);
    machinetest::RecordingMixers mixers(motionSets);
    bool resetMask[3] = {};
    const float motionSetWeights[2] = {1.0f, 0.5f};
    GotoStateInfo request{};
    AlwaysValid sender;
    output->m_StateMixers = &mixers;
    workspace->m_ValuesConstant = controller.constant->m_Values.Get();
    workspace->m_TriggerResetMask = resetMask;
    StateMachineInput input{1.0f / 30.0f, nullptr, 1.0f, values, motionSetWeights, &request, 1, &sender, 0};
    PrimeStateMachine(machine, input, *output, *memory, *workspace);

    std::mt19937 random(seed);
    auto chance = [&](float p) { return std::uniform_real_distribution<float>(0.0f, 1.0f)(random) < p; };
    uint64_t hash = 14695981039346656037ull;
    for (int frame = 0; frame < frames && !::testing::Test::HasFailure(); ++frame)
    {
        values->m_BoolValues[0] = values->m_BoolValues[0] || chance(0.1f);
        values->m_BoolValues[1] = values->m_BoolValues[1] || chance(0.1f);
        if (chance(0.05f))
            values->m_BoolValues[2] = !values->m_BoolValues[2];
        if (chance(0.05f))
        {
            const float speeds[] = {0.0f, 0.5f, 1.0f, 2.0f, -1.0f};
            values->m_FloatValues[0] = speeds[random() % 5];
        }
        values->m_FloatValues[1] = std::uniform_real_distribution<float>(-0.5f, 1.5f)(random);
        values->m_IntValues[0] = int32_t(random() % 3);
        if (chance(0.03f))
        {
            const uint32_t target = chance(0.2f) ? 999 : 1 + uint32_t(random() % controller.stateCount);
            request = GotoStateInfo{target, std::uniform_real_distribution<float>(0.0f, 1.0f)(random), 0.0f, chance(0.3f) ? 0.0f : 0.2f,
                std::uniform_real_distribution<float>(0.0f, 0.9f)(random), chance(0.5f)};
            memory->m_StartRequestPending = true;
        }
        input.m_DeltaTime = chance(0.05f) ? 0.0f : 1.0f / 30.0f;
        input.m_FirstEval = frame == 0 ? 1 : 2;

        EvaluateStateMachine(machine, input, *output, *memory, *workspace);
        counts.completed += output->m_TransitionCompleted ? 1 : 0;
        counts.interrupted += output->m_Interrupted ? 1 : 0;
        for (uint32_t i = 0; i < 3; ++i)
        {
            if (resetMask[i])
                values->m_BoolValues[i] = resetMask[i] = false;
        }

        for (uint32_t m = 0; m < motionSets; ++m)
        {
            for (uint32_t i = 0; i < 2; ++i)
            {
                EXPECT_FALSE(std::isnan(mixers.GetInputWeight(m, i))) << "frame " << frame;
                for (float weight : mixers.m_Sets[m].slots[i].inputs)
                    EXPECT_FALSE(std::isnan(weight)) << "frame " << frame;
                Mix(hash, mixers.GetInputWeight(m, i));
            }
            EXPECT_FALSE(std::isnan(memory->m_SynchronizedLayerAutoWeightArray[m])) << "frame " << frame;
            Mix(hash, memory->m_SynchronizedLayerAutoWeightArray[m]);
        }
        const float times[] = {memory->m_CurrentStatePreviousTime, memory->m_NextStatePreviousTime, memory->m_InterruptedStatePreviousTime,
            memory->m_ExitStatePreviousTime, memory->m_TransitionStartTime, memory->m_TransitionTime, memory->m_CurrentStateDuration,
            memory->m_NextStateDuration};
        for (float time : times)
        {
            EXPECT_FALSE(std::isnan(time)) << "frame " << frame;
            Mix(hash, time);
        }
        EXPECT_GE(memory->m_TransitionTime, 0.0f) << "frame " << frame;
        EXPECT_LT(memory->m_TransitionTime, 1.0f) << "frame " << frame;
        for (uint32_t mask : {output->m_CurrentStateMessages, output->m_NextStateMessages, output->m_InterruptedStateMessages})
        {
            EXPECT_TRUE(IsMask(mask)) << mask << " at frame " << frame;
            Mix(hash, float(mask));
        }
        Mix(hash, float(memory->m_CurrentStateIndex * 64 + memory->m_NextStateIndex));
    }
    DestroyStateMachineWorkspace(workspace, heap);
    DestroyStateMachineOutput(output, heap);
    DestroyStateMachineMemory(memory, heap);
    DestroyValueArray(values, heap);
    return hash;
}

TEST(StateMachineProperty, RandomInputsKeepTheFrameInvariantsAndRepeat)
{
    RunCounts counts;
    for (uint32_t seed = 1; seed <= 10; ++seed)
    {
        const RandomController controller(seed);
        ControllerValidationError error;
        ASSERT_TRUE(ValidateControllerConstant(*controller.constant, kClipCount, error)) << error.text;
        const uint64_t first = RunMachine(controller, seed * 7919, 10000, counts);
        ASSERT_FALSE(::testing::Test::HasFailure()) << "machine " << seed;
        EXPECT_EQ(first, RunMachine(controller, seed * 7919, 10000, counts)) << "machine " << seed;
    }
    // The inputs reach the interesting paths.
    EXPECT_GT(counts.completed, 1000);
    EXPECT_GT(counts.interrupted, 100);
}
} // namespace
