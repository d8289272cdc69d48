// The OpenGL ES device's upload routine: storage in a format the GPU can sample (along the
// format's fallback chain, converted where it differs), the channel swizzles of the format, and
// every face or slice and mip level. Main thread, with the device's state record published.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

class GfxDevice;


// The device's record of a texture ID (label GfxDevice, one per ID the device touched, in the
// texture id map).
struct TextureRecordGLES : TextureIdRecord
{
    static constexpr uint8_t kKind = 1;
    TextureRecordGLES() { kind = kKind; }

    uint32_t name = 0;            // the GL texture; 0 until one is made or registered
    uint64_t lastShaderWrite = 0; // the device's command counter at the last image write
    uint32_t target = 0x0DE1;     // GL_TEXTURE_2D
    uint32_t format = 8;          // the storage's graphics format (after a fallback)
    int32_t width = 1;
    int32_t height = 1;
    int32_t depth = 1;            // slices; 6 for a cubemap
    int32_t levels = 1;           // mip levels of the storage
    uint32_t internalFormat = 0;  // GL internal format, when image binding needs it
    uint32_t viewName = 0;        // a linear view of an sRGB texture for image access
};

// The record of a texture ID, made with its initial values when the ID has none; null (logged)
// for an ID out of the map's range.
TextureRecordGLES* GetOrCreateGLTextureRecord(TextureID texture);
// The record without making one: null when the ID has none, and (with "Resource ID out of
// range in GetResource: ...") for an ID above the map's range.
TextureRecordGLES* GetGLTextureRecord(TextureID texture);
// The GL target of an engine texture dimension (2D for dimensions without one).
uint32_t GetGLTextureTargetOfDimension(int32_t dimension);

// Fills the record's GL texture (bound on unit 0): the record takes the storage format, the size
// (depth 6 for a cubemap) and the levels the storage holds. Face or slice i starts at
// pixels + i x bytesPerSlice; levels that dataSize does not hold are left out with an error.
// Answers the bytes uploaded in the storage format. Without pixels only the storage is made.
uint64_t UploadTextureImageGLES(TextureRecordGLES& record, GraphicsFormat format, const uint8_t* pixels, uint64_t dataSize, uint64_t bytesPerSlice, int32_t width, int32_t height,
                                int32_t depth, int32_t mipCount);
// A rectangle of one level of a 2D texture, converted first when the format falls back.
void UploadTextureRegionGLES(uint32_t name, GraphicsFormat format, const uint8_t* pixels, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height);

// The sparse textures by texture ID: sparse storage in whole pages (refused, with (1, 1) and no
// entry, for sizes that are not multiples of the page), tiles committed with pixels and
// decommitted without, and the entry forgotten when the texture goes or is made again.
SparseTextureTileSize CreateSparseTextureGLES(GfxDevice& device, TextureID texture, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount);
// The tile's pixels must hold the whole tile of the level (an error otherwise, nothing uploaded).
void UploadSparseTextureTileGLES(GfxDevice& device, TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* pixels, int32_t size);
void ForgetSparseTextureGLES(TextureID texture);
