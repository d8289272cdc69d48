// A shader's pass applied through the engine on the real OpenGL ES 3 device (Mesa, surfaceless
// EGL): the run-time shader built from a parsed form laid out as the content builder lays out
// "Unlit/Color" (its GLSL text from Tools/ContentBuild/Shaders), the variant's program made on
// first use, bound with the material sheet's values and the pass's state objects, a full-target
// quad drawn with the returned channel mask and read back against the colours the maths gives
// (unorm8 = round(255 x value)).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Camera/VariantWarmUpDrawing.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include <xxhash.h>
#include "Runtime/Shaders/Material.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/Serialized/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderRuntime.h"
#include "Runtime/Shaders/SubProgram.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/FakePersistentManager.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace passapplytest
{
constexpr int kSide = 64;

class PassApplicationGles : public glestest::GLESTargetTest
{
protected:
    PassApplicationGles() : GLESTargetTest(kSide, 0, 0, 1, 1) {}
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        // The texture class tells property sheets what to bind for a texture object.
        GetTypeRegistry().CallInitializeClassCallbacks();
    }
    static void TearDownTestSuite() { GetTypeRegistry().CallCleanupClassCallbacks(); }
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        CreateGlobalShaderPassContext();
        // The target's depth starts far away (the raw clear went past the call layer's cache).
        glDepthMask(GL_TRUE);
        glClearDepthf(1.0f);
        glClear(GL_DEPTH_BUFFER_BIT);
        Device().InvalidateState();
        Device().SetViewport(RectInt(0, 0, kSide, kSide));
        // Identity transforms: the quad's positions are clip coordinates. Set before a pass is
        // applied, which takes the built-in matrices with the other values.
        Device().SetProjectionMatrix(Matrix4x4f::identity);
        Device().SetViewMatrix(Matrix4x4f::identity);
        Device().SetWorldMatrix(Matrix4x4f::identity);
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            for (Shader* shader : m_Shaders)
                DestroySingleObject(shader);
            DestroyGlobalShaderPassContext();
        }
        GLESTargetTest::TearDown();
    }

    Shader* Build(const SerializedShader& parsed)
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        if (shader == nullptr)
            return nullptr;
        m_Shaders.push_back(shader);
        *shader->GetParsedForm() = parsed;
        shader->ParseAndBuild();
        shader->PostParse();
        return shader;
    }

    ShaderLab::Pass* FirstPass(Shader* shader)
    {
        ShaderLab::RuntimeShader* runtime = shader->GetShaderLabShader();
        if (runtime == nullptr || runtime == Shader::GetSharedErrorRuntimeShader() || runtime->GetActiveSubShader() == nullptr)
            return nullptr;
        return runtime->GetActiveSubShader()->GetPass(0);
    }

    // Two triangles over the whole target at depth 0, clockwise (the engine's front faces: a
    // pass culling back faces keeps them): position, a white vertex colour and uv 0..1, of which
    // the channels the pass reads are declared.
    void DrawFullQuad(uint32_t channelMask)
    {
        const float vertices[4][9] = {{-1, -1, 0, 1, 1, 1, 1, 0, 0}, {-1, 1, 0, 1, 1, 1, 1, 0, 1}, {1, 1, 0, 1, 1, 1, 1, 1, 1},
                                      {1, -1, 0, 1, 1, 1, 1, 1, 0}};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        GfxBuffer* vertexBuffer = MakeBuffer(GfxBufferDesc::kGfxBufferTargetVertex, vertices, sizeof(vertices), 36);
        GfxBuffer* indexBuffer = MakeBuffer(GfxBufferDesc::kGfxBufferTargetIndex, indices, sizeof(indices), 2);
        VertexChannelsInfo channels = {};
        channels.channels[0] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
        if (channelMask & (1u << 3))
            channels.channels[3] = VertexChannelInfo{0, 12, kVertexFormatFloat, 4};
        if (channelMask & (1u << 4))
            channels.channels[4] = VertexChannelInfo{0, 28, kVertexFormatFloat, 2};
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = 6;
        range.vertexCount = 4;
        VertexStreamSource stream{vertexBuffer, 36};
        Device().DrawBuffers(indexBuffer, 2, &stream, 1, &range, 1, Device().GetVertexDeclaration(&channels));
    }
    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(kSide * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    std::vector<Shader*> m_Shaders;
};
} // namespace passapplytest

using passapplytest::PassApplicationGles;

TEST_F(PassApplicationGles, UnlitColourPassDrawsTheMaterialColourOverTheWholeTarget)
{
    const std::string glsl = passapplytest::ReadShaderText("Unlit-Color.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::UnlitColor(glsl));
    ASSERT_NE(nullptr, shader);
    ASSERT_TRUE(shader->IsSupported());
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    EXPECT_EQ(2000, shader->GetShaderLabShader()->GetQueue());

    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    ShaderPropertySheet material;
    material.SetVector(FastPropertyName("_Color"), Vector4f(color[0], color[1], color[2], color[3]));
    ShaderLab::SubProgramSet programs;
    const uint32_t channels = pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, &programs, nullptr);
    // Only the position is read.
    ASSERT_EQ(0x1u, channels);
    ASSERT_NE(nullptr, programs.stages[1]);
    ASSERT_NE(nullptr, programs.stages[1]->GetGpuProgram());
    EXPECT_TRUE(programs.stages[1]->GetGpuProgram()->IsSupported());
    DrawFullQuad(channels);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // 63.75 -> 64, 153, 191.25 -> 191.
    const passapplytest::Pixel expected{passapplytest::Unorm(color[0]), passapplytest::Unorm(color[1]), passapplytest::Unorm(color[2]), passapplytest::Unorm(color[3])};
    EXPECT_EQ((passapplytest::Pixel{64, 153, 191, 255}), expected);
    const std::vector<passapplytest::Pixel> pixels = ReadBack();
    EXPECT_EQ(std::vector<passapplytest::Pixel>(passapplytest::kSide * passapplytest::kSide, expected), pixels);
}

TEST_F(PassApplicationGles, AVariantThatDoesNotCompileIsRetriedAndTheShaderQueuedForItsErrorShader)
{
    std::string broken = passapplytest::ReadShaderText("Unlit-Color.glsl");
    const size_t at = broken.find("out_Color = _Color;");
    ASSERT_NE(std::string::npos, at);
    broken.replace(at, 19, "out_Color = _Color +;");
    Shader* shader = Build(passapplytest::UnlitColor(broken));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    ShaderPropertySheet material;
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr, nullptr));
    // The refused variant went with its keywords: the pass has nothing left to try.
    EXPECT_TRUE(pass->GetState().incomplete);
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr, nullptr));
}

TEST_F(PassApplicationGles, SpritesDefaultBlendsThePremultipliedTintOverTheTarget)
{
    const std::string glsl = passapplytest::ReadShaderText("Sprites-Default.glsl");
    ASSERT_FALSE(glsl.empty());
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.source = 1;       // One
    record.destination = 10; // OneMinusSrcAlpha
    record.channels = 0x19;  // position, colour, first uv
    Shader* shader = Build(passapplytest::OnePassShader("Sprites/Default", glsl,
        {{"_MainTex", kSerializedPropertyTexture, {}}, {"_Color", kSerializedPropertyColor, {1, 1, 1, 1}},
            {"_RendererColor", kSerializedPropertyColor, {1, 1, 1, 1}}, {"_Flip", kSerializedPropertyVector, {1, 1, 1, 1}}},
        record));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);

    // A material's built sheet: the shader's defaults, its tint and a white texture.
    const uint8_t white[4] = {255, 255, 255, 255};
    const TextureID texture = Device().CreateTextureID();
    Device().UploadTexture2D(texture, kTexDim2D, white, sizeof(white), 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    const float tint[4] = {1.0f, 0.0f, 0.0f, 0.25f};
    ShaderPropertySheet material(MemLabelIdentifier::Shader, *shader->GetShaderLabShader()->GetDefaultProperties());
    material.SetVector(FastPropertyName("_Color"), Vector4f(tint[0], tint[1], tint[2], tint[3]));
    material.SetTextureWithID(FastPropertyName("_MainTex"), texture, kTexDim2D);
    const uint32_t channels = pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(0x19u, channels);
    DrawFullQuad(channels);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // Source (tint.rgb x a, a) = (0.25, 0, 0, 0.25) over the blue clear (0, 0, 1, 1):
    // rgb = src + (1 - 0.25) x dst = (0.25, 0, 0.75), alpha = 0.25 + 0.75 x 1 = 1.
    const double a = tint[3];
    const double expected[4] = {tint[0] * a, tint[1] * a, tint[2] * a + (1 - a), a + (1 - a)};
    const std::vector<passapplytest::Pixel> pixels = ReadBack();
    const int mismatches = passapplytest::CountFarFrom(pixels, expected);
    EXPECT_EQ(0, mismatches) << int(pixels[0][0]) << " " << int(pixels[0][1]) << " " << int(pixels[0][2]) << " " << int(pixels[0][3]);
    EXPECT_EQ((passapplytest::Pixel{64, 0, 191, 255}), (passapplytest::Pixel{passapplytest::Unorm(expected[0]), passapplytest::Unorm(expected[1]),
                                                           passapplytest::Unorm(expected[2]), passapplytest::Unorm(expected[3])}));
    Device().DeleteTexture(texture);
}

// "Sprites/Default" with a second variant under ETC1_EXTERNAL_ALPHA whose fragment program takes
// the alpha from _AlphaTex: with the keyword in the context a white texture whose alpha texel is
// 102 (0.4) is drawn premultiplied over the blue clear, (0.4, 0.4, 0.4 + 0.6, 0.4 + 0.6) ->
// (102, 102, 255, 255); without it the main texture's own alpha (1) draws white.
TEST_F(PassApplicationGles, TheExternalAlphaVariantIsChosenWhenTheContextEnablesItsKeyword)
{
    const std::string glsl = passapplytest::ReadShaderText("Sprites-Default.glsl");
    ASSERT_FALSE(glsl.empty());
    std::string external = glsl;
    const char* const sampled = "mediump vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;";
    const size_t at = external.find(sampled);
    ASSERT_NE(std::string::npos, at);
    external.insert(at + std::strlen(sampled), "\n    color.a = texture(_AlphaTex, vs_TEXCOORD0).r * vs_COLOR0.a;");
    const size_t sampler = external.find("uniform mediump sampler2D _MainTex;");
    ASSERT_NE(std::string::npos, sampler);
    external.insert(sampler, "uniform mediump sampler2D _AlphaTex;\n");
    const ShaderKeyword keyword = GetOrCreateShaderKeyword("ETC1_EXTERNAL_ALPHA", kShaderKeywordTypeBuiltinVariantOption);
    SerializedShader parsed = passapplytest::SpritesDefault(glsl);
    SerializedPass& serializedPass = parsed.m_SubShaders[0].m_Passes[0];
    SerializedSubProgram vertex = passapplytest::GlslVariant(external, 0x19);
    vertex.m_KeywordSet.Enable(keyword);
    SerializedSubProgram fragment = passapplytest::GlslVariant(std::string(), 0);
    fragment.m_KeywordSet.Enable(keyword);
    serializedPass.m_Programs[1].m_SubPrograms.push_back(vertex);
    serializedPass.m_Programs[2].m_SubPrograms.push_back(fragment);
    Shader* shader = Build(parsed);
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);

    const uint8_t white[4] = {255, 255, 255, 255};
    const uint8_t alpha[4] = {102, 102, 102, 255};
    const TextureID mainTexture = Device().CreateTextureID();
    const TextureID alphaTexture = Device().CreateTextureID();
    Device().UploadTexture2D(mainTexture, kTexDim2D, white, sizeof(white), 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    Device().UploadTexture2D(alphaTexture, kTexDim2D, alpha, sizeof(alpha), 1, 1, kFormatRGBA8_UNorm, 1, 0, 0);
    ShaderPropertySheet material(MemLabelIdentifier::Shader, *shader->GetShaderLabShader()->GetDefaultProperties());
    material.SetTextureWithID(FastPropertyName("_MainTex"), mainTexture, kTexDim2D);
    material.SetTextureWithID(FastPropertyName("_AlphaTex"), alphaTexture, kTexDim2D);
    ShaderPassContext& context = *GetGlobalShaderPassContext();
    struct Case
    {
        bool enabled;
        double a;
    };
    for (const Case& c : {Case{true, 102 / 255.0}, Case{false, 1.0}})
    {
        // Blue again (past the call layer's cache).
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        Device().InvalidateState();
        if (c.enabled)
            context.keywords.Enable(keyword);
        else
            context.keywords.Disable(keyword);
        ShaderLab::SubProgramSet programs;
        const uint32_t channels = pass->ApplyPass(0, &material, context, shader, 0, nullptr, &programs, nullptr);
        ASSERT_EQ(0x19u, channels);
        ASSERT_NE(nullptr, programs.stages[1]);
        EXPECT_EQ(c.enabled, programs.stages[1]->GetKeywords().IsEnabled(keyword));
        DrawFullQuad(channels);
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
        const double expected[4] = {c.a, c.a, c.a + (1 - c.a), c.a + (1 - c.a)};
        const std::vector<passapplytest::Pixel> pixels = ReadBack();
        EXPECT_EQ(0, passapplytest::CountFarFrom(pixels, expected))
            << c.enabled << ": " << int(pixels[0][0]) << " " << int(pixels[0][1]) << " " << int(pixels[0][2]) << " " << int(pixels[0][3]);
    }
    context.keywords.Disable(keyword);
    Device().DeleteTexture(mainTexture);
    Device().DeleteTexture(alphaTexture);
}

// A material on "Sprites/Default" with a texture object and a tint, applied through SetPass: the
// built sheet carries the saved values to the programs. An opaque texel times the tint (alpha 1,
// so the blend leaves it as it is).
TEST_F(PassApplicationGles, MaterialSetPassDrawsItsTextureTintedByItsColour)
{
    const std::string glsl = passapplytest::ReadShaderText("Sprites-Default.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::SpritesDefault(glsl));
    ASSERT_NE(nullptr, shader);
    Material* material = Material::CreateMaterial(shader, 0);
    ASSERT_NE(nullptr, material);
    EXPECT_EQ(1, material->GetPassCount());

    const ColorRGBA32 texel(200, 100, 50, 255);
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    ASSERT_TRUE(texture->InitTexture(1, 1, kTexFormatRGBA32, 0));
    ASSERT_TRUE(texture->SetPixels32(0, &texel, 1));
    texture->Apply(false, false);
    const ColorRGBAf tint(0.5f, 1.0f, 0.25f, 1.0f);
    material->SetTexture(FastPropertyName("_MainTex"), texture);
    material->SetColor(FastPropertyName("_Color"), tint);
    EXPECT_EQ(texture, material->GetTexture(FastPropertyName("_MainTex")));
    EXPECT_EQ(texture->GetTextureID(), material->GetProperties().FindTextureID(FastPropertyName("_MainTex")));
    EXPECT_TRUE(texture->IsUploaded());

    const uint32_t channels = material->SetPass(0, *GetGlobalShaderPassContext());
    ASSERT_EQ(0x19u, channels);
    DrawFullQuad(channels);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

    // 200 x 0.5 = 100, 100 x 1 = 100, 50 x 0.25 = 12.5 -> 12 or 13 (within one).
    const double expected[4] = {texel.r / 255.0 * tint.r, texel.g / 255.0 * tint.g, texel.b / 255.0 * tint.b, 1.0};
    const std::vector<passapplytest::Pixel> pixels = ReadBack();
    const int mismatches = passapplytest::CountFarFrom(pixels, expected);
    EXPECT_EQ(0, mismatches) << int(pixels[0][0]) << " " << int(pixels[0][1]) << " " << int(pixels[0][2]) << " " << int(pixels[0][3]);

    // A pass the shader lacks draws nothing.
    {
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(ShaderLab::kNoDrawChannels, material->SetPass(1, *GetGlobalShaderPassContext()));
        EXPECT_EQ((std::vector<std::string>{"Material 'Sprites/Default' has no pass 1 (its shader has 1)"}), log.Messages());
    }
    DestroySingleObject(material);
    DestroySingleObject(texture);
}

namespace passapplytest
{
class MaterialGles : public PassApplicationGles
{
protected:
    Material* SpriteMaterial()
    {
        const std::string glsl = ReadShaderText("Sprites-Default.glsl");
        Shader* shader = glsl.empty() ? nullptr : Build(SpritesDefault(glsl));
        Material* material = shader != nullptr ? Material::CreateMaterial(shader, 0) : nullptr;
        if (material != nullptr)
            m_Materials.push_back(material);
        return material;
    }
    void TearDown() override
    {
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        PassApplicationGles::TearDown();
    }
    std::vector<Material*> m_Materials;
};
} // namespace passapplytest

using passapplytest::MaterialGles;

TEST_F(MaterialGles, AbsentPropertiesReadAsNothingWithAnErrorOnlyOnASupportedShader)
{
    Material* material = SpriteMaterial();
    ASSERT_NE(nullptr, material);
    Material* withoutShader = Material::CreateMaterial(nullptr, 0);
    m_Materials.push_back(withoutShader);
    LogCollector log(LogCollector::kQuietConsole);
    // No shader: neutral answers, silently.
    EXPECT_EQ(0.0f, withoutShader->GetFloat(FastPropertyName("_Nope")));
    EXPECT_EQ(0.0f, withoutShader->GetColor(FastPropertyName("_Nope")).a);
    EXPECT_EQ(nullptr, withoutShader->GetTexture(FastPropertyName("_Nope")));
    EXPECT_FALSE(material->HasProperty(FastPropertyName("_Nope")));
    EXPECT_TRUE(material->HasProperty(FastPropertyName("_Flip")));
    // Every declared texture has a saved entry after the build: null, quietly.
    EXPECT_NE(nullptr, material->GetSavedProperties().FindTexEnv(FastPropertyName("_MainTex")));
    EXPECT_EQ(nullptr, material->GetTexture(FastPropertyName("_MainTex")));
    EXPECT_TRUE(log.Messages().empty()) << ::testing::PrintToString(log.Messages());
    EXPECT_EQ(0.0f, material->GetFloat(FastPropertyName("_Nope")));
    const ColorRGBAf absent = material->GetColor(FastPropertyName("_Nope"));
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), (std::vector<float>{absent.r, absent.g, absent.b, absent.a}));
    EXPECT_EQ(nullptr, material->GetTexture(FastPropertyName("_X")));
    const std::vector<LogCollector::Entry> entries = log.Entries();
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("Material doesn't have a float or range property '_Nope'", entries[0].message);
    EXPECT_EQ("Material doesn't have a color property '_Nope'", entries[1].message);
    EXPECT_EQ("Material doesn't have a texture property '_X'", entries[2].message);
    for (const LogCollector::Entry& entry : entries)
    {
        EXPECT_EQ(LogTypeError, entry.type);
        EXPECT_EQ(material->GetInstanceID(), entry.instanceID);
    }
}

TEST_F(MaterialGles, SavedValuesSurviveARebuildAndValuesOfUndeclaredPropertiesDoNot)
{
    Material* material = SpriteMaterial();
    ASSERT_NE(nullptr, material);
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    material->SetFloat(FastPropertyName("_Undeclared"), 3.0f);
    material->SetTextureScale(FastPropertyName("_MainTex"), Vector2f(2.0f, 3.0f));
    EXPECT_EQ(3.0f, material->GetFloat(FastPropertyName("_Undeclared")));
    material->BuildProperties();
    EXPECT_EQ(0.0f, material->GetFloat(FastPropertyName("_Undeclared")));
    const ColorRGBAf color = material->GetColor(FastPropertyName("_Color"));
    EXPECT_EQ((std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}), (std::vector<float>{color.r, color.g, color.b, color.a}));
    EXPECT_EQ(2.0f, material->GetTextureScale(FastPropertyName("_MainTex")).x);
    const Vector4f st = material->GetVector(FastPropertyName("_MainTex_ST"));
    EXPECT_EQ((std::vector<float>{2.0f, 3.0f, 0.0f, 0.0f}), (std::vector<float>{st.x, st.y, st.z, st.w}));
}

TEST_F(MaterialGles, KeywordsKeepASortedTextAndARepeatedChangeDoesNotRehash)
{
    Material* material = SpriteMaterial();
    ASSERT_NE(nullptr, material);
    material->EnableKeyword("_Z");
    material->EnableKeyword("_A");
    EXPECT_EQ(std::string("_A _Z"), std::string(material->GetKeywordText().c_str()));
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    data->Release();
    const uint32_t computed = material->GetHashComputationCount();
    material->EnableKeyword("_A");
    material->DisableKeyword("_Nope");
    SharedMaterialData* again = material->AcquireSharedMaterialData();
    again->Release();
    EXPECT_EQ(computed, material->GetHashComputationCount());
    EXPECT_TRUE(material->IsKeywordEnabled("_Z"));
    material->DisableKeyword("_Z");
    EXPECT_FALSE(material->IsKeywordEnabled("_Z"));
    EXPECT_EQ(std::string("_A"), std::string(material->GetKeywordText().c_str()));
    // Shader changes keep keywords and reset the queue.
    material->SetShader(material->GetShader());
    EXPECT_TRUE(material->IsKeywordEnabled("_A"));
    EXPECT_EQ(-1, material->GetCustomRenderQueue());
}

TEST_F(MaterialGles, AChangeWhileTheDataIsHeldCopiesItAndLeavesTheHeldOneAsItWas)
{
    Material* material = SpriteMaterial();
    ASSERT_NE(nullptr, material);
    material->SetFloat(FastPropertyName("_Undeclared"), 1.0f);
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(2, held->GetRefCount());
    const uint32_t heldHash = held->stateKeyHash;
    const ShaderKeywordSet heldKeywords = held->keywords;
    material->SetFloat(FastPropertyName("_Undeclared"), 2.0f);
    material->EnableKeyword("FOG_EXP");
    // Dirty data is refused by the non-building form.
    EXPECT_EQ(nullptr, material->TryAcquireSharedMaterialData());
    SharedMaterialData* fresh = material->AcquireSharedMaterialData();
    EXPECT_NE(held, fresh);
    EXPECT_EQ(1.0f, held->properties.GetFloat(held->properties.FindFloatProperty(FastPropertyName("_Undeclared"))));
    EXPECT_EQ(heldHash, held->stateKeyHash);
    EXPECT_TRUE(heldKeywords == held->keywords);
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();
    SharedMaterialData* clean = material->TryAcquireSharedMaterialData();
    EXPECT_EQ(fresh, clean);
    clean->Release();
    fresh->Release();
    EXPECT_EQ(1, fresh->GetRefCount());
}

TEST_F(MaterialGles, ACopyCarriesSavedValuesAndKeywordsAndIsReadyBeforeItsFirstDraw)
{
    Material* source = SpriteMaterial();
    ASSERT_NE(nullptr, source);
    EXPECT_EQ(nullptr, Material::CreateMaterialCopy(nullptr, 0));
    source->EnableKeyword("ETC1_EXTERNAL_ALPHA");
    source->SetFloat(FastPropertyName("_Undeclared"), 4.0f);
    source->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    Material* copy = Material::CreateMaterialCopy(source, 0);
    ASSERT_NE(nullptr, copy);
    m_Materials.push_back(copy);
    EXPECT_TRUE(copy->IsKeywordEnabled("ETC1_EXTERNAL_ALPHA"));
    EXPECT_EQ(0.25f, copy->GetColor(FastPropertyName("_Color")).g);
    // Only the saved set travels.
    EXPECT_EQ(0.0f, copy->GetFloat(FastPropertyName("_Undeclared")));
    SharedMaterialData* data = copy->TryAcquireSharedMaterialData();
    ASSERT_NE(nullptr, data);
    EXPECT_TRUE(data->keywords == source->GetKeywords());
    SharedMaterialData* sourceData = source->AcquireSharedMaterialData();
    EXPECT_EQ(sourceData->shadowCasterHash, data->shadowCasterHash);
    sourceData->Release();
    data->Release();
}

TEST_F(MaterialGles, ADestroyedShaderLeavesItsMaterialsOnTheErrorShaderAndHeldDataAsItWas)
{
    Material* material = SpriteMaterial();
    ASSERT_NE(nullptr, material);
    Shader* shader = material->GetShader();
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ASSERT_EQ(shader, held->shader);
    m_Shaders.erase(std::find(m_Shaders.begin(), m_Shaders.end(), shader));
    DestroySingleObject(shader);
    SharedMaterialData* after = material->TryAcquireSharedMaterialData();
    ASSERT_NE(nullptr, after);
    EXPECT_NE(held, after);
    EXPECT_EQ(Shader::GetDefaultErrorShaderIfLoaded(), after->shader);
    EXPECT_EQ(shader, held->shader);
    after->Release();
    held->Release();
}

TEST_F(MaterialGles, BuiltinMaterialsAreMadeOnceAndHidden)
{
    Material* stencil = GetStencilWriteMaterial();
    ASSERT_NE(nullptr, stencil);
    EXPECT_EQ(stencil, GetStencilWriteMaterial());
    EXPECT_EQ(61u, stencil->GetHideFlags());
    Material* standard = GetDefaultStandardMaterial();
    ASSERT_NE(nullptr, standard);
    EXPECT_NE(stencil, standard);
    EXPECT_EQ(standard, GetDefaultStandardMaterial());
}

TEST_F(MaterialGles, ATextureTheShaderFixesReplacesTheMaterialsAtEveryBuild)
{
    const std::string glsl = passapplytest::ReadShaderText("Sprites-Default.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::SpritesDefault(glsl));
    ASSERT_NE(nullptr, shader);
    Texture2D* fixed = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    Texture2D* own = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    ASSERT_TRUE(fixed->InitTexture(1, 1, kTexFormatRGBA32, 0));
    ASSERT_TRUE(own->InitTexture(1, 1, kTexFormatRGBA32, 0));
    shader->SetNonModifiableTexture("_MainTex", PPtr<Texture>(fixed->GetInstanceID()));
    Material* material = Material::CreateMaterial(shader, 0);
    m_Materials.push_back(material);
    const FastPropertyName mainTex("_MainTex");
    EXPECT_EQ(fixed, material->GetTexture(mainTex));
    material->SetTexture(mainTex, own);
    EXPECT_EQ(own, material->GetTexture(mainTex));
    material->BuildProperties();
    EXPECT_EQ(fixed, material->GetTexture(mainTex));
    EXPECT_EQ(fixed->GetTextureID(), material->GetProperties().FindTextureID(mainTex));
    DestroySingleObject(material);
    m_Materials.pop_back();
    DestroySingleObject(fixed);
    DestroySingleObject(own);
}

namespace
{
// "Unlit/Color" with a float "_Cull" its pass culls by and, as a second pass, the same programs
// lit as "SHADOWCASTER".
SerializedShader UnlitColorWithShadowCaster(const std::string& glsl)
{
    SerializedShader shader = passapplytest::OnePassShader("Unlit/Color", glsl,
        {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}, {"_Cull", kSerializedPropertyFloat, {2, 0, 0, 0}}}, passapplytest::PassRecord());
    SerializedPass& lit = shader.m_SubShaders[0].m_Passes[0];
    lit.m_State.culling.name = FastPropertyName("_Cull");
    SerializedPass caster = lit;
    caster.m_State.culling = SerializedShaderFloatValue(2.0f);
    caster.m_State.m_Tags.Set(GetBuiltinShaderTags().lightMode, GetShaderTagID("SHADOWCASTER"));
    shader.m_SubShaders[0].m_Passes.push_back(caster);
    return shader;
}
} // namespace

TEST_F(MaterialGles, TheShadowCasterHashFollowsTheValuesAndKeywordsItsPassDrawsWith)
{
    const std::string glsl = passapplytest::ReadShaderText("Unlit-Color.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(UnlitColorWithShadowCaster(glsl));
    ASSERT_NE(nullptr, shader);
    int32_t casterIndex = -1;
    ASSERT_NE(nullptr, shader->GetShadowCasterPass(&casterIndex));
    EXPECT_EQ(1, casterIndex);
    Material* first = Material::CreateMaterial(shader, 0);
    Material* second = Material::CreateMaterial(shader, 0);
    m_Materials.push_back(first);
    m_Materials.push_back(second);
    const FastPropertyName color("_Color");
    auto hashOf = [](Material* material) {
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        const uint32_t hash = data->shadowCasterHash;
        data->Release();
        return hash;
    };
    const uint32_t initial = hashOf(first);
    EXPECT_NE(0u, initial);
    EXPECT_EQ(initial, hashOf(second));
    // The caster's programs read "_Color": a change rehashes; an undeclared value does not.
    first->SetColor(color, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    const uint32_t red = hashOf(first);
    EXPECT_NE(initial, red);
    const uint32_t computations = first->GetHashComputationCount();
    first->SetFloat(FastPropertyName("_Undeclared"), 5.0f);
    EXPECT_EQ(red, hashOf(first));
    EXPECT_EQ(computations, first->GetHashComputationCount());
    second->SetColor(color, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(red, hashOf(second));
    // Keywords are part of what it draws with, and a copy has its hash before its first draw.
    second->EnableKeyword("FOG_EXP");
    const uint32_t keyworded = hashOf(second);
    EXPECT_NE(red, keyworded);
    Material* copy = Material::CreateMaterialCopy(second, 0);
    ASSERT_NE(nullptr, copy);
    m_Materials.push_back(copy);
    SharedMaterialData* copied = copy->TryAcquireSharedMaterialData();
    ASSERT_NE(nullptr, copied);
    EXPECT_EQ(keyworded, copied->shadowCasterHash);
    copied->Release();
    // Without a shadow-caster pass there is nothing to hash.
    Material* plain = Material::CreateMaterial(Build(passapplytest::UnlitColor(glsl)), 0);
    m_Materials.push_back(plain);
    EXPECT_EQ(0u, hashOf(plain));
}

TEST_F(MaterialGles, RehashingMakesThePassStateObjectsOfTheMaterialsStateKey)
{
    const std::string glsl = passapplytest::ReadShaderText("Unlit-Color.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(UnlitColorWithShadowCaster(glsl));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* lit = FirstPass(shader);
    ASSERT_NE(nullptr, lit);
    Material* material = Material::CreateMaterial(shader, 0);
    m_Materials.push_back(material);
    material->SetFloat(FastPropertyName("_Cull"), 0.0f);
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    const int32_t key = int32_t(data->stateKeyHash);
    data->Release();
    const float off = 0.0f;
    EXPECT_EQ(int32_t(XXH32(&off, sizeof(off), 0x8F37154Bu)), key);
    // Made by the rehash, before any pass is applied.
    const PassStateObjects* made = lit->GetState().FindStateObjects(key);
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(key, made->key);
    const int32_t count = lit->GetState().GetStateObjectCount();
    material->SetFloat(FastPropertyName("_Cull"), 1.0f);
    SharedMaterialData* front = material->AcquireSharedMaterialData();
    EXPECT_NE(key, int32_t(front->stateKeyHash));
    EXPECT_EQ(int32_t(front->stateKeyHash), lit->GetState().FindStateObjects(int32_t(front->stateKeyHash))->key);
    front->Release();
    EXPECT_EQ(count + 1, lit->GetState().GetStateObjectCount());
}

namespace
{
Material* s_PipelineMaterial = nullptr;
Material* PipelineDefault(int32_t kind)
{
    return kind == 0 ? s_PipelineMaterial : nullptr;
}
} // namespace

TEST_F(MaterialGles, TheDefaultMaterialIsThePipelinesWhenItGivesOneElseTheStandardOne)
{
    Material* standard = GetDefaultStandardMaterial();
    ASSERT_NE(nullptr, standard);
    EXPECT_EQ(standard, GetDefaultMaterial());
    Material* pipeline = Material::CreateMaterial(nullptr, 0);
    m_Materials.push_back(pipeline);
    SetMaterialRenderPipelineDefaultFunction(&PipelineDefault);
    EXPECT_EQ(standard, GetDefaultMaterial());
    s_PipelineMaterial = pipeline;
    EXPECT_EQ(pipeline, GetDefaultMaterial());
    SetMaterialRenderPipelineDefaultFunction(nullptr);
    s_PipelineMaterial = nullptr;
    EXPECT_EQ(standard, GetDefaultMaterial());
}

TEST_F(MaterialGles, TheUnusedAssetCollectionKeepsAMaterialsShaderAndSavedTextures)
{
    const std::string glsl = passapplytest::ReadShaderText("Sprites-Default.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::SpritesDefault(glsl));
    Texture2D* texture = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    Texture2D* unrelated = CreateTexture2DFromCode(0, MemLabelIdentifier::Texture);
    Material* material = Material::CreateMaterial(shader, 0);
    m_Materials.push_back(material);
    material->SetTexture(FastPropertyName("_MainTex"), texture);
    dynamic_array<GenericSlowGarbageCollector::Entry> table(MemLabelIdentifier::TempAlloc);
    for (Object* object : std::initializer_list<Object*>{material, shader, texture, unrelated})
        table.push_back({object, 0});
    GenericSlowGarbageCollector collector(table);
    collector.MarkRoot(material->GetInstanceID());
    collector.MarkAll();
    EXPECT_TRUE(collector.IsMarked(shader->GetInstanceID()));
    EXPECT_TRUE(collector.IsMarked(texture->GetInstanceID()));
    EXPECT_FALSE(collector.IsMarked(unrelated->GetInstanceID()));
    DestroySingleObject(material);
    m_Materials.pop_back();
    DestroySingleObject(texture);
    DestroySingleObject(unrelated);
}

namespace passapplytest
{
class VariantWarmUp : public PassApplicationGles
{
protected:
    void SetUp() override
    {
        PassApplicationGles::SetUp();
        if (!HasDevice())
            return;
        StaticVertexFormat::ResolveAll();
        InstallVariantWarmUpServices();
    }
    void TearDown() override
    {
        for (ShaderVariantCollection* collection : m_Collections)
            DestroySingleObject(collection);
        if (HasDevice())
        {
            RemoveVariantWarmUpServices();
            StaticVertexFormat::ClearAll();
        }
        PassApplicationGles::TearDown();
    }
    ShaderVariantCollection* Collection()
    {
        m_Collections.push_back(ProduceObject<ShaderVariantCollection>());
        return m_Collections.back();
    }
    std::vector<ShaderVariantCollection*> m_Collections;
};
} // namespace passapplytest

using passapplytest::VariantWarmUp;

TEST_F(VariantWarmUp, AListedVariantGetsItsProgramsAndOneDrawOnlyTheFirstTime)
{
    ASSERT_TRUE(HasDevice());
    const std::string glsl = passapplytest::ReadShaderText("Unlit-Color.glsl");
    ASSERT_FALSE(glsl.empty());
    Shader* shader = Build(passapplytest::UnlitColor(glsl));
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    ShaderLab::SubProgram* vertex = pass->GetState().programs[kShaderVertex]->GetSubProgram(0);
    ASSERT_EQ(nullptr, vertex->GetGpuProgram());
    ShaderVariantCollection* collection = Collection();
    collection->AddVariant(shader, "", 0);
    Device().BeginFrame();
    const uint64_t drawsBefore = Device().GetFrameStats().counters.drawCalls;
    EXPECT_EQ(1, WarmUpVariantCollection(*collection));
    ASSERT_NE(nullptr, vertex->GetGpuProgram());
    EXPECT_TRUE(vertex->GetGpuProgram()->IsSupported());
    EXPECT_EQ(drawsBefore + 1, Device().GetFrameStats().counters.drawCalls);
    // The second time nothing is drawn.
    EXPECT_EQ(0, WarmUpVariantCollection(*collection));
    EXPECT_EQ(drawsBefore + 1, Device().GetFrameStats().counters.drawCalls);
    Device().EndFrame();
}

namespace passapplytest
{
// The engine's error shader as the content builder makes it, stored as the built-in resource the
// engine loads it from.
class ErrorShaderGles : public PassApplicationGles
{
protected:
    void SetUp() override
    {
        PassApplicationGles::SetUp();
        if (!HasDevice())
            return;
        Shader::ReleaseDefaultErrorShader();
        const int32_t instanceID = m_Files.Store(kBuiltinResourceFile, 17, TypeOf<Shader>());
        Shader* made = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        ShaderWriteOutput output;
        const bool madeOk = BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR) + "/Internal-ErrorShader.json", *made, output);
        dynamic_array<uint8_t> stored(MemLabelIdentifier::TempAlloc);
        if (madeOk)
            WriteObjectLayout(*made, stored);
        DestroySingleObject(made);
        ASSERT_TRUE(madeOk) << ::testing::PrintToString(output.errors);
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
        ASSERT_EQ(built, Shader::GetDefaultErrorShader());
        ASSERT_NE(nullptr, Shader::GetSharedErrorRuntimeShader());
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            // Shaders switched to the error shader share its form: they go before it.
            for (Shader* shader : m_Shaders)
                DestroySingleObject(shader);
            m_Shaders.clear();
            Shader::ReleaseDefaultErrorShader();
            GetBuiltinResourceManager().DestroyAllResources();
        }
        PassApplicationGles::TearDown();
    }

    FakePersistentManager m_Files;
};
} // namespace passapplytest

using passapplytest::ErrorShaderGles;

// A variant that does not compile: the application gives up (no draw) and queues the shader; the
// error step finds its only pass out of variants, so the shader takes the error shader's form,
// whose pass draws magenta over the whole target.
TEST_F(ErrorShaderGles, AShaderWhoseVariantsAllFailDrawsMagentaAfterTheErrorStep)
{
    std::string broken = passapplytest::ReadShaderText("Unlit-Color.glsl");
    const size_t at = broken.find("out_Color = _Color;");
    ASSERT_NE(std::string::npos, at);
    broken.replace(at, 19, "out_Color = _Color +;");
    Shader* shader = Build(passapplytest::UnlitColor(broken));
    ASSERT_NE(nullptr, shader);
    ShaderLab::Pass* pass = FirstPass(shader);
    ASSERT_NE(nullptr, pass);
    ShaderPropertySheet material;
    EXPECT_EQ(ShaderLab::kNoDrawChannels, pass->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr, nullptr));
    EXPECT_TRUE(shader->IsSupported());
    {
        LogCollector log(LogCollector::kQuietConsole);
        ShaderHandleErrors();
    }
    ASSERT_FALSE(shader->IsSupported());
    ASSERT_EQ(Shader::GetSharedErrorRuntimeShader(), shader->GetShaderLabShader());
    ShaderLab::Pass* error = shader->GetShaderLabShader()->GetActiveSubShader()->GetPass(0);
    const uint32_t channels = error->ApplyPass(0, &material, *GetGlobalShaderPassContext(), shader, 0, nullptr, nullptr, nullptr);
    ASSERT_EQ(0x1u, channels);
    DrawFullQuad(channels);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const std::vector<passapplytest::Pixel> pixels = ReadBack();
    EXPECT_EQ(std::vector<passapplytest::Pixel>(passapplytest::kSide * passapplytest::kSide, passapplytest::Pixel{255, 0, 255, 255}), pixels);
}
