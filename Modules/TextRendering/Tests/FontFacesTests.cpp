// Glyphs rasterised by the font engine against FreeType called directly on the same Debian font
// files, the face search through the device's fonts, and the ascent.
#include <cstring>
#include <fstream>
#include <set>
#include "Kits/Sim/SimConfig.h"
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace fonttest;
using TextRendering::Font;
using TextRendering::RasterizedGlyph;

namespace
{
void ExpectSameGlyph(const ReferenceGlyph& expected, const RasterizedGlyph& glyph, int32_t raise = 0)
{
    EXPECT_GT(expected.width * expected.rows, 0);
    EXPECT_EQ(expected.width, glyph.width);
    EXPECT_EQ(expected.rows, glyph.rows);
    EXPECT_EQ(expected.pixels, CompactRows(glyph));
    EXPECT_FLOAT_EQ(float(expected.left), glyph.vert.x);
    EXPECT_FLOAT_EQ(float(expected.top + raise), glyph.vert.y);
    EXPECT_FLOAT_EQ(float(expected.width), glyph.vert.width);
    EXPECT_FLOAT_EQ(-float(expected.rows), glyph.vert.height);
    EXPECT_FLOAT_EQ(float(expected.advance) / 64.0f, glyph.advance);
}
}

TEST(FontFaces, TheEngineStartsFreeType)
{
    EXPECT_TRUE(TextRendering::IsFontEngineRunning());
}

// Each rendering mode's load flags, against FreeType's own bitmap of 'A' at 32 pixels.
TEST(FontFaces, RenderingModesMatchFreeType)
{
    struct Case
    {
        int32_t mode;
        int32_t loadFlags;
        bool logsUnknown;
    };
    const Case cases[] = {{0, FT_LOAD_NO_HINTING, false}, {1, FT_LOAD_DEFAULT, false}, {3, FT_LOAD_NO_HINTING, false}, {7, FT_LOAD_NO_HINTING, true}};
    Font* font = NewDynamicFont("DejaVuSans.ttf", 32);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        font->GetData().m_FontRenderingMode = c.mode;
        LogCollector log(LogCollector::kQuietConsole);
        RasterizedGlyph glyph;
        ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'A', 32, 0, 1.0f, glyph));
        ExpectSameGlyph(RenderReference(FontPath("DejaVuSans.ttf"), 'A', 32, ReferenceOptions{c.loadFlags}), glyph);
        EXPECT_EQ(c.logsUnknown ? 1 : 0, log.Count("Unknown font rendering mode."));
    }
    DestroyFont(font);
}

// Mode 2 draws one bit a pixel and hands out whole bytes: 0 and 255 where FreeType set bits.
TEST(FontFaces, MonochromeModeGivesWholeBytes)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 32);
    font->GetData().m_FontRenderingMode = 2;
    RasterizedGlyph glyph;
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'g', 32, 0, 1.0f, glyph));
    ReferenceOptions mono{FT_LOAD_TARGET_MONO, true};
    ExpectSameGlyph(RenderReference(FontPath("DejaVuSans.ttf"), 'g', 32, mono), glyph);
    const std::vector<uint8_t> pixels = CompactRows(glyph);
    EXPECT_EQ((std::set<uint8_t>{0, 255}), std::set<uint8_t>(pixels.begin(), pixels.end()));
    DestroyFont(font);
}

// A family with no bold or italic face on the device: bold is emboldened by max(size / 55, 1)
// pixels and raised as much, italic sheared; the next upright glyph is drawn without the shear.
TEST(FontFaces, BoldAndItalicAreEmulatedOnARegularFace)
{
    const std::string path = FontPath("DejaVuMathTeXGyre.ttf");
    Font* font = NewDynamicFont("DejaVuMathTeXGyre.ttf", 32);
    RasterizedGlyph glyph;
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'A', 32, TextRendering::kFontStyleBold, 1.0f, glyph));
    ReferenceOptions bold;
    bold.embolden = 1;
    ExpectSameGlyph(RenderReference(path, 'A', 32, bold), glyph, 1);

    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'A', 32, TextRendering::kFontStyleItalic, 1.0f, glyph));
    ReferenceOptions italic;
    italic.italic = true;
    ExpectSameGlyph(RenderReference(path, 'A', 32, italic), glyph);

    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'A', 32, 0, 1.0f, glyph));
    ExpectSameGlyph(RenderReference(path, 'A', 32, ReferenceOptions()), glyph);

    // 110 pixels embolden by two.
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'l', 110, TextRendering::kFontStyleBold, 1.0f, glyph));
    bold.embolden = 2;
    ExpectSameGlyph(RenderReference(path, 'l', 110, bold), glyph, 2);
    DestroyFont(font);
}

// The device's bold face of the family serves a bold request and is not emboldened again; a name
// with " Bold Italic" and no face of its own is retried as the family with both styles.
TEST(FontFaces, StyledFacesComeFromTheDeviceFonts)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 32);
    RasterizedGlyph glyph;
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'R', 32, TextRendering::kFontStyleBold, 1.0f, glyph));
    ExpectSameGlyph(RenderReference(FontPath("DejaVuSans-Bold.ttf"), 'R', 32, ReferenceOptions()), glyph);
    DestroyFont(font);

    Font* named = NewDynamicFont("", 24, {"DejaVu Sans Bold Italic"});
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*named, 'R', 24, 0, 1.0f, glyph));
    ExpectSameGlyph(RenderReference(FontPath("DejaVuSans-BoldOblique.ttf"), 'R', 24, ReferenceOptions()), glyph);
    DestroyFont(named);
}

// A private-use code no face has: no bitmap; the fallback families the device lacks are looked
// up once, and a second request asks the device nothing.
TEST(FontFaces, ACodeInNoFaceIsEmptyAndAbsentFamiliesAreRemembered)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 16);
    RasterizedGlyph glyph;
    EXPECT_FALSE(TextRendering::RasterizeGlyph(*font, 0xE000, 16, 0, 1.0f, glyph));
    EXPECT_EQ(nullptr, glyph.pixels);
    const int32_t lookups = TextRendering::GetSystemFontLookupCount();
    EXPECT_FALSE(TextRendering::RasterizeGlyph(*font, 0xE000, 16, 0, 1.0f, glyph));
    EXPECT_EQ(lookups, TextRendering::GetSystemFontLookupCount());
    const dynamic_array<basic_string>& names = TextRendering::GetSystemFallbackFontNames();
    ASSERT_EQ(9u + 18u + 1u, names.size());
    EXPECT_STREQ("Arial", names[0].c_str());
    EXPECT_STREQ("Hiragino Kaku Gothic ProN", names[9].c_str());
    EXPECT_STREQ("LastResort", names[names.size() - 1].c_str());
    DestroyFont(font);
}

// Sizes below a pixel and sizes that are not numbers give the empty glyph.
TEST(FontFaces, DegenerateScalesGiveEmptyGlyphs)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 16);
    for (float scale : {0.0f, -2.0f, 0.01f, std::nanf("")})
    {
        RasterizedGlyph glyph;
        EXPECT_FALSE(TextRendering::RasterizeGlyph(*font, 'A', 16, 0, scale, glyph)) << scale;
        EXPECT_EQ(0, glyph.width);
    }
    DestroyFont(font);
}

// The family name goes first among the names; ascent and line spacing follow the face's metrics.
TEST(FontFaces, LoadingTheBytesNamesTheFamilyAndMeasuresTheAscent)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 32, {"Other"});
    ASSERT_EQ(2u, font->GetData().m_FontNames.size());
    EXPECT_STREQ("DejaVu Sans", font->GetData().m_FontNames[0].c_str());

    FT_Library library = nullptr;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face = nullptr;
    ASSERT_EQ(0, FT_New_Face(library, FontPath("DejaVuSans.ttf").c_str(), 0, &face));
    ASSERT_EQ(0, FT_Set_Pixel_Sizes(face, 0, 32));
    const float ppem = float(face->size->metrics.y_ppem);
    EXPECT_FLOAT_EQ(float(face->ascender) * ppem / float(face->units_per_EM), font->GetData().m_Ascent);
    EXPECT_FLOAT_EQ(float(face->height) * ppem / float(face->units_per_EM), font->GetLineSpacing());
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    DestroyFont(font);
}

// Bytes FreeType cannot open: an error, no faces, empty glyphs.
TEST(FontFaces, DamagedFontBytesAreRefused)
{
    Font* font = NewDynamicFont("", 16);
    const char junk[] = "not a font file at all";
    font->SetFontData(junk, sizeof(junk));
    font->GetData().m_Ascent = 1.0f;
    LogCollector log(LogCollector::kQuietConsole);
    TextRendering::LoadFontFaces(*font);
    EXPECT_EQ(1, log.Count("Failed to load font from memory"));
    EXPECT_TRUE(font->GetFaces().IsEmpty());
    DestroyFont(font);
}

// Replacing the bytes closes the faces over the old ones first; the glyph comes from the new.
TEST(FontFaces, ReplacingTheBytesReopensTheFaces)
{
    Font* font = NewDynamicFont("DejaVuSans.ttf", 20);
    RasterizedGlyph glyph;
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'Q', 20, 0, 1.0f, glyph));
    const std::vector<char> other = ReadFile(FontPath("DejaVuMathTeXGyre.ttf"));
    font->SetFontData(other.data(), other.size());
    font->GetData().m_FontNames.clear();
    TextRendering::LoadFontFaces(*font);
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'Q', 20, 0, 1.0f, glyph));
    ExpectSameGlyph(RenderReference(FontPath("DejaVuMathTeXGyre.ttf"), 'Q', 20, ReferenceOptions()), glyph);
    DestroyFont(font);
}

namespace
{
uint32_t ReadBig32(const std::vector<char>& bytes, size_t at)
{
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 | uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

void WriteBig32(std::vector<char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + size_t(i)] = char(value >> (24 - 8 * i));
}

// A TrueType collection of the fonts: the "ttcf" header with each font's offset, then the fonts
// one after the other (4-byte aligned), their table offsets moved to where they now stand.
std::vector<char> MakeCollection(std::initializer_list<const char*> files)
{
    std::vector<char> out(12 + 4 * files.size(), 0);
    std::memcpy(out.data(), "ttcf", 4);
    WriteBig32(out, 4, 0x00010000);
    WriteBig32(out, 8, uint32_t(files.size()));
    size_t index = 0;
    for (const char* file : files)
    {
        std::vector<char> font = ReadFile(FontPath(file));
        const size_t base = out.size();
        WriteBig32(out, 12 + 4 * index++, uint32_t(base));
        const size_t tables = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
        for (size_t t = 0; t < tables; ++t)
            WriteBig32(font, 12 + 16 * t + 8, ReadBig32(font, 12 + 16 * t + 8) + uint32_t(base));
        out.insert(out.end(), font.begin(), font.end());
        out.resize((out.size() + 3) & ~size_t(3), 0);
    }
    return out;
}
}

// The device's only font file holds two faces of one family: the first lookup scans the file and
// registers each face under its own style and index, so both styles open the right face and the
// second asks the device nothing.
TEST(FontFaces, EachFaceOfACollectionIsRegisteredOnce)
{
    TemporaryFolder folder("kits-ttc");
    const std::vector<char> collection = MakeCollection({"DejaVuSans-Bold.ttf", "DejaVuSans.ttf"});
    std::ofstream(folder / "DejaVuPair.ttc", std::ios::binary).write(collection.data(), std::streamsize(collection.size()));
    kits::sim::Reset();
    kits::sim::GetConfig().fontFolder = folder.Path();
    TextRendering::ForgetDeviceFontRegistry();
    const int32_t lookups = TextRendering::GetSystemFontLookupCount();

    Font* font = NewDynamicFont("", 32, {"DejaVu Sans"});
    RasterizedGlyph glyph;
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'R', 32, 0, 1.0f, glyph));
    ExpectSameGlyph(RenderReference(FontPath("DejaVuSans.ttf"), 'R', 32, ReferenceOptions()), glyph);
    ASSERT_TRUE(TextRendering::RasterizeGlyph(*font, 'R', 32, TextRendering::kFontStyleBold, 1.0f, glyph));
    ExpectSameGlyph(RenderReference(FontPath("DejaVuSans-Bold.ttf"), 'R', 32, ReferenceOptions()), glyph);
    // The registry's listing, then one device lookup whose scan named both faces.
    EXPECT_EQ(lookups + 2, TextRendering::GetSystemFontLookupCount());
    DestroyFont(font);

    kits::sim::Reset();
    TextRendering::ForgetDeviceFontRegistry();
}
