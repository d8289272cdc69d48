// Scenes described once and built both in a kb2 world and in the stock library's world
// (Kb2StockWorld.h), for the step tests and the benchmarks: boxes and circles with material.
#pragma once
#include <box2d/b2_math.h>

#include <vector>

namespace kb2
{
class b2Body;
class b2World;
} // namespace kb2

namespace kb2test
{
struct SceneShape
{
    bool dynamic = true;
    bool circle = false;
    bool bullet = false;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 halfSize = b2Vec2(0.5f, 0.5f); // x is the radius of a circle
    b2Vec2 velocity = b2Vec2(0.0f, 0.0f);
    float density = 1.0f;
    float friction = 0.6f;
    float restitution = 0.0f;
};

struct Scene
{
    b2Vec2 gravity = b2Vec2(0.0f, -10.0f);
    bool allowSleep = true;
    std::vector<SceneShape> shapes;
};

// Between the cores of boxes at rest: each contact at the separation the position solver keeps
// (-0.005 with the 0.01 polygon skins).
constexpr float kRestGap = 0.015f;
// Unit boxes at rest on a wide static ground whose top is y = 0 (its first shape).
Scene ColumnScene(int boxes);
// Rows of base, base - 1, ..., 1 boxes at rest, each row centred on the gaps of the one below.
Scene PyramidScene(int base);
// count boxes of mixed sizes in a static container, in loose rows above its floor.
Scene PileScene(int count);
// islands columns of height unit boxes at rest on one wide static ground, far enough apart that
// each column is an island of its own.
Scene IslandsScene(int islands, int height);
// count static pegs in a grid, each with a bullet circle just left of it flying at it at 60 units
// per second, without gravity: count continuous contacts, each with an impact in the next step.
Scene BulletPegScene(int count);
// count bullet circles at 60 units per second in a closed box of thin walls, without gravity.
// Slow enough that no collision lifts a bullet over the stock world's cap of 2 units per step
// (the engine's is 100), which would brake the anchor's bullets.
Scene BulletBoxScene(int count);

// The scene's bodies in a kb2 world, in the order of its shapes.
std::vector<kb2::b2Body*> BuildScene(kb2::b2World& world, const Scene& scene);
} // namespace kb2test
