// Asynchronous readback on Metal: the request blits the buffer range or the texture region into a
// shared buffer on the frame's command buffer and commits it; its completion handler converts the
// bytes into the request's destination and then marks the readback done. Nothing waits at the
// request; waiting on an update yields until the handler ran.
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstring>
#include <sched.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr int32_t kReadbackPendingMetal = 1;
constexpr int32_t kReadbackDoneMetal = 0;

// Layers the request's texture kind holds: its depth times array length for 3D, the array
// length for arrays, 6 for cubes, else 1.
uint32_t ReadbackLayerCountMetal(uint32_t kind, const ApiMetal::TextureInfo& info)
{
    switch (kind + 1)
    {
        case kTexDim3D: return info.depth * info.arrayLength;
        case kTexDim2DArray:
        case kTexDimCubeArray: return info.arrayLength * (kind + 1 == kTexDimCubeArray ? 6 : 1);
        case kTexDimCUBE: return 6;
        default: return 1;
    }
}
} // namespace

// The shared buffer of its last request (released at the next request or deletion, on the
// device thread).
class AsyncReadbackDataMetal : public GfxAsyncReadbackData
{
public:
    ~AsyncReadbackDataMetal() override { ApiMetal::Release(sharedBuffer); }
    void* sharedBuffer = nullptr;
};

GfxAsyncReadbackData* GfxDeviceMetal::CreateAsyncReadbackData()
{
    return KESTU_NEW(AsyncReadbackDataMetal, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceMetal::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    if (data == nullptr)
        return;
    // The completion handler still writes into the record's buffer.
    UpdateAsyncReadbackData(data, true);
    KESTU_DELETE(data, MemLabelIdentifier::GfxDevice);
}

void GfxDeviceMetal::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    if (data == nullptr || !wait)
        return;
    while (data->LoadStatus() == kReadbackPendingMetal)
        sched_yield();
}

void GfxDeviceMetal::RequestAsyncReadbackData(GfxAsyncReadbackData* data, const AsyncReadbackParams* request)
{
    if (data == nullptr || request == nullptr)
        return;
    AsyncReadbackDataMetal& readback = *static_cast<AsyncReadbackDataMetal*>(data);
    // A record asked again while pending finishes its first readback first.
    UpdateAsyncReadbackData(data, true);
    EndRenderPass(false);
    const AsyncReadbackParams params = *request;
    if (params.resourceKind > 5)
    {
        readback.StoreStatus(GfxAsyncReadbackData::kStatusFailed);
        return;
    }
    if (params.destination == nullptr || params.width == 0 || params.height == 0 || params.depth == 0)
        return;
    void* device = GetMetalProcessState().device;
    void* shared = nullptr;
    std::function<void()> complete;
    if (params.resourceKind == 0)
    {
        auto found = GetComputeBufferMap().find(ComputeBufferID(params.source));
        BufferMetal* buffer = found != GetComputeBufferMap().end() ? found->second : nullptr;
        uint64_t offset = 0;
        void* source = buffer != nullptr ? buffer->allocation.buffer : nullptr;
        if (source == nullptr || uint64_t(params.x) + params.width > buffer->GetSize())
            return;
        offset = uint64_t(buffer->allocation.offset) + buffer->dataOffset;
        buffer->allocation.frame = GetMetalFrameCounter();
        shared = ApiMetal::NewBuffer(device, params.width, 0);
        if (shared == nullptr)
            return;
        void* blit = m_Encoder.GetBlitEncoder();
        ApiMetal::BlitCopyBuffer(blit, source, offset + params.x, shared, 0, params.width);
        ApiMetal::EndEncoding(blit);
        ApiMetal::Release(blit);
        const uint32_t bytes = params.width;
        complete = [&readback, shared, bytes, destination = params.destination] {
            std::memcpy(destination, ApiMetal::BufferContents(shared), bytes);
            readback.StoreStatus(kReadbackDoneMetal);
        };
    }
    else
    {
        const TextureIdEntryMetal* entry = GetTextureIdEntryMetal(TextureID(params.source));
        ApiMetal::TextureInfo info;
        if (entry == nullptr || !ApiMetal::GetTextureInfo(entry->texture, info))
            return;
        const uint32_t layers = ReadbackLayerCountMetal(params.resourceKind, info);
        const uint32_t pixelBytes = GetPixelFormatBytesPerPixelMetal(info.pixelFormat);
        const TextureFormat format = TextureFormat(GetTextureFormatFromPixelFormatMetal(info.pixelFormat));
        const GraphicsFormat from = GetGraphicsFormat(format, false);
        const GraphicsFormat to = GraphicsFormat(params.graphicsFormat);
        const uint32_t toBytes = GetGraphicsFormatBlockSize(to);
        const uint32_t levelWidth = std::max(1u, info.width >> params.mip), levelHeight = std::max(1u, info.height >> params.mip);
        // Only whole pixels of a format the converter reads, inside the level and its layers.
        if (pixelBytes == 0 || uint32_t(GetBytesPerPixel(format)) != pixelBytes || toBytes == 0 || params.mip >= info.mipCount || uint64_t(params.x) + params.width > levelWidth ||
            uint64_t(params.y) + params.height > levelHeight || uint64_t(params.z) + params.depth > layers)
        {
            ErrorStringMsg("Metal: texture %u cannot be read back into graphics format %u", params.source, params.graphicsFormat);
            return;
        }
        const uint32_t bytesPerRow = params.width * pixelBytes;
        const uint32_t bytesPerImage = bytesPerRow * params.height;
        shared = ApiMetal::NewBuffer(device, uint64_t(bytesPerImage) * params.depth, 0);
        if (shared == nullptr)
            return;
        void* blit = m_Encoder.GetBlitEncoder();
        ApiMetal::Region region;
        region.x = params.x;
        region.y = params.y;
        region.width = params.width;
        region.height = params.height;
        if (params.resourceKind + 1 == kTexDim3D)
        {
            region.z = params.z;
            region.depth = params.depth;
            ApiMetal::BlitCopyTextureToBuffer(blit, entry->texture, 0, params.mip, region, shared, 0, bytesPerRow, bytesPerImage);
        }
        else
        {
            for (uint32_t layer = 0; layer < params.depth; ++layer)
                ApiMetal::BlitCopyTextureToBuffer(blit, entry->texture, params.z + layer, params.mip, region, shared, uint64_t(bytesPerImage) * layer, bytesPerRow, bytesPerImage);
        }
        ApiMetal::EndEncoding(blit);
        ApiMetal::Release(blit);
        complete = [&readback, shared, params, from, to, toBytes, bytesPerImage] {
            const uint8_t* source = static_cast<const uint8_t*>(ApiMetal::BufferContents(shared));
            uint8_t* destination = static_cast<uint8_t*>(params.destination);
            const uint64_t destinationImage = uint64_t(params.width) * params.height * toBytes;
            bool converted = true;
            for (uint32_t layer = 0; layer < params.depth && converted; ++layer)
                converted = ConvertImageGraphicsFormat(from, source + uint64_t(bytesPerImage) * layer, to, destination + destinationImage * layer, params.width * toBytes,
                                                       int32_t(params.width), int32_t(params.height), 1);
            readback.StoreStatus(converted ? kReadbackDoneMetal : GfxAsyncReadbackData::kStatusFailed);
        };
    }
    ApiMetal::Release(readback.sharedBuffer);
    readback.sharedBuffer = shared;
    // Pending before the commit: the handler may run inside it.
    readback.StoreStatus(kReadbackPendingMetal);
    ApiMetal::AddCompletedHandler(m_Encoder.GetMainCommandBuffer(), std::move(complete));
    m_Encoder.CommitCommandBuffer(kMetalCommitNoWait);
}
