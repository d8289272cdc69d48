// A software Metal: a device, textures with pixel formats, sample counts, storage modes and
// CPU-side pixels, command queues and command buffers that present drawables when committed.
// Nothing is drawn: the engine's own clears and copies write texture pixels directly. The
// device exists only while the simulator's softMetal switch is on (KITS_METAL=soft); otherwise
// MTLCreateSystemDefaultDevice answers null, as on hardware without Metal.
//
// Descriptor classes are registered by name (the Metal framework bundle hands them out);
// MTLHeapDescriptor has neither "storageMode" nor "size", as on the oldest supported system.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "Kits/Foundation/NSObject.h"

enum MTLPixelFormat : NSUInteger
{
    MTLPixelFormatInvalid = 0,
    MTLPixelFormatR16Float = 25,
    MTLPixelFormatRGBA8Unorm = 70,
    MTLPixelFormatBGRA8Unorm = 80,
    MTLPixelFormatBGRA8Unorm_sRGB = 81,
    MTLPixelFormatDepth32Float = 252,
    MTLPixelFormatStencil8 = 253,
    MTLPixelFormatBGR10_XR = 554,
    MTLPixelFormatBGR10_XR_sRGB = 555,
};

enum MTLTextureType : NSUInteger
{
    MTLTextureType2D = 2,
    MTLTextureType2DMultisample = 4,
};

enum MTLTextureUsage : NSUInteger
{
    MTLTextureUsageShaderRead = 1,
    MTLTextureUsageShaderWrite = 2,
    MTLTextureUsageRenderTarget = 4,
};

enum MTLStorageMode : NSUInteger
{
    MTLStorageModeShared = 0,
    MTLStorageModeManaged = 1,
    MTLStorageModePrivate = 2,
    MTLStorageModeMemoryless = 3,
};

enum MTLPurgeableState : NSUInteger
{
    MTLPurgeableStateKeepCurrent = 1,
    MTLPurgeableStateNonVolatile = 2,
    MTLPurgeableStateVolatile = 3,
    MTLPurgeableStateEmpty = 4,
};

enum MTLCommandBufferStatus : NSUInteger
{
    MTLCommandBufferStatusNotEnqueued = 0,
    MTLCommandBufferStatusEnqueued = 1,
    MTLCommandBufferStatusCommitted = 2,
    MTLCommandBufferStatusCompleted = 4,
};

// Bytes of one pixel of the format; 0 for formats this stand-in does not know.
uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format);

class MTLTextureDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLTextureDescriptor, NSObject)

public:
    static kits::Ref<MTLTextureDescriptor> texture2DDescriptorWithPixelFormat(MTLPixelFormat format, NSUInteger width, NSUInteger height, bool mipmapped);

    MTLTextureType textureType = MTLTextureType2D;
    MTLPixelFormat pixelFormat = MTLPixelFormatRGBA8Unorm;
    NSUInteger width = 1;
    NSUInteger height = 1;
    NSUInteger depth = 1;
    NSUInteger mipmapLevelCount = 1;
    NSUInteger arrayLength = 1;
    NSUInteger sampleCount = 1;
    NSUInteger usage = MTLTextureUsageShaderRead;
    MTLStorageMode storageMode = MTLStorageModePrivate;
};

// The heap descriptor of the oldest system: no storageMode or size properties.
class MTLHeapDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLHeapDescriptor, NSObject)
};

class MTLDevice;

// A texture's pixels live on the CPU: rows of width × bytes per pixel, one sample each (a
// multisampled texture keeps its resolved value). Memoryless textures have no pixels. A
// texture may alias memory another object owns (CoreVideo), which it keeps alive.
class MTLTexture : public NSObject
{
    KITS_OBJC_CLASS(MTLTexture, NSObject)

public:
    MTLTexture() = default;
    MTLTexture(MTLDevice* device, const MTLTextureDescriptor* descriptor, uint8_t* externalBytes = nullptr, NSUInteger externalBytesPerRow = 0, NSObject* owner = nullptr);

    MTLDevice* device() const { return m_Device; }
    MTLTextureType textureType() const { return m_Type; }
    MTLPixelFormat pixelFormat() const { return m_PixelFormat; }
    NSUInteger width() const { return m_Width; }
    NSUInteger height() const { return m_Height; }
    NSUInteger depth() const { return m_Depth; }
    NSUInteger mipmapLevelCount() const { return m_MipmapLevelCount; }
    NSUInteger arrayLength() const { return m_ArrayLength; }
    NSUInteger sampleCount() const { return m_SampleCount; }
    NSUInteger usage() const { return m_Usage; }
    MTLStorageMode storageMode() const { return m_StorageMode; }
    bool framebufferOnly() const { return m_FramebufferOnly; }
    void setFramebufferOnly(bool value) { m_FramebufferOnly = value; }

    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    // Answers the previous state; KeepCurrent only asks.
    MTLPurgeableState setPurgeableState(MTLPurgeableState state);
    MTLPurgeableState purgeableState() const { return m_PurgeableState; }

    // Pixel access (null / 0 for memoryless textures).
    uint8_t* bytes() { return m_Bytes; }
    const uint8_t* bytes() const { return m_Bytes; }
    NSUInteger bytesPerRow() const { return m_BytesPerRow; }
    // Fills every pixel with the colour (RGBA, 0..1), encoded in the texture's format.
    void fill(const float color[4]);
    // Fills depth (Depth32Float) or stencil (Stencil8) textures.
    void fillDepth(float depth);
    void fillStencil(uint8_t stencil);
    // Copies source pixels of the same format, scaled with nearest sampling to this size
    // (vertically flipped when asked); false when the formats differ or either has no pixels.
    bool copyScaledFrom(const MTLTexture* source, bool flipVertically);
    // The pixel at (x, y) from the top as 0xRRGGBBAA (8-bit formats only; 0 outside).
    uint32_t pixelRGBA(NSUInteger x, NSUInteger y) const;

private:
    MTLDevice* m_Device = nullptr;
    MTLTextureType m_Type = MTLTextureType2D;
    MTLPixelFormat m_PixelFormat = MTLPixelFormatInvalid;
    NSUInteger m_Width = 0, m_Height = 0, m_Depth = 1, m_MipmapLevelCount = 1, m_ArrayLength = 1, m_SampleCount = 1;
    NSUInteger m_Usage = 0;
    MTLStorageMode m_StorageMode = MTLStorageModePrivate;
    bool m_FramebufferOnly = false;
    std::string m_Label;
    MTLPurgeableState m_PurgeableState = MTLPurgeableStateNonVolatile;
    std::vector<uint8_t> m_Storage;
    uint8_t* m_Bytes = nullptr;
    NSUInteger m_BytesPerRow = 0;
    kits::Ref<NSObject> m_Owner;
};

// Something a command buffer can present once it is committed.
class MTLDrawable : public NSObject
{
    KITS_OBJC_CLASS(MTLDrawable, NSObject)

public:
    virtual void present() {}
};

class MTLCommandQueue;

class MTLCommandBuffer : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandBuffer, NSObject)

public:
    explicit MTLCommandBuffer(MTLCommandQueue* queue = nullptr) : m_Queue(queue) {}

    MTLCommandQueue* commandQueue() const { return m_Queue; }
    MTLCommandBufferStatus status() const { return m_Status; }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }

    // The drawable is presented when the buffer completes (a null drawable is ignored).
    void presentDrawable(MTLDrawable* drawable);
    void addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler);
    void enqueue();
    // Runs the buffer: presents its drawables, completes and calls the completed handlers.
    // A second commit is refused.
    void commit();
    void waitUntilCompleted() {}

private:
    MTLCommandQueue* m_Queue;
    MTLCommandBufferStatus m_Status = MTLCommandBufferStatusNotEnqueued;
    std::string m_Label;
    std::vector<kits::Ref<MTLDrawable>> m_Drawables;
    std::vector<std::function<void(MTLCommandBuffer*)>> m_CompletedHandlers;
};

class MTLCommandQueue : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandQueue, NSObject)

public:
    explicit MTLCommandQueue(MTLDevice* device = nullptr) : m_Device(device) {}
    MTLDevice* device() const { return m_Device; }
    // A new command buffer owned by the caller.
    kits::Ref<MTLCommandBuffer> commandBuffer();
    uint64_t committedBuffers() const { return m_Committed; }
    void noteCommitted() { ++m_Committed; }

private:
    MTLDevice* m_Device;
    uint64_t m_Committed = 0;
};

class MTLDevice : public NSObject
{
    KITS_OBJC_CLASS(MTLDevice, NSObject)

public:
    const char* name() const { return "Kits Software Metal"; }
    // Null when the description is invalid (zero size, unknown format, a sample count the
    // device refuses, or memoryless storage for a shader-writable texture); the reason is logged.
    kits::Ref<MTLTexture> newTextureWithDescriptor(const MTLTextureDescriptor* descriptor);
    kits::Ref<MTLCommandQueue> newCommandQueue();
    bool supportsTextureSampleCount(NSUInteger count) const;
    // The sample counts the device accepts (1, 2 and 4 by default); tests narrow them.
    void setSupportedSampleCounts(std::vector<NSUInteger> counts) { m_SampleCounts = std::move(counts); }
    // Memoryless render targets (every device of this stand-in has them).
    bool supportsMemorylessRenderTargets() const { return true; }
    uint64_t texturesCreated() const { return m_TexturesCreated; }

private:
    std::vector<NSUInteger> m_SampleCounts = {1, 2, 4};
    uint64_t m_TexturesCreated = 0;
};

// The system's default device (a new reference owned by the caller), or null when the
// simulator has no Metal. Exported so that a lookup in the running program finds it.
extern "C" MTLDevice* MTLCreateSystemDefaultDevice();

namespace kits::metal
{
// The one device the simulator has (created on first use while Metal is on; dropped by the
// simulator's reset).
MTLDevice* SharedDevice();
}
