#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Testing/TestModules.h"

using namespace playabletest;
using namespace sorvel;

namespace
{
const TestModules kClipModules = {.modules = {"Animation"}, .loadModules = true};

class AnimationClipPlayableShell : public PlayableFixture
{
protected:
    AnimationClipPlayableShell()
    {
        SetUpTestModules(kClipModules);
        clips[0] = ProduceObject<AnimationClip>();
        clips[1] = ProduceObject<AnimationClip>();
    }
    ~AnimationClipPlayableShell() override
    {
        GetDirectorManager().DestroyAllGraphs();
        DestroySingleObject(clips[0]);
        DestroySingleObject(clips[1]);
    }
    AnimationClip* clips[2];
};

TEST_F(AnimationClipPlayableShell, ANewClipReallocatesOnlyItsPlayable)
{
    AnimationMixerPlayable* mixer = graph->CreatePlayable<AnimationMixerPlayable>();
    AnimationClipPlayable* clip = graph->CreatePlayable<AnimationClipPlayable>();
    ConstantSource* other = graph->CreatePlayable<ConstantSource>();
    ASSERT_TRUE(Playable::Connect(clip, 0, mixer, -1));
    ASSERT_TRUE(Playable::Connect(other, 0, mixer, -1));
    clip->SetClip(clips[0]);
    ReallocateAnimationPlayables(*mixer, constant);
    EXPECT_TRUE(clip->GetBindingsAllocated()) << "allocated without a binding record";
    EXPECT_EQ(1, other->allocations);

    clip->SetClip(clips[0]);
    EXPECT_FALSE(clip->GetNeedsAllocation()) << "the same clip changes nothing";
    clip->SetClip(clips[1]);
    EXPECT_TRUE(clip->GetNeedsAllocation());
    EXPECT_TRUE(mixer->GetSubtreeNeedsAllocation());
    ReallocateAnimationPlayables(*mixer, constant);
    EXPECT_FALSE(clip->GetNeedsAllocation());
    EXPECT_EQ(1, other->allocations) << "the other playables keep their data";

    dynamic_array<AnimationClip*> collected;
    mixer->CollectAnimationClips(collected);
    ASSERT_EQ(1u, collected.size());
    EXPECT_EQ(clips[1], collected[0]);
}

TEST_F(AnimationClipPlayableShell, WithoutClipDataWriteDefaultsDecidesBetweenNothingAndTheLayersBelow)
{
    AnimationClipPlayable* clip = graph->CreatePlayable<AnimationClipPlayable>();
    clip->SetClip(clips[0]);
    ReallocateAnimationPlayables(*clip, constant);
    ValueArray* below = CreateValueArray(*m_Layout, m_Allocator);
    below->m_FloatValues[0] = 3.0f;
    below->m_PositionValues[0] = MakeFloat3(5.0f, 0.0f, 0.0f);
    input.layerBaseValues = below;
    constant.rootBound = true;
    constant.root = {0, 0, -1};

    SetValueArrayMask(*State().m_ValuesMask, true);
    clip->ProcessAnimation(constant, input, output);
    EXPECT_FALSE(FloatWritten()) << "write-defaults: nothing written";
    EXPECT_FALSE(State().m_ValuesMask->m_PositionValues[0]);

    clip->m_WriteDefaults = false;
    clip->ProcessRootMotion(constant, input, output);
    EXPECT_TRUE(State().m_ValuesMask->m_PositionValues[0]) << "the root keeps the layers' value";
    EXPECT_EQ(5.0f, State().m_Values->m_PositionValues[0].x);
    clip->ProcessAnimation(constant, input, output);
    EXPECT_TRUE(FloatWritten());
    EXPECT_EQ(3.0f, OutFloat());
    EXPECT_FALSE(State().m_ValuesMask->m_PositionValues[0]) << "the animation pass leaves the root to the root-motion pass";
    DestroyValueArray(below, m_Allocator);
}

TEST_F(AnimationClipPlayableShell, ThePreviousTimeIsTheTimeBeforeTheLastChange)
{
    AnimationClipPlayable* clip = graph->CreatePlayable<AnimationClipPlayable>();
    clip->SetTime(0.5);
    EXPECT_EQ(0.0f, clip->GetPreviousTime());
    clip->SetTime(0.75);
    EXPECT_EQ(0.5f, clip->GetPreviousTime());
    clip->AdvanceTime(0.25);
    EXPECT_EQ(0.5f, clip->GetPreviousTime()) << "a time set this frame is kept as the previous time";
    const double now = clip->GetTime();
    clip->AdvanceTime(0.25);
    EXPECT_FLOAT_EQ(float(now), clip->GetPreviousTime()) << "otherwise the time before the advance";
}
} // namespace
