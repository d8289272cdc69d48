#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include <algorithm>
#include <cstring>
#include <map>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
struct KeywordTextLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

struct KeywordRecord
{
    ShaderKeyword index;
    ShaderKeywordType kind;
};

typedef std::map<const char*, KeywordRecord, KeywordTextLess> KeywordMap;

struct KeywordRegistry
{
    KeywordMap map;
    const char* names[kMaxShaderKeywords] = {};
};

KeywordRegistry* s_KeywordRegistry = nullptr;
alignas(64) ReadWriteSpinLock s_KeywordLock;

struct BuiltinKeyword
{
    const char* name;
    ShaderKeywordType kind;
};

constexpr BuiltinKeyword kBuiltinKeywords[kBuiltinShaderKeywordCount] = {
    {"SPOT", kShaderKeywordTypeBuiltinGeneral},
    {"DIRECTIONAL", kShaderKeywordTypeBuiltinGeneral},
    {"DIRECTIONAL_COOKIE", kShaderKeywordTypeBuiltinGeneral},
    {"POINT", kShaderKeywordTypeBuiltinGeneral},
    {"POINT_COOKIE", kShaderKeywordTypeBuiltinGeneral},
    {"SHADOWS_DEPTH", kShaderKeywordTypeBuiltinGeneral},
    {"SHADOWS_SCREEN", kShaderKeywordTypeBuiltinGeneral},
    {"SHADOWS_CUBE", kShaderKeywordTypeBuiltinGeneral},
    {"SHADOWS_SOFT", kShaderKeywordTypeBuiltinGeneral},
    {"SHADOWS_SPLIT_SPHERES", kShaderKeywordTypeBuiltinGeneral},
    {"SHADOWS_SINGLE_CASCADE", kShaderKeywordTypeBuiltinGeneral},
    {"LIGHTMAP_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"DIRLIGHTMAP_COMBINED", kShaderKeywordTypeBuiltinVariantOption},
    {"DYNAMICLIGHTMAP_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"LIGHTMAP_SHADOW_MIXING", kShaderKeywordTypeBuiltinVariantOption},
    {"SHADOWS_SHADOWMASK", kShaderKeywordTypeBuiltinVariantOption},
    {"LIGHTPROBE_SH", kShaderKeywordTypeBuiltinGeneral},
    {"FOG_LINEAR", kShaderKeywordTypeBuiltinVariantOption},
    {"FOG_EXP", kShaderKeywordTypeBuiltinVariantOption},
    {"FOG_EXP2", kShaderKeywordTypeBuiltinVariantOption},
    {"_EMISSION", kShaderKeywordTypeBuiltinGeneral},
    {"VERTEXLIGHT_ON", kShaderKeywordTypeBuiltinGeneral},
    {"SOFTPARTICLES_ON", kShaderKeywordTypeBuiltinGeneral},
    {"KESTU_HDR_ON", kShaderKeywordTypeBuiltinGeneral},
    {"LOD_FADE_CROSSFADE", kShaderKeywordTypeBuiltinGeneral},
    {"INSTANCING_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"PROCEDURAL_INSTANCING_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"KESTU_SINGLE_PASS_STEREO", kShaderKeywordTypeBuiltinVariantOption},
    {"ETC1_EXTERNAL_ALPHA", kShaderKeywordTypeBuiltinGeneral},
    {"STEREO_INSTANCING_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"STEREO_MULTIVIEW_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"STEREO_CUBEMAP_RENDER_ON", kShaderKeywordTypeBuiltinVariantOption},
    {"EDITOR_VISUALIZATION", kShaderKeywordTypeBuiltinGeneral},
};

char* CopyKeywordText(const char* name)
{
    const size_t size = std::strlen(name) + 1;
    char* copy = static_cast<char*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Shader, size, 16));
    std::memcpy(copy, name, size);
    return copy;
}

// Under the write side.
ShaderKeyword InsertKeywordLocked(char* copy, ShaderKeywordType kind)
{
    const ShaderKeyword index = ShaderKeyword(s_KeywordRegistry->map.size());
    s_KeywordRegistry->map.emplace(copy, KeywordRecord{index, kind});
    s_KeywordRegistry->names[index] = copy;
    return index;
}

void ReportRegistryFull(const char* name)
{
    basic_string message(MemLabelIdentifier::String);
    message = FormatString("Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                     "You will have to delete some shaders or make them use less keywords.\nKeywords used in project now:",
                     kMaxShaderKeywords, name);
    s_KeywordLock.ReadLock();
    for (const auto& entry : s_KeywordRegistry->map)
    {
        message += " ";
        message += entry.first;
    }
    s_KeywordLock.ReadUnlock();
    LogMessageOnce(message, kLogModeError | kLogModeDetailedError, 0);
}
} // namespace

ShaderKeyword GetOrCreateShaderKeyword(const char* name, ShaderKeywordType kind)
{
    if (s_KeywordRegistry == nullptr || name == nullptr)
    {
        ErrorString("Shader keywords are asked for outside the shader module's life");
        return kMaxShaderKeywords - 1;
    }
    s_KeywordLock.ReadLock();
    auto found = s_KeywordRegistry->map.find(name);
    const bool exists = found != s_KeywordRegistry->map.end();
    const KeywordRecord record = exists ? found->second : KeywordRecord{0, kShaderKeywordTypeContent};
    const bool full = s_KeywordRegistry->map.size() >= size_t(kMaxShaderKeywords);
    s_KeywordLock.ReadUnlock();

    if (exists)
    {
        if (kind == kShaderKeywordTypeBuiltinModule && record.kind == kShaderKeywordTypeContent)
        {
            s_KeywordLock.WriteLock();
            s_KeywordRegistry->map.find(name)->second.kind = kShaderKeywordTypeBuiltinModule;
            s_KeywordLock.WriteUnlock();
        }
        return record.index;
    }
    if (full)
    {
        ReportRegistryFull(name);
        return kMaxShaderKeywords - 1;
    }

    const ShaderKeywordType stored = kind == kShaderKeywordTypeKeep ? kShaderKeywordTypeContent : kind;
    char* copy = CopyKeywordText(name);
    s_KeywordLock.WriteLock();
    auto again = s_KeywordRegistry->map.find(name);
    if (again != s_KeywordRegistry->map.end())
    {
        const ShaderKeyword index = again->second.index;
        s_KeywordLock.WriteUnlock();
        KESTU_FREE(MemLabelIdentifier::Shader, copy);
        return index;
    }
    if (s_KeywordRegistry->map.size() >= size_t(kMaxShaderKeywords))
    {
        s_KeywordLock.WriteUnlock();
        KESTU_FREE(MemLabelIdentifier::Shader, copy);
        ReportRegistryFull(name);
        return kMaxShaderKeywords - 1;
    }
    const ShaderKeyword index = InsertKeywordLocked(copy, stored);
    s_KeywordLock.WriteUnlock();
    return index;
}

basic_string GetShaderKeywordName(ShaderKeyword keyword)
{
    basic_string text(MemLabelIdentifier::String);
    if (s_KeywordRegistry == nullptr || keyword < 0 || keyword >= kMaxShaderKeywords)
        return text;
    s_KeywordLock.ReadLock();
    if (const char* name = s_KeywordRegistry->names[keyword])
        text = name;
    s_KeywordLock.ReadUnlock();
    return text;
}

ShaderKeywordType GetShaderKeywordType(const char* name)
{
    if (s_KeywordRegistry == nullptr || name == nullptr)
        return ShaderKeywordType(0);
    s_KeywordLock.ReadLock();
    auto found = s_KeywordRegistry->map.find(name);
    const ShaderKeywordType kind = found != s_KeywordRegistry->map.end() ? found->second.kind : ShaderKeywordType(0);
    s_KeywordLock.ReadUnlock();
    return kind;
}

int32_t GetShaderKeywordCount()
{
    if (s_KeywordRegistry == nullptr)
        return 0;
    s_KeywordLock.ReadLock();
    const int32_t count = int32_t(s_KeywordRegistry->map.size());
    s_KeywordLock.ReadUnlock();
    return count;
}

void InitBuiltinShaderKeywords()
{
    if (s_KeywordRegistry != nullptr)
        return;
    s_KeywordRegistry = KESTU_NEW(KeywordRegistry, MemLabelIdentifier::Shader);
    s_KeywordLock.WriteLock();
    for (const BuiltinKeyword& builtin : kBuiltinKeywords)
        InsertKeywordLocked(CopyKeywordText(builtin.name), builtin.kind);
    s_KeywordLock.WriteUnlock();
}

void DestroyShaderKeywords()
{
    if (s_KeywordRegistry == nullptr)
        return;
    s_KeywordLock.WriteLock();
    KeywordRegistry* registry = s_KeywordRegistry;
    s_KeywordRegistry = nullptr;
    s_KeywordLock.WriteUnlock();
    for (auto& entry : registry->map)
        KESTU_FREE(MemLabelIdentifier::Shader, const_cast<char*>(entry.first));
    KESTU_DELETE(registry, MemLabelIdentifier::Shader);
}

void GetShaderKeywordNames(const ShaderKeywordSet& set, dynamic_array<basic_string>& names)
{
    names.clear();
    int bits = 0;
    for (uint64_t word : set.words)
        bits += __builtin_popcountll(word);
    names.reserve(size_t(bits));
    for (ShaderKeyword keyword = 0; keyword < kMaxShaderKeywords; ++keyword)
    {
        if (set.IsEnabled(keyword))
            names.push_back(GetShaderKeywordName(keyword));
    }
    std::sort(names.begin(), names.end());
}

void JoinShaderKeywordNames(const dynamic_array<basic_string>& names, basic_string& text)
{
    text.resize(0);
    size_t length = 0;
    for (const basic_string& name : names)
        length += name.size();
    if (!names.empty())
        text.reserve(length + names.size() - 1);
    for (const basic_string& name : names)
    {
        if (!text.empty())
            text += ' ';
        text += name;
    }
}

void ShaderKeywordSetToString(const ShaderKeywordSet& set, basic_string& text)
{
    dynamic_array<basic_string> names(MemLabelIdentifier::TempAlloc);
    GetShaderKeywordNames(set, names);
    JoinShaderKeywordNames(names, text);
}

void ParseShaderKeywordString(const char* text, ShaderKeywordSet& set)
{
    set.Reset();
    if (text == nullptr)
        return;
    const size_t length = std::strlen(text);
    // One token at a time goes through the scratch buffer: the stack for short texts, the
    // thread's temporary allocator otherwise.
    constexpr size_t kStackScratchSize = 1999;
    char stackScratch[kStackScratchSize];
    char* scratch = length + 1 <= kStackScratchSize ? stackScratch : static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, length + 1));
    for (size_t at = 0; at < length;)
    {
        if (text[at] == ' ')
        {
            ++at;
            continue;
        }
        const char* space = static_cast<const char*>(std::memchr(text + at, ' ', length - at));
        const size_t end = space != nullptr ? size_t(space - text) : length;
        std::memcpy(scratch, text + at, end - at);
        scratch[end - at] = '\0';
        set.Enable(GetOrCreateShaderKeyword(scratch, kShaderKeywordTypeKeep));
        at = end;
    }
    if (scratch != stackScratch)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, scratch);
}
