// The 5x5 contact registry, the capsule contact classes and contacts of bodyless fixtures.
#include <gtest/gtest.h>

#include <set>

#include "Modules/Physics2D/Box2D/ContactRegistry.h"
#include "Modules/Physics2D/Box2D/Tests/Kb2TestSupport.h"

namespace kb2test
{
namespace
{
// One shape of every type, and a bodyless fixture holding it.
struct ShapeSet
{
    b2CircleShape circle = Circle(0.5f);
    b2EdgeShape edge;
    b2PolygonShape polygon = Box(0.5f, 0.5f);
    b2ChainShape chain;
    b2CapsuleShape capsule{b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f), 0.25f};
    b2Fixture fixtures[kShapeTypeCount];

    ShapeSet()
    {
        edge.SetTwoSided(b2Vec2(-1.0f, 0.0f), b2Vec2(1.0f, 0.0f));
        const b2Vec2 vertices[3] = {{-2.0f, 0.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}};
        chain.CreateChain(vertices, 3, b2Vec2(-3.0f, 0.0f), b2Vec2(3.0f, 0.0f));
        b2Shape* shapes[kShapeTypeCount] = {&circle, &edge, &polygon, &chain, &capsule};
        for (int32 type = 0; type < kShapeTypeCount; ++type)
            fixtures[type].m_shape = shapes[type];
    }
};

const char* const kTypeNames[kShapeTypeCount] = {"circle", "edge", "polygon", "chain", "capsule"};

TEST(Kb2Contact, RegistryCreatesTheClassOfEveryPairWithItsPrimaryOrder)
{
    // The type fixture A gets for each unordered pair; -1 where no class exists.
    const int32 first[kShapeTypeCount][kShapeTypeCount] = {
        //  circle         edge        polygon        chain        capsule
        {kShapeCircle, kShapeEdge, kShapePolygon, kShapeChain, kShapeCapsule},   // circle
        {kShapeEdge, -1, kShapeEdge, -1, kShapeEdge},                            // edge
        {kShapePolygon, kShapeEdge, kShapePolygon, kShapeChain, kShapePolygon},  // polygon
        {kShapeChain, -1, kShapeChain, -1, kShapeChain},                         // chain
        {kShapeCapsule, kShapeEdge, kShapePolygon, kShapeChain, kShapeCapsule},  // capsule
    };
    ShapeSet shapes;
    b2BlockAllocator allocator;
    for (int32 a = 0; a < kShapeTypeCount; ++a)
    {
        for (int32 b = 0; b < kShapeTypeCount; ++b)
        {
            SCOPED_TRACE(std::string(kTypeNames[a]) + " x " + kTypeNames[b]);
            b2Contact* contact = b2Contact::Create(&shapes.fixtures[a], 0, &shapes.fixtures[b], 0, &allocator);
            if (first[a][b] < 0)
            {
                EXPECT_EQ(contact, nullptr);
                continue;
            }
            ASSERT_NE(contact, nullptr);
            EXPECT_EQ(contact->GetFixtureA()->GetType(), first[a][b]);
            EXPECT_EQ(contact->GetFixtureA(), first[a][b] == a ? &shapes.fixtures[a] : &shapes.fixtures[b]);
            EXPECT_EQ(GetContactRegister(a, b).primary, first[a][b] == a);
            b2Contact::Destroy(contact, &allocator);
        }
    }
    EXPECT_EQ(GetContactRegister(5, 0).createFcn, nullptr);
    EXPECT_EQ(GetContactRegister(-1, 0).createFcn, nullptr);
}

void SetHorizontalSegmentPolygon(b2PolygonShape* polygon, float x1, float x2, float y, float radius)
{
    polygon->m_count = 2;
    polygon->m_vertices[0].Set(x1, y);
    polygon->m_vertices[1].Set(x2, y);
    polygon->m_centroid.Set(0.5f * (x1 + x2), y);
    polygon->m_normals[0].Set(0.0f, -1.0f); // (q - p) turned clockwise, p left of q
    polygon->m_normals[1].Set(0.0f, 1.0f);
    polygon->m_radius = radius;
}

void ExpectSameManifold(const ::b2Manifold& engine, const ::b2Manifold& stock)
{
    ASSERT_EQ(engine.pointCount, stock.pointCount);
    EXPECT_EQ(engine.type, stock.type);
    EXPECT_NEAR(engine.localNormal.x, stock.localNormal.x, 1e-6f);
    EXPECT_NEAR(engine.localNormal.y, stock.localNormal.y, 1e-6f);
    EXPECT_NEAR(engine.localPoint.x, stock.localPoint.x, 1e-6f);
    EXPECT_NEAR(engine.localPoint.y, stock.localPoint.y, 1e-6f);
    for (int32 i = 0; i < stock.pointCount; ++i)
    {
        EXPECT_NEAR(engine.points[i].localPoint.x, stock.points[i].localPoint.x, 1e-6f);
        EXPECT_NEAR(engine.points[i].localPoint.y, stock.points[i].localPoint.y, 1e-6f);
        EXPECT_EQ(engine.points[i].id.key, stock.points[i].id.key);
    }
}

// Each capsule class's manifold equals the stock collide function on the same shapes made by
// hand: a radius edge against a circle, or two-vertex polygons.
TEST(Kb2Contact, RegistryCapsuleEvaluateEqualsStockCollide)
{
    ShapeSet shapes;
    b2BlockAllocator allocator;
    const b2Transform poses[] = {Pose(0.0f, 0.0f), Pose(0.2f, 0.55f, 0.3f), Pose(-0.7f, 0.3f, -1.2f), Pose(0.0f, 5.0f)};

    b2EdgeShape capsuleEdge;
    capsuleEdge.SetTwoSided(b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f));
    capsuleEdge.m_radius = 0.25f;
    b2PolygonShape capsulePolygon, edgePolygon, chainChildPolygon;
    SetHorizontalSegmentPolygon(&capsulePolygon, -0.5f, 0.5f, 0.0f, 0.25f);
    SetHorizontalSegmentPolygon(&edgePolygon, -1.0f, 1.0f, 0.0f, shapes.edge.m_radius);
    SetHorizontalSegmentPolygon(&chainChildPolygon, 0.0f, 2.0f, 0.0f, shapes.chain.m_radius); // child 1, no neighbours

    struct EvaluateCase
    {
        int32 typeA, typeB, childA;
    };
    const EvaluateCase cases[] = {{kShapeCapsule, kShapeCircle, 0}, {kShapePolygon, kShapeCapsule, 0}, {kShapeCapsule, kShapeCapsule, 0},
                                  {kShapeEdge, kShapeCapsule, 0}, {kShapeChain, kShapeCapsule, 1}};
    int touching = 0;
    for (const EvaluateCase& c : cases)
    {
        for (const b2Transform& xfB : poses)
        {
            SCOPED_TRACE(std::string(kTypeNames[c.typeA]) + " x " + kTypeNames[c.typeB]);
            const b2Transform xfA = Pose(0.1f, -0.05f, 0.1f);
            b2Contact* contact = b2Contact::Create(&shapes.fixtures[c.typeA], c.childA, &shapes.fixtures[c.typeB], 0, &allocator);
            ASSERT_NE(contact, nullptr);
            ASSERT_EQ(contact->GetFixtureA()->GetType(), c.typeA);
            ::b2Manifold engine;
            contact->Evaluate(&engine, xfA, xfB);
            b2Contact::Destroy(contact, &allocator);

            ::b2Manifold stock;
            switch (c.typeA * 10 + c.typeB)
            {
                case kShapeCapsule * 10 + kShapeCircle: b2CollideEdgeAndCircle(&stock, &capsuleEdge, xfA, &shapes.circle, xfB); break;
                case kShapePolygon * 10 + kShapeCapsule: b2CollidePolygons(&stock, &shapes.polygon, xfA, &capsulePolygon, xfB); break;
                case kShapeCapsule * 10 + kShapeCapsule: b2CollidePolygons(&stock, &capsulePolygon, xfA, &capsulePolygon, xfB); break;
                case kShapeEdge * 10 + kShapeCapsule: b2CollidePolygons(&stock, &edgePolygon, xfA, &capsulePolygon, xfB); break;
                default: b2CollidePolygons(&stock, &chainChildPolygon, xfA, &capsulePolygon, xfB); break;
            }
            ExpectSameManifold(engine, stock);
            touching += engine.pointCount > 0 ? 1 : 0;
        }
    }
    EXPECT_GE(touching, 10); // most poses touch, so the points were compared
}

TEST(Kb2Contact, RegistryChainAgainstCapsuleMakesOneContactPerOverlappingChild)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    const b2Vec2 vertices[5] = {{-4.0f, 0.0f}, {-2.0f, 0.0f}, {0.0f, 0.0f}, {2.0f, 0.0f}, {4.0f, 0.0f}};
    b2ChainShape chain;
    chain.CreateChain(vertices, 5, b2Vec2(-5.0f, 0.0f), b2Vec2(5.0f, 0.0f));
    AddBody(world, b2_staticBody, b2Vec2(0.0f, 0.0f), chain);
    const b2CapsuleShape capsule(b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f), 0.25f);
    AddBody(world, b2_dynamicBody, b2Vec2(0.3f, 0.2f), capsule);
    world.Step(0.0f, 8, 3); // the contact update alone: nothing moves
    ExpectInvariants(world);

    std::set<int32> children;
    for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext())
    {
        ASSERT_EQ(contact->GetFixtureA()->GetType(), kShapeChain);
        ASSERT_EQ(contact->GetFixtureB()->GetType(), kShapeCapsule);
        children.insert(contact->GetChildIndexA());
        // Evaluated from the child's two vertices alone.
        b2PolygonShape child, capsulePolygon;
        const float x1 = vertices[contact->GetChildIndexA()].x;
        SetHorizontalSegmentPolygon(&child, x1, x1 + 2.0f, 0.0f, chain.m_radius);
        SetHorizontalSegmentPolygon(&capsulePolygon, -0.5f, 0.5f, 0.0f, 0.25f);
        ::b2Manifold stock;
        b2CollidePolygons(&stock, &child, contact->GetFixtureA()->GetBody()->GetTransform(), &capsulePolygon,
                          contact->GetFixtureB()->GetBody()->GetTransform());
        ExpectSameManifold(*contact->GetManifold(), stock);
        EXPECT_TRUE(contact->IsTouching());
    }
    EXPECT_EQ(children, (std::set<int32>{1, 2}));
}

// The particle search's use: a temporary fixture without a body against a world fixture.
TEST(Kb2Contact, BodylessFixtureCreateEvaluateDestroy)
{
    b2World world(b2Vec2(0.0f, 0.0f));
    const b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* body = AddBody(world, b2_dynamicBody, b2Vec2(0.0f, 0.0f), box);
    body->SetAwake(false);
    b2Fixture* boxFixture = body->GetFixtureList();

    b2CircleShape particle = Circle(0.1f);
    b2Fixture temporary;
    temporary.m_shape = &particle;
    b2BlockAllocator allocator;

    struct BodylessCase
    {
        b2Vec2 particlePosition;
        int32 pointCount;
    };
    for (const BodylessCase& c : {BodylessCase{{0.55f, 0.0f}, 1}, BodylessCase{{3.0f, 0.0f}, 0}})
    {
        b2Contact* contact = b2Contact::Create(&temporary, 0, boxFixture, 0, &allocator);
        ASSERT_NE(contact, nullptr);
        ASSERT_EQ(contact->GetFixtureA(), boxFixture); // polygon-circle: the polygon is A
        ASSERT_EQ(contact->GetFixtureB(), &temporary);
        contact->Evaluate(contact->GetManifold(), body->GetTransform(), b2Transform(c.particlePosition, b2Rot(0.0f)));
        EXPECT_EQ(contact->GetManifold()->pointCount, c.pointCount);
        // Destroyed with its points still set: the bodyless side keeps it from waking anything.
        b2Contact::Destroy(contact, &allocator);
        EXPECT_FALSE(body->IsAwake());
    }
    EXPECT_EQ(world.GetContactCount(), 0);
}
} // namespace
} // namespace kb2test
