// What 2D arrays, cubemap arrays and volume textures share: the pixels in one CPU buffer of the
// texture's own, handed to the device with one call; the buffer goes after the upload unless the
// texture is readable. Each kind keeps its own extents, stored form and upload call.
//
// Main thread, except the stored form's reading (the loading thread).
#pragma once
#include <algorithm>
#include <climits>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/Graphics/ImageMipmaps.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Serialize/TransferFlags.h"

// What the readers of the texture arrays check before a stored buffer is taken: the extents the
// size arithmetic stays within, a format and mip count the extents hold, and a size field that is
// the byte count (or the pixels left to a stream file) and elementCount elements of the layout.
// Null when the stored fields agree, else the reason for "Texture '%s' has invalid image data (%s)".
const char* CheckStoredTextureArrayData(int32_t width, int32_t height, int64_t elementCount, TextureFormat format, int32_t mipCount, uint32_t dataSize,
    int32_t byteCount, uint64_t& elementSize);

// The set-up of a texture array, checked in this order: device support, format, width, height,
// element count, total size below 2 GiB. Every message starts with the script-visible type name.
struct TextureArraySetUp
{
    const char* typeName;
    bool supported;
    int32_t width;
    int32_t height;
    // The elements' height (a cube face's is its width, whatever height was asked).
    int32_t elementHeight;
    int32_t count;
    int32_t maxCount;
    const char* countName;
    int32_t elementsPerCount;
    TextureFormat format;
    bool mipChain;
};

class LayeredTexture : public Texture
{
public:
    ~LayeredTexture() override;

    void CleanupBeforeDestroy() override;
    void Reset() override;
    // Nothing for a plain load without a buffer; else the stream data's upload, else the buffer's.
    void PostLoad(int32_t mode) override;
    // Starts the upload of pixels kept in a stream file.
    void PostLoadThreaded() override;
    int64_t GetRuntimeMemorySize() const override { return int64_t(m_DataSize); }
    bool HasReloadableData() const override;
    bool IsReadable() const override { return m_IsReadable; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override;

    // The mip rebuild when asked, then the upload.
    void Apply(bool updateMipmaps);
    // The buffer to the device; nothing on a device without the kind.
    virtual void UploadTexture() = 0;
    virtual void RebuildMipMap() = 0;

    TextureFormat GetTextureFormat() const { return m_Format; }
    uint64_t GetDataSize() const { return m_DataSize; }
    uint8_t* GetImageData() const { return m_Data; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }

protected:
    LayeredTexture(MemLabelId label, ObjectCreationMode mode);

    // Deletes the device texture when one was uploaded.
    void DestroyGfxTexture();
    void FreeImageData();
    void ReportInvalidImageData(const char* reason);
    // After the kind's upload call: the ID map, the sampler settings, the name; the buffer goes
    // unless readable.
    void FinishUpload();
    // The stream region's request for one image of total bytes; marks the texture uploaded.
    void FillStreamUploadRequest(AsyncTextureLoadRequest& request, uint64_t faceSize, uint64_t total, int32_t width, int32_t height, int32_t depth);
    // The checks in order; a new buffer (bytes 0xFF) of count x elementsPerCount elements, each
    // its full chain with mipChain, or null (the error logged, or none when the allocation fails).
    uint8_t* AllocateTextureArrayBuffer(const TextureArraySetUp& setUp, int32_t& mipCount, uint64_t& elementSize, uint64_t& total);

    // The stored form's tail: the buffer (left out where it may be), then the stream data.
    template<class TransferFunction>
    void TransferImageDataWrite(TransferFunction& transfer, uint32_t dataSize);
    // The stored form's tail when reading: the old buffer and device texture go, the stored bytes
    // (with slackBytes more) are taken when reason is null. False, "Texture '%s' has invalid image
    // data (%s)" logged and no buffer, when reason is set, the bytes cannot be allocated, or none
    // are there where layoutBytes are needed.
    template<class TransferFunction>
    bool TransferImageDataRead(TransferFunction& transfer, int32_t byteCount, size_t slackBytes, uint64_t layoutBytes, const char* reason);

    TextureFormat m_Format = 5;
    uint8_t* m_Data = nullptr;
    uint64_t m_DataSize = 0;
    bool m_IsReadable = true;
};

// A new, empty texture of the kind, reset and post-loaded with the mode. Never null.
template<class TextureType>
TextureType* CreateLayeredTextureFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(TextureType) > 8 ? alignof(TextureType) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(TextureType), kAlignment);
    TextureType* texture = new (memory) TextureType(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}

template<class TransferFunction>
void LayeredTexture::TransferImageDataWrite(TransferFunction& transfer, uint32_t dataSize)
{
    const bool leaveOut = MayLeaveOutImageData(transfer);
    int32_t byteCount = m_Data != nullptr && !leaveOut ? int32_t(dataSize) : 0;
    transfer.TransferTypelessSize("image data", byteCount);
    transfer.TransferTypelessData(byteCount, byteCount > 0 ? m_Data : nullptr);
    transfer.TransferStreamingInfo("m_StreamData", GetStreamData());
}

template<class TransferFunction>
bool LayeredTexture::TransferImageDataRead(TransferFunction& transfer, int32_t byteCount, size_t slackBytes, uint64_t layoutBytes, const char* reason)
{
    FreeImageData();
    DestroyGfxTexture();
    uint8_t* data = nullptr;
    if (reason == nullptr && byteCount > 0)
    {
        data = static_cast<uint8_t*>(
            AllocateMemoryWithOptions(size_t(byteCount) + slackBytes, 32, MemLabelIdentifier::Texture, AllocateOptionMayFail, __FILE__, __LINE__));
        if (data == nullptr)
            reason = "its bytes cannot be allocated";
    }
    transfer.TransferTypelessData(byteCount, data);
    transfer.TransferStreamingInfo("m_StreamData", GetStreamData());
    if (reason == nullptr && byteCount == 0 && layoutBytes != 0 && GetStreamData().path.empty() && !MayLeaveOutImageData(transfer))
        reason = "no bytes where the layout needs them";
    if (reason != nullptr)
    {
        if (data != nullptr)
            KESTU_FREE(MemLabelIdentifier::Texture, data);
        ReportInvalidImageData(reason);
        return false;
    }
    m_Data = data;
    m_DataSize = data != nullptr ? uint64_t(byteCount) : 0;
    return true;
}
