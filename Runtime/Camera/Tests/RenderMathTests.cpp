// Render maths: pixel rectangles, frustum planes from matrices (against hand-derived rows and
// glm), projection round trips, and the device-matrix helpers and scopes over a recording
// device (RenderMath).
#include <gtest/gtest.h>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_access.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Input/ScreenManager.h"

using cameratest::FromGlm;

namespace
{

void ExpectPlaneNear(const Vector3f& normal, float distance, const Plane& plane, float tolerance = 1e-6f)
{
    EXPECT_NEAR(normal.x, plane.normal.x, tolerance);
    EXPECT_NEAR(normal.y, plane.normal.y, tolerance);
    EXPECT_NEAR(normal.z, plane.normal.z, tolerance);
    EXPECT_NEAR(distance, plane.distance, tolerance);
}

bool BitEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(a.GetPtr(), b.GetPtr(), sizeof(float) * 16) == 0;
}

// Makes the recorder the main device for the scope.
class MainDeviceScope
{
public:
    explicit MainDeviceScope(GfxDevice& device) { SetGfxDevice(&device); }
    ~MainDeviceScope() { SetGfxDevice(nullptr); }
};
} // namespace

TEST(RenderMath, RectanglesRoundToPixelsHalfUpWithNegativeEdgesAtZero)
{
    const struct
    {
        Rectf rect;
        RectInt rounded;
    } cases[] = {
        {{-0.5f, 0.4f, 10.2f, 3.0f}, {0, 0, 10, 3}},
        // The right edge -2.2 becomes 0: width 0 - (-4).
        {{-3.7f, 0.0f, 1.0f, 1.0f}, {-4, 0, 4, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.rounded, RectfToRectInt(c.rect)) << c.rect.x;
}

TEST(RenderMath, FrustumPlanesComeFromTheMatrixRows)
{
    // Orthographic (-2, 2, -1, 1, 0.1, 100): row 0 = (0.5, 0, 0, 0), row 2 = (0, 0, -2/99.9,
    // -100.1/99.9), row 3 = (0, 0, 0, 1). Left = r3 + r0 = (0.5, 0, 0, 1) -> (1, 0, 0), 2; near =
    // r3 + r2 -> (0, 0, -1), (1 - 100.1/99.9) * 99.9/2 = -0.1.
    Matrix4x4f ortho;
    ortho.SetOrtho(-2.0f, 2.0f, -1.0f, 1.0f, 0.1f, 100.0f);
    Plane planes[6];
    ComputeFrustumPlanes(ortho, planes);
    ExpectPlaneNear(Vector3f(1, 0, 0), 2.0f, planes[0]);
    ExpectPlaneNear(Vector3f(-1, 0, 0), 2.0f, planes[1]);
    ExpectPlaneNear(Vector3f(0, 1, 0), 1.0f, planes[2]);
    ExpectPlaneNear(Vector3f(0, 0, -1), -0.1f, planes[4], 1e-5f);
    ExpectPlaneNear(Vector3f(0, 0, 1), 100.0f, planes[5], 1e-4f);

    // Perspective 90 degrees, aspect 1, near 1, far 10: the side planes lean at 45 degrees.
    Matrix4x4f perspective;
    perspective.SetPerspective(90.0f, 1.0f, 1.0f, 10.0f);
    ComputeFrustumPlanes(perspective, planes);
    const float s = 0.7071068f;
    ExpectPlaneNear(Vector3f(s, 0, -s), 0.0f, planes[0]);
    ExpectPlaneNear(Vector3f(-s, 0, -s), 0.0f, planes[1]);
    ExpectPlaneNear(Vector3f(0, s, -s), 0.0f, planes[2]);
    ExpectPlaneNear(Vector3f(0, -s, -s), 0.0f, planes[3]);
    ExpectPlaneNear(Vector3f(0, 0, -1), -1.0f, planes[4], 1e-5f);
    ExpectPlaneNear(Vector3f(0, 0, 1), 10.0f, planes[5], 1e-4f);

    // glm's matrix gives the same planes from its rows.
    const glm::mat4 reference = glm::perspective(glm::radians(90.0f), 1.0f, 1.0f, 10.0f);
    Plane fromGlm[6];
    ComputeFrustumPlanes(FromGlm(reference), fromGlm);
    for (int i = 0; i < 6; ++i)
    {
        const glm::vec4 row3 = glm::row(reference, 3);
        const glm::vec4 row = glm::row(reference, i / 2);
        glm::vec4 plane = (i & 1) == 0 ? row3 + row : row3 - row;
        plane /= glm::length(glm::vec3(plane));
        ExpectPlaneNear(Vector3f(plane.x, plane.y, plane.z), plane.w, fromGlm[i], 1e-5f);
        ExpectPlaneNear(fromGlm[i].normal, fromGlm[i].distance, planes[i], 1e-5f);
    }
}

TEST(RenderMath, TheSafeFarPlaneOfAnInfiniteProjectionIsTheUpPlane)
{
    const glm::mat4 infinite = glm::infinitePerspective(glm::radians(60.0f), 1.5f, 0.3f);
    Plane planes[6];
    ComputeFrustumPlanesSafeFar(FromGlm(infinite), planes);
    ExpectPlaneNear(Vector3f(0, 1, 0), 0.0f, planes[5], 0.0f);
    Plane plain[6];
    ComputeFrustumPlanes(FromGlm(infinite), plain);
    for (int i = 0; i < 5; ++i)
        ExpectPlaneNear(plain[i].normal, plain[i].distance, planes[i], 0.0f);

    // A finite far plane comes out as the plain one.
    Matrix4x4f finite;
    finite.SetPerspective(60.0f, 1.5f, 0.3f, 500.0f);
    ComputeFrustumPlanesSafeFar(finite, planes);
    ComputeFrustumPlanes(finite, plain);
    ExpectPlaneNear(plain[5].normal, plain[5].distance, planes[5], 1e-4f);
}

TEST(RenderMath, PointsProjectAndUnprojectBack)
{
    const RectInt viewport(10, 20, 640, 480);
    // A camera at (1, 2, -5) looking along +z: camera space looks down -z, so its z axis is -z.
    const glm::mat4 view = glm::lookAt(glm::vec3(1, 2, -5), glm::vec3(1, 2, 0), glm::vec3(0, 1, 0));
    const Matrix4x4f cameraToWorld = FromGlm(glm::inverse(view));
    const glm::mat4 projections[] = {glm::perspective(glm::radians(50.0f), 640.0f / 480.0f, 0.3f, 100.0f), glm::ortho(-8.0f, 8.0f, -6.0f, 6.0f, 0.3f, 100.0f)};
    for (const glm::mat4& projection : projections)
    {
        const Matrix4x4f worldToClip = FromGlm(projection * view);
        const Matrix4x4f clipToWorld = FromGlm(glm::inverse(projection * view));
        for (const Vector3f& point : {Vector3f(1, 2, 3), Vector3f(-2.5f, 4.0f, 12.0f), Vector3f(3.0f, -1.0f, 40.0f)})
        {
            Vector3f screen, back;
            ASSERT_TRUE(ProjectPoint(point, cameraToWorld, worldToClip, viewport, screen));
            EXPECT_NEAR(point.z + 5.0f, screen.z, 1e-4f) << "the distance along the view";
            ASSERT_TRUE(UnprojectPoint(screen, cameraToWorld, clipToWorld, viewport, back));
            EXPECT_NEAR(point.x, back.x, 1e-4f);
            EXPECT_NEAR(point.y, back.y, 1e-4f);
            EXPECT_NEAR(point.z, back.z, 1e-4f);
        }
    }
    // A point in the camera's plane has w = 0.
    Vector3f screen(7, 7, 7);
    const Matrix4x4f worldToClip = FromGlm(projections[0] * view);
    EXPECT_FALSE(ProjectPoint(Vector3f(4, -3, -5), cameraToWorld, worldToClip, viewport, screen));
    EXPECT_EQ(Vector3f(0, 0, 0), screen);
}

TEST(RenderMath, PixelAndFullScreenMatricesReachTheDevice)
{
    GfxDeviceRecorder device;
    Matrix4x4f expected;
    LoadPixelMatrix(Rectf(10.0f, 20.0f, 300.0f, 200.0f), device, false);
    expected.SetOrtho(10.0f, 310.0f, 20.0f, 220.0f, -1.0f, 100.0f);
    EXPECT_TRUE(BitEqual(expected, device.GetProjectionMatrix()));
    EXPECT_EQ(0u, device.CountCalls("SetViewMatrix"));

    device.SetViewMatrix(FromGlm(glm::translate(glm::mat4(1.0f), glm::vec3(3, 4, 5))));
    LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
    expected.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    EXPECT_TRUE(BitEqual(expected, device.GetProjectionMatrix()));
    EXPECT_TRUE(BitEqual(Matrix4x4f::identity, device.GetViewMatrix()));

    SetScreenSize(640, 360);
    {
        MainDeviceScope main(device);
        SetupPixelScreen(0);
        EXPECT_EQ(RectInt(0, 0, 640, 360), device.GetViewport());
        expected.SetOrtho(0.0f, 640.0f, 0.0f, 360.0f, -1.0f, 100.0f);
        EXPECT_TRUE(BitEqual(expected, device.GetProjectionMatrix()));
        EXPECT_TRUE(BitEqual(Matrix4x4f::identity, device.GetViewMatrix()));
        SetViewportFromRect(Rectf(-0.5f, 0.4f, 10.2f, 3.0f));
        EXPECT_EQ(RectInt(0, 0, 10, 3), device.GetViewport());
    }
    SetScreenSize(0, 0);
}

TEST(RenderMath, SavedMatricesComeBackBitExactWithTheCachedFrustumRefreshed)
{
    GfxDeviceRecorder device;
    const Matrix4x4f world = FromGlm(glm::rotate(glm::mat4(1.0f), 0.3f, glm::vec3(0, 1, 0)));
    const Matrix4x4f view = FromGlm(glm::lookAt(glm::vec3(1, 2, -5), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0)));
    Matrix4x4f projection;
    projection.SetPerspective(70.0f, 1.25f, 0.5f, 80.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    EXPECT_FALSE(device.IsCachedFrustumValid());
    {
        SavedDeviceMatrices saved(device);
        LoadFullScreenOrthoMatrix(device, -1.0f, 100.0f);
        device.SetWorldMatrix(Matrix4x4f::identity);
    }
    EXPECT_TRUE(BitEqual(world, device.GetWorldMatrix()));
    EXPECT_TRUE(BitEqual(view, device.GetViewMatrix()));
    EXPECT_TRUE(BitEqual(projection, device.GetProjectionMatrix()));
    ASSERT_TRUE(device.IsCachedFrustumValid());
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4f(device.GetDeviceProjectionMatrix(), view, viewProjection);
    Plane expected[6];
    ComputeFrustumPlanes(viewProjection, expected);
    for (int i = 0; i < 6; ++i)
        ExpectPlaneNear(expected[i].normal, expected[i].distance, device.GetCachedFrustum()[i], 0.0f);

    {
        SavedViewProjection saved(device);
        LoadPixelMatrix(Rectf(0, 0, 4, 4), device, true);
    }
    EXPECT_TRUE(BitEqual(view, device.GetViewMatrix()));
    EXPECT_TRUE(BitEqual(projection, device.GetProjectionMatrix()));
}

TEST(RenderMath, AStereoScopeActsOnlyUnderSinglePassStereo)
{
    GfxDeviceRecorder device;
    {
        DeviceStereoScope scope(device);
        EXPECT_FALSE(scope.IsActive());
    }
    EXPECT_EQ(0u, device.CountCalls("SaveStereoConstants"));
    device.SetSinglePassStereo(2);
    {
        DeviceStereoScope scope(device);
        EXPECT_TRUE(scope.IsActive());
        EXPECT_EQ(1u, device.CountCalls("SaveStereoConstants"));
        EXPECT_EQ(0u, device.CountCalls("RestoreStereoConstants"));
    }
    EXPECT_EQ(1u, device.CountCalls("RestoreStereoConstants"));
}
