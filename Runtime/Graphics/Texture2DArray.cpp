#include "Runtime/Graphics/Texture2DArray.h"
#include <cstring>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(Texture2DArray, 187);
IMPLEMENT_OBJECT_SERIALIZE(Texture2DArray)

namespace
{
constexpr size_t kArrayBufferAlignment = 32;
constexpr int32_t kArrayPostLoadIgnoredBits = 4;
// Beyond any device's texture size; keeps the stored layout's arithmetic inside 64 bits.
constexpr int32_t kMaxStoredExtent = 1 << 16;
constexpr uint64_t kArrayMaxTotalSize = uint64_t(1) << 31;
} // namespace

const char* CheckStoredTextureArrayData(int32_t width, int32_t height, int64_t elementCount, TextureFormat format, int32_t mipCount, uint32_t dataSize,
    int32_t byteCount, uint64_t& elementSize)
{
    elementSize = 0;
    if (width < 0 || height < 0 || elementCount < 0 || width > kMaxStoredExtent || height > kMaxStoredExtent || elementCount > INT32_MAX)
        return "extents out of range";
    if (!IsValidTextureFormat(format))
        return "an invalid format";
    if (mipCount < 1 || mipCount > std::max(CalculateMipMapCount3D(width, height, 1), 1))
        return "a mip count the extents do not hold";
    elementSize = CalculateImageSizeWithMips(width, height, format, mipCount);
    // 2^16 x 2^16 texels of 16 bytes with their mips stay below 2^37; times 2^31 elements below 2^68:
    // compared by division, not multiplied.
    const bool layoutMatches = elementCount == 0 || elementSize == 0 ? dataSize == 0
                                                                    : dataSize % elementSize == 0 && dataSize / elementSize == uint64_t(elementCount);
    if (!layoutMatches || byteCount < 0 || (byteCount != 0 && uint32_t(byteCount) != dataSize))
        return "a byte count that does not match its layout";
    return nullptr;
}

Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

Texture2DArray::~Texture2DArray()
{
    FreeImageData();
    DestroyGfxTexture();
}

void Texture2DArray::CleanupBeforeDestroy()
{
    DestroyGfxTexture();
    Texture::CleanupBeforeDestroy();
}

void Texture2DArray::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void Texture2DArray::FreeImageData()
{
    if (m_Data != nullptr)
        KESTU_FREE(MemLabelIdentifier::Texture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

void Texture2DArray::DestroyGfxTexture()
{
    if (!IsUploaded())
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice()->DeleteTexture(GetTextureID());
    SetUploaded(false);
}

void Texture2DArray::ReportInvalidImageData(const char* reason)
{
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Texture '%s' has invalid image data (%s)", GetName(), reason);
}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.has2DArrayTextures)
    {
        ErrorStringObject("Texture2DArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%i) for Texture2DArray", int(format)).c_str(), GetInstanceID());
        return false;
    }
    const int32_t maxSize = int32_t(std::min<uint32_t>(caps.maxTextureSize, INT32_MAX));
    const int32_t maxSlices = int32_t(std::min<uint32_t>(caps.maxTextureArraySlices, INT32_MAX));
    if (width < 1 || width > maxSize)
    {
        ErrorStringObject(FormatString("Texture2DArray has out of range width (got %i max supported %i)", width, maxSize).c_str(), GetInstanceID());
        return false;
    }
    if (height < 1 || height > maxSize)
    {
        ErrorStringObject(FormatString("Texture2DArray has out of range height (got %i max supported %i)", height, maxSize).c_str(), GetInstanceID());
        return false;
    }
    if (depth < 1 || depth > maxSlices)
    {
        ErrorStringObject(FormatString("Texture2DArray has out of range depth (got %i max supported %i)", depth, maxSlices).c_str(), GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipChain ? CalculateMipMapCount3D(width, height, 1) : 1;
    const uint64_t sliceSize = CalculateImageSizeWithMips(width, height, format, mipCount);
    // Slices of at most 2^32 texels stay below 2^37 bytes; the product is compared by division.
    if (sliceSize == 0 || sliceSize >= kArrayMaxTotalSize || uint64_t(depth) >= (kArrayMaxTotalSize + sliceSize - 1) / sliceSize)
    {
        ErrorStringObject("Texture2DArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    const uint64_t total = sliceSize * uint64_t(depth);
    uint8_t* data = static_cast<uint8_t*>(AllocateMemoryWithOptions(size_t(total), kArrayBufferAlignment, MemLabelIdentifier::Texture, AllocateOptionMayFail, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    std::memset(data, 0xFF, size_t(total));
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    FreeImageData();
    DestroyGfxTexture();
    m_Data = data;
    m_DataSize = total;
    m_SliceSize = sliceSize;
    SetTexelSize(1.0f / float(width), 1.0f / float(height));
    return true;
}

void Texture2DArray::ApplySettings()
{
    m_TextureSettings.ClearFilterIfUnsupported(m_Format);
    Texture::ApplySettings();
}

bool Texture2DArray::HasReloadableData() const
{
    return m_Data != nullptr || HasPersistentData();
}

void Texture2DArray::PostLoad(int32_t mode)
{
    Texture::PostLoad(mode);
    if ((mode & ~kArrayPostLoadIgnoredBits) == 0 && m_Data == nullptr)
        return;
    if (!UploadFromStreamData())
        UploadTexture();
}

void Texture2DArray::PostLoadThreaded()
{
    Texture::PostLoadThreaded();
    StartAsyncUpload(0, true);
}

void Texture2DArray::UnloadFromGfxDevice(bool)
{
    DestroyGfxTexture();
}

void Texture2DArray::UploadToGfxDevice()
{
    if (m_Data == nullptr && ReloadFromDisk(nullptr, m_IsReadable))
        return;
    UploadTexture();
}

void Texture2DArray::UploadTexture()
{
    if (!GetGraphicsCaps().has2DArrayTextures || m_Data == nullptr || m_SliceSize == 0 || !IsGfxDeviceCreated())
        return;
    // The set-up and the reader keep the buffer below 2 GiB and a whole number of slices.
    if (m_SliceSize * uint64_t(std::max(m_Depth, 0)) > std::min<uint64_t>(m_DataSize, INT32_MAX))
        return;
    GfxDevice& device = *GetGfxDevice();
    device.UploadTexture2DArray(GetTextureID(), m_Data, int32_t(m_SliceSize), m_Width, m_Height, m_Depth, GetGraphicsFormat(m_Format, GetActiveTextureColorSpace() != 0),
        GetMipmapCount(), 0);
    InsertTextureIDIntoMap(GetTextureID(), this);
    ApplySettings();
    SetUploaded(true);
    device.SetTextureName(GetTextureID(), GetName());
    if (!m_IsReadable)
        FreeImageData();
}

void Texture2DArray::RebuildMipMap()
{
    if (GetMipmapCount() == 1 || m_Data == nullptr)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed 2DArray textures is not supported", GetInstanceID());
        return;
    }
    for (int32_t slice = 0; slice < m_Depth; ++slice)
        CreateMipMap(m_Data + uint64_t(slice) * m_SliceSize, m_Width, m_Height, 1, m_Format, GetMipmapCount());
}

void Texture2DArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

bool Texture2DArray::ExtractImage(const ImageReference& destination) const
{
    if (m_Data == nullptr)
        return false;
    BlitImage(destination, ImageReference(m_Width, m_Height, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Data), kImageBlitCopy);
    return true;
}

bool Texture2DArray::FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t)
{
    const uint64_t offset = GetStreamData().offset;
    const uint64_t size = GetStreamData().size;
    // The decrunch job unpacks one image: crunched slices are not uploaded from the stream.
    if (GetCrunchBaseFormat(m_Format) != m_Format || offset > UINT32_MAX || size > UINT32_MAX || m_Depth <= 0 || m_SliceSize == 0)
        return false;
    const uint64_t total = CalculateImageSizeWithMips(m_Width, m_Height, m_Format, GetMipmapCount()) * uint64_t(m_Depth);
    request.format = m_Format;
    request.path = PathToAbsolute(GetStreamData().path.c_str());
    request.fileOffset = uint32_t(offset);
    request.fileSize = uint32_t(size);
    request.faceSize = m_SliceSize;
    request.sliceDataSize = total;
    request.imageSize = total;
    request.imageCount = 1;
    request.width = m_Width;
    request.height = m_Height;
    request.depth = GetDepthOrSliceCount();
    request.mipsDropped = 0;
    if (HasMipMap())
        request.flags |= AsyncTextureLoadRequest::kHasMips;
    SetUploaded(true);
    return true;
}

Texture2DArray* CreateTexture2DArrayFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(Texture2DArray) > 8 ? alignof(Texture2DArray) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(Texture2DArray), kAlignment);
    Texture2DArray* texture = new (memory) Texture2DArray(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}
