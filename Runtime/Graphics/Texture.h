// The base of every texture class: the sampler settings, the device texture ID (from
// construction to clean-up), texel size, mip count, the colour-space and lightmap-format tags,
// the fallback fields every texture stores, the place of pixel data kept in a stream file, and
// the engine-wide texture switches (master mip limit, anisotropic filtering mode). Settings reach
// the device through one path: Texture::ApplySettings, TextureSettings::Apply,
// GfxDevice::SetTextureParams. UploadTexture2DData is the one routine that gives a 2D image to
// the device.
//
// Main thread, except UploadTexture2DData, which the asynchronous upload also runs.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/StreamingInfo.h"
#include "Runtime/Serialize/TransferFlags.h"

class GfxDevice;
class SharedTextureData;
struct AsyncTextureLoadRequest;

enum TextureFilterMode : int32_t
{
    kTexFilterNearest = 0,
    kTexFilterBilinear = 1,
    kTexFilterTrilinear = 2,
};

enum TextureWrapMode : int32_t
{
    kTexWrapRepeat = 0,
    kTexWrapClamp = 1,
    kTexWrapMirror = 2,
    kTexWrapMirrorOnce = 3,
};

// A texture's sampler settings (stored as "GLTextureSettings").
struct TextureSettings
{
    int32_t m_FilterMode;
    int32_t m_Aniso; // 0: none
    float m_MipBias;
    int32_t m_WrapU;
    int32_t m_WrapV;
    int32_t m_WrapW;

    TextureSettings() { Reset(); }
    // Bilinear, anisotropy 1, no bias, repeat.
    void Reset();
    // Filter into 0..2 and wraps into 0..3; anisotropy and bias stay.
    void CheckConsistency();
    // Hands the settings to the main-thread device for the texture, adjusted to what the device
    // and the texture allow (wraps clamped, clamp for non-power-of-two 2D textures without full
    // support, mirror for mirror once without it, bilinear for trilinear without mips, the
    // global anisotropy limits). Nothing without a device. The asynchronous upload names the
    // device it runs on (its thread's, not the main thread's).
    void Apply(TextureID texture, TextureDimension dimension, bool hasMips, int32_t colorSpace, int32_t samplerUsage, bool nonPowerOfTwo,
        GfxDevice* device = nullptr) const;
    // Point filtering when the device cannot filter the format along its fallback chain.
    void ClearFilterIfUnsupported(TextureFormat format);

    // The anisotropy every apply keeps within; set by SetAnisotropicFilteringMode.
    static void SetAnisoLimits(int32_t minimum, int32_t maximum);
    static void GetAnisoLimits(int32_t& minimum, int32_t& maximum);

    static const char* GetTypeString() { return "GLTextureSettings"; }
    // Version 2; version 1 stored one "m_WrapMode" for the three axes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One 2D image with its mips for the device (UploadTexture2DData).
struct TextureUploadInstruction
{
    TextureID textureID = 0;
    const uint8_t* data = nullptr;
    uint64_t dataSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    // Mips already left out of the front of the data.
    int32_t droppedMips = 0;
    TextureFormat format = 0;
    TextureFormat forcedFallbackFormat = 0;
    uint32_t uploadFlags = 0; // bit 2: the data is crunched
    int32_t lightmapFormat = 0;
    int32_t colorSpace = 0;
    int32_t masterTextureLimit = 0;
    GfxDevice* device = nullptr; // null: the main-thread device
    bool padded = false;
    bool downscaleFallback = false;
};

// Gives the image to the device: crunched data is unpacked first, the master limit's mips are
// left out (a 1x1 ARGB32 stand-in when the size cannot be reached), the texture format becomes
// the device's graphics format (sRGB for a non-zero colour space where the format has one).
// False, with a logged error, when nothing was uploaded.
bool UploadTexture2DData(const TextureUploadInstruction& instruction);

class Texture : public NamedObject
{
    REGISTER_CLASS(Texture, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    // The sampler usage textures hand the device; render textures answer their own.
    static constexpr int32_t kDefaultSamplerUsage = 2;
    // The anisotropic filtering modes: off, per texture, forced (at least 9).
    enum AnisotropicFiltering : int32_t
    {
        kAnisoDisable = 0,
        kAnisoEnable = 1,
        kAnisoForceEnable = 2,
    };

    Texture(MemLabelId label, ObjectCreationMode mode);
    ~Texture() override;

    // The texture map, the graphics-resource reload and the quality level's texture settings; at
    // type registration and shutdown.
    static void InitializeClass();
    static void CleanupClass();

    // Leaves the texture map and the global shader properties; the device ID is freed.
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    // Lightmap format and colour space 0.
    void Reset() override;
    // A new name is also the device texture's label.
    void SetName(const char* name) override;
    // The unused-asset walk does not follow textures.
    bool SkipsDependencyTracking() const override { return true; }

    // Version 1: the named object's fields, "m_ForcedFallbackFormat", "m_DownscaleFallback".
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The sampler settings to the device: colour space only in a linear project, clamping for
    // a non-power-of-two device size.
    virtual void ApplySettings();
    virtual TextureID GetTextureID() const { return m_TexID; }
    // The size the device texture was made with.
    virtual int32_t GetGLWidth() const { return GetDataWidth(); }
    virtual int32_t GetGLHeight() const { return GetDataHeight(); }
    virtual Vector2f GetTexelSize() const { return Vector2f(m_TexelSizeX, m_TexelSizeY); }
    virtual bool HasMipMap() const { return m_MipCount > 1; }
    virtual int32_t GetMipmapCount() const { return m_MipCount; }
    virtual int32_t GetSamplerUsage() const { return kDefaultSamplerUsage; }
    virtual bool IsDepthTexture() const { return false; }
    virtual bool IsNPOTUsable() const { return false; }
    virtual bool HasReloadableData() const { return true; }
    virtual bool IsMemoryless() const { return false; }
    // Whether the texture declines to be bound to a shader property now (render textures answer
    // from their state).
    virtual bool MayNotBeBound() const { return false; }
    virtual bool GetBindMS() const { return false; }
    virtual bool GetRandomWrite() const { return false; }
    virtual int32_t GetDataWidth() const = 0;
    virtual int32_t GetDataHeight() const = 0;
    virtual int32_t GetDepthOrSliceCount() const { return 1; }
    virtual TextureDimension GetDimension() const = 0;
    virtual int32_t GetBindingUsage() const { return 0; }
    // The pixels kept in the stream file: waits for their asynchronous upload. False (with the
    // error "No texture data available...") when none was started, and for a texture whose
    // pixels are stored with it.
    virtual bool UploadFromStreamData();
    // Queues the upload of the stream data with the top mips left out (a first load wakes the
    // waiting main thread when its bytes are read). False without a stream file, while an
    // earlier upload runs, and (logged) when the stream region does not fit the file or the
    // texture's size.
    bool StartAsyncUpload(int32_t mipsToDrop, bool firstLoad);
    bool IsAsyncUploadDone() const;
    // The texture kind's part of an upload request; false: this kind cannot be uploaded so.
    virtual bool FillAsyncUploadRequest(AsyncTextureLoadRequest& request, int32_t mipsToDrop);
    virtual bool IsReadable() const { return true; }
    // Whether a transfer may leave the image data out: never for readable textures, else when
    // the transfer writes no persistent references.
    template<class TransferFunction>
    bool MayLeaveOutImageData(const TransferFunction& transfer) const
    {
        return !IsReadable() && TransferFlagBit0Clear(transfer);
    }
    virtual void UnloadFromGfxDevice(bool forceUnloadAll) = 0;
    virtual void UploadToGfxDevice() = 0;

    // Setters store and apply a changed value only. The wrap mode is unchanged only when all
    // three axes hold it already.
    void SetFilterMode(int32_t mode);
    void SetAnisoLevel(int32_t level);
    void SetWrapMode(int32_t mode);
    void SetLightmapFormat(int32_t format);
    void SetStoredColorSpace(int32_t colorSpace);
    void SetStoredColorSpaceNoApply(int32_t colorSpace) { m_ColorSpace = colorSpace; }
    const TextureSettings& GetSettings() const { return m_TextureSettings; }
    TextureSettings& GetSettings() { return m_TextureSettings; }
    int32_t GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int32_t GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    int32_t GetWrapModeU() const { return m_TextureSettings.m_WrapU; }
    int32_t GetLightmapFormat() const { return m_LightmapFormat; }
    int32_t GetStoredColorSpace() const { return m_ColorSpace; }
    // The colour space the device samples with: the stored one in a linear project, else 0.
    int32_t GetActiveTextureColorSpace() const;
    TextureFormat GetForcedFallbackFormat() const { return m_ForcedFallbackFormat; }
    bool GetDownscaleFallback() const { return m_DownscaleFallback; }
    const StreamingInfo& GetStreamData() const { return m_StreamData; }
    StreamingInfo& GetStreamData() { return m_StreamData; }
    bool IsUploaded() const { return m_Uploaded; }
    const AsyncUploadFence& GetAsyncUploadFence() const { return m_AsyncUploadFence; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }
    // After new contents: whoever samples it can tell.
    void IncrementUpdateCount() { ++m_UpdateCount; }
    int32_t GetReferenceCount() const { return m_ReferenceCount; }

    // The object still has its entry in its file (false for objects made at run time).
    bool HasPersistentData() const;
    // Without CPU data and unreadable: the fields read again from the file (persistent
    // objects), the sampler settings of now kept, applied. False otherwise.
    bool ReloadFromDisk(const SharedTextureData* imageData, bool readable);

    // The TextureID -> texture map: an ID keeps the first texture entered for it; a texture may
    // hold several IDs.
    static Texture* FindTextureByID(TextureID texture);
    static void InsertTextureIDIntoMap(TextureID textureID, Texture* texture);
    static void EraseTextureIDFromMap(TextureID textureID);

    // Top mip levels every texture with mips leaves out at upload (the quality level's texture
    // quality). A change with reload unloads every texture with mips and reloadable data, waits
    // for the device, and uploads them again.
    static int32_t GetMasterTextureLimit();
    static void SetMasterTextureLimit(int32_t limit, bool reload);

protected:
    void SetTexelSize(float x, float y)
    {
        m_TexelSizeX = x;
        m_TexelSizeY = y;
    }
    void SetMipCount(int32_t count) { m_MipCount = count; }
    void SetUploaded(bool uploaded) { m_Uploaded = uploaded; }
    // Gives an ID of the texture back at its clean-up: out of the ID map and the global
    // properties, freed through the device (the pool when there is none); 0 afterwards.
    static void GiveBackTextureID(TextureID& texture);
    // A first-load request still reading no longer wakes this texture.
    void DetachAsyncUploadNotification();

    TextureSettings m_TextureSettings;
    TextureID m_TexID;
    SharedTextureData* m_TexData;
    int32_t m_LightmapFormat;
    int32_t m_ColorSpace;

private:
    friend void RetainTextureReference(Texture* texture);
    friend void ReleaseTextureReference(Texture* texture);
    friend JobGroupHandle AsyncTextureReadCallback(bool success, const AsyncUploadCallbackArgs& args);
    friend AsyncUploadFence QueueAsyncTextureLoad(Texture& texture, int32_t mipLimit, bool keepTexture);

    // The request filled for the stream region (the kind's part included) and checked against
    // the file and the sizes; false (the region logged when it does not fit) leaves the texture
    // as it was.
    bool PrepareAsyncLoadRequest(AsyncTextureLoadRequest* request, int32_t mipsToDrop);

    int32_t m_ReferenceCount;
    TextureFormat m_ForcedFallbackFormat;
    bool m_DownscaleFallback;
    bool m_Uploaded;
    float m_TexelSizeX;
    float m_TexelSizeY;
    int32_t m_MipCount;
    StreamingInfo m_StreamData;
    // The asynchronous upload of the stream data in flight (command 0: none), and the flag its
    // read completion sets.
    AsyncUploadFence m_AsyncUploadFence;
    std::atomic<int32_t> m_AsyncUploadFinished;
    // Set with the finished flag when the first load's read failed.
    std::atomic<int32_t> m_AsyncUploadFailed;
    // The first-load request that will notify this texture (guarded by the notify lock).
    AsyncTextureLoadRequest* m_NotifyingRequest;
    uint32_t m_UpdateCount;
};

// What is refreshed after the textures were unloaded or uploaded again (ReloadAllTextures): the
// sprites, above this layer, install the rebuild of their texture coordinates and buffers.
typedef void (*TextureDependentRefreshFunction)();
void SetTextureDependentRefreshFunction(TextureDependentRefreshFunction function);
// Unloads and/or uploads every loaded texture, in instance-ID order; the graphics layer's
// reload after a lost context.
void ReloadAllTextures(bool unload, bool reload, bool forceUnloadAll);
// 0 off (anisotropy 1), 1 per texture (1 to 16), 2 forced (9 to 16). A change, or force,
// re-applies every loaded texture's settings.
void SetAnisotropicFilteringMode(int32_t mode, bool force);
int32_t GetAnisotropicFilteringMode();
// The lighting code's hold on a texture; the last release destroys it.
void RetainTextureReference(Texture* texture);
void ReleaseTextureReference(Texture* texture);

template<class TransferFunction>
void TextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        int32_t wrapMode = m_WrapU;
        transfer.Transfer(wrapMode, "m_WrapMode");
        if (transfer.DidReadLastProperty())
            m_WrapU = m_WrapV = m_WrapW = wrapMode;
        return;
    }
    TRANSFER(m_WrapU);
    TRANSFER(m_WrapV);
    TRANSFER(m_WrapW);
}

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    // Version 1, the default: the subclass that transfers this part names its own version.
    NamedObject::Transfer(transfer);
    TRANSFER(m_ForcedFallbackFormat);
    TRANSFER(m_DownscaleFallback);
    transfer.Align();
}
