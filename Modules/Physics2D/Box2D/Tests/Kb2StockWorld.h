// The stock library's own world on a scene, as the anchor of the step tests and benchmarks. Its
// headers stay inside Kb2StockWorld.cpp, the one kb2 test source allowed to include them.
#pragma once
#include <memory>
#include <vector>

#include <box2d/b2_time_step.h>

#include "Modules/Physics2D/Box2D/Tests/Kb2Scenes.h"

namespace kb2test
{
class StockWorld
{
public:
    explicit StockWorld(const Scene& scene);
    ~StockWorld();
    StockWorld(const StockWorld&) = delete;
    StockWorld& operator=(const StockWorld&) = delete;

    void Step(float dt, int velocityIterations, int positionIterations);
    // The bodies' origins, in the order of the scene's shapes.
    std::vector<b2Vec2> Positions() const;
    int AwakeCount() const;
    b2Profile GetProfile() const;

private:
    struct Bodies;
    std::unique_ptr<Bodies> m_bodies;
};
} // namespace kb2test
