// The animator's stream and scene handles: resolution against an evaluation constant laid out
// by hand, the warnings of handles that cannot resolve, the generated clip and the listeners of
// scene handles.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/CurveBindings.h"
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimatorStreamHandles.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/Animation/Tests/AnimatorBindingsTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Testing/LogCollector.h"

using bindingtest::TestHierarchy;

namespace
{
// An avatar skeleton of Root -> Bone -> Tip by path, each node with its value indices.
struct StreamAvatar
{
    StreamAvatar() : allocator(MemLabelIdentifier::Animation)
    {
        const int32_t parents[3] = {-1, 0, 1};
        const uint32_t ids[3] = {0, ZlibCRC("Bone"), ZlibCRC("Bone/Tip")};
        skeleton = sorvel::CreateSkeleton(3, parents, ids, allocator);
        withSkeleton = sorvel::CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, sorvel::IdentityXform(), allocator);
        withoutSkeleton = sorvel::CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, sorvel::IdentityXform(), allocator);
        constant.avatar = withSkeleton;
        constant.transformBindings = nodes;
        constant.transformBindingCount = 3;
    }
    ~StreamAvatar()
    {
        sorvel::DestroyAvatarConstant(withoutSkeleton, allocator);
        sorvel::DestroyAvatarConstant(withSkeleton, allocator);
        sorvel::DestroySkeleton(skeleton, allocator);
    }
    sorvel::memory::HeapAllocator allocator;
    sorvel::Skeleton* skeleton;
    sorvel::AvatarConstant* withSkeleton;
    sorvel::AvatarConstant* withoutSkeleton;
    sorvel::ValueIndexTriple nodes[3] = {{0, 1, 2}, {10, 11, 12}, {20, 21, 22}};
    AnimationPlayableEvaluationConstant constant;
};

StreamHandleBinding TransformHandle(const char* path, uint32_t attribute)
{
    StreamHandleBinding handle;
    MakeTransformBinding(path, attribute, handle.binding);
    handle.path = path;
    handle.propertyName = "m_LocalPosition";
    return handle;
}

StreamHandleBinding PropertyHandle(const char* path, uint32_t attribute, int32_t bindType)
{
    StreamHandleBinding handle;
    handle.binding.path = ZlibCRC(path);
    handle.binding.attribute = attribute;
    handle.binding.typeID = TypeOf<GameObject>()->classID;
    handle.path = path;
    handle.bindType = bindType;
    return handle;
}

GenericBinding Named(const char* path, uint32_t attribute)
{
    GenericBinding binding{};
    binding.path = ZlibCRC(path);
    binding.attribute = attribute;
    return binding;
}
}

TEST(StreamHandles, UnresolvableTransformHandlesWarnAndKeepNoIndex)
{
    LoadedAnimationModule module;
    StreamAvatar avatar;
    struct Case
    {
        const char* path;
        uint32_t attribute;
        bool skeleton;
        int32_t skeletonIndex;
        const char* warning;
    };
    const Case cases[] = {
        {"Elsewhere/Bone", 1, true, -1, "Could not resolve 'Elsewhere/Bone' because it is not a child Transform in the Animator hierarchy."},
        {"Bone", 1, false, -1, "Could not resolve 'Bone' because the avatar is invalid. Please assign a valid Avatar or create one with AvatarBuilder."},
        {"Bone", 7, true, 1, "Could not resolve 'Bone' for property m_LocalPosition"},
    };
    for (const Case& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        AnimatorStreamHandles handles;
        handles.streamHandles.push_back(TransformHandle(c.path, c.attribute));
        avatar.constant.avatar = c.skeleton ? avatar.withSkeleton : avatar.withoutSkeleton;
        handles.Resolve(avatar.constant);
        EXPECT_EQ(-1, handles.streamHandles[0].valueIndex) << c.path;
        EXPECT_EQ(c.skeletonIndex, handles.streamHandles[0].skeletonIndex) << c.path;
        ASSERT_EQ(1u, log.Messages().size()) << c.path;
        EXPECT_EQ(c.warning, log.Messages()[0]);
        // Once per resolution.
        handles.Resolve(avatar.constant);
        EXPECT_EQ(2u, log.Messages().size());
    }
}

TEST(StreamHandles, TransformAttributesResolveToTheNodesValuesAndRotationFourAddsNoCurve)
{
    LoadedAnimationModule module;
    LogCollector log(LogCollector::kQuietConsole);
    StreamAvatar avatar;
    AnimatorStreamHandles handles;
    for (uint32_t attribute : {1u, 2u, 3u, 4u})
        handles.streamHandles.push_back(TransformHandle("Bone/Tip", attribute));
    handles.Resolve(avatar.constant);
    const int32_t expected[] = {20, 21, 22, 21};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(2, handles.streamHandles[i].skeletonIndex) << i;
        EXPECT_EQ(expected[i], handles.streamHandles[i].valueIndex) << "attribute " << i + 1;
    }
    EXPECT_TRUE(log.Messages().empty());

    handles.clipDirty = true;
    AnimationClip* clip = handles.GetGeneratedClip();
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(61u, clip->GetHideFlags());
    EXPECT_EQ(1u, clip->GetRotationCurves().size()) << "attribute 4 adds no curve";
    EXPECT_FALSE(handles.clipDirty);
    EXPECT_EQ(clip, handles.GetGeneratedClip()) << "kept while nothing changed";
    const int32_t id = clip->GetInstanceID();
    handles.Release();
    EXPECT_EQ(nullptr, handles.generatedClip);
    EXPECT_EQ(nullptr, InstanceIDMapFind(id));
}

TEST(StreamHandles, PropertyHandlesResolveInTheListOfTheirBindType)
{
    LoadedAnimationModule module;
    StreamAvatar avatar;
    // The same name as a float (index 1) and as an integer (index 0).
    const GenericBinding floats[2] = {Named("Other", 5), Named("Prop", 9)};
    const GenericBinding ints[1] = {Named("Prop", 9)};
    const GenericBinding references[2] = {Named("Other", 5), Named("Ref", 3)};
    avatar.constant.floatBindings = floats;
    avatar.constant.floatBindingCount = 2;
    avatar.constant.intBindings = ints;
    avatar.constant.intBindingCount = 1;
    avatar.constant.objectReferenceBindings = references;
    avatar.constant.objectReferenceBindingCount = 2;
    struct Case
    {
        const char* path;
        uint32_t attribute;
        int32_t bindType;
        int32_t valueIndex;
    };
    const Case cases[] = {
        {"Prop", 9, kBindEnum, 0},
        {"Prop", 9, kBindFloat, 1},
        {"Prop", 9, kBindInt, 1},
        {"Ref", 3, kBindScriptObjectReference, 1},
        {"Prop", 9, 8, -1},
        {"Missing", 9, kBindFloat, -1},
    };
    LogCollector log(LogCollector::kQuietConsole);
    AnimatorStreamHandles handles;
    for (const Case& c : cases)
        handles.streamHandles.push_back(PropertyHandle(c.path, c.attribute, c.bindType));
    handles.Resolve(avatar.constant);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].valueIndex, handles.streamHandles[i].valueIndex) << "case " << i;
    EXPECT_TRUE(log.Messages().empty()) << "property handles log nothing";
}

TEST(StreamHandles, DestroyingTheObjectBehindAScenePropertyStopsItsWriteBack)
{
    LoadedAnimationModule module;
    StreamAvatar avatar;
    TestHierarchy hierarchy;
    Transform& child = hierarchy.Add("Child", hierarchy.Root());
    AnimatorStreamHandles handles;
    ScenePropertyHandle scene;
    CreateGenericBinding(GetAnimationBindingRegistry(), "Child", TypeOf<GameObject>(), 0, "m_IsActive", false, scene.binding);
    scene.root = &hierarchy.Root();
    handles.scenePropertyHandles.push_back(scene);
    ScenePropertyHandle& bound = handles.scenePropertyHandles[0];
    {
        LogCollector log(LogCollector::kQuietConsole);
        handles.Resolve(avatar.constant);
        ASSERT_EQ(kBindGameObjectActive, bound.target.bindType);
        ASSERT_EQ(&child.GetGameObject(), bound.target.targetObject);

        handles.ReadSceneProperties();
        EXPECT_EQ(1.0f, bound.value);
        bound.value = 0.0f;
        handles.WriteSceneProperties();
        EXPECT_TRUE(child.GetGameObject().IsSelfActive()) << "nothing changed, nothing written";
        bound.dirty = true;
        handles.WriteSceneProperties();
        EXPECT_FALSE(bound.dirty);
        EXPECT_FALSE(child.GetGameObject().IsSelfActive()) << "written back";
        EXPECT_TRUE(log.Messages().empty());
    }

    bound.value = 1.0f;
    bound.dirty = true;
    // Outside the collector: without registered modules a debug build asserts on the first
    // component-rule lookup of the destroy.
    DestroyObjectHighLevel(&child.GetGameObject());
    EXPECT_EQ(kUnboundType, bound.target.bindType);
    EXPECT_EQ(nullptr, bound.target.targetObject);
    LogCollector log(LogCollector::kQuietConsole);
    handles.ReadSceneProperties();
    handles.WriteSceneProperties();
    EXPECT_TRUE(bound.dirty) << "skipped, not written";
    EXPECT_TRUE(log.Messages().empty());

    // The root's listener: a destroyed root leaves the handle without one.
    hierarchy.Root().AddEvent(&AnimatorStreamHandles::OnTransformEvent, &handles);
    AnimatorStreamHandles::OnTransformEvent(&handles, &hierarchy.Root(), kWillDestroyEvent);
    EXPECT_EQ(nullptr, handles.scenePropertyHandles[0].root);
    hierarchy.Root().RemoveEvent(&AnimatorStreamHandles::OnTransformEvent, &handles);
}

TEST(StreamHandles, WithoutHandlesThereIsNoGeneratedClip)
{
    AnimatorStreamHandles handles;
    handles.clipDirty = true;
    EXPECT_EQ(nullptr, handles.GetGeneratedClip());
    StreamAvatar avatar;
    handles.Resolve(avatar.constant);
    handles.ReadSceneProperties();
    handles.WriteSceneProperties();
    handles.Release();
    EXPECT_EQ(nullptr, handles.generatedClip);
}
