// CoreVideo pixel buffers and the Metal texture cache (the OpenGL ES cache is checked with the
// shell's caches on a real context): statuses, forced failures and shared memory.
#include <gtest/gtest.h>
#include "Kits/CoreVideo/CoreVideo.h"
#include "Kits/Foundation/NSValue.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
kits::Ref<CVPixelBuffer> CoreVideoTestBuffer(size_t width, size_t height, const char* compatibility)
{
    kits::Ref<NSMutableDictionary> attributes = kits::New<NSMutableDictionary>();
    attributes->setObject(NSNumber::numberWithBool(true).get(), compatibility);
    CVPixelBufferRef buffer = nullptr;
    EXPECT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, width, height, kCVPixelFormatType_32BGRA, attributes.get(), &buffer));
    return kits::Adopt(buffer);
}

TEST(KitsCoreVideo, PixelBufferCreationChecksItsArgumentsAndAnswersForcedStatuses)
{
    foundationtest::SimulatorScope simulator;
    CVPixelBufferRef buffer = reinterpret_cast<CVPixelBufferRef>(0x1);
    EXPECT_EQ(kCVReturnInvalidPixelFormat, CVPixelBufferCreate(nullptr, 4, 4, 0x34323076, nullptr, &buffer));
    EXPECT_EQ(nullptr, buffer);
    EXPECT_EQ(kCVReturnInvalidSize, CVPixelBufferCreate(nullptr, 0, 4, kCVPixelFormatType_32BGRA, nullptr, &buffer));
    kits::corevideo::SetForcedStatus(kits::corevideo::kCallPixelBufferCreate, kCVReturnAllocationFailed);
    EXPECT_EQ(kCVReturnAllocationFailed, CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, nullptr, &buffer));
    EXPECT_EQ(nullptr, buffer);
    kits::sim::Reset();
    EXPECT_EQ(kCVReturnSuccess, CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, nullptr, &buffer));
    kits::Ref<CVPixelBuffer> owned = kits::Adopt(buffer);
    EXPECT_EQ(buffer, CVBufferRetain(buffer));
    EXPECT_EQ(2, buffer->retainCount());
    CVBufferRelease(buffer);
    CVBufferRelease(nullptr);
    EXPECT_EQ(nullptr, CVPixelBufferGetBaseAddress(buffer));
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer, 0));
    EXPECT_NE(nullptr, CVPixelBufferGetBaseAddress(buffer));
    EXPECT_EQ(16u, CVPixelBufferGetBytesPerRow(buffer));
    EXPECT_EQ(kCVReturnSuccess, CVPixelBufferUnlockBaseAddress(buffer, 0));
    EXPECT_EQ(kCVReturnError, CVPixelBufferUnlockBaseAddress(buffer, 0));
}

TEST(KitsCoreVideo, MetalCacheTexturesShareThePixelBuffersMemory)
{
    foundationtest::SimulatorScope simulator;
    kits::Ref<MTLDevice> device = kits::New<MTLDevice>();
    CVMetalTextureCacheRef cacheRef = nullptr;
    ASSERT_EQ(kCVReturnSuccess, CVMetalTextureCacheCreate(nullptr, nullptr, device.get(), nullptr, &cacheRef));
    kits::Ref<CVMetalTextureCache> cache = kits::Adopt(cacheRef);
    kits::Ref<CVPixelBuffer> buffer = CoreVideoTestBuffer(4, 2, kCVPixelBufferMetalCompatibilityKey);
    CVMetalTextureRef textureRef = nullptr;
    ASSERT_EQ(kCVReturnSuccess, CVMetalTextureCacheCreateTextureFromImage(nullptr, cache.get(), buffer.get(), nullptr, MTLPixelFormatBGRA8Unorm, 4, 2, 0, &textureRef));
    kits::Ref<CVMetalTexture> texture = kits::Adopt(textureRef);
    const float green[4] = {0, 1, 0, 1};
    CVMetalTextureGetTexture(texture.get())->fill(green);
    ASSERT_EQ(kCVReturnSuccess, CVPixelBufferLockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly));
    const uint8_t* pixels = static_cast<const uint8_t*>(CVPixelBufferGetBaseAddress(buffer.get()));
    EXPECT_EQ(0, pixels[0]);
    EXPECT_EQ(255, pixels[1]);
    EXPECT_EQ(255, pixels[3]);
    CVPixelBufferUnlockBaseAddress(buffer.get(), kCVPixelBufferLock_ReadOnly);

    struct Refusal
    {
        MTLPixelFormat format;
        size_t width, height;
        CVReturn status;
    };
    const Refusal refusals[] = {
        {MTLPixelFormatBGRA8Unorm, 8, 2, kCVReturnInvalidSize},
        {MTLPixelFormatDepth32Float, 4, 2, kCVReturnSuccess}, // 4-byte format of the buffer's size
        {MTLPixelFormatStencil8, 4, 2, kCVReturnInvalidPixelFormat},
        {MTLPixelFormatR16Float, 8, 2, kCVReturnSuccess},
        {MTLPixelFormatR16Float, 8, 3, kCVReturnInvalidSize},
    };
    for (const Refusal& refusal : refusals)
    {
        textureRef = nullptr;
        EXPECT_EQ(refusal.status, CVMetalTextureCacheCreateTextureFromImage(nullptr, cache.get(), buffer.get(), nullptr, refusal.format, refusal.width, refusal.height, 0, &textureRef))
            << refusal.format << " " << refusal.width << "x" << refusal.height;
        if (textureRef != nullptr)
            textureRef->release();
    }
    kits::Ref<CVPixelBuffer> glOnly = CoreVideoTestBuffer(4, 2, kCVPixelBufferOpenGLESCompatibilityKey);
    EXPECT_EQ(kCVReturnPixelBufferNotMetalCompatible, CVMetalTextureCacheCreateTextureFromImage(nullptr, cache.get(), glOnly.get(), nullptr, MTLPixelFormatBGRA8Unorm, 4, 2, 0, &textureRef));
    kits::corevideo::SetForcedStatus(kits::corevideo::kCallMetalCacheCreate, kCVReturnError);
    EXPECT_EQ(kCVReturnError, CVMetalTextureCacheCreate(nullptr, nullptr, device.get(), nullptr, &cacheRef));
    EXPECT_EQ(nullptr, cacheRef);
}
}
