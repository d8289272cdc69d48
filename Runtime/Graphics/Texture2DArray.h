// 2D texture arrays: depth equally sized slices of one format in one CPU buffer of the texture's
// own (slice after slice, each slice its mip chain largest first), handed to the device unchanged
// with one call. The buffer goes after the upload unless the texture is readable.
//
// Main thread, except the stored form's reading (the loading thread).
#pragma once
#include "Runtime/Graphics/LayeredTexture.h"

class ImageReference;

class Texture2DArray : public LayeredTexture
{
    REGISTER_CLASS(Texture2DArray, Texture);
    DECLARE_OBJECT_SERIALIZE()

public:
    Texture2DArray(MemLabelId label, ObjectCreationMode mode);
    ~Texture2DArray() override;

    // The stored byte count must be the field m_DataSize and depth slices of the stored layout
    // (or 0 with the pixels in a stream file): otherwise "Texture '%s' has invalid image data
    // (%s)" and no buffer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Point filtering where the device cannot filter the format, then the base's.
    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDepthOrSliceCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim2DArray; }
    bool FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop) override;

    // A new buffer (bytes 0xFF) of depth slices, each its full chain with mipChain. False, the
    // texture as it was, with "Texture2DArray is not supported on this platform/GPU", "Invalid
    // texture format (%i) for Texture2DArray", "Texture2DArray has out of range width / height /
    // depth (got %i max supported %i)" or "Texture2DArray is too large; only support up to 2GB
    // sizes", in that order of checks, or without a message when the buffer cannot be allocated.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);
    // The buffer to the device; nothing on a device without 2D arrays.
    void UploadTexture() override;
    // Every slice's chain from its top level; "Rebuilding mipmaps of compressed 2DArray textures
    // is not supported" for a compressed format.
    void RebuildMipMap() override;
    // The top level of slice 0 blitted into the image; false without a buffer.
    bool ExtractImage(const ImageReference& destination) const;

    int32_t GetDepth() const { return m_Depth; }
    uint64_t GetSliceSize() const { return m_SliceSize; }

private:
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
    uint64_t m_SliceSize = 0;
};

// A new, empty 2D array, reset and post-loaded with the mode. Never null.
Texture2DArray* CreateTexture2DArrayFromCode(int32_t loadMode, MemLabelId label);

template<class TransferFunction>
void Texture2DArray::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        TransferRead(transfer);
        return;
    }
    else
    {
        int32_t mipCount = GetMipmapCount();
        uint32_t dataSize = m_DataSize <= UINT32_MAX ? uint32_t(m_DataSize) : 0;
        int32_t colorSpace = m_ColorSpace > 0 ? 1 : 0;
        TRANSFER(m_Width);
        TRANSFER(m_Height);
        TRANSFER(m_Depth);
        TRANSFER(m_Format);
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Transfer(dataSize, "m_DataSize");
        TRANSFER(m_TextureSettings);
        transfer.Transfer(colorSpace, "m_ColorSpace");
        TRANSFER(m_IsReadable);
        transfer.Align();
        TransferImageDataWrite(transfer, dataSize);
    }
}

template<class TransferFunction>
void Texture2DArray::TransferRead(TransferFunction& transfer)
{
    int32_t width = m_Width, height = m_Height, depth = m_Depth;
    TextureFormat format = m_Format;
    int32_t mipCount = GetMipmapCount();
    uint32_t dataSize = uint32_t(std::min<uint64_t>(m_DataSize, UINT32_MAX));
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(depth, "m_Depth");
    transfer.Transfer(format, "m_Format");
    transfer.Transfer(mipCount, "m_MipCount");
    transfer.Transfer(dataSize, "m_DataSize");
    TRANSFER(m_TextureSettings);
    TRANSFER(m_ColorSpace);
    m_ColorSpace = m_ColorSpace > 0 ? 1 : 0;
    TRANSFER(m_IsReadable);
    transfer.Align();
    int32_t byteCount = 0;
    transfer.TransferTypelessSize("image data", byteCount);

    uint64_t sliceSize = 0;
    const char* reason = CheckStoredTextureArrayData(width, height, depth, format, mipCount, dataSize, byteCount, sliceSize);
    if (!TransferImageDataRead(transfer, byteCount, 0, dataSize, reason))
    {
        m_Width = m_Height = m_Depth = 0;
        m_SliceSize = 0;
        SetMipCount(1);
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    m_SliceSize = depth > 0 && dataSize != 0 ? sliceSize : 0;
    SetTexelSize(width > 0 ? 1.0f / float(width) : 0.0f, height > 0 ? 1.0f / float(height) : 0.0f);
}
