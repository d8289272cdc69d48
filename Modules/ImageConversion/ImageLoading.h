// Encoded pictures (PNG, JPEG) into a Texture2D: the format is told by the first byte, the
// texture takes the picture's size and format (re-initialised only when they differ), the rows
// are decoded straight into its CPU image, and data nothing can decode leaves the 8 x 8
// placeholder. Main thread only.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GraphicsFormat.h"

class Texture2D;
class ImageReference;

// RGB24, rows bottom first: white with a red question mark.
constexpr int32_t kMissingImagePlaceholderSide = 8;
extern const uint8_t MissingImagePlaceholder[kMissingImagePlaceholderSide * kMissingImagePlaceholderSide * 3];

// Pictures whose decoded pixels would take more than this many bytes are not decoded (the
// placeholder stands in): a few hundred bytes of file could otherwise ask for a gigabyte.
uint64_t GetImageDecodeBudget();
void SetImageDecodeBudget(uint64_t bytes);

// Decodes and, on success, rebuilds the mips and uploads. compress is a hint: this build has no
// block encoder, so the picture is always kept uncompressed. markNonReadable drops the CPU copy
// after the upload.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable);
// The loader without the upload: true with the picture or the placeholder in the texture; false
// only when the texture cannot take even the placeholder.
bool DecodeImageIntoTexture(Texture2D& texture, const uint8_t* data, uint32_t size, bool compress, bool markNonReadable);
// Gives the texture the size and format (re-initialising it only when its block differs, the
// mip request kept) and a writable view of its image.
bool PrepareTextureForDecode(Texture2D& texture, TextureFormat format, uint32_t width, uint32_t height, ImageReference& image);
