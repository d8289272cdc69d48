// Render textures on the real OpenGL ES 3 device (Mesa): one made active through RenderTexture
// is the framebuffer the device clears into, and a Texture2D reads the target's pixels back.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class RenderTargetGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void TearDown() override
    {
        if (m_Texture != nullptr)
            DestroySingleObject(m_Texture);
        GLESDeviceTest::TearDown();
    }

    // The RGBA bytes of the framebuffer the device draws into (the device binds draw framebuffers
    // only: the read binding is borrowed and given back).
    static std::vector<uint8_t> ReadBound(int32_t side)
    {
        GLint draw = 0, read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(draw));
        std::vector<uint8_t> pixels(size_t(side) * side * 4);
        glReadPixels(0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(read));
        return pixels;
    }
    // The device draws into the GL texture behind the render texture's ID.
    static void ExpectColorAttachmentOf(const RenderTexture& texture)
    {
        GLint attached = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
        const TextureRecordGLES* record = GetGLTextureRecord(texture.GetTextureID());
        ASSERT_NE(nullptr, record);
        EXPECT_EQ(GLint(record->name), attached);
    }
    static uint8_t Unorm8(float value) { return uint8_t(std::lround(value * 255.0f)); }
    static std::vector<uint8_t> Bytes(const float color[4]) { return {Unorm8(color[0]), Unorm8(color[1]), Unorm8(color[2]), Unorm8(color[3])}; }
    // Every pixel of the columns [x0, x1) of a side x side image is the colour.
    static void ExpectColumns(const std::vector<uint8_t>& pixels, int32_t side, int32_t x0, int32_t x1, const float color[4], const char* what)
    {
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = x0; x < x1; ++x)
            {
                const size_t at = (size_t(y) * side + x) * 4;
                ASSERT_EQ(Bytes(color), std::vector<uint8_t>(pixels.begin() + at, pixels.begin() + at + 4)) << what << " at " << x << ", " << y;
            }
    }

    // A kSide x kSide render texture as the active target.
    void MakeActiveTexture();

    RenderTexture* m_Texture = nullptr;
};

constexpr int32_t kSide = 64;

void RenderTargetGLES::MakeActiveTexture()
{
    m_Texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    m_Texture->Reset();
    m_Texture->SetWidth(kSide);
    m_Texture->SetHeight(kSide);
    ASSERT_TRUE(RenderTexture::SetActive(m_Texture));
}
} // namespace

TEST_F(RenderTargetGLES, AnActiveRenderTextureIsClearedAndReadBack)
{
    if (m_Device == nullptr)
        return;
    MakeActiveTexture();
    EXPECT_EQ(m_Texture, RenderTexture::GetActive(0));

    const float first[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GraphicsHelper::Clear(kGfxClearAll, first, 1.0f, 0);
    ExpectColorAttachmentOf(*m_Texture);
    const std::vector<uint8_t> whole = ReadBound(kSide);
    for (size_t i = 0; i < whole.size(); i += 4)
    {
        const uint8_t expected[4] = {Unorm8(first[0]), Unorm8(first[1]), Unorm8(first[2]), Unorm8(first[3])};
        ASSERT_EQ(std::vector<uint8_t>(expected, expected + 4), std::vector<uint8_t>(whole.begin() + i, whole.begin() + i + 4)) << "pixel " << i / 4;
    }

    // The engine's own readback of the active target.
    texturetest::TestTexture2Ds textures;
    Texture2D* image = textures.Make();
    ASSERT_TRUE(image->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1, 1));
    ASSERT_TRUE(image->ReadPixels(0, 0, 0, kSide, kSide, 0, 0, 0));
    std::vector<ColorRGBA32> read(size_t(kSide) * kSide);
    ASSERT_TRUE(image->GetPixels32(0, read.data(), int64_t(read.size())));
    for (const ColorRGBA32& pixel : read)
    {
        const std::vector<uint8_t> expected = {Unorm8(first[0]), Unorm8(first[1]), Unorm8(first[2]), Unorm8(first[3])};
        ASSERT_EQ(expected, (std::vector<uint8_t>{pixel.r, pixel.g, pixel.b, pixel.a}));
    }

    LogCollector log(LogCollector::kQuietConsole);
    m_Texture->Release();
    EXPECT_TRUE(log.Contains("Releasing render texture that is set to be RenderTexture.active!"));
    EXPECT_EQ(nullptr, RenderTexture::GetActive(0));
}

TEST_F(RenderTargetGLES, AScissoredClearClearsOnlyItsRectangle)
{
    if (m_Device == nullptr)
        return;
    MakeActiveTexture();
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    m_Device->Clear(kGfxClearAll, red, 1.0f, 0);

    // The device clear inside an enabled scissor rectangle (the right half).
    m_Device->SetScissorRect(RectInt(32, 0, 32, kSide));
    m_Device->Clear(kGfxClearAll, green, 1.0f, 0);
    std::vector<uint8_t> pixels = ReadBound(kSide);
    ExpectColumns(pixels, kSide, 0, 32, red, "left of the scissor");
    ExpectColumns(pixels, kSide, 32, kSide, green, "inside the scissor");
    EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST)) << "the scissor stays as set";
    m_Device->DisableScissor();

    // A camera viewport over the left quarter: the helper scissors to it and turns it off again.
    m_Device->SetViewport(RectInt(0, 0, 16, kSide));
    GraphicsHelper::Clear(kGfxClearAll, blue, 1.0f, 0);
    pixels = ReadBound(kSide);
    ExpectColumns(pixels, kSide, 0, 16, blue, "the viewport");
    ExpectColumns(pixels, kSide, 16, 32, red, "between");
    ExpectColumns(pixels, kSide, 32, kSide, green, "the earlier clear");
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    m_Device->InvalidateState();
}

TEST_F(RenderTargetGLES, ATemporaryRenderTextureIsARealTarget)
{
    if (m_Device == nullptr)
        return;
    CreateRenderBufferManager();
    RenderTexture* texture = GetRenderBufferManager().GetTempBuffer(kSide, kSide, 2, 0, 1, 0, 1);
    ASSERT_NE(nullptr, texture);
    ASSERT_TRUE(texture->IsCreated());
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    ExpectColorAttachmentOf(*texture);
    ExpectColumns(ReadBound(kSide), kSide, 0, kSide, color, "the temporary");
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(texture);
    DestroyRenderBufferManager();
}

// Back to the back buffer of a surfaceless context (placeholder surfaces without GL storage):
// framebuffer 0 is bound and GL reports no error (framebuffer 0 has no storage to clear here).
TEST_F(RenderTargetGLES, LeavingARenderTextureForThePlaceholderBackBufferRaisesNoGLError)
{
    if (m_Device == nullptr)
        return;
    while (glGetError() != GL_NO_ERROR)
    {
    }
    MakeActiveTexture();
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    ASSERT_TRUE(RenderTexture::SetActive(nullptr));
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    FramebufferGLES::BindRequested();
    EXPECT_EQ(GLenum(GL_NO_ERROR), glGetError());
    GLint draw = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    EXPECT_EQ(0, draw);
}
