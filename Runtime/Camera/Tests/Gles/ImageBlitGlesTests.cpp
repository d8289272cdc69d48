// The blit and the image-effect chain on the real OpenGL ES 3 device (Mesa): the built-in copy
// shader's GLSL from Tools/ContentBuild/Shaders found by name through the script mapper, test
// shaders whose passes add a known amount, render textures filled by clears and read back. The
// expected bytes are round(255 x value) of what the shaders and clears write.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <string>
#include <vector>
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Blit.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Transform/Transform.h"

namespace blittest
{
using passapplytest::Pixel;
constexpr int kSide = 16;

// A constant colour (the uniform _Tint) over the quad; no texture.
const char* const kTintProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nuniform mediump vec4 _Tint;\n"
    "layout(location = 0) out mediump vec4 out_Color;\nvoid main() { out_Color = _Tint; }\n#endif\n";

// The source "_MainTex" sampled over the quad, declared by the shader's properties or not.
std::string SampleProgram()
{
    return passapplytest::ReadShaderText("Internal-BlitCopy.glsl");
}

class BlitGles : public glestest::GLESTargetTest
{
protected:
    BlitGles() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(spritetest::kSpriteRendererTestModules);
        Texture::InitializeClass();
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        m_OwnPool = !RenderBufferManagerExists();
        if (m_OwnPool)
            CreateRenderBufferManager();
        UseTargetAsBackBuffer();
        Device().BeginFrame();
        ForgetBlitMaterials();
        m_Mapper = ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader);
        m_PreviousMapper = GetManagerPtrFromContext(kScriptMapper);
        SetManagerPtrInContext(kScriptMapper, m_Mapper);
        passapplytest::PassRecord copy;
        copy.cull = 0;
        copy.zWrite = 0;
        copy.zTest = 8;
        copy.channels = 0x11;
        m_Mapper->AddShader(PPtr<Shader>(MakeShader(passapplytest::OnePassShader("Hidden/BlitCopy", SampleProgram(),
                                                        {{"_MainTex", kSerializedPropertyTexture, {}}}, copy))),
            "Hidden/BlitCopy");
        // The depth copy stands out by its colour: green.
        m_Mapper->AddShader(PPtr<Shader>(MakeTint("Hidden/BlitCopyDepth", 1, ColorRGBAf(0, 1, 0, 1), false)->GetShader()), "Hidden/BlitCopyDepth");
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            RenderTexture::SetActive(nullptr);
            ForgetBlitMaterials();
            SetManagerPtrInContext(kScriptMapper, m_PreviousMapper);
            for (RenderTexture* texture : m_Textures)
                DestroySingleObject(texture);
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            if (m_OwnPool)
                DestroyRenderBufferManager();
            DestroySingleObject(m_Mapper);
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }

    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    Shader* MakeShader(const SerializedShader& parsed)
    {
        Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
        *shader->GetParsedForm() = parsed;
        shader->ParseAndBuild();
        shader->PostParse();
        EXPECT_TRUE(shader->IsSupported());
        return shader;
    }

    // A material of passes that each write _Tint; additive passes add it to what is there.
    Material* MakeTint(const char* name, int32_t passes, const ColorRGBAf& tint, bool additive)
    {
        passapplytest::PassRecord record;
        record.cull = 0;
        record.zWrite = 0;
        record.zTest = 8;
        record.destination = additive ? 1 : 0;
        SerializedShader parsed = passapplytest::OnePassShader(name, kTintProgram, {{"_Tint", kSerializedPropertyColor, {tint.r, tint.g, tint.b, tint.a}}}, record);
        for (int32_t i = 1; i < passes; ++i)
            parsed.m_SubShaders[0].m_Passes.push_back(parsed.m_SubShaders[0].m_Passes[0]);
        Material* material = Keep(Material::CreateMaterial(MakeShader(parsed), 0));
        material->SetName(name);
        material->SetColor(FastPropertyName("_Tint"), tint);
        return material;
    }

    RenderTexture* MakeTarget(int32_t side, int32_t colorFormat = 0)
    {
        RenderTexture* texture = CreateRenderTextureFromCode(0, MemLabelIdentifier::Texture);
        texture->SetWidth(side);
        texture->SetHeight(side);
        // A depth texture is its depth buffer.
        texture->SetDepthFormat(colorFormat == 1 ? 2 : 0);
        texture->SetColorFormat(colorFormat);
        m_Textures.push_back(texture);
        EXPECT_TRUE(texture->Create());
        return texture;
    }

    void Fill(RenderTexture* target, float r, float g, float b, float a = 1.0f)
    {
        RenderTexture::SetActive(target);
        const float color[4] = {r, g, b, a};
        Device().Clear(kGfxClearColor, color, 1.0f, 0);
    }

    // Rows bottom first, as glReadPixels gives them.
    std::vector<Pixel> Read(RenderTexture* target)
    {
        RenderTexture::SetActive(target);
        const int width = target != nullptr ? target->GetWidth() : kSide;
        std::vector<Pixel> pixels(size_t(width) * size_t(width));
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, width, width, pixels[0].data()));
        return pixels;
    }

    ShaderPassContext& Context() { return *GetGlobalShaderPassContext(); }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    bool m_OwnPool = false;
    std::vector<RenderTexture*> m_Textures;
    std::vector<Object*> m_Objects;
};

int CountNot(const std::vector<Pixel>& pixels, const Pixel& expected)
{
    int wrong = 0;
    for (const Pixel& pixel : pixels)
        for (int c = 0; c < 4; ++c)
            wrong += std::abs(int(pixel[size_t(c)]) - int(expected[size_t(c)])) > 1;
    return wrong;
}

// Pixels with some channel more than one step away.
int CountFar(const std::vector<Pixel>& pixels, const Pixel& expected)
{
    int far = 0;
    for (const Pixel& pixel : pixels)
    {
        bool away = false;
        for (int c = 0; c < 4; ++c)
            away = away || std::abs(int(pixel[size_t(c)]) - int(expected[size_t(c)])) > 1;
        far += away;
    }
    return far;
}

const Vector2f kOne(1.0f, 1.0f), kZero(0.0f, 0.0f);
} // namespace blittest

// In a namespace of their own: the suites are named after the engine's Blit and ImageFilters.
namespace blitsuites
{
using namespace blittest;
class Blit : public BlitGles
{
};

TEST_F(Blit, OntoItselfDoesNothing)
{
    if (!HasDevice())
        return;
    RenderTexture* target = MakeTarget(8);
    Fill(target, 1, 0, 0);
    const uint32_t draws = Device().GetFrameStats().counters.drawCalls;
    ::Blit(Context(), target, target, 0, kOne, kZero, kBlitBindDestination);
    EXPECT_EQ(draws, Device().GetFrameStats().counters.drawCalls);
    EXPECT_EQ(0, CountNot(Read(target), Pixel{255, 0, 0, 255}));
}

// Three additive passes of 0.25 each: pass -1 draws all three (0.75), one pass draws once, a pass
// past the last logs the error and draws nothing.
TEST_F(Blit, AllPassesDrawAQuadEachAndAPassOutsideTheShaderDrawsNothing)
{
    if (!HasDevice())
        return;
    Material* material = MakeTint("Quarters", 3, ColorRGBAf(0.25f, 0.25f, 0.25f, 0.25f), true);
    RenderTexture* target = MakeTarget(8);
    const struct
    {
        int32_t pass;
        int32_t quads;
        uint8_t value;
        const char* error;
    } cases[] = {
        {-1, 3, 191, nullptr},
        {1, 1, 64, nullptr},
        {3, 0, 0, "Invalid pass number (3) for Graphics.Blit (Material \"Quarters\" with 3 passes)"},
        {-2, 0, 0, "Invalid pass number (-2) for Graphics.Blit (Material \"Quarters\" with 3 passes)"},
    };
    for (const auto& c : cases)
    {
        Fill(target, 0, 0, 0, 0);
        LogCollector log(LogCollector::kQuietConsole);
        SharedMaterialData* data = material->AcquireSharedMaterialData();
        EXPECT_EQ(c.quads, BlitWithShaderPasses(Context(), nullptr, target, 0, *data, material->GetName(), material->GetShader(), c.pass, kBlitBindDestination,
                               -1, kOne, kZero))
            << c.pass;
        data->Release();
        EXPECT_EQ(0, CountNot(Read(target), Pixel{c.value, c.value, c.value, c.value})) << c.pass;
        EXPECT_EQ(c.error != nullptr ? std::vector<std::string>{c.error} : std::vector<std::string>{}, log.Messages()) << c.pass;
    }
}

TEST_F(Blit, ADepthSourceDrawsWithTheDepthCopyShader)
{
    if (!HasDevice())
        return;
    RenderTexture* colour = MakeTarget(8);
    Fill(colour, 1, 0, 0);
    RenderTexture* depth = MakeTarget(8, 1);
    ASSERT_TRUE(depth->IsDepthTexture());
    RenderTexture* target = MakeTarget(8);
    Fill(target, 0, 0, 0);
    ::Blit(Context(), depth, target, 0, kOne, kZero, kBlitBindDestination);
    EXPECT_EQ(0, CountNot(Read(target), Pixel{0, 255, 0, 255}));
    // The colour texture goes through the copy shader: its red.
    ::Blit(Context(), colour, target, 0, kOne, kZero, kBlitBindDestination);
    EXPECT_EQ(0, CountNot(Read(target), Pixel{255, 0, 0, 255}));
}

// A 2 x 2 texture, bottom row red and top row blue, copied into a render texture: upright the
// destination's bottom rows are red; with the source's texel height negative they are blue.
TEST_F(Blit, ANegativeTexelHeightFlipsTheTextureCoordinates)
{
    if (!HasDevice())
        return;
    const ColorRGBA32 texels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(0, 0, 255, 255)};
    Texture2D* texture = Keep(spritetest::MakePointTexture(2, texels));
    RenderTexture* source = MakeTarget(2);
    ::Blit(Context(), texture, source, 0, kOne, kZero, kBlitBindDestination);
    RenderTexture* target = MakeTarget(kSide);
    const Pixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    for (const bool flipped : {false, true})
    {
        source->CorrectVerticalTexelSize(!flipped);
        ASSERT_EQ(flipped, source->GetTexelSize().y < 0.0f);
        ::Blit(Context(), source, target, 0, kOne, kZero, kBlitBindDestination);
        const std::vector<Pixel> pixels = Read(target);
        // Rows well inside each half: the sampling there sees one texel row alone.
        const std::vector<Pixel> bottom(pixels.begin(), pixels.begin() + 4 * kSide), top(pixels.end() - 4 * kSide, pixels.end());
        EXPECT_EQ(0, CountNot(bottom, flipped ? blue : red)) << flipped;
        EXPECT_EQ(0, CountNot(top, flipped ? red : blue)) << flipped;
    }
}

// The sampling shader without a "_MainTex" property: only flag bit 1 puts the source there.
TEST_F(Blit, WithoutMainTexAndFlagBitOneTheSourceIsNotBound)
{
    if (!HasDevice())
        return;
    passapplytest::PassRecord record;
    record.cull = 0;
    record.zWrite = 0;
    record.zTest = 8;
    record.channels = 0x11;
    Material* material = Keep(Material::CreateMaterial(MakeShader(passapplytest::OnePassShader("Test/Undeclared", blittest::SampleProgram(), {}, record)), 0));
    ASSERT_FALSE(material->HasProperty(FastPropertyName("_MainTex")));
    RenderTexture* source = MakeTarget(8);
    Fill(source, 1, 0, 0);
    RenderTexture* target = MakeTarget(8);
    const Pixel red{255, 0, 0, 255};
    Fill(target, 0, 0, 0);
    BlitWithMaterial(Context(), source, target, 0, *material, -1, kBlitBindDestination, -1, kOne, kZero);
    const std::vector<Pixel> unbound = Read(target);
    EXPECT_EQ(8 * 8, CountFar(unbound, red)) << "the source's red reached the shader: " << int(unbound[0][0]) << " " << int(unbound[0][1]) << " "
                                              << int(unbound[0][2]) << " " << int(unbound[0][3]);
    BlitWithMaterial(Context(), source, target, 0, *material, -1, kBlitBindDestination | kBlitSetMainTexture, -1, kOne, kZero);
    EXPECT_EQ(0, CountNot(Read(target), red));
}

// Without the shader the copy logs, draws nothing and looks again next time.
TEST_F(Blit, AMissingShaderLogsAndIsLookedUpAgain)
{
    if (!HasDevice())
        return;
    ScriptMapper* empty = ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader);
    SetManagerPtrInContext(kScriptMapper, empty);
    RenderTexture* source = MakeTarget(8);
    Fill(source, 1, 0, 0);
    RenderTexture* target = MakeTarget(8);
    Fill(target, 0, 0, 1);
    {
        LogCollector log(LogCollector::kQuietConsole);
        ::Blit(Context(), source, target, 0, kOne, kZero, kBlitBindDestination);
        EXPECT_EQ(std::vector<std::string>{"Unable to blit. Shader is not yet initialized!"}, log.Messages());
        EXPECT_EQ(0, CountNot(Read(target), Pixel{0, 0, 255, 255}));
    }
    SetManagerPtrInContext(kScriptMapper, m_Mapper);
    DestroySingleObject(empty);
    ::Blit(Context(), source, target, 0, kOne, kZero, kBlitBindDestination);
    EXPECT_EQ(0, CountNot(Read(target), Pixel{255, 0, 0, 255}));
}

} // namespace blitsuites

namespace blittest
{
// What an effect saw, and the colour it writes: its input times (1, 0.5, 0.25) through a blit of
// the tint shader would need a source; the effects here copy the input and add a marker instead.
struct EffectCall
{
    RenderTexture* input;
    RenderTexture* output;
    std::string outputName;
    uint32_t outputFlags;
    int32_t outputWidth;
    Pixel inputPixel;
};
std::vector<EffectCall>* s_Calls = nullptr;
Material* s_AddBlue = nullptr;

Pixel FirstPixel(RenderTexture* texture)
{
    Pixel pixel{};
    RenderTexture::SetActive(texture);
    GetGfxDevice()->CaptureScreenshot(0, 0, 1, 1, pixel.data());
    return pixel;
}

// Copies the input to the output and adds 0.25 of blue.
void RecordingEffect(Kestu::Component*, RenderTexture* input, RenderTexture* output)
{
    EffectCall call{input, output, output != nullptr ? output->GetName() : "", output != nullptr ? output->GetCreationFlags() : 0u,
        output != nullptr ? output->GetWidth() : 0, input != nullptr ? FirstPixel(input) : Pixel{}};
    s_Calls->push_back(call);
    if (input != nullptr && output != nullptr)
    {
        ::Blit(*GetGlobalShaderPassContext(), input, output, 0, kOne, kZero, kBlitBindDestination);
        BlitWithMaterial(*GetGlobalShaderPassContext(), nullptr, output, 0, *s_AddBlue, -1, kBlitBindDestination, -1, kOne, kZero);
    }
}
} // namespace blittest

namespace blitsuites
{
using namespace blittest;
class ImageFilters : public BlitGles
{
protected:
    void SetUp() override
    {
        BlitGles::SetUp();
        if (!HasDevice())
            return;
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            s_ClassInitialized = true;
        }
        SetScreenSize(8, 8);
        GetRenderManager().SetCurrentCameraAndStack(nullptr, nullptr);
        blittest::s_Calls = &m_Calls;
        blittest::s_AddBlue = MakeTint("AddBlue", 1, ColorRGBAf(0, 0, 0.25f, 0), true);
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            GetRenderManager().SetCurrentCameraAndStack(nullptr, nullptr);
            if (m_Camera != nullptr)
                DestroyObjectHighLevel(m_Camera);
            if (m_Owner != nullptr)
                DestroyObjectHighLevel(m_Owner);
            SetScreenSize(0, 0);
        }
        blittest::s_Calls = nullptr;
        blittest::s_AddBlue = nullptr;
        BlitGles::TearDown();
    }
    // A camera over the whole 8 x 8 screen, current: the size of temporaries without one.
    void MakeCurrentCamera()
    {
        const char* const components[] = {"Transform", "Camera", nullptr};
        m_Camera = CreateGameObjectWithComponents("Effects", components);
        GetRenderManager().SetCurrentCameraAndStack(m_Camera->QueryComponent<Camera>(), nullptr);
    }
    GameObject* m_Camera = nullptr;
    GameObject* m_Owner = nullptr;
    // An effect of a live component (one whose component is gone is skipped).
    ImageFilter Effect(int32_t kind)
    {
        if (m_Owner == nullptr)
        {
            const char* const components[] = {"Transform", nullptr};
            m_Owner = CreateGameObjectWithComponents("Owner", components);
        }
        ImageFilter filter;
        filter.component = m_Owner->QueryComponent<Transform>();
        filter.callback = &blittest::RecordingEffect;
        filter.kind = kind;
        return filter;
    }
    std::vector<blittest::EffectCall> m_Calls;
};

// One opaque effect in place: it draws into a temporary "ImageEffects Temp", which is copied back
// into the working target and returned to the pool.
TEST_F(ImageFilters, OneEffectInPlaceDrawsIntoATemporaryThatIsCopiedBack)
{
    if (!HasDevice())
        return;
    RenderTexture* working = MakeTarget(8);
    Fill(working, 1, 0, 0);
    dynamic_array<ImageFilter> filters(MemLabelIdentifier::TempAlloc);
    filters.push_back(Effect(kImageFilterOpaque));
    RenderImageFilters(Context(), working, working, filters);
    ASSERT_EQ(1u, m_Calls.size());
    EXPECT_EQ(working, m_Calls[0].input);
    EXPECT_NE(working, m_Calls[0].output);
    EXPECT_EQ("ImageEffects Temp", m_Calls[0].outputName);
    EXPECT_EQ(0, CountNot(Read(working), Pixel{255, 0, 64, 255}));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
}

// Two effects in place: the first writes a temporary, the second writes the working target
// itself, with no copy after it.
TEST_F(ImageFilters, TwoEffectsGoThroughOneTemporaryWithoutACopyBack)
{
    if (!HasDevice())
        return;
    RenderTexture* working = MakeTarget(8);
    Fill(working, 1, 0, 0);
    dynamic_array<ImageFilter> filters(MemLabelIdentifier::TempAlloc);
    filters.push_back(Effect(kImageFilterOpaque));
    filters.push_back(Effect(kImageFilterOpaque));
    const uint32_t created = GetRenderBufferManager().GetCreatedCount();
    RenderImageFilters(Context(), working, working, filters);
    ASSERT_EQ(2u, m_Calls.size());
    EXPECT_EQ(working, m_Calls[0].input);
    EXPECT_EQ("ImageEffects Temp", m_Calls[0].outputName);
    EXPECT_EQ(m_Calls[0].output, m_Calls[1].input);
    EXPECT_EQ(working, m_Calls[1].output);
    EXPECT_LE(GetRenderBufferManager().GetCreatedCount(), created + 1);
    EXPECT_EQ(0, CountNot(Read(working), Pixel{255, 0, 128, 255}));
    EXPECT_EQ(0u, GetRenderBufferManager().GetInUseTextureCount());
}

// An after-scale effect first gets a copy of the source of its full size, not dynamically
// scalable, holding the source's pixels.
TEST_F(ImageFilters, AnAfterScaleEffectFirstGetsAFullSizeCopyOfTheSource)
{
    if (!HasDevice())
        return;
    RenderTexture* source = MakeTarget(8);
    Fill(source, 0, 1, 0);
    RenderTexture* destination = MakeTarget(8);
    dynamic_array<ImageFilter> filters(MemLabelIdentifier::TempAlloc);
    filters.push_back(Effect(kImageFilterAfterScale));
    // The copy takes the current camera's size.
    MakeCurrentCamera();
    RenderImageFilters(Context(), source, destination, filters);
    ASSERT_EQ(1u, m_Calls.size());
    EXPECT_NE(source, m_Calls[0].input);
    EXPECT_EQ(destination, m_Calls[0].output);
    ASSERT_NE(nullptr, m_Calls[0].input);
    EXPECT_EQ(8, m_Calls[0].input->GetWidth());
    EXPECT_EQ(0u, m_Calls[0].input->GetCreationFlags() & kRTFlagDynamicallyScalable);
    EXPECT_EQ((Pixel{0, 255, 0, 255}), m_Calls[0].inputPixel);
    EXPECT_EQ(0, CountNot(Read(destination), Pixel{0, 255, 64, 255}));
}

// No list: a different destination gets a copy; the same one nothing.
TEST_F(ImageFilters, WithoutEffectsTheSourceIsCopiedIntoADifferentDestination)
{
    if (!HasDevice())
        return;
    RenderTexture* source = MakeTarget(8);
    Fill(source, 0, 1, 0);
    RenderTexture* destination = MakeTarget(8);
    Fill(destination, 0, 0, 0);
    dynamic_array<ImageFilter> none(MemLabelIdentifier::TempAlloc);
    const uint32_t draws = Device().GetFrameStats().counters.drawCalls;
    RenderImageFilters(Context(), source, source, none);
    EXPECT_EQ(draws, Device().GetFrameStats().counters.drawCalls);
    RenderImageFilters(Context(), source, destination, none);
    EXPECT_EQ(0, CountNot(Read(destination), Pixel{0, 255, 0, 255}));
}

// Without a camera the pool has no size for a temporary: the effect gets the back buffer (null)
// in its place, and the warning comes once.
TEST_F(ImageFilters, AMissingTemporaryIsTheBackBufferAndIsReportedOnce)
{
    if (!HasDevice())
        return;
    ClearLogMessageOnceSet();
    dynamic_array<ImageFilter> filters(MemLabelIdentifier::TempAlloc);
    filters.push_back(Effect(kImageFilterOpaque));
    LogCollector log(LogCollector::kQuietConsole);
    RenderImageFilters(Context(), nullptr, nullptr, filters);
    RenderImageFilters(Context(), nullptr, nullptr, filters);
    ASSERT_EQ(2u, m_Calls.size());
    EXPECT_EQ(nullptr, m_Calls[0].input);
    EXPECT_EQ(nullptr, m_Calls[0].output);
    EXPECT_EQ(std::vector<std::string>{"ImageEffects: temporary render texture unavailable"}, log.Messages());
}
} // namespace blitsuites
