// A software Metal: a device, textures with pixel formats, sample counts, storage modes and
// CPU-side pixels, command queues, command buffers and their encoders. Nothing is drawn: the
// engine's own clears and copies write texture pixels directly, and encoders only open and end.
// The device exists only while the simulator's softMetal switch is on (KITS_METAL=soft);
// otherwise MTLCreateSystemDefaultDevice answers null, as on hardware without Metal. Its name
// and feature sets come from the simulator's record.
//
// Command buffers: commit presents the buffer's drawables (the buffer is scheduled), then the
// device's one "GPU" thread completes committed buffers in commit order, running their completed
// handlers there; with the simulator's metalSync (KITS_METAL_SYNC=1) commit completes at once on
// the committing thread. Tests may hold the GPU thread (kits::metal::SetGpuPaused).
//
// Descriptor classes are registered by name (the Metal framework bundle hands them out);
// MTLHeapDescriptor has neither "storageMode" nor "size", as on the oldest supported system.
#pragma once
#include <cstdint>
#include <atomic>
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
    MTLCommandBufferStatusScheduled = 3,
    MTLCommandBufferStatusCompleted = 4,
};

// The iOS feature sets supportsFeatureSet: answers for.
enum MTLFeatureSet : NSUInteger
{
    MTLFeatureSet_iOS_GPUFamily1_v1 = 0,
    MTLFeatureSet_iOS_GPUFamily2_v1 = 1,
    MTLFeatureSet_iOS_GPUFamily1_v2 = 2,
    MTLFeatureSet_iOS_GPUFamily2_v2 = 3,
    MTLFeatureSet_iOS_GPUFamily3_v1 = 4,
    MTLFeatureSet_iOS_GPUFamily1_v3 = 5,
    MTLFeatureSet_iOS_GPUFamily2_v3 = 6,
    MTLFeatureSet_iOS_GPUFamily3_v2 = 7,
    MTLFeatureSet_iOS_GPUFamily1_v4 = 8,
    MTLFeatureSet_iOS_GPUFamily2_v4 = 9,
    MTLFeatureSet_iOS_GPUFamily3_v3 = 10,
    MTLFeatureSet_iOS_GPUFamily4_v1 = 11,
    MTLFeatureSet_iOS_GPUFamily1_v5 = 12,
};

enum MTLLoadAction : NSUInteger
{
    MTLLoadActionDontCare = 0,
    MTLLoadActionLoad = 1,
    MTLLoadActionClear = 2,
};

enum MTLStoreAction : NSUInteger
{
    MTLStoreActionDontCare = 0,
    MTLStoreActionStore = 1,
    MTLStoreActionMultisampleResolve = 2,
    MTLStoreActionStoreAndMultisampleResolve = 3,
    MTLStoreActionUnknown = 4,
};

struct MTLClearColor
{
    double red = 0, green = 0, blue = 0, alpha = 1;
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
class MTLTexture;

// One attachment of a render pass (textures retained).
class MTLRenderPassAttachmentDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPassAttachmentDescriptor, NSObject)

public:
    kits::Ref<MTLTexture> texture;
    NSUInteger level = 0;
    NSUInteger slice = 0;
    NSUInteger depthPlane = 0;
    kits::Ref<MTLTexture> resolveTexture;
    MTLLoadAction loadAction = MTLLoadActionDontCare;
    MTLStoreAction storeAction = MTLStoreActionDontCare;
};

class MTLRenderPassColorAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    KITS_OBJC_CLASS(MTLRenderPassColorAttachmentDescriptor, MTLRenderPassAttachmentDescriptor)

public:
    MTLClearColor clearColor;
};

class MTLRenderPassDepthAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    KITS_OBJC_CLASS(MTLRenderPassDepthAttachmentDescriptor, MTLRenderPassAttachmentDescriptor)

public:
    double clearDepth = 1.0;
};

class MTLRenderPassStencilAttachmentDescriptor : public MTLRenderPassAttachmentDescriptor
{
    KITS_OBJC_CLASS(MTLRenderPassStencilAttachmentDescriptor, MTLRenderPassAttachmentDescriptor)

public:
    uint32_t clearStencil = 0;
};

// Eight colour attachments, depth and stencil, each made with the descriptor.
class MTLRenderPassDescriptor : public NSObject
{
    KITS_OBJC_CLASS(MTLRenderPassDescriptor, NSObject)

public:
    static constexpr NSUInteger kColorAttachmentCount = 8;
    MTLRenderPassDescriptor();
    MTLRenderPassColorAttachmentDescriptor* colorAttachment(NSUInteger index) const
    {
        return index < kColorAttachmentCount ? m_Colors[index].get() : nullptr;
    }
    MTLRenderPassDepthAttachmentDescriptor* depthAttachment() const { return m_Depth.get(); }
    MTLRenderPassStencilAttachmentDescriptor* stencilAttachment() const { return m_Stencil.get(); }

private:
    kits::Ref<MTLRenderPassColorAttachmentDescriptor> m_Colors[kColorAttachmentCount];
    kits::Ref<MTLRenderPassDepthAttachmentDescriptor> m_Depth;
    kits::Ref<MTLRenderPassStencilAttachmentDescriptor> m_Stencil;
};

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
class MTLCommandBuffer;
class MetalGpu;

// An encoder writes into its command buffer from its creation until endEncoding; a buffer has at
// most one open encoder. The command buffer keeps its encoders.
class MTLCommandEncoder : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandEncoder, NSObject)

public:
    explicit MTLCommandEncoder(MTLCommandBuffer* commandBuffer = nullptr) : m_CommandBuffer(commandBuffer) {}
    MTLCommandBuffer* commandBuffer() const { return m_CommandBuffer; }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }
    // A second end is refused with a message.
    void endEncoding();
    bool ended() const { return m_Ended; }

private:
    MTLCommandBuffer* m_CommandBuffer;
    std::string m_Label;
    bool m_Ended = false;
};

// Keeps the pass it was made for; store actions left unknown (deferred) are settled through the
// three setters before the encoder ends.
class MTLRenderCommandEncoder : public MTLCommandEncoder
{
    KITS_OBJC_CLASS(MTLRenderCommandEncoder, MTLCommandEncoder)

public:
    MTLRenderCommandEncoder() = default;
    MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer, MTLRenderPassDescriptor* pass);
    MTLRenderPassDescriptor* passDescriptor() const { return m_Pass.get(); }
    void setColorStoreAction(MTLStoreAction action, NSUInteger index);
    void setDepthStoreAction(MTLStoreAction action);
    void setStencilStoreAction(MTLStoreAction action);

private:
    kits::Ref<MTLRenderPassDescriptor> m_Pass;
};

class MTLComputeCommandEncoder : public MTLCommandEncoder
{
    KITS_OBJC_CLASS(MTLComputeCommandEncoder, MTLCommandEncoder)

public:
    using MTLCommandEncoder::MTLCommandEncoder;
};

class MTLBlitCommandEncoder : public MTLCommandEncoder
{
    KITS_OBJC_CLASS(MTLBlitCommandEncoder, MTLCommandEncoder)

public:
    using MTLCommandEncoder::MTLCommandEncoder;
};

// Status and the wait operations may be used from any thread; the rest on the encoding thread.
class MTLCommandBuffer : public NSObject
{
    KITS_OBJC_CLASS(MTLCommandBuffer, NSObject)

public:
    explicit MTLCommandBuffer(MTLCommandQueue* queue = nullptr);

    MTLCommandQueue* commandQueue() const { return m_Queue.get(); }
    MTLCommandBufferStatus status() const { return m_Status.load(std::memory_order_acquire); }
    const std::string& label() const { return m_Label; }
    void setLabel(const char* label) { m_Label = label != nullptr ? label : ""; }

    // New encoders (owned by the caller); null with a message while another encoder is open,
    // after commit, or (render) without a pass.
    kits::Ref<MTLRenderCommandEncoder> renderCommandEncoderWithDescriptor(MTLRenderPassDescriptor* pass);
    kits::Ref<MTLComputeCommandEncoder> computeCommandEncoder();
    kits::Ref<MTLBlitCommandEncoder> blitCommandEncoder();
    // The encoders made so far, in order.
    const std::vector<kits::Ref<MTLCommandEncoder>>& encoders() const { return m_Encoders; }

    // The drawable is presented when the buffer is scheduled (a null drawable is ignored).
    void presentDrawable(MTLDrawable* drawable);
    // Refused with a message once the buffer is committed.
    void addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler);
    void enqueue();
    // Schedules the buffer (its drawables are presented) and hands it to the GPU thread, which
    // completes it after every buffer committed before it (at once with metalSync). A second
    // commit, or a commit while an encoder is open, is refused with a message.
    void commit();
    void waitUntilScheduled();
    // Returns once the buffer completed and its handlers ran; at once for an uncommitted buffer.
    void waitUntilCompleted();
    // The buffer's place in the order of every commit of the process (1 for the first; 0 before
    // its commit).
    uint64_t commitIndex() const { return m_CommitIndex; }

private:
    friend class MetalGpu;
    // The GPU thread's: the handlers, then the status, then the waiters.
    void complete();
    bool hasOpenEncoder() const;
    template<typename Encoder, typename... Arguments>
    kits::Ref<Encoder> addEncoder(const char* caller, Arguments... arguments);

    // Retained: the buffer may complete after its queue's last other owner let go.
    kits::Ref<MTLCommandQueue> m_Queue;
    std::atomic<MTLCommandBufferStatus> m_Status{MTLCommandBufferStatusNotEnqueued};
    std::string m_Label;
    uint64_t m_CommitIndex = 0;
    std::vector<kits::Ref<MTLCommandEncoder>> m_Encoders;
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
    // Buffers of this queue committed, and completed (any thread).
    uint64_t committedBuffers() const { return m_Committed.load(std::memory_order_acquire); }
    uint64_t completedBuffers() const { return m_Completed.load(std::memory_order_acquire); }
    void noteCommitted() { m_Committed.fetch_add(1, std::memory_order_acq_rel); }
    void noteCompleted() { m_Completed.fetch_add(1, std::memory_order_acq_rel); }

private:
    MTLDevice* m_Device;
    std::atomic<uint64_t> m_Committed{0};
    std::atomic<uint64_t> m_Completed{0};
};

class MTLDevice : public NSObject
{
    KITS_OBJC_CLASS(MTLDevice, NSObject)

public:
    // The simulator's metalDeviceName.
    const char* name() const;
    // Whether the simulator's metalFeatureSets lists the set.
    bool supportsFeatureSet(NSUInteger featureSet) const;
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

// Whether the protocol (MTLRenderCommandEncoder, MTLTexture, MTLFunction) declares the
// selector; the system's protocols grow with its versions, this one is the newest.
bool MTLProtocolDeclaresSelector(const char* protocol, const char* selector);

namespace kits::metal
{
// The one device the simulator has (created on first use while Metal is on; dropped by the
// simulator's reset, which also waits until the GPU thread has completed every buffer).
MTLDevice* SharedDevice();

// While paused the GPU thread completes no buffer except those CompletePausedBuffers lets
// through (counted across pauses); resuming lets the rest go. Main thread of a test.
void SetGpuPaused(bool paused);
void CompletePausedBuffers(uint64_t count);
// Returns once every committed buffer has completed (resumes a paused GPU thread first).
void WaitUntilGpuIdle();
// Command buffers committed in the process, of every queue.
uint64_t CommittedCommandBufferCount();
}
