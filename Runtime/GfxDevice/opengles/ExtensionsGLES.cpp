#include "Runtime/GfxDevice/opengles/ExtensionsGLES.h"
#include <cstring>

namespace
{
// The names with their lengths: a name matches an entry of the same length and bytes.
struct ExtensionNameGLES
{
    const char* text;
    size_t length;
};
#define KESTU_GLES_EXTENSION_ENTRY(name) {#name, sizeof(#name) - 1},
constexpr ExtensionNameGLES kGLESExtensionNames[kGLESExtensionCount] = {KESTU_GLES_EXTENSION_NAMES(KESTU_GLES_EXTENSION_ENTRY)};
constexpr ExtensionNameGLES kWebGLExtensionNames[kWebGLExtensionCount] = {KESTU_WEBGL_EXTENSION_NAMES(KESTU_GLES_EXTENSION_ENTRY)};
#undef KESTU_GLES_EXTENSION_ENTRY

constexpr int kGLESExtensionWords = (kGLESExtensionCount + 31) / 32;
uint32_t s_GLESExtensionBits[kGLESExtensionWords] = {};
uint32_t s_WebGLExtensionBits = 0;

// The first entry of the table equal to the name (exactly, whole length), or -1.
int32_t FindExtensionEntry(basic_string_ref name, const ExtensionNameGLES* table, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (table[i].length == name.size() && std::memcmp(table[i].text, name.data(), name.size()) == 0)
            return i;
    }
    return -1;
}
}

const char* GetGLESExtensionName(int32_t extension)
{
    return extension >= 0 && extension < kGLESExtensionCount ? kGLESExtensionNames[extension].text : nullptr;
}

const char* GetWebGLExtensionName(int32_t extension)
{
    return extension >= 0 && extension < kWebGLExtensionCount ? kWebGLExtensionNames[extension].text : nullptr;
}

void InitGLESExtensionBits(const GLESExtensionList& extensions)
{
    for (uint32_t& word : s_GLESExtensionBits)
        word = 0;
    s_WebGLExtensionBits = 0;
    for (const basic_string_ref& name : extensions)
    {
        const bool prefixed = (name.size() >= 3 && std::memcmp(name.data(), "GL_", 3) == 0) || (name.size() >= 4 && std::memcmp(name.data(), "GLX_", 4) == 0);
        if (prefixed)
        {
            if (const int32_t bit = FindExtensionEntry(name, kGLESExtensionNames, kGLESExtensionCount); bit >= 0)
                s_GLESExtensionBits[bit / 32] |= 1u << (bit % 32);
        }
        else if (const int32_t bit = FindExtensionEntry(name, kWebGLExtensionNames, kWebGLExtensionCount); bit >= 0)
            s_WebGLExtensionBits |= 1u << bit;
    }
}

bool HasGLESExtension(int32_t extension)
{
    return extension >= 0 && extension < kGLESExtensionCount && (s_GLESExtensionBits[extension / 32] & (1u << (extension % 32))) != 0;
}

bool HasWebGLExtension(int32_t extension)
{
    return extension >= 0 && extension < kWebGLExtensionCount && (s_WebGLExtensionBits & (1u << extension)) != 0;
}

basic_string JoinGLESExtensionNames(const GLESExtensionList& extensions)
{
    basic_string text(MemLabelIdentifier::String);
    if (extensions.empty())
        return text;
    text.reserve(extensions.size() * 32);
    for (const basic_string_ref& name : extensions)
    {
        text += ' ';
        text.append(name.data(), name.size());
    }
    return text;
}
