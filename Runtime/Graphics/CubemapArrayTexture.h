// Cubemap arrays: count cubemaps of six square faces each, one format, in one CPU buffer of the
// texture's own (face f of cubemap c is element 6c + f; each element its mip chain largest first),
// handed to the device unchanged with one call. The buffer goes after the upload unless the
// texture is readable.
//
// Main thread, except the stored form's reading (the loading thread).
#pragma once
#include "Runtime/Graphics/LayeredTexture.h"

class ImageReference;

class CubemapArray : public LayeredTexture
{
    REGISTER_CLASS(CubemapArray, Texture);
    DECLARE_OBJECT_SERIALIZE()

public:
    CubemapArray(MemLabelId label, ObjectCreationMode mode);
    ~CubemapArray() override;

    // The stored byte count must be the field m_DataSize and 6 x count faces of the stored layout
    // (or 0 with the pixels in a stream file): otherwise "Texture '%s' has invalid image data
    // (%s)" and no buffer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The base's alone (no filter check, unlike the 2D array).
    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Width; }
    int32_t GetDepthOrSliceCount() const override { return 6 * m_CubemapCount; }
    TextureDimension GetDimension() const override { return kTexDimCubeArray; }
    bool FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop) override;

    // A new buffer (bytes 0xFF) of 6 x count faces of width x width (the height is checked, never
    // kept), each its full chain with mipChain. False, the texture as it was, with
    // "TextureCubeArray is not supported on this platform/GPU", "Invalid texture format (%i) for
    // TextureCubeArray", "TextureCubeArray has out of range width / height / cubemap count (got %i
    // max supported %i)" or "TextureCubeArray is too large; only support up to 2GB sizes", in that
    // order of checks, or without a message when the buffer cannot be allocated.
    bool InitTexture(int32_t width, int32_t height, int32_t cubemapCount, TextureFormat format, bool mipChain);
    // The buffer to the device; nothing on a device without cube arrays.
    void UploadTexture() override;
    // Every face's chain from its top level; "Rebuilding mipmaps of compressed CubemapArray
    // textures is not supported" for a compressed format.
    void RebuildMipMap() override;
    // The top level of face 0 blitted into the image; false without a buffer.
    bool ExtractImage(const ImageReference& destination) const;

    int32_t GetCubemapCount() const { return m_CubemapCount; }
    uint64_t GetFaceSize() const { return m_FaceSize; }

private:
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);

    int32_t m_Width = 0;
    int32_t m_CubemapCount = 0;
    uint32_t m_FaceSize = 0;
};

// A new, empty cubemap array, reset and post-loaded with the mode. Never null.
CubemapArray* CreateCubemapArrayFromCode(int32_t loadMode, MemLabelId label);

template<class TransferFunction>
void CubemapArray::Transfer(TransferFunction& transfer)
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
        // The set-up and the reader keep the buffer below 2 GiB.
        uint32_t dataSize = uint32_t(m_DataSize);
        int32_t colorSpace = m_ColorSpace > 0 ? 1 : 0;
        TRANSFER(m_Width);
        TRANSFER(m_CubemapCount);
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
void CubemapArray::TransferRead(TransferFunction& transfer)
{
    int32_t width = m_Width, count = m_CubemapCount;
    TextureFormat format = m_Format;
    int32_t mipCount = GetMipmapCount();
    uint32_t dataSize = uint32_t(m_DataSize);
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(count, "m_CubemapCount");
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

    uint64_t faceSize = 0;
    const char* reason = CheckStoredTextureArrayData(width, width, int64_t(count) * 6, format, mipCount, dataSize, byteCount, faceSize);
    if (!TransferImageDataRead(transfer, byteCount, 0, dataSize, reason))
    {
        m_Width = m_CubemapCount = 0;
        m_FaceSize = 0;
        SetMipCount(1);
        return;
    }
    m_Width = width;
    m_CubemapCount = count;
    m_Format = format;
    SetMipCount(mipCount);
    // The face size is below the size field, a 32-bit value.
    m_FaceSize = count > 0 && dataSize != 0 ? uint32_t(faceSize) : 0;
    SetTexelSize(width > 0 ? 1.0f / float(width) : 0.0f, width > 0 ? 1.0f / float(width) : 0.0f);
}
