// The native text generator without the managed runtime: the missing font, the best-fit search
// against a brute-force walk over every size, anchor placement, the records' fixed fields, the
// reported extents, and a glyph's corner against FreeType's own metrics.
#include <gtest/gtest.h>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextLayout.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"

using namespace fonttest;
using TextRendering::Font;
using TextRendering::PopulateTextGenerator;
using TextRendering::TextGenerationParameters;
using TextRendering::TextGenerator;

namespace
{
class TextGeneratorCore : public ::testing::Test
{
protected:
    void TearDown() override { DestroyFont(m_Font); }
    Font& DejaVu(int32_t size)
    {
        m_Font = NewDynamicFont("DejaVuSans.ttf", size);
        AttachTexture(*m_Font);
        return *m_Font;
    }
    TextGenerationParameters Params(const std::u16string& text)
    {
        m_Text = text;
        TextGenerationParameters p;
        p.text = reinterpret_cast<const uint16_t*>(m_Text.data());
        p.length = int32_t(m_Text.size());
        p.font = m_Font;
        return p;
    }

    RecordingFontDevice m_Device;
    Font* m_Font = nullptr;
    std::u16string m_Text;
    TextGenerator m_Generator;
    uint32_t m_Errors = 0;
};
}

TEST_F(TextGeneratorCore, WithoutAFontNothingChanges)
{
    m_Font = NewLayoutTestFont();
    TextGenerationParameters p = Params(u"ab");
    p.extentsWidth = 100.0f;
    p.extentsHeight = 100.0f;
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));
    EXPECT_EQ(3u, m_Generator.characters.size());
    p.font = nullptr;
    EXPECT_FALSE(PopulateTextGenerator(m_Generator, p, m_Errors));
    EXPECT_EQ(TextRendering::kTextGenerationNoFont, m_Errors);
    EXPECT_FALSE(m_Generator.populated);
    EXPECT_EQ(3u, m_Generator.characters.size());
    EXPECT_EQ(8u, m_Generator.vertices.size());
}

TEST_F(TextGeneratorCore, AnEmptyTextHasOneCharacterAndOneLine)
{
    m_Font = NewLayoutTestFont();
    TextGenerationParameters p = Params(u"");
    p.extentsWidth = 10.0f;
    p.extentsHeight = 40.0f;
    p.scaleFactor = 2.0f;
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));
    EXPECT_EQ(0u, m_Errors);
    EXPECT_EQ(1u, m_Generator.characters.size());
    EXPECT_EQ(1u, m_Generator.lines.size());
    EXPECT_EQ(0u, m_Generator.vertices.size());
    // The scaled extents plus 0.0001, unless fitted to the text.
    EXPECT_EQ(10.0f * 2.0f + 0.0001f, m_Generator.extentsWidth);
    EXPECT_EQ(40.0f * 2.0f + 0.0001f, m_Generator.extentsHeight);
}

// Anchor 4 with pivot (0.5, 0.5) centres the block on the origin; y points up.
TEST_F(TextGeneratorCore, TheMiddleCentreAnchorCentresTheBlock)
{
    m_Font = NewLayoutTestFont();
    TextGenerationParameters p = Params(u"aaaa");
    p.anchor = 4;
    p.pivotX = p.pivotY = 0.5f;
    p.extentsWidth = 100.0f;
    p.extentsHeight = 50.0f;
    p.color = ColorRGBA32(1, 2, 3, 4);
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));
    ASSERT_EQ(16u, m_Generator.vertices.size());
    float minX = FLT_MAX, maxX = -FLT_MAX;
    for (const TextRendering::UIVertex& v : m_Generator.vertices)
    {
        minX = std::min(minX, v.position.x);
        maxX = std::max(maxX, v.position.x);
        EXPECT_EQ(Vector3f(0.0f, 0.0f, -1.0f), v.normal);
        EXPECT_EQ(1.0f, v.tangent.x);
        EXPECT_EQ(-1.0f, v.tangent.w);
        EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), v.color);
        EXPECT_EQ(0.0f, v.uv1.x + v.uv1.y + v.uv2.x + v.uv2.y + v.uv3.x + v.uv3.y);
    }
    EXPECT_EQ(-20.0f, minX);
    EXPECT_EQ(20.0f, maxX);
    // The line box runs from ascent 12 above to descent 4 below the baseline: 16 high, centred.
    EXPECT_EQ(8.0f, m_Generator.lines[0].topY);
    EXPECT_EQ(6.0f, m_Generator.vertices[0].position.y); // glyph top 2 below the line's top at 8
    EXPECT_EQ(-4.0f, m_Generator.vertices[2].position.y); // the baseline, 4 above the block's bottom at -8
}

// The chosen size is the largest in [10, 40] whose layout keeps words whole and fits the
// height, as a walk over every size finds it; with both limits lifted best fit is off.
TEST_F(TextGeneratorCore, BestFitFindsTheLargestSizeThatFits)
{
    Font& font = DejaVu(16);
    const std::u16string text = u"The quick brown fox";
    TextGenerationParameters p = Params(text);
    p.bestFit = true;
    p.bestFitMinSize = 10;
    p.bestFitMaxSize = 40;
    p.extentsWidth = 100.0f;
    p.extentsHeight = 40.0f;
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));

    int32_t expected = 10;
    for (int32_t size = 10; size <= 40; ++size)
    {
        TextRendering::TextLayoutParameters layout;
        layout.text = reinterpret_cast<const uint16_t*>(text.data());
        layout.length = int32_t(text.size());
        layout.font = &font;
        layout.size = size;
        layout.extentsWidth = 100.0f + 0.0001f;
        layout.extentsHeight = 40.0f + 0.0001f;
        layout.pixelCorrect = true;
        dynamic_array<TextRendering::TextVertex> vertices(MemLabelIdentifier::TempAlloc);
        TextRendering::TextLayoutState state(layout, vertices, MemLabelIdentifier::TempAlloc);
        state.PrepareLayout();
        state.LayoutText();
        if (state.WordsWhole() && state.FitsHeight())
            expected = size;
    }
    EXPECT_GT(expected, 10);
    EXPECT_LT(expected, 40);
    EXPECT_EQ(expected, m_Generator.bestFitSize);

    p.extentsHeight = 1.0f; // nothing fits
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));
    EXPECT_EQ(10, m_Generator.bestFitSize);

    p.verticalOverflow = p.horizontalOverflow = 1;
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));
    EXPECT_EQ(16, m_Generator.bestFitSize);
}

// 'H' of "Hi there" at 24 pixels: its first corner is FreeType's bitmap left and top around the
// baseline, grown by the font's padding of 1.
TEST_F(TextGeneratorCore, AGlyphsCornerFollowsFreeType)
{
    Font& font = DejaVu(16);
    TextGenerationParameters p = Params(u"Hi there");
    p.fontSize = 24;
    p.pivotY = 1.0f;
    p.extentsWidth = 200.0f;
    p.extentsHeight = 50.0f;
    ASSERT_TRUE(PopulateTextGenerator(m_Generator, p, m_Errors));
    EXPECT_EQ(9u, m_Generator.characters.size());
    EXPECT_EQ(1u, m_Generator.lines.size());
    EXPECT_EQ(7u * 4u, m_Generator.vertices.size());

    const ReferenceGlyph h = RenderReference(FontPath("DejaVuSans.ttf"), 'H', 24, ReferenceOptions());
    const float ascent = std::floor(font.GetData().m_Ascent * 24.0f / 16.0f + 0.5f);
    EXPECT_EQ(float(h.left - 1), m_Generator.vertices[0].position.x);
    EXPECT_EQ(float(h.top + 1), m_Generator.vertices[0].position.y + ascent);
    EXPECT_EQ(0.0f, m_Generator.lines[0].topY);
}
