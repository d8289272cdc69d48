#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/Math/RotationOrder.h"

namespace cameracullingtest
{
constexpr float kPi = 3.14159265f;

Matrix4x4f Multiply(const Matrix4x4f& a, const Matrix4x4f& b)
{
    Matrix4x4f r;
    MultiplyMatrices4x4f(a, b, r);
    return r;
}

Matrix4x4f Perspective(float fov, float aspect, float nearClip, float farClip)
{
    Matrix4x4f m;
    m.SetPerspective(fov, aspect, nearClip, farClip);
    return m;
}

// A camera as the culling pass sees it, following the camera's own rules for the matrices:
// the view is Scale(1, 1, -1) x the inverse of its pose, the projection perspective or
// orthographic (or explicit); its planes come from the shared plane routine.
class CameraDouble : public ICullingCamera
{
public:
    int32_t instanceID = -4242;
    Rectf viewport = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    float nearClip = 0.5f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.5f;
    bool orthographic = false;
    float orthographicSize = 5.0f;
    int32_t projectionMode = 1;
    int32_t gateFit = 2;
    Vector2f sensor = Vector2f(36.0f, 24.0f);
    uint32_t cullingMask = 0x00FF00F0;
    float layerDistances[32] = {};
    bool layerSpherical = true;
    int32_t cameraType = 1;
    Vector3f velocity = Vector3f(0.5f, -1.0f, 2.0f);
    bool hasTargetScene = false;
    uint64_t targetSceneMask = 0;
    Vector3f position = Vector3f(3.0f, 2.0f, -10.0f);
    Quaternionf rotation = EulerToQuaternion(Vector3f(0.4f, 0.7f, 0.0f), kOrderZXY);
    bool stereo = false;
    Matrix4x4f eyes[2] = {Perspective(50.0f, 1.0f, 1.0f, 100.0f), Perspective(70.0f, 1.0f, 1.0f, 100.0f)};
    Rectf pixelRect = Rectf(0.0f, 0.0f, 640.0f, 360.0f);
    float frustumWidthAtFar = 1234.5f;

    bool implicitView = true;
    Matrix4x4f explicitView = Matrix4x4f::identity;
    Matrix4x4f explicitProjection = Matrix4x4f::identity;

    // What the pass did with the camera.
    int saves = 0;
    int restores = 0;
    int calls = 0;
    Matrix4x4f cullingMatrixAtFill = Matrix4x4f::identity;

    int32_t GetInstanceID() const override { return instanceID; }
    bool IsValidToRender() const override
    {
        ++const_cast<CameraDouble*>(this)->calls;
        if (viewport.width <= 0.00001f || viewport.height <= 0.00001f || viewport.x >= 1.0f || viewport.x + viewport.width <= 0.0f ||
            viewport.y >= 1.0f || viewport.y + viewport.height <= 0.0f || farClip <= nearClip)
            return false;
        return orthographic ? std::fabs(orthographicSize) >= 0.000001f : nearClip > 0.0f && std::fabs(fieldOfView) >= 0.000001f;
    }
    float GetNear() const override { return nearClip; }
    float GetFar() const override { return farClip; }
    float GetAspect() const override { return aspect; }
    int32_t GetProjectionMatrixMode() const override { return projectionMode; }
    int32_t GetGateFitMode() const override { return gateFit; }
    Vector2f GetSensorSize() const override { return sensor; }
    uint32_t GetCullingMask() const override { return cullingMask; }
    const float* GetLayerCullDistances() const override { return layerDistances; }
    bool GetLayerCullSpherical() const override { return layerSpherical; }
    int32_t GetCameraType() const override { return cameraType; }
    Vector3f GetVelocity() const override { return velocity; }
    bool GetTargetSceneCullingMask(uint64_t& mask) const override
    {
        mask = targetSceneMask;
        return hasTargetScene;
    }
    Quaternionf GetRotation() const override { return rotation; }
    bool IsStereoEnabled() const override { return stereo; }
    void SaveMatrices() override
    {
        ++saves;
        m_Saved = {implicitView, explicitView, projectionMode, explicitProjection};
    }
    void RestoreMatrices() override
    {
        ++restores;
        implicitView = m_Saved.implicitView;
        explicitView = m_Saved.view;
        projectionMode = m_Saved.mode;
        explicitProjection = m_Saved.projection;
    }
    void SetWorldToCameraMatrix(const Matrix4x4f& m) override
    {
        explicitView = m;
        implicitView = false;
    }
    void SetProjectionMatrix(const Matrix4x4f& m) override
    {
        explicitProjection = m;
        projectionMode = 0;
    }
    Matrix4x4f GetWorldToCameraMatrix() const override
    {
        if (!implicitView)
            return explicitView;
        Matrix4x4f m;
        m.SetTRInverse(position, rotation);
        for (int c = 0; c < 4; ++c)
            m.Get(2, c) = -m.Get(2, c);
        return m;
    }
    Matrix4x4f GetProjectionMatrix() const override
    {
        return projectionMode == 0 ? explicitProjection : BuildProjection(nearClip, farClip, fieldOfView, aspect);
    }
    Matrix4x4f GetCullingMatrix() const override { return Multiply(GetProjectionMatrix(), GetWorldToCameraMatrix()); }
    Matrix4x4f GetCameraToWorldMatrix() const override
    {
        Matrix4x4f inverse;
        InvertMatrix4x4Full(GetWorldToCameraMatrix(), inverse);
        return inverse;
    }
    Rectf GetPixelRect() const override { return pixelRect; }
    float GetProjectionNear() const override
    {
        const Matrix4x4f m = GetProjectionMatrix();
        if (projectionMode == 1 || HasOffDiagonal(m))
            return nearClip;
        return -(m.Get(3, 3) + m.Get(2, 3)) / Magnitude(Vector3f(m.Get(3, 0) + m.Get(2, 0), m.Get(3, 1) + m.Get(2, 1), m.Get(3, 2) + m.Get(2, 2)));
    }
    float GetProjectionFar() const override
    {
        const Matrix4x4f m = GetProjectionMatrix();
        if (projectionMode == 1 || HasOffDiagonal(m))
            return farClip;
        return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(Vector3f(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2)));
    }
    Matrix4x4f GetEyeCullingMatrix(int32_t eye) const override { return eyes[eye]; }
    float GetFrustumWidthAtFar() const override { return frustumWidthAtFar; }
    void FillBaseCullingParameters(SceneCullingParameters& base) override
    {
        cullingMatrixAtFill = GetCullingMatrix();
        base.cullingMatrix = cullingMatrixAtFill;
        base.position = position;
        base.lodParameters.isOrthographic = orthographic;
        base.lodParameters.cameraPosition = position;
        base.lodParameters.fieldOfView = fieldOfView;
        base.lodParameters.orthoSize = orthographicSize;
        base.cullingMask = cullingMask;
        base.sceneMask = 1; // the pass sets it
        float baseFar = 0.0f;
        CalculateFrustumPlanes(base.cullingPlanes, cullingMatrixAtFill, baseFar, implicitView, farClip);
        base.cullingPlaneCount = 6;
    }
    void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float& baseFarDistance, bool rederive, float farDistance) override
    {
        baseFarDistance = CalculateCameraFrustumPlanes(planes, worldToClip, GetCameraToWorldMatrix(), position, nearClip, farDistance, rederive);
    }
    Matrix4x4f BuildProjection(float nearDistance, float farDistance, float fov, float aspectRatio) const override
    {
        Matrix4x4f m;
        if (orthographic)
            m.SetOrtho(-orthographicSize * aspectRatio, orthographicSize * aspectRatio, -orthographicSize, orthographicSize, nearDistance, farDistance);
        else
            m.SetPerspective(fov, aspectRatio, nearDistance, farDistance);
        return m;
    }

private:
    static bool HasOffDiagonal(const Matrix4x4f& m)
    {
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (r != c && m.Get(r, c) != 0.0f)
                    return true;
        return false;
    }

    struct Saved
    {
        bool implicitView;
        Matrix4x4f view;
        int32_t mode;
        Matrix4x4f projection;
    };
    Saved m_Saved{};
};

// The camera suites' checks, with what is compared named.
void ExpectMatrixNear(const Matrix4x4f& expected, const Matrix4x4f& actual, const char* what)
{
    SCOPED_TRACE(what);
    cameratest::ExpectMatrixNear(cameratest::ToGlm(expected), actual);
}

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, const std::string& what)
{
    SCOPED_TRACE(what);
    cameratest::ExpectVectorNear(expected, actual);
}

bool SameBytes(const Matrix4x4f& a, const Matrix4x4f& b)
{
    return std::memcmp(&a, &b, sizeof(Matrix4x4f)) == 0;
}

// Over the camera suites' world: real cameras beside the double.
class CullingParameters : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        QualitySetting& quality = GetQualitySettings().GetCurrent();
        m_SavedQuality = quality;
        quality.shadows = 0;
        quality.shadowDistance = 150.0f;
    }
    void TearDown() override
    {
        GetQualitySettings().GetCurrent() = m_SavedQuality;
        if (m_Graphics != nullptr)
        {
            SetManagerPtrInContext(kGraphicsSettings, nullptr);
            DestroySingleObject(m_Graphics);
        }
        SetModuleInterface<IVRModule>(nullptr);
        cameratest::CameraTest::TearDown();
    }

    // Graphics settings whose pipeline asset is the given instance ID.
    void InstallGraphicsSettings(int32_t pipelineAsset)
    {
        m_Graphics = ProduceObject<GraphicsSettings>();
        m_Graphics->m_CustomRenderPipeline.SetInstanceID(pipelineAsset);
        SetManagerPtrInContext(kGraphicsSettings, m_Graphics);
    }

    CameraDouble camera;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySetting m_SavedQuality;
};

TEST_F(CullingParameters, ACameraNotValidToRenderLeavesTheRecordUntouched)
{
    struct Case
    {
        const char* name;
        Rectf viewport;
        float nearClip, farClip;
    };
    const Case cases[] = {
        {"zero-width viewport", Rectf(0.0f, 0.0f, 0.0f, 1.0f), 0.5f, 1000.0f},
        {"viewport right of the target", Rectf(1.0f, 0.0f, 0.5f, 1.0f), 0.5f, 1000.0f},
        {"far equal to near", Rectf(0.0f, 0.0f, 1.0f, 1.0f), 10.0f, 10.0f},
    };
    for (const Case& c : cases)
    {
        CameraDouble invalid;
        invalid.viewport = c.viewport;
        invalid.nearClip = c.nearClip;
        invalid.farClip = c.farClip;
        CameraCullingParameters record;
        std::memset(static_cast<void*>(&record), 0xAB, sizeof(record));
        CameraCullingParameters before;
        std::memcpy(static_cast<void*>(&before), &record, sizeof(record));
        EXPECT_FALSE(PrepareCullingParameters(invalid, true, record)) << c.name;
        EXPECT_EQ(0, std::memcmp(&before, &record, sizeof(record))) << c.name;
        EXPECT_EQ(1, invalid.calls) << c.name;
        EXPECT_EQ(0, invalid.saves) << c.name;
    }
}

// The record's fields from a rotated, moving perspective camera, each checked against the
// camera's state or the maths.
TEST_F(CullingParameters, TheRecordCarriesTheCameraState)
{
    for (int i = 0; i < 32; ++i)
        camera.layerDistances[i] = float(i) * 2.5f;
    CameraCullingParameters p;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, p));

    const Matrix4x4f view = camera.GetWorldToCameraMatrix();
    const Matrix4x4f projection = Perspective(60.0f, 1.5f, 0.5f, 1000.0f);
    const Vector3f forward = RotateVectorByQuat(camera.rotation, Vector3f::AxisZ);
    EXPECT_TRUE(SameBytes(view, p.worldToCamera));
    ExpectMatrixNear(Multiply(projection, view), p.worldToClip, "worldToClip");
    Matrix4x4f inverse;
    InvertMatrix4x4Full(view, inverse);
    ExpectMatrixNear(inverse, p.cameraToWorld, "cameraToWorld");
    ExpectMatrixNear(Perspective(60.0f, 1.5f, 0.5f, 1000.0f), p.projectionFromDerivedPlanes, "derived projection");
    EXPECT_TRUE(SameBytes(camera.eyes[0], p.eyeMatrices[0]) && SameBytes(camera.eyes[1], p.eyeMatrices[1]));

    ExpectVectorNear(forward, p.viewDirection, "view direction");
    ExpectVectorNear(forward, p.forwardDirection, "forward");
    // World up with its part along the view removed, as a unit vector; right completes the frame.
    const Vector3f up = Normalize(Vector3f::AxisY - forward * Dot(Vector3f::AxisY, forward));
    ExpectVectorNear(up, p.upDirection, "up");
    ExpectVectorNear(Normalize(Cross(up, forward)), p.rightDirection, "right");
    const Quaternionf back = EulerToQuaternion(p.eulerAngles, kOrderZXY);
    EXPECT_NEAR(1.0f, std::fabs(Dot(back, camera.rotation)), 1e-5f) << "the Euler angles give the rotation back";

    EXPECT_EQ(1000.0f, p.cullFarDistance);
    EXPECT_EQ(0.5f, p.projectionNear);
    EXPECT_EQ(1000.0f, p.projectionFar);
    EXPECT_EQ(0.5f, p.cameraNear);
    EXPECT_EQ(1000.0f, p.cameraFar);
    EXPECT_EQ(1.5f, p.aspect);
    EXPECT_TRUE(p.screenRect == camera.pixelRect);
    EXPECT_TRUE(p.velocity == camera.velocity);
    EXPECT_EQ(1234.5f, p.frustumWidthAtFar);
    EXPECT_EQ(0, std::memcmp(camera.layerDistances, p.layerCullDistances, sizeof(p.layerCullDistances)));
    EXPECT_TRUE(p.layerCullSpherical);
    EXPECT_EQ(0x00FF00F0u, p.coreCullingMask);
    EXPECT_EQ(0x00FF00F0u, p.base.cullingMask);
    EXPECT_EQ(-4242, p.cameraInstanceID);
    EXPECT_EQ(1, p.cameraType);
    EXPECT_EQ(0, p.reserved);
    EXPECT_EQ(0, p.coreReserved);
    EXPECT_EQ(-1.0f, p.auxiliaryValue);
    EXPECT_EQ(0, p.projectionIsOblique);
    EXPECT_EQ(1, p.isImplicitProjection);
}

// A physical camera fitting its sensor with gate-fit mode 0 culls with the sensor's aspect.
TEST_F(CullingParameters, APhysicalCameraWithoutGateFitTakesTheSensorAspect)
{
    const int32_t gateFits[] = {0, 1};
    for (int32_t gateFit : gateFits)
    {
        camera.projectionMode = 2;
        camera.gateFit = gateFit;
        camera.aspect = 2.0f;
        camera.sensor = Vector2f(36.0f, 24.0f);
        CameraCullingParameters p;
        ASSERT_TRUE(PrepareCullingParameters(camera, true, p));
        EXPECT_EQ(gateFit == 0 ? 1.5f : 2.0f, p.aspect) << "gate fit " << gateFit;
    }
}

TEST_F(CullingParameters, APlainPerspectiveKeepsItsShadowMatrix)
{
    CameraCullingParameters p;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, p));
    EXPECT_TRUE(SameBytes(p.worldToClip, p.shadowWorldToClip));
    Matrix4x4f inverse;
    InvertMatrix4x4Full(p.worldToClip, inverse);
    EXPECT_TRUE(SameBytes(inverse, p.clipToWorld));
}

// An explicit projection with an oblique near plane: its frustum is no plain perspective, so
// shadows get the camera's plain perspective of its clip distances instead.
TEST_F(CullingParameters, AnObliqueProjectionGetsAPlainShadowMatrix)
{
    Matrix4x4f oblique = Perspective(60.0f, 1.5f, 0.5f, 1000.0f);
    oblique.Get(2, 0) = 0.6f;
    oblique.Get(2, 1) = -0.4f;
    camera.SetProjectionMatrix(oblique);
    CameraCullingParameters p;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, p));
    EXPECT_EQ(1, p.projectionIsOblique);
    EXPECT_EQ(0, p.isImplicitProjection);
    EXPECT_TRUE(SameBytes(Multiply(oblique, camera.GetWorldToCameraMatrix()), p.worldToClip));
    const Matrix4x4f plain = Multiply(Perspective(60.0f, 1.5f, 0.5f, 1000.0f), camera.GetWorldToCameraMatrix());
    ExpectMatrixNear(plain, p.shadowWorldToClip, "shadowWorldToClip");
    Matrix4x4f inverse;
    InvertMatrix4x4Full(p.shadowWorldToClip, inverse);
    EXPECT_TRUE(SameBytes(inverse, p.clipToWorld)) << "the inverse of the rebuilt matrix";
}

// The shadow planes end at the quality level's shadow distance when it is nearer than the far
// clip; a render pipeline asset that resolves keeps the far clip and always culls casters.
TEST_F(CullingParameters, ShadowPlanesEndAtTheShadowDistance)
{
    const int32_t pipelineAsset = ProduceObject<GraphicsSettings>()->GetInstanceID(); // any live object
    GraphicsSettings* gone = ProduceObject<GraphicsSettings>();
    const int32_t danglingAsset = gone->GetInstanceID();
    DestroySingleObject(gone);
    struct Case
    {
        const char* name;
        int32_t pipeline; // 0: no graphics settings
        int32_t shadows;
        float shadowDistance;
        float expectedDistance;
        bool castersCulled;
    };
    const Case cases[] = {
        {"quality shadows on, distance below far", 0, 2, 40.0f, 40.0f, true},
        {"quality shadows off", 0, 0, 40.0f, 40.0f, false},
        {"quality distance beyond far", 0, 1, 5000.0f, 1000.0f, true},
        {"a pipeline asset", pipelineAsset, 0, 40.0f, 1000.0f, true},
        {"a pipeline asset that is gone", danglingAsset, 0, 40.0f, 40.0f, false},
    };
    for (const Case& c : cases)
    {
        if (c.pipeline != 0)
            InstallGraphicsSettings(c.pipeline);
        GetQualitySettings().GetCurrent().shadows = c.shadows;
        GetQualitySettings().GetCurrent().shadowDistance = c.shadowDistance;
        CameraCullingParameters p;
        ASSERT_TRUE(PrepareCullingParameters(camera, true, p)) << c.name;
        const Vector3f forward = RotateVectorByQuat(camera.rotation, Vector3f::AxisZ);
        const Plane& far = p.shadowCullPlanes[5];
        ExpectVectorNear(-forward, far.normal, std::string(c.name) + ": the far plane faces back");
        EXPECT_NEAR(0.0f, far.GetDistanceToPoint(camera.position + forward * c.expectedDistance), 1e-3f) << c.name;
        EXPECT_NEAR(Dot(camera.position, forward), p.shadowBaseFarDistance, 1e-5f) << c.name;
        const Plane& nearPlane = p.shadowCullPlanes[4];
        EXPECT_NEAR(0.0f, nearPlane.GetDistanceToPoint(camera.position + forward * 0.5f), 1e-4f) << c.name;
        EXPECT_EQ(1000.0f, p.cullFarDistance) << c.name;
        EXPECT_EQ(0, std::memcmp(p.shadowCullPlanes, p.cameraCullPlanes, sizeof(p.cameraCullPlanes))) << c.name;
        EXPECT_EQ(c.castersCulled, (p.cullingFlags & kCameraCullingShadowCasters) != 0) << c.name;
        if (m_Graphics != nullptr)
        {
            SetManagerPtrInContext(kGraphicsSettings, nullptr);
            DestroySingleObject(m_Graphics);
            m_Graphics = nullptr;
        }
    }
    DestroySingleObject(DereferenceInstanceID(pipelineAsset));
}

TEST_F(CullingParameters, WithoutStereoOrTargetSceneTheDefaultsHold)
{
    CameraCullingParameters p;
    p.cullingFlags = 0x1;
    p.stereoSeparation = 7.0f;
    p.stereoCullingView.Get(0, 3) = 9.0f;
    CameraCullingParameters before = p;
    camera.stereo = true; // not allowed by the caller
    ASSERT_TRUE(PrepareCullingParameters(camera, false, p));
    EXPECT_EQ(0x1u | kCameraCullingLights | kCameraCullingReflectionProbes, p.cullingFlags) << "bits already set stay";
    EXPECT_EQ(SceneCullingParameters::kDefaultSceneCullingMask, p.base.sceneMask);
    EXPECT_EQ(7.0f, p.stereoSeparation);
    EXPECT_TRUE(SameBytes(before.stereoCullingView, p.stereoCullingView));
    EXPECT_TRUE(SameBytes(before.stereoCullingProjection, p.stereoCullingProjection));
    EXPECT_EQ(0, camera.saves);

    camera.stereo = false;
    camera.hasTargetScene = true;
    camera.targetSceneMask = 0x24;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, p));
    EXPECT_EQ(0x24u, p.base.sceneMask);
}

class VRModuleDouble : public IVRModule
{
public:
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Perspective(110.0f, 1.0f, 0.1f, 300.0f);
    bool answer = true;
    int32_t askedFor = 0;

    void NotifyGfxDevice(int32_t, intptr_t) override {}
    uint32_t GetFramePacing() override { return 0; }
    bool GetStereoCullingParameters(int32_t cameraInstanceID, Matrix4x4f& cullingView, Matrix4x4f& cullingProjection, float& separation) override
    {
        askedFor = cameraInstanceID;
        cullingView = view;
        cullingProjection = projection;
        separation = 0.064f;
        return answer;
    }
};

// A stereo camera culls with the VR module's combined view and projection; its own matrices are
// back in place when the pass returns.
TEST_F(CullingParameters, AStereoCameraCullsWithTheVRModulesMatrices)
{
    VRModuleDouble vr;
    vr.view.SetTranslate(Vector3f(0.0f, -1.5f, 4.0f));
    SetModuleInterface<IVRModule>(&vr);
    camera.stereo = true;
    const Matrix4x4f ownView = camera.GetWorldToCameraMatrix();
    CameraCullingParameters p;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, p));
    EXPECT_EQ(camera.instanceID, vr.askedFor);
    EXPECT_NE(0u, p.cullingFlags & kCameraCullingStereo);
    EXPECT_EQ(0.064f, p.stereoSeparation);
    EXPECT_TRUE(SameBytes(vr.view, p.stereoCullingView));
    EXPECT_TRUE(SameBytes(vr.projection, p.stereoCullingProjection));
    EXPECT_TRUE(SameBytes(vr.view, p.worldToCamera));
    EXPECT_TRUE(SameBytes(Multiply(vr.projection, vr.view), p.worldToClip));
    EXPECT_TRUE(SameBytes(Multiply(vr.projection, vr.view), camera.cullingMatrixAtFill)) << "the base part is culled with them";
    EXPECT_EQ(1, camera.saves);
    EXPECT_EQ(1, camera.restores);
    EXPECT_TRUE(camera.implicitView);
    EXPECT_EQ(1, camera.projectionMode);
    EXPECT_TRUE(SameBytes(ownView, camera.GetWorldToCameraMatrix()));

    // A VR module without matrices for the camera, or none at all: no stereo.
    vr.answer = false;
    CameraCullingParameters q;
    ASSERT_TRUE(PrepareCullingParameters(camera, true, q));
    EXPECT_EQ(0u, q.cullingFlags & kCameraCullingStereo);
    SetModuleInterface<IVRModule>(nullptr);
    ASSERT_TRUE(PrepareCullingParameters(camera, true, q));
    EXPECT_EQ(0u, q.cullingFlags & kCameraCullingStereo);
    EXPECT_EQ(1, camera.saves);
}

// A camera component through the same pass: its own matrices and planes, the shadow planes at
// the quality distance, no stereo, and its matrices as they were.
TEST_F(CullingParameters, ACameraComponentFillsTheRecord)
{
    GetQualitySettings().GetCurrent().shadows = 1;
    GetQualitySettings().GetCurrent().shadowDistance = 40.0f;
    Camera& component = MakeCamera("Culled", Vector3f(2.0f, 1.0f, -8.0f));
    Transform& transform = *component.GetGameObject().QueryTransform();
    transform.SetRotation(EulerToQuaternion(Vector3f(0.3f, -0.5f, 0.0f), kOrderZXY));
    component.SetFar(500.0f);
    const Matrix4x4f view = component.GetWorldToCameraMatrix();
    SceneCullingParameters own;
    component.CalculateCullingParameters(own);

    CameraCullingParameters p;
    ASSERT_TRUE(PrepareCullingParameters(component, true, p));
    EXPECT_TRUE(SameBytes(component.GetCullingMatrix(), p.worldToClip));
    EXPECT_TRUE(SameBytes(view, p.worldToCamera));
    EXPECT_EQ(0, std::memcmp(own.cullingPlanes, p.base.cullingPlanes, sizeof(own.cullingPlanes)));
    EXPECT_TRUE(SameBytes(p.worldToClip, p.shadowWorldToClip)) << "a perspective camera";
    const Vector3f forward = RotateVectorByQuat(transform.GetRotation(), Vector3f::AxisZ);
    EXPECT_NEAR(0.0f, p.shadowCullPlanes[5].GetDistanceToPoint(transform.GetPosition() + forward * 40.0f), 1e-3f);
    EXPECT_NEAR(0.0f, p.shadowCullPlanes[4].GetDistanceToPoint(transform.GetPosition() + forward * component.GetNear()), 1e-4f);
    EXPECT_EQ(500.0f, p.cullFarDistance);
    EXPECT_EQ(kCameraCullingLights | kCameraCullingReflectionProbes | kCameraCullingShadowCasters, p.cullingFlags);
    EXPECT_EQ(component.GetInstanceID(), p.cameraInstanceID);
    EXPECT_EQ(1, p.cameraType);
    EXPECT_EQ(SceneCullingParameters::kDefaultSceneCullingMask, p.base.sceneMask);
    ExpectVectorNear(forward, p.viewDirection, "view direction");
    EXPECT_EQ(component.GetFrustumWidthAtFar(), p.frustumWidthAtFar);
    EXPECT_TRUE(SameBytes(view, component.GetWorldToCameraMatrix()));
    EXPECT_TRUE(component.m_ImplicitWorldToCameraMatrix);

    component.SetNear(500.0f); // far equal to near
    CameraCullingParameters untouched = p;
    EXPECT_FALSE(PrepareCullingParameters(component, true, p));
    EXPECT_EQ(0, std::memcmp(static_cast<const void*>(&untouched), &p, sizeof(p)));
}

TEST_F(CullingParameters, FrustumPlanesComeFromTheMatrixOrAlongTheCamera)
{
    // A camera at (0, 0, 5) looking along world -z (camera-to-world z is +z).
    Matrix4x4f cameraToWorld;
    cameraToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
    Matrix4x4f view;
    InvertMatrix4x4Full(cameraToWorld, view);
    const Matrix4x4f worldToClip = Multiply(Perspective(90.0f, 1.0f, 1.0f, 100.0f), view);
    Plane planes[6];
    const float term = CalculateCameraFrustumPlanes(planes, worldToClip, cameraToWorld, Vector3f(0.0f, 0.0f, 5.0f), 1.0f, 20.0f, false);
    // The matrix's own planes: near at z = 4 facing -z, far at z = -95 facing +z.
    EXPECT_NEAR(0.0f, planes[4].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 4.0f)), 1e-4f);
    EXPECT_NEAR(-1.0f, planes[4].normal.z, 1e-6f);
    EXPECT_NEAR(0.0f, planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, -95.0f)), 1e-3f);
    EXPECT_NEAR(planes[5].distance - 20.0f, term, 1e-6f);
    // Left plane through the apex at 45 degrees.
    EXPECT_NEAR(0.0f, planes[0].GetDistanceToPoint(Vector3f(-1.0f, 0.0f, 4.0f)), 1e-4f);

    const float rederived = CalculateCameraFrustumPlanes(planes, worldToClip, cameraToWorld, Vector3f(0.0f, 0.0f, 5.0f), 2.0f, 30.0f, true);
    EXPECT_NEAR(0.0f, planes[4].GetDistanceToPoint(Vector3f(0.0f, 0.0f, 3.0f)), 1e-6f);
    EXPECT_NEAR(0.0f, planes[5].GetDistanceToPoint(Vector3f(0.0f, 0.0f, -25.0f)), 1e-6f);
    EXPECT_EQ(1.0f, planes[5].normal.z);
    EXPECT_EQ(-5.0f, rederived);
}

// ---- culling results ----

TEST(DeleteCullResults, FreesResultsWithTheJobLabel)
{
    BaseAllocator* jobAllocator = GetMemoryManager().GetAllocator(MemLabelIdentifier::TempJobAlloc);
    ASSERT_NE(nullptr, jobAllocator);
    const size_t before = jobAllocator->GetAllocatedMemorySize();
    CullResults* results = KESTU_NEW(CullResults, MemLabelIdentifier::TempJobAlloc);
    ASSERT_NE(nullptr, results);
    EXPECT_GE(jobAllocator->GetAllocatedMemorySize(), before + sizeof(CullResults));
    DeleteCullResults(results);
    EXPECT_EQ(before, jobAllocator->GetAllocatedMemorySize());
    DeleteCullResults(nullptr);
    EXPECT_EQ(before, jobAllocator->GetAllocatedMemorySize());
}

// ---- shadow-caster fast path ----

class ShaderDouble : public IShadowCasterShader
{
public:
    std::vector<uint32_t> statuses = {0, 3};
    int32_t GetSubShaderCount() const override { return int32_t(statuses.size()); }
    uint32_t GetSubShaderBatchingStatus(int32_t i) const override { return statuses[size_t(i)]; }
};

class RendererDouble : public IShadowCasterRenderer
{
public:
    const ShaderPropertySheet* wide = nullptr;
    bool perMaterial = false;
    int32_t firstMaterial = 0;
    std::vector<const ShaderPropertySheet*> blocks;
    uint32_t typeAndFlags = 1 | (1u << 15); // a mesh renderer with blend-probe light probes
    bool defaultDraw = true;

    const ShaderPropertySheet* GetCustomProperties() const override { return wide; }
    bool HasPerMaterialProperties() const override { return perMaterial; }
    int32_t GetFirstMaterialIndex() const override { return firstMaterial; }
    int32_t GetPerMaterialPropertyCount() const override { return int32_t(blocks.size()); }
    const ShaderPropertySheet* GetPerMaterialProperties(int32_t slot) const override { return blocks[size_t(slot)]; }
    uint32_t GetTypeAndFlags() const override { return typeAndFlags; }
    bool HasDefaultMeshDrawCallback() const override { return defaultDraw; }
};

// A property block the test never reads through.
const ShaderPropertySheet* SomeBlock()
{
    return reinterpret_cast<const ShaderPropertySheet*>(uintptr_t(0x1000));
}

TEST(ShadowCasterFastPath, OnlyPlainMeshCastersTakeTheFastPath)
{
    struct Case
    {
        const char* name;
        void (*change)(RendererDouble&);
        int32_t subShader;
        int32_t material;
        bool expected;
    };
    const Case cases[] = {
        {"a plain mesh renderer", [](RendererDouble&) {}, 0, 0, true},
        {"kind 12", [](RendererDouble& r) { r.typeAndFlags = 12; }, 0, 0, true},
        {"a sprite renderer", [](RendererDouble& r) { r.typeAndFlags = 3; }, 0, 0, false},
        {"custom light probes", [](RendererDouble& r) { r.typeAndFlags = 1 | (4u << 15); }, 0, 0, false},
        {"proxy-volume light probes", [](RendererDouble& r) { r.typeAndFlags = 1 | (5u << 15); }, 0, 0, true},
        {"another draw callback", [](RendererDouble& r) { r.defaultDraw = false; }, 0, 0, false},
        {"a sub-shader that cannot batch", [](RendererDouble&) {}, 1, 0, false},
        {"a sub-shader index past the shader", [](RendererDouble&) {}, 2, 0, false},
        {"a negative sub-shader index", [](RendererDouble&) {}, -1, 0, false},
        {"a renderer-wide block", [](RendererDouble& r) { r.wide = SomeBlock(); }, 0, 0, false},
        {"a block for this material", [](RendererDouble& r) { r.perMaterial = true; r.firstMaterial = 2; r.blocks = {nullptr, SomeBlock()}; }, 0, 3, false},
        {"a block for another material", [](RendererDouble& r) { r.perMaterial = true; r.firstMaterial = 2; r.blocks = {nullptr, SomeBlock()}; }, 0, 2, true},
        {"per-material blocks ignore the renderer-wide one", [](RendererDouble& r) { r.perMaterial = true; r.wide = SomeBlock(); }, 0, 0, true},
        {"a material past the blocks", [](RendererDouble& r) { r.perMaterial = true; r.blocks = {SomeBlock()}; }, 0, 5, true},
    };
    const ShaderDouble shader;
    for (const Case& c : cases)
    {
        RendererDouble renderer;
        c.change(renderer);
        EXPECT_EQ(c.expected, ShadowCasterFastPathCheck(renderer, shader, c.subShader, c.material)) << c.name;
    }
}
// What the renderer-type callbacks learn of the camera: the view's width at the far distance, the
// camera's world rotation and its recorded velocity.
TEST_F(CullingParameters, RendererCameraDataCarriesTheViewWidthRotationAndVelocity)
{
    Camera& camera = MakeCamera("Data", Vector3f(1, 2, 3));
    camera.SetAspect(2.0f);
    camera.SetFar(100.0f);
    camera.SetFieldOfView(60.0f);
    Transform& transform = *camera.GetGameObject().QueryTransform();
    const Quaternionf turn(0.0f, 0.70710677f, 0.0f, 0.70710677f);
    transform.SetRotation(turn);
    camera.UpdateVelocity();
    transform.SetPosition(Vector3f(1, 2, 5));
    camera.UpdateVelocity();
    RendererCameraData data;
    BuildRendererCameraData(data, camera, camera.GetWorldToCameraMatrix());
    EXPECT_FLOAT_EQ(2.0f * 100.0f * std::tan(30.0 * M_PI / 180.0) * 2.0f, data.viewWidth);
    EXPECT_EQ(100.0f, data.viewWidthDistance);
    EXPECT_NEAR(turn.y, data.rotation.y, 1e-6f);
    EXPECT_NEAR(turn.w, data.rotation.w, 1e-6f);
    EXPECT_NE(0.0f, data.velocity.z) << "the recorded move";
    EXPECT_EQ(camera.GetVelocity().z, data.velocity.z);
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    BuildRendererCameraData(data, camera, camera.GetWorldToCameraMatrix());
    EXPECT_EQ(20.0f, data.viewWidth) << "2 x size x aspect";
}
} // namespace cameracullingtest
