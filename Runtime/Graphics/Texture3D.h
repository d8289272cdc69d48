// Volume textures: width x height x depth texels of one uncompressed format in one CPU buffer of
// the texture's own (levels largest first, each level its depth slices in order, each slice row
// by row; every level shrinks in all three directions), handed to the device with one call. The
// buffer goes after the upload unless the texture is readable. No colour space is stored or
// uploaded with: the linear graphics format always goes to the device.
//
// Main thread, except the stored form's reading (the loading thread).
#pragma once
#include "Runtime/Graphics/LayeredTexture.h"
#include "Runtime/Math/Color.h"

class Texture3D : public LayeredTexture
{
    REGISTER_CLASS(Texture3D, Texture);
    DECLARE_OBJECT_SERIALIZE()

public:
    // The largest extent on any axis, whatever the device.
    static constexpr int32_t kMaxExtent = 2048;

    Texture3D(MemLabelId label, ObjectCreationMode mode);
    ~Texture3D() override;

    // Version 2 (version 1 stored "m_MipMap" for the mip count). The stored byte count must be
    // the field m_DataSize and the size of the stored layout (or 0 with the pixels in a stream
    // file): otherwise "Texture '%s' has invalid image data (%s)" and no buffer.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Point filtering where the device cannot filter the format, then the base's.
    void ApplySettings() override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    int32_t GetDepthOrSliceCount() const override { return m_Depth; }
    TextureDimension GetDimension() const override { return kTexDim3D; }
    bool FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop) override;

    // A new buffer (bytes 0xCD and one pixel of slack) of the volume, its full chain with
    // mipChain. False, the texture as it was, with "NPOT Texture3D is not supported (%dx%dx%d)",
    // "Invalid texture format (%d) for Texture3D", "Texture3D does not support compressed
    // formats (format %d)", "Texture3D has out of range width / height / depth (%dx%dx%d, max
    // allowed %d)" or "Texture3D (%dx%dx%d) is too large, currently up to 2GB is allowed", in that
    // order of checks, or without a message when the buffer cannot be allocated.
    bool InitTexture(int32_t width, int32_t height, int32_t depth, TextureFormat format, bool mipChain);
    // The buffer to the device; nothing on a device without volume textures.
    void UploadTexture() override;
    // Every level from the top one over the whole volume; "Rebuilding mipmaps of compressed
    // textures is not supported" for a compressed format.
    void RebuildMipMap() override;
    // The whole level as float colours, slices one after another. False (with "Texture has no
    // data" or "Invalid mip level") without a buffer or for a level outside the chain.
    bool GetPixels(ColorRGBAf* colors, int32_t mip) const;

    int32_t GetDepth() const { return m_Depth; }

private:
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_Depth = 0;
};

// Bytes of levels 0 to mipCount - 1 of a width x height x depth volume, in 64-bit arithmetic.
uint64_t ComputeTexture3DSize(int32_t mipCount, int32_t width, int32_t height, int32_t depth, TextureFormat format);

// A new, empty volume texture, reset and post-loaded with the mode. Never null.
Texture3D* CreateTexture3DFromCode(int32_t loadMode, MemLabelId label);

template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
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
        TRANSFER(m_Width);
        TRANSFER(m_Height);
        TRANSFER(m_Depth);
        TRANSFER(m_Format);
        transfer.Transfer(mipCount, "m_MipCount");
        transfer.Align();
        transfer.Transfer(dataSize, "m_DataSize");
        TRANSFER(m_TextureSettings);
        TRANSFER(m_IsReadable);
        transfer.Align();
        TransferImageDataWrite(transfer, dataSize);
    }
}

template<class TransferFunction>
void Texture3D::TransferRead(TransferFunction& transfer)
{
    int32_t width = m_Width, height = m_Height, depth = m_Depth;
    TextureFormat format = m_Format;
    int32_t mipCount = GetMipmapCount();
    bool mipMap = false;
    uint32_t dataSize = 0;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(depth, "m_Depth");
    transfer.Transfer(format, "m_Format");
    const bool oldMipField = transfer.IsVersionSmallerOrEqual(1);
    if (oldMipField)
        transfer.Transfer(mipMap, "m_MipMap");
    else
        transfer.Transfer(mipCount, "m_MipCount");
    transfer.Align();
    transfer.Transfer(dataSize, "m_DataSize");
    TRANSFER(m_TextureSettings);
    TRANSFER(m_IsReadable);
    transfer.Align();
    int32_t byteCount = 0;
    transfer.TransferTypelessSize("image data", byteCount);

    const bool extentsValid = width >= 0 && height >= 0 && depth >= 0 && width <= kMaxExtent && height <= kMaxExtent && depth <= kMaxExtent;
    if (oldMipField)
        mipCount = mipMap && extentsValid ? CalculateMipMapCount3D(width, height, depth) : 1;
    const char* reason = nullptr;
    uint64_t expected = 0;
    if (!extentsValid)
        reason = "extents out of range";
    else if (!IsValidTextureFormat(format) || IsCompressedTextureFormat(format))
        reason = "a format volume textures do not take";
    else if (mipCount < 1 || mipCount > std::max(CalculateMipMapCount3D(width, height, depth), 1))
        reason = "a mip count the extents do not hold";
    else if ((expected = ComputeTexture3DSize(mipCount, width, height, depth, format)) != dataSize || (byteCount != 0 && uint64_t(byteCount) != expected) || byteCount < 0)
        reason = "a byte count that does not match its layout";

    // One pixel of slack past the last level, as the set-up gives.
    if (!TransferImageDataRead(transfer, byteCount, reason == nullptr ? size_t(GetBytesPerPixel(format)) : 0, expected, reason))
    {
        m_Width = m_Height = m_Depth = 0;
        SetMipCount(1);
        return;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    SetMipCount(mipCount);
    SetTexelSize(width > 0 ? 1.0f / float(width) : 0.0f, height > 0 ? 1.0f / float(height) : 0.0f);
}
