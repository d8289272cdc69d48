#include "Runtime/GfxDevice/ImageReference.h"
#include <algorithm>
#include "Runtime/GfxDevice/GraphicsFormat.h"

bool IsValidImageFormatAndSize(int32_t width, int32_t height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return false;
    return (format >= kTexFormatAlpha8 && format <= kTexFormatR16) || (format >= kTexFormatRGBA4444 && format <= kTexFormatRGBFloat) ||
           format == kTexFormatRG16 || format == kTexFormatR8 || format == kTexFormatABGR32 || format == kTexFormatARGB1555;
}

ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes),
      m_Data(data != nullptr && IsValidImageFormatAndSize(width, height, format) ? static_cast<uint8_t*>(data) : nullptr)
{
}

bool ImageReference::IsValidImage() const
{
    return m_Data != nullptr && IsValidImageFormatAndSize(m_Width, m_Height, m_Format);
}

ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (m_Data == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int32_t left = x < 0 ? 0 : std::min(x, m_Width);
    const int32_t top = y < 0 ? 0 : std::min(y, m_Height);
    const int32_t clippedWidth = int32_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(left) + width, m_Width) - left));
    const int32_t clippedHeight = int32_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(top) + height, m_Height) - top));
    uint8_t* data = GetRowPtr(top) + int64_t(left) * GetBytesPerPixel(m_Format);
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, data);
}

void ImageReference::FlipImageY()
{
    if (m_Data == nullptr || m_Width == 0 || m_Height <= 1)
        return;
    const size_t bytes = size_t(m_Width) * size_t(GetBytesPerPixel(m_Format));
    for (int32_t top = 0, bottom = m_Height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(GetRowPtr(top), GetRowPtr(top) + bytes, GetRowPtr(bottom));
}
