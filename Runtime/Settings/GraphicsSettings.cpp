#include "Runtime/Settings/GraphicsSettings.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"

IMPLEMENT_REGISTER_CLASS(GraphicsSettings, 30, .initialize = &GraphicsSettings::InitializeClass, .cleanup = &GraphicsSettings::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

namespace
{
GraphicsSettings::RefreshAllLightColorsFunction s_RefreshAllLightColors = nullptr;
void (*s_CreateRenderManager)() = nullptr;
void (*s_DestroyRenderManager)() = nullptr;
GraphicsSettings::RenderPipelineDefaultMaterialFunction s_RenderPipelineDefaultMaterial = nullptr;

constexpr int32_t kDefault2DMaterialKind = 7;
constexpr uint32_t kBuiltinMaterialHideFlags = 0x3D;

// A reference resolves to whatever object owns the ID: only an object of the class counts.
template<class T>
T* Resolve(int32_t instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr && object->Is<T>() ? static_cast<T*>(object) : nullptr;
}
} // namespace

void GraphicsSettings::SetRefreshAllLightColorsFunction(RefreshAllLightColorsFunction function)
{
    s_RefreshAllLightColors = function;
}

void GraphicsSettings::SetRenderManagerLifetimeFunctions(void (*create)(), void (*destroy)())
{
    s_CreateRenderManager = create;
    s_DestroyRenderManager = destroy;
}

void GraphicsSettings::SetRenderPipelineDefaultMaterialFunction(RenderPipelineDefaultMaterialFunction function)
{
    s_RenderPipelineDefaultMaterial = function;
}

Material* GraphicsSettings::GetRenderPipelineDefaultMaterial(int32_t kind)
{
    return s_RenderPipelineDefaultMaterial != nullptr ? s_RenderPipelineDefaultMaterial(kind) : nullptr;
}

void GraphicsSettings::InitializeClass()
{
    if (s_CreateRenderManager != nullptr)
        s_CreateRenderManager();
}

void GraphicsSettings::CleanupClass()
{
    if (s_DestroyRenderManager != nullptr)
        s_DestroyRenderManager();
}

GraphicsSettings::GraphicsSettings(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode),
      m_AlwaysIncludedShaders(MemLabelIdentifier::Renderer),
      m_PreloadedShaders(MemLabelIdentifier::Renderer),
      m_ShaderDefinesPerShaderCompiler(MemLabelIdentifier::DynamicArray),
      m_TransparencySortAxis(0.0f, 0.0f, 1.0f)
{
}

GraphicsSettings::~GraphicsSettings() = default;

void GraphicsSettings::SmartReset()
{
    for (BuiltinShaderSettings* settings : {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred,
             &m_MotionVectors, &m_DepthNormals, &m_LightHalo, &m_LensFlare})
        settings->m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = false;
    m_LightsUseColorTemperature = false;
    m_LogWhenShaderIsCompiled = false;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t type)
{
    switch (type)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        default: return m_Deferred;
    }
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSettings(int32_t type) const
{
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSettings(type);
}

const TierGraphicsSettings& GraphicsSettings::GetTierSettings(int32_t tier) const
{
    return m_TierSettings[std::clamp(tier, 0, kTierCount - 1)];
}

int32_t GraphicsSettings::GetSpritesDefaultMaterial(bool alternative) const
{
    if (alternative)
        return 0;
    if (Material* material = GetRenderPipelineDefaultMaterial(kDefault2DMaterialKind))
        return material->GetInstanceID();
    return m_SpritesDefaultMaterial.GetInstanceID();
}

void GraphicsSettings::CreateBuiltinShaderMaterial(const BuiltinShaderSettings& settings, Material*& material, int32_t requiredPassCount)
{
    Shader* shader = Resolve<Shader>(settings.m_Shader.GetInstanceID());
    if (shader == nullptr)
        return;
    // The active index comes from shader data: one outside the sub-shaders counts as too few
    // passes, as no run-time form does.
    const ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShaderFast();
    const ShaderLab::SubShader* active = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (active == nullptr || active->GetPassCount() < requiredPassCount)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, shader->GetInstanceID(), "This custom render path shader needs to have at least %i passes.",
            int(requiredPassCount));
        return;
    }
    if (material == nullptr)
        material = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    else if (material->GetShader() != shader)
        material->SetShader(shader);
}

void GraphicsSettings::SelectPlatformShaderDefines()
{
    if (!IsRealGfxDeviceCreated())
        return;
    const int32_t platform = GetShaderCompilerPlatform(GetUncheckedRealGfxDevice()->GetRenderer());
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
    {
        if (defines.shaderPlatform == platform)
        {
            m_CurrentPlatformDefines = defines;
            return;
        }
    }
}

void GraphicsSettings::WarmupPreloadedShaders()
{
    for (const PPtr<ShaderVariantCollection>& reference : m_PreloadedShaders)
        if (ShaderVariantCollection* collection = Resolve<ShaderVariantCollection>(reference.GetInstanceID()))
            WarmUpVariantCollection(*collection);
}

void GraphicsSettings::ApplyStoredLightFlag(bool& field, bool stored, bool linear)
{
    if (field == stored)
        return;
    field = stored;
    if (s_RefreshAllLightColors != nullptr)
        s_RefreshAllLightColors(linear);
}

GraphicsSettings* GetGraphicsSettingsPtr()
{
    Object* manager = GetManagerPtrFromContext(kGraphicsSettings);
    return manager != nullptr && manager->Is<GraphicsSettings>() ? static_cast<GraphicsSettings*>(manager) : nullptr;
}

GraphicsSettings& GetGraphicsSettings()
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Assert(settings != nullptr);
    return *settings;
}

LevelGameManager* GetOcclusionCullingSettingsPtr()
{
    // No class of that manager is registered: whatever object the slot holds is not one.
    Object* manager = GetManagerPtrFromContext(kOcclusionCullingSettings);
    if (manager == nullptr || !manager->Is<LevelGameManager>() || std::strcmp(manager->GetType()->className, "OcclusionCullingSettings") != 0)
        return nullptr;
    return static_cast<LevelGameManager*>(manager);
}

LevelGameManager* GetOcclusionCullingSettings()
{
    return GetOcclusionCullingSettingsPtr();
}
