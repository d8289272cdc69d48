// The clear of a device that clears by drawing, on the real OpenGL ES 3 device (Mesa): the
// built-in clear shader built by the content builder from Tools/ContentBuild/Shaders, found as
// the engine finds it (the built-in resources), its pass for the clear flags drawn as a 0..1 quad
// over a viewport short of the target, read back against the colours the maths gives.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace clearquadtest
{
constexpr int kSide = 64;
using passapplytest::Pixel;

class ClearQuadGles : public glestest::GLESTargetTest
{
protected:
    // The target starts blue.
    ClearQuadGles() : GLESTargetTest(kSide, 0, 0, 1, 1) {}
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        GetTypeRegistry().CallInitializeClassCallbacks();
    }
    static void TearDownTestSuite() { GetTypeRegistry().CallCleanupClassCallbacks(); }
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        m_SavedCaps = GetGraphicsCaps();
        CreateGlobalShaderPassContext();
        UseTargetAsBackBuffer();
        SetBackBufferActive(Device());
        // The engine's built-in clear shader as the builder makes it, loaded under the built-in
        // resource the engine asks for.
        Shader::ReleaseDefaultErrorShader();
        const int32_t instanceID = m_Files.Store(kBuiltinResourceFile, 68, TypeOf<Shader>());
        Shader* made = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        ShaderWriteOutput output;
        const bool madeOk = BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR) + "/Internal-Clear.json", *made, output);
        dynamic_array<uint8_t> stored(MemLabelIdentifier::TempAlloc);
        if (madeOk)
            WriteObjectLayout(*made, stored);
        DestroySingleObject(made);
        ASSERT_TRUE(madeOk) << ::testing::PrintToString(output.errors);
        // Read back as a file's object is: the running platform's programs decoded.
        Shader* built = ProduceObject<Shader>(MemLabelIdentifier::Shader, instanceID);
        ASSERT_NE(nullptr, built);
        transfertest::MemoryData data(transfertest::Bytes(stored.begin(), stored.end()));
        LayoutBinaryReader reader;
        reader.BeginReading(data.Cacher(), 0, stored.size());
        reader.TransferObject(*built);
        reader.EndReading();
        built->ParseAndBuild();
        built->PostParse();
        Object::RegisterInstanceID(built);
        GetBuiltinResourceManager().RegisterBuiltinResources();
        Shader* clear = Shader::GetInternalClearShader();
        ASSERT_EQ(built, clear);
        ASSERT_NE(nullptr, clear->GetShaderLabShader());
        ASSERT_EQ(8, clear->GetShaderLabShader()->GetActiveSubShader()->GetPassCount());
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            Shader::ReleaseDefaultErrorShader();
            GetBuiltinResourceManager().DestroyAllResources();
            DestroyGlobalShaderPassContext();
            GetGraphicsCaps() = m_SavedCaps;
        }
        GLESTargetTest::TearDown();
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    FakePersistentManager m_Files;
    GraphicsCaps m_SavedCaps;
};

// Pixels of the rectangle [x0, x1) x [y0, y1) more than one step from inside, of the rest from outside.
int CountMismatches(const std::vector<Pixel>& pixels, int x0, int y0, int x1, int y1, const Pixel& inside, const Pixel& outside)
{
    int mismatches = 0;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            const Pixel& expected = x >= x0 && x < x1 && y >= y0 && y < y1 ? inside : outside;
            const Pixel& got = pixels[size_t(y) * kSide + x];
            for (int c = 0; c < 4; ++c)
                mismatches += std::abs(int(got[c]) - int(expected[c])) > 1;
        }
    return mismatches;
}
} // namespace clearquadtest

using clearquadtest::ClearQuadGles;

TEST_F(ClearQuadGles, AQuadClearFillsTheViewportWithTheColourAndLeavesTheRest)
{
    if (!HasDevice())
        return;
    GetGraphicsCaps().usesGenericClearQuad = true;
    const Matrix4x4f projection = Device().GetProjectionMatrix();
    // The quad spans the viewport: pixels 16..47 across, 8..31 up (centres at +0.5 all inside).
    Device().SetViewport(RectInt(16, 8, 32, 24));
    const float color[4] = {0.2f, 0.4f, 0.6f, 1.0f};
    LogCollector log(LogCollector::kQuietConsole);
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const clearquadtest::Pixel blue{0, 0, 255, 255};
    // round(255 x (0.2, 0.4, 0.6, 1)) = (51, 102, 153, 255).
    const clearquadtest::Pixel cleared{passapplytest::Unorm(color[0]), passapplytest::Unorm(color[1]), passapplytest::Unorm(color[2]), 255};
    EXPECT_EQ((clearquadtest::Pixel{51, 102, 153, 255}), cleared);
    std::vector<clearquadtest::Pixel> pixels = ReadBack();
    EXPECT_EQ(0, clearquadtest::CountMismatches(pixels, 16, 8, 48, 32, cleared, blue)) << int(pixels[10 * clearquadtest::kSide + 20][0]) << " " << int(pixels[10 * clearquadtest::kSide + 20][2]);
    EXPECT_FALSE(Device().GetWireframe());
    EXPECT_EQ(0, std::memcmp(&projection, &Device().GetProjectionMatrix(), sizeof(projection))) << "the matrices are put back";

    // Depth alone (pass 2) writes no colour.
    Device().SetViewport(RectInt(0, 0, 32, 32));
    const float red[4] = {1, 0, 0, 1};
    GraphicsHelper::Clear(kGfxClearDepth, red, 1.0f, 0);
    pixels = ReadBack();
    EXPECT_EQ(0, clearquadtest::CountMismatches(pixels, 16, 8, 48, 32, cleared, blue));
    EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
}
