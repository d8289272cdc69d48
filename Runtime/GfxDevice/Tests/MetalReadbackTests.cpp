// Reads of the Metal device over the software Metal: ReadbackImage's rectangle and row
// conventions, cube faces, screenshots of a cleared back buffer, grabs into render textures by
// blit, by drawing and through the CPU; asynchronous readbacks and frame timings; the plugin
// interface, custom texture updates and names.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <utility>
#include <string>
#include <vector>
#include "Kits/Metal/Metal.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/FramebufferDepthMemoryless.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/FrameTimingMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/PluginInterfaceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/FloatToHalf.h"

namespace
{
const char* const kOutOfBounds = "Reading pixels out of bounds of the current active render texture";

class MetalReadback : public metaltest::MetalFramesSetByTest
{
protected:
    void TearDown() override
    {
        Resources().SetRenderTargets(Resources().GetBackBufferColorSurface(), Resources().GetBackBufferDepthSurface());
        for (RenderSurfaceHandle& handle : m_Surfaces)
            Resources().DestroyRenderSurface(handle);
        for (GfxBuffer* buffer : m_Buffers)
            Resources().DeleteBuffer(buffer);
        if (m_Settings != nullptr)
        {
            m_Settings->framebufferDepthMemorylessMode = m_SavedSettings.first;
            m_Settings->enableFrameTimingStats = m_SavedSettings.second;
            if (m_OwnSettings)
            {
                SetManagerPtrInContext(kPlayerSettings, nullptr);
                DestroySingleObject(m_Settings);
            }
        }
        SetFramebufferDepthMemorylessFlag(1);
        metaltest::MetalFramesSetByTest::TearDown();
    }
    // The player settings (made when the binary has none), put back at the end.
    PlayerSettings& Settings()
    {
        if (m_Settings == nullptr)
        {
            m_Settings = GetPlayerSettingsPtr();
            m_OwnSettings = m_Settings == nullptr;
            if (m_OwnSettings)
            {
                SetUpTestModules(TestModules{.modules = {"Misc"}});
                m_Settings = ProduceObject<PlayerSettings>();
                m_Settings->Reset();
                SetManagerPtrInContext(kPlayerSettings, m_Settings);
            }
            m_SavedSettings = {m_Settings->framebufferDepthMemorylessMode, m_Settings->enableFrameTimingStats};
        }
        return *m_Settings;
    }
    RenderSurfaceMetal* Color(int32_t size, GraphicsFormat format = kFormatRGBA8_UNorm, TextureDimension dimension = kTexDim2D)
    {
        m_Surfaces.push_back(Resources().CreateRenderColorSurface(Resources().CreateTextureID(), size, size, 1, 1, dimension, format, 0));
        return static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    }
    RenderSurfaceMetal* Depth(int32_t size, uint32_t flags)
    {
        m_Surfaces.push_back(Resources().CreateRenderDepthSurface(Resources().CreateTextureID(), size, size, 1, 1, kTexDim2D, GraphicsFormat(2), flags));
        return static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    }
    static MTLTexture* Tex(void* texture) { return static_cast<MTLTexture*>(texture); }
    // Fills a BGRA8 texture's slice: Metal row r (top-down), column c gets B = c, G = 10 x r + slice,
    // R = 200, A = 255.
    static void FillPattern(void* texture, NSUInteger slice = 0)
    {
        MTLTexture* t = Tex(texture);
        std::vector<uint8_t> bytes(t->width() * t->height() * 4);
        for (NSUInteger r = 0; r < t->height(); ++r)
            for (NSUInteger c = 0; c < t->width(); ++c)
            {
                uint8_t* p = &bytes[(r * t->width() + c) * 4];
                p[0] = uint8_t(c);
                p[1] = uint8_t(10 * r + slice);
                p[2] = 200;
                p[3] = 255;
            }
        t->replaceRegion(MTLRegionMake3D(0, 0, 0, t->width(), t->height(), 1), 0, slice, bytes.data(), t->width() * 4, 0);
    }
    // The RGBA32 texel the pattern has at Metal row r, column c.
    static uint32_t PatternRGBA(NSUInteger r, NSUInteger c, NSUInteger slice = 0) { return 200u | uint32_t(10 * r + slice) << 8 | uint32_t(c) << 16 | 0xFFu << 24; }
    static uint32_t Texel(const std::vector<uint8_t>& rgba, int32_t width, int32_t x, int32_t y)
    {
        uint32_t value;
        std::memcpy(&value, &rgba[(size_t(y) * width + x) * 4], 4);
        return value;
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
    std::vector<GfxBuffer*> m_Buffers;
    PlayerSettings* m_Settings = nullptr;
    bool m_OwnSettings = false;
    std::pair<int32_t, bool> m_SavedSettings;
};

TEST_F(MetalReadback, ARectangleEndingAtTheTargetsEdgeIsReadAndOneTexelMoreIsRefused)
{
    RenderSurfaceMetal* target = Color(8);
    FillPattern(target->texture);
    Resources().SetRenderTargets(target, nullptr);
    const struct
    {
        int32_t x, y, width, height;
        bool read;
    } rows[] = {
        {0, 0, 8, 8, true}, {4, 5, 4, 3, true}, {0, 0, 9, 8, false}, {0, 0, 8, 9, false}, {5, 0, 4, 1, false}, {0, 6, 1, 3, false}, {-1, 0, 2, 2, false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.x << ", " << row.y << ", " << row.width << " x " << row.height);
        std::vector<uint8_t> pixels(8 * 8 * 4, 0x55);
        ImageReference image(8, 8, 8 * 4, kTexFormatRGBA32, pixels.data());
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_EQ(row.read, Resources().ReadbackImage(&image, row.x, row.y, row.width, row.height, 0, 0));
        if (!row.read)
        {
            ASSERT_EQ(1u, log.Entries().size());
            EXPECT_EQ(kOutOfBounds, log.Entries()[0].message);
            EXPECT_EQ(0x55555555u, Texel(pixels, 8, 0, 0)) << "nothing written";
            continue;
        }
        EXPECT_TRUE(log.Entries().empty()) << log.Entries()[0].message;
        // Image row 0 is the bottom of the rectangle: Metal row 8 - y - 1.
        EXPECT_EQ(PatternRGBA(8 - row.y - 1, row.x), Texel(pixels, 8, 0, 0));
        EXPECT_EQ(PatternRGBA(8 - row.y - row.height, row.x + row.width - 1), Texel(pixels, 8, row.width - 1, row.height - 1));
    }
    // A memoryless target is refused without a message.
    RenderSurfaceMetal* memoryless = Color(8);
    memoryless->flags |= RenderSurfaceBase::kMemoryless;
    Resources().SetRenderTargets(memoryless, nullptr);
    std::vector<uint8_t> pixels(4 * 4 * 4);
    ImageReference image(4, 4, 4 * 4, kTexFormatRGBA32, pixels.data());
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_FALSE(Resources().ReadbackImage(&image, 0, 0, 4, 4, 0, 0));
    EXPECT_TRUE(log.Entries().empty());
    memoryless->flags &= ~uint32_t(RenderSurfaceBase::kMemoryless);
}

TEST_F(MetalReadback, RowsCountFromTheBottomUnlessProjectionIsInvertedAndFacesAreSlices)
{
    RenderSurfaceMetal* target = Color(4);
    FillPattern(target->texture);
    RenderSurfaceMetal* cube = Color(4, kFormatRGBA8_UNorm, kTexDimCUBE);
    for (NSUInteger face = 0; face < 6; ++face)
        FillPattern(cube->texture, face);
    const struct
    {
        bool invert;
        int32_t face;
        NSUInteger metalRow;
    } rows[] = {
        {false, -1, 3}, // (0, 0, 4, 1) is the bottom row, Metal's last
        {true, -1, 0},  // y grows downwards: Metal's first row
        {false, 3, 3},  // the bound face's slice
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "invert " << row.invert << " face " << row.face);
        RenderTargetSetup setup;
        setup.InitSingle(row.face >= 0 ? cube : target, nullptr);
        setup.cubemapFace = row.face;
        Resources().SetRenderTargetsCommon(setup);
        Resources().SetInvertProjectionMatrix(row.invert);
        // Into the image's second row from its third column.
        std::vector<uint8_t> pixels(8 * 3 * 4, 0);
        ImageReference image(8, 3, 8 * 4, kTexFormatRGBA32, pixels.data());
        ASSERT_TRUE(Resources().ReadbackImage(&image, 0, 0, 4, 1, 2, 1));
        Resources().SetInvertProjectionMatrix(false);
        const NSUInteger slice = row.face >= 0 ? NSUInteger(row.face) : 0;
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(PatternRGBA(row.metalRow, NSUInteger(c), slice), Texel(pixels, 8, 2 + c, 1)) << c;
        EXPECT_EQ(0u, Texel(pixels, 8, 1, 1));
        EXPECT_EQ(0u, Texel(pixels, 8, 2, 0));
        // The pass after the read loads what is there.
        EXPECT_EQ(kRenderBufferLoadLoad, Encoder().currentSetup.colorLoadAction[0]);
        EXPECT_EQ(kRenderBufferLoadLoad, Encoder().currentSetup.color[0]->loadAction);
    }
}

TEST_F(MetalReadback, AScreenshotReadsTheClearedBackBufferAndAWriteOnlyOneReadsAsZeroes)
{
    Resources().SetRenderTargets(Resources().GetBackBufferColorSurface(), Resources().GetBackBufferDepthSurface());
    // 0.25, 0.6 and 0.75 of 255 round to 64, 153 and 191.
    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    Resources().Clear(kGfxClearAll, color, 1.0f, 0);
    std::vector<uint8_t> pixels(16 * 16 * 4, 0x11);
    ASSERT_TRUE(Resources().CaptureScreenshot(0, 0, 16, 16, pixels.data()));
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(64u | 153u << 8 | 191u << 16 | 255u << 24, Texel(pixels, 16, x, y)) << x << ", " << y;
    EXPECT_NE(nullptr, Current()) << "a command buffer is ready again";

    void* texture = static_cast<RenderSurfaceMetal*>(Resources().GetBackBufferColorSurface())->texture;
    Tex(texture)->setFramebufferOnly(true);
    LogCollector log(LogCollector::kQuietConsole);
    std::vector<uint8_t> zeroes(4 * 4 * 4, 0x11);
    EXPECT_TRUE(Resources().CaptureScreenshot(0, 0, 4, 4, zeroes.data()));
    Tex(texture)->setFramebufferOnly(false);
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("Metal: Cannot read pixels from write-only backbuffer. Uncheck 'Metal Write-Only Backbuffer' in PlayerSettings.", log.Entries()[0].message);
    EXPECT_EQ(std::vector<uint8_t>(4 * 4 * 4, 0), zeroes);
}

TEST_F(MetalReadback, GrabsBlitEqualFormatsDrawIntoASameSizedTargetAtTheOriginAndOtherwiseGoThroughTheCpu)
{
    RenderSurfaceMetal* source = Color(8);
    FillPattern(source->texture);
    enum Path
    {
        kBlit,
        kDrawn,
        kCpu
    };
    const struct
    {
        GraphicsFormat format;
        int32_t size, x, y;
        Path path;
    } rows[] = {
        {kFormatRGBA8_UNorm, 4, 2, 1, kBlit},
        {kFormatRGBA16_SFloat, 4, 0, 0, kDrawn},
        {kFormatRGBA16_SFloat, 4, 2, 1, kCpu},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "format " << row.format << " at " << row.x << ", " << row.y);
        RenderSurfaceMetal* destination = Color(row.size, row.format);
        Resources().SetRenderTargets(source, nullptr);
        void* before = Current();
        Resources().GrabIntoRenderTexture(RenderSurfaceHandle{destination}, RenderSurfaceHandle(), row.x, row.y, 4, 4);
        EXPECT_FALSE(Encoder().IsInRenderEncoder());
        // Only the CPU path waits for the GPU, which commits the frame's command buffer.
        EXPECT_EQ(row.path == kCpu, Current() != before);
        Resources().EndEncodingAndCommit(kMetalCommitWaitCompleted);
        Encoder().EnsureCommandBuffer();
        MTLTexture* to = Tex(destination->texture);
        // Destination (0, 0) top-down is the rectangle's top-left: Metal row 8 - y - 4.
        const NSUInteger top = NSUInteger(8 - row.y - 4);
        if (row.path == kBlit)
        {
            for (const NSUInteger at : {NSUInteger(0), NSUInteger(3)})
            {
                uint8_t texel[4];
                to->getBytes(texel, 16, 0, MTLRegionMake3D(at, at, 0, 1, 1, 1), 0, 0);
                EXPECT_EQ(uint8_t(NSUInteger(row.x) + at), texel[0]) << at;
                EXPECT_EQ(uint8_t(10 * (top + at)), texel[1]) << at;
                EXPECT_EQ(200, texel[2]) << at;
            }
            continue;
        }
        uint16_t half[4];
        to->getBytes(half, 8 * row.size, 0, MTLRegionMake3D(1, 2, 0, 1, 1, 1), 0, 0);
        if (row.path == kDrawn)
        {
            // The whole 8 x 8 source drawn over the 4 x 4 target, sampled linearly: the centre of
            // destination (1, 2) is source (3, 5), halfway between columns 2 and 3 and rows 4
            // and 5 (BGRA bytes c, 10 r, 200).
            EXPECT_NEAR(200 / 255.0f, HalfToFloat(half[0]), 1e-3f);
            EXPECT_NEAR(45 / 255.0f, HalfToFloat(half[1]), 1e-3f);
            EXPECT_NEAR(2.5f / 255.0f, HalfToFloat(half[2]), 1e-3f);
            continue;
        }
        // Not flipped: destination row 2 is the source's Metal row top + 2, column 1 its x + 1.
        const NSUInteger sourceRow = top + 2;
        EXPECT_NEAR(200 / 255.0f, HalfToFloat(half[0]), 1e-3f);
        EXPECT_NEAR(float(10 * sourceRow) / 255.0f, HalfToFloat(half[1]), 1e-3f);
        EXPECT_NEAR(float(row.x + 1) / 255.0f, HalfToFloat(half[2]), 1e-3f);
        EXPECT_EQ(1.0f, HalfToFloat(half[3]));
    }
}

TEST_F(MetalReadback, AGrabWhileDepthIsMemorylessCopiesNothingAndClearsTheAutomaticFlag)
{
    PlayerSettings* settings = &Settings();
    RenderSurfaceMetal* source = Color(4);
    FillPattern(source->texture);
    RenderSurfaceMetal* depth = Depth(4, RenderSurfaceBase::kMemoryless);
    for (const int32_t automatic : {2, 1})
    {
        SCOPED_TRACE(testing::Message() << "mode " << automatic);
        settings->framebufferDepthMemorylessMode = automatic;
        SetFramebufferDepthMemorylessFlag(1);
        RenderSurfaceMetal* destination = Color(4);
        Resources().SetRenderTargets(source, depth);
        LogCollector log(LogCollector::kQuietConsole);
        Resources().GrabIntoRenderTexture(RenderSurfaceHandle{destination}, RenderSurfaceHandle(), 0, 0, 4, 4);
        Resources().EndEncodingAndCommit(kMetalCommitWaitCompleted);
        Encoder().EnsureCommandBuffer();
        EXPECT_EQ(0, GetFramebufferDepthMemorylessFlag()->load());
        EXPECT_EQ(0u, Tex(destination->texture)->pixelRGBA(0, 0)) << "nothing copied";
        if (automatic == 2)
        {
            EXPECT_TRUE(log.Entries().empty());
            continue;
        }
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("Metal: Cannot grab pixels into RenderTexture if current render target is framebuffer with memoryless depth, because this would require depth store (In "
                  "PlayerSettings change Memoryless Depth to 'Unused' or 'Automatic')",
                  log.Entries()[0].message);
    }
}

using MetalAsyncReadback = MetalReadback;

TEST_F(MetalAsyncReadback, TextureLayersAndRegionsAreCopiedOnTheGpuAndConvertedWhenItCompletes)
{
    RenderSurfaceMetal* cube = Color(4, kFormatRGBA8_UNorm, kTexDimCUBE);
    for (NSUInteger face = 0; face < 6; ++face)
        FillPattern(cube->texture, face);
    RenderSurfaceMetal* plain = Color(4);
    FillPattern(plain->texture);
    const struct
    {
        RenderSurfaceMetal* surface;
        uint32_t kind, x, y, z, width, height, layers;
        GraphicsFormat format;
    } rows[] = {
        {cube, kTexDimCUBE - 1, 0, 0, 0, 4, 4, 6, kFormatRGBA8_UNorm},  // every face of a cube
        {plain, kTexDim2D - 1, 1, 2, 0, 2, 1, 1, kFormatRGBA16_SFloat}, // a region, as half floats
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "kind " << row.kind);
        const uint32_t pixelBytes = row.format == kFormatRGBA8_UNorm ? 4 : 8;
        std::vector<uint8_t> destination(row.width * row.height * row.layers * pixelBytes, 0x33);
        AsyncReadbackParams params;
        params.source = row.surface->textureID;
        params.destination = destination.data();
        params.graphicsFormat = row.format;
        params.resourceKind = row.kind;
        params.x = row.x;
        params.y = row.y;
        params.z = row.z;
        params.width = row.width;
        params.height = row.height;
        params.depth = row.layers;
        GfxAsyncReadbackData* data = Resources().CreateAsyncReadbackData();
        EXPECT_EQ(GfxAsyncReadbackData::kStatusFailed, data->status);
        Encoder().EnsureCommandBuffer();
        void* frameBuffer = Current();
        Resources().RequestAsyncReadbackData(data, &params);
        EXPECT_NE(GfxAsyncReadbackData::kStatusFailed, data->LoadStatus());
        EXPECT_NE(frameBuffer, Current()) << "the copy rode in the committed command buffer";
        Resources().UpdateAsyncReadbackData(data, true);
        ASSERT_EQ(0, data->status);
        for (uint32_t layer = 0; layer < row.layers; ++layer)
            for (uint32_t r = 0; r < row.height; ++r)
                for (uint32_t c = 0; c < row.width; ++c)
                {
                    const size_t at = ((size_t(layer) * row.height + r) * row.width + c) * pixelBytes;
                    const NSUInteger metalRow = row.y + r, column = row.x + c;
                    if (row.format == kFormatRGBA8_UNorm)
                    {
                        uint32_t texel;
                        std::memcpy(&texel, &destination[at], 4);
                        ASSERT_EQ(PatternRGBA(metalRow, column, layer), texel) << layer << " " << r << " " << c;
                        continue;
                    }
                    uint16_t half[4];
                    std::memcpy(half, &destination[at], 8);
                    EXPECT_NEAR(200 / 255.0f, HalfToFloat(half[0]), 1e-3f);
                    EXPECT_NEAR(float(10 * metalRow) / 255.0f, HalfToFloat(half[1]), 1e-3f) << r;
                    EXPECT_NEAR(float(column) / 255.0f, HalfToFloat(half[2]), 1e-3f) << c;
                }
        Resources().DeleteAsyncReadbackData(data);
    }
}

TEST_F(MetalAsyncReadback, BuffersCopyTheirRangeAndBadRequestsFailOrLeaveTheStatus)
{
    GfxBufferDesc desc;
    desc.size = 64;
    desc.target = 0x10;
    desc.computeBufferID = AllocateComputeBufferID();
    GfxBuffer* buffer = Resources().CreateBuffer(desc);
    m_Buffers.push_back(buffer);
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(3 * i + 1);
    Resources().UpdateBuffer(buffer, bytes.data(), 0);
    std::vector<uint8_t> destination(16, 0);
    AsyncReadbackParams params;
    params.source = desc.computeBufferID;
    params.destination = destination.data();
    params.x = 8;
    params.width = 16;
    params.height = params.depth = 1;
    GfxAsyncReadbackData* data = Resources().CreateAsyncReadbackData();
    Resources().RequestAsyncReadbackData(data, &params);
    Resources().UpdateAsyncReadbackData(data, true);
    ASSERT_EQ(0, data->status);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 8, bytes.begin() + 24), destination);
    // Waiting on a done readback returns at once and leaves it done.
    Resources().UpdateAsyncReadbackData(data, true);
    EXPECT_EQ(0, data->status);
    // An unknown buffer or a range past its end encodes nothing and leaves the status.
    void* frameBuffer = Current();
    for (const uint32_t source : {desc.computeBufferID + 1000, desc.computeBufferID})
    {
        AsyncReadbackParams bad = params;
        bad.source = source;
        bad.x = source == desc.computeBufferID ? 56 : 0;
        Resources().RequestAsyncReadbackData(data, &bad);
        EXPECT_EQ(0, data->status) << source;
    }
    EXPECT_EQ(frameBuffer, Current());
    // A kind past the texture kinds fails.
    AsyncReadbackParams unknownKind = params;
    unknownKind.resourceKind = 6;
    Resources().RequestAsyncReadbackData(data, &unknownKind);
    EXPECT_EQ(GfxAsyncReadbackData::kStatusFailed, data->status);
    Resources().DeleteAsyncReadbackData(data);
}

TEST_F(MetalAsyncReadback, FrameTimingsAppearOnlyOnceAFrameCarriesUserData)
{
    FrameTimingManagerMetal& timing = *Resources().GetFrameTimingMetal();
    // Stats on only for the frame's CPU work: the commits of the presents add no GPU time of
    // their own, which would land in whichever frame is current when they complete.
    auto frame = [&](double firstGpu, double secondGpu) {
        Settings().enableFrameTimingStats = true;
        Resources().BeginFrame();
        if (firstGpu != 0.0)
        {
            timing.AddGpuTime(firstGpu);
            timing.AddGpuTime(secondGpu);
        }
        Resources().EndFrame();
        Settings().enableFrameTimingStats = false;
        const FrameTimingManagerMetal::FrameRecord record = timing.GetRecord(timing.GetCurrentIndex());
        Resources().PresentFrame();
        return record;
    };
    struct
    {
        float widthScale, heightScale;
        int32_t vSyncCount;
    } scale = {0.5f, 0.75f, 2};
    // Whatever record the device was handed before goes round the ring.
    Settings();
    kits::metal::WaitUntilGpuIdle();
    Resources().SetFrameTimingUserData(nullptr);
    for (int i = 0; i < 3; ++i)
        Resources().PresentFrame();
    // The frames before any user data report nothing.
    frame(0.0, 0.0);
    timing.CaptureTimings();
    EXPECT_EQ(0u, timing.GetCapturedTimingCount());
    Resources().SetFrameTimingUserData(&scale);
    timing.CaptureTimings();
    EXPECT_EQ(0u, timing.GetCapturedTimingCount()) << "only the current frame carries it";
    // The frame with the data: CPU stamps, and 3 + 5 ms of GPU time from its command buffers.
    const FrameTimingManagerMetal::FrameRecord measured = frame(0.003, 0.005);
    timing.CaptureTimings();
    ASSERT_EQ(1u, timing.GetCapturedTimingCount());
    const FrameTiming& captured = timing.GetCapturedTiming(0);
    EXPECT_GE(measured.cpuFrameEnd, measured.cpuFrameStart);
    EXPECT_EQ(measured.presentTime, captured.presentTime);
    EXPECT_EQ(measured.cpuFrameEnd, captured.cpuFrameEnd);
    EXPECT_DOUBLE_EQ(double(measured.cpuFrameEnd - measured.cpuFrameStart) / 10000.0, captured.cpuFrameTime);
    EXPECT_NEAR(8.0, captured.gpuFrameTime, 1e-9);
    EXPECT_EQ(0.75f, captured.heightScale);
    EXPECT_EQ(0.5f, captured.widthScale);
    EXPECT_EQ(2u, captured.syncInterval);
    // The next frame takes the data over: two frames, newest first.
    frame(0.0, 0.0);
    timing.CaptureTimings();
    ASSERT_EQ(2u, timing.GetCapturedTimingCount());
    EXPECT_EQ(measured.presentTime, timing.GetCapturedTiming(1).presentTime);
    EXPECT_GT(timing.GetCapturedTiming(0).presentTime, 0u);
    // Stats off: the frame's CPU stamps stay as they were.
    const uint64_t before = timing.GetRecord(timing.GetCurrentIndex()).cpuFrameStart;
    Resources().BeginFrame();
    EXPECT_EQ(before, timing.GetRecord(timing.GetCurrentIndex()).cpuFrameStart);
    Resources().EndFrame();
    Resources().SetFrameTimingUserData(nullptr);
}

using MetalPluginInterface = MetalReadback;

TEST_F(MetalPluginInterface, BothTablesActOnTheRealDevicesCommandBufferEncoderAndSurfaces)
{
    const ::MetalPluginInterface* tables[2] = {
        static_cast<const ::MetalPluginInterface*>(GetPluginInterfaceRegistry().GetInterfaceSplit(kMetalPluginInterfaceGUIDHigh, kMetalPluginInterfaceGUIDLow)),
        static_cast<const ::MetalPluginInterface*>(GetPluginInterfaceRegistry().GetInterfaceSplit(kMetalPluginInterfaceV2GUIDHigh, kMetalPluginInterfaceV2GUIDLow))};
    ASSERT_NE(nullptr, tables[0]);
    ASSERT_NE(nullptr, tables[1]);
    EXPECT_NE(tables[0], tables[1]) << "each identifier has its own copy";
    for (const ::MetalPluginInterface* table : tables)
    {
        EXPECT_EQ(Resources().GetNativeGfxDevice(), table->MetalDevice());
        EXPECT_EQ(GetMetalBundle(), table->MetalBundle());
        Encoder().EnsureCommandBuffer();
        EXPECT_EQ(Current(), table->CurrentCommandBuffer());
        EXPECT_EQ(nullptr, table->CurrentCommandEncoder());
        EXPECT_EQ(nullptr, table->CurrentRenderPassDescriptor());
        OpenPassOnBackBuffer();
        EXPECT_EQ(Encoder().GetRenderEncoder(), table->CurrentCommandEncoder());
        void* copy = table->CurrentRenderPassDescriptor();
        ASSERT_NE(nullptr, copy);
        EXPECT_NE(Encoder().GetPassDescriptor(), copy);
        ApiMetal::PassAttachment attachment;
        ASSERT_TRUE(ApiMetal::GetPassAttachment(copy, 0, attachment));
        EXPECT_EQ(static_cast<RenderSurfaceMetal*>(Resources().GetBackBufferColorSurface())->texture, attachment.texture);
        ApiMetal::Release(copy);
        table->EndCurrentCommandEncoder();
        EXPECT_EQ(nullptr, table->CurrentCommandEncoder());
    }
    const ::MetalPluginInterface& table = *tables[1];
    m_Surfaces.push_back(Resources().CreateRenderColorSurface(Resources().CreateTextureID(), 8, 8, 4, 1, kTexDim2D, kFormatRGBA8_UNorm, 0));
    RenderSurfaceMetal* color = static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    m_Surfaces.push_back(Resources().CreateRenderDepthSurface(Resources().CreateTextureID(), 8, 8, 1, 1, kTexDim2D, GraphicsFormat(2), 0));
    RenderSurfaceMetal* depth = static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    EXPECT_EQ(color, table.RenderSurfaceFromHandle(color));
    EXPECT_EQ(color->texture, table.TextureFromRenderSurface(color));
    EXPECT_EQ(color->resolveTexture, table.ResolvedTextureFromRenderSurface(color));
    EXPECT_NE(nullptr, color->resolveTexture);
    EXPECT_EQ(nullptr, table.StencilTextureFromRenderSurface(color));
    EXPECT_EQ(depth->stencilTexture, table.StencilTextureFromRenderSurface(depth));
    // A depth surface has no resolved texture, and asking fetches no drawable.
    depth->ownerDisplay = m_Surface;
    EXPECT_EQ(nullptr, table.ResolvedTextureFromRenderSurface(depth));
    EXPECT_EQ(m_Surface, depth->ownerDisplay);
    depth->ownerDisplay = nullptr;
}

TEST_F(MetalPluginInterface, NamesTakeMSAAAndResolvedSuffixesAndProgramsTheirFunctionsLabel)
{
    m_Surfaces.push_back(Resources().CreateRenderColorSurface(Resources().CreateTextureID(), 8, 8, 4, 1, kTexDim2D, kFormatRGBA8_UNorm, 0));
    RenderSurfaceMetal* multi = static_cast<RenderSurfaceMetal*>(m_Surfaces.back().object);
    RenderSurfaceMetal* single = Color(8);
    // A single-sample texture whose entry has a second object.
    void* second = ApiMetal::New2DTexture(GetMetalProcessState().device, 80, 8, 8, false);
    SetTextureIdSecondaryMetal(single->textureID, second);
    const struct
    {
        RenderSurfaceMetal* surface;
        void* secondary;
        const char* label;
        const char* resolved;
    } rows[] = {
        {multi, multi->resolveTexture, "Cam MSAA", "Cam MSAA resolved"},
        {single, second, "Tex", "Tex resolved"},
    };
    for (const auto& row : rows)
    {
        Resources().SetTextureName(row.surface->textureID, row.label[0] == 'C' ? "Cam" : "Tex");
        EXPECT_EQ(row.label, Tex(row.surface->texture)->label());
        EXPECT_EQ(row.resolved, Tex(row.secondary)->label());
    }
    SetTextureIdSecondaryMetal(single->textureID, nullptr);
    ApiMetal::Release(second);

    GfxBufferDesc desc;
    desc.size = 16;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    GfxBuffer* buffer = Resources().CreateBuffer(desc);
    m_Buffers.push_back(buffer);
    Resources().UpdateBuffer(buffer, nullptr, 0);
    Resources().SetBufferName(buffer, "Quad");
    Resources().SetBufferName(buffer, nullptr);
    EXPECT_EQ("Quad", static_cast<MTLBuffer*>(static_cast<BufferMetal*>(buffer)->allocation.buffer)->label());

    const char source[] = "vertex float4 vsMain() { return float4(0); }";
    GpuProgramMetal vertex(1);
    ASSERT_TRUE(CreateFromMetalSource(vertex, 1, source, sizeof(source) - 1, "vsMain"));
    Resources().SetGpuProgramName(&vertex, "Sprites/Default");
    EXPECT_EQ("Sprites/Default", vertex.GetName());
    EXPECT_EQ("Sprites/Default", static_cast<MTLFunction*>(vertex.GetFunction(kMetalNoRemapKey))->label);
    // Without a valid stage nothing changes.
    GpuProgramMetal stageless(1);
    stageless.m_Kind = -1;
    stageless.SetName("kept");
    Resources().SetGpuProgramName(&stageless, "other");
    EXPECT_EQ("kept", stageless.GetName());
}

std::vector<int32_t> s_PluginEvents;
uint32_t s_PluginFields[4];
const void* s_PluginPixels = nullptr;

void RecordingTextureUpdate(int32_t event, void* data)
{
    s_PluginEvents.push_back(event);
    uint8_t* record = static_cast<uint8_t*>(data);
    const bool second = event >= 9;
    if (event == 7 || event == 9)
    {
        std::memcpy(s_PluginFields, record + (second ? 20 : 16), sizeof(s_PluginFields));
        std::memcpy(record, &s_PluginPixels, sizeof(void*));
    }
}

TEST_F(MetalPluginInterface, ACustomUpdateDescribesTheTextureAndUploadsThePluginsPixels)
{
    void* texture = ApiMetal::New2DTexture(GetMetalProcessState().device, 115, 2, 2, false);
    const TextureID id = Resources().CreateTextureID();
    Resources().RegisterNativeTexture(id, intptr_t(texture), kTexDim2D);
    ApiMetal::Release(texture);
    // Half floats 0.5, 0.25, 1, 1 in every texel.
    const uint16_t half[4] = {0x3800, 0x3400, 0x3C00, 0x3C00};
    std::vector<uint16_t> pixels;
    for (int i = 0; i < 4; ++i)
        pixels.insert(pixels.end(), half, half + 4);
    const struct
    {
        bool second;
        const void* pixels;
        std::vector<int32_t> events;
    } rows[] = {
        {false, pixels.data(), {7, 8}},
        {true, nullptr, {9, 10}}, // no pixels: no upload, the end event still comes
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "second form " << row.second);
        uint8_t parameters[44] = {};
        parameters[0] = row.second ? 1 : 0;
        if (row.second)
        {
            const uint64_t wide = id;
            std::memcpy(parameters + 8 + 8, &wide, 8);
        }
        else
            std::memcpy(parameters + 8 + 12, &id, 4);
        s_PluginEvents.clear();
        s_PluginPixels = row.pixels;
        std::memset(Tex(GetTextureIdEntryMetal(id)->texture)->bytes(), 0, 2 * 2 * 8);
        Resources().IssuePluginCustomTextureUpdate(&RecordingTextureUpdate, 0, parameters);
        EXPECT_EQ(row.events, s_PluginEvents);
        EXPECT_EQ(17u, s_PluginFields[0]) << "RGBA16Float reads back as RGBAHalf";
        EXPECT_EQ(2u, s_PluginFields[1]);
        EXPECT_EQ(2u, s_PluginFields[2]);
        EXPECT_EQ(8u, s_PluginFields[3]);
        uint16_t texel[4];
        Tex(GetTextureIdEntryMetal(id)->texture)->getBytes(texel, 16, 0, MTLRegionMake3D(1, 1, 0, 1, 1, 1), 0, 0);
        EXPECT_EQ(row.pixels != nullptr ? half[1] : 0, texel[1]);
        EXPECT_EQ(row.pixels != nullptr ? half[2] : 0, texel[2]);
    }
    // An ID without a texture sends no events.
    uint8_t parameters[44] = {};
    const uint32_t unknown = id + 100;
    std::memcpy(parameters + 8 + 12, &unknown, 4);
    s_PluginEvents.clear();
    Resources().IssuePluginCustomTextureUpdate(&RecordingTextureUpdate, 0, parameters);
    EXPECT_TRUE(s_PluginEvents.empty());
    Resources().UnregisterNativeTexture(id);
    FreeTextureID(id);
}
} // namespace
