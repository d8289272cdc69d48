// The 4x4 block drivers the ETC, ETC2 and EAC decoders run in: they walk an image's block grid,
// fetch each block's 64-bit words in the formats' big-endian byte order and hand them to the
// block decoders with the place in the destination where the block's pixels go.
#pragma once
#include <cstdint>

// (compressed data, block index) -> the block word.
typedef uint64_t (*BlockFetchFunction)(const uint8_t* source, int64_t block);
// (block word, destination, destination pitch in bytes, block width, block height, copy width,
// copy height, destination pixel size): decodes the block and writes its top-left copy width x
// copy height pixels; a decoder may fill only its own channels of each pixel.
typedef void (*BlockDecodeFunction)(uint64_t block, uint8_t* destination, int32_t pitch, int32_t blockWidth, int32_t blockHeight, int32_t copyWidth,
    int32_t copyHeight, int32_t pixelSize);

// The 8 bytes at 8 x k, the first byte most significant.
uint64_t FetchBlock8(const uint8_t* source, int64_t block);
// The first and the last 8 bytes of the 16-byte block at 16 x k, each big-endian.
uint64_t FetchBlock16First(const uint8_t* source, int64_t block);
uint64_t FetchBlock16Second(const uint8_t* source, int64_t block);
uint64_t FetchNoBlock(const uint8_t* source, int64_t block);
void DecodeNoBlock(uint64_t block, uint8_t* destination, int32_t pitch, int32_t blockWidth, int32_t blockHeight, int32_t copyWidth, int32_t copyHeight,
    int32_t pixelSize);

// Decodes a width x height image into destination rows destination width pixels apart (2 or 4
// bytes a pixel). A destination smaller than the image takes a 2 x 2 patch of each block at
// (2c, 2r); otherwise each block goes to (4c, 4r), clipped at the destination's edges. For each
// block, A's decoder runs before B's. No pixel outside the destination is written.
void DecodeBlockImage16(BlockFetchFunction fetchA, BlockDecodeFunction decodeA, BlockFetchFunction fetchB, BlockDecodeFunction decodeB, uint8_t* destination,
    const uint8_t* source, int32_t width, int32_t height, int32_t destinationWidth, int32_t destinationHeight);
void DecodeBlockImage32(BlockFetchFunction fetchA, BlockDecodeFunction decodeA, BlockFetchFunction fetchB, BlockDecodeFunction decodeB, uint8_t* destination,
    const uint8_t* source, int32_t width, int32_t height, int32_t destinationWidth, int32_t destinationHeight);
// One-byte pixels (EAC R into R8): one word per block.
void DecodeBlockImage8(BlockFetchFunction fetch, BlockDecodeFunction decode, uint8_t* destination, const uint8_t* source, int32_t width, int32_t height,
    int32_t destinationWidth, int32_t destinationHeight);
