// A dynamic font's glyphs on the real OpenGL ES 3 device (Mesa, surfaceless EGL): the font
// texture read back through a framebuffer holds, at the glyph's texture rectangle, FreeType's own
// bitmap of the glyph and zeros in the padding.
#include <GLES3/gl3.h>
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Texture2D.h"

using namespace fonttest;

namespace
{
class FontTextureGLES : public glestest::GLESDeviceTest
{
protected:
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        glestest::GLESDeviceTest::SetUp();
    }
    void TearDown() override
    {
        DestroyFont(m_Font);
        glestest::GLESDeviceTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    // The red channel of the texture's level 0 (where a single-channel texture reads back).
    static std::vector<uint8_t> ReadRed(TextureID texture, int32_t width, int32_t height)
    {
        const TextureRecordGLES* entry = GetGLTextureRecord(texture);
        GLuint framebuffer = 0;
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, entry != nullptr ? entry->name : 0, 0);
        std::vector<uint8_t> red;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE)
        {
            std::vector<uint8_t> rgba(size_t(width) * height * 4);
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
            for (size_t i = 0; i < rgba.size(); i += 4)
                red.push_back(rgba[i]);
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        return red;
    }

    GraphicsCaps m_SavedCaps;
    TextRendering::Font* m_Font = nullptr;
};
}

TEST_F(FontTextureGLES, GlyphsReadBackAsFreeTypeDrawsThem)
{
    if (!HasDevice())
        return;
    m_Font = NewDynamicFont("DejaVuSans.ttf", 32);
    Texture2D* texture = AttachTexture(*m_Font);
    ASSERT_TRUE(m_Font->RebuildFontTexture());
    const std::u16string text = u"Kg";
    ASSERT_TRUE(m_Font->RequestCharacters(reinterpret_cast<const uint16_t*>(text.data()), text.size(), 0, 0, 1.0f));
    Device().InvalidateState();
    const std::vector<uint8_t> red = ReadRed(texture->GetTextureID(), 256, 256);
    Device().InvalidateState();
    ASSERT_EQ(256u * 256u, red.size()) << "the font texture cannot be read through a framebuffer";
    for (char16_t code : text)
    {
        SCOPED_TRACE(char(code));
        const ReferenceGlyph glyph = RenderReference(FontPath("DejaVuSans.ttf"), code, 32, ReferenceOptions());
        Rectf vert, uv;
        bool flipped = true;
        ASSERT_TRUE(m_Font->GetCharacterInfo(code, 32, 0, 1.0f, nullptr, vert, uv, flipped));
        ASSERT_FALSE(flipped);
        // The padded rectangle's corner; the glyph one pixel in.
        const int32_t x = int32_t(std::lround(uv.x * 256.0f)) + 1;
        const int32_t y = int32_t(std::lround((uv.y + uv.height) * 256.0f)) + 1;
        for (int32_t row = 0; row < glyph.rows; ++row)
            for (int32_t column = 0; column < glyph.width; ++column)
                ASSERT_EQ(glyph.pixels[size_t(row) * glyph.width + column], red[size_t(y + row) * 256 + x + column]) << row << " " << column;
        EXPECT_EQ(0, red[size_t(y - 1) * 256 + x - 1]);
    }
}
