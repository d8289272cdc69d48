#include <gtest/gtest.h>
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Settings/Tests/SettingsTestSupport.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Math/ColorSpaceConversion.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

using settingstest::ColorSpaceScope;
using settingstest::ExpectFields;
using startuptest::BuildTypeTree;
using startuptest::LogCapture;
using startuptest::ReadWithTypeTree;
using startuptest::WriteLayout;

namespace rendersettingstest
{
constexpr float kTolerance = 2e-6f;

Vector4f BuiltinVector(const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector(name, &index)) << name;
    return index < 0 ? Vector4f() : GetGfxDevice()->GetBuiltinParamValues().vectors[index];
}

void ExpectVector(const Vector4f& expected, const Vector4f& actual, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_NEAR(expected.x, actual.x, kTolerance);
    EXPECT_NEAR(expected.y, actual.y, kTolerance);
    EXPECT_NEAR(expected.z, actual.z, kTolerance);
    EXPECT_NEAR(expected.w, actual.w, kTolerance);
}

bool FogBit(int bit)
{
    return GetGlobalShaderPassContext()->keywords.IsEnabled(bit);
}

Vector4f GlobalVector(const char* name)
{
    const ShaderPropertySheet& sheet = *GetGlobalShaderPropertySheet();
    const int index = sheet.FindVectorProperty(FastPropertyName(name));
    return index < 0 ? Vector4f(-1.0f, -1.0f, -1.0f, -1.0f) : sheet.GetVector(index);
}

class RenderSettingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        RenderSettings::InitializeClass();
    }
    static void TearDownTestSuite() { RenderSettings::CleanupClass(); }
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        CreateGlobalShaderPassContext();
        InitBuiltinTextures();
        m_PreviousManager = GetManagerPtrFromContext(kRenderSettings);
        m_Settings = ProduceObject<RenderSettings>();
        m_Settings->Reset();
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kRenderSettings, m_PreviousManager);
        DestroySingleObject(m_Settings);
        for (Object* object : m_Objects)
            DestroySingleObject(object);
        DestroyGlobalShaderPassContext();
        SetGfxDevice(nullptr);
    }
    void MakeActive() { SetManagerPtrInContext(kRenderSettings, m_Settings); }
    Material* NewMaterial()
    {
        Material* material = ProduceObject<Material>();
        m_Objects.push_back(material);
        return material;
    }

    GfxDeviceRecorder m_Device;
    RenderSettings* m_Settings = nullptr;
    Object* m_PreviousManager = nullptr;
    std::vector<Object*> m_Objects;
};

TEST_F(RenderSettingsTest, ConstructionLeavesReferencesNullAndTheProbeZero)
{
    RenderSettings* fresh = ProduceObject<RenderSettings>();
    EXPECT_EQ(0, fresh->m_Sun.GetInstanceID());
    EXPECT_EQ(0, fresh->m_SkyboxMaterial.GetInstanceID());
    EXPECT_EQ(0, fresh->m_CustomReflection.GetInstanceID());
    EXPECT_EQ(0, fresh->m_GeneratedSkyboxReflection.GetInstanceID());
    EXPECT_EQ(0, fresh->m_HaloTexture.GetInstanceID());
    EXPECT_EQ(0, fresh->m_SpotCookie.GetInstanceID());
    for (float coefficient : fresh->m_AmbientProbe.sh)
        EXPECT_EQ(0.0f, coefficient);
    DestroySingleObject(fresh);
}

TEST_F(RenderSettingsTest, ResetGivesTheDefaultsWithoutLoadingTheCookie)
{
    LogCapture log;
    m_Settings->m_FogDensity = 0.7f;
    m_Settings->m_ReflectionBounces = 4;
    m_Settings->Reset();
    const RenderSettings& s = *m_Settings;
    EXPECT_FALSE(s.m_Fog);
    EXPECT_EQ(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f), s.m_FogColor);
    EXPECT_EQ(3, s.m_FogMode);
    EXPECT_FLOAT_EQ(0.01f, s.m_FogDensity);
    EXPECT_FLOAT_EQ(300.0f, s.m_LinearFogEnd);
    EXPECT_EQ(ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f), s.m_AmbientSkyColor);
    EXPECT_EQ(ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f), s.m_AmbientEquatorColor);
    EXPECT_EQ(ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f), s.m_AmbientGroundColor);
    EXPECT_EQ(ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f), s.m_SubtractiveShadowColor);
    EXPECT_FLOAT_EQ(0.5f, s.m_HaloStrength);
    EXPECT_FLOAT_EQ(1.0f, s.m_FlareStrength);
    EXPECT_FLOAT_EQ(3.0f, s.m_FlareFadeSpeed);
    EXPECT_EQ(128, s.m_DefaultReflectionResolution);
    EXPECT_EQ(1, s.m_ReflectionBounces);
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), s.m_IndirectSpecularColor);
    // The test's built-in resources list no "Soft.psd".
    EXPECT_EQ(0, s.m_SpotCookie.GetInstanceID());
    EXPECT_TRUE(log.Errors().empty());
}

TEST_F(RenderSettingsTest, ConsistencyClampsAndRoundsToPowersOfTwo)
{
    const struct
    {
        int32_t resolution, expected;
    } resolutions[] = {{100, 128}, {96, 128}, {3000, 2048}, {5, 16}, {0, 16}, {-5, 16}, {std::numeric_limits<int32_t>::min(), 16}, {2048, 2048}};
    for (const auto& c : resolutions)
    {
        m_Settings->m_DefaultReflectionResolution = c.resolution;
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.expected, m_Settings->m_DefaultReflectionResolution) << c.resolution;
    }
    const struct
    {
        int32_t bounces;
        float density, halo;
        int32_t expectedBounces;
        float expectedDensity, expectedHalo;
    } clamps[] = {{0, -1.0f, 1.5f, 1, 0.0f, 1.0f}, {9, 2.0f, -0.5f, 5, 1.0f, 0.0f}, {3, 0.25f, 0.25f, 3, 0.25f, 0.25f}};
    for (const auto& c : clamps)
    {
        m_Settings->m_ReflectionBounces = c.bounces;
        m_Settings->m_FogDensity = c.density;
        m_Settings->m_HaloStrength = c.halo;
        m_Settings->CheckConsistency();
        EXPECT_EQ(c.expectedBounces, m_Settings->m_ReflectionBounces);
        EXPECT_EQ(c.expectedDensity, m_Settings->m_FogDensity);
        EXPECT_EQ(c.expectedHalo, m_Settings->m_HaloStrength);
    }
    m_Settings->m_LinearFogStart = 10.0f;
    m_Settings->m_LinearFogEnd = 10.0f;
    m_Settings->CheckConsistency();
    EXPECT_FLOAT_EQ(10.01f, m_Settings->m_LinearFogEnd);
}

TEST_F(RenderSettingsTest, FogVectorsAndKeywordsFollowTheEffectiveMode)
{
    const float k = 1.0f / 300.0f;
    const struct
    {
        const char* name;
        bool fog;
        int32_t mode;
        float start, end;
        Vector4f start4, end4, density4, params;
        int bit; // -1: none
    } cases[] = {
        {"off, mode 2 stored", false, 2, 0.0f, 300.0f, Vector4f(10000, 10000, 10000, 10000), Vector4f(20000, 20000, 20000, 20000), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0), -1},
        {"exponential", true, 2, 0.0f, 300.0f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300), Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.01442695f, 0, 0), 18},
        {"exponential squared", true, 3, 0.0f, 300.0f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300), Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.01442695f, 0, 0), 19},
        {"linear", true, 1, 0.0f, 300.0f, Vector4f(0, 0, 0, 0), Vector4f(300, 300, 300, 300), Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.01442695f, -k, 300.0f * k), 17},
        {"linear, start = end", true, 1, 50.0f, 50.0f, Vector4f(50, 50, 50, 50), Vector4f(50, 50, 50, 50), Vector4f(0.01f, 0.01f, 0.01f, 0.01f), Vector4f(0.012011224f, 0.01442695f, 0, 0), 17},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Settings->m_Fog = c.fog;
        m_Settings->m_FogMode = c.mode;
        m_Settings->m_LinearFogStart = c.start;
        m_Settings->m_LinearFogEnd = c.end;
        GetGfxDevice()->GetBuiltinParamValues().dirty = 0;
        m_Settings->UpdateFog();
        ExpectVector(c.start4, BuiltinVector("kestu_FogStart"), "start");
        ExpectVector(c.end4, BuiltinVector("kestu_FogEnd"), "end");
        ExpectVector(c.density4, BuiltinVector("kestu_FogDensity"), "density");
        ExpectVector(c.params, BuiltinVector("kestu_FogParams"), "params");
        EXPECT_EQ(1, GetGfxDevice()->GetBuiltinParamValues().dirty);
        for (int bit = 17; bit <= 19; ++bit)
            EXPECT_EQ(bit == c.bit, FogBit(bit)) << bit;
    }
}

TEST_F(RenderSettingsTest, FogColourIsLinearisedOnlyInALinearProject)
{
    m_Settings->m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    {
        ColorSpaceScope linear(kLinearColorSpace);
        m_Settings->UpdateFog();
        ExpectVector(Vector4f(0.2140411f, 0.2140411f, 0.2140411f, 1.0f), BuiltinVector("kestu_FogColor"), "linear");
    }
    ColorSpaceScope gamma(kGammaColorSpace);
    m_Settings->UpdateFog();
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 1.0f), BuiltinVector("kestu_FogColor"), "gamma");
}

// Coefficient k of each channel, red first.
void ExpectProbe(const float (&expected)[27], const SphericalHarmonicsL2& probe)
{
    for (int i = 0; i < 27; ++i)
        EXPECT_NEAR(expected[i], probe.sh[i], 1e-5f) << "coefficient " << i;
}

TEST_F(RenderSettingsTest, FlatAndSkyboxAmbientWithoutAMaterialAddTheLinearSky)
{
    float expected[27] = {};
    expected[0] = expected[9] = expected[18] = 0.2140411f;
    for (int32_t mode : {3, 0})
    {
        SCOPED_TRACE(mode);
        m_Settings->m_AmbientMode = mode;
        m_Settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
        m_Settings->UpdateAmbientProbe();
        ExpectProbe(expected, m_Settings->GetAmbientProbeInUse());
    }
}

TEST_F(RenderSettingsTest, SkyboxAmbientScalesTheBakedProbeByTheLinearIntensity)
{
    m_Settings->m_SkyboxMaterial = NewMaterial();
    m_Settings->m_AmbientMode = 0;
    m_Settings->m_AmbientIntensity = 0.5f;
    for (float& coefficient : m_Settings->m_AmbientProbe.sh)
        coefficient = 1.0f;
    float expected[27];
    for (float& coefficient : expected)
        coefficient = 0.2140411f;
    for (int32_t colorSpace : {kGammaColorSpace, kLinearColorSpace})
    {
        ColorSpaceScope scope(colorSpace);
        m_Settings->UpdateAmbientProbe();
        ExpectProbe(expected, m_Settings->GetAmbientProbeInUse());
    }
    // A custom probe is used as stored.
    m_Settings->m_AmbientMode = 4;
    for (int i = 0; i < 27; ++i)
        m_Settings->m_AmbientProbe.sh[i] = float(i) - 3.5f;
    m_Settings->UpdateAmbientProbe();
    EXPECT_EQ(0, std::memcmp(m_Settings->m_AmbientProbe.sh, m_Settings->GetAmbientProbeInUse().sh, sizeof(float) * 27));
}

TEST_F(RenderSettingsTest, RadianceGradientIsTheClosedFormOfTwoOpposedLights)
{
    m_Settings->m_AmbientMode = 1;
    m_Settings->m_UseRadianceAmbientProbe = true;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    m_Settings->UpdateAmbientProbe();
    // Lights along +y (sky - equator) and -y (ground - equator) over the flat equator colour:
    // at (0, +-1, 0) the basis is 0.2820948, -+0.48860252 (y), 0 (z, x, xy, yz, xz),
    // 0.9461747 (0 - 1/3) and 0.54627424 (0 - 1); each term times its convolution constant and
    // 16 pi / 17.
    const float sky = 1.0f, equator = 0.2140411f, ground = 0.0f;
    const float a = sky - equator, b = ground - equator, s = 2.956793f;
    float expected[27] = {};
    for (int channel = 0; channel < 3; ++channel)
    {
        float* c = expected + channel * 9;
        c[0] = equator + 0.2820948f * kSHConvolvedBasis[0] * s * (a + b);
        c[1] = -0.48860252f * kSHConvolvedBasis[1] * s * (a - b);
        c[6] = 0.9461747f * (-1.0f / 3.0f) * kSHConvolvedBasis[6] * s * (a + b);
        c[8] = 0.54627424f * -1.0f * kSHConvolvedBasis[8] * s * (a + b);
    }
    ExpectProbe(expected, m_Settings->GetAmbientProbeInUse());
}

TEST_F(RenderSettingsTest, ProjectedGradientClampsColoursAboveOne)
{
    m_Settings->m_AmbientMode = 1;
    m_Settings->m_UseRadianceAmbientProbe = false;
    m_Settings->m_AmbientSkyColor = ColorRGBAf(4.0f, 1.5f, 0.8f, 1.0f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(2.0f, 0.3f, 0.1f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.2f, 9.0f, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    m_Settings->UpdateAmbientProbe();
    const SphericalHarmonicsL2 bright = m_Settings->GetAmbientProbeInUse();
    m_Settings->m_AmbientSkyColor = ColorRGBAf(1.0f, 1.0f, 0.8f, 1.0f);
    m_Settings->m_AmbientEquatorColor = ColorRGBAf(1.0f, 0.3f, 0.1f, 1.0f);
    m_Settings->m_AmbientGroundColor = ColorRGBAf(0.2f, 1.0f, 0.0f, 1.0f);
    m_Settings->UpdateAmbientProbe();
    float clamped[27];
    std::memcpy(clamped, m_Settings->GetAmbientProbeInUse().sh, sizeof(clamped));
    ExpectProbe(clamped, bright);
    // A flat white cube: each face's solid-angle weights sum to a sixth of 4 pi, so the constant
    // term is 0.2820948 (basis) x 0.2820948 (convolution) x 4 pi = 1, and the rest cancels.
    m_Settings->m_AmbientSkyColor = m_Settings->m_AmbientEquatorColor = m_Settings->m_AmbientGroundColor = ColorRGBAf(1, 1, 1, 1);
    m_Settings->UpdateAmbientProbe();
    float white[27] = {};
    white[0] = white[9] = white[18] = 0.2820948f * 0.2820948f * 12.566371f;
    ExpectProbe(white, m_Settings->GetAmbientProbeInUse());
}

TEST_F(RenderSettingsTest, AmbientVectorsAndTheFixedFunctionAmbient)
{
    m_Settings->m_IndirectSpecularColor = ColorRGBAf(0.3f, 0.6f, 0.9f, 0.5f);
    {
        ColorSpaceScope linear(kLinearColorSpace);
        GetGfxDevice()->GetBuiltinParamValues().dirty = 0;
        m_Settings->SetupAmbient();
        ExpectVector(Vector4f(0.0369676f, 0.0421495f, 0.0545538f, 1.0f), BuiltinVector("kestu_AmbientSky"), "sky");
        ExpectVector(Vector4f(0.0184838f, 0.0210747f, 0.0272769f, 0.5f), BuiltinVector("glstate_lightmodel_ambient"), "fixed function");
        ExpectVector(Vector4f(0.147319f, 0.1942403f, 0.3509753f, 1.0f), BuiltinVector("kestu_ShadowColor"), "shadow");
        ExpectVector(Vector4f(0.3f, 0.6f, 0.9f, 0.5f), BuiltinVector("kestu_IndirectSpecColor"), "indirect specular");
        EXPECT_EQ(1, GetGfxDevice()->GetBuiltinParamValues().dirty);
    }
    ColorSpaceScope gamma(kGammaColorSpace);
    const ColorRGBAf ambient = m_Settings->GetFixedFunctionAmbient();
    ExpectVector(Vector4f(0.106f, 0.1135f, 0.1295f, 0.5f), Vector4f(ambient.r, ambient.g, ambient.b, ambient.a), "gamma");
}

TEST_F(RenderSettingsTest, IndirectSpecularComesFromTheBakedProbeWithASkybox)
{
    m_Settings->UpdateIndirectSpecularColor();
    EXPECT_EQ(ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f), m_Settings->m_IndirectSpecularColor);
    m_Settings->m_SkyboxMaterial = NewMaterial();
    m_Settings->m_AmbientProbe.GetCoefficient(0, 0) = 0.2f;
    m_Settings->m_AmbientProbe.GetCoefficient(1, 0) = 0.4f;
    m_Settings->m_AmbientProbe.GetCoefficient(2, 0) = 0.6f;
    m_Settings->m_ReflectionIntensity = 0.5f;
    const struct
    {
        int32_t colorSpace;
        Vector4f expected;
    } cases[] = {{kLinearColorSpace, Vector4f(0.1f, 0.2f, 0.3f, 0.5f)}, {kGammaColorSpace, Vector4f(0.3491902f, 0.4845292f, 0.5838315f, 0.5f)}};
    for (const auto& c : cases)
    {
        ColorSpaceScope scope(c.colorSpace);
        m_Settings->UpdateIndirectSpecularColor();
        const ColorRGBAf& color = m_Settings->m_IndirectSpecularColor;
        ExpectVector(c.expected, Vector4f(color.r, color.g, color.b, color.a), c.colorSpace == kLinearColorSpace ? "linear" : "gamma");
    }
}

TEST_F(RenderSettingsTest, ApplyPushesTheLightGlobalsAndTheDefaultReflection)
{
    Cubemap* generated = CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject);
    Cubemap* custom = CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject);
    m_Objects.push_back(generated);
    m_Objects.push_back(custom);
    m_Settings->m_GeneratedSkyboxReflection = generated;
    m_Settings->m_CustomReflection = custom;
    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 2;
    MakeActive();
    LogCapture log;
    m_Settings->ApplyRenderSettings();

    const ShaderPropertySheet& sheet = *GetGlobalShaderPropertySheet();
    EXPECT_EQ(GetBuiltinAttenuationTexture()->GetTextureID(), sheet.FindTextureID(FastPropertyName("_LightTextureB0")));
    EXPECT_EQ(GetBuiltinWhiteTexture()->GetTextureID(), sheet.FindTextureID(FastPropertyName("_LightTexture0")));
    EXPECT_EQ(GetBuiltinWhiteTexture()->GetTextureID(), sheet.FindTextureID(FastPropertyName("_ShadowMapTexture")));
    EXPECT_EQ(GetBuiltinHaloTexture()->GetTextureID(), sheet.FindTextureID(FastPropertyName("_HaloFalloff")));
    ExpectVector(Vector4f(0, 0, 0, 1), GlobalVector("_LightPos"), "_LightPos");
    ExpectVector(Vector4f(0, 0, 1, 0), GlobalVector("_LightDir"), "_LightDir");
    ExpectVector(Vector4f(0, 0, 0, 0), GlobalVector("_LightColor"), "_LightColor");
    ExpectVector(Vector4f(0, 0, 0, 0), GlobalVector("kestu_Lightmap_HDR"), "kestu_Lightmap_HDR");
    ExpectVector(Vector4f(0, 0, 0, 0), GlobalVector("kestu_DynamicLightmap_HDR"), "kestu_DynamicLightmap_HDR");
    const int quad = sheet.FindFloatProperty(FastPropertyName("_LightAsQuad"));
    ASSERT_GE(quad, 0);
    EXPECT_EQ(0.0f, sheet.GetFloat(quad));
    EXPECT_TRUE(FogBit(18));
    EXPECT_EQ(std::vector<std::string>{"The resource Soft.psd could not be loaded from the resource file!"}, log.Errors());
    EXPECT_EQ(0, m_Settings->m_SpotCookie.GetInstanceID());

    ReflectionProbes& probes = *GetReflectionProbes();
    EXPECT_EQ(generated->GetTextureID(), probes.GetDefaultReflectionData()[0].textureID);
    m_Settings->m_DefaultReflectionMode = 1;
    m_Settings->ApplyRenderSettings();
    EXPECT_EQ(custom->GetTextureID(), probes.GetDefaultReflectionData()[0].textureID);
    SetManagerPtrInContext(kRenderSettings, nullptr);
    GetReflectionProbes()->SetDefaultReflection(0, 1.0f);
}

TEST_F(RenderSettingsTest, OnlyTheActiveObjectApplies)
{
    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 1;
    m_Settings->UpdateFog();
    const BuiltinShaderParamValues& builtins = GetGfxDevice()->GetBuiltinParamValues();
    std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(builtins.vectors), reinterpret_cast<const uint8_t*>(builtins.vectors + BuiltinShaderParamValues::kVectorCount));
    const uint32_t sheetHash = GetGlobalShaderPropertySheet()->GetHash();
    const size_t sheetBytes = GetGlobalShaderPropertySheet()->GetValueByteCount();

    RenderSettings* other = ProduceObject<RenderSettings>();
    other->Reset();
    other->m_Fog = true;
    other->m_FogMode = 2;
    MakeActive();
    other->ApplyRenderSettings();
    other->PostLoad(0);
    const std::vector<uint8_t> after(reinterpret_cast<const uint8_t*>(builtins.vectors), reinterpret_cast<const uint8_t*>(builtins.vectors + BuiltinShaderParamValues::kVectorCount));
    EXPECT_EQ(before, after);
    EXPECT_EQ(sheetHash, GetGlobalShaderPropertySheet()->GetHash());
    EXPECT_EQ(sheetBytes, GetGlobalShaderPropertySheet()->GetValueByteCount());
    EXPECT_TRUE(FogBit(17));
    DestroySingleObject(other);

    // The active object applies on load mode 0 only.
    m_Settings->m_FogMode = 3;
    m_Settings->PostLoad(1);
    EXPECT_TRUE(FogBit(17));
    LogCapture log; // no "Soft.psd" here
    m_Settings->PostLoad(0);
    EXPECT_TRUE(FogBit(19));
}

TEST_F(RenderSettingsTest, ClassCallbacksOwnTheProbeManagerTheHookAndTheBuiltinTextures)
{
    RenderSettings::CleanupClass();
    EXPECT_EQ(nullptr, GetReflectionProbes());
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture());
    const uint32_t hooks = GlobalCallbacks::Get().activeSceneChanged.GetNumRegistered();
    const uint32_t scriptHooks = GlobalCallbacks::Get().afterScriptingManagerLoaded.GetNumRegistered();
    const uint32_t reloadHooks = GlobalCallbacks::Get().afterDomainReload.GetNumRegistered();
    RenderSettings::InitializeClass();
    EXPECT_NE(nullptr, GetReflectionProbes());
    // The render settings' hook and the probe manager's.
    EXPECT_EQ(hooks + 2, GlobalCallbacks::Get().activeSceneChanged.GetNumRegistered());
    // The built-in reflection system is made when scripts load and when their domain reloads.
    EXPECT_EQ(scriptHooks + 1, GlobalCallbacks::Get().afterScriptingManagerLoaded.GetNumRegistered());
    EXPECT_EQ(reloadHooks + 1, GlobalCallbacks::Get().afterDomainReload.GetNumRegistered());
    RenderSettings::PostInitializeClass();
    ASSERT_NE(nullptr, GetBuiltinWhiteTexture());
    EXPECT_EQ(4, GetBuiltinWhiteTexture()->GetDataWidth());
    EXPECT_EQ(1024, GetBuiltinAttenuationTexture()->GetDataWidth());
    EXPECT_EQ(64, GetBuiltinHaloTexture()->GetDataHeight());
    EXPECT_NE(0u, GetBlackCubeTextureID());
}

// Without a light class m_Sun names nothing: the sun is the brightest directional light of the
// masked scenes, whether or not it could render.
TEST_F(RenderSettingsTest, TheSunIsTheBrightestDirectionalLightOfTheMaskedScenes)
{
    constexpr uint64_t kTopSceneBit = 0x8000000000000000ull; // every light's scene here
    std::vector<std::unique_ptr<Light>> lights;
    for (const float intensity : {1.0f, 3.0f, 0.0f})
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = kLightDirectional;
        data->m_Intensity = intensity;
        lights.push_back(std::make_unique<Light>(data));
    }
    lights[2]->GetLightData().m_Type = kLightPoint;
    lights[2]->GetLightData().m_Intensity = 100.0f;
    EXPECT_EQ(nullptr, m_Settings->GetSun(kTopSceneBit));
    for (const auto& light : lights)
        GetLightManager()->AddLight(*light);
    EXPECT_EQ(lights[1].get(), m_Settings->GetSun(kTopSceneBit));
    lights[1]->SetSceneMask(1);
    EXPECT_EQ(lights[0].get(), m_Settings->GetSun(kTopSceneBit));
    EXPECT_EQ(lights[1].get(), m_Settings->GetSun(1));
    EXPECT_EQ(nullptr, m_Settings->GetSun(2));
}

TEST_F(RenderSettingsTest, TheActiveSceneHookAppliesTheNewSettings)
{
    m_Settings->m_Fog = true;
    m_Settings->m_FogMode = 3;
    MakeActive();
    LogCapture log;
    GlobalCallbacks::Get().activeSceneChanged.Invoke(nullptr, nullptr);
    EXPECT_TRUE(FogBit(19));
}

// Stored data of an older version: the fields that version's upgrades look at.
struct OldRenderSettings
{
    int32_t version = 9;
    bool withAmbientLight = false;
    ColorRGBAf ambientLight;
    bool withMixedShadowColor = false;
    ColorRGBAf mixedShadowColor;
    ColorRGBAf sky = ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), equator = ColorRGBAf(0.4f, 0.5f, 0.6f, 1.0f), ground = ColorRGBAf(0.7f, 0.8f, 0.9f, 1.0f);
    float intensity = 1.0f;
    int32_t mode = 1;
    float reflectionIntensity = 1.0f;
    bool radiance = true;
    const char* ambientLightName = "m_AmbientLight";
    const char* intensityName = "m_AmbientIntensity";

    static const char* GetTypeString() { return "RenderSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        if (withAmbientLight)
            transfer.Transfer(ambientLight, ambientLightName);
        else
        {
            transfer.Transfer(sky, "m_AmbientSkyColor");
            transfer.Transfer(equator, "m_AmbientEquatorColor");
            transfer.Transfer(ground, "m_AmbientGroundColor");
        }
        transfer.Transfer(intensity, intensityName);
        transfer.Transfer(mode, "m_AmbientMode");
        transfer.Transfer(reflectionIntensity, "m_ReflectionIntensity");
        if (withMixedShadowColor)
            transfer.Transfer(mixedShadowColor, "m_MixedShadowColor");
        transfer.Transfer(radiance, "m_UseRadianceAmbientProbe");
    }
};

void ReadOld(OldRenderSettings& stored, RenderSettings& settings)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(stored, tree);
    ReadWithTypeTree(tree, WriteLayout(stored), settings, "RenderSettings");
}

void ExpectColor(const ColorRGBAf& expected, const ColorRGBAf& actual, const char* what)
{
    ExpectVector(Vector4f(expected.r, expected.g, expected.b, expected.a), Vector4f(actual.r, actual.g, actual.b, actual.a), what);
}

TEST_F(RenderSettingsTest, OlderVersionsUpgrade)
{
    {
        SCOPED_TRACE("version 1: one ambient colour, scaled by the intensity");
        OldRenderSettings stored;
        stored.version = 1;
        stored.withAmbientLight = true;
        stored.ambientLight = ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f);
        stored.intensity = 2.0f;
        ReadOld(stored, *m_Settings);
        EXPECT_EQ(3, m_Settings->m_AmbientMode);
        for (const ColorRGBAf* color : {&m_Settings->m_AmbientSkyColor, &m_Settings->m_AmbientEquatorColor, &m_Settings->m_AmbientGroundColor})
            ExpectColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 2.0f), *color, "ambient");
        EXPECT_FALSE(m_Settings->m_UseRadianceAmbientProbe);
    }
    {
        SCOPED_TRACE("version 4, flat: the sky takes the equator");
        m_Settings->Reset();
        OldRenderSettings stored;
        stored.version = 4;
        stored.mode = 3;
        ReadOld(stored, *m_Settings);
        ExpectColor(stored.equator, m_Settings->m_AmbientSkyColor, "sky");
    }
    {
        SCOPED_TRACE("version 5, linear: intensities to gamma");
        ColorSpaceScope linear(kLinearColorSpace);
        m_Settings->Reset();
        OldRenderSettings stored;
        stored.version = 5;
        stored.mode = 0;
        stored.intensity = 0.5f;
        stored.reflectionIntensity = 0.5f;
        ReadOld(stored, *m_Settings);
        EXPECT_NEAR(0.7353570f, m_Settings->m_AmbientIntensity, kTolerance);
        EXPECT_NEAR(0.7353570f, m_Settings->m_ReflectionIntensity, kTolerance);
        ExpectColor(ColorRGBAf(0.1f * 0.7353570f, 0.2f * 0.7353570f, 0.3f * 0.7353570f, 0.7353570f), m_Settings->m_AmbientSkyColor, "sky scaled");
    }
    {
        SCOPED_TRACE("version 7: the mixed shadow colour, and no radiance probe");
        m_Settings->Reset();
        OldRenderSettings stored;
        stored.version = 7;
        stored.withMixedShadowColor = true;
        stored.mixedShadowColor = ColorRGBAf(0.9f, 0.1f, 0.2f, 1.0f);
        ReadOld(stored, *m_Settings);
        ExpectColor(stored.mixedShadowColor, m_Settings->m_SubtractiveShadowColor, "shadow");
        EXPECT_FALSE(m_Settings->m_UseRadianceAmbientProbe);
        ExpectColor(stored.sky, m_Settings->m_AmbientSkyColor, "no scaling after version 6");
    }
    {
        SCOPED_TRACE("version 8 and 9: the radiance flag");
        for (int32_t version : {8, 9})
        {
            m_Settings->Reset();
            OldRenderSettings stored;
            stored.version = version;
            ReadOld(stored, *m_Settings);
            EXPECT_EQ(version == 9, m_Settings->m_UseRadianceAmbientProbe) << version;
        }
    }
    {
        SCOPED_TRACE("former field names");
        m_Settings->Reset();
        OldRenderSettings stored;
        stored.version = 1;
        stored.withAmbientLight = true;
        stored.ambientLight = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
        stored.ambientLightName = "m_Ambient";
        stored.intensityName = "m_AmbientSkyboxAmount";
        stored.intensity = 0.5f;
        ReadOld(stored, *m_Settings);
        EXPECT_FLOAT_EQ(0.5f, m_Settings->m_AmbientIntensity);
        ExpectColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.5f), m_Settings->m_AmbientGroundColor, "ground");
    }
}

TEST_F(RenderSettingsTest, TheStoredFormHasTheTwentyEightFieldsInOrder)
{
    TypeTree tree(MemLabelIdentifier::TempAlloc);
    BuildTypeTree(*m_Settings, tree);
    ExpectFields(tree.Root().Children(), {
        {"m_Fog", "bool", true}, {"m_FogColor", "ColorRGBA", false}, {"m_FogMode", "int", false}, {"m_FogDensity", "float", false},
        {"m_LinearFogStart", "float", false}, {"m_LinearFogEnd", "float", false}, {"m_AmbientSkyColor", "ColorRGBA", false},
        {"m_AmbientEquatorColor", "ColorRGBA", false}, {"m_AmbientGroundColor", "ColorRGBA", false}, {"m_AmbientIntensity", "float", false},
        {"m_AmbientMode", "int", true}, {"m_SubtractiveShadowColor", "ColorRGBA", false}, {"m_SkyboxMaterial", "PPtr<Material>", false},
        {"m_HaloStrength", "float", false}, {"m_FlareStrength", "float", false}, {"m_FlareFadeSpeed", "float", false},
        {"m_HaloTexture", "PPtr<Texture2D>", false}, {"m_SpotCookie", "PPtr<Texture2D>", false}, {"m_DefaultReflectionMode", "int", false},
        {"m_DefaultReflectionResolution", "int", false}, {"m_ReflectionBounces", "int", false}, {"m_ReflectionIntensity", "float", false},
        {"m_CustomReflection", "PPtr<Cubemap>", false}, {"m_AmbientProbe", "SphericalHarmonicsL2", false},
        {"m_GeneratedSkyboxReflection", "PPtr<Cubemap>", false}, {"m_Sun", "PPtr<Light>", false},
        {"m_IndirectSpecularColor", "ColorRGBA", false}, {"m_UseRadianceAmbientProbe", "bool", false},
    });
    EXPECT_EQ(9, tree.Root().GetNode().m_Version);
    // The object's own tree: one node named "Base" with the class name as its type.
    TypeTree objectTree(MemLabelIdentifier::TempAlloc);
    GenerateTypeTree(*m_Settings, objectTree, 0);
    EXPECT_STREQ("Base", objectTree.Root().Name());
    EXPECT_STREQ("RenderSettings", objectTree.Root().Type());

    // The layout round trip keeps every value.
    m_Settings->m_Fog = true;
    m_Settings->m_FogDensity = 0.125f;
    m_Settings->m_AmbientProbe.sh[26] = 7.0f;
    m_Settings->m_UseRadianceAmbientProbe = true;
    const std::vector<uint8_t> bytes = WriteLayout(*m_Settings);
    RenderSettings* copy = ProduceObject<RenderSettings>();
    ASSERT_TRUE(startuptest::ReadLayout(bytes, *copy));
    EXPECT_TRUE(copy->m_Fog);
    EXPECT_EQ(0.125f, copy->m_FogDensity);
    EXPECT_EQ(7.0f, copy->m_AmbientProbe.sh[26]);
    EXPECT_TRUE(copy->m_UseRadianceAmbientProbe);
    EXPECT_EQ(bytes, WriteLayout(*copy));
    DestroySingleObject(copy);
}
} // namespace rendersettingstest
