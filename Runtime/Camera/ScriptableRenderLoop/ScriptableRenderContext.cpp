#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingBindings.h"
#include "Runtime/Scripting/ScriptingCachedPtr.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"

namespace
{
constexpr uint32_t kBlitMaterialHideFlags = 61;
constexpr size_t kReservedContextCommands = 128;
constexpr int32_t kLogOnceError = 0x100;

const char* const kPipelineDefaultMaterialMethods[] = {
    "GetDefaultMaterial",
    "GetDefaultParticleMaterial",
    "GetDefaultLineMaterial",
    "GetDefaultTerrainMaterial",
    "GetDefaultUIMaterial",
    "GetDefaultUIOverdrawMaterial",
    "GetDefaultUIETC1SupportedMaterial",
    "GetDefault2DMaterial",
};
constexpr uint32_t kPipelineDefaultMaterialKinds = sizeof(kPipelineDefaultMaterialMethods) / sizeof(kPipelineDefaultMaterialMethods[0]);

// Never released: the shader may be unloaded, the material stays for the process.
Material* s_ScriptableBlitMaterial = nullptr;
// The contexts that exist, newest first (hand-overs nest when a pipeline renders a camera alone).
ScriptableRenderContext* s_LiveScriptableContexts = nullptr;

// The asset the graphics settings name, when it is loaded.
Object* ResolveRenderPipelineAsset()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || settings->GetRenderPipelineAsset() == 0)
        return nullptr;
    return PPtr<Object>(settings->GetRenderPipelineAsset());
}

// The managed render loop takes an IRenderPipelineAsset: a script that is none cannot be handed
// to it (the settings store any script reference).
bool IsRenderPipelineAssetObject(ScriptingObjectPtr object)
{
    const ScriptingMethodPtr loop = GetCoreScriptingClasses().renderPipelineManagerDoRenderLoop_Internal;
    if (object == nullptr || loop == nullptr)
        return false;
    const ScriptingClassPtr assetClass = ScriptingClassFromType(ScriptingMethodGetArgumentType(loop, 0));
    return assetClass != nullptr && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(object), assetClass);
}

void LogScriptableContextErrorOnce(const std::string& message)
{
    LogMessageOnce(basic_string(message.c_str()), kLogOnceError, 0);
}

Material* AnswerPipelineDefaultMaterial(int32_t kind)
{
    // Negative kinds are no kind.
    return kind < 0 ? nullptr : GetRenderPipelineDefaultMaterial(uint32_t(kind));
}

// The context a managed context value points at; null for one that no longer exists.
const ScriptableRenderContext* ContextOfManagedValue(void* const* self)
{
    const void* context = self != nullptr ? *self : nullptr;
    return ScriptableRenderContext::IsLive(context) ? static_cast<const ScriptableRenderContext*>(context) : nullptr;
}

int32_t ScriptableRenderContext_GetNumberOfCameras_Internal_Injected(void* const* self)
{
    const ScriptableRenderContext* context = ContextOfManagedValue(self);
    if (context == nullptr)
    {
        LogScriptableContextErrorOnce("Trying to access invalid active cameras pointer");
        return 0;
    }
    return context->GetNumberOfCameras();
}

ScriptingObjectPtr ScriptableRenderContext_GetCamera_Internal_Injected(void* const* self, int32_t index)
{
    const ScriptableRenderContext* context = ContextOfManagedValue(self);
    if (context == nullptr)
    {
        LogScriptableContextErrorOnce("Trying to access invalid active cameras pointer");
        return nullptr;
    }
    return GetOrCreateScriptingWrapper(context->GetCamera(index));
}
} // namespace

ScriptingObjectPtr GetRenderPipelineScriptingObject()
{
    const Object* asset = ResolveRenderPipelineAsset();
    if (asset == nullptr)
        return nullptr;
    ScriptingObjectPtr object = GetScriptingWrapperForInstanceID(asset->GetInstanceID());
    return IsRenderPipelineAssetObject(object) ? object : nullptr;
}

bool IsScriptableRenderPipelineActive()
{
    return GetScriptingManagerIfExists() != nullptr && GetRenderPipelineScriptingObject() != nullptr;
}

Material* GetRenderPipelineDefaultMaterial(uint32_t kind)
{
    if (kind >= kPipelineDefaultMaterialKinds)
        return nullptr;
    if (GetScriptingManagerIfExists() == nullptr)
        return nullptr;
    const Object* asset = ResolveRenderPipelineAsset();
    if (asset == nullptr)
        return nullptr;
    ScriptingObjectPtr target = GetScriptingWrapperForInstanceID(asset->GetInstanceID());
    if (target == nullptr)
        return nullptr;
    ScriptingMethodPtr method = ScriptingClassGetMethod(ScriptingObjectGetClass(target), kPipelineDefaultMaterialMethods[kind], 0);
    if (method == nullptr)
        return nullptr;
    ScriptingInvocation invocation(target, method);
    invocation.SetLogInstanceID(asset->GetInstanceID());
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = invocation.Invoke(&exception);
    // Only an engine object's wrapper carries a native pointer.
    if (result == nullptr || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(result), GetCoreScriptingClasses().kestuObject))
        return nullptr;
    Object* native = static_cast<Object*>(ScriptingObjectGetCachedPtr(result));
    return native != nullptr && native->Is<Material>() ? static_cast<Material*>(native) : nullptr;
}

void ClearScriptablePipelineIntermediateRenderers()
{
    if (PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers())
        PerCameraIntermediateRenderers::ClearAll(*perCamera);
}

ScriptableRenderContext::ScriptableRenderContext()
    : m_PageAllocator(MemLabelIdentifier::Renderer, "ScriptableRenderContext")
    , m_PageBuffer(&m_PageAllocator)
    , m_Commands(MemLabelIdentifier::Renderer)
    , m_TempRTs(MemLabelIdentifier::Renderer)
    , m_CommandBuffers(MemLabelIdentifier::Renderer)
    , m_CullResults(MemLabelIdentifier::Renderer)
{
    if (m_Commands.capacity() < kReservedContextCommands)
        m_Commands.reserve_exact(kReservedContextCommands);
    m_NextLive = s_LiveScriptableContexts;
    s_LiveScriptableContexts = this;

    if (s_ScriptableBlitMaterial == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopyWithDepth") : nullptr;
        if (shader != nullptr)
            s_ScriptableBlitMaterial = Material::CreateMaterial(shader, kBlitMaterialHideFlags);
        else
            ErrorString("Unable to use Blit. Shader is not yet initialized!");
    }
}

ScriptableRenderContext::~ScriptableRenderContext()
{
    for (CullResults* results : m_CullResults)
        DeleteCullResults(results);
    for (RenderingCommandBuffer* buffer : m_CommandBuffers)
        buffer->Release();
    CommandBufferState::ReleaseTempRTs(m_TempRTs);
    // The lists go with the members, the pages last with the allocator.
    for (ScriptableRenderContext** link = &s_LiveScriptableContexts; *link != nullptr; link = &(*link)->m_NextLive)
        if (*link == this)
        {
            *link = m_NextLive;
            break;
        }
}

bool ScriptableRenderContext::IsLive(const void* context)
{
    for (const ScriptableRenderContext* live = s_LiveScriptableContexts; live != nullptr; live = live->m_NextLive)
        if (live == context)
            return true;
    return false;
}

Material* ScriptableRenderContext::GetBlitMaterial()
{
    return s_ScriptableBlitMaterial;
}

void ScriptableRenderContext::Render(const dynamic_array<Camera*>& cameras, Camera::CameraCallback callback, void* userData)
{
    InvokeRenderPipeline(cameras, callback, userData);
    ClearIntermediateRenderers(cameras);
}

void ScriptableRenderContext::InvokeRenderPipeline(const dynamic_array<Camera*>& cameras, Camera::CameraCallback callback, void* userData)
{
    if (GetScriptingManagerIfExists() == nullptr)
        return;
    ScriptingObjectPtr asset = GetRenderPipelineScriptingObject();
    m_RenderCallback = callback;
    m_RenderUserData = userData;
    m_ActiveCameras = &cameras;
    ScriptingInvocation invocation(GetCoreScriptingClasses().renderPipelineManagerDoRenderLoop_Internal);
    invocation.Arguments().AddObject(asset);
    invocation.Arguments().AddIntPtr(reinterpret_cast<intptr_t>(this));
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception); // an exception is logged
    m_ActiveCameras = nullptr;
}

void ScriptableRenderContext::ClearIntermediateRenderers(const dynamic_array<Camera*>& cameras)
{
    PerCameraIntermediateRendererMap* perCamera = GetPerCameraIntermediateRenderers();
    if (perCamera == nullptr)
        return;
    for (Camera* camera : cameras)
        if (camera != nullptr)
            PerCameraIntermediateRenderers::ClearFrom(*perCamera, camera->GetInstanceID(), 0);
}

int32_t ScriptableRenderContext::GetNumberOfCameras() const
{
    if (m_ActiveCameras == nullptr)
    {
        LogScriptableContextErrorOnce("Trying to access invalid active cameras pointer");
        return 0;
    }
    return int32_t(m_ActiveCameras->size());
}

Camera* ScriptableRenderContext::GetCamera(int32_t index) const
{
    if (m_ActiveCameras == nullptr)
    {
        LogScriptableContextErrorOnce("Trying to access invalid active cameras pointer");
        return nullptr;
    }
    if (index < 0 || size_t(index) >= m_ActiveCameras->size())
    {
        LogScriptableContextErrorOnce("Index " + std::to_string(index) + " is out of bounds");
        return nullptr;
    }
    return (*m_ActiveCameras)[size_t(index)];
}

void RegisterScriptableRenderContextBindings()
{
    AddCoreBinding("KestuEngine.Experimental.Rendering.ScriptableRenderContext::GetNumberOfCameras_Internal_Injected",
        &ScriptableRenderContext_GetNumberOfCameras_Internal_Injected);
    AddCoreBinding("KestuEngine.Experimental.Rendering.ScriptableRenderContext::GetCamera_Internal_Injected",
        &ScriptableRenderContext_GetCamera_Internal_Injected);
}

void InstallRenderPipelineDefaultMaterials()
{
    GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(&AnswerPipelineDefaultMaterial);
}

void RemoveRenderPipelineDefaultMaterials()
{
    GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(nullptr);
}
