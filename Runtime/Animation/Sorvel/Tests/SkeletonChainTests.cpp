// Chain updates between a local and a global skeleton pose: one node, roots, small and doubled
// parent scales, round trips over a chain, and the normalisation of the rotation forms.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Sorvel/SkeletonChain.h"
#include "Runtime/Animation/Sorvel/Tests/QuaternionTestSupport.h"
#include "Runtime/Animation/Sorvel/Tests/RecordTestSupport.h"

using namespace sorvel;

namespace
{
// root(0) -> 1 -> 2 -> 3, and 4 under the root.
struct ChainScope
{
    explicit ChainScope(recordtest::CheckedAllocator& a) : allocator(a)
    {
        const int32_t parents[] = {-1, 0, 1, 2, 0};
        const uint32_t ids[] = {10, 11, 12, 13, 14};
        skeleton = CreateSkeleton(5, parents, ids, allocator);
        local = CreateSkeletonPose(skeleton, allocator);
        global = CreateSkeletonPose(skeleton, allocator);
        for (uint32_t i = 0; i < 5; ++i)
        {
            const float f = float(i + 1);
            local->m_X[i] = xform{MakeFloat3(f, 0.5f * f, -f), recordtest::AxisAngle(0.0f, 0.6f, 0.8f, 0.3f * f), MakeFloat3(1.0f + 0.1f * f, 1, 2, 0)};
            global->m_X[i] = xform{MakeFloat3(100, 100, 100), MakeFloat4(0.5f, 0.5f, 0.5f, 0.5f), MakeFloat3(3, 3, 3, 3)};
        }
    }
    ~ChainScope()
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

bool Same(const xform& a, const xform& b)
{
    return std::memcmp(&a, &b, sizeof(xform)) == 0;
}

// Within tolerance relative to the value (absolute below 1).
void ExpectNearXform(const xform& expected, const xform& actual, float tolerance, int node)
{
    const float* e = &expected.t.x;
    const float* a = &actual.t.x;
    for (int i = 0; i < 12; ++i)
    {
        if (i == 3 || i == 11)
            continue; // the t and s w lanes carry no meaning
        EXPECT_NEAR(e[i], a[i], tolerance * std::max(1.0f, std::fabs(e[i]))) << "node " << node << " float " << i;
    }
}

float Length(const float4& q)
{
    return std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
}
} // namespace

TEST(SkeletonChain, OneNodeFromItsParentsStoredTransform)
{
    recordtest::CheckedAllocator allocator;
    ChainScope scope(allocator);
    const std::vector<xform> before(scope.global->m_X.Get(), scope.global->m_X.Get() + 5);
    SkeletonChainLocalToGlobal(*scope.skeleton, *scope.local, *scope.global, 2, 2);
    EXPECT_TRUE(Same(XformMul(before[1], scope.local->m_X[2]), scope.global->m_X[2]));
    for (int i : {0, 1, 3, 4})
        EXPECT_TRUE(Same(before[i], scope.global->m_X[i])) << i;

    // The rotation form writes node 3's rotation only.
    SkeletonChainLocalToGlobalRotation(*scope.skeleton, *scope.local, *scope.global, 3, 3);
    EXPECT_NE(before[3].q.x, scope.global->m_X[3].q.x);
    EXPECT_EQ(before[3].t.x, scope.global->m_X[3].t.x);
    EXPECT_EQ(before[3].s.y, scope.global->m_X[3].s.y);
    EXPECT_TRUE(Same(before[1], scope.global->m_X[1]));
}

TEST(SkeletonChain, RootsCopyInBothDirections)
{
    recordtest::CheckedAllocator allocator;
    ChainScope scope(allocator);
    SkeletonChainLocalToGlobal(*scope.skeleton, *scope.local, *scope.global, 0, 0);
    EXPECT_TRUE(Same(scope.local->m_X[0], scope.global->m_X[0]));

    scope.global->m_X[0] = xform{MakeFloat3(9, 8, 7), MakeFloat4(0.1f, 0.2f, 0.3f, 0.4f), MakeFloat3(2, 2, 2, 2)};
    SkeletonChainGlobalToLocal(*scope.skeleton, *scope.global, *scope.local, 0, 0);
    EXPECT_TRUE(Same(scope.global->m_X[0], scope.local->m_X[0]));

    // The rotation forms copy an unnormalised root rotation unchanged.
    scope.local->m_X[0].q = MakeFloat4(0.0f, 0.0f, 0.0f, 2.0f);
    SkeletonChainLocalToGlobalRotation(*scope.skeleton, *scope.local, *scope.global, 0, 0);
    EXPECT_EQ(2.0f, scope.global->m_X[0].q.w);
    scope.global->m_X[0].q = MakeFloat4(0.0f, 3.0f, 0.0f, 0.0f);
    SkeletonChainGlobalToLocalRotation(*scope.skeleton, *scope.global, *scope.local, 0, 0);
    EXPECT_EQ(3.0f, scope.local->m_X[0].q.y);
}

TEST(SkeletonChain, ParentScalesDivideOrVanish)
{
    recordtest::CheckedAllocator allocator;
    ChainScope scope(allocator);
    scope.global->m_X[1] = xform{MakeFloat3(1, 1, 1), IdentityQuaternion(), MakeFloat3(5e-10f, 2.0f, -1e-9f, 1.0f)};
    scope.global->m_X[2] = xform{MakeFloat3(4, 5, 3), IdentityQuaternion(), MakeFloat3(3.0f, 3.0f, 3.0f, 3.0f)};
    SkeletonChainGlobalToLocal(*scope.skeleton, *scope.global, *scope.local, 2, 2);
    const xform& child = scope.local->m_X[2];
    EXPECT_EQ(0.0f, child.t.x);
    EXPECT_EQ(0.0f, child.s.x);
    EXPECT_EQ(2.0f, child.t.y);  // (5 - 1) / 2
    EXPECT_EQ(1.5f, child.s.y);
    EXPECT_FLOAT_EQ(-2e9f, child.t.z); // exactly 1e-9 in magnitude still divides
}

TEST(SkeletonChain, LocalToGlobalToLocalReproducesTheChain)
{
    recordtest::CheckedAllocator allocator;
    ChainScope scope(allocator);
    const std::vector<xform> original(scope.local->m_X.Get(), scope.local->m_X.Get() + 5);
    // Node 0's global is stored, not recomputed: the chain stops at 1.
    scope.global->m_X[0] = original[0];
    SkeletonChainLocalToGlobal(*scope.skeleton, *scope.local, *scope.global, 3, 1);
    for (int i = 1; i <= 3; ++i)
        scope.local->m_X[i] = xform{};
    SkeletonChainGlobalToLocal(*scope.skeleton, *scope.global, *scope.local, 3, 1);
    for (int i = 1; i <= 3; ++i)
        ExpectNearXform(original[i], scope.local->m_X[i], 1e-6f, i);

    // With b off a's path the chain runs to the root, which is copied.
    SkeletonChainLocalToGlobal(*scope.skeleton, *scope.local, *scope.global, 3, 4);
    EXPECT_TRUE(Same(scope.local->m_X[0], scope.global->m_X[0]));
    EXPECT_EQ(100.0f, scope.global->m_X[4].t.x);
}

TEST(SkeletonChain, RotationFormsNormaliseWhileTheFullFormKeepsTheProduct)
{
    recordtest::CheckedAllocator allocator;
    ChainScope scope(allocator);
    for (int i = 0; i < 4; ++i)
    {
        float4& q = scope.local->m_X[i].q;
        q = MakeFloat4(q.x * 1.01f, q.y * 1.01f, q.z * 1.01f, q.w * 1.01f);
    }
    SkeletonChainLocalToGlobal(*scope.skeleton, *scope.local, *scope.global, 3, 0);
    EXPECT_NEAR(1.01f * 1.01f * 1.01f * 1.01f, Length(scope.global->m_X[3].q), 1e-5f);

    const xform fullGlobal2 = scope.global->m_X[2];
    SkeletonChainLocalToGlobalRotation(*scope.skeleton, *scope.local, *scope.global, 3, 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(1.0f, Length(scope.global->m_X[i].q), 1e-6f) << i;
    EXPECT_EQ(fullGlobal2.t.y, scope.global->m_X[2].t.y);
    EXPECT_EQ(fullGlobal2.s.x, scope.global->m_X[2].s.x);

    SkeletonChainGlobalToLocalRotation(*scope.skeleton, *scope.global, *scope.local, 3, 1);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(1.0f, Length(scope.local->m_X[i].q), 1e-6f) << i;
}
