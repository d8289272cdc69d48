// Writing evaluated values back: notification batching of bound curves, transform bindings by
// ordinal, the root transform, the avatar skeleton, and change marking seen by change dispatch.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/AnimatorWriteBack.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Tests/AnimatorBindingsTestSupport.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

using bindingtest::BuiltBindings;
using bindingtest::TestHierarchy;
using bindingtest::TestSet;

namespace
{
std::vector<Object*> s_Notified;
void RecordNotify(Object& object)
{
    s_Notified.push_back(&object);
}

// A value array of the given float count, with a layout to make it from.
struct FloatValues
{
    FloatValues(uint32_t count, RuntimeBaseAllocator& a) : allocator(a)
    {
        constant = sorvel::CreateValueArrayConstant(sorvel::kFloatValueType, count, a);
        for (uint32_t i = 0; i < count; ++i)
            constant->m_ValueArray[i].m_Index = i;
        values = sorvel::CreateValueArray(*constant, a);
    }
    ~FloatValues()
    {
        sorvel::DestroyValueArray(values, allocator);
        sorvel::DestroyValueArrayConstant(constant, allocator);
    }
    RuntimeBaseAllocator& allocator;
    sorvel::ValueArrayConstant* constant;
    sorvel::ValueArray* values;
};

// A change system interested in translation, rotation and scale of every transform below root.
struct WatchedChanges
{
    explicit WatchedChanges(Transform& root) : dispatch(GetTransformChangeDispatch())
    {
        system = dispatch.RegisterSystem("AnimatorWriteBackTest", (1u << TransformChangeDispatch::kInterestedInGlobalTranslation) |
            (1u << TransformChangeDispatch::kInterestedInGlobalRotation) | (1u << TransformChangeDispatch::kInterestedInGlobalScale));
        const TransformAccess access = root.GetTransformAccess();
        hierarchy = access.hierarchy;
        dispatch.CopyCachedSystemMasks(*hierarchy);
        Watch(root);
        Changed();
    }
    ~WatchedChanges() { dispatch.UnregisterSystem(system); }
    void Watch(Transform& transform)
    {
        dispatch.SetSystemInterested(*hierarchy, transform.GetTransformAccess().index, system, true);
        for (int i = 0; i < transform.GetChildrenCount(); ++i)
            Watch(transform.GetChild(i));
    }
    // The transforms marked since the last call.
    std::vector<Transform*> Changed()
    {
        dynamic_array<TransformAccess> changed(MemLabelIdentifier::TempAlloc);
        dispatch.GetAndClearChangedTransforms(system, changed);
        std::vector<Transform*> out;
        for (const TransformAccess& access : changed)
            out.push_back(access.hierarchy->transforms[access.index]);
        return out;
    }
    TransformChangeDispatch& dispatch;
    int32_t system;
    TransformHierarchy* hierarchy;
};

AnimatorGenericBindings EmptyBindings()
{
    AnimatorGenericBindings bindings{};
    bindings.rootPositionIndex = bindings.rootRotationIndex = bindings.rootScaleIndex = -1;
    return bindings;
}
} // namespace

TEST(AnimatorWriteBack, FloatNotificationsBatchPerRunOfOneObject)
{
    TestHierarchy hierarchy;
    Object* a = &hierarchy.Add("A", hierarchy.Root());
    Object* b = &hierarchy.Add("B", hierarchy.Root());
    struct Case
    {
        const char* name;
        std::vector<Object*> targets;
        std::vector<bool> changes;
        std::vector<Object*> notified;
    } const cases[] = {
        {"three on A, two on B", {a, a, a, b, b}, {true, true, true, true, true}, {a, b}},
        {"A, B, A", {a, b, a}, {true, true, true}, {a, b, a}},
        {"an unchanged value", {a, b}, {true, false}, {a}},
        {"nothing changed", {a, b}, {false, false}, {}},
        {"an unbound curve between", {a, nullptr, a}, {true, true, true}, {a}},
    };
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    for (const Case& c : cases)
    {
        const uint32_t count = uint32_t(c.targets.size());
        std::vector<float> fields(count, 0.0f);
        std::vector<CurveTarget> targets(count);
        FloatValues values(count, allocator);
        for (uint32_t i = 0; i < count; ++i)
        {
            targets[i].bindType = kBindFloat;
            targets[i].valueAddress = &fields[i];
            targets[i].targetObject = c.targets[i];
            values.values->m_FloatValues[i] = c.changes[i] ? float(i + 1) : 0.0f;
        }
        AnimatorGenericBindings bindings = EmptyBindings();
        bindings.floatBindingCount = count;
        bindings.floatCurves = targets.data();
        s_Notified.clear();
        WriteFloatBindings(bindings, *values.values, &RecordNotify);
        EXPECT_EQ(c.notified, s_Notified) << c.name;
        for (uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(c.targets[i] != nullptr ? values.values->m_FloatValues[i] : 0.0f, fields[i]) << c.name << " " << i;
    }
}

TEST(AnimatorWriteBack, IntegersAsFloatsAndReferencesAfterThem)
{
    TestHierarchy hierarchy;
    Object* a = &hierarchy.Add("A", hierarchy.Root());
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    sorvel::ValueArrayConstant* constant = sorvel::CreateValueArrayConstant(sorvel::kIntValueType, 2, allocator);
    constant->m_ValueArray[1].m_Index = 1;
    sorvel::ValueArray* values = sorvel::CreateValueArray(*constant, allocator);
    values->m_IntValues[0] = -7;
    values->m_IntValues[1] = 12345;

    int32_t field = 0;
    CurveTarget target;
    target.bindType = kBindInt;
    target.valueAddress = &field;
    target.targetObject = a;
    // A custom target that records the reference it is given.
    struct ReferenceBinding : IAnimationBinding
    {
        float ReadFloat(const CurveTarget&) const override { return 0.0f; }
        void WriteFloat(const CurveTarget&, float) const override {}
        void WriteObjectReference(const CurveTarget&, int32_t id) const override { written = id; }
        int32_t ReadObjectReference(const CurveTarget&) const override { return written; }
        bool MatchAttribute(const char*, bool, GenericBinding&) const override { return false; }
        const TypeRecord* BindTarget(Object&, const GenericBinding&, CurveTarget&) const override { return nullptr; }
        mutable int32_t written = 0;
    } reference;
    CurveTarget referenceTarget;
    referenceTarget.bindType = 20;
    referenceTarget.customBinding = &reference;
    referenceTarget.targetObject = a;

    AnimatorGenericBindings bindings = EmptyBindings();
    bindings.intBindingCount = 1;
    bindings.intCurves = &target;
    bindings.objectReferenceBindingCount = 1;
    bindings.objectReferenceCurves = &referenceTarget;
    s_Notified.clear();
    WriteIntBindings(bindings, *values, &RecordNotify);
    EXPECT_EQ(-7, field);
    EXPECT_EQ(std::vector<Object*>{a}, s_Notified);
    WritePPtrBindings(bindings, *values, &RecordNotify);
    EXPECT_EQ(12345, reference.written);
    EXPECT_EQ(1u, s_Notified.size()) << "custom targets report no change";
    sorvel::DestroyValueArray(values, allocator);
    sorvel::DestroyValueArrayConstant(constant, allocator);
}

TEST(AnimatorWriteBack, TransformsReadTheirOrdinalAndMarkWhatChanged)
{
    TestHierarchy hierarchy;
    Transform& x = hierarchy.Add("X", hierarchy.Root());
    Transform& child = hierarchy.Add("Child", x);
    Transform& grandchild = hierarchy.Add("Grandchild", child);
    WatchedChanges watched(hierarchy.Root());
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    TestSet set(allocator);
    set.AddTransform("X", kBindTransformPosition);
    set.AddTransform("X", kBindTransformRotation);
    set.AddTransform("X/Child", kBindTransformPosition);
    set.AddTransform("X/Child", kBindTransformScale);
    BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(4), hierarchy.Root(), nullptr, false, allocator));
    sorvel::ValueArray& values = *bindings->avatarBindings->values;
    ASSERT_EQ(2u, values.m_PositionCount);

    // The scene's own values change nothing.
    WriteGenericTransforms(*bindings.bindings, values, nullptr, 0);
    EXPECT_TRUE(watched.Changed().empty());

    // X skipped: the child's position still reads the second position value.
    values.m_PositionValues[0] = sorvel::MakeFloat3(5, 5, 5);
    values.m_PositionValues[1] = sorvel::MakeFloat3(1, 2, 3);
    WriteGenericTransforms(*bindings.bindings, values, &x, 0);
    EXPECT_EQ(Vector3f(0, 0, 0), x.GetLocalPosition());
    EXPECT_EQ(Vector3f(1, 2, 3), child.GetLocalPosition());
    EXPECT_EQ((std::vector<Transform*>{&child, &grandchild}), watched.Changed());

    // An all-zero rotation stores the identity.
    x.SetLocalRotation(Quaternionf(0, 0, 0.6f, 0.8f));
    watched.Changed();
    values.m_QuaternionValues[0] = sorvel::MakeFloat4(0, 0, 0, 0);
    WriteGenericTransforms(*bindings.bindings, values, nullptr, 0);
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), x.GetLocalRotation());

    // A scale changing only y: type bits recomputed, descendants marked for all three kinds.
    watched.Changed();
    const uint64_t bit = uint64_t(1) << watched.system;
    values.m_ScaleValues[0] = sorvel::MakeFloat3(1, 2, 1);
    WriteGenericTransforms(*bindings.bindings, values, nullptr, 0);
    const TransformAccess access = child.GetTransformAccess();
    EXPECT_NE(0u, access.hierarchy->transformType[access.index] & kNonUniformScaleTransform);
    const uint64_t kinds = access.hierarchy->translationSystems & access.hierarchy->rotationSystems & access.hierarchy->scaleSystems;
    EXPECT_NE(0u, kinds & bit) << "the test system is interested in all three";
    EXPECT_EQ((std::vector<Transform*>{&child, &grandchild}), watched.Changed());

    // Extra change bits reach the transform.
    values.m_PositionValues[1] = sorvel::MakeFloat3(4, 4, 4);
    WriteGenericTransforms(*bindings.bindings, values, nullptr, bit);
    EXPECT_EQ((std::vector<Transform*>{&child, &grandchild}), watched.Changed());
}

TEST(AnimatorWriteBack, RootTransformReportsWhetherAnythingChanged)
{
    TestHierarchy hierarchy;
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    TestSet set(allocator);
    set.AddTransform("", kBindTransformPosition);
    set.AddTransform("", kBindTransformRotation);
    set.AddTransform("", kBindTransformScale);
    BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(3), hierarchy.Root(), nullptr, false, allocator));
    sorvel::ValueArray& values = *bindings->avatarBindings->values;
    const TransformAccess root = hierarchy.Root().GetTransformAccess();
    EXPECT_FALSE(WriteRootTransform(*bindings.bindings, values, root, false, 0));
    values.m_PositionValues[0] = sorvel::MakeFloat3(1, 0, 0);
    EXPECT_FALSE(WriteRootTransform(*bindings.bindings, values, root, true, 0)) << "position and rotation skipped";
    EXPECT_TRUE(WriteRootTransform(*bindings.bindings, values, root, false, 0));
    EXPECT_EQ(Vector3f(1, 0, 0), hierarchy.Root().GetLocalPosition());
    values.m_ScaleValues[0] = sorvel::MakeFloat3(2, 2, 2);
    EXPECT_TRUE(WriteRootTransform(*bindings.bindings, values, root, true, 0)) << "the scale is always written";
    EXPECT_FALSE(WriteRootTransform(*bindings.bindings, values, root, false, 0));
}

TEST(AnimatorWriteBack, AvatarSkeletonFromTheFirstNodeWithoutScale)
{
    TestHierarchy hierarchy;
    Transform& hips = hierarchy.Add("Hips", hierarchy.Root());
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    AvatarBoundTransforms bound{};
    Transform* nodes[3] = {&hierarchy.Root(), &hips, nullptr};
    bound.nodeCount = 3;
    bound.skeletonNodeTransforms = nodes;
    const int32_t parents[3] = {-1, 0, 1};
    const uint32_t ids[3] = {1, 2, 3};
    sorvel::Skeleton* skeleton = sorvel::CreateSkeleton(3, parents, ids, allocator);
    sorvel::SkeletonPose* pose = sorvel::CreateSkeletonPose(skeleton, allocator);
    for (uint32_t i = 0; i < 3; ++i)
    {
        pose->m_X[i].t = sorvel::MakeFloat3(float(i + 1), 0, 0);
        pose->m_X[i].q = sorvel::MakeFloat4(0, 0, 0, 2); // normalised when stored
        pose->m_X[i].s = sorvel::MakeFloat3(3, 3, 3);
    }
    WriteAvatarSkeletonTransforms(bound, *pose, 1, 0);
    EXPECT_EQ(Vector3f(0, 0, 0), hierarchy.Root().GetLocalPosition()) << "the root is left to root motion";
    EXPECT_EQ(Vector3f(2, 0, 0), hips.GetLocalPosition());
    EXPECT_EQ(Quaternionf(0, 0, 0, 1), hips.GetLocalRotation());
    EXPECT_EQ(Vector3f(1, 1, 1), hips.GetLocalScale());
    sorvel::DestroySkeletonPose(pose, allocator);
    sorvel::DestroySkeleton(skeleton, allocator);
}

TEST(AnimatorWriteBack, GameAnimatedScaleMarksOnlyTheArrowWhenItsValueChanges)
{
    // A launcher whose child "Arrow" has an animated scale; the sampled values of a pulse.
    TestHierarchy hierarchy;
    Transform& arrow = hierarchy.Add("Arrow", hierarchy.Root());
    Transform& base = hierarchy.Add("Base", hierarchy.Root());
    WatchedChanges watched(hierarchy.Root());
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    TestSet set(allocator);
    set.AddTransform("Arrow", kBindTransformScale);
    BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(1), hierarchy.Root(), nullptr, true, allocator));
    sorvel::ValueArray& values = *bindings->avatarBindings->values;
    const float samples[] = {1.0f, 1.25f, 1.25f, 1.0f, 1.0f};
    for (float sample : samples)
    {
        const bool moved = sample != arrow.GetLocalScale().x;
        values.m_ScaleValues[0] = sorvel::MakeFloat3(sample, sample, 1.0f);
        WriteGenericTransforms(*bindings.bindings, values, &hierarchy.Root(), 0);
        EXPECT_EQ(sample, arrow.GetLocalScale().y);
        EXPECT_EQ(moved ? std::vector<Transform*>{&arrow} : std::vector<Transform*>{}, watched.Changed()) << sample;
    }
    EXPECT_EQ(Vector3f(1, 1, 1), base.GetLocalScale());
}
