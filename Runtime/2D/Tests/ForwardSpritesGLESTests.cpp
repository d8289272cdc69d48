// Sprite renderers drawn by a camera's frame on the real OpenGL ES 3 device (Mesa): culling, the
// forward transparent list and its draw job, the sprite shader's blend. The expected pixels come
// from the camera's projection (64 pixels over two units), the texels and the blend equation
// (source + (1 - source alpha) x destination with premultiplied source).
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderGlobals.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace forwardspritestest
{
using Pixel = std::array<uint8_t, 4>;
constexpr int kSide = 64;

class RenderGLES : public glestest::GLESTargetTest
{
protected:
    RenderGLES() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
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
            s_ClassInitialized = true;
        }
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        SetScreenSize(kSide, kSide);
        // The device's back buffer is the fixture's framebuffer, as the display's is the player's.
        GLESFramebufferRecord record;
        record.color = Device().GetBackBufferColorSurface();
        record.depth = Device().GetBackBufferDepthSurface();
        record.name = m_Framebuffer;
        record.external = true;
        GetCurrentGLESContextState()->framebuffers.push_back(record);
        Device().BeginFrame();
    }
    void TearDown() override
    {
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        SetScreenSize(0, 0);
        if (HasDevice())
        {
            Device().EndFrame();
            auto& records = GetCurrentGLESContextState()->framebuffers;
            records.erase(std::remove_if(records.begin(), records.end(), [this](const GLESFramebufferRecord& r) { return r.external && r.name == m_Framebuffer; }),
                records.end());
        }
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

    // A point-filtered texture of the texels, bottom row first.
    Texture2D* MakeTexture(int32_t side, const ColorRGBA32* texels)
    {
        Texture2D* texture = Keep(CreateTexture2DFromCode(0, MemLabelIdentifier::Texture));
        EXPECT_TRUE(texture->InitTexture(side, side, kTexFormatRGBA32, 0));
        EXPECT_TRUE(texture->SetPixels32(0, texels, side * side));
        texture->SetFilterMode(0);
        texture->Apply(false, false);
        return texture;
    }

    // The whole texture as a sprite of two texels per unit, pivot at its centre.
    Sprite* MakeSprite(Texture2D* texture, int32_t side)
    {
        Sprite* sprite = Keep(ProduceObject<Sprite>());
        const float size = float(side), ppu = 2.0f;
        sprite->SetRect(Rectf(0, 0, size, size));
        sprite->SetPivot(Vector2f(0.5f, 0.5f));
        sprite->SetPixelsToUnits(ppu);
        SpriteRenderData& data = sprite->GetRenderData();
        data.texture = texture;
        data.textureRect = Rectf(0, 0, size, size);
        SpriteMeshData* mesh = data.AcquireWritableSharedMeshData();
        const float half = size / ppu / 2;
        SetSpriteQuadMesh(*mesh, -half, -half, half, half);
        const float uvs[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        uint32_t stride = 0;
        uint8_t* uv = mesh->vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, stride);
        for (int i = 0; i < 4; ++i)
            std::memcpy(uv + i * stride, uvs[i], 8);
        mesh->Release();
        return sprite;
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};
} // namespace forwardspritestest

using forwardspritestest::RenderGLES;

// A (2 x 2 texels red, green / blue, white) at the origin covers pixels [16, 48) in 16 x 16
// blocks; B (one white texel at half alpha, drawn after A) is half a unit wide at (0.25, 0.25):
// pixels [32, 48), blended over A's white block.
TEST_F(RenderGLES, ForwardSprites)
{
    if (!HasDevice())
        return;
    fprintf(stderr, "DBG device %p fixture %p\n", (void*)GetGfxDevice(), (void*)&Device());
    Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
    *shader->GetParsedForm() = passapplytest::SpritesDefault(passapplytest::ReadShaderText("Sprites-Default.glsl"));
    if (getenv("DBGBLEND")) shader->GetParsedForm()->m_SubShaders[0].m_Passes[0].m_State.zTest = SerializedShaderFloatValue(8.0f);
    shader->ParseAndBuild();
    shader->PostParse();
    Material* material = Keep(Material::CreateMaterial(shader, 0));
    ASSERT_NE(nullptr, material);
    { material->SetPass(0, *GetGlobalShaderPassContext()); GLboolean cm[4]; glGetBooleanv(GL_COLOR_WRITEMASK, cm); fprintf(stderr, "DBG first SetPass mask %d%d%d%d\n", cm[0], cm[1], cm[2], cm[3]); }

    const ColorRGBA32 texels[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 255), ColorRGBA32(255, 255, 255, 255)};
    const ColorRGBA32 white(255, 255, 255, 255);
    Sprite* spriteA = MakeSprite(MakeTexture(2, texels), 2);
    Sprite* spriteB = MakeSprite(MakeTexture(1, &white), 1);
    if (getenv("DBGTEX")) material->SetTexture(FastPropertyName("_MainTex"), spriteA->GetRenderData().texture);

    const struct
    {
        const char* name;
        Sprite* sprite;
        Vector3f position;
        ColorRGBAf color;
        int16_t order;
    } renderers[] = {{"A", spriteA, Vector3f(0, 0, 0), ColorRGBAf(1, 1, 1, 1), 0}, {"B", spriteB, Vector3f(0.25f, 0.25f, 0), ColorRGBAf(1, 1, 1, 0.5f), 1}};
    for (const auto& r : renderers)
    {
        SpriteRenderer& renderer = *Make(r.name, "SpriteRenderer", r.position).QueryComponent<SpriteRenderer>();
        renderer.SetSprite(r.sprite);
        renderer.SetColor(r.color);
        renderer.SetSortingOrder(r.order);
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
    }
    Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));

    GetRenderManager().RenderCameras(0);
    { material->SetPass(0, *GetGlobalShaderPassContext()); GLboolean cm[4]; glGetBooleanv(GL_COLOR_WRITEMASK, cm); fprintf(stderr, "DBG after SetPass mask %d%d%d%d\n", cm[0], cm[1], cm[2], cm[3]); }
    { GLint vp[4]; glGetIntegerv(GL_VIEWPORT, vp); GLboolean cm[4]; glGetBooleanv(GL_COLOR_WRITEMASK, cm); GLint fb; glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fb);
      fprintf(stderr, "DBG err %x vp %d %d %d %d mask %d%d%d%d fb %d own %u scissor %d cull %d\n", glGetError(), vp[0], vp[1], vp[2], vp[3], cm[0], cm[1], cm[2], cm[3], fb, m_Framebuffer, glIsEnabled(GL_SCISSOR_TEST), glIsEnabled(GL_CULL_FACE)); }
    fprintf(stderr, "DBG draws %u batches %u verts %lu\n", Device().GetFrameStats().counters.drawCalls, Device().GetFrameStats().counters.batches, (unsigned long)Device().GetFrameStats().counters.vertices);

    using forwardspritestest::Pixel;
    constexpr int kSide = forwardspritestest::kSide;
    std::vector<Pixel> pixels(kSide * kSide);
    ASSERT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
    const Pixel clear = {64, 128, 191, 255};
    int wrong = 0;
    if (getenv("DBGBLEND")) for (int y = 0; y < kSide; y += 4) { for (int x = 0; x < kSide; x += 4) fprintf(stderr, "%02x%02x%02x ", pixels[y*kSide+x][0], pixels[y*kSide+x][1], pixels[y*kSide+x][2]); fprintf(stderr, "\n"); }
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
        {
            Pixel expected = clear;
            if (x >= 16 && x < 48 && y >= 16 && y < 48)
            {
                const ColorRGBA32& texel = texels[(y >= 32 ? 2 : 0) + (x >= 32 ? 1 : 0)];
                expected = Pixel{texel.r, texel.g, texel.b, 255};
            }
            if (x >= 32 && x < 48 && y >= 32 && y < 48)
                for (int c = 0; c < 3; ++c)
                    expected[size_t(c)] = uint8_t(std::lround(0.5 * 255 + 0.5 * expected[size_t(c)]));
            const Pixel& actual = pixels[size_t(y) * kSide + x];
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near &= std::abs(int(actual[size_t(c)]) - int(expected[size_t(c)])) <= 1;
            if (!near && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(actual[0]) << " " << int(actual[1]) << " " << int(actual[2]) << " "
                              << int(actual[3]) << ", expected " << int(expected[0]) << " " << int(expected[1]) << " " << int(expected[2]);
        }
    EXPECT_EQ(0, wrong);
}
