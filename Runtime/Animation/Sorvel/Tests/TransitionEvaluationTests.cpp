#include <gtest/gtest.h>
#include <array>
#include <limits>
#include <vector>
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Animation/Sorvel/Transition.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"

using namespace sorvel;

namespace
{
enum ParameterID : uint32_t
{
    kSpeed = 11,
    kCount = 12,
    kGrounded = 13,
    kJump = 14,
    kLand = 15,
};

// One parameter of each kind plus a second trigger, and a condition list built from stack records.
class ParameterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Constant = CreateValueArrayConstant(kUnsetValueType, 5, m_Allocator);
        m_Constant->m_ValueArray[0] = ValueConstant{kSpeed, kFloatValueType, 0};
        m_Constant->m_ValueArray[1] = ValueConstant{kCount, kIntValueType, 0};
        m_Constant->m_ValueArray[2] = ValueConstant{kGrounded, kBoolValueType, 0};
        m_Constant->m_ValueArray[3] = ValueConstant{kJump, kTriggerValueType, 1};
        m_Constant->m_ValueArray[4] = ValueConstant{kLand, kTriggerValueType, 2};
        m_Values = CreateValueArray(*m_Constant, m_Allocator);
    }
    void TearDown() override
    {
        DestroyValueArray(m_Values, m_Allocator);
        DestroyValueArrayConstant(m_Constant, m_Allocator);
    }

    void AddCondition(TransitionConstant& transition, uint32_t mode, uint32_t id, float threshold = 0.0f)
    {
        ASSERT_LT(m_ConditionCount, m_Conditions.size());
        m_Conditions[m_ConditionCount] = ConditionConstant{mode, id, threshold, 0.0f};
        m_ConditionSlots[m_ConditionCount].Set(&m_Conditions[m_ConditionCount]);
        ++m_ConditionCount;
        transition.m_ConditionConstantCount = m_ConditionCount;
        transition.m_ConditionConstantArray.Set(m_ConditionSlots.data());
    }
    TransitionTestResult Evaluate(const TransitionConstant& transition, float previous, float current, float direction = 1.0f)
    {
        return EvaluateTransition(transition, TransitionTimeInput{m_Values, current, previous, direction}, *m_Constant);
    }

    recordtest::CheckedAllocator m_Allocator;
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Values = nullptr;
    // Records in place: relative pointers cannot move.
    std::array<ConditionConstant, 8> m_Conditions;
    std::array<OffsetPtr<ConditionConstant>, 8> m_ConditionSlots;
    uint32_t m_ConditionCount = 0;
};

struct SentMessage
{
    uint32_t message, fullPathID;
    int32_t layerIndex;
    bool operator==(const SentMessage&) const = default;
};

class RecordingSender : public IStateMachineBehaviourSender
{
public:
    bool IsValid() const override { return m_Valid; }
    void SendStateMachineMessage(uint32_t message, uint32_t fullPathID, int32_t layerIndex) override
    {
        m_Sent.push_back({message, fullPathID, layerIndex});
        if (m_InvalidateAfter != 0 && m_Sent.size() == m_InvalidateAfter)
            m_Valid = false;
    }

    std::vector<SentMessage> m_Sent;
    bool m_Valid = true;
    size_t m_InvalidateAfter = 0;
};

// Three states and four selectors: entry 500 leads to entry 600, which leads to state 2; exit 700
// and exit 800 lead to each other.
class TransitionEvaluation : public ParameterFixture
{
protected:
    void SetUp() override
    {
        ParameterFixture::SetUp();
        const uint32_t paths[4] = {500, 600, 700, 800};
        const uint32_t destinations[4] = {kSelectorStateIdBase + 1, 2, kSelectorStateIdBase + 3, kSelectorStateIdBase + 2};
        for (uint32_t i = 0; i < 4; ++i)
        {
            m_SelectorTransitions[i].m_Destination = destinations[i];
            m_SelectorTransitionSlots[i].Set(&m_SelectorTransitions[i]);
            m_Selectors[i].m_TransitionConstantCount = 1;
            m_Selectors[i].m_TransitionConstantArray.Set(&m_SelectorTransitionSlots[i]);
            m_Selectors[i].m_FullPathID = paths[i];
            m_Selectors[i].m_IsEntry = i < 2;
            m_SelectorSlots[i].Set(&m_Selectors[i]);
        }
        m_Machine.m_StateConstantCount = 3;
        m_Machine.m_SelectorStateConstantCount = 4;
        m_Machine.m_SelectorStateConstantArray.Set(m_SelectorSlots.data());

        m_Request = GotoStateInfo{77, 0.0f, 0.0f, 0.0f, 0.0f, false};
        m_Input = StateMachineInput{1.0f / 30.0f, nullptr, 1.0f, m_Values, nullptr, &m_Request, 0, &m_Sender, 2};
        m_Output = StateMachineOutput{kNoStateMachineMessage, kNoStateMachineMessage, kNoStateMachineMessage, nullptr, false, false, false, false};
        m_Memory.m_CurrentStateIndex = 1;
        m_Memory.m_CurrentStateDuration = 2.0f;
        m_Memory.m_TransitionIndex = -1;
        m_Memory.m_TransitionSourceStateIndex = -1;
        m_Memory.m_TransitionType = 1;
        m_Workspace = StateMachineWorkspace{nullptr, m_Constant, m_ResetMask.data(), 0};
    }

    // A list of transitions each fired by the given bool or trigger.
    void SetList(std::initializer_list<std::pair<uint32_t, uint32_t>> destinationAndParameter)
    {
        for (const auto& [destination, parameter] : destinationAndParameter)
        {
            TransitionConstant& transition = m_List[m_ListCount];
            transition.m_DestinationState = destination;
            transition.m_TransitionDuration = 0.25f;
            transition.m_TransitionOffset = 0.1f;
            AddCondition(transition, kConditionIf, parameter);
            transition.m_ConditionConstantCount = 1;
            transition.m_ConditionConstantArray.Set(&m_ConditionSlots[m_ConditionCount - 1]);
            m_ListSlots[m_ListCount].Set(&transition);
            ++m_ListCount;
        }
        m_ListArray.Set(m_ListSlots.data());
    }
    TransitionListResult EvaluateList(uint32_t tryCount = 0xFFFFFFFFu, float previous = 0.4f, float current = 0.5f)
    {
        return EvaluateTransitionList(m_ListCount, m_ListArray, tryCount, TransitionTimeInput{m_Values, current, previous, 1.0f}, 1,
            m_Machine, m_Input, m_Output, m_Memory, m_Workspace);
    }
    uint32_t Resolve(uint32_t destination) { return ResolveDestinationState(destination, m_Machine, m_Input, m_Memory, m_Workspace); }

    std::array<SelectorTransitionConstant, 4> m_SelectorTransitions;
    std::array<OffsetPtr<SelectorTransitionConstant>, 4> m_SelectorTransitionSlots;
    std::array<SelectorStateConstant, 4> m_Selectors;
    std::array<OffsetPtr<SelectorStateConstant>, 4> m_SelectorSlots;
    StateMachineConstant m_Machine;
    std::array<TransitionConstant, 4> m_List;
    std::array<OffsetPtr<TransitionConstant>, 4> m_ListSlots;
    uint32_t m_ListCount = 0;
    OffsetPtr<OffsetPtr<TransitionConstant>> m_ListArray;
    std::array<bool, 3> m_ResetMask{};
    RecordingSender m_Sender;
    GotoStateInfo m_Request;
    StateMachineInput m_Input;
    StateMachineOutput m_Output;
    StateMachineMemory m_Memory{};
    StateMachineWorkspace m_Workspace;
};

TEST_F(TransitionEvaluation, ExitTimeFiresOnTheFrameThatCrossesIt)
{
    struct Case
    {
        float exitTime, previous, current, direction;
        bool fires;
        float overshoot;
    };
    const Case cases[] = {
        {0.9f, 0.85f, 0.95f, 1.0f, true, 0.05f},
        {0.9f, 1.85f, 1.95f, 1.0f, true, 0.05f},
        {0.9f, 0.95f, 1.05f, 1.0f, false, 0.0f},
        // Crossed in the loop the current time lies in.
        {0.0f, 0.95f, 1.05f, 1.0f, true, 0.05f},
        // Past 1 the exit time is absolute: once, never in a later loop.
        {1.5f, 1.45f, 1.55f, 1.0f, true, 0.05f},
        {1.5f, 2.45f, 2.55f, 1.0f, false, 0.0f},
        {1.5f, 3.45f, 3.55f, 1.0f, false, 0.0f},
        // Backwards: the time falls through the exit time.
        {0.5f, 0.6f, 0.4f, -1.0f, true, -0.1f},
        {0.5f, 0.4f, 0.6f, -1.0f, false, 0.0f},
        // A zero speed modifier counts as forward.
        {0.5f, 0.4f, 0.6f, 0.0f, true, 0.1f},
    };
    for (const Case& c : cases)
    {
        TransitionConstant transition;
        transition.m_HasExitTime = true;
        transition.m_ExitTime = c.exitTime;
        const TransitionTestResult result = Evaluate(transition, c.previous, c.current, c.direction);
        EXPECT_EQ(c.fires, result.m_Fire) << c.exitTime << ": " << c.previous << " -> " << c.current;
        EXPECT_NEAR(c.overshoot, result.m_Overshoot, 1e-5f) << c.exitTime << ": " << c.previous << " -> " << c.current;
    }
}

TEST_F(TransitionEvaluation, ExitTimeAndConditionsBothGate)
{
    TransitionConstant bare;
    EXPECT_FALSE(Evaluate(bare, 0.0f, 5.0f).m_Fire);

    TransitionConstant conditional;
    AddCondition(conditional, kConditionIf, kGrounded);
    EXPECT_FALSE(Evaluate(conditional, 0.0f, 0.1f).m_Fire);
    m_Values->m_BoolValues[0] = true;
    EXPECT_TRUE(Evaluate(conditional, 0.0f, 0.1f).m_Fire);

    // With an exit time the conditions count only on the frame the exit time is crossed.
    conditional.m_HasExitTime = true;
    conditional.m_ExitTime = 0.5f;
    EXPECT_FALSE(Evaluate(conditional, 0.1f, 0.2f).m_Fire);
    EXPECT_TRUE(Evaluate(conditional, 0.45f, 0.55f).m_Fire);
    m_Values->m_BoolValues[0] = false;
    const TransitionTestResult refused = Evaluate(conditional, 0.45f, 0.55f);
    EXPECT_FALSE(refused.m_Fire);
    EXPECT_NEAR(0.05f, refused.m_Overshoot, 1e-5f);
}

TEST_F(TransitionEvaluation, ConditionModesByParameterType)
{
    m_Values->m_FloatValues[0] = 0.5f;
    m_Values->m_IntValues[0] = 2;
    m_Values->m_BoolValues[0] = false;
    m_Values->m_BoolValues[1] = true;
    struct Case
    {
        uint32_t id, mode;
        float threshold;
        bool holds;
    };
    const Case cases[] = {
        {kCount, kConditionEquals, 2.5f, false},
        {kCount, kConditionNotEqual, 2.5f, true},
        {kCount, kConditionEquals, 2.0f, true},
        {kCount, kConditionGreater, 1.5f, true},
        {kCount, kConditionLess, 1.5f, false},
        {kCount, 5, 2.0f, false},
        {kCount, kConditionIf, 0.0f, false},
        {kSpeed, kConditionGreater, 0.25f, true},
        {kSpeed, kConditionLess, 0.25f, false},
        {kSpeed, kConditionIf, 0.0f, false},
        {kSpeed, kConditionEquals, 0.5f, false},
        {kGrounded, kConditionIfNot, 0.0f, true},
        {kGrounded, kConditionIf, 0.0f, false},
        {kGrounded, kConditionGreater, -1.0f, false},
        {kJump, kConditionIf, 0.0f, true},
        {kJump, kConditionIfNot, 0.0f, false},
        {kLand, kConditionIfNot, 0.0f, false},
        {kCount, 0, 2.0f, false},
        {kCount, 8, 2.0f, false},
        {99, kConditionIfNot, 0.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.holds, EvaluateCondition(ConditionConstant{c.mode, c.id, c.threshold, 0.0f}, *m_Constant, *m_Values)) << "id " << c.id << " mode " << c.mode;
}

// Id 0 names no parameter: an entry that carries it is never found by a condition, and its
// trigger is never consumed.
TEST_F(TransitionEvaluation, AConditionOnIdZeroIsFalseEvenWhenAnEntryCarriesIt)
{
    m_Constant->m_ValueArray[3].m_ID = 0;
    m_Values->m_BoolValues[1] = true;
    EXPECT_FALSE(EvaluateCondition(ConditionConstant{kConditionIf, 0, 0.0f, 0.0f}, *m_Constant, *m_Values));

    TransitionConstant transition;
    AddCondition(transition, kConditionIf, 0);
    EXPECT_FALSE(Evaluate(transition, 0.0f, 0.1f).m_Fire);
    bool resetMask[3] = {};
    MarkConsumedTriggers(transition.m_ConditionConstantCount, transition.m_ConditionConstantArray, *m_Constant, resetMask, 3);
    EXPECT_FALSE(resetMask[0] || resetMask[1] || resetMask[2]);
}

TEST_F(TransitionEvaluation, OneTriggerFiresEveryLayerAndOnlyItsResetEntryIsMarked)
{
    m_Values->m_BoolValues[0] = true;
    m_Values->m_BoolValues[1] = true;
    TransitionConstant first;
    AddCondition(first, kConditionIf, kJump);
    AddCondition(first, kConditionIf, kGrounded);
    TransitionConstant second;
    second.m_ConditionConstantCount = 1;
    second.m_ConditionConstantArray.Set(m_ConditionSlots.data());

    bool resetMask[3] = {};
    ASSERT_TRUE(Evaluate(first, 0.0f, 0.1f).m_Fire);
    MarkConsumedTriggers(first.m_ConditionConstantCount, first.m_ConditionConstantArray, *m_Constant, resetMask, 3);
    EXPECT_TRUE(Evaluate(second, 0.0f, 0.1f).m_Fire);
    EXPECT_FALSE(resetMask[0]);
    EXPECT_TRUE(resetMask[1]);
    EXPECT_FALSE(resetMask[2]);
    EXPECT_TRUE(m_Values->m_BoolValues[1]);

    // A reset buffer too short for the trigger is left alone.
    bool shortMask[1] = {};
    MarkConsumedTriggers(first.m_ConditionConstantCount, first.m_ConditionConstantArray, *m_Constant, shortMask, 1);
    EXPECT_FALSE(shortMask[0]);
}

TEST_F(TransitionEvaluation, SelectorTransitionHoldsWhenEveryConditionHolds)
{
    SelectorTransitionConstant always;
    EXPECT_TRUE(EvaluateSelectorTransition(always, *m_Constant, *m_Values));

    TransitionConstant holder;
    AddCondition(holder, kConditionIfNot, kGrounded);
    AddCondition(holder, kConditionGreater, kSpeed, 1.0f);
    SelectorTransitionConstant guarded;
    guarded.m_ConditionConstantCount = holder.m_ConditionConstantCount;
    guarded.m_ConditionConstantArray.Set(m_ConditionSlots.data());
    EXPECT_FALSE(EvaluateSelectorTransition(guarded, *m_Constant, *m_Values));
    m_Values->m_FloatValues[0] = 2.0f;
    EXPECT_TRUE(EvaluateSelectorTransition(guarded, *m_Constant, *m_Values));
}

TEST_F(TransitionEvaluation, FindValueIndexGivesTheFirstMatch)
{
    m_Constant->m_ValueArray[4].m_ID = kJump;
    EXPECT_EQ(3, FindValueIndex(*m_Constant, kJump));
    EXPECT_EQ(0, FindValueIndex(*m_Constant, kSpeed));
    EXPECT_EQ(-1, FindValueIndex(*m_Constant, 99));
}

TEST_F(TransitionEvaluation, SelectorChainResolvesInOneFrame)
{
    m_Values->m_BoolValues[1] = true;
    SetList({{kSelectorStateIdBase, kJump}});
    const TransitionListResult result = EvaluateList();
    ASSERT_TRUE(result.m_Started);
    EXPECT_EQ(2u, m_Memory.m_NextStateIndex);
    EXPECT_EQ(3u, m_Memory.m_TransitionType);
    const std::vector<SentMessage> expected = {{kOnStateMachineEnter, 500, 2}, {kOnStateMachineEnter, 600, 2}};
    EXPECT_EQ(expected, m_Sender.m_Sent);
    EXPECT_TRUE(m_ResetMask[1]);

    EXPECT_TRUE(m_Memory.m_TransitionActive);
    EXPECT_TRUE(m_Memory.m_StartRequestPending);
    EXPECT_EQ(0, m_Memory.m_TransitionIndex);
    EXPECT_EQ(1, m_Memory.m_TransitionSourceStateIndex);
    EXPECT_FLOAT_EQ(0.25f, m_Memory.m_TransitionDuration);
    EXPECT_FLOAT_EQ(0.5f, m_Memory.m_TransitionStartTime);
    EXPECT_EQ(0u, m_Request.m_StateID);
    EXPECT_FLOAT_EQ(0.1f, m_Request.m_NormalizedTime);
    EXPECT_EQ(uint32_t(kStateEnterMessages), m_Output.m_NextStateMessages);
}

TEST_F(TransitionEvaluation, UnresolvableDestinationsLeadToStateZero)
{
    EXPECT_EQ(0u, Resolve(kNoIndex));
    EXPECT_EQ(0u, Resolve(kSelectorStateIdBase + 9));
    EXPECT_EQ(1u, Resolve(1));
    EXPECT_TRUE(m_Sender.m_Sent.empty());

    // Exit selectors pointing at each other: the walk stops after one step per selector.
    EXPECT_EQ(0u, Resolve(kSelectorStateIdBase + 2));
    EXPECT_EQ(5u, m_Sender.m_Sent.size());
    EXPECT_EQ(5u, m_Memory.m_TransitionType);

    // A selector none of whose transitions holds.
    TransitionConstant holder;
    AddCondition(holder, kConditionIf, kGrounded);
    m_SelectorTransitions[1].m_ConditionConstantCount = 1;
    m_SelectorTransitions[1].m_ConditionConstantArray.Set(&m_ConditionSlots[m_ConditionCount - 1]);
    EXPECT_EQ(0u, Resolve(kSelectorStateIdBase));
}

TEST_F(TransitionEvaluation, SelfTransitionNeedsPermissionOrATransitionInProgress)
{
    m_Values->m_BoolValues[0] = true;
    SetList({{1, kGrounded}});
    EXPECT_FALSE(EvaluateList().m_Started);
    EXPECT_FALSE(m_Memory.m_TransitionActive);
    EXPECT_EQ(uint32_t(kNoStateMachineMessage), m_Output.m_NextStateMessages);

    m_List[0].m_CanTransitionToSelf = true;
    EXPECT_TRUE(EvaluateList().m_Started);
    EXPECT_EQ(1u, m_Memory.m_NextStateIndex);

    m_List[0].m_CanTransitionToSelf = false;
    m_Memory.m_NextStateIndex = 2;
    EXPECT_TRUE(EvaluateList().m_Started);
    EXPECT_EQ(1u, m_Memory.m_NextStateIndex);
}

TEST_F(TransitionEvaluation, FirstAcceptedEntryWinsWithinTheTriedPrefix)
{
    m_Values->m_BoolValues[0] = true;
    m_Values->m_BoolValues[2] = true;
    // Entry 0 is a refused self-transition, entry 1 fires by a trigger, entry 2 by a bool.
    SetList({{1, kGrounded}, {0, kLand}, {2, kGrounded}});
    EXPECT_FALSE(EvaluateList(1).m_Started);
    ASSERT_TRUE(EvaluateList(3).m_Started);
    EXPECT_EQ(1, m_Memory.m_TransitionIndex);
    EXPECT_EQ(0u, m_Memory.m_NextStateIndex);
    EXPECT_TRUE(m_ResetMask[2]);
}

TEST_F(TransitionEvaluation, ExitTimeStartCarriesTheOvershootIntoTheRequest)
{
    SetList({{2, kGrounded}});
    m_List[0].m_ConditionConstantCount = 0;
    m_List[0].m_HasExitTime = true;
    m_List[0].m_ExitTime = 0.45f;
    ASSERT_TRUE(EvaluateList().m_Started);
    EXPECT_FLOAT_EQ(0.45f, m_Memory.m_TransitionStartTime);
    EXPECT_NEAR(0.05f * 2.0f, m_Request.m_TimeOffset, 1e-5f);

    m_Memory.m_CurrentStateDuration = std::numeric_limits<float>::infinity();
    ASSERT_TRUE(EvaluateList().m_Started);
    EXPECT_EQ(0.0f, m_Request.m_TimeOffset);
}

TEST_F(TransitionEvaluation, InvalidatedGraphAbandonsTheStart)
{
    m_Values->m_BoolValues[1] = true;
    SetList({{kSelectorStateIdBase, kJump}});
    m_Sender.m_InvalidateAfter = 1;
    EXPECT_FALSE(EvaluateList().m_Started);
    EXPECT_EQ(1u, m_Sender.m_Sent.size());
    EXPECT_EQ(0u, m_Memory.m_NextStateIndex);
    EXPECT_FALSE(m_Memory.m_StartRequestPending);
    EXPECT_EQ(77u, m_Request.m_StateID);
}
} // namespace
