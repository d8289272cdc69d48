// The OpenGL ES device's upload routine: storage in a format the GPU can sample (along the
// format's fallback chain, converted where it differs), the channel swizzles of the format, and
// every face or slice and mip level. Main thread, with the device's state record published.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

class GfxDevice;

struct TextureIdMapEntry;

// Fills the record's GL texture (bound on unit 0): the record takes the storage format, the size
// (depth 6 for a cubemap) and the levels the storage holds. Face or slice i starts at
// pixels + i x bytesPerSlice; levels that dataSize does not hold are left out with an error.
// Answers the bytes uploaded in the storage format. Without pixels only the storage is made.
uint64_t UploadTextureImageGLES(TextureIdMapEntry& record, GraphicsFormat format, const uint8_t* pixels, uint64_t dataSize, uint64_t bytesPerSlice, int32_t width, int32_t height,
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
