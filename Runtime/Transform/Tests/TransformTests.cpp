#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <set>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Tests/MathTestUtilities.h"
#include "Runtime/Math/TransformType.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Tests/TransformTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

using namespace TransformTest;
using namespace mathtest;

namespace
{
constexpr uint32_t kTranslationKind = 1u << TransformChangeDispatch::kInterestedInGlobalTranslation;
constexpr uint32_t kLocalKind = 1u << TransformChangeDispatch::kInterestedInLocalChange;

// Row-major double 4x4: m[r][c].
struct Mat4d
{
    double m[4][4];
};

Mat4d Identity4()
{
    Mat4d r{};
    for (int i = 0; i < 4; ++i)
        r.m[i][i] = 1.0;
    return r;
}

Mat4d Multiply4(const Mat4d& a, const Mat4d& b)
{
    Mat4d r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

Mat4d FromRotation(const Mat3d& r, const Vector3f& t = Vector3f::Zero)
{
    Mat4d out = Identity4();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = r.m[i][j];
    out.m[0][3] = t.x;
    out.m[1][3] = t.y;
    out.m[2][3] = t.z;
    return out;
}

Mat4d Scale4(double x, double y, double z)
{
    Mat4d s = Identity4();
    s.m[0][0] = x;
    s.m[1][1] = y;
    s.m[2][2] = z;
    return s;
}

double Sign(float v) { return std::signbit(v) ? -1.0 : 1.0; }

// Gauss-Jordan with partial pivoting.
Mat4d Inverse4(const Mat4d& a)
{
    double m[4][8];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 8; ++j)
            m[i][j] = j < 4 ? a.m[i][j] : (j - 4 == i ? 1.0 : 0.0);
    for (int c = 0; c < 4; ++c)
    {
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[pivot][c]))
                pivot = r;
        for (int j = 0; j < 8; ++j)
            std::swap(m[c][j], m[pivot][j]);
        const double p = m[c][c];
        for (int j = 0; j < 8; ++j)
            m[c][j] /= p;
        for (int r = 0; r < 4; ++r)
        {
            if (r == c)
                continue;
            const double f = m[r][c];
            for (int j = 0; j < 8; ++j)
                m[r][j] -= f * m[c][j];
        }
    }
    Mat4d r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][j + 4];
    return r;
}

// The size of the terms that make up each component of m v: the scale of its rounding errors.
Vector3f TermMagnitude(const Mat4d& m, const Vector3f& v, double w)
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = std::fabs(m.m[i][0] * v.x) + std::fabs(m.m[i][1] * v.y) + std::fabs(m.m[i][2] * v.z) + std::fabs(m.m[i][3] * w);
    return Vector3f(float(r[0]), float(r[1]), float(r[2]));
}

Vector3f Apply(const Mat4d& m, const Vector3f& v, double w)
{
    double r[3];
    for (int i = 0; i < 3; ++i)
        r[i] = m.m[i][0] * v.x + m.m[i][1] * v.y + m.m[i][2] * v.z + m.m[i][3] * w;
    return Vector3f(float(r[0]), float(r[1]), float(r[2]));
}

// Within 1e-5, relative to the reference's magnitude above 1.
void ExpectClose(double actual, double expected, const char* what, int node)
{
    EXPECT_NEAR(actual, expected, 1e-5 * std::fmax(1.0, std::fabs(expected))) << what << " of node " << node;
}

void ExpectClose(const Vector3f& actual, const Vector3f& expected, const char* what, int node)
{
    for (int k = 0; k < 3; ++k)
        ExpectClose(actual[k], expected[k], what, node);
}

// Within 1e-5 relative to the terms the reference adds up (a point far from a small-scaled
// transform cancels large terms).
void ExpectCloseToProduct(const Vector3f& actual, const Mat4d& m, const Vector3f& v, double w, const char* what, int node)
{
    const Vector3f expected = Apply(m, v, w), terms = TermMagnitude(m, v, w);
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-5 * std::fmax(1.0, terms[k])) << what << " of node " << node;
}

struct TreeNode
{
    int parent;
    Vector3f t;
    Quaternionf q;
    Vector3f s;
};

// A random tree up to maxDepth levels in depth-first pre-order, with non-uniform scales of
// either sign.
std::vector<TreeNode> RandomTree(std::mt19937& rng, int maxDepth)
{
    std::uniform_real_distribution<float> position(-2.0f, 2.0f), magnitude(0.5f, 1.5f);
    std::uniform_int_distribution<int> children(1, 3), coin(0, 3);
    std::vector<TreeNode> nodes;
    std::function<void(int, int)> add = [&](int parent, int depth) {
        TreeNode n{ parent, Vector3f(position(rng), position(rng), position(rng)), RandomRotation(rng), Vector3f() };
        for (int k = 0; k < 3; ++k)
            n.s[k] = coin(rng) == 0 ? -magnitude(rng) : magnitude(rng);
        nodes.push_back(n);
        const int self = static_cast<int>(nodes.size()) - 1;
        if (depth + 1 < maxDepth)
        {
            // Keep one child going down so that every tree reaches the full depth.
            const int count = children(rng);
            for (int c = 0; c < count; ++c)
                add(self, c == 0 ? depth + 1 : depth + 1 + coin(rng));
        }
    };
    add(-1, 0);
    return nodes;
}

std::vector<Transform*> BuildTransforms(GameObjectScope& scope, const std::vector<TreeNode>& nodes)
{
    std::vector<Transform*> transforms;
    for (const TreeNode& n : nodes)
    {
        Transform& t = scope.MakeTransform(n.parent >= 0 ? transforms[n.parent] : nullptr);
        t.SetLocalPosition(n.t);
        t.SetLocalRotation(n.q);
        t.SetLocalScale(n.s);
        transforms.push_back(&t);
    }
    return transforms;
}

void ExpectRotationMatrix(const Quaternionf& q, const Mat3d& expected, const char* what, int node)
{
    const Mat3d actual = QuaternionMatrix(q);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            ExpectClose(actual.m[i][j], expected.m[i][j], what, node);
}
} // namespace

TEST(TransformTypeBits, FollowTheLocalScaleAndCombineWithTheAncestors)
{
    GameObjectScope scope;
    struct Case
    {
        Vector3f scale;
        uint32_t expected;
    };
    const Case cases[] = {
        { Vector3f(1, 1, 1.00005f), 0 },
        { Vector3f(2, 2, 2), 1 },
        { Vector3f(1, 2, 1), 2 },
        { Vector3f(-1, 1, 1), 6 },
        { Vector3f(-1, -1, 1), 2 },
        { Vector3f(-2, -2, -2), 6 },
    };
    Transform& t = scope.MakeTransform();
    for (const Case& c : cases)
    {
        t.SetLocalScale(c.scale);
        EXPECT_EQ(StorageOf(t).transformType[SlotOf(t)], c.expected) << c.scale.x << " " << c.scale.y << " " << c.scale.z;
    }

    struct Combined
    {
        Vector3f parent, child;
        uint32_t expected;
    };
    const Combined combined[] = {
        { Vector3f(-1, 1, 1), Vector3f(-1, 1, 1), kNonUniformScaleTransform },             // mirrorings cancel
        { Vector3f(2, 2, 2), Vector3f(1, 1, 1), kUniformScaleTransform },
        { Vector3f(2, 2, 2), Vector3f(1, 2, 1), kNonUniformScaleTransform },                // uniform is dropped
        { Vector3f(1, 1, 1), Vector3f(1, -1, 1), kNonUniformScaleTransform | kOddNegativeScaleTransform },
    };
    Transform& parent = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&parent);
    for (const Combined& c : combined)
    {
        parent.SetLocalScale(c.parent);
        child.SetLocalScale(c.child);
        EXPECT_EQ(TransformHierarchy::CalculateGlobalTransformType(StorageOf(child), SlotOf(child)), c.expected);
    }
}

TEST(TransformWorld, RandomHierarchiesAgreeWithTheComposedMatrices)
{
    std::mt19937 rng(2100);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    for (int tree = 0; tree < 12; ++tree)
    {
        GameObjectScope scope;
        const std::vector<TreeNode> nodes = RandomTree(rng, 8);
        const std::vector<Transform*> transforms = BuildTransforms(scope, nodes);

        // References built from the root down.
        std::vector<Mat4d> world(nodes.size()), direction(nodes.size());
        std::vector<Mat3d> rotation(nodes.size());
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const TreeNode& n = nodes[i];
            const Mat3d r = QuaternionMatrix(Normalize(n.q));
            const Mat4d local = Multiply4(FromRotation(r, n.t), Scale4(n.s.x, n.s.y, n.s.z));
            if (n.parent < 0)
            {
                world[i] = local;
                direction[i] = FromRotation(r);
                rotation[i] = r;
                continue;
            }
            const TreeNode& p = nodes[n.parent];
            const Mat3d parentMirror{ { { Sign(p.s.x), 0, 0 }, { 0, Sign(p.s.y), 0 }, { 0, 0, Sign(p.s.z) } } };
            world[i] = Multiply4(world[n.parent], local);
            // Directions: the ancestors' rotations and mirrorings, the own rotation only.
            direction[i] = Multiply4(direction[n.parent], Multiply4(FromRotation(parentMirror), FromRotation(r)));
            // World rotation: each ancestor mirrors the rotation below it by its scale signs.
            Mat3d below = r;
            for (int a = n.parent; a >= 0; a = nodes[a].parent)
            {
                const TreeNode& an = nodes[a];
                const Mat3d d{ { { Sign(an.s.x), 0, 0 }, { 0, Sign(an.s.y), 0 }, { 0, 0, Sign(an.s.z) } } };
                below = Multiply(QuaternionMatrix(Normalize(an.q)), Multiply(d, Multiply(below, d)));
            }
            rotation[i] = below;
        }

        for (size_t i = 0; i < nodes.size(); ++i)
        {
            const Transform& t = *transforms[i];
            const int node = static_cast<int>(i);
            const Matrix4x4f l2w = t.GetLocalToWorldMatrix();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    ExpectClose(l2w.Get(r, c), world[i].m[r][c], "local-to-world", node);
            ExpectClose(t.GetPosition(), Vector3f(float(world[i].m[0][3]), float(world[i].m[1][3]), float(world[i].m[2][3])), "position", node);
            ExpectRotationMatrix(t.GetRotation(), rotation[i], "rotation", node);

            const Vector3f point(coordinate(rng), coordinate(rng), coordinate(rng));
            ExpectClose(t.TransformPoint(point), Apply(world[i], point, 1.0), "TransformPoint", node);
            const Mat4d inverse = Inverse4(world[i]);
            ExpectCloseToProduct(t.InverseTransformPoint(point), inverse, point, 1.0, "InverseTransformPoint", node);
            const Matrix4x4f w2l = t.GetWorldToLocalMatrix();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    ExpectClose(w2l.Get(r, c), inverse.m[r][c], "world-to-local", node);
            const Vector3f dir = t.TransformDirection(point);
            ExpectClose(dir, Apply(direction[i], point, 0.0), "TransformDirection", node);
            ExpectClose(t.DirectionToLocal(dir), point, "DirectionToLocal", node);
        }
    }
}

TEST(TransformWorld, WorldSettersRoundTrip)
{
    std::mt19937 rng(2101);
    std::uniform_real_distribution<float> coordinate(-3.0f, 3.0f);
    for (int tree = 0; tree < 6; ++tree)
    {
        GameObjectScope scope;
        const std::vector<Transform*> transforms = BuildTransforms(scope, RandomTree(rng, 6));
        for (size_t i = 0; i < transforms.size(); ++i)
        {
            Transform& t = *transforms[i];
            const Vector3f position(coordinate(rng), coordinate(rng), coordinate(rng));
            const Quaternionf rotation = RandomRotation(rng);
            t.SetPosition(position);
            ExpectClose(t.GetPosition(), position, "SetPosition", int(i));
            t.SetRotation(rotation);
            EXPECT_LT(QuaternionDistance(t.GetRotation(), rotation), 4e-5) << i;
            ExpectClose(t.GetPosition(), position, "position after SetRotation", int(i));

            const Vector3f position2(coordinate(rng), coordinate(rng), coordinate(rng));
            const Quaternionf rotation2 = RandomRotation(rng);
            t.SetPositionAndRotation(position2, rotation2);
            ExpectClose(t.GetPosition(), position2, "SetPositionAndRotation", int(i));
            EXPECT_LT(QuaternionDistance(t.GetRotation(), rotation2), 4e-5) << i;
        }
    }
}

TEST(TransformWorld, StoredRotationsAreNormalised)
{
    GameObjectScope scope;
    Transform& t = scope.MakeTransform();
    struct Case
    {
        Quaternionf given, stored;
    };
    const Case cases[] = {
        { Quaternionf(0, 0, 0, 0), Quaternionf(0, 0, 0, 1) },
        { Quaternionf(0, 0, 0, 2), Quaternionf(0, 0, 0, 1) },
        { Quaternionf(0, 0, 0, 1e-16f), Quaternionf(0, 0, 0, 1) },
        { Quaternionf(0, -4, 0, 0), Quaternionf(0, -1, 0, 0) },
    };
    for (const Case& c : cases)
    {
        t.SetLocalRotation(Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
        t.SetLocalRotation(c.given);
        EXPECT_EQ(t.GetLocalRotation(), c.stored) << c.given.x << " " << c.given.y << " " << c.given.z << " " << c.given.w;
    }
}

TEST(TransformWorld, ZeroScaleGivesAZeroRowInsteadOfInfinities)
{
    GameObjectScope scope;
    Transform& parent = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&parent);
    parent.SetLocalPosition(Vector3f(1, 2, 3));
    child.SetLocalScale(Vector3f(0, 1, 1));
    const Matrix4x4f m = child.GetWorldToLocalMatrix();
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(m.Get(0, c), 0.0f) << c;
    for (float f : m.m_Data)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(child.InverseTransformPoint(Vector3f(5, 5, 5)).x, 0.0f);
}

TEST(TransformWorld, RotateAroundTurnsTheWorldRotationAboutAWorldAxis)
{
    GameObjectScope scope;
    Transform& t = scope.MakeTransform();
    t.RotateAround(Vector3f(0, 1, 0), float(kPi / 2));
    EXPECT_LT(QuaternionDistance(t.GetRotation(), Quaternionf(0, 0.70710678f, 0, 0.70710678f)), 1e-6);

    // Under a turned parent: the new world rotation is the turn times the old one; the axis need
    // not be normalised and the position stays.
    Transform& parent = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&parent);
    parent.SetLocalRotation(AxisAngleQuaternion(1, 0, 0, 0.7));
    child.SetLocalPosition(Vector3f(1, 2, 3));
    child.SetLocalRotation(AxisAngleQuaternion(0, 0, 1, 0.3));
    const Quaternionf before = child.GetRotation();
    const Vector3f position = child.GetPosition();
    child.RotateAround(Vector3f(0, 0, 5), 1.1f);
    EXPECT_LT(QuaternionDistance(child.GetRotation(), AxisAngleQuaternion(0, 0, 1, 1.1) * before), 1e-6);
    ExpectClose(child.GetPosition(), position, "position", 0);

    // A zero axis turns nothing.
    child.RotateAround(Vector3f(0, 0, 0), 1.0f);
    EXPECT_LT(QuaternionDistance(child.GetRotation(), AxisAngleQuaternion(0, 0, 1, 1.1) * before), 1e-6);
}

TEST(TransformChanges, AnEqualWriteMarksAndQueuesNothing)
{
    GameObjectScope scope;
    ScopedChangeSystem system("test", 0x1FF);
    Transform& parent = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&parent);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    for (Transform* t : { &parent, &child })
        dispatch.SetSystemInterested(StorageOf(*t), SlotOf(*t), system.handle, true);
    parent.SetLocalPosition(Vector3f(1, 2, 3));
    parent.SetLocalRotation(AxisAngleQuaternion(0, 1, 0, 0.5));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    dynamic_array<TransformAccess> out;
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(system.handle, out), 2u);

    TransformHierarchy& h = StorageOf(parent);
    const uint64_t changedBefore[2] = { h.systemChanged[0], h.systemChanged[1] };
    parent.SetLocalPosition(Vector3f(1, 2, 3));
    parent.SetLocalRotation(AxisAngleQuaternion(0, 1, 0, 0.5));
    parent.SetLocalScale(Vector3f(2, 2, 2));
    parent.SetPosition(parent.GetPosition());
    EXPECT_EQ(h.systemChanged[0], changedBefore[0]);
    EXPECT_EQ(h.systemChanged[1], changedBefore[1]);
    EXPECT_EQ(h.changeDispatchIndex, -1);
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(system.handle, out), 0u);
}

TEST(TransformChanges, WritesMarkTheirRowsOnInterestedTransformsOnly)
{
    GameObjectScope scope;
    ScopedChangeSystem local("local", kLocalKind), translation("translation", kTranslationKind),
        rotation("rotation", 1u << TransformChangeDispatch::kInterestedInGlobalRotation), scale("scale", 1u << TransformChangeDispatch::kInterestedInGlobalScale),
        extra("extra", 1u << TransformChangeDispatch::kInterestedInExplicitChange);
    const uint64_t L = local.Bit(), T = translation.Bit(), R = rotation.Bit(), S = scale.Bit(), X = extra.Bit();
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();

    struct Case
    {
        const char* name;
        std::function<void(Transform&)> write;
        uint64_t self, descendant;
    };
    const std::vector<Case> cases = {
        { "local position", [](Transform& t) { t.SetLocalPosition(Vector3f(1, 0, 0)); }, L | T, T },
        { "world position", [](Transform& t) { t.SetPosition(Vector3f(0, 4, 0)); }, L | T, T },
        { "local rotation", [](Transform& t) { t.SetLocalRotation(AxisAngleQuaternion(1, 0, 0, 1)); }, L | R, T | R },
        { "rotate around", [](Transform& t) { t.RotateAround(Vector3f(0, 1, 0), 1.0f); }, L | R, T | R },
        { "local scale", [](Transform& t) { t.SetLocalScale(Vector3f(1, 3, 1)); }, L | S, T | R | S },
        { "position and rotation", [](Transform& t) { t.SetPositionAndRotation(Vector3f(2, 0, 0), AxisAngleQuaternion(0, 0, 1, 1)); }, L | T | R, T | R },
        { "position only of both", [](Transform& t) { t.SetPositionAndRotation(Vector3f(2, 0, 0), t.GetRotation()); }, L | T, T },
        { "extra systems", [X](Transform& t) { t.SetLocalPositionWithExtraSystems(Vector3f(1, 0, 0), X); }, L | T | X, T | X },
        { "without systems", [L](Transform& t) { t.SetLocalPositionWithoutSystems(Vector3f(1, 0, 0), L); }, T, T },
    };
    for (const Case& c : cases)
    {
        // parent ( child ( grandchild ) other ): other is not interested in anything but L.
        GameObjectScope objects;
        Transform& parent = objects.MakeTransform();
        Transform& child = objects.MakeTransform(&parent);
        Transform& grandchild = objects.MakeTransform(&child);
        Transform& other = objects.MakeTransform(&parent);
        for (Transform* t : { &parent, &child, &grandchild })
            for (const ScopedChangeSystem* s : { &local, &translation, &rotation, &scale, &extra })
                dispatch.SetSystemInterested(StorageOf(*t), SlotOf(*t), s->handle, true);
        dispatch.SetSystemInterested(StorageOf(other), SlotOf(other), local.handle, true);
        dispatch.HasChanges(L | T | R | S | X);

        c.write(parent);
        const uint64_t mine = L | T | R | S | X;
        EXPECT_EQ(StorageOf(parent).systemChanged[SlotOf(parent)] & mine, c.self) << c.name;
        EXPECT_EQ(StorageOf(child).systemChanged[SlotOf(child)] & mine, c.descendant) << c.name;
        EXPECT_EQ(StorageOf(grandchild).systemChanged[SlotOf(grandchild)] & mine, c.descendant) << c.name;
        EXPECT_EQ(StorageOf(other).systemChanged[SlotOf(other)] & mine, 0u) << c.name;
        EXPECT_NE(StorageOf(parent).combinedSystemChanged & c.self, 0u) << c.name;
    }
}

TEST(TransformChanges, MovingAParentHandsItsSubtreeToTheGather)
{
    GameObjectScope scope;
    ScopedChangeSystem system("moves", kTranslationKind | kLocalKind);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    Transform& parent = scope.MakeTransform();
    Transform& a = scope.MakeTransform(&parent);
    Transform& b = scope.MakeTransform(&a);
    Transform& unwatched = scope.MakeTransform(&parent);
    for (Transform* t : { &parent, &a, &b })
        dispatch.SetSystemInterested(StorageOf(*t), SlotOf(*t), system.handle, true);
    dispatch.HasChanges(system.Bit());

    parent.SetLocalPosition(Vector3f(0, 0, 1));
    dynamic_array<TransformAccess> out;
    ASSERT_EQ(dispatch.GetAndClearChangedTransforms(system.handle, out), 3u);
    std::set<uint32_t> slots;
    for (const TransformAccess& access : out)
    {
        EXPECT_EQ(access.hierarchy, &StorageOf(parent));
        slots.insert(access.index);
    }
    EXPECT_EQ(slots, (std::set<uint32_t>{ SlotOf(parent), SlotOf(a), SlotOf(b) }));
    EXPECT_EQ(slots.count(SlotOf(unwatched)), 0u);
}

TEST(TransformChanges, HasChangedFlagWithoutQueueing)
{
    GameObjectScope scope;
    Transform& t = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&t);
    ASSERT_NE(Transform::GetHasChangedSystemMask(), 0u);
    EXPECT_TRUE(t.GetHasChanged());
    EXPECT_TRUE(child.GetHasChanged());
    // Only has-changed marks: the storage is not queued.
    EXPECT_EQ(StorageOf(t).changeDispatchIndex, -1);

    t.SetHasChanged(false);
    child.SetHasChanged(false);
    EXPECT_FALSE(t.GetHasChanged());
    t.SetLocalScale(Vector3f(2, 1, 1));
    EXPECT_TRUE(t.GetHasChanged());
    EXPECT_TRUE(child.GetHasChanged());
    EXPECT_EQ(StorageOf(t).changeDispatchIndex, -1);

    child.SetHasChanged(false);
    t.SetHasChanged(true);
    EXPECT_TRUE(t.GetHasChanged());
    EXPECT_FALSE(child.GetHasChanged());
}

TEST(TransformChanges, ComponentsOfAWatchedClassMakeTheirTransformInterested)
{
    GameObjectScope scope;
    ScopedChangeSystem watched("watched", kTranslationKind, TypeOf<WatchedComponent>());
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    EXPECT_NE(GetClassBoundChangeSystems() & watched.Bit(), 0u);

    struct Case
    {
        const char* name;
        const TypeRecord* added;
    };
    const Case cases[] = { { "the class", TypeOf<WatchedComponent>() }, { "a subclass", TypeOf<DerivedWatchedComponent>() } };
    for (const Case& c : cases)
    {
        GameObject& gameObject = scope.Make();
        Transform& t = TransformOf(gameObject);
        EXPECT_FALSE(dispatch.GetSystemInterested(StorageOf(t), SlotOf(t), watched.handle)) << c.name;
        Kestu::Component* component = AddComponent(gameObject, c.added);
        ASSERT_NE(component, nullptr);
        EXPECT_TRUE(dispatch.GetSystemInterested(StorageOf(t), SlotOf(t), watched.handle)) << c.name;

        t.SetLocalPosition(Vector3f(3, 0, 0));
        EXPECT_NE(StorageOf(t).systemChanged[SlotOf(t)] & watched.Bit(), 0u) << c.name;
        DestroyObjectHighLevel(component);
        EXPECT_FALSE(dispatch.GetSystemInterested(StorageOf(t), SlotOf(t), watched.handle)) << c.name;
        EXPECT_EQ(StorageOf(t).systemChanged[SlotOf(t)] & watched.Bit(), 0u) << c.name;
        dynamic_array<TransformAccess> out;
        EXPECT_EQ(dispatch.GetAndClearChangedTransforms(watched.handle, out), 0u) << c.name;
    }

    // A transform built with such a component already on its game object is interested too.
    GameObject& holder = scope.Make();
    AddComponent(holder, TypeOf<WatchedComponent>());
    TransformOf(holder).DestroyHierarchyStorage();
    TransformOf(holder).RebuildHierarchy();
    EXPECT_TRUE(dispatch.GetSystemInterested(StorageOf(TransformOf(holder)), 0, watched.handle));
}

TEST(TransformChanges, ReparentingMarksTheSubtreeAndKeepsTheRequestedValues)
{
    GameObjectScope scope;
    ScopedChangeSystem parentSystem("parent", 1u << TransformChangeDispatch::kInterestedInParent);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    Transform& a = scope.MakeTransform();
    Transform& b = scope.MakeTransform();
    Transform& moved = scope.MakeTransform(&a);
    Transform& below = scope.MakeTransform(&moved);
    a.SetLocalPosition(Vector3f(1, 0, 0));
    a.SetLocalScale(Vector3f(2, 2, 2));
    b.SetLocalRotation(AxisAngleQuaternion(0, 1, 0, 1.0));
    moved.SetLocalPosition(Vector3f(0, 1, 0));
    for (Transform* t : { &moved, &below })
        dispatch.SetSystemInterested(StorageOf(*t), SlotOf(*t), parentSystem.handle, true);

    const Vector3f world = moved.GetPosition();
    ASSERT_TRUE(moved.SetParent(&b, Transform::kWorldPositionStays));
    ExpectClose(moved.GetPosition(), world, "kept world position", 0);
    EXPECT_NE(StorageOf(moved).systemChanged[SlotOf(moved)] & parentSystem.Bit(), 0u);
    EXPECT_NE(StorageOf(below).systemChanged[SlotOf(below)] & parentSystem.Bit(), 0u);
    ExpectStorageMatchesTree(a);
    ExpectStorageMatchesTree(b);

    const Vector3f local = moved.GetLocalPosition();
    ASSERT_TRUE(moved.SetParent(&a, 2));
    EXPECT_EQ(moved.GetLocalPosition(), local);
    // Interest and marks travel with the slots into the other storage.
    EXPECT_TRUE(dispatch.GetSystemInterested(StorageOf(below), SlotOf(below), parentSystem.handle));
    EXPECT_NE(StorageOf(a).combinedSystemInterest & parentSystem.Bit(), 0u);
    dynamic_array<TransformAccess> out;
    EXPECT_EQ(dispatch.GetAndClearChangedTransforms(parentSystem.handle, out), 2u);
}

TEST(TransformGrowth, AttachingToAFullStorageDoublesWhatItNeedsAndCompactsTheChain)
{
    struct Case
    {
        const char* name;
        int children;       // of the receiving root
        int detached;       // of those children moved out again (free slots)
        int attachedSize;   // transforms attached in one subtree
        uint32_t expectedCapacity;
    };
    const Case cases[] = {
        { "full storage", 3, 0, 3, 2 * (4 + 3) },
        { "room for it", 3, 2, 2, 4 },
        { "too little room", 3, 2, 3, 2 * (2 + 3) },
    };
    for (const Case& c : cases)
    {
        GameObjectScope scope;
        Transform& root = scope.MakeTransform();
        std::vector<Transform*> children;
        for (int i = 0; i < c.children; ++i)
            children.push_back(&scope.MakeTransform(&root));
        // Exactly full.
        root.ReallocateHierarchy(static_cast<uint32_t>(1 + c.children));
        ASSERT_EQ(StorageOf(root).capacity, static_cast<uint32_t>(1 + c.children)) << c.name;
        for (int i = 0; i < c.detached; ++i)
            ASSERT_TRUE(children[i]->SetParent(nullptr));
        // The chain no longer runs 0, 1, 2, ...: the last child moved in front of the others.
        if (c.children - c.detached >= 2)
        {
            ASSERT_TRUE(children.back()->SetParent(children[c.detached]));
        }

        Transform& subtree = scope.MakeTransform();
        for (int i = 1; i < c.attachedSize; ++i)
            scope.MakeTransform(&subtree);
        ASSERT_TRUE(subtree.SetParent(&root));

        const TransformHierarchy& h = StorageOf(root);
        EXPECT_EQ(h.capacity, c.expectedCapacity) << c.name;
        ExpectStorageMatchesTree(root);
        if (h.capacity != static_cast<uint32_t>(1 + c.children))
        {
            int32_t slot = 0;
            for (int32_t expected = 0; slot >= 0; ++expected, slot = h.nextIndices[slot])
                EXPECT_EQ(slot, expected) << c.name;
        }
    }
}

TEST(TransformGrowth, ReallocationKeepsValuesMarksAndInterest)
{
    GameObjectScope scope;
    ScopedChangeSystem system("grown", kTranslationKind);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    Transform& root = scope.MakeTransform();
    Transform& child = scope.MakeTransform(&root);
    child.SetLocalPosition(Vector3f(4, 5, 6));
    dispatch.SetSystemInterested(StorageOf(child), SlotOf(child), system.handle, true);
    root.SetLocalPosition(Vector3f(1, 0, 0));
    const TransformHierarchy* before = &StorageOf(root);

    root.EnsureHierarchyCapacity(10);
    EXPECT_NE(&StorageOf(root), before);
    EXPECT_EQ(StorageOf(root).capacity, 2u * (2 + 10));
    EXPECT_EQ(&StorageOf(child), &StorageOf(root));
    EXPECT_EQ(child.GetLocalPosition(), Vector3f(4, 5, 6));
    ExpectStorageMatchesTree(root);
    dynamic_array<TransformAccess> out;
    ASSERT_EQ(dispatch.GetAndClearChangedTransforms(system.handle, out), 1u);
    EXPECT_EQ(out[0].hierarchy, &StorageOf(child));
    EXPECT_EQ(out[0].index, SlotOf(child));

    root.EnsureHierarchyCapacity(10);
    EXPECT_EQ(StorageOf(root).capacity, 24u);
}

TEST(TransformHierarchy, StoragesFollowRandomReparentingAndDestruction)
{
    std::mt19937 rng(2130);
    GameObjectScope scope;
    std::vector<Transform*> live;
    auto make = [&]() {
        Transform& t = scope.MakeTransform();
        t.SetLocalPosition(Vector3f(float(live.size()), 1, 2));
        live.push_back(&t);
    };
    for (int i = 0; i < 24; ++i)
        make();

    for (int step = 0; step < 400; ++step)
    {
        std::uniform_int_distribution<size_t> pick(0, live.size() - 1);
        const int op = std::uniform_int_distribution<int>(0, 9)(rng);
        Transform& t = *live[pick(rng)];
        if (op < 7)
        {
            Transform* parent = op == 0 ? nullptr : live[pick(rng)];
            const bool keepWorld = op % 2 == 1;
            const Vector3f world = t.GetPosition(), local = t.GetLocalPosition();
            const bool moved = t.SetParent(parent, keepWorld ? Transform::kWorldPositionStays : Transform::kLocalValuesStay);
            EXPECT_EQ(moved, parent == nullptr || !parent->IsChildOf(t)) << step;
            if (moved)
            {
                if (keepWorld)
                    ExpectClose(t.GetPosition(), world, "kept world position", step);
                else
                    EXPECT_EQ(t.GetLocalPosition(), local) << step;
            }
        }
        else if (op == 7 && live.size() > 16)
            DestroySubtree(t, live); // the whole subtree goes
        else
            make();

        std::set<Transform*> roots;
        for (Transform* x : live)
            roots.insert(&x->GetRoot());
        for (Transform* root : roots)
            ExpectStorageMatchesTree(*root);
        if (HasFailure())
            FAIL() << "after step " << step;
    }
}

TEST(TransformWithoutStorage, QueriesBuildItWritesAreIgnored)
{
    GameObjectScope scope;
    LogCollector log;
    Transform& parent = scope.MakeTransform();
    Transform& t = scope.MakeTransform(&parent);
    t.SetLocalPosition(Vector3f(1, 2, 3));
    t.DestroyHierarchyStorage();
    EXPECT_EQ(t.GetTransformAccessNoFence().hierarchy, nullptr);
    EXPECT_EQ(parent.GetTransformAccessNoFence().hierarchy, nullptr);

    t.SetLocalPosition(Vector3f(7, 8, 9));
    t.SetHasChanged(false);
    EXPECT_EQ(t.GetTransformAccessNoFence().hierarchy, nullptr);
    EXPECT_EQ(log.Count("A transform without a hierarchy storage is written"), KESTU_ASSERTS_ENABLED ? 2 : 0);

    EXPECT_EQ(t.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(log.Count("A transform without a hierarchy storage is queried"), KESTU_ASSERTS_ENABLED ? 1 : 0);
    ASSERT_NE(t.GetTransformAccessNoFence().hierarchy, nullptr);
    ExpectStorageMatchesTree(parent);
    EXPECT_EQ(t.GetPosition(), Vector3f(1, 2, 3));

    // A transform that was never post-loaded answers from its serialized values.
    Transform* bare = ProduceObject<Transform>();
    bare->Reset();
    EXPECT_EQ(bare->GetPosition(), Vector3f(0, 0, 0));
    EXPECT_EQ(bare->GetLocalScale(), Vector3f(1, 1, 1));
    EXPECT_NE(bare->GetTransformAccessNoFence().hierarchy, nullptr);
    DestroySingleObject(bare);
}

TEST(TransformHierarchy, RebindClonedTransformsMirrorsTheSourceTree)
{
    GameObjectScope scope;
    // Source: 0 ( 1 ( 2 ) 3 ), built in another order so that its slots differ from the copy's.
    Transform& s0 = scope.MakeTransform();
    Transform& s3 = scope.MakeTransform(&s0);
    Transform& s1 = scope.MakeTransform(&s0);
    scope.MakeTransform(&s1);
    ASSERT_TRUE(s3.SetParent(nullptr));
    ASSERT_TRUE(s3.SetParent(&s0));
    ExpectStorageMatchesTree(s0);

    // The copies, in a storage laid out like the source's.
    const TransformHierarchy& source = StorageOf(s0);
    TransformHierarchy* copy = CreateTransformHierarchy(4, MemLabelIdentifier::Transform);
    copy->firstFree = -1;
    std::vector<Transform*> sourceBySlot(4), copies(4);
    std::vector<int32_t> sourceToNew(source.capacity, -1);
    int32_t slot = 0;
    for (int32_t k = 0; k < 4; ++k, slot = source.nextIndices[slot])
    {
        sourceToNew[slot] = k;
        sourceBySlot[k] = source.transforms[slot];
        copies[k] = ProduceObject<Transform>();
        copy->transforms[k] = copies[k];
        copy->parentIndices[k] = k == 0 ? -1 : sourceToNew[source.parentIndices[slot]];
        copy->deepChildCounts[k] = source.deepChildCounts[slot];
    }
    TransformHierarchy::RebindClonedTransforms(*copy, sourceBySlot.data(), sourceToNew.data(), 0);

    for (int32_t k = 0; k < 4; ++k)
    {
        const Transform& original = *sourceBySlot[k];
        const Transform& clone = *copies[k];
        EXPECT_EQ(&StorageOf(clone), copy);
        EXPECT_EQ(SlotOf(clone), static_cast<uint32_t>(k));
        EXPECT_EQ(clone.GetParent(), original.GetParent() != nullptr ? copies[sourceToNew[SlotOf(*original.GetParent())]] : nullptr);
        ASSERT_EQ(clone.GetChildrenCount(), original.GetChildrenCount());
        for (int c = 0; c < clone.GetChildrenCount(); ++c)
            EXPECT_EQ(&clone.GetChild(c), copies[sourceToNew[SlotOf(original.GetChild(c))]]);
    }
    ExpectStorageMatchesTree(*copies[0]);
    for (int32_t k = 4; k-- > 0;)
        DestroySingleObject(copies[k]);
}

namespace
{
std::vector<TransformAccess>* s_ReplacedCalls = nullptr;

void RecordReplaced(const TransformAccess* transforms, uint32_t count)
{
    if (s_ReplacedCalls != nullptr)
        s_ReplacedCalls->insert(s_ReplacedCalls->end(), transforms, transforms + count);
}
} // namespace

// A transform of another class put in the place of a game object's transform takes over its slot
// with values, marks and interests, and the watching systems hear of the replacement.
TEST(TransformReplacement, TheNewTransformTakesOverTheSlot)
{
    GameObjectScope scope;
    ScopedChangeSystem system("replaced", kTranslationKind);
    std::vector<TransformAccess> replaced;
    s_ReplacedCalls = &replaced;
    TransformHierarchyChangeDispatch& hierarchyDispatch = GetTransformHierarchyChangeDispatch();
    int32_t hierarchySystem = hierarchyDispatch.RegisterSystem("replaced", TransformHierarchyChangeDispatch::kInterestedInTransformReplaced, &RecordReplaced);
    ASSERT_GE(hierarchySystem, 0);

    Transform& parent = scope.MakeTransform();
    Transform& old = scope.MakeTransform(&parent);
    Transform& child = scope.MakeTransform(&old);
    parent.SetLocalPosition(Vector3f(10, 0, 0));
    old.SetLocalPosition(Vector3f(1, 2, 3));
    child.SetLocalPosition(Vector3f(0, 0, 1));
    TransformHierarchy& h = StorageOf(old);
    const uint32_t slot = SlotOf(old);
    GetTransformChangeDispatch().SetSystemInterested(h, slot, system.handle, true);
    hierarchyDispatch.SetSystemInterested(h, slot, hierarchySystem, true);

    GameObject& gameObject = *old.GetGameObjectPtr();
    Kestu::Component* added = AddComponent(gameObject, TypeOf<UI::RectTransform>());
    ASSERT_NE(added, nullptr);
    Transform& rect = *static_cast<Transform*>(added);
    EXPECT_EQ(&TransformOf(gameObject), &rect);
    EXPECT_EQ(&StorageOf(rect), &h);
    EXPECT_EQ(SlotOf(rect), slot);
    ExpectStorageMatchesTree(parent);
    EXPECT_EQ(rect.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_TRUE(GetTransformChangeDispatch().GetSystemInterested(h, slot, system.handle));
    ASSERT_EQ(replaced.size(), 1u);
    EXPECT_EQ(replaced[0].hierarchy, &h);
    EXPECT_EQ(replaced[0].index, slot);

    // The tree computes through the new transform.
    rect.SetLocalPosition(Vector3f(4, 5, 6));
    ExpectClose(child.GetPosition(), Vector3f(14, 5, 7), "child position", 0);
    dynamic_array<TransformAccess> out;
    EXPECT_EQ(GetTransformChangeDispatch().GetAndClearChangedTransforms(system.handle, out), 1u);

    hierarchyDispatch.UnregisterSystem(hierarchySystem);
    s_ReplacedCalls = nullptr;
}

// Merging a transform into one inside its own subtree: the kept one takes the merged one's place
// with its pose, the tree stays sound and nothing points at the merged-away transform.
TEST(TransformReplacement, MergingIntoADescendantKeepsTheTreeSound)
{
    GameObjectScope scope;
    Transform& top = scope.MakeTransform();
    Transform& source = scope.MakeTransform(&top);
    Transform& middle = scope.MakeTransform(&source);
    Transform& destination = scope.MakeTransform(&middle);
    Transform& leaf = scope.MakeTransform(&source);
    source.SetLocalPosition(Vector3f(1, 2, 3));
    destination.SetLocalScale(Vector3f(2, 2, 2));

    GameObject::MergeTransformInto(source, destination, true);
    EXPECT_EQ(destination.GetParent(), &top);
    EXPECT_EQ(top.GetChildrenCount(), 1);
    EXPECT_EQ(&top.GetChild(0), &destination);
    EXPECT_EQ(middle.GetParent(), &destination);
    EXPECT_EQ(leaf.GetParent(), &destination);
    EXPECT_EQ(middle.GetChildrenCount(), 0);
    EXPECT_EQ(source.GetParent(), nullptr);
    EXPECT_EQ(source.GetChildrenCount(), 0);
    EXPECT_EQ(source.GetTransformAccessNoFence().hierarchy, nullptr);
    ExpectStorageMatchesTree(top);
    EXPECT_EQ(destination.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(destination.GetLocalScale(), Vector3f(1, 1, 1));
    // Merging repairs loaded objects: their post-load, which pushes the serialized fields, keeps
    // the pose taken over.
    destination.PostLoad(kPostLoadModeDefault);
    EXPECT_EQ(destination.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(destination.GetLocalScale(), Vector3f(1, 1, 1));
}
