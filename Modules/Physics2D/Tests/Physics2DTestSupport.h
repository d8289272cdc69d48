// The fixture of the 2D physics tests: the module set up once (Physics2DSetUp.h), the clocks and
// the settings reset before each test, and game objects that the fixture destroys afterwards.
#pragma once
#include <gtest/gtest.h>
#include <vector>
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Tests/Physics2DSetUp.h"
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace physics2dtest
{
// The fixture of the "Physics2D" suite; the other suites derive from it or take it under their
// own names.
class Physics2D : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    PhysicsManager2D& Manager() { return *GetPhysicsManager2D(); }
    PhysicsScene2D& DefaultScene() { return *Manager().GetPhysicsScene(Manager().DefaultPhysicsSceneHandle()); }
    Physics2DSettings& Settings() { return GetPhysics2DSettings(); }
    TimeManager& Time() { return GetTimeManager(); }

    // An active game object at the position (under the parent, when given), with a rigid body
    // of the type unless type is -1; destroyed by the fixture.
    GameObject& MakeObject(const char* name, const Vector3f& position, Transform* parent = nullptr);
    Rigidbody2D& MakeBody(const char* name, const Vector3f& position, int32_t type = Rigidbody2D::kDynamic, Transform* parent = nullptr);
    static Transform& TransformOf(Rigidbody2D& body) { return *body.GetGameObject().QueryTransform(); }
    static Vector2f BodyPosition(Rigidbody2D& body) { return Vector2f(body.GetBody()->GetPosition().x, body.GetBody()->GetPosition().y); }
    // One step of the default scene.
    bool Step(float step = 0.02f) { return Manager().Simulate(DefaultScene(), step); }
    // A kinematic body moving at (10, 0) per second and turning 90 degrees per second, stepped
    // twice: its previous pose is (0.2, 0) at 1.8 degrees, its current one (0.4, 0) at 3.6.
    Rigidbody2D& Mover(int32_t interpolation);
    // The frame time lies elapsed seconds after the last step of the default scene; then its
    // interpolation runs.
    void PresentAt(float elapsed);

    LogCollector m_Log{LogCollector::kQuietConsole};

private:
    std::vector<int32_t> m_Objects;
};
} // namespace physics2dtest
