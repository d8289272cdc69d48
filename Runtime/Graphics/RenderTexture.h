// Render textures: textures the device draws into. A render texture keeps its creation
// descriptor, which may change freely until its surfaces exist (made lazily, on first use), and
// is refused afterwards; the descriptor is checked against the device before the surfaces are
// made. Also the choice of the active render target (the back buffer for no texture) and the
// cameras' side of a release.
#pragma once
#include <cstdint>
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Rect.h"

struct RenderSurfaceBase;
struct RenderTargetSetup;
class GfxDevice;

// Flags of a render-target setup made from request flags.
enum RenderTargetSetupFlags : uint32_t
{
    kRenderTargetColorDontCare = 0x1,
    kRenderTargetDepthDontCare = 0x2,
    kRenderTargetResolvePrevious = 0x8,
    kRenderTargetSkipResolve = 0x20,
};

// A setup of count colour surfaces (null entries and a null depth are the back buffer's) with
// the surfaces' pending load and store actions (reset on the surfaces, memoryless ones apart),
// the mip clamped to the first colour surface's chain (0 for the back buffer), the setup flags
// of the request flags (RenderTexture::SetActiveFlags), and memoryless actions sanitised.
RenderTargetSetup CreateRenderTargetSetup(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int32_t mip, int32_t face,
    int32_t slice, uint32_t requestFlags);
// Binds the surfaces as given (the display's back buffer): no substitution, no mip clamp.
void SetRenderTargetsFromSurfaces(GfxDevice& device, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int32_t mip, int32_t face,
    int32_t slice, uint32_t setupFlags);
// Load and store actions of memoryless surfaces become don't care, each with a warning told once.
void SanitizeMemorylessSurfaceActions(RenderTargetSetup& setup);
class ShaderPropertySheet;
struct TexturePropertyName;
class RenderTexture;
// The texture as the sheet's texture property, scale (1, 1) and offset (0, 0).
void SetRenderTextureProperty(ShaderPropertySheet& sheet, const TexturePropertyName& name, RenderTexture* texture);
// Copies a rectangle of the active target into the surface; refused (logged) for a memoryless one.
void GrabIntoRenderSurface(RenderSurfaceBase* target, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height);

// The eleven 32-bit fields a render texture is created from, in the order scripts copy them in
// and out in one block.
struct RenderTextureDesc
{
    int32_t width = 256;
    int32_t height = 256;
    int32_t antiAliasing = 1;
    int32_t volumeDepth = 1;
    int32_t colorFormat = 0; // RenderTextureFormat, 0..28
    int32_t depthFormat = 2; // 0 none, 1 16-bit, 2 24-bit with stencil
    int32_t dimension = 2;   // TextureDimension: 2, 3 volume, 4 cube, 5 array, 6 cube array
    int32_t samplerUsage = 2;
    int32_t bindingUsage = 0;
    uint32_t flags = 0x82;    // RenderTextureFlags
    uint32_t memoryless = 0; // 1 colour, 2 depth, 4 multisampled colour

    bool operator==(const RenderTextureDesc&) const = default;
};
static_assert(sizeof(RenderTextureDesc) == 44, "scripts copy the descriptor as eleven 32-bit fields");

enum RenderTextureFlags : uint32_t
{
    kRTFlagMipMap = 0x1,
    kRTFlagAutoGenerateMips = 0x2,
    kRTFlagSRGB = 0x4,
    kRTFlagNoAnisotropy = 0x8,
    kRTFlagRandomWrite = 0x10,
    kRTFlagCreatedFromScript = 0x20,
    kRTFlagDepthSurfaceOption = 0x40, // also: a pooled temporary skips the reuse notification
    kRTFlagAllowVerticalFlip = 0x80,
    kRTFlagNoResolvedColorSurface = 0x100,
    kRTFlagDepthMSKeepsTextureID = 0x200,
    kRTFlagDynamicallyScalable = 0x400,
    kRTFlagBindMS = 0x800,
    kRTFlagSampleableDepth = 0x1000,
};

enum RenderTextureMemorylessBits : uint32_t
{
    kRTMemorylessColor = 1,
    kRTMemorylessDepth = 2,
    kRTMemorylessMSAA = 4,
};

// Sizes and slice counts below 1 become 1, anti-aliasing is kept within 1..32, depth formats have
// no mips, a cube is square.
void NormalizeRenderTextureDesc(RenderTextureDesc& desc);
// Checks the descriptor against the device (errors carry the instance ID), shrinking a
// power-of-two size the device refuses and adjusting what has a fixed fallback. False, logged,
// when it cannot be made.
bool ValidateRenderTextureDesc(RenderTextureDesc& desc, int32_t instanceID);
// XXH32 of the eleven fields: the temporary pool's key hash.
uint32_t HashRenderTextureDesc(const RenderTextureDesc& desc);

struct RenderTextureDescHash
{
    uint32_t operator()(const RenderTextureDesc& desc) const { return HashRenderTextureDesc(desc); }
};

class RenderTexture : public Texture
{
    REGISTER_CLASS(RenderTexture, Texture);
    DECLARE_OBJECT_SERIALIZE()

public:
    enum SetActiveFlags : uint32_t
    {
        kFlagNone = 0,
        // Keeps the caller's viewport instead of covering the new target.
        kFlagDontSetViewport = 0x1,
        // Resolves a previous multisampled target even when it stays bound.
        kFlagResolvePrevious = 0x2,
        // Every colour (the depth) load action becomes don't care.
        kFlagColorDontCare = 0x4,
        kFlagDepthDontCare = 0x8,
        kFlagPassThrough = 0x10,
        kFlagSkipResolve = 0x20,
    };
    // Creation flags the cameras read.
    static constexpr uint32_t kFlagMipMap = kRTFlagMipMap;
    static constexpr uint32_t kFlagDynamicallyScalable = kRTFlagDynamicallyScalable;

    RenderTexture(MemLabelId label, ObjectCreationMode mode);
    // Start-up makes the back buffer active through SetActive: the class installs that step.
    static void InitializeClass();
    static void CleanupClass();
    ~RenderTexture() override;

    // Releases the surfaces; then the cameras that draw into the texture are told.
    void CleanupBeforeDestroy() override;
    // The texture's fields, then size, samples, formats, the five stored flags (mip maps,
    // automatic mips, sRGB, dynamic scale, bind multisampled), the sampler settings, dimension
    // and volume depth.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // Normalises the descriptor, resolves the colour format, recomputes texel size and mips.
    void PostLoad(int32_t mode) override;
    // The device memory the surfaces take (0 until created).
    int64_t GetRuntimeMemorySize() const override;

    int32_t GetWidth() const { return m_Desc.width; }
    int32_t GetHeight() const { return m_Desc.height; }
    int32_t GetVolumeDepth() const { return m_Desc.volumeDepth; }
    int32_t GetDataWidth() const override { return m_Desc.width; }
    int32_t GetDataHeight() const override { return m_Desc.height; }
    TextureDimension GetDimension() const override { return TextureDimension(m_Desc.dimension); }
    int32_t GetSamplerUsage() const override { return m_Desc.samplerUsage; }
    int32_t GetBindingUsage() const override { return m_Desc.bindingUsage; }
    bool IsDepthTexture() const override { return m_Desc.colorFormat == 1 || m_Desc.colorFormat == 3; }
    bool GetBindMS() const override { return (m_Desc.flags & kRTFlagBindMS) != 0; }
    bool GetRandomWrite() const override { return (m_Desc.flags & kRTFlagRandomWrite) != 0; }
    bool GetSRGBReadWrite() const { return (m_Desc.flags & kRTFlagSRGB) != 0; }
    int32_t GetDepthOrSliceCount() const override;
    // The device holds its surfaces, which Release and Create take care of.
    void UnloadFromGfxDevice(bool) override {}
    void UploadToGfxDevice() override {}
    void ApplySettings() override;

    // Descriptor setters: each refuses (logged, false) once the surfaces exist.
    bool SetWidth(int32_t width);
    bool SetHeight(int32_t height);
    bool SetColorFormat(int32_t format);
    bool SetDepthFormat(int32_t format);
    bool SetMipMap(bool enable);
    bool SetAutoGenerateMips(bool enable);
    bool SetSRGBReadWrite(bool enable);
    bool SetUseDynamicScale(bool enable);
    bool SetBindMS(bool enable);
    bool SetAntiAliasing(int32_t samples);
    bool SetVolumeDepth(int32_t depth);
    bool SetDimension(int32_t dimension);
    // Shadow-map format only; applies the sampler settings at once.
    void SetSamplerUsage(int32_t usage);
    const RenderTextureDesc& GetRenderTextureDesc() const { return m_Desc; }
    // All eleven fields, then the checked ones again through their setters; refused once created.
    void SetRenderTextureDesc(const RenderTextureDesc& desc);
    void SetRenderTextureDescFromScript(const RenderTextureDesc& desc);
    uint32_t GetCreationFlags() const { return m_Desc.flags; }
    void SetCreationFlags(uint32_t flags) { m_Desc.flags = flags; }
    // The ID the depth surface is sampled through when it has its own (flag 0x1000).
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    bool DepthHasOwnTextureID() const { return m_DepthHasOwnID; }
    // The depth surface was made to be bound as a multisampled texture.
    bool IsDepthBoundMultisampled() const { return m_DepthBoundMultisampled; }
    // Memoryless depth for depth textures, memoryless colour for the others.
    bool IsMemoryless() const override { return (m_Desc.memoryless & (IsDepthTexture() ? kRTMemorylessDepth : kRTMemorylessColor)) != 0; }
    // The colour format the surfaces are made with (the device's defaults for 7 and 9).
    int32_t GetResolvedColorFormat() const { return m_ResolvedColorFormat; }

    // Makes the surfaces on the device; true when they exist. False (logged) when the
    // descriptor fails validation (unless skipped) or the device refuses.
    bool Create(bool skipValidation = false);
    // The texture when it has (or now has) a surface, else null.
    static RenderTexture* CreateIfNeeded(RenderTexture* texture);
    bool IsCreated() const { return m_ColorSurface != nullptr || m_DepthSurface != nullptr; }
    // Destroys the surfaces, telling the cameras about each first. The active texture warns and
    // leaves the back buffer active.
    void Release();
    // Lets the device forget the contents of the colour (and resolve) and/or depth surface.
    void DiscardContents(bool color, bool depth);
    // Makes the texel height positive (upright) or negative on devices whose origin is not at the top.
    void CorrectVerticalTexelSize(bool upright);
    // Lets the device make the mips of the colour surface; refused (logged) without a colour
    // surface, without mips, or when they are made automatically.
    void GenerateMips();
    // Copies a rectangle of the active target into the texture (its resolve surface when
    // multisampled), creating it if needed; the rectangle is kept within the texture.
    void GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height);
    void ClampRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const;
    // The multisampled colour surface into the resolve surface, or into another texture's colour.
    void ResolveAntiAliasedSurface();
    void ResolveAntiAliasedSurfaceInto(RenderTexture& target);
    RenderSurfaceBase* GetResolveSurface() const { return m_ResolveSurface; }
    RenderSurfaceBase* GetColorSurface() const { return m_ColorSurface; }
    RenderSurfaceBase* GetDepthSurface() const { return m_DepthSurface; }
    // The scalable flag, on a device with dynamic resolution.
    bool IsDynamicallyScalable() const;
    // The size times the dynamic-resolution scale, rounded up, for a scalable texture; else the size.
    int32_t GetScaledWidth() const;
    int32_t GetScaledHeight() const;

    // The temporary pool's entry of a pooled texture (null for others).
    void* GetTemporaryPoolEntry() const { return m_TemporaryPoolEntry; }
    void SetTemporaryPoolEntry(void* entry) { m_TemporaryPoolEntry = entry; }

    // The cameras' side of a release (the camera module installs them; null for none): a surface
    // about to be destroyed, and a texture being destroyed.
    typedef void (*SurfaceReleasedCallback)(RenderTexture& texture, RenderSurfaceBase* surface);
    typedef void (*DestroyedCallback)(RenderTexture& texture);
    // The viewport of the camera in the middle of rendering (false when none is): its pixel
    // rectangle, or for a texture target in stereo target mode its rectangle over the target size.
    typedef bool (*RenderingCameraViewportCallback)(const RenderTexture* texture, bool stereoTarget, int32_t targetWidth, int32_t targetHeight, RectInt& viewport);
    static void SetCameraCallbacks(SurfaceReleasedCallback surfaceReleased, DestroyedCallback destroyed, RenderingCameraViewportCallback renderingViewport);

    // Makes the texture's surfaces the device's render targets, creating them when needed; null
    // makes the back buffer active. The mip level (kept within the texture's mips), cube face
    // (-1 none) and depth slice select the texture's part; the viewport covers the target unless
    // kFlagDontSetViewport. A texture that cannot be created leaves the back buffer active (logged
    // once per texture). False when there is no device.
    static bool SetActive(RenderTexture* texture, int32_t mipLevel = 0, int32_t face = -1, int32_t depthSlice = 0, uint32_t flags = kFlagNone);
    // Several colour surfaces (null: the back buffer's) and a depth surface; the texture, when
    // given, decides the projection flip.
    static bool SetActiveMRT(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* texture, int32_t mipLevel = 0,
        int32_t face = -1, int32_t depthSlice = 0, uint32_t flags = kFlagNone);
    static void SetBackBufferActive();
    // The texture's surfaces (created if needed; the back buffer's for null or when it cannot be
    // made), the mip kept within its mips.
    static RenderTargetSetup MakeRenderTargetSetup(RenderTexture* texture, int32_t mip, int32_t face, int32_t slice, uint32_t requestFlags);
    // Resolves multisampled targets that stop being rendered into, binds the setup, sets the
    // viewport (unless kFlagDontSetViewport) and the projection flip of a texture target.
    static bool ActivateSetup(const RenderTargetSetup& setup, RenderTexture* texture, uint32_t requestFlags);
    // Releases the surfaces of every created render texture (a lost context: the device's
    // storage is gone); each is created again at its next use.
    static void ReleaseAllRenderTextures();
    // The owner of the device's active colour surface of that index (else of its active depth
    // surface); null for the back buffer.
    static RenderTexture* GetActive(int32_t index = 0);

private:
    bool RefuseWhenCreated(const char* message) const;
    void UpdateTexelSizeAndMips(bool mips);
    void ResolveColorFormat();

    RenderTextureDesc m_Desc;
    int32_t m_ResolvedColorFormat;
    TextureID m_SecondaryTexID;
    RenderSurfaceBase* m_ColorSurface;
    RenderSurfaceBase* m_DepthSurface;
    RenderSurfaceBase* m_ResolveSurface;
    int64_t m_GpuMemorySize;
    void* m_TemporaryPoolEntry;
    bool m_DepthHasOwnID;
    bool m_DepthBoundMultisampled;
    bool m_CreateFailureLogged;
};

// A render texture made by engine code: a run-time instance ID, the label, reset and finished
// with the load mode.
RenderTexture* CreateRenderTextureFromCode(int32_t loadMode, MemLabelId label);

template<class TransferFunction>
void RenderTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    transfer.Transfer(m_Desc.width, "m_Width");
    transfer.Transfer(m_Desc.height, "m_Height");
    transfer.Transfer(m_Desc.antiAliasing, "m_AntiAliasing");
    transfer.Transfer(m_Desc.depthFormat, "m_DepthFormat");
    transfer.Transfer(m_Desc.colorFormat, "m_ColorFormat");
    static constexpr struct
    {
        uint32_t bit;
        const char* name;
    } kStoredFlags[] = {{kRTFlagMipMap, "m_MipMap"}, {kRTFlagAutoGenerateMips, "m_GenerateMips"}, {kRTFlagSRGB, "m_SRGB"},
        {kRTFlagDynamicallyScalable, "m_UseDynamicScale"}, {kRTFlagBindMS, "m_BindMS"}};
    for (const auto& stored : kStoredFlags)
    {
        bool value = (m_Desc.flags & stored.bit) != 0;
        transfer.Transfer(value, stored.name);
        m_Desc.flags = value ? (m_Desc.flags | stored.bit) : (m_Desc.flags & ~stored.bit);
    }
    transfer.Align();
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_Desc.dimension, "m_Dimension");
    transfer.Transfer(m_Desc.volumeDepth, "m_VolumeDepth");
}
