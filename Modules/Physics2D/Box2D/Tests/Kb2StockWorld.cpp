// The only kb2 test source that includes the stock world: the CMake check of stock headers
// leaves it out. It includes nothing of kb2's world.
#include "Modules/Physics2D/Box2D/Tests/Kb2StockWorld.h"

#include <box2d/box2d.h>

namespace kb2test
{
struct StockWorld::Bodies
{
    b2World world{b2Vec2(0.0f, 0.0f)};
    std::vector<b2Body*> bodies;
};

StockWorld::StockWorld(const Scene& scene) : m_bodies(std::make_unique<Bodies>())
{
    b2World& world = m_bodies->world;
    world.SetGravity(scene.gravity);
    world.SetAllowSleeping(scene.allowSleep);
    for (const SceneShape& shape : scene.shapes)
    {
        b2BodyDef def;
        def.type = shape.dynamic ? b2_dynamicBody : b2_staticBody;
        def.position = shape.position;
        def.angle = shape.angle;
        def.linearVelocity = shape.velocity;
        def.bullet = shape.bullet;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        b2CircleShape circle;
        b2FixtureDef fixture;
        if (shape.circle)
        {
            circle.m_radius = shape.halfSize.x;
            fixture.shape = &circle;
        }
        else
        {
            box.SetAsBox(shape.halfSize.x, shape.halfSize.y);
            fixture.shape = &box;
        }
        fixture.density = shape.density;
        fixture.friction = shape.friction;
        fixture.restitution = shape.restitution;
        body->CreateFixture(&fixture);
        m_bodies->bodies.push_back(body);
    }
}

StockWorld::~StockWorld() = default;

void StockWorld::Step(float dt, int velocityIterations, int positionIterations)
{
    m_bodies->world.Step(dt, velocityIterations, positionIterations);
}

std::vector<b2Vec2> StockWorld::Positions() const
{
    std::vector<b2Vec2> positions;
    for (const b2Body* body : m_bodies->bodies)
        positions.push_back(body->GetPosition());
    return positions;
}

int StockWorld::AwakeCount() const
{
    int awake = 0;
    for (const b2Body* body : m_bodies->bodies)
        awake += body->IsAwake() ? 1 : 0;
    return awake;
}

b2Profile StockWorld::GetProfile() const
{
    return m_bodies->world.GetProfile();
}
} // namespace kb2test
