// A cached text's quads on the real OpenGL ES 3 device (Mesa, surfaceless EGL): streamed on the
// first draw and from the entry's own buffers on the second, each glyph lands where its layout
// rectangle maps to, in the text's colour.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/ModuleInterface.h"

using namespace fonttest;

namespace
{
constexpr int kSide = 64;

// Layout pixels (x right, y down from the top) onto the 64 x 64 target, in the vertex colour.
const char* const kTextProgram =
    "#version 300 es\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "out vec4 tint;\n"
    "void main() { gl_Position = vec4(in_POSITION0.x / 32.0 - 1.0, 1.0 - in_POSITION0.y / 32.0, 0.0, 1.0); tint = in_COLOR0; }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in vec4 tint;\n"
    "out vec4 result;\n"
    "void main() { result = tint; }\n"
    "#endif\n";

class CachedTextMeshGLES : public glestest::GLESTargetTest
{
protected:
    CachedTextMeshGLES() : GLESTargetTest(kSide, 0, 0, 1, 1) {}
    void SetUp() override
    {
        glestest::GLESTargetTest::SetUp();
        TextRendering::LoadTextRenderingModule();
        m_Font = NewLayoutTestFont();
    }
    void TearDown() override
    {
        TextRendering::UnloadTextRenderingModule();
        DestroyFont(m_Font);
        if (HasDevice())
            EndOfFrameGfxDeviceCleanup(Device());
        glestest::GLESTargetTest::TearDown();
    }
    std::vector<uint8_t> ReadPixels()
    {
        std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels.data()));
        return pixels;
    }

    TextRendering::Font* m_Font = nullptr;
};
}

TEST_F(CachedTextMeshGLES, GlyphQuadsLandWhereTheLayoutPutsThem)
{
    if (!HasDevice())
        return;
    GfxDevice& device = Device();
    GpuProgram* program = MakeProgram(kTextProgram);
    ASSERT_NE(nullptr, program);
    ASSERT_TRUE(program->IsSupported());
    BindProgram(program, ShaderPropertySheet());
    VertexChannelsInfo channels;
    std::memset(&channels, 0, sizeof(channels));
    channels.channels[kShaderChannelVertex] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    channels.channels[kShaderChannelColor] = VertexChannelInfo{0, 12, kVertexFormatColor, 4};
    VertexDeclaration* declaration = GetVertexDeclarationCached(device, channels, 1);

    // "a b" in red: glyphs 10 wide standing on the baseline at 12, 10 tall; 'b' after the advance
    // of 10 and the space's 5.
    const std::u16string text = u"a b";
    TextRendering::CachedTextMesh* entry = GetTextRenderingModuleInterface()->GetTextMeshGenerator(
        reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), m_Font, 0, 0, false, true, ColorRGBA32(255, 0, 0, 255), 0.0f, 4.0f,
        1.0f, 1.0f, 0, 0, 5);
    ASSERT_NE(nullptr, entry);
    struct Box
    {
        int x0, x1, top, bottom; // layout pixels, y down
    };
    const Box boxes[] = {{0, 10, 2, 12}, {15, 25, 2, 12}};
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "streamed" : "own buffers");
        const float blue[4] = {0.0f, 0.0f, 1.0f, 1.0f};
        device.Clear(kGfxClearColor, blue, 1.0f, 0);
        TextRendering::DrawCachedTextMeshPart(*entry, device, declaration, 0);
        EXPECT_EQ(pass == 1, entry->vertexBuffer != nullptr);
        const std::vector<uint8_t> pixels = ReadPixels();
        int wrong = 0;
        for (int row = 0; row < kSide; ++row) // rows from the bottom
        {
            const int y = kSide - 1 - row; // layout row of the pixel
            for (int x = 0; x < kSide; ++x)
            {
                bool inside = false;
                for (const Box& box : boxes)
                    inside = inside || (x >= box.x0 && x < box.x1 && y >= box.top && y < box.bottom);
                const uint8_t* p = &pixels[(size_t(row) * kSide + x) * 4];
                const uint8_t expected[4] = {uint8_t(inside ? 255 : 0), 0, uint8_t(inside ? 0 : 255), 255};
                if (std::memcmp(p, expected, 4) != 0 && wrong++ < 6)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]);
            }
        }
        EXPECT_EQ(0, wrong);
    }
}
