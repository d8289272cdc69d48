// Light culling over lights registered by the tests (no light class is registered here): the
// main-light choice, sphere culling into visible and fading lights, screen rectangles against
// rectangles worked out by hand for a 90 degree camera, and the array order and counts.
#include <gtest/gtest.h>
#include <cmath>
#include <memory>
#include <vector>
#include "Runtime/Camera/LightCulling.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Camera/ShadowCasterCulling.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/SceneCullingTestSupport.h"
#include "Runtime/Lighting/LightAttenuation.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
constexpr float kNear = 0.5f;
constexpr float kFar = 100.0f;
const float kRoot2 = std::sqrt(2.0f);

// The view from the origin along -z with a 90 degree square frustum.
void SetViewPlanes(SceneCullingParameters& parameters)
{
    const Plane planes[6] = {
        Plane(Vector3f(1.0f, 0.0f, -1.0f) / kRoot2, 0.0f),
        Plane(Vector3f(-1.0f, 0.0f, -1.0f) / kRoot2, 0.0f),
        Plane(Vector3f(0.0f, 1.0f, -1.0f) / kRoot2, 0.0f),
        Plane(Vector3f(0.0f, -1.0f, -1.0f) / kRoot2, 0.0f),
        Plane(Vector3f(0.0f, 0.0f, -1.0f), -kNear),
        Plane(Vector3f(0.0f, 0.0f, 1.0f), kFar),
    };
    SetCullingPlanes(parameters, LODParameters(), 0xFFFFFFFFu, SceneCullingParameters::kDefaultSceneCullingMask, planes, 6);
}

Matrix4x4f ViewWorldToClip()
{
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, kNear, kFar);
    return projection; // the view is the identity
}

class LightCulling : public cameratest::CameraTest
{
protected:
    void TearDown() override
    {
        m_Lights.clear();
        cameratest::CameraTest::TearDown();
    }

    Light& AddLight(int32_t type, const Vector3f& position, float range = 1.0f, float intensity = 1.0f)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = type;
        data->m_Range = range;
        data->m_Intensity = intensity;
        // Spot lights look along -z.
        data->m_LocalToWorld.SetAxesAndPosition(position, Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
        m_Lights.push_back(std::make_unique<Light>(data));
        GetLightManager()->AddLight(*m_Lights.back());
        return *m_Lights.back();
    }

    // The culling of one camera's lights, waited for.
    void Cull(CullResults& results, bool withPlanes = true)
    {
        SceneCullingParameters& parameters = results.GetSceneCullingParameters();
        if (withPlanes)
            SetViewPlanes(parameters);
        else
            SetCullingPlanes(parameters, LODParameters(), 0xFFFFFFFFu, SceneCullingParameters::kDefaultSceneCullingMask, nullptr, 0);
        parameters.cullLights = 1;
        parameters.cullingMatrix = ViewWorldToClip();
        CullLights(results);
        WaitForCullingJobs(results);
    }

    std::vector<std::unique_ptr<Light>> m_Lights;
};

std::vector<int32_t> Types(const ActiveLights& lights)
{
    std::vector<int32_t> types;
    for (const ActiveLight& light : lights.lights)
        types.push_back(light.type * 10 + light.isVisible);
    return types;
}
} // namespace

TEST_F(LightCulling, WithoutLightsOrCallbacksNothingIsActive)
{
    CullResults results;
    Cull(results);
    EXPECT_TRUE(results.activeLights.lights.empty());
    EXPECT_FALSE(results.activeLights.hasMainLight);
    EXPECT_EQ(nullptr, results.shadowCullingData);
}

TEST_F(LightCulling, TheMainLightIsTheBrightestWithShadowsCountingSixteenTimes)
{
    struct Case
    {
        float secondIntensity;
        int32_t firstShadows;
        int32_t secondRenderMode;
        size_t expectedMain; // index of the registered light listed first
    };
    const Case cases[] = {
        {1.0f, 0, 0, 0},   // equal: the first registered
        {15.9f, 1, 0, 0},  // shadowed beats up to 16 times
        {16.1f, 1, 0, 1},
        {50.0f, 0, 2, 0},  // render mode 2 is never main
    };
    for (const Case& c : cases)
    {
        m_Lights.clear();
        Light& first = AddLight(kLightDirectional, Vector3f());
        Light& second = AddLight(kLightDirectional, Vector3f(), 1.0f, c.secondIntensity);
        first.GetLightData().m_ShadowType = c.firstShadows;
        second.GetLightData().m_RenderMode = c.secondRenderMode;
        CullResults results;
        Cull(results);
        ASSERT_EQ(2u, results.activeLights.lights.size()) << c.secondIntensity;
        EXPECT_TRUE(results.activeLights.hasMainLight);
        EXPECT_EQ(2u, results.activeLights.directionalCount);
        Light* expected = c.expectedMain == 0 ? &first : &second;
        EXPECT_EQ(&expected->GetLightData(), results.activeLights.lights[0].light) << c.secondIntensity;
        EXPECT_EQ(c.firstShadows != 0, results.activeLights.hasShadowedDirectionalLights != 0);
    }
}

TEST_F(LightCulling, ValidityRefusesTinyRangesAndConesAndBakedLights)
{
    struct Case
    {
        int32_t type;
        float range;
        float spotAngle;
        bool valid;
    };
    const Case cases[] = {
        {kLightPoint, 1e-9f, 30.0f, false},
        {kLightPoint, 1e-8f, 30.0f, true},
        {kLightSpot, 1.0f, 0.0009f, false},
        {kLightSpot, 1.0f, 0.001f, true},
        {kLightSpot, std::nanf(""), 30.0f, false},
        {kLightRectangle, 1.0f, 30.0f, false}, // area lights are baked only
        {kLightDisc, 1.0f, 30.0f, false},
    };
    for (const Case& c : cases)
    {
        SharedLightData light(MemLabelIdentifier::Renderer);
        light.m_Type = c.type;
        light.m_Range = c.range;
        light.m_SpotAngle = c.spotAngle;
        EXPECT_EQ(c.valid, IsLightValidToRender(light, 1u)) << c.type << " " << c.range << " " << c.spotAngle;
    }
    SharedLightData light(MemLabelIdentifier::Renderer);
    light.m_CullingMask = 2u;
    EXPECT_FALSE(IsLightValidToRender(light, 1u));
    light.m_Intensity = std::nanf("");
    EXPECT_FALSE(IsLightValidToRender(light, 2u));
}

TEST_F(LightCulling, APointLightOneAndAHalfRadiiOutsideAPlaneFadesByHalf)
{
    // 1.5 outside the left plane, inside the others.
    AddLight(kLightPoint, Vector3f(-10.0f - 1.5f * kRoot2, 0.0f, -10.0f), 1.0f);
    CullResults results;
    Cull(results);
    ASSERT_EQ(1u, results.activeLights.lights.size());
    const ActiveLight& light = results.activeLights.lights[0];
    EXPECT_EQ(1u, results.activeLights.offscreenPointCount);
    EXPECT_EQ(0, light.isVisible);
    EXPECT_EQ(1, light.offscreen);
    EXPECT_NEAR(0.5f, light.fade, 1e-4f);
}

TEST_F(LightCulling, AVisibleLightWhoseVolumeMissesTheViewIsOffscreenWithFadeOne)
{
    // No planes: every sphere is visible; the light sits behind the camera.
    AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 10.0f), 1.0f);
    CullResults results;
    Cull(results, false);
    ASSERT_EQ(1u, results.activeLights.lights.size());
    EXPECT_EQ(0u, results.activeLights.pointCount);
    EXPECT_EQ(1u, results.activeLights.offscreenPointCount);
    EXPECT_EQ(1.0f, results.activeLights.lights[0].fade);
    EXPECT_EQ(1, results.activeLights.lights[0].offscreen);
}

// Culling reads a light where its transform is now, through a copy when a job still holds the
// record it had.
TEST_F(LightCulling, ALightIsCulledWhereItsTransformMovedTo)
{
    const char* const components[] = {"Transform", nullptr};
    GameObject* lamp = CreateGameObjectWithComponents("Lamp", components);
    Light& light = AddLight(kLightPoint, Vector3f(0.0f, 0.0f, 500.0f));
    light.SetTransform(lamp->QueryTransform());
    SharedLightData* held = &light.GetLightData();
    held->AddRef();
    lamp->QueryTransform()->SetPosition(Vector3f(0.0f, 0.0f, -10.0f));
    {
        CullResults results;
        Cull(results);
        ASSERT_EQ(1u, results.activeLights.lights.size());
        EXPECT_EQ(1u, results.activeLights.pointCount);
        EXPECT_NE(held, results.activeLights.lights[0].light);
        cameratest::ExpectVectorNear(Vector3f(0.0f, 0.0f, -10.0f), results.activeLights.lights[0].light->GetPosition());
    }
    cameratest::ExpectVectorNear(Vector3f(0.0f, 0.0f, 500.0f), held->GetPosition());
    held->Release();
    light.SetTransform(nullptr);
    DestroyObjectHighLevel(lamp);
}

TEST_F(LightCulling, AnUnsupportedTypeIsLoggedOnceAndLeftOut)
{
    Light& light = AddLight(7, Vector3f(0.0f, 0.0f, -5.0f));
    light.GetLightData().m_LightInstanceID = 4711;
    LogCollector log(LogCollector::kQuietConsole);
    for (int frame = 0; frame < 3; ++frame)
    {
        CullResults results;
        Cull(results);
        EXPECT_TRUE(results.activeLights.lights.empty());
    }
    EXPECT_EQ(std::vector<std::string>{"Unsupported light type"}, log.Messages());
    EXPECT_EQ(std::vector<int32_t>{4711}, log.InstanceIDs());
}

TEST_F(LightCulling, TheArrayIsOrderedByRoleAndTheSameWithAnyWorkerCount)
{
    // Registered out of order: fading point, visible point, directional, visible spot, fading
    // spot, and one directional more; 40 visible points make several jobs.
    const Vector3f fadingPoint(-10.0f - 1.5f * kRoot2, 0.0f, -10.0f);
    AddLight(kLightPoint, fadingPoint);
    for (int i = 0; i < 40; ++i)
        AddLight(kLightPoint, Vector3f(float(i % 5) - 2.0f, float(i / 5) * 0.5f - 2.0f, -10.0f - float(i)));
    AddLight(kLightDirectional, Vector3f());
    AddLight(kLightSpot, Vector3f(0.0f, 0.0f, -5.0f), 2.0f);
    AddLight(kLightSpot, Vector3f(-38.0f, 0.0f, -10.0f), 10.0f);
    AddLight(kLightDirectional, Vector3f(), 1.0f, 2.0f);

    std::vector<std::vector<int32_t>> orders;
    std::vector<std::vector<float>> fades;
    for (const int32_t workers : {0, 8})
    {
        cullingtest::WorkerScope scope(workers);
        CullResults results;
        Cull(results);
        const ActiveLights& active = results.activeLights;
        EXPECT_EQ(2u, active.directionalCount);
        EXPECT_EQ(1u, active.spotCount);
        EXPECT_EQ(40u, active.pointCount);
        EXPECT_EQ(1u, active.offscreenSpotCount);
        EXPECT_EQ(1u, active.offscreenPointCount);
        EXPECT_EQ(2.0f, active.lights[0].importance); // the brighter directional first
        orders.push_back(Types(active));
        std::vector<float> f;
        for (const ActiveLight& light : active.lights)
            f.push_back(light.fade + light.position.z);
        fades.push_back(f);
    }
    std::vector<int32_t> expected = {11, 11, 1};
    expected.insert(expected.end(), 40, 21);
    expected.push_back(0);
    expected.push_back(20);
    EXPECT_EQ(expected, orders[0]);
    EXPECT_EQ(orders[0], orders[1]);
    EXPECT_EQ(fades[0], fades[1]);
}

TEST_F(LightCulling, CallbacksAddLightsOfEachTypeBehindTheCulledOnes)
{
    static SharedLightData* s_Extra = nullptr;
    SharedLightData extra(MemLabelIdentifier::Renderer);
    extra.m_Type = kLightPoint;
    extra.AddRef(); // the stack record is never freed by a release
    s_Extra = &extra;
    auto callback = +[](LightCullingData*, CullResults*, ActiveLights* lights, int32_t* counter, int32_t type) {
        if (type != kLightPoint)
            return;
        ActiveLight& light = lights->lights.push_back();
        s_Extra->AddRef();
        light.light = s_Extra;
        light.type = kLightPoint;
        light.isVisible = 1;
        ++*counter;
    };
    GlobalCallbacks::Get().lightCulling.Register(callback);
    {
        CullResults results;
        Cull(results);
        ASSERT_EQ(1u, results.activeLights.lights.size());
        EXPECT_EQ(1u, results.activeLights.pointCount);
        EXPECT_EQ(&extra, results.activeLights.lights[0].light);
        EXPECT_EQ(3, extra.GetRefCount());
        EXPECT_EQ(std::vector<int32_t>{0}, std::vector<int32_t>(results.lightIndices.begin(), results.lightIndices.end()));
    }
    GlobalCallbacks::Get().lightCulling.Unregister(callback);
    EXPECT_EQ(2, extra.GetRefCount());
}

TEST_F(LightCulling, ReferencesAreHeldWhileTheResultsLiveAndShadowedLightsGetRecords)
{
    Light& sun = AddLight(kLightDirectional, Vector3f());
    Light& spot = AddLight(kLightSpot, Vector3f(0.0f, 0.0f, -5.0f), 2.0f);
    sun.GetLightData().m_ShadowType = 1;
    spot.GetLightData().m_ShadowType = 1;
    SharedLightData* spotData = &spot.GetLightData();
    {
        CullResults results;
        results.GetSceneCullingParameters().renderPath = 1;
        Cull(results);
        EXPECT_EQ(2, spotData->GetRefCount());
        // The light writes: it takes a copy, the frame keeps the old data.
        spot.UpdateColor(0);
        EXPECT_NE(spotData, &spot.GetLightData());
        EXPECT_EQ(1, spotData->GetRefCount());
        ASSERT_EQ(2u, results.shadowCasterRecords.size());
        EXPECT_EQ(0, results.activeLights.lights[0].shadowCasterIndex);
        EXPECT_EQ(0, results.shadowCasterRecords[0].activeLightIndex);
        EXPECT_EQ(1, results.activeLights.lights[1].shadowCasterIndex);
        EXPECT_EQ(1, results.shadowCasterRecords[1].activeLightIndex);
        EXPECT_EQ(std::vector<uint8_t>{1}, std::vector<uint8_t>(results.lightShadowFlags.begin(), results.lightShadowFlags.end()));
    }
    EXPECT_EQ(1, spot.GetLightData().GetRefCount());
}

TEST_F(LightCulling, TheSunIsTheMainDirectionalLightOfTheScene)
{
    EXPECT_EQ(nullptr, FindMainDirectionalLight(true, ~0ull));
    Light& dim = AddLight(kLightDirectional, Vector3f(), 1.0f, 0.5f);
    Light& other = AddLight(kLightDirectional, Vector3f(), 1.0f, 4.0f);
    other.SetSceneMask(1u);
    EXPECT_EQ(&dim, FindMainDirectionalLight(true, SceneCullingParameters::kDefaultSceneCullingMask));
    EXPECT_EQ(&other, FindMainDirectionalLight(true, ~0ull));
    other.GetLightData().m_Intensity = 0.0f;
    EXPECT_EQ(&dim, FindMainDirectionalLight(true, ~0ull));
    EXPECT_EQ(&dim, FindMainDirectionalLight(false, ~0ull));
}

// --- screen rectangles ---

namespace
{
SharedLightData MakePointLight(const Vector3f& position, float range)
{
    SharedLightData light(MemLabelIdentifier::Renderer);
    light.m_Type = kLightPoint;
    light.m_Range = range;
    light.m_LocalToWorld.SetTranslate(position);
    return light;
}
} // namespace

TEST(ScreenRects, APointLightAheadCoversWhatItsNearFaceProjectsTo)
{
    ShadowCullData view;
    view.worldToClip = ViewWorldToClip();
    const float d = 10.0f;
    const float r = 2.0f;
    const SharedLightData light = MakePointLight(Vector3f(0.0f, 0.0f, -d), r);
    Rectf rects[2];
    uint32_t mask = 0;
    ComputeLightScreenRects(view, light, rects, mask);
    // The near face at depth d - r spans -r..r: -r / (d - r) .. r / (d - r) in x and y.
    const float low = (-r / (d - r) + 1.0f) * 0.5f;
    const float size = r / (d - r);
    EXPECT_EQ(1u, mask);
    EXPECT_NEAR(low, rects[0].x, 1e-5f);
    EXPECT_NEAR(low, rects[0].y, 1e-5f);
    EXPECT_NEAR(size, rects[0].width, 1e-5f);
    EXPECT_NEAR(size, rects[0].height, 1e-5f);
}

TEST(ScreenRects, ALightAcrossTheEdgeIsCutAtTheViewAndOneBehindGivesNothing)
{
    ShadowCullData view;
    view.worldToClip = ViewWorldToClip();
    Rectf rects[2];
    uint32_t mask = 0;
    // Centre on the right edge of the view at depth 10: the view cuts it at x = 1.
    ComputeLightScreenRects(view, MakePointLight(Vector3f(10.0f, 0.0f, -10.0f), 1.0f), rects, mask);
    EXPECT_EQ(1u, mask);
    // Leftmost point: the far face's left edge, 9 / 11.
    EXPECT_NEAR((9.0f / 11.0f + 1.0f) * 0.5f, rects[0].x, 1e-5f);
    EXPECT_NEAR(1.0f, rects[0].x + rects[0].width, 1e-5f);

    ComputeLightScreenRects(view, MakePointLight(Vector3f(0.0f, 0.0f, 10.0f), 1.0f), rects, mask);
    EXPECT_EQ(0u, mask);
    EXPECT_EQ(Rectf(), rects[0]);
}

TEST(ScreenRects, StereoFillsTheSecondRectangleFromItsOwnEye)
{
    ShadowCullData view;
    view.stereo = true;
    view.eyeWorldToClip[0] = ViewWorldToClip();
    // The second eye looks the other way: it cannot see the light.
    Matrix4x4f turn;
    turn.SetAxesAndPosition(Vector3f(), Vector3f(-1.0f, 0.0f, 0.0f), Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, -1.0f));
    MultiplyMatrices4x4f(ViewWorldToClip(), turn, view.eyeWorldToClip[1]);
    Rectf rects[2];
    uint32_t mask = 0;
    ComputeLightScreenRects(view, MakePointLight(Vector3f(0.0f, 0.0f, -10.0f), 2.0f), rects, mask);
    EXPECT_EQ(1u, mask);
    EXPECT_EQ(Rectf(), rects[1]);
    ComputeLightScreenRects(view, MakePointLight(Vector3f(0.0f, 0.0f, 10.0f), 2.0f), rects, mask);
    EXPECT_EQ(2u, mask);
    EXPECT_NEAR(0.25f, rects[1].width, 1e-5f); // r / (d - r), as for one eye
}

namespace
{
// Lights that follow transforms of game objects, as a light component would.
class LightManagerTracking : public cameratest::CameraTest
{
protected:
    void TearDown() override
    {
        m_Lights.clear();
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject);
        cameratest::CameraTest::TearDown();
    }

    Light& AddLight(Transform* transform)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = kLightPoint;
        m_Lights.push_back(std::make_unique<Light>(data));
        m_Lights.back()->SetTransform(transform);
        GetLightManager()->AddLight(*m_Lights.back());
        return *m_Lights.back();
    }

    Transform& MakeTransform(const char* name)
    {
        const char* const components[] = {"Transform", nullptr};
        m_Objects.push_back(CreateGameObjectWithComponents(name, components));
        return *m_Objects.back()->QueryTransform();
    }

    std::vector<std::unique_ptr<Light>> m_Lights;
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(LightManagerTracking, MovedLightsAreBroughtUpToDateOnDemand)
{
    LightManager& manager = *GetLightManager();
    ASSERT_GE(manager.GetSystemTRS(), 0);
    Transform& moved = MakeTransform("Moved");
    Transform& still = MakeTransform("Still");
    Light& light = AddLight(&moved);
    Light& other = AddLight(&still);
    manager.UpdateChangedLights();
    EXPECT_TRUE(manager.IsTransformUpToDate(light));

    moved.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    moved.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    EXPECT_FALSE(manager.IsTransformUpToDate(light));
    EXPECT_TRUE(manager.IsTransformUpToDate(other));
    light.EnsureTransformUpToDate();
    EXPECT_TRUE(manager.IsTransformUpToDate(light));
    cameratest::ExpectVectorNear(Vector3f(1.0f, 2.0f, 3.0f), light.GetLightData().GetPosition());
    // Without scale: the axes stay unit length.
    cameratest::ExpectVectorNear(Vector3f(0.0f, 0.0f, 1.0f), light.GetLightData().GetDirection());
    const Matrix4x4f& worldToLocal = light.GetLightData().m_WorldToLocal;
    cameratest::ExpectVectorNear(Vector3f(-1.0f, -2.0f, -3.0f), Vector3f(worldToLocal.Get(0, 3), worldToLocal.Get(1, 3), worldToLocal.Get(2, 3)));
    cameratest::ExpectVectorNear(Vector3f(), other.GetLightData().GetPosition());

    // A light that left the list is never up to date, and its transform is no longer watched.
    manager.RemoveLight(light);
    EXPECT_FALSE(manager.IsTransformUpToDate(light));
    moved.SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    manager.UpdateChangedLights();
    cameratest::ExpectVectorNear(Vector3f(1.0f, 2.0f, 3.0f), light.GetLightData().GetPosition());
}

TEST_F(LightManagerTracking, ASharedRecordIsCopiedBeforeItsMatricesChange)
{
    Transform& transform = MakeTransform("Lamp");
    Light& light = AddLight(&transform);
    GetLightManager()->UpdateChangedLights();
    SharedLightData* held = &light.GetLightData();
    held->AddRef(); // a culling job's reference
    transform.SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    light.EnsureTransformUpToDate();
    EXPECT_NE(held, &light.GetLightData());
    cameratest::ExpectVectorNear(Vector3f(4.0f, 0.0f, 0.0f), light.GetLightData().GetPosition());
    cameratest::ExpectVectorNear(Vector3f(), held->GetPosition());
    EXPECT_EQ(1, held->GetRefCount());
    EXPECT_EQ(1, light.GetLightData().GetRefCount());
    held->Release();
}
