// Materials: a shader and the property values drawn with it, and their built state that render
// nodes and the render thread share (SharedMaterialData, copied on write while someone else holds
// it). The saved values (KestuPropertySheet) are what the material keeps; the built sheet is the
// shader's defaults with the saved values over them, plus whatever was set since for properties
// the saved set lacks (lost at the next build).
#pragma once
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SharedObject.h"

struct ShaderPassContext;
class GenericSlowGarbageCollector;

// The material code's shader property names, interned at static initialisation.
namespace MaterialPropertyNames
{
extern const FastPropertyName kEmissionColor; // "_EmissionColor"
}

// A saved texture entry: the texture, its tiling and offset. Stored texture first.
struct KestuTexEnv
{
    PPtr<Object> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};

    static const char* GetTypeString() { return "KestuTexEnv"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.TransferWithTypeString(m_Texture, "m_Texture", "PPtr<Texture>");
        transfer.Transfer(m_Scale, "m_Scale");
        transfer.Transfer(m_Offset, "m_Offset");
    }
};

// A material's saved values by name, each map in ascending id order; each name once (the first
// kept). Stored (version 3) as three "map"s keyed by the names' texts, written in the names' byte
// order; version 2 and older keyed them by "FastPropertyName" records.
struct KestuPropertySheet
{
    dynamic_array<std::pair<FastPropertyName, KestuTexEnv>> m_TexEnvs{MemLabelIdentifier::Material};
    dynamic_array<std::pair<FastPropertyName, float>> m_Floats{MemLabelIdentifier::Material};
    dynamic_array<std::pair<FastPropertyName, ColorRGBAf>> m_Colors{MemLabelIdentifier::Material};

    KestuTexEnv* FindTexEnv(FastPropertyName name);
    float* FindFloat(FastPropertyName name);
    ColorRGBAf* FindColor(FastPropertyName name);
    const KestuTexEnv* FindTexEnv(FastPropertyName name) const { return const_cast<KestuPropertySheet*>(this)->FindTexEnv(name); }
    const float* FindFloat(FastPropertyName name) const { return const_cast<KestuPropertySheet*>(this)->FindFloat(name); }
    const ColorRGBAf* FindColor(FastPropertyName name) const { return const_cast<KestuPropertySheet*>(this)->FindColor(name); }
    // Adds the entry when absent; the entry either way.
    KestuTexEnv& GetOrAddTexEnv(FastPropertyName name);
    float& GetOrAddFloat(FastPropertyName name, float value);
    ColorRGBAf& GetOrAddColor(FastPropertyName name, const ColorRGBAf& value);
    void Clear();

    // An entry for every float, vector (not a texture companion) and texture of the sheet the set
    // lacks, with the sheet's value (textures: none, with the sheet's tiling); true when one was
    // added.
    bool AddMissingProperties(const ShaderPropertySheet& defaults);
    // The saved values onto the sheet's properties of the same name and kind; others stay saved.
    void ApplyTo(ShaderPropertySheet& target) const;
    // Every entry of other whose name this set lacks.
    void MergeMissing(const KestuPropertySheet& other);

    static const char* GetTypeString() { return "KestuPropertySheet"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Reference counted; changed only on the main thread and then only while nobody else holds it.
class SharedMaterialData : public ThreadSharedObject<SharedMaterialData>
{
public:
    // Allocated with this label; the count starts at 1.
    explicit SharedMaterialData(MemLabelId label = MemLabelIdentifier::Material);
    virtual ~SharedMaterialData() {}

    // The shader the properties were built from (may be the error shader).
    Shader* shader = nullptr;
    ShaderPropertySheet properties;
    ShaderKeywordSet keywords;
    uint32_t shadowCasterHash = 0;
    uint32_t stateKeyHash = 0;
    bool propertiesValid = false;
    bool enableInstancing = false;
    bool hashesDirty = false;
    int32_t materialInstanceID = 0;
    // Light modes whose passes are not drawn with this material.
    dynamic_array<ShaderTagID> disabledShaderPasses{MemLabelIdentifier::Material};
    // The material's own tags (over its shader's), unique, ascending by tag id.
    dynamic_array<std::pair<ShaderTagID, ShaderTagID>> stringTagMap{MemLabelIdentifier::Material};

    // The value of the tag; 0 (invalid) when the material has none.
    ShaderTagID GetTag(ShaderTagID tag) const;
};

class Material : public NamedObject
{
    REGISTER_CLASS(Material, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

    // The type's start-up (the default empty material is made once graphics start) and clean-up
    // (the built-in materials forgotten, every material's built sheet cleared).
    static void InitializeClass();
    static void CleanupClass();
    // A new material (label BaseObject, a run-time instance ID, reset and post-loaded) with the
    // hide flags and name, without a shader.
    static Material* ProduceNamed(uint32_t hideFlags, const char* name);

    // After a read: keywords from their text, the built state made afresh from the shader.
    void PostLoad(int32_t mode) override;
    // The saved values emptied, the queue and "RenderType" tag reset, built afresh; keywords,
    // lightmap flags, other tags and disabled passes stay.
    void Reset() override;
    // Data still held elsewhere is marked not built and let go.
    void CleanupBeforeDestroy() override;
    int64_t GetRuntimeMemorySize() const override;

    // A new material (label BaseObject, a run-time instance ID, reset and post-loaded) with the
    // hide flags, named after the shader (empty without one), drawing with the shader.
    static Material* CreateMaterial(Shader* shader, uint32_t hideFlags);
    // A new material like CreateMaterial's with the source's name, shader, saved values, keywords
    // and queue, built and hashed at once (ready before its first draw). Null for no source.
    static Material* CreateMaterialCopy(const Material* source, uint32_t hideFlags);

    // The material's shader; the default error shader when it has none (null while that does
    // not exist).
    Shader* GetShader() const;
    // Stores the shader's reference (none for null).
    void SetShader(Shader* shader);

    // The built state with one more reference for the caller, built on first use. Main thread.
    SharedMaterialData* AcquireSharedMaterialData();
    // The built data with one more reference only when it is built and its hashes are clean; null
    // otherwise. Never builds: job threads too, while the main thread leaves the material alone.
    SharedMaterialData* TryAcquireSharedMaterialData();
    SharedMaterialData* AcquireSharedMaterialDataIfReady() { return TryAcquireSharedMaterialData(); }
    bool IsSharedMaterialDataReady() const;
    bool IsReady() const { return IsSharedMaterialDataReady(); }

    // The built sheet afresh: the shader's default properties, an entry in the saved set for
    // every declared property that has none, then the saved values of declared properties.
    void BuildProperties();
    const ShaderPropertySheet& GetProperties();
    const KestuPropertySheet& GetSavedProperties() const { return m_SavedProperties; }
    // The saved set itself, for whoever makes the asset (the content builder).
    KestuPropertySheet& GetWritableSavedProperties() { return m_SavedProperties; }

    // Values by name. A value for a property the saved set lacks reaches only the built sheet.
    // Getters give 0 / clear / null for absent properties, with an error naming the material when
    // its shader is supported (GetVector quietly).
    bool HasProperty(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    float GetFloat(FastPropertyName name);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    ColorRGBAf GetColor(FastPropertyName name);
    void SetVector(FastPropertyName name, const Vector4f& value);
    Vector4f GetVector(FastPropertyName name);
    // Arrays reach the built sheet alone (the saved set holds no arrays); count 0 sets nothing.
    void SetFloatArray(FastPropertyName name, const float* values, int32_t count);
    void SetVectorArray(FastPropertyName name, const Vector4f* values, int32_t count);
    // A texture object (null: none) keeping the entry's tiling and offset.
    void SetTexture(FastPropertyName name, Texture* texture);
    // The saved texture; null with an error naming the material when the shader (supported)
    // declares no such texture.
    Texture* GetTexture(FastPropertyName name);
    void SetTextureScale(FastPropertyName name, const Vector2f& scale);
    void SetTextureOffset(FastPropertyName name, const Vector2f& offset);
    Vector2f GetTextureScale(FastPropertyName name);
    Vector2f GetTextureOffset(FastPropertyName name);

    // Keywords: the set and its text (names sorted by bytes, space separated).
    void EnableKeyword(const char* name);
    void DisableKeyword(const char* name);
    bool IsKeywordEnabled(const char* name) const;
    const ShaderKeywordSet& GetKeywords() const { return m_ShaderKeywordSet; }
    const basic_string& GetKeywordText() const { return m_ShaderKeywords; }
    // How many times the hashes were computed (for checks that a change was a no-op).
    uint32_t GetHashComputationCount() const { return m_HashComputations; }

    // Applies pass passIndex of the shader's active sub-shader with the material's values and
    // keywords (added to the context's for the call, then taken away again). The pass's vertex
    // channel mask, or 0xFFFFFFFF when nothing is to be drawn (no pass, no device).
    uint32_t SetPass(int32_t passIndex, ShaderPassContext& context);
    int32_t GetPassCount() const;
    // The material's render queue override; -1 for none.
    int32_t GetCustomRenderQueue() const { return m_CustomRenderQueue; }
    void SetCustomRenderQueue(int32_t queue) { m_CustomRenderQueue = queue; }
    uint32_t GetLightmapFlags() const { return m_LightmapFlags; }
    void SetLightmapFlags(uint32_t flags) { m_LightmapFlags = flags; }
    bool GetEnableInstancingVariants() const { return m_EnableInstancingVariants; }
    bool GetDoubleSidedGI() const { return m_DoubleSidedGI; }

    // Tags: a value of 0 or less removes the tag. Light modes whose passes are not drawn.
    void SetTag(ShaderTagID tag, ShaderTagID value);
    ShaderTagID GetTag(ShaderTagID tag);
    void SetShaderPassDisabled(ShaderTagID lightMode, bool disabled);
    const dynamic_array<ShaderTagID>* GetDisabledShaderPasses() const;

    // CRC-32 of the shader's instance ID, the keywords and the saved values in id order (memory
    // byte order): equal for equal materials, whatever order their values were set in.
    uint32_t ComputeCRC() const;
    // The built sheet emptied (its arrays kept) and marked not built; at engine shutdown.
    void ClearProperties();
    // Every loaded material lets go of data built from the dying shader: it draws with the error
    // shader (when one is loaded) from then on.
    static void ReplaceDestroyedShader(Shader* dying);
    // Marks the shader and the saved textures for the unused-asset collection (in place of the
    // generic walk of the material's references).
    void MarkReferencesForCollection(GenericSlowGarbageCollector& collector) const;

    // After the base (class version 6): "m_Shader", "m_ShaderKeywords" (read from version 4 on),
    // "m_LightmapFlags", "m_EnableInstancingVariants", "m_DoubleSidedGI", "m_CustomRenderQueue",
    // "stringTagMap" (tag name to value texts), "disabledShaderPasses" (light-mode names),
    // "m_SavedProperties".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The data this material alone holds, built when missing; copied when someone else holds it.
    SharedMaterialData& GetWritableData();
    void EnsurePropertiesBuilt();
    // The built sheet, ready for a change of the property (built, this material's own, the hashes
    // to redo when the shader's render states read it).
    ShaderPropertySheet& ChangeProperties(FastPropertyName name);
    void UpdateHashesIfDirty(SharedMaterialData& data);
    void KeywordsChanged();
    bool ShaderDeclares(FastPropertyName name, int32_t kind) const;

    // The error naming the property, with the material as context, when the shader is supported.
    void ReportMissingProperty(const char* format, FastPropertyName name) const;
    // The shared data's tags and disabled passes from the texts read (names to values, in byte
    // order; light-mode names).
    void FillTagsAndPasses(const dynamic_array<std::pair<basic_string, basic_string>>& tags, const dynamic_array<basic_string>& passes);
    // The built sheet of no use any more: the next use builds afresh.
    void InvalidateProperties();

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    SharedMaterialData* m_SharedMaterialData;
    KestuPropertySheet m_SavedProperties;
    ShaderKeywordSet m_ShaderKeywordSet;
    basic_string m_ShaderKeywords{MemLabelIdentifier::String};
    uint32_t m_LightmapFlags = 4;
    bool m_EnableInstancingVariants = false;
    bool m_DoubleSidedGI = false;
    uint32_t m_HashComputations = 0;
};

// The default empty material's data with one more reference for the caller: what a renderer
// draws a missing material with. From engine start to shutdown; null outside. Any thread.
SharedMaterialData* AcquireDefaultMaterialSharedData();

// The built-in materials (hide flags 61). The default empty material, without a shader, stands
// for a missing material once graphics have started (null before). The "Standard" and the
// "Hidden/Internal-StencilWrite" materials are made on first request on those shaders from the
// script mapper, else on the error shader.
Material* GetDefaultEmptyMaterial();
Material* GetDefaultStandardMaterial();
Material* GetStencilWriteMaterial();
// A hidden material (hide flags 61) on the script mapper's shader of that name, made on request
// and kept by its instance ID in cachedInstanceID, so that one destroyed with the other engine
// objects is made again rather than used; null without the mapper or the shader. Main thread.
Material* GetOrCreateHiddenShaderMaterial(int32_t& cachedInstanceID, const char* shaderName);
// The render pipeline's default material (kind 0) when a pipeline gives one, else the "Standard"
// material. The graphics settings install where the pipeline's materials come from.
Material* GetDefaultMaterial();
using RenderPipelineDefaultMaterialFunction = Material* (*)(int32_t kind);
void SetMaterialRenderPipelineDefaultFunction(RenderPipelineDefaultMaterialFunction function);
