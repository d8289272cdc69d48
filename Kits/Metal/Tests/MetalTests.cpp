// The software Metal: the device switch, the Metal framework bundle, textures and their
// refusals, pixels, command buffers presenting at commit and completing in commit order on the
// GPU thread, encoders, and the Metal layer's drawables.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <vector>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Metal/Metal.h"
#include "Kits/QuartzCore/CAMetalLayer.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
class KitsMetal : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::GetConfig().softMetal = true;
        m_Device = kits::Adopt(MTLCreateSystemDefaultDevice());
        ASSERT_TRUE(m_Device);
    }

    kits::Ref<MTLTexture> NewTexture(MTLPixelFormat format, NSUInteger width, NSUInteger height, NSUInteger samples = 1)
    {
        kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(format, width, height, false);
        descriptor->sampleCount = samples;
        descriptor->textureType = samples > 1 ? MTLTextureType2DMultisample : MTLTextureType2D;
        descriptor->usage = MTLTextureUsageRenderTarget | MTLTextureUsageShaderRead;
        return m_Device->newTextureWithDescriptor(descriptor.get());
    }

    kits::Ref<MTLDevice> m_Device;
};

TEST(KitsMetalSwitch, NoDeviceUnlessSoftMetalIsOnAndTheEntryIsFoundInTheProgram)
{
    foundationtest::SimulatorScope simulator;
    EXPECT_EQ(nullptr, MTLCreateSystemDefaultDevice());
    kits::sim::GetConfig().softMetal = true;
    void* program = dlopen(nullptr, RTLD_LAZY | RTLD_LOCAL);
    ASSERT_NE(nullptr, program);
    auto create = reinterpret_cast<MTLDevice* (*)()>(dlsym(program, "MTLCreateSystemDefaultDevice"));
    dlclose(program);
    ASSERT_NE(nullptr, create);
    kits::Ref<MTLDevice> first = kits::Adopt(create());
    kits::Ref<MTLDevice> second = kits::Adopt(create());
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), second.get());
}

TEST(KitsMetalSwitch, FrameworkBundlesAreSharedAndRecordLoadAndUnload)
{
    foundationtest::SimulatorScope simulator;
    kits::Ref<NSBundle> metal = NSBundle::bundleWithPath("/System/Library/Frameworks/Metal.framework");
    ASSERT_TRUE(metal);
    EXPECT_EQ(metal.get(), NSBundle::bundleWithPath("/System/Library/Frameworks/Metal.framework/").get());
    EXPECT_TRUE(metal->load());
    EXPECT_TRUE(metal->unload());
    EXPECT_EQ((std::vector<std::string>{"load", "unload"}), metal->loadEvents());
    EXPECT_EQ(MTLHeapDescriptor::staticClass(), metal->classNamed("MTLHeapDescriptor"));
    EXPECT_FALSE(MTLHeapDescriptor::staticClass()->instancesRespondToSelector("storageMode"));
    kits::Ref<NSBundle> quartzCore = NSBundle::bundleWithPath("/System/Library/Frameworks/QuartzCore.framework");
    ASSERT_TRUE(quartzCore);
    EXPECT_EQ(CAMetalLayer::staticClass(), quartzCore->classNamed("CAMetalLayer"));
    EXPECT_FALSE(NSBundle::bundleWithPath("/System/Library/Frameworks/NoSuchKit.framework"));
    EXPECT_FALSE(kits::New<NSBundle>("/tmp")->load());
}

TEST_F(KitsMetal, TexturesAreRefusedForInvalidDescriptions)
{
    m_Device->setSupportedSampleCounts({1, 4});
    EXPECT_TRUE(NewTexture(MTLPixelFormatBGRA8Unorm, 8, 8, 4));
    EXPECT_FALSE(NewTexture(MTLPixelFormatBGRA8Unorm, 8, 8, 2));
    EXPECT_FALSE(NewTexture(MTLPixelFormatBGRA8Unorm, 0, 8));
    EXPECT_FALSE(NewTexture(MTLPixelFormatInvalid, 8, 8));
    kits::Ref<MTLTextureDescriptor> memoryless = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatDepth32Float, 4, 4, false);
    memoryless->storageMode = MTLStorageModeMemoryless;
    kits::Ref<MTLTexture> depth = m_Device->newTextureWithDescriptor(memoryless.get());
    ASSERT_TRUE(depth);
    EXPECT_EQ(nullptr, depth->bytes());
    memoryless->usage = MTLTextureUsageShaderWrite;
    EXPECT_FALSE(m_Device->newTextureWithDescriptor(memoryless.get()));
}

TEST_F(KitsMetal, FillAndScaledCopyWriteThePixelsInTheTexturesFormat)
{
    kits::Ref<MTLTexture> small = NewTexture(MTLPixelFormatBGRA8Unorm, 2, 2);
    kits::Ref<MTLTexture> large = NewTexture(MTLPixelFormatBGRA8Unorm, 6, 4);
    const float orange[4] = {1.0f, 0.5f, 0.0f, 1.0f};
    small->fill(orange);
    EXPECT_EQ(0xFF8000FFu, small->pixelRGBA(1, 1));
    EXPECT_EQ(0x00u, small->bytes()[0]); // blue first
    ASSERT_TRUE(large->copyScaledFrom(small.get(), false));
    EXPECT_EQ(0xFF8000FFu, large->pixelRGBA(5, 3));
    EXPECT_EQ(0u, large->pixelRGBA(6, 0));
    EXPECT_FALSE(large->copyScaledFrom(NewTexture(MTLPixelFormatR16Float, 2, 2).get(), false));
    kits::Ref<MTLTexture> wide = NewTexture(MTLPixelFormatBGR10_XR, 1, 1);
    const float white[4] = {1, 1, 1, 1};
    wide->fill(white);
    EXPECT_EQ(894u | 894u << 10 | 894u << 20, *reinterpret_cast<const uint32_t*>(wide->bytes()));
}

TEST_F(KitsMetal, CommittedBuffersPresentTheirDrawablesOnceAndRefuseASecondCommit)
{
    kits::Ref<CAMetalLayer> layer = kits::New<CAMetalLayer>();
    EXPECT_FALSE(layer->nextDrawable()); // no device yet
    layer->setDevice(m_Device.get());
    layer->setDrawableSize(CGSizeMake(4, 2));
    kits::Ref<CAMetalDrawable> drawable = layer->nextDrawable();
    ASSERT_TRUE(drawable);
    EXPECT_EQ(4u, drawable->texture()->width());
    EXPECT_EQ(MTLPixelFormatBGRA8Unorm, drawable->texture()->pixelFormat());
    kits::Ref<MTLCommandQueue> queue = m_Device->newCommandQueue();
    kits::Ref<MTLCommandBuffer> buffer = queue->commandBuffer();
    int completed = 0;
    buffer->addCompletedHandler([&](MTLCommandBuffer*) { ++completed; });
    buffer->presentDrawable(drawable.get());
    EXPECT_EQ(0u, layer->presentCount());
    buffer->commit();
    // Presented when scheduled, inside commit; completed on the GPU thread.
    EXPECT_EQ(1u, layer->presentCount());
    EXPECT_EQ(drawable->texture(), layer->lastPresentedTexture());
    buffer->waitUntilCompleted();
    EXPECT_EQ(MTLCommandBufferStatusCompleted, buffer->status());
    EXPECT_EQ(1, completed);
    buffer->commit();
    EXPECT_EQ(1u, queue->committedBuffers());
    layer->setWithholdsDrawables(true);
    EXPECT_FALSE(layer->nextDrawable());
}

TEST_F(KitsMetal, OneEncoderAtATimeAndNoCommitWhileOneIsOpen)
{
    kits::Ref<MTLCommandQueue> queue = m_Device->newCommandQueue();
    kits::Ref<MTLCommandBuffer> buffer = queue->commandBuffer();
    kits::Ref<MTLRenderPassDescriptor> pass = kits::Adopt(static_cast<MTLRenderPassDescriptor*>(MTLRenderPassDescriptor::staticClass()->createInstance().leak()));
    ASSERT_NE(nullptr, pass->colorAttachment(7));
    EXPECT_EQ(nullptr, pass->colorAttachment(8));
    pass->colorAttachment(0)->storeAction = MTLStoreActionUnknown;
    EXPECT_FALSE(buffer->renderCommandEncoderWithDescriptor(nullptr));
    kits::Ref<MTLRenderCommandEncoder> render = buffer->renderCommandEncoderWithDescriptor(pass.get());
    ASSERT_TRUE(render);
    EXPECT_FALSE(buffer->blitCommandEncoder());
    buffer->commit();
    EXPECT_EQ(MTLCommandBufferStatusNotEnqueued, buffer->status());
    render->setColorStoreAction(MTLStoreActionStore, 0);
    render->setDepthStoreAction(MTLStoreActionDontCare);
    EXPECT_EQ(MTLStoreActionStore, pass->colorAttachment(0)->storeAction);
    render->endEncoding();
    kits::Ref<MTLComputeCommandEncoder> compute = buffer->computeCommandEncoder();
    ASSERT_TRUE(compute);
    compute->endEncoding();
    EXPECT_EQ(2u, buffer->encoders().size());
    buffer->commit();
    EXPECT_GE(buffer->status(), MTLCommandBufferStatusScheduled);
    EXPECT_NE(0u, buffer->commitIndex());
    EXPECT_FALSE(buffer->computeCommandEncoder());
    buffer->waitUntilCompleted();
}

TEST_F(KitsMetal, BuffersCompleteInCommitOrderOnTheGpuThreadWhichTestsCanHold)
{
    kits::Ref<MTLCommandQueue> first = m_Device->newCommandQueue();
    kits::Ref<MTLCommandQueue> second = m_Device->newCommandQueue();
    std::mutex mutex;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    kits::metal::SetGpuPaused(true);
    std::vector<kits::Ref<MTLCommandBuffer>> buffers = {first->commandBuffer(), second->commandBuffer(), first->commandBuffer()};
    for (int i = 0; i < 3; ++i)
    {
        buffers[i]->addCompletedHandler([&, i](MTLCommandBuffer*) {
            std::lock_guard<std::mutex> lock(mutex);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
        buffers[i]->commit();
    }
    EXPECT_LT(buffers[0]->commitIndex(), buffers[1]->commitIndex());
    EXPECT_EQ(2u, first->committedBuffers());
    kits::metal::CompletePausedBuffers(1);
    buffers[0]->waitUntilCompleted();
    EXPECT_EQ(MTLCommandBufferStatusCompleted, buffers[0]->status());
    EXPECT_EQ(MTLCommandBufferStatusScheduled, buffers[1]->status());
    EXPECT_EQ(1u, first->completedBuffers());
    kits::metal::WaitUntilGpuIdle();
    EXPECT_EQ((std::vector<int>{0, 1, 2}), order);
    for (const std::thread::id& thread : threads)
        EXPECT_NE(std::this_thread::get_id(), thread);
    EXPECT_EQ(2u, first->completedBuffers());
    EXPECT_EQ(1u, second->completedBuffers());
    // A handler comes before the commit or not at all.
    int late = 0;
    buffers[2]->addCompletedHandler([&](MTLCommandBuffer*) { ++late; });
    kits::Ref<MTLCommandBuffer> uncommitted = first->commandBuffer();
    uncommitted->waitUntilCompleted();
    EXPECT_EQ(0, late);
}

TEST_F(KitsMetal, WithMetalSyncACommitCompletesOnTheCommittingThread)
{
    kits::sim::GetConfig().metalSync = true;
    kits::Ref<MTLCommandBuffer> buffer = m_Device->newCommandQueue()->commandBuffer();
    std::thread::id handlerThread;
    buffer->addCompletedHandler([&](MTLCommandBuffer*) { handlerThread = std::this_thread::get_id(); });
    buffer->commit();
    EXPECT_EQ(MTLCommandBufferStatusCompleted, buffer->status());
    EXPECT_EQ(std::this_thread::get_id(), handlerThread);
    // The buffer keeps the queue it came from.
    EXPECT_EQ(1u, buffer->commandQueue()->completedBuffers());
}

TEST_F(KitsMetal, NameAndFeatureSetsAreTheSimulatorsAndTheProtocolsTheNewest)
{
    EXPECT_STREQ("Kits Software Metal", m_Device->name());
    for (NSUInteger set = 0; set <= 12; ++set)
        EXPECT_TRUE(m_Device->supportsFeatureSet(set)) << set;
    EXPECT_FALSE(m_Device->supportsFeatureSet(13));
    kits::sim::GetConfig().metalDeviceName = "Intel Iris";
    kits::sim::GetConfig().metalFeatureSets = {0, 5};
    EXPECT_STREQ("Intel Iris", m_Device->name());
    EXPECT_TRUE(m_Device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily1_v3));
    EXPECT_FALSE(m_Device->supportsFeatureSet(MTLFeatureSet_iOS_GPUFamily3_v1));
    EXPECT_TRUE(MTLProtocolDeclaresSelector("MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:"));
    EXPECT_TRUE(MTLProtocolDeclaresSelector("MTLFunction", "setLabel:"));
    EXPECT_FALSE(MTLProtocolDeclaresSelector("MTLTexture", "setLabel:"));
    EXPECT_FALSE(MTLProtocolDeclaresSelector(nullptr, "setLabel:"));
}
}
