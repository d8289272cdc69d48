// The GI environment cube: faces converted from byte and float images, the flat and gradient
// ambient modes through the scene's render settings, and the sky rendered into the six faces on
// the real OpenGL ES 3 device (a six-pass sky whose pass k writes red k/8), with the sun's
// direction, the device state put back and the warning when the sun cannot be placed.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GI/Enlighten/GIEnvironment.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Tests/Support/GLESDeviceTest.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Tests/Gles/ShaderGlesTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// The gamma-to-linear curve written out: c / 12.92 up to 0.04045, the 2.4 power below 1, 1 at 1
// and the 2.2 power above.
double Linear(double c)
{
    if (c <= 0.04045)
        return c / 12.92;
    if (c < 1.0)
        return std::pow((c + 0.055) / 1.055, 2.4);
    if (c == 1.0)
        return 1.0;
    return std::pow(c, 2.2);
}

// Linear to gamma: 0 at or below 0, 12.92 c up to 0.0031308, the 1/2.4 power below 1, 1 at 1
// and the 1/2.2 power above.
double Gamma(double c)
{
    if (c <= 0.0)
        return 0.0;
    if (c <= 0.0031308)
        return 12.92 * c;
    if (c < 1.0)
        return 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
    if (c == 1.0)
        return 1.0;
    return std::pow(c, 1.0 / 2.2);
}

struct Cube
{
    explicit Cube(int32_t side) : n(side), texels(size_t(6) * side * side * 4, -7.0f) {}
    const float* At(int32_t face, int32_t x, int32_t y) const { return &texels[((size_t(face) * n + y) * n + x) * 4]; }
    int32_t n;
    std::vector<float> texels;
};

void ExpectFace(const Cube& cube, int32_t face, const double (&expected)[4], double tolerance = 2e-6)
{
    for (int32_t y = 0; y < cube.n; ++y)
        for (int32_t x = 0; x < cube.n; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(expected[c], cube.At(face, x, y)[c], tolerance) << "face " << face << " texel " << x << "," << y << " channel " << c;
}

class GIEnvironmentCpu : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_Previous = GetManagerPtrFromContext(kRenderSettings);
        m_Settings = ProduceObject<RenderSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(kRenderSettings, m_Settings);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kRenderSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }

    Object* m_Previous = nullptr;
    RenderSettings* m_Settings = nullptr;
};
} // namespace

TEST_F(GIEnvironmentCpu, FacesConvertFromBytesAndFloats)
{
    // Two texels: bytes A, R, G, B or floats A, R, G, B.
    const uint8_t bytes[8] = {9, 255, 128, 0, 9, 51, 0, 255};
    const float floats[8] = {0.5f, 0.5f, 0.25f, 0.0f, 0.5f, 2.0f, 1.0f, 0.0f};
    const struct
    {
        const char* what;
        bool useFloats;
        float intensity;
        bool gamma;
        double expected[2][3];
    } cases[] = {
        {"bytes, gamma", false, 1.0f, true, {{1.0, Linear(128.0 / 255.0), 0.0}, {Linear(0.2), 0.0, 1.0}}},
        {"bytes, gamma, doubled", false, 2.0f, true, {{Linear(2.0), Linear(2.0 * 128.0 / 255.0), 0.0}, {Linear(0.4), 0.0, Linear(2.0)}}},
        {"floats, linear", true, 1.0f, false, {{0.5, 0.25, 0.0}, {2.0, 1.0, 0.0}}},
        {"floats, linear, doubled", true, 2.0f, false,
            {{Linear(2.0 * LinearToGammaSpace(0.5f)), Linear(2.0 * LinearToGammaSpace(0.25f)), 0.0}, {Linear(2.0 * LinearToGammaSpace(2.0f)), Linear(2.0), 0.0}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Cube cube(2);
        ImageReference face(2, 1, c.useFloats ? 32 : 8, c.useFloats ? kTexFormatARGBFloat : kTexFormatARGB32,
            c.useFloats ? static_cast<void*>(const_cast<float*>(floats)) : static_cast<void*>(const_cast<uint8_t*>(bytes)));
        ConvertEnvironmentFace(cube.texels.data(), face, 1, c.intensity, c.gamma);
        for (int x = 0; x < 2; ++x)
        {
            const float* texel = cube.At(1, 0, 0) + x * 4;
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(c.expected[x][channel], texel[channel], 2e-5) << "texel " << x << " channel " << channel;
            EXPECT_EQ(1.0f, texel[3]);
        }
        EXPECT_EQ(-7.0f, cube.texels[0]) << "face 0 untouched";
        EXPECT_EQ(-7.0f, cube.texels[2 * 2 * 4 + 8]) << "the rest of face 1 untouched";
    }
    Cube cube(2);
    const uint8_t rgba[8] = {};
    ConvertEnvironmentFace(cube.texels.data(), ImageReference(2, 1, 8, kTexFormatRGBA32, const_cast<uint8_t*>(rgba)), 0, 1.0f, true);
    EXPECT_EQ(std::vector<float>(cube.texels.size(), -7.0f), cube.texels) << "other formats are not converted";
}

TEST_F(GIEnvironmentCpu, AmbientModesWithoutSkyRendering)
{
    m_Settings->m_AmbientSkyColor = ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.0f, 0.2f, 1.0f, 0.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.3f, 0.0f, 0.0f, 1.0f);
    m_Settings->m_AmbientMode = kAmbientTrilight;
    Cube cube(3);
    ASSERT_TRUE(ProcessSkybox(3, cube.texels.data()));
    const double sky[4] = {1.0, Linear(128.0 / 255.0), 0.0, 1.0};
    const double ground[4] = {Linear(77.0 / 255.0), 0.0, 0.0, 1.0};
    const double equator[4] = {0.0, Linear(51.0 / 255.0), 1.0, 1.0};
    ExpectFace(cube, 2, sky);
    ExpectFace(cube, 3, ground);
    for (int face : {0, 1, 4, 5})
        ExpectFace(cube, face, equator);

    const struct
    {
        int32_t mode;
        bool skyboxMaterial;
        ColorRGBAf color;
        double expected[4];
    } flat[] = {
        {kAmbientFlat, false, ColorRGBAf(2.0f, 0.5f, 0.0f, 0.25f), {4.5947934, Linear(0.5), 0.0, 0.25}},
        {kAmbientSkybox, false, ColorRGBAf(0.5f, 1.0f, 0.02f, 1.0f), {Linear(0.5), 1.0, 0.02 / 12.92, 1.0}},
        {kAmbientCustom, false, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.5f), {0.0, 0.0, 0.0, 0.5}},
    };
    for (const auto& c : flat)
    {
        SCOPED_TRACE(c.mode);
        m_Settings->m_AmbientMode = c.mode;
        m_Settings->m_AmbientSkyColor = c.color;
        Cube filled(2);
        ASSERT_TRUE(ProcessSkybox(2, filled.texels.data()));
        for (int face = 0; face < 6; ++face)
            ExpectFace(filled, face, c.expected, 2e-5);
    }

    Cube untouched(2);
    EXPECT_FALSE(ProcessSkybox(0, untouched.texels.data()));
    FillEnvironmentWithColor(ColorRGBAf(1, 1, 1, 1), -1, untouched.texels.data());
    EXPECT_EQ(std::vector<float>(untouched.texels.size(), -7.0f), untouched.texels) << "n <= 0 writes nothing";
}

namespace
{
std::string RedGlsl(float red)
{
    return std::string("#ifdef VERTEX\n#version 300 es\nuniform highp mat4 kestu_ObjectToWorld;\nuniform highp mat4 kestu_MatrixVP;\n"
                       "in highp vec4 in_POSITION0;\nvoid main()\n{\n"
                       "    gl_Position = kestu_MatrixVP * (kestu_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n}\n#endif\n"
                       "#ifdef FRAGMENT\n#version 300 es\nprecision highp float;\nlayout(location = 0) out highp vec4 out_Color;\n"
                       "void main()\n{\n    out_Color = vec4(") +
           std::to_string(red) + ", 0.0, 0.0, 0.5);\n}\n#endif\n";
}

class GIEnvironmentGLES : public glestest::GLESTargetTest
{
protected:
    GIEnvironmentGLES() : GLESTargetTest(8, 0, 0, 0, 1) {}
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        glestest::GLESTargetTest::SetUp();
        if (!HasDevice())
            return;
        CreateGlobalShaderPassContext();
        CreateRenderBufferManager();
        m_OwnsSurfaceMap = !RenderSurfaceTextureMap::Exists();
        RenderSurfaceTextureMap::Create();
        m_Previous = GetManagerPtrFromContext(kRenderSettings);
        m_Settings = ProduceObject<RenderSettings>();
        m_Settings->Reset();
        SetManagerPtrInContext(kRenderSettings, m_Settings);

        passapplytest::PassRecord record;
        record.cull = 0;
        record.zWrite = 0;
        record.zTest = 8;
        SerializedShader parsed = passapplytest::OnePassShader("Test/GISky6", RedGlsl(0.0f), {}, record);
        const SerializedPass first = parsed.m_SubShaders[0].m_Passes[0];
        for (int p = 1; p < 6; ++p)
        {
            SerializedPass pass = first;
            pass.m_Programs[1].m_SubPrograms[0] = passapplytest::GlslVariant(RedGlsl(float(p) / 8.0f), record.channels);
            parsed.m_SubShaders[0].m_Passes.push_back(pass);
        }
        m_Shader = batchertest::BuildShader(parsed);
        m_Material = Material::CreateMaterial(m_Shader, 0);
        m_Settings->m_SkyboxMaterial = m_Material;
        m_Settings->m_AmbientMode = kAmbientSkybox;
    }
    void TearDown() override
    {
        if (HasDevice())
        {
            ReleaseSkyboxBuffers();
            RenderTexture::SetActive(nullptr);
            SetManagerPtrInContext(kRenderSettings, m_Previous);
            for (Object* object : {static_cast<Object*>(m_Settings), static_cast<Object*>(m_Material), static_cast<Object*>(m_Shader)})
                if (object != nullptr)
                    DestroySingleObject(object);
            DestroyRenderBufferManager();
            if (m_OwnsSurfaceMap)
                RenderSurfaceTextureMap::Destroy();
            DestroyGlobalShaderPassContext();
        }
        glestest::GLESTargetTest::TearDown();
        GetGraphicsCaps() = m_SavedCaps;
    }
    static Vector4f Builtin(const char* name)
    {
        int32_t index = -1;
        BuiltinPropertyNameIndex::FindVector(name, &index);
        return index >= 0 ? GetGfxDevice()->GetBuiltinParamValues().vectors[index] : Vector4f(-9, -9, -9, -9);
    }

    GraphicsCaps m_SavedCaps;
    bool m_OwnsSurfaceMap = false;
    Object* m_Previous = nullptr;
    RenderSettings* m_Settings = nullptr;
    Shader* m_Shader = nullptr;
    Material* m_Material = nullptr;
};
} // namespace

TEST_F(GIEnvironmentGLES, SixPassSkyboxFaces)
{
    if (!HasDevice())
        return;
    ASSERT_EQ(6, m_Material->GetPassCount());
    ASSERT_NE(0, GetActiveColorSpace()) << "the faces are linear values, not gamma ones";
    const GraphicsCaps deviceCaps = GetGraphicsCaps();
    // Half-float target read back as floats; without it, bytes.
    for (const bool halfTarget : {true, false})
    {
        SCOPED_TRACE(halfTarget ? "half-float target" : "byte target");
        GetGraphicsCaps() = deviceCaps;
        if (!halfTarget)
            GetGraphicsCaps().formatUsages[kFormatRGBA16_SFloat] &= ~(1u << kFormatUsageRender);
        ASSERT_EQ(halfTarget, GetGraphicsCaps().IsFormatSupported(kFormatRGBA16_SFloat, kFormatUsageRender, 0));
        const RectInt viewport(1, 2, 5, 6);
        Device().SetViewport(viewport);
        Matrix4x4f view;
        view.SetTranslate(Vector3f(3, 4, 5));
        Device().SetViewMatrix(view);

        constexpr int32_t kSide = 8;
        Cube cube(kSide);
        LogCollector log(LogCollector::kQuietConsole);
        ASSERT_TRUE(ProcessSkybox(kSide, cube.texels.data()));
        EXPECT_TRUE(log.Messages().empty());
        ASSERT_EQ(GLenum(GL_NO_ERROR), glGetError());

        // Face i draws pass (2, 3, 4, 5, 0, 1)[i], whose red k / 8 the target keeps exactly as a
        // half float or as the nearest byte; the linear value goes to gamma, times the intensity
        // 1, and back.
        const int passOfFace[6] = {2, 3, 4, 5, 0, 1};
        for (int face = 0; face < 6; ++face)
        {
            const double stored = halfTarget ? passOfFace[face] / 8.0 : std::round(passOfFace[face] / 8.0 * 255.0) / 255.0;
            const double expected[4] = {Linear(Gamma(stored)), 0.0, 0.0, 1.0};
            ExpectFace(cube, face, expected, 2e-5);
        }
        EXPECT_EQ(Vector4f(0, 0, -1, 0), Builtin("_WorldSpaceLightPos0")) << "no sun";
        EXPECT_EQ(Vector4f(0, 0, 0, 0), Builtin("_LightColor0"));
        EXPECT_EQ(viewport, Device().GetViewport());
        EXPECT_EQ(0, std::memcmp(view.m_Data, Device().GetViewMatrix().m_Data, sizeof(view.m_Data)));
        EXPECT_FALSE(Device().GetUserBackfaceMode());
        EXPECT_FALSE(Device().IsInsideFrame()) << "the frame begun for the capture is ended";
    }
}

TEST_F(GIEnvironmentGLES, ASunWithoutTransformHierarchyStopsTheCapture)
{
    if (!HasDevice())
        return;
    SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    data->m_Type = kLightDirectional;
    auto sun = std::make_unique<Light>(data);
    GetLightManager()->AddLight(*sun);
    const RectInt viewport(0, 0, 3, 3);
    Device().SetViewport(viewport);

    Cube cube(4);
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(ProcessSkybox(4, cube.texels.data()));
    EXPECT_EQ(std::vector<std::string>{"Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox."}, log.Messages());
    EXPECT_EQ(viewport, Device().GetViewport());
    EXPECT_FALSE(Device().GetUserBackfaceMode());
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_FALSE(Device().IsInsideFrame());
    sun.reset();
}
