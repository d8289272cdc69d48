// The character cache of a static font made in the test: key order, case mapping, static-font
// request normalisation, advances and lookups.
#include "Modules/TextRendering/Tests/FontTestSupport.h"

using namespace fonttest;
using TextRendering::CharacterCacheEntry;
using TextRendering::Font;

namespace
{
CharacterCacheEntry Glyph(int32_t index, int32_t size, float advance, int32_t style = 0)
{
    CharacterCacheEntry entry;
    entry.index = index;
    entry.size = size;
    entry.style = style;
    entry.advance = advance;
    entry.vert = Rectf(1.0f, 2.0f, 3.0f, -4.0f);
    entry.uv = Rectf(0.5f, 0.5f, 0.25f, -0.25f);
    return entry;
}
}

// Index -1 becomes the list position, size 0 the font's size; the first of two equal keys
// stays; indices compare unsigned.
TEST(FontCache, BuildingTheCacheResolvesAndOrdersKeys)
{
    Font* font = NewStaticFont(16);
    auto& rects = font->GetData().m_CharacterRects;
    rects.push_back(Glyph(int32_t(0x80000000u), 16, 1.0f)); // after every small index
    rects.push_back(Glyph(65, 0, 2.0f));
    rects.push_back(Glyph(65, 16, 3.0f)); // the same key as the one before
    rects.push_back(Glyph(-1, 16, 4.0f)); // index 3
    rects.push_back(Glyph(65, 16, 5.0f, 2));
    font->BuildCharacterCache();
    const auto& cache = font->GetData().m_Cache;
    ASSERT_EQ(4u, cache.size());
    const int32_t indices[] = {3, 65, 65, int32_t(0x80000000u)};
    const float advances[] = {4.0f, 2.0f, 5.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(indices[i], cache[i].index) << i;
        EXPECT_EQ(advances[i], cache[i].advance) << i;
        EXPECT_EQ(16, cache[i].size) << i;
    }
    DestroyFont(font);
}

TEST(FontCache, CaseConversionAndStartOffsetMapCodes)
{
    struct Case
    {
        int32_t convertCase;
        int32_t startOffset;
        int32_t code;
        int32_t index;
    };
    const Case cases[] = {
        {1, 0, 'a', 'A'}, {1, 0, 'z', 'Z'}, {1, 0, 'A', 'A'}, {1, 0, 0x141, 0x41}, {1, 0, 0x161, 'A'},
        {2, 0, 'A', 'a'}, {2, 0, 'Z', 'z'}, {2, 0, 'a', 'a'}, {2, 0, 0x141, 'a'},
        {1, 0, 0xE9, -23}, // a low byte above 127 reads signed
        {0, 0, 0x141, 0x141}, {-2, 0, 'a', 'a'}, {0, 32, 'A', 33}, {1, 32, 'a', 33},
    };
    Font* font = NewStaticFont(16);
    for (const Case& c : cases)
    {
        font->GetData().m_ConvertCase = c.convertCase;
        font->GetData().m_AsciiStartOffset = c.startOffset;
        EXPECT_EQ(c.index, font->MapCharacterCode(c.code)) << c.convertCase << " " << c.startOffset << " " << c.code;
    }
    DestroyFont(font);
}

TEST(FontCache, StaticFontsDropSizeAndStyleOverrides)
{
    struct Case
    {
        bool dynamic;
        int32_t size, style;
        int32_t wantSize, wantStyle;
        uint32_t flags;
    };
    const Case cases[] = {
        {false, 20, 0, 0, 0, 1u}, {false, 16, 2, 16, 0, 2u}, {false, 20, 1, 0, 0, 3u}, {false, 16, 0, 16, 0, 0u}, {true, 20, 2, 20, 2, 0u},
    };
    Font* font = NewStaticFont(16);
    for (const Case& c : cases)
    {
        font->GetData().m_ConvertCase = c.dynamic ? -2 : 0;
        int32_t size = c.size;
        int32_t style = c.style;
        uint32_t flags = 0;
        font->NormalizeStaticRequest(size, style, &flags);
        EXPECT_EQ(c.wantSize, size);
        EXPECT_EQ(c.wantStyle, style);
        EXPECT_EQ(c.flags, flags);
    }
    DestroyFont(font);
}

// Lookups of a static font: the tracking scales advances, missing glyphs give zeros, a size
// request other than the font's finds nothing (its glyphs carry the font's size).
TEST(FontCache, LookupsOfAStaticFont)
{
    Font* font = NewStaticFont(16);
    font->GetData().m_Tracking = 1.5f;
    font->GetData().m_CharacterRects.push_back(Glyph('A', 0, 10.0f));
    font->BuildCharacterCache();

    EXPECT_FLOAT_EQ(15.0f, font->GetCharacterAdvance('A', 0, 0, nullptr, 1.0f));
    EXPECT_FLOAT_EQ(0.0f, font->GetCharacterAdvance('B', 0, 0, nullptr, 1.0f));
    uint32_t flags = 0;
    // A dropped size falls back to the font's own glyphs.
    EXPECT_FLOAT_EQ(15.0f, font->GetCharacterAdvance('A', 20, 0, &flags, 1.0f));
    EXPECT_EQ(1u, flags);
    EXPECT_FLOAT_EQ(15.0f, font->GetCharacterAdvance('A', 16, 2, &flags, 1.0f));
    EXPECT_EQ(3u, flags);

    Rectf vert, uv;
    bool flipped = true;
    EXPECT_TRUE(font->GetCharacterInfo('A', 16, 0, 3.0f, nullptr, vert, uv, flipped));
    EXPECT_EQ(Rectf(1.0f, 2.0f, 3.0f, -4.0f), vert);
    EXPECT_EQ(Rectf(0.5f, 0.5f, 0.25f, -0.25f), uv);
    EXPECT_FALSE(flipped);
    EXPECT_FALSE(font->GetCharacterInfo('B', 0, 0, 1.0f, nullptr, vert, uv, flipped));
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), vert);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 0.0f, 0.0f), uv);

    font->GetData().m_Cache[0].lastUsedFrame = -5;
    EXPECT_TRUE(font->HasCachedCharacter('A', 0, 0, nullptr, 1.0f));
    EXPECT_EQ(0, font->GetData().m_Cache[0].lastUsedFrame); // the frame count; no frame has run
    EXPECT_TRUE(font->HasCharacter('A'));
    EXPECT_FALSE(font->HasCharacter('B'));
    DestroyFont(font);
}

TEST(FontCache, DynamicFontsHaveEveryPrintableCharacter)
{
    Font* font = NewStaticFont(16);
    font->GetData().m_ConvertCase = -2;
    EXPECT_TRUE(font->HasCharacter(32));
    EXPECT_TRUE(font->HasCharacter(0x4E2D));
    EXPECT_FALSE(font->HasCharacter(31));
    EXPECT_FALSE(font->HasCharacter(-1));
    DestroyFont(font);
}
