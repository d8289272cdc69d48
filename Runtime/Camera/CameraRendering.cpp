// A camera's frame: its cull into culling results, its render of them, the stand-alone render
// outside the frame's passes, the rendering path it resolves, and the perform-render objects.
#include <algorithm>
#include <mutex>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
// The managed static of the Camera class with the camera, when scripting runs.
void FireManagedCameraCallback(ScriptingMethodPtr method, Camera& camera)
{
    if (GetCoreScriptingClassesPointer() == nullptr || method == nullptr)
        return;
    ScriptingObjectPtr wrapper = GetOrCreateScriptingWrapper(&camera);
    if (wrapper == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(wrapper);
    InvokeManagedCallback(invocation, nullptr);
}

void SendCameraMessage(Camera& camera, const MessageIdentifier& message)
{
    MessageData noData;
    camera.SendMessageAny(message, &noData);
}

// The hide flag that refuses the camera's destruction while its "OnPreRender" runs, taken back
// on every way out unless the camera had it before.
class DestructionRefusalScope
{
public:
    explicit DestructionRefusalScope(Camera& camera)
        : m_Camera(camera), m_HadFlag((camera.GetHideFlags() & Object::kHideFlagDontAllowDestruction) != 0)
    {
        if (!m_HadFlag)
            m_Camera.SetHideFlags(m_Camera.GetHideFlags() | Object::kHideFlagDontAllowDestruction);
    }
    ~DestructionRefusalScope()
    {
        if (!m_HadFlag)
            m_Camera.SetHideFlags(m_Camera.GetHideFlags() & ~uint32_t(Object::kHideFlagDontAllowDestruction));
    }
    DestructionRefusalScope(const DestructionRefusalScope&) = delete;
    DestructionRefusalScope& operator=(const DestructionRefusalScope&) = delete;

private:
    Camera& m_Camera;
    bool m_HadFlag;
};

bool IsActiveAndEnabled(const Camera& camera)
{
    const GameObject* gameObject = camera.GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActive() && camera.GetEnabled();
}
} // namespace

void Camera::DefaultPerformRenderFunction::Perform(Camera* camera, int32_t renderingPath, CullResults* results)
{
    if (camera == nullptr || results == nullptr || camera->GetRenderLoop() == nullptr)
        return;
    RenderLoop& loop = *camera->GetRenderLoop();
    DoRenderLoop(loop, renderingPath, results, camera->GetShadowCache());
    RenderCameraImageEffects(loop, false);
}

Camera::PerformRenderFunction& Camera::GetDefaultPerformRenderFunction()
{
    static std::once_flag s_Once;
    static DefaultPerformRenderFunction* s_Default = nullptr;
    std::call_once(s_Once, [] { s_Default = KESTU_NEW(DefaultPerformRenderFunction, MemLabelIdentifier::Renderer); });
    return *s_Default;
}

int32_t Camera::GetRenderingPath() const
{
    int32_t path = m_RenderingPath;
    if (path == -1)
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        path = settings != nullptr ? settings->GetTierSettings(GetGraphicsCaps().activeTier).renderingPath : 0;
    }
    if (path != 2 && path != 3)
        return path;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if ((path == 2 && !caps.hasLegacyDeferred) || (path == 3 && !caps.hasDeferredShading))
        return 1;
    const Matrix4x4f& projection = GetProjectionMatrix();
    if (m_Orthographic || projection.Get(2, 0) != 0.0f || projection.Get(2, 1) != 0.0f)
        return 1;
    return path;
}

bool Camera::PrepareCullingParameters(CullResults& results, uint32_t cullFlags, Shader* replacementShader, int32_t replacementTagID)
{
    CameraCullingParameters& parameters = results.cullingParameters;
    parameters.cullingFlags |= cullFlags & (kCullFlagNeedsLighting | kCullFlagNeedsReflectionProbes | kCullFlagStereo);
    // No occlusion data exists in this program: culling never uses it.
    PrepareCullResults(results, nullptr);
    if (!::PrepareCullingParameters(*this, (cullFlags & kCullFlagStereo) != 0, parameters))
        return false;
    results.replacementShader = replacementShader;
    results.replacementTag.id = replacementTagID;
    parameters.base.cullLights = (cullFlags & kCullFlagNeedsLighting) != 0 ? 1 : 0;
    parameters.base.cullReflectionProbes = (cullFlags & kCullFlagNeedsReflectionProbes) != 0 ? 1 : 0;
    results.renderingPath = GetRenderingPath();
    // Light culling, the per-object lists and the loops read the path from the parameters.
    parameters.base.renderPath = results.renderingPath;
    return true;
}

void Camera::Cull(CullResults& results, uint32_t cullFlags)
{
    cullFlags |= kCullFlagNeedsLighting | kCullFlagNeedsReflectionProbes;
    if (m_OcclusionCulling)
        cullFlags |= kCullFlagOcclusionCull;
    CullWithRequest(results, cullFlags, nullptr, 0, true);
}

void Camera::CullWithReplacementShader(Shader* shader, const char* tag, CullResults& results)
{
    const uint32_t flags = kCullFlagForceEvenIfCameraIsNotActive | kCullFlagNeedsLighting | kCullFlagNeedsReflectionProbes |
                           (m_OcclusionCulling ? uint32_t(kCullFlagOcclusionCull) : 0u);
    CullWithRequest(results, flags, shader, shader != nullptr ? GetShaderTagID(tag != nullptr ? tag : "").id : 0, false);
}

void Camera::CullWithRequest(CullResults& results, uint32_t cullFlags, Shader* replacementShader, int32_t replacementTagID, bool preCullStep)
{
    if (m_IsCulling)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Recursive culling with the same camera is not possible for camera with name '%s'.", GetName());
        return;
    }
    if (!IsValidToRender())
        return;

    const int32_t instanceID = GetInstanceID();
    if (preCullStep)
    {
        // "OnPreCull" may disable the camera, or render other cameras and leave another current.
        RenderManager& manager = GetRenderManager();
        Camera* const previousCamera = manager.GetCurrentCamera();
        CameraStackRenderingState* const previousStack = manager.GetCurrentCameraStack();
        SendCameraMessage(*this, kOnPreCull);
        FireManagedCameraCallback(GetCoreScriptingClasses().cameraFireOnPreCull, *this);
        if (InstanceIDMapFind(instanceID) != this)
            return;
        if (!IsActiveAndEnabled(*this) && (cullFlags & kCullFlagForceEvenIfCameraIsNotActive) == 0)
            return;
        if (manager.GetCurrentCamera() != previousCamera || manager.GetCurrentCameraStack() != previousStack)
            manager.SetCurrentCameraAndStack(previousCamera, previousStack);
    }

    m_IsCulling = true;
    if (PrepareCullingParameters(results, cullFlags, replacementShader, replacementTagID))
    {
        RendererScene& scene = GetRendererScene();
        FillSceneNodeLists(results.GetSceneCullingParameters(), scene, instanceID);
        FillCameraLODData(results, instanceID);
        if (results.replacementShader == nullptr)
        {
            if (Shader* own = m_ReplacementShader)
            {
                results.replacementShader = own;
                results.replacementTag = GetShaderTagID(m_ReplacementTag.c_str());
            }
        }
        if (results.shadowCullingData == nullptr)
        {
            // What light and shadow-caster culling read of the camera, with the shadow frustum.
            const QualitySettings& quality = GetQualitySettings();
            results.shadowCullingData = KESTU_NEW(ShadowCullData, MemLabelIdentifier::TempJobAlloc);
            SetupShadowCullData(results.cullingParameters, results.replacementShader, results.replacementTag.id, results.GetSceneCullingParameters(),
                quality.GetCurrent().shadowProjection, *results.shadowCullingData, std::min(m_FarClip, quality.GetShadowDistance()));
        }
        scene.SetCullingInProgress(true);
        {
            // The groups' handlers are scripts: the camera may not go under them.
            DestructionRefusalScope refusal(*this);
            CullCullingGroupsForCamera(GetCullingGroupList(), results.GetSceneCullingParameters(), instanceID, results.visibleLists,
                results.occlusionFence);
        }
        AllocateVisibleIndexLists(results);
        CullScene(results);
        scene.SetCullingInProgress(false);
        scene.ApplyPendingChanges();
    }
    m_IsCulling = false;
}

void Camera::Render(CullResults& results, RenderLoopContext* context, RenderingParamsCallback paramsCallback, uint32_t renderFlags,
    PerformRenderFunction* perform, CameraCallback callback)
{
    // Without a device (start-up, tools) there is nothing to render into.
    if (!IsValidToRender() || !results.culled || !IsGfxDeviceCreated())
        return;
    if (m_IsRendering)
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "Attempting to render from camera '%s' that is currently being used to render. Create a copy of the camera (Camera.CopyFrom) if you "
            "wish to do this.",
            GetName());
        return;
    }
    GfxDevice& device = *GetGfxDevice();
    if (!device.IsInsideFrame())
        device.BeginFrame();
    m_IsRendering = true;
    GlobalCallbacks::Get().beforeCameraRender.Invoke(this);

    const int32_t instanceID = GetInstanceID();
    if ((renderFlags & kRenderFlagExplicitShaderReplace) == 0)
    {
        RendererScene& scene = GetRendererScene();
        scene.SetCullingInProgress(true);
        {
            DestructionRefusalScope refusal(*this);
            RenderTexture* const targetBefore = m_CurrentTarget;
            SendCameraMessage(*this, kOnPreRender);
            if (m_CurrentTarget != targetBefore)
                ApplyViewport();
            FireManagedCameraCallback(GetCoreScriptingClasses().cameraFireOnPreRender, *this);
        }
        scene.SetCullingInProgress(false);
        scene.ApplyPendingChanges();
    }
    if (InstanceIDMapFind(instanceID) != this)
        return;
    if (!IsValidToRender())
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "After executing OnPreRender callback, Camera '%s' is no longer valid to use for rendering.", GetName());
        m_IsRendering = false;
        return;
    }

    RendererCameraData cameraData;
    BuildRendererCameraData(cameraData, *this, GetWorldToCameraMatrix());
    InvokeRendererTypeCallbacks(results.rendererTypeLists, cameraData);
    UpdateAllRenderers();
    m_CurrentTarget = GetTargetTexture();
    if (results.sharedRenderData == nullptr)
        GetOrCreateSharedRenderData(results, &cameraData);
    if (results.sharedRenderData != nullptr)
    {
        RenderDepthTextures(results, *results.sharedRenderData, renderFlags);
        const ShaderPassContext* passContext = GetGlobalShaderPassContext();
        if (passContext != nullptr && (passContext->flags & ShaderPassContext::kFlagCubeRendering) != 0)
            RenderODSWorldTexture(results, *results.sharedRenderData, *GetGlobalShaderPassContext(), renderFlags);
    }

    if (CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack())
    {
        // A stack drawing through its intermediate texture makes it for its first camera.
        stack->GetOrCreateIntermediateTarget();
        m_CurrentTarget = stack->GetTargetForCamera(true);
    }

    CameraRenderingParams params = GetCameraRenderingParams();
    if (paramsCallback != nullptr)
        paramsCallback(*this, params);
    SetupRender(context, params, renderFlags);
    RenderScene(results, renderFlags, perform);

    const bool enabledOrStandalone = (renderFlags & kRenderFlagStandalone) != 0 || GetEnabled();
    if (enabledOrStandalone && results.replacementShader == nullptr)
        RenderHalosAndOnRenderObject(context, renderFlags, callback);

    m_CurrentTarget = GetTargetTexture();
    m_IsRendering = false;
    if (enabledOrStandalone)
    {
        if ((renderFlags & kRenderFlagExplicitShaderReplace) == 0)
            RenderGUILayer(context, renderFlags);
        RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
        ExecuteCommandBuffers(kCameraEventAfterEverything, context, queue);
    }
    // The render loop's context holds the shared results: it goes first.
    if (m_RenderLoop != nullptr)
        ReleaseRenderLoopContext(*m_RenderLoop);
    ShadowMapCache::Clear(m_ShadowCache);
    ReleaseDepthTextures();
    ReleaseODSWorldTexture();
    ReleaseSharedRenderData(results);
}

void Camera::PostRender(uint32_t renderFlags)
{
    if ((renderFlags & kRenderFlagExplicitShaderReplace) == 0)
    {
        SendCameraMessage(*this, kOnPostRender);
        FireManagedCameraCallback(GetCoreScriptingClasses().cameraFireOnPostRender, *this);
    }
    GetGfxDevice()->SetNormalizationBackface(false);
    // Shaders whose variants failed during the render take the error shader from now on.
    ShaderHandleErrors();
}

void Camera::RenderWithScriptablePipeline(RenderLoopContext* context, uint32_t renderFlags, CameraCallback callback, void* userData)
{
    if (m_IsRendering)
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "Attempting to render from camera '%s' that is current being used for rendering. Create a copy of the camera (Camera.CopyFrom) if you "
            "wish to do this.",
            GetName());
        return;
    }
    GfxDevice* device = IsGfxDeviceCreated() ? GetGfxDevice() : nullptr;
    if (device != nullptr && !device->IsInsideFrame())
        device->BeginFrame();
    m_IsRendering = true;
    GlobalCallbacks::Get().beforeCameraRender.Invoke(this);
    if (!IsValidToRender())
    {
        DebugStringToFileFormat(kLogModeScriptingWarning, __FILE__, __LINE__, GetInstanceID(),
            "After executing OnPreRender callback, camera '%s' is no longer valid to use for rendering.", GetName());
        m_IsRendering = false;
        return;
    }
    UpdateAllRenderers();
    {
        dynamic_array<Camera*> cameras(MemLabelIdentifier::TempAlloc);
        cameras.push_back(this);
        ScriptableRenderContext pipelineContext;
        pipelineContext.Render(cameras, callback, userData);
    }
    m_CurrentTarget = GetTargetTexture();
    m_IsRendering = false;
    RenderGUILayer(context, renderFlags);
    RenderNodeQueue queue(MemLabelIdentifier::TempJobAlloc);
    ExecuteCommandBuffers(kCameraEventAfterEverything, context, queue);
}

void Camera::StandaloneRender(uint32_t renderFlags, Shader* replacementShader, const char* replacementTag)
{
    if (m_IsStandaloneRendering || !IsGfxDeviceCreated())
        return;
    m_IsStandaloneRendering = true;
    UpdateAllRenderers();
    // The canvases are brought up to date as the frame's canvas step would, then the canvas
    // system adds this camera's canvas batches before culling sees them.
    if (g_PlayerCoreHooks.canvasUpdateA != nullptr)
        g_PlayerCoreHooks.canvasUpdateA();
    if (g_PlayerCoreHooks.canvasUpdateB != nullptr)
        g_PlayerCoreHooks.canvasUpdateB();
    GlobalCallbacks::Get().beforeCameraCull.Invoke(this);
    GfxDevice& device = *GetGfxDevice();
    RenderManager& manager = GetRenderManager();

    const bool restore = (renderFlags & kRenderFlagDontRestore) == 0;
    const RectInt viewport = device.GetViewport();
    const bool scissorEnabled = device.IsScissorEnabled();
    const RectInt scissor = device.GetScissorRect();
    RenderTexture* const activeTexture = RenderTexture::GetActive();
    const bool sRGBWrite = device.GetSRGBWrite();
    Camera* const previousCamera = manager.GetCurrentCamera();
    CameraStackRenderingState* const previousStack = manager.GetCurrentCameraStack();
    const Matrix4x4f world = device.GetWorldMatrix();
    const Matrix4x4f view = device.GetViewMatrix();
    const Matrix4x4f projection = device.GetProjectionMatrix();
    const BuiltinShaderParamValues builtins = device.GetBuiltinParamValues();
    // The depth textures of a render the stand-alone one interrupts stay published after it.
    ShaderPropertySheet* globals = GetGlobalShaderPropertySheet();
    const FastPropertyName depthName("_CameraDepthTexture");
    const FastPropertyName depthNormalsName("_CameraDepthNormalsTexture");
    ShaderPropertySheet savedDepth(MemLabelIdentifier::TempAlloc);
    if (globals != nullptr)
    {
        savedDepth.CopyTexturePropertyFrom(*globals, depthName);
        savedDepth.CopyTexturePropertyFrom(*globals, depthNormalsName);
    }

    if (m_ImplicitAspect)
        ResetAspect();
    bool begunFrame = false;
    if (!device.IsInsideFrame())
    {
        device.BeginFrame();
        begunFrame = true;
        if (!device.IsValidState())
        {
            device.EndFrame();
            m_IsStandaloneRendering = false;
            return;
        }
    }
    UpdateVelocity();
    if (IsScriptableRenderPipelineActive())
        RenderWithScriptablePipeline(nullptr, renderFlags | 1u, nullptr, nullptr);
    else
    {
        CameraStackRenderingScope stackScope(*this);
        CullResults results;
        CullWithReplacementShader(replacementShader, replacementTag, results);
        const uint32_t flags = renderFlags | (replacementShader != nullptr ? 0x41u : 0x1u);
        Render(results, nullptr, nullptr, flags, &GetDefaultPerformRenderFunction(), nullptr);
    }
    if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers())
        PerCameraIntermediateRenderers::ClearFrom(*perCamera, GetInstanceID(), 0);

    if (restore)
    {
        device.SetViewport(viewport);
        if (scissorEnabled)
            device.SetScissorRect(scissor);
        else
            device.DisableScissor();
        RenderTexture::SetActive(activeTexture);
        device.SetSRGBWrite(sRGBWrite);
        manager.SetCurrentCameraAndStack(previousCamera, previousStack);
    }
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.GetBuiltinParamValues() = builtins;
    if (restore && globals != nullptr)
    {
        for (const FastPropertyName& name : {depthName, depthNormalsName})
        {
            if (savedDepth.FindTextureValueOffset(name) >= 0)
                globals->CopyTexturePropertyFrom(savedDepth, name);
            else if (globals->FindTextureValueOffset(name) >= 0)
                globals->SetTextureWithID(name, TextureID(0), 2);
        }
    }
    if (begunFrame)
        device.EndFrame();
    m_IsStandaloneRendering = false;
}
