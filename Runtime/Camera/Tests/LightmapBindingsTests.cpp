// Texture bindings that check dimensions, and the lightmap and shadow-mask bindings with their
// keywords, on the recorder device's built-in values.
#include <gtest/gtest.h>
#include "Runtime/Camera/LightmapBindings.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/DrawBatcherTestSupport.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/ShaderProperties/TextureBinding.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"

namespace lightmapbindingtest
{
inline const TestModules kLightmapBindingTestModules = {.modules = {"Shaders", "Camera"}};

class LightmapBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetUpTestModules(kLightmapBindingTestModules);
        SetGfxDevice(&m_Device);
        m_Light = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        m_Light->m_Type = 1;
        m_Light->m_OcclusionMaskChannel = -1;
        m_Light->m_HasBakeOutput = false;
        m_Light->m_LightmapBakeType = 4;
        m_Light->m_MixedLightingMode = 0;
    }
    void TearDown() override
    {
        m_Light->Release();
        SetGfxDevice(nullptr);
    }

    const TextureBinding& BuiltinTexture(const char* name)
    {
        return *reinterpret_cast<const TextureBinding*>(m_Device.GetBuiltinParamValues().texEnvs[GetBuiltinPropertyIndex(FastPropertyName(name))].values);
    }
    bool Keyword(const char* name) { return m_Context.keywords.IsEnabled(GetOrCreateShaderKeyword(name, kShaderKeywordTypeKeep)); }

    GfxDeviceRecorder m_Device;
    ShaderPassContext m_Context;
    SharedLightData* m_Light = nullptr;
};
} // namespace lightmapbindingtest

using lightmapbindingtest::LightmapBindingsTest;

BATCHER_TEST_F(LightmapBindings, TextureBindingsReportADimensionMismatchAndKeepTheTexture, LightmapBindingsTest)
{
    const struct
    {
        TextureID texture;
        int32_t dimension, declared;
        const char* message; // empty: nothing logged
    } cases[] = {
        {7, kTexDimCUBE, kTexDim2D, "Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"},
        {0, kTexDimNone, kTexDim2D, ""},
        {7, kTexDim3D, kTexDimAny, ""},
        {7, kTexDimCUBE, kTexDimAny, ""},
        {7, 9, kTexDim3D, "Error assigning Invalid texture to 3D texture property '_MainTex': Dimensions must match"},
        {7, kTexDim2D, kTexDim2D, ""},
    };
    for (const auto& c : cases)
    {
        LogCollector log(LogCollector::kQuietConsole);
        TextureBinding binding;
        binding.declaredDimension = c.declared;
        TextureBinding::SetChecked(binding, c.texture, c.dimension, 0, 1, FastPropertyName("_MainTex"));
        EXPECT_EQ(c.message[0] == 0 ? std::vector<std::string>{} : std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(c.texture, binding.textureID);
        EXPECT_EQ(c.dimension, binding.dimension);
        EXPECT_EQ(1, binding.multisampled);
    }
}

BATCHER_TEST_F(LightmapBindings, ObjectsWithoutALightmapSwitchItOffAndKeepTheTexturesBoundBefore, LightmapBindingsTest)
{
    LightmapTextureTriple records[1] = {{21, 22, 23}};
    LightmapTextureTriple realtime[1] = {{31, 32, 33}};
    LightmapSettingsSharedData lightmaps{};
    lightmaps.m_LightmapsMode = 1;
    lightmaps.lightmapTextures = records;
    lightmaps.lightmapTextureCount = 1;
    lightmaps.realtimeTextures = realtime;
    lightmaps.realtimeTextureCount = 1;

    SetLightmapTextures(&lightmaps, LightmapIndices{0, 0}, m_Context, false);
    EXPECT_TRUE(Keyword("LIGHTMAP_ON"));
    EXPECT_TRUE(Keyword("DYNAMICLIGHTMAP_ON"));
    EXPECT_TRUE(Keyword("DIRLIGHTMAP_COMBINED"));
    EXPECT_EQ(21, BuiltinTexture("kestu_Lightmap").textureID);
    EXPECT_EQ(kTexDim2D, BuiltinTexture("kestu_Lightmap").dimension);
    EXPECT_EQ(22, BuiltinTexture("kestu_LightmapInd").textureID);
    EXPECT_EQ(31, BuiltinTexture("kestu_DynamicLightmap").textureID);
    EXPECT_EQ(32, BuiltinTexture("kestu_DynamicDirectionality").textureID);

    // An index beyond the list binds no texture; 0xFFFE means no lightmap at all.
    SetLightmapTextures(&lightmaps, LightmapIndices{5, 0xFFFF}, m_Context, false);
    EXPECT_TRUE(Keyword("LIGHTMAP_ON"));
    EXPECT_EQ(0, BuiltinTexture("kestu_Lightmap").textureID);
    SetLightmapTextures(&lightmaps, LightmapIndices{0, 0xFFFF}, m_Context, false);
    SetLightmapTextures(&lightmaps, LightmapIndices{0xFFFE, 0xFFFF}, m_Context, false);
    EXPECT_FALSE(Keyword("LIGHTMAP_ON"));
    EXPECT_FALSE(Keyword("DYNAMICLIGHTMAP_ON"));
    EXPECT_FALSE(Keyword("DIRLIGHTMAP_COMBINED"));
    EXPECT_EQ(21, BuiltinTexture("kestu_Lightmap").textureID);

    SetLightmapDecodeValues(Vector4f(2, 1, 0, 0), Vector4f(4, 2, 0, 0), m_Context);
    EXPECT_EQ(Vector4f(2, 1, 0, 0), m_Context.properties.GetVector(m_Context.properties.FindVectorProperty(FastPropertyName("kestu_Lightmap_HDR"))));
    EXPECT_EQ(Vector4f(4, 2, 0, 0), m_Context.properties.GetVector(m_Context.properties.FindVectorProperty(FastPropertyName("kestu_DynamicLightmap_HDR"))));
}

BATCHER_TEST_F(LightmapBindings, ShadowmaskKeywordsAndChannelFollowTheLightsBaking, LightmapBindingsTest)
{
    const Vector4f& selector = m_Device.GetBuiltinParamValues().vectors[GetBuiltinPropertyIndex(FastPropertyName("kestu_OcclusionMaskSelector"))];
    const struct
    {
        int32_t type, bakeType, mixedMode, channel;
        bool baked, lightmapped;
        bool shadowmask, mixing;
        Vector4f selector;
    } cases[] = {
        // Mixed through a shadow mask: the keyword, and mixing for lightmapped objects only.
        {1, 1, 2, 2, true, true, true, true, {0, 0, 1, 0}},
        {1, 1, 2, -1, true, false, true, false, {1, 0, 0, 0}},
        // Subtractive mixing, fully baked, area lights: mixing without the shadow mask.
        {1, 1, 1, 0, true, false, false, true, {1, 0, 0, 0}},
        {0, 2, 0, -1, true, false, false, true, {1, 0, 0, 0}},
        {3, 4, 0, -1, false, false, false, true, {1, 0, 0, 0}},
        // Real-time, or never baked: neither.
        {1, 1, 2, 1, false, true, false, false, {0, 1, 0, 0}},
        {2, 4, 0, 7, true, true, false, false, {1, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        m_Light->m_Type = c.type;
        m_Light->m_LightmapBakeType = c.bakeType;
        m_Light->m_MixedLightingMode = c.mixedMode;
        m_Light->m_OcclusionMaskChannel = c.channel;
        m_Light->m_HasBakeOutput = c.baked;
        SetupShadowmaskKeywords(c.lightmapped, *m_Light, m_Context);
        SCOPED_TRACE(testing::Message() << c.type << " " << c.bakeType << " " << c.mixedMode << " " << c.baked);
        EXPECT_EQ(c.shadowmask, Keyword("SHADOWS_SHADOWMASK"));
        EXPECT_EQ(c.mixing, Keyword("LIGHTMAP_SHADOW_MIXING"));
        EXPECT_EQ(c.selector, selector);
    }
    // Area lights always report baked output; real-time lights with no bake type 4.
    m_Light->m_Type = 4;
    EXPECT_EQ(2, GetLightBakingOutput(*m_Light).bakeType);
    m_Light->m_Type = 1;
    m_Light->m_HasBakeOutput = false;
    EXPECT_EQ(4, GetLightBakingOutput(*m_Light).bakeType);

    // The object's shadow mask is bound when the light mixes through one.
    LightmapTextureTriple records[1] = {{21, 22, 23}};
    LightmapSettingsSharedData lightmaps{};
    lightmaps.lightmapTextures = records;
    lightmaps.lightmapTextureCount = 1;
    m_Light->m_HasBakeOutput = true;
    m_Light->m_LightmapBakeType = 1;
    m_Light->m_MixedLightingMode = 2;
    SetupLightShadowmask(true, *m_Light, &lightmaps, LightmapIndices{0, 0xFFFF}, m_Context);
    EXPECT_EQ(23, BuiltinTexture("kestu_ShadowMask").textureID);
    // Without one, the built-in white texture (none when no test made the built-in textures).
    SetShadowMaskTexture(false, &lightmaps, LightmapIndices{0, 0xFFFF}, m_Context, true);
    const Texture2D* white = GetBuiltinWhiteTexture();
    EXPECT_EQ(white != nullptr ? white->GetTextureID() : TextureID(0), BuiltinTexture("kestu_ShadowMask").textureID);
    EXPECT_FALSE(Keyword("SHADOWS_SHADOWMASK"));
}

BATCHER_TEST_F(LightmapBindings, WorldMatrixAndTypeReachTheCurrentDevice, LightmapBindingsTest)
{
    Matrix4x4f world = Matrix4x4f::identity;
    world.SetTranslate(Vector3f(4, 5, 6));
    SetDeviceWorldMatrixAndType(world, 4);
    EXPECT_TRUE(CompareApproximately(m_Device.GetWorldMatrix(), world, 0.0f));
    EXPECT_EQ(1u, m_Device.CountCalls("SetWorldMatrixAndType"));
}
