// CPU pixels: ImageReference describes a rectangle of pixels in memory (format, size, distance
// between rows, first pixel) without owning it; Image owns its pixels. Every CPU-side pixel
// operation of the engine takes these views: decoders and encoders, readback, mip building,
// software decompression and the script calls that read and write pixels. Rows run from the
// bottom of the picture up.
#pragma once
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ImageReference.h"
#include "Runtime/Math/Color.h"

// How BlitImage fits the source into the destination.
enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,     // no scaling: the overlapping top-left region
    kImageBlitPoint = 1,    // scaled, the source pixel under each destination pixel's centre
    kImageBlitBilinear = 2, // scaled, bilinear
    kImageBlitResample = 3, // the whole source into the whole destination through the resampler
};

// Channel mask bit 0: red, green and blue; bit 1: alpha. The colour's most significant bits go
// into narrower channels. Float-like formats are refused with "Clearing float images not
// supported in player".
void ClearImageWithColor(const ImageReference& image, ColorRGBA32 color, uint32_t channelMask);

// Owns one block of row bytes x height + 16 bytes, aligned to 16, whose 16-byte tail is zeroed at
// allocation (the read-ahead of the row converters); the pixels are not initialised.
class Image : public ImageReference
{
public:
    // An image without pixels.
    Image() : m_Label(MemLabelIdentifier::Image) {}
    // A size or format that is not valid gives no pixels. So does a block the allocator cannot
    // give: logged, never fatal, as image sizes come from files and scripts.
    Image(int32_t width, int32_t height, TextureFormat format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    MemLabelId GetMemoryLabel() const { return m_Label; }
    // New size and format, row bytes width x bytes per pixel. The block stays when it is large
    // enough (force false) or exactly as large (force true); pixels are neither kept nor cleared.
    void Reformat(int32_t width, int32_t height, TextureFormat format, bool force);
    // The other image's size, format and pixels; nothing when it is this image.
    void CopyFrom(const ImageReference& other, bool force);

private:
    void Allocate();
    void Free();

    MemLabelId m_Label;
};

// Copies, converts and scales source into destination (destination first). Modes above 3 do
// nothing; so does a view without data.
void BlitImage(const ImageReference& destination, const ImageReference& source, ImageBlitMode mode);
// Copies and converts source into destination with its top-left pixel at (x, y), unscaled; only
// the part inside the destination is written.
void BlitImageAt(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source);
// The common body of both: an offset goes to BlitImageOffset; modes 0 to 2 to BlitImageCore; mode
// 3 resamples through a working format both sides convert to.
void BlitImageGeneral(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source, ImageBlitMode mode);

// The format mode 3 resamples in for a pair (the first of Alpha8, RGB24, BGR24, RGBA32, BGRA32,
// ARGB32, R16, RGBFloat, ARGBFloat, RGBAFloat that is the source format, or the destination
// format when that keeps the source's alpha; then ARGB32 for ARGB4444, RGBA32 for RGBA4444,
// RGB24 for RGB565); 0 when there is none.
TextureFormat GetResampleWorkingFormat(TextureFormat source, TextureFormat destination);

// Repeats the last valid column into the columns right of validWidth and the last valid row
// (ending in its last pixel) into the rows above validHeight.
void PadImageEdges(const ImageReference& image, int32_t validWidth, int32_t validHeight);

// Copies block rows of compressed data from a pitch of sourceWidth pixels to one of
// destinationWidth pixels. With zeroFill the rest of each destination row and the block rows
// below the copied ones are zeroed. A narrower or shorter destination gets what fits.
void CopyImageBlocksWithPitch(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t height, uint8_t* destination,
    int32_t destinationWidth, int32_t destinationHeight, bool zeroFill);
