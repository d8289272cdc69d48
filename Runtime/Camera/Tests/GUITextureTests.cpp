// GUI textures on the recorder device: pixel snapping through the alignment matrices, the
// rounded-rectangle values, the quad and nine-slice chunks, pass selection and the errors.
#include "Runtime/Camera/RenderLayers/GUITexture.h"
#include <cmath>
#include <limits>
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
constexpr float kGUINaN = std::numeric_limits<float>::quiet_NaN();

// Identity matrices and no screen size between tests, as at start.
struct GUIAlignmentScope
{
    GUIAlignmentScope(float width, float height) { SetGUIAlignmentScreenSize(width, height); }
    ~GUIAlignmentScope()
    {
        SetGUIAlignmentMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
        SetGUIAlignmentScreenSize(0, 0);
    }
};

// GUI pixels of a 100 x 100 screen to clip space and back.
void SetGUIPixelMatrices()
{
    Matrix4x4f matrix, inverse;
    matrix.SetOrtho(0, 100, 0, 100, -1, 1);
    ASSERT_TRUE(InvertMatrix4x4Full(matrix, inverse));
    SetGUIAlignmentMatrices(matrix, inverse);
}
} // namespace

namespace
{
// The recorder with its dynamic geometry buffer, a 16 x 16 texture and a two-pass material.
class GUITextureDrawTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(batchertest::kBatcherTestModules);
        SetGfxDevice(&m_Device);
        // Texture values reach property sheets through the texture class's query.
        Texture::InitializeClass();
        m_Device.EnableDynamicVBO();
        StaticVertexFormat::ResolveAll();
        CreateGlobalShaderPassContext();
        SerializedShader parsed = batchertest::OnePassShader(std::string(), 0x19);
        parsed.m_SubShaders[0].m_Passes.push_back(parsed.m_SubShaders[0].m_Passes[0]);
        m_Shader = batchertest::BuildShader(parsed);
        ASSERT_NE(nullptr, batchertest::PassOf(m_Shader, 1));
        m_Material = Material::CreateMaterial(m_Shader, 0);
        m_Material->SetName("GUI");
        m_Texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
        ASSERT_TRUE(m_Texture->InitTexture(16, 16, kTexFormatRGBA32));
        m_Device.ClearLines();
    }
    void TearDown() override
    {
        DestroySingleObject(m_Texture);
        DestroySingleObject(m_Material);
        DestroySingleObject(m_Shader);
        // The texture class stays initialised, as start-up leaves it: its clean-up would take
        // the ID map of every texture other tests keep (the built-in ones among them).
        DestroyGlobalShaderPassContext();
        SetGfxDevice(nullptr);
    }
    std::vector<std::string> ChunkLines() const
    {
        std::vector<std::string> lines;
        for (const std::string& line : m_Device.GetLines())
            if (line.rfind("DynamicVBO.", 0) == 0)
                lines.push_back(line.substr(0, line.find('(')) + (line.rfind("DynamicVBO.DrawChunk", 0) == 0 ? "" : line.substr(line.find('('))));
        return lines;
    }

    GfxDeviceRecorder m_Device;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
    Texture2D* m_Texture = nullptr;
};
} // namespace

BATCHER_TEST_F(GUITexture, AlignmentSnapsToTheNearestPixelAndLeavesPointsAloneWithoutAScreenSize, GUITextureDrawTest)
{
    {
        GUIAlignmentScope scope(0, 0);
        Vector2f pixel;
        const Vector2f point = AlignPointToPixels(Vector2f(0.1f, 0.05f), &pixel);
        EXPECT_EQ(0.1f, point.x);
        EXPECT_EQ(0.05f, point.y);
        EXPECT_EQ(0.1f, pixel.x);
        const Rectf rect = AlignRectToPixels(Rectf(1.3f, 2.6f, 3.2f, 4.7f));
        EXPECT_EQ(1.3f, rect.x);
        EXPECT_FLOAT_EQ(4.7f, rect.height);
    }
    {
        // Clip (0.1, 0.05): floor(100 x 1.1 / 2 + 0.48) = 55, floor(100 x 1.05 / 2 + 0.48) = 52;
        // back: 55 / 50 - 1, 52 / 50 - 1.
        GUIAlignmentScope scope(100, 100);
        Vector2f pixel;
        const Vector2f point = AlignPointToPixels(Vector2f(0.1f, 0.05f), &pixel);
        EXPECT_EQ(55.0f, pixel.x);
        EXPECT_EQ(52.0f, pixel.y);
        EXPECT_NEAR(0.1f, point.x, 1e-6f);
        EXPECT_NEAR(0.04f, point.y, 1e-6f);
    }
    {
        // In GUI pixels: x + 0.48 floored; the second corner is the snapped first plus the size.
        GUIAlignmentScope scope(100, 100);
        SetGUIPixelMatrices();
        Rectf pixels;
        const Rectf rect = AlignRectToPixels(Rectf(10.3f, 20.6f, 30.2f, 9.7f), &pixels);
        EXPECT_NEAR(10.0f, rect.x, 1e-4f);
        EXPECT_NEAR(21.0f, rect.y, 1e-4f);
        EXPECT_NEAR(30.0f, rect.width, 1e-4f);
        EXPECT_NEAR(10.0f, rect.height, 1e-4f);
        EXPECT_EQ(10.0f, pixels.x);
        EXPECT_EQ(21.0f, pixels.y);
        EXPECT_EQ(30.0f, pixels.width);
        EXPECT_EQ(10.0f, pixels.height);
    }
}

BATCHER_TEST_F(GUITexture, RoundedRectValuesClampRadiiToHalfTheShorterSideAndBordersToWhatTheCornerLeaves, GUITextureDrawTest)
{
    struct Case
    {
        Rectf rect;
        Vector4f borders;
        Vector4f radii;
        Vector4f expectedBorders;
        Vector4f expectedRadii;
    };
    const Case cases[] = {
        // 100 x 40: radius 30 becomes 20; no borders give the whole rectangle twice.
        {Rectf(0, 0, 100, 40), Vector4f(0, 0, 0, 0), Vector4f(30, 30, 30, 30), Vector4f(100, 40, 100, 40), Vector4f(20, 20, 20, 20)},
        // Left 90 with radius 20: 100 - 20 = 80; top 90: 40 - 20; negative widths and radii 0.
        {Rectf(0, 0, 100, 40), Vector4f(90, 90, -5, 3), Vector4f(20, 20, -1, 20), Vector4f(80, 20, 0, 3), Vector4f(20, 20, 0, 20)},
        // Not a number is no width or radius.
        {Rectf(0, 0, 100, 40), Vector4f(kGUINaN, 1, 1, 1), Vector4f(kGUINaN, 5, 5, 5), Vector4f(0, 1, 1, 1), Vector4f(0, 5, 5, 5)},
        // A negative size is reported as 0 and leaves room for nothing.
        {Rectf(5, 6, -10, 8), Vector4f(2, 2, 2, 2), Vector4f(3, 3, 3, 3), Vector4f(0, 2, 0, 2), Vector4f(0, 0, 0, 0)},
    };
    for (const Case& c : cases)
    {
        const GUIRoundedRectValues values = CalculateGUIRoundedRectValues(c.rect, c.borders, c.radii);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ(c.expectedBorders.GetPtr()[i], values.borderWidths.GetPtr()[i]) << "border " << i << " of case at " << c.rect.width;
            EXPECT_EQ(c.expectedRadii.GetPtr()[i], values.cornerRadiuses.GetPtr()[i]) << "radius " << i << " of case at " << c.rect.width;
        }
        EXPECT_EQ(c.rect.x, values.rect.x);
        EXPECT_EQ(std::fmax(c.rect.width, 0.0f), values.rect.z);
    }
}

BATCHER_TEST_F(GUITexture, BordersMakeANineSliceGridAndNoBordersOneQuad, GUITextureDrawTest)
{
    DrawGUITexture(Rectf(0, 0, 64, 32), m_Texture, 4, 4, 4, 4, ColorRGBA32(255, 255, 255, 255), m_Material, 0);
    EXPECT_EQ((std::vector<std::string>{"DynamicVBO.GetChunk(24, 16, 2, 54, 0)", "DynamicVBO.ReleaseChunk(16, 54)", "DynamicVBO.DrawChunk"}), ChunkLines());
    m_Device.ClearLines();
    DrawGUITexture(Rectf(0, 0, 64, 32), m_Texture, ColorRGBA32(255, 255, 255, 255), m_Material, 0);
    EXPECT_EQ((std::vector<std::string>{"DynamicVBO.GetChunk(24, 4, 2, 6, 0)", "DynamicVBO.ReleaseChunk(4, 6)", "DynamicVBO.DrawChunk"}), ChunkLines());
}

BATCHER_TEST_F(GUITexture, PassMinusOneDrawsEveryPassAndAnInvalidPassIsLoggedEveryTimeAndDrawsNothing, GUITextureDrawTest)
{
    const ColorRGBA32 white(255, 255, 255, 255);
    DrawGUITexture(Rectf(0, 0, 8, 8), m_Texture, white, m_Material, -1);
    EXPECT_EQ(2u, m_Device.CountCalls("DynamicVBO.DrawChunk")) << testing::PrintToString(m_Device.GetLines());
    m_Device.ClearLines();
    DrawGUITexture(Rectf(0, 0, 8, 8), m_Texture, white, m_Material, 1);
    EXPECT_EQ(1u, m_Device.CountCalls("DynamicVBO.DrawChunk"));
    m_Device.ClearLines();

    LogCollector log;
    DrawGUITexture(Rectf(0, 0, 8, 8), m_Texture, white, m_Material, 3);
    DrawGUITexture(Rectf(0, 0, 8, 8), m_Texture, white, m_Material, 3);
    EXPECT_EQ(0u, m_Device.CountCalls("DynamicVBO.DrawChunk"));
    EXPECT_EQ((std::vector<std::string>(2, "Invalid pass number (3) for Graphics.DrawTexture. Material=GUI, npasses=2")), log.Messages());
}

BATCHER_TEST_F(GUITexture, ANullTextureIsLoggedAndDrawsNothing, GUITextureDrawTest)
{
    LogCollector log;
    DrawGUITexture(Rectf(0, 0, 8, 8), nullptr, ColorRGBA32(255, 255, 255, 255), m_Material, -1);
    EXPECT_EQ((std::vector<std::string>{"DrawGUITexture: texture is null"}), log.Messages());
    EXPECT_EQ(0u, m_Device.CountCalls("DynamicVBO.GetChunk"));
    EXPECT_EQ(0u, m_Device.CountCalls("DynamicVBO.DrawChunk"));
}

BATCHER_TEST_F(GUITexture, TheTextureAndRoundedRectValuesReachTheMaterial, GUITextureDrawTest)
{
    DrawGUITexture(Rectf(2, 3, 100, 40), m_Texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, ColorRGBA32(255, 255, 255, 255), Vector4f(90, 0, 0, 0),
        Vector4f(30, 30, 30, 30), m_Material, 0);
    const ShaderPropertySheet& sheet = m_Material->GetProperties();
    EXPECT_EQ(m_Texture->GetTextureID(), sheet.FindTextureID(FastPropertyName("_MainTex")));
    auto vector = [&](const char* name) {
        const int index = sheet.FindVectorProperty(FastPropertyName(name));
        EXPECT_GE(index, 0) << name;
        return index >= 0 ? sheet.GetVector(index) : Vector4f();
    };
    const Vector4f rect = vector("_Rect");
    EXPECT_EQ(2.0f, rect.x);
    EXPECT_EQ(3.0f, rect.y);
    EXPECT_EQ(100.0f, rect.z);
    EXPECT_EQ(40.0f, rect.w);
    EXPECT_EQ(20.0f, vector("_CornerRadiuses").x);
    EXPECT_EQ(80.0f, vector("_BorderWidths").x);
    EXPECT_EQ(0.0f, vector("_BorderWidths").y);
    const int srgb = sheet.FindFloatProperty(FastPropertyName("_ManualTex2SRGB"));
    ASSERT_GE(srgb, 0);
    EXPECT_EQ(0.0f, sheet.GetFloat(srgb)) << "gamma colour space";
}
