// Binding construction against live hierarchies: path hashes, avatar skeleton nodes, humanoid
// exclusions, the constant skip and forgetting destroyed objects.
#include <gtest/gtest.h>
#include "Runtime/Math/AngleUnits.h"
#include <cmath>
#include <vector>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimatorGenericBindings.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorBindingsTestSupport.h"
#include "Runtime/Math/RotationOrder.h"

using bindingtest::BuiltBindings;
using bindingtest::TestHierarchy;
using bindingtest::TestSet;

namespace
{
// Root -> Hips -> Spine -> Prop, and a second Hips under the root.
struct Body
{
    Body()
    {
        hips = &hierarchy.Add("Hips", hierarchy.Root());
        spine = &hierarchy.Add("Spine", *hips);
        prop = &hierarchy.Add("Prop", *spine);
        secondHips = &hierarchy.Add("Hips", hierarchy.Root());
        hips->SetLocalPosition(Vector3f(0, 1, 0));
    }
    TestHierarchy hierarchy;
    Transform* hips;
    Transform* spine;
    Transform* prop;
    Transform* secondHips;
};

// An avatar whose skeleton names the body's nodes by path; humanoid with Hips and Spine as bones.
struct BodyAvatar
{
    explicit BodyAvatar(bool humanoid) : allocator(MemLabelIdentifier::Animation)
    {
        const int32_t parents[4] = {-1, 0, 1, 2};
        const uint32_t ids[4] = {0, ZlibCRC("Hips"), ZlibCRC("Hips/Spine"), ZlibCRC("Hips/Spine/Prop")};
        skeleton = sorvel::CreateSkeleton(4, parents, ids, allocator);
        defaultPose = sorvel::CreateSkeletonPose(skeleton, allocator);
        humanSkeleton = sorvel::CreateSkeleton(3, parents, ids, allocator);
        human.skeleton.Set(humanSkeleton);
        for (int32_t& bone : human.HumanBoneIndex)
            bone = -1;
        human.HumanBoneIndex[0] = 1; // Hips
        human.HumanBoneIndex[7] = 2; // Spine
        constant = sorvel::CreateAvatarConstant(skeleton, nullptr, defaultPose, humanoid ? &human : nullptr, nullptr, -1, sorvel::IdentityXform(), allocator);
        // Name ids: the CRC-32 of each node's own name.
        nameIDs[0] = 0, nameIDs[1] = ZlibCRC("Hips"), nameIDs[2] = ZlibCRC("Spine"), nameIDs[3] = ZlibCRC("Prop");
        constant->m_SkeletonNameIDCount = 4;
        constant->m_SkeletonNameIDArray.Set(nameIDs);
    }
    ~BodyAvatar()
    {
        constant->m_SkeletonNameIDArray.Set(nullptr);
        sorvel::DestroyAvatarConstant(constant, allocator);
        sorvel::DestroySkeletonPose(defaultPose, allocator);
        sorvel::DestroySkeleton(humanSkeleton, allocator);
        sorvel::DestroySkeleton(skeleton, allocator);
    }
    sorvel::memory::HeapAllocator allocator;
    sorvel::Skeleton* skeleton;
    sorvel::Skeleton* humanSkeleton;
    sorvel::SkeletonPose* defaultPose;
    sorvel::Human human{};
    sorvel::AvatarConstant* constant;
    uint32_t nameIDs[4];
};

GenericBinding ActiveBinding(const char* path)
{
    GenericBinding binding;
    CreateGenericBinding(GetAnimationBindingRegistry(), path, TypeOf<GameObject>(), 0, "m_IsActive", false, binding);
    return binding;
}
} // namespace

TEST(AnimatorBindings, PathHashesFollowTheNamesBelowTheRoot)
{
    Body body;
    dynamic_array<BoundTransform> collected(MemLabelIdentifier::TempAlloc);
    CollectBoundTransforms(body.hierarchy.Root(), CRC32Begin(), collected, nullptr, kLookUpSkeletonNode);
    ASSERT_EQ(5u, collected.size());
    const struct
    {
        Transform* transform;
        uint32_t hash;
    } expected[] = {{&body.hierarchy.Root(), 0}, {body.hips, ZlibCRC("Hips")}, {body.spine, ZlibCRC("Hips/Spine")},
        {body.prop, ZlibCRC("Hips/Spine/Prop")}, {body.secondHips, ZlibCRC("Hips")}};
    for (size_t i = 0; i < collected.size(); ++i)
    {
        EXPECT_EQ(expected[i].transform, collected[i].transform) << i;
        EXPECT_EQ(expected[i].hash, collected[i].pathHash) << i;
        EXPECT_EQ(-1, collected[i].skeletonNodeIndex) << "no avatar, no nodes";
    }

    // Two transforms with one path: the first in depth-first order is bound.
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    TestSet set(allocator);
    set.AddTransform("Hips", kBindTransformPosition);
    set.AddTransform("Missing", kBindTransformPosition);
    set.AddTransform("", kBindTransformRotation);
    BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(3), body.hierarchy.Root(), nullptr, false, allocator));
    ASSERT_NE(nullptr, bindings.bindings);
    ASSERT_EQ(3u, bindings->transformBindingCount);
    EXPECT_EQ(body.hips, bindings->transformBindings[0].transform);
    EXPECT_EQ(nullptr, bindings->transformBindings[1].transform);
    EXPECT_EQ(&body.hierarchy.Root(), bindings->transformBindings[2].transform);
    EXPECT_EQ(-1, bindings->rootPositionIndex);
    EXPECT_EQ(0, bindings->rootRotationIndex);
    // The first frame's values are the scene's.
    EXPECT_EQ(1.0f, bindings->avatarBindings->values->m_PositionValues[0].y);
    EXPECT_EQ(nullptr, bindings->avatarBindings->nodeTable);
}

TEST(AnimatorBindings, PathHashHumanoidLeavesHumanBonesToThePose)
{
    Body body;
    BodyAvatar avatar(true);
    ASSERT_TRUE(sorvel::HasHumanSkeleton(*avatar.constant));
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    TestSet set(allocator);
    set.AddTransform("", kBindTransformPosition);
    set.AddTransform("Hips", kBindTransformRotation);
    set.AddTransform("Hips/Spine/Prop", kBindTransformRotation);
    BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(3), body.hierarchy.Root(), avatar.constant, false, allocator));
    EXPECT_EQ(&body.hierarchy.Root(), bindings->transformBindings[0].transform) << "the root stays bound";
    EXPECT_EQ(nullptr, bindings->transformBindings[1].transform) << "a human bone is the human pose's";
    EXPECT_EQ(body.prop, bindings->transformBindings[2].transform);
    // The node table still names every matched node's values.
    const sorvel::ValueIndexTriple* table = bindings->avatarBindings->nodeTable;
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(0, table[0].position);
    EXPECT_EQ(0, table[1].quaternion);
    EXPECT_EQ(1, table[3].quaternion);
    EXPECT_EQ(-1, table[2].quaternion);

    // Skeleton binding: the hips up to the root and every human bone; the first Hips wins.
    AvatarBoundTransforms* bound = BindAvatarSkeletonTransforms(body.hierarchy.Root(), *avatar.constant, allocator);
    ASSERT_NE(nullptr, bound);
    ASSERT_EQ(4u, bound->nodeCount);
    EXPECT_EQ(&body.hierarchy.Root(), bound->skeletonNodeTransforms[0]);
    EXPECT_EQ(body.hips, bound->skeletonNodeTransforms[1]);
    EXPECT_EQ(body.spine, bound->skeletonNodeTransforms[2]);
    EXPECT_EQ(nullptr, bound->skeletonNodeTransforms[3]) << "a node the human does not need";
    EXPECT_EQ(1.0f, bound->skeletonPose->m_X[1].t.y);
    EXPECT_EQ(body.hierarchy.root->GetInstanceID(), bound->rootGameObjectInstanceID);
    DestroyAvatarBoundTransforms(bound, allocator);

    // A damaged skeleton whose hips name themselves their parent ends the walk up.
    avatar.skeleton->m_Node[1].m_ParentId = 1;
    bound = BindAvatarSkeletonTransforms(body.hierarchy.Root(), *avatar.constant, allocator);
    EXPECT_EQ(body.hips, bound->skeletonNodeTransforms[1]);
    EXPECT_EQ(nullptr, bound->skeletonNodeTransforms[0]);
    DestroyAvatarBoundTransforms(bound, allocator);

    // Without human bones nothing is needed.
    BodyAvatar generic(false);
    bound = BindAvatarSkeletonTransforms(body.hierarchy.Root(), *generic.constant, allocator);
    for (uint64_t i = 0; i < bound->nodeCount; ++i)
        EXPECT_EQ(nullptr, bound->skeletonNodeTransforms[i]) << i;
    DestroyAvatarBoundTransforms(bound, allocator);
}

TEST(AnimatorBindings, PathHashOptimisedKeepsTheRootsChildrenByNameID)
{
    Body body;
    body.hierarchy.Add("Unnamed", body.hierarchy.Root());
    BodyAvatar avatar(false);
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    AvatarBoundTransforms* exposed = BindExposedTransforms(body.hierarchy.Root(), *avatar.constant, allocator);
    ASSERT_NE(nullptr, exposed);
    ASSERT_EQ(2u, exposed->exposedCount) << "both Hips; a child without a node id is dropped";
    EXPECT_EQ(body.hips, exposed->exposedTransforms[0].transform);
    EXPECT_EQ(body.secondHips, exposed->exposedTransforms[1].transform);
    EXPECT_EQ(1, exposed->exposedTransforms[0].skeletonNodeIndex);
    EXPECT_EQ(1, exposed->exposedTransforms[0].skinnedMeshRootNodeIndex);

    // A scale binding on the hips' node marks the exposed hips.
    TestSet set(allocator);
    set.AddTransform("Hips", kBindTransformScale);
    BuiltBindings bindings(allocator,
        BuildGenericBindingsForOptimizedHierarchy(set.Finish(1), body.hierarchy.Root(), *avatar.constant, *exposed, false, allocator));
    ASSERT_NE(nullptr, bindings.bindings);
    EXPECT_EQ(0u, bindings->transformBindingCount);
    ASSERT_EQ(2u, bindings->exposedScaleCount);
    EXPECT_EQ(1, bindings->exposedHasScale[0]);
    EXPECT_EQ(0, bindings->avatarBindings->nodeTable[1].scale);
    // The first values come from the avatar's default pose.
    EXPECT_EQ(1.0f, bindings->avatarBindings->values->m_ScaleValues[0].x);
    DestroyAvatarBoundTransforms(exposed, allocator);
}

TEST(AnimatorBindings, ConstantSkipKeepsBindingsUpToTheLastDifference)
{
    TestHierarchy hierarchy;
    Transform& a = hierarchy.Add("A", hierarchy.Root());
    Transform& b = hierarchy.Add("B", a);
    a.SetLocalPosition(Vector3f(1, 2, 3));
    a.SetLocalScale(Vector3f(1, 2, 1));
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.5f, 0.25f, 0.125f), kOrderZXY);
    b.SetLocalRotation(turned);
    alignas(16) float euler[4];
    _mm_store_ps(euler, QuaternionToEuler(b.GetLocalRotation(), kOrderZXY));
    const Quaternionf q = a.GetLocalRotation();

    // One animated binding, then rotation, an unbound position (its defaults still consumed),
    // scale and an Euler rotation in degrees.
    const std::vector<float> equal = {q.x, q.y, q.z, q.w, 99, 99, 99, 1, 2, 1, euler[0] * kRadToDeg, euler[1] * kRadToDeg, euler[2] * kRadToDeg};
    struct Case
    {
        const char* name;
        int changed;   // index into the defaults, -1 none
        float delta;
        uint64_t count;
    } const cases[] = {
        {"all equal", -1, 0.0f, 1},
        {"within the tolerance", 8, 0.9e-5f, 1},
        {"rotation off by 2e-5", 1, 2e-5f, 2},
        {"unbound values never compare", 5, 1.0f, 1},
        {"scale off by 2e-5", 8, 2e-5f, 4},
        {"Euler off", 11, 0.01f, 5},
    };
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    for (const Case& c : cases)
    {
        TestSet set(allocator);
        set.AddTransform("A", kBindTransformPosition);
        set.AddTransform("A", kBindTransformRotation);
        set.AddTransform("Missing", kBindTransformPosition);
        set.AddTransform("A", kBindTransformScale);
        set.AddTransform("A/B", kBindTransformEuler);
        set.constants = equal;
        if (c.changed >= 0)
            set.constants[c.changed] += c.delta;
        BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(1), hierarchy.Root(), nullptr, true, allocator));
        EXPECT_EQ(c.count, bindings->transformBindingCount) << c.name;
        EXPECT_EQ(c.count == 1 ? 1 : 0, bindings->constantTransforms) << c.name;
        // Left out: the four constant transforms' values.
        EXPECT_EQ(c.count == 1 ? 1u : 5u, bindings->avatarBindings->valuesConstant->m_Count) << c.name;
    }

    // The defaults of an Euler binding are degrees in the Z-X-Y order: radians or another order
    // keep the binding.
    for (const std::vector<float>& euler2 : {std::vector<float>{euler[0], euler[1], euler[2]}, std::vector<float>{29.0f, 14.0f, 7.0f}})
    {
        TestSet set(allocator);
        set.AddTransform("A/B", kBindTransformEuler);
        set.constants = euler2;
        BuiltBindings bindings(allocator, BuildGenericBindingsForHierarchy(set.Finish(0), hierarchy.Root(), nullptr, true, allocator));
        EXPECT_EQ(1u, bindings->transformBindingCount);
    }
    // Without the flag every binding stays.
    TestSet set(allocator);
    set.AddTransform("A", kBindTransformPosition);
    set.constants = {1, 2, 3};
    BuiltBindings kept(allocator, BuildGenericBindingsForHierarchy(set.Finish(0), hierarchy.Root(), nullptr, false, allocator));
    EXPECT_EQ(1u, kept->transformBindingCount);
    EXPECT_EQ(0, kept->constantTransforms);
}

TEST(AnimatorBindings, ConstantSkipOptimisedComparesEulerInRadiansOrderXYZ)
{
    Body body;
    BodyAvatar avatar(false);
    const Quaternionf turned = EulerToQuaternion(Vector3f(0.5f, 0.25f, 0.125f), kOrderXYZ);
    avatar.defaultPose->m_X[2].q = sorvel::MakeFloat4(turned.x, turned.y, turned.z, turned.w);
    alignas(16) float radians[4];
    _mm_store_ps(radians, QuaternionToEuler(turned, kOrderXYZ));
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    AvatarBoundTransforms* exposed = BindExposedTransforms(body.hierarchy.Root(), *avatar.constant, allocator);
    for (float delta : {0.0f, 0.01f})
    {
        TestSet set(allocator);
        set.AddTransform("Hips/Spine", kBindTransformEuler);
        set.constants = {radians[0] + delta, radians[1], radians[2]};
        BuiltBindings bindings(allocator,
            BuildGenericBindingsForOptimizedHierarchy(set.Finish(0), body.hierarchy.Root(), *avatar.constant, *exposed, true, allocator));
        EXPECT_EQ(delta == 0.0f ? 1 : 0, bindings->constantTransforms) << delta;
    }
    DestroyAvatarBoundTransforms(exposed, allocator);
}

TEST(AnimatorBindings, ForgetDestroyedObjectsAndStopListeningAtTeardown)
{
    LoadedAnimationModule module;
    ASSERT_NE(nullptr, GetAnimationBindingRegistry());
    Body body;
    BodyAvatar avatar(true);
    sorvel::memory::HeapAllocator allocator(MemLabelIdentifier::Animation);
    TestSet set(allocator);
    set.AddTransform("Hips/Spine", kBindTransformPosition);
    set.AddTransform("Hips/Spine", kBindTransformScale);
    set.AddTransform("Hips/Spine/Prop", kBindTransformPosition);
    set.AddFloat(ActiveBinding("Hips/Spine"));
    set.AddFloat(ActiveBinding("Hips/Spine/Prop"));
    AnimatorGenericBindings* bindings = BuildGenericBindingsForHierarchy(set.Finish(3), body.hierarchy.Root(), nullptr, false, allocator);
    AvatarBoundTransforms* bound = BindAvatarSkeletonTransforms(body.hierarchy.Root(), *avatar.constant, allocator);
    ASSERT_EQ(body.spine, bindings->transformBindings[1].transform);
    ASSERT_EQ(&body.spine->GetGameObject(), bindings->floatCurves[0].targetObject);
    EXPECT_EQ(1.0f, bindings->avatarBindings->values->m_FloatValues[0]) << "the active state read at build";

    // One listener per object, however many slots point at it.
    EXPECT_TRUE(body.spine->HasEvent(&OnGenericBindingTargetEvent, bindings));
    body.spine->RemoveEvent(&OnGenericBindingTargetEvent, bindings);
    EXPECT_FALSE(body.spine->HasEvent(&OnGenericBindingTargetEvent, bindings));
    body.spine->AddEvent(&OnGenericBindingTargetEvent, bindings);
    EXPECT_TRUE(body.spine->HasEvent(&OnAvatarBoundTransformEvent, bound));

    // Destroying the spine's game object takes the prop with it: every slot forgets them.
    DestroyObjectHighLevel(&body.spine->GetGameObject());
    for (uint64_t i = 0; i < bindings->transformBindingCount; ++i)
        EXPECT_EQ(nullptr, bindings->transformBindings[i].transform) << i;
    EXPECT_EQ(nullptr, bindings->floatCurves[0].targetObject);
    EXPECT_EQ(nullptr, bindings->floatCurves[1].targetObject);
    EXPECT_EQ(nullptr, bound->skeletonNodeTransforms[2]);
    EXPECT_EQ(body.hips, bound->skeletonNodeTransforms[1]);

    // Teardown removes the listeners of what is left.
    EXPECT_TRUE(body.hips->HasEvent(&OnAvatarBoundTransformEvent, bound));
    DestroyAvatarBoundTransforms(bound, allocator);
    EXPECT_FALSE(body.hips->HasEvent(&OnAvatarBoundTransformEvent, bound));
    TestSet rootSet(allocator);
    rootSet.AddTransform("", kBindTransformRotation);
    AnimatorGenericBindings* rootBindings = BuildGenericBindingsForHierarchy(rootSet.Finish(1), body.hierarchy.Root(), nullptr, false, allocator);
    EXPECT_TRUE(body.hierarchy.Root().HasEvent(&OnGenericBindingTargetEvent, rootBindings));
    DestroyGenericBindings(rootBindings, allocator);
    EXPECT_FALSE(body.hierarchy.Root().HasEvent(&OnGenericBindingTargetEvent, rootBindings));
    DestroyGenericBindings(bindings, allocator);
}
