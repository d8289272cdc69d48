#include "Runtime/Shaders/ShaderTags.h"
#include <cstring>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

namespace
{
inline unsigned char FoldTagCase(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// Byte order of the texts with ASCII letters folded to lower case.
struct TagTextLess
{
    bool operator()(const char* a, const char* b) const
    {
        for (;; ++a, ++b)
        {
            const unsigned char x = FoldTagCase(static_cast<unsigned char>(*a));
            const unsigned char y = FoldTagCase(static_cast<unsigned char>(*b));
            if (x != y || x == 0)
                return x < y;
        }
    }
};

struct TagRegistry
{
    std::map<const char*, int32_t, TagTextLess> map;
    // Element k: the text of id k (the map's copies).
    dynamic_array<const char*> names{MemLabelIdentifier::Shader};
};

TagRegistry* s_TagRegistry = nullptr;
alignas(64) ReadWriteSpinLock s_TagLock;
BuiltinShaderTags s_BuiltinShaderTags;
ShaderTagID s_LightModeTags[kShaderLightModeCount];

// In id order from 0.
const char* const kBuiltinTagNames[] = {
    "<invalid>", "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM", "true", "QUEUE",
    "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT", "PASSFLAGS", "RenderType",
    "DisableBatching", "LodFading", "RenderPipeline",
};
// By light-mode index; the vertex-lit and shadow names meet their built-in spellings above.
const char* const kLightModeNames[kShaderLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD", "PREPASSBASE", "PREPASSFINAL",
    "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META", "MOTIONVECTORS", "NEVEREXECUTED", "SRPDEFAULTUNLIT",
};

char* CopyTagText(const char* text)
{
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::Shader, size));
    std::memcpy(copy, text, size);
    return copy;
}

// Under the write side.
int32_t InsertTagLocked(char* copy)
{
    const int32_t id = int32_t(s_TagRegistry->names.size());
    s_TagRegistry->map.emplace(copy, id);
    s_TagRegistry->names.push_back(copy);
    return id;
}
} // namespace

ShaderTagID GetShaderTagID(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return ShaderTagID();
    if (s_TagRegistry == nullptr)
    {
        ErrorString("Shader tags are asked for outside the shader module's life");
        return ShaderTagID();
    }
    s_TagLock.ReadLock();
    auto found = s_TagRegistry->map.find(text);
    const int32_t known = found != s_TagRegistry->map.end() ? found->second : -1;
    s_TagLock.ReadUnlock();
    if (known != -1)
        return ShaderTagID(known);

    // The read side is released before the write side is asked for.
    char* copy = CopyTagText(text);
    s_TagLock.WriteLock();
    auto raced = s_TagRegistry->map.find(copy);
    if (raced != s_TagRegistry->map.end())
    {
        const int32_t id = raced->second;
        s_TagLock.WriteUnlock();
        KESTU_FREE(MemLabelIdentifier::Shader, copy);
        return ShaderTagID(id);
    }
    const int32_t id = InsertTagLocked(copy);
    s_TagLock.WriteUnlock();
    return ShaderTagID(id);
}

const char* GetShaderTagName(ShaderTagID tag)
{
    if (tag.id == 0)
        return "";
    const char* text = nullptr;
    s_TagLock.ReadLock();
    if (s_TagRegistry != nullptr && tag.id > 0 && size_t(tag.id) < s_TagRegistry->names.size())
        text = s_TagRegistry->names[size_t(tag.id)];
    s_TagLock.ReadUnlock();
    return text != nullptr ? text : "<unknown tag>";
}

const BuiltinShaderTags& GetBuiltinShaderTags()
{
    return s_BuiltinShaderTags;
}

ShaderTagID GetShaderLightModeTag(int32_t lightMode)
{
    return lightMode >= 0 && lightMode < kShaderLightModeCount ? s_LightModeTags[lightMode] : ShaderTagID();
}

void InitShaderTags()
{
    if (s_TagRegistry != nullptr)
        return;
    s_TagRegistry = KESTU_NEW(TagRegistry, MemLabelIdentifier::Shader);
    s_TagLock.WriteLock();
    for (const char* name : kBuiltinTagNames)
        InsertTagLocked(CopyTagText(name));
    s_TagLock.WriteUnlock();
    BuiltinShaderTags& tags = s_BuiltinShaderTags;
    tags.lightMode = GetShaderTagID("LIGHTMODE");
    tags.shadowCaster = GetShaderTagID("SHADOWCASTER");
    tags.shadowCollector = GetShaderTagID("SHADOWCOLLECTOR");
    tags.vertex = GetShaderTagID("Vertex");
    tags.vertexLM = GetShaderTagID("VertexLM");
    tags.vertexLMRGBM = GetShaderTagID("VertexLMRGBM");
    tags.trueValue = GetShaderTagID("true");
    tags.queue = GetShaderTagID("QUEUE");
    tags.requireOptions = GetShaderTagID("REQUIREOPTIONS");
    tags.forceNoShadowCasting = GetShaderTagID("FORCENOSHADOWCASTING");
    tags.ignoreProjector = GetShaderTagID("IGNOREPROJECTOR");
    tags.shadowSupport = GetShaderTagID("SHADOWSUPPORT");
    tags.passFlags = GetShaderTagID("PASSFLAGS");
    tags.renderType = GetShaderTagID("RenderType");
    tags.disableBatching = GetShaderTagID("DisableBatching");
    tags.lodFading = GetShaderTagID("LodFading");
    tags.renderPipeline = GetShaderTagID("RenderPipeline");
    for (int32_t mode = 0; mode < kShaderLightModeCount; ++mode)
        s_LightModeTags[mode] = GetShaderTagID(kLightModeNames[mode]);
}

void DestroyShaderTags()
{
    if (s_TagRegistry == nullptr)
        return;
    s_TagLock.WriteLock();
    TagRegistry* registry = s_TagRegistry;
    s_TagRegistry = nullptr;
    s_TagLock.WriteUnlock();
    for (const auto& entry : registry->map)
        KESTU_FREE(MemLabelIdentifier::Shader, const_cast<char*>(entry.first));
    KESTU_DELETE(registry, MemLabelIdentifier::Shader);
    s_BuiltinShaderTags = BuiltinShaderTags();
    for (ShaderTagID& tag : s_LightModeTags)
        tag = ShaderTagID();
}
