// The capsule and the engine forms of the shape operations.
#include <gtest/gtest.h>

#include <cmath>

#include "Modules/Physics2D/Box2D/Tests/Kb2TestSupport.h"
#include "Modules/Physics2D/Box2D/b2Tuning.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace kb2test
{
namespace
{
const b2Transform kIdentity = Pose(0.0f, 0.0f);

b2RayCastInput Ray(float x1, float y1, float x2, float y2, float maxFraction = 1.0f)
{
    b2RayCastInput input;
    input.p1.Set(x1, y1);
    input.p2.Set(x2, y2);
    input.maxFraction = maxFraction;
    return input;
}

struct RayCase
{
    const char* name;
    b2Vec2 vertex1, vertex2;
    float radius;
    b2Transform xf;
    b2RayCastInput input;
    bool hit;
    float fraction;
    b2Vec2 normal;
};

TEST(Kb2Capsule, RayCasts)
{
    const b2Vec2 p(-1.0f, 0.0f), q(1.0f, 0.0f), centre(0.5f, 0.5f);
    const float diagonal = std::sqrt(0.5f);
    const RayCase cases[] = {
        {"starts inside, leaves through the surface", p, q, 0.5f, kIdentity, Ray(0.0f, 0.4f, 0.0f, 5.0f), false, 0.0f, {}},
        {"starts at the centre", p, q, 0.5f, kIdentity, Ray(0.0f, 0.0f, 0.0f, -5.0f), false, 0.0f, {}},
        {"parallel beyond the second end", p, q, 0.5f, kIdentity, Ray(5.0f, 0.0f, -5.0f, 0.0f), true, 0.35f, {1.0f, 0.0f}},
        {"parallel beyond the first end", p, q, 0.5f, kIdentity, Ray(-5.0f, 0.0f, 5.0f, 0.0f), true, 0.35f, {-1.0f, 0.0f}},
        {"flank from above", p, q, 0.5f, kIdentity, Ray(0.3f, 2.0f, 0.3f, -2.0f), true, 0.375f, {0.0f, 1.0f}},
        {"flank from below", p, q, 0.5f, kIdentity, Ray(-0.3f, -2.0f, -0.3f, 2.0f), true, 0.375f, {0.0f, -1.0f}},
        {"flank of a turned capsule", p, q, 0.5f, Pose(0.0f, 0.0f, b2_pi / 2.0f), Ray(2.0f, 0.3f, -2.0f, 0.3f), true, 0.375f, {1.0f, 0.0f}},
        {"rounded end off the axis", p, q, 0.5f, kIdentity, Ray(1.0f + 3.0f * diagonal, 3.0f * diagonal, 1.0f, 0.0f), true, (3.0f - 0.5f) / 3.0f, {diagonal, diagonal}},
        {"beyond the largest fraction", p, q, 0.5f, kIdentity, Ray(0.3f, 2.0f, 0.3f, -2.0f, 0.3f), false, 0.0f, {}},
        {"missing", p, q, 0.5f, kIdentity, Ray(3.0f, 2.0f, 3.0f, -2.0f), false, 0.0f, {}},
        {"degenerate capsule: a disc", centre, centre, 0.25f, kIdentity, Ray(2.0f, 0.5f, -2.0f, 0.5f), true, 0.3125f, {1.0f, 0.0f}},
        {"degenerate capsule from above", centre, centre, 0.25f, kIdentity, Ray(0.5f, 3.0f, 0.5f, -2.0f), true, 0.45f, {0.0f, 1.0f}},
        // The ray crosses the end's surface, but its squared length is below 2^-23.
        {"shorter than 2^-23", p, q, 0.5f, kIdentity, Ray(1.50005f, 0.0f, 1.49995f, 0.0f), false, 0.0f, {}},
    };
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const b2CapsuleShape capsule(c.vertex1, c.vertex2, c.radius);
        b2RayCastOutput output;
        ASSERT_EQ(capsule.RayCast(&output, c.input, c.xf, 0), c.hit);
        if (!c.hit)
            continue;
        EXPECT_NEAR(output.fraction, c.fraction, 1e-5f);
        EXPECT_NEAR(output.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(output.normal.y, c.normal.y, 1e-5f);
    }
}

TEST(Kb2Capsule, PointTests)
{
    struct PointCase
    {
        b2Vec2 vertex1, vertex2;
        float radius;
        b2Transform xf;
        b2Vec2 point;
        bool inside;
    };
    const b2Vec2 p(-1.0f, 0.0f), q(1.0f, 0.0f);
    const PointCase cases[] = {
        {p, q, 0.5f, kIdentity, {0.0f, 0.5f}, true},   // exactly at the radius from the flank
        {p, q, 0.5f, kIdentity, {1.5f, 0.0f}, true},   // exactly at the radius from an end
        {p, q, 0.5f, kIdentity, {0.0f, 0.50001f}, false},
        {p, q, 0.5f, kIdentity, {1.3f, 0.3f}, true},
        {p, q, 0.5f, kIdentity, {1.4f, 0.4f}, false},  // beyond the end disc, inside the end's box
        {p, q, 0.5f, Pose(3.0f, 1.0f, b2_pi / 2.0f), {3.0f, 2.4f}, true},
        {p, q, 0.5f, Pose(3.0f, 1.0f, b2_pi / 2.0f), {3.6f, 1.0f}, false},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, 0.25f, kIdentity, {0.75f, 0.5f}, true}, // degenerate: a disc
        {{0.5f, 0.5f}, {0.5f, 0.5f}, 0.25f, kIdentity, {0.7f, 0.7f}, false},
    };
    for (const PointCase& c : cases)
    {
        const b2CapsuleShape capsule(c.vertex1, c.vertex2, c.radius);
        EXPECT_EQ(capsule.TestPoint(c.xf, c.point), c.inside) << c.point.x << ", " << c.point.y;
        EXPECT_EQ(TestPoint(capsule, c.xf, c.point), c.inside);
    }
}

TEST(Kb2Capsule, MassAreaAndBox)
{
    const b2CapsuleShape capsule(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), 0.5f);
    const b2MassData mass = ComputeMass(capsule, 1.0f);
    EXPECT_FLOAT_EQ(mass.mass, 2.7853982f);
    EXPECT_FLOAT_EQ(mass.area, 2.7853982f);
    EXPECT_FLOAT_EQ(mass.center.x, 0.0f);
    EXPECT_FLOAT_EQ(mass.center.y, 0.0f);
    EXPECT_NEAR(mass.I, 1.5919f, 1e-4f);

    // Off the origin the inertia is about the body origin; the stock record agrees.
    const b2CapsuleShape moved(b2Vec2(1.0f, 2.0f), b2Vec2(3.0f, 2.0f), 0.5f);
    const b2MassData movedMass = ComputeMass(moved, 2.0f);
    EXPECT_FLOAT_EQ(movedMass.center.x, 2.0f);
    EXPECT_FLOAT_EQ(movedMass.center.y, 2.0f);
    EXPECT_NEAR(movedMass.I, 2.0f * 1.5919f + movedMass.mass * 8.0f, 1e-3f);
    ::b2MassData stock;
    moved.ComputeMass(&stock, 2.0f);
    EXPECT_EQ(stock.mass, movedMass.mass);
    EXPECT_EQ(stock.I, movedMass.I);

    // The radius is in the box with or without rounding.
    for (bool rounding : {false, true})
    {
        b2AABB box;
        ComputeAABB(capsule, &box, Pose(1.0f, 1.0f, b2_pi / 2.0f), 0, rounding);
        EXPECT_NEAR(box.lowerBound.x, 0.5f, 1e-6f);
        EXPECT_NEAR(box.lowerBound.y, -0.5f, 1e-6f);
        EXPECT_NEAR(box.upperBound.x, 1.5f, 1e-6f);
        EXPECT_NEAR(box.upperBound.y, 2.5f, 1e-6f);
    }
    EXPECT_EQ(GetRoundingRadius(capsule), 0.5f);
}

TEST(Kb2Capsule, NewCapsuleTakesTheContactOffsetAndClonesWhole)
{
    b2Tuning tuning = GetTuning();
    tuning.contactOffset = 0.03f;
    const b2CapsuleShape made = [&] {
        const ScopedTuning scoped(tuning);
        return b2CapsuleShape();
    }();
    EXPECT_EQ(made.m_type, kShapeCapsule);
    EXPECT_EQ(made.m_radius, 0.03f);
    EXPECT_EQ(made.m_vertex1, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(made.m_vertex2, b2Vec2(0.0f, 0.0f));

    b2BlockAllocator allocator;
    const b2CapsuleShape capsule(b2Vec2(1.0f, 2.0f), b2Vec2(3.0f, 4.0f), 0.25f);
    b2Shape* clone = capsule.Clone(&allocator);
    ASSERT_EQ(clone->m_type, kShapeCapsule);
    const b2CapsuleShape& copy = *static_cast<b2CapsuleShape*>(clone);
    EXPECT_EQ(copy.m_vertex1, capsule.m_vertex1);
    EXPECT_EQ(copy.m_vertex2, capsule.m_vertex2);
    EXPECT_EQ(copy.m_radius, 0.25f);
    EXPECT_EQ(copy.GetChildCount(), 1);
    DestroyShape(clone, &allocator);
}

// Edge radius 0.11 against the default offset 0.01: casts as a capsule of radius 0.1.
TEST(Kb2Shape, RoundedOpsEdgeRayCasts)
{
    b2EdgeShape rounded;
    rounded.SetTwoSided(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
    rounded.m_radius = 0.11f;
    b2EdgeShape plain = rounded;
    plain.m_radius = GetTuning().contactOffset;

    b2RayCastOutput output;
    ASSERT_TRUE(RayCast(rounded, &output, Ray(5.0f, 0.0f, -5.0f, 0.0f), kIdentity, 0)); // the rounded end
    EXPECT_NEAR(output.fraction, 0.39f, 1e-5f);
    EXPECT_NEAR(output.normal.x, 1.0f, 1e-5f);
    ASSERT_TRUE(RayCast(rounded, &output, Ray(0.0f, 5.0f, 0.0f, -5.0f), kIdentity, 0));
    EXPECT_NEAR(output.fraction, 0.49f, 1e-5f);

    // At the offset: the stock segment cast, which a ray along the segment misses.
    EXPECT_FALSE(RayCast(plain, &output, Ray(5.0f, 0.0f, -5.0f, 0.0f), kIdentity, 0));
    ASSERT_TRUE(RayCast(plain, &output, Ray(0.0f, 5.0f, 0.0f, -5.0f), kIdentity, 0));
    b2RayCastOutput stock;
    ASSERT_TRUE(plain.RayCast(&stock, Ray(0.0f, 5.0f, 0.0f, -5.0f), kIdentity, 0));
    EXPECT_EQ(output.fraction, stock.fraction);
    EXPECT_EQ(output.normal, stock.normal);

    // A chain child follows the edge rule.
    const b2Vec2 vertices[3] = {{-3.0f, 0.0f}, {-1.0f, 0.0f}, {1.0f, 0.0f}};
    b2ChainShape chain;
    chain.CreateChain(vertices, 3, b2Vec2(-4.0f, 0.0f), b2Vec2(2.0f, 0.0f));
    chain.m_radius = 0.11f;
    ASSERT_TRUE(RayCast(chain, &output, Ray(5.0f, 0.0f, -5.0f, 0.0f), kIdentity, 1));
    EXPECT_NEAR(output.fraction, 0.39f, 1e-5f);

    // The point test uses the edge's whole radius.
    EXPECT_TRUE(TestPoint(rounded, kIdentity, b2Vec2(1.1f, 0.0f)));
    EXPECT_FALSE(TestPoint(rounded, kIdentity, b2Vec2(1.12f, 0.0f)));
}

TEST(Kb2Shape, RoundedOpsPolygonRayCasts)
{
    b2PolygonShape box = Box(0.5f, 0.5f);
    box.m_radius = GetTuning().contactOffset;
    // At the offset: exactly the stock cast, for rays from every side.
    for (int i = 0; i < 16; ++i)
    {
        const float angle = float(i) * b2_pi / 8.0f + 0.1f;
        const b2RayCastInput input = Ray(3.0f * std::cos(angle), 3.0f * std::sin(angle), -0.2f * std::sin(angle), 0.2f * std::cos(angle));
        const b2Transform xf = Pose(0.1f, -0.2f, 0.3f);
        b2RayCastOutput engine{}, stock{};
        const bool engineHit = RayCast(box, &engine, input, xf, 0);
        ASSERT_EQ(engineHit, box.RayCast(&stock, input, xf, 0)) << i;
        if (engineHit)
        {
            EXPECT_EQ(engine.fraction, stock.fraction);
            EXPECT_EQ(engine.normal, stock.normal);
        }
    }

    // Radius 0.26: the sides are capsules of radius 0.25.
    box.m_radius = 0.26f;
    b2RayCastOutput output;
    ASSERT_TRUE(RayCast(box, &output, Ray(0.0f, 5.0f, 0.0f, -5.0f), kIdentity, 0));
    EXPECT_NEAR(output.fraction, (5.0f - 0.75f) / 10.0f, 1e-5f);
    EXPECT_NEAR(output.normal.y, 1.0f, 1e-5f);
    ASSERT_TRUE(RayCast(box, &output, Ray(3.0f, 3.0f, -3.0f, -3.0f), kIdentity, 0)); // a rounded corner
    const float corner = 0.5f + 0.25f * std::sqrt(0.5f);
    EXPECT_NEAR(output.fraction, (3.0f - corner) / 6.0f, 1e-5f);
    EXPECT_NEAR(output.normal.x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(output.normal.y, std::sqrt(0.5f), 1e-5f);
    EXPECT_FALSE(RayCast(box, &output, Ray(0.0f, 5.0f, 0.0f, -5.0f, 0.4f), kIdentity, 0));
}

TEST(Kb2Shape, RoundedOpsEdgeBoxes)
{
    struct BoxCase
    {
        float radius;
        bool rounding;
        float expectedMargin;
    };
    // Above the offset (0.01) the box rounds by radius - offset, at or below it by the radius.
    const BoxCase cases[] = {{0.11f, true, 0.1f}, {0.11f, false, 0.0f}, {0.005f, true, 0.005f}, {0.005f, false, 0.0f}};
    for (const BoxCase& c : cases)
    {
        b2EdgeShape edge;
        edge.SetTwoSided(b2Vec2(-1.0f, 0.5f), b2Vec2(1.0f, -0.5f));
        edge.m_radius = c.radius;
        b2AABB box;
        ComputeAABB(edge, &box, Pose(2.0f, 0.0f), 0, c.rounding);
        EXPECT_NEAR(box.lowerBound.x, 1.0f - c.expectedMargin, 1e-6f) << c.radius << " " << c.rounding;
        EXPECT_NEAR(box.lowerBound.y, -0.5f - c.expectedMargin, 1e-6f);
        EXPECT_NEAR(box.upperBound.x, 3.0f + c.expectedMargin, 1e-6f);
        EXPECT_NEAR(box.upperBound.y, 0.5f + c.expectedMargin, 1e-6f);
    }
}

TEST(Kb2Shape, RoundedOpsMassEqualsStockWithArea)
{
    const b2CircleShape circle = Circle(0.5f, b2Vec2(1.0f, 2.0f));
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f, b2Vec2(0.5f, -1.0f), 0.3f);
    struct MassCase
    {
        const b2Shape* shape;
        float density;
        float area;
    };
    const MassCase cases[] = {{&circle, 2.0f, 3.1415927f * 0.25f}, {&box, 3.0f, 2.0f}, {&box, 0.0f, 2.0f}};
    for (const MassCase& c : cases)
    {
        ::b2MassData stock;
        c.shape->ComputeMass(&stock, c.density);
        const b2MassData engine = ComputeMass(*c.shape, c.density);
        EXPECT_EQ(engine.mass, stock.mass);
        EXPECT_EQ(engine.center, stock.center);
        EXPECT_EQ(engine.I, stock.I);
        EXPECT_NEAR(engine.area, c.area, 1e-5f);
    }
}

TEST(Kb2Shape, RoundedOpsCapsuleDistanceProxyNeverReachesTheStockSwitch)
{
    const b2CapsuleShape capsule(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), 0.5f);
    b2DistanceProxy proxy;
    MakeDistanceProxy(&proxy, capsule, 0);
    ASSERT_EQ(proxy.m_count, 2);
    EXPECT_EQ(proxy.m_vertices[0], capsule.m_vertex1);
    EXPECT_EQ(proxy.m_vertices[1], capsule.m_vertex2);
    EXPECT_EQ(proxy.m_radius, 0.5f);

    // Overlap through the capsule's proxy; within and beyond the radius.
    const b2CircleShape circle = Circle(0.25f);
    EXPECT_TRUE(TestOverlap(capsule, 0, circle, 0, kIdentity, Pose(0.5f, 0.7f)));
    EXPECT_FALSE(TestOverlap(capsule, 0, circle, 0, kIdentity, Pose(0.5f, 0.8f)));
    EXPECT_TRUE(TestOverlap(circle, 0, capsule, 0, Pose(1.7f, 0.0f), kIdentity));
}

#if !defined(__SANITIZE_THREAD__)
// Why the engine forms exist: the installed library aborts on a fifth shape type.
TEST(Kb2ShapeDeathTest, StockDistanceProxyAbortsOnACapsule)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const b2CapsuleShape capsule(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f), 0.5f);
    EXPECT_DEATH(
        {
            b2DistanceProxy proxy;
            proxy.Set(&capsule, 0);
        },
        "");
}
#endif

TEST(Kb2Shape, UnusableShapesAreRecognised)
{
    b2PolygonShape twoVertices;
    SetTwoVertexPolygon(&twoVertices, b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), 0.01f);
    b2CircleShape nanCircle = Circle(0.5f);
    nanCircle.m_p.x = NAN;
    b2CircleShape negative = Circle(-1.0f);
    b2ChainShape empty;
    b2CapsuleShape infinite(b2Vec2(0.0f, 0.0f), b2Vec2(INFINITY, 0.0f), 0.5f);
    b2CircleShape unknown = Circle(0.5f);
    unknown.m_type = static_cast<b2Shape::Type>(7);
    b2PolygonShape flat = Box(1.0f, 1.0f);
    flat.m_count = 3;
    flat.m_vertices[2] = 0.5f * (flat.m_vertices[0] + flat.m_vertices[1]); // collinear: no area
    b2Vec2 closeVertices[3] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {1.001f, 0.0f}};
    b2ChainShape close; // filled by hand: the library's set-up asserts on it
    close.m_vertices = closeVertices;
    close.m_count = 3;
    const b2Shape* unusable[] = {&twoVertices, &nanCircle, &negative, &empty, &infinite, &unknown, &flat, &close};
    for (const b2Shape* shape : unusable)
        EXPECT_FALSE(IsUsableShape(*shape)) << shape->m_type;
    close.m_vertices = nullptr;
    const b2PolygonShape box = Box(1.0f, 1.0f);
    EXPECT_TRUE(IsUsableShape(box));
    EXPECT_TRUE(IsUsableShape(b2CapsuleShape()));
}

// The library's own memory is the engine's, under the Physics2D label: its tree nodes and large
// block-allocator requests come through b2Alloc_Default.
TEST(Kb2Memory, LibraryAllocationsCarryThePhysics2DLabel)
{
    BaseAllocator* allocator = GetMemoryManager().GetAllocator(MemLabelIdentifier::Physics2D);
    ASSERT_NE(allocator, nullptr);
    const uint32_t before = allocator->GetNumberOfAllocations();
    {
        b2DynamicTree tree;
        b2AABB box;
        for (int i = 0; i < 200; ++i)
        {
            box.lowerBound.Set(float(i), 0.0f);
            box.upperBound.Set(float(i) + 0.5f, 0.5f);
            tree.CreateProxy(box, nullptr);
        }
        EXPECT_GT(allocator->GetNumberOfAllocations(), before);
    }
    b2BlockAllocator blocks;
    void* large = blocks.Allocate(4096); // above the block sizes: straight from b2Alloc
    EXPECT_EQ(GetMemoryManager().FindAllocatorContaining(large), allocator);
    blocks.Free(large, 4096);
}
} // namespace
} // namespace kb2test
