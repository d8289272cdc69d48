// The blend tree, state machine mixer and pose playables a controller layer is built from.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationBlendTreePlayable.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationStateMachineMixerPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Sorvel/BlendTree.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Tests/StateMachineTestSupport.h"
#include "Runtime/Testing/TestModules.h"

using namespace playabletest;
using namespace sorvel;

namespace
{
const TestModules kBlendTreeModules = {.modules = {"Animation"}, .loadModules = true};

class BlendTreePlayable : public PlayableFixture
{
protected:
    BlendTreePlayable()
    {
        SetUpTestModules(kBlendTreeModules);
        // Setting the modules up restarts the director, taking the fixture's graph with it.
        graph = PlayableGraph::Create("AnimationPlayables");
        table = CreateMotionSetTable(4, m_Allocator);
        for (uint32_t i = 0; i < 4; ++i)
        {
            clips[i] = ProduceObject<AnimationClip>();
            table->m_Entries[i].m_Clip = PPtr<Object>(clips[i]);
        }
        mixer = AnimationStateMachineMixerPlayable::CreateTree(*graph, 5);
        tree = mixer->GetStateMixer(true);
    }
    ~BlendTreePlayable() override
    {
        GetDirectorManager().DestroyAllGraphs();
        DestroyMotionSetTable(table, m_Allocator);
        for (AnimationClip* clip : clips)
            DestroySingleObject(clip);
    }

    // A root blending three leaves with the clips of entries 0, 1 and 2.
    BlendTreeConstant* ThreeLeafTree()
    {
        std::vector<BlendTreeNodeConstant*> nodes(4);
        for (BlendTreeNodeConstant*& node : nodes)
            node = builder.New<BlendTreeNodeConstant>();
        uint32_t* children = builder.New<uint32_t>(3);
        for (uint32_t i = 0; i < 3; ++i)
        {
            children[i] = i + 1;
            nodes[i + 1]->m_ClipID = i;
        }
        nodes[0]->m_ChildCount = 3;
        nodes[0]->m_ChildIndices.Set(children);
        BlendTreeConstant* result = builder.New<BlendTreeConstant>();
        builder.SetList(result->m_NodeCount, result->m_NodeArray, nodes);
        return result;
    }

    StateConstant& LoadedState(float speed = 1.0f)
    {
        BlendTreeConstant* motion = ThreeLeafTree();
        StateConstant& state = builder.State(builder.AddState(7, {motion}));
        state.m_Speed = speed;
        tree->SetupMotions(motion, &state, table);
        return state;
    }

    machinetest::MachineBuilder builder;
    MotionSetTable* table;
    AnimationClip* clips[4];
    AnimationStateMachineMixerPlayable* mixer;
    AnimationBlendTreePlayable* tree;
};

TEST_F(BlendTreePlayable, ATreeIsBuiltWithClipInputsAndAPoseLast)
{
    ASSERT_EQ(3, mixer->GetInputCount());
    EXPECT_NE(nullptr, mixer->GetStateMixer(false));
    EXPECT_NE(nullptr, mixer->GetPosePlayable());
    EXPECT_EQ(2, mixer->GetPoseInputIndex());
    EXPECT_EQ(6, tree->GetInputCount());
    EXPECT_NE(nullptr, tree->GetExtraPosePlayable());
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(0.0f, tree->GetInputWeight(i)) << i;
}

TEST_F(BlendTreePlayable, SetupMotionsLoadsTheLeavesInNodeOrderAndClearsTheRest)
{
    tree->GetClipPlayable(3)->SetClip(clips[3]);
    const StateConstant& state = LoadedState();
    for (int32_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(clips[i], tree->GetClipPlayable(i)->GetClip()) << i;
        EXPECT_EQ(int32_t(state.m_FullPathID), tree->GetClipPlayable(i)->m_StateInfo.fullPathHash);
    }
    EXPECT_EQ(nullptr, tree->GetClipPlayable(3)->GetClip());
    EXPECT_TRUE(tree->GetClipPlayable(3)->GetNeedsAllocation());
    EXPECT_EQ(3u, tree->GetLeafCount());

    tree->SetupMotions(nullptr, &state, table);
    EXPECT_EQ(3u, tree->GetLeafCount()) << "no tree changes nothing";
}

TEST_F(BlendTreePlayable, ApplyBlendTreeResultCombinesLeafAndState)
{
    struct Case
    {
        float stateSpeed, timeScale;
        bool leafMirror, stateMirror;
        float leafOffset, stateOffset;
        float speed;
        bool mirror;
        float offset;
    };
    const Case cases[] = {
        {1.0f, 1.0f, false, true, 0.1f, 0.2f, 1.0f, true, 0.8f},
        {1.0f, 1.0f, true, true, 0.1f, 0.2f, 1.0f, false, 0.8f},
        {2.0f, 0.5f, false, false, 0.0f, 0.0f, 1.0f, false, 0.0f},
    };
    for (const Case& c : cases)
    {
        LoadedState(c.stateSpeed);
        BlendTreeLeafOutput leaves[2];
        leaves[0] = {0.75f, 1, c.timeScale, c.leafMirror, c.leafOffset, 1};
        leaves[1].m_ClipID = -1;
        const BlendTreeOutput result = {leaves, 2, 1.0f};
        tree->ApplyBlendTreeResult(result, c.stateMirror, c.stateOffset);
        const AnimationClipPlayable& clip = *tree->GetClipPlayable(1);
        EXPECT_EQ(0.75f, tree->GetInputWeight(1));
        EXPECT_FLOAT_EQ(c.speed, clip.m_Speed);
        EXPECT_EQ(c.mirror, clip.m_Mirror);
        EXPECT_FLOAT_EQ(c.offset, clip.m_CycleOffset);
    }
}

TEST_F(BlendTreePlayable, SetLeafTimesSetsWeightedClipsAndSettlesTheEventWindow)
{
    LoadedState();
    EXPECT_FALSE(tree->SetLeafTimes(1.0f, 1.0f, true, 0.3f, 0.3f, 0.2f)) << "no input weighted";
    tree->SetInputWeight(0, 1.0f);
    AnimationClipPlayable& clip = *tree->GetClipPlayable(0);
    const float length = clips[0]->GetDuration();
    for (int frame = 0; frame < 2; ++frame)
        EXPECT_TRUE(tree->SetLeafTimes(2.0f, 1.5f, true, 0.3f, 0.3f, 0.2f));
    EXPECT_EQ(0.3f, clip.m_EventTimeOverride[0]);
    EXPECT_EQ(0.3f, clip.m_EventTimeOverride[1]);
    EXPECT_FLOAT_EQ(length * 0.3f, float(clip.GetTime()));
    EXPECT_FLOAT_EQ(length * 0.2f, clip.GetPreviousTime());
    EXPECT_EQ(2.0f, clip.m_StateInfo.length);
    EXPECT_EQ(1.5f, clip.m_StateInfo.speedMultiplier);

    tree->SetLeafTimes(2.0f, 1.0f, false, 0.4f, 0.4f, 0.3f);
    EXPECT_EQ(-1.0f, clip.m_EventTimeOverride[0]) << "no time parameter, no override";
}

TEST_F(BlendTreePlayable, CommitTransitionEndsWithTheNextTreeFirstFromEitherLayout)
{
    for (const bool frozen : {false, true})
    {
        AnimationBlendTreePlayable* next = mixer->GetStateMixer(false);
        AnimationBlendTreePlayable* current = mixer->GetStateMixer(true);
        mixer->SetInputWeight(0, 0.4f);
        mixer->SetInputWeight(1, 0.6f);
        if (frozen)
            mixer->FreezeSource(false, false);
        mixer->CommitTransition();
        EXPECT_EQ(next, mixer->GetStateMixer(true)) << frozen;
        EXPECT_EQ(current, mixer->GetStateMixer(false)) << frozen;
        EXPECT_NE(nullptr, mixer->GetPosePlayable());
        EXPECT_EQ(2, mixer->GetPoseInputIndex());
        EXPECT_EQ(1.0f, mixer->GetInputWeight(0));
        EXPECT_EQ(0.0f, mixer->GetInputWeight(1));
        EXPECT_EQ(0.0f, mixer->GetInputWeight(2));
        EXPECT_FALSE(mixer->GetTopologyChanged());
    }
}

TEST_F(BlendTreePlayable, FreezeSourceMovesThePoseFirst)
{
    AnimationPosePlayable* pose = mixer->GetPosePlayable();
    AnimationBlendTreePlayable* current = tree;
    mixer->FreezeSource(true, true);
    EXPECT_EQ(pose, mixer->GetInputPlayable(0));
    EXPECT_EQ(current, mixer->GetInputPlayable(2));
    EXPECT_EQ(0, mixer->GetPoseInputIndex());
    EXPECT_EQ(0.0f, mixer->GetInputWeight(2));
    EXPECT_TRUE(pose->m_FootIK);
    EXPECT_TRUE(mixer->GetFrozenSourceEmpty());
}

TEST_F(BlendTreePlayable, SyncWithMemoryFollowsTheFrozenFlag)
{
    AnimationPlayable* before[3] = {mixer->GetInputPlayable(0), mixer->GetInputPlayable(1), mixer->GetInputPlayable(2)};
    mixer->SyncWithMemory(false, false);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(before[i], mixer->GetInputPlayable(i)) << "an unfrozen mixer stays";
    mixer->SyncWithMemory(true, false);
    EXPECT_EQ(before[2], mixer->GetInputPlayable(0));
    mixer->SyncWithMemory(false, false);
    EXPECT_EQ(before[1], mixer->GetInputPlayable(0)) << "unfreezing commits";
}
} // namespace
