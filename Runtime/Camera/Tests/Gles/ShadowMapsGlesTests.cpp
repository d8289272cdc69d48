// A directional light's shadow drawn by a camera's frame on the real OpenGL ES 3 device (Mesa):
// light culling and shadow-caster culling of a registered light, the forward opaque list's
// shadow map (its planning job and the caster's "SHADOWCASTER" pass), then the receiver's base
// pass sampling "_ShadowMapTexture" through "kestu_WorldToShadow0" with "SHADOWS_SCREEN".
//
// The camera looks straight down from y = 10 (orthographic size 4 over 64 pixels: 8 pixels a
// unit, screen x along world x, screen y along world z). A red caster quad spans x, z in [-1, 1]
// at height 2; the white receiver quad lies at y = 0. The light travels along (1, -1, 0) / sqrt 2,
// so a ground point (x, 0, z) is shadowed when (x - 2, z) lies inside the caster: its pixels
// take 1 - strength of the receiver's colour, the rest stays white.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Tests/Gles/CubeFilterGlesTestSupport.h"
#include "Runtime/Camera/Tests/Gles/RenderGlesTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace forwardspritestest
{
namespace
{
const char* const kReceiverProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\nout highp vec4 v_World;\n"
    "void main() { v_World = kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0); gl_Position = kestu_MatrixVP * v_World; }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nprecision highp sampler2DShadow;\n"
    "uniform mediump vec4 _Color;\nuniform highp vec4 _LightShadowData;\nuniform highp mat4 kestu_WorldToShadow0;\n"
    "uniform sampler2DShadow kxlate_zcmp_ShadowMapTexture;\nin highp vec4 v_World;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() {\n  float attenuation = 1.0;\n"
    "#ifdef SHADOWS_SCREEN\n  highp vec4 coord = kestu_WorldToShadow0 * v_World;\n"
    "  attenuation = mix(_LightShadowData.x, 1.0, texture(kxlate_zcmp_ShadowMapTexture, coord.xyz));\n#endif\n"
    "  out_Color = vec4(_Color.rgb * attenuation, 1.0);\n}\n#endif\n";
const char* const kUnlitProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision mediump float;\nuniform mediump vec4 _Color;\nlayout(location = 0) out mediump vec4 out_Color;\n"
    "void main() { out_Color = _Color; }\n#endif\n";

// A receiver that shows the shadow map's size: 512 x "_ShadowOffsets0" = -(256 / width, 256 /
// height), in red and green.
const char* const kShadowSizeProgram =
    "#ifdef VERTEX\n#version 300 es\n"
    "uniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\nin highp vec4 in_POSITION0;\n"
    "void main() { gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n#endif\n"
    "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nuniform highp vec4 _ShadowOffsets0;\n"
    "layout(location = 0) out mediump vec4 out_Color;\n"
    "void main() {\n  out_Color = vec4(0.0, 0.0, 1.0, 1.0);\n"
    "#ifdef SHADOWS_SCREEN\n  out_Color = vec4(-512.0 * _ShadowOffsets0.xy, 0.0, 1.0);\n#endif\n}\n#endif\n";

ShaderDescriptionPass DescribedPass(const char* lightMode, const char* glsl, std::vector<std::vector<std::string>> variants)
{
    ShaderDescriptionPass pass;
    pass.tags = {{"LIGHTMODE", lightMode}};
    pass.state.cull.value = 0;
    pass.variants = std::move(variants);
    pass.glsl = glsl;
    pass.glslPath = std::string(lightMode) + ".glsl";
    pass.channels = {{0, 0}};
    return pass;
}

// The receiver: a base pass that takes the light's shadow. The caster: an unlit base pass and a
// shadow-caster pass.
ShaderDescription DescribeShader(const char* name, bool caster, const char* receiverProgram = kReceiverProgram)
{
    ShaderDescription description;
    description.name = name;
    ShaderDescriptionProperty color;
    color.name = "_Color";
    color.type = kSerializedPropertyColor;
    std::fill(std::begin(color.defaults), std::end(color.defaults), 1.0f);
    description.properties.push_back(color);
    ShaderDescriptionSubShader subShader;
    subShader.tags = {{"RenderType", "Opaque"}};
    if (caster)
    {
        subShader.passes.push_back(DescribedPass("FORWARDBASE", kUnlitProgram, {{}}));
        subShader.passes.push_back(DescribedPass("SHADOWCASTER", kUnlitProgram, {{}}));
    }
    else
        subShader.passes.push_back(DescribedPass("FORWARDBASE", receiverProgram, {{}, {"SHADOWS_SCREEN"}}));
    description.subShaders.push_back(subShader);
    return description;
}

} // namespace

inline Quaternionf TurnAboutX(float degrees)
{
    const float half = degrees * 3.14159265f / 360.0f;
    return Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half));
}

constexpr float kStrength = 0.6f;
constexpr float kPixelsPerUnit = 8.0f;

class ShadowScene
{
public:
    Material& MakeMaterial(const char* name, bool caster, const ColorRGBAf& color, const char* receiverProgram = kReceiverProgram)
    {
        Shader* shader = cubefiltertest::BuildDescribedShader(DescribeShader(name, caster, receiverProgram));
        EXPECT_NE(nullptr, shader);
        m_Shaders.emplace_back(shader);
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetColor(FastPropertyName("_Color"), color);
        m_Materials.push_back(material);
        return *material;
    }

    // A horizontal quad of half size h at height y, with its shadow casting and receiving.
    void AddQuad(const char* name, float h, float y, Material& material, uint32_t castShadows, bool receiveShadows)
    {
        Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
        m_Meshes.push_back(mesh);
        const Vector3f corners[4] = {{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}};
        mesh->SetVertices(corners, 4);
        mesh->SetSubMeshCount(1, false);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0);
        const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* object = CreateGameObjectWithComponents(name, components);
        m_Objects.push_back(object);
        object->QueryTransform()->SetPosition(Vector3f(0.0f, y, 0.0f));
        object->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer& renderer = *object->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material.GetInstanceID(), 0);
        BaseRendererData& data = renderer.GetRendererData();
        data.flags = (data.flags & ~BaseRendererData::kCastShadowsMask) | (castShadows << BaseRendererData::kCastShadowsShift);
        data.flags = receiveShadows ? data.flags | BaseRendererData::kReceiveShadowsBit : data.flags & ~BaseRendererData::kReceiveShadowsBit;
        // Into the scene again with the new flags.
        renderer.SetEnabled(false);
        renderer.SetEnabled(true);
    }

    void AddLight(const Vector3f& forward, int32_t customResolution = -1)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = kLightDirectional;
        data->m_ShadowCustomResolution = customResolution;
        data->m_ShadowType = 1;
        data->m_ShadowStrength = kStrength;
        data->m_LightInstanceID = 4711;
        const Vector3f right = Normalize(Cross(Vector3f(0.0f, 0.0f, 1.0f), forward));
        data->m_LocalToWorld.SetAxesAndPosition(Vector3f(0.0f, 0.0f, 0.0f), right, Cross(forward, right), forward);
        InvertMatrix4x4Full(data->m_LocalToWorld, data->m_WorldToLocal);
        data->Precalc();
        m_Light = std::make_unique<Light>(data);
        GetLightManager()->AddLight(*m_Light);
    }

    ~ShadowScene()
    {
        if (m_Light != nullptr)
            GetLightManager()->RemoveLight(*m_Light);
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object);
        for (Material* material : m_Materials)
            DestroySingleObject(material);
        for (Mesh* mesh : m_Meshes)
            DestroySingleObject(mesh);
        for (Shader* shader : m_Shaders)
            DestroySingleObject(shader);
    }

private:
    std::vector<GameObject*> m_Objects;
    std::vector<Material*> m_Materials;
    std::vector<Mesh*> m_Meshes;
    std::vector<Shader*> m_Shaders;
    std::unique_ptr<Light> m_Light;
};
// Pixel centres well inside or outside the red caster and its shadow on the white receiver, from
// the maths at the top.
void ExpectCasterAndItsShadow(const std::vector<Pixel>& pixels)
{
    constexpr int side = kSide;
    const Pixel white = {255, 255, 255, 255};
    const Pixel shadowed = {Unorm(1.0 - kStrength), Unorm(1.0 - kStrength), Unorm(1.0 - kStrength), 255};
    const Pixel red = {255, 0, 0, 255};
    int checked[3] = {};
    int wrong = 0;
    const float margin = 0.2f;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
        {
            const float wx = (float(x) + 0.5f - 32.0f) / kPixelsPerUnit;
            const float wz = (float(y) + 0.5f - 32.0f) / kPixelsPerUnit;
            const auto inside = [&](float px, float pz, float grow) { return std::fabs(px) < 1.0f + grow && std::fabs(pz) < 1.0f + grow; };
            const Pixel* expected = nullptr;
            int kind = 0;
            if (inside(wx, wz, -margin))
                expected = &red;
            else if (inside(wx, wz, margin))
                continue;
            else if (inside(wx - 2.0f, wz, -margin))
                expected = &shadowed, kind = 1;
            else if (!inside(wx - 2.0f, wz, margin))
                expected = &white, kind = 2;
            else
                continue;
            ++checked[kind];
            const Pixel& have = pixels[size_t(y) * side + x];
            bool near = true;
            for (int c = 0; c < 4; ++c)
                near &= std::abs(int(have[size_t(c)]) - int((*expected)[size_t(c)])) <= 1;
            if (!near && wrong++ < 6)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << int(have[0]) << " " << int(have[1]) << " " << int(have[2]) << ", expected "
                              << int((*expected)[0]) << " " << int((*expected)[1]) << " " << int((*expected)[2]);
        }
    EXPECT_EQ(0, wrong);
    EXPECT_GT(checked[0], 100);
    EXPECT_GT(checked[1], 100);
    EXPECT_GT(checked[2], 1000);
}
} // namespace forwardspritestest

using forwardspritestest::RenderGLES;

TEST_F(RenderGLES, DirectionalShadow)
{
    if (!HasDevice())
        return;
    using forwardspritestest::Pixel;
    using forwardspritestest::Unorm;
    constexpr int side = forwardspritestest::kSide;
    constexpr float strength = forwardspritestest::kStrength;
    // The mesh renderers' node fills and transform updates, which the sprite modules leave out.
    static bool s_MeshRenderersReady = false;
    if (!s_MeshRenderersReady)
    {
        MeshRenderer::InitializeClass();
        s_MeshRenderersReady = true;
    }
    const bool madePool = !RenderBufferManagerExists();
    if (madePool)
        CreateRenderBufferManager();
    UseBuildSettings();
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    const QualitySetting saved = quality;
    quality.shadows = 1;
    quality.shadowResolution = 3;
    quality.shadowDistance = 20.0f;
    quality.shadowCascades = 1;

    EXPECT_EQ(102, int(Unorm(1.0 - strength)));
    GameObject& eye = Make("Main", "Camera", Vector3f(0.0f, 10.0f, 0.0f));
    eye.QueryTransform()->SetRotation(forwardspritestest::TurnAboutX(90.0f));
    Camera& camera = *eye.QueryComponent<Camera>();
    // Forward rendering, as the builder's graphics settings choose for every tier.
    camera.m_RenderingPath = 1;
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(4.0f);
    camera.SetNear(0.3f);
    camera.SetFar(20.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    // Both fits of the light's projection cover the receivers the camera sees.
    for (int32_t projection : {0, 1})
    {
        SCOPED_TRACE(projection);
        quality.shadowProjection = projection;
        std::vector<Pixel> pixels;
        {
            forwardspritestest::ShadowScene scene;
            Material& receiver = scene.MakeMaterial("Test/ShadowReceiver", false, ColorRGBAf(1, 1, 1, 1));
            Material& caster = scene.MakeMaterial("Test/ShadowCaster", true, ColorRGBAf(1, 0, 0, 1));
            scene.AddQuad("Receiver", 5.0f, 0.0f, receiver, 0, true);
            scene.AddQuad("Caster", 1.0f, 2.0f, caster, 1, false);
            scene.AddLight(Normalize(Vector3f(1.0f, -1.0f, 0.0f)));

            // The shadow-caster-culling hooks hear of the light's map with the camera's results
            // and its shadow view (the quality level's distance within the far plane).
            static std::vector<float> s_HookDistances;
            s_HookDistances.clear();
            const auto hook = [](CullResults* results, const ShadowCullData* shadow) {
                s_HookDistances.push_back(results != nullptr && shadow != nullptr ? shadow->shadowDistance : -1.0f);
            };
            GlobalCallbacks::Get().shadowCasterCulling.Register(hook);
            const uint32_t castersBefore = Device().GetFrameStats().counters.shadowCasters;
            GetRenderManager().RenderCameras(0);
            GlobalCallbacks::Get().shadowCasterCulling.Unregister(hook);
            EXPECT_EQ(std::vector<float>{20.0f}, s_HookDistances);
            EXPECT_EQ(1u, Device().GetFrameStats().counters.shadowCasters - castersBefore);
            pixels.resize(size_t(side) * side);
            EXPECT_TRUE(Device().CaptureScreenshot(0, 0, side, side, pixels[0].data()));
        }

        forwardspritestest::ExpectCasterAndItsShadow(pixels);
    }
    quality = saved;
    if (madePool)
        DestroyRenderBufferManager();
}

// Every frame's shadow job header, scratches and loop records go within the job allocator's four
// frames: over 300 frames with a shadowed light its leak report never appears (a block kept five
// frames does make it appear).
TEST_F(RenderGLES, AShadowedLightLeavesNoJobMemoryBehind)
{
    if (!HasDevice())
        return;
    static bool s_MeshRenderersReady = false;
    if (!s_MeshRenderersReady)
    {
        MeshRenderer::InitializeClass();
        s_MeshRenderersReady = true;
    }
    const bool madePool = !RenderBufferManagerExists();
    if (madePool)
        CreateRenderBufferManager();
    UseBuildSettings();
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    const QualitySetting saved = quality;
    quality.shadows = 1;
    quality.shadowDistance = 20.0f;
    GameObject& eye = Make("Main", "Camera", Vector3f(0.0f, 10.0f, 0.0f));
    eye.QueryTransform()->SetRotation(forwardspritestest::TurnAboutX(90.0f));
    Camera& camera = *eye.QueryComponent<Camera>();
    camera.m_RenderingPath = 1;
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(4.0f);
    const auto leakReports = [](const LogCollector& log) {
        int reports = 0;
        for (const std::string& message : log.Messages())
            reports += message.find("JobTempAlloc") != std::string::npos;
        return reports;
    };
    {
        LogCollector log(LogCollector::kQuietConsole);
        void* kept = KESTU_MALLOC(MemLabelIdentifier::TempJobAlloc, 64);
        for (int frame = 0; frame < 6; ++frame)
            MemoryManager::FrameMaintenance(false);
        KESTU_FREE(MemLabelIdentifier::TempJobAlloc, kept);
        EXPECT_GT(leakReports(log), 0);
    }
    {
        forwardspritestest::ShadowScene scene;
        Material& receiver = scene.MakeMaterial("Test/ShadowReceiver", false, ColorRGBAf(1, 1, 1, 1));
        Material& caster = scene.MakeMaterial("Test/ShadowCaster", true, ColorRGBAf(1, 0, 0, 1));
        scene.AddQuad("Receiver", 5.0f, 0.0f, receiver, 0, true);
        scene.AddQuad("Caster", 1.0f, 2.0f, caster, 1, false);
        scene.AddLight(Normalize(Vector3f(1.0f, -1.0f, 0.0f)));
        LogCollector log(LogCollector::kQuietConsole);
        const uint32_t castersBefore = Device().GetFrameStats().counters.shadowCasters;
        for (int frame = 0; frame < 300; ++frame)
        {
            GetRenderManager().RenderCameras(0);
            if (RenderBufferManagerExists())
                GetRenderBufferManager().Update(RenderBufferManager::kFramesToKeepEachFrame);
            MemoryManager::FrameMaintenance(false);
        }
        EXPECT_EQ(300u, Device().GetFrameStats().counters.shadowCasters - castersBefore);
        EXPECT_EQ(0, leakReports(log)) << ::testing::PrintToString(log.Messages());
    }
    quality = saved;
    if (madePool)
        DestroyRenderBufferManager();
}

// A custom shadow resolution above what the device's render textures reach is cut to the
// device's largest power-of-two side: a light asking for 1500 (whose power of two is 2048) on a
// device of 1024 x 1024 render textures gets a 1024 map, which its receiver shows as -(256 /
// 1024) = -0.25 in both offsets; the device's own limit gives 2048 (-0.125).
TEST_F(RenderGLES, CustomShadowResolutionStaysWithinTheDevicesRenderTextures)
{
    if (!HasDevice())
        return;
    using forwardspritestest::Pixel;
    using forwardspritestest::Unorm;
    constexpr int side = forwardspritestest::kSide;
    static bool s_MeshRenderersReady = false;
    if (!s_MeshRenderersReady)
    {
        MeshRenderer::InitializeClass();
        s_MeshRenderersReady = true;
    }
    const bool madePool = !RenderBufferManagerExists();
    if (madePool)
        CreateRenderBufferManager();
    UseBuildSettings();
    QualitySetting& quality = GetQualitySettings().GetCurrent();
    const QualitySetting saved = quality;
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    quality.shadows = 1;
    quality.shadowDistance = 20.0f;
    quality.shadowCascades = 1;
    GameObject& eye = Make("Main", "Camera", Vector3f(0.0f, 10.0f, 0.0f));
    eye.QueryTransform()->SetRotation(forwardspritestest::TurnAboutX(90.0f));
    Camera& camera = *eye.QueryComponent<Camera>();
    camera.m_RenderingPath = 1;
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(4.0f);
    camera.SetNear(0.3f);
    camera.SetFar(20.0f);
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f));
    ASSERT_GE(savedCaps.maxRenderTextureSize, 2048u);
    const struct
    {
        uint32_t deviceSide;
        int32_t mapSide;
    } cases[] = {{1024, 1024}, {savedCaps.maxRenderTextureSize, 2048}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.deviceSide);
        GetGraphicsCaps().maxRenderTextureSize = c.deviceSide;
        // The shadow falls where it does with any map size, and the map is of the side expected.
        for (const bool sizeShown : {false, true})
        {
            std::vector<Pixel> pixels(size_t(side) * side);
            {
                forwardspritestest::ShadowScene scene;
                Material& receiver = sizeShown ? scene.MakeMaterial("Test/ShadowSizeReceiver", false, ColorRGBAf(1, 1, 1, 1), forwardspritestest::kShadowSizeProgram)
                                               : scene.MakeMaterial("Test/ShadowReceiver", false, ColorRGBAf(1, 1, 1, 1));
                Material& caster = scene.MakeMaterial("Test/ShadowCaster", true, ColorRGBAf(1, 0, 0, 1));
                scene.AddQuad("Receiver", 5.0f, 0.0f, receiver, 0, true);
                scene.AddQuad("Caster", 1.0f, 2.0f, caster, 1, false);
                scene.AddLight(Normalize(Vector3f(1.0f, -1.0f, 0.0f)), 1500);
                GetRenderManager().RenderCameras(0);
                EXPECT_TRUE(Device().CaptureScreenshot(0, 0, side, side, pixels[0].data()));
            }
            if (!sizeShown)
            {
                forwardspritestest::ExpectCasterAndItsShadow(pixels);
                continue;
            }
            // A receiver pixel far from the caster (world x = -3).
            const uint8_t offset = Unorm(256.0f / float(c.mapSide));
            const Pixel& have = pixels[size_t(32) * side + 8];
            EXPECT_EQ((Pixel{offset, offset, 0, 255}), have) << int(have[0]) << " " << int(have[1]) << " " << int(have[2]);
        }
    }
    GetGraphicsCaps() = savedCaps;
    quality = saved;
    if (madePool)
        DestroyRenderBufferManager();
}
