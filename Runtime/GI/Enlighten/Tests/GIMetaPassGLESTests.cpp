// The GI meta pass on the real OpenGL ES 3 device (Mesa): a mesh renderer's quad over the unit
// square drawn with its material's Meta pass into the system's texel space, read back, dilated
// and downsampled; the albedo through an sRGB target, the emission as half floats.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GI/Enlighten/GIMetaPass.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
// Nine significant digits: the float as the test gives it (to_string keeps six decimals).
std::string Exact(float value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    std::string result(text);
    return result.find_first_of(".e") == std::string::npos ? result + ".0" : result;
}

std::string ConstantGlsl(float r, float g, float b)
{
    return std::string("#ifdef VERTEX\n#version 300 es\nuniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\n"
                       "in highp vec4 in_POSITION0;\nvoid main()\n{\n"
                       "    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n}\n#endif\n"
                       "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nlayout(location = 0) out highp vec4 out_Color;\n"
                       "void main()\n{\n    out_Color = vec4(") +
           Exact(r) + ", " + Exact(g) + ", " + Exact(b) + ", 1.0);\n}\n#endif\n";
}

std::string& ConsoleText()
{
    static std::string text;
    return text;
}

bool CaptureConsole(int, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    ConsoleText() += line;
    return false;
}

class GIMetaPassGLES : public glestest::GLESTargetTest
{
protected:
    GIMetaPassGLES() : GLESTargetTest(8, 0, 0, 0, 1) {}
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        if (GetGlobalShaderPassContext() == nullptr)
            CreateGlobalShaderPassContext();
        CreateRenderBufferManager();
        m_OwnsSurfaceMap = !RenderSurfaceTextureMap::Exists();
        RenderSurfaceTextureMap::Create();
        InitShaderTags();
        m_PreviousPlayerSettings = GetManagerPtrFromContext(kPlayerSettings);
        m_PlayerSettings = ProduceObject<PlayerSettings>();
        m_PlayerSettings->Reset();
        m_PlayerSettings->m_ActiveColorSpace = kLinearColorSpace;
        SetManagerPtrInContext(kPlayerSettings, m_PlayerSettings);

        m_Mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
        m_Objects.push_back(m_Mesh);
        const Vector3f corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        ASSERT_TRUE(m_Mesh->SetVertices(corners, 4));
        m_Mesh->SetSubMeshCount(1, false);
        const uint32_t triangles[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(m_Mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            RenderTexture::SetActive(nullptr);
            for (GameObject* gameObject : m_GameObjects)
                DestroyObjectHighLevel(gameObject);
            for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
                DestroySingleObject(*it);
            SetManagerPtrInContext(kPlayerSettings, m_PreviousPlayerSettings);
            DestroySingleObject(m_PlayerSettings);
            DestroyRenderBufferManager();
            if (m_OwnsSurfaceMap)
                RenderSurfaceTextureMap::Destroy();
        }
        GLESTargetTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    // A quad renderer whose one material has a Meta pass writing the colour.
    MeshRenderer& MakeQuad(float r, float g, float b, uint32_t lightmapFlags, bool metaTag = true)
    {
        passapplytest::PassRecord record;
        record.cull = 0;
        record.zTest = 8;
        Shader* shader = batchertest::BuildShader(passapplytest::OnePassShader("Test/Meta", ConstantGlsl(r, g, b), {}, record));
        m_Objects.push_back(shader);
        if (metaTag)
            batchertest::PassOf(shader, 0)->SetTag(GetBuiltinShaderTags().lightMode, GetShaderLightModeTag(11));
        Material* material = Material::CreateMaterial(shader, 0);
        material->SetName("M");
        m_Objects.push_back(material);
        material->SetLightmapFlags(lightmapFlags);
        const char* const components[] = {"Transform", "MeshFilter", "MeshRenderer", nullptr};
        GameObject* owner = CreateGameObjectWithComponents("R", components);
        m_GameObjects.push_back(owner);
        owner->QueryComponent<MeshFilter>()->SetSharedMesh(m_Mesh->GetInstanceID());
        MeshRenderer& renderer = *owner->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(material->GetInstanceID(), 0);
        return renderer;
    }

    GraphicsCaps m_SavedCaps;
    Object* m_PreviousPlayerSettings = nullptr;
    PlayerSettings* m_PlayerSettings = nullptr;
    bool m_OwnsSurfaceMap = false;
    Mesh* m_Mesh = nullptr;
    std::vector<GameObject*> m_GameObjects;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(GIMetaPassGLES, AlbedoOfAQuad)
{
    if (!HasDevice())
        return;
    // Linear values whose sRGB encodings are the bytes 128 and 64: each the gamma-to-linear curve
    // of the byte's value, so that the GPU's encoding lands on the byte and not between two
    // (0.2140411, whose encoding is 127.5, rounds either way).
    auto linearOf = [](double byte) { return float(std::pow((byte / 255.0 + 0.055) / 1.055, 2.4)); };
    MeshRenderer& renderer = MakeQuad(linearOf(128), linearOf(64), 1.0f, 1);
    const GIMetaPassEntry entry = {renderer.GetInstanceID(), Vector4f(1, 1, 0, 0)};
    std::vector<uint8_t> albedo(4 * 4 * 4, 0xEE);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(RenderSystemAlbedo(8, 8, &entry, 1, albedo.data(), 1, 1, kGIMetaAlbedo, true, nullptr));
    EXPECT_TRUE(log.Messages().empty()) << (log.Messages().empty() ? "" : log.Messages()[0]);
    ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());
    const ShaderPropertySheet& sheet = GetGlobalShaderPassContext()->properties;
    EXPECT_EQ(1.0f, sheet.GetFloat(sheet.FindFloatProperty(FastPropertyName("kestu_UseLinearSpace"))));
    for (int texel = 0; texel < 16; ++texel)
        EXPECT_EQ((std::vector<uint8_t>{128, 64, 255, 255}), std::vector<uint8_t>(albedo.begin() + texel * 4, albedo.begin() + texel * 4 + 4)) << "texel " << texel;

    // Emission in half floats: real-time emission draws materials whose flags AND 5 give 1.
    const struct
    {
        uint32_t lightmapFlags;
        float red;
    } cases[] = {{1, 2.0f}, {5, 0.0f}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.lightmapFlags);
        MeshRenderer& glowing = MakeQuad(2.0f, 0.0f, 0.0f, c.lightmapFlags);
        const GIMetaPassEntry glow = {glowing.GetInstanceID(), Vector4f(1, 1, 0, 0)};
        std::vector<uint16_t> emission(4 * 4 * 4, 0xFFFF);
        ASSERT_TRUE(RenderSystemEmission(8, 8, &glow, 1, emission.data(), 1, 1, kGIMetaRealtimeEmission, true, nullptr));
        for (int texel = 0; texel < 16; ++texel)
        {
            EXPECT_EQ(c.red, HalfToFloat(emission[texel * 4 + 0])) << "texel " << texel;
            EXPECT_EQ(0.0f, HalfToFloat(emission[texel * 4 + 1]));
            EXPECT_EQ(0.0f, HalfToFloat(emission[texel * 4 + 2]));
            EXPECT_EQ(1.0f, HalfToFloat(emission[texel * 4 + 3]));
        }
    }
}

TEST_F(GIMetaPassGLES, AMaterialWithoutMetaPassIsReportedAndDrawsNothing)
{
    if (!HasDevice())
        return;
    MeshRenderer& renderer = MakeQuad(1.0f, 1.0f, 1.0f, 1, false);
    const GIMetaPassEntry entry = {renderer.GetInstanceID(), Vector4f(1, 1, 0, 0)};
    std::vector<uint8_t> albedo(2 * 2 * 4, 0xEE);
    ConsoleText().clear();
    SetConsoleHook(&CaptureConsole);
    const bool rendered = RenderSystemAlbedo(4, 4, &entry, 1, albedo.data(), 1, 1, kGIMetaAlbedo, true, nullptr);
    SetConsoleHook(nullptr);
    ASSERT_TRUE(rendered);
    // The default standard material here has no Meta pass either. Once for the filled draw and
    // once for the wireframe one.
    const std::string line = "GI: material 'M' does not have Meta pass, and could not find default material. Object 'R' will not be affecting GI.\n";
    EXPECT_EQ(line + line, ConsoleText());
    EXPECT_EQ(std::vector<uint8_t>(2 * 2 * 4, 0), albedo) << "nothing drawn: no coverage";
}

TEST_F(GIMetaPassGLES, AChartMapOfAnotherSizeIsLeftOutWithOneWarning)
{
    if (!HasDevice())
        return;
    MeshRenderer& renderer = MakeQuad(1.0f, 1.0f, 1.0f, 1);
    const GIMetaPassEntry entry = {renderer.GetInstanceID(), Vector4f(1, 1, 0, 0)};
    std::vector<int32_t> charts(9, 0);
    ChartMap map;
    map.values = charts.data();
    map.width = 3;
    map.height = 3;
    std::vector<uint8_t> albedo(4 * 4 * 4, 0);
    LogCollector log(LogCollector::kQuietConsole);
    ASSERT_TRUE(RenderSystemAlbedo(8, 8, &entry, 1, albedo.data(), 1, 1, kGIMetaAlbedo, true, &map));
    ASSERT_TRUE(RenderSystemAlbedo(8, 8, &entry, 1, albedo.data(), 1, 1, kGIMetaAlbedo, true, &map));
    EXPECT_EQ(std::vector<std::string>{"GI: the chart map is 3x3 but the system renders at 8x8; dilating without it."}, log.Messages());
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 255), albedo);
    map.values = nullptr;
}
