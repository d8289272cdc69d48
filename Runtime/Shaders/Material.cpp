#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPassApplication.h"
#include <atomic>
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Utilities/InitCleanup.h"
#include <cstring>
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Shaders/Serialized/SerializedShaderTransfer.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include <xxhash.h>

IMPLEMENT_REGISTER_CLASS(Material, 21, .initialize = &Material::InitializeClass, .cleanup = &Material::CleanupClass);

namespace MaterialPropertyNames
{
const FastPropertyName kEmissionColor("_EmissionColor");
}

namespace
{
// Made before anything renders; the clean-up drops the engine's reference (render nodes still
// holding one keep it alive until they go).
std::atomic<SharedMaterialData*> s_DefaultMaterialData{nullptr};

// The built-in materials: made when graphics start (the empty one) or on first request, forgotten
// at the type's clean-up (the objects go with the others).
Material* s_DefaultEmptyMaterial = nullptr;
Material* s_DefaultStandardMaterial = nullptr;
Material* s_StencilWriteMaterial = nullptr;
constexpr uint32_t kBuiltinMaterialHideFlags = 61;
// The render pipeline's default material of a kind, installed by the graphics settings above.
RenderPipelineDefaultMaterialFunction s_RenderPipelineDefaultMaterial = nullptr;

void CreateDefaultEmptyMaterial()
{
    if (s_DefaultEmptyMaterial != nullptr)
        return;
    s_DefaultEmptyMaterial = Material::ProduceNamed(kBuiltinMaterialHideFlags, "");
}

Material* BuiltinShaderMaterial(Material*& cached, const char* shaderName)
{
    if (cached == nullptr)
    {
        const ScriptMapper* mapper = GetScriptMapperPtr();
        Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
        cached = Material::CreateMaterial(shader != nullptr ? shader : Shader::GetDefaultErrorShader(), kBuiltinMaterialHideFlags);
    }
    return cached;
}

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

namespace
{
template<class Value>
using SavedEntries = dynamic_array<std::pair<FastPropertyName, Value>>;

template<class Value>
std::pair<FastPropertyName, Value>* LowerBound(SavedEntries<Value>& entries, FastPropertyName name)
{
    return std::lower_bound(entries.begin(), entries.end(), name,
        [](const std::pair<FastPropertyName, Value>& entry, FastPropertyName key) { return entry.first.index < key.index; });
}

template<class Value>
Value* FindEntry(SavedEntries<Value>& entries, FastPropertyName name)
{
    std::pair<FastPropertyName, Value>* at = LowerBound(entries, name);
    return at != entries.end() && at->first.index == name.index ? &at->second : nullptr;
}

// Inserts in id order unless present; the entry either way, and whether it was added.
template<class Value>
std::pair<Value*, bool> InsertEntry(SavedEntries<Value>& entries, FastPropertyName name, const Value& value)
{
    std::pair<FastPropertyName, Value>* at = LowerBound(entries, name);
    if (at != entries.end() && at->first.index == name.index)
        return {&at->second, false};
    const size_t index = size_t(at - entries.begin());
    entries.insert(entries.begin() + index, std::make_pair(name, value));
    return {&entries[index].second, true};
}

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

// A reference resolves to whatever object owns the ID: only a shader counts.
Shader* ResolveShader(const PPtr<Shader>& reference)
{
    Object* object = PPtr<Object>(reference);
    return object != nullptr && object->Is<Shader>() ? static_cast<Shader*>(object) : nullptr;
}
} // namespace

KestuTexEnv* KestuPropertySheet::FindTexEnv(FastPropertyName name) { return FindEntry(m_TexEnvs, name); }
float* KestuPropertySheet::FindFloat(FastPropertyName name) { return FindEntry(m_Floats, name); }
ColorRGBAf* KestuPropertySheet::FindColor(FastPropertyName name) { return FindEntry(m_Colors, name); }

KestuTexEnv& KestuPropertySheet::GetOrAddTexEnv(FastPropertyName name) { return *InsertEntry(m_TexEnvs, name, KestuTexEnv()).first; }
float& KestuPropertySheet::GetOrAddFloat(FastPropertyName name, float value) { return *InsertEntry(m_Floats, name, value).first; }
ColorRGBAf& KestuPropertySheet::GetOrAddColor(FastPropertyName name, const ColorRGBAf& value) { return *InsertEntry(m_Colors, name, value).first; }

void KestuPropertySheet::Clear()
{
    m_TexEnvs.clear();
    m_Floats.clear();
    m_Colors.clear();
}

bool KestuPropertySheet::AddMissingProperties(const ShaderPropertySheet& defaults)
{
    bool added = false;
    for (int i = defaults.GetKindBegin(kShaderPropertyFloat); i < defaults.GetKindBegin(kShaderPropertyFloat + 1); ++i)
        added = InsertEntry(m_Floats, defaults.GetName(i), defaults.GetFloat(i)).second || added;
    const int firstVector = defaults.GetKindBegin(kShaderPropertyVector);
    for (int i = firstVector; i < defaults.GetKindBegin(kShaderPropertyVector + 1); ++i)
    {
        // Texture companions are the texture entry's business.
        if (defaults.GetDescriptor(i) & kShaderPropertyTextureCompanionBit)
            continue;
        const Vector4f value = defaults.GetVector(i);
        added = InsertEntry(m_Colors, defaults.GetName(i), ColorRGBAf(value.x, value.y, value.z, value.w)).second || added;
    }
    for (int i = defaults.GetKindBegin(kShaderPropertyTexture); i < defaults.GetKindBegin(kShaderPropertyTexture + 1); ++i)
    {
        if (FindTexEnv(defaults.GetName(i)) != nullptr)
            continue;
        KestuTexEnv entry;
        const ShaderTextureValue& value = defaults.GetTextureValueAt(int32_t(GetShaderPropertyOffset(defaults.GetDescriptor(i))));
        const int32_t st = value.companions[kShaderTextureScaleOffset];
        if (st >= 0 && firstVector + st < defaults.GetKindBegin(kShaderPropertyVector + 1))
        {
            const Vector4f tiling = defaults.GetVector(firstVector + st);
            entry.m_Scale = Vector2f(tiling.x, tiling.y);
            entry.m_Offset = Vector2f(tiling.z, tiling.w);
        }
        InsertEntry(m_TexEnvs, defaults.GetName(i), entry);
        added = true;
    }
    return added;
}

void KestuPropertySheet::ApplyTo(ShaderPropertySheet& target) const
{
    for (const auto& entry : m_Floats)
        if (target.FindFloatProperty(entry.first) >= 0)
            target.SetFloat(entry.first, entry.second);
    for (const auto& entry : m_Colors)
    {
        // The shader's colour flag decides the conversion.
        const int index = target.FindVectorProperty(entry.first);
        if (index >= 0)
            target.SetVector(entry.first, ToVector(entry.second), (target.GetDescriptor(index) & kShaderPropertyColorBit) ? kShaderPropertyFlagColor : kShaderPropertyFlagNone);
    }
    for (const auto& entry : m_TexEnvs)
        if (target.FindTextureValueOffset(entry.first) >= 0)
            target.SetTextureWithScaleOffset(TexturePropertyName(entry.first), ResolveTexture(entry.second.m_Texture), entry.second.m_Scale, entry.second.m_Offset);
}

void KestuPropertySheet::MergeMissing(const KestuPropertySheet& other)
{
    for (const auto& entry : other.m_Floats)
        InsertEntry(m_Floats, entry.first, entry.second);
    for (const auto& entry : other.m_Colors)
        InsertEntry(m_Colors, entry.first, entry.second);
    for (const auto& entry : other.m_TexEnvs)
        InsertEntry(m_TexEnvs, entry.first, entry.second);
}

namespace
{
// A stored key of the older saved sets: the name inside a record.
struct StoredPropertyName
{
    basic_string name{MemLabelIdentifier::TempAlloc};
    bool present = false;

    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        present = transfer.DidReadLastProperty();
    }
};

FastPropertyName KeyOf(const FastPropertyName& key) { return key; }
FastPropertyName KeyOf(const StoredPropertyName& key)
{
    FastPropertyName name;
    if (key.present)
        name.Init(key.name.c_str());
    return name;
}

// One stored map: emptied and filled when the data holds it, the first of repeated keys kept.
template<class Key, class TransferFunction, class Value>
void ReadSavedMap(TransferFunction& transfer, SavedEntries<Value>& entries, const char* name)
{
    dynamic_array<std::pair<Key, Value>> stored(MemLabelIdentifier::TempAlloc);
    transfer.TransferWithTypeString(stored, name, "map");
    if (!transfer.DidReadLastProperty())
        return;
    entries.clear();
    for (const std::pair<Key, Value>& pair : stored)
        InsertEntry(entries, KeyOf(pair.first), pair.second);
}

template<class Key, class TransferFunction>
void ReadSavedMaps(TransferFunction& transfer, KestuPropertySheet& sheet)
{
    ReadSavedMap<Key>(transfer, sheet.m_TexEnvs, "m_TexEnvs");
    ReadSavedMap<Key>(transfer, sheet.m_Floats, "m_Floats");
    ReadSavedMap<Key>(transfer, sheet.m_Colors, "m_Colors");
}

// A copy of the map in the byte order of the names.
template<class Value>
SavedEntries<Value> SortedByName(const SavedEntries<Value>& entries)
{
    SavedEntries<Value> sorted(MemLabelIdentifier::TempAlloc);
    sorted.assign(entries.begin(), entries.end());
    std::sort(sorted.begin(), sorted.end(), [](const std::pair<FastPropertyName, Value>& a, const std::pair<FastPropertyName, Value>& b) {
        return std::strcmp(a.first.GetName(), b.first.GetName()) < 0;
    });
    return sorted;
}
} // namespace

template<class TransferFunction>
void KestuPropertySheet::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersionSmallerOrEqual(2))
            ReadSavedMaps<StoredPropertyName>(transfer, *this);
        else
            ReadSavedMaps<FastPropertyName>(transfer, *this);
    }
    else if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        // Ascending id order: the maps' own.
        for (auto& entry : m_TexEnvs)
            transfer.Transfer(entry.second.m_Texture, "m_Texture");
    }
    else
    {
        SavedEntries<KestuTexEnv> texEnvs = SortedByName(m_TexEnvs);
        SavedEntries<float> floats = SortedByName(m_Floats);
        SavedEntries<ColorRGBAf> colors = SortedByName(m_Colors);
        transfer.TransferWithTypeString(texEnvs, "m_TexEnvs", "map");
        transfer.TransferWithTypeString(floats, "m_Floats", "map");
        transfer.TransferWithTypeString(colors, "m_Colors", "map");
    }
}

ShaderTagID SharedMaterialData::GetTag(ShaderTagID tag) const
{
    const auto at = std::lower_bound(stringTagMap.begin(), stringTagMap.end(), tag,
        [](const std::pair<ShaderTagID, ShaderTagID>& entry, ShaderTagID key) { return entry.first < key; });
    return at != stringTagMap.end() && at->first == tag ? at->second : ShaderTagID();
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


Material* Material::ProduceNamed(uint32_t hideFlags, const char* name)
{
    Material* material = ProduceObject<Material>(MemLabelIdentifier::BaseObject);
    if (material == nullptr)
        return nullptr;
    material->Reset();
    material->PostLoad(4);
    material->SetHideFlags(hideFlags);
    material->SetName(name);
    return material;
}

Material* Material::CreateMaterial(Shader* shader, uint32_t hideFlags)
{
    Material* material = ProduceNamed(hideFlags, shader != nullptr ? shader->GetName() : "");
    if (material == nullptr)
        return nullptr;
    material->m_Shader = PPtr<Shader>(shader);
    material->BuildProperties();
    return material;
}

Material* Material::CreateMaterialCopy(const Material* source, uint32_t hideFlags)
{
    if (source == nullptr)
        return nullptr;
    Material* copy = ProduceNamed(hideFlags, source->GetName());
    if (copy == nullptr)
        return nullptr;
    copy->m_Shader = source->m_Shader;
    copy->m_SavedProperties.MergeMissing(source->m_SavedProperties);
    copy->m_ShaderKeywordSet = source->m_ShaderKeywordSet;
    copy->m_ShaderKeywords = source->m_ShaderKeywords;
    copy->m_CustomRenderQueue = source->m_CustomRenderQueue;
    copy->m_LightmapFlags = source->m_LightmapFlags;
    copy->m_EnableInstancingVariants = source->m_EnableInstancingVariants;
    copy->m_DoubleSidedGI = source->m_DoubleSidedGI;
    copy->BuildProperties();
    SharedMaterialData& data = copy->GetWritableData();
    data.keywords = copy->m_ShaderKeywordSet;
    data.enableInstancing = source->m_EnableInstancingVariants;
    if (source->m_SharedMaterialData != nullptr)
    {
        data.stringTagMap.assign(source->m_SharedMaterialData->stringTagMap.begin(), source->m_SharedMaterialData->stringTagMap.end());
        data.disabledShaderPasses.assign(source->m_SharedMaterialData->disabledShaderPasses.begin(), source->m_SharedMaterialData->disabledShaderPasses.end());
    }
    data.hashesDirty = true;
    copy->UpdateHashesIfDirty(*copy->m_SharedMaterialData);
    return copy;
}

Shader* Material::GetShader() const
{
    Shader* shader = ResolveShader(m_Shader);
    return shader != nullptr ? shader : Shader::GetDefaultErrorShader();
}

void Material::SetShader(Shader* shader)
{
    m_Shader = PPtr<Shader>(shader);
    m_CustomRenderQueue = -1;
    // Data handed out keeps the shader it was built with (copied on write).
    SetTag(GetBuiltinShaderTags().renderType, ShaderTagID());
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    GetWritableData().keywords = m_ShaderKeywordSet;
    BuildProperties();
}

void Material::SetTag(ShaderTagID tag, ShaderTagID value)
{
    dynamic_array<std::pair<ShaderTagID, ShaderTagID>>& tags = GetWritableData().stringTagMap;
    auto at = std::lower_bound(tags.begin(), tags.end(), tag,
        [](const std::pair<ShaderTagID, ShaderTagID>& entry, ShaderTagID key) { return entry.first < key; });
    const bool present = at != tags.end() && at->first == tag;
    if (value.id <= 0)
    {
        if (present)
            tags.erase(at);
    }
    else if (present)
        at->second = value;
    else
        tags.insert(at, std::make_pair(tag, value));
}

ShaderTagID Material::GetTag(ShaderTagID tag)
{
    return m_SharedMaterialData != nullptr ? m_SharedMaterialData->GetTag(tag) : ShaderTagID();
}

void Material::SetShaderPassDisabled(ShaderTagID lightMode, bool disabled)
{
    dynamic_array<ShaderTagID>& passes = GetWritableData().disabledShaderPasses;
    ShaderTagID* at = std::find(passes.begin(), passes.end(), lightMode);
    if (disabled && at == passes.end())
        passes.push_back(lightMode);
    else if (!disabled && at != passes.end())
        passes.erase(at);
}

const dynamic_array<ShaderTagID>* Material::GetDisabledShaderPasses() const
{
    return m_SharedMaterialData != nullptr ? &m_SharedMaterialData->disabledShaderPasses : nullptr;
}

SharedMaterialData& Material::GetWritableData()
{
    if (m_SharedMaterialData == nullptr)
    {
        // Made while reading too: the shader is resolved when the properties are built.
        m_SharedMaterialData = KESTU_NEW(SharedMaterialData, MemLabelIdentifier::Material);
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
        copy->disabledShaderPasses.assign(held->disabledShaderPasses.begin(), held->disabledShaderPasses.end());
        copy->stringTagMap.assign(held->stringTagMap.begin(), held->stringTagMap.end());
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
    Shader* shader = GetShader();
    const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
    const ShaderPropertySheet* defaults = runtime != nullptr ? runtime->GetDefaultProperties() : nullptr;
    SharedMaterialData& data = GetWritableData();
    data.shader = shader;
    data.properties.Clear(true);
    if (defaults != nullptr)
    {
        data.properties.CopyFrom(*defaults);
        // Every declared property gets a saved entry, holding the default until set.
        m_SavedProperties.AddMissingProperties(*defaults);
    }
    m_SavedProperties.ApplyTo(data.properties);
    data.propertiesValid = true;
    data.materialInstanceID = GetInstanceID();
    data.hashesDirty = true;
    // Textures the shader fixes win over the material's own.
    if (shader != nullptr && runtime != nullptr)
        for (const ShaderNonModifiableTexture& fixed : shader->GetNonModifiableTextures())
            SetTexture(FastPropertyName(fixed.first.c_str()), ResolveTexture(PPtr<Object>(fixed.second.GetInstanceID())));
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

namespace
{
constexpr uint32_t kMaterialHashSeed = 0x8F37154Bu;

// What the shadow-caster pass would draw with: the pass, the keywords it would be applied with and
// the values its chosen variants take from the material's sheet alone.
uint32_t ComputeShadowCasterHash(ShaderLab::Pass& pass, const SharedMaterialData& data)
{
    ShaderKeywordSet keywords = data.keywords;
    if (IsGPUInstancingSupported())
    {
        if (data.enableInstancing && pass.HasInstancingVariant())
            keywords.Enable(kShaderKeywordInstancingOn);
        else if (pass.HasProceduralInstancingVariant())
            keywords.Enable(kShaderKeywordProceduralInstancingOn);
    }
    dynamic_array<uint8_t> buffer(MemLabelIdentifier::TempAlloc);
    // The pass's identity holds within a run only, as the hash does.
    const ShaderLab::Pass* identity = &pass;
    buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(&identity), reinterpret_cast<const uint8_t*>(&identity) + sizeof(identity));
    buffer.insert(buffer.end(), reinterpret_cast<const uint8_t*>(keywords.words), reinterpret_cast<const uint8_t*>(keywords.words) + sizeof(keywords.words));
    for (ShaderLab::Program* program : pass.GetState().programs)
    {
        if (program == nullptr)
            continue;
        int32_t status = 0;
        if (const ShaderLab::SubProgram* variant = program->FindSubProgram(keywords, nullptr, status))
            PrepareGpuProgramParameterValues(variant->GetParameters(), data.properties, buffer);
    }
    return XXH32(buffer.data(), buffer.size(), kMaterialHashSeed);
}
} // namespace

void Material::UpdateHashesIfDirty(SharedMaterialData& data)
{
    if (!data.hashesDirty)
        return;
    ++m_HashComputations;
    data.hashesDirty = false;
    data.shadowCasterHash = 0;
    data.stateKeyHash = 0;
    // Without a shader of its own the material draws with the error shader's states alone.
    Shader* shader = ResolveShader(m_Shader);
    ShaderLab::RuntimeShader* runtime = shader != nullptr && data.propertiesValid ? shader->GetShaderLabShader() : nullptr;
    if (runtime == nullptr)
        return;
    if (ShaderLab::Pass* caster = shader->GetShadowCasterPass())
        data.shadowCasterHash = ComputeShadowCasterHash(*caster, data);
    const ShaderPassContext* global = GetGlobalShaderPassContext();
    const ShaderPropertySheet* globalSheet = global != nullptr ? &global->properties : nullptr;
    data.stateKeyHash = uint32_t(ShaderLab::ComputeStateKey(runtime->GetUsedPropertyNames(), &data.properties, globalSheet));
    runtime->EnsureStateObjects(int32_t(data.stateKeyHash), &data.properties, globalSheet);
}

SharedMaterialData* Material::AcquireSharedMaterialData()
{
    EnsurePropertiesBuilt();
    UpdateHashesIfDirty(*m_SharedMaterialData);
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

bool Material::IsSharedMaterialDataReady() const
{
    return m_SharedMaterialData != nullptr && m_SharedMaterialData->propertiesValid && !m_SharedMaterialData->hashesDirty;
}

SharedMaterialData* Material::TryAcquireSharedMaterialData()
{
    if (!IsSharedMaterialDataReady())
        return nullptr;
    m_SharedMaterialData->AddRef();
    return m_SharedMaterialData;
}

bool Material::HasProperty(FastPropertyName name)
{
    return GetProperties().HasProperty(name);
}

ShaderPropertySheet& Material::ChangeProperties(FastPropertyName name)
{
    EnsurePropertiesBuilt();
    SharedMaterialData& data = GetWritableData();
    // Only a value the shader's render states read changes the state key.
    const ShaderLab::RuntimeShader* runtime = data.shader != nullptr ? data.shader->GetShaderLabShader() : nullptr;
    if (runtime != nullptr)
    {
        const dynamic_array<FastPropertyName>& used = runtime->GetUsedPropertyNames();
        if (std::find(used.begin(), used.end(), name) != used.end())
            data.hashesDirty = true;
        // The shadow-caster hash holds the values its programs read.
        else if (const ShaderLab::Pass* caster = data.shader->GetShadowCasterPass())
        {
            const GpuProgramNameList& read = caster->GetPropertyNames();
            if (std::find(read.begin(), read.end(), name.index) != read.end())
                data.hashesDirty = true;
        }
    }
    return data.properties;
}

void Material::SetFloat(FastPropertyName name, float value)
{
    ShaderPropertySheet& sheet = ChangeProperties(name);
    if (float* saved = m_SavedProperties.FindFloat(name))
        *saved = value;
    sheet.SetFloat(name, value);
}

void Material::ReportMissingProperty(const char* format, FastPropertyName name) const
{
    // A material without a shader, or on one this device cannot draw, answers silently.
    const Shader* shader = ResolveShader(m_Shader);
    if (shader != nullptr && shader->IsSupported())
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), format, name.GetName());
}

float Material::GetFloat(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindFloatProperty(name);
    if (index < 0)
        ReportMissingProperty("Material doesn't have a float or range property '%s'", name);
    return index >= 0 ? sheet.GetFloat(index) : 0.0f;
}

void Material::SetColor(FastPropertyName name, const ColorRGBAf& color)
{
    ShaderPropertySheet& sheet = ChangeProperties(name);
    if (ColorRGBAf* saved = m_SavedProperties.FindColor(name))
        *saved = color;
    sheet.SetVector(name, ToVector(color), kShaderPropertyFlagColor);
}

ColorRGBAf Material::GetColor(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindVectorProperty(name);
    if (index < 0)
    {
        ReportMissingProperty("Material doesn't have a color property '%s'", name);
        return ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const Vector4f value = sheet.GetVector(index);
    return ColorRGBAf(value.x, value.y, value.z, value.w);
}

void Material::SetVector(FastPropertyName name, const Vector4f& value)
{
    ShaderPropertySheet& sheet = ChangeProperties(name);
    if (ColorRGBAf* saved = m_SavedProperties.FindColor(name))
        *saved = ColorRGBAf(value.x, value.y, value.z, value.w);
    sheet.SetVector(name, value);
}

void Material::SetFloatArray(FastPropertyName name, const float* values, int32_t count)
{
    if (count > 0)
        ChangeProperties(name).SetArrayProperty(name, kShaderPropertyFloat, values, count);
}

void Material::SetVectorArray(FastPropertyName name, const Vector4f* values, int32_t count)
{
    if (count > 0)
        ChangeProperties(name).SetArrayProperty(name, kShaderPropertyVector, values, count);
}

Vector4f Material::GetVector(FastPropertyName name)
{
    const ShaderPropertySheet& sheet = GetProperties();
    const int index = sheet.FindVectorProperty(name);
    return index >= 0 ? sheet.GetVector(index) : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
}

void Material::SetTexture(FastPropertyName name, Texture* texture)
{
    ShaderPropertySheet& sheet = ChangeProperties(name);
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
    ReportMissingProperty("Material doesn't have a texture property '%s'", name);
    return nullptr;
}

void Material::SetTextureScale(FastPropertyName name, const Vector2f& scale)
{
    ShaderPropertySheet& sheet = ChangeProperties(name);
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
    ShaderPropertySheet& sheet = ChangeProperties(name);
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
        channels = ApplyMaterialPassWithKeywords(*data, context, shader, subShader->GetPass(passIndex), passIndex);
    }
    data->Release();
    return channels;
}

void Material::InvalidateProperties()
{
    SharedMaterialData& data = GetWritableData();
    data.properties.Clear(true);
    data.propertiesValid = false;
}

void Material::PostLoad(int32_t mode)
{
    NamedObject::PostLoad(mode);
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    SharedMaterialData& data = GetWritableData();
    data.keywords = m_ShaderKeywordSet;
    data.enableInstancing = m_EnableInstancingVariants;
    InvalidateProperties();
    BuildProperties();
}

void Material::Reset()
{
    NamedObject::Reset();
    InvalidateProperties();
    m_SavedProperties.Clear();
    if (ResolveShader(m_Shader) == nullptr && Shader::GetDefaultErrorShader() == nullptr)
        return;
    m_EnableInstancingVariants = false;
    m_DoubleSidedGI = false;
    m_CustomRenderQueue = -1;
    SetTag(GetBuiltinShaderTags().renderType, ShaderTagID());
    ParseShaderKeywordString(m_ShaderKeywords.c_str(), m_ShaderKeywordSet);
    GetWritableData().keywords = m_ShaderKeywordSet;
    BuildProperties();
}

void Material::CleanupBeforeDestroy()
{
    if (m_SharedMaterialData != nullptr)
    {
        // Render nodes may still hold it; they do not read the flag.
        m_SharedMaterialData->propertiesValid = false;
        m_SharedMaterialData->Release();
        m_SharedMaterialData = nullptr;
    }
    NamedObject::CleanupBeforeDestroy();
}

int64_t Material::GetRuntimeMemorySize() const
{
    int64_t size = NamedObject::GetRuntimeMemorySize();
    if (m_SharedMaterialData != nullptr && m_SharedMaterialData->propertiesValid)
        size += int64_t(sizeof(ShaderPropertySheet) + m_SharedMaterialData->properties.GetValueByteCount() +
            size_t(m_SharedMaterialData->properties.GetPropertyCount()) * (sizeof(FastPropertyName) + sizeof(uint32_t)));
    return size;
}

namespace
{
template<class T>
void AppendBytes(uint32_t& crc, const T& value)
{
    crc = CRC32Update(crc, &value, sizeof(T));
}
} // namespace

uint32_t Material::ComputeCRC() const
{
    uint32_t crc = CRC32Begin();
    AppendBytes(crc, m_Shader.GetInstanceID());
    AppendBytes(crc, m_ShaderKeywordSet.words);
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
    {
        AppendBytes(crc, entry.first.index);
        AppendBytes(crc, entry.second.m_Scale);
        AppendBytes(crc, entry.second.m_Offset);
        AppendBytes(crc, entry.second.m_Texture.GetInstanceID());
    }
    for (const auto& entry : m_SavedProperties.m_Floats)
    {
        AppendBytes(crc, entry.first.index);
        AppendBytes(crc, entry.second);
    }
    for (const auto& entry : m_SavedProperties.m_Colors)
    {
        AppendBytes(crc, entry.first.index);
        AppendBytes(crc, entry.second);
    }
    return CRC32End(crc);
}

void Material::ClearProperties()
{
    if (m_SharedMaterialData != nullptr)
        InvalidateProperties();
}

void Material::ReplaceDestroyedShader(Shader* dying)
{
    dynamic_array<Object*, 0> materials(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Material>(), materials, false);
    Shader* error = Shader::GetDefaultErrorShaderIfLoaded();
    if (error == dying)
        error = nullptr;
    for (Object* object : materials)
    {
        Material& material = static_cast<Material&>(*object);
        // Data held elsewhere keeps its shader: only data built from the dying one is copied.
        if (material.m_SharedMaterialData == nullptr || material.m_SharedMaterialData->shader != dying)
            continue;
        material.GetWritableData().shader = error;
    }
}

void Material::FillTagsAndPasses(const dynamic_array<std::pair<basic_string, basic_string>>& tags, const dynamic_array<basic_string>& passes)
{
    SharedMaterialData& data = GetWritableData();
    data.stringTagMap.clear();
    for (const auto& pair : tags)
    {
        const ShaderTagID tag = GetShaderTagID(pair.first.c_str());
        const ShaderTagID value = GetShaderTagID(pair.second.c_str());
        auto at = std::lower_bound(data.stringTagMap.begin(), data.stringTagMap.end(), tag,
            [](const std::pair<ShaderTagID, ShaderTagID>& entry, ShaderTagID key) { return entry.first < key; });
        if (at != data.stringTagMap.end() && at->first == tag)
            at->second = value;
        else
            data.stringTagMap.insert(at, std::make_pair(tag, value));
    }
    data.disabledShaderPasses.clear();
    for (const basic_string& pass : passes)
        data.disabledShaderPasses.push_back(GetShaderTagID(pass.c_str()));
}

namespace
{
typedef std::pair<basic_string, basic_string> TagTexts;

// Name to value texts in the names' byte order, the first of a repeated name kept.
void OrderTagTexts(dynamic_array<TagTexts>& tags)
{
    std::stable_sort(tags.begin(), tags.end(), [](const TagTexts& a, const TagTexts& b) { return a.first < b.first; });
    tags.erase(std::unique(tags.begin(), tags.end(), [](const TagTexts& a, const TagTexts& b) { return !(a.first < b.first) && !(b.first < a.first); }),
        tags.end());
}
} // namespace

template<class TransferFunction>
void Material::Transfer(TransferFunction& transfer)
{
    using SerializedShaderDetail::TransferVector;
    transfer.SetVersion(6);
    if constexpr (std::is_same_v<TransferFunction, LayoutBinaryWriter>)
    {
        // A clone of a material never built still carries every property of its shader.
        if (m_SharedMaterialData == nullptr || !m_SharedMaterialData->propertiesValid)
        {
            const Shader* shader = ResolveShader(m_Shader);
            const ShaderLab::RuntimeShader* runtime = shader != nullptr ? shader->GetShaderLabShader() : nullptr;
            if (runtime != nullptr && runtime->GetDefaultProperties() != nullptr)
                m_SavedProperties.AddMissingProperties(*runtime->GetDefaultProperties());
        }
    }
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_Shader, "m_Shader");
    if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
    {
        // Tags and disabled passes hold no references.
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
        return;
    }
    else
    {
        // Version 3 and older kept no keyword text.
        if (!transfer.IsReading() || !transfer.IsVersionSmallerOrEqual(3))
        {
            transfer.Transfer(m_ShaderKeywords, "m_ShaderKeywords");
            transfer.Align();
        }
        transfer.Transfer(m_LightmapFlags, "m_LightmapFlags");
        transfer.Transfer(m_EnableInstancingVariants, "m_EnableInstancingVariants");
        transfer.Transfer(m_DoubleSidedGI, "m_DoubleSidedGI");
        transfer.Align();
        transfer.Transfer(m_CustomRenderQueue, "m_CustomRenderQueue");

        dynamic_array<TagTexts> tags(MemLabelIdentifier::TempAlloc);
        dynamic_array<basic_string> passes(MemLabelIdentifier::TempAlloc);
        if constexpr (!TransferFunction::IsReading())
        {
            if (m_SharedMaterialData != nullptr)
            {
                for (const auto& pair : m_SharedMaterialData->stringTagMap)
                    tags.push_back(TagTexts(basic_string(GetShaderTagName(pair.first), MemLabelIdentifier::TempAlloc),
                        basic_string(GetShaderTagName(pair.second), MemLabelIdentifier::TempAlloc)));
                for (ShaderTagID pass : m_SharedMaterialData->disabledShaderPasses)
                    passes.push_back(basic_string(GetShaderTagName(pass), MemLabelIdentifier::TempAlloc));
            }
            OrderTagTexts(tags);
        }
        transfer.TransferWithTypeString(tags, "stringTagMap", "map");
        TransferVector(transfer, passes, "disabledShaderPasses");
        if constexpr (TransferFunction::IsReading())
        {
            OrderTagTexts(tags);
            FillTagsAndPasses(tags, passes);
        }
        transfer.Transfer(m_SavedProperties, "m_SavedProperties");
    }
}

void Material::InitializeClass()
{
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Register(&CreateDefaultEmptyMaterial);
}

void Material::CleanupClass()
{
    GlobalCallbacks::Get().afterEngineGraphicsInitialized.Unregister(&CreateDefaultEmptyMaterial);
    s_DefaultEmptyMaterial = nullptr;
    s_DefaultStandardMaterial = nullptr;
    s_StencilWriteMaterial = nullptr;
    dynamic_array<Object*, 0> materials(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Material>(), materials, false);
    for (Object* material : materials)
        static_cast<Material*>(material)->ClearProperties();
}

Material* GetDefaultEmptyMaterial()
{
    return s_DefaultEmptyMaterial;
}

Material* GetDefaultStandardMaterial()
{
    return BuiltinShaderMaterial(s_DefaultStandardMaterial, "Standard");
}

void SetMaterialRenderPipelineDefaultFunction(RenderPipelineDefaultMaterialFunction function)
{
    s_RenderPipelineDefaultMaterial = function;
}

Material* GetDefaultMaterial()
{
    if (s_RenderPipelineDefaultMaterial != nullptr)
        if (Material* pipeline = s_RenderPipelineDefaultMaterial(0))
            return pipeline;
    return GetDefaultStandardMaterial();
}

void Material::MarkReferencesForCollection(GenericSlowGarbageCollector& collector) const
{
    collector.MarkInstanceID(m_Shader.GetInstanceID());
    for (const auto& entry : m_SavedProperties.m_TexEnvs)
        collector.MarkInstanceID(entry.second.m_Texture.GetInstanceID());
}

namespace
{
bool MarkMaterialReferencesForCollection(const Object& object, GenericSlowGarbageCollector& collector)
{
    if (!object.Is<Material>())
        return false;
    static_cast<const Material&>(object).MarkReferencesForCollection(collector);
    return true;
}
const bool s_CollectionReferenceMarkerInstalled = (SetCollectionReferenceMarker(&MarkMaterialReferencesForCollection), true);
} // namespace

Material* GetStencilWriteMaterial()
{
    return BuiltinShaderMaterial(s_StencilWriteMaterial, "Hidden/Internal-StencilWrite");
}

Material* GetOrCreateHiddenShaderMaterial(int32_t& cachedInstanceID, const char* shaderName)
{
    if (cachedInstanceID != 0)
    {
        Object* cached = InstanceIDMapFind(cachedInstanceID);
        if (cached != nullptr && cached->Is<Material>())
            return static_cast<Material*>(cached);
        cachedInstanceID = 0;
    }
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(shaderName) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kBuiltinMaterialHideFlags);
    cachedInstanceID = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

IMPLEMENT_OBJECT_SERIALIZE(Material)
