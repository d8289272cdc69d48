// Uploads of texture pixels that live in a stream file: the texture fills a request, the
// asynchronous upload manager reads the bytes into its staging ring, the read callback wakes a
// waiting first load, and the upload callback gives the image to the device where it lives.
// Requests and deferred deletion records come from lock-free pools (label GfxDevice).
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Utilities/BasicString.h"

class CappedSemaphore;
class Object;
class Texture;
struct AtomicNode;

// Signalled once per finished first load (the read of its bytes done, or failed).
CappedSemaphore& GetTextureUploadSemaphore();

// One image set inside the staging bytes.
struct AsyncTextureImageDescription
{
    uint8_t* data;
    uint64_t imageSize;
    int32_t width;
    int32_t height;
    int32_t imageCount;
    TextureFormat format;
    int32_t mipCount;
};

struct AsyncTextureUploadRequest
{
    enum Flags : uint8_t
    {
        kColorSpaceMask = 0x3,
        kNeedsConversion = 1u << 2,
        kPaddedCopy = 1u << 3,
        kHasMips = 1u << 4,
        kDownscaleFallback = 1u << 5,
    };

    AtomicNode* poolLink;
    TextureID textureID;
    TextureID paddedTextureID;
    uint64_t imageSize;
    uint64_t faceSize;
    uint64_t sliceDataSize;
    int32_t imageCount;
    int32_t secondCount;
    int32_t width;
    int32_t height;
    int32_t depth;
    int32_t dataWidth;
    int32_t dataHeight;
    float mipBias;
    TextureFormat format;
    TextureFormat forcedFallbackFormat;
    // Bits 0-7 mip count; 8-13 anisotropy; 14-17 dimension; 18-21 lightmap format; 22-24 filter;
    // 25-26, 27-28, 29-30 wrap U, V, W.
    uint32_t packedSettings;
    uint8_t flags;
    uint8_t* data;
    uint8_t* decompressedData;
    AsyncTextureImageDescription paddedImage;
    AsyncTextureImageDescription scaledImage;
    uint32_t fileOffset;
    uint32_t fileSize;
    uint32_t stagingSize;
    int32_t mipsDropped;
    basic_string path;
    basic_string name;
    int32_t jobKind;
    // Only for a first load; cleared when the texture is destroyed first.
    Texture* textureToNotify;

    int32_t GetMipCount() const { return int32_t(packedSettings & 0xFF); }
    void SetMipCount(int32_t count) { packedSettings = (packedSettings & ~0xFFu) | (uint32_t(count) & 0xFF); }
    int32_t GetDimension() const { return int32_t((packedSettings >> 14) & 0xF); }
    int32_t GetLightmapFormat() const { return int32_t((packedSettings >> 18) & 0xF); }
};

AsyncTextureUploadRequest* TakeAsyncTextureUploadRequest();
void ReturnAsyncTextureUploadRequest(AsyncTextureUploadRequest* request);

// Staging bytes of a filled request: the data with one pixel of its format, the scaled and the
// padded images after it when the data needs conversion, rounded up to a multiple of 4.
uint32_t CalculateAsyncTextureStagingSize(const AsyncTextureUploadRequest& request);

// The mip of one image of a description (sides at least 1).
ImageReference GetImageReferenceOfDescription(const AsyncTextureImageDescription& description, int32_t image, int32_t mip);

// The manager's callbacks of a texture request.
JobGroupHandle AsyncTextureReadCallback(bool success, const AsyncUploadCallbackArgs& args);
int32_t AsyncTextureUploadCallback(GfxDevice& device, const AsyncUploadCallbackArgs& args);

// Deletes the device textures once the awaited upload has finished (the texture is gone by
// then); a zero padded ID is left alone.
void QueueTextureDeletionAfterUpload(TextureID textureID, TextureID paddedTextureID, const AsyncUploadFence& awaited);

// Streaming's mip change: mips to drop = mip within 0..mip count; false while the previous
// upload of the texture runs.
bool StartAsyncUploadAtMip(Texture& texture, int32_t mip);

// The asynchronous upload an object still waits for: a texture's fence; for everything else
// (meshes upload synchronously here) and for null, (null, 0).
AsyncUploadFence GetPendingAsyncUpload(const Object* object);
