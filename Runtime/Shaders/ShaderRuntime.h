// The run-time form of a shader: sub-shaders in order (own ones, then copies of the fallback's),
// each with passes; a normal pass holds its render state (literal values or material property
// names) and up to five stage programs, each program its compiled variants. Passes are shared
// between a shader, the fallback copies of other shaders and their use-passes, so they are
// reference counted (on the main thread); programs are counted atomically.
#pragma once
#include <atomic>
#include <cstdint>
#include <unordered_map>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/Shaders/PerDrawLayoutChecker.h"
#include "Runtime/Shaders/RenderStateOverride.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/BasicString.h"

class GfxDevice;
class GrabPassTextures;
class Shader;
class ShaderPropertySheet;
struct ShaderPassContext;
struct SerializedShader;
struct SerializedSubShader;
struct SerializedPass;
struct SerializedProgram;
struct SerializedShaderState;

namespace ShaderLab
{
class SubProgram;

constexpr int32_t kShaderStageCount = 6; // 0 unused, 1 vertex, 2 fragment, 3 geometry, 4 hull, 5 domain
constexpr int32_t kPassFamilyCount = 6;
constexpr uint32_t kNoDrawChannels = 0xFFFFFFFFu;

// A state value: the literal, or the named property's current float (name -1: literal).
struct FloatValue
{
    float value = 0.0f;
    FastPropertyName name;

    FloatValue() = default;
    explicit FloatValue(float literal) : value(literal) {}
    float Get(const ShaderPropertySheet* local, const ShaderPropertySheet* global) const;
    bool IsLiteral(float literal) const { return !name.IsValid() && value == literal; }
};

// The stages' chosen variants of one application.
struct SubProgramSet
{
    SubProgram* stages[kShaderStageCount] = {};
};

class Program
{
public:
    Program(int32_t stage, int32_t gpuProgramID);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the program (and its variants through the device) at zero.
    void Release();

    void AddSubProgram(SubProgram* subProgram);
    int32_t GetSubProgramCount() const { return int32_t(m_SubPrograms.size()); }
    SubProgram* GetSubProgram(int32_t index) const { return m_SubPrograms[size_t(index)]; }
    const dynamic_array<ShaderKeywordSet>& GetVariantKeywords() const { return m_Keywords; }
    bool HasSubPrograms() const { return m_HasSubPrograms; }
    bool HasShadowVariants() const { return m_HasShadowVariants; }
    int32_t GetStage() const { return m_Stage; }

    // The variant for the requested keywords (cached per set, null included); status 2 when the
    // found variant's GPU program is not valid (it and its keywords are then excluded).
    SubProgram* FindSubProgram(const ShaderKeywordSet& requested, ShaderKeywordSet* found, int32_t& status);
    // Appends the set unless an equal one is there.
    void AddFailedKeywords(const ShaderKeywordSet& set);
    void GetFailedKeywords(dynamic_array<ShaderKeywordSet>& out);
    // Destroys every variant whose keywords are in the list (the last one takes its place) and
    // empties the lookup cache.
    void RemoveVariants(const dynamic_array<ShaderKeywordSet>& sets);
    bool HasAnyVariantIn(const dynamic_array<ShaderKeywordSet>& sets) const;

private:
    struct KeyHash
    {
        size_t operator()(const ShaderKeywordSet& set) const;
    };

    std::atomic<int32_t> m_RefCount;
    dynamic_array<SubProgram*> m_SubPrograms;
    dynamic_array<ShaderKeywordSet> m_Keywords;
    std::unordered_map<ShaderKeywordSet, SubProgram*, KeyHash> m_LookupCache;
    dynamic_array<ShaderKeywordSet> m_FailedKeywords;
    ReadWriteSpinLock m_FailedLock;
    int32_t m_GpuProgramID;
    int32_t m_Stage;
    bool m_HasSubPrograms = false;
    bool m_HasShadowVariants = false;
};

// The best variant for the requested keywords: score = matched - 16 x extra, strictly greater
// wins (ties keep the earlier); a variant equal to an excluded set is never taken. -1: none.
int32_t FindBestVariant(const ShaderKeywordSet& requested, const ShaderKeywordSet* variants, int32_t variantCount,
    const ShaderKeywordSet* excluded, int32_t excludedCount);

struct StencilOpValues
{
    FloatValue compare{8.0f}, pass, fail, depthFail;
    bool IsDefault() const { return compare.IsLiteral(8.0f) && pass.IsLiteral(0.0f) && fail.IsLiteral(0.0f) && depthFail.IsLiteral(0.0f); }
};

struct TargetBlendValues
{
    FloatValue source{1.0f}, destination{0.0f}, sourceAlpha{1.0f}, destinationAlpha{0.0f}, operation, alphaOperation, colorMask{15.0f};
};

// The render state of one pass, and its device state objects per material state key.
class ShaderState
{
public:
    ShaderState();
    ~ShaderState();
    ShaderState(const ShaderState&) = delete;
    ShaderState& operator=(const ShaderState&) = delete;

    // Resolves every value and asks the device for the four objects (blend, depth, raster,
    // stencil, in that order).
    PassStateObjects CreateStateObjects(GfxDevice& device, const ShaderPropertySheet* local, const ShaderPropertySheet* global) const;
    // Adds an entry for the key unless there is one.
    void EnsureStateObjects(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);
    // The entry of the key, else the first (global values); null before any.
    const PassStateObjects* FindStateObjects(int32_t key) const;
    int32_t GetStateObjectCount() const { return int32_t(m_StateObjects.size()); }
    // Collects the property names the state values read.
    void BindToProperties(const ShaderPropertySheet& defaults, dynamic_array<FastPropertyName>& shaderUsedNames);
    bool IsSupported() const;

    Program* programs[kShaderStageCount] = {};
    bool incomplete = false;
    // A state value names something that is not a float of the shader's defaults: it is resolved
    // at every application.
    bool dependsOnOtherProperties = false;
    dynamic_array<FastPropertyName> propertyNames;
    TargetBlendValues blend[8];
    FloatValue alphaToMask;
    bool separateBlend = false;
    FloatValue depthWrite, depthTest, cull, offsetUnits, offsetFactor, depthClip{1.0f};
    FloatValue stencilReadMask{255.0f}, stencilWriteMask{255.0f}, stencilRef;
    StencilOpValues stencilOp, stencilOpFront, stencilOpBack;
    int32_t gpuProgramID = -1;
    dynamic_array<ShaderKeywordSet> failedKeywords;
    ReadWriteSpinLock failedLock;

private:
    dynamic_array<PassStateObjects> m_StateObjects;
};

// The serialized state into the run-time one; names the stencil reference reads go to passNames.
void ConvertShaderState(const SerializedShaderState& serialized, ShaderState& state, dynamic_array<FastPropertyName>& passNames);

// XXH32 (seed 0x8F37154B) of the float bit patterns of the used names' values; 0 for none.
int32_t ComputeStateKey(const dynamic_array<FastPropertyName>& usedNames, const ShaderPropertySheet* local, const ShaderPropertySheet* global);

enum PassType : int32_t
{
    kPassNormal = 0,
    kPassUse = 1,
    kPassGrab = 2,
};

class Pass
{
public:
    explicit Pass(PassType type);
    // Owners call Release instead.
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

    void AddRef();
    // Frees the pass at zero.
    void Release();

    PassType GetType() const { return m_Type; }
    ShaderState& GetState() { return m_State; }
    const ShaderState& GetState() const { return m_State; }
    ShaderTagID GetTag(ShaderTagID tag) const;
    bool HasTag(ShaderTagID tag) const { return GetTag(tag).IsValid(); }
    void SetTag(ShaderTagID tag, ShaderTagID value);
    const basic_string& GetName() const { return m_Name; }
    int32_t GetLightMode() const { return m_LightMode; }
    uint32_t GetPassFlags() const { return m_PassFlags; }
    FastPropertyName GetGrabTextureName() const { return m_GrabName; }
    // Whether the pass was compiled with an INSTANCING_ON, and a PROCEDURAL_INSTANCING_ON, variant.
    bool HasInstancingVariant() const { return m_HasInstancingVariant; }
    bool HasProceduralInstancingVariant() const { return m_HasProceduralInstancingVariant; }
    // The property names the pass's programs read.
    const GpuProgramNameList& GetPropertyNames() const { return m_PropertyNames; }
    // Light mode and pass flags from the tags.
    void ResolveLightMode();
    bool IsSupported() const;

    // The vertex channel mask of the vertex variant, or kNoDrawChannels when the pass draws
    // nothing of its own. Binds programs with the sheets' values, then the state objects; a grab
    // pass grabs (through the map's prepared textures when given, else for the current camera).
    uint32_t ApplyPass(int32_t stateKey, const ShaderPropertySheet* materialSheet, ShaderPassContext& context, Shader* shader,
        int32_t passIndex, GrabPassTextures* grabMap, SubProgramSet* outPrograms, const RenderStateOverride* stateOverride);

private:
    friend Pass* BuildPass(const SerializedPass&, Shader&);
    friend Pass* BuildGrabPass(const SerializedPass&);

    ShaderState m_State;
    int32_t m_LightMode = 0;
    basic_string m_Name{MemLabelIdentifier::Shader};
    PassType m_Type;
    int32_t m_RefCount = 1;
    uint32_t m_PassFlags = 0;
    dynamic_array<std::pair<ShaderTagID, ShaderTagID>> m_Tags{MemLabelIdentifier::Shader};
    FastPropertyName m_GrabName;
    GpuProgramNameList m_PropertyNames;
    bool m_HasInstancingVariant = false;
    bool m_HasProceduralInstancingVariant = false;
};

// What applying a grab pass does: copy the target into the grab texture and set it on the
// context's sheet. The grab needs cameras and render textures, which live in the layers above:
// the camera module installs it; without it a grab pass does nothing.
typedef void (*GrabPassApplyFunction)(const Pass& pass, ShaderPassContext& context, GrabPassTextures* grabMap);
void SetGrabPassApplyFunction(GrabPassApplyFunction function);

// 0 normal, 1 the error shader's programs were chosen (draw with them), 2 abandon the
// application. At most ten exclusions of refused variants per call.
int32_t SelectSubPrograms(ShaderState& state, Shader* shader, SubProgramSet& out, const ShaderPassContext& context);

class SubShader
{
public:
    // That many passes without programs (a placeholder form).
    explicit SubShader(int32_t passCount = 0);
    ~SubShader();
    SubShader(const SubShader&) = delete;
    SubShader& operator=(const SubShader&) = delete;

    // Takes the caller's reference.
    void AddPass(Pass* pass);
    int32_t GetPassCount() const { return int32_t(m_Passes.size()); }
    Pass* GetPass(int32_t index) const { return m_Passes[size_t(index)]; }
    const dynamic_array<int16_t>& GetLightModeTable() const { return m_LightModeTable; }
    ShaderTagID GetTag(ShaderTagID tag) const;
    // Sets or replaces the tag's value (after a build: the queue and family are not read again).
    void SetTag(ShaderTagID tag, ShaderTagID value);
    int32_t GetLOD() const { return m_LOD; }
    uint32_t GetFamilyMask() const { return m_FamilyMask; }
    bool IsFromFallback() const { return m_FromFallback; }
    int32_t GetQueue() const { return m_Queue; }
    int32_t GetShadowCasterPass() const { return m_ShadowCasterPass; }
    bool CastsShadows() const { return m_CastsShadows; }
    bool HasLightingPass() const { return m_LightingPass; }
    bool HasForwardAdd() const { return m_HasForwardAdd; }
    // The "FORWARDBASE" pass lights with the directional main light only.
    bool IsForwardBaseOnlyDirectional() const { return m_ForwardBaseOnlyDirectional; }
    bool HasForwardAddShadows() const { return m_ForwardAddShadows; }
    // The per-draw layout its programs share; its status is the sub-shader's batching status.
    PerDrawLayout& GetPerDrawLayout() { return m_PerDrawLayout; }
    const PerDrawLayout& GetPerDrawLayout() const { return m_PerDrawLayout; }

    void BuildLightModeTable();
    // False when the sub-shader cannot be used here (logs when every pass went).
    bool RemoveUnsupportedPasses(const char* shaderName);
    void Resolve(const Shader* owner);
    // A copy sharing the passes, marked from-fallback.
    SubShader* CopyForFallback() const;

private:
    friend SubShader* BuildSubShader(const SerializedSubShader&, dynamic_array<PPtr<Shader>>&, bool, Shader&);
    void RemovePassAt(size_t index);

    dynamic_array<Pass*> m_Passes{MemLabelIdentifier::DynamicArray};
    dynamic_array<int16_t> m_LightModeTable{MemLabelIdentifier::Shader};
    dynamic_array<std::pair<ShaderTagID, ShaderTagID>> m_Tags{MemLabelIdentifier::Shader};
    int32_t m_LOD = 0;
    uint32_t m_FamilyMask = 0;
    bool m_FromFallback = false;
    bool m_HasForwardAdd = false;
    bool m_ForwardBaseOnlyDirectional = false;
    bool m_ForwardAddShadows = false;
    bool m_LightingPass = false;
    bool m_CastsShadows = true;
    int32_t m_ShadowCasterPass = -1;
    int32_t m_Queue = -1;
    PerDrawLayout m_PerDrawLayout;
};

class RuntimeShader
{
public:
    RuntimeShader();
    ~RuntimeShader();
    RuntimeShader(const RuntimeShader&) = delete;
    RuntimeShader& operator=(const RuntimeShader&) = delete;

    // Appends a sub-shader (owned).
    void AddSubShader(SubShader* subShader);
    int32_t GetSubShaderCount() const { return int32_t(m_SubShaders.size()); }
    SubShader* GetSubShader(int32_t index) const { return m_SubShaders[size_t(index)]; }
    // -1 until resolved.
    int32_t GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    void SetActiveSubShaderIndex(int32_t index) { m_ActiveSubShader = index; }
    // The active sub-shader; null when the index lies outside the list.
    const SubShader* GetActiveSubShader() const;
    SubShader* GetActiveSubShader();
    int32_t GetFamilySubShader(int32_t family) const { return m_FamilySubShaders[family]; }
    int32_t GetQueue() const { return m_Queue; }
    int32_t GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int32_t lod) { m_MaximumLOD = lod; }
    // The sub-shader's queue, or the shader's when it has none.
    int32_t GetSubShaderQueue(int32_t index) const;
    ShaderTagID GetTag(ShaderTagID tag, bool activeOnly) const;
    // The first sub-shader whose tag has the value, else -1.
    int32_t FindSubShaderWithTag(ShaderTagID tag, ShaderTagID value) const;
    const ShaderPropertySheet* GetDefaultProperties() const { return m_DefaultProperties; }
    const dynamic_array<FastPropertyName>& GetUsedPropertyNames() const { return m_UsedPropertyNames; }
    const basic_string& GetFallbackName() const { return m_FallbackName; }
    bool IgnoresProjector() const { return m_IgnoreProjector; }
    int32_t GetDisableBatching() const { return m_DisableBatching; }

    void RemoveUnsupportedSubShaders();
    void ResolveActiveSubShader(const Shader* owner);
    // The state objects of the key on every pass.
    void EnsureStateObjects(int32_t key, const ShaderPropertySheet* local, const ShaderPropertySheet* global);

private:
    friend RuntimeShader* BuildRuntimeShader(const SerializedShader&, dynamic_array<PPtr<Shader>>&, bool, Shader&);
    void FreeRemovedSubShaders();

    dynamic_array<SubShader*> m_SubShaders{MemLabelIdentifier::Shader};
    dynamic_array<SubShader*> m_RemovedSubShaders{MemLabelIdentifier::Shader};
    int32_t m_FamilySubShaders[kPassFamilyCount] = {-1, -1, -1, -1, -1, -1};
    int32_t m_ActiveSubShader = -1;
    int32_t m_Queue = 2000;
    int32_t m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    int32_t m_DisableBatching = 0;
    bool m_AnyLighting = false;
    dynamic_array<FastPropertyName> m_UsedPropertyNames{MemLabelIdentifier::DynamicArray};
    ShaderPropertySheet* m_DefaultProperties = nullptr;
    basic_string m_Name{MemLabelIdentifier::Shader};
    basic_string m_CustomEditorName{MemLabelIdentifier::Shader};
    basic_string m_FallbackName{MemLabelIdentifier::Shader};
    dynamic_array<std::pair<basic_string, basic_string>> m_Dependencies{MemLabelIdentifier::Shader};
};

// The queue a text names ("Transparent+10" 3010, "geometry-20" 1980); false when undefined.
bool ParseRenderQueue(const char* text, int32_t& queue);
// The light-mode index of the tags' "LIGHTMODE" (13 for an unknown value), else the default.
int32_t GetPassLightMode(const dynamic_array<std::pair<ShaderTagID, ShaderTagID>>& tags, int32_t defaultMode);

SubShader* BuildSubShader(const SerializedSubShader& serialized, dynamic_array<PPtr<Shader>>& dependencies, bool baked, Shader& owner);
Pass* BuildPass(const SerializedPass& serialized, Shader& owner);
Pass* BuildGrabPass(const SerializedPass& serialized);
Program* BuildProgram(const SerializedProgram& serialized, int32_t stage, int32_t gpuProgramID, GpuProgramNameList* passNames, Shader& owner);

// The run-time shader text of the render pipeline tag sub-shaders may ask for (empty at start).
const basic_string& GetRenderPipelineTag();
void SetRenderPipelineTag(const char* text);
} // namespace ShaderLab
