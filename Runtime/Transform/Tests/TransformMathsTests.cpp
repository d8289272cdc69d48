#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMaths.h"

using namespace mathtest;

namespace
{
struct Node
{
    int parent;
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

struct HierarchyDeleter
{
    void operator()(TransformHierarchy* h) const { DestroyTransformHierarchy(h); }
};
using HierarchyPtr = std::unique_ptr<TransformHierarchy, HierarchyDeleter>;

// Nodes in depth-first pre-order (every parent before its children, subtrees contiguous).
HierarchyPtr Build(const std::vector<Node>& nodes)
{
    const uint32_t n = static_cast<uint32_t>(nodes.size());
    HierarchyPtr h(CreateTransformHierarchy(n, MemLabelIdentifier::Transform));
    for (uint32_t i = 0; i < n; ++i)
    {
        const Node& node = nodes[i];
        h->localTRS[i].t = math::Set(node.t.x, node.t.y, node.t.z, 0.0f);
        h->localTRS[i].q = math::Set(node.q.x, node.q.y, node.q.z, node.q.w);
        h->localTRS[i].s = math::Set(node.s.x, node.s.y, node.s.z, 0.0f);
        h->parentIndices[i] = node.parent;
        h->deepChildCounts[i] = 1;
    }
    for (uint32_t i = n; i-- > 1;)
        h->deepChildCounts[nodes[i].parent] += h->deepChildCounts[i];
    return h;
}

struct Vec3d
{
    double x, y, z;
};

// Forward composition in double: a point of the local space of `index` (where its children
// live) mapped to world space through index, its parent, ..., the root.
Vec3d LocalToWorld(const std::vector<Node>& nodes, int index, Vec3d p)
{
    for (int i = index; i >= 0; i = nodes[i].parent)
    {
        const Node& n = nodes[i];
        const Mat3d r = QuaternionMatrix(n.q);
        const double sx = p.x * n.s.x, sy = p.y * n.s.y, sz = p.z * n.s.z;
        p = Vec3d{ r.m[0][0] * sx + r.m[0][1] * sy + r.m[0][2] * sz + n.t.x,
                   r.m[1][0] * sx + r.m[1][1] * sy + r.m[1][2] * sz + n.t.y,
                   r.m[2][0] * sx + r.m[2][1] * sy + r.m[2][2] * sz + n.t.z };
    }
    return p;
}

// World rotation as the product of the rotations from the root down (no mirroring scales).
Quaternionf WorldRotation(const std::vector<Node>& nodes, int index)
{
    Quaternionf q(0, 0, 0, 1);
    for (int i = index; i >= 0; i = nodes[i].parent)
        q = nodes[i].q * q;
    return q;
}

float Lane(const math::float4& v, int i)
{
    float f[4];
    math::Store(f, v);
    return f[i];
}

Vector3f Xyz(const math::float4& v) { return Vector3f(Lane(v, 0), Lane(v, 1), Lane(v, 2)); }
Quaternionf AsQuaternion(const math::float4& v) { return Quaternionf(Lane(v, 0), Lane(v, 1), Lane(v, 2), Lane(v, 3)); }

math::float3x3 Diagonal(float x, float y, float z)
{
    return math::float3x3{ math::Set(x, 0, 0, 0), math::Set(0, y, 0, 0), math::Set(0, 0, z, 0) };
}

// A world rotation-and-scale matrix: the unit rotation's matrix times the scale.
math::float3x3 RotatedScale(const Quaternionf& rotation, const math::float3x3& scale)
{
    const float length = Magnitude(rotation);
    if (length == 0.0f)
        return scale;
    const Quaternionf unit = Normalize(rotation);
    return math::Mul(math::QuatToMatrix(math::Set(unit.x, unit.y, unit.z, unit.w)), scale);
}

const Quaternionf kIdentity(0, 0, 0, 1);

// A random tree of depth <= maxDepth, generated in depth-first pre-order.
std::vector<Node> RandomTree(std::mt19937& rng, int maxDepth, bool positiveScales, bool uniformScales)
{
    std::uniform_real_distribution<float> position(-10.0f, 10.0f), magnitude(0.5f, 2.0f);
    std::uniform_int_distribution<int> children(0, 3), coin(0, 1);
    std::vector<Node> nodes;
    std::function<void(int, int)> add = [&](int parent, int depth) {
        Node n;
        n.parent = parent;
        n.t = Vector3f(position(rng), position(rng), position(rng));
        n.q = RandomRotation(rng);
        for (int k = 0; k < 3; ++k)
        {
            n.s[k] = uniformScales && k > 0 ? n.s[0] : magnitude(rng);
            if (!positiveScales && coin(rng))
                n.s[k] = -n.s[k];
        }
        nodes.push_back(n);
        const int self = static_cast<int>(nodes.size()) - 1;
        if (depth + 1 < maxDepth)
        {
            const int count = children(rng);
            for (int c = 0; c < count; ++c)
                add(self, depth + 1);
        }
    };
    add(-1, 0);
    return nodes;
}
} // namespace

TEST(TransformHierarchy, CreatesChainedIdentitySlots)
{
    HierarchyPtr h(CreateTransformHierarchy(5, MemLabelIdentifier::Transform));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->capacity, 5u);
    EXPECT_EQ(h->memLabel, MemLabelIdentifier::Transform);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h->localTRS) % 16, 0u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ(h->nextIndices[i], i < 4 ? i + 1 : -1);
        EXPECT_EQ(h->parentIndices[i], -1);
        EXPECT_EQ(AsQuaternion(h->localTRS[i].q), kIdentity);
        EXPECT_EQ(Xyz(h->localTRS[i].s), Vector3f(1, 1, 1));
        EXPECT_EQ(h->systemChanged[i], 0u);
        EXPECT_EQ(h->transformType[i], 0u);
    }
}

TEST(TransformHierarchy, UpdateTransformTypeFromLocalScale)
{
    struct Case { const char* name; Vector3f scale; uint32_t expected; };
    const Case cases[] = {
        { "one", Vector3f(1, 1, 1), kNoScaleTransform },
        { "within tolerance of one", Vector3f(1.00005f, 0.99995f, 1), kNoScaleTransform },
        { "uniform 2", Vector3f(2, 2, 2), kUniformScaleTransform },
        { "uniform within tolerance", Vector3f(2, 2.00005f, 2), kUniformScaleTransform },
        { "non-uniform", Vector3f(1, 1, 2), kNonUniformScaleTransform },
        { "one mirrored axis", Vector3f(-1, 1, 1), kNonUniformScaleTransform | kOddNegativeScaleTransform },
        { "negative zero counts as negative", Vector3f(-0.0f, 1, 1), kNonUniformScaleTransform | kOddNegativeScaleTransform },
        { "uniform mirrored", Vector3f(-2, -2, -2), kNonUniformScaleTransform | kOddNegativeScaleTransform },
        { "two mirrored axes", Vector3f(-1, -1, 1), kNonUniformScaleTransform },
    };
    HierarchyPtr h(CreateTransformHierarchy(1, MemLabelIdentifier::Transform));
    for (const Case& c : cases)
    {
        h->localTRS[0].s = math::Set(c.scale.x, c.scale.y, c.scale.z, 0);
        EXPECT_EQ(TransformHierarchy::UpdateTransformType(*h, 0), c.expected) << c.name;
        EXPECT_EQ(h->transformType[0], c.expected) << c.name;
    }
}

TEST(TransformMaths, ZeroScaleComponentGivesZeroNotNaN)
{
    const std::vector<Node> nodes = { { -1, Vector3f(1, 1, 1), kIdentity, Vector3f(2, 0, 1e-10f) } };
    HierarchyPtr h = Build(nodes);
    math::float4 p = math::Set(4, 6, 8, 0);
    WorldToLocalPosition(*h, 0, p);
    EXPECT_FLOAT_EQ(Lane(p, 0), 1.5f);
    EXPECT_EQ(Lane(p, 1), 0.0f);
    EXPECT_EQ(Lane(p, 2), 0.0f);
}

TEST(TransformMaths, MirroringParentMirrorsChildRotation)
{
    // A parent scale with sign product changes flips the rotation components of the other two
    // axes' planes: x when sy sz < 0, y when sx sz < 0, z when sx sy < 0; w never.
    struct Case { const char* name; Vector3f scale; float x, y, z; };
    const Case cases[] = {
        { "mirror x", Vector3f(-1, 1, 1), 1, -1, -1 },
        { "mirror y", Vector3f(2, -1, 1), -1, 1, -1 },
        { "mirror z", Vector3f(1, 3, -1), -1, -1, 1 },
        { "mirror x and y", Vector3f(-1, -2, 1), -1, -1, 1 },
        { "mirror all", Vector3f(-1, -1, -1), 1, 1, 1 },
        { "no mirror", Vector3f(2, 3, 4), 1, 1, 1 },
    };
    std::mt19937 rng(51);
    for (const Case& c : cases)
    {
        for (int i = 0; i < 5; ++i)
        {
            const Quaternionf parentRotation = i == 0 ? kIdentity : RandomRotation(rng);
            const Quaternionf world = i == 0 ? AxisAngleQuaternion(0, 1, 0, kPi / 2) : RandomRotation(rng);
            HierarchyPtr plain = Build({ { -1, Vector3f(1, 2, 3), parentRotation, Vector3f(1, 1, 1) } });
            HierarchyPtr mirrored = Build({ { -1, Vector3f(1, 2, 3), parentRotation, c.scale } });
            Quaternionf a = world, b = world;
            WorldToLocalRotation(*plain, 0, a);
            WorldToLocalRotation(*mirrored, 0, b);
            EXPECT_FLOAT_EQ(b.x, c.x * a.x) << c.name;
            EXPECT_FLOAT_EQ(b.y, c.y * a.y) << c.name;
            EXPECT_FLOAT_EQ(b.z, c.z * a.z) << c.name;
            EXPECT_FLOAT_EQ(b.w, a.w) << c.name;
            if (i == 0)
            {
                EXPECT_LT(QuaternionDistance(a, world), 1e-6);
            }
        }
    }
}

TEST(TransformMaths, RotationAndDirectionUndoTheAncestors)
{
    std::mt19937 rng(52);
    for (int tree = 0; tree < 20; ++tree)
    {
        const std::vector<Node> nodes = RandomTree(rng, 5, true, false);
        HierarchyPtr h = Build(nodes);
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
        {
            const Quaternionf world = RandomRotation(rng);
            const Quaternionf expected = Conjugate(WorldRotation(nodes, i)) * world;
            Quaternionf local = world;
            WorldToLocalRotation(*h, i, local);
            EXPECT_LT(QuaternionDistance(local, expected), 1e-5);

            // Rotations only: the fourth lane passes through.
            const Vector3f direction(0.3f, -1.0f, 2.0f);
            const Vector3f expectedDirection = RotateVectorByQuat(Conjugate(WorldRotation(nodes, i)), direction);
            const math::float4 converted = WorldToLocalDirection(*h, i, math::Set(direction.x, direction.y, direction.z, 7.0f), 0);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(Lane(converted, k), expectedDirection[k], 1e-5f);
            EXPECT_EQ(Lane(converted, 3), 7.0f);
        }
    }
}

TEST(TransformMaths, DirectionMirrorsOnlyThroughNegativeScales)
{
    // Root turned 90 degrees about y: (1, 0, 0) converts to (0, 0, 1) whatever its scale.
    for (const Vector3f& scale : { Vector3f(1, 1, 1), Vector3f(3, -2, 0.5f), Vector3f(-1, -1, -1) })
    {
        HierarchyPtr h = Build({ { -1, Vector3f(5, 5, 5), AxisAngleQuaternion(0, 1, 0, kPi / 2), scale } });
        const math::float4 v = WorldToLocalDirection(*h, 0, math::Set(1, 0, 0, -3), 0);
        EXPECT_NEAR(Lane(v, 0), 0.0f, 1e-6f);
        EXPECT_NEAR(Lane(v, 1), 0.0f, 1e-6f);
        EXPECT_NEAR(Lane(v, 2), 1.0f, 1e-6f);
        EXPECT_EQ(Lane(v, 3), -3.0f);
    }

    // A parent scale of (-1, 1, 1) mirrors the child's directions; the child's own negative
    // scale only with the mirror flag; zero scale leaves the component alone.
    HierarchyPtr h = Build({ { -1, Vector3f(0, 0, 0), kIdentity, Vector3f(-1, 1, 1) },
                             { 0, Vector3f(0, 0, 0), kIdentity, Vector3f(1, -2, 0) } });
    EXPECT_EQ(Xyz(WorldToLocalDirection(*h, 1, math::Set(1, 0, 0, 0), 0)), Vector3f(-1, 0, 0));
    EXPECT_EQ(Xyz(WorldToLocalDirection(*h, 1, math::Set(1, 1, 1, 0), 0)), Vector3f(-1, 1, 1));
    EXPECT_EQ(Xyz(WorldToLocalDirection(*h, 1, math::Set(1, 1, 1, 0), 1)), Vector3f(-1, -1, 1));
}

TEST(TransformMaths, RandomisedHierarchiesRoundTripPositions)
{
    std::mt19937 rng(20240601);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    double worst = 0.0;
    for (int tree = 0; tree < 200; ++tree)
    {
        const std::vector<Node> nodes = RandomTree(rng, 5, tree % 2 == 0, false);
        HierarchyPtr h = Build(nodes);
        for (int i = 0; i < static_cast<int>(nodes.size()); ++i)
        {
            const Vector3f world(coordinate(rng), coordinate(rng), coordinate(rng));
            math::float4 p = math::Set(world.x, world.y, world.z, 0.0f);
            math::float4 p2 = p;
            Quaternionf unused(0, 0, 0, 1);
            WorldToLocalPosition(*h, i, p);
            WorldToLocalPositionAndRotation(*h, i, p2, unused);
            EXPECT_EQ(Xyz(p), Xyz(p2));

            const Vec3d back = LocalToWorld(nodes, i, Vec3d{ Lane(p, 0), Lane(p, 1), Lane(p, 2) });
            const double error = std::sqrt((back.x - world.x) * (back.x - world.x) + (back.y - world.y) * (back.y - world.y) + (back.z - world.z) * (back.z - world.z));
            const double relative = error / std::fmax(1.0, Magnitude(world));
            worst = std::fmax(worst, relative);
        }
    }
    EXPECT_LT(worst, 1e-4);
}

TEST(TransformMaths, SetWorldPoseOnRootStoresGivenValues)
{
    HierarchyPtr h = Build({ { -1, Vector3f(0, 0, 0), kIdentity, Vector3f(1, 1, 1) } });
    const Quaternionf unit = AxisAngleQuaternion(1, 2, 3, 0.8);
    EXPECT_TRUE(RestoreWorldPose(*h, 0, math::Set(1, 2, 3, 9), unit * 3.0f, RotatedScale(unit * 3.0f, Diagonal(2, 3, 4))));
    EXPECT_EQ(Xyz(h->localTRS[0].t), Vector3f(1, 2, 3));
    EXPECT_EQ(Lane(h->localTRS[0].t, 3), 0.0f);
    EXPECT_LT(QuaternionDistance(AsQuaternion(h->localTRS[0].q), unit), 1e-6);
    EXPECT_TRUE(RestoreWorldPose(*h, 0, math::Set(1, 2, 3, 0), unit, RotatedScale(unit, Diagonal(2, 3, 4))));
    const Vector3f s = Xyz(h->localTRS[0].s);
    EXPECT_NEAR(s.x, 2.0f, 1e-5f);
    EXPECT_NEAR(s.y, 3.0f, 1e-5f);
    EXPECT_NEAR(s.z, 4.0f, 1e-5f);
    EXPECT_EQ(h->transformType[0], uint32_t(kNonUniformScaleTransform));

    // A zero rotation is stored as the identity.
    RestoreWorldPose(*h, 0, math::Set(1, 2, 3, 0), Quaternionf(0, 0, 0, 0), RotatedScale(Quaternionf(0, 0, 0, 0), Diagonal(1, 1, 1)));
    EXPECT_EQ(AsQuaternion(h->localTRS[0].q), kIdentity);
}

TEST(TransformMaths, SetWorldPoseReproducesPoseThroughParents)
{
    std::mt19937 rng(53);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f), magnitude(0.5f, 2.0f);
    for (int tree = 0; tree < 40; ++tree)
    {
        std::vector<Node> nodes = RandomTree(rng, 5, true, true);
        HierarchyPtr h = Build(nodes);
        const int k = static_cast<int>(nodes.size()) - 1;
        const Vector3f position(coordinate(rng), coordinate(rng), coordinate(rng));
        const Quaternionf rotation = RandomRotation(rng);
        const Vector3f scale(magnitude(rng), magnitude(rng), magnitude(rng));
        EXPECT_TRUE(RestoreWorldPose(*h, k, math::Set(position.x, position.y, position.z, 0), rotation, RotatedScale(rotation, Diagonal(scale.x, scale.y, scale.z))));

        nodes[k].t = Xyz(h->localTRS[k].t);
        nodes[k].q = AsQuaternion(h->localTRS[k].q);
        nodes[k].s = Xyz(h->localTRS[k].s);
        const Vec3d origin = LocalToWorld(nodes, k, Vec3d{ 0, 0, 0 });
        EXPECT_NEAR(origin.x, position.x, 1e-3);
        EXPECT_NEAR(origin.y, position.y, 1e-3);
        EXPECT_NEAR(origin.z, position.z, 1e-3);
        EXPECT_LT(QuaternionDistance(WorldRotation(nodes, k), rotation), 1e-5);

        // Parents scale uniformly here, so the world axes come out as R(Q) times the scale.
        const Vec3d o = LocalToWorld(nodes, k, Vec3d{ 0, 0, 0 });
        for (int axis = 0; axis < 3; ++axis)
        {
            Vec3d unit{ 0, 0, 0 };
            (&unit.x)[axis] = 1.0;
            const Vec3d tip = LocalToWorld(nodes, k, unit);
            Vector3f expected;
            expected[axis] = scale[axis];
            expected = RotateVectorByQuat(rotation, expected);
            EXPECT_NEAR(tip.x - o.x, expected.x, 1e-4);
            EXPECT_NEAR(tip.y - o.y, expected.y, 1e-4);
            EXPECT_NEAR(tip.z - o.z, expected.z, 1e-4);
        }
    }
}

namespace
{
constexpr uint64_t kLocal = 1u << 0, kTranslation = 1u << 1, kRotation = 1u << 2, kScale = 1u << 3, kOther = 1u << 9;

// Root 0 with child 1 (which has child 2) and child 3: 3 is not below 1.
HierarchyPtr MarkingFixture()
{
    HierarchyPtr h = Build({ { -1, Vector3f(0, 0, 0), kIdentity, Vector3f(1, 1, 1) },
                             { 0, Vector3f(1, 2, 3), kIdentity, Vector3f(1, 1, 1) },
                             { 1, Vector3f(0, 1, 0), kIdentity, Vector3f(1, 1, 1) },
                             { 0, Vector3f(5, 0, 0), kIdentity, Vector3f(1, 1, 1) } });
    h->localChangeSystems = kLocal;
    h->translationSystems = kTranslation;
    h->rotationSystems = kRotation;
    h->scaleSystems = kScale;
    for (int i = 0; i < 4; ++i)
        h->systemInterested[i] = kLocal | kTranslation | kRotation | kScale | kOther;
    return h;
}
} // namespace

TEST(TransformMaths, SetWorldPoseMarksChangeSystems)
{
    struct Case
    {
        const char* name;
        Vector3f position;
        Quaternionf rotation;
        Vector3f scale;
        uint64_t expectedSelf, expectedDescendant;
    };
    // Exactly representable poses, so that only the intended part changes.
    const Quaternionf halfTurn(0, 0, 1, 0);
    const Case cases[] = {
        { "rotation only", Vector3f(1, 2, 3), halfTurn, Vector3f(1, 1, 1), kRotation | kLocal, kTranslation | kRotation },
        { "position only", Vector3f(4, 2, 3), kIdentity, Vector3f(1, 1, 1), kTranslation | kLocal, kTranslation },
        { "scale only", Vector3f(1, 2, 3), kIdentity, Vector3f(2, 2, 2), kScale | kLocal, kTranslation | kRotation | kScale },
        { "nothing", Vector3f(1, 2, 3), kIdentity, Vector3f(1, 1, 1), 0, 0 },
    };
    for (const Case& c : cases)
    {
        HierarchyPtr h = MarkingFixture();
        const bool changed = RestoreWorldPose(*h, 1, math::Set(c.position.x, c.position.y, c.position.z, 0), c.rotation, RotatedScale(c.rotation, Diagonal(c.scale.x, c.scale.y, c.scale.z)));
        EXPECT_EQ(changed, c.expectedSelf != 0) << c.name;
        EXPECT_EQ(h->systemChanged[0], 0u) << c.name;
        EXPECT_EQ(h->systemChanged[1], c.expectedSelf) << c.name;
        EXPECT_EQ(h->systemChanged[2], c.expectedDescendant) << c.name;
        EXPECT_EQ(h->systemChanged[3], 0u) << c.name;
        EXPECT_EQ(h->combinedSystemChanged, c.expectedSelf | c.expectedDescendant) << c.name;
    }

    // Only the interested systems are marked.
    HierarchyPtr h = MarkingFixture();
    h->systemInterested[2] = kRotation;
    h->systemInterested[1] = kLocal;
    RestoreWorldPose(*h, 1, math::Set(1, 2, 3, 0), halfTurn, RotatedScale(halfTurn, Diagonal(1, 1, 1)));
    EXPECT_EQ(h->systemChanged[1], kLocal);
    EXPECT_EQ(h->systemChanged[2], kRotation);
    EXPECT_EQ(h->combinedSystemChanged, kLocal | kRotation);
}

TEST(TransformMaths, SetSameWorldPoseTwiceReportsNoChange)
{
    std::mt19937 rng(54);
    for (int tree = 0; tree < 20; ++tree)
    {
        const std::vector<Node> nodes = RandomTree(rng, 4, tree % 2 == 0, false);
        HierarchyPtr h = Build(nodes);
        h->localChangeSystems = kLocal;
        h->translationSystems = kTranslation;
        h->rotationSystems = kRotation;
        h->scaleSystems = kScale;
        const int k = static_cast<int>(nodes.size()) - 1;
        for (int i = 0; i <= k; ++i)
            h->systemInterested[i] = ~uint64_t(0);
        const math::float4 position = math::Set(3, -4, 5, 0);
        const Quaternionf rotation = RandomRotation(rng);
        const math::float3x3 scale = Diagonal(1.5f, 0.5f, 2.0f);
        EXPECT_TRUE(RestoreWorldPose(*h, k, position, rotation, RotatedScale(rotation, scale)));

        for (int i = 0; i <= k; ++i)
            h->systemChanged[i] = 0;
        h->combinedSystemChanged = 0;
        EXPECT_FALSE(RestoreWorldPose(*h, k, position, rotation, RotatedScale(rotation, scale)));
        for (int i = 0; i <= k; ++i)
            EXPECT_EQ(h->systemChanged[i], 0u);
        EXPECT_EQ(h->combinedSystemChanged, 0u);
    }
}
