// Merging the bindings of several clips into one value layout: rotation forms, constant
// transforms, kinds and indices, humanoid curves, per-clip tables and the gravity index.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/ClipBuilder.h"
#include "Runtime/Animation/ControllerConstant.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Sorvel/ControllerMemory.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
AnimationCurveTpl<Vector3f> Vector3Curve(Vector3f from, Vector3f to)
{
    AnimationCurveTpl<Vector3f> curve;
    curve.AddKey(KeyframeTpl<Vector3f>(0.0f, from));
    curve.AddKey(KeyframeTpl<Vector3f>(1.0f, to));
    return curve;
}

AnimationCurve FloatCurve(float from, float to)
{
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, from));
    curve.AddKey(Keyframe(1.0f, to));
    return curve;
}

// The first curve index of a clip's binding, or -1.
int32_t FirstCurve(AnimationClip& clip, uint32_t path, uint32_t attribute)
{
    int32_t curve = 0;
    for (const GenericBinding& binding : clip.GetGenericBindings())
    {
        if (binding.path == path && binding.attribute == attribute)
            return curve;
        curve += GetBindingValueCount(binding);
    }
    return -1;
}

struct Clips
{
    ~Clips()
    {
        for (AnimationClip* clip : list)
            if (clip != nullptr)
                DestroySingleObject(clip);
    }
    AnimationClip& Add()
    {
        list.push_back(ProduceObject<AnimationClip>());
        return *list.back();
    }
    void Build()
    {
        for (AnimationClip* clip : list)
            if (clip != nullptr)
                clip->BuildMuscleClip();
    }
    dynamic_array<AnimationClip*> list{MemLabelIdentifier::TempAlloc};
};

struct SetScope
{
    explicit SetScope(const dynamic_array<AnimationClip*>& clips) : set(CreateAnimationSetBindings(clips, allocator)) {}
    ~SetScope() { DestroyAnimationSetBindings(set, allocator); }
    const sorvel::ValueConstant& Value(size_t i) const { return set->motionSet->m_ValuesConstant->m_ValueArray[i]; }
    recordtest::CheckedAllocator allocator;
    AnimationSetBindings* set;
};

float CounterGet(Object&, const CurveTarget&) { return 0.0f; }
void CounterSet(Object&, const CurveTarget&, float) {}
} // namespace

TEST(AnimationSetBindings, RotationFormsShareOneValue)
{
    LoadedAnimationModule module;
    Clips clips;
    AnimationCurveTpl<Quaternionf> rotation;
    rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
    rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 1, 0, 0)));
    clips.Add().AddRotationCurve(rotation, "Arm");
    AnimationCurveTpl<Vector3f> euler = Vector3Curve(Vector3f(0, 0, 0), Vector3f(0, 90, 0));
    euler.m_RotationOrder = 3;
    clips.Add().AddEulerCurve(euler, "Arm");
    clips.Build();
    SetScope scope(clips.list);
    ASSERT_NE(nullptr, scope.set);
    EXPECT_EQ(1u, scope.set->transformBindingCount);
    EXPECT_EQ(1u, scope.set->animatedTransformCount);
    EXPECT_EQ(sorvel::kQuaternionValueType, scope.Value(0).m_Type);
    const uint32_t arm = ZlibCRC("Arm");
    const sorvel::ClipValueBindings& first = scope.set->motionSet->m_Entries[0].m_Bindings;
    const sorvel::ClipValueBindings& second = scope.set->motionSet->m_Entries[1].m_Bindings;
    EXPECT_EQ(FirstCurve(*clips.list[0], arm, kBindTransformRotation), first.m_QuaternionIndices[0]);
    EXPECT_EQ(-1, first.m_EulerIndices[0]);
    EXPECT_EQ(-1, second.m_QuaternionIndices[0]);
    EXPECT_EQ(FirstCurve(*clips.list[1], arm, kBindTransformEuler), second.m_EulerIndices[0]);
    EXPECT_EQ(3, second.m_EulerRotationOrders[0]);

    GenericBinding binding;
    MakeTransformBinding("Arm", kBindTransformEuler, binding);
    EXPECT_EQ(arm ^ 0x20002u, HashGenericBinding(binding));
    MakeTransformBinding("Arm", kBindTransformRotation, binding);
    EXPECT_EQ(arm ^ 0x20002u, HashGenericBinding(binding));
    MakeTransformBinding("Arm", kBindTransformScale, binding);
    EXPECT_EQ(arm ^ (3u * 65537u), HashGenericBinding(binding));
}

TEST(AnimationSetBindings, ConstantTransforms)
{
    struct Case
    {
        float otherY;
        bool constant;
    } const cases[] = {{1.0f, true}, {1.0000005f, true}, {1.00001f, false}};
    for (const Case& c : cases)
    {
        LoadedAnimationModule module;
        Clips clips;
        AnimationClip& first = clips.Add();
        first.AddPositionCurve(Vector3Curve(Vector3f(0, 0, 0), Vector3f(1, 0, 0)), "Body");
        first.AddPositionCurve(Vector3Curve(Vector3f(0, 1, 0), Vector3f(0, 1, 0)), "Leg");
        first.AddFloatCurve(FloatCurve(2, 2), "", TypeOf<GameObject>(), "m_IsActive");
        clips.Add().AddPositionCurve(Vector3Curve(Vector3f(0, c.otherY, 0), Vector3f(0, c.otherY, 0)), "Leg");
        clips.Build();
        SetScope scope(clips.list);
        ASSERT_NE(nullptr, scope.set) << c.otherY;
        ASSERT_EQ(2u, scope.set->transformBindingCount);
        EXPECT_EQ(1u, scope.set->floatBindingCount) << "a float constant in its only clip is animated";
        const TransformBinding& second = scope.set->transformBindings[1];
        if (c.constant)
        {
            EXPECT_EQ(ZlibCRC("Body"), scope.set->transformBindings[0].path);
            EXPECT_EQ(ZlibCRC("Leg"), second.path) << "constant after the animated";
            EXPECT_EQ(1u, scope.set->animatedTransformCount);
            ASSERT_EQ(3u, scope.set->constantValueCount);
            EXPECT_EQ(0.0f, scope.set->constantValues[0]);
            EXPECT_EQ(1.0f, scope.set->constantValues[1]);
            EXPECT_EQ(0.0f, scope.set->constantValues[2]);
        }
        else
        {
            EXPECT_EQ(2u, scope.set->animatedTransformCount) << c.otherY;
            EXPECT_EQ(0u, scope.set->constantValueCount);
        }
        // Values: the float, then the two positions indexed 0 and 1.
        EXPECT_EQ(sorvel::kFloatValueType, scope.Value(0).m_Type);
        EXPECT_EQ(sorvel::kPositionValueType, scope.Value(2).m_Type);
        EXPECT_EQ(1u, scope.Value(2).m_Index);
        EXPECT_EQ(second.path, scope.Value(2).m_ID);
    }
}

TEST(AnimationSetBindings, KindsIndicesAndClipTables)
{
    LoadedAnimationModule module;
    AnimationBindingRegistry& registry = *GetAnimationBindingRegistry();
    GenericPropertyBinding<2> counter;
    counter.GetProperties().AddProperty("m_Count", &NonObjectTypes::Int, &CounterGet, &CounterSet, true);
    counter.GetProperties().AddProperty("m_Other", &NonObjectTypes::Int, &CounterGet, &CounterSet, true);
    RegisterCustomBinding(registry, TypeOf<GameObject>(), 37, &counter);

    Clips clips;
    AnimationClip& first = clips.Add();
    first.AddFloatCurve(FloatCurve(0, 1), "", TypeOf<GameObject>(), "m_Count");
    first.AddFloatCurve(FloatCurve(0, 1), "", FindOrCreateUnregisteredType(kAnimatorClassID), "RootT.x");
    first.AddFloatCurve(FloatCurve(0, 1), "", TypeOf<GameObject>(), "GravityWeight");
    const PPtrKeyframe keys[2] = {{0.0f, PPtr<Object>(clips.list[0])}, {0.5f, PPtr<Object>()}};
    first.AddPPtrCurve(keys, 2, "", TypeOf<GameObject>(), "m_Sprite");
    first.AddFloatCurve(FloatCurve(0, 1), "", TypeOf<GameObject>(), "m_Other");
    clips.list.push_back(nullptr);
    clips.Build();
    SetScope scope(clips.list);
    RegisterCustomBinding(registry, TypeOf<GameObject>(), 37, nullptr);
    ASSERT_NE(nullptr, scope.set);

    EXPECT_EQ(1u, scope.set->floatBindingCount) << "the humanoid curve gets no value";
    EXPECT_EQ(2u, scope.set->intBindingCount);
    EXPECT_EQ(1u, scope.set->objectReferenceBindingCount);
    ASSERT_EQ(4u, scope.set->motionSet->m_ValuesConstant->m_Count);
    EXPECT_EQ(ZlibCRC("GravityWeight"), scope.Value(0).m_ID);
    EXPECT_EQ(sorvel::kFloatValueType, scope.Value(0).m_Type);
    EXPECT_EQ(0, scope.set->motionSet->m_GravityWeightIndex);
    for (uint32_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(sorvel::kIntValueType, scope.Value(i).m_Type);
        EXPECT_EQ(i - 1, scope.Value(i).m_Index) << "ints first, object references after";
    }
    EXPECT_EQ(ZlibCRC("m_Sprite"), scope.Value(3).m_ID);

    const sorvel::MotionSetEntry& entry = scope.set->motionSet->m_Entries[0];
    EXPECT_EQ(5u, entry.m_CurveCount) << "the humanoid curve still counts";
    const int32_t sprite = FirstCurve(*clips.list[0], 0, ZlibCRC("m_Sprite"));
    EXPECT_EQ(sprite, entry.m_Bindings.m_IntIndices[2]);
    EXPECT_EQ(1, entry.m_Bindings.m_IntMappedFlags[2]);
    EXPECT_EQ(0, entry.m_Bindings.m_IntMappedFlags[0]);
    EXPECT_EQ(clips.list[0]->GetPPtrCurveMapping().size(), entry.m_Bindings.m_IntegerCount);

    const sorvel::MotionSetEntry& empty = scope.set->motionSet->m_Entries[1];
    EXPECT_EQ(nullptr, empty.m_Bindings.m_FloatIndices) << "a null clip leaves its entry empty";
    EXPECT_EQ(0u, empty.m_CurveCount);
}
