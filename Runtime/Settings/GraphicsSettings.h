// The graphics settings (global manager of table slot 6): which shader each built-in rendering
// feature uses, the shaders kept in every build or warmed up before the first scene, the default
// sprite material, the scriptable render pipeline asset, the transparency sorting of cameras,
// the options of the three graphics tiers, the define sets per shader compiler platform and two
// lighting flags. Read once from the global managers file; the render paths read its fields.
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"

class LevelGameManager;
class MonoBehaviour;

// The index GraphicsSettings::GetBuiltinShaderSettings takes.
enum BuiltinShaderType : int32_t
{
    kBuiltinShaderDeferred = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
};

// One built-in feature's shader. Mode 0 switches the feature off; any other value uses m_Shader.
struct BuiltinShaderSettings
{
    PPtr<Shader> m_Shader;
    int32_t m_Mode = 1;

    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Mode);
        TRANSFER(m_Shader);
    }
};

// The rendering options of one graphics tier.
struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;

    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(renderingPath);
        TRANSFER(hdrMode);
        TRANSFER(realtimeGICPUUsage);
        TRANSFER(useCascadedShadowMaps);
        TRANSFER(prefer32BitShadowMaps);
        TRANSFER(enableLPPV);
        TRANSFER(useHDR);
        transfer.Align();
    }
};

// The define set of one shader compiler platform, one 32-bit word per tier. The bits are kept as
// loaded; nothing in this runtime reads them.
struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    uint32_t defines_Tier1 = 0;
    uint32_t defines_Tier2 = 0;
    uint32_t defines_Tier3 = 0;

    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(shaderPlatform);
        TransferDefinesWord(transfer, defines_Tier1, "defines_Tier1");
        TransferDefinesWord(transfer, defines_Tier2, "defines_Tier2");
        TransferDefinesWord(transfer, defines_Tier3, "defines_Tier3");
        transfer.Align();
    }

private:
    // A "fixed_bitset" is stored as an array of words: written as one word; a read keeps the
    // first (zero when the stored array is empty).
    template<class TransferFunction>
    static void TransferDefinesWord(TransferFunction& transfer, uint32_t& word, const char* name)
    {
        dynamic_array<uint32_t> words(MemLabelIdentifier::TempAlloc);
        if constexpr (!TransferFunction::IsReading())
            words.push_back(word);
        transfer.TransferWithTypeString(words, name, "fixed_bitset");
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.DidReadLastProperty())
                word = words.empty() ? 0u : words[0];
        }
        transfer.Align();
    }
};

class GraphicsSettings : public GlobalGameManager
{
    REGISTER_CLASS(GraphicsSettings, GlobalGameManager);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kTierCount = 3;

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    // The eight modes back to 1, no preloaded collections, zero tiers, default sorting and no
    // light flags; shader references, always-included shaders, the sprite material, the pipeline
    // asset and the define sets stay.
    void SmartReset() override;

    // Serialized version 12.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The setting of a BuiltinShaderType; any value outside 1..7 gives m_Deferred.
    BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t type);
    const BuiltinShaderSettings& GetBuiltinShaderSettings(int32_t type) const;
    // The options of tier 0, 1 or 2 (others clamp).
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const;
    // Instance ID of the scriptable render pipeline asset; 0 for the built-in pipeline.
    int32_t GetRenderPipelineAsset() const { return m_CustomRenderPipeline.GetInstanceID(); }
    // Instance ID of the default sprite material: 0 when the alternative flag is set; else the
    // render pipeline's default 2D material (kind 7) when the pipeline gives one, else
    // m_SpritesDefaultMaterial. A sprite renderer's reset puts it into its first material slot.
    int32_t GetSpritesDefaultMaterial(bool alternative) const;
    const PlatformShaderDefines& GetCurrentPlatformShaderDefines() const { return m_CurrentPlatformDefines; }

    // Keeps a caller's cached material in step with a built-in shader setting: nothing without a
    // shader; the error "This custom render path shader needs to have at least %i passes." (with
    // the shader's instance ID) and the slot unchanged when the shader has no run-time form, no
    // active sub-shader or fewer passes in it than required; else a new material (hide flags
    // 0x3D) in an empty slot, or the cached material switched to the setting's shader. The mode
    // is not consulted.
    static void CreateBuiltinShaderMaterial(const BuiltinShaderSettings& settings, Material*& material, int32_t requiredPassCount);

    // Start-up hook (InitializeEngineGraphics): copies the define set of the real device's
    // shader compiler platform into the current defines; without a match they stay.
    void SelectPlatformShaderDefines();
    // Start-up hook run just before the first scene loads: warms up each preloaded shader
    // variant collection in order; references that load nothing are skipped.
    void WarmupPreloadedShaders();

    // The class callbacks of the type registration: the render manager's life follows them.
    static void InitializeClass();
    static void CleanupClass();

    // Services above the settings that the settings call, installed by their modules at load
    // (null: absent).
    // Recomputes every registered light's final colour with the linear flag, each light's shared
    // data made unique first.
    typedef void (*RefreshAllLightColorsFunction)(bool linear);
    static void SetRefreshAllLightColorsFunction(RefreshAllLightColorsFunction function);
    // The render manager's creation (an empty registry) and destruction.
    static void SetRenderManagerLifetimeFunctions(void (*create)(), void (*destroy)());
    // The render pipeline bridge: the pipeline asset's default material of a kind, or null.
    typedef Material* (*RenderPipelineDefaultMaterialFunction)(int32_t kind);
    static void SetRenderPipelineDefaultMaterialFunction(RenderPipelineDefaultMaterialFunction function);
    // Through the bridge: null without a pipeline.
    static Material* GetRenderPipelineDefaultMaterial(int32_t kind);

    BuiltinShaderSettings m_Deferred;
    BuiltinShaderSettings m_DeferredReflections;
    BuiltinShaderSettings m_ScreenSpaceShadows;
    BuiltinShaderSettings m_LegacyDeferred;
    BuiltinShaderSettings m_MotionVectors;
    BuiltinShaderSettings m_DepthNormals;
    BuiltinShaderSettings m_LightHalo;
    BuiltinShaderSettings m_LensFlare;
    dynamic_array<PPtr<Shader>> m_AlwaysIncludedShaders;
    dynamic_array<PPtr<ShaderVariantCollection>> m_PreloadedShaders;
    PPtr<Material> m_SpritesDefaultMaterial;
    PPtr<MonoBehaviour> m_CustomRenderPipeline;
    TierGraphicsSettings m_TierSettings[kTierCount];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis;
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    bool m_LogWhenShaderIsCompiled = false;

private:
    // A stored light flag that differs from the field replaces it and recomputes every
    // registered light's colour with the linear flag.
    void ApplyStoredLightFlag(bool& field, bool stored, bool linear);
};

// The graphics settings; the caller knows they exist.
GraphicsSettings& GetGraphicsSettings();
// The graphics settings, or null when they are absent.
GraphicsSettings* GetGraphicsSettingsPtr();

// The per-scene occlusion culling settings (manager slot 20). No class of that manager is
// registered in this system: both answer null, and scene culling then skips occlusion data.
LevelGameManager* GetOcclusionCullingSettings();
LevelGameManager* GetOcclusionCullingSettingsPtr();

template<class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(12);
    TRANSFER(m_Deferred);
    TRANSFER(m_DeferredReflections);
    TRANSFER(m_ScreenSpaceShadows);
    TRANSFER(m_LegacyDeferred);
    TRANSFER(m_DepthNormals);
    TRANSFER(m_MotionVectors);
    TRANSFER(m_LightHalo);
    TRANSFER(m_LensFlare);
    TRANSFER(m_AlwaysIncludedShaders);
    transfer.Align();
    TRANSFER(m_PreloadedShaders);
    transfer.Align();
    transfer.TransferWithTypeString(m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial", "PPtr<Material>");
    transfer.TransferWithTypeString(m_CustomRenderPipeline, "m_CustomRenderPipeline", "PPtr<MonoBehaviour>");
    TRANSFER(m_TransparencySortMode);
    TRANSFER(m_TransparencySortAxis);
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    TRANSFER(m_ShaderDefinesPerShaderCompiler);
    transfer.Align();

    if constexpr (TransferFunction::IsReading())
    {
        // Layout data holds every field; the tolerant reader only applies flags it found.
        bool linearIntensity = m_LightsUseLinearIntensity;
        transfer.Transfer(linearIntensity, "m_LightsUseLinearIntensity");
        const bool readLinear = transfer.DidReadLastProperty();
        bool colorTemperature = m_LightsUseColorTemperature;
        transfer.Transfer(colorTemperature, "m_LightsUseColorTemperature");
        const bool readTemperature = transfer.DidReadLastProperty();
        if (readLinear)
            ApplyStoredLightFlag(m_LightsUseLinearIntensity, linearIntensity, linearIntensity);
        if (readTemperature)
            ApplyStoredLightFlag(m_LightsUseColorTemperature, colorTemperature, m_LightsUseLinearIntensity);
        TRANSFER(m_LogWhenShaderIsCompiled);
        if (transfer.IsVersionSmallerOrEqual(10))
        {
            m_LightsUseLinearIntensity = false;
            m_LightsUseColorTemperature = false;
        }
    }
    else
    {
        TRANSFER(m_LightsUseLinearIntensity);
        TRANSFER(m_LightsUseColorTemperature);
        TRANSFER(m_LogWhenShaderIsCompiled);
    }
}
