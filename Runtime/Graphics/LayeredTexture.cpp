#include "Runtime/Graphics/LayeredTexture.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
constexpr size_t kLayeredTextureBufferAlignment = 32;
constexpr int32_t kLayeredTexturePostLoadIgnoredBits = 4;
// Beyond any device's texture size; keeps the stored layout's arithmetic inside 64 bits.
constexpr int32_t kLayeredTextureMaxStoredExtent = 1 << 16;
constexpr uint64_t kLayeredTextureMaxTotalSize = uint64_t(1) << 31;
} // namespace

const char* CheckStoredTextureArrayData(int32_t width, int32_t height, int64_t elementCount, TextureFormat format, int32_t mipCount, uint32_t dataSize,
    int32_t byteCount, uint64_t& elementSize)
{
    elementSize = 0;
    if (width < 0 || height < 0 || elementCount < 0 || width > kLayeredTextureMaxStoredExtent || height > kLayeredTextureMaxStoredExtent || elementCount > INT32_MAX)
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

LayeredTexture::LayeredTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

LayeredTexture::~LayeredTexture()
{
    FreeImageData();
}

void LayeredTexture::CleanupBeforeDestroy()
{
    DestroyGfxTexture();
    Texture::CleanupBeforeDestroy();
}

void LayeredTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void LayeredTexture::FreeImageData()
{
    if (m_Data != nullptr)
        KESTU_FREE(MemLabelIdentifier::Texture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

void LayeredTexture::DestroyGfxTexture()
{
    if (!IsUploaded())
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice()->DeleteTexture(GetTextureID());
    SetUploaded(false);
}

void LayeredTexture::ReportInvalidImageData(const char* reason)
{
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Texture '%s' has invalid image data (%s)", GetName(), reason);
}

uint8_t* LayeredTexture::AllocateTextureArrayBuffer(const TextureArraySetUp& setUp, int32_t& mipCount, uint64_t& elementSize, uint64_t& total)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!setUp.supported)
    {
        ErrorStringObject(FormatString("%s is not supported on this platform/GPU", setUp.typeName).c_str(), GetInstanceID());
        return nullptr;
    }
    if (!IsValidTextureFormat(setUp.format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%i) for %s", int(setUp.format), setUp.typeName).c_str(), GetInstanceID());
        return nullptr;
    }
    const int32_t maxSize = int32_t(std::min<uint32_t>(caps.maxTextureSize, INT32_MAX));
    if (setUp.width < 1 || setUp.width > maxSize)
    {
        ErrorStringObject(FormatString("%s has out of range width (got %i max supported %i)", setUp.typeName, setUp.width, maxSize).c_str(), GetInstanceID());
        return nullptr;
    }
    if (setUp.height < 1 || setUp.height > maxSize)
    {
        ErrorStringObject(FormatString("%s has out of range height (got %i max supported %i)", setUp.typeName, setUp.height, maxSize).c_str(), GetInstanceID());
        return nullptr;
    }
    if (setUp.count < 1 || setUp.count > setUp.maxCount)
    {
        ErrorStringObject(FormatString("%s has out of range %s (got %i max supported %i)", setUp.typeName, setUp.countName, setUp.count, setUp.maxCount).c_str(),
            GetInstanceID());
        return nullptr;
    }
    mipCount = setUp.mipChain ? CalculateMipMapCount3D(setUp.width, setUp.elementHeight, 1) : 1;
    elementSize = CalculateImageSizeWithMips(setUp.width, setUp.elementHeight, setUp.format, mipCount);
    const uint64_t elements = uint64_t(setUp.count) * uint64_t(setUp.elementsPerCount);
    // Elements of at most 2^32 texels stay below 2^37 bytes; the product is compared by division.
    if (elementSize == 0 || elementSize >= kLayeredTextureMaxTotalSize || elements >= (kLayeredTextureMaxTotalSize + elementSize - 1) / elementSize)
    {
        ErrorStringObject(FormatString("%s is too large; only support up to 2GB sizes", setUp.typeName).c_str(), GetInstanceID());
        return nullptr;
    }
    total = elementSize * elements;
    uint8_t* data = static_cast<uint8_t*>(
        AllocateMemoryWithOptions(size_t(total), kLayeredTextureBufferAlignment, MemLabelIdentifier::Texture, AllocateOptionMayFail, __FILE__, __LINE__));
    if (data != nullptr)
        std::memset(data, 0xFF, size_t(total));
    return data;
}

bool LayeredTexture::HasReloadableData() const
{
    return m_Data != nullptr || HasPersistentData();
}

void LayeredTexture::PostLoad(int32_t mode)
{
    Texture::PostLoad(mode);
    if ((mode & ~kLayeredTexturePostLoadIgnoredBits) == 0 && m_Data == nullptr)
        return;
    if (!UploadFromStreamData())
        UploadTexture();
}

void LayeredTexture::PostLoadThreaded()
{
    Texture::PostLoadThreaded();
    StartAsyncUpload(0, true);
}

void LayeredTexture::UnloadFromGfxDevice(bool)
{
    DestroyGfxTexture();
}

void LayeredTexture::UploadToGfxDevice()
{
    if (m_Data == nullptr && ReloadFromDisk(nullptr, m_IsReadable))
        return;
    UploadTexture();
}

void LayeredTexture::FinishUpload()
{
    InsertTextureIDIntoMap(GetTextureID(), this);
    ApplySettings();
    SetUploaded(true);
    GetGfxDevice()->SetTextureName(GetTextureID(), GetName());
    if (!m_IsReadable)
        FreeImageData();
}

void LayeredTexture::FillStreamUploadRequest(AsyncTextureLoadRequest& request, uint64_t faceSize, uint64_t total, int32_t width, int32_t height, int32_t depth)
{
    request.format = m_Format;
    request.path = PathToAbsolute(GetStreamData().path.c_str());
    request.fileOffset = uint32_t(GetStreamData().offset);
    request.fileSize = uint32_t(GetStreamData().size);
    request.faceSize = faceSize;
    request.sliceDataSize = total;
    request.imageSize = total;
    request.imageCount = 1;
    request.width = width;
    request.height = height;
    request.depth = depth;
    request.mipsDropped = 0;
    if (HasMipMap())
        request.flags |= AsyncTextureLoadRequest::kHasMips;
    SetUploaded(true);
}

void LayeredTexture::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}
