#include "Runtime/Graphics/TextureDecrunchJobs.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
namespace decrunchjobs
{
constexpr int32_t kCubeFaces = 6;
constexpr int32_t kLightmapFormatWithoutScaledImage = 6;
std::atomic<uint64_t> s_ExtractRuns{0};

bool IsCrunched(TextureFormat format) { return GetCrunchBaseFormat(format) != format; }

const uint8_t* DataOf(const AsyncTextureLoadRequest& request) { return request.decompressedData != nullptr ? request.decompressedData : request.data; }

void FreeDecompressed(AsyncTextureLoadRequest& request)
{
    if (request.decompressedData != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, request.decompressedData);
    request.decompressedData = nullptr;
}

// One mip of one image of a chain laid out level after level, images one after another.
struct MipSource
{
    const uint8_t* data;
    uint64_t size;
    int32_t width;
    int32_t height;
};

MipSource MipOf(const uint8_t* chain, uint64_t imageSize, int32_t image, int32_t width, int32_t height, TextureFormat format, int32_t mip)
{
    MipSource source;
    source.width = std::max(1, width >> mip);
    source.height = std::max(1, height >> mip);
    source.data = chain + uint64_t(image) * imageSize + CalculateImageSizeWithMips(width, height, format, mip);
    source.size = ComputeTextureSize(source.width, source.height, format);
    return source;
}

// The mip as uncompressed pixels: a view of its bytes, or its blocks decoded into scratch (rounded
// up to whole blocks, then the valid part clipped out). An empty view when it cannot be decoded.
ImageReference UncompressedView(const MipSource& mip, TextureFormat format, Image& scratch)
{
    if (!IsCompressedTextureFormat(format))
        return ImageReference(mip.width, mip.height, GetRowBytesFromWidthAndFormat(mip.width, format), format, const_cast<uint8_t*>(mip.data));
    const TextureFormat target = GetUncompressedFormatForDecompression(format);
    const int32_t width = (mip.width + 3) & ~3;
    const int32_t height = (mip.height + 3) & ~3;
    scratch.Reformat(width, height, target, false);
    if (scratch.GetImageData() == nullptr ||
        !DecompressTextureImage(format, target, mip.width, mip.height, mip.data, mip.size, width, height, scratch.GetImageData(), false))
        return ImageReference();
    return scratch.ClipImage(0, 0, mip.width, mip.height);
}

// The destination's level for a source mip: the same level, never past its last one.
ImageReference DestinationLevel(const AsyncTextureImageDescription& destination, int32_t image, int32_t mip)
{
    return GetImageReferenceOfDescription(destination, image, std::min(mip, std::max(destination.mipCount, 1) - 1));
}
} // namespace decrunchjobs
} // namespace

void RunJobOrInline(JobGroupHandle& handle, JobFunc function, void* userData)
{
    if (!IsJobQueueCreated() || GetJobQueueWorkerCount() == 0)
    {
        function(userData);
        return;
    }
    ScheduleJob(handle, function, userData);
}

void DecrunchJob(void* userData)
{
    using namespace decrunchjobs;
    AsyncTextureLoadRequest& request = *static_cast<AsyncTextureLoadRequest*>(userData);
    const int32_t mipCount = request.GetMipCount();
    const bool cube = request.GetDimension() == kTexDimCUBE;
    // No mips means nothing to unpack (and no mip to skip to).
    if (mipCount < 1 || request.imageSize > UINT32_MAX)
    {
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    const bool honourMaximum = request.maximumSize > 0 && request.maximumSize < std::max(request.width, request.height);
    const int32_t skip = CalculateMipSkipForLimit(request.mipsDropped, mipCount, request.width, request.height, honourMaximum);
    uint32_t size = uint32_t(request.imageSize);
    TextureFormat format = request.format;
    uint8_t* unpacked = DecompressCrunchTexture(DataOf(request), size, format, mipCount, request.width, request.height, cube ? kCubeFaces : 1,
        MemLabelIdentifier::TempBackgroundJobAlloc, skip);
    if (unpacked == nullptr)
    {
        ErrorString("DoDeCruncherJob failed.");
        return;
    }
    FreeDecompressed(request);
    request.decompressedData = unpacked;
    request.imageSize = size;
    request.format = format;
    if (cube)
        request.faceSize = size / kCubeFaces;
    if (skip > 0)
    {
        request.width = std::max(request.width >> skip, 1);
        request.height = std::max(request.height >> skip, 1);
        request.dataWidth = std::max(request.dataWidth >> skip, 1);
        request.dataHeight = std::max(request.dataHeight >> skip, 1);
        request.SetMipCount(mipCount - skip);
    }
    // From here on the request counts the mips dropped from its data, as uploads read it. The
    // skipped mips count against the limit: what is left of it goes to the faces.
    const int32_t remaining = std::max(request.mipsDropped - skip, 0);
    request.mipsDropped = skip;
    if (cube && remaining > 0)
    {
        const int32_t mipsBefore = request.GetMipCount();
        request.mipsDropped = remaining;
        CubemapMipLimitJob(&request);
        request.mipsDropped = skip + (mipsBefore - request.GetMipCount());
    }
}

void CubemapMipLimitJob(void* userData)
{
    using namespace decrunchjobs;
    AsyncTextureLoadRequest& request = *static_cast<AsyncTextureLoadRequest*>(userData);
    int32_t width = request.width;
    int32_t height = request.height;
    int32_t skipped = 0;
    uint64_t skippedBytes = 0;
    CalculateTextureSizeForMipLimit(request.mipsDropped, request.format, request.GetMipCount(), skippedBytes, width, height, skipped, false);
    const uint64_t n = CalculateImageSizeWithFullMipChain(width, height, request.format);
    const uint64_t faceSize = request.faceSize;
    // The reduced faces go right after the bytes read (and the pixel of room after them).
    const uint64_t pad = IsCompressedTextureFormat(request.format) ? 0u : uint64_t(std::max(GetBytesPerPixel(request.format), 0));
    const uint64_t destinationOffset = uint64_t(request.fileSize) + pad;
    if (request.data == nullptr || n == 0 || n > faceSize || kCubeFaces * faceSize > request.imageSize || destinationOffset + kCubeFaces * n > request.stagingSize)
    {
        ErrorString("Cubemap mip limit not applied: the faces do not match the texture's size.");
        return;
    }
    const uint8_t* source = DataOf(request);
    uint8_t* destination = request.data + destinationOffset;
    for (int32_t face = 0; face < kCubeFaces; ++face)
        memcpy(destination + face * n, source + uint64_t(face) * faceSize + (faceSize - n), n);
    FreeDecompressed(request);
    request.data = destination;
    request.width = width;
    request.height = height;
    request.SetMipCount(request.GetMipCount() - skipped);
    request.imageSize = kCubeFaces * n;
    request.faceSize = n;
    request.mipsDropped = skipped;
}

void ExtractImagesJob(void* userData)
{
    using namespace decrunchjobs;
    AsyncTextureLoadRequest& request = *static_cast<AsyncTextureLoadRequest*>(userData);
    ++s_ExtractRuns;
    const uint8_t* chain = DataOf(request);
    TextureFormat format = request.format;
    uint64_t imageSize = request.imageSize;
    const int32_t images = std::max(request.imageCount, 0);
    const int32_t mipCount = std::max(request.GetMipCount(), 1);
    uint8_t* unpacked = nullptr;
    if (IsCrunched(format))
    {
        uint32_t size = uint32_t(std::min<uint64_t>(imageSize * uint64_t(images), UINT32_MAX));
        unpacked = DecompressCrunchTexture(chain, size, format, mipCount, request.width, request.height, images, MemLabelIdentifier::TempBackgroundJobAlloc, 0);
        if (unpacked == nullptr || images == 0)
        {
            ErrorString("Decrunching failed.");
            if (unpacked != nullptr)
                KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, unpacked);
            return;
        }
        chain = unpacked;
        imageSize = size / uint32_t(images);
    }
    // The sizes come from the stored texture: every mip read must lie inside the data.
    if (chain == nullptr || CalculateImageSizeWithMips(request.width, request.height, format, mipCount) > imageSize)
    {
        ErrorString("Extracting texture images failed: the data is smaller than its mips.");
        if (unpacked != nullptr)
            KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, unpacked);
        return;
    }
    const bool fillScaled = request.GetLightmapFormat() != kLightmapFormatWithoutScaledImage && request.scaledImage.data != nullptr;
    const bool fillPadded = request.paddedImage.data != nullptr;
    const bool compressed = IsCompressedTextureFormat(format);
    Image scratch;
    for (int32_t image = 0; image < images; ++image)
    {
        for (int32_t mip = 0; mip < mipCount; ++mip)
        {
            const MipSource source = MipOf(chain, imageSize, image, request.width, request.height, format, mip);
            if (fillScaled && image < request.scaledImage.imageCount)
            {
                const ImageReference view = UncompressedView(source, format, scratch);
                BlitImage(DestinationLevel(request.scaledImage, image, mip), view, kImageBlitBilinear);
            }
            if (!fillPadded || image >= request.paddedImage.imageCount)
                continue;
            const AsyncTextureImageDescription& padded = request.paddedImage;
            const int32_t level = std::min(mip, std::max(padded.mipCount, 1) - 1);
            if (compressed)
            {
                const MipSource target = MipOf(padded.data, padded.imageSize, image, padded.width, padded.height, padded.format, level);
                CopyImageBlocksWithPitch(format, source.data, source.width, source.height, const_cast<uint8_t*>(target.data), target.width, target.height, false);
                continue;
            }
            const ImageReference destination = DestinationLevel(padded, image, mip);
            BlitImage(destination, UncompressedView(source, format, scratch), kImageBlitCopy);
            PadImageEdges(destination, std::min(source.width, destination.GetWidth()), std::min(source.height, destination.GetHeight()));
        }
    }
    if (unpacked != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempBackgroundJobAlloc, unpacked);
}

TextureLoadJobKind ChooseTextureLoadJob(const AsyncTextureLoadRequest& request)
{
    using namespace decrunchjobs;
    if (IsCrunched(request.format))
        return kTextureLoadDecrunch;
    if (request.GetDimension() == kTexDimCUBE && request.mipsDropped != 0)
        return kTextureLoadCubemapMipLimit;
    if ((request.flags & AsyncTextureLoadRequest::kNeedsConversion) != 0)
        return kTextureLoadExtractImages;
    return kTextureLoadNoJob;
}

void StartTextureLoadJob(AsyncTextureLoadRequest& request, JobGroupHandle& handle)
{
    static const JobFunc kJobs[] = {nullptr, &DecrunchJob, &CubemapMipLimitJob, &ExtractImagesJob};
    const TextureLoadJobKind kind = ChooseTextureLoadJob(request);
    request.jobKind = kind;
    if (kind != kTextureLoadNoJob)
        RunJobOrInline(handle, kJobs[kind], &request);
}

uint64_t GetExtractImagesJobRunCount()
{
    return decrunchjobs::s_ExtractRuns.load();
}
