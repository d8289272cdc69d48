#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Lighting/LightingUtilities.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Tests/StartupManagersTestSupport.h"

namespace
{
// Build settings whose stored data gives "hasShadows" (the other fields keep their defaults).
struct StoredShadowFlag
{
    bool hasShadows = true;
    static const char* GetTypeString() { return "BuildSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(hasShadows, "hasShadows");
    }
};

class ShadowSupport : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_PreviousBuild = GetManagerPtrFromContext(kBuildSettings);
        m_PreviousQuality = GetManagerPtrFromContext(kQualitySettings);
        m_Quality = ProduceObject<QualitySettings>();
        m_Quality->Reset();
        SetManagerPtrInContext(kQualitySettings, m_Quality);
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kBuildSettings, m_PreviousBuild);
        SetManagerPtrInContext(kQualitySettings, m_PreviousQuality);
        if (m_Build != nullptr)
            DestroySingleObject(m_Build);
        DestroySingleObject(m_Quality);
        GetGraphicsCaps().Shutdown();
    }
    void UseBuildSettings(bool hasShadows)
    {
        if (m_Build != nullptr)
            DestroySingleObject(m_Build);
        m_Build = ProduceObject<BuildSettings>();
        m_Build->SetVersion(kMinimumBuildSettingsVersion); // the data gives none: the reader keeps it
        StoredShadowFlag stored;
        stored.hasShadows = hasShadows;
        TypeTree tree(MemLabelIdentifier::TempAlloc);
        startuptest::BuildTypeTree(stored, tree);
        startuptest::ReadWithTypeTree(tree, startuptest::WriteLayout(stored), *m_Build);
        SetManagerPtrInContext(kBuildSettings, m_Build);
    }
    static void SetShadowCaps(bool supported)
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasShadowSamplers = caps.hasNativeShadowMaps = caps.hasShadowComparison = supported;
    }

    Object* m_PreviousBuild = nullptr;
    Object* m_PreviousQuality = nullptr;
    BuildSettings* m_Build = nullptr;
    QualitySettings* m_Quality = nullptr;
};
} // namespace

TEST_F(ShadowSupport, ShadowsNeedTheBuildTheDeviceAndTheQualityLevel)
{
    const struct
    {
        bool buildHasShadows;
        bool capsSupport;
        int32_t qualityShadows;
        float distance;
        bool requireDistance;
        bool enabled;
    } rows[] = {
        {true, true, 1, 20.0f, true, true},
        {true, true, 2, 20.0f, false, true},
        {false, true, 2, 20.0f, false, false}, // the build has no shadows
        {true, false, 2, 20.0f, false, false}, // the device supports none
        {true, true, 0, 20.0f, false, false},  // the quality level turns them off
        {true, true, 1, 0.0f, true, false},    // no distance, and one is required
        {true, true, 1, 0.0f, false, true},    // no distance, none required
        {true, true, 1, -1.0f, true, false},
    };
    for (const auto& row : rows)
    {
        UseBuildSettings(row.buildHasShadows);
        SetShadowCaps(row.capsSupport);
        QualitySetting& level = m_Quality->GetCurrent();
        level.shadows = row.qualityShadows;
        level.shadowDistance = row.distance;
        EXPECT_EQ(row.enabled, AreShadowsEnabled(row.requireDistance))
            << row.buildHasShadows << row.capsSupport << " shadows " << row.qualityShadows << " distance " << row.distance << " required " << row.requireDistance;
    }
    // Every one of the three capabilities counts.
    SetShadowCaps(true);
    GetGraphicsCaps().hasShadowComparison = false;
    EXPECT_FALSE(DeviceSupportsShadows());
    SetManagerPtrInContext(kBuildSettings, nullptr);
    SetShadowCaps(true);
    EXPECT_FALSE(AreShadowsEnabled(false)) << "no build settings";
}

TEST_F(ShadowSupport, SoftShadows)
{
    EXPECT_TRUE(AreSoftShadowsEnabled(true, true, 2, 10.0f));
    EXPECT_FALSE(AreSoftShadowsEnabled(true, true, 1, 10.0f));
    EXPECT_FALSE(AreSoftShadowsEnabled(true, true, 2, 0.0f));
    EXPECT_FALSE(AreSoftShadowsEnabled(false, true, 2, 10.0f));
    EXPECT_FALSE(AreSoftShadowsEnabled(true, false, 2, 10.0f));
    GetGraphicsCaps().disableSoftShadows = true;
    EXPECT_FALSE(AreSoftShadowsEnabled(true, true, 2, 10.0f));
}

TEST(ShadowKeywords, SelectionFromAllFiveSet)
{
    const struct
    {
        int32_t lightType;
        int32_t shadowType;
        int32_t projection;
        bool screenSpace;
        bool softAllowed;
        uint64_t bits;
    } rows[] = {
        {2, 2, 0, false, true, 0x180},  // point, soft: cube and soft
        {1, 1, 1, false, true, 0x220},  // directional, hard, projection 1: depth and split spheres
        {1, 2, 0, true, false, 0x040},  // directional, screen space, soft not allowed
        {0, 2, 1, false, true, 0x120},  // spot, soft: depth and soft; no split spheres off directional
        {1, 0, 1, false, true, 0x020},  // no shadows: no split spheres
    };
    for (const auto& row : rows)
    {
        ShaderKeywordSet keywords;
        keywords.words[0] = 0x3E0 | 0x1; // bits 5-9, and a keyword the selection leaves alone
        keywords.words[1] = 0x5;
        SetShadowKeywords(keywords, row.lightType, row.shadowType, row.projection, row.screenSpace, row.softAllowed);
        EXPECT_EQ(row.bits | 0x1, keywords.words[0]) << row.lightType << " " << row.shadowType << " " << row.projection;
        EXPECT_EQ(0x5u, keywords.words[1]);
    }
}

TEST(Barycentric, CornersCentroidAndProjectionPlane)
{
    // A triangle in the plane z = 0, and the same one in the plane x = 2 (its normal along x).
    const Vector3f triangles[2][3] = {
        {Vector3f(0.0f, 0.0f, 0.0f), Vector3f(2.0f, 0.0f, 0.0f), Vector3f(0.0f, 3.0f, 0.0f)},
        {Vector3f(2.0f, 0.0f, 0.0f), Vector3f(2.0f, 2.0f, 0.0f), Vector3f(2.0f, 0.0f, 3.0f)},
    };
    for (const auto& t : triangles)
    {
        for (int i = 0; i < 3; ++i)
        {
            const Vector3f weights = ComputeBarycentricCoordinates(t[0], t[1], t[2], t[i]);
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(i == k ? 1.0f : 0.0f, weights[k]) << "corner " << i << " weight " << k;
        }
        const Vector3f weights = ComputeBarycentricCoordinates(t[0], t[1], t[2], (t[0] + t[1] + t[2]) / 3.0f);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(1.0f / 3.0f, weights[k], 1e-6f) << k;
    }
}

TEST(Exp2Fog, Amount)
{
    EXPECT_NEAR(0.6321206f, ComputeExp2FogAmount(0.1f, 10.0f), 1e-6f); // 1 - e^-1
    EXPECT_NEAR(0.2211992f, ComputeExp2FogAmount(0.05f, 10.0f), 1e-6f); // 1 - e^-0.25
    EXPECT_EQ(0.0f, ComputeExp2FogAmount(0.0f, 10.0f));
}
