// The Metal device over the software Metal: its capabilities from the configured feature sets,
// system version and device name; the format tables; and the display frames of the device made
// through the shell (command buffers committed per frame, completion on the kit's GPU thread,
// the frame semaphore, splitting, queue changes and destruction with frames in flight).
#include <gtest/gtest.h>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <new>
#include <thread>
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Classes/Kestu/DisplayManager.h"
#include "Classes/Kestu/MetalHelper.h"
#include "Classes/KestuAppController.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Kits/Metal/Metal.h"
#include "Kits/Metal/MetalCompute.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIScreen.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRModule.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Testing/ScopedEnvironment.h"
#include "Runtime/Threads/CappedSemaphore.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"
#include "Runtime/GfxDevice/metal/PipelinesMetal.h"
#include "Runtime/GfxDevice/metal/StatesMetal.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/GfxDevice/metal/ComputeMetal.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
DrawBuffersRange MakeDrawRange(GfxPrimitiveType topology, uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex, uint32_t firstVertex, uint32_t vertexCount, uint32_t instances, uint32_t baseInstance)
{
    DrawBuffersRange r;
    r.topology = topology;
    r.firstIndexByte = firstIndexByte;
    r.indexCount = indexCount;
    r.baseVertex = baseVertex;
    r.firstVertex = firstVertex;
    r.vertexCount = vertexCount;
    r.instanceCount = instances;
    r.baseInstance = baseInstance;
    return r;
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// The kit's device with the feature sets and name of one case.
class MetalCaps : public testing::Test
{
protected:
    void SetUp() override
    {
        kits::sim::Reset();
        kits::sim::GetConfig().softMetal = true;
        m_Device = kits::Adopt(MTLCreateSystemDefaultDevice());
        ASSERT_TRUE(m_Device);
    }
    void TearDown() override
    {
        m_Device = nullptr;
        kits::sim::Reset();
    }
    GraphicsCaps Caps(std::vector<int32_t> featureSets, const char* name = "Apple A11 GPU", int32_t systemVersion = 140400)
    {
        kits::sim::GetConfig().metalFeatureSets = std::move(featureSets);
        kits::sim::GetConfig().metalDeviceName = name;
        GraphicsCaps caps;
        GfxDeviceMetal::InitCaps(caps, m_Device.get(), systemVersion);
        return caps;
    }

    kits::Ref<MTLDevice> m_Device;
};

TEST_F(MetalCaps, FeatureSetsDecideSizesColourTargetsAndTheFamilyFlags)
{
    ScopedEnvironment splitting("KESTU_METAL_SPLITTING_CB_COMMITS", nullptr);
    struct Case
    {
        std::vector<int32_t> sets;
        uint32_t maxSize;
        uint32_t colorTargets;
        bool family3v1, family3v2, preFamily3, heaps;
    };
    const Case cases[] = {
        {{0, 5}, 8192, 4, false, false, true, true},
        {{0, 1, 5}, 8192, 8, false, false, true, true},
        {{0, 4, 5}, 16384, 4, true, false, false, true},
        {{0}, 16384, 4, false, false, true, false},
        {{}, 16384, 4, false, false, true, false},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 16384, 8, true, true, false, true},
        {{7}, 16384, 4, false, true, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.sets));
        const GraphicsCaps caps = Caps(c.sets);
        EXPECT_EQ(c.maxSize, caps.maxTextureSize);
        EXPECT_EQ(c.maxSize, caps.maxCubeMapSize);
        EXPECT_EQ(c.maxSize, caps.maxRenderTextureSize);
        EXPECT_EQ(c.colorTargets, caps.maxColorRenderTargets);
        EXPECT_EQ(c.colorTargets == 8, (caps.shaderCaps & 0x10) != 0);
        EXPECT_EQ(c.family3v1, caps.metal.hasMultisampleDepthResolve);
        EXPECT_EQ(c.family3v1, caps.metal.hasIndirectDraw);
        EXPECT_EQ(c.family3v2, caps.metal.hasStoreAndMultisampleResolve);
        EXPECT_EQ(c.family3v2, caps.metal.usesDeferredStoreActions);
        EXPECT_EQ(c.family3v2, caps.metal.hasWideColorFormats);
        EXPECT_EQ(c.family3v2 ? 0x30000u : 0u, caps.shaderCaps & 0x30000);
        EXPECT_EQ(c.preFamily3, caps.metal.isPreFamily3Gpu);
        EXPECT_EQ(c.heaps, caps.metal.hasHeaps);
        EXPECT_EQ(c.family3v2, caps.IsFormatSupported(kFormatBGR10XR_UNorm, kFormatUsageRender, 0)) << "extended range only with 3 v2";
        EXPECT_EQ(c.colorTargets == 8, caps.IsFormatSupported(kFormatRGBA_ASTC4X4_UNorm, kFormatUsageSample, 0)) << "ASTC only with 2 v1";
        EXPECT_FALSE(caps.metal.splitsCommandBufferCommits);
    }
}

TEST_F(MetalCaps, NameSystemVersionAndFixedValues)
{
    struct Case
    {
        const char* name;
        int32_t systemVersion;
        bool has32BitIndices, intel, amd, nvidia, apple;
    };
    const Case cases[] = {
        {"Intel Iris Pro", 101303, false, true, false, false, false},
        {"Intel Iris Pro", 101304, true, true, false, false, false},
        {"INTEL HD", 90000, false, true, false, false, false},
        {"AMD Radeon Pro", 101303, true, false, true, false, false},
        {"NVIDIA GeForce", 101303, true, false, false, true, false},
        {"Apple A11 GPU", 80000, true, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.systemVersion));
        const GraphicsCaps caps = Caps({0, 1, 4, 5, 7}, c.name, c.systemVersion);
        EXPECT_EQ(c.has32BitIndices, caps.has32BitIndexBuffers);
        EXPECT_EQ(c.intel, caps.metal.isIntelGpu);
        EXPECT_EQ(c.amd, caps.metal.isAmdGpu);
        EXPECT_EQ(c.nvidia, caps.metal.isNvidiaGpu);
        EXPECT_EQ(c.apple, caps.metal.isAppleGpu);
        EXPECT_STREQ(c.name, caps.rendererString.c_str());
        EXPECT_EQ(c.systemVersion < 80100, caps.metal.needsStencilFaceSwap);
        EXPECT_EQ(c.systemVersion >= 100000, caps.hasMemorylessRenderTargets);
        EXPECT_EQ(c.systemVersion >= 90000, caps.metal.hasComputePipelineDescriptor);
    }
    const GraphicsCaps caps = Caps({0, 1, 4, 5, 7});
    EXPECT_STREQ("Apple", caps.vendorString.c_str());
    EXPECT_STREQ("Metal", caps.versionString.c_str());
    EXPECT_EQ(1, caps.activeTier);
    EXPECT_TRUE(caps.usesReverseZ);
    EXPECT_EQ(2048u, caps.maxTextureArraySlices);
    EXPECT_EQ(8u, caps.maxRandomWriteTargets);
    EXPECT_EQ(31u, caps.maxTextureUnits);
    EXPECT_EQ(16u, caps.maxAnisotropy);
    EXPECT_EQ(65536u, caps.maxConstantBufferSize);
    EXPECT_EQ(0x1Fu, caps.copyTextureSupport);
    EXPECT_FALSE(caps.hasTimerQueries);
    EXPECT_EQ(2, caps.npotRenderTextureSupport);
    EXPECT_EQ(0x10CFFBu | 0x30000u, caps.shaderCaps);
    EXPECT_TRUE(caps.metal.hasBufferOffsetRebind);
    EXPECT_TRUE(caps.metal.hasTextureViews);
    EXPECT_TRUE(caps.metal.hasFunctionLabel);
    EXPECT_EQ(kFormatRGBA8_SRGB, caps.defaultColorFormat);
    EXPECT_EQ(kFormatRGBA16_SFloat, caps.defaultHDRFormat);
    // Render-texture formats keep their multisample counts; RGBA32 float neither blends nor
    // multisamples, and the integer formats do not blend.
    EXPECT_TRUE(caps.IsFormatSupported(kFormatRGBA8_UNorm, kFormatUsageMSAA4, 0));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA32_SFloat, kFormatUsageMSAA4, 0));
    EXPECT_FALSE(caps.IsFormatSupported(kFormatRGBA16_UInt, kFormatUsageBlend, 0));
    EXPECT_TRUE(caps.IsFormatSupported(kFormatD32_SFloat, kFormatUsageRender, 0));
    // Renderable formats whose description marks them blendable gain 0x80; others do not.
    EXPECT_EQ(0x80u, caps.formatUsages[kFormatRGBA8_UNorm] & 0x80u);
    EXPECT_EQ(0x80u, caps.formatUsages[kFormatRGBA16_SFloat] & 0x80u);
    EXPECT_EQ(0u, caps.formatUsages[kFormatRG8_UNorm] & 0x80u);
    EXPECT_TRUE(caps.hasSRGBTextures);
    EXPECT_EQ(2u, caps.grabPassCount);
    EXPECT_EQ(1, caps.singlePassStereoMode);
}

TEST_F(MetalCaps, TheSplittingVariablePrintsItsReadingWheneverItIsSet)
{
    struct Case
    {
        const char* value;
        bool splits;
        const char* printed;
    };
    const Case cases[] = {
        {nullptr, false, nullptr},
        {"0", false, "Metal command buffer splitting enabled: 0"},
        {"1", true, "Metal command buffer splitting enabled: 1"},
        {"7", true, "Metal command buffer splitting enabled: 1"},
        {"yes", false, "Metal command buffer splitting enabled: 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value != nullptr ? c.value : "unset");
        ScopedEnvironment splitting("KESTU_METAL_SPLITTING_CB_COMMITS", c.value);
        metaltest::MetalConsoleCapture console;
        const GraphicsCaps caps = Caps({0, 1, 4, 5, 7});
        EXPECT_EQ(c.splits, caps.metal.splitsCommandBufferCommits);
        EXPECT_EQ(1u, CountOf(console.Printed(), "Initializing Metal device caps: Apple A11 GPU\n"));
        EXPECT_EQ(c.printed != nullptr ? 1u : 0u, CountOf(console.Printed(), "Metal command buffer splitting enabled: "));
        if (c.printed != nullptr)
            EXPECT_NE(std::string::npos, console.Printed().find(c.printed));
    }
}

// A call whose Metal objects are autoreleased.
struct MetalAutoreleasingCall
{
    int32_t Run(kits::objc::Object* object)
    {
        object->retain();
        object->autorelease();
        retainsInside = object->retainCount();
        return 7;
    }
    int32_t retainsInside = 0;
};

TEST(MetalAutoreleasePool, ObjectsAutoreleasedByTheCallGoWhenItReturns)
{
    kits::Ref<kits::objc::Object> object = kits::New<kits::objc::Object>();
    MetalAutoreleasingCall call;
    EXPECT_EQ(7, CallInAutoreleasePool(&call, &MetalAutoreleasingCall::Run, object.get()));
    EXPECT_EQ(2, call.retainsInside);
    EXPECT_EQ(1, object->retainCount());
}

TEST(MetalFormats, PixelFormatsToTextureFormatsSizesAndUses)
{
    struct Case
    {
        uint32_t pixelFormat;
        int32_t textureFormat;
        uint32_t bytes;
        int32_t minimumSize;
        bool renderable, blendable;
    };
    const Case cases[] = {
        {10, 63, 1, 1, true, true},       {20, 9, 2, 1, true, true},       {30, 62, 2, 1, true, true},
        {60, 62, 4, 1, true, true},       {65, 16, 4, 1, true, true},      {70, 4, 4, 1, true, true},
        {71, 4, 4, 1, true, true},        {80, 14, 4, 1, true, true},      {115, 17, 8, 1, true, true},
        {125, 20, 16, 1, true, false},    {53, 14, 4, 1, true, false},     {113, 14, 8, 1, false, false},
        {103, 14, 8, 1, true, false},     {123, 14, 16, 1, true, false},   {12, 14, 0, 1, false, false},
        {1, 14, 0, 1, false, false},      {250, 14, 0, 1, false, false},   {253, 14, 1, 1, false, false},
        {252, 14, 4, 1, false, false},    {260, 14, 8, 1, false, false},   {552, 14, 8, 1, true, true},
        {555, 14, 4, 1, true, true},      {160, 14, 0, 16, false, false},  {167, 14, 0, 8, false, false},
        {170, 14, 0, 4, false, false},    {171, 14, 0, 1, false, false},   {183, 14, 0, 4, false, false},
        {186, 14, 0, 4, false, false},    {187, 14, 0, 1, false, false},   {188, 14, 0, 5, false, false},
        {206, 14, 0, 5, false, false},    {208, 14, 0, 6, false, false},   {212, 14, 0, 8, false, false},
        {216, 14, 0, 10, false, false},   {218, 14, 0, 12, false, false},  {159, 14, 0, 1, false, false},
        {219, 14, 0, 1, false, false},    {0xFFFFFFFF, 14, 0, 1, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pixelFormat);
        EXPECT_EQ(c.textureFormat, GetTextureFormatFromPixelFormatMetal(c.pixelFormat));
        EXPECT_EQ(c.bytes, GetPixelFormatBytesPerPixelMetal(c.pixelFormat));
        EXPECT_EQ(c.minimumSize, GetPixelFormatMinimumSizeMetal(c.pixelFormat));
        EXPECT_EQ(c.renderable, IsColorRenderablePixelFormatMetal(c.pixelFormat));
        EXPECT_EQ(c.blendable, IsBlendablePixelFormatMetal(c.pixelFormat));
    }
}

TEST(MetalFormats, VertexChannelsAndShaderDataTypes)
{
    struct Channel
    {
        uint8_t format, dimension;
        uint32_t vertexFormat;
    };
    const Channel channels[] = {
        {0, 1, 28}, {0, 4, 31}, {1, 1, 0}, {1, 2, 25}, {2, 4, 9}, {3, 3, 8}, {4, 2, 10}, {5, 4, 21}, {6, 3, 23},
        {7, 1, 0},  {7, 2, 1},  {8, 4, 6}, {9, 3, 14}, {10, 2, 16}, {11, 1, 36}, {12, 4, 35},
        // Only the low four bits count; out of the table is invalid.
        {0, 0x32, 29}, {0, 0, 0}, {0, 5, 0}, {13, 1, 0},
    };
    for (const Channel& c : channels)
    {
        SCOPED_TRACE(std::to_string(c.format) + "x" + std::to_string(c.dimension));
        EXPECT_EQ(c.vertexFormat, GetVertexFormatMetal(VertexChannelInfo{0, 0, c.format, c.dimension}));
    }
    struct DataType
    {
        uint32_t type, format, formatWithSize, size;
    };
    const DataType types[] = {
        {3, 28, 28, 4},  {5, 30, 30, 16}, {6, 31, 31, 16}, {7, 0, 0, 16},   {11, 0, 0, 64},  {13, 0, 0, 32},  {16, 0, 53, 2},
        {18, 26, 26, 8}, {24, 0, 0, 32},  {31, 34, 34, 16}, {36, 39, 39, 16}, {37, 0, 50, 2}, {39, 0, 17, 8}, {41, 0, 49, 2},
        {43, 14, 14, 8}, {45, 0, 46, 1},  {47, 0, 5, 4},   {49, 0, 45, 1},  {52, 3, 3, 4},   {53, 0, 0, 1},   {55, 0, 0, 4},
        {0, 0, 0, 0},    {2, 0, 0, 0},    {57, 0, 0, 0},   {0x7FFFFFFF, 0, 0, 0},
    };
    for (const DataType& t : types)
    {
        SCOPED_TRACE(t.type);
        EXPECT_EQ(t.format, GetVertexFormatForDataTypeMetal(t.type));
        uint32_t format = 99;
        EXPECT_EQ(t.size, GetVertexFormatAndSizeForDataTypeMetal(t.type, &format));
        EXPECT_EQ(t.formatWithSize, format);
        EXPECT_EQ(t.size, GetVertexFormatAndSizeForDataTypeMetal(t.type));
    }
}

class MetalFrames : public metaltest::MetalDeviceTest
{
};

TEST_F(MetalFrames, TwentyFramesCommitTwentyBuffersAndPublishTheLastCompletedFrame)
{
    const uint64_t committed = m_Surface->commandQueue->committedBuffers();
    const uint64_t presented = m_Surface->layer->presentCount();
    const uint32_t first = FrameCounter();
    ASSERT_GE(first, 1u) << "the shell's surfaces began a display frame";
    for (int i = 0; i < 20; ++i)
        shelltest::PresentClearedFrame(0.0f, 0.0f, 1.0f);
    EXPECT_EQ(committed + 20, m_Surface->commandQueue->committedBuffers());
    EXPECT_EQ(presented + 20, m_Surface->layer->presentCount());
    EXPECT_EQ(first + 20, FrameCounter());
    Device().Finish();
    kits::metal::WaitUntilGpuIdle();
    // The twentieth frame carried the counter's value from before its present.
    EXPECT_EQ(first + 19, CompletedFrame());
    EXPECT_EQ(4, SemaphoreCount());
    EXPECT_EQ(m_Surface->commandQueue->committedBuffers(), m_Surface->commandQueue->completedBuffers());
}

TEST_F(MetalFrames, AFrameEndedWithoutPresentCommitsAndPublishesItWithoutPresenting)
{
    const uint64_t presented = m_Surface->layer->presentCount();
    const uint64_t committed = m_Surface->commandQueue->committedBuffers();
    const uint32_t frame = FrameCounter();
    const float red[4] = {1, 0, 0, 1};
    Device().Clear(kGfxClearColor, red, 1.0f, 0);
    Device().EndFrameWithoutPresent();
    EXPECT_EQ(nullptr, Current());
    EXPECT_EQ(committed + 1, m_Surface->commandQueue->committedBuffers());
    kits::metal::WaitUntilGpuIdle();
    EXPECT_EQ(frame, CompletedFrame());
    EXPECT_EQ(presented, m_Surface->layer->presentCount());
    EXPECT_EQ(4, SemaphoreCount());
}

TEST_F(MetalFrames, FinishCommitsWithoutWaitingAndLeavesAFreshCommandBuffer)
{
    kits::metal::SetGpuPaused(true);
    kits::Ref<MTLCommandBuffer> frame(Current());
    ASSERT_TRUE(frame);
    Device().Finish();
    EXPECT_EQ(MTLCommandBufferStatusScheduled, frame->status());
    ASSERT_NE(nullptr, Current());
    EXPECT_NE(frame.get(), Current());
    kits::metal::SetGpuPaused(false);
}

TEST_F(MetalFrames, PresentsWithoutACommandBufferNeverBlock)
{
    // A display without a queue gives the device no command buffer after the frame that has one.
    MTLCommandQueue* queue = m_Surface->commandQueue;
    m_Surface->commandQueue = nullptr;
    Device().PresentFrame();
    EXPECT_EQ(nullptr, Current());
    kits::metal::WaitUntilGpuIdle();
    kits::metal::SetGpuPaused(true);
    for (int i = 0; i < 10; ++i)
    {
        Device().PresentFrame();
        EXPECT_EQ(nullptr, Current());
    }
    EXPECT_EQ(4, SemaphoreCount());
    m_Surface->commandQueue = queue;
    kits::metal::SetGpuPaused(false);
}

TEST_F(MetalFrames, TheFifthFrameWaitsForOneCompletionWhileFourAreInFlight)
{
    kits::metal::SetGpuPaused(true);
    const uint64_t committed = m_Surface->commandQueue->committedBuffers();
    for (int i = 0; i < 4; ++i)
        shelltest::PresentClearedFrame(1.0f, 0.0f, 0.0f);
    EXPECT_EQ(0, SemaphoreCount());
    EXPECT_EQ(committed + 4, m_Surface->commandQueue->committedBuffers());
    // Let one buffer complete once this thread sleeps on the semaphore in the fifth present.
    std::atomic<bool> sawWaiter{false};
    std::atomic<uint64_t> committedWhileWaiting{0};
    std::thread gpu([&] {
        while (SemaphoreCount() >= 0)
            std::this_thread::yield();
        sawWaiter = true;
        committedWhileWaiting = m_Surface->commandQueue->committedBuffers();
        kits::metal::CompletePausedBuffers(1);
    });
    shelltest::PresentClearedFrame(1.0f, 0.0f, 0.0f);
    gpu.join();
    EXPECT_TRUE(sawWaiter);
    EXPECT_EQ(committed + 4, committedWhileWaiting.load()) << "the fifth frame commits after the wait";
    EXPECT_EQ(committed + 5, m_Surface->commandQueue->committedBuffers());
    kits::metal::SetGpuPaused(false);
}

TEST_F(MetalFrames, WithSplittingTheCommitWaitsForTheOpenEncoderToEnd)
{
    GetGraphicsCaps().metal.splitsCommandBufferCommits = true;
    OpenPassOnBackBuffer();
    kits::Ref<MTLCommandBuffer> encoding(Current());
    Device().SplitCommandBuffer();
    EXPECT_EQ(MTLCommandBufferStatusNotEnqueued, encoding->status());
    EXPECT_EQ(encoding.get(), Current());
    Device().EndRenderPass(true);
    EXPECT_GE(encoding->status(), MTLCommandBufferStatusScheduled);
    ASSERT_NE(nullptr, Current());
    EXPECT_NE(encoding.get(), Current());
    // Deferred store actions were settled before the end: a stored back buffer.
    const std::vector<kits::Ref<MTLCommandEncoder>>& encoders = encoding->encoders();
    ASSERT_EQ(1u, encoders.size());
    EXPECT_EQ(MTLStoreActionStore, kits::Cast<MTLRenderCommandEncoder>(encoders[0].get())->passDescriptor()->colorAttachment(0)->storeAction);

    // Without an open encoder a change of targets commits at once.
    kits::Ref<MTLCommandBuffer> next(Current());
    RenderSurfaceBase* target = Device().CreateRenderColorSurface(0, 8, 8, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, 0).object;
    Device().SetRenderTargets(target, nullptr);
    EXPECT_GE(next->status(), MTLCommandBufferStatusScheduled);
    EXPECT_EQ(nullptr, Current());
    RenderSurfaceHandle handle{target};
    Device().DestroyRenderSurface(handle);
    GetGraphicsCaps().metal.splitsCommandBufferCommits = false;
}

TEST_F(MetalFrames, ASetStoreActionIsLeftAsItIsWhenTheEncoderEnds)
{
    void* pass = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalRenderPassDescriptor));
    ApiMetal::PassAttachment color;
    color.texture = static_cast<RenderSurfaceMetal*>(Device().GetBackBufferColorSurface())->texture;
    color.storeAction = 0;
    ApiMetal::SetPassAttachment(pass, 0, color);
    Encoder().BeginRenderEncoding(pass);
    Device().EndRenderPass(true);
    ApiMetal::GetPassAttachment(pass, 0, color);
    EXPECT_EQ(0u, color.storeAction);
    ApiMetal::Release(pass);
}

TEST_F(MetalFrames, AQueueChangeInvalidatesTheStateAndCommitsOnTheOldQueue)
{
    Device().SetStencilState(nullptr, 7);
    ASSERT_EQ(7, Encoder().stencilRef);
    kits::Ref<MTLCommandBuffer> old(Current());
    MTLCommandQueue* oldQueue = m_Surface->commandQueue;
    const uint64_t committed = oldQueue->committedBuffers();
    kits::Ref<MTLCommandQueue> replacement = m_Surface->device->newCommandQueue();
    m_Surface->commandQueue = replacement.get();
    const float black[4] = {0, 0, 0, 1};
    Device().Clear(kGfxClearColor, black, 1.0f, 0);
    EXPECT_EQ(-1, Encoder().stencilRef);
    EXPECT_TRUE(Device().IsRasterStateDirty());
    EXPECT_EQ(committed + 1, oldQueue->committedBuffers());
    EXPECT_GE(old->status(), MTLCommandBufferStatusScheduled);
    ASSERT_NE(nullptr, Current());
    EXPECT_EQ(replacement.get(), Current()->commandQueue());
    m_Surface->commandQueue = oldQueue;
    Device().Finish();
}

namespace
{
// A VR module that presents on a queue of its own, published while it lives.
class PresentingVRModule : public IVRModule
{
public:
    PresentingVRModule() { SetModuleInterface<IVRModule>(this); }
    ~PresentingVRModule() override { SetModuleInterface<IVRModule>(nullptr); }
    void NotifyGfxDevice(int32_t, intptr_t) override {}
    uint32_t GetFramePacing() override { return 0; }
    bool GetStereoCullingParameters(int32_t, Matrix4x4f&, Matrix4x4f&, float&) override { return false; }
    bool UsesSeparatePresentationQueue() override { return true; }
};
} // namespace

TEST_F(MetalFrames, BackBufferPassesGoOnTheDisplaysSecondQueueWhenVRPresentsOnOne)
{
    MTLCommandQueue* main = m_Surface->commandQueue;
    MTLCommandQueue* presentation = m_Surface->drawableCommandQueue;
    ASSERT_NE(nullptr, presentation);
    ASSERT_NE(main, presentation);
    Device().Finish();
    OpenPassOnBackBuffer();
    EXPECT_EQ(main, Current()->commandQueue()) << "without a VR module";
    Device().Finish();
    {
        PresentingVRModule vr;
        OpenPassOnBackBuffer();
        EXPECT_EQ(presentation, Current()->commandQueue());
        // A pass into a texture of the engine's own goes back to the main queue.
        RenderSurfaceHandle color = Device().CreateRenderColorSurface(0, 8, 8, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, 0);
        Device().SetRenderTargets(color.object, nullptr);
        const float black[4] = {0, 0, 0, 1};
        Device().Clear(kGfxClearColor, black, 1.0f, 0);
        EXPECT_EQ(main, Current()->commandQueue());
        Device().Finish();
        Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
        Device().DestroyRenderSurface(color);
    }
}

TEST_F(MetalFrames, StereoBufferOperationsDoNothingAndViewportAndScissorAreTheDevices)
{
    ISinglePassStereoImpl& stereo = Device();
    const float values[16] = {1, 2, 3, 4};
    stereo.InitStereoConstantBuffer(0, 1088ull << 32, values);
    stereo.UpdateStereoRecord64(0, 0, values);
    stereo.UpdateStereoRecord16(1, 16, values);
    stereo.SetViewport(RectInt(1, 2, 3, 4));
    EXPECT_EQ(RectInt(1, 2, 3, 4), Device().GetViewport());
    Device().DisableScissor();
    const RectInt rects[2] = {RectInt(0, 0, 1, 1), RectInt(1, 1, 1, 1)};
    stereo.ApplyScissorRects(rects);
    EXPECT_TRUE(Device().IsScissorEnabled());
}

TEST_F(MetalFrames, DestructionWaitsForTheFramesInFlight)
{
    kits::metal::SetGpuPaused(true);
    for (int i = 0; i < 3; ++i)
        shelltest::PresentClearedFrame(0.0f, 1.0f, 0.0f);
    kits::Ref<MTLCommandQueue> queue(m_Surface->commandQueue);
    ASSERT_LT(queue->completedBuffers(), queue->committedBuffers());
    // The GPU goes on once the device is being destroyed.
    static std::atomic<bool> s_ShuttingDown;
    s_ShuttingDown = false;
    auto onEvent = [](int32_t event) {
        if (event == kGfxDeviceEventShutdown)
            s_ShuttingDown = true;
    };
    GlobalCallbacks::Get().graphicsDeviceEvent.Register(onEvent);
    std::thread gpu([] {
        while (!s_ShuttingDown)
            std::this_thread::yield();
        kits::metal::CompletePausedBuffers(100);
    });
    DestroyDisplaysEngineSurfaces();
    DestroyGfxDevice();
    const uint64_t completedAtReturn = queue->completedBuffers();
    gpu.join();
    GlobalCallbacks::Get().graphicsDeviceEvent.Unregister(onEvent);
    EXPECT_EQ(queue->committedBuffers(), completedAtReturn);
    EXPECT_EQ(nullptr, GetMetalProcessState().frameSemaphore);
    kits::metal::SetGpuPaused(false);
}
}

class MetalRenderPasses : public metaltest::MetalDeviceTest
{
protected:
    void TearDown() override
    {
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = m_StoreAndResolve;
        GetGraphicsCaps().metal.usesDeferredStoreActions = m_DeferredStores;
        metaltest::MetalDeviceTest::TearDown();
    }
    MTLRenderCommandEncoder* OpenEncoder() const { return static_cast<MTLRenderCommandEncoder*>(Encoder().GetRenderEncoder()); }

    bool m_StoreAndResolve = GetGraphicsCaps().metal.hasStoreAndMultisampleResolve;
    bool m_DeferredStores = GetGraphicsCaps().metal.usesDeferredStoreActions;
};

TEST_F(MetalRenderPasses, StoreActionsOfEveryEngineActionWithAndWithoutAResolveTexture)
{
    constexpr uint32_t kMemoryless = 3;
    struct Row
    {
        int32_t storeAction;
        uint32_t msaaHint;
        uint32_t storageMode;
        bool resolve;
        bool force;
        bool storeAndResolveCap;
        MTLStoreAction expected;
    };
    const Row rows[] = {
        {0, 0, 0, false, false, true, MTLStoreActionStore},
        {1, 0, 0, false, false, true, MTLStoreActionStore},
        {2, 0, 0, false, false, true, MTLStoreActionStore},
        {3, 0, 0, false, false, true, MTLStoreActionDontCare},
        {9, 0, 0, false, false, true, MTLStoreActionDontCare},
        // Single-sample rendering without store-and-resolve stores whatever was asked.
        {3, 4, 0, false, false, false, MTLStoreActionStore},
        {3, 4, 0, false, false, true, MTLStoreActionDontCare},
        {3, 4, 0, true, false, false, MTLStoreActionMultisampleResolve},
        {0, 0, 0, true, false, true, MTLStoreActionStoreAndMultisampleResolve},
        {0, 0, 0, true, false, false, MTLStoreActionMultisampleResolve},
        {0, 0, kMemoryless, true, false, true, MTLStoreActionMultisampleResolve},
        {1, 0, 0, true, false, true, MTLStoreActionMultisampleResolve},
        {1, 0, 0, true, true, true, MTLStoreActionStoreAndMultisampleResolve},
        {2, 0, 0, true, false, true, MTLStoreActionStoreAndMultisampleResolve},
        {3, 0, 0, true, true, true, MTLStoreActionMultisampleResolve},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "store " << row.storeAction << " hint " << row.msaaHint << " resolve " << row.resolve << " force " << row.force << " cap "
                                        << row.storeAndResolveCap);
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = row.storeAndResolveCap;
        EXPECT_EQ(uint32_t(row.expected), GetMetalStoreAction(row.storeAction, row.msaaHint, row.storageMode, row.resolve, row.force));
    }
}

TEST_F(MetalRenderPasses, TheSameTargetsTakeNewActionsButADiscardStaysAndThePassStaysOpen)
{
    RenderTargetSetup setup;
    setup.InitSingle(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    setup.colorStoreAction[0] = kRenderBufferStoreDontCare;
    setup.depthStoreAction = kRenderBufferStoreDontCare;
    Device().SetRenderTargets(setup);
    const float blue[4] = {0, 0, 1, 1};
    Device().Clear(kGfxClearColor, blue, 1.0f, 0);
    void* encoder = Encoder().GetRenderEncoder();
    ASSERT_NE(nullptr, encoder);
    setup.colorStoreAction[0] = kRenderBufferStoreStore;
    setup.depthStoreAction = kRenderBufferStoreStore;
    setup.colorLoadAction[0] = kRenderBufferLoadDontCare;
    Device().SetRenderTargets(setup);
    EXPECT_EQ(encoder, Encoder().GetRenderEncoder());
    EXPECT_EQ(kRenderBufferStoreDontCare, Encoder().currentSetup.colorStoreAction[0]);
    EXPECT_EQ(kRenderBufferStoreDontCare, Encoder().currentSetup.depthStoreAction);
    EXPECT_EQ(kRenderBufferLoadDontCare, Encoder().currentSetup.colorLoadAction[0]);
}

TEST_F(MetalRenderPasses, AClearOutsideAPassIsThePassLoadActionsWithReversedDepthAndNoDraw)
{
    GetGraphicsCaps().metal.usesDeferredStoreActions = false;
    Device().PresentFrame();
    Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    const float color[4] = {0.25f, 0.6f, 0.75f, 1.0f};
    Device().Clear(kGfxClearColor | kGfxClearDepth, color, 0.25f, 0);
    MTLRenderCommandEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    EXPECT_TRUE(encoder->commands().empty()) << "the clear draws nothing";
    MTLRenderPassColorAttachmentDescriptor* attachment = encoder->passDescriptor()->colorAttachment(0);
    EXPECT_EQ(MTLLoadActionClear, attachment->loadAction);
    EXPECT_EQ(MTLStoreActionStore, attachment->storeAction);
    EXPECT_DOUBLE_EQ(0.6f, attachment->clearColor.green);
    // The software GPU ran the load action: 0.25, 0.6, 0.75 of 255 round to 64, 153, 191.
    ASSERT_TRUE(attachment->texture);
    ASSERT_EQ(MTLPixelFormatBGRA8Unorm, attachment->texture->pixelFormat());
    const uint8_t* pixel = attachment->texture->bytes();
    EXPECT_EQ(191, pixel[0]);
    EXPECT_EQ(153, pixel[1]);
    EXPECT_EQ(64, pixel[2]);
    EXPECT_EQ(255, pixel[3]);
    MTLRenderPassDepthAttachmentDescriptor* depth = encoder->passDescriptor()->depthAttachment();
    ASSERT_TRUE(depth->texture);
    EXPECT_EQ(MTLLoadActionClear, depth->loadAction);
    EXPECT_DOUBLE_EQ(0.75, depth->clearDepth);
    // A second clear inside the pass opens no other pass.
    Device().Clear(kGfxClearColor, color, 1.0f, 0);
    EXPECT_EQ(encoder, OpenEncoder());
}

TEST_F(MetalRenderPasses, AClearInsideAPassDrawsAQuadThatKeepsDepthAndStencilForAColourClearAndRestoresTheStates)
{
    GetGraphicsCaps().metal.usesDeferredStoreActions = false;
    Device().PresentFrame();
    Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    const float red[4] = {1, 0, 0, 1};
    Device().Clear(kGfxClearColor | kGfxClearDepth | kGfxClearStencil, red, 0.25f, 7);
    MTLRenderCommandEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    // States of the caller's own, which the clear must hand back.
    GfxBlendState blend;
    blend.renderTarget[0].renderTargetWriteMask = 0x3;
    GfxDepthState depth;
    depth.depthFunction = kFuncGreater;
    GfxStencilState stencil;
    stencil.stencilEnabled = true;
    GfxRasterState raster;
    raster.cullMode = kCullFront;
    const DeviceBlendState* blendState = Device().CreateBlendState(blend);
    const DeviceDepthState* depthState = Device().CreateDepthState(depth);
    const DeviceStencilState* stencilState = Device().CreateStencilState(stencil);
    const DeviceRasterState* rasterState = Device().CreateRasterState(raster);
    Device().SetBlendState(blendState);
    Device().SetDepthState(depthState);
    Device().SetStencilState(stencilState, 5);
    Device().SetRasterState(rasterState);
    Device().SetWireframe(true);

    // 0.2, 0.6, 0.4 of 255 round to 51, 153, 102.
    const float color[4] = {0.2f, 0.6f, 0.4f, 1.0f};
    Device().Clear(kGfxClearColor, color, 0.5f, 3);
    EXPECT_EQ(encoder, OpenEncoder()) << "the clear stays in the pass";
    std::string pipeline;
    int32_t draws = 0;
    for (const kits::metal::CommandRecord& command : encoder->commands())
    {
        if (command.call == "setRenderPipelineState:")
            pipeline = static_cast<const MTLRenderPipelineState*>(command.objects[0].get())->label();
        draws += command.call.rfind("draw", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(1, draws);
    EXPECT_EQ("Hidden/InternalClearMetal", pipeline);
    // The quad's own states: depth always without writes, no stencil test, no culling.
    const MTLDepthStencilState* quadDepthStencil = nullptr;
    NSUInteger quadCull = 99;
    for (const kits::metal::CommandRecord& command : encoder->commands())
    {
        if (command.call == "setDepthStencilState:")
            quadDepthStencil = static_cast<const MTLDepthStencilState*>(command.objects[0].get());
        if (command.call == "setCullMode:")
            quadCull = command.values[0];
    }
    ASSERT_NE(nullptr, quadDepthStencil);
    EXPECT_EQ(7u, quadDepthStencil->descriptor().depthCompareFunction);
    EXPECT_FALSE(quadDepthStencil->descriptor().depthWriteEnabled);
    EXPECT_EQ(0u, quadCull);
    MTLTexture* target = encoder->passDescriptor()->colorAttachment(0)->texture.get();
    ASSERT_NE(nullptr, target);
    for (const NSUInteger x : {NSUInteger(0), target->width() / 2, target->width() - 1})
        for (const NSUInteger y : {NSUInteger(0), target->height() / 2, target->height() - 1})
        {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            EXPECT_EQ(0x339966FFu, target->pixelRGBA(x, y));
        }
    // Depth keeps 1 - 0.25 and stencil 7 from the pass's load actions.
    if (MTLTexture* depthTexture = encoder->passDescriptor()->depthAttachment()->texture.get(); depthTexture != nullptr && depthTexture->pixelFormat() == MTLPixelFormatDepth32Float)
    {
        float stored = 0.0f;
        std::memcpy(&stored, depthTexture->bytes() + (depthTexture->height() / 2) * depthTexture->bytesPerRow() + (depthTexture->width() / 2) * 4, 4);
        EXPECT_FLOAT_EQ(0.75f, stored);
    }
    else
        ADD_FAILURE() << "no depth texture";
    if (MTLTexture* stencilTexture = encoder->passDescriptor()->stencilAttachment()->texture.get(); stencilTexture != nullptr && stencilTexture->pixelFormat() == MTLPixelFormatStencil8)
        EXPECT_EQ(7, stencilTexture->bytes()[0]);

    // Every saved state is back: the next draw sends the caller's states.
    EXPECT_EQ(blendState, Encoder().blendState);
    EXPECT_EQ(depthState, Encoder().depthState);
    EXPECT_EQ(stencilState, Encoder().stencilState);
    EXPECT_EQ(5, Encoder().stencilRef);
    EXPECT_EQ(rasterState, Encoder().rasterState);
    EXPECT_TRUE(Device().GetWireframe());
    EXPECT_EQ(nullptr, Device().GetStageProgram(kShaderVertex));
    EXPECT_TRUE(Device().IsDepthStencilStateDirty());
    EXPECT_TRUE(Device().IsRasterStateDirty());
    Device().SetWireframe(false);

    // A stencil-only clear leaves the colour (write mask 0) and writes stencil 0 under the quad.
    const float blue[4] = {0, 0, 1, 1};
    Device().Clear(kGfxClearStencil, blue, 0.5f, 3);
    EXPECT_EQ(0x339966FFu, target->pixelRGBA(target->width() / 2, target->height() / 2));
    MTLTexture* stencilTexture = encoder->passDescriptor()->stencilAttachment()->texture.get();
    ASSERT_NE(nullptr, stencilTexture);
    ASSERT_EQ(MTLPixelFormatStencil8, stencilTexture->pixelFormat());
    EXPECT_EQ(0, stencilTexture->bytes()[(stencilTexture->height() / 2) * stencilTexture->bytesPerRow() + stencilTexture->width() / 2]);
}

TEST_F(MetalRenderPasses, TheDrawableIsAcquiredWhenTheFirstBackBufferPassOpensOncePerFrame)
{
    Device().PresentFrame();
    const uint64_t handedOut = m_Surface->layer->drawablesHandedOut();
    Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    EXPECT_EQ(handedOut, m_Surface->layer->drawablesHandedOut()) << "binding the targets opens no pass";
    Device().BeforeDrawCall();
    ASSERT_TRUE(Encoder().IsInRenderEncoder());
    EXPECT_TRUE(Encoder().RendersToBackBuffer());
    EXPECT_EQ(handedOut + 1, m_Surface->layer->drawablesHandedOut());
    Device().EndRenderPass(true);
    const float red[4] = {1, 0, 0, 1};
    Device().Clear(kGfxClearColor, red, 1.0f, 0);
    EXPECT_EQ(handedOut + 1, m_Surface->layer->drawablesHandedOut());
    // Each pass of the same formats shares its pass format index.
    const int16_t index = Device().GetPassFormatIndex();
    EXPECT_GE(index, 0);
    Device().EndRenderPass(true);
    Device().BeforeDrawCall();
    EXPECT_EQ(index, Device().GetPassFormatIndex());
    Device().PresentFrame();
    Device().BeforeDrawCall();
    EXPECT_EQ(handedOut + 2, m_Surface->layer->drawablesHandedOut());
}

TEST(MetalFinalBlit, AspectFitCentresTheLargestRectangleRoundedDown)
{
    struct Row
    {
        int32_t sourceWidth, sourceHeight, destinationWidth, destinationHeight;
        RectInt expected;
    };
    const Row rows[] = {
        {100, 50, 200, 200, RectInt(0, 50, 200, 100)}, {50, 100, 200, 200, RectInt(50, 0, 100, 200)}, {3, 2, 10, 10, RectInt(0, 2, 10, 6)},
        {200, 200, 200, 200, RectInt(0, 0, 200, 200)}, {16, 9, 7, 7, RectInt(0, 2, 7, 3)},            {0, 5, 10, 10, RectInt(0, 0, 0, 0)},
        {5, 5, 0, 10, RectInt(0, 0, 0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.sourceWidth << "x" << row.sourceHeight << " into " << row.destinationWidth << "x" << row.destinationHeight);
        const RectInt fitted = AspectFitRect(row.sourceWidth, row.sourceHeight, row.destinationWidth, row.destinationHeight);
        EXPECT_EQ(row.expected.x, fitted.x);
        EXPECT_EQ(row.expected.y, fitted.y);
        EXPECT_EQ(row.expected.width, fitted.width);
        EXPECT_EQ(row.expected.height, fitted.height);
    }
}

class MetalFinalBlitOnDevice : public metaltest::MetalFramesSetByTest
{
protected:
    void TearDown() override
    {
        Device().SetFinalBlitTarget(nullptr);
        if (m_Source != 0)
            Resources().DeleteTexture(m_Source);
        metaltest::MetalFramesSetByTest::TearDown();
    }
    kits::Ref<MTLTexture> NewTexture(uint32_t width, uint32_t height, const float color[4])
    {
        kits::Ref<MTLTexture> texture(static_cast<MTLTexture*>(ApiMetal::New2DTexture(GetMetalDevice(), MTLPixelFormatBGRA8Unorm, width, height, false)));
        texture->release();
        texture->fill(color);
        return texture;
    }

    TextureID m_Source = 0;
};

TEST_F(MetalFinalBlitOnDevice, AKeepAspectBlitLetterboxesInOpaqueBlackAndAPlainOneFillsTheDestination)
{
    const float green[4] = {0, 1, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    kits::Ref<MTLTexture> source = NewTexture(100, 50, green);
    m_Source = Resources().CreateTextureID();
    RegisterNativeTextureMetal(m_Source, source.get(), false);
    for (const bool keepAspect : {true, false})
    {
        SCOPED_TRACE(keepAspect);
        kits::Ref<MTLTexture> destination = NewTexture(200, 200, white);
        FinalBlitMetal(destination.get());
        BlitTextureIdMetal(m_Source, keepAspect);
        EXPECT_FALSE(Encoder().IsInRenderEncoder()) << "the blit's pass ended";
        const uint32_t black = 0x000000FF;
        const uint32_t inside = 0x00FF00FF;
        struct Probe
        {
            uint32_t x, y;
            bool inFittedRect;
        };
        const Probe probes[] = {{0, 0, false}, {100, 49, false}, {0, 50, true}, {199, 50, true}, {100, 149, true}, {100, 150, false}, {199, 199, false}};
        for (const Probe& probe : probes)
        {
            SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y);
            EXPECT_EQ(!keepAspect || probe.inFittedRect ? inside : black, destination->pixelRGBA(probe.x, probe.y));
        }
    }
}

TEST_F(MetalFinalBlitOnDevice, TheBlitIsADrawOfItsPipelineSamplingTheSourceLinearly)
{
    // A red and a blue texel stretched over four pixels: pixel centre x + 0.5 of 4 falls at
    // texel coordinate (x + 0.5) / 2 - 0.5, so the weights of blue are 0, 0.25, 0.75 and 1.
    kits::Ref<MTLTexture> source(static_cast<MTLTexture*>(ApiMetal::New2DTexture(GetMetalDevice(), MTLPixelFormatBGRA8Unorm, 2, 1, false)));
    source->release();
    const uint8_t texels[8] = {0, 0, 255, 255, 255, 0, 0, 255};
    std::memcpy(source->bytes(), texels, sizeof(texels));
    m_Source = Resources().CreateTextureID();
    RegisterNativeTextureMetal(m_Source, source.get(), false);
    const float white[4] = {1, 1, 1, 1};
    kits::Ref<MTLTexture> destination = NewTexture(4, 1, white);
    FinalBlitMetal(destination.get());
    BlitTextureIdMetal(m_Source, false);
    const float blue[4] = {0.0f, 0.25f, 0.75f, 1.0f};
    for (uint32_t x = 0; x < 4; ++x)
    {
        SCOPED_TRACE(x);
        const uint32_t red = uint32_t(std::lround((1.0f - blue[x]) * 255.0f)), blueByte = uint32_t(std::lround(blue[x] * 255.0f));
        EXPECT_EQ(red << 24 | blueByte << 8 | 0xFF, destination->pixelRGBA(x, 0));
    }
    // The pixels came from an indexed draw of the "Final Blit" pipeline.
    MTLCommandBuffer* commandBuffer = static_cast<MTLCommandBuffer*>(Encoder().GetMainCommandBuffer());
    ASSERT_NE(nullptr, commandBuffer);
    const MTLRenderCommandEncoder* blit = nullptr;
    for (const kits::Ref<MTLCommandEncoder>& encoder : commandBuffer->encoders())
        if (const MTLRenderCommandEncoder* render = dynamic_cast<const MTLRenderCommandEncoder*>(encoder.get()))
            blit = render;
    ASSERT_NE(nullptr, blit);
    std::vector<std::string> calls;
    std::string label;
    for (const kits::metal::CommandRecord& command : blit->commands())
    {
        calls.push_back(command.call);
        if (command.call == "setRenderPipelineState:")
            label = static_cast<const MTLRenderPipelineState*>(command.objects[0].get())->label();
    }
    EXPECT_EQ("Final Blit", label);
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:", calls.back());
    EXPECT_EQ(6u, blit->commands().back().values[1]);
}

TEST_F(MetalRenderPasses, ViewportAndScissorResetToTheFirstColourSurfaceAtTheMipLevel)
{
    RenderSurfaceBase* target = Device().CreateRenderColorSurface(0, 8, 6, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, 0).object;
    ASSERT_NE(nullptr, target);
    RenderTargetSetup setup;
    setup.InitSingle(target, nullptr);
    setup.mipLevel = 1;
    Device().SetViewport(RectInt(1, 1, 2, 2));
    Device().SetRenderTargets(setup);
    EXPECT_EQ(RectInt(0, 0, 4, 3), Device().GetViewport());
    EXPECT_EQ(RectInt(0, 0, 4, 3), Device().GetScissorRect());
    Device().SetScissorRect(RectInt(1, 1, 1, 1));
    Device().DisableScissor();
    EXPECT_FALSE(Device().IsScissorEnabled());
    EXPECT_EQ(RectInt(0, 0, 4, 3), Device().GetScissorRect());
    // The pass ends back on the 16 x 16 back buffer; the setup's other fields, mip level 1
    // among them, stay.
    Device().SetViewport(RectInt(1, 1, 2, 2));
    Device().BeforeDrawCall();
    Device().EndRenderPass(false);
    EXPECT_EQ(RectInt(0, 0, 8, 8), Device().GetViewport());
    RenderSurfaceHandle handle{target};
    Device().DestroyRenderSurface(handle);
}

TEST_F(MetalRenderPasses, ViewportAndScissorReachTheEncoderWhenItOpensAndWhenSetWithTheScissorCutToTheTarget)
{
    Device().PresentFrame();
    Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    // Set before the pass opens: the pass starts with it.
    Device().SetViewport(RectInt(1, 2, 3, 4));
    const float color[4] = {0, 0, 0, 1};
    Device().Clear(kGfxClearColor, color, 1.0f, 0);
    MTLRenderCommandEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    EXPECT_DOUBLE_EQ(1.0, encoder->viewport().originX);
    EXPECT_DOUBLE_EQ(2.0, encoder->viewport().originY);
    EXPECT_DOUBLE_EQ(3.0, encoder->viewport().width);
    EXPECT_DOUBLE_EQ(4.0, encoder->viewport().height);
    EXPECT_EQ(16u, encoder->scissorRect().width);

    Device().SetViewport(RectInt(2, 3, 8, 4));
    EXPECT_DOUBLE_EQ(8.0, encoder->viewport().width);
    ASSERT_FALSE(encoder->commands().empty());
    EXPECT_EQ("setViewport:", encoder->commands().back().call);
    // Metal takes no scissor past the 16 x 16 target, nor a negative origin.
    Device().SetScissorRect(RectInt(10, 12, 20, 20));
    EXPECT_EQ(10u, encoder->scissorRect().x);
    EXPECT_EQ(12u, encoder->scissorRect().y);
    EXPECT_EQ(6u, encoder->scissorRect().width);
    EXPECT_EQ(4u, encoder->scissorRect().height);
    Device().SetScissorRect(RectInt(-5, 1, 8, 2));
    EXPECT_EQ(0u, encoder->scissorRect().x);
    EXPECT_EQ(3u, encoder->scissorRect().width);
    // Disabling it leaves the full target.
    Device().DisableScissor();
    EXPECT_EQ(16u, encoder->scissorRect().width);
    EXPECT_EQ(16u, encoder->scissorRect().height);
}

TEST_F(MetalRenderPasses, AnExplicitPassBindsItsAttachmentsAndMapsEachSubPassPastTheDepthAttachment)
{
    GetGraphicsCaps().metal.usesDeferredStoreActions = false;
    RenderSurfaceBase* other = Device().CreateRenderColorSurface(0, 16, 16, 1, 1, kTexDim2D, kFormatRGBA8_UNorm, 0).object;
    ASSERT_NE(nullptr, other);
    RenderPassSetup pass;
    pass.attachments.resize_initialized(3);
    pass.attachments[0].surface = Device().GetBackBufferColorSurface();
    pass.attachments[0].loadAction = kRenderBufferLoadClear;
    pass.attachments[0].clearColor[1] = 0.5f;
    pass.attachments[1].surface = Device().GetBackBufferDepthSurface();
    pass.attachments[1].loadAction = kRenderBufferLoadClear;
    pass.attachments[1].clearDepth = 0.25f;
    pass.attachments[2].surface = other;
    pass.attachments[2].storeAction = kRenderBufferStoreDontCare;
    pass.depthAttachment = 1;
    pass.subPasses.resize_initialized(2);
    pass.subPasses[0].colorAttachments.push_back(2);
    pass.subPasses[1].colorAttachments.push_back(0);
    pass.subPasses[1].colorAttachments.push_back(2);
    pass.subPasses[1].inputAttachments.push_back(1);
    pass.subPasses[1].inputAttachments.push_back(2);
    ASSERT_TRUE(Device().BeginRenderPassCommon(pass));
    const RenderTargetSetup& setup = Encoder().currentSetup;
    EXPECT_EQ(2, setup.colorCount);
    EXPECT_EQ(Device().GetBackBufferColorSurface(), setup.color[0]);
    EXPECT_EQ(other, setup.color[1]);
    EXPECT_EQ(Device().GetBackBufferDepthSurface(), setup.depth);
    EXPECT_EQ(kRenderBufferStoreDontCare, setup.colorStoreAction[1]);
    // Attachment 2 is Metal's colour 1; the depth input reads as 7.
    EXPECT_EQ(0x76543211u, Device().GetSubPassOutputMap());
    EXPECT_EQ(0x76543210u, Device().GetSubPassInputMap());
    // The pass opens with the attachments' clear values.
    Device().BeforeDrawCall();
    MTLRenderCommandEncoder* encoder = OpenEncoder();
    ASSERT_NE(nullptr, encoder);
    EXPECT_EQ(MTLLoadActionClear, encoder->passDescriptor()->colorAttachment(0)->loadAction);
    EXPECT_DOUBLE_EQ(0.5, encoder->passDescriptor()->colorAttachment(0)->clearColor.green);
    EXPECT_DOUBLE_EQ(0.75, encoder->passDescriptor()->depthAttachment()->clearDepth);
    Device().NextSubPassCommon();
    EXPECT_EQ(0x76543210u, Device().GetSubPassOutputMap());
    EXPECT_EQ(0x76543217u, Device().GetSubPassInputMap());
    EXPECT_EQ(encoder, OpenEncoder()) << "sub-passes share the Metal pass";
    Device().EndRenderPassCommon();
    EXPECT_EQ(GfxDeviceMetalBase::kIdentitySubPassMapMetal, Device().GetSubPassOutputMap());
    EXPECT_EQ(GfxDeviceMetalBase::kIdentitySubPassMapMetal, Device().GetSubPassInputMap());

    // Without a depth attachment no index moves.
    RenderPassSetup plain;
    plain.attachments.resize_initialized(2);
    plain.attachments[0].surface = Device().GetBackBufferColorSurface();
    plain.attachments[1].surface = other;
    plain.subPasses.resize_initialized(1);
    plain.subPasses[0].colorAttachments.push_back(1);
    plain.subPasses[0].colorAttachments.push_back(0);
    ASSERT_TRUE(Device().BeginRenderPassCommon(plain));
    EXPECT_EQ(0x76543201u, Device().GetSubPassOutputMap());
    Device().EndRenderPassCommon();
    Device().EndRenderPass(false);
    RenderSurfaceHandle handle{other};
    Device().DestroyRenderSurface(handle);
}

TEST_F(MetalRenderPasses, AHintedMultisampledSurfaceRendersIntoItsResolveTextureWhereStoreAndResolveIsMissing)
{
    GetGraphicsCaps().metal.usesDeferredStoreActions = false;
    RenderSurfaceMetal surface;
    surface.width = surface.height = surface.scaledWidth = surface.scaledHeight = 8;
    surface.samples = 4;
    surface.dimension = kTexDim2D;
    kits::Ref<MTLTexture> multisampled(static_cast<MTLTexture*>(ApiMetal::New2DTexture(GetMetalDevice(), MTLPixelFormatBGRA8Unorm, 8, 8, false)));
    kits::Ref<MTLTexture> resolve(static_cast<MTLTexture*>(ApiMetal::New2DTexture(GetMetalDevice(), MTLPixelFormatBGRA8Unorm, 8, 8, false)));
    multisampled->release();
    resolve->release();
    surface.texture = multisampled.get();
    surface.resolveTexture = resolve.get();
    struct Row
    {
        uint32_t msaaHint;
        bool storeAndResolve;
        MTLTexture* texture;
        MTLTexture* resolveTexture;
        MTLStoreAction store;
    };
    const Row rows[] = {
        {4, false, resolve.get(), nullptr, MTLStoreActionStore},
        {4, true, multisampled.get(), resolve.get(), MTLStoreActionStoreAndMultisampleResolve},
        {0, false, multisampled.get(), resolve.get(), MTLStoreActionMultisampleResolve},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "hint " << row.msaaHint << " cap " << row.storeAndResolve);
        GetGraphicsCaps().metal.hasStoreAndMultisampleResolve = row.storeAndResolve;
        surface.msaaHint = row.msaaHint;
        RenderTargetSetup setup;
        setup.InitSingle(&surface, nullptr);
        Device().SetRenderTargets(setup);
        Device().BeforeDrawCall();
        ASSERT_NE(nullptr, OpenEncoder());
        MTLRenderPassColorAttachmentDescriptor* attachment = OpenEncoder()->passDescriptor()->colorAttachment(0);
        EXPECT_EQ(row.texture, attachment->texture.get());
        EXPECT_EQ(row.resolveTexture, attachment->resolveTexture.get());
        EXPECT_EQ(row.store, attachment->storeAction);
        Device().EndRenderPass(false);
    }
    surface.texture = surface.resolveTexture = nullptr;
}

// Render-state objects: one object per distinct description from any thread, tables that grow under
// held pointers, the dirty flags binding sets, and the codes' Metal values.
namespace
{
class MetalStateCaches : public metaltest::MetalDeviceTest
{
};

TEST_F(MetalStateCaches, EqualDescriptionsFromEightThreadsGiveOneObjectAndASpareByteAnother)
{
    GfxBlendState blend;
    blend.renderTarget[0].sourceColor = 5;
    blend.renderTarget[0].destinationColor = 10;
    std::vector<const DeviceBlendState*> results(8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = Device().CreateBlendState(blend); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(nullptr, results[0]);
    for (const DeviceBlendState* result : results)
        EXPECT_EQ(results[0], result);
    EXPECT_EQ(0, std::memcmp(&results[0]->sourceState, &blend, sizeof(blend)));

    GfxBlendState spare = blend;
    spare.padding[1] = 1;
    const DeviceBlendState* other = Device().CreateBlendState(spare);
    EXPECT_NE(results[0], other);
    EXPECT_EQ(1, other->sourceState.padding[1]);
    EXPECT_EQ(results[0], Device().CreateBlendState(blend));
}

TEST_F(MetalStateCaches, TheSeventeenthStateGrowsTheTableAndEarlierObjectsStay)
{
    const auto& raster = Device().GetStateCaches().raster;
    const size_t before = raster.GetEntryCount();
    ASSERT_EQ(0u, before);
    std::vector<const DeviceRasterState*> made;
    for (int32_t i = 0; i < 17; ++i)
    {
        GfxRasterState state;
        state.depthBias = i;
        made.push_back(Device().CreateRasterState(state));
        EXPECT_EQ(i < 16 ? 32u : 64u, raster.GetBucketCount()) << i;
    }
    for (int32_t i = 0; i < 17; ++i)
    {
        GfxRasterState state;
        state.depthBias = i;
        EXPECT_EQ(made[i], Device().CreateRasterState(state));
        EXPECT_EQ(i, made[i]->sourceState.depthBias);
    }
    EXPECT_EQ(17u, raster.GetEntryCount());
}

TEST_F(MetalStateCaches, TheMatrixSettersHandTheirMatricesToTheStereoSupport)
{
    GfxDeviceMetalBase& device = Device();
    Matrix4x4f view = Matrix4x4f::identity, projection = Matrix4x4f::identity;
    view.Get(0, 3) = 2.0f;
    view.Get(1, 3) = -3.0f;
    projection.Get(0, 0) = 0.5f;
    projection.Get(2, 2) = -1.0f;
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.UpdateViewProjectionMatrix();
    const StereoGlobalsRecord& mono = device.GetStereoSupport().GetRecord(kStereoRecordMono);
    EXPECT_EQ(0, std::memcmp(&view, &mono.view[0], sizeof(view)));
    EXPECT_FLOAT_EQ(-2.0f, mono.inverseView[0].Get(0, 3));
    // The device's convention: the projection as the device keeps it (reversed depth).
    EXPECT_EQ(0, std::memcmp(&device.GetDeviceProjectionMatrix(), &mono.projection[0], sizeof(Matrix4x4f)));
    EXPECT_NE(0, std::memcmp(&projection, &mono.projection[0], sizeof(Matrix4x4f)));
    Matrix4x4f product;
    MultiplyMatrices4x4f(device.GetDeviceProjectionMatrix(), view, product);
    EXPECT_EQ(0, std::memcmp(&product, &mono.viewProjection[0], sizeof(product)));
}

TEST_F(MetalStateCaches, BindingAnotherStateMarksItsFlagAndTheSameOneDoesNot)
{
    GfxDeviceMetalBase& device = Device();
    GfxRasterState rasterDescription;
    const DeviceRasterState* raster = device.CreateRasterState(rasterDescription);
    const DeviceDepthState* depth = device.CreateDepthState(GfxDepthState());
    const DeviceStencilState* stencil = device.CreateStencilState(GfxStencilState());
    device.SetRasterState(raster);
    device.SetDepthState(depth);
    device.SetStencilState(stencil, 3);
    device.SetUserBackfaceMode(false);
    device.SetForceCullMode(-1);
    device.SetWireframe(false);
    device.SetNormalizationBackface(false);

    struct Case
    {
        const char* name;
        void (*change)(GfxDeviceMetalBase& device, const DeviceRasterState* raster, const DeviceDepthState* depth, const DeviceStencilState* stencil);
        bool raster;
        bool depthStencil;
    };
    const Case cases[] = {
        {"same raster", [](GfxDeviceMetalBase& d, const DeviceRasterState* r, const DeviceDepthState*, const DeviceStencilState*) { d.SetRasterState(r); }, false, false},
        {"same depth", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState* z, const DeviceStencilState*) { d.SetDepthState(z); }, false, false},
        {"same stencil and reference", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState* s) { d.SetStencilState(s, 3); }, false, false},
        {"stencil reference", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState* s) { d.SetStencilState(s, 4); }, false, true},
        {"no raster", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetRasterState(nullptr); }, true, false},
        {"no depth", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetDepthState(nullptr); }, false, true},
        {"same backface", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetUserBackfaceMode(false); }, false, false},
        {"user backface", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetUserBackfaceMode(true); }, true, true},
        {"forced cull", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetForceCullMode(kCullFront); }, true, false},
        {"same forced cull", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetForceCullMode(kCullFront); }, false, false},
        {"wireframe", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetWireframe(true); }, true, false},
        {"normalization backface", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetNormalizationBackface(true); }, true, true},
        {"unchanged depth bias", [](GfxDeviceMetalBase& d, const DeviceRasterState*, const DeviceDepthState*, const DeviceStencilState*) { d.SetGlobalDepthBias(0.0f, 0.0f); }, true, false},
    };
    for (const Case& c : cases)
    {
        device.TakeRasterStateDirty();
        device.TakeDepthStencilStateDirty();
        c.change(device, raster, depth, stencil);
        EXPECT_EQ(c.raster, device.IsRasterStateDirty()) << c.name;
        EXPECT_EQ(c.depthStencil, device.IsDepthStencilStateDirty()) << c.name;
    }
}

TEST(MetalStateCodes, DepthTurnsRoundOnTheReversedRangeWhileStencilDoesNot)
{
    // Metal: 0 never, 1 less, 2 equal, 3 less-equal, 4 greater, 5 not-equal, 6 greater-equal, 7 always.
    const uint32_t depth[9] = {7, 0, 4, 2, 6, 1, 5, 3, 7};
    const uint32_t stencil[9] = {7, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int32_t code = 0; code < 9; ++code)
    {
        EXPECT_EQ(depth[code], GetDepthCompareFunctionMetal(code)) << code;
        EXPECT_EQ(stencil[code], GetStencilCompareFunctionMetal(code)) << code;
    }
    EXPECT_EQ(7u, GetDepthCompareFunctionMetal(-3));
    EXPECT_EQ(7u, GetStencilCompareFunctionMetal(42));
}

TEST(MetalStateCodes, BlendFactorsCullModesAndWhichRecordsBlend)
{
    // Engine codes: destination colour (2), source alpha (5), one minus source alpha (10).
    EXPECT_EQ(6u, GetBlendFactorMetal(2));
    EXPECT_EQ(4u, GetBlendFactorMetal(5));
    EXPECT_EQ(5u, GetBlendFactorMetal(10));
    EXPECT_EQ(1u, GetBlendFactorMetal(11));
    EXPECT_EQ(0u, GetCullModeMetal(kCullOff));
    EXPECT_EQ(1u, GetCullModeMetal(kCullFront));
    EXPECT_EQ(2u, GetCullModeMetal(kCullBack));
    EXPECT_EQ(0u, GetCullModeMetal(7));

    GfxRenderTargetBlendState record;
    EXPECT_FALSE(IsBlendingRecordMetal(record));
    record.renderTargetWriteMask = 0x8;
    EXPECT_TRUE(IsBlendingRecordMetal(record));
    record = GfxRenderTargetBlendState();
    record.alphaOperation = 4;
    EXPECT_TRUE(IsBlendingRecordMetal(record));
}
} // namespace

// The vertex descriptor a layout gives as a vertex program reads it, for the streams a draw binds.
namespace
{
class MetalVertexLayouts : public metaltest::MetalDeviceTest
{
protected:
    // Position (float3) in stream 0, normal (channel 1) in stream 1 at offset 12, colour
    // (channel 3, four bytes) in stream 0 at offset 12.
    static VertexChannelsInfo Layout()
    {
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[0] = {0, 0, 0, 3};
        channels.channels[1] = {1, 12, 0, 3};
        channels.channels[3] = {0, 12, 2, 4};
        return channels;
    }
    static metal::PipeKey Key(const VertexDeclaration* declaration, uint8_t stride0, uint8_t stride1)
    {
        metal::PipeKey key;
        std::memset(&key, 0, sizeof(key));
        key.vertexDeclaration = declaration;
        key.streamBaseIndex = 4;
        key.streamStrides[0] = stride0;
        key.streamStrides[1] = stride1;
        key.streamStrides[2] = metal::PipeKey::kStreamNotBound;
        key.streamStrides[3] = metal::PipeKey::kStreamNotBound;
        return key;
    }
};

} // namespace

// Program blobs laid out by hand: the header forms, the legacy form and blobs whose offsets point
// outside them.
namespace
{
void PutWord(std::vector<uint8_t>& blob, uint32_t word)
{
    for (int i = 0; i < 4; ++i)
        blob.push_back(uint8_t(word >> (8 * i)));
}

void PutText(std::vector<uint8_t>& blob, const std::string& text, bool terminated)
{
    blob.insert(blob.end(), text.begin(), text.end());
    if (terminated)
        blob.push_back(0);
}

// Header of the version, name "xlatMtlMain" right after it, then the source.
std::vector<uint8_t> HeaderBlob(uint32_t version, uint32_t wordAt32)
{
    const uint32_t headerSize = version >= 2 ? 36 : 32;
    std::vector<uint8_t> blob;
    PutWord(blob, 0xf00dcafe);
    PutWord(blob, headerSize);
    PutWord(blob, version);
    PutWord(blob, headerSize + 12);
    PutWord(blob, 1);  // partition mode
    PutWord(blob, 2);  // output winding
    PutWord(blob, 15); // maximum factor
    PutWord(blob, 0);  // patches per group
    if (version >= 2)
        PutWord(blob, wordAt32);
    PutText(blob, "xlatMtlMain", true);
    PutText(blob, "fragment float4 xlatMtlMain() { return 0; }", false);
    return blob;
}

class MetalPrograms : public metaltest::MetalDeviceTest
{
};

TEST_F(MetalPrograms, HeaderFormsAndTheLegacyFormGiveNameSourceAndSettings)
{
    struct Case
    {
        const char* name;
        std::vector<uint8_t> blob;
        uint32_t version;
        uint32_t kernelBufferBase;
        const char* entry;
        const char* source;
    };
    std::vector<uint8_t> legacy;
    PutWord(legacy, 9);
    PutText(legacy, "vert", true);
    PutText(legacy, "vertex float4 vert() {}", false);
    const Case cases[] = {
        // The word at 32 of a version-1 blob is already its name.
        {"version 1", HeaderBlob(1, 0), 1, 0, "xlatMtlMain", "fragment float4 xlatMtlMain() { return 0; }"},
        {"version 2", HeaderBlob(2, 7), 2, 7, "xlatMtlMain", "fragment float4 xlatMtlMain() { return 0; }"},
        {"legacy", legacy, 0, 0, "vert", "vertex float4 vert() {}"},
    };
    for (const Case& c : cases)
    {
        GpuProgramMetal program(kShaderGpuProgramMetalFS, c.blob.data(), c.blob.size());
        ASSERT_TRUE(program.HasSource()) << c.name;
        // The entry named at offset 4 of a legacy blob is the function compiled.
        EXPECT_TRUE(program.IsSupported()) << c.name;
        EXPECT_NE(nullptr, program.GetFunction(kMetalNoRemapKey)) << c.name;
        EXPECT_EQ(GpuProgramHeaderMetal::kMagic, program.GetHeader().magic) << c.name;
        EXPECT_EQ(c.version, program.GetHeader().version) << c.name;
        EXPECT_EQ(c.kernelBufferBase, program.GetHeader().kernelBufferBase) << c.name;
        EXPECT_EQ(c.entry, program.GetEntryName()) << c.name;
        EXPECT_EQ(c.source, program.GetSourceText()) << c.name;
    }
    GpuProgramMetal withHeader(kShaderGpuProgramMetalVS, cases[1].blob.data(), cases[1].blob.size());
    EXPECT_EQ(1u, withHeader.GetHeader().tessellationPartitionMode);
    EXPECT_EQ(2u, withHeader.GetHeader().tessellationOutputWinding);
    EXPECT_EQ(15u, withHeader.GetHeader().maxTessellationFactor);
}

TEST_F(MetalPrograms, OffsetsOutsideTheBlobOrAnUnterminatedNameGiveAProgramWithoutSource)
{
    std::vector<uint8_t> sourcePastEnd = HeaderBlob(2, 0);
    sourcePastEnd[12] = uint8_t(sourcePastEnd.size());
    std::vector<uint8_t> namePastEnd = HeaderBlob(2, 0);
    namePastEnd[4] = 0xF0;
    namePastEnd[7] = 0x7F;
    std::vector<uint8_t> unterminated;
    PutWord(unterminated, 10);
    PutText(unterminated, "name without an end", false);
    std::vector<uint8_t> shortVersion2 = HeaderBlob(2, 0);
    shortVersion2.resize(34);
    const std::vector<uint8_t> cases[] = {sourcePastEnd, namePastEnd, unterminated, shortVersion2, {1, 2, 3}, {}};
    for (const std::vector<uint8_t>& blob : cases)
    {
        GpuProgramMetal program(kShaderGpuProgramMetalFS, blob.data(), blob.size());
        EXPECT_FALSE(program.HasSource()) << blob.size();
        EXPECT_FALSE(program.IsSupported()) << blob.size();
        EXPECT_TRUE(program.GetSourceText().empty());
        EXPECT_TRUE(program.GetEntryName().empty());
        EXPECT_EQ(2u, program.GetHeader().version);
        EXPECT_EQ(36u, program.GetHeader().nameOffset);
    }
}

// A version-2 blob of the entry name and source, with the tessellation words
// given.
std::vector<uint8_t> SourceBlob(const std::string& entry, const std::string& source, uint32_t maxFactor = 0, uint32_t patchesPerGroup = 0)
{
    std::vector<uint8_t> blob;
    PutWord(blob, 0xf00dcafe);
    PutWord(blob, 36);
    PutWord(blob, 2);
    PutWord(blob, uint32_t(36 + entry.size() + 1));
    PutWord(blob, 0);
    PutWord(blob, 0);
    PutWord(blob, maxFactor);
    PutWord(blob, patchesPerGroup);
    PutWord(blob, 0);
    PutText(blob, entry, true);
    PutText(blob, source, false);
    return blob;
}

const char* const kPlainFragment = "fragment half4 xlatMtlMain() { return half4(1.0); }";

TEST_F(MetalPrograms, CompilingTakesFastMathFromTheSourceAndRemapDefinesFromTheKey)
{
    struct Case
    {
        const char* source;
        bool fastMath;
    };
    const Case cases[] = {
        {kPlainFragment, true},
        {"// KESTU_DISABLE_FASTMATH\nfragment half4 xlatMtlMain() { return "
         "half4(1.0); }",
         false},
    };
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", c.source);
        const size_t before = kits::metal::LibraryLog().size();
        GpuProgramMetal program(kShaderGpuProgramMetalFS, blob.data(), blob.size());
        EXPECT_TRUE(program.IsSupported()) << c.source;
        const std::vector<kits::metal::LibraryRecord> log = kits::metal::LibraryLog();
        ASSERT_EQ(before + 1, log.size());
        EXPECT_EQ(c.fastMath, log.back().fastMathEnabled) << c.source;
        // The no-remap key compiles the source as it is.
        EXPECT_EQ(c.source, log.back().source);
        EXPECT_EQ(std::vector<std::string>{"xlatMtlMain"}, log.back().functionNames);
    }

    // Input nibbles 0, 1, 0, ... and outputs 0 to 7, nibble 0 first.
    const uint64_t key = 0x7654321000000010ull;
    const std::string defines = "#define XLT_REMAP_I {0,1,0,0,0,0,0,0}\n#define "
                                "XLT_REMAP_O {0,1,2,3,4,5,6,7}";
    EXPECT_EQ(defines, GetRemapDefinesMetal(key));
    const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", kPlainFragment);
    GpuProgramMetal program(kShaderGpuProgramMetalFS, blob.data(), blob.size());
    void* plain = program.GetFunction(kMetalNoRemapKey);
    const size_t before = kits::metal::LibraryLog().size();
    void* remapped = program.GetFunction(key);
    ASSERT_NE(nullptr, remapped);
    EXPECT_NE(plain, remapped);
    ASSERT_EQ(before + 1, kits::metal::LibraryLog().size());
    EXPECT_EQ(defines + "\n" + kPlainFragment, kits::metal::LibraryLog().back().source);
    // Each key compiles once.
    EXPECT_EQ(remapped, program.GetFunction(key));
    EXPECT_EQ(plain, program.GetFunction(kMetalNoRemapKey));
    EXPECT_EQ(before + 1, kits::metal::LibraryLog().size());
}

TEST_F(MetalPrograms, ACompileErrorOrAMissingEntryPrintsItsMessageAndTheProgramIsNotSupported)
{
    struct Case
    {
        const char* entry;
        const char* source;
        const char* printed;
    };
    const Case cases[] = {
        {"xlatMtlMain",
         "using namespace metal;\n#error no such thing\nfragment half4 "
         "xlatMtlMain() { return 0; }",
         "Compilation failed: \nprogram_source:2: error: #error no such "
         "thing\n\nusing namespace metal;\n#error no such thing\n"},
        {"x", kPlainFragment, "Metal: Failed to get shader entry point 'x'\n"},
    };
    for (const Case& c : cases)
    {
        metaltest::MetalConsoleCapture console;
        const std::vector<uint8_t> blob = SourceBlob(c.entry, c.source);
        GpuProgramMetal program(kShaderGpuProgramMetalFS, blob.data(), blob.size());
        EXPECT_FALSE(program.IsSupported()) << c.entry;
        EXPECT_NE(std::string::npos, console.Printed().find(c.printed)) << console.Printed();
    }
    // A warning still gives the library, and prints.
    metaltest::MetalConsoleCapture console;
    const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", std::string("#warning careful\n") + kPlainFragment);
    GpuProgramMetal program(kShaderGpuProgramMetalFS, blob.data(), blob.size());
    EXPECT_TRUE(program.IsSupported());
    EXPECT_NE(std::string::npos, console.Printed().find("Compilation succeeded with: \nprogram_source:1: "
                                                        "warning: #warning careful\n\n"));
}

const char* const kTessellatedVertex = "struct ControlPoint { float4 position [[attribute(0)]]; half2 uv "
                                       "[[attribute(1)]]; };\n"
                                       "struct PatchIn { patch_control_point<ControlPoint> points; float4 factor "
                                       "[[attribute(2)]]; };\n"
                                       "[[patch(triangle, 3)]] vertex float4 xlatMtlMain(PatchIn in [[stage_in]]) "
                                       "{ return 0; }\n"
                                       "kernel void patchKernel() {}\n";

TEST_F(MetalPrograms, ATessellatedVertexProgramSizesItsGroupsRoundsItsFactorAndFindsItsKernel)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool family3v2 = caps.metal.hasGpuFamily3v2;
    caps.metal.hasGpuFamily3v2 = true;
    const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", kTessellatedVertex, 15, 0);
    GpuProgramMetal program(kShaderGpuProgramMetalVS, blob.data(), blob.size());
    caps.metal.hasGpuFamily3v2 = family3v2;
    ASSERT_TRUE(program.IsSupported());
    EXPECT_EQ(1u, program.m_PatchType);
    EXPECT_EQ(3u, program.m_PatchControlPointCount);
    EXPECT_EQ(10u, program.GetHeader().patchesPerThreadGroup);
    EXPECT_EQ(16u, program.GetHeader().maxTessellationFactor);
    EXPECT_NE(nullptr, program.GetPatchKernel());
    EXPECT_EQ(1u, program.m_HasPatchKernel);

    // Bound, it makes the hull and domain stages active; destroyed, its slot is
    // empty.
    GpuProgramMetal* bound = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(kShaderGpuProgramMetalVS, blob.data(), blob.size()));
    bound->m_PatchType = 1;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, bound};
    const GpuProgramParameters* parameters[kShaderTypeCount] = {};
    const uint8_t* values[kShaderTypeCount] = {};
    Device().SetShadersThreadable(programs, parameters, values);
    EXPECT_TRUE(Device().IsShaderActive(kShaderVertex));
    EXPECT_TRUE(Device().IsShaderActive(kShaderHull));
    EXPECT_TRUE(Device().IsShaderActive(kShaderDomain));
    EXPECT_FALSE(Device().IsShaderActive(kShaderFragment));
    Device().DestroyGpuProgram(bound);
    EXPECT_EQ(nullptr, Device().GetStageProgram(kShaderVertex));
    EXPECT_FALSE(Device().IsShaderActive(kShaderVertex));
    EXPECT_FALSE(Device().IsShaderActive(kShaderHull));
}

// Pipeline states of a vertex and a fragment program over formats of the pass
// table.
class MetalPipelines : public MetalVertexLayouts
{
protected:
    void SetUp() override
    {
        MetalVertexLayouts::SetUp();
        const std::vector<uint8_t> vertex = SourceBlob("xlatMtlMain", "struct Attributes { float4 position [[attribute(0)]]; "
                                                                      "};\nvertex float4 xlatMtlMain(Attributes in "
                                                                      "[[stage_in]]) { return in.position; }");
        const std::vector<uint8_t> fragment = SourceBlob("xlatMtlMain", kPlainFragment);
        m_Vertex = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(kShaderGpuProgramMetalVS, vertex.data(), vertex.size()));
        m_Fragment = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(kShaderGpuProgramMetalFS, fragment.data(), fragment.size()));
        for (int32_t& input : m_Vertex->m_ChannelMap)
            input = -1;
        m_Vertex->m_VertexInputMask = 1;
        m_Vertex->m_ChannelMap[0] = 0;
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[0] = {0, 0, 0, 3};
        m_Declaration = static_cast<GfxDevice&>(Device()).GetVertexDeclaration(&channels);
    }
    void TearDown() override
    {
        Device().DestroyGpuProgram(m_Vertex);
        Device().DestroyGpuProgram(m_Fragment);
        MetalVertexLayouts::TearDown();
    }
    metal::PipeKey PipeKeyFor(const GfxBlendState& blend, std::vector<uint32_t> colors, uint32_t samples)
    {
        GfxDeviceMetalBase::PassFormatKeyMetal format;
        for (size_t i = 0; i < colors.size(); ++i)
            format.colorFormats[i] = colors[i];
        format.sampleCount = samples;
        format.depthFormat = MTLPixelFormatDepth32Float;
        metal::PipeKey key;
        std::memset(&key, 0, sizeof(key));
        key.vertexProgram = m_Vertex;
        key.fragmentProgram = m_Fragment;
        key.vertexDeclaration = m_Declaration;
        key.blendState = Device().CreateBlendState(blend);
        key.remapKey = kMetalNoRemapKey;
        key.passFormatIndex = Device().FindOrAddPassFormatMetal(format);
        key.streamBaseIndex = 1;
        key.streamStrides[0] = 12;
        for (int i = 1; i < 4; ++i)
            key.streamStrides[i] = metal::PipeKey::kStreamNotBound;
        return key;
    }
    static const MTLRenderPipelineDescriptor& Described(void* state) { return static_cast<MTLRenderPipelineState*>(state)->descriptor(); }

    GpuProgramMetal* m_Vertex = nullptr;
    GpuProgramMetal* m_Fragment = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
};

TEST_F(MetalPipelines, ColourAttachmentsBlendAsTheirRecordOrRecordZeroAndSampleCountGatesAlphaToMask)
{
    GfxBlendState premultiplied;
    premultiplied.renderTarget[0].sourceColor = 1;
    premultiplied.renderTarget[0].destinationColor = 10;
    premultiplied.renderTarget[1].destinationColor = 5;
    premultiplied.alphaToMask = true;
    struct Case
    {
        const char* name;
        bool separate;
        uint32_t samples;
        bool alphaToCoverage;
        // Attachment 1's destination colour factor (Metal: 5 one minus source
        // alpha... as mapped).
        uint32_t destination1;
    };
    const Case cases[] = {
        {"shared record, 4 samples", false, 4, true, GetBlendFactorMetal(10)},
        {"separate records, 1 sample", true, 1, false, GetBlendFactorMetal(5)},
    };
    for (const Case& c : cases)
    {
        GfxBlendState blend = premultiplied;
        blend.separateMRTBlend = c.separate;
        void* state = GetRenderPipelineStateMetal(PipeKeyFor(blend, {MTLPixelFormatBGRA8Unorm, MTLPixelFormatRGBA8Unorm}, c.samples));
        ASSERT_NE(nullptr, state) << c.name;
        const MTLRenderPipelineDescriptor& described = Described(state);
        EXPECT_EQ(c.alphaToCoverage, described.alphaToCoverageEnabled) << c.name;
        EXPECT_EQ(c.samples, described.sampleCount) << c.name;
        EXPECT_EQ(MTLPixelFormatDepth32Float, described.depthAttachmentPixelFormat);
        EXPECT_EQ(MTLPixelFormatBGRA8Unorm, described.colorAttachment(0)->pixelFormat);
        EXPECT_TRUE(described.colorAttachment(0)->blendingEnabled) << c.name;
        EXPECT_EQ(GetBlendFactorMetal(10), described.colorAttachment(0)->destinationRGBBlendFactor);
        EXPECT_TRUE(described.colorAttachment(1)->blendingEnabled) << c.name;
        EXPECT_EQ(c.destination1, described.colorAttachment(1)->destinationRGBBlendFactor) << c.name;
        EXPECT_FALSE(described.colorAttachment(2)->blendingEnabled);
        EXPECT_EQ(MTLPixelFormatInvalid, described.colorAttachment(2)->pixelFormat);
        // The declaration's position reaches the vertex descriptor at buffer base +
        // stream.
        ASSERT_NE(nullptr, described.vertexDescriptor.get());
        EXPECT_EQ(1u, described.vertexDescriptor->attributes[0].bufferIndex);
        EXPECT_EQ(12u, described.vertexDescriptor->layouts[1].stride);
    }
}

TEST_F(MetalPipelines, KeysDifferingInAnUnboundStrideGiveTwoStatesAndAnIntegerTargetRefusesBlending)
{
    GfxBlendState blend;
    blend.renderTarget[0].destinationColor = 10;
    metal::PipeKey unbound = PipeKeyFor(blend, {MTLPixelFormatBGRA8Unorm}, 1);
    metal::PipeKey bound = unbound;
    bound.streamStrides[2] = 8;
    void* first = GetRenderPipelineStateMetal(unbound);
    void* second = GetRenderPipelineStateMetal(bound);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, GetRenderPipelineStateMetal(unbound));

    // 53: an unsigned-integer colour format, which cannot blend.
    constexpr uint32_t kR32Uint = 53;
    ASSERT_FALSE(IsBlendablePixelFormatMetal(kR32Uint));
    metaltest::MetalConsoleCapture console;
    void* integer = GetRenderPipelineStateMetal(PipeKeyFor(blend, {kR32Uint}, 1));
    ASSERT_NE(nullptr, integer);
    EXPECT_NE(std::string::npos, console.Printed().find("Metal: Blending not supported for format 53\n"));
    EXPECT_FALSE(Described(integer).colorAttachment(0)->blendingEnabled);
}

TEST_F(MetalPipelines, ARefusedPipelineIsReportedOnceAndNotTriedAgain)
{
    m_Vertex->SetName("Sprites/Default");
    // The vertex function reads attribute 0, which a key without a declaration
    // for it lacks.
    m_Vertex->m_VertexInputMask = 0;
    metal::PipeKey key = PipeKeyFor(GfxBlendState(), {MTLPixelFormatBGRA8Unorm}, 1);
    MTLDevice* device = static_cast<MTLDevice*>(GetMetalProcessState().device);
    const uint64_t made = device->pipelinesCreated();
    metaltest::MetalConsoleCapture console;
    EXPECT_EQ(nullptr, GetRenderPipelineStateMetal(key));
    EXPECT_EQ(nullptr, GetRenderPipelineStateMetal(key));
    EXPECT_EQ(1u, CountOf(console.Printed(), "Metal: Error creating pipeline state "
                                             "(Sprites/Default): Invalid pipeline state "
                                             "descriptor\nVertex attribute position(0) is missing"));
    EXPECT_EQ(made, device->pipelinesCreated());
    // Without a declaration the vertex function's inputs read one constant
    // element of buffer 0.
    key.vertexDeclaration = nullptr;
    void* constant = GetRenderPipelineStateMetal(key);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(GetVertexFormatForDataTypeMetal(MTLDataTypeFloat4), Described(constant).vertexDescriptor->attributes[0].format);
    EXPECT_EQ(0u, Described(constant).vertexDescriptor->attributes[0].bufferIndex);
    EXPECT_EQ(16u, Described(constant).vertexDescriptor->layouts[0].stride);
    EXPECT_EQ(MTLVertexStepFunctionConstant, Described(constant).vertexDescriptor->layouts[0].stepFunction);
    EXPECT_EQ(0u, Described(constant).vertexDescriptor->layouts[0].stepRate);
}

TEST_F(MetalPipelines, AFragmentProgramMadeWhereADestroyedOneLivedGetsItsOwnPipeline)
{
    const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", kPlainFragment);
    alignas(GpuProgramMetal) unsigned char storage[sizeof(GpuProgramMetal)];
    GpuProgramMetal* first = new (storage) GpuProgramMetal(kShaderGpuProgramMetalFS, blob.data(), blob.size());
    metal::PipeKey key = PipeKeyFor(GfxBlendState(), {MTLPixelFormatBGRA8Unorm}, 1);
    key.fragmentProgram = first;
    void* before = GetRenderPipelineStateMetal(key);
    ASSERT_NE(nullptr, before);
    void* firstFunction = first->GetFunction(kMetalNoRemapKey);
    ApiMetal::Retain(firstFunction);
    first->~GpuProgramMetal();
    GpuProgramMetal* second = new (storage) GpuProgramMetal(kShaderGpuProgramMetalFS, blob.data(), blob.size());
    ASSERT_EQ(static_cast<const GpuProgram*>(second), key.fragmentProgram);
    void* after = GetRenderPipelineStateMetal(key);
    ASSERT_NE(nullptr, after);
    EXPECT_NE(before, after);
    EXPECT_EQ(second->GetFunction(kMetalNoRemapKey), Described(after).fragmentFunction.get());
    second->~GpuProgramMetal();
    ApiMetal::Release(firstFunction);
}

TEST_F(MetalPipelines, ATessellatedKeyLaysOutControlPointsAndPatchesAndCapsTheFactorAtSixteen)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool family3v2 = caps.metal.hasGpuFamily3v2;
    caps.metal.hasGpuFamily3v2 = true;
    const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", kTessellatedVertex);
    GpuProgramMetal* tessellated = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(kShaderGpuProgramMetalVS, blob.data(), blob.size()));
    caps.metal.hasGpuFamily3v2 = family3v2;
    ASSERT_EQ(64u, tessellated->GetHeader().maxTessellationFactor);
    metal::PipeKey key = PipeKeyFor(GfxBlendState(), {MTLPixelFormatBGRA8Unorm}, 1);
    key.vertexProgram = tessellated;
    key.vertexDeclaration = nullptr;
    key.tessellated = 1;
    void* state = GetRenderPipelineStateMetal(key);
    ASSERT_NE(nullptr, state);
    const MTLRenderPipelineDescriptor& described = Described(state);
    EXPECT_EQ(16u, described.maxTessellationFactor);
    EXPECT_EQ(1u, described.tessellationFactorStepFunction);
    const MTLVertexDescriptor& vertices = *described.vertexDescriptor;
    // Control points: float4 at 0, half2 at 16, stride 20 rounded up to 32, in
    // buffer base.
    EXPECT_EQ(16u, vertices.attributes[1].offset);
    EXPECT_EQ(1u, vertices.attributes[1].bufferIndex);
    EXPECT_EQ(32u, vertices.layouts[1].stride);
    EXPECT_EQ(MTLVertexStepFunctionPerPatchControlPoint, vertices.layouts[1].stepFunction);
    // Per patch: float4 at 0 in buffer base + 1.
    EXPECT_EQ(2u, vertices.attributes[2].bufferIndex);
    EXPECT_EQ(16u, vertices.layouts[2].stride);
    EXPECT_EQ(MTLVertexStepFunctionPerPatch, vertices.layouts[2].stepFunction);
    EXPECT_EQ(32u, tessellated->m_ControlPointStride);
    EXPECT_EQ(16u, tessellated->m_PatchDataStride);
    Device().DestroyGpuProgram(tessellated);
}
TEST_F(MetalPipelines, TheDeclarationBecomesAttributesAtTheProgramsInputsAndLayoutsForBoundStreams)
{
    const VertexChannelsInfo channels = Layout();
    VertexDeclaration* declaration = static_cast<GfxDevice&>(Device()).GetVertexDeclaration(&channels);
    ASSERT_NE(nullptr, declaration);
    VertexChannelsInfo same = Layout();
    EXPECT_EQ(declaration, static_cast<GfxDevice&>(Device()).GetVertexDeclaration(&same));

    GpuProgram program;
    for (int32_t& input : program.m_ChannelMap)
        input = -1;
    program.m_VertexInputMask = 0b1011;
    program.m_ChannelMap[0] = 0;
    program.m_ChannelMap[1] = 2;
    program.m_ChannelMap[3] = 5;

    struct Case
    {
        const char* name;
        uint8_t stride0;
        uint8_t stride1;
        ApiMetal::VertexLayout layout0;
        ApiMetal::VertexLayout layout1;
    };
    const Case cases[] = {
        {"both streams", 16, 12, {16, 1, 1}, {12, 1, 1}},
        {"stream 1 not bound", 16, 255, {16, 1, 1}, {0, 1, 1}},
        {"stream 0 constant", 0, 12, {16, 0, 0}, {12, 1, 1}},
    };
    for (const Case& c : cases)
    {
        void* descriptor = BuildVertexDescriptorMetal(Key(declaration, c.stride0, c.stride1), program);
        ASSERT_NE(nullptr, descriptor) << c.name;
        struct Expected
        {
            uint32_t slot;
            int32_t channel;
            uint32_t buffer;
        };
        // Channel 3 lands at the program's input 5, not at 3; stream 1's attribute
        // keeps its buffer even when the draw binds no such stream.
        for (const Expected& e : {Expected{0, 0, 4}, Expected{2, 1, 5}, Expected{5, 3, 4}})
        {
            ApiMetal::VertexAttribute attribute;
            ASSERT_TRUE(ApiMetal::GetVertexAttribute(descriptor, e.slot, attribute));
            EXPECT_EQ(GetVertexFormatMetal(channels.channels[e.channel]), attribute.format) << c.name << " slot " << e.slot;
            EXPECT_NE(0u, attribute.format);
            EXPECT_EQ(channels.channels[e.channel].offset, attribute.offset) << c.name;
            EXPECT_EQ(e.buffer, attribute.bufferIndex) << c.name;
        }
        for (uint32_t slot : {1u, 3u, 4u})
        {
            ApiMetal::VertexAttribute attribute;
            ASSERT_TRUE(ApiMetal::GetVertexAttribute(descriptor, slot, attribute));
            EXPECT_EQ(0u, attribute.format) << c.name << " slot " << slot;
        }
        const ApiMetal::VertexLayout* expected[2] = {&c.layout0, &c.layout1};
        for (uint32_t stream = 0; stream < 2; ++stream)
        {
            ApiMetal::VertexLayout layout;
            ASSERT_TRUE(ApiMetal::GetVertexLayout(descriptor, 4 + stream, layout));
            EXPECT_EQ(expected[stream]->stride, layout.stride) << c.name << " stream " << stream;
            EXPECT_EQ(expected[stream]->stepFunction, layout.stepFunction) << c.name << " stream " << stream;
            EXPECT_EQ(expected[stream]->stepRate, layout.stepRate) << c.name << " stream " << stream;
        }
        ApiMetal::Release(descriptor);
    }
}

// Draws through the pipeline of the fixture's programs on the back buffer of a fresh frame.
class MetalDraws : public MetalPipelines
{
protected:
    void SetUp() override
    {
        MetalPipelines::SetUp();
        m_IndirectDraw = GetGraphicsCaps().metal.hasIndirectDraw;
        Device().PresentFrame();
        Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
        GpuProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = m_Vertex;
        programs[kShaderFragment] = m_Fragment;
        Device().SetShadersThreadable(programs, nullptr, nullptr);
        Device().SetBlendState(Device().CreateBlendState(GfxBlendState()));
        Device().SetRasterState(Device().CreateRasterState(GfxRasterState()));
        Device().ResetFrameStats();
    }
    void TearDown() override
    {
        GetGraphicsCaps().metal.hasIndirectDraw = m_IndirectDraw;
        Device().GetStereoSupport().SetSinglePassStereo(0);
        for (GfxBuffer* buffer : m_Buffers)
            Resources().DeleteBuffer(buffer);
        MetalPipelines::TearDown();
    }
    static GfxDeviceMetal& Resources() { return *GetMetalProcessState().gfxDevice; }
    BufferMetal& Make(uint32_t target, std::vector<uint32_t> words, uint32_t stride = 0, ComputeBufferID id = 0)
    {
        GfxBufferDesc desc;
        desc.size = words.size() * 4;
        desc.target = target;
        desc.stride = stride;
        desc.computeBufferID = id;
        GfxBuffer* buffer = Resources().CreateBuffer(desc);
        m_Buffers.push_back(buffer);
        Resources().UpdateBuffer(buffer, words.data(), 0);
        return *static_cast<BufferMetal*>(buffer);
    }
    std::vector<const kits::metal::CommandRecord*> Calls(const char* call) const { return kits::metal::CommandLog(Current(), call); }
    std::vector<const kits::metal::CommandRecord*> Draws() const
    {
        std::vector<const kits::metal::CommandRecord*> draws;
        for (const kits::metal::CommandRecord* command : kits::metal::CommandLog(Current()))
            if (command->call.rfind("draw", 0) == 0)
                draws.push_back(command);
        return draws;
    }
    const GfxDeviceStats::Counters& Stats() const { return Device().GetFrameStats().counters; }

    bool m_IndirectDraw = false;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(MetalDraws, RangesBindTheirStreamsAtBaseVertexAndCountPrimitivesByTopologyWithAtLeastOneInstance)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(64), 12);
    BufferMetal& indices = Make(GfxBufferDesc::kGfxBufferTargetIndex, std::vector<uint32_t>(16), 2);
    struct Case
    {
        const char* name;
        bool indexed;
        DrawBuffersRange range;
        const char* call;
        // The draw's values after the primitive type, then the statistics.
        std::vector<NSUInteger> values;
        uint64_t primitives;
        uint64_t vertices;
    };
    const auto range = [](GfxPrimitiveType topology, uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex, uint32_t firstVertex, uint32_t vertexCount, uint32_t instances) {
        return MakeDrawRange(topology, firstIndexByte, indexCount, baseVertex, firstVertex, vertexCount, instances, 0);
    };
    const char* const kIndexed = "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:";
    const char* const kPlain = "drawPrimitives:vertexStart:vertexCount:instanceCount:";
    const Case cases[] = {
        // Index count, 16-bit indices, offset, instances (0 draws one).
        {"indexed triangles", true, range(kPrimitiveTriangles, 4, 6, 2, 0, 4, 0), kIndexed, {6, 0, 4, 1}, 2, 4},
        {"quads of six vertices", false, range(kPrimitiveQuads, 0, 0, 0, 1, 6, 1), kPlain, {1, 6, 1}, 2, 6},
        {"a one-vertex line strip", false, range(kPrimitiveLineStrip, 0, 0, 0, 0, 1, 1), kPlain, {0, 1, 1}, 0, 1},
        {"three instanced points", false, range(kPrimitivePoints, 0, 0, 3, 0, 5, 3), kPlain, {0, 5, 3}, 15, 15},
    };
    const VertexStreamSource stream{&vertices, 12};
    const uint32_t metalTypes[] = {3, 3, 2, 0};
    int i = 0;
    for (const Case& c : cases)
    {
        const GfxDeviceStats::Counters before = Stats();
        const size_t drawsBefore = Draws().size();
        Device().DrawBuffers(c.indexed ? &indices : nullptr, 2, &stream, 1, &c.range, 1, m_Declaration);
        const std::vector<const kits::metal::CommandRecord*> draws = Draws();
        ASSERT_EQ(drawsBefore + 1, draws.size()) << c.name;
        const kits::metal::CommandRecord& draw = *draws.back();
        EXPECT_EQ(c.call, draw.call) << c.name;
        std::vector<NSUInteger> expected = {metalTypes[i++]};
        expected.insert(expected.end(), c.values.begin(), c.values.end());
        if (c.indexed)
        {
            // The index buffer's own offset comes first.
            expected[4] += indices.allocation.offset;
            ASSERT_EQ(1u, draw.objects.size());
            EXPECT_EQ(indices.allocation.buffer, static_cast<void*>(draw.objects[0].get()));
        }
        EXPECT_EQ(expected, draw.values) << c.name;
        // The stream sits at the first free vertex buffer index (no constant buffers: 0), moved
        // on by base vertex x stride.
        ASSERT_EQ(1u, draw.bound[0].buffers.count(0)) << c.name;
        EXPECT_EQ(vertices.allocation.offset + c.range.baseVertex * 12u, draw.bound[0].buffers.at(0).offset) << c.name;
        EXPECT_EQ(before.drawCalls + 1, Stats().drawCalls) << c.name;
        EXPECT_EQ(before.batches + 1, Stats().batches) << c.name;
        EXPECT_EQ(before.primitives + c.primitives, Stats().primitives) << c.name;
        EXPECT_EQ(before.primitivesSecond + c.primitives, Stats().primitivesSecond) << c.name;
        EXPECT_EQ(before.vertices + c.vertices, Stats().vertices) << c.name;
        EXPECT_EQ(GetMetalFrameCounter(), vertices.allocation.frame);
    }
    // Four draws of one pipeline set it once.
    EXPECT_EQ(1u, Calls("setRenderPipelineState:").size());
}

TEST_F(MetalDraws, ADrawWithoutAPipelineOrWithAnOversizedStrideIsDropped)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(128), 12);
    DrawBuffersRange range;
    range.vertexCount = 3;
    LogCollector logs(LogCollector::kQuietConsole);
    const VertexStreamSource wide{&vertices, 256};
    Device().DrawBuffers(nullptr, 2, &wide, 1, &range, 1, m_Declaration);
    EXPECT_EQ(0u, Draws().size());
    ASSERT_EQ(1u, logs.Messages().size());
    EXPECT_NE(std::string::npos, logs.Messages()[0].find("stride of 256 bytes"));
    GpuProgram* none[kShaderTypeCount] = {};
    Device().SetShadersThreadable(none, nullptr, nullptr);
    const VertexStreamSource stream{&vertices, 12};
    Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    Device().DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_EQ(0u, Draws().size());
    EXPECT_EQ(0u, Stats().drawCalls);
}

TEST_F(MetalDraws, IndirectArgumentsAreReadOnTheCpuWithoutIndirectDrawsAndAnUnknownBufferDrawsNothing)
{
    constexpr ComputeBufferID kArguments = 77;
    // At byte 8: vertex count 5, instances 2, first vertex 3.
    BufferMetal& arguments = Make(0x100, {9, 9, 5, 2, 3, 0}, 4, kArguments);
    ASSERT_EQ(&arguments, Resources().GetComputeBufferMap().at(kArguments));
    BufferMetal& indices = Make(GfxBufferDesc::kGfxBufferTargetIndex, std::vector<uint32_t>(8), 4);
    struct Case
    {
        bool hasIndirectDraw;
        bool indexed;
        const char* call;
        std::vector<NSUInteger> values;
    };
    const uint64_t argumentsAt = arguments.allocation.offset + arguments.dataOffset + 8;
    const Case cases[] = {
        {false, false, "drawPrimitives:vertexStart:vertexCount:instanceCount:", {3, 3, 5, 2}},
        // Indexed: index count (word 0) and instances (word 1), 32-bit indices.
        {false, true, "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:", {3, 5, 1, indices.allocation.offset, 2}},
        {true, false, "drawPrimitives:indirectBuffer:indirectBufferOffset:", {3, argumentsAt}},
        {true, true, "drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:indirectBufferOffset:", {3, 1, indices.allocation.offset, argumentsAt}},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().metal.hasIndirectDraw = c.hasIndirectDraw;
        const size_t before = Draws().size();
        Resources().DrawBuffersIndirect(c.indexed ? &indices : nullptr, nullptr, 0, m_Declaration, kPrimitiveTriangles, kArguments, 8);
        ASSERT_EQ(before + 1, Draws().size()) << c.call;
        EXPECT_EQ(c.call, Draws().back()->call);
        EXPECT_EQ(c.values, Draws().back()->values) << c.call;
    }
    EXPECT_EQ(0u, Stats().drawCalls);
    // Arguments past the buffer's end, or a buffer no ID names: nothing is drawn.
    GetGraphicsCaps().metal.hasIndirectDraw = false;
    LogCollector logs(LogCollector::kQuietConsole);
    const size_t before = Draws().size();
    Resources().DrawBuffersIndirect(nullptr, nullptr, 0, m_Declaration, kPrimitiveTriangles, kArguments, 16);
    Resources().DrawNullGeometryIndirect(kPrimitiveTriangles, kArguments + 1, 0);
    EXPECT_EQ(before, Draws().size());
    ASSERT_EQ(1u, logs.Messages().size());
    EXPECT_NE(std::string::npos, logs.Messages()[0].find("indirect draw arguments at offset 16 do not fit the 24 bytes"));
}

TEST_F(MetalDraws, SideBySideStereoDrawsNullGeometryTwiceAndInstancingDoublesTheInstances)
{
    BufferMetal& indices = Make(GfxBufferDesc::kGfxBufferTargetIndex, std::vector<uint32_t>(8), 2);
    struct Case
    {
        int32_t mode;
        size_t draws;
        NSUInteger instances;
    };
    for (const Case& c : {Case{0, 1, 3}, Case{1, 2, 3}, Case{2, 1, 6}})
    {
        Device().GetStereoSupport().SetSinglePassStereo(c.mode);
        const size_t before = Draws().size();
        Device().DrawNullGeometry(kPrimitiveTriangles, 6, 3);
        ASSERT_EQ(before + c.draws, Draws().size()) << "mode " << c.mode;
        EXPECT_EQ((std::vector<NSUInteger>{3, 0, 6, c.instances}), Draws().back()->values) << "mode " << c.mode;
    }
    // The indexed form starts at stride x first index.
    Device().GetStereoSupport().SetSinglePassStereo(0);
    Device().DrawIndexedNullGeometry(kPrimitiveLines, &indices, 4, 0, 3);
    EXPECT_EQ((std::vector<NSUInteger>{1, 4, 0, indices.allocation.offset + 6, 1}), Draws().back()->values);
}

TEST_F(MetalDraws, TheWindingFlipsUnderInvertProjectionUnlessUserBackfaceFlipsItBackAndBiasesAddUp)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(16), 12);
    const VertexStreamSource stream{&vertices, 12};
    DrawBuffersRange range;
    range.vertexCount = 3;
    struct Case
    {
        bool invert;
        bool userBackface;
        NSUInteger winding;
    };
    for (const Case& c : {Case{false, false, 0}, Case{true, false, 1}, Case{true, true, 0}, Case{false, true, 1}})
    {
        Device().SetInvertProjectionMatrix(c.invert);
        Device().SetUserBackfaceMode(c.userBackface);
        Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
        ASSERT_FALSE(Calls("setFrontFacingWinding:").empty());
        EXPECT_EQ(c.winding, Calls("setFrontFacingWinding:").back()->values[0]) << c.invert << c.userBackface;
    }
    // Unchanged state is not sent again.
    const size_t culls = Calls("setCullMode:").size();
    Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    EXPECT_EQ(culls, Calls("setCullMode:").size());

    GfxRasterState raster;
    raster.depthBias = 2;
    raster.slopeScaledDepthBias = 1.5f;
    raster.depthClip = false;
    Device().SetRasterState(Device().CreateRasterState(raster));
    Device().SetGlobalDepthBias(1.0f, 0.25f);
    Device().SetForceCullMode(kCullFront);
    Device().SetWireframe(true);
    Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    const float bits[3] = {-3.0f, -1.75f, 0.0f};
    std::vector<NSUInteger> bias;
    for (float value : bits)
    {
        uint32_t word = 0;
        std::memcpy(&word, &value, 4);
        bias.push_back(word);
    }
    EXPECT_EQ(bias, Calls("setDepthBias:slopeScale:clamp:").back()->values);
    EXPECT_EQ(1u, Calls("setCullMode:").back()->values[0]);
    EXPECT_EQ(1u, Calls("setDepthClipMode:").back()->values[0]);
    EXPECT_EQ(1u, Calls("setTriangleFillMode:").back()->values[0]);
    Device().SetWireframe(false);
    Device().SetForceCullMode(kCullUnknown);
}

TEST_F(MetalDraws, TheDepthStateTurnsRoundOnTheReversedRangeAndOneStateServesEachKey)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(16), 12);
    const VertexStreamSource stream{&vertices, 12};
    DrawBuffersRange range;
    range.vertexCount = 3;
    const RenderSurfaceMetal* depth = static_cast<const RenderSurfaceMetal*>(Device().GetBackBufferDepthSurface());
    ASSERT_NE(nullptr, depth);
    ASSERT_NE(nullptr, depth->texture) << "the back buffer has a depth texture";
    GfxDepthState lessEqual;
    Device().SetDepthState(Device().CreateDepthState(lessEqual));
    GfxStencilState stencil;
    stencil.stencilEnabled = true;
    stencil.stencilFunction[0] = kFuncEqual;
    stencil.stencilFunction[1] = kFuncDisabled;
    Device().SetStencilState(Device().CreateStencilState(stencil), 5);
    Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    const std::vector<const kits::metal::CommandRecord*> set = Calls("setDepthStencilState:");
    ASSERT_EQ(1u, set.size());
    const MTLDepthStencilDescriptor& described = static_cast<MTLDepthStencilState*>(set[0]->objects[0].get())->descriptor();
    EXPECT_EQ(6u, described.depthCompareFunction);
    EXPECT_TRUE(described.depthWriteEnabled);
    EXPECT_EQ("DepthState", described.label);
    // Stencil faces only with a stencil texture.
    EXPECT_EQ(depth->stencilTexture != nullptr, described.frontFaceStencil.get() != nullptr);
    EXPECT_EQ(nullptr, described.backFaceStencil.get());
    EXPECT_EQ(5u, Calls("setStencilReferenceValue:").back()->values[0]);

    // The same key later answers the same state.
    DepthStencilKeyMetal key;
    std::memset(&key, 0, sizeof(key));
    key.depthState = Device().CreateDepthState(lessEqual);
    key.stencilState = Device().CreateStencilState(stencil);
    key.hasDepthTexture = 1;
    key.hasStencilTexture = depth->stencilTexture != nullptr ? 1 : 0;
    EXPECT_EQ(static_cast<void*>(set[0]->objects[0].get()), GetDepthStencilStateMetal(const_cast<::MetalStateCaches&>(Device().GetStateCaches()), key));
}
} // namespace

#include <cmath>
#include "Runtime/GfxDevice/GpuProgramParameterValues.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/metal/ConstantBuffersMetal.h"
#include "Runtime/Math/Matrix4x4.h"

namespace
{
// The vertex program reads "VGlobals" (kestu_MatrixVP at 0, _Color at 64) at buffer 0 and
// "KestuPerDraw" (kestu_ObjectToWorld) at buffer 1; the fragment program reads the same
// "VGlobals" at buffer 3.
class MetalConstantBuffers : public MetalDraws
{
protected:
    static constexpr uint32_t kGlobalsSize = 80;
    void SetUp() override
    {
        MetalDraws::SetUp();
        AddBuffer(m_VertexParameters, "VGlobals", kGlobalsSize, 0);
        AddBuffer(m_VertexParameters, "KestuPerDraw", 64, 1);
        m_VertexParameters.AddMatrixParam("kestu_MatrixVP", 0, 0, 0, 4, 4, 0, -1, nullptr);
        m_VertexParameters.AddValueParam("_Color", 64, 0, 0, 4, 0, -1, nullptr);
        m_VertexParameters.AddMatrixParam("kestu_ObjectToWorld", 0, 0, 0, 4, 4, 1, -1, nullptr);
        m_VertexParameters.MakeReady();
        AddBuffer(m_FragmentParameters, "VGlobals", kGlobalsSize, 3);
        m_FragmentParameters.AddValueParam("_Color", 64, 0, 0, 4, 0, -1, nullptr);
        m_FragmentParameters.MakeReady();
        Bind(&m_VertexParameters, &m_FragmentParameters);
    }
    static void AddBuffer(GpuProgramParameters& parameters, const char* name, uint32_t size, int32_t bindIndex)
    {
        GpuProgramConstantBuffer& buffer = parameters.GetConstantBuffers().push_back();
        buffer.name.Init(name);
        buffer.size = size;
        buffer.bindIndex = bindIndex;
    }
    void Bind(const GpuProgramParameters* vertex, const GpuProgramParameters* fragment)
    {
        GpuProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = m_Vertex;
        programs[kShaderFragment] = m_Fragment;
        const GpuProgramParameters* parameters[kShaderTypeCount] = {};
        parameters[kShaderVertex] = vertex;
        parameters[kShaderFragment] = fragment;
        Device().SetShadersThreadable(programs, parameters, nullptr);
    }
    MetalConstantBufferManager& Manager() { return Device().GetConstantBufferManager(); }
    int32_t Record(const char* name, uint32_t size)
    {
        FastPropertyName id;
        id.Init(name);
        return Manager().Find(MetalConstantBufferManager::MakeKey(id.index, size));
    }
    const uint8_t* Bytes(int32_t record) { return Manager().RecordContents(Manager().records[record]); }
    void Draw()
    {
        const VertexStreamSource stream{m_Stream != nullptr ? m_Stream : m_Stream = &Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(12), 12), 12};
        DrawBuffersRange range;
        range.vertexCount = 3;
        Device().DrawBuffers(nullptr, 2, &stream, 1, &range, 1, m_Declaration);
    }
    const kits::metal::CommandRecord& LastDraw()
    {
        const std::vector<const kits::metal::CommandRecord*> draws = Draws();
        EXPECT_FALSE(draws.empty());
        return *draws.back();
    }
    static Matrix4x4f Scale(float x, float y, float z)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        m.Get(0, 0) = x;
        m.Get(1, 1) = y;
        m.Get(2, 2) = z;
        return m;
    }

    GpuProgramParameters m_VertexParameters;
    GpuProgramParameters m_FragmentParameters;
    BufferMetal* m_Stream = nullptr;
};

TEST_F(MetalConstantBuffers, TheSameSmallValueMakesNoBlockAndAChangedOneCopiesTheBoundBlockFirst)
{
    const int32_t globals = Record("VGlobals", kGlobalsSize);
    ASSERT_GE(globals, 0);
    Draw();
    const MetalConstantPool& pool = Manager().pools[Manager().records[globals].pool];
    ASSERT_EQ(kMetalPoolBound, pool.state);
    const float red[4] = {1, 0, 0, 1};
    const float blue[4] = {0, 0, 1, 1};
    // The first change copies the bound block; the draw then binds the copy.
    EXPECT_EQ(1, WriteConstantBufferValueMetal(Manager(), globals, 64, red, 16));
    Draw();
    const uint32_t bound = pool.blockOffset;
    const uint8_t* boundBytes = Bytes(globals);
    EXPECT_EQ(0, WriteConstantBufferValueMetal(Manager(), globals, 64, red, 16));
    EXPECT_EQ(bound, pool.blockOffset);
    EXPECT_EQ(kMetalPoolBound, pool.state);
    EXPECT_EQ(1, WriteConstantBufferValueMetal(Manager(), globals, 64, blue, 16));
    EXPECT_EQ(bound + pool.blockSize, pool.blockOffset);
    EXPECT_EQ(kMetalPoolWritten, pool.state);
    // The rest of the block came along; the bound block still says red.
    EXPECT_EQ(0, std::memcmp(boundBytes, Bytes(globals), 64));
    EXPECT_EQ(0, std::memcmp(boundBytes + 64, red, 16));
    EXPECT_EQ(0, std::memcmp(Bytes(globals) + 64, blue, 16));
    // Writes past the buffer and to a record that is not there are refused.
    EXPECT_EQ(0, WriteConstantBufferValueMetal(Manager(), globals, kGlobalsSize - 8, blue, 16));
    EXPECT_EQ(0, WriteConstantBufferValueMetal(Manager(), 99, 0, blue, 16));
}

TEST_F(MetalConstantBuffers, OneRecordServesBothStagesAndAnOffsetChangeAloneIsSentAtOnce)
{
    // Vertex and fragment share "VGlobals": one record, two bind indices.
    ASSERT_EQ(2u, Manager().records.size());
    const int32_t globals = Record("VGlobals", kGlobalsSize);
    EXPECT_EQ(0, Manager().records[globals].bindIndex[kShaderVertex]);
    EXPECT_EQ(3, Manager().records[globals].bindIndex[kShaderFragment]);
    const float green[4] = {0, 1, 0, 1};
    EXPECT_EQ(1, WriteConstantBufferValueMetal(Manager(), globals, 64, green, 16));
    Draw();
    const kits::metal::CommandRecord& draw = LastDraw();
    ASSERT_EQ(1u, draw.bound[0].buffers.count(0));
    ASSERT_EQ(1u, draw.bound[1].buffers.count(3));
    EXPECT_EQ(draw.bound[0].buffers.at(0).object.get(), draw.bound[1].buffers.at(3).object.get());
    EXPECT_EQ(draw.bound[0].buffers.at(0).offset, draw.bound[1].buffers.at(3).offset);
    EXPECT_EQ(Manager().RecordBufferOffset(Manager().records[globals]), draw.bound[1].buffers.at(3).offset);
    EXPECT_EQ(0, std::memcmp(Bytes(globals) + 64, green, 16));
    // The stream sits after the constant buffers.
    EXPECT_EQ(1u, draw.bound[0].buffers.count(2));

    ASSERT_TRUE(GetGraphicsCaps().metal.hasBufferOffsetRebind);
    BufferMetal& other = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(256), 4);
    const size_t offsetCalls = Calls("setVertexBufferOffset:atIndex:").size();
    Device().SetBufferBindingMetal(1, 5, other.allocation.buffer, 0, false);
    Device().BindPendingBuffersMetal(false, 1, 2);
    Device().SetBufferBindingMetal(1, 5, other.allocation.buffer, 256, false);
    ASSERT_EQ(offsetCalls + 1, Calls("setVertexBufferOffset:atIndex:").size());
    EXPECT_EQ((std::vector<NSUInteger>{256, 5}), Calls("setVertexBufferOffset:atIndex:").back()->values);
    // With a buffer change waiting, both wait and go as one ranged call.
    const size_t ranged = Calls("setVertexBuffers:offsets:withRange:").size();
    Device().SetBufferBindingMetal(1, 6, other.allocation.buffer, 64, false);
    Device().SetBufferBindingMetal(1, 5, other.allocation.buffer, 512, false);
    EXPECT_EQ(offsetCalls + 1, Calls("setVertexBufferOffset:atIndex:").size());
    Device().BindPendingBuffersMetal(false, 1, 2);
    ASSERT_EQ(ranged + 1, Calls("setVertexBuffers:offsets:withRange:").size());
    EXPECT_EQ((std::vector<NSUInteger>{5, 2, 512, 64}), Calls("setVertexBuffers:offsets:withRange:").back()->values);
}

TEST_F(MetalConstantBuffers, TheWorldMatrixIsWrittenBeforeEveryDrawAndTheViewProjectionOnlyAfterItChanged)
{
    const int32_t perDraw = Record("KestuPerDraw", 64);
    const int32_t globals = Record("VGlobals", kGlobalsSize);
    ASSERT_GE(perDraw, 0);
    const Matrix4x4f view = Scale(1, 2, 3);
    const Matrix4x4f projection = Scale(0.5f, 0.25f, 1);
    Device().SetProjectionMatrix(projection);
    Device().SetViewMatrix(view);
    for (const float scale : {2.0f, 5.0f})
    {
        const Matrix4x4f world = Scale(scale, scale, 1);
        Device().SetWorldMatrix(world);
        Draw();
        EXPECT_EQ(0, std::memcmp(Bytes(perDraw), world.GetPtr(), 64)) << scale;
    }
    Matrix4x4f expected;
    MultiplyMatrices4x4f(Device().GetBuiltinParamValues().matrices[BuiltinShaderParamValues::kMatrixProjection], view, expected);
    EXPECT_EQ(0, std::memcmp(Bytes(globals), expected.GetPtr(), 64));
    // Without a change the matrix is left alone: a value written over it stays.
    const float marker[4] = {7, 7, 7, 7};
    EXPECT_EQ(1, WriteConstantBufferValueMetal(Manager(), globals, 0, marker, 16));
    Draw();
    EXPECT_EQ(0, std::memcmp(Bytes(globals), marker, 16));
    const Matrix4x4f view2 = Scale(3, 1, 1);
    Device().SetViewMatrix(view2);
    Draw();
    MultiplyMatrices4x4f(Device().GetBuiltinParamValues().matrices[BuiltinShaderParamValues::kMatrixProjection], view2, expected);
    EXPECT_EQ(0, std::memcmp(Bytes(globals), expected.GetPtr(), 64));
}

TEST_F(MetalConstantBuffers, WholeBufferUpdatesAndResizesReachOnlyBoundKeysAndTheFrameEndForgetsTheRecords)
{
    FastPropertyName globalsName;
    globalsName.Init("VGlobals");
    std::vector<float> values(kGlobalsSize / 4);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) + 0.5f;
    Device().UpdateConstantBuffer(globalsName.index, values.data(), int32_t(kGlobalsSize));
    const int32_t globals = Record("VGlobals", kGlobalsSize);
    EXPECT_EQ(0, std::memcmp(Bytes(globals), values.data(), kGlobalsSize));
    // A size no bound program reads changes nothing.
    Device().UpdateConstantBuffer(globalsName.index, values.data(), 16);
    EXPECT_EQ(0, std::memcmp(Bytes(globals), values.data(), kGlobalsSize));
    // A new size: the record takes it and its pool is laid out again.
    const uint64_t previous = MetalConstantBufferManager::MakeKey(globalsName.index, kGlobalsSize);
    const uint64_t resized = MetalConstantBufferManager::MakeKey(globalsName.index, 160);
    const uint64_t unknown = MetalConstantBufferManager::MakeKey(globalsName.index, 48);
    const uint64_t previousKeys[2] = {previous, unknown};
    const uint64_t keys[2] = {resized, unknown};
    Device().SetConstantBuffers(previousKeys, keys, 2, 1);
    ASSERT_EQ(globals, Record("VGlobals", 160));
    EXPECT_EQ(160u, Manager().records[globals].size);
    EXPECT_EQ(kMetalPoolLayoutNeeded, Manager().pools[Manager().records[globals].pool].state);
    EXPECT_EQ(-1, Manager().Find(unknown));
    Draw();
    EXPECT_EQ(kMetalPoolBound, Manager().pools[Manager().records[globals].pool].state);
    // Each display frame binds its programs afresh.
    Resources().PresentFrame();
    EXPECT_TRUE(Manager().records.empty());
    EXPECT_EQ(kMetalPoolUnused, Manager().pools[0].state);
}

// Values streamed as PrepareGpuProgramParameterValues lays them out.
class MetalParameterValues : public MetalConstantBuffers
{
protected:
    struct Stream
    {
        std::vector<uint8_t> bytes;
        void Word(uint32_t word) { Bytes(&word, 4); }
        void Floats(std::vector<float> values) { Bytes(values.data(), values.size() * 4); }
        void Bytes(const void* data, size_t size)
        {
            const uint8_t* at = static_cast<const uint8_t*>(data);
            bytes.insert(bytes.end(), at, at + size);
        }
        void Entry(uint32_t parameter, uint32_t count) { Word(count << 16 | parameter); }
    };
};

TEST_F(MetalParameterValues, EachValueIsWrittenAsItsDeclaredTypeAndMatrixArraysTakeTheirWholeSpace)
{
    GpuProgramParameters parameters;
    AddBuffer(parameters, "Values", 256, 0);
    parameters.AddValueParam("_Flag", 0, 0, 2, 1, 0, -1, nullptr);
    parameters.AddValueParam("_Half", 2, 0, 3, 1, 0, -1, nullptr);
    parameters.AddValueParam("_Int", 4, 0, 1, 1, 0, -1, nullptr);
    parameters.AddValueParam("_Short", 8, 0, 4, 1, 0, -1, nullptr);
    parameters.AddValueParam("_NaN", 12, 0, 1, 1, 0, -1, nullptr);
    parameters.AddValueParam("_Pair", 16, 2, 0, 2, 0, -1, nullptr);
    parameters.AddMatrixParam("_Bones", 32, 3, 0, 4, 4, 0, -1, nullptr);
    parameters.MakeReady();
    Bind(&parameters, nullptr);
    const dynamic_array<GpuProgramValueParameter>& values = parameters.GetConstantBuffers()[0].values;
    auto indexOf = [&](const char* name) {
        for (size_t i = 0; i < values.size(); ++i)
            if (std::strcmp(values[i].name.GetName(), name) == 0)
                return uint32_t(i);
        ADD_FAILURE() << name;
        return 0u;
    };
    Stream stream;
    stream.Word(kPreparedGroupTerminator);
    stream.Entry(indexOf("_Flag"), 1);
    stream.Floats({0.5f});
    stream.Entry(indexOf("_Half"), 1);
    stream.Floats({1.0f});
    stream.Entry(indexOf("_Int"), 1);
    stream.Floats({-2.75f});
    stream.Entry(indexOf("_Short"), 1);
    stream.Floats({1e9f});
    stream.Entry(indexOf("_NaN"), 1);
    stream.Floats({std::nanf("")});
    // Two 16-byte elements; their x and y lie packed in the buffer.
    stream.Entry(indexOf("_Pair"), 2);
    stream.Floats({1, 2, 99, 99, 3, 4, 99, 99});
    stream.Entry(indexOf("_Bones"), 3);
    std::vector<float> bones(48);
    for (size_t i = 0; i < bones.size(); ++i)
        bones[i] = float(i);
    stream.Floats(bones);
    stream.Word(kPreparedGroupTerminator);
    stream.Word(0);
    stream.Word(kPreparedBufferEnd);
    stream.Word(0);
    const uint8_t* end = Device().ApplyGpuProgramParameterValuesMetal(*m_Vertex, parameters, stream.bytes.data());
    EXPECT_EQ(stream.bytes.data() + stream.bytes.size(), end);
    const int32_t record = Record("Values", 256);
    ASSERT_GE(record, 0);
    const uint8_t* bytes = Bytes(record);
    EXPECT_EQ(1, bytes[0]);
    uint16_t half;
    std::memcpy(&half, bytes + 2, 2);
    EXPECT_EQ(0x3C00, half);
    int32_t integer;
    std::memcpy(&integer, bytes + 4, 4);
    EXPECT_EQ(-2, integer);
    int16_t shortValue;
    std::memcpy(&shortValue, bytes + 8, 2);
    EXPECT_EQ(32767, shortValue);
    std::memcpy(&integer, bytes + 12, 4);
    EXPECT_EQ(0, integer);
    float floats[48];
    std::memcpy(floats, bytes + 16, 16);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 4}), std::vector<float>(floats, floats + 4));
    std::memcpy(floats, bytes + 32, 192);
    EXPECT_EQ(bones, std::vector<float>(floats, floats + 48));
    // Nothing after the last matrix.
    EXPECT_EQ(std::vector<uint8_t>(32, 0), std::vector<uint8_t>(bytes + 224, bytes + 256));
}

TEST_F(MetalParameterValues, WithoutAConstantBufferValuesAreDroppedButTexturesAndBuffersAreBound)
{
    GpuProgramParameters parameters;
    parameters.AddValueParam("_Loose", 0, 0, 0, 4, -1, -1, nullptr);
    parameters.AddTextureParam("_MainTex", 0, 0, false, 2, nullptr);
    parameters.AddBufferParam("_Data", 4, nullptr);
    parameters.AddBufferParam("_Unset", 5, nullptr);
    parameters.MakeReady();
    Bind(nullptr, &parameters);
    EXPECT_TRUE(Manager().records.empty());
    BufferMetal& data = Make(0x10, std::vector<uint32_t>(16), 4, 77);
    Stream stream;
    stream.Entry(0, 1);
    stream.Floats({1, 2, 3, 4});
    stream.Word(kPreparedGroupTerminator);
    stream.Word(1);
    GfxTextureBinding texture;
    texture.texture = 424242;
    texture.unit = 0;
    texture.samplerIndex = 0;
    stream.Bytes(&texture, sizeof(texture));
    // Buffer 0 is the data; ID 0 binds nothing.
    stream.Word(0);
    stream.Word(77);
    stream.Word(1);
    stream.Word(0);
    stream.Word(kPreparedBufferEnd);
    stream.Word(0);
    const uint8_t* end = Device().ApplyGpuProgramParameterValuesMetal(*m_Fragment, parameters, stream.bytes.data());
    EXPECT_EQ(stream.bytes.data() + stream.bytes.size(), end);
    // An ID without a texture binds the device's default texture.
    EXPECT_NE(nullptr, Device().GetTextureBindings().textures[kShaderFragment][0]);
    EXPECT_EQ(Device().GetTextureBindings().defaultTexture, Device().GetTextureBindings().textures[kShaderFragment][0]);
    EXPECT_EQ(data.allocation.buffer, Device().GetBoundBufferMetal(kShaderFragment, 4));
    EXPECT_EQ(nullptr, Device().GetBoundBufferMetal(kShaderFragment, 5));
    // A block naming a parameter the program does not have stops the reading.
    Stream bad;
    bad.Entry(9, 1);
    bad.Floats({1});
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, Device().ApplyGpuProgramParameterValuesMetal(*m_Fragment, parameters, bad.bytes.data()));
    EXPECT_EQ(1u, log.Messages().size());
}
} // namespace

namespace
{
TEST_F(MetalDraws, ABatchBindsEachDrawsDataBlockAtItsOffsetAndDrawsItsItemsWithTheirMeshes)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(36), 12);
    BufferMetal& material = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(64), 4);
    DrawBatchMeshMetal mesh;
    mesh.streamCount = 1;
    mesh.streams[0] = VertexStreamSource{&vertices, 12};
    mesh.declaration = m_Declaration;
    DrawBuffersRange ranges[2];
    ranges[0].vertexCount = 3;
    ranges[1].vertexCount = 6;
    ranges[1].firstVertex = 3;
    GfxTextureBinding textures[1];
    textures[0].texture = 515151;
    const uint32_t data[2][3] = {{1, 2, 3}, {4, 5, 6}};
    DrawBatchMetal batch;
    batch.drawCount = 2;
    batch.dataSize = sizeof(data[0]);
    batch.data = reinterpret_cast<const uint8_t*>(data);
    batch.extraReadSize = 16;
    // Vertex index 5 and fragment index 6; the material buffer at vertex index 7.
    batch.dataBindMask = 1u << 25 | 1u << 26 | 5u << 4 | 6u << 8;
    batch.materialBindMask = 1u << 25 | 7u << 4;
    batch.items = static_cast<DrawBatchItemMetal*>(KESTU_MALLOC(MemLabelIdentifier::GfxDevice, 2 * sizeof(DrawBatchItemMetal)));
    batch.items[0] = DrawBatchItemMetal();
    batch.items[0].flags = 1;
    batch.items[0].rangeCount = 1;
    batch.items[0].textureCount = 1;
    batch.items[1] = DrawBatchItemMetal();
    batch.items[1].flags = 2 | 4;
    batch.items[1].firstRange = 1;
    batch.items[1].rangeCount = 1;
    batch.items[1].materialBuffer = &material;
    batch.items[1].materialOffset = 32;
    batch.ranges = ranges;
    batch.textures = textures;
    batch.meshes = &mesh;
    GfxDrawItemBatch record;
    std::memcpy(&record, &batch, sizeof(record));
    const size_t windings = Calls("setFrontFacingWinding:").size();
    Device().DrawItemBatch(&record);
    const std::vector<const kits::metal::CommandRecord*> draws = Draws();
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ((std::vector<NSUInteger>{3, 0, 3, 1}), draws[0]->values);
    EXPECT_EQ((std::vector<NSUInteger>{3, 3, 6, 1}), draws[1]->values);
    for (int d = 0; d < 2; ++d)
    {
        ASSERT_EQ(1u, draws[d]->bound[0].buffers.count(5)) << d;
        ASSERT_EQ(1u, draws[d]->bound[1].buffers.count(6)) << d;
        const kits::metal::BoundObject& block = draws[d]->bound[0].buffers.at(5);
        EXPECT_EQ(block.offset, draws[d]->bound[1].buffers.at(6).offset);
        MTLBuffer* buffer = kits::Cast<MTLBuffer>(block.object.get());
        ASSERT_NE(nullptr, buffer);
        EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(buffer->contents()) + block.offset, data[d], sizeof(data[d]))) << d;
        if (d == 1)
            EXPECT_EQ(draws[0]->bound[0].buffers.at(5).offset + 64, block.offset);
    }
    // Only the second item binds its material buffer, and flips the winding with its backface.
    EXPECT_EQ(0u, draws[0]->bound[0].buffers.count(7));
    ASSERT_EQ(1u, draws[1]->bound[0].buffers.count(7));
    EXPECT_EQ(material.allocation.offset + 32u, draws[1]->bound[0].buffers.at(7).offset);
    EXPECT_NE(nullptr, draws[0]->bound[1].textures.count(0) != 0 ? draws[0]->bound[1].textures.at(0).object.get() : nullptr);
    EXPECT_EQ(windings + 2, Calls("setFrontFacingWinding:").size());
    EXPECT_EQ(2u, Stats().drawCalls);
}

TEST_F(MetalDraws, RandomWriteTargetsAreBoundAtTheFragmentStageBeforeADrawAndTheirBuffersWrittenByTheFrame)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(36), 12);
    BufferMetal& target = Make(0x10, std::vector<uint32_t>(16), 4, 78);
    Device().SetRandomWriteTargetTexture(0, 515151);
    Device().SetRandomWriteTargetBuffer(2, &target);
    const VertexStreamSource stream{&vertices, 12};
    DrawBuffersRange range;
    range.vertexCount = 3;
    Device().DrawBuffers(nullptr, 0, &stream, 1, &range, 1, m_Declaration);
    Device().ClearRandomWriteTargets();
    const std::vector<const kits::metal::CommandRecord*> draws = Draws();
    ASSERT_EQ(1u, draws.size());
    ASSERT_EQ(1u, draws[0]->bound[1].buffers.count(2));
    // At the region's start: the counter word comes first, as kernels see it.
    EXPECT_EQ(target.allocation.buffer, static_cast<void*>(draws[0]->bound[1].buffers.at(2).object.get()));
    EXPECT_EQ(target.allocation.offset, draws[0]->bound[1].buffers.at(2).offset);
    ASSERT_EQ(1u, draws[0]->bound[1].textures.count(0));
    EXPECT_NE(nullptr, draws[0]->bound[1].textures.at(0).object.get());
    EXPECT_EQ(0u, draws[0]->bound[1].buffers.count(1));
    EXPECT_EQ(1, target.gpuWritePending);
    EXPECT_EQ(static_cast<void*>(Current()), target.lastGpuWriter);
}

// A tessellated vertex program (triangle patches of 3 control points, its patch kernel) drawn
// over one float3 stream.
class MetalTessellatedDraws : public MetalDraws
{
protected:
    void SetUp() override
    {
        MetalDraws::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        m_Family3v2 = caps.metal.hasGpuFamily3v2;
        m_ComputeDescriptor = caps.metal.hasComputePipelineDescriptor;
        caps.metal.hasGpuFamily3v2 = true;
        caps.metal.hasComputePipelineDescriptor = true;
        const std::vector<uint8_t> blob = SourceBlob("xlatMtlMain", kTessellatedVertex);
        m_Tessellated = static_cast<GpuProgramMetal*>(CreateGpuProgramMetal(kShaderGpuProgramMetalVS, blob.data(), blob.size()));
        for (int32_t& input : m_Tessellated->m_ChannelMap)
            input = -1;
        m_Tessellated->m_VertexInputMask = 1;
        m_Tessellated->m_ChannelMap[0] = 0;
        GpuProgram* programs[kShaderTypeCount] = {};
        programs[kShaderVertex] = m_Tessellated;
        programs[kShaderFragment] = m_Fragment;
        Device().SetShadersThreadable(programs, nullptr, nullptr);
    }
    void TearDown() override
    {
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.metal.hasGpuFamily3v2 = m_Family3v2;
        caps.metal.hasComputePipelineDescriptor = m_ComputeDescriptor;
        GpuProgram* programs[kShaderTypeCount] = {};
        Device().SetShadersThreadable(programs, nullptr, nullptr);
        Device().DestroyGpuProgram(m_Tessellated);
        MetalDraws::TearDown();
    }
    std::vector<const kits::metal::CommandRecord*> ComputeCalls(const char* call) const
    {
        return kits::metal::CommandLog(static_cast<MTLCommandBuffer*>(Device().GetEncoderState().GetComputeCommandBuffer()), call);
    }

    GpuProgramMetal* m_Tessellated = nullptr;
    bool m_Family3v2 = false;
    bool m_ComputeDescriptor = false;
};

TEST_F(MetalTessellatedDraws, APatchKernelReadsTheStreamsAsItsStageInputAndThePatchesAreDrawnFromWhatItWrote)
{
    BufferMetal& vertices = Make(GfxBufferDesc::kGfxBufferTargetVertex, std::vector<uint32_t>(64), 12);
    BufferMetal& indices = Make(GfxBufferDesc::kGfxBufferTargetIndex, std::vector<uint32_t>(16), 2);
    const VertexStreamSource stream{&vertices, 12};
    struct Case
    {
        const char* name;
        bool indexed;
        DrawBuffersRange range;
        uint32_t patches;
        uint32_t instances;
        // The kernel's first stream index; the stage-in region's origin x.
        uint32_t streamIndex;
        uint32_t originX;
    };
    const auto range = [](uint32_t firstIndexByte, uint32_t indexCount, uint32_t baseVertex, uint32_t firstVertex, uint32_t vertexCount, uint32_t instances, uint32_t baseInstance) {
        return MakeDrawRange(kPrimitiveTriangles, firstIndexByte, indexCount, baseVertex, firstVertex, vertexCount, instances, baseInstance);
    };
    const Case cases[] = {
        // Control points 0, patch constants 1, factors 2, parameters 3, indices 4, the stream 5.
        {"indexed, two instances", true, range(4, 6, 1, 0, 4, 2, 3), 2, 2, 5, 0},
        // No index buffer: the stream at 4; seven vertices from vertex 3 make two whole patches.
        {"seven vertices from the fourth", false, range(0, 0, 2, 3, 7, 0, 0), 2, 1, 4, 3},
    };
    for (const Case& c : cases)
    {
        const GfxDeviceStats::Counters before = Stats();
        const size_t dispatchesBefore = ComputeCalls("dispatchThreadgroups:threadsPerThreadgroup:").size();
        const size_t patchesBefore = Calls("drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:").size();
        Device().DrawBuffers(c.indexed ? &indices : nullptr, 2, &stream, 1, &c.range, 1, m_Declaration);
        const std::vector<const kits::metal::CommandRecord*> dispatches = ComputeCalls("dispatchThreadgroups:threadsPerThreadgroup:");
        ASSERT_EQ(dispatchesBefore + 1, dispatches.size()) << c.name;
        const kits::metal::CommandRecord& dispatch = *dispatches.back();
        // Ten patches a group (32 / 3): one group per instance, 30 threads.
        EXPECT_EQ((std::vector<NSUInteger>{1, c.instances, 1, 30, 1, 1}), dispatch.values) << c.name;
        const std::vector<const kits::metal::CommandRecord*> regions = ComputeCalls("setStageInRegion:");
        ASSERT_FALSE(regions.empty());
        EXPECT_EQ((std::vector<NSUInteger>{c.originX, c.range.baseInstance, 0, c.patches * 3, c.instances, 1}), regions.back()->values) << c.name;
        const std::map<NSUInteger, kits::metal::BoundObject>& kernel = dispatch.bound[0].buffers;
        ASSERT_EQ(1u, kernel.count(c.streamIndex)) << c.name;
        EXPECT_EQ(vertices.allocation.buffer, static_cast<void*>(kernel.at(c.streamIndex).object.get())) << c.name;
        EXPECT_EQ(vertices.allocation.offset + c.range.baseVertex * 12u, kernel.at(c.streamIndex).offset) << c.name;
        if (c.indexed)
        {
            ASSERT_EQ(1u, kernel.count(4));
            EXPECT_EQ(indices.allocation.buffer, static_cast<void*>(kernel.at(4).object.get()));
            EXPECT_EQ(indices.allocation.offset + 4u, kernel.at(4).offset);
        }
        // The draw parameters: patch count and control points per patch.
        ASSERT_EQ(1u, kernel.count(3)) << c.name;
        MTLBuffer* parameters = kits::Cast<MTLBuffer>(kernel.at(3).object.get());
        ASSERT_NE(nullptr, parameters);
        uint32_t words[2] = {};
        std::memcpy(words, static_cast<const uint8_t*>(parameters->contents()) + kernel.at(3).offset, sizeof(words));
        EXPECT_EQ(c.patches, words[0]) << c.name;
        EXPECT_EQ(3u, words[1]) << c.name;
        // Control points (32-byte stride) and patch constants (16) take whole 64-byte blocks.
        ASSERT_EQ(1u, kernel.count(0));
        ASSERT_EQ(1u, kernel.count(1));
        if (kernel.at(0).object.get() == kernel.at(1).object.get())
            EXPECT_GE(kernel.at(1).offset, kernel.at(0).offset + (uint64_t(c.patches) * c.instances * 3 * 32 + 63) / 64 * 64) << c.name;

        // The stage input: the float3 position at attribute 0 from the stream's buffer index,
        // stepped by the grid position (through the indices when indexed).
        const std::vector<const kits::metal::CommandRecord*> states = ComputeCalls("setComputePipelineState:");
        ASSERT_FALSE(states.empty());
        MTLComputePipelineState* state = kits::Cast<MTLComputePipelineState>(states.back()->objects[0].get());
        ASSERT_NE(nullptr, state);
        ASSERT_NE(nullptr, state->stageInput.get());
        const MTLStageInputOutputDescriptor& input = *state->stageInput;
        EXPECT_EQ(c.streamIndex, input.attributes[0].bufferIndex) << c.name;
        EXPECT_EQ(0u, input.attributes[0].offset);
        EXPECT_NE(0u, input.attributes[0].format);
        EXPECT_EQ(12u, input.layouts[c.streamIndex].stride);
        EXPECT_EQ(c.indexed ? MTLStepFunctionThreadPositionInGridXIndexed : MTLStepFunctionThreadPositionInGridX, input.layouts[c.streamIndex].stepFunction) << c.name;
        if (c.indexed)
            EXPECT_EQ(4u, input.indexBufferIndex);

        // The patches: control points and patch constants at vertex buffers 0 and 1, the factors
        // the kernel wrote, scale 1, every instance's patches in one instance.
        const std::vector<const kits::metal::CommandRecord*> patches =
            Calls("drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:");
        ASSERT_EQ(patchesBefore + 1, patches.size()) << c.name;
        const kits::metal::CommandRecord& draw = *patches.back();
        EXPECT_EQ((std::vector<NSUInteger>{3, 0, c.patches * c.instances, 0, 1, 0}), draw.values) << c.name;
        ASSERT_EQ(1u, draw.bound[0].buffers.count(0));
        ASSERT_EQ(1u, draw.bound[0].buffers.count(1));
        EXPECT_EQ(kernel.at(0).object.get(), draw.bound[0].buffers.at(0).object.get());
        EXPECT_EQ(kernel.at(0).offset, draw.bound[0].buffers.at(0).offset);
        EXPECT_EQ(kernel.at(1).offset, draw.bound[0].buffers.at(1).offset);
        const std::vector<const kits::metal::CommandRecord*> factors = Calls("setTessellationFactorBuffer:offset:instanceStride:");
        ASSERT_FALSE(factors.empty());
        EXPECT_EQ(kernel.at(2).object.get(), factors.back()->objects[0].get());
        EXPECT_EQ((std::vector<NSUInteger>{kernel.at(2).offset, 0}), factors.back()->values);
        EXPECT_EQ((std::vector<NSUInteger>{0x3F800000u}), Calls("setTessellationFactorScale:").back()->values);
        EXPECT_EQ(before.drawCalls + 1, Stats().drawCalls) << c.name;
        EXPECT_EQ(before.primitives + c.patches * c.instances, Stats().primitives) << c.name;
    }
    EXPECT_EQ(0u, Calls("drawPrimitives:vertexStart:vertexCount:instanceCount:").size());
    // One kernel pipeline per stage-input form (16-bit indices, none); they go with the program.
    auto kernels = [&] {
        size_t count = 0;
        for (const auto& entry : Resources().GetComputePipelineCache().entries)
            count += entry.first.vertexProgram == m_Tessellated ? 1 : 0;
        return count;
    };
    EXPECT_EQ(2u, kernels());
    // A compute encoder ended by other work (a dispatch ends its own): the next one gets the
    // stream and indices bound again, as does the next frame's.
    Encoder().EndComputeEncoding();
    Device().DrawBuffers(&indices, 2, &stream, 1, &cases[0].range, 1, m_Declaration);
    const std::vector<const kits::metal::CommandRecord*> again = ComputeCalls("dispatchThreadgroups:threadsPerThreadgroup:");
    EXPECT_EQ(1u, again.back()->bound[0].buffers.count(5));
    EXPECT_EQ(1u, again.back()->bound[0].buffers.count(4));
    Device().PresentFrame();
    Device().SetRenderTargets(Device().GetBackBufferColorSurface(), Device().GetBackBufferDepthSurface());
    Device().DrawBuffers(&indices, 2, &stream, 1, &cases[0].range, 1, m_Declaration);
    EXPECT_EQ(2u, kernels());
    const std::vector<const kits::metal::CommandRecord*> next = ComputeCalls("dispatchThreadgroups:threadsPerThreadgroup:");
    ASSERT_EQ(1u, next.size());
    EXPECT_EQ(1u, next[0]->bound[0].buffers.count(5));
    EXPECT_EQ(1u, next[0]->bound[0].buffers.count(4));
    const GpuProgramMetal* destroyed = m_Tessellated;
    Device().DestroyGpuProgram(m_Tessellated);
    m_Tessellated = nullptr;
    size_t left = 0;
    for (const auto& entry : Resources().GetComputePipelineCache().entries)
        left += entry.first.vertexProgram == destroyed ? 1 : 0;
    EXPECT_EQ(0u, left);
}

TEST_F(MetalTessellatedDraws, WireframeModesDrawInLinesAndOverlayTheSolidDrawBlendedAndDepthTestedAlways)
{
    struct Case
    {
        uint32_t mode;
        size_t draws;
        // The fill modes sent, in order (0 fill, 1 lines).
        std::vector<NSUInteger> fills;
    };
    const Case cases[] = {{0, 1, {}}, {1, 1, {1, 0}}, {2, 2, {1, 0}}};
    const char* const kPatches = "drawPatches:patchStart:patchCount:patchIndexBuffer:patchIndexBufferOffset:instanceCount:baseInstance:";
    // The first draw sends the raster state (solid fill) before any case.
    Device().DrawNullGeometry(kPrimitiveTriangles, 6, 1);
    for (const Case& c : cases)
    {
        m_Tessellated->m_WireframeMode = c.mode;
        const size_t patchesBefore = Calls(kPatches).size();
        const size_t fillsBefore = Calls("setTriangleFillMode:").size();
        const size_t pipelinesBefore = Calls("setRenderPipelineState:").size();
        // A null-geometry draw takes the same path with one range of six vertices: two patches.
        Device().DrawNullGeometry(kPrimitiveTriangles, 6, 1);
        const std::vector<const kits::metal::CommandRecord*> patches = Calls(kPatches);
        ASSERT_EQ(patchesBefore + c.draws, patches.size()) << c.mode;
        EXPECT_EQ(2u, patches.back()->values[2]) << c.mode;
        std::vector<NSUInteger> fills;
        const std::vector<const kits::metal::CommandRecord*> fillCalls = Calls("setTriangleFillMode:");
        for (size_t i = fillsBefore; i < fillCalls.size(); ++i)
            fills.push_back(fillCalls[i]->values[0]);
        EXPECT_EQ(c.fills, fills) << c.mode;
        EXPECT_FALSE(Device().GetWireframe()) << c.mode;
        if (c.mode == 2)
        {
            // The overlay's own pipeline blends source-alpha/one on every attachment (Metal's
            // factors 4 and 1).
            const NSUInteger MTLBlendFactorSourceAlpha = 4, MTLBlendFactorOne = 1;
            const std::vector<const kits::metal::CommandRecord*> pipelines = Calls("setRenderPipelineState:");
            ASSERT_LT(pipelinesBefore, pipelines.size());
            const MTLRenderPipelineDescriptor& overlay = Described(pipelines.back()->objects[0].get());
            ASSERT_NE(nullptr, overlay.colorAttachment(0));
            EXPECT_TRUE(overlay.colorAttachment(0)->blendingEnabled);
            EXPECT_EQ(MTLBlendFactorSourceAlpha, overlay.colorAttachment(0)->sourceRGBBlendFactor);
            EXPECT_EQ(MTLBlendFactorOne, overlay.colorAttachment(0)->destinationRGBBlendFactor);
            EXPECT_EQ(MTLBlendFactorSourceAlpha, overlay.colorAttachment(0)->sourceAlphaBlendFactor);
            EXPECT_EQ(MTLBlendFactorOne, overlay.colorAttachment(0)->destinationAlphaBlendFactor);
            // Both states come back for the next draw.
            EXPECT_EQ(Device().CreateBlendState(GfxBlendState()), Device().GetEncoderState().blendState);
        }
    }
}
} // namespace
// ---------------------------------------------------------------------------------------------
// Compute: programs from Metal source and a thread-group trailer, a compute shader asset's kernel
// dispatched through the device, compute buffer data and counters read back from the kit.

namespace
{
const char* const kComputeSource = "#include <metal_stdlib>\nusing namespace metal;\n"
                                   "kernel void computeMain(device uint* data [[buffer(1)]], uint id [[thread_position_in_grid]]) { data[id] = id * 3u + 1u; }\n";

// The code bytes a kernel holds on Metal: the source, then x, y and z little-endian.
std::vector<uint8_t> ComputeCode(const std::string& source, uint32_t x, uint32_t y, uint32_t z)
{
    std::vector<uint8_t> code(source.begin(), source.end());
    for (uint32_t size : {x, y, z})
        for (int32_t shift = 0; shift < 32; shift += 8)
            code.push_back(uint8_t(size >> shift));
    return code;
}
}

class MetalCompute : public MetalDraws
{
protected:
    void SetUp() override
    {
        MetalDraws::SetUp();
        m_ShaderCaps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps |= 1u << 14;
    }
    void TearDown() override
    {
        for (ComputeProgram*& program : m_Programs)
            Resources().DestroyComputeProgram(program);
        GetGraphicsCaps().shaderCaps = m_ShaderCaps;
        MetalDraws::TearDown();
    }
    ComputeProgram* Create(const std::vector<uint8_t>& code, const char* name = "S.K")
    {
        ComputeProgram* program = Resources().CreateComputeProgram(code.data(), code.size(), name);
        if (program != nullptr)
            m_Programs.push_back(program);
        return program;
    }
    std::vector<uint32_t> Read(GfxBuffer& buffer, size_t words, size_t offset = 0)
    {
        std::vector<uint32_t> values(words, 0xEEEEEEEEu);
        Resources().GetComputeBufferData(&buffer, values.data(), words * 4, offset);
        return values;
    }

    uint32_t m_ShaderCaps = 0;
    std::vector<ComputeProgram*> m_Programs;
};

TEST_F(MetalCompute, ProgramsCompileComputeMainFromTheSourceBeforeTheTrailerAndReportWhatFails)
{
    struct Case
    {
        std::string source;
        uint32_t x, y, z;
        bool made;
        const char* printed;
    };
    const Case cases[] = {
        {kComputeSource, 64, 1, 1, true, ""},
        {kComputeSource, 32, 32, 2, true,
         "Metal: Compute shader (S.K) has 2048 threads in a threadgroup which is more than the supported max of 1024 in this device\n"},
        {"kernel void otherMain(device uint* data [[buffer(0)]]) {}\n", 1, 1, 1, false, "Metal: Failed to get shader entry point\n"},
        {"#error broken\nkernel void computeMain() {}\n", 1, 1, 1, false, "Metal: Failed to create compute library\n"},
        {"vertex float4 computeMain() { return float4(0); }\n", 1, 1, 1, false, "Metal: Error creating compute pipeline state: "},
    };
    for (const Case& c : cases)
    {
        metaltest::MetalConsoleCapture console;
        ComputeProgram* program = Create(ComputeCode(c.source, c.x, c.y, c.z));
        EXPECT_EQ(c.made, program != nullptr) << c.source;
        EXPECT_NE(std::string::npos, console.Printed().find(c.printed)) << console.Printed();
        if (program != nullptr)
        {
            const ComputeProgramMetal* metal = reinterpret_cast<const ComputeProgramMetal*>(program);
            EXPECT_EQ(c.x, metal->threadGroupSize[0]);
            EXPECT_EQ(c.y, metal->threadGroupSize[1]);
            EXPECT_EQ(c.z, metal->threadGroupSize[2]);
        }
    }
    // Without the compute capability nothing is compiled.
    GetGraphicsCaps().shaderCaps &= ~(1u << 14);
    const size_t libraries = kits::metal::LibraryLog().size();
    EXPECT_EQ(nullptr, Create(ComputeCode(kComputeSource, 1, 1, 1)));
    EXPECT_EQ(libraries, kits::metal::LibraryLog().size());
    GetGraphicsCaps().shaderCaps |= 1u << 14;

    // Destroying a program takes its state out of the cache; making it again compiles anew.
    ComputePipelineCacheMetal& cache = Resources().GetComputePipelineCache();
    const size_t entries = cache.entries.size();
    ComputeProgram* program = Resources().CreateComputeProgram(ComputeCode(kComputeSource, 8, 1, 1).data(), ComputeCode(kComputeSource, 8, 1, 1).size(), "S.K");
    ASSERT_NE(nullptr, program);
    EXPECT_EQ(entries + 1, cache.entries.size());
    Resources().DestroyComputeProgram(program);
    EXPECT_EQ(nullptr, program);
    EXPECT_EQ(entries, cache.entries.size());
    const size_t before = kits::metal::LibraryLog().size();
    ASSERT_NE(nullptr, Create(ComputeCode(kComputeSource, 8, 1, 1)));
    EXPECT_EQ(before + 1, kits::metal::LibraryLog().size());
    EXPECT_EQ(entries + 1, cache.entries.size());
}

TEST_F(MetalCompute, AnAssetsKernelDispatchesWithItsBufferBoundAndTheBuffersDataReadsBack)
{
    SetUpTestModules(TestModules{.modules = {"Shaders"}});
    CreateGlobalShaderPassContext();
    // A script's buffer of 32 uints: storage of its own, found by its ID.
    ComputeBuffer buffer(32, 4, 0);
    ASSERT_NE(nullptr, buffer.GetBufferHandle());
    const ComputeBufferID kData = buffer.GetComputeBufferID();
    BufferMetal& data = *static_cast<BufferMetal*>(buffer.GetBufferHandle());
    ASSERT_EQ(&data, FindComputeBufferMetal(kData));
    ASSERT_EQ(4u, data.dataOffset);
    ASSERT_EQ(132u, data.allocation.size);

    ComputeShader* shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
    shader->SetName("Filler");
    ComputeShaderVariant& variant = shader->GetVariants().push_back();
    variant.targetRenderer = int32_t(Resources().GetRenderer());
    variant.resourcesResolved = true;
    ComputeShaderKernel& kernel = variant.kernels.push_back();
    kernel.name = FastPropertyName("CSMain");
    const std::vector<uint8_t> code = ComputeCode(kComputeSource, 8, 1, 1);
    kernel.code.assign(code.data(), code.data() + code.size());
    ComputeShaderResource& out = kernel.outBuffers.push_back();
    out.name = FastPropertyName("_Data");
    out.bindPoint = 1;
    shader->CreateKernels(Resources());
    const int32_t index = shader->FindKernel(FastPropertyName("CSMain"));
    ASSERT_EQ(0, index);
    ASSERT_NE(nullptr, shader->GetKernel(index)->program);

    // The values a kernel would write, set from the CPU before the dispatch.
    std::vector<uint32_t> expected(32);
    for (uint32_t i = 0; i < 32; ++i)
        expected[i] = i * 3u + 1u;
    Resources().SetComputeBufferData(&data, expected.data(), expected.size() * 4, 0);
    EXPECT_EQ(1, shader->SetKernelResource(index, FastPropertyName("_Data"), kData));
    EXPECT_EQ(1, shader->Dispatch(Resources(), index, 4, 1, 1));

    const std::vector<const kits::metal::CommandRecord*> dispatches = Calls("dispatchThreadgroups:threadsPerThreadgroup:");
    ASSERT_EQ(1u, dispatches.size());
    EXPECT_EQ((std::vector<NSUInteger>{4, 1, 1, 8, 1, 1}), dispatches[0]->values);
    ASSERT_EQ(1u, dispatches[0]->bound[0].buffers.count(1));
    EXPECT_EQ(data.allocation.buffer, static_cast<void*>(dispatches[0]->bound[0].buffers.at(1).object.get()));
    EXPECT_EQ(data.allocation.offset, dispatches[0]->bound[0].buffers.at(1).offset) << "the kernel sees the counter word first";
    EXPECT_EQ(1u, Calls("setComputePipelineState:").size());
    EXPECT_EQ(nullptr, Encoder().GetOpenComputeEncoder()) << "the dispatch ends the encoder";
    EXPECT_EQ(Current(), data.lastGpuWriter);

    // Reading waits for the dispatch's command buffer; the data area is 128 bytes.
    EXPECT_EQ(expected, Read(data, 32));
    std::vector<uint32_t> tail = Read(data, 25, 60);
    EXPECT_EQ(std::vector<uint32_t>(expected.begin() + 15, expected.end()), std::vector<uint32_t>(tail.begin(), tail.begin() + 17)) << "68 bytes copied";
    EXPECT_EQ(0xEEEEEEEEu, tail[17]);
    EXPECT_EQ(std::vector<uint32_t>(4, 0xEEEEEEEEu), Read(data, 4, 200));

    shader->ReleaseKernels(Resources());
    DestroySingleObject(shader);
    DestroyGlobalShaderPassContext();
}

TEST_F(MetalCompute, TheConstantBuffersAKernelUsesAreUploadedWholeAtEveryDispatchAndBoundWithItsBuffers)
{
    SetUpTestModules(TestModules{.modules = {"Shaders"}});
    CreateGlobalShaderPassContext();
    ComputeBuffer buffer(8, 4, 0);
    const ComputeBufferID kData = buffer.GetComputeBufferID();
    ComputeShader* shader = ProduceObject<ComputeShader>(MemLabelIdentifier::Shader);
    shader->SetName("Scaler");
    ComputeShaderVariant& variant = shader->GetVariants().push_back();
    variant.targetRenderer = int32_t(Resources().GetRenderer());
    variant.resourcesResolved = true;
    // Buffers 0 and 2 are the kernel's (at bind points 0 and 3); buffer 1 is another kernel's.
    const struct
    {
        const char* name;
        int32_t size;
        const char* param;
        int32_t type;
        int32_t offset;
    } kBuffers[] = {{"Params", 16, "_Scale", 0, 0}, {"Other", 32, "_Unused", 0, 0}, {"Tail", 32, "_Count", 5, 20}};
    for (const auto& b : kBuffers)
    {
        ComputeShaderCB& cb = variant.constantBuffers.push_back();
        cb.name = FastPropertyName(b.name);
        cb.byteSize = b.size;
        ComputeShaderParam& param = cb.params.push_back();
        param.name = FastPropertyName(b.param);
        param.type = b.type;
        param.offset = b.offset;
    }
    ComputeShaderKernel& kernel = variant.kernels.push_back();
    kernel.name = FastPropertyName("CSMain");
    const std::vector<uint8_t> code = ComputeCode(kComputeSource, 8, 1, 1);
    kernel.code.assign(code.data(), code.data() + code.size());
    for (const auto& [name, bindPoint] : {std::pair{"Params", 0}, std::pair{"Tail", 3}})
    {
        ComputeShaderResource& cb = kernel.cbs.push_back();
        cb.name = FastPropertyName(name);
        cb.bindPoint = bindPoint;
    }
    ComputeShaderResource& out = kernel.outBuffers.push_back();
    out.name = FastPropertyName("_Data");
    out.bindPoint = 1;
    shader->CreateKernels(Resources());
    ASSERT_NE(nullptr, shader->GetKernel(0)->program);

    const float scale = 2.5f;
    const uint32_t count = 7;
    const float unused = 4.0f;
    shader->SetValueParam(Resources(), FastPropertyName("_Scale"), 4, &scale);
    shader->SetValueParam(Resources(), FastPropertyName("_Count"), 4, &count);
    shader->SetValueParam(Resources(), FastPropertyName("_Unused"), 4, &unused);
    EXPECT_EQ(1, shader->SetKernelResource(0, FastPropertyName("_Data"), kData));
    ASSERT_EQ(1, shader->Dispatch(Resources(), 0, 2, 1, 1));
    ASSERT_EQ(1, shader->Dispatch(Resources(), 0, 2, 1, 1)) << "nothing changed";

    std::vector<uint8_t> params(16, 0), tail(32, 0);
    std::memcpy(params.data(), &scale, 4);
    std::memcpy(tail.data() + 20, &count, 4);
    const std::vector<const kits::metal::CommandRecord*> dispatches = Calls("dispatchThreadgroups:threadsPerThreadgroup:");
    ASSERT_EQ(2u, dispatches.size());
    for (size_t d = 0; d < 2; ++d)
    {
        const auto& bound = dispatches[d]->bound[0].buffers;
        EXPECT_EQ(0u, bound.count(2)) << d;
        ASSERT_EQ(1u, bound.count(1)) << d;
        EXPECT_EQ(static_cast<BufferMetal*>(buffer.GetBufferHandle())->allocation.buffer, static_cast<void*>(bound.at(1).object.get())) << d;
        for (const auto& [index, bytes] : {std::pair{0, &params}, std::pair{3, &tail}})
        {
            ASSERT_EQ(1u, bound.count(index)) << d << " " << index;
            MTLBuffer* block = kits::Cast<MTLBuffer>(bound.at(index).object.get());
            ASSERT_NE(nullptr, block);
            EXPECT_EQ(*bytes, std::vector<uint8_t>(static_cast<const uint8_t*>(block->contents()) + bound.at(index).offset,
                                                   static_cast<const uint8_t*>(block->contents()) + bound.at(index).offset + bytes->size()))
                << d << " " << index;
        }
    }
    EXPECT_NE(dispatches[0]->bound[0].buffers.at(0).offset, dispatches[1]->bound[0].buffers.at(0).offset) << "a new block at every dispatch";

    // A layout naming bytes past the values is refused, not read.
    const uint32_t sizes[1] = {64};
    const uint32_t offsets[1] = {8};
    const int32_t bindPoints[1] = {2};
    uint8_t values[16] = {};
    Resources().SetComputeProgram(shader->GetKernel(0)->program);
    {
        LogCollector logs(LogCollector::kQuietConsole);
        Resources().UpdateComputeConstantBuffers(1, nullptr, 1u, sizeof(values), values, sizes, offsets, bindPoints);
        ASSERT_EQ(1u, logs.Messages().size());
        EXPECT_NE(std::string::npos, logs.Messages()[0].find("Metal: compute constant buffer 0 (64 bytes at 8) lies outside the 16 bytes of values"));
    }
    Resources().DispatchComputeProgram(shader->GetKernel(0)->program, 1, 1, 1);

    shader->ReleaseKernels(Resources());
    DestroySingleObject(shader);
    DestroyGlobalShaderPassContext();
}

TEST_F(MetalCompute, CountersAreSetOnlyWithCounterUsageAndCopiedOnTheGpu)
{
    BufferMetal& counter = Make(0x80 | 0x10, std::vector<uint32_t>(4), 4, 92);
    BufferMetal& plain = Make(0x10, std::vector<uint32_t>(4), 4, 93);
    BufferMetal& destination = Make(0x10, std::vector<uint32_t>(8), 4, 94);
    ASSERT_TRUE(counter.hasCounter);
    Resources().SetComputeBufferCounterValue(&counter, 37);
    Resources().SetComputeBufferCounterValue(&plain, 55);
    EXPECT_EQ(0u, *reinterpret_cast<const uint32_t*>(plain.allocation.contents + plain.allocation.offset)) << "no counter usage";

    Resources().CopyComputeBufferCount(&counter, &destination, 8);
    Resources().CopyComputeBufferCount(&plain, &destination, 0);
    // The blit runs when its command buffer is committed, which the read waits for.
    EXPECT_EQ((std::vector<uint32_t>{0, 0, 37, 0}), Read(destination, 4));
}

TEST_F(MetalCompute, IndirectDispatchesTakeTheirCountsFromTheBufferAndRandomWriteSlotsHoldOneTarget)
{
    constexpr ComputeBufferID kArguments = 95;
    BufferMetal& arguments = Make(0x100, {2, 3, 1, 0, 0, 0, 7}, 4, kArguments);
    ComputeProgram* program = Create(ComputeCode(kComputeSource, 4, 2, 1));
    ASSERT_NE(nullptr, program);
    const NSUInteger argumentsAt = arguments.allocation.offset + arguments.dataOffset;
    struct Case
    {
        bool hasIndirectDraw;
        uint32_t offset;
        const char* call;
        std::vector<NSUInteger> values;
    };
    const Case cases[] = {
        {true, 0, "dispatchThreadgroupsWithIndirectBuffer:indirectBufferOffset:threadsPerThreadgroup:", {argumentsAt, 4, 2, 1}},
        {false, 0, "dispatchThreadgroups:threadsPerThreadgroup:", {2, 3, 1, 4, 2, 1}},
        // Counts (0, 0, 0): nothing recorded.
        {false, 12, nullptr, {}},
        // Three counts from byte 20 would pass the 28 bytes.
        {false, 20, nullptr, {}},
    };
    for (const Case& c : cases)
    {
        GetGraphicsCaps().metal.hasIndirectDraw = c.hasIndirectDraw;
        LogCollector logs(LogCollector::kQuietConsole);
        Resources().SetComputeProgram(program);
        ASSERT_NE(nullptr, Encoder().GetOpenComputeEncoder());
        const size_t before = kits::metal::CommandLog(Current()).size();
        Resources().DispatchComputeProgramIndirect(program, kArguments, c.offset);
        const std::vector<const kits::metal::CommandRecord*> after = kits::metal::CommandLog(Current());
        EXPECT_EQ(nullptr, Encoder().GetOpenComputeEncoder()) << c.offset;
        if (c.call == nullptr)
        {
            EXPECT_EQ(before, after.size()) << c.offset;
            EXPECT_EQ(c.offset == 20 ? 1u : 0u, logs.Messages().size());
            continue;
        }
        ASSERT_EQ(before + 1, after.size());
        EXPECT_EQ(c.call, after.back()->call);
        EXPECT_EQ(c.values, after.back()->values);
    }

    GfxBuffer& target = Make(0x10, std::vector<uint32_t>(4), 4, 96);
    Resources().SetRandomWriteTargetTexture(3, TextureID(12));
    Resources().SetRandomWriteTargetBuffer(3, &target);
    EXPECT_EQ(3, Resources().GetHighestRandomWriteSlotMetal());
    EXPECT_EQ(TextureID(), Resources().GetRandomWriteTextureMetal(3));
    EXPECT_EQ(96u, Resources().GetRandomWriteBufferMetal(3));
    {
        LogCollector logs(LogCollector::kQuietConsole);
        Resources().SetRandomWriteTargetBuffer(8, &target);
        ASSERT_EQ(1u, logs.Messages().size());
        EXPECT_NE(std::string::npos, logs.Messages()[0].find("Random write target index out of bounds"));
    }
    EXPECT_EQ(3, Resources().GetHighestRandomWriteSlotMetal());
    EXPECT_TRUE(Resources().HasRandomWriteTargets());
    Resources().ClearRandomWriteTargets();
    EXPECT_FALSE(Resources().HasRandomWriteTargets());
    EXPECT_EQ(0u, Resources().GetRandomWriteBufferMetal(3));
}

// Draws and dispatches in one frame: the kernel takes the constant-buffer records over.
class MetalComputeBetweenDraws : public MetalConstantBuffers
{
protected:
    void SetUp() override
    {
        MetalConstantBuffers::SetUp();
        m_ShaderCaps = GetGraphicsCaps().shaderCaps;
        GetGraphicsCaps().shaderCaps |= 1u << 14;
        const std::vector<uint8_t> code = ComputeCode(kComputeSource, 8, 1, 1);
        m_Program = Resources().CreateComputeProgram(code.data(), code.size(), "S.K");
        ASSERT_NE(nullptr, m_Program);
    }
    void TearDown() override
    {
        Resources().DestroyComputeProgram(m_Program);
        GetGraphicsCaps().shaderCaps = m_ShaderCaps;
        MetalConstantBuffers::TearDown();
    }
    // One 32-byte constant buffer at bind point 2.
    void Dispatch()
    {
        const uint32_t sizes[1] = {32};
        const uint32_t offsets[1] = {0};
        const int32_t bindPoints[1] = {2};
        uint8_t values[32] = {7};
        Resources().SetComputeProgram(m_Program);
        Resources().UpdateComputeConstantBuffers(1, nullptr, 1u, sizeof(values), values, sizes, offsets, bindPoints);
        Resources().DispatchComputeProgram(m_Program, 1, 1, 1);
    }

    uint32_t m_ShaderCaps = 0;
    ComputeProgram* m_Program = nullptr;
};

TEST_F(MetalComputeBetweenDraws, ADrawAfterADispatchGetsItsConstantBuffersOnlyWithItsPassAppliedAgain)
{
    const float green[4] = {0, 1, 0, 1};
    ASSERT_EQ(1, WriteConstantBufferValueMetal(Manager(), Record("VGlobals", kGlobalsSize), 64, green, 16));
    Draw();
    ASSERT_EQ(1u, LastDraw().bound[0].buffers.count(0));
    Dispatch();
    EXPECT_EQ(-1, Record("VGlobals", kGlobalsSize)) << "the kernel's records replace the pass's";

    // Not re-applied: the new render encoder gets none of the program's constant buffers.
    Draw();
    EXPECT_EQ(0u, LastDraw().bound[0].buffers.count(0));
    EXPECT_EQ(0u, LastDraw().bound[1].buffers.count(3));

    // Every engine draw applies its pass first (ApplyPass hands the programs and values over).
    Bind(&m_VertexParameters, &m_FragmentParameters);
    const int32_t globals = Record("VGlobals", kGlobalsSize);
    ASSERT_GE(globals, 0);
    ASSERT_EQ(1, WriteConstantBufferValueMetal(Manager(), globals, 64, green, 16));
    Draw();
    const kits::metal::CommandRecord& draw = LastDraw();
    ASSERT_EQ(1u, draw.bound[0].buffers.count(0));
    ASSERT_EQ(1u, draw.bound[0].buffers.count(1)) << "the per-draw buffer";
    ASSERT_EQ(1u, draw.bound[1].buffers.count(3));
    MTLBuffer* block = kits::Cast<MTLBuffer>(draw.bound[1].buffers.at(3).object.get());
    ASSERT_NE(nullptr, block);
    EXPECT_EQ(0, std::memcmp(static_cast<const uint8_t*>(block->contents()) + draw.bound[1].buffers.at(3).offset + 64, green, 16));
}

TEST_F(MetalComputeBetweenDraws, ADispatchRecordsThePoolsUsedExtentsBeforeAndAfterItsBuffers)
{
    Draw();
    const MetalConstantPool& pool = Manager().pools[0];
    const uint32_t drawEnd = pool.blockOffset + pool.blockSize;
    ASSERT_GT(drawEnd, 0u);
    ASSERT_EQ(0u, pool.used) << "nothing recorded since the frame began";
    Dispatch();
    EXPECT_EQ(drawEnd + 64, pool.blockOffset + pool.blockSize) << "the kernel's block follows the draw's";
    EXPECT_EQ(drawEnd + 64, pool.used);
    EXPECT_EQ(0u, Manager().pools[kMetalConstantPoolDrawCall].used);
}
