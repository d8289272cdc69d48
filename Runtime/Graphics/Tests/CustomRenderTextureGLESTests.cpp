// A custom render texture initialised and updated by the manager on the real OpenGL ES 3 device
// (Mesa): the initialisation material's blit fills the texture, the update material draws its
// zone, and a double-buffered texture shows its last drawn content after the next update's copy.
// The expected bytes are the materials' colours.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/CustomRenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/TestModules.h"

namespace customtexturegles
{
constexpr int32_t kSide = 4;

// Places each zone's quad from the packed centres and sizes: vertex v of zone v / 6, corners
// bottom-left, bottom-right, top-right, top-left as 0 1 2, 0 2 3.
const char* const kZoneProgram =
    "#ifdef VERTEX\n"
    "#version 300 es\n"
    "uniform highp vec4 CustomRenderTextureCenters[16];\n"
    "uniform highp vec4 CustomRenderTextureSizesAndRotations[16];\n"
    "void main() {\n"
    "  int zone = gl_VertexID / 6; int corners[6] = int[6](0, 1, 2, 0, 2, 3); int c = corners[gl_VertexID - zone * 6];\n"
    "  vec2 offset = vec2((c == 1 || c == 2) ? 0.5 : -0.5, c >= 2 ? 0.5 : -0.5);\n"
    "  vec2 p = CustomRenderTextureCenters[zone].xy + offset * CustomRenderTextureSizesAndRotations[zone].xy;\n"
    "  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);\n"
    "}\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = _Color; }\n"
    "#endif\n";

// The blit's quad through the device's matrices.
const char* const kBlitProgram =
    "#ifdef VERTEX\n"
    "#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\n"
    "uniform highp mat4 kestu_MatrixVP;\n"
    "in highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "#version 300 es\n"
    "precision mediump float;\n"
    "uniform mediump vec4 _Color;\n"
    "layout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = _Color; }\n"
    "#endif\n";

using Bytes = std::vector<uint8_t>;

class CustomRenderTextureGLES : public texturetest::GLESDeviceTest
{
protected:
    static void SetUpTestSuite()
    {
        SetUpTestModules({.modules = {"Graphics", "Misc", "Shaders"}});
        Texture::InitializeClass();
    }
    void SetUp() override
    {
        GLESDeviceTest::SetUp();
        // Programs are made by the real device.
        if (m_Device != nullptr)
            SetRealGfxDevice(m_Device);
        // What the engine's start-up makes for material passes.
        if (GetGlobalShaderPassContext() == nullptr)
        {
            CreateGlobalShaderPassContext();
            m_MadeContext = true;
        }
        if (GetCustomRenderTextureManagerPtr() == nullptr)
            CreateCustomRenderTextureManager();
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroySingleObject(*it);
        if (m_MadeContext)
            DestroyGlobalShaderPassContext();
        if (m_Device != nullptr)
            SetRealGfxDevice(nullptr);
        GLESDeviceTest::TearDown();
    }

    Material* MakeMaterial(const char* program, uint32_t channels, const ColorRGBAf& color)
    {
        passapplytest::PassRecord record;
        record.cull = 0;
        record.zWrite = 0;
        record.zTest = 8;
        record.channels = channels;
        SerializedShader form = passapplytest::OnePassShader("Test/CustomTexture", program, {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, record);
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        *shader->GetParsedForm() = form;
        shader->ParseAndBuild();
        shader->PostParse();
        m_Objects.push_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName("_Color"), color);
        m_Objects.push_back(material);
        return material;
    }

    CustomRenderTexture* MakeTexture(bool doubleBuffered)
    {
        CustomRenderTexture* texture = CreateCustomRenderTexture();
        texture->SetWidth(kSide);
        texture->SetHeight(kSide);
        texture->SetColorFormat(0);
        texture->SetDepthFormat(0);
        texture->SetDoubleBuffered(doubleBuffered);
        m_Objects.push_back(texture);
        // The left half: columns 0 and 1.
        CustomRenderTextureZone zone;
        zone.center = Vector4f(0.25f, 0.5f, 0.5f, 0);
        zone.size = Vector4f(0.5f, 1, 1, 0);
        texture->SetUpdateZones(&zone, 1);
        texture->SetMaterial(MakeMaterial(kZoneProgram, 0, kZoneColor));
        texture->SetInitializationSource(1);
        texture->SetInitializationMaterial(MakeMaterial(kBlitProgram, 0x1, kFillColor));
        return texture;
    }

    static uint8_t Unorm(float value) { return uint8_t(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f)); }
    // The colour as the target stores it: a linear project's colours reach the shader linear.
    static Bytes Stored(const ColorRGBAf& color)
    {
        const bool linear = GetActiveColorSpace() == kLinearColorSpace;
        auto channel = [&](float v) { return Unorm(linear ? GammaToLinearSpace(v) : v); };
        return {channel(color.r), channel(color.g), channel(color.b), Unorm(color.a)};
    }
    static Bytes Read(RenderTexture& texture)
    {
        const TextureRecordGLES* record = GetGLTextureRecord(texture.GetTextureID());
        return record != nullptr ? ReadLevel(record->name, 0, kSide, kSide) : Bytes();
    }
    // Columns [0, split) hold left, the others right.
    static void ExpectHalves(const Bytes& pixels, const Bytes& left, const Bytes& right, const char* what)
    {
        ASSERT_EQ(size_t(kSide * kSide * 4), pixels.size()) << what;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x)
            {
                const size_t at = (size_t(y) * kSide + x) * 4;
                EXPECT_EQ(x < kSide / 2 ? left : right, Bytes(pixels.begin() + at, pixels.begin() + at + 4)) << what << " at " << x << ", " << y;
            }
    }

    const ColorRGBAf kZoneColor = ColorRGBAf(1.0f, 0.6f, 0.0f, 1.0f);
    const ColorRGBAf kFillColor = ColorRGBAf(0.0f, 0.2f, 1.0f, 1.0f);
    std::vector<Object*> m_Objects;
    bool m_MadeContext = false;
};

TEST_F(CustomRenderTextureGLES, AnUpdateDrawsItsZoneOverTheInitialisedTexture)
{
    if (m_Device == nullptr)
        return;
    CustomRenderTexture* texture = MakeTexture(false);
    texture->RequestInitialization();
    // The frame step sees the new material CRC and queues the update.
    GetCustomRenderTextureManagerPtr()->UpdateAll(true);
    EXPECT_EQ(1, texture->GetState().updateCount);
    ExpectHalves(Read(*texture), Stored(kZoneColor), Stored(kFillColor), "single buffer");
}

TEST_F(CustomRenderTextureGLES, ADoubleBufferedTextureShowsItsLastDrawAfterTheNextCopy)
{
    if (m_Device == nullptr)
        return;
    CustomRenderTexture* texture = MakeTexture(true);
    texture->RequestInitialization();
    CustomRenderTextureManager& manager = *GetCustomRenderTextureManagerPtr();
    manager.UpdateAll(true);
    ASSERT_NE(nullptr, texture->GetDoubleBuffer());
    // The update drew into the second buffer after copying the (filled) second buffer over.
    ExpectHalves(Read(*texture->GetDoubleBuffer()), Stored(kZoneColor), Stored(kFillColor), "second buffer after one update");
    ExpectHalves(Read(*texture), Stored(kFillColor), Stored(kFillColor), "texture after one update");
    texture->RequestUpdate(1);
    manager.UpdateAll(true);
    ExpectHalves(Read(*texture), Stored(kZoneColor), Stored(kFillColor), "texture after the second update's copy");
}
} // namespace customtexturegles
