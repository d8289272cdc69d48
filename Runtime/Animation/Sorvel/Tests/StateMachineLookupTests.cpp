#include <gtest/gtest.h>
#include <array>
#include "Runtime/Animation/Sorvel/StateMachine.h"

using namespace sorvel;

namespace
{
// Two states with one transition each and one any-state transition; state 1 has a motion only in
// motion set 1.
class StateMachineLookup : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const uint32_t ids[2][3] = {{10, 11, 12}, {12, 21, 10}};
        for (uint32_t i = 0; i < 2; ++i)
        {
            m_States[i].m_NameID = ids[i][0];
            m_States[i].m_PathID = ids[i][1];
            m_States[i].m_FullPathID = ids[i][2];
            m_TransitionSlots[i].Set(&m_Transitions[i]);
            m_States[i].m_TransitionConstantCount = 1;
            m_States[i].m_TransitionConstantArray.Set(&m_TransitionSlots[i]);
            m_StateSlots[i].Set(&m_States[i]);
        }
        m_TransitionSlots[2].Set(&m_Transitions[2]);
        m_Machine.m_StateConstantCount = 2;
        m_Machine.m_StateConstantArray.Set(m_StateSlots.data());
        m_Machine.m_AnyStateTransitionConstantCount = 1;
        m_Machine.m_AnyStateTransitionConstantArray.Set(&m_TransitionSlots[2]);

        m_TreeSlot.Set(&m_Tree);
        m_States[1].m_BlendTreeConstantIndexCount = 3;
        m_States[1].m_BlendTreeConstantIndexArray.Set(m_TreeIndices.data());
        m_States[1].m_BlendTreeConstantCount = 1;
        m_States[1].m_BlendTreeConstantArray.Set(&m_TreeSlot);
    }

    std::array<TransitionConstant, 3> m_Transitions;
    std::array<OffsetPtr<TransitionConstant>, 3> m_TransitionSlots;
    std::array<StateConstant, 2> m_States;
    std::array<OffsetPtr<StateConstant>, 2> m_StateSlots;
    BlendTreeConstant m_Tree;
    OffsetPtr<BlendTreeConstant> m_TreeSlot;
    // Motion set 2 names a tree the state does not have.
    std::array<int32_t, 3> m_TreeIndices = {-1, 0, 4};
    StateMachineConstant m_Machine;
};

TEST_F(StateMachineLookup, FindStateIndexTakesTheLowestStateWithAnyOfItsIds)
{
    EXPECT_EQ(0, FindStateIndex(m_Machine, 10));
    EXPECT_EQ(0, FindStateIndex(m_Machine, 12));
    EXPECT_EQ(1, FindStateIndex(m_Machine, 21));
    EXPECT_EQ(-1, FindStateIndex(m_Machine, 99));
}

TEST_F(StateMachineLookup, GetStateBlendTreeByMotionSet)
{
    EXPECT_EQ(nullptr, GetStateBlendTree(m_States[1], 0));
    EXPECT_EQ(&m_Tree, GetStateBlendTree(m_States[1], 1));
    EXPECT_EQ(nullptr, GetStateBlendTree(m_States[1], 2));
    EXPECT_EQ(nullptr, GetStateBlendTree(m_States[1], 3));
    EXPECT_EQ(nullptr, GetStateBlendTree(m_States[0], 0));
}

TEST_F(StateMachineLookup, GetActiveTransitionFollowsTheRecordedList)
{
    StateMachineMemory memory{};
    struct Case
    {
        int32_t index, source;
        const TransitionConstant* expected;
    };
    const Case cases[] = {
        {-1, 1, nullptr},
        {0, -1, &m_Transitions[2]},
        {0, 1, &m_Transitions[1]},
        {0, 0, &m_Transitions[0]},
        {1, 0, nullptr},
        {0, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        memory.m_TransitionIndex = c.index;
        memory.m_TransitionSourceStateIndex = c.source;
        EXPECT_EQ(c.expected, GetActiveTransition(m_Machine, memory)) << c.index << " from " << c.source;
    }
}
} // namespace
