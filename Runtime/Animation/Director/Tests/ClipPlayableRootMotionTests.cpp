// The clip playable's root motion: the motion of the root transform between the previous and the
// current time, its gravity weight, and an additive clip's motion; its event windows (loops, a
// clip without length, the end of a transition) and its write-defaults (ClipPlayable).
#include <algorithm>
#include <cmath>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Sorvel/ClipMuscleConstant.h"
#include "Runtime/Animation/Sorvel/ClipRootMotion.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/StateMachine.h"
#include "Runtime/Testing/TestModules.h"

using namespace playabletest;
using namespace sorvel;

namespace
{
const TestModules kRootMotionModules = {.modules = {"Animation"}, .loadModules = true};

// A one-second clip moving the root (the layout's position 0) from (0, 0, 1) to (0, 0, 3), bound
// through a one-entry table.
class ClipPlayable : public PlayableFixture
{
protected:
    ClipPlayable()
    {
        SetUpTestModules(kRootMotionModules);
        clip = ProduceObject<AnimationClip>();
        KeyframeTpl<Vector3f> first(0.0f, Vector3f(0, 0, 1));
        KeyframeTpl<Vector3f> last(1.0f, Vector3f(0, 0, 3));
        first.inSlope = first.outSlope = last.inSlope = last.outSlope = Vector3f(0, 0, 2);
        AnimationCurveTpl<Vector3f> curve;
        curve.AddKey(first);
        curve.AddKey(last);
        clip->AddPositionCurve(curve, "");
        // A gravity weight curve from 0.2 to 0.6, bound only where a test binds it.
        KeyframeTpl<float> low(0.0f, 0.2f);
        KeyframeTpl<float> high(1.0f, 0.6f);
        low.inSlope = low.outSlope = high.inSlope = high.outSlope = 0.4f;
        AnimationCurve gravity;
        gravity.AddKey(low);
        gravity.AddKey(high);
        clip->AddFloatCurve(gravity, "", TypeOf<::Animator>(), "GravityWeight");
        clip->BuildMuscleClip();
        table = CreateMotionSetTable(1, m_Allocator);
        table->m_Entries[0].m_Clip = PPtr<Object>(clip);
        table->m_Entries[0].m_CurveCount = 4;
        int16_t* positions = static_cast<int16_t*>(m_Allocator.Allocate(sizeof(int16_t), alignof(int16_t)));
        positions[0] = 0;
        table->m_Entries[0].m_Bindings.m_PositionIndices = positions;
        constant.clipBindings = table;
        constant.root = {0, -1, -1};
        constant.rootBound = true;
        input.computeRootMotion = true;
    }
    ~ClipPlayable() override
    {
        GetDirectorManager().DestroyAllGraphs();
        DestroyMotionSetTable(table, m_Allocator);
        DestroySingleObject(clip);
    }

    // The playable advanced from 0.25 s to 0.5 s (or as given), its root-motion pass run.
    const RootMotionDelta& Advance(double from = 0.25, double to = 0.5)
    {
        playable = graph->CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(clip);
        ReallocateAnimationPlayables(*playable, constant);
        playable->SetTime(from);
        playable->SetTime(to);
        playable->ProcessRootMotion(constant, input, output);
        return *State().m_Motion;
    }

    // An additive or loop-blended play of the clip and the value its root pass gives.
    struct DeltaCase
    {
        const char* what;
        bool additive;
        bool loopBlend;
        float expected;
    };

    // The playable advanced as Advance(), additive and loop blended as the case says.
    void AdvanceAs(const DeltaCase& c)
    {
        input.additive = c.additive;
        ClipMuscleConstant& muscle = *clip->GetMuscleClip();
        muscle.m_LoopTime = muscle.m_LoopBlend = c.loopBlend;
        Advance();
    }

    // The clip with an event at 0.1 s, stopping at stop (0: a clip without length), looping or
    // not, played by a new playable.
    AnimationClipPlayable& PlayEvents(float stop, bool loop)
    {
        if (clip->GetEvents().empty())
        {
            AnimationEvent event;
            event.time = 0.1f;
            event.functionName = "Step";
            clip->AddEvent(event);
        }
        clip->GetSettings().m_StopTime = stop;
        clip->GetSettings().m_LoopTime = loop;
        clip->BuildMuscleClip();
        playable = graph->CreatePlayable<AnimationClipPlayable>();
        playable->SetClip(clip);
        ReallocateAnimationPlayables(*playable, constant);
        return *playable;
    }

    // The playable's one window at weight w.
    AnimationClipEventInfo Collect(AnimationClipPlayable& clipPlayable, float w)
    {
        events.clear();
        clipPlayable.CollectAnimationEvents(events, w);
        EXPECT_EQ(1u, events.size());
        return events.empty() ? AnimationClipEventInfo{} : events[0];
    }

    AnimationClip* clip;
    MotionSetTable* table;
    AnimationClipPlayable* playable = nullptr;
    dynamic_array<AnimationClipEventInfo> events{MemLabelIdentifier::TempAlloc};
};
} // namespace

TEST_F(ClipPlayable, TheRootMovesByTheClipBetweenThePreviousAndTheCurrentTime)
{
    const RootMotionDelta& motion = Advance();
    EXPECT_EQ(1u, State().m_HasRootMotion);
    EXPECT_NEAR(0.5f, motion.deltaPosition.z, 1e-5f);
    EXPECT_NEAR(0.0f, motion.deltaPosition.x, 1e-6f);
    EXPECT_NEAR(1.0f, motion.deltaRotation.w, 1e-6f);
    EXPECT_NEAR(0.25f, motion.deltaTime, 1e-6f);
    EXPECT_EQ(1.0f, motion.verticalLockWeight) << "a generic avatar without a root motion bone keeps gravity whole";
    EXPECT_NEAR(2.0f, State().m_Values->m_PositionValues[0].z, 1e-5f) << "the root's own value at the current time";

    // Without root motion asked for, nothing moves, and the state no longer reports motion.
    input.computeRootMotion = false;
    playable->ProcessRootMotion(constant, input, output);
    EXPECT_EQ(0.0f, State().m_Motion->deltaPosition.z);
    EXPECT_EQ(0u, State().m_HasRootMotion);
}

TEST_F(ClipPlayable, AnAdditiveClipGivesNoRootMotionButKeepsItsGravityWeight)
{
    struct Case
    {
        const char* what;
        int32_t rootMotionBone;
        bool loopBlendPositionY;
        float gravity;
    };
    const Case cases[] = {
        {"generic", -1, false, 1.0f},
        {"a root motion bone, height not kept", 2, false, 0.0f},
        {"a root motion bone, height kept", 2, true, 1.0f},
    };
    for (const Case& c : cases)
    {
        constant.rootMotionBoneIndex = c.rootMotionBone;
        clip->GetMuscleClip()->m_LoopBlendPositionY = c.loopBlendPositionY;
        for (const bool additive : {false, true})
        {
            input.additive = additive;
            const RootMotionDelta& motion = Advance();
            EXPECT_EQ(c.gravity, motion.verticalLockWeight) << c.what << (additive ? ", additive" : "");
            EXPECT_NEAR(additive ? 0.0f : 0.5f, motion.deltaPosition.z, 1e-5f) << c.what << (additive ? ", additive" : "");
            EXPECT_EQ(1.0f, motion.deltaRotation.w) << c.what;
        }
    }
}

TEST_F(ClipPlayable, AdditiveAndLoopBlendedRootValuesTakeTheClipsDeltas)
{
    const DeltaCase cases[] = {
        {"plain: the value at 0.5 s", false, false, 2.0f},
        {"additive: less the start", true, false, 1.0f},
        // Halfway through the loop, half of start - stop.
        {"loop blend", false, true, 1.0f},
        {"both", true, true, 0.0f},
    };
    for (const DeltaCase& c : cases)
    {
        AdvanceAs(c);
        EXPECT_NEAR(c.expected, State().m_Values->m_PositionValues[0].z, 1e-5f) << c.what;
    }
}

TEST_F(ClipPlayable, ABoundGravityWeightCurveGivesTheWeight)
{
    int16_t* floats = static_cast<int16_t*>(m_Allocator.Allocate(sizeof(int16_t), alignof(int16_t)));
    floats[0] = 3;
    table->m_Entries[0].m_Bindings.m_FloatIndices = floats;
    constant.gravityWeightIndex = 0;
    constant.rootMotionBoneIndex = 2;
    input.rootPassValues = true;
    EXPECT_NEAR(0.4f, Advance().verticalLockWeight, 1e-5f) << "the curve at 0.5 s";
    // Without the root pass's floats the clip's setting decides.
    input.rootPassValues = false;
    EXPECT_EQ(0.0f, Advance().verticalLockWeight);
}

// The root pass's floats (the gravity weight curve, 0.2 to 0.6) take the same corrections as the
// root values.
TEST_F(ClipPlayable, AdditiveAndLoopBlendedRootPassFloatsTakeTheClipsDeltas)
{
    int16_t* floats = static_cast<int16_t*>(m_Allocator.Allocate(sizeof(int16_t), alignof(int16_t)));
    floats[0] = 3;
    table->m_Entries[0].m_Bindings.m_FloatIndices = floats;
    constant.gravityWeightIndex = 0;
    input.rootPassValues = true;
    const DeltaCase cases[] = {
        {"plain: the curve at 0.5 s", false, false, 0.4f},
        {"additive: less the start", true, false, 0.2f},
        {"loop blend: plus half of start - stop", false, true, 0.2f},
        {"both", true, true, 0.0f},
    };
    for (const DeltaCase& c : cases)
    {
        AdvanceAs(c);
        EXPECT_TRUE(FloatWritten()) << c.what;
        EXPECT_NEAR(c.expected, OutFloat(), 1e-5f) << c.what;
    }
}

// Baking writes the clip's motion from its start into the root value: with the completed loops,
// scaled by the animator's scale when the motion is computed too.
TEST_F(ClipPlayable, BakedRootMotionBecomesTheRootValue)
{
    struct Case
    {
        const char* what;
        bool bake;
        bool compute;
        bool loop;
        double time;
        float z;
    };
    const Case cases[] = {
        {"not baked: the clip's value", false, true, true, 1.5, 2.0f},
        {"baked, one loop done", true, false, true, 1.5, 4.0f},
        {"baked and computed: scaled", true, true, true, 1.5, 8.0f},
        {"baked, not looping", true, true, false, 0.5, 4.0f},
    };
    input.outputScale = MakeFloat3(2.0f, 2.0f, 2.0f);
    ClipMuscleConstant& muscle = *clip->GetMuscleClip();
    for (const Case& c : cases)
    {
        input.bakeRootMotion = c.bake;
        input.computeRootMotion = c.compute;
        muscle.m_LoopTime = c.loop;
        Advance(c.time - 0.25, c.time);
        EXPECT_TRUE(State().m_ValuesMask->m_PositionValues[0]) << c.what;
        EXPECT_NEAR(c.z, State().m_Values->m_PositionValues[0].z, 1e-5f) << c.what;
        EXPECT_EQ(0.0f, State().m_Values->m_PositionValues[0].x) << c.what;
    }
}

// A target to match: the clip's root at the target's time relative to the current one becomes the
// motion's target transform, only while root motion is computed.
TEST_F(ClipPlayable, ATargetIsTheClipsRootAtTheTargetTimeRelativeToNow)
{
    AvatarInput avatarInput{};
    avatarInput.m_TargetIndex = 0;
    avatarInput.m_TargetNormalizedTime = 1.0f;
    input.avatarInput = &avatarInput;
    EXPECT_NEAR(1.0f, Advance().auxRootX.t.z, 1e-5f) << "from z 2 at 0.5 s to z 3 at the end";
    EXPECT_NEAR(1.0f, State().m_Motion->auxRootX.q.w, 1e-6f);
    EXPECT_NEAR(2.0f, State().m_Values->m_PositionValues[0].z, 1e-5f) << "the current sample is untouched";
    avatarInput.m_TargetNormalizedTime = 0.25f;
    EXPECT_NEAR(-0.75f, Advance(0.25, 0.625).auxRootX.t.z, 1e-5f);
    struct Case
    {
        const char* what;
        int32_t target;
        bool compute;
    };
    const Case cases[] = {{"no target", -1, true}, {"no root motion computed", 0, false}};
    for (const Case& c : cases)
    {
        avatarInput.m_TargetIndex = c.target;
        input.computeRootMotion = c.compute;
        EXPECT_EQ(0.0f, Advance().auxRootX.t.z) << c.what;
    }
}

TEST_F(ClipPlayable, AWrappedLoopReportsAWindowBeyondTheLength)
{
    AnimationClipPlayable& playable = PlayEvents(1.0f, true);
    playable.SetTime(0.95);
    playable.SetTime(1.15);
    playable.SetEventWeight(1.0f);
    const AnimationClipEventInfo info = Collect(playable, 1.0f);
    EXPECT_EQ(clip, info.clip);
    EXPECT_NEAR(1.15f, info.time, 1e-5f);
    EXPECT_NEAR(0.95f, info.previousTime, 1e-5f);
    EXPECT_TRUE(info.fire);
    // The event at 0.1 of the second cycle lies in the window.
    EXPECT_LT(info.previousTime, 1.1f);
    EXPECT_GE(info.time, 1.1f);

    // A clip that just became active opens its window a little before its previous time, so an
    // event exactly there fires.
    playable.SetEventWeight(0.0f);
    EXPECT_NEAR(0.95f - 1e-6f, Collect(playable, 1.0f).previousTime, 1e-7f);
    EXPECT_EQ(1.0f, playable.GetLastEventWeight());

    // Nothing at weight 0 after weight 0.
    playable.SetEventWeight(0.0f);
    events.clear();
    playable.CollectAnimationEvents(events, 0.0f);
    EXPECT_TRUE(events.empty());
}

TEST_F(ClipPlayable, AClipWithoutLengthHasNormalisedTimesZeroAndWindowsOfLengthOne)
{
    AnimationClipPlayable& playable = PlayEvents(0.0f, true);
    playable.SetTime(0.5);
    playable.SetTime(1.25);
    const ClipMuscleInput muscleInput = playable.PrepareClipMuscleInput(input);
    EXPECT_EQ(0.0f, muscleInput.normalizedTime);
    EXPECT_EQ(0.0f, muscleInput.previousNormalizedTime);
    playable.SetEventWeight(1.0f);
    const AnimationClipEventInfo info = Collect(playable, 1.0f);
    EXPECT_TRUE(std::isfinite(info.time) && std::isfinite(info.previousTime));
    EXPECT_EQ(1.0f, info.time) << "one loop of length 1 passed";
    EXPECT_EQ(0.0f, info.previousTime);
}

TEST_F(ClipPlayable, AClipLosingItsWeightInATransitionReportsUpToTheTransitionsEnd)
{
    struct Case
    {
        const char* what;
        float transitionStart;
        float duration;
        bool fixed;
        float end;
        bool fire;
    };
    const Case cases[] = {
        {"fixed 0.2 s from 0.5", 0.5f, 0.2f, true, 0.7f, true},
        {"0.25 of the length from 0.5", 0.5f, 0.25f, false, 0.75f, true},
        // Ending on a whole cycle: the window stops there without firing the loop's start.
        {"ending at the stop time", 0.8f, 0.2f, true, 1.0f, false},
    };
    for (const Case& c : cases)
    {
        AnimationClipPlayable& playable = PlayEvents(1.0f, true);
        StateMachineMemory memory{};
        memory.m_TransitionStartTime = c.transitionStart;
        memory.m_TransitionDuration = c.duration;
        memory.m_TransitionFixedDuration = c.fixed;
        playable.m_OwnerStateMemory = &memory;
        playable.m_StateInfo.speedMultiplier = 1.0f;
        playable.SetTime(0.6);
        playable.SetEventWeight(1.0f);
        playable.SetTime(0.95);
        const AnimationClipEventInfo info = Collect(playable, 0.0f);
        EXPECT_NEAR(std::min(c.end, 0.95f), info.time, 1e-5f) << c.what;
        EXPECT_NEAR(0.6f, info.previousTime, 1e-5f) << c.what;
        EXPECT_EQ(c.end <= 0.95f ? c.fire : true, info.fire) << c.what;
        EXPECT_EQ(0.0f, info.weight) << c.what;
        playable.m_OwnerStateMemory = nullptr;
    }
}

TEST_F(ClipPlayable, WriteDefaultsDecidesWhatTheValuesTheClipDoesNotAnimateBecome)
{
    m_Defaults->m_FloatValues[0] = 3.0f;
    ValueArray* below = CreateValueArray(*m_Layout, m_Allocator);
    below->m_FloatValues[0] = 7.0f;
    input.layerBaseValues = below;
    constant.root = {-1, -1, -1};
    constant.rootBound = false;
    AnimationClipPlayable& playable = PlayEvents(1.0f, false);
    playable.SetTime(0.5);

    playable.m_WriteDefaults = false;
    playable.ProcessAnimation(constant, input, output);
    EXPECT_TRUE(FloatWritten());
    EXPECT_EQ(7.0f, OutFloat()) << "the layer below's value";
    EXPECT_NEAR(2.0f, State().m_Values->m_PositionValues[0].z, 1e-5f) << "the animated value";

    playable.m_WriteDefaults = true;
    playable.ProcessAnimation(constant, input, output);
    EXPECT_FALSE(FloatWritten()) << "left to the bind-time default";
    EXPECT_EQ(3.0f, OutFloat()) << "the bind-time default";
    DestroyValueArray(below, m_Allocator);
}

TEST_F(ClipPlayable, TheBonesAboveAGenericRootMotionBoneReturnToTheirDefaultPose)
{
    // Three avatar nodes in a chain: the root, a middle node whose position is the clip's value 0,
    // and the root motion bone. The middle node's default pose stands at z = 5.
    const int32_t parents[] = {-1, 0, 1};
    const uint32_t ids[] = {20, 21, 22};
    Skeleton* skeleton = CreateSkeleton(3, parents, ids, m_Allocator);
    Skeleton* chain = CreateSkeleton(3, parents, ids, m_Allocator);
    SkeletonPose* bindPose = CreateSkeletonPose(skeleton, m_Allocator);
    SkeletonPose* defaultPose = CreateSkeletonPose(skeleton, m_Allocator);
    defaultPose->m_X[1].t = MakeFloat3(0.0f, 0.0f, 5.0f);
    AvatarConstant* avatar = CreateAvatarConstant(skeleton, bindPose, defaultPose, nullptr, chain, 2, IdentityXform(), m_Allocator);
    const ValueIndexTriple nodes[] = {{-1, -1, -1}, {0, -1, -1}, {-1, -1, -1}};
    constant.root = {-1, -1, -1};
    constant.rootBound = false;
    constant.avatar = avatar;
    constant.rootMotionBoneIndex = 2;
    constant.transformBindings = nodes;
    constant.transformBindingCount = 3;
    for (const bool computeRootMotion : {false, true})
    {
        input.computeRootMotion = computeRootMotion;
        Advance();
        playable->ProcessAnimation(constant, input, output);
        EXPECT_NEAR(computeRootMotion ? 5.0f : 2.0f, State().m_Values->m_PositionValues[0].z, 1e-5f)
            << (computeRootMotion ? "back in the default pose" : "as the clip gives it");
    }
    // A node table that misses a chain node leaves the values as sampled.
    constant.transformBindingCount = 2;
    Advance();
    playable->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(2.0f, State().m_Values->m_PositionValues[0].z, 1e-5f);
    GetDirectorManager().DestroyAllGraphs();
    DestroyAvatarConstant(avatar, m_Allocator);
    DestroySkeletonPose(defaultPose, m_Allocator);
    DestroySkeletonPose(bindPose, m_Allocator);
    DestroySkeleton(chain, m_Allocator);
    DestroySkeleton(skeleton, m_Allocator);
}
