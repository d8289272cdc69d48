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

Texture2DArray::Texture2DArray(MemLabelId label, ObjectCreationMode mode)
    : LayeredTexture(label, mode)
{
}

Texture2DArray::~Texture2DArray()
{
    DestroyGfxTexture();
}

bool Texture2DArray::InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t maxSlices = int32_t(std::min<uint32_t>(caps.maxTextureArraySlices, INT32_MAX));
    const TextureArraySetUp setUp{"Texture2DArray", caps.has2DArrayTextures, width, height, height, depth, maxSlices, "depth", 1, format, mipChain};
    int32_t mipCount = 1;
    uint64_t sliceSize = 0, total = 0;
    uint8_t* data = AllocateTextureArrayBuffer(setUp, mipCount, sliceSize, total);
    if (data == nullptr)
        return false;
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
    FinishUpload();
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
    FillStreamUploadRequest(request, m_SliceSize, total, m_Width, m_Height, GetDepthOrSliceCount());
    return true;
}

Texture2DArray* CreateTexture2DArrayFromCode(int32_t loadMode, MemLabelId label)
{
    return CreateLayeredTextureFromCode<Texture2DArray>(loadMode, label);
}
