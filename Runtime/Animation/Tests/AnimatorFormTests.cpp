// The animator's stored form: its own 40 bytes of a layout stream, the type tree it describes,
// and data of version 2, whose "m_AnimatePhysics" stood for the update mode.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"

using namespace transfertest;

namespace
{
struct FormAnimator
{
    FormAnimator() { animator = ProduceObject<::Animator>(); }
    ~FormAnimator() { DestroySingleObject(animator); }
    ::Animator* operator->() { return animator; }
    ::Animator* animator;
};

// An animator as older data stored it: the fields of version 2, with or without the physics
// flag, under a given version.
template<int kVersion, bool kWithPhysics>
struct StoredAnimator
{
    PPtr<Object> m_GameObject;
    uint8_t m_Enabled = 1;
    PPtr<Object> m_Avatar;
    PPtr<Object> m_Controller;
    int32_t m_CullingMode = 1;
    int32_t m_UpdateMode = 2;
    uint8_t m_ApplyRootMotion = 1;
    uint8_t m_AnimatePhysics = 1;

    static const char* GetTypeString() { return "Animator"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(kVersion);
        transfer.TransferWithTypeString(m_GameObject, "m_GameObject", "PPtr<GameObject>");
        transfer.TransferWithTypeString(m_Enabled, "m_Enabled", "UInt8");
        transfer.Align();
        transfer.TransferWithTypeString(m_Avatar, "m_Avatar", "PPtr<Avatar>");
        transfer.TransferWithTypeString(m_Controller, "m_Controller", "PPtr<RuntimeAnimatorController>");
        TRANSFER(m_CullingMode);
        TRANSFER(m_UpdateMode);
        transfer.TransferWithTypeString(m_ApplyRootMotion, "m_ApplyRootMotion", "bool");
        if (kWithPhysics)
            transfer.TransferWithTypeString(m_AnimatePhysics, "m_AnimatePhysics", "bool");
        transfer.Align();
    }
};

} // namespace

TEST(AnimatorForm, LayoutStreamOwnPartIs40Bytes)
{
    FormAnimator plain;
    FormAnimator flagged;
    Bytes base = Write(*plain.animator);
    ASSERT_GE(base.size(), 40u);
    // Behaviour's part: the game object reference, m_Enabled and its alignment.
    const size_t own = base.size() - 16;
    EXPECT_EQ(40u, own);

    // Every flag set: the two aligned groups end the stream.
    Bytes set = Write(*flagged.animator);
    set[set.size() - 8] = 1; // m_ApplyRootMotion
    set[set.size() - 7] = 1; // m_LinearVelocityBlending
    set[set.size() - 2] = 1; // m_KeepAnimatorControllerStateOnDisable
    ReadLayout(set, *flagged.animator);
    EXPECT_TRUE(flagged->GetApplyRootMotion());
    EXPECT_TRUE(flagged->GetKeepAnimatorControllerStateOnDisable());
    const Bytes again = Write(*flagged.animator);
    EXPECT_EQ((std::vector<uint8_t>{1, 1, 0, 0, 1, 1, 1, 0}), std::vector<uint8_t>(again.end() - 8, again.end()));
    // Defaults: both hierarchy flags set, the others clear.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 1, 1, 0, 0}), std::vector<uint8_t>(base.end() - 8, base.end()));
}

TEST(AnimatorForm, TypeTreeDescribesVersion3)
{
    FormAnimator animator;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(*animator.animator, tree);
    const TypeTreeIterator root = tree.Root();
    EXPECT_STREQ("Base", root.Name());
    EXPECT_STREQ("Animator", root.Type());
    EXPECT_EQ(3, root.GetNode().m_Version);
    EXPECT_EQ("m_GameObject m_Enabled m_Avatar m_Controller m_CullingMode m_UpdateMode m_ApplyRootMotion m_LinearVelocityBlending "
              "m_HasTransformHierarchy m_AllowConstantClipSamplingOptimization m_KeepAnimatorControllerStateOnDisable",
        ChildNames(root));
    EXPECT_STREQ("PPtr<Avatar>", FindChild(root, "m_Avatar").Type());
    EXPECT_STREQ("PPtr<RuntimeAnimatorController>", FindChild(root, "m_Controller").Type());
    for (const char* name : {"m_CullingMode", "m_UpdateMode"})
    {
        EXPECT_STREQ("int", FindChild(root, name).Type());
        EXPECT_EQ(4, FindChild(root, name).GetNode().m_ByteSize);
    }
    struct Flag
    {
        const char* name;
        bool aligned;
    };
    const Flag flags[] = {{"m_ApplyRootMotion", false}, {"m_LinearVelocityBlending", true}, {"m_HasTransformHierarchy", false},
        {"m_AllowConstantClipSamplingOptimization", false}, {"m_KeepAnimatorControllerStateOnDisable", true}};
    for (const Flag& flag : flags)
    {
        const TypeTreeNode& node = FindChild(root, flag.name).GetNode();
        EXPECT_STREQ("bool", FindChild(root, flag.name).Type()) << flag.name;
        EXPECT_EQ(1, node.m_ByteSize) << flag.name;
        EXPECT_EQ(0x800000u | (flag.aligned ? 0x4000u : 0u), uint32_t(node.m_MetaFlag)) << flag.name;
    }
}

TEST(AnimatorForm, Version2PhysicsFlagBecomesUpdateMode)
{
    {
        StoredAnimator<2, true> stored;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(stored, tree);
        FormAnimator animator;
        ReadTolerant(tree, bytes, *animator.animator);
        EXPECT_EQ(::Animator::kUpdateAnimatePhysics, animator->GetUpdateMode()) << "the stored mode 2 is replaced";
        EXPECT_EQ(1, animator->GetCullingMode());
        EXPECT_TRUE(animator->GetApplyRootMotion());
        EXPECT_TRUE(animator->GetHasTransformHierarchy()) << "missing fields keep their defaults";
    }
    {
        StoredAnimator<2, false> stored;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(stored, tree);
        FormAnimator animator;
        ReadTolerant(tree, bytes, *animator.animator);
        EXPECT_EQ(::Animator::kUpdateNormal, animator->GetUpdateMode());
    }
    {
        StoredAnimator<3, true> stored;
        TypeTree tree(MemLabelIdentifier::TypeTree);
        const Bytes bytes = WriteWithTree(stored, tree);
        FormAnimator animator;
        ReadTolerant(tree, bytes, *animator.animator);
        EXPECT_EQ(::Animator::kUpdateUnscaledTime, animator->GetUpdateMode()) << "version 3 ignores m_AnimatePhysics";
    }
}
