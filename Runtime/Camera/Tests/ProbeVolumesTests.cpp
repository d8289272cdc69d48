// Light-probe proxy volumes with a test-double volume (no proxy-volume component exists): grid
// sizes, the box of a hierarchy without proxy-volume renderers, the double-buffered texture
// pairs, and the lighting-mode codes of render nodes.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include "Runtime/Camera/ProbeVolumeManager.h"
#include "Runtime/Renderer/RenderNodeQueue.h"
#include "Runtime/Renderer/Tests/RendererSceneTestSupport.h"
#include "Runtime/Graphics/Texture3D.h"

namespace probevolumestest
{
using ProbeVolumes = scenetest::RendererSceneTest;

TEST_F(ProbeVolumes, ResolutionsFollowDensityAndSizeOrTheCustomValues)
{
    const struct
    {
        int32_t mode;
        float size;
        float density;
        int32_t custom;
        uint32_t expected;
    } cases[] = {
        {0, 300.0f, 0.005f, 0, 4}, // density 0.01: 3.5 -> 3 -> 4 (at 0.005 it would be 2)
        {0, 3.0f, 1.0f, 0, 4},     // 3.5 -> 3, 4 nearer than 2
        {0, 5.0f, 1.0f, 0, 4},
        {0, 6.0f, 1.0f, 0, 8}, // 6 is as near to 4 as to 8: the upper
        {0, 100.0f, 1.0f, 0, 32},
        {0, 0.5f, 1.0f, 0, 1},
        {0, 2.0f, 5.0f, 0, 2}, // density at most 1
        {1, 1.0f, 1.0f, 0, 1},
        {1, 1.0f, 1.0f, 1, 1},
        {1, 1.0f, 1.0f, 7, 7},
        {1, 1.0f, 1.0f, -1, 32},
        {1, 1.0f, 1.0f, 40, 32},
    };
    for (const auto& c : cases)
    {
        ProbeVolume volume;
        volume.boundingBoxMode = 2;
        volume.customSize = Vector3f(c.size, c.size, c.size);
        volume.resolutionMode = c.mode;
        volume.probeDensity = c.density;
        volume.customResolution[0] = volume.customResolution[1] = volume.customResolution[2] = c.custom;
        volume.UpdateBounds();
        volume.UpdateResolution();
        EXPECT_EQ(c.expected, volume.resolution[0]) << c.size << " " << c.density << " " << c.custom;
        EXPECT_TRUE(volume.refresh);
    }
}

TEST_F(ProbeVolumes, AHierarchyWithoutProxyVolumeRenderersGivesTheUnitBox)
{
    scenetest::TestRenderer& renderer = MakeRenderer("Volume");
    Transform& transform = *renderer.GetGameObject().QueryComponent<Transform>();
    const float infinity = std::numeric_limits<float>::infinity();
    MinMaxAABB box(Vector3f(infinity, infinity, infinity), Vector3f(-infinity, -infinity, -infinity));
    ComputeHierarchyRendererBounds(Matrix4x4f::identity, transform, box);
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, -0.5f), box.m_Min);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), box.m_Max);

    // An unset custom size takes that box; the automatic modes too.
    for (int32_t mode : {0, 1, 2})
    {
        ProbeVolume volume;
        volume.transform = &transform;
        volume.boundingBoxMode = mode;
        volume.UpdateBounds();
        EXPECT_EQ(Vector3f(0.5f, 0.5f, 0.5f), volume.bounds.m_Extent) << mode;
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), volume.bounds.m_Center) << mode;
    }
}

TEST_F(ProbeVolumes, SamplingBoundsPutTheOuterTexelCentresOnTheFaces)
{
    ProbeVolume volume;
    volume.bounds = AABB(Vector3f(1, 2, 3), Vector3f(2, 2, 2));
    volume.resolution[0] = 4;
    volume.resolution[1] = 1;
    volume.resolution[2] = 2;
    const AABB sampling = volume.GetSamplingBounds();
    EXPECT_EQ(Vector3f(1, 2, 3), sampling.m_Center);
    EXPECT_FLOAT_EQ(8.0f / 3.0f, sampling.m_Extent.x);
    EXPECT_EQ(2.0f, sampling.m_Extent.y);
    EXPECT_EQ(4.0f, sampling.m_Extent.z);
}

Texture3D* TextureOf(int32_t instanceID)
{
    Object* object = PPtr<Object>(instanceID);
    return object != nullptr && object->Is<Texture3D>() ? static_cast<Texture3D*>(object) : nullptr;
}

// Slice 3 of the texel of cell (0, 0, 0): the probe occlusion, 1 without probes.
float OcclusionOfFirstCell(const Texture3D& texture, uint32_t resolutionX)
{
    float value;
    std::memcpy(&value, texture.GetImageData() + sizeof(float) * 4 * (3 * resolutionX), sizeof(float));
    return value;
}

TEST_F(ProbeVolumes, TwoRefreshesWriteAlternateTexturePairs)
{
    ProbeVolumeManager manager;
    manager.SetEnabledForTesting(true);
    ProbeVolume volume;
    volume.boundingBoxMode = 2;
    volume.customSize = Vector3f(2, 1, 1);
    volume.refreshMode = 1;
    manager.UpdateVolume(volume, 0);
    ASSERT_EQ(1, volume.bufferIndex);
    EXPECT_EQ(0, volume.index);
    Texture3D* first = TextureOf(volume.combinedTextures[0]);
    Texture3D* second = TextureOf(volume.combinedTextures[1]);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("LPPV_CombinedSHCoefficients", second->GetName());
    EXPECT_EQ(61u, second->GetHideFlags());
    EXPECT_EQ(8, second->GetDataWidth());
    EXPECT_EQ(1, second->GetDataHeight());
    EXPECT_EQ(1, second->GetDepth());
    EXPECT_EQ(kTexFormatRGBAFloat, second->GetTextureFormat());
    EXPECT_EQ(1.0f, OcclusionOfFirstCell(*second, 2));
    // The other buffer still holds what creation put there.
    EXPECT_NE(1.0f, OcclusionOfFirstCell(*first, 2));
    // No real-time GI here: no realtime pair.
    EXPECT_EQ(0, volume.realtimeTextures[0]);
    EXPECT_EQ(0, volume.realtimeTextures[1]);
    EXPECT_FALSE(volume.refresh);

    manager.UpdateVolume(volume, 0);
    EXPECT_EQ(0, volume.bufferIndex);
    EXPECT_EQ(first, TextureOf(volume.combinedTextures[0]));
    EXPECT_EQ(1.0f, OcclusionOfFirstCell(*first, 2));

    // A new resolution replaces the pair.
    const int32_t firstID = volume.combinedTextures[0];
    volume.customSize = Vector3f(4, 1, 1);
    manager.UpdateVolume(volume, 0);
    Texture3D* replaced = TextureOf(volume.combinedTextures[volume.bufferIndex]);
    ASSERT_NE(nullptr, replaced);
    EXPECT_EQ(16, replaced->GetDataWidth());
    EXPECT_EQ(nullptr, TextureOf(firstID));
    volume.DestroyTextures(volume.combinedTextures);
    EXPECT_EQ(0, volume.combinedTextures[0]);
}

TEST_F(ProbeVolumes, MarkingForRefreshOutsidePlayTouchesEveryVolume)
{
    ProbeVolumeManager manager;
    ProbeVolume onChange;
    ProbeVolume marked;
    marked.refreshMode = 2;
    manager.AddVolume(onChange);
    manager.AddVolume(marked);
    MarkProbeVolumesForRefresh(manager);
    EXPECT_TRUE(onChange.refresh);
    EXPECT_EQ(!IsWorldPlaying(), marked.refresh);
    manager.RemoveVolume(onChange);
    EXPECT_EQ(1u, manager.GetVolumes().size());
}

TEST(ProbeVolumeLightingModes, TheTableOfNodeLightingCodes)
{
    constexpr uint16_t kNone = 0xFFFF;
    const struct
    {
        uint32_t usage;
        uint16_t staticIndex;
        uint16_t dynamicIndex;
        uint32_t contextFlags;
        bool volumes;
        uint8_t lod;
        int32_t expected;
    } cases[] = {
        {1, kNone, 3, 2, true, 2, 0}, // a dynamic lightmap wins over everything
        {4, kNone, 3, 3, true, 2, 0},
        {4, kNone, kNone, 0, false, 0, 5},
        {4, 2, kNone, 0, false, 0, 5},
        {1, 5, kNone, 2, true, 2, 3},
        {1, kNone, kNone, 2, true, 2, 4},
        {2, 0xFFFE, kNone, 2, true, 3, 4},
        {1, 5, kNone, 2, true, 1, 0}, // LOD byte below 2
        {1, 5, kNone, 2, false, 2, 0},
        {1, kNone, kNone, 0, true, 2, 1}, // bit 1 of the context clear
        {3, kNone, kNone, 1, true, 2, 4},
        {3, 5, kNone, 1, true, 2, 3},
        {3, kNone, kNone, 2, true, 2, 1},
        {0, kNone, kNone, 3, true, 2, 1},
    };
    for (const auto& c : cases)
    {
        RenderNode node = {};
        node.rendererData.flags = c.usage << BaseRendererData::kLightProbeUsageShift;
        node.rendererData.lightmapIndex = c.staticIndex;
        node.rendererData.dynamicLightmapIndex = c.dynamicIndex;
        node.lodMask = c.lod;
        EXPECT_EQ(c.expected, GetNodeProbeLightingMode(c.contextFlags, node, c.volumes))
            << c.usage << " " << c.staticIndex << " " << c.dynamicIndex << " " << c.contextFlags << " " << c.volumes << " " << int(c.lod);
    }
}
} // namespace probevolumestest
