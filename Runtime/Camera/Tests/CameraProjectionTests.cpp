// The camera's maths against glm: projections of every mode, the view, conversions between
// world, screen and viewport points, rays, pixel rectangles, validity and culling parameters.
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include <limits>
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Misc/PhysicsInterface.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"

using namespace cameratest;

namespace
{
class CameraProjection : public CameraTest
{
};
class CameraConversions : public CameraTest
{
};
class CameraCulling : public CameraTest
{
};


Vector3f TransformPoint(const Matrix4x4f& m, const Vector3f& p)
{
    const glm::vec4 q = ToGlm(m) * glm::vec4(p.x, p.y, p.z, 1.0f);
    return Vector3f(q.x / q.w, q.y / q.w, q.z / q.w);
}
} // namespace

TEST_F(CameraProjection, AnOrthographicCameraMatchesGlm)
{
    Camera& camera = MakeOrthographicCamera();
    ASSERT_EQ(2.0f, camera.GetAspect());
    ExpectMatrixNear(glm::ortho(-10.0f, 10.0f, -5.0f, 5.0f, 0.3f, 1000.0f), camera.GetProjectionMatrix());
    EXPECT_NEAR(-0.0020006002f, camera.GetProjectionMatrix().Get(2, 2), 1e-9f);
    EXPECT_NEAR(-1.0006002f, camera.GetProjectionMatrix().Get(2, 3), 1e-6f);
}

TEST_F(CameraProjection, APerspectiveCameraMatchesGlm)
{
    Camera& camera = MakeCamera();
    ExpectMatrixNear(glm::perspective(glm::radians(60.0f), 2.0f, 0.3f, 1000.0f), camera.GetProjectionMatrix());
    EXPECT_NEAR(0.8660254f, camera.GetProjectionMatrix().Get(0, 0), 1e-6f);
    EXPECT_NEAR(-0.60018005f, camera.GetProjectionMatrix().Get(2, 3), 1e-6f);
    // A changed setting is picked up on the next read.
    camera.SetFar(10.0f);
    ExpectMatrixNear(glm::perspective(glm::radians(60.0f), 2.0f, 0.3f, 10.0f), camera.GetProjectionMatrix());
}

TEST_F(CameraProjection, APhysicalLensFitsItsGateToTheAspect)
{
    Camera& camera = MakeCamera();
    camera.m_projectionMatrixMode = kProjectionPhysical;
    camera.SetAspect(1.5f);
    // The sensor's own shape: no fit, a vertical field of view of 2 atan(12 / 50).
    EXPECT_NEAR(26.99151f, camera.GetFieldOfView(), 1e-4f);
    ExpectMatrixNear(glm::perspective(2.0f * std::atan(0.24f), 1.5f, 0.3f, 1000.0f), camera.GetProjectionMatrix(), 1e-5f);

    // Twice as wide as high, fitted horizontally: the sensor's width spans the view and the lens
    // shift's y grows with the width ratio k = 24 x 2 / 36.
    camera.m_LensShift = Vector2f(0.1f, 0.2f);
    camera.SetAspect(2.0f);
    const float k = 24.0f * 2.0f / 36.0f;
    const float fieldOfView = 2.0f * std::atan(0.18f);
    glm::mat4 expected = glm::perspective(fieldOfView, 2.0f, 0.3f, 1000.0f);
    expected[2][0] = 2.0f * 0.1f;
    expected[2][1] = 2.0f * 0.2f * k;
    ExpectMatrixNear(expected, camera.GetProjectionMatrix(), 1e-5f);
    EXPECT_NEAR(20.4079f, camera.GetGateFittedFieldOfView(), 1e-3f);
    EXPECT_NEAR(0.2f * k, camera.GetGateFittedLensShift().y, 1e-6f);
}

TEST_F(CameraProjection, AnExplicitMatrixGivesItsOwnNearAndFar)
{
    Camera& camera = MakeCamera();
    const glm::mat4 projection = glm::perspective(glm::radians(45.0f), 1.25f, 0.5f, 200.0f);
    Matrix4x4f matrix;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            matrix.Get(r, c) = projection[c][r];
    camera.SetProjectionMatrix(matrix);
    EXPECT_EQ(kProjectionExplicit, camera.m_projectionMatrixMode);
    EXPECT_NEAR(0.5f, camera.GetProjectionNear(), 1e-4f);
    EXPECT_NEAR(200.0f, camera.GetProjectionFar(), 1e-2f);
    // A plain matrix is also the non-jittered projection.
    EXPECT_FALSE(camera.m_ImplicitNonJitteredProjection);
    ExpectMatrixNear(projection, camera.GetNonJitteredProjectionMatrix());
    Matrix4x4f adjusted;
    camera.GetNonJitteredProjectionWithNear(adjusted, 2.0f);
    ExpectMatrixNear(glm::perspective(glm::radians(45.0f), 1.25f, 2.0f, 1000.0f), adjusted, 1e-5f);
}

TEST_F(CameraProjection, AnObliqueMatrixLeavesTheNonJitteredProjectionToTheSettings)
{
    Camera& camera = MakeCamera();
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_TRUE(camera.m_ImplicitNonJitteredProjection);
    ExpectMatrixNear(glm::perspective(glm::radians(60.0f), 2.0f, 0.3f, 1000.0f), camera.GetNonJitteredProjectionMatrix());
    // Off the diagonal: the fields answer for the planes.
    EXPECT_EQ(0.3f, camera.GetProjectionNear());
}

// Camera space looks down -z while the camera looks along its Transform's +z; the Transform's
// scale plays no part.
TEST_F(CameraProjection, TheViewFollowsTheTransformWithoutItsScale)
{
    Camera& camera = MakeCamera("View", Vector3f(0.0f, 0.0f, -10.0f));
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -10.0f), TransformPoint(camera.GetWorldToCameraMatrix(), Vector3f()));
    Transform& transform = *camera.GetGameObject().QueryTransform();
    transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -10.0f), TransformPoint(camera.GetWorldToCameraMatrix(), Vector3f()));

    // Turned to look along +x from (1, 2, 3). The Transform's axes are left-handed (right is
    // up x forward) where glm's view takes right as forward x up: its x row is mirrored.
    transform.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    transform.SetRotation(Quaternionf(0.0f, 0.70710678f, 0.0f, 0.70710678f));
    const glm::mat4 mirrorX = glm::scale(glm::mat4(1.0f), glm::vec3(-1.0f, 1.0f, 1.0f));
    ExpectMatrixNear(mirrorX * glm::lookAt(glm::vec3(1, 2, 3), glm::vec3(2, 2, 3), glm::vec3(0, 1, 0)), camera.GetWorldToCameraMatrix(), 1e-5f);
    ExpectVectorNear(Vector3f(1.0f, 2.0f, 3.0f), camera.GetCameraRenderingParams().worldPosition);

    // A script's view stays until the view follows the Transform again.
    camera.SetWorldToCameraMatrix(Matrix4x4f::identity);
    transform.SetPosition(Vector3f(5.0f, 5.0f, 5.0f));
    EXPECT_TRUE(CompareApproximately(Matrix4x4f::identity, camera.GetWorldToCameraMatrix(), 0.0f));
}

// The orthographic camera at (0, 0, -10) of size 5 over the 1000 x 500 screen.
TEST_F(CameraConversions, AnOrthographicCameraIsLinearInTheScreenPosition)
{
    Camera& camera = MakeOrthographicCamera();
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 0.0f), camera.ScreenToWorldPoint(Vector3f(500.0f, 250.0f, 10.0f)));
    ExpectVectorNear(Vector3f(10.0f, 5.0f, 0.0f), camera.ScreenToWorldPoint(Vector3f(1000.0f, 500.0f, 10.0f)));
    ExpectVectorNear(Vector3f(1000.0f, 500.0f, 10.0f), camera.WorldToScreenPoint(Vector3f(10.0f, 5.0f, 0.0f)), 1e-3f);
    ExpectVectorNear(Vector3f(0.75f, 0.25f, 4.0f), camera.WorldToViewportPoint(Vector3f(5.0f, -2.5f, -6.0f)), 1e-5f);
    ExpectVectorNear(Vector3f(-5.0f, 2.5f, 0.0f), camera.ViewportToWorldPoint(Vector3f(0.25f, 0.75f, 10.0f)));
    ExpectVectorNear(Vector3f(0.1f, 0.2f, 3.0f), camera.ScreenToViewportPoint(Vector3f(100.0f, 100.0f, 3.0f)));
    ExpectVectorNear(Vector3f(-10.0f, -5.0f, 7.0f), camera.ViewportToCameraPoint(Vector3f(0.0f, 0.0f, 7.0f)), 1e-4f);
}

// Screen points of a perspective camera unprojected as glm's unProject does, at the window depth
// that lies 7 units in front of the camera.
TEST_F(CameraConversions, PerspectiveScreenPointsMatchGlmUnproject)
{
    SetScreenSize(640, 480);
    Camera& camera = MakeCamera("Perspective");
    const glm::mat4 view = ToGlm(camera.GetWorldToCameraMatrix());
    const glm::mat4 projection = ToGlm(camera.GetProjectionMatrix());
    const glm::vec4 clip = projection * glm::vec4(0.0f, 0.0f, -7.0f, 1.0f);
    const float windowDepth = (clip.z / clip.w + 1.0f) * 0.5f;
    uint32_t seed = 12345;
    const auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1u << 24);
    };
    for (int i = 0; i < 20; ++i)
    {
        const float x = next() * 640.0f;
        const float y = next() * 480.0f;
        const glm::vec3 expected = glm::unProject(glm::vec3(x, y, windowDepth), view, projection, glm::vec4(0.0f, 0.0f, 640.0f, 480.0f));
        const Vector3f world = camera.ScreenToWorldPoint(Vector3f(x, y, 7.0f));
        EXPECT_NEAR(expected.x, world.x, 1e-4f) << x << ", " << y;
        EXPECT_NEAR(expected.y, world.y, 1e-4f) << x << ", " << y;
        EXPECT_NEAR(expected.z, world.z, 1e-4f) << x << ", " << y;
        ExpectVectorNear(Vector3f(x, y, 7.0f), camera.WorldToScreenPoint(world), 1e-2f);
    }
}

TEST_F(CameraConversions, RaysStartOnTheNearPlane)
{
    Camera& orthographic = MakeOrthographicCamera();
    const Ray parallel = orthographic.ScreenPointToRay(Vector2f(750.0f, 250.0f));
    ExpectVectorNear(Vector3f(5.0f, 0.0f, -9.7f), parallel.m_Origin, 1e-4f);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 1.0f), parallel.m_Direction);

    Camera& perspective = MakeCamera("Perspective");
    const Ray centre = perspective.ScreenPointToRay(Vector2f(500.0f, 250.0f));
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 0.3f), centre.m_Origin);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 1.0f), centre.m_Direction);
    // The top right corner: the direction through the far corner of the frustum.
    const Ray corner = perspective.ScreenPointToRay(Vector2f(1000.0f, 500.0f));
    const float halfHeight = std::tan(glm::radians(30.0f));
    ExpectVectorNear(Normalize(Vector3f(2.0f * halfHeight, halfHeight, 1.0f)), corner.m_Direction);
}

TEST_F(CameraConversions, PixelRectsAreClampedToTheTargetAndRoundedHalfUp)
{
    SetScreenSize(100, 100);
    Camera& camera = MakeCamera();
    camera.SetNormalizedViewportRect(Rectf(0.5f, 0.5f, 1.0f, 1.0f));
    EXPECT_EQ(Rectf(50.0f, 50.0f, 50.0f, 50.0f), camera.GetPixelRect());
    EXPECT_EQ(50, camera.GetPixelWidth());
    const struct
    {
        Rectf rect;
        RectInt rounded;
    } cases[] = {
        {{10.4f, 20.5f, 99.2f, 0.4f}, {10, 21, 100, 0}},
        {{-0.6f, 0.0f, 1.0f, 1.0f}, {-1, 0, 1, 1}},
        {{0.0f, 0.0f, -5.0f, 2.5f}, {0, 0, 0, 3}},
        {{kNaN, 0.0f, kNaN, 1.0f}, {0, 0, 0, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rounded, RectfToRectInt(c.rect)) << c.rect.x << " " << c.rect.width;
}

TEST_F(CameraConversions, APointThatCannotBeUnprojectedIsReported)
{
    Camera& camera = MakeOrthographicCamera();
    camera.SetFar(camera.GetNear());
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(Vector3f(), camera.ScreenToWorldPoint(Vector3f(1.0f, 2.0f, 3.0f)));
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Screen position out of view frustum (screen pos 1.000000, 2.000000, 3.000000) (Camera rect 0 0 1000 500)", log.Entries()[0].message);
    EXPECT_EQ(LogTypeError, log.Entries()[0].type);
    EXPECT_EQ(camera.GetInstanceID(), log.Entries()[0].instanceID);

    // The ray falls back to the camera's position, reported only over a rect with some size.
    const Ray ray = camera.ScreenPointToRay(Vector2f(4.0f, 5.0f));
    ASSERT_EQ(2u, log.Entries().size());
    EXPECT_EQ("Screen position out of view frustum (screen pos 4.000000, 5.000000) (Camera rect 0 0 1000 500)", log.Entries()[1].message);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, -10.0f), ray.m_Origin);
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), ray.m_Direction);
    SetScreenSize(0, 0);
    camera.ScreenPointToRay(Vector2f(4.0f, 5.0f));
    EXPECT_EQ(2u, log.Entries().size());
}

TEST_F(CameraConversions, OnlyACameraWithAViewAndPlanesIsValidToRender)
{
    const struct
    {
        const char* name;
        Rectf viewport;
        float nearClip, farClip;
        bool orthographic;
        float size;
        bool valid;
    } cases[] = {
        {"full", {0, 0, 1, 1}, 0.3f, 1000, false, 5, true},
        {"narrow", {0, 0, 0.000001f, 1}, 0.3f, 1000, false, 5, false},
        {"right of the target", {1, 0, 1, 1}, 0.3f, 1000, false, 5, false},
        {"left of the target", {-1, 0, 1, 1}, 0.3f, 1000, false, 5, false},
        {"far not beyond near", {0, 0, 1, 1}, 5, 5, true, 5, false},
        {"perspective near at 0", {0, 0, 1, 1}, 0, 1000, false, 5, false},
        {"orthographic near at 0", {0, 0, 1, 1}, 0, 1000, true, 5, true},
        {"no orthographic size", {0, 0, 1, 1}, 0.3f, 1000, true, 1e-7f, false},
    };
    Camera& camera = MakeCamera();
    for (const auto& c : cases)
    {
        camera.m_NormalizedViewPortRect = c.viewport;
        camera.m_NearClip = c.nearClip;
        camera.m_FarClip = c.farClip;
        camera.m_Orthographic = c.orthographic;
        camera.m_OrthographicSize = c.size;
        EXPECT_EQ(c.valid, camera.IsValidToRender()) << c.name;
    }
}

TEST_F(CameraConversions, RayCastsFindNothingWithoutAPhysicsModule)
{
    // This binary's module set leaves the 2D physics classes out: the interface is taken away.
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    SetModuleInterface<IPhysics2D>(nullptr);
    Camera& camera = MakeOrthographicCamera();
    const Ray ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(nullptr, camera.RaycastTry(ray, 100.0f));
    EXPECT_EQ(nullptr, camera.RaycastTry2D(ray, 100.0f));
    SetModuleInterface<IPhysics2D>(physics);
}

namespace
{
// A 3D query module that records what the camera asks and answers with the camera's object.
class RecordingPhysicsQuery : public IPhysicsQuery
{
public:
    GameObject* RaycastClosestGameObject(const Ray& ray, float distance, int32_t layerMask) override
    {
        ++calls;
        direction = ray.m_Direction;
        lastDistance = distance;
        mask = layerMask;
        return answer;
    }
    int calls = 0;
    Vector3f direction;
    float lastDistance = 0.0f;
    int32_t mask = 0;
    GameObject* answer = nullptr;
};
} // namespace

// The player never publishes a 3D query module, so scripts' 3D ray casts find nothing; a module,
// when there is one, gets a unit ray and the camera's event layers.
TEST_F(CameraConversions, A3DRayCastAsksTheQueryModuleOnlyWhenOneIsPublished)
{
    ASSERT_EQ(nullptr, GetPhysicsQueryInterface());
    ASSERT_EQ(nullptr, GetPhysicsModuleInterface());
    Camera& camera = MakeOrthographicCamera();
    camera.m_CullingMask = 0x0000FF0Fu;
    camera.m_EventMask = 0x00FFFF0Du;
    RecordingPhysicsQuery query;
    query.answer = &camera.GetGameObject();
    SetModuleInterface<IPhysicsQuery>(&query);
    const Ray ray(Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 4.0f));
    EXPECT_EQ(&camera.GetGameObject(), camera.RaycastTry(ray, 50.0f));
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 1.0f), query.direction);
    EXPECT_EQ(50.0f, query.lastDistance);
    EXPECT_EQ(0x0000FF09, query.mask);
    // Refused before the module is asked.
    EXPECT_EQ(nullptr, camera.RaycastTry(ray, 1e-8f));
    EXPECT_EQ(nullptr, camera.RaycastTry(ray, std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(nullptr, camera.RaycastTry(Ray(ray.m_Origin, Vector3f(0.0f, 0.000001f, 0.0f)), 50.0f));
    EXPECT_EQ(1, query.calls);
    SetModuleInterface<IPhysicsQuery>(nullptr);
    EXPECT_EQ(nullptr, camera.RaycastTry(ray, 50.0f));
}

TEST_F(CameraConversions, FrustumMeasuresFollowTheProjection)
{
    Camera& camera = MakeCamera();
    const float height = 2.0f * 10.0f * std::tan(glm::radians(30.0f));
    const Vector2f size = camera.GetFrustumSizeAtDistance(10.0f);
    EXPECT_NEAR(height, size.y, 1e-5f);
    EXPECT_NEAR(2.0f * height, size.x, 1e-5f);
    EXPECT_NEAR(2.0f * 2.0f * 1000.0f * std::tan(glm::radians(30.0f)), camera.GetFrustumWidthAtFar(), 1e-2f);
    Vector3f corners[4];
    camera.CalculateFrustumCorners(Rectf(0.0f, 0.0f, 1.0f, 1.0f), kCameraEyeMono, 10.0f, corners);
    ExpectVectorNear(Vector3f(-height, -height * 0.5f, 10.0f), corners[0], 1e-4f);
    ExpectVectorNear(Vector3f(-height, height * 0.5f, 10.0f), corners[1], 1e-4f);
    ExpectVectorNear(Vector3f(height, height * 0.5f, 10.0f), corners[2], 1e-4f);
    ExpectVectorNear(Vector3f(height, -height * 0.5f, 10.0f), corners[3], 1e-4f);
    camera.SetOrthographic(true);
    EXPECT_EQ(Vector2f(20.0f, 10.0f), camera.GetFrustumSizeAtDistance(123.0f));
}

// The camera at (0, 0, -10) looking along +z: exact near and far planes, per-layer far
// distances, the default scene and the level-of-detail values.
TEST_F(CameraCulling, ParametersCarryExactPlanesAndLayerDistances)
{
    SetScreenSize(1000, 333);
    Camera& camera = MakeCamera("Culling", Vector3f(0.0f, 0.0f, -10.0f));
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 0.5f));
    camera.m_LayerCullDistances[3] = 50.0f;
    camera.m_CullingMask = 0x00FF00FFu;
    SceneCullingParameters parameters;
    camera.CalculateCullingParameters(parameters);
    ASSERT_EQ(6, parameters.cullingPlaneCount);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, 1.0f), parameters.cullingPlanes[4].normal, 1e-6f);
    EXPECT_NEAR(9.7f, parameters.cullingPlanes[4].distance, 1e-5f);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -1.0f), parameters.cullingPlanes[5].normal, 1e-6f);
    EXPECT_NEAR(990.0f, parameters.cullingPlanes[5].distance, 1e-4f);
    // The side planes from the matrix: a point just inside the left edge at depth 10 is in front
    // of the left plane.
    const float halfWidth = 10.0f * std::tan(glm::radians(30.0f)) * camera.GetAspect();
    EXPECT_NEAR(0.0f, parameters.cullingPlanes[0].GetDistanceToPoint(Vector3f(-halfWidth, 0.0f, 0.0f)), 1e-4f);
    EXPECT_NEAR(1.0f, Magnitude(parameters.cullingPlanes[0].normal), 1e-6f);
    for (int layer = 0; layer < 32; ++layer)
        EXPECT_NEAR(layer == 3 ? 40.0f : 990.0f, parameters.layerCullDistances[layer], 1e-4f) << layer;
    EXPECT_EQ(kLayerCullPlanar, parameters.layerCullMode);
    EXPECT_EQ(0x8000000000000000ull, parameters.sceneMask);
    EXPECT_EQ(0x00FF00FFu, parameters.cullingMask);
    EXPECT_EQ(166, parameters.lodParameters.cameraPixelHeight);
    EXPECT_EQ(60.0f, parameters.lodParameters.fieldOfView);
    ExpectVectorNear(Vector3f(0.0f, 0.0f, -10.0f), parameters.position);
    EXPECT_TRUE(CompareApproximately(camera.GetWorldToClipMatrix(), parameters.cullingMatrix, 0.0f));

    camera.m_LayerCullSpherical = true;
    camera.CalculateCullingParameters(parameters);
    EXPECT_EQ(kLayerCullSpherical, parameters.layerCullMode);
    EXPECT_EQ(50.0f, parameters.layerCullDistances[3]);
    EXPECT_EQ(0.0f, parameters.layerCullDistances[4]);
}
