// Forward lighting: the per-object light selection with its cross-fades, occlusion factors and SH
// (blocks written out by hand from light lists of the test builder), and the pass set-ups' built-in
// values, keywords and scissor as the device holds them afterwards.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Renderer/LightProbeContext.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Camera/Lighting/ForwardLights.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Camera/Lighting/Tests/LightTestBuilder.h"
#include "Runtime/ShaderProperties/BuiltinPropertyNameIndex.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/GfxDevice/ShaderParamFetch.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"

using lighttest::LightBuilder;

namespace
{
constexpr float kTolerance = 1e-6f;
constexpr float kAmbient = 0.2140411f;
constexpr int32_t kLayer = 3;

void ExpectVector(const Vector4f& expected, const Vector4f& actual, float tolerance = kTolerance)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
    EXPECT_NEAR(expected.w, actual.w, tolerance);
}

} // namespace

// The fixture takes the suite's name; the block type is ::ForwardLightsBlock here.
namespace forwardtest
{
class ForwardLightsBlock : public testing::Test
{
protected:
    void SetUp() override
    {
        std::memset(&m_Node, 0, sizeof(m_Node));
        m_Node.layer = kLayer;
        m_Node.rendererData.worldAABB = AABB(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));
        m_Settings.ambientProbe.SetZero();
        for (int c = 0; c < 3; ++c)
            m_Settings.ambientProbe.GetCoefficient(c, 0) = kAmbient;
    }
    const ::ForwardLightsBlock& Build(const std::vector<PerObjectLightEntry>& list, bool filter = false, const ShaderPropertySheet* custom = nullptr,
        float fadeTerm = 0.0f, const LightProbeContext* probes = nullptr)
    {
        m_Buffer.clear();
        const size_t offset = BuildForwardLightsBlock(m_Buffer, list.data(), int32_t(list.size()), m_Lights.lights, m_Node, custom, filter, m_Settings,
            fadeTerm, probes);
        const ::ForwardLightsBlock& block = GetForwardLightsBlock(m_Buffer, offset);
        EXPECT_EQ(m_Buffer.size(), offset + block.GetSize());
        return block;
    }
    std::vector<const ActiveLight*> Listed(const ::ForwardLightsBlock& block) const
    {
        return std::vector<const ActiveLight*>(block.GetLights(), block.GetLights() + block.GetLightCount());
    }
    const ActiveLight* L(int i) const { return &m_Lights.lights.lights[size_t(i)]; }
    // n point lights of render mode 0 around the object.
    void AddPoints(int n, int32_t renderMode = 0)
    {
        for (int i = 0; i < n; ++i)
            m_Lights.Add(kLightPoint, Vector3f(float(i + 2), 0, 0), Vector3f(0, 0, 1), 10.0f, ColorRGBAf(1, 1, 1, 1), renderMode);
    }

    LightBuilder m_Lights;
    RenderNode m_Node;
    ForwardLightSettings m_Settings;
    dynamic_array<uint8_t> m_Buffer{MemLabelIdentifier::TempAlloc};
};

TEST_F(ForwardLightsBlock, ZeroLightsGiveTheAmbientProbeAndAnEmptyHeader)
{
    const ::ForwardLightsBlock& block = Build({});
    EXPECT_EQ(nullptr, block.mainLight);
    EXPECT_EQ(1.0f, block.mainLightOcclusion);
    EXPECT_EQ(0, block.pixelLightCount);
    EXPECT_EQ(0, block.vertexLightCount);
    EXPECT_EQ(1.0f, block.lastPixelLightFade);
    EXPECT_EQ(1.0f, block.lastVertexLightFade);
    EXPECT_EQ(0, block.lightProbeUsage);
    for (int i = 0; i < 3; ++i)
        ExpectVector(Vector4f(0, 0, 0, kAmbient), block.sh.vectors[i]);
    for (int i = 3; i < 6; ++i)
        ExpectVector(Vector4f(0, 0, 0, 0), block.sh.vectors[i]);
    ExpectVector(Vector4f(0, 0, 0, 1), block.sh.vectors[6]);
}

TEST_F(ForwardLightsBlock, BlocksFollowEachOtherAlignedInTheBuffer)
{
    AddPoints(3);
    m_Settings.pixelLightCount = 1;
    m_Buffer.clear();
    m_Buffer.resize_initialized(3, 0xEE);
    const std::vector<PerObjectLightEntry> three = LightBuilder::List({{0, 3}, {1, 2}, {2, 1}});
    const std::vector<PerObjectLightEntry> one = LightBuilder::List({{2, 1}});
    const size_t first = BuildForwardLightsBlock(m_Buffer, three.data(), 3, m_Lights.lights, m_Node, nullptr, false, m_Settings, 0.0f, nullptr);
    const size_t second = BuildForwardLightsBlock(m_Buffer, one.data(), 1, m_Lights.lights, m_Node, nullptr, false, m_Settings, 0.0f, nullptr);
    EXPECT_EQ(8u, first);
    EXPECT_EQ(first + GetForwardLightsBlock(m_Buffer, first).GetSize(), second);
    EXPECT_EQ(0u, second % alignof(::ForwardLightsBlock));
    EXPECT_EQ((std::vector<const ActiveLight*>{L(0), L(1), L(2)}), Listed(GetForwardLightsBlock(m_Buffer, first)));
    EXPECT_EQ((std::vector<const ActiveLight*>{L(2)}), Listed(GetForwardLightsBlock(m_Buffer, second)));
    EXPECT_EQ(1.0f, GetForwardLightsBlock(m_Buffer, second).GetOcclusionFactors()[0]);
}

TEST_F(ForwardLightsBlock, TheMainCandidateOrTheFirstUnmarkedDirectionalLightIsTheMainLight)
{
    m_Lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    m_Lights.lights.hasMainLight = true;
    AddPoints(2);
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 50}, {1, 5}, {2, 4}});
    m_Settings.pixelLightCount = 0;
    const ::ForwardLightsBlock& block = Build(list);
    EXPECT_EQ(L(0), block.mainLight);
    EXPECT_EQ(0, block.pixelLightCount);
    EXPECT_EQ((std::vector<const ActiveLight*>{L(1), L(2)}), Listed(block));

    // A candidate outside the object's layer is not the main light either.
    m_Lights.lights.lights[0].cullingMask = ~(1u << kLayer);
    EXPECT_EQ(nullptr, Build(LightBuilder::List({{1, 5}, {2, 4}})).mainLight);

    // Marked: the walk takes the first unmarked directional light that is not of render mode 2.
    m_Lights.lights.lights[0].cullingMask = 0xFFFFFFFFu;
    m_Lights.lights.lights[0].excludedAsMainLight = 1;
    m_Lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1), 10, ColorRGBAf(1, 1, 1, 1), 2);
    m_Lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 1, 0));
    const ::ForwardLightsBlock& walked = Build(LightBuilder::List({{0, 50}, {3, 40}, {4, 30}, {1, 5}, {2, 4}}));
    EXPECT_EQ(L(4), walked.mainLight);
    EXPECT_EQ((std::vector<const ActiveLight*>{L(1), L(2)}), Listed(walked));
}

TEST_F(ForwardLightsBlock, ImportantLightsArePerPixelBeyondTheBudgetAndNotImportantOnesNever)
{
    m_Lights.Add(kLightPoint, Vector3f(2, 0, 0), Vector3f(0, 0, 1), 10, ColorRGBAf(1, 1, 1, 1), 0);
    m_Lights.Add(kLightPoint, Vector3f(3, 0, 0), Vector3f(0, 0, 1), 10, ColorRGBAf(1, 1, 1, 1), 1);
    m_Lights.Add(kLightPoint, Vector3f(4, 0, 0), Vector3f(0, 0, 1), 10, ColorRGBAf(1, 1, 1, 1), 2);
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 3000}, {1, 1500}, {2, -990}});
    m_Settings.pixelLightCount = 1;
    const ::ForwardLightsBlock& block = Build(list);
    EXPECT_EQ(2, block.pixelLightCount);
    EXPECT_EQ((std::vector<const ActiveLight*>{L(0), L(1), L(2)}), Listed(block));
    m_Settings.pixelLightCount = 8;
    const ::ForwardLightsBlock& generous = Build(list);
    EXPECT_EQ(2, generous.pixelLightCount);
    EXPECT_EQ(1, generous.vertexLightCount);
}

TEST_F(ForwardLightsBlock, CrossFadesAtTheLastPixelAndVertexLights)
{
    AddPoints(6);
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 9}, {1, 6}, {2, 4}, {3, 3}, {4, 2}, {5, 1}});
    m_Settings.pixelLightCount = 2;
    const ::ForwardLightsBlock& block = Build(list);
    EXPECT_EQ(2, block.pixelLightCount);
    // L1 comes back as the first vertex light; L5 drops out.
    EXPECT_EQ((std::vector<const ActiveLight*>{L(0), L(1), L(1), L(2), L(3), L(4)}), Listed(block));
    EXPECT_NEAR((6.0f - 4.0f) / (9.0f - 4.0f + 0.001f), block.lastPixelLightFade, kTolerance);
    EXPECT_NEAR(0.3999200f, block.lastPixelLightFade, kTolerance);
    // h = 2 + 4 - 1 - 1 = 4.
    EXPECT_NEAR((2.0f - 1.0f) / (3.0f - 1.0f + 0.001f), block.lastVertexLightFade, kTolerance);

    // An important light next to an automatic one is 1000 apart: no fade, nothing repeated.
    m_Lights.lights.lights[0].renderMode = 1;
    const ::ForwardLightsBlock& apart = Build(LightBuilder::List({{0, 1009}, {1, 6}, {2, 4}}));
    EXPECT_EQ(1.0f, apart.lastPixelLightFade);
    EXPECT_EQ((std::vector<const ActiveLight*>{L(0), L(1), L(2)}), Listed(apart));

    // Damaged importances do not fade (no number would reach the colours).
    m_Lights.lights.lights[0].renderMode = 0;
    const ::ForwardLightsBlock& damaged = Build(LightBuilder::List({{0, NAN}, {1, 6}, {2, 4}}));
    EXPECT_EQ(1.0f, damaged.lastPixelLightFade);
}

TEST_F(ForwardLightsBlock, FlagsLeaveOutVertexLightsPixelLightsOrEveryLight)
{
    m_Lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    AddPoints(3);
    for (size_t i = 0; i < 4; ++i)
        m_Lights.lights.lights[i].excludedAsMainLight = 1;
    // One per-pixel point, the directional light (into the SH, the budget used), two vertex points.
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{1, 8}, {0, 5}, {2, 4}, {3, 3}});
    m_Settings.pixelLightCount = 1;

    const ::ForwardLightsBlock& plain = Build(list);
    EXPECT_EQ(1, plain.pixelLightCount);
    EXPECT_NE(kAmbient, plain.sh.vectors[0].w) << "the directional light is in the SH";

    struct Case
    {
        uint32_t flags;
        int32_t pixel;
        int32_t vertex;
        bool ambientOnly;
    };
    const Case cases[] = {
        {ForwardLightSettings::kLightmapped, 1, 0, true},
        {ForwardLightSettings::kNoLights, 0, 0, true},
        {ForwardLightSettings::kNoAdditionalPixelLights, 0, 3, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flags);
        m_Settings.flags = c.flags;
        const ::ForwardLightsBlock& block = Build(list);
        EXPECT_EQ(c.pixel, block.pixelLightCount);
        EXPECT_EQ(c.vertex, block.vertexLightCount);
        EXPECT_EQ(c.ambientOnly, std::fabs(block.sh.vectors[0].w - kAmbient) < kTolerance);
    }

    // Vertex-lit: the first eight of ten, all vertex lights, no main light.
    AddPoints(6);
    m_Settings.flags = ForwardLightSettings::kVertexLit;
    std::vector<PerObjectLightEntry> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(PerObjectLightEntry{i, float(10 - i)});
    const ::ForwardLightsBlock& vertexLit = Build(ten);
    EXPECT_EQ(nullptr, vertexLit.mainLight);
    EXPECT_EQ(0, vertexLit.pixelLightCount);
    ASSERT_EQ(8, vertexLit.vertexLightCount);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(L(i), vertexLit.GetLights()[i]);
}

TEST_F(ForwardLightsBlock, TheFilterLeavesOutLightsBakedIntoLightmapsAndForeignIndicesAreSkipped)
{
    AddPoints(3);
    m_Lights.lights.lights[1].bakedForLightmapped = 1;
    m_Settings.pixelLightCount = 4;
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 3}, {1, 2}, {7, 1.5f}, {-1, 1.2f}, {2, 1}});
    EXPECT_EQ((std::vector<const ActiveLight*>{L(0), L(2)}), Listed(Build(list, true)));
    EXPECT_EQ((std::vector<const ActiveLight*>{L(0), L(1), L(2)}), Listed(Build(list, false)));
}

TEST_F(ForwardLightsBlock, OcclusionFactorsComeFromTheCustomProbesOrTheLightProbes)
{
    AddPoints(2);
    m_Lights.lights.lights[0].light->m_OcclusionMaskChannel = 2;
    m_Settings.pixelLightCount = 2;
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 2}, {1, 1}});
    ShaderPropertySheet custom;
    custom.SetVector(FastPropertyName("kestu_ProbesOcclusion"), Vector4f(0.2f, 0.4f, 0.6f, 0.8f));

    struct Case
    {
        int32_t usage;
        uint32_t occlusionFlags;
        float fadeTerm;
        float first;
        float second;
    };
    const Case cases[] = {
        // Channel 2: 0.6 + 0.3; no channel: clamp(1 + 0.3).
        {5, 0, 0.3f, 0.9f, 1.0f},
        // The probes' occlusion (1 on every channel without a probe set) plus the term.
        {2, ForwardLightSettings::kOcclusionFromProbes, -0.5f, 0.5f, 0.5f},
        {2, 0, -0.5f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.usage);
        m_Settings.flags = uint32_t(c.usage) << ForwardLightSettings::kLightProbeUsageShift;
        m_Settings.occlusionFlags = c.occlusionFlags;
        const ::ForwardLightsBlock& block = Build(list, false, &custom, c.fadeTerm);
        ASSERT_EQ(2, block.GetLightCount());
        EXPECT_NEAR(c.first, block.GetOcclusionFactors()[0], kTolerance);
        EXPECT_NEAR(c.second, block.GetOcclusionFactors()[1], kTolerance);
    }
    EXPECT_EQ(custom.FindVectorValueOffset(FastPropertyName("kestu_ProbesOcclusion")),
        FindBuiltinVectorPropertyIndex(custom, FastPropertyName("kestu_ProbesOcclusion")));
    EXPECT_EQ(-1, FindBuiltinVectorPropertyIndex(custom, FastPropertyName("kestu_SHAr")));
}

// One tetrahedron of four probes: baked red constant terms 0.1-0.4, dynamic ones 1-4 at weight 0.5,
// shadow-mask channel 2 occluded 0.2-0.8; the object's sample weighs the corners 0.1-0.4.
TEST_F(ForwardLightsBlock, ProbeModesTakeTheSHAndOcclusionOfTheObjectsProbeSample)
{
    LightProbeData data;
    SphericalHarmonicsL2 dynamicSH[4];
    for (int k = 0; k < 4; ++k)
    {
        data.positions.push_back(Vector3f(float(k == 0), float(k == 1), float(k == 2)));
        data.hullRays.push_back(data.positions.back());
        SphericalHarmonicsL2& baked = data.bakedSH.push_back();
        baked.SetZero();
        baked.GetCoefficient(0, 0) = 0.1f * float(k + 1);
        dynamicSH[k].SetZero();
        dynamicSH[k].GetCoefficient(0, 0) = float(k + 1);
        LightProbeOcclusion occlusion = {{0, -1, -1, -1}, {0.2f * float(k + 1), 1, 1, 1}, {2, -1, -1, -1}};
        data.occlusion.push_back(occlusion);
    }
    Tetrahedron cell = {{0, 1, 2, 3}, {-1, -1, -1, -1}, {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}};
    data.tetrahedra.push_back(cell);
    LightProbeContext probes;
    probes.Init(nullptr, 0.5f, &data);
    probes.SetProbeData(&data, dynamicSH, 4);
    const float weights[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    std::copy(weights, weights + 4, m_Node.lightProbeSample.weights);
    m_Node.lightProbeSample.tetrahedronIndex = 0;
    m_Node.lightProbeSample.valid = 1;

    AddPoints(2);
    m_Lights.lights.lights[0].light->m_OcclusionMaskChannel = 2;
    m_Settings.pixelLightCount = 2;
    m_Settings.occlusionFlags = ForwardLightSettings::kOcclusionFromProbes;
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 2}, {1, 1}});
    struct Case
    {
        int32_t usage;
        bool withProbes;
        float red;
        float occlusion;
    };
    const Case cases[] = {
        // Baked: 0.1 x 0.1 + 0.2 x 0.2 + 0.3 x 0.3 + 0.4 x 0.4, without the ambient probe.
        {2, true, 0.3f, 0.6f},
        // Dynamic: 0.5 x (0.1 + 0.4 + 0.9 + 1.6).
        {3, true, 1.5f, 0.6f},
        {4, true, 1.8f, 0.6f},
        // Usage 1 starts from the ambient probe and samples nothing; without occlusion from probes.
        {1, true, kAmbient, 1.0f},
        // No context: no probe light, every channel unoccluded.
        {2, false, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "usage " << c.usage << (c.withProbes ? " with probes" : " without"));
        m_Settings.flags = uint32_t(c.usage) << ForwardLightSettings::kLightProbeUsageShift;
        const ::ForwardLightsBlock& block = Build(list, false, nullptr, 0.0f, c.withProbes ? &probes : nullptr);
        ExpectVector(Vector4f(0, 0, 0, c.red), block.sh.vectors[0]);
        // Green: the ambient probe's for usage 1, else the probes' 0.
        ExpectVector(Vector4f(0, 0, 0, c.usage == 1 ? kAmbient : 0.0f), block.sh.vectors[1]);
        ASSERT_EQ(2, block.GetLightCount());
        // The 0.2 x 0.1 + 0.4 x 0.2 + 0.6 x 0.3 + 0.8 x 0.4 of channel 2; no channel: 1.
        EXPECT_NEAR(c.occlusion, block.GetOcclusionFactors()[0], kTolerance);
        EXPECT_NEAR(1.0f, block.GetOcclusionFactors()[1], kTolerance);
    }

    // A sample outside the probe mesh and a damaged one add nothing.
    m_Settings.flags = 2u << ForwardLightSettings::kLightProbeUsageShift;
    const int32_t damaged[] = {-1, 7};
    for (int32_t index : damaged)
    {
        m_Node.lightProbeSample.tetrahedronIndex = index;
        const ::ForwardLightsBlock& block = Build(list, false, nullptr, 0.0f, &probes);
        ExpectVector(Vector4f(0, 0, 0, 0), block.sh.vectors[0]);
        EXPECT_NEAR(1.0f, block.GetOcclusionFactors()[0], kTolerance);
    }
}

TEST_F(ForwardLightsBlock, LightsEnterTheSHFromTheirSideOfTheObject)
{
    LightBuilder builder;
    const float k[3] = {0.2820948f, 0.325735f, 2.956793f};
    {
        builder.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        AddLightToSH(AABB(Vector3f(), Vector3f(1, 1, 1)), *builder.lights.lights[0].light, sh, 1.0f);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_NEAR(-0.48860252f * k[1] * k[2], sh.GetCoefficient(c, 2), kTolerance);
            EXPECT_NEAR(0.0f, sh.GetCoefficient(c, 1), kTolerance);
            EXPECT_NEAR(0.0f, sh.GetCoefficient(c, 3), kTolerance);
        }
    }
    {
        // Range 10, 5 away, extent squared 4: 1 / (1 + 0.25 x 25).
        builder.Add(kLightPoint, Vector3f(0, 5, 0), Vector3f(0, 0, 1), 10.0f, ColorRGBAf(1, 0.5f, 0, 1));
        SphericalHarmonicsL2 sh;
        sh.SetZero();
        AddLightToSH(AABB(Vector3f(), Vector3f(2, 0, 0)), *builder.lights.lights[1].light, sh, 1.0f);
        const float scale = 1.0f / (1.0f + 0.25f * 25.0f);
        EXPECT_NEAR(0.1379310f, scale, kTolerance);
        EXPECT_NEAR(k[0] * k[0] * k[2] * scale, sh.GetCoefficient(0, 0), kTolerance);
        EXPECT_NEAR(k[0] * k[0] * k[2] * scale * 0.5f, sh.GetCoefficient(1, 0), kTolerance);
        // Along +y: the y basis (-0.48860252 y) times its convolved constant (-0.325735).
        EXPECT_NEAR(0.48860252f * k[1] * k[2] * scale, sh.GetCoefficient(0, 1), kTolerance);
    }
}

} // namespace forwardtest

namespace
{
class ForwardLightSetup : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        SetGfxDevice(&m_Device);
        InitBuiltinTextures();
    }
    void TearDown() override { SetGfxDevice(nullptr); }

    static Vector4f Builtin(const char* name)
    {
        int32_t index = -1;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindVector(name, &index)) << name;
        return index < 0 ? Vector4f() : GetGfxDevice()->GetBuiltinParamValues().vectors[index];
    }
    static void SetBuiltin(const char* name, const Vector4f& value)
    {
        int32_t index = -1;
        ASSERT_TRUE(BuiltinPropertyNameIndex::FindVector(name, &index)) << name;
        GetGfxDevice()->GetBuiltinParamValues().vectors[index] = value;
    }
    static Matrix4x4f& BuiltinMatrix(const char* name)
    {
        int32_t index = 0;
        EXPECT_TRUE(BuiltinPropertyNameIndex::FindMatrix(name, &index)) << name;
        return GetGfxDevice()->GetBuiltinParamValues().matrices[index];
    }

    GfxDeviceRecorder m_Device;
    ShaderPassContext m_Context;
};

constexpr ShaderKeyword kSpot = 0, kDirectional = 1, kDirectionalCookie = 2, kPoint = 3, kPointCookie = 4, kVertexLightOn = 21;
} // namespace

TEST_F(ForwardLightSetup, TheBasePassWritesTheFadedVertexLightsAndTheMainLight)
{
    // The cross-fade block: six point lights, two per pixel, vertex lights L1, L2, L3, L4.
    LightBuilder lights;
    const float ranges[6] = {2, 4, 5, 8, 10, 20};
    for (int i = 0; i < 6; ++i)
        lights.Add(kLightPoint, Vector3f(float(i), float(2 * i), -1), Vector3f(0, 0, 1), ranges[i]);
    RenderNode node;
    std::memset(&node, 0, sizeof(node));
    ForwardLightSettings settings;
    settings.pixelLightCount = 2;
    dynamic_array<uint8_t> buffer(MemLabelIdentifier::TempAlloc);
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 9}, {1, 6}, {2, 4}, {3, 3}, {4, 2}, {5, 1}});
    BuildForwardLightsBlock(buffer, list.data(), 6, lights.lights, node, nullptr, false, settings, 0.0f, nullptr);
    const ForwardLightsBlock& block = GetForwardLightsBlock(buffer, 0);

    SetupForwardBaseLights(block, m_Context, nullptr, nullptr);
    const float fades[4] = {1.0f - 0.3999200f, 1, 1, 0.4997501f};
    for (int i = 0; i < 4; ++i)
    {
        const std::string name = "kestu_LightColor" + std::to_string(i);
        ExpectVector(Vector4f(fades[i], fades[i], fades[i], fades[i]), Builtin(name.c_str()), 1e-5f);
    }
    EXPECT_NEAR(0.6000800f, Builtin("kestu_LightColor0").x, 1e-5f);
    // Vertex lights L1, L2, L3, L4.
    const int vertex[4] = {1, 2, 3, 4};
    Vector4f attenuation = Builtin("kestu_4LightAtten0");
    Vector4f x = Builtin("kestu_4LightPosX0"), y = Builtin("kestu_4LightPosY0"), z = Builtin("kestu_4LightPosZ0");
    for (int i = 0; i < 4; ++i)
    {
        const float r = ranges[vertex[i]];
        EXPECT_NEAR(25.0f / (r * r), (&attenuation.x)[i], kTolerance);
        EXPECT_EQ(float(vertex[i]), (&x.x)[i]);
        EXPECT_EQ(float(2 * vertex[i]), (&y.x)[i]);
        EXPECT_EQ(-1.0f, (&z.x)[i]);
    }
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kVertexLightOn));
    // No main light: its colour and position are zero.
    ExpectVector(Vector4f(), Builtin("_LightColor0"));
    ExpectVector(Vector4f(), Builtin("_WorldSpaceLightPos0"));

    // Without vertex lights the keyword goes and the vectors stay.
    const std::vector<PerObjectLightEntry> one = LightBuilder::List({{0, 9}});
    buffer.clear();
    BuildForwardLightsBlock(buffer, one.data(), 1, lights.lights, node, nullptr, false, settings, 0.0f, nullptr);
    SetBuiltin("kestu_4LightAtten0", Vector4f(7, 7, 7, 7));
    SetupForwardBaseLights(GetForwardLightsBlock(buffer, 0), m_Context, nullptr, nullptr);
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kVertexLightOn));
    ExpectVector(Vector4f(7, 7, 7, 7), Builtin("kestu_4LightAtten0"));

    // A directional light fading out of the pixel lights goes into the SH: the first vertex light
    // keeps its whole colour.
    LightBuilder mixed;
    mixed.Add(kLightPoint, Vector3f(), Vector3f(0, 0, 1), 5);
    mixed.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    mixed.lights.lights[1].excludedAsMainLight = 1;
    mixed.Add(kLightPoint, Vector3f(), Vector3f(0, 0, 1), 5);
    const std::vector<PerObjectLightEntry> fading = LightBuilder::List({{0, 9}, {1, 6}, {2, 4}});
    buffer.clear();
    BuildForwardLightsBlock(buffer, fading.data(), 3, mixed.lights, node, nullptr, false, settings, 0.0f, nullptr);
    const ForwardLightsBlock& directionalFade = GetForwardLightsBlock(buffer, 0);
    ASSERT_EQ(2, directionalFade.pixelLightCount);
    ASSERT_EQ(1, directionalFade.vertexLightCount);
    EXPECT_NE(1.0f, directionalFade.lastPixelLightFade);
    SetupForwardBaseLights(directionalFade, m_Context, nullptr, nullptr);
    ExpectVector(Vector4f(1, 1, 1, 1), Builtin("kestu_LightColor0"));

    // A main light: its reversed forward axis, colour x its occlusion, keyword.
    LightBuilder sun;
    sun.Add(kLightDirectional, Vector3f(), Vector3f(0, -0.6f, -0.8f), 10, ColorRGBAf(0.8f, 0.4f, 0.2f, 1));
    sun.lights.hasMainLight = true;
    buffer.clear();
    BuildForwardLightsBlock(buffer, nullptr, 0, sun.lights, node, nullptr, false, settings, 0.0f, nullptr);
    SetupForwardBaseLights(GetForwardLightsBlock(buffer, 0), m_Context, nullptr, nullptr);
    ExpectVector(Vector4f(0, 0.6f, 0.8f, 0), Builtin("_WorldSpaceLightPos0"));
    ExpectVector(Vector4f(0.8f, 0.4f, 0.2f, 1), Builtin("_LightColor0"));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kDirectional));
}

TEST_F(ForwardLightSetup, TheAdditionalPassWritesTheLightsPositionColourAndKeywords)
{
    LightBuilder lights;
    lights.Add(kLightDirectional, Vector3f(4, 5, 6), Vector3f(0, 0, 1), 10, ColorRGBAf(0.2f, 0.4f, 0.6f, 1));
    lights.Add(kLightPoint, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 10, ColorRGBAf(1, 1, 1, 1));
    lights.Add(kLightSpot, Vector3f(1, 2, 3), Vector3f(0, 0, 1), 10, ColorRGBAf(1, 1, 1, 1));
    lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    lights.lights.lights[3].light->m_HasCookie = true;

    SetupForwardAddLight(lights.lights.lights[0], m_Context, nullptr, nullptr, nullptr, 0.5f);
    ExpectVector(Vector4f(0, 0, -1, 0), Builtin("_WorldSpaceLightPos0"));
    ExpectVector(Vector4f(0.1f, 0.2f, 0.3f, 0.5f), Builtin("_LightColor0"));
    SetupForwardAddLight(lights.lights.lights[1], m_Context, nullptr, nullptr, nullptr, 1.0f);
    ExpectVector(Vector4f(1, 2, 3, 1), Builtin("_WorldSpaceLightPos0"));

    struct Case
    {
        int light;
        ShaderKeyword keyword;
    };
    const Case cases[] = {{0, kDirectional}, {1, kPoint}, {2, kSpot}, {3, kDirectionalCookie}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.light);
        for (ShaderKeyword k = 0; k <= kPointCookie; ++k)
            m_Context.keywords.Enable(k);
        SetLightKeywords(*lights.lights.lights[size_t(c.light)].light, m_Context);
        for (ShaderKeyword k = 0; k <= kPointCookie; ++k)
            EXPECT_EQ(k == c.keyword, m_Context.keywords.IsEnabled(k)) << k;
    }
}

TEST_F(ForwardLightSetup, TheLightTextureIsTheCookieOrTheSpotOrAttenuationTexture)
{
    LightBuilder lights;
    lights.Add(kLightSpot, Vector3f(), Vector3f(0, 0, 1));
    lights.Add(kLightPoint, Vector3f(), Vector3f(0, 0, 1));
    lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    Texture2D* spot = GetBuiltinWhiteTexture();
    Texture2D* attenuation = GetBuiltinAttenuationTexture();
    Texture2D* cookie = GetBuiltinBlackTexture();
    ASSERT_TRUE(spot != nullptr && attenuation != nullptr && cookie != nullptr);
    auto bound = [&](int light, Texture* withCookie) {
        ShaderPassContext context;
        SetLightColorAndTexture(*lights.lights.lights[size_t(light)].light, context, withCookie, spot, attenuation, 1.0f);
        return context.properties.FindTextureID(LightingPropertyNames::kLightTexture0);
    };
    EXPECT_EQ(spot->GetTextureID(), bound(0, nullptr));
    EXPECT_EQ(cookie->GetTextureID(), bound(0, cookie));
    EXPECT_EQ(attenuation->GetTextureID(), bound(1, nullptr));
    EXPECT_EQ(TextureID(0), bound(2, cookie));
    lights.lights.lights[2].light->m_HasCookie = true;
    EXPECT_EQ(cookie->GetTextureID(), bound(2, cookie));
}

TEST_F(ForwardLightSetup, WorldToLightMatricesOfPointAndCookieLights)
{
    LightBuilder lights;
    lights.Add(kLightPoint, Vector3f(), Vector3f(0, 0, 1), 5.0f);
    lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));
    lights.lights.lights[1].light->m_HasCookie = true;
    lights.lights.lights[1].light->m_CookieSize = 10.0f;
    lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1));

    Matrix4x4f m;
    ASSERT_TRUE(ComputeWorldToLightMatrix(*lights.lights.lights[0].light, m));
    Matrix4x4f expected = Matrix4x4f::identity;
    expected.Get(0, 0) = expected.Get(1, 1) = expected.Get(2, 2) = 0.2f;
    EXPECT_TRUE(CompareApproximately(expected, m, kTolerance));

    ASSERT_TRUE(ComputeWorldToLightMatrix(*lights.lights.lights[1].light, m));
    expected = Matrix4x4f::identity;
    expected.Get(0, 0) = expected.Get(1, 1) = 0.1f;
    expected.Get(2, 2) = 0.0f;
    expected.Get(0, 3) = expected.Get(1, 3) = 0.5f;
    EXPECT_TRUE(CompareApproximately(expected, m, kTolerance));

    // A spot of 90 degrees and range 2 along +z: the far rim of its cone lands half a unit off
    // the axis after the divide by w = 2 tan(45) z / range.
    lights.Add(kLightSpot, Vector3f(), Vector3f(0, 0, 1), 2.0f);
    lights.lights.lights[3].light->m_SpotAngle = 90.0f;
    ASSERT_TRUE(ComputeWorldToLightMatrix(*lights.lights.lights[3].light, m));
    Vector3f rim;
    ASSERT_TRUE(PerspectiveMultiplyPoint3(m, Vector3f(2, 0, 2), rim));
    EXPECT_NEAR(0.5f, rim.x, kTolerance);
    EXPECT_NEAR(0.0f, rim.y, kTolerance);
    EXPECT_NEAR(0.5f, rim.z, kTolerance);

    // No cookie: the built-in keeps what it held.
    Matrix4x4f sentinel = Matrix4x4f::identity;
    sentinel.Get(0, 1) = 42.0f;
    BuiltinMatrix("kestu_WorldToLight") = sentinel;
    EXPECT_FALSE(ComputeWorldToLightMatrix(*lights.lights.lights[2].light, m));
    SetupForwardAddLight(lights.lights.lights[2], m_Context, nullptr, nullptr, nullptr, 1.0f);
    EXPECT_TRUE(CompareApproximately(sentinel, BuiltinMatrix("kestu_WorldToLight"), 0.0f));
}

TEST_F(ForwardLightSetup, VertexLitConstantsOfThreeRecords)
{
    BuiltinMatrix("kestu_MatrixV") = Matrix4x4f::identity;
    LightBuilder lights;
    lights.Add(kLightDirectional, Vector3f(), Vector3f(0, 0, 1), 10, ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    lights.Add(kLightPoint, Vector3f(1, 0, 0), Vector3f(0, 0, 1), 4, ColorRGBAf(1, 0, 0, 1));
    lights.Add(kLightSpot, Vector3f(0, 1, 0), Vector3f(0, 0, 1), 2, ColorRGBAf(0, 1, 0, 1));
    lights.lights.lights[2].light->m_SpotAngle = 90.0f;
    LightRecord records[3];
    for (int i = 0; i < 3; ++i)
    {
        UpdateLightRecord(*lights.lights.lights[size_t(i)].light, records[i]);
        records[i].color = lights.lights.lights[size_t(i)].light->m_LightRecord.color;
    }
    for (int i = 0; i < 8; ++i)
        SetBuiltin(("kestu_LightColor" + std::to_string(i)).c_str(), Vector4f(9, 9, 9, 9));
    SetVertexLitLightConstants(3, records, m_Context);

    ExpectVector(Vector4f(0, 0, -1, 0), Builtin("kestu_LightPosition0"));
    ExpectVector(Vector4f(1, 0, 0, 1), Builtin("kestu_LightPosition1"));
    ExpectVector(Vector4f(0, 1, 0, 1), Builtin("kestu_LightPosition2"));
    ExpectVector(Vector4f(0.5f, 0.5f, 0.5f, 1), Builtin("kestu_LightColor0"));
    ExpectVector(Vector4f(-1, 1, 0, 100), Builtin("kestu_LightAtten0"));
    ExpectVector(Vector4f(-1, 1, 25.0f / 16.0f, 16), Builtin("kestu_LightAtten1"));
    ExpectVector(Vector4f(0, 0, 1, 0), Builtin("kestu_SpotDirection1"));
    // 90 degrees: cos 45, 1 / (cos 22.5 - cos 45), 25 / 4, 4.
    ExpectVector(Vector4f(0.7071068f, 4.6131259f, 6.25f, 4), Builtin("kestu_LightAtten2"), 1e-5f);
    ExpectVector(Vector4f(0, 0, -1, 0), Builtin("kestu_SpotDirection2"));
    for (int i = 3; i < 8; ++i)
    {
        ExpectVector(Vector4f(), Builtin(("kestu_LightColor" + std::to_string(i)).c_str()));
        ExpectVector(Vector4f(0, 0, 1, 0), Builtin(("kestu_LightPosition" + std::to_string(i)).c_str()));
    }
    ExpectVector(Vector4f(3, 0, 1, 0), Builtin("kestu_VertexLightParams"));
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kSpot));
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kPoint));

    // A directional and a point record: "POINT".
    SetVertexLitLightConstants(2, records, m_Context);
    EXPECT_TRUE(m_Context.keywords.IsEnabled(kPoint));
    EXPECT_FALSE(m_Context.keywords.IsEnabled(kSpot));
}

TEST_F(ForwardLightSetup, TheVertexLitPassScalesRecordColoursByFadeAndOcclusion)
{
    LightBuilder lights;
    lights.Add(kLightPoint, Vector3f(1, 0, 0), Vector3f(0, 0, 1), 4, ColorRGBAf(1, 0.5f, 0.25f, 0.5f));
    lights.lights.lights[0].fade = 0.5f;
    RenderNode node;
    std::memset(&node, 0, sizeof(node));
    ForwardLightSettings settings;
    settings.flags = ForwardLightSettings::kVertexLit;
    dynamic_array<uint8_t> buffer(MemLabelIdentifier::TempAlloc);
    const std::vector<PerObjectLightEntry> list = LightBuilder::List({{0, 1}});
    BuildForwardLightsBlock(buffer, list.data(), 1, lights.lights, node, nullptr, false, settings, 0.0f, nullptr);
    SetupVertexLitLights(GetForwardLightsBlock(buffer, 0), m_Context);
    ExpectVector(Vector4f(0.5f, 0.25f, 0.125f, 1), Builtin("kestu_LightColor0"));
    ExpectVector(Vector4f(1, 0, 1, 0), Builtin("kestu_VertexLightParams"));
}

TEST_F(ForwardLightSetup, TheLightScissorRectangleInPixelsAndInStereo)
{
    const Rectf light[2] = {Rectf(0.25f, 0.25f, 0.5f, 0.5f), Rectf(0.5f, 0.0f, 0.25f, 0.25f)};
    const Rectf camera(10, 20, 640, 480);
    EXPECT_EQ(RectInt(160, 120, 320, 240), SetLightScissorRect(light, 0, 2, camera, false, 0, m_Device));
    EXPECT_EQ(RectInt(160, 120, 320, 240), m_Device.stored.scissor);
    EXPECT_TRUE(m_Device.stored.scissorEnabled);
    EXPECT_EQ(RectInt(330, 20, 160, 120), SetLightScissorRect(light, 0, 1, camera, true, 0, m_Device));

    // Single-pass stereo: both eyes merged; in mode 1 the second eye's moved by w / 2. No eye is
    // active, so the device scissor is the first eye's.
    m_Device.GetStereoSupport().SetSinglePassStereo(1);
    const RectInt merged(160, 0, 320, 360);
    EXPECT_EQ(merged, SetLightScissorRect(light, 1, 0, camera, false, 640, m_Device));
    EXPECT_EQ(merged, m_Device.stored.scissor);
    EXPECT_EQ(merged, m_Device.GetStereoScissorRect(0));
    EXPECT_EQ(RectInt(480, 0, 320, 360), m_Device.GetStereoScissorRect(1));
    EXPECT_EQ(RectInt(160, 0, 320, 360), SetLightScissorRect(light, 2, 0, camera, false, 640, m_Device));
    EXPECT_EQ(merged, m_Device.GetStereoScissorRect(1));
    // An empty rectangle leaves the other as it is; a width value of 0 moves by max(0, 1) / 2 = 0.
    const Rectf empty[2] = {Rectf(0.25f, 0.25f, 0.5f, 0.5f), Rectf(0.5f, 0.5f, 0.0f, 0.0f)};
    EXPECT_EQ(RectInt(160, 120, 320, 240), SetLightScissorRect(empty, 1, 0, camera, false, 0, m_Device));
    EXPECT_EQ(RectInt(160, 120, 320, 240), m_Device.GetStereoScissorRect(1));

    EnableLightScissor(false, merged, m_Device);
    EXPECT_FALSE(m_Device.stored.scissorEnabled);
    EnableLightScissor(true, merged, m_Device);
    EXPECT_TRUE(m_Device.stored.scissorEnabled);
    EXPECT_EQ(merged, m_Device.stored.scissor);
}
