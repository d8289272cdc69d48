// Halos and lens flares on the real OpenGL ES 3 device (Mesa), drawn with the built-in halo and
// flare shaders as the content builder makes them from Tools/ContentBuild/Shaders, named by the
// graphics settings as in the player. A light's halo goes through a camera's whole frame (the
// render loop's halo step); a flare through the flare manager's drawing for a camera. The
// expected pixels come from the fade rules, the geometry (orthographic or perspective
// projection over 64 pixels), the point-sampled texels under each pixel and the additive blend.
#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <memory>
#include <string>
#include <vector>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/ContentBuild/ShaderWriter.h"
#include "Tools/SerializedFileWriter/ObjectLayoutWriter.h"

namespace flareshalostest
{
using passapplytest::Pixel;
using passapplytest::Unorm;
constexpr int kSide = 64;
const Pixel kClear = {0, 0, 64, 255};

class FlaresHalosGLES : public glestest::GLESTargetTest
{
protected:
    FlaresHalosGLES() : GLESTargetTest(kSide, 0, 0, 64 / 255.0f, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(spritetest::kSpriteRendererTestModules);
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            // Material textures reach the sheets through the texture class's query.
            Texture::InitializeClass();
            s_ClassInitialized = true;
        }
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        // The halo and flare vertex formats, as start-up resolves them.
        StaticVertexFormat::ResolveAll();
        SetScreenSize(kSide, kSide);
        UseTargetAsBackBuffer();
        Device().BeginFrame();
        m_Graphics = ProduceObject<GraphicsSettings>();
        m_Graphics->SmartReset();
        m_PreviousGraphics = GetManagerPtrFromContext(kGraphicsSettings);
        SetManagerPtrInContext(kGraphicsSettings, m_Graphics);
        m_Render = ProduceObject<RenderSettings>();
        m_Render->Reset();
        m_PreviousRender = GetManagerPtrFromContext(kRenderSettings);
        SetManagerPtrInContext(kRenderSettings, m_Render);
    }
    void TearDown() override
    {
        SetFlareAssetResolver(nullptr);
        m_Lights.clear();
        if (m_Graphics != nullptr)
        {
            SetManagerPtrInContext(kGraphicsSettings, m_PreviousGraphics);
            DestroySingleObject(m_Graphics);
        }
        if (m_Render != nullptr)
        {
            SetManagerPtrInContext(kRenderSettings, m_PreviousRender);
            DestroySingleObject(m_Render);
        }
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        SetScreenSize(0, 0);
        if (HasDevice())
            Device().EndFrame();
        GLESTargetTest::TearDown();
    }

    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object);
        return object;
    }

    GameObject& Make(const char* name, const char* component, const Vector3f& position)
    {
        const char* const components[] = {"Transform", component, nullptr};
        GameObject* gameObject = CreateGameObjectWithComponents(name, components);
        m_GameObjects.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject;
    }

    // A built-in shader as the builder writes it and the player reads it back (the running
    // platform's programs decoded).
    Shader* BuiltinShader(const char* description)
    {
        Shader* made = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        ShaderWriteOutput output;
        const bool madeOk = BuildShaderFromFile(std::string(KESTU_SHADER_SOURCES_DIR) + "/" + description, *made, output);
        dynamic_array<uint8_t> stored(MemLabelIdentifier::TempAlloc);
        if (madeOk)
            WriteObjectLayout(*made, stored);
        DestroySingleObject(made);
        EXPECT_TRUE(madeOk) << ::testing::PrintToString(output.errors);
        if (!madeOk)
            return nullptr;
        Shader* built = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
        transfertest::MemoryData data(transfertest::Bytes(stored.begin(), stored.end()));
        LayoutBinaryReader reader;
        reader.BeginReading(data.Cacher(), 0, stored.size());
        reader.TransferObject(*built);
        reader.EndReading();
        built->ParseAndBuild();
        built->PostParse();
        return built;
    }

    Light& AddLight(Transform& transform, float range, const ColorRGBAf& color)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = kLightPoint;
        data->m_Range = range;
        data->m_Color = color;
        m_Lights.push_back(std::make_unique<Light>(data));
        m_Lights.back()->SetTransform(&transform);
        GetLightManager()->AddLight(*m_Lights.back());
        return *m_Lights.back();
    }

    std::vector<Pixel> ReadBack()
    {
        std::vector<Pixel> pixels(size_t(kSide) * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    GraphicsSettings* m_Graphics = nullptr;
    RenderSettings* m_Render = nullptr;
    Object* m_PreviousGraphics = nullptr;
    Object* m_PreviousRender = nullptr;
    std::vector<std::unique_ptr<Light>> m_Lights;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};

// The colour c (bytes) times the texel t (bytes) added to the clear colour.
Pixel Additive(const std::array<int, 4>& c, const ColorRGBA32& t)
{
    const int texel[4] = {t.r, t.g, t.b, t.a};
    Pixel out;
    for (int i = 0; i < 4; ++i)
        out[size_t(i)] = Unorm(c[size_t(i)] / 255.0 * texel[i] / 255.0 + kClear[size_t(i)] / 255.0);
    return out;
}

void ExpectPixel(const std::vector<Pixel>& pixels, int x, int y, const Pixel& want, const char* what)
{
    const Pixel& have = pixels[size_t(y) * kSide + size_t(x)];
    for (int c = 0; c < 4; ++c)
        EXPECT_LE(std::abs(int(have[size_t(c)]) - int(want[size_t(c)])), 1)
            << what << " (" << x << ", " << y << ") channel " << c << ": " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << " "
            << int(have[3]) << ", expected " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
}

// The colour c (bytes) times the alpha a (a byte) added to the clear colour.
Pixel AdditiveAlpha(const std::array<int, 4>& c, int a)
{
    return Additive(c, ColorRGBA32(uint8_t(a), uint8_t(a), uint8_t(a), uint8_t(a)));
}

// The sRGB curve, from linear to gamma.
double Gamma(double linear)
{
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}

// Four distinct texels, bottom row first, for the four quarters of a halo or a flare cell.
const ColorRGBA32 kQuarters[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 0, 0, 128), ColorRGBA32(0, 255, 0, 64), ColorRGBA32(0, 0, 255, 0)};
} // namespace flareshalostest

using flareshalostest::FlaresHalosGLES;
using flareshalostest::kQuarters;
using flareshalostest::Pixel;

// A light at the origin with its halo flag, range R and colour (1, 0.6, 0.2), halo strength 1
// (gamma 1): a halo of size R, 10 units in front of an orthographic camera of size 10 (3.2 pixels
// a unit). R = 8 is 1.25 r away: every channel of (255, 153, 51, 255) scaled by 65/256
// (f = floor(255 x 1.25 - 255 + 0.5) + 1 = 65, truncated); R = 4 is beyond 2r: the full colour.
// The halo square (+-R about the centre pixel 32) carries the halo texture (2 x 2 texels, point
// sampled) across it, lower-left texel at the lower-left corner; each quarter shows the colour
// times its texel's alpha, added to the clear colour. Outside the square the clear colour stays.
TEST_F(FlaresHalosGLES, LightHaloThroughTheCameraFrame)
{
    if (!HasDevice())
        return;
    ASSERT_NE(kLinearColorSpace, GetActiveColorSpace());
    Shader* shader = BuiltinShader("Internal-Halo.json");
    ASSERT_NE(nullptr, shader);
    ASSERT_TRUE(shader->IsSupported());
    m_Graphics->m_LightHalo.m_Shader = PPtr<Shader>(shader);
    Texture2D* texture = Keep(spritetest::MakePointTexture(2, kQuarters));
    m_Render->m_HaloTexture = PPtr<Texture2D>(texture);
    m_Render->m_HaloStrength = 1.0f;

    struct Case
    {
        float range;
        std::array<int, 4> color;
    };
    const Case cases[] = {{8.0f, {255 * 65 / 256, 153 * 65 / 256, 51 * 65 / 256, 255 * 65 / 256}}, {4.0f, {255, 153, 51, 255}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.range);
        GameObject& lightObject = Make("Light", nullptr, Vector3f(0, 0, 0));
        Light& light = AddLight(*lightObject.QueryTransform(), c.range, ColorRGBAf(1.0f, 0.6f, 0.2f, 1.0f));
        light.GetLightData().m_DrawHalo = true;
        // The render settings refresh every light's halo (the falloff texture with them).
        m_Render->ApplyRenderSettings();
        ASSERT_NE(0, light.GetHaloHandle());

        Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(10.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 64 / 255.0f, 1));
        GetRenderManager().RenderCameras(0);
        const std::vector<Pixel> pixels = ReadBack();

        // Pixel centres at +0.5; the square spans 32 +- 3.2 R pixels.
        const double half = 3.2 * c.range;
        const int inner = int(std::floor(32 - half / 2));
        const int outer = int(std::ceil(32 + half / 2)) - 1;
        flareshalostest::ExpectPixel(pixels, inner, inner, flareshalostest::AdditiveAlpha(c.color, kQuarters[0].a), "lower left");
        flareshalostest::ExpectPixel(pixels, outer, inner, flareshalostest::AdditiveAlpha(c.color, kQuarters[1].a), "lower right");
        flareshalostest::ExpectPixel(pixels, inner, outer, flareshalostest::AdditiveAlpha(c.color, kQuarters[2].a), "upper left");
        flareshalostest::ExpectPixel(pixels, outer, outer, flareshalostest::AdditiveAlpha(c.color, kQuarters[3].a), "upper right");
        const int beyond = int(std::ceil(32 + half)) + 1;
        flareshalostest::ExpectPixel(pixels, beyond, 32, flareshalostest::kClear, "right of the square");
        flareshalostest::ExpectPixel(pixels, 63 - beyond, 32, flareshalostest::kClear, "left of the square");
        flareshalostest::ExpectPixel(pixels, 32, beyond, flareshalostest::kClear, "above the square");

        m_Lights.clear();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        m_GameObjects.clear();
    }
}

namespace flareshalostest
{
FlareAsset* s_Asset = nullptr;
const FlareAsset* ResolveTestAsset(int32_t id)
{
    return id == 77 ? s_Asset : nullptr;
}
} // namespace flareshalostest

// One flare element through the flare manager, the built-in flare shader and the real device.
// A perspective camera (60 degrees, aspect 1) at (0, 0, -10) sees the source at (2, 1, 0): view
// position e = (2, 1), depth d = 10. The element (image 3 of layout 3: the lower-right cell of
// a 2 x 2 grid, which on a 4 x 4 texture holds texels x 2-3, rows 0-1; position 0.5; size 20)
// is a square centred at e x 0.5 at depth d, half a side d x 20 x 0.01 = 2 units, so
// P00 x 2 / d of the view in clip units. Its colour (1, 0.5, 0.25, 1) times gamma(B),
// B = flare strength 0.5 x camera brightness 1 (fade speed 100 reaches 1 in the first frame).
TEST_F(FlaresHalosGLES, FlareElementThroughTheFlareManager)
{
    if (!HasDevice())
        return;
    Shader* shader = BuiltinShader("Internal-Flare.json");
    ASSERT_NE(nullptr, shader);
    ASSERT_TRUE(shader->IsSupported());
    m_Graphics->m_LensFlare.m_Shader = PPtr<Shader>(shader);

    // The cell's texels carry the quarters; every other texel is grey, which would show a wrong cell.
    ColorRGBA32 texels[16];
    for (ColorRGBA32& texel : texels)
        texel = ColorRGBA32(128, 128, 128, 255);
    texels[0 * 4 + 2] = kQuarters[0];
    texels[0 * 4 + 3] = kQuarters[1];
    texels[1 * 4 + 2] = kQuarters[2];
    texels[1 * 4 + 3] = kQuarters[3];
    FlareAsset asset;
    asset.texture = Keep(spritetest::MakePointTexture(4, texels));
    asset.textureLayout = 3;
    FlareElement element;
    element.imageIndex = 3;
    element.position = 0.5f;
    element.size = 20.0f;
    element.color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
    asset.elements.push_back(element);
    flareshalostest::s_Asset = &asset;
    SetFlareAssetResolver(&flareshalostest::ResolveTestAsset);

    Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
    camera.SetFieldOfView(60.0f);
    Transform& source = *Make("Source", nullptr, Vector3f(2, 1, 0)).QueryTransform();
    FlareManager& flares = GetFlareManager();
    flares.AddCamera(camera);
    const int32_t index = flares.AddFlare(0);
    flares.UpdateFlare(index, 77, &source, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 0.5f, 100.0f);

    // Drawn into the back buffer (the target) as a camera's render would, after its clear.
    SetBackBufferActive(Device());
    const float clear[4] = {0, 0, 64 / 255.0f, 1};
    Device().Clear(kGfxClearAll, clear, 1.0f, 0);
    Device().SetViewport(RectInt(0, 0, m_Side, m_Side));
    Device().SetProjectionMatrix(camera.GetProjectionMatrix());
    const uint32_t drawn = flares.RenderFlares(camera, camera.GetWorldToCameraMatrix());
    flares.DeleteFlare(index);
    flares.RemoveCamera(camera);
    ASSERT_EQ(1u, drawn);
    const std::vector<Pixel> pixels = ReadBack();

    const double p00 = 1.0 / std::tan(30.0 * M_PI / 180.0);
    const double toPixels = flareshalostest::kSide / 2.0;
    const double centreX = (p00 * 1.0 / 10.0 + 1.0) * toPixels, centreY = (p00 * 0.5 / 10.0 + 1.0) * toPixels;
    const double half = p00 * 2.0 / 10.0 * toPixels;
    const double g = flareshalostest::Gamma(0.5);
    const std::array<int, 4> color = {passapplytest::Unorm(g), passapplytest::Unorm(0.5 * g), passapplytest::Unorm(0.25 * g), passapplytest::Unorm(g)};
    const int left = int(std::floor(centreX - half / 2)), right = int(std::floor(centreX + half / 2));
    const int bottom = int(std::floor(centreY - half / 2)), top = int(std::floor(centreY + half / 2));
    flareshalostest::ExpectPixel(pixels, left, bottom, flareshalostest::Additive(color, kQuarters[0]), "lower left");
    flareshalostest::ExpectPixel(pixels, right, bottom, flareshalostest::Additive(color, kQuarters[1]), "lower right");
    flareshalostest::ExpectPixel(pixels, left, top, flareshalostest::Additive(color, kQuarters[2]), "upper left");
    flareshalostest::ExpectPixel(pixels, right, top, flareshalostest::Additive(color, kQuarters[3]), "upper right");
    flareshalostest::ExpectPixel(pixels, int(std::floor(centreX + half)) + 2, int(centreY), flareshalostest::kClear, "right of the element");
    flareshalostest::ExpectPixel(pixels, int(std::floor(centreX - half)) - 2, int(centreY), flareshalostest::kClear, "left of the element");
    flareshalostest::ExpectPixel(pixels, 16, 16, flareshalostest::kClear, "far from the element");
}
