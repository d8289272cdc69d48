#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/GI/WindManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Transform/Transform.h"

// In a namespace of its own, so that the suite can carry the manager's name.
namespace windtest
{
class WindManager : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        // Not in the build's class list: registered here under a ClassID of the tests.
        RegisterClassType<WindSource>("WindSource", "", "Core", 990001, TypeRegistrationOptions{});
        GetTypeRegistry().InitializeAllTypes();
        GameObject::InitializeClass();
        MessageHandler& handler = GetMessageHandler();
        handler.Initialize(TypeOf<Object>());
        Transform::InitializeClass();
        handler.ResolveCallbacks();
        s_Time = ProduceObject<TimeManager>();
        s_Time->Reset();
        SetManagerPtrInContext(kTimeManager, s_Time);
    }

    static void TearDownTestSuite()
    {
        SetManagerPtrInContext(kTimeManager, nullptr);
        DestroySingleObject(s_Time);
    }

    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        EXPECT_TRUE(Manager().GetWindSources().IsEmpty()) << "destroyed sources leave the list";
    }

    static IWind& Manager() { return *GetIWind(); }

    // A linked source at the position, facing the rotation's forward axis.
    WindSource& MakeSource(int32_t mode, const Vector3f& position, float radius = 0.0f, const Quaternionf& rotation = Quaternionf())
    {
        GameObject* gameObject = ProduceObject<GameObject>();
        gameObject->Reset();
        AddComponent(*gameObject, TypeOf<Transform>());
        m_GameObjects.push_back(gameObject);
        WindSource* source = static_cast<WindSource*>(AddComponent(*gameObject, TypeOf<WindSource>()));
        gameObject->QueryTransform()->SetPositionAndRotation(position, rotation);
        source->m_Mode = mode;
        source->m_Radius = radius;
        source->m_WindMain = 2.0f;
        source->m_WindTurbulence = 0.5f;
        Manager().GetWindSources().PushBack(source->GetWindNode());
        return *source;
    }

    static TimeManager* s_Time;
    std::vector<GameObject*> m_GameObjects;
};

TimeManager* WindManager::s_Time = nullptr;

void ExpectNear(const Vector3f& expected, const Vector3f& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

const AABB kUnitBox(Vector3f(0, 0, 0), Vector3f(1, 1, 1));

TEST_F(WindManager, WithoutSourcesThereIsNoWind)
{
    ASSERT_NE(nullptr, GetIWind()) << "created at runtime initialisation";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Manager().ComputeWindForce(kUnitBox));
    EXPECT_EQ(Vector3f(0, 0, 0), Manager().ComputeWindDirection(kUnitBox, 0));
    EXPECT_EQ(Vector3f(0, 0, 0), Manager().ComputeWindDirection(kUnitBox, 1));
}

TEST_F(WindManager, ADirectionalSourceBlowsAlongItsForwardAxisEverywhere)
{
    // Turned 90 degrees about y: forward (0, 0, 1) becomes (1, 0, 0).
    const float h = std::sqrt(0.5f);
    MakeSource(WindSource::kDirectional, Vector3f(100, 100, 100), 0.0f, Quaternionf(0, h, 0, h));
    ExpectNear(Vector3f(2, 0, 0), Manager().ComputeWindDirection(kUnitBox, 0));
    EXPECT_EQ(Vector3f(0, 0, 0), Manager().ComputeWindDirection(kUnitBox, 1)) << "other mode";
    // Pulse magnitude 0: main strength x direction, and the turbulence in w.
    const Vector4f force = Manager().ComputeWindForce(kUnitBox);
    EXPECT_NEAR(2.0f, force.x, 1e-5f);
    EXPECT_NEAR(0.0f, force.z, 1e-5f);
    EXPECT_FLOAT_EQ(0.5f, force.w);
}

TEST_F(WindManager, ASphericalSourceReachesOnlyInsideItsRadius)
{
    // The box's near face is 4 from the source on x: at radius 4 the attenuation is exactly 0.
    WindSource& atRadius = MakeSource(WindSource::kSpherical, Vector3f(5, 0, 0), 4.0f);
    WindSource::DirectionAndWeight sample = {Vector3f(9, 9, 9), 9};
    EXPECT_FALSE(atRadius.ComputeDirectionAndWeight(kUnitBox, sample));
    EXPECT_EQ(Vector3f(9, 9, 9), sample.direction) << "nothing written";
    EXPECT_EQ(Vector4f(0, 0, 0, 0), atRadius.ComputeForce(kUnitBox, 0.0f));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), Manager().ComputeWindForce(kUnitBox));

    // Just inside: the full main strength for the direction, the attenuation only on the force.
    atRadius.m_Radius = 4.001f;
    ASSERT_TRUE(atRadius.ComputeDirectionAndWeight(kUnitBox, sample));
    EXPECT_FLOAT_EQ(2.0f, sample.weight);
    // Towards the point half the extent above the centre: (0, 0.5, 0) - (5, 0, 0).
    ExpectNear(Normalize(Vector3f(-5, 0.5f, 0)), sample.direction);
    ExpectNear(Normalize(Vector3f(-5, 0.5f, 0)) * 2.0f, Manager().ComputeWindDirection(kUnitBox, 1));
    const Vector4f force = atRadius.ComputeForce(kUnitBox, 0.0f);
    EXPECT_LT(std::fabs(force.x), 0.01f) << "attenuated almost to nothing";
}

TEST_F(WindManager, ABoxAroundASphericalSourceGetsTheFullPulse)
{
    WindSource& source = MakeSource(WindSource::kSpherical, Vector3f(0.2f, -0.5f, 0.3f), 1.0f);
    source.m_WindPulseMagnitude = 0.6f;
    // Phase 0 (box centred at x = z = 0, time 0): pulse factor 1 + 0.999 x magnitude, attenuation 1.
    const float pulse = 1.0f + 0.999f * 0.6f;
    const Vector3f direction = Normalize(Vector3f(0, 0.5f, 0) - Vector3f(0.2f, -0.5f, 0.3f));
    const Vector4f force = source.ComputeForce(kUnitBox, 0.0f);
    EXPECT_NEAR(pulse * 2.0f * direction.x, force.x, 1e-5f);
    EXPECT_NEAR(pulse * 2.0f * direction.y, force.y, 1e-5f);
    EXPECT_NEAR(pulse * 2.0f * direction.z, force.z, 1e-5f);
    EXPECT_NEAR(pulse * 0.5f, force.w, 1e-5f);
}

TEST_F(WindManager, ThePulseFollowsThePhaseOfPlaceAndTime)
{
    WindSource& source = MakeSource(WindSource::kDirectional, Vector3f(0, 0, 0));
    source.m_WindPulseMagnitude = 1.0f;
    source.m_WindPulseFrequency = 0.25f;
    const AABB box(Vector3f(3, 0, -2), Vector3f(1, 1, 1));
    const float t = 1.5f;
    const float phase = 0.1f * -2.0f + (0.1f * 3.0f + t * 3.1415927f * 0.25f);
    const float pulse = (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f + 1.0f;
    const Vector4f force = source.ComputeForce(box, t);
    EXPECT_NEAR(pulse * 2.0f, force.z, 1e-5f);
    EXPECT_NEAR(pulse * 0.5f, force.w, 1e-5f);
    // The manager samples at the time since the scene was loaded.
    const Vector4f summed = Manager().ComputeWindForce(box);
    EXPECT_EQ(source.ComputeForce(box, float(s_Time->GetTimeSinceLevelLoad())), summed);
}

TEST_F(WindManager, SourcesAddUpAndAreFoundOnTheirGameObjects)
{
    WindSource& a = MakeSource(WindSource::kDirectional, Vector3f(0, 0, 0));
    WindSource& b = MakeSource(WindSource::kDirectional, Vector3f(0, 0, 0));
    b.m_WindMain = 3.0f;
    ExpectNear(Vector3f(0, 0, 5), Manager().ComputeWindDirection(kUnitBox, 0));
    EXPECT_FLOAT_EQ(1.0f, Manager().ComputeWindForce(kUnitBox).w);
    EXPECT_EQ(&a, Manager().GetWindSource(a.GetGameObject()));
    EXPECT_EQ(&b, Manager().GetWindSource(b.GetGameObject()));
    GameObject* plain = ProduceObject<GameObject>();
    plain->Reset();
    m_GameObjects.push_back(plain);
    EXPECT_EQ(nullptr, Manager().GetWindSource(*plain));
}
}
