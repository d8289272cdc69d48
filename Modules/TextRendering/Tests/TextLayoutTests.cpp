// The layout engine on the static test font (glyphs 10 wide, space 5, size 16, ascent 12,
// descent -4, line spacing 18), positions counted by hand; and on DejaVu Sans, pen positions
// against FreeType's own advances.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Modules/TextRendering/TextLayout.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include FT_ADVANCES_H
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/LogCollector.h"

using namespace fonttest;
using TextRendering::Font;
using TextRendering::TextLayoutParameters;
using TextRendering::TextLayoutState;
using TextRendering::TextVertex;

namespace
{
class TextLayout : public ::testing::Test
{
protected:
    void SetUp() override { m_Font = NewLayoutTestFont(); }
    void TearDown() override { DestroyFont(m_Font); }

    TextLayoutParameters Params(const std::u16string& text)
    {
        m_Text = text;
        TextLayoutParameters p;
        p.text = reinterpret_cast<const uint16_t*>(m_Text.data());
        p.length = int32_t(m_Text.size());
        p.font = m_Font;
        p.pixelCorrect = true;
        p.errorFlags = &m_Errors;
        return p;
    }

    std::u16string m_Text;
    Font* m_Font = nullptr;
    uint32_t m_Errors = 0;
    dynamic_array<TextVertex> m_Vertices{MemLabelIdentifier::TempAlloc};
};

struct Laid
{
    explicit Laid(const TextLayoutParameters& p, dynamic_array<TextVertex>& vertices) : state(p, vertices, MemLabelIdentifier::TempAlloc)
    {
        state.PrepareLayout();
        result = state.LayoutText();
    }
    TextLayoutState state;
    bool result = false;
};
}

TEST_F(TextLayout, AnEmptyTextHasOneLineAndNoVertices)
{
    Laid laid(Params(u""), m_Vertices);
    EXPECT_TRUE(laid.result);
    ASSERT_EQ(1u, laid.state.GetLines().size());
    EXPECT_EQ(0.0f, laid.state.GetLines()[0].topY);
    EXPECT_EQ(18, laid.state.GetLines()[0].height);
    EXPECT_EQ(2.0f, laid.state.GetLines()[0].leading); // 18 - (12 + 4)
    laid.state.SortVerticesByMaterial();
    EXPECT_EQ(0u, m_Vertices.size());
}

// One glyph: its quad stands on the first baseline (y 12), its pen position at the line's top.
TEST_F(TextLayout, AGlyphStandsOnTheFirstBaseline)
{
    Laid laid(Params(u"ab"), m_Vertices);
    const float expected[4][2] = {{10, 2}, {20, 2}, {20, 12}, {10, 12}};
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(expected[k][0], m_Vertices[4 + k].position.x) << k;
        EXPECT_EQ(expected[k][1], m_Vertices[4 + k].position.y) << k;
    }
    EXPECT_EQ(Vector2f(10.0f, 0.0f).x, laid.state.GetPenPositions()[1].x);
    EXPECT_EQ(0.0f, laid.state.GetPenPositions()[1].y);
    // uv (u, v + h) at the top left; the rectangle is the glyph's.
    EXPECT_FLOAT_EQ(98.0f / 128.0f, m_Vertices[4].uv.x);
    EXPECT_FLOAT_EQ(1.0f, m_Vertices[4].uv.y);
    const Rectf bounds = laid.state.ComputeTextBounds();
    EXPECT_EQ(Rectf(0.0f, 0.0f, 20.0f, 16.0f), bounds); // top 12 - 12, bottom 12 + 4
}

TEST_F(TextLayout, TabsStopAtMultiplesOfTheTabWidth)
{
    struct Case
    {
        std::u16string text;
        int32_t tabSize;
        int32_t index;
        float x;
    };
    const Case cases[] = {
        {u"a\tb", 4, 2, 20.0f},  // 4 spaces of 5
        {u"aaa\tb", 4, 4, 40.0f},
        {u"\tb", 4, 1, 20.0f},
        {u"a\tb", 0, 2, 10.0f},  // no tab stops: a blank of no width
        {u"a\tb", -3, 2, 10.0f},
    };
    for (const Case& c : cases)
    {
        TextLayoutParameters p = Params(c.text);
        p.tabSize = c.tabSize;
        Laid laid(p, m_Vertices);
        EXPECT_TRUE(laid.result);
        EXPECT_EQ(c.x, laid.state.GetPenPositions()[c.index].x) << c.tabSize << " " << c.index;
    }
}

TEST_F(TextLayout, WordsWrapAtTheWrapWidth)
{
    TextLayoutParameters p = Params(u"aaaa bbbb");
    p.extentsWidth = 50.0f;
    Laid laid(p, m_Vertices);
    EXPECT_TRUE(laid.result);
    EXPECT_TRUE(laid.state.WordsWhole());
    const auto& lines = laid.state.GetLines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(5, lines[1].startCharIdx);
    EXPECT_EQ(18.0f, lines[1].topY); // baseline 12 + 18, minus the ascent
    EXPECT_EQ(45.0f, laid.state.GetMaxLineWidth()); // the trailing blank counts here
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(10.0f * float(i), laid.state.GetPenPositions()[5 + i].x) << i;
        EXPECT_EQ(30.0f, m_Vertices[size_t(5 + i) * 4 + 2].position.y) << i; // on the second baseline
    }
}

TEST_F(TextLayout, AWordWiderThanTheLineIsSplit)
{
    TextLayoutParameters p = Params(u"aaaaaa");
    p.extentsWidth = 35.0f;
    Laid laid(p, m_Vertices);
    EXPECT_TRUE(laid.result);
    EXPECT_FALSE(laid.state.WordsWhole());
    ASSERT_EQ(2u, laid.state.GetLines().size());
    EXPECT_EQ(3, laid.state.GetLines()[1].startCharIdx);
    EXPECT_EQ(0.0f, laid.state.GetPenPositions()[3].x);
    EXPECT_EQ(18.0f, laid.state.GetPenPositions()[3].y);
}

// A wrapped line's trailing blank does not count for its alignment: "aaaa " aligns as 40 wide.
TEST_F(TextLayout, LinesAlign)
{
    struct Case
    {
        int32_t alignment;
        float firstX;
        Rectf bounds;
    };
    const Case cases[] = {
        {0, 0.0f, Rectf(0.0f, 0.0f, 40.0f, 16.0f)},
        {1, -20.0f, Rectf(-20.0f, 0.0f, 40.0f, 16.0f)},
        {2, -40.0f, Rectf(-40.0f, 0.0f, 40.0f, 16.0f)},
    };
    for (const Case& c : cases)
    {
        TextLayoutParameters p = Params(u"aaaa");
        p.alignment = c.alignment;
        Laid one(p, m_Vertices);
        EXPECT_EQ(c.firstX, m_Vertices[0].position.x) << c.alignment;
        EXPECT_EQ(c.bounds, one.state.ComputeTextBounds()) << c.alignment;

        p = Params(u"aaaa bbbb");
        p.alignment = c.alignment;
        p.extentsWidth = 50.0f;
        Laid wrapped(p, m_Vertices);
        EXPECT_EQ(c.firstX, m_Vertices[0].position.x) << c.alignment;
        EXPECT_EQ(c.firstX, m_Vertices[5 * 4].position.x) << c.alignment;
    }
}

TEST_F(TextLayout, TheHeightLimitKeepsWholeLines)
{
    TextLayoutParameters p = Params(u"a\na\na");
    p.extentsHeight = 40.0f;
    Laid laid(p, m_Vertices);
    EXPECT_FALSE(laid.result);
    EXPECT_FALSE(laid.state.Succeeded());
    EXPECT_FALSE(laid.state.FitsHeight());
    EXPECT_EQ(2u, laid.state.GetLines().size()); // descents at 16 and 34 fit, 52 does not
    EXPECT_EQ(16u, m_Vertices.size());            // cut at the first character of line 3
    EXPECT_EQ(4u, laid.state.GetPenPositions().size());

    p.continuePastHeight = true;
    Laid past(p, m_Vertices);
    EXPECT_FALSE(past.result);
    EXPECT_FALSE(past.state.FitsHeight());
    EXPECT_EQ(3u, past.state.GetLines().size());
    EXPECT_EQ(24u, m_Vertices.size());
}

// A quad takes one character index for its image (width size x w / h) and empty quads for the
// rest of its tag; kerning moves the glyph (not its pen position) and does not reach across an
// image but does across blanks.
TEST_F(TextLayout, QuadsAndKerning)
{
    m_Font->GetData().m_KerningValues.push_back(TextRendering::KerningValue({'x', 'y'}, 3.0f));
    struct Case
    {
        std::u16string text;
        int32_t index;
        float x;
        size_t sortedVertices;
    };
    const Case cases[] = {
        {u"xy", 1, 13.0f, 8},
        {u"x y", 2, 18.0f, 8},
        {u"x<quad width=2 height=1>y", 24, 42.0f, 12}, // 10 + 16 x 2
        {u"x<quad width=2 height=0>y", 24, 10.0f, 12}, // no height: no width
        {u"x<quad width=2 height=-1>y", 25, 10.0f, 12},
    };
    for (const Case& c : cases)
    {
        TextLayoutParameters p = Params(c.text);
        p.richText = true;
        Laid laid(p, m_Vertices);
        const std::string name(c.text.begin(), c.text.end());
        EXPECT_TRUE(laid.result) << name;
        EXPECT_EQ(c.x, m_Vertices[size_t(c.index) * 4].position.x) << name;
        laid.state.SortVerticesByMaterial();
        EXPECT_EQ(c.sortedVertices, m_Vertices.size()) << name;
    }
    TextLayoutParameters p = Params(u"x<quad width=2 height=1>y");
    p.richText = true;
    Laid laid(p, m_Vertices);
    EXPECT_EQ(32.0f, laid.state.GetWidths()[1]);
    EXPECT_EQ(0.0f, laid.state.GetWidths()[2]);
    EXPECT_EQ(10.0f, m_Vertices[4].position.x);
    EXPECT_EQ(12.0f - 16.0f, m_Vertices[4].position.y);
    EXPECT_EQ(42.0f, m_Vertices[5].position.x);
}

TEST_F(TextLayout, TagSizesAndMaterialsStayInRange)
{
    LogCollector log(LogCollector::kQuietConsole);
    TextLayoutParameters p = Params(u"<size=2000000000>a</size><size=-5>b</size><material=8>c</material><material=1>d</material>");
    p.richText = true;
    p.tagScale = 2.0f;
    Laid laid(p, m_Vertices);
    const auto& changes = laid.state.GetFormatChanges();
    ASSERT_EQ(8u, changes.size());
    EXPECT_EQ(500, changes[0].size);
    EXPECT_EQ(0, changes[2].size);
    EXPECT_EQ(0, changes[4].material);
    EXPECT_EQ(1, log.Count("Only 8 materials are allowed per TextMesh."));
    EXPECT_EQ(2u, laid.state.GetMaterialCount());
    laid.state.SortVerticesByMaterial();
    ASSERT_EQ(16u, m_Vertices.size());
    EXPECT_EQ(1u, laid.state.GetMaterialCharacterCount(1));
    EXPECT_EQ(10.0f * 3.0f, m_Vertices[12].position.x); // 'd' last, after the three of material 0
    // The static font keeps its size: the tag's size is reported as dropped.
    EXPECT_EQ(TextRendering::kFontRequestDroppedSize, m_Errors & TextRendering::kFontRequestDroppedSize);
}

// DejaVu Sans at 32 pixels: the pen x of each character is the running sum of FreeType's own
// unhinted advances, each rounded.
TEST(TextLayoutFreeType, PenPositionsFollowTheFontsAdvances)
{
    RecordingFontDevice device;
    Font* font = NewDynamicFont("DejaVuSans.ttf", 32);
    AttachTexture(*font);

    const std::u16string text = u"Hello";
    TextLayoutParameters p;
    p.text = reinterpret_cast<const uint16_t*>(text.data());
    p.length = int32_t(text.size());
    p.font = font;
    p.size = 32;
    dynamic_array<TextVertex> vertices(MemLabelIdentifier::TempAlloc);
    TextLayoutState state(p, vertices, MemLabelIdentifier::TempAlloc);
    state.PrepareLayout();
    EXPECT_TRUE(state.LayoutText());

    FT_Library library;
    ASSERT_EQ(0, FT_Init_FreeType(&library));
    FT_Face face;
    ASSERT_EQ(0, FT_New_Face(library, FontPath("DejaVuSans.ttf").c_str(), 0, &face));
    ASSERT_EQ(0, FT_Set_Char_Size(face, 0, 32 * 64, 72, 72));
    double x = 0.0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        EXPECT_EQ(float(x), state.GetPenPositions()[i].x) << i;
        FT_Fixed advance = 0;
        ASSERT_EQ(0, FT_Get_Advance(face, FT_Get_Char_Index(face, text[i]), FT_LOAD_NO_HINTING, &advance));
        x += std::floor(double(advance) / 65536.0 + 0.5);
    }
    EXPECT_EQ(float(x), state.GetPenPositions()[text.size()].x);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    DestroyFont(font);
}
