// The camera shadow-map cache (entries, the first insert kept, each texture back to the temporary
// render-texture pool once)
// and the shadow cull data of a camera: the culling sphere, the rebuilt shadow frustum and the
// shadow fade values, against values worked out by hand.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/CameraCullingParameters.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Camera/Lighting/ShadowCulling.h"
#include "Runtime/Camera/Lighting/ShadowMapCache.h"
#include "Runtime/Graphics/RenderBufferManager.h"

namespace
{
// The cache over the real temporary render-texture pool on the recording device.
class ShadowMapCacheTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
    }
    void SetUp() override
    {
        m_SavedCaps = GetGraphicsCaps();
        SetRecorderRenderTargetCaps(GetGraphicsCaps());
        SetGfxDevice(&m_Device);
        ASSERT_FALSE(RenderBufferManagerExists());
        CreateRenderBufferManager();
        m_Cache = ShadowMapCache::Create();
    }
    void TearDown() override
    {
        ShadowMapCache::Destroy(m_Cache);
        DestroyRenderBufferManager();
        SetGfxDevice(nullptr);
        GetGraphicsCaps() = m_SavedCaps;
    }
    static RenderBufferManager& Pool() { return GetRenderBufferManager(); }
    // A shadow map from the pool; all of one descriptor, so that a request reuses the one
    // released last.
    static RenderTexture* Temporary() { return Pool().GetTempBuffer(16, 16, 2, 0, 1, RenderBufferManager::kRequestNoCreate, 1); }
    static CachedShadowMap Result(RenderTexture* texture, float split, int32_t value)
    {
        CachedShadowMap result;
        result.shadowMap = texture;
        result.splitDistances[1] = split;
        result.cascadeValue = value;
        return result;
    }

    GfxDeviceRecorder m_Device;
    GraphicsCaps m_SavedCaps;
    ShadowMapCache* m_Cache = nullptr;
};
} // namespace

TEST_F(ShadowMapCacheTest, FindInsertAndTheFirstEntryStays)
{
    RenderTexture* first = Temporary();
    RenderTexture* second = Temporary();
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(nullptr, ShadowMapCache::Find(m_Cache, 7));
    EXPECT_TRUE(ShadowMapCache::Insert(m_Cache, Result(first, 10.0f, 1), 7));
    // The second result for the light is discarded: its texture goes back to the pool.
    EXPECT_FALSE(ShadowMapCache::Insert(m_Cache, Result(second, 20.0f, 2), 7));
    EXPECT_EQ(1u, Pool().GetReleasedCount());
    EXPECT_EQ(1u, Pool().GetIdleTextureCount());
    EXPECT_EQ(1u, Pool().GetInUseTextureCount());
    const CachedShadowMap* found = ShadowMapCache::Find(m_Cache, 7);
    ASSERT_NE(nullptr, found);
    EXPECT_EQ(first, found->shadowMap);
    EXPECT_EQ(10.0f, found->splitDistances[1]);
    EXPECT_EQ(1, found->cascadeValue);
    EXPECT_EQ(nullptr, ShadowMapCache::Find(m_Cache, 8));
    EXPECT_EQ(nullptr, ShadowMapCache::Find(nullptr, 7));
    EXPECT_EQ(second, Temporary()) << "the discarded shadow map is the pool's again";
    // Without a cache the result cannot be kept either.
    RenderTexture* third = Temporary();
    EXPECT_FALSE(ShadowMapCache::Insert(nullptr, Result(third, 1.0f, 3), 9));
    EXPECT_EQ(2u, Pool().GetReleasedCount());
}

TEST_F(ShadowMapCacheTest, ClearReleasesEachTextureOnceInLightOrderAndEmpties)
{
    ShadowMapCache::Clear(m_Cache);
    EXPECT_EQ(0u, Pool().GetReleasedCount());
    RenderTexture* first = Temporary();
    RenderTexture* third = Temporary();
    EXPECT_TRUE(ShadowMapCache::Insert(m_Cache, Result(third, 1.0f, 3), 30));
    EXPECT_TRUE(ShadowMapCache::Insert(m_Cache, Result(first, 1.0f, 1), 10));
    EXPECT_TRUE(ShadowMapCache::Insert(m_Cache, Result(nullptr, 1.0f, 0), 20));
    ShadowMapCache::Clear(m_Cache);
    EXPECT_EQ(2u, Pool().GetReleasedCount());
    EXPECT_EQ(2u, Pool().GetIdleTextureCount());
    EXPECT_EQ(0u, Pool().GetInUseTextureCount());
    EXPECT_EQ(0u, m_Cache->GetCount());
    EXPECT_EQ(nullptr, ShadowMapCache::Find(m_Cache, 10));
    ShadowMapCache::Clear(m_Cache);
    EXPECT_EQ(2u, Pool().GetReleasedCount());
    // Light 10 went back first, light 30 last: the pool hands out the last release first.
    EXPECT_EQ(third, Temporary());
    EXPECT_EQ(first, Temporary());
    ShadowMapCache::Destroy(nullptr);
    ShadowMapCache::Clear(nullptr);
}

TEST_F(ShadowMapCacheTest, ClearAfterThePoolIsGoneHandsNothingBack)
{
    EXPECT_TRUE(ShadowMapCache::Insert(m_Cache, Result(Temporary(), 1.0f, 1), 1));
    // The pool's clean-up destroys every temporary, handed out or idle.
    DestroyRenderBufferManager();
    ShadowMapCache::Clear(m_Cache);
    EXPECT_EQ(0u, m_Cache->GetCount());
    CreateRenderBufferManager();
}

TEST(ShadowCullData, TheSphereOffsetFraction)
{
    struct Case
    {
        bool orthographic;
        float fieldOfView;
        float fraction;
    };
    const Case cases[] = {{true, 60, 0.4f}, {false, 90, 0.2f}, {false, 60, 0.2666667f}, {false, 180, 0.0f}, {false, 200, 0.0f}, {false, -180, 0.4f},
        {false, NAN, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.fraction, GetShadowSphereOffsetFraction(c.orthographic, c.fieldOfView), 1e-6f) << c.fieldOfView;
}

namespace
{
// A camera at the origin looking along -z: field of view 90, aspect 1, clip 0.5 to 1000.
CameraCullingParameters MakeCamera(int32_t implicitProjection, float aspect = 1.0f)
{
    CameraCullingParameters camera;
    camera.base.lodParameters.fieldOfView = 90.0f;
    camera.base.position = Vector3f(0, 0, 0);
    camera.base.cullingMask = 0x5;
    camera.cameraNear = 0.5f;
    camera.cameraFar = 1000.0f;
    camera.aspect = aspect;
    camera.viewDirection = Vector3f(0, 0, -1);
    camera.screenRect = Rectf(0, 0, 640, 480);
    Matrix4x4f projection;
    projection.SetPerspective(90.0f, 1.0f, 0.5f, 1000.0f);
    camera.worldToClip = projection;
    InvertMatrix4x4Full(camera.worldToClip, camera.clipToWorld);
    camera.isImplicitProjection = implicitProjection;
    return camera;
}

// The world point of a clip-space point.
Vector3f Unproject(const Matrix4x4f& clipToWorld, float x, float y, float z)
{
    float h[4];
    for (int r = 0; r < 4; ++r)
        h[r] = clipToWorld.Get(r, 0) * x + clipToWorld.Get(r, 1) * y + clipToWorld.Get(r, 2) * z + clipToWorld.Get(r, 3);
    return Vector3f(h[0] / h[3], h[1] / h[3], h[2] / h[3]);
}
} // namespace

TEST(ShadowCullData, TheCullingSphereFromTheViewAndTheShadowDistance)
{
    const CameraCullingParameters camera = MakeCamera(1);
    ShadowCullData data;
    SetupShadowCullData(camera, nullptr, 0, camera.base, 1, data, 40.0f);
    EXPECT_TRUE(data.useCullSphere);
    EXPECT_NEAR(0.0f, data.cullSphereCentre.x, 1e-5f);
    EXPECT_NEAR(0.0f, data.cullSphereCentre.y, 1e-5f);
    EXPECT_NEAR(-8.0f, data.cullSphereCentre.z, 1e-5f);
    EXPECT_NEAR(32.0f, data.cullSphereRadius, 1e-5f);
    EXPECT_NEAR(1024.0f, data.cullSphereRadiusSquared, 1e-3f);
    EXPECT_EQ(40.0f, data.shadowDistance);
    EXPECT_EQ(0x5u, data.cullingMask);
    EXPECT_EQ(&camera.base, data.sceneCullingParameters);

    Vector4f sphere;
    float distance = 0, fade = 0;
    GetShadowCullingSphere(data, sphere, distance, fade);
    EXPECT_NEAR(-8.0f, sphere.z, 1e-5f);
    EXPECT_EQ(1.0f, sphere.w);
    EXPECT_EQ(40.0f, distance);
    EXPECT_NEAR(32.0f, fade, 1e-5f);

    SetupShadowCullData(camera, nullptr, 0, camera.base, 0, data, 40.0f);
    EXPECT_FALSE(data.useCullSphere);
    EXPECT_EQ(0.0f, data.cullSphereCentre.z);
    EXPECT_EQ(1e15f, data.cullSphereRadius);
    EXPECT_FLOAT_EQ(1e15f * 1e15f, data.cullSphereRadiusSquared);
    GetShadowCullingSphere(data, sphere, distance, fade);
    EXPECT_EQ(0.0f, sphere.w);
    EXPECT_EQ(40.0f, fade);
}

TEST(ShadowCullData, TheShadowFrustumIsRebuiltUnlessAScriptSetTheProjection)
{
    ShadowCullData data;
    const CameraCullingParameters implicit = MakeCamera(1);
    SetupShadowCullData(implicit, nullptr, 0, implicit.base, 1, data, 40.0f);
    EXPECT_EQ(40.0f, data.shadowFar);
    EXPECT_NEAR(-40.0f, Unproject(data.clipToWorld, 0, 0, 1).z, 1e-3f);
    EXPECT_NEAR(-0.5f, Unproject(data.clipToWorld, 0, 0, -1).z, 1e-5f);
    // The far corners at the shadow distance, 90 degrees wide.
    EXPECT_NEAR(40.0f, Unproject(data.clipToWorld, 1, 1, 1).x, 1e-2f);

    const CameraCullingParameters scripted = MakeCamera(0);
    SetupShadowCullData(scripted, nullptr, 0, scripted.base, 1, data, 40.0f);
    EXPECT_EQ(1000.0f, data.shadowFar);
    EXPECT_TRUE(CompareApproximately(scripted.clipToWorld, data.clipToWorld, 0.0f));

    // A zero aspect cannot be inverted: the camera's own frustum stays.
    const CameraCullingParameters flat = MakeCamera(1, 0.0f);
    SetupShadowCullData(flat, nullptr, 0, flat.base, 1, data, 40.0f);
    EXPECT_EQ(1000.0f, data.shadowFar);
    EXPECT_TRUE(CompareApproximately(flat.clipToWorld, data.clipToWorld, 0.0f));
}

TEST(ShadowCullData, TheShadowFadeParameters)
{
    Vector4f fade;
    ComputeShadowFadeParameters(1000.0f, fade, 0.75f, 40.0f, 32.0f);
    EXPECT_NEAR(0.25f, fade.x, 1e-6f);
    EXPECT_NEAR(25.0f, fade.y, 1e-5f);
    EXPECT_NEAR(0.125f, fade.z, 1e-6f);
    EXPECT_NEAR(-3.0f, fade.w, 1e-5f);
    ComputeShadowFadeParameters(1000.0f, fade, 0.75f, 0.0f, 32.0f);
    EXPECT_EQ(0.25f, fade.x);
    EXPECT_EQ(std::numeric_limits<float>::infinity(), fade.y);
    EXPECT_EQ(0.0f, fade.z);
    EXPECT_EQ(1.0f, fade.w);
}
