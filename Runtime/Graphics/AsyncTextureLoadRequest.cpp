#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include <algorithm>
#include <atomic>
#include <cstddef>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Utilities/InitCleanup.h"

static_assert(offsetof(AsyncTextureLoadRequest, poolLink) == 0, "requests travel through a lock-free stack by their first word");

namespace
{
AtomicStack* s_LoadRequestPool = nullptr;
std::atomic<int32_t> s_LoadRequestsAllocated{0};

AsyncTextureLoadRequest* NewLoadRequest()
{
    AsyncTextureLoadRequest* request = KESTU_NEW(AsyncTextureLoadRequest, MemLabelIdentifier::GfxDevice);
    ++s_LoadRequestsAllocated;
    return request;
}

// Empty strings, null pointers, upload state 0.
void ResetLoadRequest(AsyncTextureLoadRequest& request)
{
    request.path.assign("");
    request.name.assign("");
    request.data = nullptr;
    request.decompressedData = nullptr;
    request.textureToNotify = nullptr;
    request.paddedImage.data = nullptr;
    request.scaledImage.data = nullptr;
    request.uploadState = 0;
    request.maximumSize = 0;
    if (request.cpuImage != nullptr)
        request.cpuImage->Release();
    request.cpuImage = nullptr;
}

InitCleanupCallback s_LoadRequestPoolNode(
    [](void*) {
        s_LoadRequestPool = CreateAtomicStack();
        for (int32_t i = 0; i < AsyncTextureLoadRequestPool::kInitialCount; ++i)
        {
            AsyncTextureLoadRequest* request = NewLoadRequest();
            ResetLoadRequest(*request);
            s_LoadRequestPool->Push(reinterpret_cast<AtomicNode*>(request));
        }
    },
    [](void*) {
        if (s_LoadRequestPool == nullptr)
            return;
        while (AtomicNode* node = s_LoadRequestPool->Pop())
        {
            KESTU_DELETE(reinterpret_cast<AsyncTextureLoadRequest*>(node), MemLabelIdentifier::GfxDevice);
            --s_LoadRequestsAllocated;
        }
        DestroyAtomicStack(s_LoadRequestPool);
        s_LoadRequestPool = nullptr;
    });

uint64_t PadBytes(TextureFormat format)
{
    return IsCompressedTextureFormat(format) ? 0u : uint64_t(std::max(0, GetBytesPerPixel(format)));
}

uint64_t SetBytes(const AsyncTextureImageDescription& image)
{
    return image.imageSize * uint64_t(std::max(image.imageCount, 0));
}
} // namespace

AsyncTextureLoadRequest* AsyncTextureLoadRequestPool::Acquire()
{
    AtomicNode* node = s_LoadRequestPool != nullptr ? s_LoadRequestPool->Pop() : nullptr;
    AsyncTextureLoadRequest* request = node != nullptr ? reinterpret_cast<AsyncTextureLoadRequest*>(node) : NewLoadRequest();
    ResetLoadRequest(*request);
    return request;
}

void AsyncTextureLoadRequestPool::Release(AsyncTextureLoadRequest* request)
{
    if (request == nullptr)
        return;
    ResetLoadRequest(*request);
    if (s_LoadRequestPool == nullptr)
    {
        KESTU_DELETE(request, MemLabelIdentifier::GfxDevice);
        --s_LoadRequestsAllocated;
        return;
    }
    s_LoadRequestPool->Push(reinterpret_cast<AtomicNode*>(request));
}

int32_t AsyncTextureLoadRequestPool::GetAllocatedCount()
{
    return s_LoadRequestsAllocated.load();
}

bool CalculateAsyncTextureLoadSizes(const AsyncTextureLoadRequest& request, uint32_t& readSize, uint32_t& bufferSize, uint32_t& offsetB)
{
    // Each term stays far below 2^64 once the image size and counts fit 32 bits: sizes above that
    // are refused before anything is added to them.
    if (request.imageSize > UINT32_MAX || request.imageCount < 0)
        return false;
    const uint64_t read = request.imageSize * uint64_t(request.imageCount);
    uint64_t size = read + PadBytes(request.format);
    uint64_t blockB = 0;
    if ((request.flags & AsyncTextureLoadRequest::kNeedsConversion) != 0)
    {
        if (request.scaledImage.imageSize > UINT32_MAX || request.paddedImage.imageSize > UINT32_MAX)
            return false;
        size += SetBytes(request.scaledImage) + PadBytes(request.scaledImage.format);
        blockB = size;
        size += SetBytes(request.paddedImage) + PadBytes(request.paddedImage.format);
    }
    else if (request.GetDimension() == kTexDimCUBE && request.mipsDropped != 0)
    {
        int32_t width = request.width;
        int32_t height = request.height;
        int32_t skipped = 0;
        uint64_t skippedBytes = 0;
        CalculateTextureSizeForMipLimit(request.mipsDropped, request.format, request.GetMipCount(), skippedBytes, width, height, skipped, false);
        size += 6 * CalculateImageSizeWithFullMipChain(width, height, request.format);
    }
    size = (size + 3) & ~uint64_t(3);
    if (read > UINT32_MAX || size > UINT32_MAX)
        return false;
    readSize = uint32_t(read);
    bufferSize = uint32_t(size);
    offsetB = uint32_t(blockB);
    return true;
}
