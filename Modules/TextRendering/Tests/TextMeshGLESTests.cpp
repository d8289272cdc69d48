// A text mesh in a scene drawn by a camera's frame on the real OpenGL ES 3 device (Mesa): the
// hidden mesh and the font's material handed to the mesh renderer, the glyph rasterised into the
// dynamic font's Alpha8 texture and blended by the text shader. The expected pixels come from
// FreeType called here: the glyph's bitmap placed by its own offsets under a baseline at the face's
// ascent, one font pixel a screen pixel (orthographic size 1 over 64 pixels, 32 a unit, character
// size 1 / (32 x pixel scale)), each pixel coverage x text colour + (1 - coverage) x clear colour
// (source alpha, one minus source alpha).
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <cmath>
#include <vector>
#include "Modules/TextRendering/Public/TextMesh.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Modules/TextRendering/Tests/FontTestSupport.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Transform/Transform.h"

using namespace fonttest;
using passapplytest::Pixel;
using passapplytest::Unorm;
using TextRenderingPrivate::TextMesh;

namespace textmeshgles
{
constexpr int kSide = 64;
constexpr int32_t kFontSize = 32;

void InitializeTextMeshClasses(MessageHandler&)
{
    Renderer::InitializeClass();
    MeshRenderer::InitializeClass();
    TextMesh::InitializeClass();
}

const TestModules kTextMeshSceneModules = {.modules = {"TextRendering", "Camera", "Transform", "GI", "Shaders", "Graphics", "Mesh", "Misc"},
    .gameObjects = true,
    .messageHandlers = &InitializeTextMeshClasses,
    .activeScene = true};

// The ascent of the face at the pixel size, as the font takes it: ascender x y_ppem / units per EM.
float ReferenceAscent(const std::string& path, int32_t pixels)
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    float ascent = 0.0f;
    if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) == 0)
        ascent = float(face->ascender) * float(face->size->metrics.y_ppem) / float(face->units_per_EM);
    if (face != nullptr)
        FT_Done_Face(face);
    if (library != nullptr)
        FT_Done_FreeType(library);
    return ascent;
}

class TextMeshGLES : public glestest::GLESTargetTest
{
protected:
    TextMeshGLES() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(kTextMeshSceneModules);
        static bool s_CameraClass = false;
        if (!s_CameraClass)
        {
            Camera::InitializeClass();
            s_CameraClass = true;
        }
        TextRendering::LoadTextRenderingModule();
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        SetScreenSize(kSide, kSide);
        UseTargetAsBackBuffer();
        Device().BeginFrame();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroyFont(m_Font);
        if (HasDevice())
        {
            SetScreenSize(0, 0);
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        std::vector<const char*> names(components);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObjectWithComponents(name, names.data());
        m_GameObjects.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject;
    }

    // The builder's built-in font material: the text shader over the font's texture.
    Material* MakeFontMaterial(Texture2D* texture)
    {
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        m_Objects.push_back(shader);
        passapplytest::PassRecord record;
        record.cull = 0;
        record.zWrite = 0;
        record.source = 5;       // SrcAlpha
        record.destination = 10; // OneMinusSrcAlpha
        record.channels = 0x19;  // position, colour, first uv
        *shader->GetParsedForm() = passapplytest::OnePassShader("GUI/Text Shader", passapplytest::ReadShaderText("Font-Text.glsl"),
            {{"_MainTex", kSerializedPropertyTexture, {}}, {"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, record);
        shader->ParseAndBuild();
        shader->PostParse();
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        material->SetTexture(FastPropertyName("_MainTex"), texture);
        return material;
    }

    std::vector<Pixel> RenderFrame()
    {
        Camera& camera = *Make("Main", {"Transform", "Camera"}, Vector3f(0, 0, -10)).QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 1.0f, 1.0f));
        GetRenderManager().RenderCameras(0);
        std::vector<Pixel> pixels(size_t(kSide) * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    TextRendering::Font* m_Font = nullptr;
};
} // namespace textmeshgles

using textmeshgles::TextMeshGLES;

// A yellow "T" of DejaVu Sans at 32 pixels, anchored at its upper left at the top left corner of
// the screen (moved down by the ascent's fraction so that the glyph sits on whole pixels).
TEST_F(TextMeshGLES, ALabelsGlyphIsDrawnWhereTheLayoutPutsIt)
{
    if (!HasDevice())
        return;
    m_Font = NewDynamicFont("DejaVuSans.ttf", textmeshgles::kFontSize);
    ASSERT_NE(nullptr, m_Font);
    Texture2D* texture = AttachTexture(*m_Font);
    ASSERT_TRUE(m_Font->RebuildFontTexture());
    Material* material = MakeFontMaterial(texture);
    m_Font->SetMaterial(PPtr<Material>(material));

    const float ascent = textmeshgles::ReferenceAscent(FontPath("DejaVuSans.ttf"), textmeshgles::kFontSize);
    ASSERT_GT(ascent, 0.0f);
    const float baseline = std::floor(ascent);
    GameObject& label = Make("Label", {"Transform", "TextMesh", "MeshRenderer"}, Vector3f(-1.0f, 1.0f + (ascent - baseline) / 32.0f, 0.0f));
    TextMesh& text = *label.QueryComponent<TextMesh>();
    MeshRenderer& renderer = *label.QueryComponent<MeshRenderer>();
    // As loading leaves them: one empty material slot, then the load notification.
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(0, 0);
    text.m_Font = PPtr<TextRendering::Font>(m_Font);
    text.m_CharacterSize = 1.0f / (32.0f * m_Font->GetData().m_PixelScale);
    text.m_Color = ColorRGBA32(255, 255, 0, 255);
    text.m_Text = basic_string("T", MemLabelIdentifier::BaseObject);
    text.PostLoad(0);
    ASSERT_EQ(text.GetMesh()->GetInstanceID(), renderer.GetSharedMesh());
    ASSERT_EQ(material->GetInstanceID(), renderer.GetMaterialID(0));

    const ReferenceGlyph glyph = RenderReference(FontPath("DejaVuSans.ttf"), 'T', textmeshgles::kFontSize, ReferenceOptions());
    ASSERT_GT(glyph.width * glyph.rows, 0);
    const int32_t top = int32_t(baseline) - glyph.top; // rows from the top of the screen
    const std::vector<Pixel> pixels = RenderFrame();
    int wrong = 0, covered = 0;
    for (int row = 0; row < textmeshgles::kSide; ++row) // from the bottom
        for (int x = 0; x < textmeshgles::kSide; ++x)
        {
            const int gx = x - glyph.left, gy = textmeshgles::kSide - 1 - row - top;
            const bool inside = gx >= 0 && gx < glyph.width && gy >= 0 && gy < glyph.rows;
            const double a = inside ? glyph.pixels[size_t(gy) * size_t(glyph.width) + size_t(gx)] / 255.0 : 0.0;
            covered += a > 0.5;
            // Alpha blends too: a x a + (1 - a) x the clear colour's 1.
            const Pixel want = {Unorm(a), Unorm(a), Unorm(1.0 - a), Unorm(a * a + 1.0 - a)};
            const Pixel& have = pixels[size_t(row) * textmeshgles::kSide + size_t(x)];
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near &= std::abs(int(have[size_t(c)]) - int(want[size_t(c)])) <= 1;
            if (!near && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << row << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << " "
                              << int(have[3]) << ", expected " << int(want[0]) << " " << int(want[1]) << " " << int(want[2]) << " " << int(want[3]);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(covered, 40);
}
