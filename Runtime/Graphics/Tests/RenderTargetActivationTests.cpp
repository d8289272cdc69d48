// Render targets on the recording device: activation of render textures and the back buffer
// (mip choice, viewport, release of the active texture, a texture that cannot be made), the
// graphics start-up's activation, and the viewport clear of the graphics helper.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Tests/TextureTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
class RenderTargetActivation : public texturetest::RenderTextureTest
{
protected:
    RenderTexture* Make(int32_t width, int32_t height)
    {
        RenderTextureDesc desc;
        desc.width = width;
        desc.height = height;
        RenderTexture* texture = NewRenderTexture(desc);
        texture->SetName("Target");
        return texture;
    }
};

// A recorder whose back buffer is 64 x 32, as a display would make it.
GfxDevice* MakeSizedRecorder()
{
    GfxDeviceRecorder* device = KESTU_NEW(GfxDeviceRecorder, MemLabelIdentifier::GfxDevice, kGfxRendererNull);
    RenderSurfaceBase* backBuffer = device->GetBackBufferColorSurface(0);
    backBuffer->width = backBuffer->scaledWidth = 64;
    backBuffer->height = backBuffer->scaledHeight = 32;
    return device;
}
} // namespace

TEST_F(RenderTargetActivation, GraphicsStartUpActivatesTheBackBufferThroughRenderTextures)
{
    GfxDeviceRecorderScope recorder;
    SetGfxDeviceFactoryForTesting(kGfxRendererNull, &MakeSizedRecorder);
    ASSERT_NE(nullptr, InitializeGfxDevice());
    GfxDeviceRecorder& device = *GfxDeviceRecorderScope::Device();
    EXPECT_TRUE(device.GetActiveRenderColorSurface(0)->backBuffer);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(1u, device.CountCalls("SetViewport")) << "the render-texture activation covers the back buffer";
    EXPECT_EQ(RectInt(0, 0, 64, 32), device.GetViewport());
    DestroyGfxDevice();
}

TEST_F(RenderTargetActivation, ATextureBecomesActiveWithItsSurfacesAndViewport)
{
    texturetest::TextureDeviceScope scope;
    RenderTexture* texture = Make(64, 32);
    struct Case
    {
        int32_t mip;
        uint32_t flags;
        RectInt viewport;
    };
    const Case cases[] = {
        {0, RenderTexture::kFlagNone, RectInt(0, 0, 64, 32)},
        {9, RenderTexture::kFlagNone, RectInt(0, 0, 64, 32)}, // no mips: level 0
        {0, RenderTexture::kFlagDontSetViewport, RectInt(1, 2, 3, 4)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mip);
        scope.device.SetViewport(RectInt(1, 2, 3, 4));
        ASSERT_TRUE(RenderTexture::SetActive(texture, c.mip, -1, 0, c.flags));
        EXPECT_EQ(texture->GetColorSurface(), scope.device.GetActiveRenderColorSurface(0));
        EXPECT_EQ(texture->GetDepthSurface(), scope.device.GetActiveRenderDepthSurface());
        EXPECT_EQ(0, scope.device.ActiveSetup().mipLevel);
        EXPECT_EQ(c.viewport, scope.device.GetViewport());
        EXPECT_EQ(texture, RenderTexture::GetActive(0));
        EXPECT_EQ(texture, RenderTexture::GetActive(1)) << "no second colour target: the depth surface's owner";
    }
    EXPECT_EQ(texture->GetTextureID(), TextureID(texture->GetColorSurface()->textureID)) << "the colour surface holds the texture's ID";
    EXPECT_EQ(texture, RenderSurfaceTextureMap::Find(texture->GetColorSurface()));
    EXPECT_EQ(texture, RenderSurfaceTextureMap::Find(texture->GetDepthSurface()));

    RenderTexture* mipped = Make(64, 64);
    mipped->SetCreationFlags(mipped->GetCreationFlags() | RenderTexture::kFlagMipMap);
    for (const auto& [asked, bound, side] : {std::tuple{9, 6, 1}, std::tuple{2, 2, 16}, std::tuple{-1, 0, 64}})
    {
        SCOPED_TRACE(asked);
        ASSERT_TRUE(RenderTexture::SetActive(mipped, asked));
        EXPECT_EQ(bound, scope.device.ActiveSetup().mipLevel);
        EXPECT_EQ(RectInt(0, 0, side, side), scope.device.GetViewport()) << "the viewport covers the bound mip";
    }

    ASSERT_TRUE(RenderTexture::SetActive(nullptr, 3));
    EXPECT_TRUE(scope.device.GetActiveRenderColorSurface(0)->backBuffer);
    EXPECT_EQ(0, scope.device.ActiveSetup().mipLevel);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
}

namespace
{
bool s_CameraRendering = false;
bool FakeRenderingCameraViewport(const RenderTexture* texture, bool stereoTarget, int32_t width, int32_t height, RectInt& viewport)
{
    if (!s_CameraRendering)
        return false;
    // A camera over the right half of the target.
    viewport = texture != nullptr && stereoTarget ? RectInt(width / 2, 0, width / 2, height) : RectInt(5, 6, 7, 8);
    return true;
}
} // namespace

TEST_F(RenderTargetActivation, TheBackBufferAndStereoTargetsTakeTheRenderingCamerasViewport)
{
    texturetest::TextureDeviceScope scope;
    RenderSurfaceBase* backBuffer = scope.device.GetBackBufferColorSurface(0);
    backBuffer->width = backBuffer->scaledWidth = 64;
    backBuffer->height = backBuffer->scaledHeight = 32;
    RenderTexture* texture = Make(16, 8);
    RenderTexture::SetCameraCallbacks(nullptr, nullptr, &FakeRenderingCameraViewport);
    const bool ownsPool = !RenderBufferManagerExists();
    if (ownsPool)
        CreateRenderBufferManager();
    struct Case
    {
        bool rendering;
        int32_t stereoMode;
        RenderTexture* target;
        RectInt viewport;
    };
    const Case cases[] = {
        {false, 0, nullptr, RectInt(0, 0, 64, 32)}, // no camera: the whole back buffer
        {true, 0, nullptr, RectInt(5, 6, 7, 8)},    // the camera's pixel rectangle
        {true, 0, texture, RectInt(0, 0, 16, 8)},   // a plain texture target covers itself
        {true, 1, texture, RectInt(8, 0, 8, 8)},    // a stereo target: the camera's part of it
        {false, 1, texture, RectInt(0, 0, 16, 8)},  // a stereo target without a camera: the texture
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.rendering ? "rendering" : "idle") << ", stereo " << c.stereoMode << (c.target ? ", texture" : ""));
        s_CameraRendering = c.rendering;
        GetRenderBufferManager().SetStereoTargetMode(c.stereoMode);
        ASSERT_TRUE(RenderTexture::SetActive(c.target));
        EXPECT_EQ(c.viewport, scope.device.GetViewport());
    }
    GetRenderBufferManager().SetStereoTargetMode(0);
    s_CameraRendering = false;
    RenderTexture::SetCameraCallbacks(nullptr, nullptr, nullptr);
    if (ownsPool)
        DestroyRenderBufferManager();
}

TEST_F(RenderTargetActivation, ReleasingTheActiveTextureWarnsAndActivatesTheBackBuffer)
{
    texturetest::TextureDeviceScope scope;
    RenderTexture* texture = Make(16, 16);
    ASSERT_TRUE(RenderTexture::SetActive(texture));
    const RenderSurfaceBase* color = texture->GetColorSurface();
    const RenderSurfaceBase* depth = texture->GetDepthSurface();
    LogCollector log(LogCollector::kQuietConsole);
    texture->Release();
    EXPECT_EQ(std::vector<std::string>{"Releasing render texture that is set to be RenderTexture.active!"}, log.Messages());
    EXPECT_TRUE(scope.device.GetActiveRenderColorSurface(0)->backBuffer);
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    EXPECT_EQ(nullptr, RenderSurfaceTextureMap::Find(color));
    EXPECT_EQ(nullptr, RenderSurfaceTextureMap::Find(depth));

    log.Clear();
    Make(16, 16)->Release();
    EXPECT_TRUE(log.Messages().empty()) << "an inactive texture releases quietly";
}

TEST_F(RenderTargetActivation, ATextureThatCannotBeMadeLeavesTheBackBufferActiveAndSaysSoOnce)
{
    texturetest::TextureDeviceScope scope;
    RenderTexture* texture = Make(0, 16);
    LogCollector log(LogCollector::kQuietConsole);
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_TRUE(RenderTexture::SetActive(texture));
        EXPECT_TRUE(scope.device.GetActiveRenderColorSurface(0)->backBuffer);
        EXPECT_EQ(nullptr, RenderTexture::GetActive());
    }
    // Each attempt validates again; the fallback is told once.
    const char* invalid = "RenderTexture.Create failed: width & height must be larger than 0";
    EXPECT_EQ((std::vector<std::string>{invalid, "RenderTexture 'Target' could not be created; rendering to the back buffer", invalid}), log.Messages());
}

TEST(GraphicsHelperClear, AViewportShortOfTheTargetClearsScissoredAndRestoresTheScissor)
{
    texturetest::TextureDeviceScope scope;
    RenderSurfaceBase* backBuffer = scope.device.GetBackBufferColorSurface(0);
    backBuffer->width = backBuffer->scaledWidth = 64;
    backBuffer->height = backBuffer->scaledHeight = 32;
    SetBackBufferActive(scope.device);
    const float color[4] = {1, 0, 0, 1};
    struct Case
    {
        RectInt viewport;
        bool scissorBefore;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {RectInt(0, 0, 64, 32), false, {"Clear"}},
        {RectInt(-4, -4, 80, 40), true, {"Clear"}},
        {RectInt(0, 0, 32, 32), false, {"SetScissorRect", "Clear", "DisableScissor"}},
        {RectInt(0, 0, 32, 32), true, {"SetScissorRect", "Clear", "SetScissorRect"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.viewport.width << (c.scissorBefore ? " scissored" : ""));
        scope.device.SetViewport(c.viewport);
        if (c.scissorBefore)
            scope.device.SetScissorRect(RectInt(1, 2, 3, 4));
        else
            scope.device.DisableScissor();
        scope.device.ClearLines();
        GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
        std::vector<std::string> calls;
        for (const std::string& line : scope.device.GetLines())
        {
            const std::string name = line.substr(0, line.find('('));
            if (name == "SetScissorRect" || name == "Clear" || name == "DisableScissor")
                calls.push_back(name);
        }
        EXPECT_EQ(c.calls, calls);
        EXPECT_EQ(c.scissorBefore, scope.device.IsScissorEnabled());
        if (c.scissorBefore)
            EXPECT_EQ(RectInt(1, 2, 3, 4), scope.device.GetScissorRect());
    }
}

TEST_F(RenderTargetActivation, ALostContextReleasesEveryCreatedTexture)
{
    texturetest::TextureDeviceScope scope;
    RenderTexture* first = Make(16, 16);
    RenderTexture* second = Make(8, 8);
    RenderTexture* never = Make(4, 4);
    ASSERT_TRUE(first->Create());
    ASSERT_TRUE(RenderTexture::SetActive(second));
    LogCollector log(LogCollector::kQuietConsole);
    ReloadGraphicsResources(kReleaseRenderTextures);
    EXPECT_FALSE(first->IsCreated());
    EXPECT_FALSE(second->IsCreated());
    EXPECT_FALSE(never->IsCreated());
    EXPECT_TRUE(scope.device.GetActiveRenderColorSurface(0)->backBuffer);
    ASSERT_TRUE(RenderTexture::SetActive(first)) << "made again at its next use";
    EXPECT_TRUE(first->IsCreated());
}

TEST(GraphicsHelperClear, ADeviceThatClearsWithAQuadClearsNothingWithoutTheClearShader)
{
    texturetest::TextureDeviceScope scope;
    scope.caps.usesGenericClearQuad = true;
    SetBackBufferActive(scope.device);
    scope.device.ClearLines();
    const float color[4] = {0, 1, 0, 1};
    LogCollector log(LogCollector::kQuietConsole);
    GraphicsHelper::Clear(kGfxClearAll, color, 1.0f, 0);
    EXPECT_EQ(0u, scope.device.CountCalls("Clear"));
    EXPECT_EQ(0u, scope.device.CountCalls("ImmediateEnd"));
}

namespace
{
// Hands out its own vertex memory and keeps what was written.
class CapturingVBO : public DynamicVBO
{
public:
    bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t, uint32_t, GfxPrimitiveType, DynamicVBOChunk& chunk) override
    {
        if (refuse)
            return false;
        stride = vertexStride;
        bytes.assign(size_t(vertexStride) * maxVertices, 0);
        chunk.vertices = bytes.data();
        chunk.indices = nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        releasedVertices = vertexCount;
        releasedIndices = indexCount;
    }
    std::vector<uint8_t> bytes;
    uint32_t stride = 0;
    uint32_t releasedVertices = 0;
    uint32_t releasedIndices = 99;
    bool refuse = false;
};

class QuadDevice : public GfxDeviceRecorder
{
public:
    CapturingVBO* vbo = nullptr;

protected:
    DynamicVBO* CreateDynamicVBO() override { return vbo = KESTU_NEW(CapturingVBO, MemLabelIdentifier::GfxDevice); }
};
} // namespace

TEST(GraphicsHelperDrawQuad, TheUnitSquareCarriesTheRectangleAsTextureCoordinates)
{
    QuadDevice device;
    struct Case
    {
        bool flip;
        float lower, upper;
    };
    for (const Case c : {Case{false, 0.5f, 0.75f}, Case{true, 0.75f, 0.5f}})
    {
        ASSERT_TRUE(GraphicsHelper::DrawQuad(device, c.flip, 0.25f, 0.5f, 0.5f, 0.25f));
        ASSERT_NE(nullptr, device.vbo);
        EXPECT_EQ(20u, device.vbo->stride);
        EXPECT_EQ(4u, device.vbo->releasedVertices);
        EXPECT_EQ(0u, device.vbo->releasedIndices);
        float v[20];
        std::memcpy(v, device.vbo->bytes.data(), sizeof(v));
        const float expected[20] = {0, 0, 0.1f, 0.25f, c.lower, 0, 1, 0.1f, 0.25f, c.upper, 1, 1, 0.1f, 0.75f, c.upper, 1, 0, 0.1f, 0.75f, c.lower};
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(expected[i], v[i]) << "float " << i << (c.flip ? " flipped" : "");
    }
    device.vbo->refuse = true;
    EXPECT_FALSE(GraphicsHelper::DrawQuad(device, false, 0, 0, 1, 1));
}
