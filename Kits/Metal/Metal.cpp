#include "Kits/Metal/Metal.h"
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Sim/SimConfig.h"

// The device's "GPU": one thread that completes committed command buffers in commit order. It
// starts with the first commit that does not complete at once and stops at process exit, after
// completing what was committed.
class MetalGpu
{
public:
    static MetalGpu& Instance()
    {
        // Never destroyed: buffers may be committed from exit handlers of other kits.
        static MetalGpu* const s_Gpu = [] {
            MetalGpu* gpu = new MetalGpu();
            atexit([] { Instance().Stop(); });
            return gpu;
        }();
        return *s_Gpu;
    }

    // Gives the buffer its commit index and queues it; a synchronous commit (or one after the
    // thread stopped) returns once the buffer completed, on this thread when nothing is queued.
    void Commit(MTLCommandBuffer* buffer, bool synchronous)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        buffer->m_CommitIndex = ++m_CommitCount;
        if ((synchronous || m_Stopped) && m_Queue.empty() && m_Running == 0)
        {
            ++m_Running;
            lock.unlock();
            buffer->complete();
            lock.lock();
            --m_Running;
            m_Done.notify_all();
            return;
        }
        m_Queue.emplace_back(buffer);
        if (!m_Thread.joinable() && !m_Stopped)
            m_Thread = std::thread([this] { Run(); });
        m_Wake.notify_all();
        if (synchronous)
            m_Done.wait(lock, [buffer] { return buffer->status() == MTLCommandBufferStatusCompleted; });
    }

    void WaitCompleted(const MTLCommandBuffer* buffer)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [buffer] { return buffer->status() == MTLCommandBufferStatusCompleted; });
    }

    void SetPaused(bool paused)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Paused = paused;
        m_Allowed = 0;
        m_Wake.notify_all();
    }

    void Allow(uint64_t count)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Allowed += count;
        m_Wake.notify_all();
    }

    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Paused = false;
        m_Wake.notify_all();
        m_Done.wait(lock, [this] { return m_Queue.empty() && m_Running == 0; });
    }

    uint64_t CommitCount()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_CommitCount;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        for (;;)
        {
            m_Wake.wait(lock, [this] { return m_Stopped || (!m_Queue.empty() && (!m_Paused || m_Allowed > 0)); });
            if (m_Queue.empty())
                return;
            kits::Ref<MTLCommandBuffer> buffer = std::move(m_Queue.front());
            m_Queue.pop_front();
            if (m_Paused && m_Allowed > 0)
                --m_Allowed;
            ++m_Running;
            lock.unlock();
            buffer->complete();
            buffer = nullptr;
            lock.lock();
            --m_Running;
            m_Done.notify_all();
        }
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Stopped = true;
            m_Paused = false;
            m_Wake.notify_all();
        }
        if (m_Thread.joinable())
            m_Thread.join();
    }

    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<kits::Ref<MTLCommandBuffer>> m_Queue;
    std::thread m_Thread;
    uint64_t m_CommitCount = 0;
    uint64_t m_Allowed = 0;
    int m_Running = 0;
    bool m_Paused = false;
    bool m_Stopped = false;
};

namespace
{
kits::Ref<MTLDevice> s_MetalSharedDevice;

uint8_t MetalUnorm8(float value)
{
    return uint8_t(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

// Extended-range 10-bit: 0.0 is 384 and 1.0 is 894 (510 steps per unit).
uint32_t MetalXR10(float value)
{
    return uint32_t(std::clamp(std::lround(value * 510.0f + 384.0f), 0L, 1023L));
}

uint16_t MetalHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000u;
    const int32_t exponent = int32_t((bits >> 23) & 0xFF) - 127 + 15;
    const uint32_t mantissa = bits & 0x7FFFFFu;
    if (exponent <= 0)
        return uint16_t(sign);
    if (exponent >= 31)
        return uint16_t(sign | 0x7C00u);
    return uint16_t(sign | (uint32_t(exponent) << 10) | (mantissa >> 13));
}
}

uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format)
{
    switch (format)
    {
        case MTLPixelFormatR16Float: return 2;
        case MTLPixelFormatRGBA8Unorm:
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatBGRA8Unorm_sRGB:
        case MTLPixelFormatBGR10_XR:
        case MTLPixelFormatBGR10_XR_sRGB:
        case MTLPixelFormatDepth32Float: return 4;
        case MTLPixelFormatStencil8: return 1;
        default: return 0;
    }
}

KITS_OBJC_IMPLEMENT_CLASS(MTLTextureDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLHeapDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLTexture, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLDrawable, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPassAttachmentDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPassColorAttachmentDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPassDepthAttachmentDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPassStencilAttachmentDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderPassDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLComputeCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLBlitCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLCommandBuffer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLCommandQueue, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLDevice, [](kits::objc::Class*) {
    kits::sim::AddResetHook([] {
        // Completed handlers of an earlier test must not run into the next one.
        MetalGpu::Instance().WaitIdle();
        s_MetalSharedDevice = nullptr;
    });
})

kits::Ref<MTLTextureDescriptor> MTLTextureDescriptor::texture2DDescriptorWithPixelFormat(MTLPixelFormat format, NSUInteger width, NSUInteger height, bool mipmapped)
{
    kits::Ref<MTLTextureDescriptor> descriptor = kits::New<MTLTextureDescriptor>();
    descriptor->pixelFormat = format;
    descriptor->width = width;
    descriptor->height = height;
    if (mipmapped)
    {
        NSUInteger levels = 1;
        for (NSUInteger size = std::max(width, height); size > 1; size >>= 1)
            ++levels;
        descriptor->mipmapLevelCount = levels;
    }
    return descriptor;
}

MTLTexture::MTLTexture(MTLDevice* device, const MTLTextureDescriptor* descriptor, uint8_t* externalBytes, NSUInteger externalBytesPerRow, NSObject* owner)
    : m_Device(device), m_Type(descriptor->textureType), m_PixelFormat(descriptor->pixelFormat), m_Width(descriptor->width), m_Height(descriptor->height),
      m_Depth(descriptor->depth), m_MipmapLevelCount(descriptor->mipmapLevelCount), m_ArrayLength(descriptor->arrayLength),
      m_SampleCount(descriptor->sampleCount), m_Usage(descriptor->usage), m_StorageMode(descriptor->storageMode), m_Owner(owner)
{
    if (externalBytes != nullptr)
    {
        m_Bytes = externalBytes;
        m_BytesPerRow = externalBytesPerRow;
    }
    else if (m_StorageMode != MTLStorageModeMemoryless)
    {
        m_BytesPerRow = m_Width * MTLPixelFormatBytesPerPixel(m_PixelFormat);
        m_Storage.assign(m_BytesPerRow * m_Height, 0);
        m_Bytes = m_Storage.data();
    }
}

MTLPurgeableState MTLTexture::setPurgeableState(MTLPurgeableState state)
{
    const MTLPurgeableState previous = m_PurgeableState;
    if (state != MTLPurgeableStateKeepCurrent)
        m_PurgeableState = state;
    return previous;
}

void MTLTexture::fill(const float color[4])
{
    if (m_Bytes == nullptr)
        return;
    uint8_t pixel[4] = {};
    uint32_t size = MTLPixelFormatBytesPerPixel(m_PixelFormat);
    switch (m_PixelFormat)
    {
        case MTLPixelFormatRGBA8Unorm:
            pixel[0] = MetalUnorm8(color[0]), pixel[1] = MetalUnorm8(color[1]), pixel[2] = MetalUnorm8(color[2]), pixel[3] = MetalUnorm8(color[3]);
            break;
        case MTLPixelFormatBGRA8Unorm:
        case MTLPixelFormatBGRA8Unorm_sRGB:
            pixel[0] = MetalUnorm8(color[2]), pixel[1] = MetalUnorm8(color[1]), pixel[2] = MetalUnorm8(color[0]), pixel[3] = MetalUnorm8(color[3]);
            break;
        case MTLPixelFormatBGR10_XR:
        case MTLPixelFormatBGR10_XR_sRGB:
        {
            const uint32_t packed = MetalXR10(color[2]) | (MetalXR10(color[1]) << 10) | (MetalXR10(color[0]) << 20);
            std::memcpy(pixel, &packed, 4);
            break;
        }
        case MTLPixelFormatR16Float:
        {
            const uint16_t half = MetalHalf(color[0]);
            std::memcpy(pixel, &half, 2);
            break;
        }
        default:
            return;
    }
    for (NSUInteger y = 0; y < m_Height; ++y)
    {
        uint8_t* row = m_Bytes + y * m_BytesPerRow;
        for (NSUInteger x = 0; x < m_Width; ++x)
            std::memcpy(row + x * size, pixel, size);
    }
}

void MTLTexture::fillDepth(float depth)
{
    if (m_Bytes == nullptr || m_PixelFormat != MTLPixelFormatDepth32Float)
        return;
    for (NSUInteger y = 0; y < m_Height; ++y)
    {
        float* row = reinterpret_cast<float*>(m_Bytes + y * m_BytesPerRow);
        std::fill(row, row + m_Width, depth);
    }
}

void MTLTexture::fillStencil(uint8_t stencil)
{
    if (m_Bytes == nullptr || m_PixelFormat != MTLPixelFormatStencil8)
        return;
    for (NSUInteger y = 0; y < m_Height; ++y)
        std::memset(m_Bytes + y * m_BytesPerRow, stencil, m_Width);
}

bool MTLTexture::copyScaledFrom(const MTLTexture* source, bool flipVertically)
{
    if (source == nullptr || source->m_Bytes == nullptr || m_Bytes == nullptr || source->m_Width == 0 || source->m_Height == 0)
        return false;
    const uint32_t size = MTLPixelFormatBytesPerPixel(m_PixelFormat);
    if (size == 0 || size != MTLPixelFormatBytesPerPixel(source->m_PixelFormat))
        return false;
    for (NSUInteger y = 0; y < m_Height; ++y)
    {
        NSUInteger sy = y * source->m_Height / m_Height;
        if (flipVertically)
            sy = source->m_Height - 1 - sy;
        const uint8_t* from = source->m_Bytes + sy * source->m_BytesPerRow;
        uint8_t* to = m_Bytes + y * m_BytesPerRow;
        for (NSUInteger x = 0; x < m_Width; ++x)
            std::memcpy(to + x * size, from + (x * source->m_Width / m_Width) * size, size);
    }
    return true;
}

uint32_t MTLTexture::pixelRGBA(NSUInteger x, NSUInteger y) const
{
    if (m_Bytes == nullptr || x >= m_Width || y >= m_Height || MTLPixelFormatBytesPerPixel(m_PixelFormat) != 4)
        return 0;
    const uint8_t* p = m_Bytes + y * m_BytesPerRow + x * 4;
    if (m_PixelFormat == MTLPixelFormatRGBA8Unorm)
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    if (m_PixelFormat == MTLPixelFormatBGRA8Unorm || m_PixelFormat == MTLPixelFormatBGRA8Unorm_sRGB)
        return uint32_t(p[2]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 8 | p[3];
    return 0;
}

MTLRenderPassDescriptor::MTLRenderPassDescriptor()
    : m_Depth(kits::New<MTLRenderPassDepthAttachmentDescriptor>()), m_Stencil(kits::New<MTLRenderPassStencilAttachmentDescriptor>())
{
    for (kits::Ref<MTLRenderPassColorAttachmentDescriptor>& color : m_Colors)
        color = kits::New<MTLRenderPassColorAttachmentDescriptor>();
}

void MTLCommandEncoder::endEncoding()
{
    if (m_Ended)
    {
        NSLog("-[MTLCommandEncoder endEncoding]: the encoder has ended already");
        return;
    }
    m_Ended = true;
}

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer, MTLRenderPassDescriptor* pass)
    : MTLCommandEncoder(commandBuffer), m_Pass(pass)
{
}

void MTLRenderCommandEncoder::setColorStoreAction(MTLStoreAction action, NSUInteger index)
{
    if (MTLRenderPassColorAttachmentDescriptor* color = m_Pass ? m_Pass->colorAttachment(index) : nullptr)
        color->storeAction = action;
}

void MTLRenderCommandEncoder::setDepthStoreAction(MTLStoreAction action)
{
    if (m_Pass)
        m_Pass->depthAttachment()->storeAction = action;
}

void MTLRenderCommandEncoder::setStencilStoreAction(MTLStoreAction action)
{
    if (m_Pass)
        m_Pass->stencilAttachment()->storeAction = action;
}

MTLCommandBuffer::MTLCommandBuffer(MTLCommandQueue* queue)
    : m_Queue(queue)
{
}

bool MTLCommandBuffer::hasOpenEncoder() const
{
    return !m_Encoders.empty() && !m_Encoders.back()->ended();
}

template<typename Encoder, typename... Arguments>
kits::Ref<Encoder> MTLCommandBuffer::addEncoder(const char* caller, Arguments... arguments)
{
    if (status() >= MTLCommandBufferStatusCommitted || hasOpenEncoder())
    {
        NSLog("-[MTLCommandBuffer %s]: %s", caller, hasOpenEncoder() ? "another encoder is still open" : "the command buffer was committed");
        return nullptr;
    }
    kits::Ref<Encoder> encoder = kits::New<Encoder>(this, arguments...);
    m_Encoders.emplace_back(encoder.get());
    return encoder;
}

kits::Ref<MTLRenderCommandEncoder> MTLCommandBuffer::renderCommandEncoderWithDescriptor(MTLRenderPassDescriptor* pass)
{
    if (pass == nullptr)
    {
        NSLog("-[MTLCommandBuffer renderCommandEncoderWithDescriptor:]: no render pass descriptor");
        return nullptr;
    }
    return addEncoder<MTLRenderCommandEncoder>("renderCommandEncoderWithDescriptor:", pass);
}

kits::Ref<MTLComputeCommandEncoder> MTLCommandBuffer::computeCommandEncoder()
{
    return addEncoder<MTLComputeCommandEncoder>("computeCommandEncoder");
}

kits::Ref<MTLBlitCommandEncoder> MTLCommandBuffer::blitCommandEncoder()
{
    return addEncoder<MTLBlitCommandEncoder>("blitCommandEncoder");
}

void MTLCommandBuffer::presentDrawable(MTLDrawable* drawable)
{
    if (drawable != nullptr)
        m_Drawables.emplace_back(drawable);
}

void MTLCommandBuffer::addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler)
{
    if (status() >= MTLCommandBufferStatusCommitted)
    {
        NSLog("-[MTLCommandBuffer addCompletedHandler:]: the command buffer was committed");
        return;
    }
    m_CompletedHandlers.push_back(std::move(handler));
}

void MTLCommandBuffer::enqueue()
{
    MTLCommandBufferStatus expected = MTLCommandBufferStatusNotEnqueued;
    m_Status.compare_exchange_strong(expected, MTLCommandBufferStatusEnqueued, std::memory_order_acq_rel);
}

void MTLCommandBuffer::commit()
{
    if (status() >= MTLCommandBufferStatusCommitted || hasOpenEncoder())
    {
        NSLog("-[MTLCommandBuffer commit]: %s", hasOpenEncoder() ? "an encoder is still open" : "the command buffer was committed already");
        return;
    }
    m_Status.store(MTLCommandBufferStatusCommitted, std::memory_order_release);
    if (m_Queue != nullptr)
        m_Queue->noteCommitted();
    for (const kits::Ref<MTLDrawable>& drawable : m_Drawables)
        drawable->present();
    m_Drawables.clear();
    m_Status.store(MTLCommandBufferStatusScheduled, std::memory_order_release);
    MetalGpu::Instance().Commit(this, kits::sim::GetConfig().metalSync);
}

void MTLCommandBuffer::waitUntilScheduled()
{
    // Scheduling happens inside commit.
}

void MTLCommandBuffer::waitUntilCompleted()
{
    if (status() >= MTLCommandBufferStatusCommitted)
        MetalGpu::Instance().WaitCompleted(this);
}

void MTLCommandBuffer::complete()
{
    std::vector<std::function<void(MTLCommandBuffer*)>> handlers = std::move(m_CompletedHandlers);
    for (const auto& handler : handlers)
        handler(this);
    if (m_Queue != nullptr)
        m_Queue->noteCompleted();
    m_Status.store(MTLCommandBufferStatusCompleted, std::memory_order_release);
}

kits::Ref<MTLCommandBuffer> MTLCommandQueue::commandBuffer()
{
    return kits::New<MTLCommandBuffer>(this);
}

kits::Ref<MTLTexture> MTLDevice::newTextureWithDescriptor(const MTLTextureDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    const char* refusal = nullptr;
    if (descriptor->width == 0 || descriptor->height == 0)
        refusal = "zero size";
    else if (MTLPixelFormatBytesPerPixel(descriptor->pixelFormat) == 0)
        refusal = "unsupported pixel format";
    else if (!supportsTextureSampleCount(descriptor->sampleCount))
        refusal = "unsupported sample count";
    else if ((descriptor->sampleCount > 1) != (descriptor->textureType == MTLTextureType2DMultisample))
        refusal = "sample count does not match the texture type";
    else if (descriptor->storageMode == MTLStorageModeMemoryless && (descriptor->usage & MTLTextureUsageShaderWrite))
        refusal = "memoryless textures cannot be shader-writable";
    if (refusal != nullptr)
    {
        NSLog("-[MTLDevice newTextureWithDescriptor:]: %s (%lux%lu, format %lu, %lu samples)", refusal, descriptor->width, descriptor->height,
              NSUInteger(descriptor->pixelFormat), descriptor->sampleCount);
        return nullptr;
    }
    ++m_TexturesCreated;
    return kits::New<MTLTexture>(this, descriptor);
}

kits::Ref<MTLCommandQueue> MTLDevice::newCommandQueue()
{
    return kits::New<MTLCommandQueue>(this);
}

const char* MTLDevice::name() const
{
    return kits::sim::GetConfig().metalDeviceName.c_str();
}

bool MTLDevice::supportsFeatureSet(NSUInteger featureSet) const
{
    const std::vector<int32_t>& sets = kits::sim::GetConfig().metalFeatureSets;
    return std::find(sets.begin(), sets.end(), int64_t(featureSet)) != sets.end();
}

bool MTLDevice::supportsTextureSampleCount(NSUInteger count) const
{
    return std::find(m_SampleCounts.begin(), m_SampleCounts.end(), count) != m_SampleCounts.end();
}

MTLDevice* kits::metal::SharedDevice()
{
    if (!kits::sim::GetConfig().softMetal)
        return nullptr;
    if (!s_MetalSharedDevice)
        s_MetalSharedDevice = kits::New<MTLDevice>();
    return s_MetalSharedDevice.get();
}

bool MTLProtocolDeclaresSelector(const char* protocol, const char* selector)
{
    static const char* const kDeclared[][2] = {
        {"MTLRenderCommandEncoder", "setVertexBufferOffset:atIndex:"},
        {"MTLTexture", "newTextureViewWithPixelFormat:textureType:levels:slices:"},
        {"MTLFunction", "setLabel:"},
    };
    if (protocol == nullptr || selector == nullptr)
        return false;
    for (const auto& entry : kDeclared)
    {
        if (std::strcmp(entry[0], protocol) == 0 && std::strcmp(entry[1], selector) == 0)
            return true;
    }
    return false;
}

void kits::metal::SetGpuPaused(bool paused)
{
    MetalGpu::Instance().SetPaused(paused);
}

void kits::metal::CompletePausedBuffers(uint64_t count)
{
    MetalGpu::Instance().Allow(count);
}

void kits::metal::WaitUntilGpuIdle()
{
    MetalGpu::Instance().WaitIdle();
}

uint64_t kits::metal::CommittedCommandBufferCount()
{
    return MetalGpu::Instance().CommitCount();
}

extern "C" MTLDevice* MTLCreateSystemDefaultDevice()
{
    MTLDevice* device = kits::metal::SharedDevice();
    if (device != nullptr)
        device->retain();
    return device;
}

namespace
{
const bool s_MetalFrameworkRegistered = [] {
    NSBundle::registerSystemFramework("Metal");
    return true;
}();
}
