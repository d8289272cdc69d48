// The records of asynchronous texture loads: a texture fills a request, its sizes lay out the
// buffer the upload manager reads the pixel bytes into, and QueueAsyncTextureLoad hands it to the
// manager with the texture callbacks (Runtime/Graphics/AsyncTextureUpload). Requests come from a
// lock-free pool of 32 made at start-up (label GfxDevice) that only grows: a request taken while
// the pool is empty is allocated and joins the pool when it comes back.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/BasicString.h"

class Texture;
struct AtomicNode;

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

// A texture's request to have its pixels read from its stream file and uploaded. With
// kNeedsConversion two image sets follow the image in the buffer read: the scaled one first
// (block A), then the padded one (block B).
struct alignas(16) AsyncTextureLoadRequest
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
    // The mip limit: top levels the texture skips.
    int32_t mipsDropped;
    // A maximum size a decrunch honours by skipping one mip less; 0 for none.
    int32_t maximumSize;
    basic_string path;
    basic_string name;
    int32_t jobKind;
    // Only for a first load; cleared when the texture is destroyed first.
    Texture* textureToNotify;
    // 0 when handed out.
    uint8_t uploadState;
    // A readable texture's CPU block (one reference held): the padded image set is extracted
    // straight into it, so the texture keeps the pixels it was uploaded from. Null otherwise.
    SharedArrayData* cpuImage = nullptr;

    int32_t GetMipCount() const { return int32_t(packedSettings & 0xFF); }
    void SetMipCount(int32_t count) { packedSettings = (packedSettings & ~0xFFu) | (uint32_t(count) & 0xFF); }
    int32_t GetDimension() const { return int32_t((packedSettings >> 14) & 0xF); }
    int32_t GetLightmapFormat() const { return int32_t((packedSettings >> 18) & 0xF); }
};

// Any thread: requests are taken where a load starts and come back from the manager's callbacks.
class AsyncTextureLoadRequestPool
{
public:
    static constexpr int32_t kInitialCount = 32;
    // A request with empty strings, no pointers and upload state 0.
    static AsyncTextureLoadRequest* Acquire();
    static void Release(AsyncTextureLoadRequest* request);
    // Requests allocated so far (the pool's and those in flight).
    static int32_t GetAllocatedCount();
};

// The buffer of a filled request: readSize bytes of images from the file, then room for one
// pixel of the format (none for block-compressed formats); with kNeedsConversion the scaled and
// the padded image sets, each with a pixel of room (offsetB: where the padded set begins); for a
// cubemap with a mip limit room for its six reduced faces; rounded up to a multiple of 4. The
// sizes come from stored texture data: false (nothing written) when any would not fit 32 bits.
bool CalculateAsyncTextureLoadSizes(const AsyncTextureLoadRequest& request, uint32_t& readSize, uint32_t& bufferSize, uint32_t& offsetB);

// The texture's request filled for the mip limit and queued with the texture callbacks; the
// texture is notified of the read only with keepTexture (a first load). An invalid fence when the
// texture has nothing to load or its sizes are refused (logged).
AsyncUploadFence QueueAsyncTextureLoad(Texture& texture, int32_t mipLimit, bool keepTexture);
