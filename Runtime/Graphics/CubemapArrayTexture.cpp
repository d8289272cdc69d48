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
constexpr int32_t kCubeArrayFaceCount = 6;
} // namespace

CubemapArray::CubemapArray(MemLabelId label, ObjectCreationMode mode)
    : LayeredTexture(label, mode)
{
}

CubemapArray::~CubemapArray()
{
    DestroyGfxTexture();
}

bool CubemapArray::InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t maxCount = int32_t(std::min<uint32_t>(caps.maxTextureArraySlices, INT32_MAX) / kCubeArrayFaceCount);
    const TextureArraySetUp setUp{
        "TextureCubeArray", caps.hasCubeArrayTextures, width, height, width, cubemapCount, maxCount, "cubemap count", kCubeArrayFaceCount, format, mipChain};
    int32_t mipCount = 1;
    uint64_t faceSize = 0, total = 0;
    uint8_t* data = AllocateTextureArrayBuffer(setUp, mipCount, faceSize, total);
    if (data == nullptr)
        return false;
    m_Width = width;
    m_CubemapCount = cubemapCount;
    m_Format = format;
    SetMipCount(mipCount);
    FreeImageData();
    DestroyGfxTexture();
    m_Data = data;
    m_DataSize = total;
    m_FaceSize = uint32_t(faceSize);
    SetTexelSize(1.0f / float(width), 1.0f / float(width));
    return true;
}

void CubemapArray::ApplySettings()
{
    Texture::ApplySettings();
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
    FinishUpload();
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
    FillStreamUploadRequest(request, m_FaceSize, total, m_Width, m_Width, GetDepthOrSliceCount());
    request.secondCount = m_CubemapCount;
    return true;
}

CubemapArray* CreateCubemapArrayFromCode(int32_t loadMode, MemLabelId label)
{
    return CreateLayeredTextureFromCode<CubemapArray>(loadMode, label);
}
