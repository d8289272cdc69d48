// The software Metal: the device switch, the Metal framework bundle, textures and their
// refusals, pixels, levels, slices and views, buffers and heaps, samplers, command buffers
// running their blits and presenting at commit and completing in commit order on the GPU thread,
// encoders and their command logs, and the Metal layer's drawables.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <cstring>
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

TEST_F(KitsMetal, LevelsAndSlicesTakeRegionsAndViewsShareThePixels)
{
    kits::Ref<MTLTextureDescriptor> descriptor = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatRGBA8Unorm, 4, 2, true);
    descriptor->textureType = MTLTextureType2DArray;
    descriptor->arrayLength = 2;
    kits::Ref<MTLTexture> texture = m_Device->newTextureWithDescriptor(descriptor.get());
    ASSERT_TRUE(texture);
    EXPECT_EQ(3u, texture->mipmapLevelCount());
    EXPECT_EQ(2u, texture->sliceCount());
    const uint32_t pixel = 0x11223344, wide[2] = {0xAABBCCDD, 0x01020304};
    texture->replaceRegion(MTLRegionMake3D(0, 0, 0, 1, 1, 1), 2, 1, &pixel, 4, 4);
    texture->replaceRegion(MTLRegionMake3D(1, 1, 0, 2, 1, 1), 0, 1, wide, 8, 8);
    uint32_t read[2] = {};
    texture->getBytes(read, 4, 4, MTLRegionMake3D(0, 0, 0, 1, 1, 1), 2, 1);
    EXPECT_EQ(pixel, read[0]);
    EXPECT_EQ(0u, *reinterpret_cast<const uint32_t*>(texture->imageBytes(0, 2)));
    texture->getBytes(read, 8, 8, MTLRegionMake3D(1, 1, 0, 2, 1, 1), 0, 1);
    EXPECT_EQ(wide[1], read[1]);
    // Outside the level: refused, nothing written.
    texture->replaceRegion(MTLRegionMake3D(0, 0, 0, 2, 1, 1), 2, 0, wide, 8, 8);
    EXPECT_EQ(0u, *reinterpret_cast<const uint32_t*>(texture->imageBytes(0, 2)));
    kits::Ref<MTLTexture> view = texture->newTextureViewWithPixelFormat(MTLPixelFormatBGRA8Unorm, MTLTextureType2D, NSMakeRange(2, 1), NSMakeRange(1, 1));
    ASSERT_TRUE(view);
    EXPECT_EQ(1u, view->width());
    EXPECT_EQ(texture->imageBytes(1, 2), view->bytes());
    EXPECT_FALSE(texture->newTextureViewWithPixelFormat(MTLPixelFormatR8Unorm));
    // PVRTC: whole levels of at least 2 x 2 blocks, given without strides.
    kits::Ref<MTLTextureDescriptor> pvrtc = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormat(162), 4, 4, false);
    kits::Ref<MTLTexture> compressed = m_Device->newTextureWithDescriptor(pvrtc.get());
    ASSERT_TRUE(compressed);
    EXPECT_EQ(32u, compressed->levelBytesPerImage(0));
    std::vector<uint8_t> blocks(32, 0x5A);
    compressed->replaceRegion(MTLRegionMake3D(0, 0, 0, 2, 2, 1), 0, 0, blocks.data(), 0, 0);
    EXPECT_EQ(0u, compressed->bytes()[31]);
    compressed->replaceRegion(MTLRegionMake3D(0, 0, 0, 4, 4, 1), 0, 0, blocks.data(), 0, 0);
    EXPECT_EQ(0x5Au, compressed->bytes()[31]);
    // An array length only with an array type.
    descriptor->textureType = MTLTextureType2D;
    EXPECT_FALSE(m_Device->newTextureWithDescriptor(descriptor.get()));
}

TEST_F(KitsMetal, BuffersHeapsAndSamplers)
{
    kits::Ref<MTLBuffer> shared = m_Device->newBufferWithLength(16, MTLResourceCPUCacheModeWriteCombined);
    ASSERT_TRUE(shared);
    EXPECT_NE(nullptr, shared->contents());
    EXPECT_EQ(MTLCPUCacheModeWriteCombined, shared->cpuCacheMode());
    EXPECT_FALSE(m_Device->newBufferWithLength(0, 0));
    kits::Ref<MTLHeapDescriptor> descriptor = kits::New<MTLHeapDescriptor>();
    descriptor->size = 1000;
    kits::Ref<MTLHeap> heap = m_Device->newHeapWithDescriptor(descriptor.get());
    ASSERT_TRUE(heap);
    EXPECT_EQ(1024u, heap->size());
    kits::Ref<MTLBuffer> first = heap->newBufferWithLength(600, MTLResourceStorageModePrivate);
    ASSERT_TRUE(first);
    EXPECT_EQ(nullptr, first->contents());
    EXPECT_EQ(600u, first->length());
    EXPECT_EQ(heap.get(), first->heap());
    EXPECT_FALSE(heap->newBufferWithLength(300, MTLResourceStorageModePrivate)) << "768 of 1024 used";
    first->makeAliasable();
    EXPECT_EQ(0u, heap->usedSize());
    EXPECT_TRUE(heap->newBufferWithLength(300, MTLResourceStorageModePrivate));
    kits::Ref<MTLSamplerDescriptor> sampler = kits::New<MTLSamplerDescriptor>();
    sampler->maxAnisotropy = 8;
    sampler->label = "linear";
    kits::Ref<MTLSamplerState> state = m_Device->newSamplerStateWithDescriptor(sampler.get());
    sampler->maxAnisotropy = 2;
    EXPECT_EQ(8u, state->descriptor().maxAnisotropy);
    EXPECT_EQ("linear", state->label());
}

TEST_F(KitsMetal, BlitsRunAtCommitAndEncodersRecordWhatDrawsSaw)
{
    kits::Ref<MTLBuffer> source = m_Device->newBufferWithLength(8, 0);
    kits::Ref<MTLBuffer> destination = m_Device->newBufferWithLength(8, 0);
    std::memcpy(source->contents(), "abcdefgh", 8);
    kits::Ref<MTLTexture> texture = NewTexture(MTLPixelFormatRGBA8Unorm, 2, 2);
    kits::Ref<MTLTextureDescriptor> mipped = MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormatRGBA8Unorm, 2, 2, true);
    kits::Ref<MTLTexture> chain = m_Device->newTextureWithDescriptor(mipped.get());
    const uint8_t pixels[16] = {0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 13, 13, 13, 13};
    chain->replaceRegion(MTLRegionMake3D(0, 0, 0, 2, 2, 1), 0, 0, pixels, 8, 16);
    kits::Ref<MTLCommandBuffer> buffer = m_Device->newCommandQueue()->commandBuffer();
    kits::Ref<MTLBlitCommandEncoder> blit = buffer->blitCommandEncoder();
    blit->copyFromBuffer(source.get(), 2, destination.get(), 0, 4);
    blit->fillBuffer(destination.get(), NSMakeRange(6, 2), 'z');
    blit->copyFromTexture(chain.get(), 0, 0, MTLOrigin{1, 0, 0}, MTLSize{1, 2, 1}, texture.get(), 0, 0, MTLOrigin{0, 0, 0});
    blit->generateMipmapsForTexture(chain.get());
    blit->endEncoding();
    EXPECT_EQ(0, std::memcmp(destination->contents(), "\0\0\0\0", 4)) << "nothing runs before the commit";
    kits::Ref<MTLRenderPassDescriptor> pass = kits::New<MTLRenderPassDescriptor>();
    kits::Ref<MTLRenderCommandEncoder> render = buffer->renderCommandEncoderWithDescriptor(pass.get());
    render->setVertexBuffer(source.get(), 4, 0);
    MTLTexture* textures[3] = {texture.get(), nullptr, chain.get()};
    render->setFragmentTextures(textures, NSMakeRange(3, 3));
    render->drawPrimitives(3, 0, 6);
    render->setVertexBuffer(nullptr, 0, 0);
    render->setFragmentSamplerState(nullptr, 16);
    render->endEncoding();
    buffer->commit();
    EXPECT_EQ(0, std::memcmp(destination->contents(), "cdef\0\0zz", 8));
    EXPECT_EQ(0x04040404u, texture->pixelRGBA(0, 0));
    EXPECT_EQ(0x0D0D0D0Du, texture->pixelRGBA(0, 1));
    // (0 + 4 + 8 + 13 + 2) / 4
    EXPECT_EQ(6u, chain->imageBytes(0, 1)[0]);
    const std::vector<const kits::metal::CommandRecord*> draws = kits::metal::CommandLog(buffer.get(), "drawPrimitives:vertexStart:vertexCount:");
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ((std::vector<NSUInteger>{3, 0, 6}), draws[0]->values);
    ASSERT_EQ(1u, draws[0]->bound[0].buffers.count(0));
    EXPECT_EQ(source.get(), draws[0]->bound[0].buffers.at(0).object.get());
    EXPECT_EQ(4u, draws[0]->bound[0].buffers.at(0).offset);
    EXPECT_EQ(2u, draws[0]->bound[1].textures.size());
    EXPECT_EQ(chain.get(), draws[0]->bound[1].textures.at(5).object.get());
    const std::vector<const kits::metal::CommandRecord*> ranges = kits::metal::CommandLog(buffer.get(), "setFragmentTextures:withRange:");
    ASSERT_EQ(1u, ranges.size());
    EXPECT_EQ((std::vector<NSUInteger>{3, 3}), ranges[0]->values);
    EXPECT_EQ(2u, kits::metal::CommandLog(buffer.get(), "setVertexBuffer:offset:atIndex:").size());
    EXPECT_TRUE(kits::metal::CommandLog(buffer.get(), "setFragmentSamplerState:atIndex:").empty()) << "index 16 is past the table";
    buffer->waitUntilCompleted();
}

TEST_F(KitsMetal, LiveTexturesAreFoundByLabel)
{
    kits::Ref<MTLTexture> older = NewTexture(MTLPixelFormatRGBA8Unorm, 1, 1);
    kits::Ref<MTLTexture> newer = NewTexture(MTLPixelFormatRGBA8Unorm, 1, 1);
    older->setLabel("Probe");
    newer->setLabel("Probe");
    EXPECT_EQ(newer.get(), kits::metal::FindTextureLabelled("Probe").get());
    newer = nullptr;
    EXPECT_EQ(older.get(), kits::metal::FindTextureLabelled("Probe").get());
    older = nullptr;
    EXPECT_FALSE(kits::metal::FindTextureLabelled("Probe"));
}
}
