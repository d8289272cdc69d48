// The pools of temporary render textures and device buffers on the recording device: reuse by
// descriptor, the names of new temporaries, the sweep ages and their order, the camera's size
// for size-less requests, the sRGB rule, releases of textures not from the pool, the sweep of a
// finished scene integration, and the buffer rings.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

// The fixture shares the pool's name: a namespace of its own keeps the two apart.
namespace pooltest
{
namespace
{
bool s_HasCamera = false;
bool CameraOf1920x1080(int32_t& width, int32_t& height)
{
    width = 1920;
    height = 1080;
    return s_HasCamera;
}

}

class RenderBufferManager : public testing::Test
{
protected:
    static void SetUpTestSuite() { texturetest::SetUpTextureTestModules(); }
    void SetUp() override
    {
        RenderTexture::InitializeClass();
        RenderSurfaceTextureMap::Create();
        ASSERT_FALSE(RenderBufferManagerExists());
        CreateRenderBufferManager();
        ::RenderBufferManager::SetCurrentCameraPixelSizeFunction(&CameraOf1920x1080);
        s_HasCamera = true;
    }
    void TearDown() override
    {
        ::RenderBufferManager::SetCurrentCameraPixelSizeFunction(nullptr);
        DestroyRenderBufferManager();
        RenderSurfaceTextureMap::Destroy();
        RenderTexture::CleanupClass();
    }
    static ::RenderBufferManager& Pool() { return GetRenderBufferManager(); }
    static RenderTexture* Get(int32_t width, int32_t height, int32_t readWrite = 1, uint32_t flags = 0)
    {
        return Pool().GetTempBuffer(width, height, 2, 0, readWrite, flags, 1);
    }
    static bool Alive(int32_t instanceID) { return InstanceIDMapFind(instanceID) != nullptr; }

    texturetest::TextureDeviceScope m_Device;
};

// The player settings' colour space while it lives.
class ColorSpaceScope
{
public:
    explicit ColorSpaceScope(int32_t space) : m_Previous(GetManagerPtrFromContext(kPlayerSettings))
    {
        m_Settings = ProduceObject<PlayerSettings>();
        m_Settings->Reset();
        m_Settings->m_ActiveColorSpace = space;
        SetManagerPtrInContext(kPlayerSettings, m_Settings);
    }
    ~ColorSpaceScope()
    {
        SetManagerPtrInContext(kPlayerSettings, m_Previous);
        DestroySingleObject(m_Settings);
    }

private:
    Object* m_Previous;
    PlayerSettings* m_Settings;
};

TEST_F(RenderBufferManager, RequestsForOneDescriptorGetTheirOwnTexturesUntilOneIsReleased)
{
    RenderTexture* first = Get(256, 256);
    RenderTexture* second = Get(256, 256);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(std::string("TempBuffer 1 256x256"), first->GetName());
    EXPECT_EQ(std::string("TempBuffer 2 256x256"), second->GetName());
    EXPECT_TRUE(first->IsCreated()) << "made at once";
    EXPECT_EQ(256, first->GetColorSurface()->width);
    EXPECT_EQ(uint32_t(Object::kHideFlagHideAndDontSave), first->GetHideFlags());
    EXPECT_EQ(2u, Pool().GetInUseTextureCount());

    Pool().ReleaseTempBuffer(first);
    EXPECT_EQ(1u, Pool().GetIdleTextureCount());
    EXPECT_EQ(first, Get(256, 256)) << "the released one is reused";
    EXPECT_EQ(2u, Pool().GetCreatedCount());
}

TEST_F(RenderBufferManager, AReusedTextureGetsDefaultSamplerSettings)
{
    RenderTexture* texture = Get(64, 64);
    texture->GetSettings().m_FilterMode = kTexFilterNearest;
    texture->GetSettings().m_WrapU = kTexWrapRepeat;
    texture->GetSettings().m_Aniso = 4;
    Pool().ReleaseTempBuffer(texture);
    ASSERT_EQ(texture, Get(64, 64));
    EXPECT_EQ(kTexFilterBilinear, texture->GetFilterMode());
    EXPECT_EQ(kTexWrapClamp, texture->GetWrapModeU());
    EXPECT_EQ(0, texture->GetAnisoLevel());
}

TEST_F(RenderBufferManager, AnIdleTextureLivesFifteenSweepsAndTheOlderOfARingGoesFirst)
{
    RenderTexture* older = Get(32, 32);
    RenderTexture* newer = Get(32, 32);
    const int32_t olderID = older->GetInstanceID(), newerID = newer->GetInstanceID();
    Pool().ReleaseTempBuffer(older); // released at counter N = 0
    for (int sweep = 1; sweep <= 10; ++sweep)
        Pool().Update(::RenderBufferManager::kFramesToKeepEachFrame);
    Pool().ReleaseTempBuffer(newer); // at N + 10
    for (int sweep = 11; sweep <= 15; ++sweep)
        Pool().Update(::RenderBufferManager::kFramesToKeepEachFrame);
    EXPECT_TRUE(Alive(olderID)) << "survives the sweep to N + 15";
    Pool().Update(::RenderBufferManager::kFramesToKeepEachFrame);
    EXPECT_FALSE(Alive(olderID)) << "destroyed by the sweep to N + 16";
    EXPECT_TRUE(Alive(newerID));
    EXPECT_EQ(1u, Pool().GetIdleTextureCount());
    for (int sweep = 17; sweep <= 25; ++sweep)
        Pool().Update(::RenderBufferManager::kFramesToKeepEachFrame);
    EXPECT_TRUE(Alive(newerID));
    Pool().Update(::RenderBufferManager::kFramesToKeepEachFrame);
    EXPECT_FALSE(Alive(newerID)) << "ten sweeps after the older";
    EXPECT_EQ(0u, Pool().GetIdleTextureCount());
}

TEST_F(RenderBufferManager, HandedOutTexturesSurviveEverySweep)
{
    RenderTexture* texture = Get(16, 16);
    const int32_t id = texture->GetInstanceID();
    for (int sweep = 0; sweep < 40; ++sweep)
        Pool().Update(0);
    EXPECT_TRUE(Alive(id));
    Pool().ReleaseTempBuffer(texture);
    Pool().Update(0);
    EXPECT_FALSE(Alive(id));
}

TEST_F(RenderBufferManager, SizeLessRequestsTakeTheCurrentCamerasSize)
{
    struct Case
    {
        int32_t width, height;
        bool camera;
        uint32_t flags;
        int32_t expectedWidth, expectedHeight; // 0: null
    };
    const Case cases[] = {
        {-2, -2, true, 0, 960, 540},
        {512, 0, true, 0, 1920, 1080},
        {-1, 256, true, 0, 1920, 1080},
        {-2147483647 - 1, 8, true, 0, 1, 1080},
        {0, 0, false, 0, 0, 0},
        {0, 0, true, ::RenderBufferManager::kRequestCube, 0, 0},
        {128, 64, true, ::RenderBufferManager::kRequestCube, 0, 0},
        {96, 96, true, ::RenderBufferManager::kRequestCube, 0, 0},
    };
    for (const Case& c : cases)
    {
        s_HasCamera = c.camera;
        LogCollector log(LogCollector::kQuietConsole);
        RenderTexture* texture = Get(c.width, c.height, 1, c.flags);
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_TRUE(log.Entries().empty());
        if (c.expectedWidth == 0)
        {
            EXPECT_EQ(nullptr, texture);
            continue;
        }
        ASSERT_NE(nullptr, texture);
        EXPECT_EQ(c.expectedWidth, texture->GetWidth());
        EXPECT_EQ(c.expectedHeight, texture->GetHeight());
        Pool().ReleaseTempBuffer(texture);
    }
}

TEST_F(RenderBufferManager, SRGBIsKeptOnlyInALinearProject)
{
    RenderTexture* gamma = nullptr;
    RenderTexture* linear = nullptr;
    {
        ColorSpaceScope space(kGammaColorSpace);
        gamma = Get(64, 64, 0);
        EXPECT_EQ(0u, gamma->GetCreationFlags() & kRTFlagSRGB);
        Pool().ReleaseTempBuffer(gamma);
    }
    {
        ColorSpaceScope space(kLinearColorSpace);
        linear = Get(64, 64, 0);
        EXPECT_NE(0u, linear->GetCreationFlags() & kRTFlagSRGB);
        EXPECT_NE(gamma, linear) << "the two keys differ";
    }
    EXPECT_EQ(2u, Pool().GetCreatedCount());
}

TEST_F(RenderBufferManager, ReleasingATextureNotFromThePoolIsRefused)
{
    RenderTexture* plain = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    plain->Reset();
    RenderTexture* pooled = Get(8, 8);
    LogCollector log(LogCollector::kQuietConsole);
    Pool().ReleaseTempBuffer(plain);
    Pool().ReleaseTempBuffer(nullptr);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Attempting to release a non-temporary RenderTexture as a temporary texture.", log.Entries()[0].message);
    EXPECT_EQ(plain->GetInstanceID(), log.Entries()[0].instanceID);
    EXPECT_EQ(0u, Pool().GetIdleTextureCount());
    EXPECT_EQ(1u, Pool().GetInUseTextureCount());
    EXPECT_EQ(0u, Pool().GetReleasedCount());
    DestroySingleObject(plain);
    Pool().ReleaseTempBuffer(pooled);
    EXPECT_EQ(1u, Pool().GetReleasedCount());
}

TEST_F(RenderBufferManager, APooledTextureDestroyedElsewhereLeavesThePool)
{
    RenderTexture* idle = Get(8, 8);
    RenderTexture* handedOut = Get(8, 8);
    Pool().ReleaseTempBuffer(idle);
    DestroySingleObject(idle);
    DestroySingleObject(handedOut);
    EXPECT_EQ(0u, Pool().GetIdleTextureCount());
    EXPECT_EQ(0u, Pool().GetInUseTextureCount());
    RenderTexture* fresh = Get(8, 8);
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(std::string("TempBuffer 3 8x8"), fresh->GetName());
}

TEST_F(RenderBufferManager, AFinishedSceneIntegrationDestroysEveryIdleResource)
{
    RenderTexture* idle = Get(8, 8);
    RenderTexture* used = Get(8, 8);
    const int32_t idleID = idle->GetInstanceID();
    Pool().ReleaseTempBuffer(idle);
    GfxBuffer* buffer = Pool().GetBufferPool().GetBuffer(m_Device.device, 256, GfxBufferDesc::kGfxBufferTargetVertex, 16);
    ASSERT_NE(nullptr, buffer);
    Pool().GetBufferPool().ReleaseBuffer(m_Device.device, buffer);
    GlobalCallbacks::Get().afterSceneIntegrated.Invoke(1, nullptr, 0);
    EXPECT_FALSE(Alive(idleID));
    EXPECT_TRUE(Alive(used->GetInstanceID()));
    EXPECT_EQ(0u, Pool().GetBufferPool().GetIdleCount());
    EXPECT_EQ(1u, m_Device.device.CountCalls("DeleteBuffer"));
    Pool().ReleaseTempBuffer(used);
}

TEST_F(RenderBufferManager, BuffersAreReusedByTheirWholeKey)
{
    GfxBufferPool& buffers = Pool().GetBufferPool();
    GfxBuffer* vertex = buffers.GetBuffer(m_Device.device, 1024, GfxBufferDesc::kGfxBufferTargetVertex, 16);
    ASSERT_NE(nullptr, vertex);
    EXPECT_EQ(0u, vertex->GetComputeBufferID());
    buffers.ReleaseBuffer(m_Device.device, vertex);
    GfxBuffer* otherStride = buffers.GetBuffer(m_Device.device, 1024, GfxBufferDesc::kGfxBufferTargetVertex, 32);
    EXPECT_NE(vertex, otherStride);
    EXPECT_EQ(vertex, buffers.GetBuffer(m_Device.device, 1024, GfxBufferDesc::kGfxBufferTargetVertex, 16));
    GfxBuffer* compute = buffers.GetBuffer(m_Device.device, 64, 0x10, 4);
    EXPECT_NE(0u, compute->GetComputeBufferID());
    EXPECT_EQ(3u, m_Device.device.CountCalls("CreateBuffer"));

    // The newest of a ring is taken first; the oldest is swept first.
    GfxBuffer* second = buffers.GetBuffer(m_Device.device, 1024, GfxBufferDesc::kGfxBufferTargetVertex, 16);
    buffers.ReleaseBuffer(m_Device.device, vertex);
    for (int sweep = 0; sweep < 3; ++sweep)
        buffers.Update(15);
    buffers.ReleaseBuffer(m_Device.device, second);
    buffers.Update(2);
    EXPECT_EQ(1u, buffers.GetIdleCount()) << "the older release went";
    EXPECT_EQ(second, buffers.GetBuffer(m_Device.device, 1024, GfxBufferDesc::kGfxBufferTargetVertex, 16));
    buffers.ReleaseBuffer(m_Device.device, second);
    buffers.ReleaseBuffer(m_Device.device, compute);
    buffers.ReleaseBuffer(m_Device.device, otherStride);
}
} // namespace pooltest
