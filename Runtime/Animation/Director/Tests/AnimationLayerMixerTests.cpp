#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/SyntheticHumanoid.h"
#include "Runtime/Testing/LogCollector.h"

using namespace playabletest;
using namespace sorvel;

namespace
{
constexpr uint32_t kTransformHash = 103;
constexpr uint32_t kIntHash = 102;
constexpr uint32_t kRootBoneHash = 555;

class LayerMixerPlayable : public PlayableFixture
{
protected:
    AnimationLayerMixerPlayable* LayersOf(std::initializer_list<std::pair<ConstantSource*, float>> inputs)
    {
        AnimationLayerMixerPlayable* mixer = graph->CreatePlayable<AnimationLayerMixerPlayable>();
        for (const auto& [source, weight] : inputs)
        {
            EXPECT_TRUE(Playable::Connect(source, 0, mixer, -1));
            mixer->SetInputWeight(mixer->GetInputCount() - 1, weight);
        }
        return mixer;
    }
    void Mask(AnimationLayerMixerPlayable& mixer, int32_t layer, std::initializer_list<SkeletonMaskElement> elements)
    {
        std::vector<SkeletonMaskElement> copy(elements);
        SkeletonMask* mask = CreateSkeletonMask(uint32_t(copy.size()), copy.data(), m_Allocator);
        mixer.SetLayerMask(layer, HumanPoseMaskFull(), mask);
        DestroySkeletonMask(mask, m_Allocator);
    }
    float OutX() const { return m_State->m_Values->m_PositionValues[0].x; }
};

TEST_F(LayerMixerPlayable, OverrideLayersBlendByInputWeight)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f, 0, 0.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(0.0f, 0, 2.0f);
    AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}, {b, 0.5f}});
    EXPECT_EQ(2, mixer->GetLayerCount()) << "layer records follow the inputs";
    ReallocateAnimationPlayables(*mixer, constant);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FLOAT_EQ(1.0f, OutX());
    EXPECT_TRUE(State().m_ValuesMask->m_PositionValues[0]);
}

TEST_F(LayerMixerPlayable, ASkeletonMaskOfWeightZeroLeavesTheTransformBelowWhileFloatsPass)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f, 0, 0.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(4.0f, 0, 2.0f);
    AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}, {b, 1.0f}});
    Mask(*mixer, 1, {{kTransformHash, 0.0f}});
    ReallocateAnimationPlayables(*mixer, constant);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_EQ(0.0f, OutX()) << "the transform stays with layer 0";
    EXPECT_EQ(4.0f, OutFloat()) << "floats are never masked";
}

TEST_F(LayerMixerPlayable, IntegersPassAMaskedLayerOnlyByTheirIdOrZero)
{
    struct Case
    {
        uint32_t valueId;
        SkeletonMaskElement element;
        int32_t expected;
    };
    const Case cases[] = {
        {kIntHash, {kIntHash, 1.0f}, 9},
        {kIntHash, {kIntHash, 0.0f}, 3},
        {kIntHash, {999, 1.0f}, 3},
        {0, {999, 1.0f}, 9},
    };
    for (const Case& c : cases)
    {
        m_Layout->m_ValueArray[1].m_ID = c.valueId;
        ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f, 3);
        ConstantSource* b = graph->CreatePlayable<ConstantSource>(0.0f, 9);
        AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}, {b, 1.0f}});
        Mask(*mixer, 1, {c.element});
        ReallocateAnimationPlayables(*mixer, constant);
        mixer->ProcessAnimation(constant, input, output);
        EXPECT_EQ(c.expected, State().m_Values->m_IntValues[0]) << "value id " << c.valueId << ", element " << c.element.m_PathHash;
    }
}

TEST_F(LayerMixerPlayable, ASingleAdditiveLayerTakesTheGeneralPath)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(1.0f);
    AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}});
    mixer->SetLayerAdditive(0, true);
    ReallocateAnimationPlayables(*mixer, constant);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FLOAT_EQ(10.0f + 1.0f, OutFloat()) << "added over the defaults";

    mixer->SetLayerAdditive(0, false);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FLOAT_EQ(1.0f, OutFloat()) << "one override layer is evaluated straight into the output";
    EXPECT_FLOAT_EQ(1.0f, mixer->GetLayerState(0)->m_Values->m_FloatValues[0]) << "and kept as the layer's result";
}

TEST_F(LayerMixerPlayable, ALayerOfRecordWeightZeroBlendsButCollectsNoEvents)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(10.0f);
    AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}, {b, 0.7f}});
    mixer->SetLayerWeight(1, 0.0f);
    EXPECT_FLOAT_EQ(0.7f, mixer->GetInputWeight(1)) << "the input weight is unchanged";
    ReallocateAnimationPlayables(*mixer, constant);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_NEAR(7.0f, OutFloat(), 1e-5f);

    dynamic_array<AnimationClipEventInfo> events;
    mixer->CollectAnimationEvents(events, 0.5f);
    ASSERT_EQ(1u, a->eventWeights.size());
    EXPECT_FLOAT_EQ(0.5f, a->eventWeights[0]);
    EXPECT_TRUE(b->eventWeights.empty());
}

TEST_F(LayerMixerPlayable, LayerSettingsOutsideTheLayersChangeNothing)
{
    ConstantSource* a = graph->CreatePlayable<ConstantSource>();
    AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}});
    ReallocateAnimationPlayables(*mixer, constant);
    Mask(*mixer, 3, {{kTransformHash, 0.0f}});
    mixer->SetLayerWeight(3, 1.0f);
    mixer->SetLayerAdditive(-1, true);
    EXPECT_EQ(1, mixer->GetLayerCount());
    EXPECT_FALSE(mixer->GetNeedsAllocation());
    EXPECT_FALSE(mixer->GetLayer(0)->additive);

    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, mixer->GetLayer(2));
    EXPECT_EQ(0.0f, mixer->GetLayerWeight(5));
    EXPECT_EQ(std::vector<std::string>{"Layer index 2 is outside the layer mixer's 1 layers"}, log.Messages()) << "logged once";
}

TEST_F(LayerMixerPlayable, OnlyLayersReachingTheRootMotionBoneMoveBakedRootValues)
{
    const int32_t parents[2] = {-1, 0};
    const uint32_t ids[2] = {1, kRootBoneHash};
    Skeleton* skeleton = CreateSkeleton(2, parents, ids, m_Allocator);
    AvatarConstant* avatar = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, 1, IdentityXform(), m_Allocator);
    constant.avatar = avatar;
    constant.rootBound = true;
    constant.root = {0, 0, -1};
    constant.rootMotionBoneIndex = 1;
    input.bakeRootMotion = true;
    SetValueArrayMask(*input.mask, false);

    struct Case
    {
        float boneWeight;
        float expectedX;
    };
    for (const Case c : {Case{0.0f, 1.0f}, Case{1.0f, 2.0f}})
    {
        ConstantSource* a = graph->CreatePlayable<ConstantSource>(0.0f, 0, 1.0f);
        ConstantSource* b = graph->CreatePlayable<ConstantSource>(0.0f, 0, 2.0f);
        AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}, {b, 1.0f}});
        Mask(*mixer, 0, {{kTransformHash, 1.0f}});
        Mask(*mixer, 1, {{kTransformHash, 1.0f}, {kRootBoneHash, c.boneWeight}});
        ReallocateAnimationPlayables(*mixer, constant);
        EXPECT_TRUE(mixer->GetLayerAffectsRoot(0)) << "layer 0 always may";
        EXPECT_EQ(c.boneWeight > 0.0f, mixer->GetLayerAffectsRoot(1));
        mixer->ProcessRootMotion(constant, input, output);
        EXPECT_FLOAT_EQ(c.expectedX, OutX()) << "bone weight " << c.boneWeight;
    }
    GetDirectorManager().DestroyAllGraphs();
    DestroyAvatarConstant(avatar, m_Allocator);
    DestroySkeleton(skeleton, m_Allocator);
}

// An override layer of weight 1 replaces the pose below, the next at 0.5 goes halfway; a single
// layer's body mask resets the parts it leaves out, in the output and in the layer's state.
TEST_F(LayerMixerPlayable, HumanPosesBlendUnderBodyMasks)
{
    constant.isHuman = true;
    AnimationNodeState* human = CreateAnimationNodeState(*m_Layout, true, 0, m_Allocator);
    output.nodeState = human;
    HumanPoseSource* a = graph->CreatePlayable<HumanPoseSource>(1.0f, 0.0f, IdentityQuaternion());
    HumanPoseSource* b = graph->CreatePlayable<HumanPoseSource>(2.0f, 0.0f, IdentityQuaternion());
    AnimationLayerMixerPlayable* layers = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    ASSERT_TRUE(Playable::Connect(a, 0, layers, -1));
    ASSERT_TRUE(Playable::Connect(b, 0, layers, -1));
    layers->SetInputWeight(0, 1.0f);
    layers->SetInputWeight(1, 0.5f);
    ReallocateAnimationPlayables(*layers, constant);
    layers->ProcessAnimation(constant, input, output);
    EXPECT_FLOAT_EQ(1.5f, human->m_HumanPose->m_DoFArray[0]);
    EXPECT_FLOAT_EQ(15.0f, human->m_HumanPoseBase->m_DoFArray[0]) << "the second pose";
    EXPECT_FLOAT_EQ(0.0f, human->m_HumanPose->m_RightHandPose.m_DoFArray[0]) << "no avatar: no hands";
    EXPECT_EQ(1u, human->m_HumanPoseValid);

    AnimationLayerMixerPlayable* single = graph->CreatePlayable<AnimationLayerMixerPlayable>();
    HumanPoseSource* c = graph->CreatePlayable<HumanPoseSource>(3.0f, 0.0f, IdentityQuaternion());
    ASSERT_TRUE(Playable::Connect(c, 0, single, -1));
    HumanPoseMask body = HumanPoseMaskFull();
    body.word0 &= ~(1u << kMaskFirstMuscleBit);
    single->SetLayerMask(0, body, nullptr);
    ReallocateAnimationPlayables(*single, constant);
    single->ProcessAnimation(constant, input, output);
    EXPECT_FLOAT_EQ(0.0f, human->m_HumanPose->m_DoFArray[0]) << "left out by the body mask";
    EXPECT_FLOAT_EQ(3.0f, human->m_HumanPose->m_DoFArray[1]);
    const AnimationNodeState& kept = *single->GetLayerState(0);
    EXPECT_FLOAT_EQ(0.0f, kept.m_HumanPose->m_DoFArray[0]);
    EXPECT_FLOAT_EQ(3.0f, kept.m_HumanPose->m_DoFArray[1]);
    GetDirectorManager().DestroyAllGraphs();
    DestroyAnimationNodeState(human, m_Allocator);
}

TEST_F(LayerMixerPlayable, ABindingLayoutOfOtherCountsIsRefused)
{
    ValueArrayConstant* other = CreateValueArrayConstant(kFloatValueType, 3, m_Allocator);
    constant.bindingValuesConstant = other;
    ConstantSource* a = graph->CreatePlayable<ConstantSource>(1.0f);
    ConstantSource* b = graph->CreatePlayable<ConstantSource>(2.0f);
    AnimationLayerMixerPlayable* mixer = LayersOf({{a, 1.0f}, {b, 1.0f}});
    LogCollector log(LogCollector::kQuietConsole);
    ReallocateAnimationPlayables(*mixer, constant);
    EXPECT_EQ(1u, log.Messages().size());
    SetValueArrayMask(*State().m_ValuesMask, true);
    mixer->ProcessAnimation(constant, input, output);
    EXPECT_FALSE(FloatWritten()) << "no layer is evaluated";
    GetDirectorManager().DestroyAllGraphs();
    DestroyValueArrayConstant(other, m_Allocator);
}

// The shared steps with output weight 0.5 against the formulas worked by hand: below (the
// defaults) 2, the output's own value u = 4 where written, the layer's v = 8.
TEST(LayerBlendSteps, WrittenAndUnwrittenEntries)
{
    struct Case
    {
        const char* step;
        bool written;
        bool additive;
        float expected;
    };
    const Case cases[] = {
        {"values", true, false, 6.0f}, {"values", false, false, 5.0f}, {"values", true, true, 8.0f}, {"values", false, true, 6.0f},
        {"floats", true, false, 6.0f}, {"floats", false, false, 5.0f}, {"root", true, false, 6.0f}, {"root", false, false, 5.0f},
        {"motion", true, false, 6.0f},
    };
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    ValueArrayConstant* layout = CreateValueArrayConstant(kUnsetValueType, 2, allocator);
    layout->m_ValueArray[0] = ValueConstant{1, kFloatValueType, 0};
    layout->m_ValueArray[1] = ValueConstant{2, kPositionValueType, 0};
    ValueArray* defaults = CreateValueArray(*layout, allocator);
    defaults->m_FloatValues[0] = 2.0f;
    defaults->m_PositionValues[0] = MakeFloat3(2.0f, 0.0f, 0.0f);
    AnimationPlayableEvaluationConstant constant;
    constant.valuesConstant = layout;
    constant.defaultValues = defaults;
    constant.rootBound = true;
    constant.root = {0, -1, -1};
    for (const Case& c : cases)
    {
        AnimationNodeState* built = CreateAnimationNodeState(*layout, false, 0, allocator);
        AnimationNodeState* layer = CreateAnimationNodeState(*layout, false, 0, allocator);
        built->m_Values->m_FloatValues[0] = 4.0f;
        built->m_Values->m_PositionValues[0] = MakeFloat3(4.0f, 0.0f, 0.0f);
        built->m_Motion->deltaPosition = MakeFloat4(4.0f, 0.0f, 0.0f, 0.0f);
        SetValueArrayMask(*built->m_ValuesMask, c.written);
        layer->m_Values->m_FloatValues[0] = 8.0f;
        layer->m_Values->m_PositionValues[0] = MakeFloat3(8.0f, 0.0f, 0.0f);
        layer->m_Motion->deltaPosition = MakeFloat4(8.0f, 0.0f, 0.0f, 0.0f);
        SetValueArrayMask(*layer->m_ValuesMask, true);
        AnimationPlayableEvaluationOutput output;
        output.nodeState = built;
        AnimationPlayableEvaluationOutput layerOutput;
        layerOutput.nodeState = layer;
        AnimationPlayableEvaluationInput layerInput;
        layerInput.additive = c.additive;
        layerInput.computeRootMotion = true;
        const std::string step = c.step;
        float result = 0.0f;
        if (step == "values" || step == "floats")
        {
            if (step == "values")
                BlendLayerValues(output, constant, layerInput, layerOutput, 0.5f);
            else
                BlendLayerFloatValues(output, constant, layerInput, layerOutput, 0.5f);
            result = built->m_Values->m_FloatValues[0];
            EXPECT_TRUE(built->m_ValuesMask->m_FloatValues[0]);
        }
        else if (step == "root")
        {
            BlendLayerRootValues(output, constant, layerInput, layerOutput, true, 0.5f);
            result = built->m_Values->m_PositionValues[0].x;
        }
        else
        {
            BlendLayerRootMotion(output, constant, layerInput, layerOutput, true, 0.5f);
            result = built->m_Motion->deltaPosition.x;
        }
        EXPECT_FLOAT_EQ(c.expected, result) << c.step << (c.written ? " written" : " unwritten") << (c.additive ? " additive" : "");
        DestroyAnimationNodeState(built, allocator);
        DestroyAnimationNodeState(layer, allocator);
    }
    DestroyValueArray(defaults, allocator);
    DestroyValueArrayConstant(layout, allocator);
}

// The layer's poses over poses holding 1 everywhere, at 0.5: muscle 3 and fingers 3 (second pose
// 30). The avatar has a right hand only, so the left fingers never blend; without the root bit
// the second pose stays.
TEST(LayerBlendSteps, HumanPosesBlendOnlyTheHandsTheAvatarHas)
{
    humanoidtest::SyntheticHumanoidOptions options;
    options.fingers = true;
    options.leftHand = false;
    humanoidtest::SyntheticHumanoid humanoid(options);
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    AvatarConstant* avatar =
        CreateAvatarConstant(humanoid.human().skeleton.Get(), nullptr, nullptr, &humanoid.human(), nullptr, -1, IdentityXform(), allocator);
    ValueArrayConstant* layout = CreateValueArrayConstant(kUnsetValueType, 1, allocator);
    layout->m_ValueArray[0] = ValueConstant{1, kFloatValueType, 0};
    AnimationPlayableEvaluationConstant constant;
    constant.valuesConstant = layout;
    constant.avatar = avatar;
    constant.isHuman = true;
    HumanPoseMask withoutRoot = HumanPoseMaskFull();
    withoutRoot.word0 &= ~(1u << kMaskRootBit);

    struct Case
    {
        bool additive;
        bool rootBit;
        float body, second;
    };
    for (const Case c : {Case{false, true, 2.0f, 15.5f}, Case{true, false, 2.5f, 1.0f}})
    {
        AnimationNodeState* built = CreateAnimationNodeState(*layout, true, 0, allocator);
        AnimationNodeState* layer = CreateAnimationNodeState(*layout, true, 0, allocator);
        for (HumanPose* pose : {built->m_HumanPose.Get(), built->m_HumanPoseBase.Get()})
        {
            pose->m_DoFArray[0] = 1.0f;
            pose->m_LeftHandPose.m_DoFArray[0] = 1.0f;
            pose->m_RightHandPose.m_DoFArray[0] = 1.0f;
        }
        AnimationPlayableEvaluationOutput layerOutput;
        layerOutput.nodeState = layer;
        HumanPoseSource source(3.0f, 0.0f, IdentityQuaternion());
        AnimationPlayableEvaluationInput layerInput;
        source.ProcessAnimation(constant, layerInput, layerOutput);
        layerInput.additive = c.additive;
        layerInput.humanPoseMask = c.rootBit ? nullptr : &withoutRoot;
        AnimationPlayableEvaluationOutput output;
        output.nodeState = built;
        BlendLayerHumanPoses(output, constant, layerInput, layerOutput, 0.5f);
        const char* what = c.additive ? "additive" : "override";
        EXPECT_FLOAT_EQ(c.body, built->m_HumanPose->m_DoFArray[0]) << what;
        EXPECT_FLOAT_EQ(c.body, built->m_HumanPose->m_RightHandPose.m_DoFArray[0]) << what;
        EXPECT_FLOAT_EQ(1.0f, built->m_HumanPose->m_LeftHandPose.m_DoFArray[0]) << what;
        EXPECT_FLOAT_EQ(c.second, built->m_HumanPoseBase->m_DoFArray[0]) << what;
        DestroyAnimationNodeState(built, allocator);
        DestroyAnimationNodeState(layer, allocator);
    }
    DestroyValueArrayConstant(layout, allocator);
    DestroyAvatarConstant(avatar, allocator);
}
} // namespace
