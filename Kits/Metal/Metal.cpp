#include "Kits/Metal/Metal.h"
#include <algorithm>
#include <chrono>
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
        // Before the GPU thread may see the buffer; kept only for the report, so that a long run
        // does not pile up every draw.
        if (kits::sim::GetConfig().metalReport)
            kits::metal::NoteCommittedDraws(buffer);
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
        // A held GPU still finishes what someone waits for, in commit order, or the wait never ends.
        if (m_Paused)
        {
            for (size_t i = 0; i < m_Queue.size(); ++i)
            {
                if (m_Queue[i].get() == buffer)
                {
                    m_Allowed = std::max<uint64_t>(m_Allowed, i + 1);
                    m_Wake.notify_all();
                    break;
                }
            }
        }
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

bool MTLPixelFormatGetLayout(MTLPixelFormat format, MTLPixelFormatLayout& layout)
{
    const uint32_t f = uint32_t(format);
    layout = MTLPixelFormatLayout();
    auto block = [&layout](uint32_t width, uint32_t height, uint32_t bytes, uint32_t minimum = 1) {
        layout.blockWidth = width;
        layout.blockHeight = height;
        layout.blockBytes = bytes;
        layout.minimumBlocks = minimum;
        return true;
    };
    switch (f)
    {
        case 1: case 10: case 11: case 253: return block(1, 1, 1);
        case 20: case 25: case 30: case 31: case 40: case 41: case 42: return block(1, 1, 2);
        case 53: case 55: case 60: case 65: case 70: case 71: case 80: case 81: case 90: case 92: case 93: case 252: case 554: case 555:
            return block(1, 1, 4);
        case 103: case 105: case 110: case 113: case 115: case 260: case 552: case 553: return block(1, 1, 8);
        case 123: case 125: return block(1, 1, 16);
        // PVRTC: 2 bits a pixel in 8 x 4 blocks, 4 bits in 4 x 4, never fewer than 2 x 2 blocks.
        case 160: case 161: case 164: case 165: return block(8, 4, 8, 2);
        case 162: case 163: case 166: case 167: return block(4, 4, 8, 2);
        // EAC R11 and ETC2 RGB / RGB8A1 in 8 bytes, EAC RG11 and RGBA8 in 16.
        case 170: case 172: case 180: case 181: case 182: case 183: return block(4, 4, 8);
        case 174: case 176: case 178: case 179: return block(4, 4, 16);
        case 240: case 241: return block(2, 1, 4);
        default: break;
    }
    // ASTC: sRGB 186-200 and LDR 204-218 share the block sizes, 16 bytes each.
    static const uint8_t kAstcBlocks[15][2] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {0, 0}, {8, 5}, {8, 6}, {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
    const uint32_t astc = f >= 204 && f <= 218 ? f - 204 : f >= 186 && f <= 200 ? f - 186 : 15;
    if (astc < 15 && kAstcBlocks[astc][0] != 0)
        return block(kAstcBlocks[astc][0], kAstcBlocks[astc][1], 16);
    return false;
}

uint32_t MTLPixelFormatBytesPerPixel(MTLPixelFormat format)
{
    MTLPixelFormatLayout layout;
    return MTLPixelFormatGetLayout(format, layout) && layout.blockWidth == 1 && layout.blockHeight == 1 ? layout.blockBytes : 0;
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
KITS_OBJC_IMPLEMENT_CLASS(MTLVertexDescriptor, nullptr)

kits::Ref<MTLVertexDescriptor> MTLVertexDescriptor::vertexDescriptor()
{
    return kits::New<MTLVertexDescriptor>();
}
KITS_OBJC_IMPLEMENT_CLASS(MTLCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLRenderCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLComputeCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLBlitCommandEncoder, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLBuffer, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLHeap, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLFence, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLSamplerDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLSamplerState, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLStencilDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLDepthStencilDescriptor, nullptr)
KITS_OBJC_IMPLEMENT_CLASS(MTLDepthStencilState, nullptr)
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

namespace
{
// Live textures, for lookups by label.
std::mutex& MetalTextureRegistryMutex()
{
    static std::mutex* const s_Mutex = new std::mutex();
    return *s_Mutex;
}

std::vector<MTLTexture*>& MetalTextureRegistry()
{
    static std::vector<MTLTexture*>* const s_Textures = new std::vector<MTLTexture*>();
    return *s_Textures;
}

void RegisterMetalTexture(MTLTexture* texture)
{
    std::lock_guard<std::mutex> lock(MetalTextureRegistryMutex());
    MetalTextureRegistry().push_back(texture);
}

NSUInteger MetalBlocks(NSUInteger pixels, uint32_t blockSide, uint32_t minimum)
{
    return std::max<NSUInteger>((pixels + blockSide - 1) / blockSide, minimum);
}

bool MetalIsPVRTC(MTLPixelFormat format)
{
    return format >= 160 && format <= 167;
}
}

MTLTexture::MTLTexture()
{
    RegisterMetalTexture(this);
}

MTLTexture::MTLTexture(MTLDevice* device, const MTLTextureDescriptor* descriptor, uint8_t* externalBytes, NSUInteger externalBytesPerRow, NSObject* owner)
    : m_Device(device), m_Type(descriptor->textureType), m_PixelFormat(descriptor->pixelFormat), m_Width(descriptor->width), m_Height(descriptor->height),
      m_Depth(descriptor->textureType == MTLTextureType3D ? std::max<NSUInteger>(descriptor->depth, 1) : 1),
      m_MipmapLevelCount(std::max<NSUInteger>(descriptor->mipmapLevelCount, 1)), m_ArrayLength(std::max<NSUInteger>(descriptor->arrayLength, 1)),
      m_SampleCount(descriptor->sampleCount), m_Usage(descriptor->usage), m_StorageMode(descriptor->storageMode), m_Owner(owner)
{
    if (externalBytes != nullptr)
    {
        m_Bytes = externalBytes;
        m_BytesPerRow = externalBytesPerRow;
        m_MipmapLevelCount = 1;
    }
    else if (m_StorageMode != MTLStorageModeMemoryless)
    {
        m_Storage.assign(sliceBytes() * sliceCount(), 0);
        m_Bytes = m_Storage.data();
        m_BytesPerRow = levelBytesPerRow(0);
    }
    RegisterMetalTexture(this);
}

MTLTexture::MTLTexture(MTLTexture* parent, MTLPixelFormat format, MTLTextureType type, NSRange levels, NSRange slices)
    : m_Device(parent->m_Device), m_Type(type), m_PixelFormat(format), m_Depth(parent->m_Depth), m_MipmapLevelCount(levels.length),
      m_SampleCount(parent->m_SampleCount), m_Usage(parent->m_Usage), m_StorageMode(parent->m_StorageMode), m_Parent(parent),
      m_FirstLevel(levels.location), m_FirstSlice(slices.location)
{
    const MTLSize size = parent->levelSize(levels.location);
    m_Width = size.width;
    m_Height = size.height;
    m_Depth = size.depth;
    m_ArrayLength = type == MTLTextureTypeCube ? 1 : type == MTLTextureTypeCubeArray ? std::max<NSUInteger>(slices.length / 6, 1) : std::max<NSUInteger>(slices.length, 1);
    m_Bytes = parent->imageBytes(slices.location, levels.location);
    m_BytesPerRow = parent->levelBytesPerRow(levels.location);
    RegisterMetalTexture(this);
}

MTLTexture::~MTLTexture()
{
    std::lock_guard<std::mutex> lock(MetalTextureRegistryMutex());
    std::vector<MTLTexture*>& textures = MetalTextureRegistry();
    textures.erase(std::remove(textures.begin(), textures.end(), this), textures.end());
}

void MTLTexture::setLabel(const char* label)
{
    std::lock_guard<std::mutex> lock(MetalTextureRegistryMutex());
    m_Label = label != nullptr ? label : "";
}

NSUInteger MTLTexture::sliceCount() const
{
    switch (m_Type)
    {
        case MTLTextureTypeCube: return 6;
        case MTLTextureTypeCubeArray: return 6 * m_ArrayLength;
        case MTLTextureType1DArray:
        case MTLTextureType2DArray: return m_ArrayLength;
        default: return 1;
    }
}

MTLSize MTLTexture::levelSize(NSUInteger level) const
{
    if (level >= m_MipmapLevelCount)
        return MTLSize{0, 0, 0};
    return MTLSize{std::max<NSUInteger>(m_Width >> level, 1), std::max<NSUInteger>(m_Height >> level, 1), std::max<NSUInteger>(m_Depth >> level, 1)};
}

NSUInteger MTLTexture::levelBytesPerRow(NSUInteger level) const
{
    MTLPixelFormatLayout layout;
    if (m_Parent)
        return m_Parent->levelBytesPerRow(level + m_FirstLevel);
    if (!MTLPixelFormatGetLayout(m_PixelFormat, layout) || level >= m_MipmapLevelCount)
        return 0;
    if (m_Storage.empty() && m_Bytes != nullptr)
        return m_BytesPerRow;
    return MetalBlocks(levelSize(level).width, layout.blockWidth, layout.minimumBlocks) * layout.blockBytes;
}

NSUInteger MTLTexture::levelBytesPerImage(NSUInteger level) const
{
    MTLPixelFormatLayout layout;
    if (m_Parent)
        return m_Parent->levelBytesPerImage(level + m_FirstLevel);
    if (!MTLPixelFormatGetLayout(m_PixelFormat, layout) || level >= m_MipmapLevelCount)
        return 0;
    return levelBytesPerRow(level) * MetalBlocks(levelSize(level).height, layout.blockHeight, layout.minimumBlocks);
}

NSUInteger MTLTexture::sliceBytes() const
{
    NSUInteger bytes = 0;
    for (NSUInteger level = 0; level < m_MipmapLevelCount; ++level)
        bytes += levelBytesPerImage(level) * levelSize(level).depth;
    return bytes;
}

uint8_t* MTLTexture::imageBytes(NSUInteger slice, NSUInteger level)
{
    if (m_Parent)
        return level < m_MipmapLevelCount && slice < sliceCount() ? m_Parent->imageBytes(slice + m_FirstSlice, level + m_FirstLevel) : nullptr;
    if (level >= m_MipmapLevelCount || slice >= sliceCount())
        return nullptr;
    // Pixels another object owns: one level.
    if (m_Storage.empty())
        return level == 0 && slice == 0 ? m_Bytes : nullptr;
    NSUInteger offset = slice * sliceBytes();
    for (NSUInteger l = 0; l < level; ++l)
        offset += levelBytesPerImage(l) * levelSize(l).depth;
    return m_Storage.data() + offset;
}

const char* MTLTexture::checkRegion(const MTLRegion& region, NSUInteger level, NSUInteger slice, MTLPixelFormatLayout& layout) const
{
    if (!MTLPixelFormatGetLayout(m_PixelFormat, layout))
        return "unknown pixel format";
    if (level >= m_MipmapLevelCount || slice >= sliceCount())
        return "level or slice out of range";
    // Block formats may reach to the end of the level's last (or smallest allowed) block.
    const MTLSize size = levelSize(level);
    const NSUInteger width = MetalBlocks(size.width, layout.blockWidth, layout.minimumBlocks) * layout.blockWidth;
    const NSUInteger height = MetalBlocks(size.height, layout.blockHeight, layout.minimumBlocks) * layout.blockHeight;
    if (region.size.width == 0 || region.size.height == 0 || region.size.depth == 0 || region.origin.x + region.size.width > width ||
        region.origin.y + region.size.height > height || region.origin.z + region.size.depth > size.depth)
        return "region outside the level";
    if (region.origin.x % layout.blockWidth != 0 || region.origin.y % layout.blockHeight != 0)
        return "region not on whole blocks";
    if (MetalIsPVRTC(m_PixelFormat) && (region.origin.x != 0 || region.origin.y != 0 || region.size.width < size.width || region.size.height < size.height))
        return "PVRTC takes whole levels";
    return nullptr;
}

void MTLTexture::replaceRegion(MTLRegion region, NSUInteger level, NSUInteger slice, const void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage)
{
    MTLPixelFormatLayout layout;
    const char* error = bytes == nullptr ? "no bytes" : checkRegion(region, level, slice, layout);
    uint8_t* image = error == nullptr ? imageBytes(slice, level) : nullptr;
    if (error == nullptr && image == nullptr)
        error = "the texture has no pixels";
    if (error != nullptr)
    {
        NSLog("-[MTLTexture replaceRegion:mipmapLevel:slice:withBytes:bytesPerRow:bytesPerImage:]: %s", error);
        return;
    }
    const NSUInteger rowBytes = levelBytesPerRow(level);
    const NSUInteger imageBytesCount = levelBytesPerImage(level);
    const NSUInteger rows = MetalBlocks(region.size.height, layout.blockHeight, MetalIsPVRTC(m_PixelFormat) ? layout.minimumBlocks : 1);
    const NSUInteger span = std::min(rowBytes, MetalBlocks(region.size.width, layout.blockWidth, MetalIsPVRTC(m_PixelFormat) ? layout.minimumBlocks : 1) * layout.blockBytes);
    if (bytesPerRow == 0)
        bytesPerRow = span;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * rows;
    const uint8_t* from = static_cast<const uint8_t*>(bytes);
    for (NSUInteger z = 0; z < region.size.depth; ++z)
        for (NSUInteger row = 0; row < rows; ++row)
            std::memcpy(image + (region.origin.z + z) * imageBytesCount + (region.origin.y / layout.blockHeight + row) * rowBytes + region.origin.x / layout.blockWidth * layout.blockBytes,
                        from + z * bytesPerImage + row * bytesPerRow, span);
}

void MTLTexture::getBytes(void* bytes, NSUInteger bytesPerRow, NSUInteger bytesPerImage, MTLRegion region, NSUInteger level, NSUInteger slice) const
{
    MTLPixelFormatLayout layout;
    const char* error = bytes == nullptr ? "no bytes" : checkRegion(region, level, slice, layout);
    const uint8_t* image = error == nullptr ? const_cast<MTLTexture*>(this)->imageBytes(slice, level) : nullptr;
    if (error == nullptr && image == nullptr)
        error = "the texture has no pixels";
    if (error != nullptr)
    {
        NSLog("-[MTLTexture getBytes:bytesPerRow:bytesPerImage:fromRegion:mipmapLevel:slice:]: %s", error);
        return;
    }
    const NSUInteger rowBytes = levelBytesPerRow(level);
    const NSUInteger imageBytesCount = levelBytesPerImage(level);
    const NSUInteger rows = MetalBlocks(region.size.height, layout.blockHeight, MetalIsPVRTC(m_PixelFormat) ? layout.minimumBlocks : 1);
    const NSUInteger span = std::min(rowBytes, MetalBlocks(region.size.width, layout.blockWidth, MetalIsPVRTC(m_PixelFormat) ? layout.minimumBlocks : 1) * layout.blockBytes);
    if (bytesPerRow == 0)
        bytesPerRow = span;
    if (bytesPerImage == 0)
        bytesPerImage = bytesPerRow * rows;
    uint8_t* to = static_cast<uint8_t*>(bytes);
    for (NSUInteger z = 0; z < region.size.depth; ++z)
        for (NSUInteger row = 0; row < rows; ++row)
            std::memcpy(to + z * bytesPerImage + row * bytesPerRow,
                        image + (region.origin.z + z) * imageBytesCount + (region.origin.y / layout.blockHeight + row) * rowBytes + region.origin.x / layout.blockWidth * layout.blockBytes,
                        span);
}

kits::Ref<MTLTexture> MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat format)
{
    return newTextureViewWithPixelFormat(format, m_Type, NSRange{0, m_MipmapLevelCount}, NSRange{0, sliceCount()});
}

kits::Ref<MTLTexture> MTLTexture::newTextureViewWithPixelFormat(MTLPixelFormat format, MTLTextureType type, NSRange levels, NSRange slices)
{
    MTLPixelFormatLayout mine, theirs;
    const char* error = nullptr;
    if (!MTLPixelFormatGetLayout(m_PixelFormat, mine) || !MTLPixelFormatGetLayout(format, theirs) || mine.blockBytes != theirs.blockBytes ||
        mine.blockWidth != theirs.blockWidth || mine.blockHeight != theirs.blockHeight)
        error = "the formats differ in layout";
    else if (levels.length == 0 || levels.location + levels.length > m_MipmapLevelCount || slices.length == 0 || slices.location + slices.length > sliceCount())
        error = "levels or slices out of range";
    if (error != nullptr)
    {
        NSLog("-[MTLTexture newTextureViewWithPixelFormat:]: %s", error);
        return nullptr;
    }
    return kits::New<MTLTexture>(this, format, type, levels, slices);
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
    return copyScaledFrom(source, flipVertically, MTLRegion{MTLOrigin{0, 0, 0}, MTLSize{m_Width, m_Height, 1}});
}

bool MTLTexture::copyScaledFrom(const MTLTexture* source, bool flipVertically, MTLRegion into)
{
    if (source == nullptr || source->m_Bytes == nullptr || m_Bytes == nullptr || source->m_Width == 0 || source->m_Height == 0)
        return false;
    const uint32_t size = MTLPixelFormatBytesPerPixel(m_PixelFormat);
    if (size == 0 || size != MTLPixelFormatBytesPerPixel(source->m_PixelFormat))
        return false;
    const NSUInteger width = into.size.width;
    const NSUInteger height = into.size.height;
    if (width == 0 || height == 0)
        return true;
    for (NSUInteger y = 0; y < height; ++y)
    {
        const NSUInteger ty = into.origin.y + y;
        if (ty >= m_Height)
            break;
        NSUInteger sy = y * source->m_Height / height;
        if (flipVertically)
            sy = source->m_Height - 1 - sy;
        const uint8_t* from = source->m_Bytes + sy * source->m_BytesPerRow;
        uint8_t* to = m_Bytes + ty * m_BytesPerRow;
        for (NSUInteger x = 0; x < width && into.origin.x + x < m_Width; ++x)
            std::memcpy(to + (into.origin.x + x) * size, from + (x * source->m_Width / width) * size, size);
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

void MTLRenderCommandEncoder::endEncoding()
{
    const bool open = !ended();
    MTLCommandEncoder::endEncoding();
    if (!open || !m_Pass)
        return;
    // The GPU keeps one colour a pixel of a multisampled attachment: resolving copies it.
    for (NSUInteger i = 0; i < MTLRenderPassDescriptor::kColorAttachmentCount; ++i)
    {
        MTLRenderPassColorAttachmentDescriptor* color = m_Pass->colorAttachment(i);
        if (color == nullptr || !color->texture || !color->resolveTexture || color->texture->sampleCount() <= 1)
            continue;
        if (color->storeAction == MTLStoreActionMultisampleResolve || color->storeAction == MTLStoreActionStoreAndMultisampleResolve)
            color->resolveTexture->copyScaledFrom(color->texture.get(), false);
    }
}

bool MTLCommandEncoder::open(const char* call) const
{
    if (m_Ended)
        NSLog("-[MTLCommandEncoder %s]: the encoder has ended", call);
    return !m_Ended;
}

kits::metal::CommandRecord& MTLCommandEncoder::record(const char* call, std::vector<NSUInteger> values, std::vector<kits::Ref<NSObject>> objects)
{
    kits::metal::CommandRecord& command = m_Commands.emplace_back();
    command.call = call;
    command.values = std::move(values);
    command.objects = std::move(objects);
    return command;
}

namespace
{
constexpr NSUInteger kMetalTableSlots[3] = {31, 128, 16};

std::map<NSUInteger, kits::metal::BoundObject>& MetalTable(kits::metal::BoundStage& stage, int32_t table)
{
    return table == 0 ? stage.buffers : table == 1 ? stage.textures : stage.samplers;
}
}

void MTLCommandEncoder::bind(const char* call, int32_t stage, int32_t table, NSObject* object, NSUInteger offset, NSUInteger index)
{
    if (!open(call))
        return;
    if (index >= kMetalTableSlots[table])
    {
        NSLog("-[MTLCommandEncoder %s]: index %lu is out of range", call, index);
        return;
    }
    if (table == 0)
        record(call, {offset, index}, {kits::Ref<NSObject>(object)});
    else
        record(call, {index}, {kits::Ref<NSObject>(object)});
    std::map<NSUInteger, kits::metal::BoundObject>& slots = MetalTable(m_Bound[stage], table);
    if (object != nullptr)
        slots[index] = kits::metal::BoundObject{kits::Ref<NSObject>(object), offset};
    else
        slots.erase(index);
}

void MTLCommandEncoder::bindRange(const char* call, int32_t stage, int32_t table, NSObject* const* objects, NSRange range)
{
    if (!open(call))
        return;
    if (objects == nullptr || range.location + range.length > kMetalTableSlots[table])
    {
        NSLog("-[MTLCommandEncoder %s]: range %lu+%lu is out of range", call, range.location, range.length);
        return;
    }
    std::vector<kits::Ref<NSObject>> held;
    std::map<NSUInteger, kits::metal::BoundObject>& slots = MetalTable(m_Bound[stage], table);
    for (NSUInteger i = 0; i < range.length; ++i)
    {
        held.emplace_back(objects[i]);
        if (objects[i] != nullptr)
            slots[range.location + i] = kits::metal::BoundObject{kits::Ref<NSObject>(objects[i]), 0};
        else
            slots.erase(range.location + i);
    }
    record(call, {range.location, range.length}, std::move(held));
}

void MTLCommandEncoder::bindOffset(const char* call, int32_t stage, NSUInteger offset, NSUInteger index)
{
    if (!open(call))
        return;
    std::map<NSUInteger, kits::metal::BoundObject>& slots = MetalTable(m_Bound[stage], 0);
    const auto bound = slots.find(index);
    if (bound == slots.end())
    {
        NSLog("-[MTLCommandEncoder %s]: no buffer is bound at index %lu", call, index);
        return;
    }
    record(call, {offset, index}, {});
    bound->second.offset = offset;
}

void MTLCommandEncoder::bindBuffers(const char* call, int32_t stage, MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range)
{
    if (!open(call))
        return;
    if (buffers == nullptr || offsets == nullptr || range.location + range.length > kMetalTableSlots[0])
    {
        NSLog("-[MTLCommandEncoder %s]: range %lu+%lu is out of range", call, range.location, range.length);
        return;
    }
    std::vector<kits::Ref<NSObject>> held;
    std::vector<NSUInteger> values{range.location, range.length};
    std::map<NSUInteger, kits::metal::BoundObject>& slots = MetalTable(m_Bound[stage], 0);
    for (NSUInteger i = 0; i < range.length; ++i)
    {
        held.emplace_back(buffers[i]);
        values.push_back(offsets[i]);
        if (buffers[i] != nullptr)
            slots[range.location + i] = kits::metal::BoundObject{kits::Ref<NSObject>(buffers[i]), offsets[i]};
        else
            slots.erase(range.location + i);
    }
    record(call, std::move(values), std::move(held));
}

kits::metal::CommandRecord* MTLCommandEncoder::recordWork(const char* call, std::vector<NSUInteger> values)
{
    if (!open(call))
        return nullptr;
    kits::metal::CommandRecord& command = record(call, std::move(values), {});
    command.bound[0] = m_Bound[0];
    command.bound[1] = m_Bound[1];
    return &command;
}

MTLRenderCommandEncoder::MTLRenderCommandEncoder(MTLCommandBuffer* commandBuffer, MTLRenderPassDescriptor* pass)
    : MTLCommandEncoder(commandBuffer), m_Pass(pass)
{
    // The software GPU runs a pass's clear load actions as the pass begins; a cleared
    // multisampled attachment resolves to the same colour, so its resolve texture is filled too.
    if (!m_Pass)
        return;
    for (NSUInteger i = 0; i < MTLRenderPassDescriptor::kColorAttachmentCount; ++i)
    {
        MTLRenderPassColorAttachmentDescriptor* color = m_Pass->colorAttachment(i);
        if (color == nullptr || color->loadAction != MTLLoadActionClear || !color->texture)
            continue;
        const float value[4] = {float(color->clearColor.red), float(color->clearColor.green), float(color->clearColor.blue), float(color->clearColor.alpha)};
        color->texture->fill(value);
        if (color->resolveTexture)
            color->resolveTexture->fill(value);
    }
    for (NSUInteger i = 0; i < MTLRenderPassDescriptor::kColorAttachmentCount && m_Scissor.width == 0; ++i)
    {
        if (MTLRenderPassColorAttachmentDescriptor* color = m_Pass->colorAttachment(i); color != nullptr && color->texture)
        {
            const NSUInteger shift = color->level < 16 ? color->level : 15;
            m_Scissor = MTLScissorRect{0, 0, std::max<NSUInteger>(color->texture->width() >> shift, 1), std::max<NSUInteger>(color->texture->height() >> shift, 1)};
        }
    }
    if (m_Scissor.width == 0)
    {
        if (MTLRenderPassDepthAttachmentDescriptor* depth = m_Pass->depthAttachment(); depth != nullptr && depth->texture)
            m_Scissor = MTLScissorRect{0, 0, depth->texture->width(), depth->texture->height()};
    }
    m_Viewport = MTLViewport{0, 0, double(m_Scissor.width), double(m_Scissor.height), 0, 1};
    m_TargetWidth = m_Scissor.width;
    m_TargetHeight = m_Scissor.height;
    if (MTLRenderPassDepthAttachmentDescriptor* depth = m_Pass->depthAttachment(); depth != nullptr && depth->loadAction == MTLLoadActionClear && depth->texture)
        depth->texture->fillDepth(float(depth->clearDepth));
    if (MTLRenderPassStencilAttachmentDescriptor* stencil = m_Pass->stencilAttachment(); stencil != nullptr && stencil->loadAction == MTLLoadActionClear && stencil->texture)
        stencil->texture->fillStencil(uint8_t(stencil->clearStencil));
}

void MTLRenderCommandEncoder::setViewport(const MTLViewport& viewport)
{
    if (!open("setViewport:"))
        return;
    record("setViewport:", {NSUInteger(std::max(viewport.originX, 0.0)), NSUInteger(std::max(viewport.originY, 0.0)), NSUInteger(std::max(viewport.width, 0.0)), NSUInteger(std::max(viewport.height, 0.0))}, {});
    m_Viewport = viewport;
}

void MTLRenderCommandEncoder::setScissorRect(const MTLScissorRect& rect)
{
    if (!open("setScissorRect:"))
        return;
    if (rect.x + rect.width > m_TargetWidth || rect.y + rect.height > m_TargetHeight)
    {
        NSLog("-[MTLRenderCommandEncoder setScissorRect:]: (%lu, %lu, %lu, %lu) reaches past the %lux%lu attachment", (unsigned long)rect.x, (unsigned long)rect.y,
              (unsigned long)rect.width, (unsigned long)rect.height, (unsigned long)m_TargetWidth, (unsigned long)m_TargetHeight);
        return;
    }
    record("setScissorRect:", {rect.x, rect.y, rect.width, rect.height}, {});
    m_Scissor = rect;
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

void MTLRenderCommandEncoder::setVertexBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    bind("setVertexBuffer:offset:atIndex:", 0, 0, buffer, offset, index);
}

void MTLRenderCommandEncoder::setFragmentBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    bind("setFragmentBuffer:offset:atIndex:", 1, 0, buffer, offset, index);
}

void MTLRenderCommandEncoder::setVertexBufferOffset(NSUInteger offset, NSUInteger index)
{
    bindOffset("setVertexBufferOffset:atIndex:", 0, offset, index);
}

void MTLRenderCommandEncoder::setFragmentBufferOffset(NSUInteger offset, NSUInteger index)
{
    bindOffset("setFragmentBufferOffset:atIndex:", 1, offset, index);
}

void MTLRenderCommandEncoder::setVertexBuffers(MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range)
{
    bindBuffers("setVertexBuffers:offsets:withRange:", 0, buffers, offsets, range);
}

void MTLRenderCommandEncoder::setFragmentBuffers(MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range)
{
    bindBuffers("setFragmentBuffers:offsets:withRange:", 1, buffers, offsets, range);
}

void MTLRenderCommandEncoder::setVertexTexture(MTLTexture* texture, NSUInteger index)
{
    bind("setVertexTexture:atIndex:", 0, 1, texture, 0, index);
}

void MTLRenderCommandEncoder::setVertexTextures(MTLTexture* const* textures, NSRange range)
{
    bindRange("setVertexTextures:withRange:", 0, 1, reinterpret_cast<NSObject* const*>(textures), range);
}

void MTLRenderCommandEncoder::setFragmentTexture(MTLTexture* texture, NSUInteger index)
{
    bind("setFragmentTexture:atIndex:", 1, 1, texture, 0, index);
}

void MTLRenderCommandEncoder::setFragmentTextures(MTLTexture* const* textures, NSRange range)
{
    bindRange("setFragmentTextures:withRange:", 1, 1, reinterpret_cast<NSObject* const*>(textures), range);
}

void MTLRenderCommandEncoder::setVertexSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    bind("setVertexSamplerState:atIndex:", 0, 2, sampler, 0, index);
}

void MTLRenderCommandEncoder::setVertexSamplerStates(MTLSamplerState* const* samplers, NSRange range)
{
    bindRange("setVertexSamplerStates:withRange:", 0, 2, reinterpret_cast<NSObject* const*>(samplers), range);
}

void MTLRenderCommandEncoder::setFragmentSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    bind("setFragmentSamplerState:atIndex:", 1, 2, sampler, 0, index);
}

void MTLRenderCommandEncoder::setFragmentSamplerStates(MTLSamplerState* const* samplers, NSRange range)
{
    bindRange("setFragmentSamplerStates:withRange:", 1, 2, reinterpret_cast<NSObject* const*>(samplers), range);
}

void MTLRenderCommandEncoder::drawPrimitives(NSUInteger primitiveType, NSUInteger vertexStart, NSUInteger vertexCount)
{
    if (kits::metal::CommandRecord* command = recordWork("drawPrimitives:vertexStart:vertexCount:", {primitiveType, vertexStart, vertexCount}))
        kits::metal::RasteriseDraw(*this, *command);
}

namespace
{
NSUInteger FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
}

void MTLRenderCommandEncoder::setRenderPipelineState(NSObject* pipelineState)
{
    if (open("setRenderPipelineState:"))
        record("setRenderPipelineState:", {}, {kits::Ref<NSObject>(pipelineState)});
}

void MTLRenderCommandEncoder::setDepthStencilState(MTLDepthStencilState* state)
{
    if (open("setDepthStencilState:"))
        record("setDepthStencilState:", {}, {kits::Ref<NSObject>(state)});
}

void MTLRenderCommandEncoder::setStencilReferenceValue(uint32_t value)
{
    if (open("setStencilReferenceValue:"))
        record("setStencilReferenceValue:", {value}, {});
}

void MTLRenderCommandEncoder::setCullMode(NSUInteger cullMode)
{
    if (open("setCullMode:"))
        record("setCullMode:", {cullMode}, {});
}

void MTLRenderCommandEncoder::setFrontFacingWinding(NSUInteger winding)
{
    if (open("setFrontFacingWinding:"))
        record("setFrontFacingWinding:", {winding}, {});
}

void MTLRenderCommandEncoder::setDepthBias(float depthBias, float slopeScale, float clamp)
{
    if (open("setDepthBias:slopeScale:clamp:"))
        record("setDepthBias:slopeScale:clamp:", {FloatBits(depthBias), FloatBits(slopeScale), FloatBits(clamp)}, {});
}

void MTLRenderCommandEncoder::setDepthClipMode(NSUInteger mode)
{
    if (open("setDepthClipMode:"))
        record("setDepthClipMode:", {mode}, {});
}

void MTLRenderCommandEncoder::setTriangleFillMode(NSUInteger mode)
{
    if (open("setTriangleFillMode:"))
        record("setTriangleFillMode:", {mode}, {});
}

void MTLRenderCommandEncoder::drawPrimitives(NSUInteger primitiveType, NSUInteger vertexStart, NSUInteger vertexCount, NSUInteger instanceCount)
{
    if (kits::metal::CommandRecord* command = recordWork("drawPrimitives:vertexStart:vertexCount:instanceCount:", {primitiveType, vertexStart, vertexCount, instanceCount}))
        kits::metal::RasteriseDraw(*this, *command);
}

void MTLRenderCommandEncoder::drawIndexedPrimitives(NSUInteger primitiveType, NSUInteger indexCount, NSUInteger indexType, MTLBuffer* indexBuffer, NSUInteger indexBufferOffset,
                                                    NSUInteger instanceCount)
{
    static const char* const kCall = "drawIndexedPrimitives:indexCount:indexType:indexBuffer:indexBufferOffset:instanceCount:";
    if (indexBuffer == nullptr)
    {
        NSLog("-[MTLRenderCommandEncoder %s]: no index buffer", kCall);
        return;
    }
    if (kits::metal::CommandRecord* command = recordWork(kCall, {primitiveType, indexCount, indexType, indexBufferOffset, instanceCount}))
    {
        command->objects.emplace_back(indexBuffer);
        kits::metal::RasteriseDraw(*this, *command);
    }
}

void MTLRenderCommandEncoder::drawPrimitivesIndirect(NSUInteger primitiveType, MTLBuffer* indirectBuffer, NSUInteger indirectBufferOffset)
{
    static const char* const kCall = "drawPrimitives:indirectBuffer:indirectBufferOffset:";
    if (indirectBuffer == nullptr)
    {
        NSLog("-[MTLRenderCommandEncoder %s]: no indirect buffer", kCall);
        return;
    }
    if (kits::metal::CommandRecord* command = recordWork(kCall, {primitiveType, indirectBufferOffset}))
    {
        command->objects.emplace_back(indirectBuffer);
        kits::metal::RasteriseDraw(*this, *command);
    }
}

void MTLRenderCommandEncoder::drawIndexedPrimitivesIndirect(NSUInteger primitiveType, NSUInteger indexType, MTLBuffer* indexBuffer, NSUInteger indexBufferOffset,
                                                            MTLBuffer* indirectBuffer, NSUInteger indirectBufferOffset)
{
    static const char* const kCall = "drawIndexedPrimitives:indexType:indexBuffer:indexBufferOffset:indirectBuffer:indirectBufferOffset:";
    if (indexBuffer == nullptr || indirectBuffer == nullptr)
    {
        NSLog("-[MTLRenderCommandEncoder %s]: no index or indirect buffer", kCall);
        return;
    }
    if (kits::metal::CommandRecord* command = recordWork(kCall, {primitiveType, indexType, indexBufferOffset, indirectBufferOffset}))
    {
        command->objects.emplace_back(indexBuffer);
        command->objects.emplace_back(indirectBuffer);
        kits::metal::RasteriseDraw(*this, *command);
    }
}

void MTLComputeCommandEncoder::setBuffer(MTLBuffer* buffer, NSUInteger offset, NSUInteger index)
{
    bind("setBuffer:offset:atIndex:", 0, 0, buffer, offset, index);
}

void MTLComputeCommandEncoder::setBufferOffset(NSUInteger offset, NSUInteger index)
{
    bindOffset("setBufferOffset:atIndex:", 0, offset, index);
}

void MTLComputeCommandEncoder::setBuffers(MTLBuffer* const* buffers, const NSUInteger* offsets, NSRange range)
{
    bindBuffers("setBuffers:offsets:withRange:", 0, buffers, offsets, range);
}

void MTLComputeCommandEncoder::setTexture(MTLTexture* texture, NSUInteger index)
{
    bind("setTexture:atIndex:", 0, 1, texture, 0, index);
}

void MTLComputeCommandEncoder::setTextures(MTLTexture* const* textures, NSRange range)
{
    bindRange("setTextures:withRange:", 0, 1, reinterpret_cast<NSObject* const*>(textures), range);
}

void MTLComputeCommandEncoder::setSamplerState(MTLSamplerState* sampler, NSUInteger index)
{
    bind("setSamplerState:atIndex:", 0, 2, sampler, 0, index);
}

void MTLComputeCommandEncoder::setSamplerStates(MTLSamplerState* const* samplers, NSRange range)
{
    bindRange("setSamplerStates:withRange:", 0, 2, reinterpret_cast<NSObject* const*>(samplers), range);
}

namespace
{
// Copies a region between two (slice, level) images of one block layout; false when the region
// leaves either.
bool MetalCopyTextureRegion(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, MTLOrigin sourceOrigin, MTLSize size, MTLTexture* destination,
                            NSUInteger destinationSlice, NSUInteger destinationLevel, MTLOrigin destinationOrigin)
{
    MTLPixelFormatLayout from, to;
    if (!MTLPixelFormatGetLayout(source->pixelFormat(), from) || !MTLPixelFormatGetLayout(destination->pixelFormat(), to) || from.blockBytes != to.blockBytes ||
        from.blockWidth != to.blockWidth || from.blockHeight != to.blockHeight)
        return false;
    auto padded = [](const MTLTexture* texture, NSUInteger level, const MTLPixelFormatLayout& layout) {
        MTLSize size = texture->levelSize(level);
        size.width = MetalBlocks(size.width, layout.blockWidth, layout.minimumBlocks) * layout.blockWidth;
        size.height = MetalBlocks(size.height, layout.blockHeight, layout.minimumBlocks) * layout.blockHeight;
        return size;
    };
    const MTLSize sourceSize = padded(source, sourceLevel, from);
    const MTLSize destinationSize = padded(destination, destinationLevel, to);
    if (sourceOrigin.x + size.width > sourceSize.width || sourceOrigin.y + size.height > sourceSize.height || sourceOrigin.z + size.depth > sourceSize.depth ||
        destinationOrigin.x + size.width > destinationSize.width || destinationOrigin.y + size.height > destinationSize.height ||
        destinationOrigin.z + size.depth > destinationSize.depth || size.width == 0 || size.height == 0 || size.depth == 0)
        return false;
    uint8_t* in = source->imageBytes(sourceSlice, sourceLevel);
    uint8_t* out = destination->imageBytes(destinationSlice, destinationLevel);
    if (in == nullptr || out == nullptr)
        return false;
    const bool whole = from.minimumBlocks > 1;
    const NSUInteger rows = whole ? source->levelBytesPerImage(sourceLevel) / std::max<NSUInteger>(source->levelBytesPerRow(sourceLevel), 1) : MetalBlocks(size.height, from.blockHeight, 1);
    const NSUInteger span = whole ? source->levelBytesPerRow(sourceLevel) : MetalBlocks(size.width, from.blockWidth, 1) * from.blockBytes;
    const NSUInteger inRow = source->levelBytesPerRow(sourceLevel), outRow = destination->levelBytesPerRow(destinationLevel);
    const NSUInteger inImage = source->levelBytesPerImage(sourceLevel), outImage = destination->levelBytesPerImage(destinationLevel);
    if (span > outRow)
        return false;
    for (NSUInteger z = 0; z < size.depth; ++z)
        for (NSUInteger row = 0; row < rows; ++row)
            std::memmove(out + (destinationOrigin.z + z) * outImage + (destinationOrigin.y / from.blockHeight + row) * outRow + destinationOrigin.x / from.blockWidth * from.blockBytes,
                         in + (sourceOrigin.z + z) * inImage + (sourceOrigin.y / from.blockHeight + row) * inRow + sourceOrigin.x / from.blockWidth * from.blockBytes, span);
    return true;
}

bool MetalHasByteChannels(MTLPixelFormat format)
{
    switch (uint32_t(format))
    {
        case 1: case 10: case 11: case 30: case 31: case 70: case 71: case 80: case 81: return true;
        default: return false;
    }
}
}

void MTLBlitCommandEncoder::copyFromBuffer(MTLBuffer* source, NSUInteger sourceOffset, MTLBuffer* destination, NSUInteger destinationOffset, NSUInteger size)
{
    const char* call = "copyFromBuffer:sourceOffset:toBuffer:destinationOffset:size:";
    if (!open(call))
        return;
    record(call, {sourceOffset, destinationOffset, size}, {kits::Ref<NSObject>(source), kits::Ref<NSObject>(destination)});
    if (source == nullptr || destination == nullptr || sourceOffset + size > source->length() || destinationOffset + size > destination->length())
    {
        NSLog("-[MTLBlitCommandEncoder %s]: range outside a buffer", call);
        return;
    }
    m_Work.push_back([from = kits::Ref<MTLBuffer>(source), to = kits::Ref<MTLBuffer>(destination), sourceOffset, destinationOffset, size] {
        std::memmove(to->gpuBytes() + destinationOffset, from->gpuBytes() + sourceOffset, size);
    });
}

void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize,
                                            MTLTexture* destination, NSUInteger destinationSlice, NSUInteger destinationLevel, MTLOrigin destinationOrigin)
{
    const char* call = "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toTexture:destinationSlice:destinationLevel:destinationOrigin:";
    if (!open(call))
        return;
    record(call,
           {sourceSlice, sourceLevel, sourceOrigin.x, sourceOrigin.y, sourceOrigin.z, sourceSize.width, sourceSize.height, sourceSize.depth, destinationSlice,
            destinationLevel, destinationOrigin.x, destinationOrigin.y, destinationOrigin.z},
           {kits::Ref<NSObject>(source), kits::Ref<NSObject>(destination)});
    if (source == nullptr || destination == nullptr)
        return;
    m_Work.push_back([from = kits::Ref<MTLTexture>(source), to = kits::Ref<MTLTexture>(destination), sourceSlice, sourceLevel, sourceOrigin, sourceSize, destinationSlice,
                      destinationLevel, destinationOrigin, call] {
        if (!MetalCopyTextureRegion(from.get(), sourceSlice, sourceLevel, sourceOrigin, sourceSize, to.get(), destinationSlice, destinationLevel, destinationOrigin))
            NSLog("-[MTLBlitCommandEncoder %s]: the textures' formats or the region do not fit", call);
    });
}

void MTLBlitCommandEncoder::copyFromBuffer(MTLBuffer* source, NSUInteger sourceOffset, NSUInteger sourceBytesPerRow, NSUInteger sourceBytesPerImage, MTLSize sourceSize,
                                           MTLTexture* destination, NSUInteger destinationSlice, NSUInteger destinationLevel, MTLOrigin destinationOrigin)
{
    const char* call = "copyFromBuffer:sourceOffset:sourceBytesPerRow:sourceBytesPerImage:sourceSize:toTexture:destinationSlice:destinationLevel:destinationOrigin:";
    if (!open(call))
        return;
    record(call,
           {sourceOffset, sourceBytesPerRow, sourceBytesPerImage, sourceSize.width, sourceSize.height, sourceSize.depth, destinationSlice, destinationLevel,
            destinationOrigin.x, destinationOrigin.y, destinationOrigin.z},
           {kits::Ref<NSObject>(source), kits::Ref<NSObject>(destination)});
    if (source == nullptr || destination == nullptr)
        return;
    m_Work.push_back([from = kits::Ref<MTLBuffer>(source), to = kits::Ref<MTLTexture>(destination), sourceOffset, sourceBytesPerRow, sourceBytesPerImage, sourceSize,
                      destinationSlice, destinationLevel, destinationOrigin] {
        const NSUInteger images = sourceBytesPerImage != 0 ? sourceBytesPerImage * sourceSize.depth : sourceBytesPerRow * sourceSize.height * sourceSize.depth;
        if (sourceOffset + images > from->length())
            NSLog("-[MTLBlitCommandEncoder copyFromBuffer:...toTexture:]: range outside the buffer");
        else
            to->replaceRegion(MTLRegion{destinationOrigin, sourceSize}, destinationLevel, destinationSlice, from->gpuBytes() + sourceOffset, sourceBytesPerRow, sourceBytesPerImage);
    });
}

void MTLBlitCommandEncoder::copyFromTexture(MTLTexture* source, NSUInteger sourceSlice, NSUInteger sourceLevel, MTLOrigin sourceOrigin, MTLSize sourceSize,
                                            MTLBuffer* destination, NSUInteger destinationOffset, NSUInteger destinationBytesPerRow, NSUInteger destinationBytesPerImage)
{
    const char* call = "copyFromTexture:sourceSlice:sourceLevel:sourceOrigin:sourceSize:toBuffer:destinationOffset:destinationBytesPerRow:destinationBytesPerImage:";
    if (!open(call))
        return;
    record(call,
           {sourceSlice, sourceLevel, sourceOrigin.x, sourceOrigin.y, sourceOrigin.z, sourceSize.width, sourceSize.height, sourceSize.depth, destinationOffset,
            destinationBytesPerRow, destinationBytesPerImage},
           {kits::Ref<NSObject>(source), kits::Ref<NSObject>(destination)});
    if (source == nullptr || destination == nullptr)
        return;
    m_Work.push_back([from = kits::Ref<MTLTexture>(source), to = kits::Ref<MTLBuffer>(destination), sourceSlice, sourceLevel, sourceOrigin, sourceSize, destinationOffset,
                      destinationBytesPerRow, destinationBytesPerImage] {
        const NSUInteger images = destinationBytesPerImage != 0 ? destinationBytesPerImage * sourceSize.depth : destinationBytesPerRow * sourceSize.height * sourceSize.depth;
        if (destinationOffset + images > to->length())
            NSLog("-[MTLBlitCommandEncoder copyFromTexture:...toBuffer:]: range outside the buffer");
        else
            from->getBytes(to->gpuBytes() + destinationOffset, destinationBytesPerRow, destinationBytesPerImage, MTLRegion{sourceOrigin, sourceSize}, sourceLevel, sourceSlice);
    });
}

void MTLBlitCommandEncoder::generateMipmapsForTexture(MTLTexture* texture)
{
    const char* call = "generateMipmapsForTexture:";
    if (!open(call))
        return;
    record(call, {}, {kits::Ref<NSObject>(texture)});
    if (texture == nullptr)
        return;
    m_Work.push_back([texture = kits::Ref<MTLTexture>(texture)] {
        if (!MetalHasByteChannels(texture->pixelFormat()))
            return;
        const NSUInteger pixelBytes = MTLPixelFormatBytesPerPixel(texture->pixelFormat());
        for (NSUInteger slice = 0; slice < texture->sliceCount(); ++slice)
            for (NSUInteger level = 1; level < texture->mipmapLevelCount(); ++level)
            {
                const MTLSize above = texture->levelSize(level - 1);
                const MTLSize size = texture->levelSize(level);
                const uint8_t* in = texture->imageBytes(slice, level - 1);
                uint8_t* out = texture->imageBytes(slice, level);
                const NSUInteger inRow = texture->levelBytesPerRow(level - 1), outRow = texture->levelBytesPerRow(level);
                const NSUInteger inImage = texture->levelBytesPerImage(level - 1), outImage = texture->levelBytesPerImage(level);
                for (NSUInteger z = 0; z < size.depth; ++z)
                    for (NSUInteger y = 0; y < size.height; ++y)
                        for (NSUInteger x = 0; x < size.width; ++x)
                        {
                            const NSUInteger x0 = std::min(2 * x, above.width - 1), x1 = std::min(2 * x + 1, above.width - 1);
                            const NSUInteger y0 = std::min(2 * y, above.height - 1), y1 = std::min(2 * y + 1, above.height - 1);
                            const uint8_t* plane = in + std::min(2 * z, above.depth - 1) * inImage;
                            for (NSUInteger c = 0; c < pixelBytes; ++c)
                            {
                                const uint32_t sum = plane[y0 * inRow + x0 * pixelBytes + c] + plane[y0 * inRow + x1 * pixelBytes + c] + plane[y1 * inRow + x0 * pixelBytes + c] +
                                                     plane[y1 * inRow + x1 * pixelBytes + c];
                                out[z * outImage + y * outRow + x * pixelBytes + c] = uint8_t((sum + 2) / 4);
                            }
                        }
            }
    });
}

void MTLBlitCommandEncoder::fillBuffer(MTLBuffer* buffer, NSRange range, uint8_t value)
{
    const char* call = "fillBuffer:range:value:";
    if (!open(call))
        return;
    record(call, {range.location, range.length, value}, {kits::Ref<NSObject>(buffer)});
    if (buffer == nullptr || range.location + range.length > buffer->length())
    {
        NSLog("-[MTLBlitCommandEncoder %s]: range outside the buffer", call);
        return;
    }
    m_Work.push_back([buffer = kits::Ref<MTLBuffer>(buffer), range, value] { std::memset(buffer->gpuBytes() + range.location, value, range.length); });
}

// ---------------------------------------------------------------------------------------------
// Buffers, heaps and samplers

MTLBuffer::MTLBuffer(MTLDevice* device, NSUInteger length, MTLResourceOptions options, MTLHeap* heap, NSUInteger heapShare)
    : m_Device(device), m_Length(length), m_StorageMode(MTLStorageMode((options >> MTLResourceStorageModeShift) & 0xF)),
      m_CacheMode(MTLCPUCacheMode((options >> MTLResourceCPUCacheModeShift) & 0xF)), m_Storage(length, 0), m_Heap(heap), m_HeapShare(heapShare)
{
}

MTLBuffer::~MTLBuffer()
{
    if (m_Heap && !m_Aliasable)
        m_Heap->giveBack(m_HeapShare);
}

void MTLBuffer::makeAliasable()
{
    if (!m_Heap || m_Aliasable)
        return;
    m_Aliasable = true;
    m_Heap->giveBack(m_HeapShare);
}

MTLHeap::MTLHeap(MTLDevice* device, const MTLHeapDescriptor* descriptor)
    : m_Device(device), m_Size((descriptor->size + 255) / 256 * 256), m_StorageMode(descriptor->storageMode)
{
}

kits::Ref<MTLBuffer> MTLHeap::newBufferWithLength(NSUInteger length, MTLResourceOptions options)
{
    const NSUInteger taken = m_Device != nullptr ? m_Device->heapBufferSizeAndAlignWithLength(length, options).width : length;
    if (length == 0 || m_Used + taken > m_Size)
    {
        NSLog("-[MTLHeap newBufferWithLength:options:]: %lu bytes do not fit (%lu of %lu used)", length, m_Used, m_Size);
        return nullptr;
    }
    m_Used += taken;
    return kits::New<MTLBuffer>(m_Device, length, options, this, taken);
}

MTLPurgeableState MTLHeap::setPurgeableState(MTLPurgeableState state)
{
    const MTLPurgeableState previous = m_PurgeableState;
    if (state != MTLPurgeableStateKeepCurrent)
        m_PurgeableState = state;
    return previous;
}

MTLSamplerState::MTLSamplerState(const MTLSamplerDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return;
    MTLSamplerDescriptor& copy = *m_Descriptor;
    copy.minFilter = descriptor->minFilter;
    copy.magFilter = descriptor->magFilter;
    copy.mipFilter = descriptor->mipFilter;
    copy.maxAnisotropy = descriptor->maxAnisotropy;
    copy.sAddressMode = descriptor->sAddressMode;
    copy.tAddressMode = descriptor->tAddressMode;
    copy.rAddressMode = descriptor->rAddressMode;
    copy.label = descriptor->label;
}

MTLDepthStencilState::MTLDepthStencilState(const MTLDepthStencilDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return;
    MTLDepthStencilDescriptor& copy = *m_Descriptor;
    copy.depthCompareFunction = descriptor->depthCompareFunction;
    copy.depthWriteEnabled = descriptor->depthWriteEnabled;
    copy.label = descriptor->label;
    const kits::Ref<MTLStencilDescriptor>* faces[2] = {&descriptor->frontFaceStencil, &descriptor->backFaceStencil};
    kits::Ref<MTLStencilDescriptor>* copies[2] = {&copy.frontFaceStencil, &copy.backFaceStencil};
    for (int face = 0; face < 2; ++face)
    {
        if (faces[face]->get() == nullptr)
            continue;
        const MTLStencilDescriptor& from = **faces[face];
        *copies[face] = kits::New<MTLStencilDescriptor>();
        MTLStencilDescriptor& to = **copies[face];
        to.stencilCompareFunction = from.stencilCompareFunction;
        to.stencilFailureOperation = from.stencilFailureOperation;
        to.depthFailureOperation = from.depthFailureOperation;
        to.depthStencilPassOperation = from.depthStencilPassOperation;
        to.readMask = from.readMask;
        to.writeMask = from.writeMask;
    }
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

namespace
{
double MetalSteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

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
    for (const kits::Ref<MTLCommandEncoder>& encoder : m_Encoders)
    {
        if (MTLBlitCommandEncoder* blit = kits::Cast<MTLBlitCommandEncoder>(encoder.get()))
        {
            for (const std::function<void()>& work : blit->m_Work)
                work();
            blit->m_Work.clear();
        }
    }
    for (const kits::Ref<MTLDrawable>& drawable : m_Drawables)
        drawable->present();
    m_Drawables.clear();
    m_Status.store(MTLCommandBufferStatusScheduled, std::memory_order_release);
    m_GPUStartTime = MetalSteadySeconds();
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
    m_GPUEndTime = std::max(MetalSteadySeconds(), m_GPUStartTime);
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
    else if (MTLPixelFormatLayout layout; !MTLPixelFormatGetLayout(descriptor->pixelFormat, layout))
        refusal = "unsupported pixel format";
    else if (descriptor->mipmapLevelCount == 0 || (descriptor->mipmapLevelCount > 1 && descriptor->sampleCount > 1))
        refusal = "invalid mipmap level count";
    else if (descriptor->textureType == MTLTextureTypeCube && descriptor->width != descriptor->height)
        refusal = "cube faces must be square";
    else if (descriptor->arrayLength != 1 && descriptor->textureType != MTLTextureType1DArray && descriptor->textureType != MTLTextureType2DArray &&
             descriptor->textureType != MTLTextureTypeCubeArray)
        refusal = "an array length needs an array texture type";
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

kits::Ref<MTLBuffer> MTLDevice::newBufferWithLength(NSUInteger length, MTLResourceOptions options)
{
    if (length == 0)
    {
        NSLog("-[MTLDevice newBufferWithLength:options:]: length 0");
        return nullptr;
    }
    ++m_BuffersCreated;
    return kits::New<MTLBuffer>(this, length, options);
}

kits::Ref<MTLHeap> MTLDevice::newHeapWithDescriptor(const MTLHeapDescriptor* descriptor)
{
    if (descriptor == nullptr || descriptor->size == 0)
    {
        NSLog("-[MTLDevice newHeapWithDescriptor:]: no size");
        return nullptr;
    }
    return kits::New<MTLHeap>(this, descriptor);
}

MTLSize MTLDevice::heapBufferSizeAndAlignWithLength(NSUInteger length, MTLResourceOptions) const
{
    return MTLSize{(length + 255) / 256 * 256, 256, 0};
}

kits::Ref<MTLDepthStencilState> MTLDevice::newDepthStencilStateWithDescriptor(const MTLDepthStencilDescriptor* descriptor)
{
    return descriptor != nullptr ? kits::New<MTLDepthStencilState>(descriptor) : nullptr;
}

kits::Ref<MTLSamplerState> MTLDevice::newSamplerStateWithDescriptor(const MTLSamplerDescriptor* descriptor)
{
    if (descriptor == nullptr)
        return nullptr;
    ++m_SamplersCreated;
    return kits::New<MTLSamplerState>(descriptor);
}

kits::Ref<MTLFence> MTLDevice::newFence()
{
    return kits::New<MTLFence>();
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
        {"MTLRenderCommandEncoder", "setDepthClipMode:"},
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

std::vector<const kits::metal::CommandRecord*> kits::metal::CommandLog(const MTLCommandBuffer* buffer, const char* call)
{
    std::vector<const CommandRecord*> records;
    if (buffer == nullptr)
        return records;
    for (const kits::Ref<MTLCommandEncoder>& encoder : buffer->encoders())
        for (const CommandRecord& record : encoder->commands())
            if (call == nullptr || record.call == call)
                records.push_back(&record);
    return records;
}

kits::Ref<MTLTexture> kits::metal::FindTextureLabelled(const std::string& label)
{
    std::lock_guard<std::mutex> lock(MetalTextureRegistryMutex());
    const std::vector<MTLTexture*>& textures = MetalTextureRegistry();
    for (auto it = textures.rbegin(); it != textures.rend(); ++it)
    {
        // One whose last reference is going is not handed out again.
        if ((*it)->parentTexture() == nullptr && (*it)->label() == label && (*it)->retainCount() > 0)
            return kits::Ref<MTLTexture>(*it);
    }
    return nullptr;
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
