#include "Runtime/Graphics/CubemapArrayTexture.h"
#include <cstring>
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/AsyncTextureLoadRequest.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_REGISTER_CLASS(CubemapArray, 188);
IMPLEMENT_OBJECT_SERIALIZE(CubemapArray)

namespace
{
constexpr size_t kCubeArrayBufferAlignment = 32;
constexpr int32_t kCubeArrayPostLoadIgnoredBits = 4;
constexpr int32_t kCubeArrayFaceCount = 6;
constexpr uint64_t kCubeArrayMaxTotalSize = uint64_t(1) << 31;
} // namespace

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
{
}

CubemapArray::~CubemapArray()
{
    FreeImageData();
    DestroyGfxTexture();
}

void CubemapArray::CleanupBeforeDestroy()
{
    DestroyGfxTexture();
    Texture::CleanupBeforeDestroy();
}

void CubemapArray::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

void CubemapArray::FreeImageData()
{
    if (m_Data != nullptr)
        KESTU_FREE(MemLabelIdentifier::Texture, m_Data);
    m_Data = nullptr;
    m_DataSize = 0;
}

void CubemapArray::DestroyGfxTexture()
{
    if (!IsUploaded())
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice()->DeleteTexture(GetTextureID());
    SetUploaded(false);
}

void CubemapArray::ReportInvalidImageData(const char* reason)
{
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Texture '%s' has invalid image data (%s)", GetName(), reason);
}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!caps.hasCubeArrayTextures)
    {
        ErrorStringObject("TextureCubeArray is not supported on this platform/GPU", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        ErrorStringObject(FormatString("Invalid texture format (%i) for TextureCubeArray", int(format)).c_str(), GetInstanceID());
        return false;
    }
    const int32_t maxSize = int32_t(std::min<uint32_t>(caps.maxTextureSize, INT32_MAX));
    const int32_t maxCount = int32_t(std::min<uint32_t>(caps.maxTextureArraySlices, INT32_MAX) / kCubeArrayFaceCount);
    if (width < 1 || width > maxSize)
    {
        ErrorStringObject(FormatString("TextureCubeArray has out of range width (got %i max supported %i)", width, maxSize).c_str(), GetInstanceID());
        return false;
    }
    if (height < 1 || height > maxSize)
    {
        ErrorStringObject(FormatString("TextureCubeArray has out of range height (got %i max supported %i)", height, maxSize).c_str(), GetInstanceID());
        return false;
    }
    if (cubemapCount < 1 || cubemapCount > maxCount)
    {
        ErrorStringObject(FormatString("TextureCubeArray has out of range cubemap count (got %i max supported %i)", cubemapCount, maxCount).c_str(), GetInstanceID());
        return false;
    }
    const int32_t mipCount = mipChain ? CalculateMipMapCount3D(width, width, 1) : 1;
    const uint64_t faceSize = CalculateImageSizeWithMips(width, width, format, mipCount);
    const uint64_t faces = uint64_t(cubemapCount) * kCubeArrayFaceCount;
    // Faces of at most 2^32 texels stay below 2^37 bytes; the product is compared by division.
    if (faceSize == 0 || faceSize >= kCubeArrayMaxTotalSize || faces >= (kCubeArrayMaxTotalSize + faceSize - 1) / faceSize)
    {
        ErrorStringObject("TextureCubeArray is too large; only support up to 2GB sizes", GetInstanceID());
        return false;
    }
    const uint64_t total = faceSize * faces;
    uint8_t* data = static_cast<uint8_t*>(AllocateMemoryWithOptions(size_t(total), kCubeArrayBufferAlignment, MemLabelIdentifier::Texture, AllocateOptionMayFail, __FILE__, __LINE__));
    if (data == nullptr)
        return false;
    std::memset(data, 0xFF, size_t(total));
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    SetMipCount(mipCount);
    FreeImageData();
    DestroyGfxTexture();
    m_Data = data;
    m_DataSize = uint32_t(total);
    m_FaceSize = uint32_t(faceSize);
    SetTexelSize(1.0f / float(width), 1.0f / float(width));
    return true;
}

void CubemapArray::ApplySettings()
{
    Texture::ApplySettings();
}

bool CubemapArray::HasReloadableData() const
{
    return m_Data != nullptr || HasPersistentData();
}

void CubemapArray::PostLoad(int32_t mode)
{
    Texture::PostLoad(mode);
    if ((mode & ~kCubeArrayPostLoadIgnoredBits) == 0 && m_Data == nullptr)
        return;
    if (!UploadFromStreamData())
        UploadTexture();
}

void CubemapArray::PostLoadThreaded()
{
    Texture::PostLoadThreaded();
    StartAsyncUpload(0, true);
}

void CubemapArray::UnloadFromGfxDevice(bool)
{
    DestroyGfxTexture();
}

void CubemapArray::UploadToGfxDevice()
{
    if (m_Data == nullptr && ReloadFromDisk(nullptr, m_IsReadable))
        return;
    UploadTexture();
}

void CubemapArray::UploadTexture()
{
    if (!GetGraphicsCaps().hasCubeArrayTextures || m_Data == nullptr || m_FaceSize == 0 || !IsGfxDeviceCreated())
        return;
    // The set-up and the reader keep the buffer below 2 GiB and a whole number of faces.
    const uint64_t total = uint64_t(m_FaceSize) * uint64_t(std::max(m_CubemapCount, 0)) * kCubeArrayFaceCount;
    if (total > std::min<uint64_t>(m_DataSize, INT32_MAX))
        return;
    GfxDevice& device = *GetGfxDevice();
    device.UploadTextureCubeArray(GetTextureID(), m_Data, int32_t(total), int32_t(m_FaceSize), m_Width, m_CubemapCount,
        GetGraphicsFormat(m_Format, GetActiveTextureColorSpace() != 0), GetMipmapCount(), 0);
    InsertTextureIDIntoMap(GetTextureID(), this);
    ApplySettings();
    SetUploaded(true);
    device.SetTextureName(GetTextureID(), GetName());
    if (!m_IsReadable)
        FreeImageData();
}

void CubemapArray::RebuildMipMap()
{
    if (GetMipmapCount() == 1 || m_Data == nullptr || m_CubemapCount <= 0)
        return;
    if (IsCompressedTextureFormat(m_Format))
    {
        ErrorStringObject("Rebuilding mipmaps of compressed CubemapArray textures is not supported", GetInstanceID());
        return;
    }
    for (int32_t face = 0; face < kCubeArrayFaceCount * m_CubemapCount; ++face)
        CreateMipMap(m_Data + uint64_t(face) * m_FaceSize, m_Width, m_Width, 1, m_Format, GetMipmapCount());
}

void CubemapArray::Apply(bool updateMipmaps)
{
    if (updateMipmaps)
        RebuildMipMap();
    UploadTexture();
}

bool CubemapArray::ExtractImage(const ImageReference& destination) const
{
    if (m_Data == nullptr)
        return false;
    BlitImage(destination, ImageReference(m_Width, m_Width, GetRowBytesFromWidthAndFormat(m_Width, m_Format), m_Format, m_Data), kImageBlitCopy);
    return true;
}

bool CubemapArray::FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t)
{
    const uint64_t offset = GetStreamData().offset;
    const uint64_t size = GetStreamData().size;
    // The decrunch job unpacks one image: crunched faces are not uploaded from the stream.
    if (GetCrunchBaseFormat(m_Format) != m_Format || offset > UINT32_MAX || size > UINT32_MAX || m_CubemapCount <= 0 || m_FaceSize == 0)
        return false;
    const uint64_t total = CalculateImageSizeWithMips(m_Width, m_Width, m_Format, GetMipmapCount()) * uint64_t(GetDepthOrSliceCount());
    request.format = m_Format;
    request.path = PathToAbsolute(GetStreamData().path.c_str());
    request.fileOffset = uint32_t(offset);
    request.fileSize = uint32_t(size);
    request.faceSize = m_FaceSize;
    request.sliceDataSize = total;
    request.imageSize = total;
    request.imageCount = 1;
    request.width = m_Width;
    request.height = m_Width;
    request.secondCount = m_CubemapCount;
    request.depth = GetDepthOrSliceCount();
    request.mipsDropped = 0;
    if (HasMipMap())
        request.flags |= AsyncTextureLoadRequest::kHasMips;
    SetUploaded(true);
    return true;
}

CubemapArray* CreateCubemapArrayFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(CubemapArray) > 8 ? alignof(CubemapArray) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(CubemapArray), kAlignment);
    CubemapArray* texture = new (memory) CubemapArray(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}
