#include "Modules/TextRendering/FontFaces.h"
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include <algorithm>
#include <cstring>
#include <set>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/FieldRenameRegistry.h"
#include "Runtime/Utilities/SystemFonts.h"

namespace TextRendering
{
namespace
{
constexpr MemLabelId kFontEngineLabel = MemLabelIdentifier::FontEngine;

// Orders strings by their bytes (registry and scanned-file keys).
struct TextLess
{
    bool operator()(const basic_string& a, const basic_string& b) const { return std::strcmp(a.c_str(), b.c_str()) < 0; }
};

struct RegistryEntry
{
    basic_string path;
    int32_t faceIndex = -1;
};

typedef std::map<FaceKey, RegistryEntry, std::less<FaceKey>, StlLabelAllocator<std::pair<const FaceKey, RegistryEntry>, MemLabelIdentifier::FontEngine>> Registry;
typedef std::set<basic_string, TextLess, StlLabelAllocator<basic_string, MemLabelIdentifier::FontEngine>> PathSet;

FT_Library s_Library = nullptr;
FT_Memory s_Memory = nullptr;
FT_Bitmap s_Converted;
bool s_ConvertedInitialised = false;
Registry* s_Registry = nullptr;
PathSet* s_ScannedFiles = nullptr;
dynamic_array<basic_string>* s_FallbackNames = nullptr;
int32_t s_SystemLookups = 0;

void* FreeTypeAllocate(FT_Memory, long size)
{
    return AllocateMemory(size_t(size), kFontEngineLabel, kDefaultMemoryAlignment, __FILE__, __LINE__);
}

void FreeTypeFree(FT_Memory, void* block)
{
    FreeMemory(block, kFontEngineLabel);
}

void* FreeTypeReallocate(FT_Memory, long, long newSize, void* block)
{
    return ReallocateMemory(block, size_t(newSize), kDefaultMemoryAlignment, kFontEngineLabel, 0, __FILE__, __LINE__);
}

int32_t FaceStyle(FT_Face face)
{
    return ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? kFontStyleBold : 0) | ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ? kFontStyleItalic : 0);
}

basic_string FontText(const char* text)
{
    return basic_string(text, MemLabelIdentifier::FontEngine);
}

// An insert never replaces an entry whose face is known.
void RegistryInsert(const FaceKey& key, const basic_string& path, int32_t faceIndex)
{
    auto found = s_Registry->find(key);
    if (found != s_Registry->end() && found->second.faceIndex != -1 && !found->second.path.empty())
        return;
    RegistryEntry& entry = (*s_Registry)[key];
    entry.path = path;
    entry.faceIndex = faceIndex;
}

void MarkNotAvailable(const FaceKey& key)
{
    RegistryEntry& entry = (*s_Registry)[key];
    entry.path = FontText("");
    entry.faceIndex = 0;
}

void ScanFontFile(const basic_string& path)
{
    FT_Face first = nullptr;
    if (FT_New_Face(s_Library, path.c_str(), 0, &first) != 0)
        return;
    const FT_Long count = first->num_faces;
    FT_Done_Face(first);
    for (FT_Long index = 0; index < count; ++index)
    {
        FT_Face face = nullptr;
        if (FT_New_Face(s_Library, path.c_str(), index, &face) != 0)
            continue;
        if (face->family_name != nullptr && (face->face_flags & FT_FACE_FLAG_SCALABLE) != 0)
            RegistryInsert(FaceKey{FontText(face->family_name), FaceStyle(face)}, path, int32_t(index));
        FT_Done_Face(face);
    }
}

void BuildRegistry()
{
    if (s_Registry != nullptr)
        return;
    s_Registry = KESTU_NEW(Registry, kFontEngineLabel);
    s_ScannedFiles = KESTU_NEW(PathSet, kFontEngineLabel);
    ++s_SystemLookups;
    for (const SystemFontInfo& info : EnumerateSystemFonts())
    {
        if (info.familyName.empty())
            continue;
        FaceKey key{FontText(info.familyName.c_str()), (info.bold ? kFontStyleBold : 0) | (info.italic ? kFontStyleItalic : 0)};
        if (s_Registry->find(key) == s_Registry->end())
            (*s_Registry)[key] = RegistryEntry{FontText(info.path.c_str()), -1};
    }
}

FT_Face OpenSystemFace(FaceCache& cache, const FaceKey& key)
{
    if (s_Library == nullptr)
        return nullptr;
    BuildRegistry();
    auto found = s_Registry->find(key);
    if (found == s_Registry->end() || found->second.faceIndex == -1)
    {
        ++s_SystemLookups;
        const SystemFontInfo info = FindSystemFont(basic_string(key.family.c_str()), (key.style & kFontStyleBold) != 0, (key.style & kFontStyleItalic) != 0);
        if (!info.path.empty())
        {
            const basic_string path = FontText(info.path.c_str());
            if (s_ScannedFiles->insert(path).second)
                ScanFontFile(path);
            if (std::strcmp(info.familyName.c_str(), key.family.c_str()) == 0)
            {
                auto scanned = s_Registry->find(key);
                if (scanned == s_Registry->end() || scanned->second.faceIndex == -1)
                    MarkNotAvailable(key);
            }
            else
            {
                const FaceKey described{FontText(info.familyName.c_str()), (info.bold ? kFontStyleBold : 0) | (info.italic ? kFontStyleItalic : 0)};
                auto other = s_Registry->find(described);
                if (other != s_Registry->end() && other->second.faceIndex != -1 && !other->second.path.empty())
                {
                    const RegistryEntry copy = other->second;
                    (*s_Registry)[key] = copy;
                }
                else
                {
                    MarkNotAvailable(key);
                    MarkNotAvailable(described);
                }
            }
        }
        else
            MarkNotAvailable(key);
        found = s_Registry->find(key);
    }
    if (found == s_Registry->end() || found->second.path.empty())
        return nullptr;
    FT_Face face = nullptr;
    if (FT_New_Face(s_Library, found->second.path.c_str(), found->second.faceIndex, &face) != 0)
        face = nullptr;
    cache.Set(key, face);
    return face;
}

basic_string RemoveAt(const basic_string& text, size_t at, size_t count)
{
    basic_string result(text.c_str(), at, kFontEngineLabel);
    result.append(text.c_str() + at + count);
    return result;
}

bool HasGlyph(FT_Face face, uint32_t code)
{
    return face != nullptr && FT_Get_Char_Index(face, code) != 0;
}
}

bool FaceKey::operator<(const FaceKey& other) const
{
    const int order = std::strcmp(family.c_str(), other.family.c_str());
    return order != 0 ? order < 0 : style < other.style;
}

FT_FaceRec_* FaceCache::Get(const FaceKey& key) const
{
    auto found = m_Faces.find(key);
    return found != m_Faces.end() ? found->second : nullptr;
}

void FaceCache::Set(const FaceKey& key, FT_FaceRec_* face)
{
    auto found = m_Faces.find(key);
    if (found != m_Faces.end())
    {
        if (found->second != nullptr && found->second != face)
            FT_Done_Face(found->second);
        found->second = face;
        return;
    }
    m_Faces.emplace(key, face);
}

void FaceCache::Clear()
{
    for (auto& entry : m_Faces)
    {
        if (entry.second != nullptr && s_Library != nullptr)
            FT_Done_Face(entry.second);
    }
    m_Faces.clear();
}

void InitializeFontEngine()
{
    s_FallbackNames = KESTU_NEW(dynamic_array<basic_string>, kFontEngineLabel, kFontEngineLabel);
    s_Memory = static_cast<FT_Memory>(AllocateMemory(sizeof(*s_Memory), kFontEngineLabel, kDefaultMemoryAlignment, __FILE__, __LINE__));
    if (s_Memory == nullptr)
        ErrorString("FT_Init_FreeType: cannot allocate memory manager");
    else
    {
        s_Memory->user = nullptr;
        s_Memory->alloc = &FreeTypeAllocate;
        s_Memory->free = &FreeTypeFree;
        s_Memory->realloc = &FreeTypeReallocate;
        if (FT_New_Library(s_Memory, &s_Library) != 0)
        {
            s_Library = nullptr;
            ErrorString("Could not initialize FreeType");
        }
        else
            FT_Add_Default_Modules(s_Library);
    }
    RegisterFieldRename("CharacterInfo", "width", "advance");
}

void CleanupFontEngine()
{
    if (s_ConvertedInitialised && s_Library != nullptr)
        FT_Bitmap_Done(s_Library, &s_Converted);
    s_ConvertedInitialised = false;
    if (s_Library != nullptr)
        FT_Done_Library(s_Library);
    s_Library = nullptr;
    if (s_Memory != nullptr)
        FreeMemory(s_Memory, kFontEngineLabel);
    s_Memory = nullptr;
    ForgetDeviceFontRegistry();
    KESTU_DELETE(s_FallbackNames, kFontEngineLabel);
    s_FallbackNames = nullptr;
}

void ForgetDeviceFontRegistry()
{
    KESTU_DELETE(s_Registry, kFontEngineLabel);
    s_Registry = nullptr;
    KESTU_DELETE(s_ScannedFiles, kFontEngineLabel);
    s_ScannedFiles = nullptr;
}

bool IsFontEngineRunning()
{
    return s_Library != nullptr;
}

int32_t GetSystemFontLookupCount()
{
    return s_SystemLookups;
}

const dynamic_array<basic_string>& GetSystemFallbackFontNames()
{
    static dynamic_array<basic_string> s_Empty(kFontEngineLabel);
    if (s_FallbackNames == nullptr)
        return s_Empty;
    if (s_FallbackNames->empty())
    {
        for (const char* name : {"Arial", "Arial Unicode MS", "Helvetica Neue", "Microsoft Sans Serif", "Microsoft YaHei", "Malgun Gothic", "Gulim", "MS Gothic", "Nirmala UI"})
            s_FallbackNames->push_back(FontText(name));
        for (const char* const* name = GetPlatformFallbackFontNames(); name != nullptr && *name != nullptr; ++name)
            s_FallbackNames->push_back(FontText(*name));
        s_FallbackNames->push_back(FontText("LastResort"));
    }
    return *s_FallbackNames;
}

void ClearFontFaces(Font& font)
{
    font.GetFaces().Clear();
}

void LoadFontFaces(Font& font)
{
    FontCharacterData& data = font.GetData();
    if (!data.m_FontData.empty() && data.m_Faces->IsEmpty() && s_Library != nullptr)
    {
        FT_Face face = nullptr;
        const FT_Byte* bytes = reinterpret_cast<const FT_Byte*>(data.m_FontData.data());
        if (FT_New_Memory_Face(s_Library, bytes, FT_Long(data.m_FontData.size()), 0, &face) != 0)
            ErrorString("Failed to load font from memory");
        else
        {
            const basic_string family = FontText(face->family_name != nullptr ? face->family_name : "Unreadeable font name.");
            if (data.m_FontNames.empty() || std::strcmp(data.m_FontNames[0].c_str(), family.c_str()) != 0)
            {
                dynamic_array<basic_string> names(MemLabelIdentifier::Font);
                names.push_back(basic_string(family.c_str(), MemLabelIdentifier::Font));
                for (const basic_string& name : data.m_FontNames)
                    names.push_back(name);
                data.m_FontNames.swap(names);
            }
            const int32_t style = FaceStyle(face);
            data.m_Faces->Set(FaceKey{family, style}, face);
            if (style != 0)
            {
                FT_Face regular = nullptr;
                if (FT_New_Memory_Face(s_Library, bytes, FT_Long(data.m_FontData.size()), 0, &regular) != 0)
                    regular = nullptr;
                data.m_Faces->Set(FaceKey{family, 0}, regular);
            }
        }
    }
    if (data.m_Ascent != 0.0f)
        return;
    float ascent = 0.0f;
    float lineSpacing = 0.0f;
    if (ComputeAscentFromFaces(*data.m_Faces, data.m_FontNames, font.GetFontSize(), data.m_FallbackFonts, ascent, lineSpacing) ||
        ComputeAscentFromFaces(*data.m_Faces, GetSystemFallbackFontNames(), font.GetFontSize(), data.m_FallbackFonts, ascent, lineSpacing))
    {
        data.m_Ascent = ascent;
        font.SetLineSpacing(lineSpacing);
        return;
    }
    Font* builtin = GetBuiltinDefaultFont();
    if (builtin != nullptr && builtin != &font)
    {
        data.m_Ascent = builtin->GetData().m_Ascent;
        font.SetLineSpacing(builtin->GetLineSpacing());
    }
}

bool ComputeAscentFromFaces(FaceCache& cache, const dynamic_array<basic_string>& names, int32_t pixelSize,
    const dynamic_array<PPtr<Font>>& fallbackFonts, float& ascent, float& lineSpacing)
{
    for (const basic_string& name : names)
    {
        FT_Face face = FindFace(cache, FaceKey{FontText(name.c_str()), 0}, fallbackFonts);
        if (face == nullptr)
            continue;
        if (pixelSize > 0)
            FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize));
        const float ppem = face->size != nullptr ? float(face->size->metrics.y_ppem) : 0.0f;
        const float units = face->units_per_EM != 0 ? float(face->units_per_EM) : 1.0f;
        ascent = float(face->ascender) * ppem / units;
        lineSpacing = float(face->height) * ppem / units;
        return true;
    }
    return false;
}

FT_FaceRec_* FindFace(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts)
{
    if (cache.Has(key))
        return cache.Get(key);
    for (const PPtr<Font>& reference : fallbackFonts)
    {
        Object* object = DereferenceInstanceID(reference.GetInstanceID());
        if (object == nullptr || !object->Is<Font>())
            continue;
        Font& fallback = *static_cast<Font*>(object);
        if (fallback.GetFaces().Has(key))
            return fallback.GetFaces().Get(key);
    }
    return OpenSystemFace(cache, key);
}

FT_FaceRec_* FindFaceWithGlyph(FaceCache& cache, const FaceKey& key, const dynamic_array<PPtr<Font>>& fallbackFonts, uint32_t code)
{
    FT_Face face = FindFace(cache, key, fallbackFonts);
    if (HasGlyph(face, code))
        return face;
    if (key.style != 0)
    {
        face = FindFace(cache, FaceKey{key.family, 0}, fallbackFonts);
        if (HasGlyph(face, code))
            return face;
    }
    return nullptr;
}

FT_FaceRec_* FindFaceForCharacter(FaceCache& cache, const dynamic_array<basic_string>& names, const dynamic_array<PPtr<Font>>& fallbackFonts,
    int32_t style, uint32_t code)
{
    for (const basic_string& name : names)
    {
        if (FT_Face face = FindFaceWithGlyph(cache, FaceKey{FontText(name.c_str()), style}, fallbackFonts, code))
            return face;
        basic_string reduced = FontText(name.c_str());
        int32_t reducedStyle = style;
        const size_t bold = reduced.find(" Bold");
        if (bold == basic_string::npos)
            continue;
        reduced = RemoveAt(reduced, bold, 5);
        reducedStyle |= kFontStyleBold;
        const size_t italic = reduced.find(" Italic");
        if (italic != basic_string::npos)
        {
            reduced = RemoveAt(reduced, italic, 7);
            reducedStyle |= kFontStyleItalic;
        }
        if (FT_Face face = FindFaceWithGlyph(cache, FaceKey{reduced, reducedStyle}, fallbackFonts, code))
            return face;
    }
    for (const basic_string& name : GetSystemFallbackFontNames())
    {
        if (FT_Face face = FindFaceWithGlyph(cache, FaceKey{FontText(name.c_str()), style}, fallbackFonts, code))
            return face;
    }
    return nullptr;
}

int32_t RenderingModeLoadFlags(int32_t mode)
{
    switch (mode)
    {
        case 0:
        case 3:
            return FT_LOAD_NO_HINTING;
        case 1:
            return FT_LOAD_DEFAULT;
        case 2:
            return FT_LOAD_TARGET_MONO;
        default:
            ErrorString("Unknown font rendering mode.");
            return FT_LOAD_NO_HINTING;
    }
}

bool RasterizeGlyph(Font& font, uint32_t code, int32_t size, int32_t style, float scale, RasterizedGlyph& glyph)
{
    glyph = RasterizedGlyph();
    if (s_Library == nullptr)
        return false;
    if (size == 0)
        size = font.GetFontSize();
    const float pixels = float(size) * scale;
    // FreeType refuses a zero size; below a pixel the glyph is empty (and so is NaN).
    if (!(pixels >= 1.0f) || pixels > float(Font::kMaxGlyphSize) * 64.0f)
        return false;
    FontCharacterData& data = font.GetData();
    FT_Face face = FindFaceForCharacter(*data.m_Faces, data.m_FontNames, data.m_FallbackFonts, style, code);
    if (face == nullptr)
    {
        Font* builtin = GetBuiltinDefaultFont();
        if (builtin != nullptr && builtin != &font)
        {
            FontCharacterData& builtinData = builtin->GetData();
            face = FindFaceForCharacter(*builtinData.m_Faces, builtinData.m_FontNames, builtinData.m_FallbackFonts, style, code);
        }
    }
    if (face == nullptr)
        return false;
    const int32_t faceStyle = FaceStyle(face);
    if ((style & kFontStyleItalic) != 0 && (faceStyle & kFontStyleItalic) == 0)
    {
        FT_Matrix shear;
        shear.xx = 0x10000;
        shear.xy = 0x4000;
        shear.yx = 0;
        shear.yy = 0x10000;
        FT_Set_Transform(face, &shear, nullptr);
    }
    else
        FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Set_Char_Size(face, 0, FT_F26Dot6(pixels * 64.0f), 72, 72) != 0)
        return false;
    const FT_UInt index = FT_Get_Char_Index(face, code);
    if (index == 0)
        return false;
    const int32_t flags = RenderingModeLoadFlags(data.m_FontRenderingMode);
    if (FT_Load_Glyph(face, index, flags) != 0)
        return false;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(slot, FT_Render_Mode((flags >> 16) & 15)) != 0)
        return false;
    float embolden = 0.0f;
    if ((style & kFontStyleBold) != 0 && (faceStyle & kFontStyleBold) == 0)
    {
        embolden = std::max(pixels / 55.0f, 1.0f);
        const FT_Pos strength = FT_Pos(embolden * 64.0f);
        FT_Bitmap_Embolden(s_Library, &slot->bitmap, strength, strength);
    }
    FT_Bitmap* bitmap = &slot->bitmap;
    if (bitmap->pixel_mode != FT_PIXEL_MODE_GRAY)
    {
        if (!s_ConvertedInitialised)
        {
            FT_Bitmap_Init(&s_Converted);
            s_ConvertedInitialised = true;
        }
        if (FT_Bitmap_Convert(s_Library, bitmap, &s_Converted, 4) != 0)
            return false;
        if (s_Converted.num_grays != 256 && s_Converted.num_grays > 1)
        {
            const float factor = 1.0f / float(s_Converted.num_grays - 1) * 255.0f;
            const size_t count = size_t(std::abs(s_Converted.pitch)) * s_Converted.rows;
            for (size_t i = 0; i < count; ++i)
                s_Converted.buffer[i] = uint8_t(int(factor * float(s_Converted.buffer[i])));
        }
        bitmap = &s_Converted;
    }
    glyph.width = int32_t(bitmap->width);
    glyph.rows = int32_t(bitmap->rows);
    glyph.pitch = bitmap->pitch;
    glyph.vert = Rectf(float(slot->bitmap_left) / scale, (float(slot->bitmap_top) + embolden) / scale, float(glyph.width) / scale, -float(glyph.rows) / scale);
    glyph.advance = float(slot->metrics.horiAdvance) / 64.0f / scale;
    glyph.pixels = glyph.width * glyph.rows != 0 ? bitmap->buffer : nullptr;
    return true;
}
}
