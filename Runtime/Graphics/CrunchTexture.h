// Crunch-compressed texture data unpacked into plain DXT or ETC blocks before upload or reading.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"

// Unpacks levels firstMip .. mipCount - 1 of imageCount images (6 for a cubemap) of a texture of
// width x height at level 0. Returns a new buffer allocated with the label (freed by the caller
// with it): image i at i x the full chain's size from the first unpacked level, its levels one
// after another. On success size holds the buffer's bytes and format the blocks' format (DXT1,
// DXT3, DXT5, ETC_RGB or ETC2_RGBA; unchanged for another code). Null with an error logged
// ("Failed getting crunch texture info.", "Failed unpacking crunch mip level.", "Failed crunch
// end." or the older-encoder message) and nothing allocated, when the container is damaged, was
// written by an older encoder, or does not match the texture's size, levels and images.
uint8_t* DecompressCrunchTexture(const void* data, uint32_t& size, TextureFormat& format, int32_t mipCount, int32_t width, int32_t height, int32_t imageCount,
    MemLabelId label, int32_t firstMip);
