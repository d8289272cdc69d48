// The software Metal: the device switch, the Metal framework bundle, textures and their
// refusals, pixels, command buffers presenting at commit, and the Metal layer's drawables.
#include <gtest/gtest.h>
#include <dlfcn.h>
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
    EXPECT_EQ(MTLCommandBufferStatusCompleted, buffer->status());
    EXPECT_EQ(1u, layer->presentCount());
    EXPECT_EQ(drawable->texture(), layer->lastPresentedTexture());
    EXPECT_EQ(1, completed);
    buffer->commit();
    EXPECT_EQ(1u, queue->committedBuffers());
    layer->setWithholdsDrawables(true);
    EXPECT_FALSE(layer->nextDrawable());
}
}
