// Texture2D's pixel access for scripts: every write unshares the CPU block first and raises the
// update count; only Apply uploads.
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
namespace texturepixels
{
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

bool IsCrunch(TextureFormat format)
{
    return GetCrunchBaseFormat(format) != format;
}

bool IsSetPixels32Format(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatBGR24: case kTexFormatBGRA32: case kTexFormatR8:
            return true;
        default: return false;
    }
}
} // namespace texturepixels
} // namespace
using namespace texturepixels;

bool Texture2D::CheckReadable()
{
    if (m_TexData == nullptr || !m_TexData->HasBytes())
    {
        const char* format = m_IsReadable ? "Texture '%s' has no data"
                                          : "Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture "
                                            "readable in the Texture Import Settings.";
        LogMessageOnce(FormatString(format, GetName()), kLogModeError, GetInstanceID());
        return false;
    }
    if (m_TexData->GetWidth() == 0 || m_TexData->GetHeight() == 0)
    {
        LogMessageOnce(FormatString("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), int(m_TexData->GetWidth()), int(m_TexData->GetHeight())),
            kLogModeError, GetInstanceID());
        return false;
    }
    return true;
}

bool Texture2D::CheckImageIndex(const char* operation, int32_t image)
{
    const int32_t count = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    if (image >= 0 && image < count)
        return true;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "%s called on an undefined image (valid values are 0 - %d", operation,
        int(count - 1));
    return false;
}

void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (!CheckReadable() || !CheckImageIndex("SetPixel", image))
        return;
    ImageReference view;
    if (!GetWriteImageReference(view, image, 0))
    {
        if (IsCompressedTextureFormat(m_TexData->GetFormat()))
            ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats", GetInstanceID());
        else
            ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        IncrementUpdateCount();
        return;
    }
    SetImagePixel(view, x, y, m_TextureSettings.m_WrapU == kTexWrapClamp, m_TextureSettings.m_WrapV == kTexWrapClamp, color);
}

bool Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBAf* colors, int64_t colorCount, int32_t mip, int32_t image)
{
    if (!CheckReadable() || !CheckImageIndex("SetPixels", image))
        return false;
    if (width == 0 || height == 0)
        return true;
    if (mip < 0 || mip >= m_TexData->GetMipCount())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    UnshareTextureData();
    // A block that could not be copied is still the device's: it is left alone.
    if (m_TexData->GetRefCount() != 1)
        return false;
    const bool written = WriteImagePixelsFromColorf(m_TexData->GetImageData(image, mip), m_TexData->GetMipWidth(mip), m_TexData->GetMipHeight(mip), m_TexData->GetFormat(),
        x, y, width, height, colorCount, colors);
    IncrementUpdateCount();
    return written;
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v)
{
    if (!CheckReadable() || !CheckImageIndex("GetPixelBilinear", image))
        return texturepixels::kWhite;
    return SampleImageBilinear(m_TexData->GetImageData(image, 0), m_TexData->GetWidth(), m_TexData->GetHeight(), m_TexData->GetFormat(),
        m_TextureSettings.m_WrapU == kTexWrapClamp, m_TextureSettings.m_WrapV == kTexWrapClamp, u, v);
}

namespace
{
namespace texturepixels
{
template<typename Color>
bool ReadRectangleOf(const SharedTextureData& data, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, Color* colors, int32_t image);

template<>
bool ReadRectangleOf(const SharedTextureData& data, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBAf* colors, int32_t image)
{
    return ReadImagePixelsAsColorf(data.GetImageData(image, mip), data.GetMipWidth(mip), data.GetMipHeight(mip), data.GetFormat(), x, y, width, height, colors);
}

template<>
bool ReadRectangleOf(const SharedTextureData& data, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBA32* colors, int32_t image)
{
    return ReadImagePixelsAsColor32(data.GetImageData(image, mip), data.GetMipWidth(mip), data.GetMipHeight(mip), data.GetFormat(), x, y, width, height, colors);
}
template<typename Color>
bool GetTexturePixels(Texture2D& texture, SharedTextureData* data, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, Color* colors, int32_t image)
{
    if (width == 0 || height == 0)
        return true;
    if (mip < 0 || mip >= data->GetMipCount())
    {
        ErrorStringObject("Invalid mip level", texture.GetInstanceID());
        return false;
    }
    if (IsCrunch(data->GetFormat()))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, texture.GetInstanceID(),
            "Texture '%s' is crunch compressed, crunch compressed textures can not be accessed from scripts. You can disable crunch compression in the Texture Import "
            "Settings.",
            texture.GetName());
        return false;
    }
    return ReadRectangleOf(*data, x, y, width, height, mip, colors, image);
}
} // namespace texturepixels
} // namespace

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBAf* colors, int32_t image)
{
    if (!CheckReadable() || !CheckImageIndex("GetPixels", image))
        return false;
    return GetTexturePixels(*this, m_TexData, x, y, width, height, mip, colors, image);
}

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBA32* colors, int32_t image)
{
    if (!CheckReadable() || !CheckImageIndex("GetPixels", image))
        return false;
    return GetTexturePixels(*this, m_TexData, x, y, width, height, mip, colors, image);
}

bool Texture2D::GetPixels32(int32_t mip, ColorRGBA32* colors, int64_t colorCount)
{
    if (m_TexData == nullptr)
        return false;
    const int32_t width = m_TexData->GetWidth();
    const int32_t height = m_TexData->GetHeight();
    if (width == 0 || height == 0)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "GetPixels32 called on a degenerate image (dimensions %dx%d)", int(width), int(height));
        return false;
    }
    if (mip < 0 || mip >= m_TexData->GetMipCount())
        return false;
    const int32_t mipWidth = m_TexData->GetMipWidth(mip);
    const int32_t mipHeight = m_TexData->GetMipHeight(mip);
    const TextureFormat format = m_TexData->GetFormat();
    const ImageReference source = m_TexData->GetImageReference(0, mip);
    if (source.GetImageData() != nullptr)
    {
        if (colorCount < int64_t(mipWidth) * mipHeight || colors == nullptr)
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
                int(std::min<int64_t>(colorCount, INT32_MAX)), int(mipWidth), int(mipHeight));
            return false;
        }
        BlitImage(ImageReference(mipWidth, mipHeight, mipWidth * 4, kTexFormatRGBA32, colors), source, kImageBlitCopy);
        return true;
    }
    if (!IsCompressedTextureFormat(format))
        return false;
    const int32_t minimum = GetTextureFormatMinimumSize(format);
    const int32_t needWidth = std::max(mipWidth, minimum);
    const int32_t needHeight = std::max(mipHeight, minimum);
    if (colorCount < int64_t(needWidth) * needHeight || colors == nullptr)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d",
            int(std::min<int64_t>(colorCount, INT32_MAX)), int(needWidth), int(needHeight));
        return false;
    }
    // Crunched data is unpacked from the mip down first.
    const uint8_t* blocks = m_TexData->GetImageData(0, mip);
    TextureFormat blockFormat = format;
    uint8_t* unpacked = nullptr;
    if (IsCrunch(format) && m_TexData->HasBytes())
    {
        uint32_t unpackedSize = uint32_t(std::min<uint64_t>(m_TexData->GetImageSize(), UINT32_MAX));
        unpacked = DecompressCrunchTexture(m_TexData->GetData(), unpackedSize, blockFormat, m_TexData->GetMipCount(), width, height, 1, MemLabelIdentifier::TempAlloc, mip);
        blocks = unpacked;
    }
    const bool decodable = blocks != nullptr && !IsCrunch(blockFormat);
    // Sides that are not whole blocks go through a temporary of whole blocks, clipped on the way out.
    const uint64_t blockBytes = ComputeTextureSize(mipWidth, mipHeight, blockFormat);
    const bool direct = mipWidth % minimum == 0 && mipHeight % minimum == 0;
    const int32_t scratchWidth = (mipWidth + minimum - 1) / minimum * minimum;
    const int32_t scratchHeight = (mipHeight + minimum - 1) / minimum * minimum;
    dynamic_array<ColorRGBA32> scratch(direct ? 0 : size_t(scratchWidth) * scratchHeight, MemLabelIdentifier::TempAlloc);
    ColorRGBA32* target = direct ? colors : scratch.data();
    const bool decoded = decodable && DecompressTextureImage(blockFormat, kTexFormatRGBA32, mipWidth, mipHeight, blocks, blockBytes, direct ? mipWidth : scratchWidth,
                                          direct ? mipHeight : scratchHeight, target, false);
    if (unpacked != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, unpacked);
    if (!decoded)
    {
        ErrorStringObject("Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).", GetInstanceID());
        return false;
    }
    if (!direct)
        for (int32_t row = 0; row < mipHeight; ++row)
            std::copy_n(scratch.data() + int64_t(row) * scratchWidth, mipWidth, colors + int64_t(row) * mipWidth);
    return true;
}

bool Texture2D::SetPixels32(int32_t mip, const ColorRGBA32* colors, int64_t colorCount)
{
    const TextureFormat format = GetDataFormat();
    if (!IsSetPixels32Format(format))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being called on TextureFormat(%d)", int(format));
        return false;
    }
    ImageReference destination;
    if (!GetWriteImageReference(destination, 0, mip))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Invalid texture format (%d) for Texture2D::SetPixels32", int(format));
        return false;
    }
    if (colors == nullptr || colorCount != int64_t(destination.GetWidth()) * destination.GetHeight())
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return false;
    }
    const ImageReference source(destination.GetWidth(), destination.GetHeight(), destination.GetWidth() * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    BlitImage(destination, source, kImageBlitCopy);
    return true;
}

void Texture2D::Apply(bool updateMipmaps, bool makeNoLongerReadable)
{
    if (!CheckReadable())
        return;
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    if (IsCompressedTextureFormat(GetDataFormat()))
        UploadWithoutMipRebuild();
    else if (updateMipmaps)
        RebuildMipMapAndUpload();
    else
        UploadWithoutMipRebuild();
}

bool Texture2D::ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY, uint32_t flags)
{
    if (destinationX < 0 || destinationY < 0 || destinationX >= m_Width || destinationY >= m_Height)
    {
        ErrorStringObject("Trying to read pixels out of bounds", GetInstanceID());
        return false;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject("Negative read pixels rectangle width|height", GetInstanceID());
        return false;
    }
    if (!IsGfxDeviceCreated())
        return false;
    GfxDevice& device = *GetGfxDevice();
    if (!device.IsInsideFrame() && device.IsActiveRenderTargetBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", GetInstanceID());
    const int32_t images = m_TexData != nullptr ? m_TexData->GetImageCount() : 0;
    if (image < 0 || image >= images)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "ReadPixels called on undefined image %d (valid values are 0 - %d", int(image),
            int(images - 1));
        return false;
    }
    if (!IsReadPixelsTextureFormat(m_TexData->GetFormat(), device.GetRenderer()))
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", GetInstanceID());
        return false;
    }
    ImageReference destination;
    if (!GetWriteImageReference(destination, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
        return false;
    }
    // A corner left of or below the target shortens the rectangle; the destination's edge cuts it.
    int64_t readWidth = sourceX < 0 ? int64_t(width) + sourceX : width;
    int64_t readHeight = sourceY < 0 ? int64_t(height) + sourceY : height;
    readWidth = std::min<int64_t>(readWidth, int64_t(m_Width) - destinationX);
    readHeight = std::min<int64_t>(readHeight, int64_t(m_Height) - destinationY);
    if (readWidth <= 0 || readHeight <= 0)
        return true;
    const bool read = device.ReadbackImage(&destination, std::max(sourceX, 0), std::max(sourceY, 0), int32_t(readWidth), int32_t(readHeight), destinationX, destinationY);
    if ((flags & kReadPixelsFlipY) != 0)
    {
        ImageReference written = destination.ClipImage(destinationX, destinationY, int32_t(readWidth), int32_t(readHeight));
        written.FlipImageY();
    }
    if ((flags & kReadPixelsRebuildMips) != 0 && ((m_TextureFlags & kMipmapsRequested) != 0 || HasMipMap()))
        RebuildMipMap();
    return read;
}
