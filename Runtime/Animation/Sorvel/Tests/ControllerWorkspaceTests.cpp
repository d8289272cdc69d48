// A controller's per-frame scratch space, sized from its constant.
#include <gtest/gtest.h>
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"

using namespace sorvel;

namespace
{
// A tree whose root blends leafCount clips.
BlendTreeConstant* TreeOfLeaves(machinetest::MachineBuilder& builder, uint32_t leafCount)
{
    std::vector<BlendTreeNodeConstant*> nodes = {builder.New<BlendTreeNodeConstant>()};
    uint32_t* children = builder.New<uint32_t>(leafCount);
    for (uint32_t i = 0; i < leafCount; ++i)
    {
        children[i] = i + 1;
        nodes.push_back(builder.New<BlendTreeNodeConstant>());
        nodes.back()->m_ClipID = i;
    }
    nodes[0]->m_ChildCount = leafCount;
    nodes[0]->m_ChildIndices.Set(children);
    BlendTreeConstant* tree = builder.New<BlendTreeConstant>();
    builder.SetList(tree->m_NodeCount, tree->m_NodeArray, nodes);
    return tree;
}

TEST(ControllerWorkspace, SizedFromTheLargestTreeMotionSetsAndBoolValues)
{
    struct Case
    {
        std::vector<std::pair<uint32_t, uint32_t>> parameters;
        bool resetMask;
    };
    const Case cases[] = {
        {{{1, kFloatValueType}, {2, kBoolValueType}, {3, kTriggerValueType}}, true},
        {{{1, kFloatValueType}, {4, kIntValueType}}, false},
    };
    for (const Case& c : cases)
    {
        // Machine 0: two motion sets, the largest tree (three leaves) in the second; machine 1: one
        // leaf in its only motion set.
        machinetest::MachineBuilder first, second, records;
        first.AddState(1, {TreeOfLeaves(first, 1), nullptr});
        first.AddState(2, {TreeOfLeaves(first, 2), TreeOfLeaves(first, 3)});
        second.AddState(1, {TreeOfLeaves(second, 1)});
        std::vector<StateMachineConstant*> machines = {const_cast<StateMachineConstant*>(&first.Finish()),
            const_cast<StateMachineConstant*>(&second.Finish())};
        ControllerConstant* constant = records.New<ControllerConstant>();
        records.SetList(constant->m_StateMachineCount, constant->m_StateMachineArray, machines);
        ValueArrayConstant* values = records.New<ValueArrayConstant>();
        ValueConstant* entries = records.New<ValueConstant>(uint32_t(c.parameters.size()));
        for (size_t i = 0; i < c.parameters.size(); ++i)
            entries[i] = ValueConstant{c.parameters[i].first, c.parameters[i].second, 0};
        values->m_Count = uint32_t(c.parameters.size());
        values->m_ValueArray.Set(entries);
        constant->m_Values.Set(values);

        recordtest::CheckedAllocator allocator;
        ControllerWorkspace* workspace = CreateControllerWorkspace(*constant, allocator);
        ASSERT_NE(nullptr, workspace);
        ASSERT_EQ(2u, workspace->m_StateMachineCount);
        EXPECT_EQ(3u, workspace->m_StateMachineWorkspaces[0]->m_LeafCapacity);
        EXPECT_EQ(1u, workspace->m_StateMachineWorkspaces[1]->m_LeafCapacity);
        EXPECT_EQ(2u, workspace->m_StateMachineWorkspaces[0]->m_BlendTreeWorkspaces->m_Count);
        EXPECT_EQ(3u, workspace->m_StateMachineWorkspaces[0]->m_BlendTreeWorkspaces->m_Outputs[1].m_Capacity);
        EXPECT_EQ(kNoStateMachineMessage, workspace->m_StateMachineOutputs[1]->m_CurrentStateMessages);
        // As many motion set weights as the larger machine has (a write the sanitizer checks).
        ASSERT_NE(nullptr, workspace->m_MotionSetWeights);
        EXPECT_EQ(0.0f, workspace->m_MotionSetWeights[1]);
        EXPECT_EQ(c.resetMask, workspace->m_TriggerResetMask != nullptr);
        if (c.resetMask)
        {
            EXPECT_FALSE(workspace->m_TriggerResetMask[0] || workspace->m_TriggerResetMask[1]);
        }
        DestroyControllerWorkspace(workspace, allocator);
        DestroyControllerWorkspace(nullptr, allocator);
    }
}
} // namespace
