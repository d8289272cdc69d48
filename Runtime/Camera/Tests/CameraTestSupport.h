// Shared by the camera suites: the camera module over a world of game objects, cameras on game
// objects made through the component rules (reset, activated, registered), a screen of a chosen
// size, and glm as the second implementation of the maths.
#pragma once
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

namespace cameratest
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline const TestModules kCameraTestModules = {.modules = {"Camera", "Transform", "GI"}, .gameObjects = true, .activeScene = true, .registerModules = true};

// Cameras made for the test and destroyed after it, over a screen of 1000 x 500 pixels.
class CameraTest : public testing::Test
{
protected:
    // The modules the suite needs; the camera's by default.
    virtual const TestModules& Modules() const { return kCameraTestModules; }

    void SetUp() override
    {
        SetUpTestModules(Modules());
        // What start-up does for every class: the old field name and the render textures' calls.
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            s_ClassInitialized = true;
        }
        SetScreenSize(1000, 500);
    }

    void TearDown() override
    {
        // Game objects a test destroyed itself are gone from the registry.
        for (size_t i = 0; i < m_Made.size(); ++i)
            if (InstanceIDMapFind(m_MadeIDs[i]) == m_Made[i])
                DestroyObjectHighLevel(m_Made[i]);
        m_Made.clear();
        m_MadeIDs.clear();
        SetScreenSize(0, 0);
    }

    // An enabled camera on an active game object at the position, looking along +z.
    Camera& MakeCamera(const char* name = "Camera", const Vector3f& position = Vector3f())
    {
        const char* const components[] = {"Transform", "Camera", nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_Made.push_back(gameObject);
        m_MadeIDs.push_back(gameObject->GetInstanceID());
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject->QueryComponent<Camera>();
    }

    // Orthographic, size 5, at (0, 0, -10).
    Camera& MakeOrthographicCamera(const char* name = "Ortho")
    {
        Camera& camera = MakeCamera(name, Vector3f(0.0f, 0.0f, -10.0f));
        camera.SetOrthographic(true);
        return camera;
    }

private:
    std::vector<GameObject*> m_Made;
    std::vector<int32_t> m_MadeIDs;
};

inline glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c][r] = m.Get(r, c);
    return out;
}

inline Matrix4x4f FromGlm(const glm::mat4& m)
{
    Matrix4x4f out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out.Get(r, c) = m[c][r];
    return out;
}

// Every element within the relative tolerance of glm's (absolute for elements near 0).
inline void ExpectMatrixNear(const glm::mat4& expected, const Matrix4x4f& actual, float tolerance = 1e-6f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
        {
            const float e = expected[c][r];
            EXPECT_NEAR(e, actual.Get(r, c), tolerance * std::max(1.0f, std::fabs(e))) << "(" << r << ", " << c << ")";
        }
}

inline void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}
}
