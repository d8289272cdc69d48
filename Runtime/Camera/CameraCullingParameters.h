// A camera's culling record: everything scene culling and the render loops need to know of one
// camera for one frame (planes and masks, screen rectangle, directions, clip distances, the
// matrices in several forms, the shadow-caster planes, per-layer distances, flags), filled from
// the camera's state in one pass before it culls. Beside it: the deletion of culling results and
// the shadow-map pass's test for casters that may take the fast path.
//
// Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/Renderer/SceneCullingParameters.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class Camera;
class CullResults;
class ShaderPropertySheet;

// Bits of CameraCullingParameters::cullingFlags.
enum CameraCullingFlags : uint32_t
{
    kCameraCullingLights = 0x4,           // set by every pass
    kCameraCullingReflectionProbes = 0x8, // set by every pass
    kCameraCullingStereo = 0x10,          // the stereo fields are valid
    kCameraCullingShadowCasters = 0x40,
};

struct CameraCullingParameters
{
    static constexpr int32_t kLayerCount = SceneCullingParameters::kLayerCount;

    SceneCullingParameters base;
    float cullFarDistance = 0.0f; // the far clip distance, before shadow clamping
    uint32_t cullingFlags = 0;
    int32_t reserved = 0;
    Rectf screenRect;
    Vector3f viewDirection;
    float projectionNear = 0.0f;
    float projectionFar = 0.0f;
    float cameraNear = 0.0f;
    float cameraFar = 0.0f;
    float aspect = 0.0f;
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    // The inverse of worldToClip, or of shadowWorldToClip when that one is rebuilt.
    Matrix4x4f clipToWorld = Matrix4x4f::identity;
    // worldToClip, or a plain projection x worldToCamera when the camera's frustum is not a
    // plain perspective one (oblique or otherwise skewed).
    Matrix4x4f shadowWorldToClip = Matrix4x4f::identity;
    Matrix4x4f projectionFromDerivedPlanes = Matrix4x4f::identity;
    Matrix4x4f eyeMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    Vector3f upDirection;
    Vector3f rightDirection;
    Vector3f forwardDirection;
    Vector3f eulerAngles; // radians, rotation order ZXY
    Vector3f velocity;
    float frustumWidthAtFar = 0.0f;
    // The culling planes with the far plane at the shadow distance; cameraCullPlanes a copy.
    Plane shadowCullPlanes[6];
    Plane cameraCullPlanes[6];
    float shadowBaseFarDistance = 0.0f;
    float layerCullDistances[kLayerCount] = {}; // as the camera holds them: 0 is the far distance
    bool layerCullSpherical = false;
    uint32_t coreCullingMask = 0;
    int32_t cameraInstanceID = 0;
    int32_t coreReserved = 0;
    int32_t cameraType = 0;
    int32_t projectionIsOblique = 0;
    int32_t isImplicitProjection = 0;
    float auxiliaryValue = 0.0f;
    Matrix4x4f stereoCullingView = Matrix4x4f::identity;
    Matrix4x4f stereoCullingProjection = Matrix4x4f::identity;
    float stereoSeparation = 0.0f;
};

// What the pass reads of a camera and asks of it. The camera's own rules decide every answer:
// validity, derived distances, the frustum width, the base culling part, plane extraction and
// the plain projection.
class ICullingCamera
{
public:
    virtual int32_t GetInstanceID() const = 0;
    virtual bool IsValidToRender() const = 0;

    virtual float GetNear() const = 0;
    virtual float GetFar() const = 0;
    virtual float GetAspect() const = 0;
    // 0 explicit (set by a script), 1 implicit, 2 physical.
    virtual int32_t GetProjectionMatrixMode() const = 0;
    virtual int32_t GetGateFitMode() const = 0;
    virtual Vector2f GetSensorSize() const = 0;
    virtual uint32_t GetCullingMask() const = 0;
    // 32 distances.
    virtual const float* GetLayerCullDistances() const = 0;
    virtual bool GetLayerCullSpherical() const = 0;
    // 1 for an ordinary game camera.
    virtual int32_t GetCameraType() const = 0;
    virtual Vector3f GetVelocity() const = 0;
    // The culling mask of the scene the camera renders; false when it renders no scene of its own.
    virtual bool GetTargetSceneCullingMask(uint64_t& mask) const = 0;
    // The world rotation of the camera's transform.
    virtual Quaternionf GetRotation() const = 0;

    virtual bool IsStereoEnabled() const = 0;
    // The view and projection matrices with their implicit flags, kept by the camera until
    // restored.
    virtual void SaveMatrices() = 0;
    virtual void RestoreMatrices() = 0;
    // Make the matrix explicit.
    virtual void SetWorldToCameraMatrix(const Matrix4x4f& matrix) = 0;
    virtual void SetProjectionMatrix(const Matrix4x4f& matrix) = 0;
    virtual Matrix4x4f GetWorldToCameraMatrix() const = 0;
    virtual Matrix4x4f GetProjectionMatrix() const = 0;
    // Projection x view as culling uses it.
    virtual Matrix4x4f GetCullingMatrix() const = 0;
    virtual Matrix4x4f GetCameraToWorldMatrix() const = 0;
    virtual Rectf GetPixelRect() const = 0;
    // The near and far distances of the projection matrix (or the clip distances where the
    // matrix does not tell).
    virtual float GetProjectionNear() const = 0;
    virtual float GetProjectionFar() const = 0;
    // The culling matrix of eye 0 or 1.
    virtual Matrix4x4f GetEyeCullingMatrix(int32_t eye) const = 0;
    virtual float GetFrustumWidthAtFar() const = 0;
    // The camera's own culling inputs: position, field of view, masks, six planes, culling matrix,
    // layer distances.
    virtual void FillBaseCullingParameters(SceneCullingParameters& parameters) = 0;
    // Six planes of worldToClip; with rederiveNearFar the near plane lies at the near clip
    // distance in front of the camera and the far plane at farDistance. baseFarDistance: the far
    // plane's distance term without farDistance.
    virtual void CalculateFrustumPlanes(Plane* planes, const Matrix4x4f& worldToClip, float& baseFarDistance, bool rederiveNearFar,
        float farDistance) = 0;
    // A plain projection: orthographic from the camera's size when it is orthographic, else
    // perspective.
    virtual Matrix4x4f BuildProjection(float nearDistance, float farDistance, float fieldOfView, float aspect) const = 0;

protected:
    virtual ~ICullingCamera() {}
};

// Fills parameters from camera; false, the record untouched, when the camera is not valid to
// render. In stereo (allowed, the camera renders in stereo and the VR module gives culling
// matrices) the VR module's view and projection are culled with and the camera's own matrices
// are restored before the pass returns. Bits already set in cullingFlags stay set.
bool PrepareCullingParameters(ICullingCamera& camera, bool stereoAllowed, CameraCullingParameters& parameters);
// The same for a camera component. It renders no scene of its own, has no per-eye matrices
// (identity) and never renders in stereo; its type is 1, an ordinary game camera.
bool PrepareCullingParameters(Camera& camera, bool stereoAllowed, CameraCullingParameters& parameters);

// The six planes of worldToClip (left, right, bottom, top, near, far). With rederiveNearFar the
// near and far planes are replaced by exact ones along the camera-to-world z axis: the near
// plane faces forward at nearDistance in front of position, the far plane faces back at
// farDistance. Returns the far plane's distance term without farDistance.
float CalculateCameraFrustumPlanes(Plane planes[6], const Matrix4x4f& worldToClip, const Matrix4x4f& cameraToWorld, const Vector3f& position,
    float nearDistance, float farDistance, bool rederiveNearFar);

// Destroys culling results allocated with the TempJobAlloc label; null does nothing.
void DeleteCullResults(CullResults* results);

// What the shadow-caster test reads of a caster's renderer.
class IShadowCasterRenderer
{
public:
    // The renderer-wide property block, or null.
    virtual const ShaderPropertySheet* GetCustomProperties() const = 0;
    // With per-material blocks the renderer keeps one block (or null) per material slot,
    // counted from its first material index.
    virtual bool HasPerMaterialProperties() const = 0;
    virtual int32_t GetFirstMaterialIndex() const = 0;
    virtual int32_t GetPerMaterialPropertyCount() const = 0;
    virtual const ShaderPropertySheet* GetPerMaterialProperties(int32_t slot) const = 0;
    // The renderer kind in the low 6 bits, packed settings above.
    virtual uint32_t GetTypeAndFlags() const = 0;
    virtual bool HasDefaultMeshDrawCallback() const = 0;

protected:
    virtual ~IShadowCasterRenderer() {}
};

// What it reads of the shader: the batching status word of each sub-shader of its parsed form.
class IShadowCasterShader
{
public:
    virtual int32_t GetSubShaderCount() const = 0;
    virtual uint32_t GetSubShaderBatchingStatus(int32_t subShaderIndex) const = 0;

protected:
    virtual ~IShadowCasterShader() {}
};

// Whether a shadow caster may take the fast path (bit 62 of its sort key): the sub-shader's
// status is 0, the renderer has no property block for the material, its light-probe usage is
// not the custom one (0x20000 under 0x38000), it is a mesh renderer (kind 1 or 12), and it draws
// with the default mesh callback. A sub-shader index outside the shader gives false.
bool ShadowCasterFastPathCheck(const IShadowCasterRenderer& renderer, const IShadowCasterShader& shader, int32_t subShaderIndex,
    int32_t materialIndex);
