// Two-dimensional textures. A texture keeps an optional CPU copy of its pixels in a shared,
// reference-counted block (SharedTextureData) that the device holds too while it uploads from
// it: every writer unshares the block first (copy-on-write), so the device never sees bytes
// change under it. Devices without full non-power-of-two support get a resampled main image
// and a padded image under a second texture ID. Scripts read and write the CPU copy pixel by
// pixel or by rectangles and push it to the device with Apply.
//
// Main thread, except PostLoadThreaded (the loading thread) and the device's use of the blocks
// handed to it.
#pragma once
#include <cstdint>
#include <algorithm>
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Utilities/FormatString.h"

// One CPU image block: image count images of image size bytes, each with its mips, one after
// another, and one spare pixel so that a reader may overrun the last pixel by one. The bytes are
// allocated with the block's label (nothing allocates them where an allocation may not fail
// without a word) or left out altogether (sizes only).
class SharedTextureData : public SharedArrayData
{
public:
    // Null, with an error logged, when the bytes cannot be allocated. fill: 0xCD in every byte.
    static SharedTextureData* Create(MemLabelId label, int32_t width, int32_t height, TextureFormat format, uint64_t imageSize, int32_t imageCount,
        int32_t mipCount, bool allocateBytes, bool fill);
    // A private copy (label Texture, one reference) of the sizes and bytes; null when the bytes
    // cannot be allocated.
    SharedTextureData* Clone() const;
    // Through Create only.
    explicit SharedTextureData(MemLabelId label) : SharedArrayData(label) {}
    ~SharedTextureData() override;

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    uint64_t GetImageSize() const { return m_ImageSize; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetMipCount() const { return m_MipCount; }
    bool HasBytes() const { return !bytes.empty(); }
    uint8_t* GetData() { return bytes.data(); }
    const uint8_t* GetData() const { return bytes.data(); }
    uint64_t GetDataSize() const { return bytes.size(); }
    // Mip k of image i: its first byte (null without bytes or out of range) and its size, each
    // side >> k, at least 1.
    uint8_t* GetImageData(int32_t image, int32_t mip) const;
    int32_t GetMipWidth(int32_t mip) const;
    int32_t GetMipHeight(int32_t mip) const;
    // A view of the mip; without data for compressed formats, without bytes or out of range.
    ImageReference GetImageReference(int32_t image, int32_t mip) const;
    bool HasSameLayout(const SharedTextureData& other) const;

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_Format = 0;
    uint64_t m_ImageSize = 0;
    int32_t m_ImageCount = 0;
    int32_t m_MipCount = 1;
};

class Texture2D : public Texture
{
    REGISTER_CLASS(Texture2D, Texture);
    DECLARE_OBJECT_SERIALIZE()

public:
    // Makes the texture streaming manager and lets it follow the renderers; the clean-up waits
    // for its job.
    static void InitializeClass();
    static void CleanupClass();

    // Texture flags of InitTexture.
    enum : uint32_t
    {
        kMipmapsRequested = 1u << 0,
        kDontFillNewData = 1u << 2,
        kKeepDeviceTexture = 1u << 3, // re-initialising drops only the CPU block
        kNoCPUData = 1u << 4,         // the pixels live in a native texture registered from outside
        kUploadFlagBit3 = 1u << 5,    // handed to uploads as upload-flag bit 3
        kVariableSizeData = 1u << 6,  // crunched data
    };
    // The largest side.
    static constexpr int32_t kMaxSize = 16384;

    Texture2D(MemLabelId label, ObjectCreationMode mode);
    ~Texture2D() override;

    void CleanupBeforeDestroy() override;
    // Mode bit 5 (32): nothing; otherwise the stream data's upload, else the CPU copy's.
    void PostLoad(int32_t mode) override;
    // The mips the upload leaves out (streaming or the master limit).
    // Starts the upload of pixels kept in a stream file (PostLoad waits for it).
    void PostLoadThreaded() override;
    void Reset() override;
    int64_t GetRuntimeMemorySize() const override { return int64_t(sizeof(Texture2D)); }

    // Version 2 (version 1 stored "m_MipMap" for the mip count). What is read is checked against
    // itself before anything is allocated: a layout or byte count that does not agree leaves the
    // texture without data, with "Texture '%s' has invalid image data (%s)".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void ApplySettings() override;
    // The padded texture's ID while there is one.
    TextureID GetTextureID() const override;
    int32_t GetGLWidth() const override { return m_GLWidth; }
    int32_t GetGLHeight() const override { return m_GLHeight; }
    Vector2f GetTexelSize() const override;
    bool IsNPOTUsable() const override;
    bool HasReloadableData() const override;
    int32_t GetDataWidth() const override { return m_Width; }
    int32_t GetDataHeight() const override { return m_Height; }
    TextureDimension GetDimension() const override { return TextureDimension(m_TextureDimension); }
    bool UploadFromStreamData() override;
    // A crunched container read whole, its mips left out by the decrunch job.
    bool FillCrunchedUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop, bool wantsCPUImage);
    // A crunched image in a stream file is at most this large (a damaged size is refused).
    static constexpr uint64_t kMaxCrunchedImageBytes = 64ull * 1024 * 1024;
    // Makes the texture's CPU block for a readable streamed texture and has the read extract the
    // data into it (the request holds a reference); false when the block cannot be made.
    bool RequestCPUImage(AsyncTextureLoadRequest& request, int32_t mipCount);
    // Uncompressed data the device takes as it is; false for crunched data and sizes that need
    // a scaled or padded copy.
    bool FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop) override;
    bool IsReadable() const override { return m_IsReadable; }
    // Deletes the device textures; a texture made unreadable keeps them unless forced.
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    // The CPU copy again (or the file's fields, for a texture without one); nothing for a
    // texture made unreadable.
    void UploadToGfxDevice() override;

    // Creates or updates the device textures from the CPU block: "No texture data available to
    // upload" without one (a warning for a texture fed from outside).
    virtual void UploadTexture();
    // -1 until initialised.
    virtual TextureFormat GetTextureFormat() const { return m_TextureFormat; }
    // The format scripts see: the block's, else the texture's (-1 read as ARGB32).
    TextureFormat GetDataFormat() const;
    // The texture's layout and a new CPU block (flags kMipmapsRequested ...; mip count -1: one,
    // or the full chain of the device size with kMipmapsRequested; more than that chain holds
    // gives one). A native texture pointer registers it with the device instead of CPU data.
    // False with "Texture has out of range width / height" (sides 1 to 16384), "Invalid texture
    // format (%d) for Texture2D" or "TextureFormat %d is not supported on this platform", or
    // without a message when the sizes overflow or the block cannot be allocated (logged
    // there); the texture stays as it was.
    virtual bool InitTexture(int32_t width, int32_t height, TextureFormat format, uint32_t flags = 0, int32_t imageCount = 1, int32_t mipCount = -1,
        intptr_t nativeTexture = 0, int32_t nativeArgument = 0);
    // Replaces mip 0 of the device texture (or uploads it whole) from an image fed from outside
    // (video, camera); only for a texture without CPU block of the image's size and format.
    virtual bool UploadExternalImage(const ImageReference& image, int32_t deviceArgument);
    virtual void RebuildMipMapAndUpload();
    virtual void UploadWithoutMipRebuild();
    // Mips 1 and up of every image from mip 0; "Rebuilding mipmaps of compressed textures is not
    // supported" for compressed formats.
    virtual void RebuildMipMap();

    uint32_t GetTextureFlags() const { return m_TextureFlags; }
    int32_t GetImageCount() const { return m_ImageCount; }
    int32_t GetCompleteImageSize() const { return m_CompleteImageSize; }
    bool HasPaddedTexture() const { return (m_StateBits & kStatePaddedTexture) != 0; }
    TextureID GetUnpaddedTextureID() const { return m_TexID; }
    TextureID GetPaddedTextureID() const { return m_PaddedTexID; }
    bool IsMadeUnreadable() const { return m_MadeUnreadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    // As Apply's makeNoLongerReadable: the CPU copy goes after the next upload.
    void MakeNoLongerReadable()
    {
        m_IsReadable = false;
        m_MadeUnreadable = true;
    }
    bool GetStreamingMipmaps() const { return m_StreamingMipmaps; }
    int32_t GetStreamingMipmapsPriority() const { return m_StreamingMipmapsPriority; }
    // The slot in the texture streaming manager's lists; -1 while not registered.
    int32_t GetStreamingIndex() const { return m_StreamingIndex; }
    void SetStreamingIndex(int32_t index) { m_StreamingIndex = index; }
    // Stream settings, as loading sets them.
    void SetStreamingMipmaps(bool streaming, int32_t priority)
    {
        m_StreamingMipmaps = streaming;
        m_StreamingMipmapsPriority = priority;
    }
    // The mips PostLoadThreaded found the upload must leave out.
    int32_t GetMipsToDropAtUpload() const { return m_MipsToDropAtUpload; }

    // The CPU block (null when there is none).
    SharedTextureData* GetImageData() const { return m_TexData; }
    // Makes the block the texture's own before a write (copy-on-write).
    void UnshareTextureData();
    // Unshared, the update count raised: a writable view of the mip. False without block, for
    // an empty byte array and for compressed formats.
    bool GetWriteImageReference(ImageReference& image, int32_t imageIndex, int32_t mip);
    // Adopts another texture's block when there is none yet or the layouts agree.
    bool ShareImageData(SharedTextureData* data);
    // Copies the image (mip 0, or with pickNearestMip the mip that best fits) into the
    // destination with the blit mode; mode 0 pads the rest of the destination by its edges.
    // False with "Texture is not accessible." without block.
    bool ExtractImage(const ImageReference& destination, ImageBlitMode mode, bool pickNearestMip, int32_t imageIndex) const;

    // Pixel access for scripts (each but GetPixels32, SetPixels32 and ReadPixels checks the
    // readability first and logs once per text and texture when it fails).
    void SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color);
    bool SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBAf* colors, int64_t colorCount, int32_t mip, int32_t image);
    ColorRGBAf GetPixelBilinear(int32_t image, float u, float v);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBAf* colors, int32_t image);
    bool GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, ColorRGBA32* colors, int32_t image);
    // Image 0; the buffer must hold the mip (for compressed formats, at least the format's
    // minimum size per side).
    bool GetPixels32(int32_t mip, ColorRGBA32* colors, int64_t colorCount);
    bool SetPixels32(int32_t mip, const ColorRGBA32* colors, int64_t colorCount);
    // Compressed formats upload as they are; others rebuild their mips first when asked.
    // makeNoLongerReadable drops the CPU copy after the upload.
    void Apply(bool updateMipmaps, bool makeNoLongerReadable);
    // Flags of ReadPixels: bit 0 flips the written rows, bits 8 and up rebuild the mips.
    enum : uint32_t
    {
        kReadPixelsFlipY = 1u,
        kReadPixelsRebuildMips = 0xFFFFFF00u,
    };
    // The active render target's rectangle into the image at (x, y); a negative source corner
    // shortens the rectangle, the destination's edge cuts it.
    bool ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destinationX, int32_t destinationY, uint32_t flags);

    // State bits.
    enum : uint8_t
    {
        kStatePowerOfTwo = 1u << 0,
        kStatePaddedTexture = 1u << 1,
    };

protected:
    // Drops the CPU block (one reference).
    void ReleaseImageData();
    // A Crunch format, or data flagged as crunched.
    bool IsCrunched() const;

private:
    // The block's layout checked: empty when the stored texture has none.
    struct StoredLayout;
    template<class TransferFunction>
    void TransferRead(TransferFunction& transfer);
    template<class TransferFunction>
    void TransferWrite(TransferFunction& transfer);
    // The fields read, checked; false with the reason.
    bool CheckStoredLayout(const StoredLayout& layout, basic_string& reason) const;
    // 1 (made 2 at upload) or 2; a subclass that answers its own dimension may also store that.
    bool IsStoredDimensionValid(int32_t dimension) const;
    // Takes a checked layout and a block; the old block and device textures go.
    void AdoptStoredLayout(const StoredLayout& layout, SharedTextureData* data);
    void ReportInvalidImageData(const basic_string& reason);
    // Deletes the device textures (or forgets the native one) now.
    void DeleteGfxTextures();
    void SetPowerOfTwoBit();
    bool PrepareUploadImages(SharedTextureData*& mainImage, SharedTextureData*& paddedImage);
    bool UploadImage(SharedTextureData* image, TextureID textureID, int32_t mipCount, uint32_t uploadFlags, bool padded);
    // The once-per-text-and-texture readability errors; false when pixels cannot be accessed.
    bool CheckReadable();
    // "<operation> called on an undefined image (valid values are 0 - %d"; false when outside.
    bool CheckImageIndex(const char* operation, int32_t image);

    int32_t m_TextureDimension;
    int32_t m_Width;
    int32_t m_Height;
    TextureFormat m_TextureFormat;
    int32_t m_CompleteImageSize;
    int32_t m_ImageCount;
    int32_t m_GLWidth;
    int32_t m_GLHeight;
    uint32_t m_TextureFlags;
    uint8_t m_StateBits;
    bool m_IsReadable;
    bool m_StreamingMipmaps;
    int32_t m_StreamingMipmapsPriority;
    bool m_MadeUnreadable;
    TextureID m_PaddedTexID;
    int32_t m_StreamingIndex;
    int32_t m_MipsToDropAtUpload;
};

// The mip levels to drop from a source so that it is no larger than the target: the larger of
// L(source width) - L(target width) and the same of the heights, at least 0, where L(x) is
// log2 of x rounded up.
int32_t ComputeMipLevelOffset(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);
// A side of the device texture: rounded to the format's block, then to a power of two where the
// device's non-power-of-two support (for compressed formats, its compressed rule) asks for it.
int32_t ComputeTextureGPUSize(int32_t size, bool hasMips, TextureFormat format);

// The one way native code makes a new, empty texture at run time: constructed in memory of the
// label, given a new run-time instance ID, reset to its defaults and post-loaded with the mode.
// Running out of memory is fatal; never null.
Texture2D* CreateTexture2DFromCode(int32_t loadMode, MemLabelId label);

struct Texture2D::StoredLayout
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t completeImageSize = 0;
    TextureFormat format = 0;
    int32_t mipCount = 1;
    int32_t imageCount = 0;
    int32_t byteCount = 0;
    int32_t dimension = kTexDimNone;
    bool streamed = false;
    bool mayLeaveOutData = false;
};

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    Texture::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
        TransferRead(transfer);
    else
        TransferWrite(transfer);
}

template<class TransferFunction>
void Texture2D::TransferWrite(TransferFunction& transfer)
{
    SharedTextureData* data = m_TexData;
    int32_t width = data != nullptr ? data->GetWidth() : 0;
    int32_t height = data != nullptr ? data->GetHeight() : 0;
    int32_t completeImageSize = data != nullptr ? int32_t(data->GetImageSize()) : 0;
    TextureFormat format = data != nullptr ? data->GetFormat() : 0;
    int32_t mipCount = data != nullptr ? data->GetMipCount() : 1;
    int32_t imageCount = data != nullptr ? data->GetImageCount() : 0;
    transfer.Transfer(width, "m_Width");
    transfer.Transfer(height, "m_Height");
    transfer.Transfer(completeImageSize, "m_CompleteImageSize");
    transfer.Transfer(format, "m_TextureFormat");
    transfer.Transfer(mipCount, "m_MipCount");
    TRANSFER(m_IsReadable);
    TRANSFER(m_StreamingMipmaps);
    transfer.Align();
    TRANSFER(m_StreamingMipmapsPriority);
    transfer.Align();
    transfer.Transfer(imageCount, "m_ImageCount");
    TRANSFER(m_TextureDimension);
    TRANSFER(m_TextureSettings);
    TRANSFER(m_LightmapFormat);
    TRANSFER(m_ColorSpace);
    // The bytes stay out of copies of a texture that is not readable, and out of a texture whose
    // pixels live in a stream file.
    const bool leaveOut = MayLeaveOutImageData(transfer) || !GetStreamData().path.empty();
    const bool hasBytes = data != nullptr && data->HasBytes() && !leaveOut;
    const uint64_t bytes = hasBytes ? data->GetImageSize() * uint64_t(data->GetImageCount()) : 0;
    int32_t byteCount = bytes <= uint64_t(INT32_MAX) ? int32_t(bytes) : 0;
    transfer.TransferTypelessSize("image data", byteCount);
    transfer.TransferTypelessData(byteCount, byteCount > 0 ? data->GetData() : nullptr);
    transfer.TransferStreamingInfo("m_StreamData", GetStreamData());
}

template<class TransferFunction>
void Texture2D::TransferRead(TransferFunction& transfer)
{
    StoredLayout layout;
    int32_t dimension = m_TextureDimension;
    transfer.Transfer(layout.width, "m_Width");
    transfer.Transfer(layout.height, "m_Height");
    transfer.Transfer(layout.completeImageSize, "m_CompleteImageSize");
    transfer.Transfer(layout.format, "m_TextureFormat");
    bool mipMap = false;
    const bool oldMipField = transfer.IsVersionSmallerOrEqual(1);
    if (oldMipField)
        transfer.Transfer(mipMap, "m_MipMap");
    else
        transfer.Transfer(layout.mipCount, "m_MipCount");
    TRANSFER(m_IsReadable);
    TRANSFER(m_StreamingMipmaps);
    transfer.Align();
    TRANSFER(m_StreamingMipmapsPriority);
    transfer.Align();
    transfer.Transfer(layout.imageCount, "m_ImageCount");
    transfer.Transfer(dimension, "m_TextureDimension");
    TRANSFER(m_TextureSettings);
    TRANSFER(m_LightmapFormat);
    TRANSFER(m_ColorSpace);
    m_ColorSpace = m_ColorSpace != 0 ? 1 : 0;
    layout.dimension = dimension;
    m_TextureDimension = dimension;
    if (oldMipField)
    {
        const bool sizesValid = layout.width >= 0 && layout.height >= 0 && layout.width <= kMaxSize && layout.height <= kMaxSize;
        layout.mipCount = mipMap && sizesValid
                              ? std::max(1, CalculateMipMapCount3D(ComputeTextureGPUSize(layout.width, true, layout.format),
                                                ComputeTextureGPUSize(layout.height, true, layout.format), 1))
                              : 1;
    }

    transfer.TransferTypelessSize("image data", layout.byteCount);
    layout.mayLeaveOutData = MayLeaveOutImageData(transfer);
    basic_string reason(MemLabelIdentifier::TempAlloc);
    SharedTextureData* data = nullptr;
    bool valid = CheckStoredLayout(layout, reason);
    if (valid && layout.byteCount > 0)
    {
        const MemLabelId label = GetMemoryLabel() == MemLabelIdentifier::TextureCache ? MemLabelIdentifier::TextureCache : MemLabelIdentifier::Texture;
        data = SharedTextureData::Create(label, layout.width, layout.height, layout.format, uint64_t(layout.completeImageSize), layout.imageCount, layout.mipCount,
            true, false);
        valid = data != nullptr;
        if (!valid)
            reason = "its bytes cannot be allocated";
    }
    transfer.TransferTypelessData(layout.byteCount, data != nullptr ? data->GetData() : nullptr);
    transfer.TransferStreamingInfo("m_StreamData", GetStreamData());
    layout.streamed = !GetStreamData().path.empty();
    if (valid && layout.byteCount == 0 && !layout.streamed && !layout.mayLeaveOutData && uint64_t(layout.completeImageSize) * uint64_t(layout.imageCount) != 0)
    {
        reason = FormatString("no bytes where %d images of %d bytes are stored", int(layout.imageCount), int(layout.completeImageSize));
        valid = false;
    }
    if (!valid)
    {
        if (data != nullptr)
            data->Release();
        ReportInvalidImageData(reason);
        StoredLayout empty;
        empty.format = layout.format;
        if (!IsStoredDimensionValid(layout.dimension))
            m_TextureDimension = kTexDimNone;
        AdoptStoredLayout(empty, nullptr);
        return;
    }
    if (data == nullptr)
        data = SharedTextureData::Create(MemLabelIdentifier::Texture, layout.width, layout.height, layout.format, uint64_t(layout.completeImageSize), layout.imageCount,
            layout.mipCount, false, false);
    if (data != nullptr && data->HasBytes() && transfer.IsSwappingBytes())
    {
        // Packed 16-bit and 32-bit float pixels were stored in the other byte order.
        uint8_t* bytes = data->GetData();
        const uint64_t count = data->GetImageSize() * uint64_t(data->GetImageCount());
        if (layout.format == kTexFormatARGB4444 || layout.format == kTexFormatRGB565 || layout.format == kTexFormatRGBA4444)
        {
            for (uint64_t i = 0; i + 1 < count; i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        else if (layout.format == kTexFormatARGBFloat)
        {
            for (uint64_t i = 0; i + 3 < count; i += 4)
            {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
        }
    }
    AdoptStoredLayout(layout, data);
}
