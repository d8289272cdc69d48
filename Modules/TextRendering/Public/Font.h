// The font asset. A static font carries baked glyph rectangles of its texture; a dynamic font
// (convert case -2) carries a font file and rasterises glyphs on demand (FontFaces.h) into a
// single-channel texture packed cell by cell from free corners, grown and rebuilt when full.
// Text consumers look glyphs up through the character cache, a sorted array searched by
// (index, size, style, scale). Main thread only.
#pragma once
#include <cstdint>
#include <set>
#include <utility>
#include "Runtime/Allocator/StlLabelAllocator.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Utilities/BasicString.h"

class Material;
class Texture;
class Texture2D;

namespace TextRendering
{
class FaceCache;
class Font;
struct FormatChange;

// A glyph: in stored data a "CharacterInfo" (version 2: index, uv, vert, advance, flipped; 44
// bytes in the layout form); size, style, scale and frame live in memory only.
struct CharacterCacheEntry
{
    int32_t index = -1;
    Rectf uv = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Rectf vert = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    float advance = 0.0f;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;
    int32_t lastUsedFrame = 0;
    bool flipped = false;

    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// The lookup key of a glyph; the index compares unsigned.
struct CharacterKey
{
    int32_t index = 0;
    int32_t size = 0;
    int32_t style = 0;
    float scale = 1.0f;

    bool operator<(const CharacterKey& other) const;
    bool operator==(const CharacterKey& other) const;
};
CharacterKey KeyOf(const CharacterCacheEntry& entry);

// Flags a static font reports when it drops a request's override.
enum : uint32_t
{
    kFontRequestDroppedSize = 1u << 0,
    kFontRequestDroppedStyle = 1u << 1,
};
// Style bits.
enum : int32_t
{
    kFontStyleBold = 1,
    kFontStyleItalic = 2,
};

typedef std::pair<std::pair<uint16_t, uint16_t>, float> KerningValue;

struct PackingPoint
{
    int32_t x = 0;
    int32_t y = 0;
    bool operator<(const PackingPoint& other) const
    {
        return x + y != other.x + other.y ? x + y < other.x + other.y : x < other.x;
    }
};

struct PackingRect
{
    int32_t x, y, width, height;
};

// Everything below the font's own fields; created with the font and destroyed by its clean-up.
struct FontCharacterData
{
    explicit FontCharacterData(Font* font);
    ~FontCharacterData();

    dynamic_array<KerningValue> m_KerningValues;
    float m_Tracking = 1.0f;
    int32_t m_CharacterSpacing = 0;
    int32_t m_CharacterPadding = 1;
    int32_t m_AsciiStartOffset = 0;
    bool m_UseLegacyBoundsCalculation = false;
    bool m_ShouldRoundAdvanceValue = true;
    int32_t m_ConvertCase = 0;
    float m_PixelScale = 0.1f;
    dynamic_array<CharacterCacheEntry> m_CharacterRects;
    dynamic_array<CharacterCacheEntry> m_Cache;
    Font* m_Owner;
    dynamic_array<char> m_FontData;
    dynamic_array<basic_string> m_FontNames;
    dynamic_array<PPtr<Font>> m_FallbackFonts;
    dynamic_array<PackingRect> m_PlacedRects;
    std::set<PackingPoint, std::less<PackingPoint>, StlLabelAllocator<PackingPoint, MemLabelIdentifier::Font>> m_Candidates;
    PackingPoint m_CurrentCandidate;
    uint32_t m_TextureWidth = 256;
    uint32_t m_TextureHeight = 256;
    int32_t m_CellSize = 1;
    int32_t m_CellIndex = 0;
    uint32_t m_DefaultStyle = 0;
    float m_Ascent = 0.0f;
    float m_Descent = 0.0f;
    int32_t m_FontRenderingMode = 0;
    int32_t m_RebuildNesting = 0;
    FaceCache* m_Faces;
};

class Font : public NamedObject
{
    REGISTER_CLASS(Font, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kMaxGlyphSize = 500;
    static constexpr uint32_t kMaxDynamicTextureSize = 4096;

    Font(MemLabelId label, ObjectCreationMode mode);
    ~Font() override;

    void CleanupBeforeDestroy() override;
    void PostLoad(int32_t mode) override;
    void Reset() override;

    // Version 5; older data is converted (Algorithms of the stored form in FontTransfer.h).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    bool IsDynamic() const { return m_Data->m_ConvertCase == -2; }
    int32_t MapCharacterCode(int32_t code) const;
    void NormalizeStaticRequest(int32_t& size, int32_t& style, uint32_t* flags) const;
    bool GetCharacterInfo(int32_t code, int32_t size, int32_t style, float scale, uint32_t* flags, Rectf& vert, Rectf& uv, bool& flipped) const;
    float GetCharacterAdvance(int32_t code, int32_t size, int32_t style, uint32_t* flags, float scale) const;
    bool HasCachedCharacter(int32_t code, int32_t size, int32_t style, uint32_t* flags, float scale);
    bool HasCharacter(int32_t code);
    // Every character of the text present in the texture (a dynamic font; a static font is done),
    // each in the size and style its rich-text format changes give it; the tags' own characters
    // are not requested.
    bool RequestCharacters(const uint16_t* text, size_t length, int32_t size, int32_t style, float scale, const FormatChange* changes = nullptr,
        size_t changeCount = 0);

    void BuildCharacterCache();
    bool RebuildFontTexture();
    void GrowFontTexture(int32_t glyphPixels);
    void ResetPacking();
    bool AddCharacterToTexture(int32_t code, int32_t size, int32_t style, float scale);
    // Whether (x, y, width, height) lies in the current cell without overlapping a placed rectangle.
    bool RectFitsInCell(int32_t x, int32_t y, int32_t width, int32_t height) const;
    // Takes a place for the rectangle from the candidate corners (moving to the next cell when
    // the current one is full); false when the texture is full.
    bool FindPlace(int32_t width, int32_t height, int32_t& x, int32_t& y);

    // m_Texture when it resolves, else 0 (materials hold no texture properties yet).
    int32_t GetFontTexture() const;
    Texture2D* GetFontTexture2D() const;

    FontCharacterData& GetData() { return *m_Data; }
    const FontCharacterData& GetData() const { return *m_Data; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    int32_t GetFontSize() const { return m_FontSize; }
    void SetFontSize(int32_t size) { m_FontSize = size; }
    PPtr<Material> GetMaterial() const { return m_DefaultMaterial; }
    void SetMaterial(PPtr<Material> material) { m_DefaultMaterial = material; }
    PPtr<Texture> GetTexture() const { return m_Texture; }
    void SetTexture(PPtr<Texture> texture) { m_Texture = texture; }
    // Replaces the font file; the faces opened over the old bytes are closed first.
    void SetFontData(const char* bytes, size_t size);
    FaceCache& GetFaces() { return *m_Data->m_Faces; }

private:
    // The key of a code at a size and style; size 0 means the font's size, at most 500.
    CharacterKey MakeKey(int32_t code, int32_t size, int32_t style, float scale) const;
    CharacterKey LookupKey(int32_t code, int32_t size, int32_t style, float scale, uint32_t* flags) const;
    const CharacterCacheEntry* Find(const CharacterKey& key) const;
    void InsertIntoCache(const CharacterCacheEntry& entry);
    bool UploadGlyph(Texture2D& texture, const uint8_t* pixels, int32_t x, int32_t y, int32_t width, int32_t height);
    void InvokeTextureRebuilt();

    template<class TransferFunction>
    void TransferLegacyGrid(TransferFunction& transfer);
    // Appends the grid's cells (1 to 256 a side); other counts log an error and convert nothing.
    void ConvertLegacyGrid(int32_t countX, int32_t countY, const std::pair<int32_t, float>* kerning, size_t kerningCount);

    float m_LineSpacing;
    PPtr<Material> m_DefaultMaterial;
    int32_t m_FontSize;
    PPtr<Texture> m_Texture;
    FontCharacterData* m_Data;
};

// A glyph's coverage as the texture stores it: transposed when it has fewer rows than columns
// (then true), else its rows without the pitch's tail. width and height give the stored size.
bool StoreGlyphImage(const uint8_t* source, int32_t width, int32_t rows, int32_t pitch, dynamic_array<uint8_t>& stored, int32_t& storedWidth,
    int32_t& storedHeight);

// Closes the faces opened over the font's bytes (FontFaces.cpp).
void ClearFontFaces(Font& font);

// The time manager's frame count, 0 without one.
int32_t CurrentFrameCount();

// The built-in "Arial.ttf" font; null when the built-in resources lack it.
Font* GetBuiltinDefaultFont();
// Rebuilds every loaded dynamic font's texture.
void RebuildAllDynamicFonts();
}

#include "Modules/TextRendering/FontTransfer.h"
