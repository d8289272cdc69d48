#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace physics2dtest
{
void Physics2D::SetUp()
{
    SetUpPhysics2DModule();
    SetClock(0.0);
    Time().Reset();
    Time().ResetTime(true);
    Settings().Reset();
    Manager().SetGravity(Settings().m_Gravity);
    DefaultScene().m_LastStep = 0.0f;
    DefaultScene().m_LastSimulationTime = 0.0;
    // What the first set-up reported (the scene's level managers this build lacks) is not the test's.
    m_Log.Clear();
}

void Physics2D::TearDown()
{
    for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
    {
        if (Object* object = InstanceIDMapFind(*it))
            DestroyObjectHighLevel(object);
    }
    m_Objects.clear();
    // Nothing a test left pending reaches the next one.
    GetTransformChangeDispatch().HasChanges(~uint64_t(0));
}

GameObject& Physics2D::MakeObject(const char* name, const Vector3f& position, Transform* parent)
{
    GameObject& gameObject = NewObject(name, position, parent);
    m_Objects.push_back(gameObject.GetInstanceID());
    return gameObject;
}

Rigidbody2D& Physics2D::MakeBody(const char* name, const Vector3f& position, int32_t type, Transform* parent)
{
    return AddRigidbody(MakeObject(name, position, parent), type);
}

Rigidbody2D& Physics2D::Mover(int32_t interpolation)
{
    Rigidbody2D& body = MakeBody("Mover", Vector3f(0.0f, 0.0f, 1.0f), Rigidbody2D::kKinematic);
    body.m_Interpolate = interpolation;
    body.SetVelocity(Vector2f(10.0f, 0.0f));
    body.SetAngularVelocity(90.0f);
    EXPECT_TRUE(Step());
    EXPECT_TRUE(Step());
    return body;
}

void Physics2D::PresentAt(float elapsed)
{
    DefaultScene().m_LastSimulationTime = Time().GetCurTime() - double(elapsed);
    Manager().DynamicUpdate();
}
} // namespace physics2dtest
