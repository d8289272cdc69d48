// The camera component: one view of the scene. Where it looks from (its game object's
// Transform), how it projects (perspective, orthographic, a physical lens or a matrix set by a
// script), which part of which target it covers, what it clears to, which layers it sees and in
// which order it draws (its depth). Enabled cameras on active game objects are registered with
// the render manager, which keeps them by depth.
//
// The matrices are computed lazily: setters only raise dirty flags; the implicit view matrix is
// recomputed from the Transform on every read. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/BasicString.h"

class AABB;
class CullResults;
struct IndexList;
struct SceneNode;
struct FastPropertyName;
class GameObject;
class Material;
class RenderNodeQueue;
class RenderTexture;
class Texture;
class Shader;
struct RenderLoopContext;
struct RenderSurfaceBase;
struct SceneCullingParameters;
struct ShaderPassContext;
struct SharedRenderData;

enum CameraClearFlags : uint32_t
{
    kCameraClearSkybox = 1,
    kCameraClearSolidColor = 2,
    kCameraClearDepthOnly = 3,
    kCameraClearNothing = 4,
};

// How the projection matrix is made.
enum CameraProjectionMode : int32_t
{
    kProjectionExplicit = 0, // set by a script
    kProjectionImplicit = 1, // from the field of view or the orthographic size
    kProjectionPhysical = 2, // from the sensor and the lens
};

// How the sensor gate is fitted to the aspect.
enum CameraGateFit : int32_t
{
    kGateFitNone = 0,
    kGateFitVertical = 1,
    kGateFitHorizontal = 2,
    kGateFitFill = 3,
    kGateFitOverscan = 4,
};

// The eye a conversion uses: the per-eye matrices of a head-mounted display (never installed
// here, they stay identity), or the mono view scripts ask for by default.
enum CameraEye : int32_t
{
    kCameraEyeLeft = 0,
    kCameraEyeRight = 1,
    kCameraEyeMono = 2,
};

// What one render of a camera uses of it.
struct CameraRenderingParams
{
    Matrix4x4f worldToCamera;
    Matrix4x4f projection;
    Vector3f worldPosition;
    float stereoSeparation;
};

// The camera's stored and reset state, with the construction defaults; Reset brings back the
// defaults of the fields the reset operation covers.
struct CameraState
{
    static constexpr int kMaxTargetBuffers = 8;
    static constexpr int kLayerCount = 32;
    static constexpr float kMinFieldOfView = 0.00001f;
    static constexpr float kMaxFieldOfView = 179.0f;

    CameraState();
    void Reset();

    Vector2f m_SensorSize;
    Vector2f m_LensShift;
    float m_FocalLength;
    int32_t m_GateFitMode;
    Matrix4x4f m_WorldToCameraMatrix;
    Matrix4x4f m_ProjectionMatrix;
    Matrix4x4f m_WorldToClipMatrix;
    Matrix4x4f m_NonJitteredProjectionMatrix;
    float m_FieldOfView;
    Matrix4x4f m_CullingMatrix;
    PPtr<RenderTexture> m_TargetTexture;
    RenderSurfaceBase* m_TargetColorBuffers[kMaxTargetBuffers];
    int32_t m_TargetColorBufferCount;
    RenderSurfaceBase* m_TargetDepthBuffer;
    RenderTexture* m_TargetBufferTextures[kMaxTargetBuffers];
    int32_t m_TargetDisplay;
    int32_t m_TargetEye;
    PPtr<Shader> m_ReplacementShader;
    basic_string m_ReplacementTag;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    Rectf m_NormalizedViewPortRect;
    uint32_t m_CullingMask;
    uint32_t m_EventMask;
    float m_Depth;
    Vector3f m_Velocity;
    Vector3f m_LastPosition;
    float m_OrthographicSize;
    float m_NearClip;
    float m_FarClip;
    int32_t m_RenderingPath;
    float m_LayerCullDistances[kLayerCount];
    float m_Aspect;
    int32_t m_OpaqueSortMode;
    int32_t m_TransparencySortMode;
    Vector3f m_TransparencySortAxis;
    bool m_ImplicitTransparencySortSettings;
    int32_t m_DepthTextureMode;
    bool m_ProjectionDirty;
    bool m_NonJitteredProjectionDirty;
    bool m_ImplicitWorldToCameraMatrix;
    int32_t m_projectionMatrixMode;
    bool m_ImplicitNonJitteredProjection;
    bool m_ImplicitCullingMatrix;
    bool m_ImplicitAspect;
    bool m_Orthographic;
    bool m_OcclusionCulling;
    bool m_LayerCullSpherical;
    bool m_HDR;
    bool m_UsingHDRTarget;
    bool m_AllowMSAA;
    bool m_AllowDynamicResolution;
    bool m_ForceIntoRT;
    bool m_ClearStencilAfterLightingPass;
    float m_StereoSeparation;
    float m_StereoConvergence;
};

struct RenderLoop;
struct ImageFilter;
class ShadowMapCache;

class Camera : public Behaviour, public CameraState
{
    REGISTER_CLASS(Camera, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Bits of the cull flags.
    enum CullFlag : uint32_t
    {
        kCullFlagForceEvenIfCameraIsNotActive = 1, // cull even when "OnPreCull" disabled the camera
        kCullFlagOcclusionCull = 2,
        kCullFlagNeedsLighting = 4, // lights and shadow casters too
        kCullFlagNeedsReflectionProbes = 8,
        kCullFlagStereo = 0x10,
    };
    // Bits of the render flags.
    enum RenderFlag : uint32_t
    {
        kRenderFlagStandalone = 1,      // render even when the component is disabled
        kRenderFlagSetViewport = 4,     // bind the target and set the viewport from the camera
        kRenderFlagDontRestore = 0x10,  // a stand-alone render leaves the device state as it ends
        kRenderFlagExplicitShaderReplace = 0x40, // no script messages, callbacks or GUI layer
    };

    // What a camera's render runs between its set-up and "OnPostRender": normally the render loop.
    class PerformRenderFunction
    {
    public:
        virtual void Perform(Camera* camera, int32_t renderingPath, CullResults* results) = 0;
        virtual ~PerformRenderFunction() {}
    };
    // The render-loop dispatch of the camera; nothing for a null camera or results.
    class DefaultPerformRenderFunction : public PerformRenderFunction
    {
    public:
        void Perform(Camera* camera, int32_t renderingPath, CullResults* results) override;
    };
    // The one default instance, made on first use (from any thread) and never destroyed.
    static PerformRenderFunction& GetDefaultPerformRenderFunction();

    // A callback the registry passes along (per display), called with the camera.
    typedef void (*CameraCallback)(Camera& camera);
    // The scene culling's per-range callback (SceneCullingParameters): it may shrink the kept list.
    typedef void (*CubeCullingCallback)(const SceneNode* nodes, const AABB* bounds, IndexList& indices, void* userData);
    // Adjusts the matrices one render uses.
    typedef void (*RenderingParamsCallback)(Camera& camera, CameraRenderingParams& params);
    // A render callback: called with the camera and the user object at the event its code names
    // (1 before the opaque forward geometry, 0 before the transparent, 2 after the transparent).
    typedef void (*RenderEventCallback)(Camera& camera, void* userData);
    struct RenderCallbackEntry
    {
        RenderEventCallback function;
        void* userData;
        int32_t eventCode;
    };

    // Meta flag the stored form sets on a few of its fields (recorded only).
    static constexpr uint32_t kFlaggedFieldMeta = 0x800000;
    // The meta flags of the culling mask's bits.
    static constexpr uint32_t kLayerMaskBitsMeta = 0x400001;

    Camera(MemLabelId label, ObjectCreationMode mode);
    ~Camera() override;

    // Registers the old name of "orthographic" and the animation binding; the clean-up frees it.
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void PostLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Serialized version 2: the behaviour's fields, then 26 fields (132 bytes).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Settings. Both dirty: the projection and the non-jittered projection are recomputed on
    // their next read.
    float GetNear() const { return m_NearClip; }
    float GetFar() const { return m_FarClip; }
    void SetNear(float value);
    void SetFar(float value);
    float GetOrthographicSize() const { return m_OrthographicSize; }
    void SetOrthographicSize(float value);
    bool GetOrthographic() const { return m_Orthographic; }
    // Nothing when unchanged; else the implicit mode with the new kind of projection.
    void SetOrthographic(bool orthographic);
    void SetBackgroundColor(const ColorRGBAf& color) { m_BackGroundColor = color; }
    void SetClearFlags(uint32_t flags) { m_ClearFlags = flags; }
    void SetCullingMask(uint32_t mask) { m_CullingMask = mask; }
    const Rectf& GetNormalizedViewportRect() const { return m_NormalizedViewPortRect; }
    void SetNormalizedViewportRect(const Rectf& rect);
    float GetAspect() const { return m_Aspect; }
    // An explicit aspect, kept until ResetAspect.
    void SetAspect(float aspect);
    // The aspect of the pixel rectangle (1 for an empty one), followed from now on.
    void ResetAspect();
    // Clamped to [0.00001, 179] degrees; in physical mode the focal length follows.
    void SetFieldOfView(float degrees);
    // What animation sets: ignored in physical mode.
    void SetFieldOfViewUnlessPhysical(float degrees);
    // In physical mode the lens's vertical field of view.
    float GetFieldOfView() const;
    float GetFocalLength() const { return m_FocalLength; }
    void SetFocalLength(float millimetres);
    bool IsPhysicalMode() const { return m_projectionMatrixMode == kProjectionPhysical; }
    int32_t GetGateFitMode() const { return m_GateFitMode; }
    const Vector2f& GetSensorSize() const { return m_SensorSize; }
    // Physical mode: the field of view from the focal length (the length clamped to keep it in
    // range), then the gate fit.
    void FieldOfViewFromFocalLength();
    float GetDepth() const { return m_Depth; }
    // Transparency sorting chosen by a script, no longer following the graphics settings.
    void SetTransparencySortMode(int32_t mode);
    // Normalised; a length not above 0.00001 gives (0, 0, 1).
    void SetTransparencySortAxis(const Vector3f& axis);

    // The target texture, null when unset or destroyed.
    RenderTexture* GetTargetTexture() const;
    // Draws into the texture's surfaces, or the screen for null.
    void SetTargetTexture(RenderTexture* texture);
    // Explicit target buffers (count clamped to 1..8); re-registers the camera when it moves
    // between the on-screen and off-screen lists.
    void SetTargetBuffersImpl(RenderTexture* texture, int32_t count, RenderSurfaceBase* const* colorBuffers, RenderSurfaceBase* depthBuffer,
        RenderTexture* const* bufferTextures);
    // Always 0: only the main display renders cameras.
    int32_t GetTargetDisplay() const { return 0; }
    RenderTexture* GetCurrentTarget() const { return m_CurrentTarget; }

    // Before each render: the velocity from the move since the last render.
    void UpdateVelocity();

    // Transform and projection matrices (CameraProjection.cpp).
    const Matrix4x4f& GetWorldToCameraMatrix() const;
    void SetWorldToCameraMatrix(const Matrix4x4f& matrix);
    void ResetWorldToCameraMatrix();
    Matrix4x4f GetCameraToWorldMatrix() const;
    const Matrix4x4f& GetProjectionMatrix() const;
    // An explicit projection; a plain one (no oblique near plane) also becomes the non-jittered
    // projection.
    void SetProjectionMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetNonJitteredProjectionMatrix() const;
    void GetNonJitteredProjectionWithNear(Matrix4x4f& out, float nearDistance) const;
    void CalculateProjectionMatrix(Matrix4x4f& out, float nearDistance, float farDistance, float fieldOfView, float aspect) const;
    const Matrix4x4f& GetWorldToClipMatrix() const;
    const Matrix4x4f& GetCullingMatrix() const;
    float GetProjectionNear() const;
    float GetProjectionFar() const;
    void ApplyGateFit();
    float GetGateFittedFieldOfView() const { return m_GateFittedFieldOfView; }
    const Vector2f& GetGateFittedLensShift() const { return m_GateFittedLensShift; }
    Vector3f GetLensShiftOffset() const;
    Vector2f GetFrustumSizeAtDistance(float distance) const;
    float GetFrustumWidthAtFar() const;
    // Bottom-left, top-left, top-right, bottom-right corners in camera space at the distance.
    void CalculateFrustumCorners(const Rectf& viewport, int32_t eye, float distance, Vector3f corners[4]) const;
    CameraRenderingParams GetCameraRenderingParams() const;

    // Target and pixel rectangles.
    Vector2f GetRenderTargetSize(bool stereo, bool scaled) const;
    Rectf GetPixelRect(bool scaled = true) const;
    RectInt GetScreenViewportRect(bool scaled = true) const;
    int32_t GetPixelWidth() const { return GetScreenViewportRect(false).width; }
    int32_t GetPixelHeight() const { return GetScreenViewportRect(false).height; }
    bool IsValidToRender() const;
    bool IsTargetDynamicallyScaled() const;

    // Conversions between world, screen (pixels of the target, origin bottom left) and viewport
    // (fractions of the pixel rectangle) points; z is a distance along the camera's forward axis.
    Vector3f WorldToScreenPoint(const Vector3f& world, int32_t eye = kCameraEyeMono) const;
    Vector3f WorldToViewportPoint(const Vector3f& world, int32_t eye = kCameraEyeMono) const;
    Vector3f ScreenToViewportPoint(const Vector3f& screen) const;
    Vector3f ViewportToWorldPoint(const Vector3f& viewport, int32_t eye = kCameraEyeMono) const;
    // (0, 0, 0) with a logged error when the point cannot be unprojected.
    Vector3f ScreenToWorldPoint(const Vector3f& screen, int32_t eye = kCameraEyeMono) const;
    Ray ScreenPointToRay(const Vector2f& screen, int32_t eye = kCameraEyeMono) const;
    Vector3f ViewportToCameraPoint(const Vector3f& viewport, int32_t eye = kCameraEyeMono) const;
    // No 3D physics in this program: always null.
    GameObject* RaycastTry(const Ray& ray, float distance) const;
    // The first 2D collider's game object along the ray on the layers the camera sees and sends
    // events to (layer 2 never), or null.
    GameObject* RaycastTry2D(const Ray& ray, float distance) const;

    void CalculateCullingParameters(SceneCullingParameters& parameters) const;

    // The frame's passes (CameraRendering.cpp). Culls the renderer scene into results after
    // "OnPreCull"; a camera already culling logs and does nothing.
    void Cull(CullResults& results, uint32_t cullFlags = 0);
    // The same with a replacement shader and tag (flags 0xD, 0xF with occlusion culling).
    void CullWithReplacementShader(Shader* shader, const char* tag, CullResults& results);
    // The culling record in the results (the flags of the request, the replacement shader and
    // tag, the resolved rendering path); false when the camera cannot render.
    bool PrepareCullingParameters(CullResults& results, uint32_t cullFlags, Shader* replacementShader, int32_t replacementTagID);
    // Renders culled results: "OnPreRender", set-up, the perform object, "OnPostRender", the halo
    // step, the GUI layer and the last event. A camera already rendering logs and does nothing.
    void Render(CullResults& results, RenderLoopContext* context, RenderingParamsCallback paramsCallback, uint32_t renderFlags,
        PerformRenderFunction* perform, CameraCallback callback);
    // Culls and renders this camera alone, outside the frame's passes, the device state kept.
    void StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag);
    // The faces of the mask (bit i = face i), each rendered from the camera's position with a 90
    // degree square view through a temporary and copied into the target: a readable cubemap
    // texture or a cube render texture. Each face's culling goes through the callback (null:
    // none) with its user data. With a size multiplier above 1 the faces render that many times
    // larger and are scaled down into the target. The camera's settings and target are put back
    // after.
    bool RenderToCubemap(Texture* target, uint32_t faceMask, CubeCullingCallback cullingCallback = nullptr, void* cullingUserData = nullptr,
        int32_t sizeMultiplier = 1);
    // This camera alone through the scriptable pipeline, with its GUI layer and last event after.
    void RenderWithScriptablePipeline(RenderLoopContext* context, uint32_t renderFlags, CameraCallback callback, void* userData);
    // The rendering path actually used: the tier's for -1, forward (1) where a deferred path is
    // unsupported, orthographic or oblique.
    int32_t GetRenderingPath() const;

    // The render steps (CameraRenderSteps.cpp).
    void SetupRender(RenderLoopContext* context, const CameraRenderingParams& params, uint32_t renderFlags);
    void SetupRender(RenderLoopContext* context, uint32_t renderFlags);
    void SetupShaderCameraProperties(RenderLoopContext* context, const CameraRenderingParams& params);
    void ApplyViewport();
    // Binds the current target (or the explicit buffers); true when colour surface 0 is a back
    // buffer.
    bool SetRenderTarget();
    Rectf GetTargetRect() const;
    void RenderScene(CullResults& results, uint32_t renderFlags, PerformRenderFunction* perform);
    void GrabTargetIntoIntermediate();
    void PostRender(uint32_t renderFlags);
    void RenderHalosAndOnRenderObject(RenderLoopContext* context, uint32_t renderFlags, CameraCallback callback);
    void RenderGUILayer(RenderLoopContext* context, uint32_t renderFlags);
    // Clears rect of the active target (kind: the clear flags), scissored to it.
    void Clear(uint32_t clearKind, const ColorRGBAf& color, bool hasSkybox, bool colorOnly, const Rectf& rect);
    // The background the clear flags ask for (linear in a linear colour space).
    void ClearBackground(bool colorOnly);
    Material* GetSkyboxMaterial() const;
    void RenderSkybox();
    // Duplicates (same three values) are not added.
    void AddRenderCallback(RenderEventCallback function, void* userData, int32_t eventCode);
    void RemoveRenderCallback(RenderEventCallback function, void* userData, int32_t eventCode);
    const dynamic_array<RenderCallbackEntry>& GetRenderCallbacks() const { return m_RenderCallbacks; }
    // The render callbacks of the event, then its command buffers.
    void ExecuteCommandBuffers(int32_t event, RenderLoopContext* context, RenderNodeQueue& queue);
    // Whether a command buffer of any event has flag bit 0.
    bool HasCommandBuffersWithFlag() const;
    void SetCurrentTarget(RenderTexture* target) { m_CurrentTarget = target; }
    bool IsStandaloneRendering() const { return m_IsStandaloneRendering; }
    // The kind of camera (16: the reflection probes' face camera); 0 for scene cameras.
    int32_t GetCameraType() const { return m_CameraType; }
    void SetCameraType(int32_t type) { m_CameraType = type; }
    // The face of a cube target the camera renders into; -1 for the whole target.
    int32_t GetTargetCubemapFace() const { return m_TargetCubemapFace; }
    void SetTargetCubemapFace(int32_t face) { m_TargetCubemapFace = face; }

    // Render-texture release checks, over every camera.
    static void OnRenderTextureReleased(RenderTexture& texture, RenderSurfaceBase* surface);
    static void OnRenderTextureDestroyed(RenderTexture& texture);

    // The dispatch's per-camera state (its render's context and the image effects); never null.
    RenderLoop* GetRenderLoop() const { return m_RenderLoop; }
    // The image effects the script bridge registers for the game object's behaviours.
    void AddImageFilter(const ImageFilter& filter);
    void RemoveImageFilter(const ImageFilter& filter);
    bool HasImageFilters() const;
    // Asks the game object's enabled script behaviours to register their image effects again
    // (the script bridge installs it; a post-load with mode bit 2 calls it).
    typedef void (*ImageFilterReregistration)(Camera& camera);
    static void SetImageFilterReregistration(ImageFilterReregistration function);
    // The shadow maps of the camera's current render, by light; emptied after each render.
    ShadowMapCache* GetShadowCache() const { return m_ShadowCache; }

    // Depth textures made before the scene is drawn (CameraDepthTextures.cpp): which ones the
    // mode, the rendering path and the shadows ask for, each filled by its pass and published on
    // the global pass context for the rest of the render.
    void RenderDepthTextures(CullResults& results, SharedRenderData& shared, uint32_t renderFlags);
    void RenderDepthTexture(CullResults& results, SharedRenderData& shared, ShaderPassContext& passContext, uint32_t renderFlags);
    void RenderDepthNormalsTexture(CullResults& results, SharedRenderData& shared, ShaderPassContext& passContext, uint32_t renderFlags);
    void RenderODSWorldTexture(CullResults& results, SharedRenderData& shared, ShaderPassContext& passContext, uint32_t renderFlags);
    // Clears the active texture, sets the camera up and draws the replacement pass with the shader
    // and "RenderType", publishing the texture under both names between the two events.
    void RenderIntoCameraTexture(SharedRenderData& shared, ShaderPassContext& passContext, uint32_t renderFlags, Shader* shader, RenderTexture* texture,
        const FastPropertyName& name, const ColorRGBAf& clearColor, const FastPropertyName& secondName, int32_t eventBefore, int32_t eventAfter);
    // The depth and depth-normals temporaries back to the pool.
    void ReleaseDepthTextures();
    void ReleaseODSWorldTexture();
    // The omni-directional-stereo world texture of the current render (null when none was made).
    RenderTexture* GetODSWorldTexture() const { return m_ODSWorldTexture; }
    // 4 the depth-normals texture, 3 the depth texture, 2 the current target; others the camera
    // stack's texture of the type (null outside a stack).
    RenderTexture* GetBuiltinRenderTexture(int32_t type) const;

    // Off: the transparent objects are drawn with the non-jittered projection.
    bool GetJitteredProjectionForTransparent() const { return m_JitteredProjectionForTransparent; }
    void SetJitteredProjectionForTransparent(bool jittered) { m_JitteredProjectionForTransparent = jittered; }

    bool IsRendering() const { return m_IsRendering; }
    bool IsCulling() const { return m_IsCulling; }
    const Matrix4x4f& GetPreviousWorldToClip() const { return m_PreviousWorldToClip; }
    const Matrix4x4f& GetCurrentWorldToClip() const { return m_CurrentWorldToClip; }
    // Motion vectors: this frame's matrix becomes the previous one.
    void KeepPreviousWorldToClip() { m_PreviousWorldToClip = m_CurrentWorldToClip; }
    // The motion-vector pass's view-projection of this frame.
    void SetCurrentWorldToClip(const Matrix4x4f& matrix) { m_CurrentWorldToClip = matrix; }

    // The velocity UpdateVelocity recorded before this render.
    const Vector3f& GetVelocity() const { return m_Velocity; }

    // The command buffers attached to the camera's events (kCameraEventCount of them).
    CommandBufferEventLists& GetRenderEvents() { return m_RenderEvents; }
    const CommandBufferEventLists& GetRenderEvents() const { return m_RenderEvents; }

private:
    // The Transform's world position, (0, 0, 0) when detached.
    Vector3f GetPosition() const;
    // The cull core: the recursion guard, the "OnPreCull" step when asked, the culling record and
    // the scene's culling.
    void CullWithRequest(CullResults& results, uint32_t cullFlags, Shader* replacementShader, int32_t replacementTagID, bool preCullStep);
    // Replaces non-finite stored values by their defaults; true when any was.
    bool ReplaceNonFiniteSettings();
    // The world point of a screen point with the rounded rect through the eye's matrices; false
    // when it cannot be unprojected.
    bool UnprojectPoint(const Vector3f& screen, const RectInt& rect, int32_t eye, Vector3f& out) const;

    bool m_IsRendering;
    bool m_IsStandaloneRendering;
    int32_t m_CameraType = 0;
    int32_t m_TargetCubemapFace = -1;
    bool m_IsCulling;
    bool m_JitteredProjectionForTransparent;
    RenderTexture* m_CurrentTarget;
    Matrix4x4f m_PreviousWorldToClip;
    Matrix4x4f m_CurrentWorldToClip;
    float m_GateFittedFieldOfView;
    Vector2f m_GateFittedLensShift;
    CommandBufferEventLists m_RenderEvents;
    RenderLoop* m_RenderLoop;
    ShadowMapCache* m_ShadowCache;
    // Temporaries of the current render (null between renders).
    RenderTexture* m_DepthTexture;
    RenderTexture* m_DepthNormalsTexture;
    RenderTexture* m_ODSWorldTexture;
    Shader* m_ODSWorldShader;
    dynamic_array<RenderCallbackEntry> m_RenderCallbacks;
};

// The colour format of a camera's intermediate targets (a RenderTextureFormat).
int32_t GetCameraTargetFormat(bool hdr, bool deferred, bool defaultLdr);

// Every constructed camera, in no particular order (label DynamicArray).
dynamic_array<Camera*>& AllCameras();

// The camera's culling mask in its stored form: the shared BitField form (same version and
// field) whose bits carry flags of their own.
struct CameraCullingMaskBits
{
    uint32_t& bits;
    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", Camera::kLayerMaskBitsMeta);
    }
};

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_projectionMatrixMode, "m_projectionMatrixMode");
    transfer.Align();
    transfer.Transfer(m_SensorSize, "m_SensorSize");
    transfer.Transfer(m_LensShift, "m_LensShift");
    transfer.Transfer(m_GateFitMode, "m_GateFitMode");
    transfer.Transfer(m_FocalLength, "m_FocalLength", kFlaggedFieldMeta);
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view", kFlaggedFieldMeta);
    transfer.Transfer(m_Orthographic, "orthographic");
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    CameraCullingMaskBits cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kFlaggedFieldMeta);
    transfer.TransferWithTypeString(m_TargetTexture, "m_TargetTexture", "PPtr<RenderTexture>");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kFlaggedFieldMeta);
    transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kFlaggedFieldMeta);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}
