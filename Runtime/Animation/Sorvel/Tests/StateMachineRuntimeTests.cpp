// One state machine frame after another against a recording double of the layer's mixers.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"

using namespace sorvel;

namespace
{
enum MachineParameter : uint32_t
{
    kGoTrigger = 100,
    kOtherTrigger = 101,
    kFirstTrigger = 102,
    kSecondTrigger = 103,
    kFourthTrigger = 104,
    kSpeedFloat = 105,
};
constexpr float kFrameStep = 1.0f / 30.0f;

class SilentSender : public IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return m_Valid; }
    void SendStateMachineMessage(uint32_t, uint32_t, int32_t) override {}
    bool m_Valid = true;
};

// States A, B and C (ids 1, 2, 3), each playing one clip in motion set 0.
class StateMachineRuntime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (uint32_t i = 0; i < 3; ++i)
            m_Builder->AddState(i + 1, {m_Builder->ClipTree(i)});
    }
    void TearDown() override
    {
        DestroyStateMachineWorkspace(m_Workspace, m_Allocator);
        DestroyStateMachineOutput(m_Output, m_Allocator);
        DestroyStateMachineMemory(m_Memory, m_Allocator);
        DestroyValueArray(m_Values, m_Allocator);
    }

    // Builds the machine, its records and mixers, and primes it.
    void Start(int32_t firstEval = 2)
    {
        const StateMachineConstant& machine = m_Builder->Finish();
        m_Machine = &machine;
        m_Parameters = m_Builder->Parameters({{kGoTrigger, kTriggerValueType}, {kOtherTrigger, kTriggerValueType}, {kFirstTrigger, kTriggerValueType},
            {kSecondTrigger, kTriggerValueType}, {kFourthTrigger, kTriggerValueType}, {kSpeedFloat, kFloatValueType}});
        m_Values = CreateValueArray(*m_Parameters, m_Allocator);
        m_Values->m_FloatValues[0] = 1.0f;
        m_Memory = CreateStateMachineMemory(machine, m_Allocator);
        m_Output = CreateStateMachineOutput(m_Allocator);
        m_Workspace = CreateStateMachineWorkspace(machine, GetStateMachineLeafCapacity(machine), m_Allocator);
        m_Mixers = std::make_unique<machinetest::RecordingMixers>(machine.m_SynchronizedLayerCount);
        m_Output->m_StateMixers = m_Mixers.get();
        m_Workspace->m_ValuesConstant = m_Parameters;
        m_Workspace->m_TriggerResetMask = m_ResetMask;
        m_Input = StateMachineInput{kFrameStep, nullptr, 1.0f, m_Values, m_MotionSetWeights, &m_Request, firstEval, &m_Sender, 0};
        PrimeStateMachine(machine, m_Input, *m_Output, *m_Memory, *m_Workspace);
    }

    // One evaluation, then the controller's reset of the consumed triggers.
    void Step()
    {
        EvaluateStateMachine(*m_Machine, m_Input, *m_Output, *m_Memory, *m_Workspace);
        for (uint32_t i = 0; i < m_Values->m_BoolCount; ++i)
        {
            if (m_ResetMask[i])
                m_Values->m_BoolValues[i] = m_ResetMask[i] = false;
        }
    }
    void Set(uint32_t id) { m_Values->m_BoolValues[m_Parameters->m_ValueArray[FindValueIndex(*m_Parameters, id)].m_Index] = true; }
    void Goto(uint32_t id, float duration = 0.25f)
    {
        m_Request = GotoStateInfo{id, 0.0f, 0.0f, duration, 0.0f, true};
        m_Memory->m_StartRequestPending = true;
    }
    float Weight(uint32_t input, uint32_t motionSet = 0) const { return m_Mixers->GetInputWeight(motionSet, input); }

    std::unique_ptr<machinetest::MachineBuilder> m_Builder = std::make_unique<machinetest::MachineBuilder>();
    recordtest::CheckedAllocator m_Allocator;
    const StateMachineConstant* m_Machine = nullptr;
    ValueArrayConstant* m_Parameters = nullptr;
    ValueArray* m_Values = nullptr;
    StateMachineMemory* m_Memory = nullptr;
    StateMachineOutput* m_Output = nullptr;
    StateMachineWorkspace* m_Workspace = nullptr;
    std::unique_ptr<machinetest::RecordingMixers> m_Mixers;
    bool m_ResetMask[5] = {};
    float m_MotionSetWeights[2] = {1.0f, 0.0f};
    GotoStateInfo m_Request{};
    SilentSender m_Sender;
    StateMachineInput m_Input{};
};

TEST_F(StateMachineRuntime, FixedTransitionCrossFadesCompletesAndCommits)
{
    m_Builder->AddTransition(0, 1, {kGoTrigger});
    Start();
    Set(kGoTrigger);
    Step();
    EXPECT_TRUE(m_Memory->m_TransitionActive);
    EXPECT_EQ(1.0f, Weight(0));
    EXPECT_EQ(0.0f, Weight(1));
    EXPECT_EQ(28u, m_Output->m_CurrentStateMessages);
    EXPECT_EQ(25u, m_Output->m_NextStateMessages);
    EXPECT_FALSE(m_Values->m_BoolValues[0]) << "the trigger is consumed";

    for (int k = 1; k <= 7; ++k)
    {
        Step();
        const float w = std::min(1.0f, float(k) * kFrameStep / 0.25f);
        EXPECT_NEAR(1.0f - w, Weight(0), 1e-5f) << "frame " << k;
        EXPECT_NEAR(w, Weight(1), 1e-5f) << "frame " << k;
        EXPECT_EQ(28u, m_Output->m_CurrentStateMessages);
        EXPECT_EQ(28u, m_Output->m_NextStateMessages);
        EXPECT_FALSE(m_Output->m_TransitionCompleted);
    }
    Step();
    EXPECT_TRUE(m_Output->m_TransitionCompleted);
    EXPECT_EQ(26u, m_Output->m_CurrentStateMessages);
    EXPECT_EQ(28u, m_Output->m_NextStateMessages);
    EXPECT_EQ(1u, m_Memory->m_CurrentStateIndex);
    EXPECT_EQ(0u, m_Memory->m_ExitStateIndex);
    EXPECT_EQ(0, m_Mixers->m_Commits);

    Step();
    EXPECT_EQ(1, m_Mixers->m_Commits);
    EXPECT_EQ(1.0f, Weight(0));
    EXPECT_EQ(0.0f, Weight(1));
    EXPECT_EQ(0.0f, m_Memory->m_TransitionTime);
    EXPECT_EQ(1u, m_Mixers->m_Sets[0].slots[0].state);
    EXPECT_EQ(1.0f, m_Memory->m_SynchronizedLayerAutoWeightArray[0]);
}

TEST_F(StateMachineRuntime, ZeroDurationCompletesOnItsOwnFrame)
{
    m_Builder->AddTransition(0, 1, {kGoTrigger}).m_TransitionDuration = 0.0f;
    Start();
    Set(kGoTrigger);
    Step();
    EXPECT_TRUE(m_Output->m_TransitionCompleted);
    EXPECT_EQ(26u, m_Output->m_CurrentStateMessages);
    EXPECT_EQ(25u, m_Output->m_NextStateMessages);
    EXPECT_EQ(1u, m_Memory->m_CurrentStateIndex);
}

TEST_F(StateMachineRuntime, InterruptionSourceNoneAndGotoCrossFadesAreNeverInterrupted)
{
    m_Builder->AddTransition(0, 1, {kGoTrigger}).m_InterruptionSource = kInterruptionNone;
    m_Builder->AddTransition(-1, 2, {kOtherTrigger});
    m_Builder->AddTransition(1, 2, {kOtherTrigger});
    Start();
    Set(kGoTrigger);
    Step();
    Set(kOtherTrigger);
    Step();
    EXPECT_EQ(1u, m_Memory->m_NextStateIndex);
    EXPECT_FALSE(m_Output->m_Interrupted);

    // A goto interrupts it; its cross-fade is not interrupted either.
    Goto(3);
    Step();
    EXPECT_TRUE(m_Output->m_Interrupted);
    EXPECT_TRUE(m_Memory->m_GotoTransitionActive);
    Goto(1);
    m_Request.m_StateID = 999;
    Set(kOtherTrigger);
    Step();
    EXPECT_EQ(2u, m_Memory->m_NextStateIndex);
    EXPECT_FALSE(m_Output->m_Interrupted);
}

TEST_F(StateMachineRuntime, OrderedInterruptionTriesOnlyHigherPriorities)
{
    struct Case
    {
        uint32_t trigger;
        bool interrupts;
    };
    const Case cases[] = {{kFirstTrigger, true}, {kSecondTrigger, true}, {kFourthTrigger, false}, {kOtherTrigger, true}};
    for (const Case& c : cases)
    {
        machinetest::MachineBuilder& builder = *m_Builder;
        if (m_Machine == nullptr)
        {
            // A's list: first, second, go (the active one), fourth; any-state: other.
            builder.AddTransition(0, 2, {kFirstTrigger});
            builder.AddTransition(0, 2, {kSecondTrigger});
            builder.AddTransition(0, 1, {kGoTrigger}).m_TransitionDuration = 10.0f;
            builder.AddTransition(0, 2, {kFourthTrigger});
            builder.AddTransition(-1, 2, {kOtherTrigger});
            Start();
        }
        DestroyStateMachineMemory(m_Memory, m_Allocator);
        m_Memory = CreateStateMachineMemory(*m_Machine, m_Allocator);
        Set(kGoTrigger);
        Step();
        ASSERT_EQ(2, m_Memory->m_TransitionIndex);
        Set(c.trigger);
        Step();
        EXPECT_EQ(c.interrupts, m_Output->m_Interrupted) << c.trigger;
        EXPECT_EQ(c.interrupts ? 2u : 1u, m_Memory->m_NextStateIndex) << c.trigger;
        m_Values->m_BoolValues[FindValueIndex(*m_Parameters, c.trigger)] = false;
    }
}

TEST_F(StateMachineRuntime, InterruptionFreezesTheSourceOnce)
{
    // The any-state entry to A outranks the one to C, so it may interrupt it.
    m_Builder->AddTransition(0, 1, {kGoTrigger});
    m_Builder->AddTransition(-1, 0, {kFirstTrigger});
    m_Builder->AddTransition(-1, 2, {kOtherTrigger});
    Start();
    Set(kGoTrigger);
    Step();
    Step();
    Set(kOtherTrigger);
    Step();
    EXPECT_TRUE(m_Output->m_Interrupted);
    EXPECT_EQ(26u, m_Output->m_InterruptedStateMessages);
    EXPECT_EQ(1u, m_Memory->m_InterruptedStateIndex);
    EXPECT_TRUE(m_Memory->m_SourcePoseFrozen);
    EXPECT_EQ(1, m_Mixers->m_Freezes);
    Step();
    Set(kFirstTrigger);
    Step();
    EXPECT_TRUE(m_Output->m_Interrupted);
    EXPECT_EQ(0u, m_Memory->m_NextStateIndex);
    EXPECT_EQ(1, m_Mixers->m_Freezes);
}

TEST_F(StateMachineRuntime, SpeedSignAndZeroDuration)
{
    m_Builder->State(0).m_Speed = -1.0f;
    Start();
    Step();
    // A state without a clip length lasts 1 s, and plays forward whatever the sign of its speed.
    EXPECT_EQ(1.0f, m_Memory->m_CurrentStateDuration);
    EXPECT_NEAR(2.0f * kFrameStep, m_Memory->m_CurrentStatePreviousTime, 1e-6f);
}

TEST_F(StateMachineRuntime, ZeroSpeedParameterStopsACycleMeasuredTransition)
{
    m_Builder->State(0).m_SpeedParamID = kSpeedFloat;
    TransitionConstant& transition = m_Builder->AddTransition(0, 1, {kGoTrigger});
    transition.m_HasFixedDuration = false;
    Start();
    m_Values->m_FloatValues[0] = 0.0f;
    Set(kGoTrigger);
    for (int i = 0; i < 4; ++i)
        Step();
    EXPECT_TRUE(std::isinf(m_Memory->m_CurrentStateDuration));
    EXPECT_TRUE(m_Memory->m_TransitionActive);
    EXPECT_EQ(0.0f, m_Memory->m_TransitionTime);
}

TEST_F(StateMachineRuntime, GotosWaitForAKnownStateAndMayRestartTheCurrentOne)
{
    Start();
    Goto(999);
    Step();
    Step();
    EXPECT_TRUE(m_Memory->m_StartRequestPending);
    EXPECT_FALSE(m_Memory->m_TransitionActive);
    // Any of the three ids names a state.
    m_Request.m_StateID = 2003;
    Step();
    EXPECT_FALSE(m_Memory->m_StartRequestPending);
    EXPECT_EQ(2u, m_Memory->m_NextStateIndex);
    EXPECT_EQ(25u, m_Output->m_NextStateMessages);

    for (int i = 0; i < 10; ++i)
        Step();
    ASSERT_EQ(2u, m_Memory->m_CurrentStateIndex);
    Goto(3);
    Step();
    EXPECT_TRUE(m_Memory->m_GotoTransitionActive);
    EXPECT_EQ(2u, m_Memory->m_NextStateIndex);
}

TEST_F(StateMachineRuntime, MotionOnlyInTheSourceFadesThroughTheAutoWeight)
{
    m_Builder = std::make_unique<machinetest::MachineBuilder>();
    m_Builder->AddState(1, {m_Builder->ClipTree(0), m_Builder->ClipTree(1)});
    m_Builder->AddState(2, {m_Builder->ClipTree(2), nullptr});
    m_Builder->AddTransition(0, 1, {kGoTrigger});
    Start();
    EXPECT_EQ(1.0f, m_Memory->m_SynchronizedLayerAutoWeightArray[1]);
    Set(kGoTrigger);
    Step();
    for (int k = 1; k <= 4; ++k)
    {
        Step();
        const float w = float(k) * kFrameStep / 0.25f;
        EXPECT_EQ(1.0f, Weight(0, 1));
        EXPECT_EQ(0.0f, Weight(1, 1));
        EXPECT_NEAR(1.0f - w, m_Memory->m_SynchronizedLayerAutoWeightArray[1], 1e-5f);
        EXPECT_NEAR(w, Weight(1, 0), 1e-5f);
        EXPECT_EQ(1.0f, m_Memory->m_SynchronizedLayerAutoWeightArray[0]);
    }
}

TEST_F(StateMachineRuntime, MachineWithoutStatesHasNoAutoWeight)
{
    m_Builder = std::make_unique<machinetest::MachineBuilder>();
    Start();
    m_Memory->m_SynchronizedLayerAutoWeightArray[0] = 1.0f;
    Step();
    EXPECT_EQ(0.0f, m_Memory->m_SynchronizedLayerAutoWeightArray[0]);
}

TEST_F(StateMachineRuntime, InvalidatedGraphEndsTheFrameAfterTheCurrentState)
{
    m_Builder->AddTransition(0, 1, {kGoTrigger});
    Start();
    Set(kGoTrigger);
    m_Sender.m_Valid = false;
    Step();
    EXPECT_TRUE(IsGraphInvalidated(m_Input));
    EXPECT_EQ(28u, m_Output->m_CurrentStateMessages);
    EXPECT_FALSE(m_Memory->m_TransitionActive);
    EXPECT_TRUE(m_Values->m_BoolValues[0]) << "nothing consumed the trigger";
}

TEST_F(StateMachineRuntime, FirstEvaluationEntersTheCurrentState)
{
    Start(1);
    Step();
    EXPECT_EQ(25u, m_Output->m_CurrentStateMessages);
    m_Input.m_FirstEval = 2;
    Step();
    EXPECT_EQ(28u, m_Output->m_CurrentStateMessages);
}
} // namespace
