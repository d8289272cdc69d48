#include "Runtime/Shaders/ScriptMapper.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Shaders/Shader.h"

IMPLEMENT_REGISTER_CLASS(ScriptMapper, 94);
IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

namespace
{
// Hide and don't save: such a shader gives way to an earlier one of the same name.
constexpr uint32_t kHideAndDontSaveFlags = 61;

struct LegacyShaderName
{
    const char* oldName;
    const char* newName;
};

#define KESTU_LEGACY(name) {name, "Legacy Shaders/" name}
const LegacyShaderName kLegacyShaderNames[] = {
    KESTU_LEGACY("Diffuse"),
    KESTU_LEGACY("Bumped Specular"),
    KESTU_LEGACY("Bumped Diffuse"),
    KESTU_LEGACY("VertexLit"),
    KESTU_LEGACY("Parallax Specular"),
    KESTU_LEGACY("Parallax Diffuse"),
    KESTU_LEGACY("Specular"),
    KESTU_LEGACY("Diffuse Detail"),
    KESTU_LEGACY("Decal"),
    KESTU_LEGACY("Reflective/Bumped Diffuse"),
    KESTU_LEGACY("Reflective/VertexLit"),
    KESTU_LEGACY("Reflective/Parallax Specular"),
    KESTU_LEGACY("Reflective/Parallax Diffuse"),
    KESTU_LEGACY("Reflective/Specular"),
    KESTU_LEGACY("Reflective/Diffuse"),
    KESTU_LEGACY("Reflective/Bumped VertexLit"),
    KESTU_LEGACY("Reflective/Bumped Specular"),
    KESTU_LEGACY("Reflective/Bumped Unlit"),
    KESTU_LEGACY("Self-Illumin/Bumped Diffuse"),
    KESTU_LEGACY("Self-Illumin/Parallax Specular"),
    KESTU_LEGACY("Self-Illumin/Parallax Diffuse"),
    KESTU_LEGACY("Self-Illumin/Specular"),
    KESTU_LEGACY("Self-Illumin/Diffuse"),
    KESTU_LEGACY("Self-Illumin/Bumped Specular"),
    KESTU_LEGACY("Self-Illumin/VertexLit"),
    KESTU_LEGACY("Transparent/Bumped Diffuse"),
    KESTU_LEGACY("Transparent/VertexLit"),
    KESTU_LEGACY("Transparent/Parallax Specular"),
    KESTU_LEGACY("Transparent/Parallax Diffuse"),
    KESTU_LEGACY("Transparent/Specular"),
    KESTU_LEGACY("Transparent/Diffuse"),
    KESTU_LEGACY("Transparent/Bumped Specular"),
    KESTU_LEGACY("Transparent/Cutout/VertexLit"),
    KESTU_LEGACY("Transparent/Cutout/Soft Edge Unlit"),
    KESTU_LEGACY("Transparent/Cutout/Specular"),
    KESTU_LEGACY("Transparent/Cutout/Diffuse"),
    KESTU_LEGACY("Transparent/Cutout/Bumped Specular"),
    KESTU_LEGACY("Transparent/Cutout/Bumped Diffuse"),
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    KESTU_LEGACY("Diffuse Fast"),
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
#undef KESTU_LEGACY
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == 78, "the legacy table has 78 pairs");

bool NameLess(const std::pair<basic_string, PPtr<Shader>>& entry, const char* name)
{
    return std::strcmp(entry.first.c_str(), name) < 0;
}
} // namespace

ScriptMapper::ScriptMapper(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_PreloadShaders(false)
    , m_NameIndex(MemLabelIdentifier::Shader)
{
}

ScriptMapper::~ScriptMapper() = default;

void ScriptMapper::OrderAndIndex(dynamic_array<ScriptMapperShaderName>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const ScriptMapperShaderName& a, const ScriptMapperShaderName& b) {
        return a.first.GetInstanceID() < b.first.GetInstanceID();
    });
    ScriptMapperShaderName* last = std::unique(pairs.begin(), pairs.end(), [](const ScriptMapperShaderName& a, const ScriptMapperShaderName& b) {
        return a.first.GetInstanceID() == b.first.GetInstanceID();
    });
    pairs.erase(last, pairs.end());
    m_Shaders.m_ObjectToName.swap(pairs);

    m_NameIndex.clear();
    for (const ScriptMapperShaderName& pair : m_Shaders.m_ObjectToName)
        m_NameIndex.push_back(std::make_pair(pair.second, pair.first));
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(),
        [](const std::pair<basic_string, PPtr<Shader>>& a, const std::pair<basic_string, PPtr<Shader>>& b) { return a.first < b.first; });
}

void ScriptMapper::AddShader(PPtr<Shader> shader, const char* name)
{
    dynamic_array<ScriptMapperShaderName> pairs(m_Shaders.m_ObjectToName);
    ScriptMapperShaderName& added = pairs.push_back();
    added.first = shader;
    added.second = name;
    OrderAndIndex(pairs);
}

Shader* ScriptMapper::FindShaderExact(const char* name) const
{
    Shader* candidate = nullptr;
    for (auto at = std::lower_bound(m_NameIndex.begin(), m_NameIndex.end(), name, &NameLess);
         at != m_NameIndex.end() && std::strcmp(at->first.c_str(), name) == 0; ++at)
    {
        Shader* shader = at->second;
        if (shader == nullptr)
            continue;
        if (candidate == nullptr || (shader->GetHideFlags() & kHideAndDontSaveFlags) != kHideAndDontSaveFlags)
            candidate = shader;
    }
    return candidate;
}

Shader* ScriptMapper::FindShader(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    if (Shader* shader = FindShaderExact(name))
        return shader;
    const char* newName = GetLegacyShaderName(name);
    return newName != nullptr ? FindShaderExact(newName) : nullptr;
}

const char* ScriptMapper::GetLegacyShaderName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    for (const LegacyShaderName& entry : kLegacyShaderNames)
        if (std::strcmp(entry.oldName, name) == 0)
            return entry.newName;
    return nullptr;
}

ScriptMapper* GetScriptMapperPtr()
{
    Object* manager = GetManagerPtrFromContext(kScriptMapper);
    return manager != nullptr && manager->Is<ScriptMapper>() ? static_cast<ScriptMapper*>(manager) : nullptr;
}

namespace
{
void ParseWhenNeeded(Shader& shader)
{
    if (shader.NeedsParsing())
        shader.PostLoad(kPostLoadModeLoadedFromFile);
}
} // namespace

Shader* FindShaderByName(const char* name, dynamic_array<PPtr<Shader>>& dependencies, bool baked)
{
    if (name == nullptr)
        return nullptr;
    if (baked)
    {
        const char* newName = ScriptMapper::GetLegacyShaderName(name);
        for (PPtr<Shader> dependency : dependencies)
        {
            Shader* shader = dependency;
            if (shader == nullptr)
                continue;
            ParseWhenNeeded(*shader);
            const char* shaderName = shader->GetShaderName();
            if (std::strcmp(shaderName, name) == 0 || (newName != nullptr && std::strcmp(shaderName, newName) == 0))
                return shader;
        }
        return nullptr;
    }
    const ScriptMapper* mapper = GetScriptMapperPtr();
    Shader* shader = mapper != nullptr ? mapper->FindShader(name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    ParseWhenNeeded(*shader);
    const int32_t instanceID = shader->GetInstanceID();
    if (std::none_of(dependencies.begin(), dependencies.end(), [instanceID](PPtr<Shader> entry) { return entry.GetInstanceID() == instanceID; }))
        dependencies.push_back(PPtr<Shader>(shader));
    return shader;
}
