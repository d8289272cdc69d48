// A replica of the game's physics clock: automatic simulation off, and every frame the script
// steps the default scene by the fixed step while the lag holds one, then by what is left.
#include <gtest/gtest.h>
#include <vector>
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Misc/PlayerLoop.h"

namespace physics2dscriptclocktest
{
using physics2dtest::Physics2D;
using physics2dtest::AddBox;

// Counts the contact solves: one per step of a resting pair.
class SolveCounter : public kb2::b2ContactListener
{
public:
    void PreSolve(kb2::b2Contact*, const kb2::b2Manifold*) override { ++solves; }
    int32_t solves = 0;
};

struct ScriptClock
{
    PhysicsManager2D& manager;
    double lag = 0.0;
    std::vector<float> steps;

    void Frame(double elapsed, float fixedStep)
    {
        lag += elapsed;
        while (lag >= double(fixedStep))
        {
            Simulate(fixedStep);
            lag -= double(fixedStep);
        }
        if (lag > 0.0)
        {
            Simulate(float(lag));
            lag = 0.0;
        }
    }
    void Simulate(float step)
    {
        if (manager.SimulateFromScript(manager.DefaultPhysicsSceneHandle(), step))
            steps.push_back(step);
    }
};

TEST_F(Physics2D, ScriptClockLoopRunsEveryElapsedStep)
{
    Settings().m_AutoSimulation = false;
    Rigidbody2D& ground = MakeBody("Ground", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kStatic);
    Rigidbody2D& box = MakeBody("Box", Vector3f(0.0f, 0.995f, 0.0f));
    box.SetSleepMode(Rigidbody2D::kNeverSleep);
    AddBox(ground, 5.0f, 0.5f);
    AddBox(box, 0.5f, 0.5f);
    SolveCounter counter;
    DefaultScene().GetWorld()->SetContactListener(&counter);

    const float fixed = Time().GetFixedDeltaTime();
    ScriptClock clock{Manager()};
    clock.Frame(3.0 * fixed + 0.005, fixed);
    DefaultScene().GetWorld()->SetContactListener(DefaultScene().GetContactListener());
    ASSERT_EQ(4u, clock.steps.size());
    EXPECT_EQ((std::vector<float>{fixed, fixed, fixed}), std::vector<float>(clock.steps.begin(), clock.steps.begin() + 3));
    EXPECT_NEAR(0.005f, clock.steps[3], 1e-6f);
    EXPECT_EQ(4, counter.solves) << "each step solved its contact";
    EXPECT_TRUE(m_Log.Messages().empty());
}

// With automatic simulation and automatic sync off, a Transform moved between frames reaches its
// body at the next script step: the fixed update, the frame's interpolation and body reads
// leave it where it was.
TEST_F(Physics2D, ScriptClockLoopSyncsTransformsAtTheNextSimulate)
{
    Settings().m_AutoSimulation = false;
    Settings().m_AutoSyncTransforms = false;
    Rigidbody2D& body = MakeBody("Dragged", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    ScriptClock clock{Manager()};
    clock.Frame(Time().GetFixedDeltaTime(), Time().GetFixedDeltaTime());

    TransformOf(body).SetPosition(Vector3f(2.0f, 1.0f, 0.0f));
    for (int32_t frame = 1; frame <= 3; ++frame)
    {
        physics2dtest::SetClock(0.05 * frame);
        PlayerLoop();
    }
    ASSERT_TRUE(WasWorldPlayingAtPlayerLoopStart());
    EXPECT_EQ(Vector2f(0.0f, 0.0f), body.GetPosition());
    clock.Frame(Time().GetFixedDeltaTime(), Time().GetFixedDeltaTime());
    EXPECT_EQ(Vector2f(2.0f, 1.0f), body.GetPosition());

    Settings().m_AutoSyncTransforms = true;
    TransformOf(body).SetPosition(Vector3f(-1.0f, 0.0f, 0.0f));
    EXPECT_EQ(Vector2f(-1.0f, 0.0f), body.GetPosition()) << "a body read syncs first when asked to";
}
} // namespace physics2dscriptclocktest
