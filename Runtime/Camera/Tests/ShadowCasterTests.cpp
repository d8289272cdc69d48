// The node tests the shadow-caster driver runs per shadowed light.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <random>
#include <vector>
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"

namespace
{
// A renderer with nothing to draw: the tests read only its lightmap and matrices.
struct CasterRenderer : BaseRenderer
{
    CasterRenderer() : BaseRenderer(RendererType(1)) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, RenderNodeFillState&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

std::vector<int32_t> Iota(int32_t count)
{
    std::vector<int32_t> indices(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        indices[size_t(i)] = i;
    return indices;
}

SceneNode Caster(uint32_t castMode, int32_t layer = 0)
{
    SceneNode node;
    node.layer = layer;
    node.SetCastShadows(castMode);
    return node;
}
} // namespace

TEST(ShadowCasters, CandidatesCastShadowsSitInTheMaskAndWithinTheLayerDistance)
{
    ShadowCullData shadow;
    shadow.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // Looking along +z: the far shadow plane faces back to the camera.
    shadow.farShadowPlane = Plane(Vector3f(0.0f, 0.0f, -1.0f), 20.0f);
    float distances[32] = {};
    distances[1] = 10.0f;
    ShadowCasterCullingParameters parameters;
    parameters.shadow = &shadow;
    parameters.layerDistances = distances;
    parameters.layerMask = 0x3u;
    struct Case
    {
        uint32_t castMode;
        int32_t layer;
        float z;
        bool spherical;
        bool candidate;
    };
    const Case cases[] = {
        {0, 0, 5.0f, false, false},   // casts no shadows
        {1, 2, 5.0f, false, false},   // layer not in the mask
        {1, 0, 500.0f, false, true},  // layer distance 0 keeps
        {1, 1, 10.5f, false, true},   // the box (extent 1) reaches back over the moved plane
        {1, 1, 11.5f, false, false},
        {3, 1, 10.0f, true, true},    // spherical: the boundary is kept
        {3, 1, 10.001f, true, false},
    };
    const AABB unit(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f));
    for (const Case& c : cases)
    {
        shadow.layerCullSpherical = c.spherical;
        const SceneNode node = Caster(c.castMode, c.layer);
        EXPECT_EQ(c.candidate, IsShadowCasterCandidate(parameters, node, AABB(Vector3f(0.0f, 0.0f, c.z), unit.m_Extent)))
            << c.castMode << " " << c.layer << " " << c.z;
    }
}

TEST(ShadowCasters, LightmappedCastersAreLeftOutOnlyWhenAsked)
{
    cullingtest::WorkerScope none(0);
    ShadowCasterCullingParameters parameters;
    parameters.layerMask = 1u;
    SceneNode node = Caster(1);
    CasterRenderer renderer;
    renderer.GetRendererData().lightmapIndex = 3;
    node.renderer = &renderer;
    const AABB box(Vector3f(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(IsShadowCasterCandidate(parameters, node, box));
    parameters.excludeLightmappedCasters = true;
    EXPECT_FALSE(IsShadowCasterCandidate(parameters, node, box));
    renderer.GetRendererData().lightmapIndex = BaseRendererData::kNoLightmap;
    EXPECT_TRUE(IsShadowCasterCandidate(parameters, node, box));
}

TEST(ShadowCasters, TheSphereTestIsStrictAndTheCullSphereKeepsTouchingBoxes)
{
    // Boxes of extent 1 at x = 3 (touching a sphere of radius 2), 2.9 (inside) and 10.
    const AABB boxes[3] = {AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(2.9f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
        AABB(Vector3f(10.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f))};
    std::vector<int32_t> indices = Iota(3);
    EXPECT_EQ(1, CullCastersBySphere(Vector3f(), 2.0f, boxes, indices.data(), 3));
    EXPECT_EQ(1, indices[0]);

    ShadowCullData shadow;
    shadow.useCullSphere = true;
    shadow.cullSphereRadius = 2.0f;
    shadow.cullSphereRadiusSquared = 4.0f;
    EXPECT_TRUE(IsInShadowCullSphere(shadow, boxes[0]));
    EXPECT_FALSE(IsInShadowCullSphere(shadow, boxes[2]));
    shadow.useCullSphere = false;
    shadow.farShadowPlane = Plane(Vector3f(-1.0f, 0.0f, 0.0f), 5.0f);
    EXPECT_TRUE(IsInShadowCullSphere(shadow, boxes[0]));
    EXPECT_FALSE(IsInShadowCullSphere(shadow, boxes[2]));
}

TEST(ShadowCasters, TheUnionOfNoBoxesIsEmptyAndOfSomeTheirCorners)
{
    const AABB boxes[2] = {AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f)), AABB(Vector3f(-4.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f))};
    Vector3f lo, hi;
    ComputeIndexedBoundsUnion(boxes, nullptr, 0, lo, hi);
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(Vector3f(inf, inf, inf), lo);
    EXPECT_EQ(Vector3f(-inf, -inf, -inf), hi);
    const int32_t both[2] = {0, 1};
    ComputeIndexedBoundsUnion(boxes, both, 2, lo, hi);
    EXPECT_EQ(Vector3f(-4.5f, -0.5f, -0.5f), lo);
    EXPECT_EQ(Vector3f(2.0f, 3.0f, 4.0f), hi);
}

TEST(ShadowCasters, PlanesInOneTwoOrThreeGroupsCullAsTheScalarTest)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const int32_t count = 300;
    cullingtest::WorkerScope none(0);
    CasterRenderer renderer;
    std::vector<SceneNode> nodes(static_cast<size_t>(count));
    for (SceneNode& node : nodes)
        node.renderer = &renderer;
    std::vector<AABB> boxes(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
        boxes[size_t(i)] = AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random)), Vector3f(1.0f, 2.0f, 0.5f));
    SceneCullingParameters parameters;
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
    for (const int32_t planeCount : {3, 4, 7, 8, 12})
    {
        std::vector<Plane> planes;
        for (int32_t p = 0; p < planeCount; ++p)
            planes.push_back(Plane(Normalize(Vector3f(unit(random), unit(random), unit(random))), 12.0f));
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < count; ++i)
            if (cullingtest::BoxSeenByPlanes(boxes[size_t(i)], planes.data(), planeCount))
                expected.push_back(i);
        std::vector<int32_t> out(static_cast<size_t>(count));
        const int32_t kept = CullNodesByPlanesAndLayerDistance(parameters, nodes.data(), boxes.data(), 0, count, planes.data(), planeCount, out.data());
        out.resize(size_t(kept));
        EXPECT_EQ(expected, out) << planeCount;
        EXPECT_GT(kept, 0);
        EXPECT_LT(kept, count);
    }
    // Without planes every node passing the masks stays; the camera form drops shadows-only nodes.
    nodes[5].SetCastShadows(3);
    std::vector<int32_t> out(static_cast<size_t>(count));
    EXPECT_EQ(count, CullNodesByMasksAndLayerDistance(parameters, nodes.data(), boxes.data(), 0, count, out.data()));
    EXPECT_EQ(count - 1, CullCameraNodesByMasksAndLayerDistance(parameters, nodes.data(), boxes.data(), 0, count, out.data()));
}
