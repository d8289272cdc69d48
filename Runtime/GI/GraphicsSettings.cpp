#include "Runtime/GI/GraphicsSettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/ShaderCompilerPlatform.h"

IMPLEMENT_REGISTER_CLASS(GraphicsSettings, 30);
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)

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
    return alternative ? 0 : m_SpritesDefaultMaterial.GetInstanceID();
}

void GraphicsSettings::ApplyTierSettings()
{
    if (!IsGfxDeviceCreated())
        return;
    const int32_t platform = GetShaderCompilerPlatform(GetGfxDevice().GetRenderer());
    for (const PlatformShaderDefines& defines : m_ShaderDefinesPerShaderCompiler)
    {
        if (defines.shaderPlatform == platform)
        {
            m_CurrentPlatformDefines = defines;
            return;
        }
    }
}

void GraphicsSettings::PrepareShaders()
{
    // No shader variant collection class exists to load or warm up: the list is only kept.
}

void GraphicsSettings::ApplyStoredLightFlag(bool& field, bool stored, bool)
{
    // Recomputing light colours needs light objects; this build registers no light class.
    field = stored;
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
