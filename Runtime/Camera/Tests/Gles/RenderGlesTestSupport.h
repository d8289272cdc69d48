// The fixture of the camera drawing checks on the real OpenGL ES 3 device (Mesa): a 64 x 64 back
// buffer, the sprite drawing modules, game objects made and destroyed with the test, a camera
// frame rendered through the render manager and read back bottom row first.
#pragma once
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Graphics/CommandBuffer/Tests/CommandStreamTestWriter.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace forwardspritestest
{
using passapplytest::Pixel;
using passapplytest::Unorm;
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
        UseTargetAsBackBuffer();
        Device().BeginFrame();
    }
    void TearDown() override
    {
        if (m_Build != nullptr)
        {
            SetManagerPtrInContext(kBuildSettings, m_PreviousBuild);
            DestroySingleObject(m_Build);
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

    Texture2D* MakeTexture(int32_t side, const ColorRGBA32* texels) { return Keep(spritetest::MakePointTexture(side, texels)); }
    Sprite* MakeSprite(Texture2D* texture, int32_t side) { return Keep(spritetest::MakeBuilderLaidOutSprite(texture, side)); }

    // The builder's default sprite material: "Sprites/Default" with its GLSL text.
    Material* MakeSpriteMaterial()
    {
        Shader* shader = Keep(ProduceObject<Shader>(MemLabelIdentifier::Shader));
        *shader->GetParsedForm() = passapplytest::SpritesDefault(passapplytest::ReadShaderText("Sprites-Default.glsl"));
        shader->ParseAndBuild();
        shader->PostParse();
        return Keep(Material::CreateMaterial(shader, 0));
    }

    struct RendererRecord
    {
        const char* name;
        Sprite* sprite;
        Vector3f position;
        ColorRGBAf color;
        int16_t order;
    };

    void MakeRenderers(Material& material, std::initializer_list<RendererRecord> records)
    {
        for (const RendererRecord& r : records)
        {
            SpriteRenderer& renderer = *Make(r.name, "SpriteRenderer", r.position).QueryComponent<SpriteRenderer>();
            renderer.SetSprite(r.sprite);
            renderer.SetColor(r.color);
            renderer.SetSortingOrder(r.order);
            renderer.SetMaterialCount(1);
            renderer.SetMaterial(material.GetInstanceID(), 0);
        }
    }

    // One frame of an orthographic camera of size 1 at (0, 0, -10) clearing to (0.25, 0.5, 0.75);
    // the back buffer read back, bottom row first.
    std::vector<Pixel> RenderFrame()
    {
        Camera& camera = *Make("Main", "Camera", Vector3f(0, 0, -10)).QueryComponent<Camera>();
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetClearFlags(kCameraClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
        GetRenderManager().RenderCameras(0);
        std::vector<Pixel> pixels(size_t(kSide) * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    // Build settings as a built player has them: dynamic batching on.
    void UseBuildSettings()
    {
        m_PreviousBuild = GetManagerPtrFromContext(kBuildSettings);
        m_Build = ProduceObject<BuildSettings>();
        SetManagerPtrInContext(kBuildSettings, m_Build);
    }

    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    Object* m_PreviousBuild = nullptr;
    BuildSettings* m_Build = nullptr;
};
} // namespace forwardspritestest
