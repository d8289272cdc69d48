// Packing glyphs into a dynamic font's texture: the stored orientation, the padded rectangles and
// their texture coordinates, the candidate corners, growth and rebuilds, on the recorder device.
#include <cmath>
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

using namespace fonttest;
using TextRendering::Font;

namespace
{
class FontPacking : public ::testing::Test
{
protected:
    void TearDown() override { DestroyFont(m_Font); }
    // A dynamic DejaVu Sans font of the size with its texture rebuilt (256 by 256).
    Font& MakeFont(int32_t size)
    {
        m_Font = NewDynamicFont("DejaVuSans.ttf", size);
        m_Texture = AttachTexture(*m_Font);
        EXPECT_TRUE(m_Font->RebuildFontTexture());
        m_Device.ClearLines();
        return *m_Font;
    }
    bool Request(const std::u16string& text, int32_t size = 0)
    {
        return m_Font->RequestCharacters(reinterpret_cast<const uint16_t*>(text.data()), text.size(), size, 0, 1.0f);
    }
    // The cached codes, in key order.
    std::u16string CachedCodes() const
    {
        std::u16string codes;
        for (const auto& entry : m_Font->GetData().m_Cache)
            codes.push_back(char16_t(entry.index));
        return codes;
    }

    RecordingFontDevice m_Scope;
    GfxDeviceRecorder& m_Device = m_Scope.device;
    Font* m_Font = nullptr;
    Texture2D* m_Texture = nullptr;
};
}

// Fewer rows than columns: stored transposed, buffer[w·rows − 1 − i·rows − j] = src[i + j·pitch].
TEST(FontGlyphImage, WideGlyphsAreStoredTransposed)
{
    const uint8_t wide[] = {1, 2, 3, 0, 4, 5, 6, 0};
    dynamic_array<uint8_t> stored(MemLabelIdentifier::TempAlloc);
    int32_t w = 0, h = 0;
    EXPECT_TRUE(TextRendering::StoreGlyphImage(wide, 3, 2, 4, stored, w, h));
    EXPECT_EQ(2, w);
    EXPECT_EQ(3, h);
    EXPECT_EQ((std::vector<uint8_t>{6, 3, 5, 2, 4, 1}), std::vector<uint8_t>(stored.begin(), stored.end()));

    const uint8_t square[] = {7, 8, 0, 0, 9, 10, 0, 0};
    EXPECT_FALSE(TextRendering::StoreGlyphImage(square, 2, 2, 4, stored, w, h));
    EXPECT_EQ((std::vector<uint8_t>{7, 8, 9, 10}), std::vector<uint8_t>(stored.begin(), stored.end()));
}

// Corners after a 12 × 14 rectangle at the origin; the next one stops at (12, 0), where sliding
// left would overlap.
TEST_F(FontPacking, CandidateCornersTakeTheFirstFreePlace)
{
    Font& font = MakeFont(16);
    int32_t x = -1, y = -1;
    ASSERT_TRUE(font.FindPlace(12, 14, x, y));
    EXPECT_EQ(0, x);
    EXPECT_EQ(0, y);
    const auto& candidates = font.GetData().m_Candidates;
    ASSERT_EQ(2u, candidates.size());
    EXPECT_EQ(12, candidates.begin()->x);
    EXPECT_EQ(0, candidates.begin()->y);
    EXPECT_EQ(0, std::next(candidates.begin())->x);
    EXPECT_EQ(14, std::next(candidates.begin())->y);
    ASSERT_TRUE(font.FindPlace(12, 14, x, y));
    EXPECT_EQ(12, x);
    EXPECT_EQ(0, y);
    EXPECT_FALSE(font.RectFitsInCell(11, 0, 12, 14));
    EXPECT_TRUE(font.RectFitsInCell(0, 14, 12, 14));
    EXPECT_FALSE(font.RectFitsInCell(-1, 0, 1, 1));
}

// The first glyph sits one pixel in from the cell's corner; its quad grows by the padding and its
// texture rectangle covers the padded image from the top down. FreeType's own bitmap is in the
// texture's copy there; a wide glyph is stored transposed.
TEST_F(FontPacking, GlyphsLandPaddedWithTheirTextureRectangles)
{
    Font& font = MakeFont(32);
    ASSERT_TRUE(Request(u"l"));
    const ReferenceGlyph l = RenderReference(FontPath("DejaVuSans.ttf"), 'l', 32, ReferenceOptions());
    ASSERT_LT(l.width, l.rows);
    ASSERT_EQ(1u, font.GetData().m_Cache.size());
    const auto& entry = font.GetData().m_Cache[0];
    EXPECT_FALSE(entry.flipped);
    EXPECT_EQ(Rectf(0.0f, float(l.rows + 2) / 256.0f, float(l.width + 2) / 256.0f, -float(l.rows + 2) / 256.0f), entry.uv);
    EXPECT_EQ(Rectf(float(l.left - 1), float(l.top + 1), float(l.width + 2), -float(l.rows + 2)), entry.vert);
    EXPECT_FLOAT_EQ(std::floor(float(l.advance) / 64.0f + 0.5f), entry.advance);
    EXPECT_EQ(32, entry.size);

    ImageReference image = m_Texture->GetImageData()->GetImageReference(0, 0);
    ASSERT_EQ(kTexFormatAlpha8, image.GetFormat());
    ASSERT_EQ(256, image.GetWidth());
    for (int32_t row = 0; row < l.rows; ++row)
        for (int32_t column = 0; column < l.width; ++column)
            ASSERT_EQ(l.pixels[size_t(row) * l.width + column], image.GetRowPtr(1 + row)[1 + column]) << row << " " << column;
    EXPECT_EQ(0, image.GetRowPtr(0)[0]); // the padding
    EXPECT_EQ(1u, m_Device.CountCalls("UploadTextureSubData2D"));

    ASSERT_TRUE(Request(u"_"));
    const ReferenceGlyph underscore = RenderReference(FontPath("DejaVuSans.ttf"), '_', 32, ReferenceOptions());
    ASSERT_GT(underscore.width, underscore.rows);
    Rectf vert, uv;
    bool flipped = false;
    ASSERT_TRUE(font.GetCharacterInfo('_', 32, 0, 1.0f, nullptr, vert, uv, flipped));
    EXPECT_TRUE(flipped);
    EXPECT_FLOAT_EQ(float(underscore.rows + 2) / 256.0f, uv.width);
    EXPECT_FLOAT_EQ(-float(underscore.width + 2) / 256.0f, uv.height);
    EXPECT_EQ(2u, m_Device.CountCalls("UploadTextureSubData2D"));
}

// Control characters are never added; a character already there is not added again.
TEST_F(FontPacking, ControlCharactersAreNotAdded)
{
    Font& font = MakeFont(16);
    ASSERT_TRUE(Request(u"\x01\x1F A\tA\n"));
    EXPECT_EQ(u" A", CachedCodes());
    EXPECT_EQ(2u, font.GetData().m_CharacterRects.size());
}

// Height first when square, then the narrower side; the cell grows with the glyphs.
TEST_F(FontPacking, TheTextureGrowsHeightFirst)
{
    Font& font = MakeFont(16);
    const std::pair<uint32_t, uint32_t> sizes[] = {{256, 512}, {512, 512}, {512, 1024}, {1024, 1024}, {1024, 2048}};
    for (const auto& [width, height] : sizes)
    {
        font.GrowFontTexture(40);
        EXPECT_EQ(width, font.GetData().m_TextureWidth);
        EXPECT_EQ(height, font.GetData().m_TextureHeight);
    }
    EXPECT_EQ(256, font.GetData().m_CellSize); // the power of two at least 4 × 40, at most the width
}

// Past the device's largest texture: the message with the font's name and the limit, a failed
// request and the size clamped.
TEST_F(FontPacking, GrowingPastTheLimitFails)
{
    GetGraphicsCaps().maxTextureSize = 256;
    Font& font = MakeFont(100);
    std::u16string text;
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        text.push_back(c);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(Request(text));
    EXPECT_EQ(1, log.Count("Failed to update dynamic font (Test font) texture; all the needed characters do not fit onto a single texture (max size "
                           "256). Try using less text or a smaller font size."));
    EXPECT_EQ(256u, font.GetData().m_TextureWidth);
    EXPECT_EQ(256u, font.GetData().m_TextureHeight);
    EXPECT_TRUE(font.RebuildFontTexture());
}

// A request that overflows the texture rebuilds it once, keeping the glyphs used this frame and
// the requested ones.
TEST_F(FontPacking, ARebuildKeepsThisFramesGlyphs)
{
    Font& font = MakeFont(16);
    ASSERT_TRUE(Request(u"abc"));
    for (auto& entry : font.GetData().m_Cache)
    {
        if (entry.index == 'a')
            entry.lastUsedFrame = -1; // used in an earlier frame
    }
    std::u16string big;
    for (char16_t c = 'A'; c <= 'Z'; ++c)
        big.push_back(c);
    ASSERT_TRUE(Request(big, 64));
    EXPECT_GT(font.GetData().m_TextureWidth * font.GetData().m_TextureHeight, 256u * 256u);
    std::u16string kept;
    for (const auto& entry : font.GetData().m_Cache)
    {
        if (entry.size == 16)
            kept.push_back(char16_t(entry.index));
    }
    EXPECT_EQ(u"bc", kept);
    EXPECT_EQ(2u + 26u, font.GetData().m_Cache.size());
}

// A static font has nothing to request; a dynamic font without a texture cannot rebuild.
TEST_F(FontPacking, RequestsWithoutATexture)
{
    m_Font = NewStaticFont(16);
    EXPECT_TRUE(Request(u"abc"));
    DestroyFont(m_Font);
    m_Font = NewDynamicFont("DejaVuSans.ttf", 16);
    EXPECT_FALSE(Request(u"abc"));
    EXPECT_TRUE(m_Font->GetData().m_Cache.empty());
}
