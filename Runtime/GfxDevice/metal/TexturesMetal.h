// The Metal device's textures: the record of each texture ID in the texture ID map, the pool the
// records come from, the cache of textures handed out to native code, and the routines that
// create, upload, copy, mip-map and forget textures. Uploads convert the formats Metal has no
// pixel format for (RGB24, ARGB32, BGR24 into RGBA32; ARGB4444 into RGBA4444) and decompress
// block formats the device cannot sample. The device's owning thread, except the handed-out
// cache's lookups, which take no lock.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

class GfxDeviceMetalBase;

// Replaces a strong handle (retaining the new object, releasing the old; null releases).
void AssignRetainedMetal(void*& field, void* value);

// A texture ID's record: the texture that is bound and sampled, a second object (normally the
// single-sample resolve texture of a multisampled render surface; copies read from it), the
// sampler settings (the six bytes from filterMode to samplerFlags form the sampler key) and
// entryFlags bit 0: the texture was handed out (GetNativeTexturePointerMetal). Made from the
// entry pool; both objects are strong.
struct TextureIdEntryMetal : TextureIdRecord
{
    static constexpr uint8_t kKind = 2;
    static constexpr uint8_t kHandedOut = 1;
    // samplerFlags: bit 0 the texture has mips; bit 1 registered with the native flag.
    static constexpr uint8_t kSamplerHasMips = 1;
    static constexpr uint8_t kSamplerNativeFlag = 2;

    explicit TextureIdEntryMetal(void* nativeTexture) : texture(nativeTexture) { kind = kKind; }
    // Releases both objects.
    ~TextureIdEntryMetal() override;
    // Back to the entry pool.
    void Destroy() override;

    void* texture = nullptr;
    void* secondary = nullptr;
    uint8_t filterMode = 0;
    uint8_t wrapU = 0;
    uint8_t wrapV = 0;
    uint8_t wrapW = 0;
    uint8_t anisoLevel = 0;
    uint8_t samplerFlags = 0;
    uint8_t entryFlags = 0;
};

// The entry pool: blocks of 255 entries with a one-byte free list, freed only when the pool goes
// (program end, after the texture ID map). Entries may come back from the main thread's
// end-of-frame work while the render thread takes new ones: the pool has a lock.
TextureIdEntryMetal* AllocateTextureIdEntryMetal(void* nativeTexture);
void FreeTextureIdEntryMetal(TextureIdEntryMetal* entry);
// Blocks made and entries in use, for tests.
uint32_t GetTextureIdEntryPoolBlockCountMetal();
uint32_t GetTextureIdEntriesInUseMetal();

// The ID's entry; null without one. An ID of 0x100000 or more is reported by the map
// ("Resource ID out of range in GetResource: ...") and has none.
TextureIdEntryMetal* GetTextureIdEntryMetal(TextureID texture);

// The texture becomes the ID's (retained): an existing entry keeps its sampler bytes and flags and
// loses its second object; a new entry has zeroed bytes (samplerFlags bit 1 with the flag).
void RegisterNativeTextureMetal(TextureID texture, void* nativeTexture, bool nativeFlag);
// The object (retained) becomes the second object of an existing entry; else nothing.
void SetTextureIdSecondaryMetal(TextureID texture, void* object);
// Forgets the ID: its handed-out texture leaves the cache, both objects are released, the entry
// goes back to the pool and the map's slot is cleared.
void UnregisterNativeTextureMetal(TextureID texture);
// The texture native code gets for the ID: the first one handed out for it, even after the ID's
// texture was replaced by one of the same shape; null without an entry.
void* GetNativeTexturePointerMetal(TextureID texture);
// The handed-out cache's texture of the ID (null when none): any thread, no lock.
void* FindHandedOutTextureMetal(TextureID texture);
// Releases every handed-out texture (the device is gone with its IDs).
void ReleaseHandedOutTexturesMetal();

// A texture's description: width, height, depth (slices of arrays), levels, samples, dimension
// (TextureDimension), pixel format, resource options and usage.
struct MetalTextureDesc
{
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1;
    int32_t mipCount = 1;
    int32_t sampleCount = 1;
    int32_t dimension = 2;
    uint64_t pixelFormat = 0;
    uint64_t resourceOptions = 0;
    uint64_t usage = 0;
};
// Samples clamped to 1..4 (4 for a count the device refuses).
int32_t ClampSampleCountMetal(int32_t samples);
// Fills a texture descriptor (from the descriptor class): the type by dimension (2 is 2D, or
// multisampled with more than one sample; 3 3D; 4 cube; 5 2D array; 6 cube array; anything else
// 2D), the depth (1 for arrays) and the array length (the depth for 2D arrays, the depth's cubes
// for cube arrays).
void FillMetalTextureDescriptor(void* textureDescriptor, const MetalTextureDesc& desc);

// The pixel format of a texture format (0: none), with the sRGB variant when asked, and the
// format the data is uploaded as (RGB24, ARGB32, BGR24 as RGBA32; ARGB4444 as RGBA4444).
uint32_t GetTexturePixelFormatMetal(TextureFormat format, bool sRGB, TextureFormat* uploadFormat);
// The slices a texture's data holds: 6 for cubes, the array length for arrays, else 1.
uint32_t GetTextureSliceCountMetal(void* texture);

// Makes the ID's texture from a description and uploads its data: levels smaller than the
// format's smallest edge are left out, conversions and decompression as the format needs; the
// data (dataSize bytes, slices sliceSize apart) is read only as far as it goes. A texture Metal
// refuses unregisters the ID.
void UploadTextureMetal(GfxDeviceMetalBase& device, TextureID id, TextureDimension dimension, GraphicsFormat format, const uint8_t* data, uint64_t dataSize, uint64_t sliceSize,
                        int32_t width, int32_t height, int32_t depth, int32_t mipCount, bool sRGB);
// Copies slices and levels of a region between two textures (the open render pass ends first):
// by a blit encoder, or drawn when blit is false. A part of a PVRTC level prints "Metal:
// CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n" and
// copies nothing.
void CopyTextureMetal(GfxDeviceMetalBase& device, void* source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t x, uint32_t y, uint32_t z, void* destination,
                      uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX, uint32_t destinationY, uint32_t destinationZ, uint32_t slices, uint32_t levels,
                      uint32_t width, uint32_t height, uint32_t depth, int32_t minimumEdge, bool blit);
