// Single pixels and rectangles of CPU images for the scripts' pixel calls: the four converters
// between a stored pixel and the two colour types, clamp or repeat addressing, bilinear samples,
// rectangle reads and writes with their fixed messages, and the pixel walk the built-in
// textures are generated with. Rows run from the bottom of the image up; a rectangle's colours
// go row by row from its first row.
//
// Compressed formats: ETC, EAC and ASTC (and their crunched forms) are decoded in part (the
// block-aligned cover of the wanted pixels) and PVRTC only as a whole image; a format or
// rectangle that cannot be decoded ends with "Cannot access pixel data of compressed texture
// formats which cannot be partially decompressed (such as Crunch)." or the reader's format
// message. DXT and BC data are not decoded on the CPU.
//
// No locks: readers may share an image, writers need it to themselves.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Math/Color.h"

class Texture2D;

// Float to byte: 0 below 0 (and for NaN), else min(value, 1) x 255 + 0.5, truncated.
uint8_t ConvertFloatToPixelByte(float value);

// The converters; an unlisted format logs the writer's or the reader's format message (the
// readers then answer white).
void WritePixelColor32(uint8_t* pixel, ColorRGBA32 color, TextureFormat format);
void WritePixelColorf(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format);
ColorRGBA32 ReadPixelColor32(const uint8_t* pixel, TextureFormat format);
ColorRGBAf ReadPixelColorf(const uint8_t* pixel, TextureFormat format);

// A coordinate brought into 0..size - 1: clamped to the nearer edge, or repeated (the modulo
// made non-negative); 0 for an empty size.
int32_t AddressPixelCoordinate(int32_t coordinate, int32_t size, bool clamp);

// One colour written at the addressed (x, y); nothing for a view without data.
void SetImagePixel(const ImageReference& view, int32_t x, int32_t y, bool clampX, bool clampY, const ColorRGBAf& color);
// One colour of an uncompressed view at (x, y) inside it; white outside or without data.
ColorRGBAf ReadImagePixel(const ImageReference& view, int32_t x, int32_t y);
// One colour of packed rows of any format at the addressed (x, y).
ColorRGBAf GetImagePixel(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, int32_t x, int32_t y);
// A bilinear sample at (width x u, height x v), without half-pixel offset, its neighbours
// addressed; NaN counts as 0.
ColorRGBAf SampleImageBilinear(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, bool clampX, bool clampY, float u, float v);

// The w x h rectangle at (x, y) into output; false with a logged message when the size is not
// positive, the rectangle leaves the image or the format cannot be read.
bool ReadImagePixelsAsColorf(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* output);
bool ReadImagePixelsAsColor32(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBA32* output);
// The rectangle from colours, w a row; false with a logged message, nothing written, for a
// compressed or unwritable format, a size that is not positive, an array shorter than w x h or
// a rectangle that leaves the image.
bool WriteImagePixelsFromColorf(uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, int64_t arrayLength,
    const ColorRGBAf* colors);

// Called once per pixel of mip 0 of the first image: the pixel, its coordinates and the size.
typedef void (*TexturePixelFunction)(Texture2D& texture, uint8_t* pixel, int32_t x, int32_t y, int32_t width, int32_t height);
// Unshares the texture's pixels and calls the function for every pixel, rows from the first.
// Nothing for a texture without CPU pixels.
void FillTexturePixels(Texture2D& texture, TexturePixelFunction function);

// RGBA32 pixels decoded from a compressed image: the rectangle at (x0, y0) of the image.
struct DecompressedImageRect
{
    dynamic_array<uint8_t> pixels{MemLabelIdentifier::TempAlloc};
    int32_t x0 = 0;
    int32_t y0 = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Pixel (x, y) of the image, inside the rectangle.
    const uint8_t* Pixel(int32_t x, int32_t y) const { return pixels.data() + (int64_t(y - y0) * width + (x - x0)) * 4; }
};
// Decodes the block-aligned cover of the w x h rectangle at (x, y) (the whole image for PVRTC or
// a rectangle that is the whole image); false with the not-partially-decompressible message when
// the format has no decoder.
bool DecompressImageRect(const uint8_t* data, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y, int32_t w, int32_t h, DecompressedImageRect& rect);
// How many times DecompressImageRect has run in this process (for tests of the decode count).
uint64_t GetImageRectDecodeCount();
