#include "Kits/Metal/Metal.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Kits/Foundation/NSBundle.h"
#include "Kits/Foundation/NSLog.h"
#include "Kits/Sim/SimConfig.h"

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
KITS_OBJC_IMPLEMENT_CLASS(MTLCommandBuffer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLCommandQueue, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLDevice, [](kits::objc::Class*) { kits::sim::AddResetHook([] { s_MetalSharedDevice = nullptr; }); })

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

void MTLCommandBuffer::presentDrawable(MTLDrawable* drawable)
{
    if (drawable != nullptr)
        m_Drawables.emplace_back(drawable);
}

void MTLCommandBuffer::addCompletedHandler(std::function<void(MTLCommandBuffer*)> handler)
{
    m_CompletedHandlers.push_back(std::move(handler));
}

void MTLCommandBuffer::enqueue()
{
    if (m_Status == MTLCommandBufferStatusNotEnqueued)
        m_Status = MTLCommandBufferStatusEnqueued;
}

void MTLCommandBuffer::commit()
{
    if (m_Status >= MTLCommandBufferStatusCommitted)
    {
        NSLog("-[MTLCommandBuffer commit]: the command buffer was committed already");
        return;
    }
    m_Status = MTLCommandBufferStatusCommitted;
    if (m_Queue != nullptr)
        m_Queue->noteCommitted();
    for (const kits::Ref<MTLDrawable>& drawable : m_Drawables)
        drawable->present();
    m_Drawables.clear();
    m_Status = MTLCommandBufferStatusCompleted;
    std::vector<std::function<void(MTLCommandBuffer*)>> handlers = std::move(m_CompletedHandlers);
    for (const auto& handler : handlers)
        handler(this);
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
