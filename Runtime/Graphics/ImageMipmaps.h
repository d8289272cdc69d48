// Mip chains in one block: level 0 first, each level right after the previous one, halved per
// level (never below 1) on every axis; rows without gaps, 3D slices one after another.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// Fills levels 1 to levelCount - 1 of the block from level 0, in place (at most the levels of a
// full chain): 2D levels by the bilinear blit (a 2 x 2 mean per pixel on even sizes), 3D levels
// by scaling two slices and averaging them. The level count is the caller's: a block that holds
// fewer levels than the full chain is never written past. Compressed formats are left alone; a
// width or height of 0 logs "Invalid width (%d) or height (%d) used for creating mipmaps.".
void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format, int32_t levelCount);

// The sum over levels 0 to count - 1 of one image of max(1, width >> level) x max(1, height >>
// level) pixels; 0 for an empty size.
uint64_t CalculateImageSizeWithMips(int32_t width, int32_t height, TextureFormat format, int32_t count);
// The same over the full chain, floor(log2(max(width, height))) + 1 levels.
uint64_t CalculateImageSizeWithFullMipChain(int32_t width, int32_t height, TextureFormat format);
// One image of the level's size.
uint64_t CalculateMipLevelImageSize(int32_t width, int32_t height, TextureFormat format, int32_t level);
