// The simulation step: its refusals, the empty world, a step of 0, local scenes, and the
// write-back of poses to Transforms by hierarchy depth.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace physics2dsimulatetest
{
using physics2dtest::Physics2D;
using physics2dtest::AddBox;

// Calls Simulate on its scene from inside the world step's contact report.
class ReenteringListener : public kb2::b2ContactListener
{
public:
    ReenteringListener(PhysicsManager2D& manager, PhysicsScene2D& scene) : m_Manager(manager), m_Scene(scene) {}
    void BeginContact(kb2::b2Contact*) override { results.push_back(m_Manager.Simulate(m_Scene, 0.02f)); }
    std::vector<bool> results;

private:
    PhysicsManager2D& m_Manager;
    PhysicsScene2D& m_Scene;
};

TEST_F(Physics2D, SimulateRulesRefuseWithTheirWarningsAndChangeNothing)
{
    Rigidbody2D& body = MakeBody("Body", Vector3f(1.0f, 2.0f, 0.0f));
    ASSERT_TRUE(Step(0.02f));
    const Vector3f before = TransformOf(body).GetPosition();
    const double lastTime = DefaultScene().m_LastSimulationTime;
    m_Log.Clear();

    EXPECT_FALSE(Step(-0.01f));
    EXPECT_FALSE(Manager().SimulateFromScript(Manager().DefaultPhysicsSceneHandle(), 0.02f)) << "automatic simulation is on";
    EXPECT_FALSE(Manager().SimulateFromScript(9999, 0.02f));
    Settings().m_AutoSimulation = false;
    EXPECT_FALSE(Manager().SimulateFromScript(9999, 0.02f)) << "an unknown handle, whatever the setting";

    EXPECT_EQ((std::vector<std::string>{
                  "2D Physics Simulate(...) was called with a negative time.  This is not supported therefore the simulation was not run.",
                  "Physics2D.Simulate(...) was called but auto simulation is active. You should disable auto simulation first before calling this function therefore the simulation was not run.",
                  "Physics2D.Simulate(...) was called with an invalid scene handle therefore the simulation was not run.",
                  "Physics2D.Simulate(...) was called with an invalid scene handle therefore the simulation was not run.",
              }),
        m_Log.MessagesOf({LogTypeWarning}));
    EXPECT_EQ(before, TransformOf(body).GetPosition());
    EXPECT_EQ(before.y, BodyPosition(body).y);
    EXPECT_EQ(0.02f, DefaultScene().m_LastStep);
    EXPECT_EQ(lastTime, DefaultScene().m_LastSimulationTime);
    EXPECT_FALSE(DefaultScene().m_InStep);
}

// A step asked for from a callback of the same scene is refused; the outer step finishes.
TEST_F(Physics2D, SimulateRulesRefuseAStepFromInsideTheStep)
{
    Rigidbody2D& lower = MakeBody("Lower", Vector3f(0.0f, 0.0f, 0.0f));
    Rigidbody2D& upper = MakeBody("Upper", Vector3f(0.0f, 0.5f, 0.0f));
    AddBox(lower, 0.5f, 0.5f);
    AddBox(upper, 0.5f, 0.5f);
    ReenteringListener listener(Manager(), DefaultScene());
    DefaultScene().GetWorld()->SetContactListener(&listener);
    const bool outer = Step();
    DefaultScene().GetWorld()->SetContactListener(DefaultScene().GetContactListener());
    EXPECT_TRUE(outer);
    EXPECT_EQ(std::vector<bool>{false}, listener.results);
    EXPECT_EQ(1, m_Log.Count("2D Physics Simulate(...) was called from a physics callback.  This is not supported as it can cause many side effects therefore the simulation was not run."));
    EXPECT_FALSE(DefaultScene().m_InStep);
    EXPECT_EQ(TransformOf(upper).GetPosition().y, BodyPosition(upper).y) << "the outer step wrote back";
}

TEST_F(Physics2D, SimulateRulesAnEmptyWorldIsASuccessThatDoesNothing)
{
    DefaultScene().m_LastStep = 0.5f;
    DefaultScene().m_LastSimulationTime = 3.0;
    GameObject& plain = MakeObject("Plain", Vector3f(1.0f, 1.0f, 0.0f));
    (void)plain;
    EXPECT_TRUE(DefaultScene().IsWorldEmpty());
    EXPECT_TRUE(Step(0.02f));
    EXPECT_EQ(0.5f, DefaultScene().m_LastStep);
    EXPECT_EQ(3.0, DefaultScene().m_LastSimulationTime);
    EXPECT_TRUE(m_Log.Messages().empty());

    // Not empty once a body (even without shapes) or a fixture on the ground body exists.
    Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_FALSE(DefaultScene().IsWorldEmpty());
    DestroyObjectHighLevel(&body.GetGameObject());
    EXPECT_TRUE(DefaultScene().IsWorldEmpty());
}

// Step 0 is a full step; the interpolation then waits for a positive one.
TEST_F(Physics2D, SimulateRulesStepZeroRunsAFullStepAndHoldsTheInterpolation)
{
    Rigidbody2D& body = MakeBody("Body", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kKinematic);
    body.m_Interpolate = Rigidbody2D::kInterpolate;
    body.SetVelocity(Vector2f(10.0f, 0.0f));
    ASSERT_TRUE(Step(0.02f));
    TransformOf(body).SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Step(0.0f));
    EXPECT_EQ(0.0f, DefaultScene().m_LastStep);
    EXPECT_EQ(5.0f, BodyPosition(body).x) << "the step synchronised the Transform";
    EXPECT_FALSE(DefaultScene().m_InterpolationList.empty());

    DefaultScene().m_LastSimulationTime = -0.01;
    Manager().DynamicUpdate();
    EXPECT_EQ(5.0f, TransformOf(body).GetPosition().x);
    ASSERT_TRUE(Step(0.02f));
    DefaultScene().m_LastSimulationTime = -0.01;
    Manager().DynamicUpdate();
    EXPECT_NEAR(5.1f, TransformOf(body).GetPosition().x, 1e-5f) << "halfway between 5 and 5.2";
}

// A local scene's handle is stepped by script while the automatic step runs the default scene.
TEST_F(Physics2D, SimulateRulesALocalSceneStepsWhileAutomaticSimulationRuns)
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    Scene* previous = scenes.GetActiveScene();
    Scene* local = scenes.CreateEmptyScene(kLocalPhysics2D);
    const PhysicsSceneHandle2D handle = local->GetPhysicsScene2D();
    ASSERT_NE(Manager().DefaultPhysicsSceneHandle(), handle);
    ASSERT_NE(nullptr, Manager().GetPhysicsScene(handle));
    scenes.SetActiveScene(local);
    Rigidbody2D& body = MakeBody("Local", Vector3f(0.0f, 0.0f, 0.0f));
    scenes.SetActiveScene(previous);
    EXPECT_EQ(Manager().GetPhysicsScene(handle), body.GetPhysicsScene());
    EXPECT_EQ(handle, Manager().GetPhysicsSceneHandle(body.GetGameObject()));

    EXPECT_TRUE(Settings().m_AutoSimulation);
    EXPECT_TRUE(Manager().SimulateFromScript(handle, 0.02f));
    EXPECT_LT(TransformOf(body).GetPosition().y, 0.0f);
    EXPECT_FALSE(Manager().SimulateFromScript(Manager().DefaultPhysicsSceneHandle(), 0.02f));

    DestroyObjectHighLevel(&body.GetGameObject());
    scenes.RemoveScene(local);
    EXPECT_EQ(nullptr, Manager().GetPhysicsScene(handle)) << "the scene took its physics scene along";
}

// --- Write-back

TEST_F(Physics2D, WriteBackLeavesASleepingBodyWithoutParentAlone)
{
    Rigidbody2D& body = MakeBody("Sleeper", Vector3f(1.0f, 1.0f, 0.0f));
    body.GetBody()->SetAwake(false);
    body.GetBody()->SetTransform(b2Vec2(4.0f, 4.0f), 0.0f);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Vector3f(1.0f, 1.0f, 0.0f), TransformOf(body).GetPosition());
    body.GetBody()->SetAwake(true);
    ASSERT_TRUE(Step());
    EXPECT_EQ(4.0f, TransformOf(body).GetPosition().x);
}

// A static body below a falling one keeps its world pose while the parent's write-back moves it.
TEST_F(Physics2D, WriteBackKeepsAStaticChildInPlace)
{
    Rigidbody2D& parent = MakeBody("Parent", Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody2D& child = MakeBody("Static", Vector3f(1.0f, 5.0f, 2.0f), Rigidbody2D::kStatic, &TransformOf(parent));
    EXPECT_EQ(nullptr, child.GetParentBody()) << "a static body has no parent body";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Step());
    EXPECT_LT(TransformOf(parent).GetPosition().y, 5.0f);
    const Vector3f kept = TransformOf(child).GetPosition();
    EXPECT_NEAR(1.0f, kept.x, 1e-5f);
    EXPECT_NEAR(5.0f, kept.y, 1e-5f);
    EXPECT_NEAR(2.0f, kept.z, 1e-5f);
}

TEST_F(Physics2D, WriteBackMovesAKinematicChildWithItsParentAndNotADynamicOne)
{
    Rigidbody2D& parent = MakeBody("Parent", Vector3f(0.0f, 5.0f, 0.0f));
    Rigidbody2D& kinematic = MakeBody("Kinematic", Vector3f(1.0f, 5.0f, 0.0f), Rigidbody2D::kKinematic, &TransformOf(parent));
    Rigidbody2D& dynamic = MakeBody("Dynamic", Vector3f(-1.0f, 5.0f, 0.0f), Rigidbody2D::kDynamic, &TransformOf(parent));
    dynamic.SetGravityScale(0.0f);
    EXPECT_EQ(&parent, kinematic.GetParentBody());
    EXPECT_EQ(&parent, dynamic.GetParentBody());
    ASSERT_TRUE(Step());
    const float parentY = TransformOf(parent).GetPosition().y;
    ASSERT_LT(parentY, 5.0f);
    EXPECT_EQ(parentY, TransformOf(kinematic).GetPosition().y);
    EXPECT_EQ(parentY, BodyPosition(kinematic).y) << "the body follows its Transform";
    EXPECT_NEAR(5.0f, TransformOf(dynamic).GetPosition().y, 1e-5f);
    EXPECT_EQ(5.0f, BodyPosition(dynamic).y);
}

TEST_F(Physics2D, WriteBackResetsANonFiniteBodyBeforeTheTransform)
{
    Rigidbody2D& body = MakeBody("Runaway", Vector3f(3.0f, 3.0f, 1.0f));
    body.GetBody()->m_linearVelocity = b2Vec2(NAN, 0.0f);
    ASSERT_TRUE(Step());
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), TransformOf(body).GetPosition());
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), body.GetBody()->GetPosition());
    EXPECT_EQ(b2Vec2(0.0f, 0.0f), body.GetBody()->GetLinearVelocity());
    ASSERT_TRUE(Step());
    EXPECT_TRUE(std::isfinite(TransformOf(body).GetPosition().y));
}

TEST_F(Physics2D, WriteBackPutsHierarchiesDeeperThan63InTheLastList)
{
    Transform* parent = nullptr;
    for (int depth = 0; depth < 64; ++depth)
        parent = MakeObject("Link", Vector3f(0.0f, 0.0f, 0.0f), parent).QueryTransform();
    Rigidbody2D& first = MakeBody("AtDepth64", Vector3f(0.0f, 0.0f, 0.0f), Rigidbody2D::kDynamic, parent);
    Rigidbody2D& second = MakeBody("AtDepth65", Vector3f(2.0f, 0.0f, 0.0f), Rigidbody2D::kDynamic, &TransformOf(first));
    second.SetGravityScale(0.0f);
    EXPECT_EQ(65, TransformOf(second).GetDepth());
    List<Rigidbody2D>& last = DefaultScene().m_DepthLists[63];
    ASSERT_FALSE(last.IsEmpty());
    EXPECT_EQ(&first, last.First()->GetData());
    EXPECT_EQ(&second, last.First()->GetNext()->GetData());
    ASSERT_TRUE(Step());
    EXPECT_LT(TransformOf(first).GetPosition().y, 0.0f);
    EXPECT_NEAR(0.0f, TransformOf(second).GetPosition().y, 1e-5f) << "written after its parent";
}

// The write-back's own Transform writes do not come back through the next sync.
TEST_F(Physics2D, WriteBackClearsThePhysicsSystemsMarks)
{
    Rigidbody2D& body = MakeBody("Faller", Vector3f(0.0f, 0.0f, 0.0f));
    GameObject& collider = MakeObject("Collider", Vector3f(0.0f, 0.0f, 0.0f), &TransformOf(body));
    Manager().AddColliderInterest(collider);
    ASSERT_TRUE(Step());
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    EXPECT_FALSE(dispatch.HasChanges(Manager().GetChangeSystemsMask()));
    TransformOf(body).SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_TRUE(dispatch.HasChanges(uint64_t(1) << Manager().GetColliderSystem())) << "the collider's Transform moved with its parent";
    Manager().RemoveColliderInterest(collider);
}

TEST_F(Physics2D, ColliderInterestIsCountedPerGameObject)
{
    GameObject& holder = MakeObject("Holder", Vector3f(0.0f, 0.0f, 0.0f));
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const TransformAccess access = holder.QueryTransform()->GetTransformAccess();
    const int32_t system = Manager().GetColliderSystem();
    Manager().AddColliderInterest(holder);
    Manager().AddColliderInterest(holder);
    Manager().RemoveColliderInterest(holder);
    EXPECT_TRUE(dispatch.GetSystemInterested(*access.hierarchy, access.index, system)) << "one collider is left";
    Manager().RemoveColliderInterest(holder);
    EXPECT_FALSE(dispatch.GetSystemInterested(*access.hierarchy, access.index, system));
}
} // namespace physics2dsimulatetest
