// The shadow-caster driver: the caster planes of a light against a view, the per-light caster
// jobs over the node lists (checked against a brute-force filter on several worker counts), the
// cascade and cube-face masks, the split by mask and the hand-over to the renderer-type callbacks.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CubemapFaceBasis.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingModuleInterface.h"
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/RenderMath.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
struct CasterTestRenderer : BaseRenderer
{
    explicit CasterTestRenderer(RendererType type = RendererType(1)) : BaseRenderer(type) {}
    // Its local box placed at the world box (the spot test checks both).
    explicit CasterTestRenderer(const AABB& world) : BaseRenderer(RendererType(1)) { GetRendererData().localAABB = world; }
    int32_t AddAsRenderNode(RenderNodeQueue&, RenderNodeFillState&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// A camera at the origin looking along -z: 60 degrees, square, near 1, far 50.
struct CasterView
{
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    Plane planes[6];
    bool orthographic = false;

    explicit CasterView(bool ortho = false) : orthographic(ortho)
    {
        if (ortho)
            worldToClip.SetOrtho(-10.0f, 10.0f, -10.0f, 10.0f, 1.0f, 50.0f);
        else
            worldToClip.SetPerspective(60.0f, 1.0f, 1.0f, 50.0f);
        InvertMatrix4x4Full(worldToClip, clipToWorld);
        ComputeFrustumPlanes(worldToClip, planes);
    }

    std::vector<Vector3f> Corners() const
    {
        std::vector<Vector3f> corners;
        for (int i = 0; i < 8; ++i)
        {
            Vector3f world;
            PerspectiveMultiplyPoint3(clipToWorld, Vector3f(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f), world);
            corners.push_back(world);
        }
        return corners;
    }

    int32_t Build(int32_t lightType, const Vector3f& light, ShadowCasterPlanes& out) const
    {
        return BuildShadowCasterPlanes(orthographic, planes, clipToWorld, Vector3f(0.0f, 0.0f, 0.0f), lightType, light, out, nullptr, 1.0f, 1.0f);
    }
};

bool SamePlane(const Plane& a, const Plane& b, float tolerance = 1e-5f)
{
    return SqrMagnitude(a.normal - b.normal) < tolerance * tolerance && std::fabs(a.distance - b.distance) < tolerance;
}

// Every view corner (and a positional light) on the inner side of every caster plane.
void ExpectPlanesHoldTheView(const ShadowCasterPlanes& planes, const CasterView& view, const Vector3f* light)
{
    for (int32_t i = 0; i < planes.count; ++i)
    {
        for (const Vector3f& corner : view.Corners())
            EXPECT_GE(planes.planes[i].GetDistanceToPoint(corner), -1e-3f) << "plane " << i;
        if (light != nullptr)
            EXPECT_GE(planes.planes[i].GetDistanceToPoint(*light), -1e-3f) << "plane " << i;
    }
}

// A point at the given signed distance outside the left plane, from a point inside the view.
Vector3f OutsideLeftPlane(const CasterView& view, float signedDistance)
{
    const Vector3f inside(0.0f, 0.0f, -5.0f);
    const Plane& left = view.planes[0];
    return inside - left.normal * (left.GetDistanceToPoint(inside) - signedDistance);
}
} // namespace

TEST(ShadowCasterPlanes, APointLightInsideTheViewKeepsTheSixPlanesUnchanged)
{
    const CasterView view;
    const Vector3f light(1.0f, -2.0f, -10.0f);
    ShadowCasterPlanes planes;
    ASSERT_EQ(6, view.Build(kLightPoint, light, planes));
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(SamePlane(view.planes[i], planes.planes[i])) << i;
}

TEST(ShadowCasterPlanes, ALightJustOutsideAPlaneMovesItFartherOutsideDropsIt)
{
    const CasterView view;
    {
        const Vector3f light = OutsideLeftPlane(view, -0.005f);
        ShadowCasterPlanes planes;
        ASSERT_EQ(6, view.Build(kLightPoint, light, planes));
        EXPECT_EQ(view.planes[0].normal, planes.planes[0].normal);
        EXPECT_NEAR(view.planes[0].distance + 0.005f, planes.planes[0].distance, 1e-4f);
        EXPECT_NEAR(0.0f, planes.planes[0].GetDistanceToPoint(light), 1e-4f) << "through the light";
        for (int i = 1; i < 6; ++i)
            EXPECT_TRUE(SamePlane(view.planes[i], planes.planes[i])) << i;
    }
    {
        const Vector3f light = OutsideLeftPlane(view, -0.02f);
        ShadowCasterPlanes planes;
        view.Build(kLightPoint, light, planes);
        // The other five and the silhouettes on the left plane's edges: bottom, top, near, far.
        EXPECT_EQ(9, planes.count);
        for (int32_t i = 0; i < planes.count; ++i)
            EXPECT_FALSE(SamePlane(view.planes[0], planes.planes[i], 1e-3f)) << i;
        ExpectPlanesHoldTheView(planes, view, &light);
    }
}

TEST(ShadowCasterPlanes, PlanesHoldTheViewAndTheLightWhereverTheLightIs)
{
    const struct
    {
        int32_t type;
        Vector3f light;
        bool ortho;
    } cases[] = {
        {kLightPoint, Vector3f(-40.0f, 3.0f, -10.0f), false},
        {kLightPoint, Vector3f(0.0f, 30.0f, 20.0f), false},
        {kLightSpot, Vector3f(5.0f, 5.0f, 5.0f), true},
        {kLightDirectional, Normalize(Vector3f(1.0f, -1.0f, -0.5f)), false},
        {kLightDirectional, Normalize(Vector3f(0.2f, -1.0f, 0.3f)), true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.light.x << " " << c.light.y << " " << c.light.z);
        const CasterView view(c.ortho);
        ShadowCasterPlanes planes;
        view.Build(c.type, c.light, planes);
        EXPECT_GT(planes.count, 0);
        ExpectPlanesHoldTheView(planes, view, c.type == kLightDirectional ? nullptr : &c.light);
        // Casters lie toward the light: a directional light's planes face against its travel.
        if (c.type == kLightDirectional)
            for (int32_t i = 0; i < planes.count; ++i)
                EXPECT_LE(Dot(planes.planes[i].normal, c.light), 1e-4f) << i;
    }
}

TEST(ShadowCasterPlanes, ADirectionalLightAlongAPlaneAddsNoSilhouetteOnItsEdges)
{
    const CasterView view;
    const Vector3f n0 = view.planes[0].normal;
    // Along the left plane (toward the far side), tilted out of it by the given amount.
    const Vector3f along = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), n0));
    const std::vector<Vector3f> corners = view.Corners();
    // The left plane's corners are those with clip x = -1: even indices.
    auto onLeftEdges = [&](const Plane& plane) {
        int touching = 0;
        for (int i = 0; i < 8; i += 2)
            touching += std::fabs(plane.GetDistanceToPoint(corners[size_t(i)])) < 1e-3f ? 1 : 0;
        return touching >= 2;
    };
    auto isViewPlane = [&](const Plane& plane) {
        for (const Plane& own : view.planes)
            if (SamePlane(own, plane, 1e-3f))
                return true;
        return false;
    };
    for (const float tilt : {0.005f, 0.05f})
    {
        const Vector3f direction = Normalize(along - n0 * tilt);
        ShadowCasterPlanes planes;
        view.Build(kLightDirectional, direction, planes);
        int onLeft = 0;
        for (int32_t i = 0; i < planes.count; ++i)
            if (!isViewPlane(planes.planes[i]) && onLeftEdges(planes.planes[i]))
                ++onLeft;
        if (tilt < 0.01f)
            EXPECT_EQ(0, onLeft) << "|dot| " << tilt;
        else
            EXPECT_GT(onLeft, 0) << "|dot| " << tilt;
        ExpectPlanesHoldTheView(planes, view, nullptr);
    }
}

TEST(ShadowCasterPlanes, BuildingStopsAtTenPlanes)
{
    // Planes around a light at L, which is inside 0, 1 and 4 and outside 2, 3 and 5: three planes,
    // four side silhouettes and two each on the near and far edges would be eleven.
    const Vector3f light(0.3f, 0.2f, 5.0f);
    const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    const float sides[6] = {1.0f, 1.0f, -1.0f, -1.0f, 1.0f, -1.0f};
    Plane planes[6];
    for (int i = 0; i < 6; ++i)
        planes[i] = Plane(normals[i], sides[i] - Dot(normals[i], light));
    ShadowCasterPlanes out;
    EXPECT_EQ(10, BuildShadowCasterPlanes(true, planes, Matrix4x4f::identity, Vector3f(), kLightPoint, light, out, nullptr, 1.0f, 1.0f));
    EXPECT_EQ(10, out.count);
    // Skipping the far plane takes its own plane and its two edges away.
    const bool skip[6] = {false, false, false, false, false, true};
    EXPECT_EQ(9, BuildShadowCasterPlanes(true, planes, Matrix4x4f::identity, Vector3f(), kLightPoint, light, out, skip, 1.0f, 1.0f));
}

// --- the caster jobs ---

namespace
{
// Nodes with boxes, renderers and cast-shadows modes: the node-list builder of these tests.
struct CasterNodeList
{
    std::vector<SceneNode> nodes;
    std::vector<AABB> boxes;

    void Add(BaseRenderer* renderer, const AABB& box, uint32_t castShadows = 1, int32_t layer = 0)
    {
        SceneNode node;
        node.renderer = renderer;
        node.layer = layer;
        node.SetCastShadows(castShadows);
        nodes.push_back(node);
        boxes.push_back(box);
    }
    SceneNodeList List() const { return SceneNodeList{boxes.data(), nodes.data(), uint64_t(nodes.size())}; }
};

// Results holding the view's shadow data and one light with a caster record.
void PrepareCasterResults(CullResults& results, const CasterView& view, int32_t lightType, const Vector3f& position, const Vector3f& forward,
    float range = 10.0f, float spotAngle = 60.0f)
{
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    parameters.cullingMask = 0xFFFFFFFFu;
    parameters.sceneMask = SceneCullingParameters::kDefaultSceneCullingMask;
    ShadowCullData* shadow = KESTU_NEW(ShadowCullData, MemLabelIdentifier::TempJobAlloc);
    shadow->orthographic = view.orthographic;
    std::copy(view.planes, view.planes + 6, shadow->frustumPlanes);
    shadow->clipToWorld = view.clipToWorld;
    shadow->shadowDistance = 50.0f;
    shadow->shadowFar = 50.0f;
    shadow->cullingMask = 0xFFFFFFFFu;
    results.shadowCullingData = shadow;

    SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
    data->m_Type = lightType;
    data->m_Range = range;
    data->m_SpotAngle = spotAngle;
    data->m_CullingMask = 0xFFFFFFFFu;
    data->m_ShadowType = 1;
    const Vector3f up = std::fabs(forward.y) > 0.9f ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 1.0f, 0.0f);
    const Vector3f x = Normalize(Cross(up, forward));
    data->m_LocalToWorld.SetAxesAndPosition(position, x, Cross(forward, x), forward);
    InvertMatrix4x4Full(data->m_LocalToWorld, data->m_WorldToLocal);
    ActiveLight& active = results.activeLights.lights.push_back();
    active.light = data; // the results release it
    active.type = lightType;
    active.position = position;
    active.range = range;
    active.cullingMask = 0xFFFFFFFFu;
    active.isVisible = 1;
    active.hasVisibleShadows = 1;
    active.shadowCasterIndex = 0;
    results.shadowCasterRecords.push_back().activeLightIndex = 0;
}

std::vector<int32_t> CastersOf(const ShadowCasterRecord& record, int32_t list)
{
    return cullingtest::VisibleOf(record.visibleCasters[list]);
}
} // namespace

TEST(ShadowCasterCulling, NoLightsOrNoNodesScheduleNothing)
{
    cullingtest::WorkerScope workers(8);
    const CasterView view;
    CasterTestRenderer renderer;
    CasterNodeList nodes;
    nodes.Add(&renderer, AABB(Vector3f(0, 0, -5), Vector3f(1, 1, 1)));
    for (const bool withNodes : {false, true})
    {
        CullResults results;
        PrepareCasterResults(results, view, kLightDirectional, Vector3f(), Normalize(Vector3f(0, -1, -1)));
        if (withNodes)
        {
            results.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = nodes.List();
            CullShadowCasters(0, results);
        }
        else
        {
            CullShadowCasters(1, results);
        }
        const ShadowCasterRecord& record = results.shadowCasterRecords[0];
        EXPECT_FALSE(record.fence.IsValid());
        for (const IndexList& list : record.visibleCasters)
            EXPECT_EQ(nullptr, list.indices);
        EXPECT_EQ(std::numeric_limits<float>::infinity(), record.casterBoundsMin.x);
    }
    // Records without lights behind them: nothing either.
    CullResults none;
    none.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = nodes.List();
    CullShadowCasters(3, none);
    EXPECT_TRUE(none.shadowCasterRecords.empty());
}

TEST(ShadowCasterCulling, AHundredThousandNodesInJobsEqualABruteForceFilter)
{
    const int32_t count = 100000;
    JobRange ranges[16];
    {
        cullingtest::WorkerScope workers(8);
        const int32_t jobs = ConfigureJobRanges(ranges, count, kShadowCasterNodesPerJob);
        EXPECT_LE(jobs, 16);
        EXPECT_GT(jobs, 1);
        for (int32_t j = 0; j < jobs; ++j)
            EXPECT_GE(ranges[j].count, kShadowCasterNodesPerJob) << j;
    }
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
    std::uniform_real_distribution<float> size(0.1f, 2.0f);
    std::uniform_int_distribution<int> mode(0, 3);
    std::uniform_int_distribution<int> layer(0, 3);
    CasterTestRenderer renderer;
    CasterNodeList nodes;
    for (int32_t i = 0; i < count; ++i)
        nodes.Add(&renderer, AABB(Vector3f(coordinate(random), coordinate(random), coordinate(random) - 30.0f), Vector3f(size(random), size(random), size(random))),
            uint32_t(mode(random)), layer(random));
    nodes.nodes[17].renderer = nullptr;

    const CasterView view;
    const Vector3f direction = Normalize(Vector3f(0.4f, -1.0f, -0.3f));
    const uint32_t layerMask = ~(1u << 2);
    ShadowCasterPlanes planes;
    view.Build(kLightDirectional, direction, planes);
    std::vector<int32_t> expected;
    Vector3f low(1e30f, 1e30f, 1e30f);
    Vector3f high(-1e30f, -1e30f, -1e30f);
    for (int32_t i = 0; i < count; ++i)
    {
        const SceneNode& node = nodes.nodes[size_t(i)];
        const AABB& box = nodes.boxes[size_t(i)];
        if (node.renderer == nullptr || node.GetCastShadows() == 0 || (layerMask & (1u << node.layer)) == 0 ||
            !cullingtest::BoxSeenByPlanes(box, planes.planes, planes.count))
            continue;
        expected.push_back(i);
        const Vector3f a = box.m_Center - box.m_Extent;
        const Vector3f b = box.m_Center + box.m_Extent;
        low = Vector3f(std::min(low.x, a.x), std::min(low.y, a.y), std::min(low.z, a.z));
        high = Vector3f(std::max(high.x, b.x), std::max(high.y, b.y), std::max(high.z, b.z));
    }
    ASSERT_GT(expected.size(), 1000u);
    ASSERT_LT(expected.size(), size_t(count) / 2);

    for (const int32_t workerCount : {0, 2, 8})
    {
        SCOPED_TRACE(workerCount);
        cullingtest::WorkerScope workers(workerCount);
        CullResults results;
        PrepareCasterResults(results, view, kLightDirectional, Vector3f(), direction);
        results.activeLights.lights[0].light->m_CullingMask = layerMask;
        results.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = nodes.List();
        CullShadowCasters(1, results);
        WaitForCullingJobs(results);
        const ShadowCasterRecord& record = results.shadowCasterRecords[0];
        // Contiguous and ascending after the combine, so equal as a set means equal.
        EXPECT_EQ(expected, CastersOf(record, kDynamicSceneNodes));
        EXPECT_EQ(low, record.casterBoundsMin);
        EXPECT_EQ(high, record.casterBoundsMax);
        EXPECT_EQ(0, record.visibleCasters[kStaticSceneNodes].size);
    }
}

TEST(ShadowCasterCulling, SpotAndPointLightsKeepTheirConeAndRange)
{
    cullingtest::WorkerScope workers(8);
    const CasterView view;
    CasterNodeList nodes;
    const Vector3f light(0.0f, 0.0f, -10.0f);
    const Vector3f offsets[] = {
        Vector3f(0, 0, -5),   // 0: ahead, inside the cone and the range
        Vector3f(0, 0, 5),    // 1: behind
        Vector3f(6, 0, -3),   // 2: beside the 60 degree cone, within the range
        Vector3f(0, 0, -15),  // 3: ahead beyond the range
        Vector3f(1, 1, -9),   // 4: ahead near the end of the range
    };
    std::vector<std::unique_ptr<CasterTestRenderer>> renderers;
    for (const Vector3f& offset : offsets)
    {
        const AABB box(light + offset, Vector3f(0.2f, 0.2f, 0.2f));
        renderers.push_back(std::make_unique<CasterTestRenderer>(box));
        nodes.Add(renderers.back().get(), box);
    }
    struct
    {
        int32_t type;
        std::vector<int32_t> kept;
    } cases[] = {
        {kLightSpot, {0, 4}},
        {kLightPoint, {0, 1, 2, 4}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.type);
        CullResults results;
        PrepareCasterResults(results, view, c.type, light, Vector3f(0.0f, 0.0f, -1.0f), 10.0f, 60.0f);
        results.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = nodes.List();
        CullShadowCastersForLights(0, 1, results);
        WaitForCullingJobs(results);
        EXPECT_EQ(c.kept, CastersOf(results.shadowCasterRecords[0], kDynamicSceneNodes));
    }
}

namespace
{
// A culling module that sees every other gathered box.
struct EveryOtherBoxModule : ICullingModule
{
    size_t boxes = 0;
    Vector3f firstMin;
    void CullShadowCasterBoxes(const void*, const ShadowCasterPlanes&, const MinMaxAABB* gathered, size_t count, uint8_t* visible) override
    {
        boxes = count;
        firstMin = count > 0 ? gathered[0].m_Min : Vector3f();
        for (size_t i = 0; i < count; ++i)
            visible[i] = i % 2 == 0 ? 1 : 0;
    }
};
} // namespace

// No such module exists in the engine; with one, its verdicts replace the planes for lists 1 to 5.
TEST(ShadowCasterCulling, AnOcclusionModuleDecidesInsteadOfThePlanes)
{
    cullingtest::WorkerScope workers(8);
    EXPECT_EQ(nullptr, GetCullingModuleInterface());
    CasterTestRenderer renderer;
    CasterNodeList nodes;
    for (int i = 0; i < 6; ++i)
        nodes.Add(&renderer, AABB(Vector3f(float(i), 0.0f, -5.0f), Vector3f(0.5f, 0.5f, 0.5f)), i == 4 ? 0 : 1);
    nodes.Add(&renderer, AABB(Vector3f(0.0f, 0.0f, 40.0f), Vector3f(0.5f, 0.5f, 0.5f)));  // behind the camera
    EveryOtherBoxModule module;
    SetCullingModuleInterface(&module);
    const CasterView view;
    int occlusionData = 0;
    CullResults results;
    PrepareCasterResults(results, view, kLightDirectional, Vector3f(), Normalize(Vector3f(0, -1, -1)));
    results.occlusionInUse = true;
    results.GetSceneCullingParameters().occlusionData = &occlusionData;
    results.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = nodes.List();
    CullShadowCasters(1, results);
    WaitForCullingJobs(results);
    SetCullingModuleInterface(nullptr);
    EXPECT_EQ(7u, module.boxes);
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, -5.5f), module.firstMin);
    // Even positions, less the one that casts no shadow; the box behind the camera is the module's call.
    EXPECT_EQ((std::vector<int32_t>{0, 2, 6}), CastersOf(results.shadowCasterRecords[0], kDynamicSceneNodes));
}

namespace
{
class ShadowCasterCullingEngine : public cameratest::CameraTest
{
protected:
    void TearDown() override
    {
        m_Lights.clear();
        cameratest::CameraTest::TearDown();
    }
    Light& AddShadowedLight(int32_t type, const Vector3f& position, const Vector3f& forward, float range)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = type;
        data->m_Range = range;
        data->m_Intensity = 1.0f;
        data->m_ShadowType = 1;
        data->m_ShadowStrength = 1.0f;
        const Vector3f x = Normalize(Cross(Vector3f(0.0f, 1.0f, 0.0f), forward));
        data->m_LocalToWorld.SetAxesAndPosition(position, x, Cross(forward, x), forward);
        InvertMatrix4x4Full(data->m_LocalToWorld, data->m_WorldToLocal);
        m_Lights.push_back(std::make_unique<Light>(data));
        GetLightManager()->AddLight(*m_Lights.back());
        return *m_Lights.back();
    }
    std::vector<std::unique_ptr<Light>> m_Lights;
};
} // namespace

// Light culling of a camera schedules the caster jobs: the directional light's on the main thread,
// the point light's from the light-culling finish job.
TEST_F(ShadowCasterCullingEngine, LightCullingRunsTheCasterJobsOfEveryShadowedLight)
{
    cullingtest::WorkerScope workers(8);
    AddShadowedLight(kLightDirectional, Vector3f(), Normalize(Vector3f(0.0f, -1.0f, -0.2f)), 1.0f);
    AddShadowedLight(kLightPoint, Vector3f(0.0f, 0.0f, -10.0f), Vector3f(0.0f, 0.0f, 1.0f), 4.0f);
    CasterTestRenderer renderer;
    CasterNodeList nodes;
    nodes.Add(&renderer, AABB(Vector3f(0, 0, -12), Vector3f(0.5f, 0.5f, 0.5f)));  // near the point light, in view
    nodes.Add(&renderer, AABB(Vector3f(2, 0, -30), Vector3f(0.5f, 0.5f, 0.5f)));  // in view, far from it
    nodes.Add(&renderer, AABB(Vector3f(0, 0, 30), Vector3f(0.5f, 0.5f, 0.5f)));   // behind the camera
    nodes.Add(&renderer, AABB(Vector3f(0, 0, -13), Vector3f(0.5f, 0.5f, 0.5f)), 0);  // casts no shadow

    const CasterView view;
    CullResults results;
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    SetCullingPlanes(parameters, LODParameters(), 0xFFFFFFFFu, SceneCullingParameters::kDefaultSceneCullingMask, view.planes, 6);
    parameters.cullingMatrix = view.worldToClip;
    parameters.cullLights = 1;
    parameters.renderPath = 1;
    parameters.sceneNodeLists[kDynamicSceneNodes] = nodes.List();
    CullLights(results);
    WaitForCullingJobs(results);
    ASSERT_EQ(2u, results.shadowCasterRecords.size());
    const ShadowCasterRecord& sun = results.shadowCasterRecords[0];
    const ShadowCasterRecord& point = results.shadowCasterRecords[1];
    EXPECT_EQ(kLightDirectional, results.activeLights.lights[size_t(sun.activeLightIndex)].type);
    EXPECT_EQ(kLightPoint, results.activeLights.lights[size_t(point.activeLightIndex)].type);
    EXPECT_EQ((std::vector<int32_t>{0, 1}), CastersOf(sun, kDynamicSceneNodes));
    EXPECT_EQ((std::vector<int32_t>{0}), CastersOf(point, kDynamicSceneNodes));
    EXPECT_EQ(Vector3f(-0.5f, -0.5f, -12.5f), point.casterBoundsMin);
    EXPECT_EQ(Vector3f(0.5f, 0.5f, -11.5f), point.casterBoundsMax);
}

// --- masks ---

TEST(ShadowMasks, ACasterHeldByACascadeSphereStopsTheScanThere)
{
    const CasterView view;
    ShadowCullData cull;
    std::copy(view.planes, view.planes + 6, cull.frustumPlanes);
    cull.clipToWorld = view.clipToWorld;
    cull.viewDirection = Vector3f(0.0f, 0.0f, -1.0f);
    cull.nearClip = 1.0f;
    cull.shadowFar = 50.0f;
    // The light shines straight down; its y axis runs along the view.
    const ShadowLightFrame frame{Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)};
    ShadowCascadeInfo cascades[4];
    const float centres[4] = {-3.0f, -10.0f, -16.0f, -35.0f};
    const float radii[4] = {2.0f, 7.0f, 8.0f, 12.0f};
    const float splits[5] = {1.0f, 5.0f, 15.0f, 25.0f, 50.0f};
    for (int i = 0; i < 4; ++i)
    {
        cascades[i].enabled = true;
        cascades[i].sphereCentre = Vector3f(0.0f, 0.0f, centres[i]);
        cascades[i].sphereRadius = radii[i];
        cascades[i].startDistance = splits[i];
        cascades[i].endDistance = splits[i + 1];
    }
    const AABB casters[] = {
        AABB(Vector3f(0, 0, -10), Vector3f(0.1f, 0.1f, 0.1f)),  // its shadow fits in cascade 1
        AABB(Vector3f(0, 0, -10), Vector3f(1.5f, 1.5f, 1.5f)),  // reaches past it into cascade 2
        AABB(Vector3f(0, 0, -3), Vector3f(0.1f, 0.1f, 0.1f)),   // ahead in cascade 0, also touching 1
        AABB(Vector3f(0, 0, -60), Vector3f(0.1f, 0.1f, 0.1f)),  // beyond them all
    };
    uint8_t masks[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    ComputeCascadeMasks(masks, casters, 4, cascades, 4, frame, cull, true);
    EXPECT_EQ(0x2, masks[0]);
    EXPECT_EQ(0x6, masks[1]);
    EXPECT_EQ(0x1, masks[2] & 0x1);
    EXPECT_EQ(0x0, masks[3]);
    // One cascade and no sphere test: untouched.
    uint8_t kept[1] = {0xAB};
    ComputeCascadeMasks(kept, casters, 1, cascades, 1, frame, cull, false);
    EXPECT_EQ(0xAB, kept[0]);
}

TEST(ShadowMasks, ACasterOnAnAxisOfAPointLightFallsOnThatFaceAlone)
{
    Matrix4x4f views[6];
    Matrix4x4f projections[6];
    for (int j = 0; j < 6; ++j)
    {
        views[j].SetBasisTransposed(CubemapFaceBases[j].right, CubemapFaceBases[j].up, CubemapFaceBases[j].back);
        projections[j].SetPerspective(90.0f, 1.0f, 0.1f, 100.0f);
    }
    const struct
    {
        Vector3f centre;
        uint8_t mask;
    } cases[] = {
        {Vector3f(5, 0, 0), 0x01},
        {Vector3f(-5, 0, 0), 0x02},
        {Vector3f(0, 5, 0), 0x04},
        {Vector3f(0, 0, -5), 0x20},
        {Vector3f(5, 5, 0), 0x05},  // on the edge between +X and +Y
    };
    for (const auto& c : cases)
    {
        const AABB box(c.centre, Vector3f(0.1f, 0.1f, 0.1f));
        uint8_t mask = 0xFF;
        ComputeCubeFaceMasks(&mask, &box, 1, views, projections);
        EXPECT_EQ(c.mask, mask) << c.centre.x << " " << c.centre.y << " " << c.centre.z;
    }
}

TEST(ShadowMasks, SplittingByMaskKeepsTheOrder)
{
    const uint8_t masks[] = {1, 3, 2, 0, 1};
    const int32_t indices[] = {10, 11, 12, 13, 14};
    IndexList lists[3];
    SplitCastersByMask(lists, 3, masks, indices, 5);
    EXPECT_EQ((std::vector<int32_t>{10, 11, 14}), cullingtest::VisibleOf(lists[0]));
    EXPECT_EQ((std::vector<int32_t>{11, 12}), cullingtest::VisibleOf(lists[1]));
    EXPECT_EQ(0, lists[2].size);
    EXPECT_EQ(nullptr, lists[2].indices);
    for (IndexList& list : lists)
        FreeIndexList(list);
}

namespace
{
std::vector<BaseRenderer*> s_GroupedCasters;
void RecordGroupedCasters(BaseRenderer* const* renderers, size_t count, const RendererCameraData& data)
{
    EXPECT_EQ(1, data.shadowPass);
    s_GroupedCasters.insert(s_GroupedCasters.end(), renderers, renderers + count);
}
} // namespace

TEST(ShadowMasks, CastersGoOnlyToRendererTypesWithCallbacks)
{
    CasterTestRenderer sprite(kRendererSprite);
    CasterTestRenderer other(RendererType(kRendererSprite == 1 ? 2 : 1));
    CasterNodeList nodes;
    nodes.Add(&sprite, AABB());
    nodes.Add(&other, AABB());
    nodes.Add(&sprite, AABB());
    CullResults results;
    results.GetSceneCullingParameters().sceneNodeLists[kDynamicSceneNodes] = nodes.List();
    IndexList visible[kSceneNodeListCount];
    AllocateIndexList(visible[kDynamicSceneNodes], 3);
    for (int32_t i = 0; i < 3; ++i)
        visible[kDynamicSceneNodes].indices[visible[kDynamicSceneNodes].size++] = i;
    RendererCameraData data;
    data.shadowPass = 1;
    s_GroupedCasters.clear();
    // Without any callback nothing is called.
    GroupCastersByRendererType(visible, results, data);
    EXPECT_TRUE(s_GroupedCasters.empty());
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Register(&RecordGroupedCasters);
    GroupCastersByRendererType(visible, results, data);
    GlobalCallbacks::Get().rendererTypeCallbacks[kRendererSprite].Unregister(&RecordGroupedCasters);
    EXPECT_EQ((std::vector<BaseRenderer*>{&sprite, &sprite}), s_GroupedCasters);
    FreeIndexList(visible[kDynamicSceneNodes]);
}
