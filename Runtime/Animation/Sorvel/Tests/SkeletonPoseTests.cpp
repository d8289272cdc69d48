// Skeleton pose operations: blob sizes, mapped copies, matrices, local to global, global
// rotations under negative scales, and mask copies.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Animation/Sorvel/Skeleton.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"

using namespace sorvel;

namespace
{
struct SkeletonScope
{
    SkeletonScope(std::vector<int32_t> parents, recordtest::CheckedAllocator& a) : allocator(a)
    {
        std::vector<uint32_t> ids(parents.size());
        for (size_t i = 0; i < ids.size(); ++i)
            ids[i] = uint32_t(100 + i);
        skeleton = CreateSkeleton(uint32_t(parents.size()), parents.data(), ids.data(), allocator);
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
    }
    ~SkeletonScope()
    {
        DestroySkeletonPose(global, allocator);
        DestroySkeletonPose(local, allocator);
        DestroySkeleton(skeleton, allocator);
    }
    recordtest::CheckedAllocator& allocator;
    Skeleton* skeleton;
    SkeletonPose* local;
    SkeletonPose* global;
};

using recordtest::AxisAngle;
using recordtest::QuatProduct;

void ExpectNear(const float4& expected, const float4& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
    EXPECT_NEAR(expected.w, actual.w, 1e-5f) << what;
}
} // namespace

TEST(SkeletonPose, BlobSizeRoundsTheHeaderAndTheElements)
{
    recordtest::CheckedAllocator allocator;
    SkeletonScope two({-1, 0}, allocator);
    struct Case
    {
        const Skeleton* skeleton;
        size_t offset;
        size_t size;
    };
    const Case cases[] = {
        {nullptr, 4, 20},        // 4 up to 8, plus the header
        {nullptr, 0, 16},
        {two.skeleton, 0, 112},  // header, then 2 x 48 at 16
        {two.skeleton, 8, 120},  // 8 + 16 = 24, up to 32, + 96 = 128, from 8
        {two.skeleton, 1, 127},  // 1 up to 8, + 16 = 24, up to 32, + 96 = 128, from 1
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.size, GetSkeletonPoseBlobSize(c.skeleton, c.offset)) << c.offset;
}

TEST(SkeletonPose, LocalToGlobalComposesParentsFirstAndCopiesALoneRoot)
{
    recordtest::CheckedAllocator allocator;
    SkeletonScope one({-1}, allocator);
    one.local->m_X[0].t = MakeFloat3(1, 2, 3);
    one.local->m_X[0].s = MakeFloat3(2, 2, 2);
    SkeletonPoseLocalToGlobal(*one.skeleton, *one.local, *one.global);
    EXPECT_EQ(1.0f, one.global->m_X[0].t.x);
    EXPECT_EQ(2.0f, one.global->m_X[0].s.y);

    // Root moved and scaled, child turned a quarter about z and offset along x.
    SkeletonScope chain({-1, 0, 1}, allocator);
    chain.local->m_X[0].t = MakeFloat3(10, 0, 0);
    chain.local->m_X[0].s = MakeFloat3(2, 2, 2);
    chain.local->m_X[1].q = AxisAngle(0, 0, 1, float(M_PI / 2));
    chain.local->m_X[1].t = MakeFloat3(1, 0, 0);
    chain.local->m_X[2].t = MakeFloat3(1, 0, 0);
    SkeletonPoseLocalToGlobal(*chain.skeleton, *chain.local, *chain.global);
    EXPECT_NEAR(12.0f, chain.global->m_X[1].t.x, 1e-5f);
    // The grandchild's offset is turned to +y and scaled by the root's 2.
    EXPECT_NEAR(12.0f, chain.global->m_X[2].t.x, 1e-5f);
    EXPECT_NEAR(2.0f, chain.global->m_X[2].t.y, 1e-5f);
    EXPECT_EQ(2.0f, chain.global->m_X[2].s.z);
}

TEST(SkeletonPose, GlobalRotationMirrorsUnderNegativeParentScale)
{
    recordtest::CheckedAllocator allocator;
    SkeletonScope chain({-1, 0, 1}, allocator);
    const float4 rootQ = AxisAngle(0, 1, 0, 0.3f);
    const float4 middleQ = AxisAngle(1, 0, 0, 0.7f);
    const float4 leafQ = MakeFloat4(0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f));
    chain.local->m_X[0].q = rootQ;
    chain.local->m_X[1].q = middleQ;
    chain.local->m_X[2].q = leafQ;

    // Positive scales: the plain product along the chain.
    ExpectNear(QuatProduct(rootQ, QuatProduct(middleQ, leafQ)), SkeletonPoseGlobalRotation(*chain.skeleton, *chain.local, 2), "positive");

    // The middle node scaled by (-1, 1, 1): the leaf's y and z flip before composing.
    chain.local->m_X[1].s = MakeFloat3(-1, 1, 1);
    const float4 mirrored = MakeFloat4(leafQ.x, -leafQ.y, -leafQ.z, leafQ.w);
    ExpectNear(QuatProduct(rootQ, QuatProduct(middleQ, mirrored)), SkeletonPoseGlobalRotation(*chain.skeleton, *chain.local, 2), "mirrored");
    // A negative zero counts as negative.
    chain.local->m_X[1].s = MakeFloat3(1, -0.0f, 1);
    const float4 byY = MakeFloat4(-leafQ.x, leafQ.y, -leafQ.z, leafQ.w);
    ExpectNear(QuatProduct(rootQ, QuatProduct(middleQ, byY)), SkeletonPoseGlobalRotation(*chain.skeleton, *chain.local, 2), "negative zero");
}

TEST(SkeletonPose, MatricesAreRotationTimesScaleWithTranslation)
{
    recordtest::CheckedAllocator allocator;
    SkeletonScope chain({-1, 0}, allocator);
    SkeletonMatrixPose* local = CreateSkeletonMatrixPose(chain.skeleton, allocator);
    SkeletonMatrixPose* global = CreateSkeletonMatrixPose(chain.skeleton, allocator);
    ASSERT_EQ(0.0f, local->m_X[1].c3.w);
    EXPECT_EQ(1.0f, local->m_X[1].c1.y);

    chain.local->m_X[0].q = AxisAngle(0, 0, 1, float(M_PI / 2));
    chain.local->m_X[0].s = MakeFloat3(2, 3, 4);
    chain.local->m_X[0].t = MakeFloat3(5, 6, 7, 9);
    chain.local->m_X[1].t = MakeFloat3(1, 0, 0);
    SkeletonPoseToMatrices(*chain.local, *local);
    const AffineX& m = local->m_X[0];
    // R(z, 90) takes x to y and y to -x; each column carries its axis' scale.
    EXPECT_NEAR(0.0f, m.c0.x, 1e-6f);
    EXPECT_NEAR(2.0f, m.c0.y, 1e-6f);
    EXPECT_NEAR(-3.0f, m.c1.x, 1e-6f);
    EXPECT_NEAR(4.0f, m.c2.z, 1e-6f);
    EXPECT_EQ(0.0f, m.c0.w);
    EXPECT_EQ(5.0f, m.c3.x);
    EXPECT_EQ(9.0f, m.c3.w);

    // The matrix chain agrees with the transform chain.
    SkeletonMatrixPoseLocalToGlobal(*chain.skeleton, *local, *global);
    SkeletonPoseLocalToGlobal(*chain.skeleton, *chain.local, *chain.global);
    EXPECT_NEAR(chain.global->m_X[1].t.x, global->m_X[1].c3.x, 1e-5f);
    EXPECT_NEAR(chain.global->m_X[1].t.y, global->m_X[1].c3.y, 1e-5f);
    EXPECT_NEAR(-3.0f, global->m_X[1].c1.x, 1e-5f);
    DestroySkeletonMatrixPose(global, allocator);
    DestroySkeletonMatrixPose(local, allocator);
}

TEST(SkeletonPose, MappedCopySkipsUnmappedNodes)
{
    recordtest::CheckedAllocator allocator;
    SkeletonScope three({-1, 0, 1}, allocator);
    for (uint32_t i = 0; i < 3; ++i)
        three.local->m_X[i].t = MakeFloat3(float(i + 1), 0, 0);
    const int32_t map[3] = {2, -1, 0};
    SkeletonPoseCopyMapped(*three.local, *three.global, 3, map);
    EXPECT_EQ(3.0f, three.global->m_X[0].t.x);
    EXPECT_EQ(0.0f, three.global->m_X[1].t.x);
    EXPECT_EQ(1.0f, three.global->m_X[2].t.x);
}

TEST(SkeletonPose, AnEmptyMaskHasOnlyItsHeader)
{
    recordtest::CheckedAllocator allocator;
    SkeletonMask* empty = CreateSkeletonMask(0, nullptr, allocator);
    ASSERT_NE(nullptr, empty);
    EXPECT_TRUE(empty->m_Data.IsNull());
    EXPECT_EQ(1u, allocator.Allocations());
    DestroySkeletonMask(empty, allocator);

    const SkeletonMaskElement elements[2] = {{7, 0.5f}, {9, 1.0f}};
    SkeletonMask* copy = CreateSkeletonMask(2, elements, allocator);
    EXPECT_EQ(9u, copy->m_Data[1].m_PathHash);
    EXPECT_EQ(0.5f, copy->m_Data[0].m_Weight);
    DestroySkeletonMask(copy, allocator);
}
