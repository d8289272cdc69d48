// A view of CPU pixels: the format, size, distance between rows and first pixel of a rectangle
// of pixels in memory, without owning them. Images (Runtime/Graphics/Image.h) own theirs; the
// devices read pixels back into these views. Rows run from the bottom of the picture up.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

// A pixel layout images are made in: width and height above 0 and an uncompressed format (1 to 9,
// 13 to 23, 62, 63, or the image-only ABGR32 and ARGB1555).
bool IsValidImageFormatAndSize(int32_t width, int32_t height, TextureFormat format);

class ImageReference
{
public:
    ImageReference() : m_Format(0), m_Width(0), m_Height(0), m_RowBytes(0), m_Data(nullptr) {}
    // The data is kept only when it is non-null and the size and format are valid, so a view
    // with data always describes real pixels. rowBytes may be negative (a bottom-up view).
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* data);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Data; }
    uint8_t* GetRowPtr(int32_t row) const { return m_Data + int64_t(row) * m_RowBytes; }
    bool IsValidImage() const;

    // The part of (x, y, width, height) inside the view. A negative x or y moves the rectangle
    // to the edge without shrinking it. A view without data gives an empty view of its format.
    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    // Reverses the order of the rows in place; bytes past width x bytes per pixel stay.
    void FlipImageY();

protected:
    TextureFormat m_Format;
    int32_t m_Width;
    int32_t m_Height;
    int32_t m_RowBytes;
    uint8_t* m_Data;
};
