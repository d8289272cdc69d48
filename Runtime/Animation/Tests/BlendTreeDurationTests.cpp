// A blend tree's duration from the lengths of real clips, found through the motion set table.
#include <gtest/gtest.h>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Sorvel/BlendTree.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Animation/Sorvel/ValueArrayOperations.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
// A clip whose one curve runs from 0 to length seconds.
AnimationClip* ClipOfLength(float length)
{
    AnimationClip* clip = ProduceObject<AnimationClip>();
    AnimationCurve curve;
    const Keyframe keys[] = {Keyframe(0.0f, 0.0f), Keyframe(length, 1.0f)};
    curve.SetKeys(keys, 2);
    clip->AddFloatCurve(curve, "", FindTypeByName("GameObject"), "m_Value");
    clip->GetSettings().m_StopTime = length;
    clip->BuildMuscleClip();
    return clip;
}

TEST(BlendTree, DurationWeighsTheClipLengthsAndRestoresFullWeight)
{
    machinetest::MachineBuilder builder;
    sorvel::memory::HeapAllocator heap(MemLabelIdentifier::Animation);
    AnimationClip* clips[2] = {ClipOfLength(2.0f), ClipOfLength(4.0f)};
    ASSERT_EQ(2.0f, clips[0]->GetDuration());
    ASSERT_EQ(4.0f, clips[1]->GetDuration());
    sorvel::MotionSetTable* table = sorvel::CreateMotionSetTable(2, heap);
    for (uint32_t i = 0; i < 2; ++i)
        table->m_Entries[i].m_Clip = PPtr<Object>(clips[i]);

    const uint32_t ids[2] = {300, 301};
    sorvel::ValueArrayConstant* parameters = builder.Parameters({{ids[0], sorvel::kFloatValueType}, {ids[1], sorvel::kFloatValueType}});
    sorvel::ValueArray* values = sorvel::CreateValueArray(*parameters, heap);
    sorvel::BlendTreeNodeConstant* root = builder.New<sorvel::BlendTreeNodeConstant>();
    root->m_BlendType = sorvel::kBlendDirect;
    uint32_t* children = builder.New<uint32_t>(2);
    children[0] = 1, children[1] = 2;
    root->m_ChildCount = 2;
    root->m_ChildIndices.Set(children);
    sorvel::BlendDirectDataConstant* direct = builder.New<sorvel::BlendDirectDataConstant>();
    uint32_t* directIDs = builder.New<uint32_t>(2);
    directIDs[0] = ids[0], directIDs[1] = ids[1];
    direct->m_ChildBlendEventIDCount = 2;
    direct->m_ChildBlendEventIDArray.Set(directIDs);
    root->m_BlendDirectData.Set(direct);
    std::vector<sorvel::BlendTreeNodeConstant*> nodes = {root};
    for (uint32_t i = 0; i < 2; ++i)
    {
        sorvel::BlendTreeNodeConstant* leaf = builder.New<sorvel::BlendTreeNodeConstant>();
        leaf->m_ClipID = i;
        leaf->m_Duration = 1.0f;
        nodes.push_back(leaf);
    }
    sorvel::BlendTreeConstant* tree = builder.New<sorvel::BlendTreeConstant>();
    builder.SetList(tree->m_NodeCount, tree->m_NodeArray, nodes);
    sorvel::BlendTreeWorkspaceSet* set = sorvel::CreateBlendTreeWorkspaceSet(1, 3, 2, heap);

    // Half and half gives 3 s; a quarter each sums to 0.5 and is scaled back to the same 3 s.
    for (float weight : {0.5f, 0.25f})
    {
        values->m_FloatValues[0] = values->m_FloatValues[1] = weight;
        sorvel::EvaluateBlendTree(*tree, sorvel::BlendTreeInput{parameters, values}, set->m_Outputs[0], set->m_Workspaces[0], table);
        EXPECT_FLOAT_EQ(3.0f, set->m_Outputs[0].m_Duration) << weight;
    }
    // A leaf that plays at half speed counts its clip twice as long.
    nodes[2]->m_Duration = 2.0f;
    values->m_FloatValues[0] = values->m_FloatValues[1] = 0.5f;
    sorvel::EvaluateBlendTree(*tree, sorvel::BlendTreeInput{parameters, values}, set->m_Outputs[0], set->m_Workspaces[0], table);
    EXPECT_FLOAT_EQ(5.0f, set->m_Outputs[0].m_Duration);
    EXPECT_FLOAT_EQ(0.5f, set->m_Outputs[0].m_Leaves[1].m_TimeScale);

    sorvel::DestroyBlendTreeWorkspaceSet(set, heap);
    sorvel::DestroyValueArray(values, heap);
    sorvel::DestroyMotionSetTable(table, heap);
    for (AnimationClip* clip : clips)
        DestroySingleObject(clip);
}
} // namespace
