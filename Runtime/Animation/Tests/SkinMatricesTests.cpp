// Bone matrices for skinned meshes from an animator's skeleton pose: the request's ownership, the
// inverse root and the bind poses, the pose-space form, a misaligned output, a missing pose, and
// the bone lookup of the animation module's interface.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/Animator/Animator.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Animation/Sorvel/Avatar.h"
#include "Runtime/Animation/Tests/AnimationTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/Tests/Scripting/ScriptComponentTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace sorvel;

namespace
{
// Bind poses with a release count instead of a free.
class CountedMeshData : public ISkinnedMeshData
{
public:
    const Matrix4x4f* GetBindPoses() const override { return bindPoses.data(); }
    uint32_t GetBindPoseCount() const override { return uint32_t(bindPoses.size()); }
    void ReleaseReference() const override { ++releases; }

    std::vector<Matrix4x4f> bindPoses;
    mutable int releases = 0;
};

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 3) = x;
    m.Get(1, 3) = y;
    m.Get(2, 3) = z;
    return m;
}

void ExpectMatrix(const std::vector<float>& expected, const float* actual, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << what << " element " << i;
}

const std::vector<float> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Three nodes in a chain: the root at (1, 2, 3) turned a quarter about y, a child one up, and a
// grandchild two forward at scale 2; globally at (1, 3, 3) and (3, 3, 3).
// With an animator on a game object for the module's hook and interface.
class SkinMatrices : public ::testing::Test
{
protected:
    SkinMatrices() : heap(MemLabelIdentifier::Animation)
    {
        const int32_t parents[] = {-1, 0, 1};
        const uint32_t ids[] = {10, 20, 30};
        skeleton = CreateSkeleton(3, parents, ids, heap);
        constant = CreateAvatarConstant(skeleton, nullptr, nullptr, nullptr, nullptr, -1, IdentityXform(), heap);
        output = CreateAvatarOutput(*constant, false, heap);
        SkeletonPose& local = *output->m_SkeletonPose;
        const float h = std::sqrt(0.5f);
        local.m_X[0] = xform{MakeFloat3(1, 2, 3), MakeFloat4(0, h, 0, h), MakeFloat3(1, 1, 1, 1)};
        local.m_X[1] = xform{MakeFloat3(0, 1, 0), IdentityQuaternion(), MakeFloat3(1, 1, 1, 1)};
        local.m_X[2] = xform{MakeFloat3(0, 0, 2), IdentityQuaternion(), MakeFloat3(2, 2, 2, 1)};
        EXPECT_TRUE(ComputeAvatarSkinningPose(constant, output, 0, heap, pose, matrices));
        request = SkinMatrixRequest{};
        request.boneIndices = bones;
        request.rootBone = 0;
        request.count = 3;
        request.output = out;
    }
    void SetUp() override
    {
        startuptest::PrepareScriptComponentWorld();
        static const char* const kComponents[] = {"Transform", "Animator", nullptr};
        go = CreateGameObjectWithComponents("Skinned", kComponents);
        animator = go->QueryComponent<::Animator>();
        ASSERT_NE(nullptr, animator);
    }
    void TearDown() override { DestroyObjectHighLevel(go); }
    ~SkinMatrices() override
    {
        heap.Deallocate(matrices);
        DestroyAvatarOutput(output, heap);
        DestroyAvatarConstant(constant, heap);
        DestroySkeleton(skeleton, heap);
    }

    memory::HeapAllocator heap;
    Skeleton* skeleton = nullptr;
    AvatarConstant* constant = nullptr;
    AvatarOutput* output = nullptr;
    AnimatorSkinningPose pose{};
    AffineX* matrices = nullptr;
    uint16_t bones[3] = {2, 0, 1};
    alignas(16) float out[16 * 3 + 4] = {};
    SkinMatrixRequest request;
    LoadedAnimationModule module;
    GameObject* go = nullptr;
    ::Animator* animator = nullptr;
};
} // namespace

TEST_F(SkinMatrices, BonesAreRelativeToTheRootBone)
{
    WriteSkinMatrices(request, &pose);
    ExpectMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 1, 2, 1}, out, "grandchild");
    ExpectMatrix(kIdentity, out + 16, "root");
    ExpectMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1}, out + 32, "child");
}

TEST_F(SkinMatrices, BindPosesFollowTheBone)
{
    CountedMeshData mesh;
    mesh.bindPoses = {Translation(0, 0, -5), Translation(1, 0, 0), Translation(0, -1, 0)};
    request.meshData = &mesh;
    WriteSkinMatrices(request, &pose);
    ExpectMatrix({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 1, -8, 1}, out, "grandchild");
    ExpectMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}, out + 16, "root");
    ExpectMatrix(kIdentity, out + 32, "child");
    EXPECT_EQ(0, mesh.releases) << "the request does not own itself";
}

TEST_F(SkinMatrices, PoseSpaceIgnoresRootAndBindPoses)
{
    CountedMeshData mesh;
    mesh.bindPoses = {Translation(0, 0, -5), Translation(1, 0, 0), Translation(0, -1, 0)};
    request.meshData = &mesh;
    request.poseSpace = 1;
    WriteSkinMatrices(request, &pose);
    // A quarter turn about y: x goes to -z, z to x.
    ExpectMatrix({0, 0, -2, 0, 0, 2, 0, 0, 2, 0, 0, 0, 3, 3, 3, 1}, out, "grandchild");
    ExpectMatrix({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 2, 3, 1}, out + 16, "root");
    ExpectMatrix({0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 3, 3, 1}, out + 32, "child");
}

TEST_F(SkinMatrices, MisalignedOutputIsReportedAndStillWritten)
{
    WriteSkinMatrices(request, &pose);
    std::vector<float> aligned(out, out + 48);
    request.output = out + 2; // 8 bytes past the boundary
    LogCollector log(LogCollector::kQuietConsole);
    WriteSkinMatrices(request, &pose);
    EXPECT_EQ(std::vector<std::string>{"Skin matrices must be 16-byte aligned"}, log.Messages());
    ASSERT_EQ(1u, log.Modes().size());
    EXPECT_NE(0, log.Modes()[0] & kLogModeDebuggerBreak);
    EXPECT_EQ(0, std::memcmp(aligned.data(), out + 2, sizeof(float) * 48));
}

TEST_F(SkinMatrices, BonesOutsideTheSkeletonGetTheIdentity)
{
    bones[1] = 3;
    request.poseSpace = 1;
    WriteSkinMatrices(request, &pose);
    ExpectMatrix(kIdentity, out + 16, "unknown node");
}

// With the root at the origin and unturned, each output is the node's matrix with its fourth row
// forced to (0, 0, 0, 1).
TEST_F(SkinMatrices, UnturnedRootAtTheOriginGivesTheNodeMatrices)
{
    alignas(16) AffineX nodes[2] = {
        {MakeFloat4(1, 0, 0, 7), MakeFloat4(0, 1, 0, 7), MakeFloat4(0, 0, 1, 7), MakeFloat4(0, 0, 0, 7)},
        {MakeFloat4(0, 1, 0, 3), MakeFloat4(-1, 0, 0, 3), MakeFloat4(0, 0, 3, 3), MakeFloat4(4, 5, 6, 3)}};
    const AnimatorSkinningPose unturned{nodes, 2, IdentityQuaternion()};
    bones[0] = 1;
    bones[1] = 0;
    request.count = 2;
    WriteSkinMatrices(request, &unturned);
    ExpectMatrix({0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 3, 0, 4, 5, 6, 1}, out, "node 1");
    ExpectMatrix(kIdentity, out + 16, "node 0");
}

TEST_F(SkinMatrices, CountZeroWritesNothingAndTheOwnedRequestGoes)
{
    CountedMeshData mesh;
    std::fill_n(out, 16, 9.0f);
    SkinMatrixRequest* owned = KESTU_NEW(SkinMatrixRequest, MemLabelIdentifier::TempJobAlloc);
    *owned = SkinMatrixRequest{animator, bones, 0, 0, &mesh, 0, nullptr, 0, 1, out};
    LogCollector log(LogCollector::kQuietConsole);
    AnimatorSkinMatrixJob(owned);
    EXPECT_EQ(1, mesh.releases);
    EXPECT_TRUE(log.Messages().empty());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(9.0f, out[i]);
}


// The module's hook on an animator without an evaluated skeleton: identities, and the mesh data
// and the request released.
TEST_F(SkinMatrices, MissingPoseGivesIdentities)
{
    ASSERT_EQ(&AnimatorSkinMatrixJob, GetSkinMatrixHook()) << "installed by the module's load";
    CountedMeshData mesh;
    std::fill_n(out, 32, 9.0f);
    SkinMatrixRequest* owned = KESTU_NEW(SkinMatrixRequest, MemLabelIdentifier::TempJobAlloc);
    *owned = SkinMatrixRequest{animator, bones, 0, 2, &mesh, 0, nullptr, 0, 1, out};
    LogCollector log(LogCollector::kQuietConsole);
    GetSkinMatrixHook()(owned);
    EXPECT_EQ(std::vector<std::string>{"no animated pose. thread failure."}, log.Messages());
    ExpectMatrix(kIdentity, out, "bone 0");
    ExpectMatrix(kIdentity, out + 16, "bone 1");
    EXPECT_EQ(1, mesh.releases);
}

TEST_F(SkinMatrices, AnimatorWithItsHierarchyResolvesNoBones)
{
    ASSERT_TRUE(animator->GetHasTransformHierarchy());
    const uint32_t hashes[] = {10};
    uint16_t indices[1] = {7};
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(GetIAnimation()->ResolveAvatarBoneIndices(animator, hashes, 1, indices));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(7, indices[0]);
}

TEST_F(SkinMatrices, UnknownBoneStopsTheLookupWithOneError)
{
    // The fixture's chain: node 2 has id 30, node 1 id 20.
    const uint32_t hashes[] = {30, 99, 20};
    uint16_t indices[3] = {5, 5, 5};
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(ResolveAvatarBoneIndices(constant, "Hero", 1234, hashes, 3, indices));
    EXPECT_EQ(2, indices[0]);
    EXPECT_EQ(0xFFFF, indices[1]) << "-1";
    EXPECT_EQ(5, indices[2]) << "the lookup stops";
    EXPECT_EQ(std::vector<std::string>{"The input bones do not match the skeleton of the Avatar(Hero).\nPlease check if the Avatar is generated in "
                                       "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer."},
        log.Messages());
    EXPECT_EQ(std::vector<int32_t>{1234}, log.InstanceIDs());

    EXPECT_TRUE(ResolveAvatarBoneIndices(constant, "Hero", 1234, hashes, 0, indices)) << "no bones";
    const uint32_t known[] = {20, 10};
    EXPECT_TRUE(ResolveAvatarBoneIndices(constant, nullptr, 0, known, 2, indices));
    EXPECT_EQ(1, indices[0]);
    EXPECT_EQ(0, indices[1]);
    EXPECT_FALSE(ResolveAvatarBoneIndices(nullptr, nullptr, 0, known, 2, indices)) << "no avatar constant";
    EXPECT_EQ(1u, log.Messages().size());
}
