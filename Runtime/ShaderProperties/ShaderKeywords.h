// Shader keywords: the process-wide registry that turns keyword names into small indices, and
// the 256-bit sets of them that sub-programs and materials hold. The built-in keywords are
// registered first, so their indices are fixed (SPOT 0 ... EDITOR_VISUALIZATION 32; other code
// relies on 25 INSTANCING_ON and 26 PROCEDURAL_INSTANCING_ON).
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"

typedef int32_t ShaderKeyword;

enum ShaderKeywordType : int32_t
{
    // A request only: keep a registered keyword's kind, register a new one as content.
    kShaderKeywordTypeKeep = 1,
    kShaderKeywordTypeBuiltinGeneral = 2,
    kShaderKeywordTypeBuiltinModule = 6,
    kShaderKeywordTypeBuiltinVariantOption = 10,
    kShaderKeywordTypeContent = 16,
};

constexpr int32_t kMaxShaderKeywords = 256;
constexpr int32_t kBuiltinShaderKeywordCount = 33;
constexpr ShaderKeyword kShaderKeywordInstancingOn = 25;
constexpr ShaderKeyword kShaderKeywordProceduralInstancingOn = 26;

struct ShaderKeywordSet
{
    uint64_t words[4] = {0, 0, 0, 0};

    void Enable(ShaderKeyword keyword) { words[(keyword >> 6) & 3] |= uint64_t(1) << (keyword & 63); }
    void Disable(ShaderKeyword keyword) { words[(keyword >> 6) & 3] &= ~(uint64_t(1) << (keyword & 63)); }
    bool IsEnabled(ShaderKeyword keyword) const { return (words[(keyword >> 6) & 3] >> (keyword & 63)) & 1; }
    void Set(ShaderKeyword keyword, bool enabled)
    {
        if (enabled)
            Enable(keyword);
        else
            Disable(keyword);
    }
    void Reset() { words[0] = words[1] = words[2] = words[3] = 0; }
    bool operator==(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1] && words[2] == other.words[2] && words[3] == other.words[3];
    }
};

// The keyword's index, registered when new; 255 (with one logged error) when the registry is
// full. Thread-safe.
ShaderKeyword GetOrCreateShaderKeyword(const char* name, ShaderKeywordType kind);
// The text of the keyword with that index; empty when none has it.
basic_string GetShaderKeywordName(ShaderKeyword keyword);
// The stored kind of a registered keyword, or 0.
ShaderKeywordType GetShaderKeywordType(const char* name);
int32_t GetShaderKeywordCount();

// The keywords' texts of a set, sorted by bytes (a prefix before the longer text); an index no
// keyword has gives an empty text.
void GetShaderKeywordNames(const ShaderKeywordSet& set, dynamic_array<basic_string>& names);
// The names in list order, joined by single spaces.
void JoinShaderKeywordNames(const dynamic_array<basic_string>& names, basic_string& text);
// The set as the sorted, space-separated text materials keep.
void ShaderKeywordSetToString(const ShaderKeywordSet& set, basic_string& text);
// Sets exactly the keywords a text names, registering new names (kind Keep). Tokens are the runs
// between single spaces; a tab or other white space belongs to its token. A null text clears the
// set.
void ParseShaderKeywordString(const char* text, ShaderKeywordSet& set);

// The registry's life: the shader module's start-up creates it with the built-ins, its shutdown
// frees it. Nothing may ask for keywords outside that span.
void InitBuiltinShaderKeywords();
void DestroyShaderKeywords();
