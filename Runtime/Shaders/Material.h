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
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/SharedObject.h"

struct ShaderPassContext;

// A saved texture entry: the texture, its tiling and offset.
struct KestuTexEnv
{
    PPtr<Object> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};
};

// A material's saved values by name; each name once (the first kept).
struct KestuPropertySheet
{
    dynamic_array<std::pair<FastPropertyName, KestuTexEnv>> m_TexEnvs{MemLabelIdentifier::Material};
    dynamic_array<std::pair<FastPropertyName, float>> m_Floats{MemLabelIdentifier::Material};
    dynamic_array<std::pair<FastPropertyName, ColorRGBAf>> m_Colors{MemLabelIdentifier::Material};

    KestuTexEnv* FindTexEnv(FastPropertyName name);
    float* FindFloat(FastPropertyName name);
    ColorRGBAf* FindColor(FastPropertyName name);
    const KestuTexEnv* FindTexEnv(FastPropertyName name) const { return const_cast<KestuPropertySheet*>(this)->FindTexEnv(name); }
    // Adds the entry when absent; the entry either way.
    KestuTexEnv& GetOrAddTexEnv(FastPropertyName name);
    float& GetOrAddFloat(FastPropertyName name, float value);
    ColorRGBAf& GetOrAddColor(FastPropertyName name, const ColorRGBAf& value);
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
    // The material's own tags (over its shader's), unique, ascending by tag id.
    dynamic_array<std::pair<ShaderTagID, ShaderTagID>> stringTagMap{MemLabelIdentifier::Material};
};

class Material : public NamedObject
{
    REGISTER_CLASS(Material, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    Material(MemLabelId label, ObjectCreationMode mode);
    ~Material() override;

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
    // The ready-only form: one more reference when the material is ready (its state is built),
    // else null; never builds. Job threads too, while the main thread leaves the material alone.
    SharedMaterialData* AcquireSharedMaterialDataIfReady();
    // The built data only when it is clean (no hashes waiting); null otherwise. Never builds.
    SharedMaterialData* TryAcquireSharedMaterialData();
    bool IsReady() const { return m_SharedMaterialData != nullptr; }

    // The built sheet afresh: the shader's default properties, an entry in the saved set for
    // every declared property that has none, then the saved values of declared properties.
    void BuildProperties();
    const ShaderPropertySheet& GetProperties();
    const KestuPropertySheet& GetSavedProperties() const { return m_SavedProperties; }

    // Values by name. A value for a property the saved set lacks reaches only the built sheet.
    // Getters give 0 / clear / null for absent properties, without a message (but GetTexture).
    bool HasProperty(FastPropertyName name);
    void SetFloat(FastPropertyName name, float value);
    float GetFloat(FastPropertyName name);
    void SetColor(FastPropertyName name, const ColorRGBAf& color);
    ColorRGBAf GetColor(FastPropertyName name);
    void SetVector(FastPropertyName name, const Vector4f& value);
    Vector4f GetVector(FastPropertyName name);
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

    // After the base: "m_Shader" (PPtr<Shader>).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    // The data this material alone holds, built when missing; copied when someone else holds it.
    SharedMaterialData& GetWritableData();
    void EnsurePropertiesBuilt();
    // The built sheet, ready for a change (built, this material's own, hashes to redo).
    ShaderPropertySheet& ChangeProperties();
    void UpdateHashesIfDirty(SharedMaterialData& data);
    void KeywordsChanged();
    bool ShaderDeclares(FastPropertyName name, int32_t kind) const;

    PPtr<Shader> m_Shader;
    int32_t m_CustomRenderQueue;
    SharedMaterialData* m_SharedMaterialData;
    KestuPropertySheet m_SavedProperties;
    ShaderKeywordSet m_ShaderKeywordSet;
    basic_string m_ShaderKeywords{MemLabelIdentifier::Material};
    uint32_t m_HashComputations = 0;
};

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
}

// The default empty material's data with one more reference for the caller: what a renderer
// draws a missing material with. From engine start to shutdown; null outside. Any thread.
SharedMaterialData* AcquireDefaultMaterialSharedData();
