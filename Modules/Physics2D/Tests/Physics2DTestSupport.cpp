#include "Modules/Physics2D/Tests/Physics2DTestSupport.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace physics2dtest
{
namespace
{
double s_Now = 0.0;

double ScriptedNow()
{
    return s_Now;
}

void RegisterRigidbodyHandlers(MessageHandler&)
{
    Rigidbody2D::InitializeClass();
}

// The module's load makes the manager; the settings' class initialisation its systems and
// default scene.
const TestModules kPhysics2DTestModules = {
    .modules = {"Physics2D", "Input", "Transform"},
    .gameObjects = true,
    .messageHandlers = &RegisterRigidbodyHandlers,
    .activeScene = true,
    .loadModules = true,
};
} // namespace

void SetUpPhysics2DModule()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SetUpTestModules(kPhysics2DTestModules);
    ManagerTable::InitializeClasses();
    SetStartupClock(&ScriptedNow);
    TimeManager* time = ProduceObject<TimeManager>();
    time->Reset();
    SetManagerPtrInContext(kTimeManager, time);
    Physics2DSettings::InitializeClass();
}

void SetClock(double seconds)
{
    s_Now = seconds;
}

void Physics2D::SetUp()
{
    SetUpPhysics2DModule();
    s_Now = 0.0;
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
    static const char* const kTransformOnly[] = {"Transform", nullptr};
    GameObject* gameObject = CreateGameObjectWithComponents(name, kTransformOnly);
    m_Objects.push_back(gameObject->GetInstanceID());
    Transform& transform = *gameObject->QueryTransform();
    if (parent != nullptr)
        transform.SetParent(parent);
    transform.SetPosition(position);
    return *gameObject;
}

Rigidbody2D& Physics2D::MakeBody(const char* name, const Vector3f& position, int32_t type, Transform* parent)
{
    GameObject& gameObject = MakeObject(name, position, parent);
    Rigidbody2D& body = *static_cast<Rigidbody2D*>(AddComponentByName(gameObject, "Rigidbody2D"));
    body.SetBodyType(type, false);
    return body;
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

kb2::b2Fixture* AddBox(Rigidbody2D& body, float halfWidth, float halfHeight, float density)
{
    b2PolygonShape box;
    box.SetAsBox(halfWidth, halfHeight);
    kb2::b2FixtureDef def;
    def.shape = &box;
    def.density = density;
    return body.GetBody()->CreateFixture(def);
}
} // namespace physics2dtest
