// Per-object light lists over hand-made active lights and render nodes: who lights a node, in
// which order, the offscreen bit, and the same lists from one job or many.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/SharedRenderData.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Lighting/LightAttenuation.h"

namespace
{
class PerObjectLights : public testing::Test
{
protected:
    PerObjectLights() : m_Queue(MemLabelIdentifier::TempJobAlloc), m_Light(MemLabelIdentifier::Renderer) {}

    void TearDown() override
    {
        // The hand-made lights hold no references.
        for (ActiveLight& light : m_Lights.lights)
            light.light = nullptr;
    }

    RenderNode& AddNode(const Vector3f& centre, int32_t layer = 0, uint16_t lightmapIndex = BaseRendererData::kNoLightmap)
    {
        RenderNode& node = m_Queue.GetNodes().push_back();
        node = RenderNode{};
        node.layer = layer;
        node.rendererData.worldAABB = AABB(centre, Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.localAABB = AABB(Vector3f(), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.worldMatrix.SetTranslate(centre);
        node.rendererData.lightmapIndex = lightmapIndex;
        return node;
    }

    // Lights are appended in the order of their roles; counts follow.
    ActiveLight& AddLight(int32_t type, float importance, const Vector3f& position = Vector3f(), float range = 10.0f)
    {
        ActiveLight& light = m_Lights.lights.push_back();
        light.light = &m_Light;
        light.type = type;
        light.importance = importance;
        light.position = position;
        light.range = range;
        light.cullingMask = 0xFFFFFFFFu;
        light.bounds = AABB(position, Vector3f(range, range, range));
        return light;
    }

    // The entries of node n as (light index, importance) and the offscreen bit.
    std::vector<int32_t> LightsOf(size_t n, bool* offscreen = nullptr) const
    {
        const uint32_t mask = ~PerObjectLists::kOffscreenLightBit;
        std::vector<int32_t> lights;
        for (uint32_t e = m_Lists.lightOffsets[n] & mask; e < (m_Lists.lightOffsets[n + 1] & mask); ++e)
            lights.push_back(m_Lists.lightEntries[e].activeLightIndex);
        if (offscreen != nullptr)
            *offscreen = (m_Lists.lightOffsets[n] & PerObjectLists::kOffscreenLightBit) != 0;
        return lights;
    }

    void Build(int32_t renderPath = 1)
    {
        SchedulePerObjectLights(renderPath, m_Queue, m_Lights, m_Lists);
        SyncCullingFence(m_Lists.lightFence);
    }

    RenderNodeQueue m_Queue;
    SharedLightData m_Light;
    ActiveLights m_Lights;
    PerObjectLists m_Lists;
};
} // namespace

TEST_F(PerObjectLights, EveryNodeGetsAListAndLightmappedNodesSkipBakedDirectionalLights)
{
    m_Light.m_ShadowType = 0;
    AddLight(kLightDirectional, 1.0f).cullingMask = 1u;             // layer 0 only
    AddLight(kLightDirectional, 0.5f).bakeState = 1;               // mixed
    m_Lights.directionalCount = 2;
    AddNode(Vector3f());                                           // both
    AddNode(Vector3f(), 0, 3);                                     // lightmapped: not the mixed one
    AddNode(Vector3f(), 5, 3);                                     // neither
    Build();
    ASSERT_EQ(4u, m_Lists.lightOffsets.size());
    EXPECT_EQ((std::vector<int32_t>{0, 1}), LightsOf(0));
    EXPECT_EQ((std::vector<int32_t>{0}), LightsOf(1));
    EXPECT_EQ((std::vector<int32_t>{}), LightsOf(2));
    EXPECT_EQ(3u, m_Lists.lightOffsets[3]);
}

TEST_F(PerObjectLights, RenderModesBiasTheOrderAndTiesKeepTheLightOrder)
{
    AddLight(kLightDirectional, 999.0f);
    AddLight(kLightDirectional, 0.5f).renderMode = 1;   // +1000
    AddLight(kLightDirectional, 5000.0f).renderMode = 2; // -1000 but still 4000
    AddLight(kLightDirectional, 2.0f).renderMode = 2;   // last
    AddLight(kLightDirectional, 999.0f);
    m_Lights.directionalCount = 5;
    AddNode(Vector3f());
    Build();
    EXPECT_EQ((std::vector<int32_t>{2, 1, 0, 4, 3}), LightsOf(0));
    EXPECT_FLOAT_EQ(1000.5f, m_Lists.lightEntries[1].importance);
}

TEST_F(PerObjectLights, LocalLightsReachTheirNodesAndOffscreenOnesSetTheBit)
{
    AddLight(kLightPoint, 1.0f, Vector3f(0.0f, 0.0f, 0.0f), 2.0f);
    AddLight(kLightPoint, 1.0f, Vector3f(20.0f, 0.0f, 0.0f), 2.0f); // offscreen
    m_Lights.pointCount = 1;
    m_Lights.offscreenPointCount = 1;
    AddNode(Vector3f(1.0f, 0.0f, 0.0f));  // the visible light, falling off with distance
    AddNode(Vector3f(21.0f, 0.0f, 0.0f)); // only the offscreen one
    AddNode(Vector3f(10.0f, 0.0f, 0.0f)); // none
    Build();
    bool offscreen = true;
    EXPECT_EQ((std::vector<int32_t>{0}), LightsOf(0, &offscreen));
    EXPECT_FALSE(offscreen);
    EXPECT_FLOAT_EQ(1.0f / (25.0f * 1.0f / 4.0f + 1.0f), m_Lists.lightEntries[0].importance);
    EXPECT_EQ((std::vector<int32_t>{1}), LightsOf(1, &offscreen));
    EXPECT_TRUE(offscreen);
    EXPECT_EQ((std::vector<int32_t>{}), LightsOf(2, &offscreen));
    EXPECT_FALSE(offscreen);
}

TEST_F(PerObjectLights, ASpotLightReachesOnlyTheNodesInItsCone)
{
    // At the origin looking along +z with a 60 degree cone and range 10.
    m_Light.m_Type = kLightSpot;
    m_Light.m_Range = 10.0f;
    m_Light.m_SpotAngle = 60.0f;
    ActiveLight& spot = AddLight(kLightSpot, 1.0f, Vector3f(), 10.0f);
    spot.bounds = AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(6.0f, 6.0f, 5.0f));
    m_Lights.spotCount = 1;
    AddNode(Vector3f(0.0f, 0.0f, 5.0f));  // on the axis
    AddNode(Vector3f(5.0f, 0.0f, 2.0f));  // beside the cone, inside its bounds
    AddNode(Vector3f(0.0f, 0.0f, -3.0f)); // behind
    Build();
    EXPECT_EQ((std::vector<int32_t>{0}), LightsOf(0));
    EXPECT_EQ((std::vector<int32_t>{}), LightsOf(1));
    EXPECT_EQ((std::vector<int32_t>{}), LightsOf(2));
}

TEST_F(PerObjectLights, OneJobAndManyJobsGiveTheSameLists)
{
    std::mt19937 random(3);
    std::uniform_real_distribution<float> coordinate(-30.0f, 30.0f);
    for (int i = 0; i < 3; ++i)
        AddLight(kLightPoint, 1.0f + float(i % 2), Vector3f(coordinate(random), coordinate(random), 0.0f), 15.0f);
    for (int i = 0; i < 2; ++i)
        AddLight(kLightPoint, 1.0f, Vector3f(coordinate(random), coordinate(random), 0.0f), 15.0f);
    m_Lights.pointCount = 3;
    m_Lights.offscreenPointCount = 2;
    for (int i = 0; i < 3000; ++i)
        AddNode(Vector3f(coordinate(random), coordinate(random), 0.0f), 0);
    std::vector<std::vector<int32_t>> lists;
    std::vector<std::vector<uint32_t>> offsets;
    for (const int32_t workers : {0, 8})
    {
        cullingtest::WorkerScope scope(workers);
        Build();
        std::vector<int32_t> all;
        for (size_t n = 0; n < 3000; ++n)
            for (int32_t light : LightsOf(n))
                all.push_back(light);
        lists.push_back(all);
        offsets.emplace_back(m_Lists.lightOffsets.begin(), m_Lists.lightOffsets.end());
    }
    EXPECT_EQ(lists[0], lists[1]);
    EXPECT_EQ(offsets[0], offsets[1]);
    EXPECT_GT(lists[0].size(), 1000u);
}
