// The reflection probes manager's frame path without probe components: its life, the default
// reflection block and the per-frame tick.
#include <limits>
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Camera/ReflectionProbes.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/TextureDecodeValues.h"
#include "Runtime/Misc/ColorSpace.h"

namespace
{
class ReflectionProbesManager : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        cameratest::CameraTest::SetUp();
        InitBuiltinTextures();
        m_HadManager = GetReflectionProbes() != nullptr;
        CleanupReflectionProbes();
        InitializeReflectionProbes();
        m_SavedQuality = GetQualitySettings().GetCurrent();
    }
    void TearDown() override
    {
        GetQualitySettings().GetCurrent() = m_SavedQuality;
        CleanupReflectionProbes();
        if (m_HadManager)
            InitializeReflectionProbes();
        if (m_Cubemap != nullptr)
            DestroySingleObject(m_Cubemap);
        cameratest::CameraTest::TearDown();
    }

    bool m_HadManager = false;
    QualitySetting m_SavedQuality;
    Cubemap* m_Cubemap = nullptr;
};

TEST_F(ReflectionProbesManager, TheDefaultBlockCarriesTheDefaultCubemap)
{
    ReflectionProbes* probes = GetReflectionProbes();
    ASSERT_NE(nullptr, probes);
    m_Cubemap = CreateCubemapFromCode(4, MemLabelIdentifier::BaseObject);
    probes->SetDefaultReflection(m_Cubemap->GetInstanceID(), 0.5f);
    const float infinity = std::numeric_limits<float>::infinity();
    const Vector4f decode = GetTextureDecodeValuesWithIntensity(m_Cubemap->GetLightmapFormat(),
        GetActiveColorSpace() == kLinearColorSpace && m_Cubemap->GetActiveTextureColorSpace() != 0, GetActiveColorSpace(), 0.5f);
    for (int i = 0; i < 2; ++i)
    {
        const DefaultReflectionData& block = probes->GetDefaultReflectionData()[i];
        EXPECT_EQ(infinity, block.extents.x);
        EXPECT_EQ(infinity, block.extents.y);
        EXPECT_EQ(infinity, block.extents.z);
        EXPECT_EQ(0.0f, block.center.x);
        EXPECT_EQ(m_Cubemap->GetTextureID(), block.textureID);
        EXPECT_EQ(decode.x, block.decodeValues.x);
        EXPECT_EQ(decode.y, block.decodeValues.y);
    }
    bool fallback = true;
    EXPECT_EQ(m_Cubemap, probes->GetDefaultReflectionTexture(fallback));
    EXPECT_FALSE(fallback);
}

TEST_F(ReflectionProbesManager, AnUnresolvedDefaultFallsBackToTheBlackCube)
{
    ReflectionProbes& probes = *GetReflectionProbes();
    const TextureID black = GetBlackCubeTextureID();
    ASSERT_NE(0u, black);
    // None, and a run-time ID whose object is gone.
    for (int32_t instanceID : {0, -5})
    {
        probes.SetDefaultReflection(instanceID, 1.0f);
        EXPECT_EQ(black, probes.GetDefaultReflectionData()[0].textureID);
        EXPECT_EQ(black, probes.GetDefaultReflectionData()[1].textureID);
        bool fallback = false;
        EXPECT_EQ(GetBuiltinBlackCubeTexture(), probes.GetDefaultReflectionTexture(fallback));
        EXPECT_TRUE(fallback);
    }
}

TEST_F(ReflectionProbesManager, TheTickWithoutProbesRunsNothing)
{
    ReflectionProbes& probes = *GetReflectionProbes();
    for (bool realtime : {true, false})
    {
        GetQualitySettings().GetCurrent().realtimeReflectionProbes = realtime;
        EXPECT_FALSE(probes.Update());
        EXPECT_FALSE(BuiltinRuntimeReflectionSystemUpdate());
        EXPECT_TRUE(probes.GetProbeBoxes().empty());
        EXPECT_TRUE(probes.GetProbeData().empty());
        EXPECT_TRUE(probes.GetEnabledProbes().empty());
    }
    EXPECT_EQ(16, GetMinReflectionProbeResolution());
    EXPECT_EQ(2048, GetMaxReflectionProbeResolution());
}

TEST_F(ReflectionProbesManager, CleanupClearsTheManagerAndTheTickAnswersFalse)
{
    CleanupReflectionProbes();
    EXPECT_EQ(nullptr, GetReflectionProbes());
    EXPECT_FALSE(BuiltinRuntimeReflectionSystemUpdate());
    InitializeReflectionProbes();
    EXPECT_NE(nullptr, GetReflectionProbes());
}
} // namespace
