// A level-of-detail group drawn by a camera's frame on the real OpenGL ES 3 device (Mesa): a red
// mesh renderer as level 0 and a green one as level 1 of a group of size 1 with transition heights
// 0.5 and 0.25 (thresholds 2 and 4), in front of a perspective camera at the origin (field of view
// 60, LOD bias 1). At distance D the camera's measure is d = 2 tan(30 degrees) D: below 2 the red
// quad shows, below 4 the green one, beyond that neither. The quad's pixels come from the
// projection: half a unit wide, it covers the pixel centres within 32 / (D tan 30 degrees) x 0.25
// of the middle of the 64 x 64 screen.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/2D/Tests/SpriteTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Renderer/LODGroupManager.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Transform/Transform.h"

namespace lodgroupsgles
{
using passapplytest::Pixel;
constexpr int kSide = 64;
constexpr float kHalfQuad = 0.25f;

class LODGroupsGles : public glestest::GLESTargetTest
{
protected:
    LODGroupsGles() : GLESTargetTest(kSide, 0, 0, 0, 1) {}
    void SetUp() override
    {
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        SetUpTestModules(spritetest::kSpriteRendererTestModules);
        static bool s_ClassesInitialized = false;
        if (!s_ClassesInitialized)
        {
            Camera::InitializeClass();
            MeshRenderer::InitializeClass();
            s_ClassesInitialized = true;
        }
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        LODGroupManager& manager = GetLODGroupManager();
        m_Bias = manager.GetLODBias();
        m_MaximumLevel = manager.GetMaximumLODLevel();
        manager.SetLODBias(1.0f);
        manager.SetMaximumLODLevel(0);
        SetScreenSize(kSide, kSide);
        UseTargetAsBackBuffer();
        Device().BeginFrame();
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            LODGroupManager& manager = GetLODGroupManager();
            manager.RemoveLODGroup(m_Group);
            manager.SetLODBias(m_Bias);
            manager.SetMaximumLODLevel(m_MaximumLevel);
            for (GameObject* gameObject : m_GameObjects)
                DestroyObjectHighLevel(gameObject);
            for (Object* object : m_Objects)
                DestroySingleObject(object);
            SetScreenSize(0, 0);
            Device().EndFrame();
        }
        GLESTargetTest::TearDown();
    }

    GameObject& Make(const char* name, std::initializer_list<const char*> components)
    {
        std::vector<const char*> names(components);
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObjectWithComponents(name, names.data());
        m_GameObjects.push_back(gameObject);
        return *gameObject;
    }

    // A quad of side 2 x kHalfQuad facing the camera, drawn in one colour from both sides.
    MeshRenderer& MakeQuad(const char* name, Mesh& mesh, const ColorRGBAf& color)
    {
        passapplytest::PassRecord record;
        record.cull = 0;
        Shader* shader = ProduceObject<Shader>(MemLabelIdentifier::Shader);
        m_Objects.push_back(shader);
        *shader->GetParsedForm() = passapplytest::OnePassShader("Unlit/Color", passapplytest::ReadShaderText("Unlit-Color.glsl"),
            {{"_Color", kSerializedPropertyColor, {1, 1, 1, 1}}}, record);
        shader->ParseAndBuild();
        shader->PostParse();
        EXPECT_TRUE(shader->IsSupported());
        Material* material = Material::CreateMaterial(shader, 0);
        m_Objects.push_back(material);
        material->SetColor(FastPropertyName("_Color"), color);
        GameObject& owner = Make(name, {"Transform", "MeshFilter", "MeshRenderer"});
        owner.QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        MeshRenderer& renderer = *owner.QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        return renderer;
    }

    // As the player loop runs them: the renderers' bounds brought up to date, then the cameras.
    std::vector<Pixel> RenderFrame()
    {
        UpdateAllRenderers();
        GetRenderManager().RenderCameras(0);
        std::vector<Pixel> pixels(size_t(kSide) * kSide);
        EXPECT_TRUE(Device().CaptureScreenshot(0, 0, kSide, kSide, pixels[0].data()));
        return pixels;
    }

    LODGroup m_Group;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
    float m_Bias = 1.0f;
    int32_t m_MaximumLevel = 0;
};
} // namespace lodgroupsgles

using lodgroupsgles::LODGroupsGles;
using lodgroupsgles::Pixel;

TEST_F(LODGroupsGles, TheCameraDrawsTheLevelItsDistanceSelects)
{
    if (!HasDevice())
        return;
    Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
    m_Objects.push_back(mesh);
    const float h = lodgroupsgles::kHalfQuad;
    const Vector3f corners[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
    ASSERT_TRUE(mesh->SetVertices(corners, 4));
    mesh->SetSubMeshCount(1, false);
    const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
    MeshRenderer& fine = MakeQuad("Fine", *mesh, ColorRGBAf(1, 0, 0, 1));
    MeshRenderer& coarse = MakeQuad("Coarse", *mesh, ColorRGBAf(0, 1, 0, 1));

    GameObject& group = Make("Group", {"Transform"});
    m_Group.transformInstanceID = group.QueryTransform()->GetInstanceID();
    m_Group.instanceID = group.GetInstanceID();
    m_Group.levels.push_back().screenRelativeHeight = 0.5f;
    m_Group.levels.back().renderers.push_back(fine.GetInstanceID());
    m_Group.levels.push_back().screenRelativeHeight = 0.25f;
    m_Group.levels.back().renderers.push_back(coarse.GetInstanceID());
    ASSERT_TRUE(GetLODGroupManager().AddLODGroup(m_Group));

    Camera& camera = *Make("Main", {"Transform", "Camera"}).QueryComponent<Camera>();
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);
    camera.SetFieldOfView(60.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));

    const double tan30 = std::tan(3.14159265358979 / 6.0);
    const Pixel red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    const struct
    {
        float distance;
        Pixel shown;
    } frames[] = {{1.5f, red}, {3.0f, green}, {4.0f, blue}, {1.0f, red}};
    for (const auto& frame : frames)
    {
        SCOPED_TRACE(testing::Message() << "at distance " << frame.distance);
        const double d = 2.0 * tan30 * frame.distance;
        ASSERT_EQ(frame.shown == red, d < 2.0);
        for (GameObject* moved : {&group, &fine.GetGameObject(), &coarse.GetGameObject()})
            moved->QueryTransform()->SetPosition(Vector3f(0, 0, frame.distance));
        // Each frame computes afresh: two renders within a millisecond would share a result.
        GetLODGroupManager().RemoveCameraData(camera.GetInstanceID());
        const std::vector<Pixel> pixels = RenderFrame();
        // Pixel centres whose offset from the middle stays inside the projected half side.
        const double halfPixels = 32.0 * h / (frame.distance * tan30);
        int wrong = 0;
        for (int y = 0; y < lodgroupsgles::kSide; ++y)
            for (int x = 0; x < lodgroupsgles::kSide; ++x)
            {
                const double ox = std::fabs(x + 0.5 - 32.0), oy = std::fabs(y + 0.5 - 32.0);
                // Centres within a hundredth of a pixel of the edge could go either way.
                if (std::fabs(ox - halfPixels) < 0.01 || std::fabs(oy - halfPixels) < 0.01)
                    continue;
                const Pixel& expected = ox < halfPixels && oy < halfPixels ? frame.shown : blue;
                if (pixels[size_t(y * lodgroupsgles::kSide + x)] != expected && wrong++ < 4)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(pixels[size_t(y * lodgroupsgles::kSide + x)][0]) << " " << int(pixels[size_t(y * lodgroupsgles::kSide + x)][1]) << " " << int(pixels[size_t(y * lodgroupsgles::kSide + x)][2]);
            }
        EXPECT_EQ(0, wrong);
    }
}
