#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/TextRenderingScriptingClasses.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS_WITH_NAMESPACE(TextRendering, Font, 128, .initialize = &TextRendering::InitializeFontEngine,
    .cleanup = &TextRendering::CleanupFontEngine);
IMPLEMENT_OBJECT_SERIALIZE(TextRendering::Font)

namespace TextRendering
{
int32_t CurrentFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? int32_t(time->GetFrameCount()) : 0;
}

namespace
{
constexpr MemLabelId kFontLabel = MemLabelIdentifier::Font;
// Beyond the end of every candidate set.
constexpr PackingPoint kPastLastCandidate = {INT32_MAX / 2, INT32_MAX / 2};


int32_t NextPowerOfTwo(int64_t value)
{
    int64_t power = 1;
    while (power < value && power < (int64_t(1) << 30))
        power <<= 1;
    return int32_t(power);
}

bool RequiresTextureRecreation()
{
    if (!IsGfxDeviceCreated())
        return false;
    const int32_t renderer = int32_t(GetGfxDevice()->GetRenderer());
    return renderer == 8 || renderer == 11 || renderer == 16 || renderer == 17;
}
}

bool CharacterKey::operator<(const CharacterKey& other) const
{
    if (index != other.index)
        return uint32_t(index) < uint32_t(other.index);
    if (size != other.size)
        return size < other.size;
    if (style != other.style)
        return style < other.style;
    return scale < other.scale;
}

bool CharacterKey::operator==(const CharacterKey& other) const
{
    return index == other.index && size == other.size && style == other.style && scale == other.scale;
}

CharacterKey KeyOf(const CharacterCacheEntry& entry)
{
    return CharacterKey{entry.index, entry.size, entry.style, entry.scale};
}

int32_t FontSizeFromStored(float stored)
{
    if (!(stored >= 0.0f))
        return 0;
    return int32_t(std::min(stored, 100000.0f));
}

FontCharacterData::FontCharacterData(Font* font)
    : m_KerningValues(kFontLabel)
    , m_CharacterRects(kFontLabel)
    , m_Cache(kFontLabel)
    , m_Owner(font)
    , m_FontData(kFontLabel)
    , m_FontNames(kFontLabel)
    , m_FallbackFonts(kFontLabel)
    , m_PlacedRects(kFontLabel)
    , m_Faces(KESTU_NEW(FaceCache, kFontLabel))
{
    m_Candidates.insert(PackingPoint{});
}

FontCharacterData::~FontCharacterData()
{
    KESTU_DELETE(m_Faces, kFontLabel);
}

Font::Font(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_LineSpacing(0.1f)
    , m_FontSize(0)
    , m_Data(KESTU_NEW(FontCharacterData, label, this))
{
}

Font::~Font()
{
    KESTU_DELETE(m_Data, GetMemoryLabel());
}

// The faces, lists and caches go; the record itself stays for late callers until the destructor.
void Font::CleanupBeforeDestroy()
{
    m_Data->m_Faces->Clear();
    m_Data->m_CharacterRects.clear();
    m_Data->m_Cache.clear();
    m_Data->m_PlacedRects.clear();
    NamedObject::CleanupBeforeDestroy();
}

void Font::Reset()
{
    NamedObject::Reset();
    m_Data->m_Tracking = 1.0f;
    m_Data->m_AsciiStartOffset = 0;
    m_Data->m_ConvertCase = 0;
    m_LineSpacing = 0.1f;
}

void Font::SetFontData(const char* bytes, size_t size)
{
    m_Data->m_Faces->Clear();
    m_Data->m_FontData.assign(bytes, bytes + size);
}

int32_t Font::MapCharacterCode(int32_t code) const
{
    const int32_t mode = m_Data->m_ConvertCase;
    if (mode == 2 || mode == 1)
    {
        const uint32_t lowByte = uint32_t(code) & 0xFFu;
        if (mode == 2 && lowByte - 65u < 26u)
            code += 32;
        else if (mode == 1 && lowByte - 97u < 26u)
            code += 224;
        code = int32_t(int8_t(uint8_t(uint32_t(code) & 0xFFu)));
    }
    return code - m_Data->m_AsciiStartOffset;
}

CharacterKey Font::MakeKey(int32_t code, int32_t size, int32_t style, float scale) const
{
    CharacterKey key;
    key.index = MapCharacterCode(code);
    key.size = std::min(size == 0 ? m_FontSize : size, kMaxGlyphSize);
    key.style = style;
    key.scale = IsDynamic() ? scale : 1.0f;
    return key;
}

// A static font's dropped size is its own size again, the size its glyphs are cached under.
CharacterKey Font::LookupKey(int32_t code, int32_t size, int32_t style, float scale, uint32_t* flags) const
{
    CharacterKey key = MakeKey(code, size, style, scale);
    NormalizeStaticRequest(key.size, key.style, flags);
    if (key.size == 0)
        key.size = std::min(m_FontSize, kMaxGlyphSize);
    return key;
}

void Font::NormalizeStaticRequest(int32_t& size, int32_t& style, uint32_t* flags) const
{
    if (IsDynamic())
        return;
    uint32_t dropped = 0;
    if (size != m_FontSize)
    {
        size = 0;
        dropped |= kFontRequestDroppedSize;
    }
    if (style != 0)
    {
        style = 0;
        dropped |= kFontRequestDroppedStyle;
    }
    if (flags != nullptr)
        *flags |= dropped;
}

const CharacterCacheEntry* Font::Find(const CharacterKey& key) const
{
    const dynamic_array<CharacterCacheEntry>& cache = m_Data->m_Cache;
    auto found = std::lower_bound(cache.begin(), cache.end(), key, [](const CharacterCacheEntry& entry, const CharacterKey& wanted) { return KeyOf(entry) < wanted; });
    return found != cache.end() && KeyOf(*found) == key ? &*found : nullptr;
}

void Font::InsertIntoCache(const CharacterCacheEntry& entry)
{
    dynamic_array<CharacterCacheEntry>& cache = m_Data->m_Cache;
    const CharacterKey key = KeyOf(entry);
    auto at = std::lower_bound(cache.begin(), cache.end(), key, [](const CharacterCacheEntry& cached, const CharacterKey& wanted) { return KeyOf(cached) < wanted; });
    if (at != cache.end() && KeyOf(*at) == key)
        return;
    cache.insert(at, entry);
}

void Font::BuildCharacterCache()
{
    m_Data->m_Cache.clear();
    for (size_t i = 0; i < m_Data->m_CharacterRects.size(); ++i)
    {
        CharacterCacheEntry entry = m_Data->m_CharacterRects[i];
        if (entry.index == -1)
            entry.index = int32_t(i);
        if (entry.size == 0)
            entry.size = m_FontSize;
        InsertIntoCache(entry);
    }
}

bool Font::GetCharacterInfo(int32_t code, int32_t size, int32_t style, float scale, uint32_t* flags, Rectf& vert, Rectf& uv, bool& flipped) const
{
    const CharacterKey key = LookupKey(code, size, style, scale, flags);
    if (const CharacterCacheEntry* entry = Find(key))
    {
        vert = entry->vert;
        uv = entry->uv;
        flipped = entry->flipped;
        return true;
    }
    vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    flipped = false;
    return false;
}

float Font::GetCharacterAdvance(int32_t code, int32_t size, int32_t style, uint32_t* flags, float scale) const
{
    const CharacterKey key = LookupKey(code, size, style, scale, flags);
    const CharacterCacheEntry* entry = Find(key);
    return entry != nullptr ? entry->advance * m_Data->m_Tracking : 0.0f;
}

bool Font::HasCachedCharacter(int32_t code, int32_t size, int32_t style, uint32_t* flags, float scale)
{
    const CharacterKey key = LookupKey(code, size, style, scale, flags);
    CharacterCacheEntry* entry = const_cast<CharacterCacheEntry*>(Find(key));
    if (entry == nullptr)
        return false;
    entry->lastUsedFrame = CurrentFrameCount();
    return true;
}

bool Font::HasCharacter(int32_t code)
{
    if (IsDynamic())
        return code >= 32;
    return HasCachedCharacter(code, 0, 0, nullptr, 1.0f);
}

int32_t Font::GetFontTexture() const
{
    const int32_t id = m_Texture.GetInstanceID();
    return id != 0 && DereferenceInstanceID(id) != nullptr ? id : 0;
}

Texture2D* Font::GetFontTexture2D() const
{
    const int32_t id = GetFontTexture();
    Object* object = id != 0 ? DereferenceInstanceID(id) : nullptr;
    return object != nullptr && object->Is<Texture2D>() ? static_cast<Texture2D*>(object) : nullptr;
}

void Font::ResetPacking()
{
    m_Data->m_PlacedRects.clear();
    m_Data->m_Candidates.clear();
    m_Data->m_Candidates.insert(PackingPoint{});
    m_Data->m_CurrentCandidate = PackingPoint{};
}

void Font::GrowFontTexture(int32_t glyphPixels)
{
    FontCharacterData& data = *m_Data;
    if (data.m_TextureWidth < data.m_TextureHeight)
        data.m_TextureWidth *= 2;
    else
        data.m_TextureHeight *= 2;
    data.m_CellSize = int32_t(std::min<int64_t>(data.m_TextureWidth, std::max<int64_t>(data.m_CellSize, NextPowerOfTwo(int64_t(glyphPixels) * 4))));
}

bool Font::RectFitsInCell(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    const int32_t cell = m_Data->m_CellSize;
    if (x < 0 || y < 0 || int64_t(x) + width > cell || int64_t(y) + height > cell)
        return false;
    for (const PackingRect& placed : m_Data->m_PlacedRects)
    {
        if (x < placed.x + placed.width && placed.x < x + width && y < placed.y + placed.height && placed.y < y + height)
            return false;
    }
    return true;
}

bool Font::FindPlace(int32_t width, int32_t height, int32_t& x, int32_t& y)
{
    FontCharacterData& data = *m_Data;
    for (;;)
    {
        auto start = data.m_Candidates.lower_bound(data.m_CurrentCandidate);
        const bool fromFirst = start == data.m_Candidates.begin();
        auto used = data.m_Candidates.end();
        for (auto point = start; point != data.m_Candidates.end(); ++point)
        {
            if (RectFitsInCell(point->x, point->y, width, height))
            {
                used = point;
                break;
            }
        }
        if (used == data.m_Candidates.end())
        {
            if (!fromFirst)
            {
                data.m_CurrentCandidate = *data.m_Candidates.begin();
                continue;
            }
            const int64_t cellsDown = data.m_CellSize > 0 ? int64_t(data.m_TextureHeight) / data.m_CellSize : 0;
            const int64_t cellsAcross = data.m_CellSize > 0 ? int64_t(data.m_TextureWidth) / data.m_CellSize : 0;
            if (int64_t(data.m_CellIndex) + 1 >= cellsDown * cellsAcross)
                return false;
            ++data.m_CellIndex;
            ResetPacking();
            // A rectangle larger than an empty cell fits in no cell.
            if (!RectFitsInCell(0, 0, width, height))
                return false;
            continue;
        }
        x = used->x;
        y = used->y;
        while (RectFitsInCell(x - 1, y, width, height))
            --x;
        while (RectFitsInCell(x, y - 1, width, height))
            --y;
        data.m_PlacedRects.push_back(PackingRect{x, y, width, height});
        auto next = std::next(used);
        data.m_CurrentCandidate = next != data.m_Candidates.end() ? *next : kPastLastCandidate;
        data.m_Candidates.erase(used);
        if (x + width < data.m_CellSize)
            data.m_Candidates.insert(PackingPoint{x + width, y});
        if (y + height < data.m_CellSize)
            data.m_Candidates.insert(PackingPoint{x, y + height});
        return true;
    }
}

bool Font::UploadGlyph(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return true;
    // The CPU copy follows every glyph, so that a device reload gets the packed glyphs back.
    ImageReference image;
    if (texture.GetWriteImageReference(image, 0, 0) && x + width <= image.GetWidth() && y + height <= image.GetHeight())
    {
        for (int32_t row = 0; row < height; ++row)
            std::memcpy(image.GetRowPtr(y + row) + x, pixels + size_t(row) * width, size_t(width));
    }
    // Without a device the copy is all there is; the upload at device creation takes it.
    if (IsGfxDeviceCreated())
        GetGfxDevice()->UploadTextureSubData2D(texture.GetTextureID(), pixels, width * height, 0, x, y, width, height,
            GetGraphicsFormat(kTexFormatAlpha8, false), 0);
    return true;
}

bool StoreGlyphImage(const uint8_t* source, int32_t width, int32_t rows, int32_t pitch, dynamic_array<uint8_t>& stored, int32_t& storedWidth,
    int32_t& storedHeight)
{
    stored.clear();
    storedWidth = width;
    storedHeight = rows;
    if (source == nullptr || width <= 0 || rows <= 0)
    {
        storedWidth = 0;
        storedHeight = 0;
        return false;
    }
    stored.resize_uninitialized(size_t(width) * rows);
    if (rows < width)
    {
        for (int32_t i = 0; i < width; ++i)
            for (int32_t j = 0; j < rows; ++j)
                stored[size_t(width) * rows - 1 - size_t(i) * rows - j] = source[i + ptrdiff_t(j) * pitch];
        storedWidth = rows;
        storedHeight = width;
        return true;
    }
    for (int32_t j = 0; j < rows; ++j)
        std::memcpy(stored.data() + size_t(j) * width, source + ptrdiff_t(j) * pitch, size_t(width));
    return false;
}

bool Font::AddCharacterToTexture(int32_t code, int32_t size, int32_t style, float scale)
{
    FontCharacterData& data = *m_Data;
    Texture2D* texture = GetFontTexture2D();
    if (texture == nullptr)
        return false;
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    RasterizedGlyph glyph;
    RasterizeGlyph(*this, uint32_t(code), size, style | int32_t(data.m_DefaultStyle), scale, glyph);
    float advance = glyph.advance;
    if (data.m_ShouldRoundAdvanceValue)
        advance = std::floor(advance + 0.5f);

    dynamic_array<uint8_t> stored(MemLabelIdentifier::TempAlloc);
    int32_t w = 0;
    int32_t h = 0;
    const bool flipped = glyph.pixels != nullptr && StoreGlyphImage(glyph.pixels, glyph.width, glyph.rows, glyph.pitch, stored, w, h);

    const int32_t p = data.m_CharacterPadding;
    const int32_t s = data.m_CharacterSpacing;
    Rectf vert = glyph.vert;
    vert.x -= float(p) / scale;
    vert.y += float(p) / scale;
    vert.width += 2.0f * float(p) / scale;
    vert.height -= 2.0f * float(p) / scale;

    int32_t x = 0;
    int32_t y = 0;
    if (!FindPlace(w + s + 2 * p, h + s + 2 * p, x, y))
        return false;
    const int64_t cell = data.m_CellSize;
    const int64_t cellStart = cell * data.m_CellIndex;
    const int64_t originX = data.m_TextureWidth != 0 ? cellStart % data.m_TextureWidth : 0;
    const int64_t originY = data.m_TextureWidth != 0 ? cell * (cellStart / data.m_TextureWidth) : 0;
    const int32_t X = int32_t(originX + x);
    const int32_t Y = int32_t(originY + y);
    UploadGlyph(*texture, stored.data(), X + p, Y + p, w, h);

    const float textureWidth = float(data.m_TextureWidth);
    const float textureHeight = float(data.m_TextureHeight);
    CharacterCacheEntry entry;
    entry.index = MapCharacterCode(code);
    entry.uv = Rectf(float(X) / textureWidth, float(h + Y + 2 * p) / textureHeight, float(w + 2 * p) / textureWidth, -float(h + 2 * p) / textureHeight);
    entry.vert = vert;
    entry.advance = advance;
    entry.size = size == 0 ? m_FontSize : size;
    entry.style = style;
    entry.scale = scale;
    entry.lastUsedFrame = CurrentFrameCount();
    entry.flipped = flipped;
    data.m_CharacterRects.push_back(entry);
    InsertIntoCache(entry);
    return true;
}

bool Font::RebuildFontTexture()
{
    if (!IsDynamic())
        return true;
    FontCharacterData& data = *m_Data;
    const uint32_t maximum = std::min<uint32_t>(GetGraphicsCaps().maxTextureSize, kMaxDynamicTextureSize);
    if (data.m_TextureWidth > maximum || data.m_TextureHeight > maximum)
    {
        ErrorStringMsg("Failed to update dynamic font (%s) texture; all the needed characters do not fit onto a single texture (max size %i). Try "
                       "using less text or a smaller font size.",
            GetName(), int(maximum));
        data.m_TextureWidth = maximum;
        data.m_TextureHeight = maximum;
        return false;
    }
    data.m_CharacterRects.clear();
    data.m_Cache.clear();
    Texture2D* texture = GetFontTexture2D();
    if (texture == nullptr)
        return false;
    const SharedTextureData* image = texture->GetImageData();
    const bool sameLayout = image != nullptr && image->HasBytes() && image->GetWidth() == int32_t(data.m_TextureWidth) &&
        image->GetHeight() == int32_t(data.m_TextureHeight) && image->GetFormat() == kTexFormatAlpha8;
    if (!sameLayout || RequiresTextureRecreation())
    {
        if (!texture->InitTexture(int32_t(data.m_TextureWidth), int32_t(data.m_TextureHeight), kTexFormatAlpha8, 0, 1, 1))
            return false;
    }
    ImageReference pixels;
    if (texture->GetWriteImageReference(pixels, 0, 0))
    {
        for (int32_t row = 0; row < pixels.GetHeight(); ++row)
            std::memset(pixels.GetRowPtr(row), 0, size_t(pixels.GetWidth()));
    }
    texture->Apply(false, false);
    ResetPacking();
    data.m_CellIndex = 0;
    data.m_CellSize = int32_t(std::min<int64_t>(data.m_TextureWidth, std::max<int64_t>(data.m_CellSize, NextPowerOfTwo(int64_t(m_FontSize) * 8))));
    return true;
}

void Font::InvokeTextureRebuilt()
{
    ScriptingObjectPtr wrapper = GetScriptingHandle().Resolve();
    if (wrapper == nullptr)
        return;
    ScriptingMethodPtr method = GetTextRenderingScriptingClasses().fontInvokeTextureRebuilt_Internal;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddObject(wrapper);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

bool Font::RequestCharacters(const uint16_t* text, size_t length, int32_t size, int32_t style, float scale, const FormatChange* changes,
    size_t changeCount)
{
    if (!IsDynamic())
        return true;
    FontCharacterData& data = *m_Data;
    if (GetFontTexture2D() == nullptr && !RebuildFontTexture())
        return false;
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;

    dynamic_array<CharacterKey> keys(MemLabelIdentifier::TempAlloc);
    int32_t largest = 0;
    double sum = 0.0;
    auto addKey = [&](const CharacterKey& key) {
        auto at = std::lower_bound(keys.begin(), keys.end(), key);
        if (at != keys.end() && *at == key)
            return;
        keys.insert(at, key);
        largest = std::max(largest, key.size);
        sum += double(key.size) * double(key.size);
    };
    struct Format
    {
        int32_t size;
        int32_t style;
    };
    dynamic_array<Format> formats(MemLabelIdentifier::TempAlloc);
    formats.push_back(Format{size, style});
    size_t nextChange = 0;
    size_t tagEnd = 0;
    for (size_t i = 0; i < length && text != nullptr; ++i)
    {
        while (nextChange < changeCount && size_t(std::max(changes[nextChange].position, 0)) <= i)
        {
            const FormatChange& change = changes[nextChange++];
            if ((change.flags & kFormatClosing) != 0)
            {
                if (formats.size() > 1)
                    formats.pop_back();
            }
            else
            {
                Format format = formats.back();
                if ((change.flags & kFormatBold) != 0)
                    format.style |= kFontStyleBold;
                if ((change.flags & kFormatItalic) != 0)
                    format.style |= kFontStyleItalic;
                if ((change.flags & kFormatSize) != 0)
                    format.size = change.size;
                formats.push_back(format);
            }
            tagEnd = std::max(tagEnd, size_t(std::max(change.position, 0)) + size_t(std::max(change.length, 0)));
        }
        if (i < tagEnd)
            continue;
        addKey(MakeKey(int32_t(text[i]), formats.back().size, formats.back().style, scale));
    }

    const uint32_t maximum = std::min<uint32_t>(GetGraphicsCaps().maxTextureSize, kMaxDynamicTextureSize);
    bool rebuilt = false;
    bool failedBefore = false;
    for (bool again = true; again;)
    {
        again = false;
        for (size_t k = 0; k < keys.size(); ++k)
        {
            const CharacterKey key = keys[k];
            const int32_t code = (key.index + data.m_AsciiStartOffset) & 0xFFFF;
            if (code < 32)
                continue;
            if (CharacterCacheEntry* cached = const_cast<CharacterCacheEntry*>(Find(key)))
            {
                cached->lastUsedFrame = CurrentFrameCount();
                continue;
            }
            if (AddCharacterToTexture(code, key.size, key.style, key.scale))
                continue;
            const int32_t glyphPixels = int32_t(std::floor(double(largest) * scale + 0.5));
            if (!failedBefore)
            {
                failedBefore = true;
                const int32_t frame = CurrentFrameCount();
                double total = 0.0;
                for (const CharacterCacheEntry& entry : data.m_Cache)
                {
                    total += double(entry.size) * double(entry.size);
                    if (entry.lastUsedFrame == frame)
                        addKey(KeyOf(entry));
                }
                const double area = double(data.m_TextureWidth) * double(data.m_TextureHeight);
                const double density = total > 0.0 ? total / area : 2.0;
                const double needed = std::floor(sum / density * 1.1 + 0.5);
                // Each side stops once past the device's limit: the rebuild then reports it.
                while (double(data.m_TextureWidth) * double(data.m_TextureHeight) < needed && data.m_TextureWidth <= maximum &&
                    data.m_TextureHeight <= maximum)
                    GrowFontTexture(glyphPixels);
            }
            else
                GrowFontTexture(glyphPixels);
            if (!RebuildFontTexture())
                return false;
            rebuilt = true;
            again = true;
            break;
        }
    }
    if (rebuilt)
    {
        ++data.m_RebuildNesting;
        RegenerateAllTextMeshes();
        --data.m_RebuildNesting;
        if (data.m_RebuildNesting == 0)
            InvokeTextureRebuilt();
    }
    return true;
}

void Font::ConvertLegacyGrid(int32_t countX, int32_t countY, const std::pair<int32_t, float>* kerning, size_t kerningCount)
{
    if (countX < 1 || countY < 1 || countX > 256 || countY > 256)
    {
        ErrorStringMsg("Font '%s' has an invalid character grid (%d by %d); its glyphs are not converted.", GetName(), countX, countY);
        return;
    }
    FontCharacterData& data = *m_Data;
    data.m_PixelScale = -float(countX);
    const int32_t count = countX * countY;
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t column = i % countX;
        const int32_t row = i / countX;
        CharacterCacheEntry entry;
        entry.index = i;
        entry.uv = Rectf(float(column) / float(countX), 1.0f - float(row + 1) / float(countY), 1.0f / float(countX), 1.0f / float(countY));
        entry.vert = Rectf(0.0f, 0.0f, 1.0f, -1.0f);
        entry.advance = 1.0f;
        for (size_t k = 0; k < kerningCount; ++k)
        {
            if (kerning[k].first - data.m_AsciiStartOffset == i)
                entry.advance = kerning[k].second;
        }
        data.m_CharacterRects.push_back(entry);
    }
}

void Font::PostLoad(int32_t mode)
{
    NamedObject::PostLoad(mode);
    FontCharacterData& data = *m_Data;
    if (data.m_PixelScale < 0.0f)
    {
        Object* texture = DereferenceInstanceID(m_Texture.GetInstanceID());
        const int32_t textureWidth = texture != nullptr && texture->Is<Texture>() ? static_cast<Texture*>(texture)->GetDataWidth() : 0;
        const float b = textureWidth > 0 ? -data.m_PixelScale / float(textureWidth) : 1.0f;
        data.m_PixelScale = b;
        for (CharacterCacheEntry& entry : data.m_CharacterRects)
        {
            entry.vert = Rectf(0.0f, 0.0f, 1.0f / b, -1.0f / b);
            entry.advance /= b;
        }
        m_LineSpacing /= b;
    }
    BuildCharacterCache();
    if (IsDynamic())
    {
        if (data.m_FontNames.empty())
        {
            ErrorString("Font does not contain font names!");
            data.m_FontNames.push_back(basic_string("Arial", kFontLabel));
        }
        LoadFontFaces(*this);
        RebuildFontTexture();
        if (mode == 0 || (mode & 1) != 0)
            InvokeTextureRebuilt();
    }
}

Font* GetBuiltinDefaultFont()
{
    Object* font = GetBuiltinResourceManager().GetResource(TypeOf<Font>(), basic_string("Arial.ttf"));
    return font != nullptr && font->Is<Font>() ? static_cast<Font*>(font) : nullptr;
}

void RebuildAllDynamicFonts()
{
    dynamic_array<Object*, 0> fonts(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<Font>(), fonts, false);
    for (Object* font : fonts)
        static_cast<Font*>(font)->RebuildFontTexture();
    RegenerateAllTextMeshes();
}
}
