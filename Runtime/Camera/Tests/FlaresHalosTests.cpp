// Lens flares and halos: the flare fade steps, per-camera brightness arrays and record reuse,
// the texture layouts, the halo fade, batches, handles and strip, and the lights' halo and flare
// hooks, with every expected value worked out here from the rules.
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "Runtime/Camera/FlareManager.h"
#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/SharedLightData.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/Utilities/ModuleInterface.h"

namespace
{
class FlaresHalos : public cameratest::CameraTest
{
protected:
    void TearDown() override
    {
        SetFlareAssetResolver(nullptr);
        m_Lights.clear();
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject);
        m_Objects.clear();
        cameratest::CameraTest::TearDown();
    }

    Transform& MakeTransform(const char* name, const Vector3f& position = Vector3f())
    {
        const char* const components[] = {"Transform", nullptr};
        m_Objects.push_back(CreateGameObjectWithComponents(name, components));
        Transform& transform = *m_Objects.back()->QueryTransform();
        transform.SetPosition(position);
        return transform;
    }

    Light& AddLight(Transform& transform, int32_t type = kLightPoint)
    {
        SharedLightData* data = KESTU_NEW(SharedLightData, MemLabelIdentifier::Renderer, MemLabelIdentifier::Renderer);
        data->m_Type = type;
        data->m_Range = 4.0f;
        data->m_Color = ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f);
        m_Lights.push_back(std::make_unique<Light>(data));
        m_Lights.back()->SetTransform(&transform);
        GetLightManager()->AddLight(*m_Lights.back());
        return *m_Lights.back();
    }

    std::vector<std::unique_ptr<Light>> m_Lights;
    std::vector<GameObject*> m_Objects;
};

FlareAsset* s_Asset = nullptr;
const FlareAsset* ResolveTestAsset(int32_t id)
{
    return id == 77 ? s_Asset : nullptr;
}
} // namespace

// Fade speed 3 and dt 0.1: +0.3 a frame towards 1 while visible, -0.15 towards 0 once the source
// leaves the view (x or y outside the open interval (0, 1), behind the camera, or a point source
// beyond the far distance); a directional source ignores the far distance. No physics: nothing hides it.
TEST_F(FlaresHalos, FlareFadesInAtFadeSpeedAndOutAtHalfOfIt)
{
    struct Case
    {
        Vector3f viewport;
        bool directional;
        float start;
        float expected;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 5.0f}, false, 0.0f, 0.3f},
        {{0.5f, 0.5f, 5.0f}, false, 0.9f, 1.0f},
        {{1.2f, 0.5f, 5.0f}, false, 0.5f, 0.35f},
        {{0.5f, 0.0f, 5.0f}, false, 0.5f, 0.35f},
        {{1.0f, 0.5f, 5.0f}, false, 0.1f, 0.0f},
        {{0.5f, 0.5f, 50.0f}, false, 0.5f, 0.35f},
        {{0.5f, 0.5f, 50.0f}, true, 0.5f, 0.8f},
        // Behind the camera the projection lands mid-screen too: still out of view.
        {{0.5f, 0.5f, -5.0f}, false, 0.5f, 0.35f},
        {{0.5f, 0.5f, -5.0f}, true, 0.5f, 0.35f},
    };
    for (const Case& c : cases)
    {
        FlareRecord record;
        record.directional = c.directional;
        record.position = c.directional ? Vector3f(0, 0, -1) : Vector3f(0, 0, 5);
        const float target = ComputeFlareTarget(record, c.viewport, 50.0f, Vector3f(0, 0, 0), nullptr, 0);
        EXPECT_NEAR(c.expected, StepFlareBrightness(c.start, target, 3.0f, 0.1f), 1e-6f)
            << "viewport " << c.viewport.x << " " << c.viewport.y << " " << c.viewport.z << " directional " << c.directional;
    }
}

TEST_F(FlaresHalos, NewFlareStartsAtZeroInEveryCameraAndAFreedRecordIsReusedAtZero)
{
    FlareManager manager;
    Camera& first = MakeCamera("First");
    Camera& second = MakeCamera("Second");
    manager.AddCamera(first);
    EXPECT_EQ(0, manager.AddFlare(1));
    manager.AddCamera(second);
    ASSERT_EQ(1u, manager.GetCameraBrightness(second)->size());
    EXPECT_EQ(0.0f, (*manager.GetCameraBrightness(second))[0]);
    (*manager.GetCameraBrightness(first))[0] = 0.7f;
    (*manager.GetCameraBrightness(second))[0] = 0.6f;

    EXPECT_EQ(1, manager.AddFlare(1));
    for (Camera* camera : {&first, &second})
    {
        const dynamic_array<float>& brightness = *manager.GetCameraBrightness(*camera);
        ASSERT_EQ(2u, brightness.size());
        EXPECT_EQ(0.0f, brightness[1]);
    }
    (*manager.GetCameraBrightness(first))[1] = 0.4f;

    manager.DeleteFlare(0);
    EXPECT_FALSE(manager.GetRecords()[0].used);
    EXPECT_EQ(0, manager.AddFlare(1));
    EXPECT_TRUE(manager.GetRecords()[0].used);
    EXPECT_EQ(0.0f, (*manager.GetCameraBrightness(first))[0]);
    EXPECT_EQ(0.0f, (*manager.GetCameraBrightness(second))[0]);
    EXPECT_EQ(0.4f, (*manager.GetCameraBrightness(first))[1]);
}

// A camera at the origin looking along +z: a point source ahead brightens, one behind stays dark;
// a freed record is left alone.
TEST_F(FlaresHalos, VisibilityMovesOnlyTheSourcesInViewTowardsOne)
{
    // The 2D module's classes are not started in this suite: no physics, nothing hides a source.
    IPhysics2D* const physics = GetModuleInterface<IPhysics2D>();
    SetModuleInterface<IPhysics2D>(nullptr);
    FlareManager manager;
    Camera& camera = MakeCamera("Camera");
    manager.AddCamera(camera);
    Transform& ahead = MakeTransform("Ahead", Vector3f(0, 0, 5));
    Transform& behind = MakeTransform("Behind", Vector3f(0, 0, -5));
    const int32_t a = manager.AddFlare(0);
    const int32_t b = manager.AddFlare(0);
    const int32_t freed = manager.AddFlare(0);
    manager.UpdateFlare(a, 77, &ahead, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 3.0f);
    manager.UpdateFlare(b, 77, &behind, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 3.0f);
    manager.UpdateFlare(freed, 77, &ahead, false, ColorRGBAf(1, 1, 1, 1), 1, 0, 1.0f, 3.0f);
    manager.DeleteFlare(freed);
    manager.UpdateVisibility(camera);
    SetModuleInterface<IPhysics2D>(physics);
    const dynamic_array<float>& brightness = *manager.GetCameraBrightness(camera);
    EXPECT_GT(brightness[a], 0.0f);
    EXPECT_EQ(0.0f, brightness[b]);
    EXPECT_EQ(0.0f, brightness[freed]);
    // The record follows its transform each frame.
    EXPECT_EQ(Vector3f(0, 0, 5), manager.GetRecords()[a].position);
}

// Cells as (x, y, width, height), y from the top as laid out.
TEST_F(FlaresHalos, TextureLayoutCells)
{
    struct Case
    {
        int32_t layout, image;
        float x, y, w, h;
    };
    const Case cases[] = {
        {3, 3, 0.5f, 0.5f, 0.5f, 0.5f}, // lower right of a 2 x 2 grid
        {3, 0, 0.0f, 0.0f, 0.5f, 0.5f},
        {4, 4, 1.0f / 3, 1.0f / 3, 1.0f / 3, 1.0f / 3},
        {0, 0, 0.0f, 0.0f, 1.0f, 0.5f},
        {0, 2, 0.5f, 0.5f, 0.5f, 0.25f},
        {0, 4, 0.5f, 0.75f, 0.5f, 0.25f},
        {1, 1, 0.0f, 0.5f, 0.5f, 0.25f},
        {1, 2, 0.0f, 0.75f, 0.5f, 0.25f},
        {1, 3, 0.5f, 0.5f, 0.25f, 0.125f},
        {1, 10, 0.75f, 0.875f, 0.25f, 0.125f},
    };
    for (const Case& c : cases)
    {
        float x, y, w, h;
        GetFlareLayoutCell(c.layout, c.image, x, y, w, h);
        EXPECT_NEAR(c.x, x, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.y, y, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.w, w, 1e-6f) << c.layout << "/" << c.image;
        EXPECT_NEAR(c.h, h, 1e-6f) << c.layout << "/" << c.image;
    }
}

// One element at a point 10 in front of an identity camera: its quad's UVs are the cell inset by
// half a texel and flipped, its size 10 x 2 x 0.01 = 0.2, its centre (e (1 - position), -d), and
// its indices 4k, 4k+1, 4k+2, 4k, 4k+2, 4k+3 after the first vertex.
TEST_F(FlaresHalos, FlareQuadTakesItsCellFlippedAndInsetAndItsSizeFromTheDepth)
{
    FlareElement element;
    element.imageIndex = 3;
    element.size = 2.0f;
    element.position = 0.5f;
    element.color = ColorRGBAf(1, 1, 1, 1);
    FlareDrawParameters flare;
    flare.cameraMatrix = Matrix4x4f::identity;
    flare.inverseCameraMatrix = Matrix4x4f::identity;
    flare.brightness = 1.0f;
    flare.color = ColorRGBAf(1, 1, 1, 1);
    flare.position = Vector3f(2, 4, -10);
    flare.halfTexel = Vector2f(1.0f / 128, 1.0f / 64);
    flare.textureLayout = 3;
    flare.elementCount = 1;
    flare.elements = &element;
    FlareVertex vertices[4];
    uint16_t indices[6];
    WriteFlareGeometry(flare, vertices, indices, 8);
    float minU = 1, maxU = 0, minV = 1, maxV = 0;
    for (const FlareVertex& v : vertices)
    {
        minU = std::min(minU, v.u), maxU = std::max(maxU, v.u), minV = std::min(minV, v.v), maxV = std::max(maxV, v.v);
        EXPECT_NEAR(0.2f, std::fabs(v.position.x - 1.0f), 1e-5f);
        EXPECT_NEAR(0.2f, std::fabs(v.position.y - 2.0f), 1e-5f);
        EXPECT_EQ(-10.0f, v.position.z);
        EXPECT_EQ(255, v.color.r);
    }
    EXPECT_NEAR(0.5f + 1.0f / 128, minU, 1e-6f);
    EXPECT_NEAR(1.0f - 1.0f / 128, maxU, 1e-6f);
    EXPECT_NEAR(1.0f / 64, minV, 1e-6f);
    EXPECT_NEAR(0.5f - 1.0f / 64, maxV, 1e-6f);
    const uint16_t expected[6] = {8, 9, 10, 8, 10, 11};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(expected[i], indices[i]);
}

// Faded colours: f = floor(-255 z / r - 255 + 0.5) + 1, each channel c f / 256 (integer).
TEST_F(FlaresHalos, HaloFadesBetweenTwiceItsSizeAndItsSize)
{
    struct Case
    {
        float z;
        ColorRGBA32 expected;
    };
    const ColorRGBA32 color(200, 100, 40, 255);
    const Case cases[] = {
        {-3.0f, color},
        {-2.0f, color},
        {-1.5f, ColorRGBA32(200 * 129 / 256, 100 * 129 / 256, 40 * 129 / 256, 255 * 129 / 256)},
        {-1.0f, ColorRGBA32(200 / 256, 100 / 256, 40 / 256, 255 / 256)},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA32 faded = ComputeHaloFadedColor(color, c.z * 2.0f, 2.0f, false);
        EXPECT_EQ(c.expected.r, faded.r) << c.z;
        EXPECT_EQ(c.expected.g, faded.g) << c.z;
        EXPECT_EQ(c.expected.b, faded.b) << c.z;
        EXPECT_EQ(c.expected.a, faded.a) << c.z;
    }
}

// With an identity view: halos at 1.5 r and 3 r in front are drawn, one at 0.5 r and one behind
// not, nor one whose layer the mask leaves out; 65 visible halos make batches of 64 and 1.
TEST_F(FlaresHalos, VisibleHalosAreBatchedBy64)
{
    HaloManager manager;
    Transform& near = MakeTransform("Near", Vector3f(0, 0, -0.5f));
    Transform& mid = MakeTransform("Mid", Vector3f(0, 0, -1.5f));
    Transform& behind = MakeTransform("Behind", Vector3f(0, 0, 2.0f));
    Transform& far = MakeTransform("Far", Vector3f(0, 0, -3.0f));
    for (Transform* t : {&near, &mid, &behind})
        manager.Update(manager.Add(0), t, ColorRGBA32(255, 255, 255, 255), 1, nullptr, 1.0f);
    manager.Update(manager.Add(0), &far, ColorRGBA32(255, 255, 255, 255), 4, nullptr, 1.0f);
    dynamic_array<HaloBatch*> batches(MemLabelIdentifier::TempAlloc);
    manager.CollectVisibleHalos(Matrix4x4f::identity, 1, Vector3f(), false, batches);
    ASSERT_EQ(1u, batches.size());
    ASSERT_EQ(1u, batches[0]->count);
    EXPECT_EQ(2, batches[0]->halos[0].handle);
    EXPECT_EQ(Vector3f(0, 0, -1.5f), batches[0]->halos[0].viewPosition);
    for (HaloBatch* batch : batches)
        KESTU_DELETE(batch, MemLabelIdentifier::TempJobAlloc);
    batches.clear();

    // With the far one's layer let in: 2 + 63 = 65.
    for (int i = 0; i < 63; ++i)
        manager.Update(manager.Add(1), &far, ColorRGBA32(255, 255, 255, 255), 1, nullptr, 1.0f);
    manager.CollectVisibleHalos(Matrix4x4f::identity, 0xFFFFFFFFu, Vector3f(), false, batches);
    ASSERT_EQ(2u, batches.size());
    EXPECT_EQ(64u, batches[0]->count);
    EXPECT_EQ(1u, batches[1]->count);
    for (HaloBatch* batch : batches)
        KESTU_DELETE(batch, MemLabelIdentifier::TempJobAlloc);
}

TEST_F(FlaresHalos, RemovingTheMiddleHaloKeepsOrderAndHandles)
{
    HaloManager manager;
    EXPECT_EQ(1, manager.Add(0));
    EXPECT_EQ(2, manager.Add(0));
    EXPECT_EQ(3, manager.Add(1));
    manager.Update(3, nullptr, ColorRGBA32(1, 2, 3, 4), 8, nullptr, 2.5f);
    manager.Update(99, nullptr, ColorRGBA32(9, 9, 9, 9), 8, nullptr, 9.0f);
    manager.Remove(2, nullptr);
    ASSERT_EQ(2u, manager.GetRecords().size());
    EXPECT_EQ(1, manager.GetRecords()[0].handle);
    EXPECT_EQ(3, manager.GetRecords()[1].handle);
    EXPECT_EQ(2.5f, manager.GetRecords()[1].size);
    EXPECT_EQ(4, manager.GetRecords()[1].color.a);
    EXPECT_EQ(4, manager.Add(0));
    EXPECT_TRUE(manager.HasHalos(nullptr));
}

// A halo at view (1, 2, -5) of size 0.5: the strip C, C, then ring point and C nine times, then
// C, with the centre pulled 0.333 r towards the viewer; UVs as the ring's corners.
TEST_F(FlaresHalos, HaloStripHasTwentyOneVertices)
{
    HaloBatch batch;
    batch.count = 1;
    batch.halos[0].viewPosition = Vector3f(1, 2, -5);
    batch.halos[0].size = 0.5f;
    batch.halos[0].color = ColorRGBA32(10, 20, 30, 40);
    HaloVertex vertices[kHaloVertexCount];
    WriteHaloVertices(batch, vertices);
    const Vector3f centre(1, 2, -5 + 0.333f * 0.5f);
    const float ring[9][4] = {{-1, 0, 0, 0.5f}, {-1, -1, 0, 0}, {0, -1, 0.5f, 0}, {1, -1, 1, 0}, {1, 0, 1, 0.5f}, {1, 1, 1, 1}, {0, 1, 0.5f, 1},
        {-1, 1, 0, 1}, {-1, 0, 0, 0.5f}};
    std::vector<int> centres = {0, 1, 20};
    for (int i = 0; i < 9; ++i)
    {
        const HaloVertex& v = vertices[2 + 2 * i];
        EXPECT_NEAR(1 + 0.5f * ring[i][0], v.position.x, 1e-6f) << i;
        EXPECT_NEAR(2 + 0.5f * ring[i][1], v.position.y, 1e-6f) << i;
        EXPECT_EQ(-5.0f, v.position.z);
        EXPECT_EQ(ring[i][2], v.u);
        EXPECT_EQ(ring[i][3], v.v);
        centres.push_back(3 + 2 * i);
    }
    for (int c : centres)
    {
        EXPECT_NEAR(centre.z, vertices[c].position.z, 1e-6f) << c;
        EXPECT_EQ(0.5f, vertices[c].u);
    }
    for (const HaloVertex& v : vertices)
        EXPECT_EQ(40, v.color.a);
}

// A light's halo: wanted with the halo flag on an active, enabled light; its size is the halo
// strength times the range; without the flag the next update releases the handle.
TEST_F(FlaresHalos, LightHaloFollowsTheFlagAndReleasesItsHandle)
{
    Transform& transform = MakeTransform("Light", Vector3f(0, 0, 3));
    Light& light = AddLight(transform);
    light.GetLightData().m_DrawHalo = true;
    light.UpdateHalo();
    ASSERT_NE(0, light.GetHaloHandle());
    const HaloRecord* record = GetHaloManager().FindRecord(light.GetHaloHandle());
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(&transform, record->transform);
    const RenderSettings* settings = GetRenderSettingsPtr();
    EXPECT_FLOAT_EQ((settings != nullptr ? settings->m_HaloStrength : 0.0f) * 4.0f, record->size);

    const int32_t handle = light.GetHaloHandle();
    light.GetLightData().m_DrawHalo = false;
    light.UpdateHalo();
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(nullptr, GetHaloManager().FindRecord(handle));
}

// A light on layer 5 passes the layer bit 32 and the ignore mask 6; without an asset the flare
// is released again.
TEST_F(FlaresHalos, LightFlarePassesItsLayerAndTheIgnoreMask)
{
    FlareAsset asset;
    s_Asset = &asset;
    SetFlareAssetResolver(&ResolveTestAsset);
    Transform& transform = MakeTransform("Light");
    transform.GetGameObject().SetLayer(5);
    Light& light = AddLight(transform, kLightDirectional);
    light.SetFlare(77);
    light.UpdateFlare();
    ASSERT_GE(light.GetFlareHandle(), 0);
    const FlareRecord& record = GetFlareManager().GetRecords()[light.GetFlareHandle()];
    EXPECT_EQ(32u, record.layerBit);
    EXPECT_EQ(6u, record.ignoredLayers);
    EXPECT_EQ(1, record.directional);
    EXPECT_EQ(77, record.flareAsset);
    EXPECT_EQ(&transform, record.transform);

    const int32_t handle = light.GetFlareHandle();
    light.SetFlare(0);
    light.UpdateFlare();
    EXPECT_EQ(-1, light.GetFlareHandle());
    EXPECT_FALSE(GetFlareManager().GetRecords()[handle].used);
    EXPECT_EQ(nullptr, GetFlareManager().GetRecords()[handle].transform);
}

// Replacing the light's transform by a rect transform: the halo record takes the new one.
TEST_F(FlaresHalos, HaloFollowsAReplacedTransform)
{
    Transform& transform = MakeTransform("Light");
    Light& light = AddLight(transform);
    light.GetLightData().m_DrawHalo = true;
    light.UpdateHalo();
    ASSERT_NE(0, light.GetHaloHandle());
    GameObject& gameObject = transform.GetGameObject();
    Kestu::Component* added = AddComponent(gameObject, TypeOf<UI::RectTransform>());
    ASSERT_NE(nullptr, added);
    Transform* replacement = gameObject.QueryTransform();
    ASSERT_NE(&transform, replacement);
    EXPECT_EQ(replacement, GetHaloManager().FindRecord(light.GetHaloHandle())->transform);
    EXPECT_EQ(replacement, light.GetTransform());
}
