#include "Modules/Physics2D/Box2D/Tests/Kb2Scenes.h"

#include <random>

#include "Modules/Physics2D/Box2D/b2World.h"

namespace kb2test
{
namespace
{
SceneShape StaticBox(const b2Vec2& position, const b2Vec2& halfSize)
{
    SceneShape shape;
    shape.dynamic = false;
    shape.position = position;
    shape.halfSize = halfSize;
    return shape;
}

SceneShape Ground()
{
    return StaticBox(b2Vec2(0.0f, -0.5f), b2Vec2(40.0f, 0.5f));
}
} // namespace

Scene ColumnScene(int boxes)
{
    Scene scene;
    scene.shapes.push_back(Ground());
    for (int i = 0; i < boxes; ++i)
    {
        SceneShape box;
        box.position.Set(0.0f, 0.5f + kRestGap + float(i) * (1.0f + kRestGap));
        scene.shapes.push_back(box);
    }
    return scene;
}

Scene PyramidScene(int base)
{
    Scene scene;
    scene.shapes.push_back(Ground());
    for (int row = 0; row < base; ++row)
    {
        const int count = base - row;
        const float y = 0.5f + kRestGap + float(row) * (1.0f + kRestGap);
        for (int i = 0; i < count; ++i)
        {
            SceneShape box;
            // Boxes 1.1 apart: rows rest on two boxes each.
            box.position.Set((float(i) - 0.5f * float(count - 1)) * 1.1f, y);
            scene.shapes.push_back(box);
        }
    }
    return scene;
}

Scene PileScene(int count)
{
    Scene scene;
    const float halfWidth = 0.5f * float(count) / 20.0f + 2.0f;
    scene.shapes.push_back(StaticBox(b2Vec2(0.0f, -0.5f), b2Vec2(halfWidth + 1.0f, 0.5f)));
    scene.shapes.push_back(StaticBox(b2Vec2(-halfWidth - 0.5f, 20.0f), b2Vec2(0.5f, 20.0f)));
    scene.shapes.push_back(StaticBox(b2Vec2(halfWidth + 0.5f, 20.0f), b2Vec2(0.5f, 20.0f)));
    std::mt19937 random{uint32_t(count)};
    std::uniform_real_distribution<float> size(0.3f, 0.5f), jitter(-0.05f, 0.05f);
    const int perRow = int(halfWidth * 2.0f / 1.1f);
    for (int i = 0; i < count; ++i)
    {
        SceneShape box;
        box.halfSize.Set(size(random), size(random));
        box.position.Set(-halfWidth + 0.6f + float(i % perRow) * 1.1f + jitter(random), 0.6f + float(i / perRow) * 1.1f);
        box.angle = jitter(random);
        scene.shapes.push_back(box);
    }
    return scene;
}

Scene IslandsScene(int islands, int height)
{
    Scene scene;
    const float spacing = 1.5f;
    scene.shapes.push_back(StaticBox(b2Vec2(0.0f, -0.5f), b2Vec2(0.5f * spacing * float(islands) + 1.0f, 0.5f)));
    for (int column = 0; column < islands; ++column)
    {
        const float x = (float(column) - 0.5f * float(islands - 1)) * spacing;
        for (int i = 0; i < height; ++i)
        {
            SceneShape box;
            box.position.Set(x, 0.5f + kRestGap + float(i) * (1.0f + kRestGap));
            scene.shapes.push_back(box);
        }
    }
    return scene;
}

Scene BulletPegScene(int count)
{
    Scene scene;
    scene.gravity.SetZero();
    const int perRow = 50;
    for (int i = 0; i < count; ++i)
    {
        const b2Vec2 peg(3.0f * float(i % perRow), 3.0f * float(i / perRow));
        scene.shapes.push_back(StaticBox(peg, b2Vec2(0.2f, 0.2f)));
        SceneShape bullet;
        bullet.circle = true;
        bullet.bullet = true;
        bullet.halfSize.Set(0.1f, 0.1f);
        bullet.position = peg - b2Vec2(0.45f, 0.0f);
        bullet.velocity.Set(60.0f, 0.0f);
        scene.shapes.push_back(bullet);
    }
    return scene;
}

Scene BulletBoxScene(int count)
{
    Scene scene;
    scene.gravity.SetZero();
    const float half = 20.0f;
    const float wall = 0.05f;
    scene.shapes.push_back(StaticBox(b2Vec2(0.0f, -half), b2Vec2(half, wall)));
    scene.shapes.push_back(StaticBox(b2Vec2(0.0f, half), b2Vec2(half, wall)));
    scene.shapes.push_back(StaticBox(b2Vec2(-half, 0.0f), b2Vec2(wall, half)));
    scene.shapes.push_back(StaticBox(b2Vec2(half, 0.0f), b2Vec2(wall, half)));
    std::mt19937 random{uint32_t(count)};
    std::uniform_real_distribution<float> position(-half + 1.0f, half - 1.0f), direction(-1.0f, 1.0f);
    for (int i = 0; i < count; ++i)
    {
        SceneShape bullet;
        bullet.circle = true;
        bullet.bullet = true;
        bullet.halfSize.Set(0.1f, 0.1f);
        bullet.position.Set(position(random), position(random));
        b2Vec2 velocity(direction(random), direction(random));
        velocity.Normalize();
        bullet.velocity = 60.0f * velocity;
        bullet.friction = 0.0f;
        bullet.restitution = 1.0f;
        scene.shapes.push_back(bullet);
    }
    return scene;
}

std::vector<kb2::b2Body*> BuildScene(kb2::b2World& world, const Scene& scene)
{
    world.SetGravity(scene.gravity);
    world.SetAllowSleeping(scene.allowSleep);
    std::vector<kb2::b2Body*> bodies;
    for (const SceneShape& shape : scene.shapes)
    {
        kb2::b2BodyDef def;
        def.type = shape.dynamic ? kb2::b2_dynamicBody : kb2::b2_staticBody;
        def.position = shape.position;
        def.angle = shape.angle;
        def.linearVelocity = shape.velocity;
        def.bullet = shape.bullet;
        kb2::b2Body* body = world.CreateBody(def);
        b2PolygonShape box;
        b2CircleShape circle;
        kb2::b2FixtureDef fixture;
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
        body->CreateFixture(fixture);
        bodies.push_back(body);
    }
    return bodies;
}
} // namespace kb2test
