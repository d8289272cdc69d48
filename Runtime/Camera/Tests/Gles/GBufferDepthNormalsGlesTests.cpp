// A deferred camera's depth-normals texture combined from its G-buffer on the real OpenGL ES 3
// device (Mesa) with the built-in "Hidden/Internal-CombineDepthNormals" as the content builder
// makes it: a depth texture cleared to a known depth and a normals texture cleared to a known
// world normal (n * 0.5 + 0.5) give, at every texel, the camera-space normal folded into xy and
// the linear depth over the far plane split into two bytes, computed here from the camera.
#include <gtest/gtest.h>
#include <cmath>
#include <optional>
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/Gles/CubeFilterGlesTestSupport.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/ObjectsMadeSince.h"

namespace combinedepthnormalstest
{
using passapplytest::Unorm;
constexpr int32_t kSide = 16;

Quaternionf TurnAbout(const Vector3f& axis, float angle)
{
    const Vector3f a = Normalize(axis) * std::sin(angle * 0.5f);
    return Quaternionf(a.x, a.y, a.z, std::cos(angle * 0.5f));
}

class CombineDepthNormalsGLES : public glestest::GLESTargetTest
{
protected:
    CombineDepthNormalsGLES() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(cubefiltertest::kCubeFilterTestModules);
        static bool s_ClassInitialized = false;
        if (!s_ClassInitialized)
        {
            Camera::InitializeClass();
            Texture::InitializeClass();
            s_ClassInitialized = true;
        }
        SetScreenSize(kSide, kSide);
        m_MadeContext = GetGlobalShaderPassContext() == nullptr;
        if (m_MadeContext)
            CreateGlobalShaderPassContext();
        m_MadePool = !RenderBufferManagerExists();
        if (m_MadePool)
            CreateRenderBufferManager();
        m_Mapper = ProduceObject<ScriptMapper>(MemLabelIdentifier::Shader);
        m_PreviousMapper = GetManagerPtrFromContext(kScriptMapper);
        SetManagerPtrInContext(kScriptMapper, m_Mapper);
        UseTargetAsBackBuffer();
        Device().BeginFrame();
        m_Materials.emplace(TypeOf<Material>());
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            RenderTexture::SetActive(nullptr);
            for (RenderTexture* texture : m_Textures)
                DestroySingleObject(texture);
            if (m_CameraObject != nullptr)
                DestroyObjectHighLevel(m_CameraObject);
            SetManagerPtrInContext(kScriptMapper, m_PreviousMapper);
            // The pass's material, made on first use for the test's shader and kept by the
            // engine, goes with the shader: a later test finds neither.
            m_Materials->DestroyMade();
            if (m_Shader != nullptr)
                DestroySingleObject(m_Shader);
            DestroySingleObject(m_Mapper);
            if (m_MadePool)
                DestroyRenderBufferManager();
            if (m_MadeContext)
                DestroyGlobalShaderPassContext();
            SetScreenSize(0, 0);
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }
    void InstallShader()
    {
        m_Shader = cubefiltertest::BuildBuiltinShader("Internal-CombineDepthNormals.json");
        ASSERT_NE(nullptr, m_Shader);
        m_Mapper->AddShader(PPtr<Shader>(m_Shader), m_Shader->GetShaderName());
    }
    RenderTexture* Texture(int32_t colorFormat, int32_t depthFormat)
    {
        RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
        texture->Reset();
        texture->SetWidth(kSide);
        texture->SetHeight(kSide);
        texture->SetColorFormat(colorFormat);
        texture->SetDepthFormat(depthFormat);
        texture->SetFilterMode(kTexFilterNearest);
        texture->Create();
        texture->PostLoad(kPostLoadModeCreated);
        m_Textures.push_back(texture);
        return texture;
    }
    Camera& MakeCamera(const Quaternionf& rotation)
    {
        const char* const components[] = {"Transform", "Camera", nullptr};
        m_CameraObject = CreateGameObjectWithComponents("Deferred", components);
        m_CameraObject->QueryTransform()->SetRotation(rotation);
        Camera& camera = *m_CameraObject->QueryComponent<Camera>();
        camera.SetNear(1.0f);
        camera.SetFar(10.0f);
        return camera;
    }

    std::optional<ObjectsMadeSince> m_Materials;
    ScriptMapper* m_Mapper = nullptr;
    Object* m_PreviousMapper = nullptr;
    Shader* m_Shader = nullptr;
    GameObject* m_CameraObject = nullptr;
    std::vector<RenderTexture*> m_Textures;
    bool m_MadeContext = false;
    bool m_MadePool = false;
};

// Without the shader nothing is made.
TEST_F(CombineDepthNormalsGLES, WithoutTheShaderNoTextureIsMade)
{
    if (!HasDevice())
        return;
    Camera& camera = MakeCamera(Quaternionf());
    SharedRenderData* shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
    RenderLoop* loop = CreateRenderLoop();
    {
        CameraStackRenderingScope stack(camera);
        RenderLoopContext& loopContext = *CreateRenderLoopContext(camera, *shared, *loop);
        EXPECT_EQ(nullptr, CombineDeferredDepthNormals(loopContext, loopContext.opaqueObjects));
        EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack()->GetCachedBuiltinRT(4));
        ReleaseRenderLoopContext(*loop);
    }
    DeleteRenderLoop(loop);
    ReleaseSharedRenderData(shared);
}

// Per case: the stored depth, the stored normal bytes and the camera's rotation; every texel is
// checked against the folded view normal (one step) and the two depth bytes decoded (within
// two steps of the second byte).
TEST_F(CombineDepthNormalsGLES, GBufferDepthAndNormalsFoldIntoTheDepthNormalsEncoding)
{
    if (!HasDevice())
        return;
    InstallShader();
    struct Case
    {
        float depth;
        uint8_t normal[3];
        Quaternionf rotation;
    };
    const Case cases[] = {
        {0.5f, {128, 128, 0}, Quaternionf()},
        {0.9f, {230, 170, 60}, TurnAbout(Vector3f(0.0f, 1.0f, 0.0f), 0.7f)},
        {0.2f, {40, 220, 200}, TurnAbout(Vector3f(1.0f, 1.0f, 0.0f), -1.1f)},
    };
    const FastPropertyName depthName("_CameraDepthTexture");
    const FastPropertyName normalsName("_CameraGBufferTexture2");
    RenderTexture* depth = Texture(1, 2);
    RenderTexture* normals = Texture(0, 0);
    ShaderPassContext& context = *GetGlobalShaderPassContext();
    context.properties.SetTexture(TexturePropertyName(depthName), depth);
    context.properties.SetTexture(TexturePropertyName(normalsName), normals);
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(index++);
        if (m_CameraObject != nullptr)
            DestroyObjectHighLevel(m_CameraObject);
        Camera& camera = MakeCamera(c.rotation);
        RenderTexture::SetActive(depth);
        const float none[4] = {};
        Device().Clear(kGfxClearDepth, none, c.depth, 0);
        RenderTexture::SetActive(normals);
        const float stored[4] = {c.normal[0] / 255.0f, c.normal[1] / 255.0f, c.normal[2] / 255.0f, 1.0f};
        Device().Clear(kGfxClearColor, stored, 1.0f, 0);

        SharedRenderData* shared = KESTU_NEW(SharedRenderData, MemLabelIdentifier::TempJobAlloc);
        RenderLoop* loop = CreateRenderLoop();
        RenderTexture* combined = nullptr;
        std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4, 0xEE);
        {
            CameraStackRenderingScope stack(camera);
            RenderLoopContext& loopContext = *CreateRenderLoopContext(camera, *shared, *loop);
            camera.SetupRender(&loopContext, 0);
            combined = CombineDeferredDepthNormals(loopContext, loopContext.opaqueObjects);
            ASSERT_NE(nullptr, combined);
            EXPECT_STREQ("Camera DepthNormals", combined->GetName());
            EXPECT_EQ(kTexFilterNearest, combined->GetFilterMode());
            EXPECT_EQ(kSide, combined->GetWidth());
            EXPECT_EQ(combined->GetTextureID(), context.properties.FindTextureID(FastPropertyName("_CameraDepthNormalsTexture")));
            EXPECT_EQ(combined->GetTextureID(), context.properties.FindTextureID(FastPropertyName("_LastCameraDepthNormalsTexture")));
            RenderTexture::SetActive(combined);
            ImageReference image(kSide, kSide, kSide * 4, kTexFormatRGBA32, rgba.data());
            EXPECT_TRUE(Device().ReadbackImage(&image, 0, 0, kSide, kSide, 0, 0));
            RenderTexture::SetActive(nullptr);
            ReleaseRenderLoopContext(*loop);
        }
        DeleteRenderLoop(loop);
        ReleaseSharedRenderData(shared);

        // The view looks down -z; the stored normal is decoded and normalised after the turn.
        const Matrix4x4f view = camera.GetWorldToCameraMatrix();
        double world[3], n[3];
        for (int i = 0; i < 3; ++i)
            world[i] = c.normal[i] / 255.0 * 2.0 - 1.0;
        for (int r = 0; r < 3; ++r)
            n[r] = view.Get(r, 0) * world[0] + view.Get(r, 1) * world[1] + view.Get(r, 2) * world[2];
        const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (double& v : n)
            v /= length;
        const uint8_t foldedX = Unorm(n[0] / (n[2] + 1.0) / 1.7777 * 0.5 + 0.5);
        const uint8_t foldedY = Unorm(n[1] / (n[2] + 1.0) / 1.7777 * 0.5 + 0.5);
        const double ratio = 10.0 / 1.0;
        const double linear = std::fmin(1.0 / ((1.0 - ratio) * c.depth + ratio), 0.999);
        int wrong = 0;
        for (int i = 0; i < kSide * kSide; ++i)
        {
            const uint8_t* p = &rgba[size_t(i) * 4];
            const double decoded = p[2] / 255.0 + p[3] / (255.0 * 255.0);
            const bool ok = std::abs(int(p[0]) - int(foldedX)) <= 1 && std::abs(int(p[1]) - int(foldedY)) <= 1 &&
                            std::fabs(decoded - linear) <= 2.0 / (255.0 * 255.0);
            if (!ok && wrong++ < 3)
                ADD_FAILURE() << "texel " << i << ": " << int(p[0]) << " " << int(p[1]) << " " << int(p[2]) << " " << int(p[3]) << ", expected xy "
                              << int(foldedX) << " " << int(foldedY) << " and depth " << linear << " (decoded " << decoded << ")";
        }
        EXPECT_EQ(0, wrong);
    }
}
} // namespace combinedepthnormalstest
