#include "Runtime/Graphics/Image.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ImageBlitting.h"
#include "Runtime/Graphics/TextureHelpers.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
namespace imageops
{
constexpr size_t kImageAlignment = 16;

// Bytes of an image block with its zeroed tail; 0 when the size does not fit.
uint64_t ImageBlockSize(int32_t rowBytes, int32_t height)
{
    if (rowBytes <= 0 || height <= 0)
        return 0;
    return uint64_t(rowBytes) * uint64_t(height) + uint64_t(GetImageAllocationTail());
}

int32_t BlockEdge(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatASTC_RGB_5X5: case kTexFormatASTC_RGBA_5X5: return 5;
        case kTexFormatASTC_RGB_6X6: case kTexFormatASTC_RGBA_6X6: return 6;
        case kTexFormatASTC_RGB_8X8: case kTexFormatASTC_RGBA_8X8: return 8;
        case kTexFormatASTC_RGB_10X10: case kTexFormatASTC_RGBA_10X10: return 10;
        case kTexFormatASTC_RGB_12X12: case kTexFormatASTC_RGBA_12X12: return 12;
        default: return 4;
    }
}

int32_t BlockBytes(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1: case kTexFormatBC4: case kTexFormatETC_RGB: case kTexFormatEAC_R: case kTexFormatEAC_R_Signed: case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA_Punchthrough: return 8;
        default: return 16;
    }
}

int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }
} // namespace imageops
} // namespace

Image::Image(int32_t width, int32_t height, TextureFormat format) : m_Label(MemLabelIdentifier::Image)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    Allocate();
}

Image::~Image()
{
    Free();
}

void Image::Allocate()
{
    using namespace imageops;
    m_Data = nullptr;
    if (!IsValidImageFormatAndSize(m_Width, m_Height, m_Format))
        return;
    const uint64_t size = ImageBlockSize(m_RowBytes, m_Height);
    if (size == 0 || size > uint64_t(SIZE_MAX))
        return;
    m_Data = static_cast<uint8_t*>(AllocateMemoryWithOptions(size_t(size), kImageAlignment, m_Label, AllocateOptionMayFail, __FILE__, __LINE__));
    if (m_Data == nullptr)
    {
        ErrorStringMsg("Could not allocate %llu bytes for an image of %dx%d in format %d", static_cast<unsigned long long>(size), m_Width, m_Height,
            int(m_Format));
        return;
    }
    memset(m_Data + size - GetImageAllocationTail(), 0, size_t(GetImageAllocationTail()));
}

void Image::Free()
{
    if (m_Data != nullptr)
        FreeMemory(m_Data, m_Label);
    m_Data = nullptr;
}

void Image::Reformat(int32_t width, int32_t height, TextureFormat format, bool force)
{
    using namespace imageops;
    const uint64_t oldSize = uint64_t(std::max(m_Height, 0)) * uint64_t(std::max(m_RowBytes, 0)) + uint64_t(GetBytesPerPixel(m_Format));
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = GetRowBytesFromWidthAndFormat(width, format);
    const uint64_t newSize = uint64_t(std::max(m_Height, 0)) * uint64_t(m_RowBytes) + uint64_t(GetBytesPerPixel(format));
    // A block is kept only for a size and format that may have pixels.
    const bool valid = IsValidImageFormatAndSize(width, height, format) && m_RowBytes > 0;
    const bool keep = valid && m_Data != nullptr && (force ? newSize == oldSize : newSize <= oldSize);
    if (keep)
        return;
    Free();
    if (valid)
        Allocate();
}

void Image::CopyFrom(const ImageReference& other, bool force)
{
    if (&other == this)
        return;
    Reformat(other.GetWidth(), other.GetHeight(), other.GetFormat(), force);
    if (m_Data != nullptr && other.GetImageData() != nullptr)
        BlitImageCore(other, *this, kImageBlitCopy);
}

void PadImageEdges(const ImageReference& image, int32_t validWidth, int32_t validHeight)
{
    if (image.GetImageData() == nullptr || validWidth <= 0 || validHeight <= 0)
        return;
    const int32_t width = image.GetWidth(), height = image.GetHeight();
    validWidth = std::min(validWidth, width);
    validHeight = std::min(validHeight, height);
    const size_t bytes = size_t(GetBytesPerPixel(image.GetFormat()));
    for (int32_t y = 0; y < validHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + size_t(validWidth - 1) * bytes;
        for (int32_t x = validWidth; x < width; ++x)
            memcpy(row + size_t(x) * bytes, last, bytes);
    }
    const uint8_t* lastRow = image.GetRowPtr(validHeight - 1);
    const uint8_t* corner = lastRow + size_t(validWidth - 1) * bytes;
    for (int32_t y = validHeight; y < height; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        memcpy(row, lastRow, size_t(validWidth) * bytes);
        for (int32_t x = validWidth; x < width; ++x)
            memcpy(row + size_t(x) * bytes, corner, bytes);
    }
}

void CopyImageBlocksWithPitch(TextureFormat format, const uint8_t* source, int32_t sourceWidth, int32_t height, uint8_t* destination,
    int32_t destinationWidth, int32_t destinationHeight, bool zeroFill)
{
    using namespace imageops;
    if (source == nullptr || destination == nullptr || sourceWidth <= 0 || height <= 0 || destinationWidth <= 0 || destinationHeight <= 0)
        return;
    const int32_t edge = BlockEdge(format);
    const int64_t blockBytes = BlockBytes(format);
    const int64_t sourcePitch = CeilDiv(sourceWidth, edge) * blockBytes;
    const int64_t destinationPitch = CeilDiv(destinationWidth, edge) * blockBytes;
    const int64_t destinationRows = CeilDiv(destinationHeight, edge);
    // Never past the destination's rows or its pitch.
    const int64_t rows = std::min(CeilDiv(height, edge), destinationRows);
    const int64_t copied = std::min(sourcePitch, destinationPitch);
    for (int64_t row = 0; row < rows; ++row)
    {
        uint8_t* to = destination + row * destinationPitch;
        memcpy(to, source + row * sourcePitch, size_t(copied));
        if (zeroFill && destinationPitch > copied)
            memset(to + copied, 0, size_t(destinationPitch - copied));
    }
    if (zeroFill && destinationRows > rows)
        memset(destination + rows * destinationPitch, 0, size_t((destinationRows - rows) * destinationPitch));
}

TextureFormat GetResampleWorkingFormat(TextureFormat source, TextureFormat destination)
{
    static const TextureFormat kOrder[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32, kTexFormatBGRA32, kTexFormatARGB32,
        kTexFormatR16, kTexFormatRGBFloat, kTexFormatARGBFloat, kTexFormatRGBAFloat};
    const bool keepsAlpha = !HasAlphaTextureFormat(source) || HasAlphaTextureFormat(destination);
    for (TextureFormat candidate : kOrder)
        if (candidate == source || (candidate == destination && keepsAlpha))
            return candidate;
    if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
        return kTexFormatRGB24;
    return 0;
}

void BlitImageGeneral(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source, ImageBlitMode mode)
{
    if (destination.GetImageData() == nullptr || source.GetImageData() == nullptr || mode < kImageBlitCopy || mode > kImageBlitResample)
        return;
    if (x != 0 || y != 0)
    {
        BlitImageOffset(source, destination, x, y);
        return;
    }
    if (mode != kImageBlitResample)
    {
        BlitImageCore(source, destination, mode);
        return;
    }
    if (source.GetWidth() == destination.GetWidth() && source.GetHeight() == destination.GetHeight())
    {
        BlitImageCore(source, destination, kImageBlitCopy);
        return;
    }
    const TextureFormat working = GetResampleWorkingFormat(source.GetFormat(), destination.GetFormat());
    if (working == 0)
        return;
    const bool sourceIsWorking = source.GetFormat() == working;
    const bool destinationIsWorking = destination.GetFormat() == working;
    if (sourceIsWorking && destinationIsWorking)
    {
        ResampleImageStb(source, destination, false);
        return;
    }
    Image convertedSource;
    if (!sourceIsWorking)
    {
        convertedSource.Reformat(source.GetWidth(), source.GetHeight(), working, true);
        BlitImageCore(source, convertedSource, kImageBlitCopy);
    }
    const ImageReference& from = sourceIsWorking ? source : convertedSource;
    if (destinationIsWorking)
    {
        ResampleImageStb(from, destination, false);
        return;
    }
    Image resampled(destination.GetWidth(), destination.GetHeight(), working);
    if (ResampleImageStb(from, resampled, false))
        BlitImageCore(resampled, destination, kImageBlitCopy);
}

void BlitImage(const ImageReference& destination, const ImageReference& source, ImageBlitMode mode)
{
    BlitImageGeneral(destination, 0, 0, source, mode);
}

void BlitImageAt(const ImageReference& destination, int32_t x, int32_t y, const ImageReference& source)
{
    BlitImageGeneral(destination, x, y, source, kImageBlitCopy);
}
