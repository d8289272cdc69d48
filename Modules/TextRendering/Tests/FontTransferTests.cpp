// The stored form of fonts: the layout bytes laid out by hand, the type tree's fields, and older
// data read through a type tree of its own (version 1, 3 with a character grid, 4, the former
// "width" of a glyph).
#include <cmath>
#include <limits>
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace fonttest;
using namespace transfertest;
using TextRendering::CharacterCacheEntry;
using TextRendering::Font;

namespace
{
// A static font's bytes by hand: name "F", line spacing 12, font size as given, one glyph, one
// kerning pair, three font bytes, names {"Ab"}, no fallbacks.
Bytes StaticFontBytes(float fontSize, int32_t convertCase = 0, bool withGlyph = true)
{
    ByteLayout layout;
    layout.PutString("F").Put(12.0f).Reference(0).Put(fontSize).Reference(0);
    layout.Put<int32_t>(32).Put(1.5f).Put<int32_t>(2).Put<int32_t>(1).Put<int32_t>(convertCase);
    layout.Put<int32_t>(withGlyph ? 1 : 0);
    if (withGlyph)
    {
        layout.Put<uint32_t>(33);
        for (float f : {0.25f, 0.5f, 0.125f, -0.25f, 1.0f, 9.0f, 7.0f, -10.0f, 8.0f})
            layout.Put(f);
        layout.Put<uint8_t>(1).Pad(3);
    }
    layout.Put<int32_t>(1).Put<uint16_t>('A').Put<uint16_t>('V').Put(-1.5f);
    layout.Put(0.25f);
    layout.Put<int32_t>(3).Put<char>('x').Put<char>('y').Put<char>('z').Pad(1);
    layout.Put(9.0f).Put(-3.0f).Put<uint32_t>(2);
    layout.Put<int32_t>(1).PutString("Ab");
    layout.Put<int32_t>(0);
    layout.Put<int32_t>(1);
    layout.Put<uint8_t>(1).Put<uint8_t>(0).Pad(2);
    return layout.Bytes();
}

// A font's form of an earlier version (the root named as the font's), with the glyph's advance
// stored under the name given (for every glyph: the tree describes a default element).
struct OldGlyph
{
    static inline const char* advanceName = "advance";
    static inline int version = 2;
    static const char* GetTypeString() { return "CharacterInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        uint32_t index = 5;
        Rectf uv(0.0f, 0.0f, 0.5f, 0.5f);
        Rectf vert(0.0f, 0.0f, 6.0f, -6.0f);
        float advance = 4.0f;
        bool flipped = false;
        transfer.Transfer(index, "index");
        transfer.Transfer(uv, "uv");
        transfer.Transfer(vert, "vert");
        transfer.Transfer(advance, advanceName);
        transfer.Transfer(flipped, "flipped");
        transfer.Align();
    }
};

struct OldFont
{
    int version = 4;
    float lineSpacing = 12.0f;
    float ascent = 10.0f;
    float pixelScale = 0.1f;
    bool grid = false;
    int32_t countX = 16;
    int32_t countY = 16;
    dynamic_array<OldGlyph> glyphs = dynamic_array<OldGlyph>(MemLabelIdentifier::TempAlloc);
    dynamic_array<std::pair<int32_t, float>> kerning = dynamic_array<std::pair<int32_t, float>>(MemLabelIdentifier::TempAlloc);

    static const char* GetTypeString() { return "Font"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        basic_string name("Old");
        transfer.Transfer(name, "m_Name");
        transfer.Align();
        transfer.Transfer(lineSpacing, "m_LineSpacing");
        float fontSize = 16.0f;
        transfer.Transfer(fontSize, "m_FontSize");
        int32_t zero = 0;
        transfer.Transfer(zero, "m_AsciiStartOffset");
        transfer.Transfer(glyphs, "m_CharacterRects");
        transfer.Align();
        transfer.Transfer(pixelScale, "m_PixelScale");
        transfer.Transfer(ascent, "m_Ascent");
        int32_t mode = 0;
        transfer.Transfer(mode, "m_FontRenderingMode");
        transfer.Transfer(grid, "m_GridFont");
        if (grid)
        {
            transfer.Transfer(countX, "m_FontCountX");
            transfer.Transfer(countY, "m_FontCountY");
            transfer.Transfer(kerning, "m_PerCharacterKerning");
        }
    }
};

void ReadOld(OldFont& old, Font& font)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    const Bytes bytes = WriteWithTree(old, tree);
    ReadTolerant(tree, bytes, font);
}
}

TEST(FontTransfer, LayoutBytesAsLaidOut)
{
    Font* font = NewStaticFont(0);
    EXPECT_EQ(StaticFontBytes(17.9f).size(), ReadLayout(StaticFontBytes(17.9f), *font));
    EXPECT_STREQ("F", font->GetName());
    EXPECT_EQ(17, font->GetFontSize());
    EXPECT_FLOAT_EQ(12.0f, font->GetLineSpacing());
    const auto& data = font->GetData();
    EXPECT_EQ(32, data.m_AsciiStartOffset);
    EXPECT_FLOAT_EQ(1.5f, data.m_Tracking);
    ASSERT_EQ(1u, data.m_CharacterRects.size());
    const CharacterCacheEntry& glyph = data.m_CharacterRects[0];
    EXPECT_EQ(33, glyph.index);
    EXPECT_EQ(Rectf(0.25f, 0.5f, 0.125f, -0.25f), glyph.uv);
    EXPECT_EQ(Rectf(1.0f, 9.0f, 7.0f, -10.0f), glyph.vert);
    EXPECT_FLOAT_EQ(8.0f, glyph.advance);
    EXPECT_TRUE(glyph.flipped);
    EXPECT_EQ(0, glyph.size);
    EXPECT_FLOAT_EQ(1.0f, glyph.scale);
    ASSERT_EQ(1u, data.m_KerningValues.size());
    EXPECT_EQ('A', data.m_KerningValues[0].first.first);
    EXPECT_EQ('V', data.m_KerningValues[0].first.second);
    EXPECT_FLOAT_EQ(-1.5f, data.m_KerningValues[0].second);
    EXPECT_EQ(3u, data.m_FontData.size());
    EXPECT_FLOAT_EQ(-3.0f, data.m_Descent);
    EXPECT_EQ(2u, data.m_DefaultStyle);
    ASSERT_EQ(1u, data.m_FontNames.size());
    EXPECT_STREQ("Ab", data.m_FontNames[0].c_str());
    EXPECT_EQ(1, data.m_FontRenderingMode);
    EXPECT_TRUE(data.m_UseLegacyBoundsCalculation);
    EXPECT_FALSE(data.m_ShouldRoundAdvanceValue);

    // Written back: the same bytes, the size as the float of the int.
    EXPECT_EQ(StaticFontBytes(17.0f), Write(*font));
    DestroyFont(font);
}

// Stored sizes that are not numbers or out of range read clamped.
TEST(FontTransfer, StoredSizesAreClamped)
{
    const std::pair<float, int32_t> cases[] = {{std::nanf(""), 0}, {-5.0f, 0}, {std::numeric_limits<float>::infinity(), 100000}, {3e9f, 100000}, {99.99f, 99}};
    for (const auto& [stored, size] : cases)
        EXPECT_EQ(size, TextRendering::FontSizeFromStored(stored)) << stored;
}

// A dynamic font writes no glyphs and drops stored ones.
TEST(FontTransfer, DynamicFontsKeepNoStoredGlyphs)
{
    Font* font = NewStaticFont(0);
    ReadLayout(StaticFontBytes(16.0f, -2), *font);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_TRUE(font->GetData().m_CharacterRects.empty());
    font->GetData().m_CharacterRects.push_back(CharacterCacheEntry());
    EXPECT_EQ(StaticFontBytes(16.0f, -2, false), Write(*font));
    DestroyFont(font);
}

TEST(FontTransfer, TheTypeTreeHoldsTheFieldsInOrder)
{
    Font* font = NewStaticFont(0);
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTree(*font, tree);
    EXPECT_EQ("m_Name m_LineSpacing m_DefaultMaterial m_FontSize m_Texture m_AsciiStartOffset m_Tracking m_CharacterSpacing m_CharacterPadding "
              "m_ConvertCase m_CharacterRects m_KerningValues m_PixelScale m_FontData m_Ascent m_Descent m_DefaultStyle m_FontNames m_FallbackFonts "
              "m_FontRenderingMode m_UseLegacyBoundsCalculation m_ShouldRoundAdvanceValue",
        ChildNames(tree.Root()));
    EXPECT_EQ(5, int(tree.Root().GetNode().m_Version));
    EXPECT_STREQ("float", FindChild(tree.Root(), "m_FontSize").Type());
    EXPECT_STREQ("map", FindChild(tree.Root(), "m_KerningValues").Type());
    const TypeTreeIterator rects = FindChild(tree.Root(), "m_CharacterRects");
    const std::string described = DescribeTree(tree);
    EXPECT_NE(std::string::npos, described.find("data:CharacterInfo 41 v2")) << described;
    EXPECT_NE(std::string::npos, described.find("flipped:bool 1 v1 m4000")) << described; // aligned after: 44 a glyph
    EXPECT_NE(std::string::npos, described.find("data:pair 8")) << described;
    EXPECT_FALSE(rects.IsNull());
    DestroyFont(font);
}

// Version 4 computes the descent; version 1 adds a pixel of line spacing first.
TEST(FontTransfer, OlderVersionsConvert)
{
    const struct
    {
        int version;
        float lineSpacing;
        float descent;
    } cases[] = {{4, 12.0f, -2.0f}, {1, 13.0f, -3.0f}};
    for (const auto& c : cases)
    {
        Font* font = NewStaticFont(0);
        font->GetData().m_Descent = 99.0f;
        OldFont old;
        old.version = c.version;
        ReadOld(old, *font);
        EXPECT_FLOAT_EQ(c.lineSpacing, font->GetLineSpacing()) << c.version;
        EXPECT_FLOAT_EQ(c.descent, font->GetData().m_Descent) << c.version;
        EXPECT_EQ(16, font->GetFontSize());
        DestroyFont(font);
    }
}

// A glyph stored with "width" reads into the advance; one of another version takes the quad's
// width.
TEST(FontTransfer, FormerGlyphFieldsConvert)
{
    const struct
    {
        const char* name;
        int version;
        float advance;
    } cases[] = {{"width", 2, 4.0f}, {"advance", 1, 6.0f}};
    for (const auto& c : cases)
    {
        Font* font = NewStaticFont(0);
        OldFont old;
        old.version = 5;
        OldGlyph::advanceName = c.name;
        OldGlyph::version = c.version;
        old.glyphs.push_back(OldGlyph());
        ReadOld(old, *font);
        OldGlyph::advanceName = "advance";
        OldGlyph::version = 2;
        ASSERT_EQ(1u, font->GetData().m_CharacterRects.size());
        EXPECT_FLOAT_EQ(c.advance, font->GetData().m_CharacterRects[0].advance) << c.name;
        DestroyFont(font);
    }
}

// A 16 by 16 grid tiles the texture from the top row down; the load notification scales the
// cells by the texture's width.
TEST(FontTransfer, GridFontsBecomeGlyphs)
{
    GfxDeviceRecorder device;
    SetGfxDevice(&device);
    Font* font = NewStaticFont(0);
    Texture2D* texture = AttachTexture(*font);
    ASSERT_TRUE(texture->InitTexture(256, 256, kTexFormatAlpha8, 0, 1, 1));
    OldFont old;
    old.version = 3;
    old.grid = true;
    old.kerning.push_back({17, 0.75f});
    old.kerning.push_back({17, 0.5f});
    ReadOld(old, *font);
    font->SetTexture(PPtr<Texture>(texture));
    auto& rects = font->GetData().m_CharacterRects;
    ASSERT_EQ(256u, rects.size());
    EXPECT_EQ(Rectf(1.0f / 16.0f, 1.0f - 2.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f), rects[17].uv);
    EXPECT_EQ(Rectf(0.0f, 1.0f - 1.0f / 16.0f, 1.0f / 16.0f, 1.0f / 16.0f), rects[0].uv);
    EXPECT_FLOAT_EQ(0.5f, rects[17].advance);
    EXPECT_FLOAT_EQ(-16.0f, font->GetData().m_PixelScale);

    font->PostLoad(0);
    EXPECT_FLOAT_EQ(0.0625f, font->GetData().m_PixelScale);
    EXPECT_EQ(Rectf(0.0f, 0.0f, 16.0f, -16.0f), rects[17].vert);
    EXPECT_FLOAT_EQ(8.0f, rects[17].advance);
    EXPECT_FLOAT_EQ(16.0f, rects[3].advance);
    EXPECT_FLOAT_EQ(12.0f / 0.0625f, font->GetLineSpacing());
    EXPECT_EQ(256u, font->GetData().m_Cache.size());
    DestroyFont(font);
    SetGfxDevice(nullptr);
}

// Grid sizes of zero or beyond 256 a side are refused with an error; nothing is converted.
TEST(FontTransfer, ImpossibleGridsAreRefused)
{
    for (const auto& [x, y] : {std::pair<int32_t, int32_t>{0, 16}, {16, -1}, {257, 2}, {1 << 30, 1 << 30}})
    {
        Font* font = NewStaticFont(0);
        OldFont old;
        old.version = 3;
        old.grid = true;
        old.countX = x;
        old.countY = y;
        LogCollector log(LogCollector::kQuietConsole);
        ReadOld(old, *font);
        EXPECT_TRUE(font->GetData().m_CharacterRects.empty());
        EXPECT_FLOAT_EQ(0.1f, font->GetData().m_PixelScale);
        EXPECT_EQ(1, log.Count("invalid character grid"));
        DestroyFont(font);
    }
}

// Reading into a font whose faces are open closes them before its bytes change: FreeType never
// reads freed bytes, and the new bytes open again.
TEST(FontTransfer, ReadingInPlaceClosesTheOpenFaces)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 16);
    TextRendering::RasterizedGlyph glyph;
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'A', 16, 0, 1.0f, glyph));
    ASSERT_FALSE(font->GetFaces().IsEmpty());
    const Bytes written = Write(*font);
    ReadLayout(StaticFontBytes(16.0f, -2), *font);
    EXPECT_TRUE(font->GetFaces().IsEmpty());
    ReadLayout(written, *font);
    font->GetData().m_FontNames.clear();
    TextRendering::LoadFontFaces(*font);
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'A', 16, 0, 1.0f, glyph));
    EXPECT_EQ(RenderReference(FontPath("DejaVuSans.ttf"), 'A', 16, ReferenceOptions()).pixels, CompactRows(glyph));
    DestroyFont(font);
}
