// Texture2D uploads on the real OpenGL ES 3 device (Mesa, surfaceless EGL), read back from the GL
// textures and compared with pixels computed here: a checker as drawn, a non-power-of-two texture
// whose CPU copy goes after the upload, and the resampled and padded images a device without full
// non-power-of-two support gets.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstdlib>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"

namespace
{
class Texture2DGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        GLESDeviceTest::TearDown();
    }
    // A texture whose pixel (x, y) is colour(x, y), rows from the bottom.
    template<typename Colour>
    Texture2D* MakeTexture(int32_t width, int32_t height, uint32_t flags, Colour colour)
    {
        m_Texture = ::CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        EXPECT_TRUE(m_Texture->InitTexture(width, height, kTexFormatRGBA32, flags));
        std::vector<ColorRGBA32> pixels;
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                pixels.push_back(colour(x, y));
        EXPECT_TRUE(m_Texture->SetPixels32(0, pixels.data(), int64_t(pixels.size())));
        return m_Texture;
    }
    static GLuint GLName(TextureID texture)
    {
        const TextureRecordGLES* entry = GetGLTextureRecord(texture);
        return entry != nullptr ? entry->name : 0;
    }
    static ColorRGBA32 At(const std::vector<uint8_t>& pixels, int32_t width, int32_t x, int32_t y)
    {
        const uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
        return ColorRGBA32(p[0], p[1], p[2], p[3]);
    }

    Texture2D* m_Texture = nullptr;
};

// A gradient every channel of which is linear in x and y, so that a bilinear sample is the
// gradient at the sample point.
ColorRGBA32 LinearRamp(int32_t x, int32_t y)
{
    return ColorRGBA32(uint8_t(2 * x), uint8_t(4 * y), uint8_t(x + y), 255);
}

void ExpectNear(const ColorRGBA32& expected, const ColorRGBA32& actual, int tolerance, const char* what)
{
    EXPECT_LE(std::abs(int(expected.r) - int(actual.r)), tolerance) << what << ": r " << int(actual.r) << " for " << int(expected.r);
    EXPECT_LE(std::abs(int(expected.g) - int(actual.g)), tolerance) << what << ": g " << int(actual.g) << " for " << int(expected.g);
    EXPECT_LE(std::abs(int(expected.b) - int(actual.b)), tolerance) << what << ": b " << int(actual.b) << " for " << int(expected.b);
    EXPECT_EQ(expected.a, actual.a) << what;
}
} // namespace

TEST_F(Texture2DGLES, ACheckerReadsBackAsDrawn)
{
    const ColorRGBA32 red(255, 0, 0, 255), blue(0, 0, 255, 255);
    auto checker = [&](int32_t x, int32_t y) { return (x / 2 + y / 2) % 2 == 0 ? red : blue; };
    MakeTexture(8, 8, 0, checker)->UploadTexture();
    const std::vector<uint8_t> pixels = ReadLevel(GLName(m_Texture->GetTextureID()), 0, 8, 8);
    ASSERT_EQ(8u * 8u * 4u, pixels.size());
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            const ColorRGBA32 expected = checker(x, y);
            const ColorRGBA32 actual = At(pixels, 8, x, y);
            ASSERT_TRUE(expected.r == actual.r && expected.b == actual.b && actual.g == 0 && actual.a == 255) << x << ", " << y;
        }
    EXPECT_NE(nullptr, m_Texture->GetImageData()) << "a readable texture keeps its copy";
}

TEST_F(Texture2DGLES, AnUnreadableNPOTTextureLivesOnTheDeviceAlone)
{
    ASSERT_EQ(2, GetGraphicsCaps().npotSupport) << "Mesa supports non-power-of-two textures fully";
    MakeTexture(100, 60, 0, LinearRamp)->SetIsReadable(false);
    m_Texture->UploadTexture();
    EXPECT_EQ(nullptr, m_Texture->GetImageData());
    EXPECT_FALSE(m_Texture->HasPaddedTexture());
    const std::vector<uint8_t> pixels = ReadLevel(GLName(m_Texture->GetTextureID()), 0, 100, 60);
    ASSERT_EQ(100u * 60u * 4u, pixels.size());
    for (int32_t y = 0; y < 60; y += 7)
        for (int32_t x = 0; x < 100; x += 9)
            ExpectNear(LinearRamp(x, y), At(pixels, 100, x, y), 0, "uploaded");
}

TEST_F(Texture2DGLES, RestrictedNPOTGetsAResampledAndAPaddedImage)
{
    GetGraphicsCaps().npotSupport = 1;
    MakeTexture(100, 60, Texture2D::kMipmapsRequested, LinearRamp)->UploadTexture();
    ASSERT_TRUE(m_Texture->HasPaddedTexture());
    ASSERT_EQ(128, m_Texture->GetGLWidth());
    ASSERT_EQ(64, m_Texture->GetGLHeight());

    const std::vector<uint8_t> main = ReadLevel(GLName(m_Texture->GetUnpaddedTextureID()), 0, 128, 64);
    ASSERT_EQ(128u * 64u * 4u, main.size());
    // The steps are truncated: the last column and row sample 15/65536 and 63/65536 of a source
    // pixel short of the source's last, a step the blended and truncated channels may show.
    ExpectNear(LinearRamp(0, 0), At(main, 128, 0, 0), 0, "corner (0, 0)");
    ExpectNear(LinearRamp(99, 0), At(main, 128, 127, 0), 1, "corner (127, 0)");
    ExpectNear(LinearRamp(0, 59), At(main, 128, 0, 63), 1, "corner (0, 63)");
    ExpectNear(LinearRamp(99, 59), At(main, 128, 127, 63), 2, "corner (127, 63)");
    // The magnifying steps in 16.16: ((100 << 16) - 0x10000) / 127 and ((60 << 16) - 0x10000) / 63,
    // truncated; pixel (64, 32) samples the source at (64 x 51087, 32 x 61374) / 65536.
    const int64_t stepX = ((int64_t(100) << 16) - 0x10000) / 127;
    const int64_t stepY = ((int64_t(60) << 16) - 0x10000) / 63;
    ASSERT_EQ(51087, stepX);
    ASSERT_EQ(61374, stepY);
    const double sx = 64.0 * double(stepX) / 65536.0;
    const double sy = 32.0 * double(stepY) / 65536.0;
    const ColorRGBA32 sampled(uint8_t(std::lround(2.0 * sx)), uint8_t(std::lround(4.0 * sy)), uint8_t(std::lround(sx + sy)), 255);
    // The blitter weighs with 8-bit fractions and truncates after each axis: up to 2 below.
    ExpectNear(sampled, At(main, 128, 64, 32), 2, "pixel (64, 32)");

    // The padded image: the source in its lower left, its last column and row repeated.
    const std::vector<uint8_t> padded = ReadLevel(GLName(m_Texture->GetPaddedTextureID()), 0, 128, 64);
    ASSERT_EQ(128u * 64u * 4u, padded.size());
    const struct
    {
        int32_t x, y, sourceX, sourceY;
    } points[] = {{0, 0, 0, 0}, {57, 33, 57, 33}, {99, 59, 99, 59}, {100, 10, 99, 10}, {127, 0, 99, 0}, {20, 60, 20, 59}, {127, 63, 99, 59}};
    for (const auto& p : points)
        ExpectNear(LinearRamp(p.sourceX, p.sourceY), At(padded, 128, p.x, p.y), 0, "padded");
}

TEST_F(Texture2DGLES, DestroyingTheTextureDeletesItsGLTextures)
{
    GetGraphicsCaps().npotSupport = 1;
    MakeTexture(100, 60, Texture2D::kMipmapsRequested, LinearRamp)->UploadTexture();
    ASSERT_TRUE(m_Texture->HasPaddedTexture());
    const GLuint main = GLName(m_Texture->GetUnpaddedTextureID());
    const GLuint padded = GLName(m_Texture->GetPaddedTextureID());
    ASSERT_TRUE(glIsTexture(main));
    ASSERT_TRUE(glIsTexture(padded));
    DestroySingleObject(m_Texture);
    m_Texture = nullptr;
    EXPECT_FALSE(glIsTexture(main));
    EXPECT_FALSE(glIsTexture(padded));
}
