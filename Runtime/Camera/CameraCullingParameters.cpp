#include "Runtime/Camera/CameraCullingParameters.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/Transform.h"

namespace cameracullingparameters
{
// Every normalisation of the pass: the zero vector for lengths up to 0.00001.
Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.00001f ? v / length : Vector3f::Zero;
}

Vector3f Column3(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

// The world point of a clip-space point.
Vector3f Unproject(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    float h[4];
    for (int r = 0; r < 4; ++r)
        h[r] = clipToWorld.Get(r, 0) * x + clipToWorld.Get(r, 1) * y + clipToWorld.Get(r, 2) * z + clipToWorld.Get(r, 3);
    return Vector3f(h[0], h[1], h[2]) / h[3];
}

// Whether the view volume of clipToWorld is a plain perspective one seen from the camera
// position: each far corner lies, within a tenth of the frustum edge, where the near corner's
// ray from the camera reaches farOverNear times as far.
bool IsPlainPerspective(const Matrix4x4f& clipToWorld, const Vector3f& cameraPosition, float farOverNear)
{
    static const float kCorners[4][2] = {{-1.0f, -1.0f}, {1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}};
    Vector3f nearCorners[4], farCorners[4];
    for (int i = 0; i < 4; ++i)
    {
        nearCorners[i] = Unproject(clipToWorld, kCorners[i][0], kCorners[i][1], -1.0f);
        farCorners[i] = Unproject(clipToWorld, kCorners[i][0], kCorners[i][1], 1.0f);
    }
    for (int i = 0; i < 4; ++i)
    {
        const Vector3f expectedFar = cameraPosition + (nearCorners[i] - cameraPosition) * farOverNear;
        if (SqrMagnitude(expectedFar - farCorners[i]) > 0.01f * SqrMagnitude(farCorners[i] - nearCorners[i]))
            return false;
    }
    return true;
}

// The distance shadow casters are culled to, and whether shadow casters are culled at all: a
// render pipeline asset that resolves culls them to the far distance; otherwise the current
// quality level decides both.
float ShadowCullDistance(float cullFarDistance, bool& cullShadowCasters)
{
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const int32_t pipeline = graphics != nullptr ? graphics->GetRenderPipelineAsset() : 0;
    if (pipeline != 0 && DereferenceInstanceID(pipeline) != nullptr)
    {
        cullShadowCasters = true;
        return cullFarDistance;
    }
    const QualitySetting& quality = GetQualitySettings().GetCurrent();
    cullShadowCasters = quality.shadows != 0;
    return std::min(cullFarDistance, quality.shadowDistance);
}
// The camera component as the pass reads it.
class CameraCullingSource final : public ICullingCamera
{
public:
    explicit CameraCullingSource(Camera& camera) : m_Camera(camera) {}

    int32_t GetInstanceID() const override { return m_Camera.GetInstanceID(); }
    bool IsValidToRender() const override { return m_Camera.IsValidToRender(); }
    float GetNear() const override { return m_Camera.GetNear(); }
    float GetFar() const override { return m_Camera.GetFar(); }
    float GetAspect() const override { return m_Camera.GetAspect(); }
    int32_t GetProjectionMatrixMode() const override { return m_Camera.m_projectionMatrixMode; }
    int32_t GetGateFitMode() const override { return m_Camera.GetGateFitMode(); }
    Vector2f GetSensorSize() const override { return m_Camera.GetSensorSize(); }
    uint32_t GetCullingMask() const override { return m_Camera.m_CullingMask; }
    const float* GetLayerCullDistances() const override { return m_Camera.m_LayerCullDistances; }
    bool GetLayerCullSpherical() const override { return m_Camera.m_LayerCullSpherical; }
    int32_t GetCameraType() const override { return 1; }
    Vector3f GetVelocity() const override { return m_Camera.m_Velocity; }
    bool GetTargetSceneCullingMask(uint64_t&) const override { return false; }
    Quaternionf GetRotation() const override
    {
        const Transform* transform = GetTransform();
        return transform != nullptr ? transform->GetRotation() : Quaternionf();
    }
    bool IsStereoEnabled() const override { return false; }
    void SaveMatrices() override { m_Saved = Matrices{m_Camera}; }
    void RestoreMatrices() override { m_Saved.RestoreInto(m_Camera); }
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix) override { m_Camera.SetWorldToCameraMatrix(matrix); }
    void SetProjectionMatrix(const Matrix4x4f& matrix) override { m_Camera.SetProjectionMatrix(matrix); }
    Matrix4x4f GetWorldToCameraMatrix() const override { return m_Camera.GetWorldToCameraMatrix(); }
    Matrix4x4f GetProjectionMatrix() const override { return m_Camera.GetProjectionMatrix(); }
    Matrix4x4f GetCullingMatrix() const override { return m_Camera.GetCullingMatrix(); }
    Matrix4x4f GetCameraToWorldMatrix() const override { return m_Camera.GetCameraToWorldMatrix(); }
    Rectf GetPixelRect() const override { return m_Camera.GetPixelRect(); }
    float GetProjectionNear() const override { return m_Camera.GetProjectionNear(); }
    float GetProjectionFar() const override { return m_Camera.GetProjectionFar(); }
    Matrix4x4f GetEyeCullingMatrix(int32_t) const override { return Matrix4x4f::identity; }
    float GetFrustumWidthAtFar() const override { return m_Camera.GetFrustumWidthAtFar(); }
    void FillBaseCullingParameters(SceneCullingParameters& parameters) override { m_Camera.CalculateCullingParameters(parameters); }
    void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float& baseFarDistance, bool rederiveNearFar,
        float farDistance) override
    {
        // Placed as the camera places its own culling planes: from its Transform's position.
        const Transform* transform = GetTransform();
        baseFarDistance = CalculateCameraFrustumPlanes(planes, worldToClip, m_Camera.GetCameraToWorldMatrix(),
            transform != nullptr ? transform->GetPosition() : Vector3f::Zero, m_Camera.GetNear(), farDistance, rederiveNearFar);
    }
    Matrix4x4f BuildProjection(float nearDistance, float farDistance, float fieldOfView, float aspect) const override
    {
        Matrix4x4f projection;
        m_Camera.CalculateProjectionMatrix(projection, nearDistance, farDistance, fieldOfView, aspect);
        return projection;
    }

private:
    const Transform* GetTransform() const
    {
        const GameObject* gameObject = m_Camera.GetGameObjectPtr();
        return gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    }

    // What making the view and projection explicit changes.
    struct Matrices
    {
        Matrices() = default;
        explicit Matrices(const Camera& c)
            : view(c.m_WorldToCameraMatrix), projection(c.m_ProjectionMatrix), nonJittered(c.m_NonJitteredProjectionMatrix),
              projectionMode(c.m_projectionMatrixMode), implicitView(c.m_ImplicitWorldToCameraMatrix), projectionDirty(c.m_ProjectionDirty),
              implicitNonJittered(c.m_ImplicitNonJitteredProjection) {}
        void RestoreInto(Camera& c) const
        {
            c.m_WorldToCameraMatrix = view;
            c.m_ProjectionMatrix = projection;
            c.m_NonJitteredProjectionMatrix = nonJittered;
            c.m_projectionMatrixMode = projectionMode;
            c.m_ImplicitWorldToCameraMatrix = implicitView;
            c.m_ProjectionDirty = projectionDirty;
            c.m_ImplicitNonJitteredProjection = implicitNonJittered;
        }

        Matrix4x4f view = Matrix4x4f::identity;
        Matrix4x4f projection = Matrix4x4f::identity;
        Matrix4x4f nonJittered = Matrix4x4f::identity;
        int32_t projectionMode = kProjectionImplicit;
        bool implicitView = true;
        bool projectionDirty = true;
        bool implicitNonJittered = true;
    };

    Camera& m_Camera;
    Matrices m_Saved;
};
} // namespace cameracullingparameters

float CalculateCameraFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, const Matrix4x4f& cameraToWorld, const Vector3f& position,
    float nearDistance, float farDistance, bool rederiveNearFar)
{
    using namespace cameracullingparameters;
    ComputeFrustumPlanes(worldToClip, planes);
    if (!rederiveNearFar)
        return planes[5].distance - farDistance;
    // The matrix's own near and far planes lose precision far out.
    const Vector3f back = NormalizeOrZero(Column3(cameraToWorld, 2));
    const float along = Dot(position, back);
    planes[4] = Plane(-back, along - nearDistance);
    planes[5] = Plane(back, -along + farDistance);
    return -along;
}

bool PrepareCullingParameters(Camera& camera, bool stereoAllowed, CameraCullingParameters& parameters)
{
    cameracullingparameters::CameraCullingSource source(camera);
    return PrepareCullingParameters(source, stereoAllowed, parameters);
}

bool PrepareCullingParameters(ICullingCamera& camera, bool stereoAllowed, CameraCullingParameters& p)
{
    using namespace cameracullingparameters;
    if (!camera.IsValidToRender())
        return false;
    p.auxiliaryValue = -1.0f;

    // Stereo culls with the VR module's view and projection, installed in the camera while the
    // base part is filled and taken back before anything else reads the camera.
    bool stereo = false;
    float stereoSeparation = 0.0f;
    if (stereoAllowed && camera.IsStereoEnabled())
    {
        Matrix4x4f view, projection;
        IVRModule* vr = GetVRModule();
        if (vr != nullptr && vr->GetStereoCullingParameters(camera.GetInstanceID(), view, projection, stereoSeparation))
        {
            stereo = true;
            camera.SaveMatrices();
            camera.SetWorldToCameraMatrix(view);
            camera.SetProjectionMatrix(projection);
        }
    }

    camera.FillBaseCullingParameters(p.base);
    p.cullFarDistance = camera.GetFar();
    p.reserved = 0;
    p.cullingFlags |= kCameraCullingLights | kCameraCullingReflectionProbes;
    p.coreCullingMask = camera.GetCullingMask();
    p.cameraInstanceID = camera.GetInstanceID();
    p.coreReserved = 0;
    if (stereo)
    {
        p.cullingFlags |= kCameraCullingStereo;
        p.stereoSeparation = stereoSeparation;
        p.stereoCullingView = camera.GetWorldToCameraMatrix();
        p.stereoCullingProjection = camera.GetProjectionMatrix();
        camera.RestoreMatrices();
    }
    p.base.cullingMask = camera.GetCullingMask();
    p.base.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;

    // Camera space looks down -z: the view direction is the camera-to-world z axis reversed.
    p.screenRect = camera.GetPixelRect();
    p.viewDirection = -NormalizeOrZero(Column3(camera.GetCameraToWorldMatrix(), 2));
    p.projectionNear = camera.GetProjectionNear();
    p.projectionFar = camera.GetProjectionFar();
    p.cameraNear = camera.GetNear();
    p.cameraFar = camera.GetFar();
    const int32_t projectionMode = camera.GetProjectionMatrixMode();
    if (projectionMode == 2 && camera.GetGateFitMode() == 0)
    {
        const Vector2f sensor = camera.GetSensorSize();
        p.aspect = sensor.x / sensor.y;
    }
    else
    {
        p.aspect = camera.GetAspect();
    }

    if (stereo)
    {
        p.worldToCamera = p.stereoCullingView;
        MultiplyMatrices4x4f(p.stereoCullingProjection, p.stereoCullingView, p.worldToClip);
    }
    else
    {
        p.worldToCamera = camera.GetWorldToCameraMatrix();
        p.worldToClip = camera.GetCullingMatrix();
    }
    InvertMatrix4x4Full(p.worldToCamera, p.cameraToWorld);
    InvertMatrix4x4Full(p.worldToClip, p.clipToWorld);

    // Up is the world up seen from the camera with its local z part dropped: it stays in the
    // plane of the camera's x and y axes however far the camera tilts.
    const Quaternionf rotation = camera.GetRotation();
    Vector3f localUp = RotateVectorByQuat(Conjugate(rotation), Vector3f::AxisY);
    localUp.z = 0.0f;
    p.upDirection = NormalizeOrZero(RotateVectorByQuat(rotation, localUp));
    p.forwardDirection = RotateVectorByQuat(rotation, Vector3f::AxisZ);
    p.rightDirection = NormalizeOrZero(Cross(p.upDirection, p.forwardDirection));
    p.eulerAngles = QuaternionToEulerScalar(rotation, kOrderZXY);
    p.velocity = camera.GetVelocity();
    p.frustumWidthAtFar = camera.GetFrustumWidthAtFar();

    const float fieldOfView = p.base.lodParameters.fieldOfView;
    if (IsPlainPerspective(p.clipToWorld, p.base.position, p.projectionFar / p.projectionNear))
    {
        p.shadowWorldToClip = p.worldToClip;
    }
    else
    {
        MultiplyMatrices4x4f(camera.BuildProjection(p.cameraNear, p.cameraFar, fieldOfView, p.aspect), p.worldToCamera, p.shadowWorldToClip);
        InvertMatrix4x4Full(p.shadowWorldToClip, p.clipToWorld);
    }
    p.projectionFromDerivedPlanes = camera.BuildProjection(p.projectionNear, p.projectionFar, fieldOfView, p.aspect);
    const Matrix4x4f projection = camera.GetProjectionMatrix();
    p.projectionIsOblique = projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f;
    p.isImplicitProjection = projectionMode != 0;

    bool cullShadowCasters = false;
    const float shadowDistance = ShadowCullDistance(p.cullFarDistance, cullShadowCasters);
    if (cullShadowCasters)
        p.cullingFlags |= kCameraCullingShadowCasters;
    camera.CalculateFrustumPlanes(p.shadowCullPlanes, p.shadowWorldToClip, p.shadowBaseFarDistance, true, shadowDistance);
    std::copy(p.shadowCullPlanes, p.shadowCullPlanes + 6, p.cameraCullPlanes);

    std::copy(camera.GetLayerCullDistances(), camera.GetLayerCullDistances() + CameraCullingParameters::kLayerCount, p.layerCullDistances);
    p.layerCullSpherical = camera.GetLayerCullSpherical();
    p.eyeMatrices[0] = camera.GetEyeCullingMatrix(0);
    p.eyeMatrices[1] = camera.GetEyeCullingMatrix(1);
    p.cameraType = camera.GetCameraType();
    uint64_t sceneMask = 0;
    if (camera.GetTargetSceneCullingMask(sceneMask))
        p.base.sceneMask = sceneMask;
    return true;
}

void DeleteCullResults(CullResults* results)
{
    KESTU_DELETE(results, MemLabelIdentifier::TempJobAlloc);
}

bool ShadowCasterFastPathCheck(const IShadowCasterRenderer& renderer, const IShadowCasterShader& shader, int32_t subShaderIndex,
    int32_t materialIndex)
{
    if (subShaderIndex < 0 || subShaderIndex >= shader.GetSubShaderCount() || shader.GetSubShaderBatchingStatus(subShaderIndex) != 0)
        return false;
    if (renderer.HasPerMaterialProperties())
    {
        const int32_t slot = materialIndex - renderer.GetFirstMaterialIndex();
        if (slot >= 0 && slot < renderer.GetPerMaterialPropertyCount() && renderer.GetPerMaterialProperties(slot) != nullptr)
            return false;
    }
    else if (renderer.GetCustomProperties() != nullptr)
    {
        return false;
    }
    const uint32_t typeAndFlags = renderer.GetTypeAndFlags();
    constexpr uint32_t kLightProbeUsageMask = 0x38000;
    constexpr uint32_t kCustomLightProbes = 0x20000;
    if ((typeAndFlags & kLightProbeUsageMask) == kCustomLightProbes)
        return false;
    const uint32_t kind = typeAndFlags & 0x3F;
    if (kind != 1 && kind != 12)
        return false;
    return renderer.HasDefaultMeshDrawCallback();
}
