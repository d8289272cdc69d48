#include "Runtime/Shaders/Material.h"
#include <atomic>
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/InitCleanup.h"

IMPLEMENT_REGISTER_CLASS(Material, 21);
IMPLEMENT_OBJECT_SERIALIZE(Material)

namespace
{
// Made before anything renders; the clean-up drops the engine's reference (render nodes still
// holding one keep it alive until they go).
std::atomic<SharedMaterialData*> s_DefaultMaterialData{nullptr};

InitCleanupCallback s_DefaultMaterialNode(
    [](void*) {
        SharedMaterialData* data = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        data->propertiesValid = true;
        s_DefaultMaterialData.store(data, std::memory_order_release);
    },
    [](void*) {
        if (SharedMaterialData* data = s_DefaultMaterialData.exchange(nullptr, std::memory_order_acq_rel))
            data->Release();
    });
} // namespace

template<class Value>
static Value* FindEntry(dynamic_array<std::pair<FastPropertyName, Value>>& entries, FastPropertyName name)
{
    for (std::pair<FastPropertyName, Value>& entry : entries)
        if (entry.first.index == name.index)
            return &entry.second;
    return nullptr;
}

KestuTexEnv* KestuPropertySheet::FindTexEnv(FastPropertyName name) { return FindEntry(m_TexEnvs, name); }
float* KestuPropertySheet::FindFloat(FastPropertyName name) { return FindEntry(m_Floats, name); }
ColorRGBAf* KestuPropertySheet::FindColor(FastPropertyName name) { return FindEntry(m_Colors, name); }

KestuTexEnv& KestuPropertySheet::GetOrAddTexEnv(FastPropertyName name)
{
    if (KestuTexEnv* found = FindTexEnv(name))
        return *found;
    m_TexEnvs.push_back(std::make_pair(name, KestuTexEnv()));
    return m_TexEnvs.back().second;
}

float& KestuPropertySheet::GetOrAddFloat(FastPropertyName name, float value)
{
    if (float* found = FindFloat(name))
        return *found;
    m_Floats.push_back(std::make_pair(name, value));
    return m_Floats.back().second;
}

ColorRGBAf& KestuPropertySheet::GetOrAddColor(FastPropertyName name, const ColorRGBAf& value)
{
    if (ColorRGBAf* found = FindColor(name))
        return *found;
    m_Colors.push_back(std::make_pair(name, value));
    return m_Colors.back().second;
}

SharedMaterialData::SharedMaterialData(MemLabelId label) : ThreadSharedObject<SharedMaterialData>(label), properties(label) {}

SharedMaterialData* AcquireDefaultMaterialSharedData()
{
    SharedMaterialData* data = s_DefaultMaterialData.load(std::memory_order_acquire);
    if (data != nullptr)
        data->AddRef();
    return data;
}

Material::Material(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_CustomRenderQueue(-1)
    , m_SharedMaterialData(nullptr)
{
}

Material::~Material()
{
    // Render nodes that still hold the data keep it until they let go.
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
}

namespace
{
// Only texture objects count as a saved texture (a reference resolves to whatever owns the ID).
Texture* ResolveTexture(const PPtr<Object>& reference)
{
    Object* object = reference;
    static const TypeRecord* textureType = FindTypeByName("Texture");
    if (object == nullptr || textureType == nullptr || !object->IsDerivedFrom(textureType))
        return nullptr;
    return reinterpret_cast<Texture*>(object);
}

Vector4f ToVector(const ColorRGBAf& color) { return Vector4f(color.r, color.g, color.b, color.a); }
} // namespace

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = ProduceObject<Material>(MemLabelIdentifier::BaseObject);
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->PostLoad(4);
    material->SetHideFlags(hideFlags);
    material->SetName(shader != nullptr ? shader->GetName() : "");
    material->m_Shader = PPtr<Shader>(shader);
    return material;
}

Material* Material::CreateMaterialCopy(const Material* source, uint32_t hideFlags)
{
    if (source == nullptr)
        return nullptr;
    Material* copy = CreateMaterial(source->GetShader(), hideFlags);
    if (copy == nullptr)
        return nullptr;
    copy->SetName(source->GetName());
    copy->m_Shader = source->m_Shader;
    copy->m_SavedProperties = source->m_SavedProperties;
    copy->m_ShaderKeywordSet = source->m_ShaderKeywordSet;
    copy->m_ShaderKeywords = source->m_ShaderKeywords;
    copy->m_CustomRenderQueue = source->m_CustomRenderQueue;
    copy->BuildProperties();
    copy->UpdateHashesIfDirty(*copy->m_SharedMaterialData);
    return copy;
}

Shader* Material::GetShader() const
{
    // A reference resolves to whatever object owns the ID: only a shader counts.
    Object* object = PPtr<Object>(m_Shader);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : Shader::GetDefaultErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    // Data handed out keeps the shader it was built with; the next one is built afresh.
    if (m_SharedMaterialData != nullptr)
        m_SharedMaterialData->Release();
    m_SharedMaterialData = nullptr;
    m_CustomRenderQueue = -1;
}

SharedMaterialData& Material::GetWritableData()
{
    if (m_SharedMaterialData == nullptr)
    {
        m_SharedMaterialData = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        m_SharedMaterialData->shader = GetShader();
        m_SharedMaterialData->materialInstanceID = GetInstanceID();
        m_SharedMaterialData->keywords = m_ShaderKeywordSet;
        m_SharedMaterialData->hashesDirty = true;
    }
    else if (m_SharedMaterialData->GetRefCount() > 1)
    {
        // Someone (a render node, the render thread) reads the old data: it stays as it is.
        SharedMaterialData* held = m_SharedMaterialData;
        SharedMaterialData* copy = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
        copy->shader = held->shader;
        copy->properties.CopyFrom(held->properties);
        copy->keywords = held->keywords;
        copy->shadowCasterHash = held->shadowCasterHash;
        copy->stateKeyHash = held->stateKeyHash;
        copy->propertiesValid = held->propertiesValid;
        copy->enableInstancing = held->enableInstancing;
        copy->hashesDirty = held->hashesDirty;
        copy->materialInstanceID = held->materialInstanceID;
        held->Release();
        m_SharedMaterialData = copy;
    }
    return *m_SharedMaterialData;
}

bool Material::ShaderDeclares(FastPropertyName name, int32_t kind) const
{
    const Shader* shader = GetShader();
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const ShaderPropertySheet* defaults = runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
    return defaults != nullptr && defaults->FindPropertyOfKind(name, kind) >= 0;
}

void Material::BuildProperties()
{
    SharedMaterialData& data = GetWritableData();
    data.shader = GetShader();
    data.properties.Clear(true);
    const ShaderLab::RuntimeShader* runtime = data.shader != nullptr ? data.shader->GetShaderLabShader() : nullptr;
    const ShaderPropertySheet* defaults = runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
    if (defaults != nullptr)
    {
        data.properties.CopyFrom(*defaults);
        // Every declared property gets a saved entry, holding the default until set.
        for (int i = defaults->GetKindBegin(kShaderPropertyFloat); i < defaults->GetKindBegin(kShaderPropertyFloat + 1); ++i)
            m_SavedProperties.GetOrAddFloat(defaults->GetName(i), defaults->GetFloat(i));
        for (int i = defaults->GetKindBegin(kShaderPropertyVector); i < defaults->GetKindBegin(kShaderPropertyVector + 1); ++i)
        {
            // Texture companions are the texture entry's business.
            if (defaults->GetDescriptor(i) & kShaderPropertyTextureCompanionBit)
                continue;
            const Vector4f value = defaults->GetVector(i);
            m_SavedProperties.GetOrAddColor(defaults->GetName(i), ColorRGBAf(value.x, value.y, value.z, value.w));
        }
        for (int i = defaults->GetKindBegin(kShaderPropertyTexture); i < defaults->GetKindBegin(kShaderPropertyTexture + 1); ++i)
            m_SavedProperties.GetOrAddTexEnv(defaults->GetName(i));
    }
    ShaderPropertySheet& sheet = data.properties;
    for (const auto& entry : m_SavedProperties.m_Floats)
        if (sheet.FindFloatProperty(entry.first) >= 0)
            sheet.SetFloat(entry.first, entry.second);
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        const int index = sheet.FindVectorProperty(entry.first);
        if (index >= 0)
            sheet.SetVector(entry.first, ToVector(entry.second), (sheet.GetDescriptor(index) & kShaderPropertyColorBit) ? kShaderPropertyFlagColor : kShaderPropertyFlagNone);
    }
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        if (sheet.FindTextureValueOffset(entry.first) >= 0)
            sheet.SetTextureWithScaleOffset(TexturePropertyName(entry.first), ResolveTexture(entry.second.m_Texture), entry.second.m_Scale, entry.second.m_Offset);
    data.propertiesValid = true;
    data.hashesDirty = true;
}

void Material::EnsurePropertiesBuilt()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->propertiesValid)
        BuildProperties();
}

const ShaderPropertySheet& Material::GetProperties()
{
    EnsurePropertiesBuilt();
    return m_SharedMaterialData->properties;
}

void Material::UpdateHashesIfDirty(SharedMaterialData& data)
{
    if (!data.hashesDirty)
        return;
    ++m_HashComputations;
    const ShaderLab::RuntimeShader* runtime = data.shader != nullptr ? data.shader->GetShaderLabShader() : nullptr;
    const ShaderPassContext* global = GetGlobalShaderPassContext();
    data.stateKeyHash = runtime != nullptr ? uint32_t(ShaderLab::ComputeStateKey(runtime->GetUsedPropertyNames(), &data.properties, global != nullptr ? &global->properties : nullptr)) : 0;
    // Within a run only: the shader's identity and the keywords.
    uint32_t hash = uint32_t(data.shader != nullptr ? data.shader->GetInstanceID() : 0) * 0x9E3779B1u;
    for (uint64_t word : data.keywords.words)
        hash = (hash ^ uint32_t(word) ^ uint32_t(word >> 32)) * 0x01000193u;
    data.shadowCasterHash = hash;
    data.hashesDirty = false;
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsurePropertiesBuilt();
    UpdateHashesIfDirty(*m_SharedMaterialData);
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

SharedMaterialData* Material::AcquireSharedMaterialDataIfReady()
{
    if (m_SharedMaterialData == nullptr)
        return nullptr;
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->propertiesValid || m_SharedMaterialData->hashesDirty)
        return nullptr;
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

ShaderPropertySheet& Material::ChangeProperties()
{
    EnsurePropertiesBuilt();
    SharedMaterialData& data = GetWritableData();
    data.hashesDirty = true;
    return data.properties;
}

void Material::SetFloat(FastPropertyName name, float value)
{
    ShaderPropertySheet& sheet = ChangeProperties();
    if (float* saved = m_SavedProperties.FindFloat(name))
        *saved = value;
    sheet.SetFloat(name, value);
}

float Material::GetFloat(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindFloatProperty(name);
    return index >= 0 ? sheet.GetFloat(index) : 0.0f;
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    ShaderPropertySheet& sheet = ChangeProperties();
    if (ColorRGBAf* saved = m_SavedProperties.FindColor(name))
        *saved = color;
    sheet.SetVector(name, ToVector(color), kShaderPropertyFlagColor);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const Vector4f value = GetVector(name);
    return ColorRGBAf(value.x, value.y, value.z, value.w);
}

void Material::SetVector(FastPropertyName name, const Vector4f& value)
{
    ShaderPropertySheet& sheet = ChangeProperties();
    if (ColorRGBAf* saved = m_SavedProperties.FindColor(name))
        *saved = ColorRGBAf(value.x, value.y, value.z, value.w);
    sheet.SetVector(name, value);
}

Vector4f Material::GetVector(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindVectorProperty(name);
    return index >= 0 ? sheet.GetVector(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    ShaderPropertySheet& sheet = ChangeProperties();
    Vector2f scale(1.0f, 1.0f), offset(0.0f, 0.0f);
    if (KestuTexEnv* saved = m_SavedProperties.FindTexEnv(name))
    {
        saved->m_Texture = PPtr<Object>(reinterpret_cast<Object*>(texture));
        scale = saved->m_Scale;
        offset = saved->m_Offset;
    }
    sheet.SetTextureWithScaleOffset(TexturePropertyName(name), texture, scale, offset);
}

Texture* Material::GetTexture(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    if (KestuTexEnv* saved = m_SavedProperties.FindTexEnv(name))
        return ResolveTexture(saved->m_Texture);
    const Shader* shader = GetShader();
    if (shader != nullptr && shader->IsSupported())
    {
        basic_string message("Material doesn't have a texture property '", MemLabelIdentifier::TempAlloc);
        message += name.GetName();
        message += "'";
        ErrorStringObject(message.c_str(), GetInstanceID());
    }
    return nullptr;
}

void Material::SetTextureScale(FastPropertyName name, const Vector2f& scale)
{
    ShaderPropertySheet& sheet = ChangeProperties();
    Vector2f offset(0.0f, 0.0f);
    if (KestuTexEnv* saved = m_SavedProperties.FindTexEnv(name))
    {
        saved->m_Scale = scale;
        offset = saved->m_Offset;
    }
    sheet.SetTextureScaleOffset(TexturePropertyName(name), scale, offset);
}

void Material::SetTextureOffset(FastPropertyName name, const Vector2f& offset)
{
    ShaderPropertySheet& sheet = ChangeProperties();
    Vector2f scale(1.0f, 1.0f);
    if (KestuTexEnv* saved = m_SavedProperties.FindTexEnv(name))
    {
        saved->m_Offset = offset;
        scale = saved->m_Scale;
    }
    sheet.SetTextureScaleOffset(TexturePropertyName(name), scale, offset);
}

Vector2f Material::GetTextureScale(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    const KestuTexEnv* saved = m_SavedProperties.FindTexEnv(name);
    return saved != nullptr ? saved->m_Scale : Vector2f(1.0f, 1.0f);
}

Vector2f Material::GetTextureOffset(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    const KestuTexEnv* saved = m_SavedProperties.FindTexEnv(name);
    return saved != nullptr ? saved->m_Offset : Vector2f(0.0f, 0.0f);
}

void Material::KeywordsChanged()
{
    dynamic_array<basic_string> names(MemLabelIdentifier::TempAlloc);
    GetShaderKeywordNames(m_ShaderKeywordSet, names);
    m_ShaderKeywords = "";
    JoinShaderKeywordNames(names, m_ShaderKeywords);
    if (m_SharedMaterialData == nullptr)
        return;
    SharedMaterialData& data = GetWritableData();
    data.keywords = m_ShaderKeywordSet;
    data.hashesDirty = true;
}

void Material::EnableKeyword(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    const ShaderKeyword keyword = GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep);
    if (m_ShaderKeywordSet.IsEnabled(keyword))
        return;
    m_ShaderKeywordSet.Enable(keyword);
    KeywordsChanged();
}

void Material::DisableKeyword(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    const ShaderKeyword keyword = GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep);
    if (!m_ShaderKeywordSet.IsEnabled(keyword))
        return;
    m_ShaderKeywordSet.Disable(keyword);
    KeywordsChanged();
}

bool Material::IsKeywordEnabled(const char* name) const
{
    if (name == nullptr || name[0] == '\0')
        return false;
    return m_ShaderKeywordSet.IsEnabled(GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep));
}

int32_t Material::GetPassCount() const
{
    const Shader* shader = GetShader();
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    return subShader != nullptr ? subShader->GetPassCount() : 0;
}

namespace
{
// The context's keywords with the material's added, restored whichever way the call ends.
class ContextKeywordsGuard
{
public:
    ContextKeywordsGuard(ShaderPassContext& context, const ShaderKeywordSet& added) : m_Context(context), m_Saved(context.keywords)
    {
        for (int i = 0; i < 4; ++i)
            m_Context.keywords.words[i] |= added.words[i];
    }
    ~ContextKeywordsGuard() { m_Context.keywords = m_Saved; }
    ContextKeywordsGuard(const ContextKeywordsGuard&) = delete;
    ContextKeywordsGuard& operator=(const ContextKeywordsGuard&) = delete;

private:
    ShaderPassContext& m_Context;
    ShaderKeywordSet m_Saved;
};
} // namespace

uint32_t Material::SetPass(int32_t passIndex, ShaderPassContext& context)
{
    SharedMaterialData* data = AcquireSharedMaterialData();
    uint32_t channels = ShaderLab::kNoDrawChannels;
    Shader* shader = data->shader;
    ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    ShaderLab::SubShader* subShader = runtime != nullptr ? runtime->GetActiveSubShader() : nullptr;
    if (subShader == nullptr || passIndex < 0 || passIndex >= subShader->GetPassCount())
    {
        if (subShader != nullptr)
            ErrorStringMsg("Material '%s' has no pass %d (its shader has %d)", GetName(), int(passIndex), int(subShader->GetPassCount()));
    }
    else
    {
        ContextKeywordsGuard guard(context, data->keywords);
        channels = subShader->GetPass(passIndex)->ApplyPass(int32_t(data->stateKeyHash), &data->properties, context, shader, passIndex, nullptr, nullptr);
    }
    data->Release();
    return channels;
}
