// GUI textures on the real OpenGL ES 3 device (Mesa): a 16 x 16 point-sampled texture drawn
// nine-sliced with 4-pixel borders into a 64 x 32 rectangle with the builder's
// "Hidden/Internal-GUITexture" program, under a GUI projection (y down). The corner blocks show
// the texture's corner texels one to one, the edges and the centre stretch; the pixels are
// worked out here from the grid's texture coordinates at each pixel centre.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"

namespace guitexturegles
{
constexpr int kSide = 80;
constexpr int kTexels = 16;
constexpr int kBorder = 4;
// The rectangle in GUI pixels (y down): x 8 to 72, y 16 to 48, which is GL rows 32 to 64.
const Rectf kRect(8, 16, 64, 32);
using Pixel = std::array<uint8_t, 4>;

std::string ReadShaderText(const char* file)
{
    std::ifstream in(std::string(KESTU_SHADER_SOURCES_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Texel (x, y), rows from the bottom up.
Pixel Texel(int x, int y)
{
    return Pixel{uint8_t(16 * x + 8), uint8_t(16 * y + 8), 200, 255};
}

// The texel index a pixel centre at offset `at` (pixels from the rectangle's low edge) samples:
// the border keeps one pixel per texel; between the borders, the middle texels stretch over
// what is left.
int SampledTexel(double at, double length)
{
    if (at < kBorder)
        return int(std::floor(at));
    if (at > length - kBorder)
        return int(std::floor(kTexels - (length - at)));
    const double u = kBorder + (at - kBorder) * double(kTexels - 2 * kBorder) / (length - 2 * kBorder);
    return int(std::floor(u));
}

class GUITextureGles : public glestest::GLESTargetTest
{
protected:
    GUITextureGles() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(batchertest::kBatcherTestModules);
        // Texture values reach property sheets through the texture class's query.
        Texture::InitializeClass();
        CreateGlobalShaderPassContext();
        StaticVertexFormat::ResolveAll();
        Device().SetViewport(RectInt(0, 0, kSide, kSide));
        Matrix4x4f projection;
        projection.SetOrtho(0, float(kSide), float(kSide), 0, -1, 1);
        Device().SetProjectionMatrix(projection);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            for (Object* object : {static_cast<Object*>(m_Texture), static_cast<Object*>(m_Material), static_cast<Object*>(m_Shader)})
                if (object != nullptr)
                    DestroySingleObject(object);
            // The texture class stays initialised, as start-up leaves it: its clean-up would take
            // the ID map of every texture other tests keep (the built-in ones among them).
            DestroyGlobalShaderPassContext();
        }
        GLESTargetTest::TearDown();
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_Texture = nullptr;
};
} // namespace guitexturegles

using guitexturegles::GUITextureGles;
using guitexturegles::Pixel;

TEST_F(GUITextureGles, NineSliceCornersKeepTheirTexelsUnscaledAndTheCentreStretches)
{
    if (!HasDevice())
        return;
    using namespace guitexturegles;
    const std::string glsl = ReadShaderText("Internal-GUITexture.glsl");
    ASSERT_FALSE(glsl.empty());
    m_Shader = batchertest::BuildShader(batchertest::OnePassShader(glsl, 0x19));
    ASSERT_NE(nullptr, batchertest::FirstPass(m_Shader));
    m_Material = Material::CreateMaterial(m_Shader, 0);
    ASSERT_NE(nullptr, m_Material);

    m_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    ASSERT_TRUE(m_Texture->InitTexture(kTexels, kTexels, kTexFormatRGBA32, 0, 1, 1));
    std::vector<ColorRGBA32> colors;
    for (int y = 0; y < kTexels; ++y)
        for (int x = 0; x < kTexels; ++x)
        {
            const Pixel texel = Texel(x, y);
            colors.push_back(ColorRGBA32(texel[0], texel[1], texel[2], texel[3]));
        }
    ASSERT_TRUE(m_Texture->SetPixels32(0, colors.data(), int64_t(colors.size())));
    m_Texture->SetFilterMode(0);
    m_Texture->Apply(false, false);

    // White and opaque: the blend-free output is the texel.
    DrawGUITexture(kRect, m_Texture, kBorder, kBorder, kBorder, kBorder, ColorRGBA32(255, 255, 255, 255), m_Material, -1);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // GL row r is GUI y = 80 - (r + 0.5); the rectangle's bottom edge (GUI y 48) is texture v 0.
    const Pixel clear{0, 0, 0, 255};
    std::vector<Pixel> expected(size_t(kSide * kSide), clear);
    for (int row = 0; row < kSide; ++row)
        for (int column = 0; column < kSide; ++column)
        {
            const double fromLeft = column + 0.5 - kRect.x;
            const double fromBottom = (kRect.y + kRect.height) - (kSide - (row + 0.5));
            if (fromLeft < 0 || fromLeft > kRect.width || fromBottom < 0 || fromBottom > kRect.height)
                continue;
            expected[size_t(row * kSide + column)] = Texel(SampledTexel(fromLeft, kRect.width), SampledTexel(fromBottom, kRect.height));
        }
    // The corners one to one: GL (8, 32) is texel (0, 0), (71, 63) texel (15, 15); the centre
    // pixel (40, 48) lies 32.5 and 16.5 pixels in: texel 4 + 28.5 x 8 / 56 = 8, 4 + 12.5 x 8 / 24 = 8.
    EXPECT_EQ(Texel(0, 0), expected[size_t(32 * kSide + 8)]);
    EXPECT_EQ(Texel(3, 3), expected[size_t(35 * kSide + 11)]);
    EXPECT_EQ(Texel(15, 15), expected[size_t(63 * kSide + 71)]);
    EXPECT_EQ(Texel(12, 0), expected[size_t(32 * kSide + 68)]);
    EXPECT_EQ(Texel(8, 8), expected[size_t(48 * kSide + 40)]);

    const std::vector<Pixel> pixels = ReadBack();
    int wrong = 0;
    for (size_t i = 0; i < pixels.size(); ++i)
        if (pixels[i] != expected[i] && wrong++ < 8)
            ADD_FAILURE() << "pixel (" << i % kSide << ", " << i / kSide << "): " << int(pixels[i][0]) << " " << int(pixels[i][1]) << " "
                          << int(pixels[i][2]) << " " << int(pixels[i][3]) << ", expected " << int(expected[i][0]) << " " << int(expected[i][1]) << " "
                          << int(expected[i][2]);
    EXPECT_EQ(0, wrong);
}
