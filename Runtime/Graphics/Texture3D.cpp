#include "Runtime/Graphics/Texture3D.h"
#include <cstring>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/ImagePixels.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Texture3D, 117);
IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

namespace
{
constexpr size_t kBufferAlignment = 32;

bool IsPowerOfTwoExtent(int32_t value)
{
    return (value & (value - 1)) == 0;
}
} // namespace

uint64_t ComputeTexture3DSize(int32_t mipCount, int32_t width, int32_t height, int32_t depth, TextureFormat format)
{
    const uint64_t bytesPerPixel = uint64_t(std::max(GetBytesPerPixel(format), 0));
    uint64_t total = 0;
    for (int32_t mip = 0; mip < mipCount && mip < 32; ++mip)
        total += bytesPerPixel * uint64_t(std::max(1, width >> mip)) * uint64_t(std::max(1, height >> mip)) * uint64_t(std::max(1, depth >> mip));
    return total;
}

Texture3D::Texture3D(MemLabelId label, ObjectCreationMode mode)
    : LayeredTexture(label, mode)
{
}

Texture3D::~Texture3D() = default;

bool Texture3D::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
{
    const int32_t npotSupport = GetGraphicsCaps().npotSupport;
    const bool npotAllowed = npotSupport == 2 || (!mipChain && npotSupport >= 1);
    if ((!IsPowerOfTwoExtent(width) || !IsPowerOfTwoExtent(height) || !IsPowerOfTwoExtent(depth)) && !npotAllowed)
    {
        ErrorStringObject(FormatString("NPOT Texture3D is not supported (%dx%dx%d)", width, height, depth).c_str(), GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%d) for Texture3D", int(format)).c_str(), GetInstanceID());
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        ErrorStringObject(FormatString("Texture3D does not support compressed formats (format %d)", int(format)).c_str(), GetInstanceID());
        return false;
    }
    if (uint32_t(width) > uint32_t(kMaxExtent) || uint32_t(height) > uint32_t(kMaxExtent) || uint32_t(depth) > uint32_t(kMaxExtent))
    {
        ErrorStringObject(FormatString("Texture3D has out of range width / height / depth (%dx%dx%d, max allowed %d)", width, height, depth, kMaxExtent).c_str(),
            GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipChain ? CalculateMipMapCount3D(width, height, depth) : 1;
    const uint64_t size = ComputeTexture3DSize(mipCount, width, height, depth, format);
    if (size >= (uint64_t(1) << 31))
    {
        ErrorStringObject(FormatString("Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", width, height, depth).c_str(), GetInstanceID());
        return false;
    }
    const size_t bytes = size_t(size) + size_t(GetBytesPerPixel(format));
    uint8_t* data = static_cast<uint8_t*>(AllocateMemoryWithOptions(bytes, kBufferAlignment, MemLabelIdentifier::Texture, AllocateOptionMayFail, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    std::memset(data, 0xCD, bytes);
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    FreeImageData();
    DestroyGfxTexture();
    m_Data = data;
    m_DataSize = size;
    SetTexelSize(width > 0 ? 1.0f / float(width) : 0.0f, height > 0 ? 1.0f / float(height) : 0.0f);
    return true;
}

void Texture3D::ApplySettings()
{
    m_TextureSettings.ClearFilterIfUnsupported(m_Format);
    Texture::ApplySettings();
}

void Texture3D::UploadTexture()
{
    if (!IsGfxDeviceCreated() || !GetGraphicsCaps().has3DTextures)
        return;
    GfxDevice& device = *GetGfxDevice();
    // The data size never exceeds 2 GiB (the set-up and the reader refuse more).
    device.UploadTexture3D(GetTextureID(), m_Data, int32_t(std::min<uint64_t>(m_DataSize, INT32_MAX)), m_Width, m_Height, m_Depth,
        GetGraphicsFormat(m_Format, false), GetMipmapCount(), 0);
    FinishUpload();
}

void Texture3D::RebuildMipMap()
{
    if (GetMipmapCount() == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    CreateMipMap(m_Data, m_Width, m_Height, m_Depth, m_Format, GetMipmapCount());
}

bool Texture3D::GetPixels(ColorRGBAf* colors, int32_t mip) const
{
    if (colors == nullptr)
        return false;
    if (m_Data == nullptr)
    {
        ErrorStringObject("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= GetMipmapCount())
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    const uint64_t offset = ComputeTexture3DSize(mip, m_Width, m_Height, m_Depth, m_Format);
    const int32_t width = std::max(1, m_Width >> mip);
    const int32_t rows = std::max(1, m_Height >> mip) * std::max(1, m_Depth >> mip);
    return ReadImagePixelsAsColorf(m_Data + offset, width, rows, m_Format, 0, 0, width, rows, colors);
}

bool Texture3D::FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t)
{
    const uint64_t offset = GetStreamData().offset;
    const uint64_t size = GetStreamData().size;
    if (IsCompressedTextureFormat(m_Format) || offset > UINT32_MAX || size > UINT32_MAX || m_Depth <= 0)
        return false;
    const uint64_t total = ComputeTexture3DSize(GetMipmapCount(), m_Width, m_Height, m_Depth, m_Format);
    FillStreamUploadRequest(request, total, total, m_Width, m_Height, m_Depth);
    return true;
}

Texture3D* CreateTexture3DFromCode(int32_t loadMode, MemLabelId label)
{
    return CreateLayeredTextureFromCode<Texture3D>(loadMode, label);
}
