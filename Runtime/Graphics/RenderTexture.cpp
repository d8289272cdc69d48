#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/RenderSurfaceTextureMap.h"
#include "Runtime/GfxDevice/ScalableBufferManager.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include <xxhash.h>

IMPLEMENT_REGISTER_CLASS(RenderTexture, 84, .initialize = &RenderTexture::InitializeClass, .cleanup = &RenderTexture::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(RenderTexture)

namespace
{
RenderTexture::SurfaceReleasedCallback s_SurfaceReleased = nullptr;
RenderTexture::DestroyedCallback s_Destroyed = nullptr;
RenderTexture::RenderingCameraViewportCallback s_RenderingCameraViewport = nullptr;

// The render textures whose surfaces exist, in creation order.
dynamic_array<RenderTexture*>& CreatedTextures()
{
    static dynamic_array<RenderTexture*> textures{MemLabelIdentifier::Texture};
    return textures;
}

void MakeBackBufferActive()
{
    RenderTexture::SetActive(nullptr);
}
}

void RenderTexture::InitializeClass()
{
    SetBackBufferActivationFunction(&MakeBackBufferActive);
}

void RenderTexture::CleanupClass()
{
    SetBackBufferActivationFunction(nullptr);
}

namespace
{
bool IsPowerOfTwoSize(int32_t value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

bool IsDepthFormat(int32_t colorFormat)
{
    return colorFormat == kRTFormatDepth || colorFormat == kRTFormatShadowmap;
}

// The texture renders depth only: a depth or shadow-map format the device samples natively.
bool HasNativeDepth(const RenderTextureDesc& desc)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return (desc.colorFormat == kRTFormatDepth && caps.hasDepthTextures) || (desc.colorFormat == kRTFormatShadowmap && caps.hasNativeShadowMaps);
}

bool IsSizeSupported(int32_t width, int32_t height)
{
    if (IsGfxDeviceCreated())
        return GetGfxDevice()->IsRenderTextureSizeSupported(width, height);
    const int64_t maximum = GetGraphicsCaps().maxRenderTextureSize;
    return width <= maximum && height <= maximum;
}

void LogWarning(const char* message, int32_t instanceID)
{
    DebugStringToFile(message, kLogModeScriptingWarning, __FILE__, __LINE__, instanceID);
}

// Bytes per pixel by render-texture format, and by depth format.
constexpr int32_t kColorBytesPerPixel[kRTFormatCount] = {4, 4, 8, 4, 2, 2, 2, 4, 4, 8, 8, 16, 8, 4, 4, 2, 1, 16, 8, 4, 4, 4, 4, 4, 8, 2, 8, 4, 2};
constexpr int32_t kDepthBytesPerPixel[3] = {0, 2, 4};
}

void NormalizeRenderTextureDesc(RenderTextureDesc& desc)
{
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    desc.volumeDepth = std::max(desc.volumeDepth, 1);
    desc.antiAliasing = std::clamp(desc.antiAliasing, 1, 32);
    if (IsDepthFormat(desc.colorFormat))
        desc.flags &= ~uint32_t(kRTFlagMipMap);
    if (desc.dimension == kTexDimCUBE)
        desc.height = desc.width;
}

bool ValidateRenderTextureDesc(RenderTextureDesc& desc, int32_t instanceID)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (desc.width < 1 || desc.height < 1)
    {
        ErrorStringObject("RenderTexture.Create failed: width & height must be larger than 0", instanceID);
        return false;
    }
    if (desc.dimension == kTexDimCUBE && (!IsPowerOfTwoSize(desc.width) || !IsPowerOfTwoSize(desc.height) || desc.width != desc.height))
    {
        ErrorStringObject("RenderTexture.Create failed: cube maps must be power of two and width must match height", instanceID);
        return false;
    }
    if (!IsSizeSupported(desc.width, desc.height))
    {
        if (!IsPowerOfTwoSize(desc.width) || !IsPowerOfTwoSize(desc.height))
        {
            ErrorStringObject("RenderTexture.Create failed: requested size is too large.", instanceID);
            return false;
        }
        if (caps.maxRenderTextureSize < 4)
        {
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "RenderTexture.Create failed: maxRenderTextureSize(%d) is too small",
                int32_t(caps.maxRenderTextureSize));
            return false;
        }
        // Halved silently; a device that refuses even 4 x 4 ends the search.
        while (!IsSizeSupported(desc.width, desc.height))
        {
            if (desc.width <= 4 && desc.height <= 4)
            {
                ErrorStringObject("RenderTexture.Create failed: requested size is too large.", instanceID);
                return false;
            }
            desc.width = std::max(desc.width / 2, 4);
            desc.height = std::max(desc.height / 2, 4);
        }
    }
    const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(desc.colorFormat, false);
    if (!caps.IsFormatSupported(format, kFormatUsageRender, 0))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "RenderTexture.Create failed: format unsupported - %s (%d).",
            GetGraphicsFormatName(format), desc.colorFormat);
        return false;
    }
    if ((desc.flags & kRTFlagRandomWrite) != 0 && !caps.IsFormatSupported(format, kFormatUsageRandomWrite, 0))
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, instanceID, "RenderTexture.Create failed: format unsupported for random writes - %s (%d).",
            GetGraphicsFormatName(format), desc.colorFormat);
        return false;
    }
    if ((!IsPowerOfTwoSize(desc.width) || !IsPowerOfTwoSize(desc.height)) && caps.npotSupport == 0)
    {
        ErrorStringObject("RenderTexture.Create failed: non-power-of-two sizes not supported.", instanceID);
        return false;
    }
    if (desc.dimension == kTexDimCUBE && IsDepthFormat(desc.colorFormat) && !caps.hasDepthTextures)
    {
        ErrorStringObject("RenderTexture.Create failed: cubemap not supported.", instanceID);
        return false;
    }
    if (desc.dimension == kTexDimCubeArray && !caps.hasCubeArrayTextures)
    {
        ErrorStringObject("RenderTexture.Create failed: CubeArray textures are not supported.", instanceID);
        return false;
    }
    if (desc.dimension == kTexDim2DArray && !caps.has2DArrayTextures)
    {
        ErrorStringObject("RenderTexture.Create failed: 2DArray textures are not supported.", instanceID);
        return false;
    }
    if (desc.dimension == kTexDim3D && (!caps.has3DTextures || ((desc.flags & kRTFlagRandomWrite) == 0 && !caps.hasRenderToSlices)))
    {
        ErrorStringObject("RenderTexture.Create failed: volume texture not supported.", instanceID);
        return false;
    }
    if ((desc.flags & kRTFlagRandomWrite) != 0 && (desc.memoryless & kRTMemorylessColor) != 0)
    {
        LogWarning("RenderTexture.Create: enableRandomWrite and RenderTextureMemoryless.Color are not compatible, excluding RenderTextureMemoryles.Color.", instanceID);
        desc.memoryless &= ~uint32_t(kRTMemorylessColor);
    }
    const bool nativeDepth = HasNativeDepth(desc);
    if (desc.dimension == kTexDim3D && (desc.depthFormat != 0 || nativeDepth))
    {
        ErrorStringObject("RenderTexture.Create failed: 3D textures with depth are not supported.", instanceID);
        return false;
    }
    if (nativeDepth && desc.depthFormat == 0)
    {
        LogWarning("RenderTexture.Create: Depth|ShadowMap RenderTexture requested without a depth buffer. Changing to a 16 bit depth buffer.", instanceID);
        desc.depthFormat = 1;
    }
    if (desc.colorFormat == kRTFormatShadowmap)
        desc.samplerUsage = 0;
    return true;
}

uint32_t HashRenderTextureDesc(const RenderTextureDesc& desc)
{
    return XXH32(&desc, sizeof(desc), 0);
}

RenderTexture::RenderTexture(MemLabelId label, ObjectCreationMode mode)
    : Texture(label, mode)
    , m_ResolvedColorFormat(0)
    , m_SecondaryTexID(::CreateTextureID())
    , m_ColorSurface(nullptr)
    , m_DepthSurface(nullptr)
    , m_ResolveSurface(nullptr)
    , m_GpuMemorySize(0)
    , m_TemporaryPoolEntry(nullptr)
    , m_DepthHasOwnID(false)
    , m_DepthBoundMultisampled(false)
    , m_CreateFailureLogged(false)
{
    m_TextureSettings.m_WrapU = m_TextureSettings.m_WrapV = m_TextureSettings.m_WrapW = kTexWrapClamp;
}

RenderTexture::~RenderTexture() = default;

void RenderTexture::CleanupBeforeDestroy()
{
    if (m_TemporaryPoolEntry != nullptr && RenderBufferManagerExists())
        GetRenderBufferManager().ForgetTexture(*this);
    Release();
    if (s_Destroyed != nullptr)
        s_Destroyed(*this);
    GiveBackTextureID(m_SecondaryTexID);
    Texture::CleanupBeforeDestroy();
}

void RenderTexture::PostLoad(int32_t mode)
{
    Texture::PostLoad(mode);
    NormalizeRenderTextureDesc(m_Desc);
    ResolveColorFormat();
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
}

void RenderTexture::ResolveColorFormat()
{
    m_ResolvedColorFormat = m_Desc.colorFormat;
    if (!IsGfxDeviceCreated())
        return;
    if (m_Desc.colorFormat == kRTFormatDefault)
        m_ResolvedColorFormat = GetGfxDevice()->GetDefaultRenderTextureFormat();
    else if (m_Desc.colorFormat == kRTFormatDefaultHDR)
        m_ResolvedColorFormat = GetGfxDevice()->GetDefaultHDRRenderTextureFormat();
}

void RenderTexture::UpdateTexelSizeAndMips(bool mips)
{
    SetMipCount(1);
    if (m_Desc.width == 0 || m_Desc.height == 0)
        return;
    SetTexelSize(1.0f / float(m_Desc.width), 1.0f / float(m_Desc.height));
    if (mips)
        SetMipCount(CalculateMipMapCount3D(m_Desc.width, m_Desc.height, 1));
}

int32_t RenderTexture::GetDepthOrSliceCount() const
{
    switch (m_Desc.dimension)
    {
        case kTexDim3D:
        case kTexDim2DArray:
        case kTexDimCubeArray: return m_Desc.volumeDepth;
        case kTexDimCUBE: return 6;
        default: return 1;
    }
}

bool RenderTexture::RefuseWhenCreated(const char* message) const
{
    if (!IsCreated())
        return false;
    ErrorStringObject(message, GetInstanceID());
    return true;
}

bool RenderTexture::SetWidth(int32_t width)
{
    if (RefuseWhenCreated("Setting width of already created render texture is not supported!"))
        return false;
    m_Desc.width = width;
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
    return true;
}

bool RenderTexture::SetHeight(int32_t height)
{
    if (RefuseWhenCreated("Setting height of already created render texture is not supported!"))
        return false;
    m_Desc.height = height;
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
    return true;
}

bool RenderTexture::SetColorFormat(int32_t format)
{
    if (format < 0 || format >= kRTFormatCount)
    {
        ErrorStringObject("Invalid RenderTextureFormat!", 0);
        return false;
    }
    if (RefuseWhenCreated("Setting color format of already created render texture is not supported!"))
        return false;
    m_Desc.colorFormat = format;
    ResolveColorFormat();
    return true;
}

bool RenderTexture::SetDepthFormat(int32_t format)
{
    if (format < 0 || format > 2)
    {
        ErrorStringObject("Invalid DepthBufferFormat!", 0);
        return false;
    }
    if (m_Desc.depthFormat == format)
        return true;
    if (RefuseWhenCreated("Setting depth format of already created render texture is not supported!"))
        return false;
    m_Desc.depthFormat = format;
    return true;
}

namespace
{
bool StoreFlag(uint32_t& flags, uint32_t bit, bool enable)
{
    flags = enable ? (flags | bit) : (flags & ~bit);
    return true;
}
}

bool RenderTexture::SetMipMap(bool enable)
{
    if (RefuseWhenCreated("Setting mipmap mode of already created render texture is not supported!"))
        return false;
    StoreFlag(m_Desc.flags, kRTFlagMipMap, enable && GetGraphicsCaps().hasRenderTextureMipMaps);
    UpdateTexelSizeAndMips((m_Desc.flags & kRTFlagMipMap) != 0);
    return true;
}

bool RenderTexture::SetAutoGenerateMips(bool enable)
{
    if (((m_Desc.flags & kRTFlagAutoGenerateMips) != 0) == enable)
        return true;
    return !RefuseWhenCreated("Setting mipmap generation of already created render texture is not supported!") &&
           StoreFlag(m_Desc.flags, kRTFlagAutoGenerateMips, enable);
}

bool RenderTexture::SetSRGBReadWrite(bool enable)
{
    if (((m_Desc.flags & kRTFlagSRGB) != 0) == enable)
        return true;
    return !RefuseWhenCreated("Setting sRGB mode of already created render texture is not supported!") && StoreFlag(m_Desc.flags, kRTFlagSRGB, enable);
}

bool RenderTexture::SetUseDynamicScale(bool enable)
{
    if (((m_Desc.flags & kRTFlagDynamicallyScalable) != 0) == enable)
        return true;
    return !RefuseWhenCreated("Setting dynamic scaling of already created render texture is not supported!") &&
           StoreFlag(m_Desc.flags, kRTFlagDynamicallyScalable, enable);
}

bool RenderTexture::SetBindMS(bool enable)
{
    if (((m_Desc.flags & kRTFlagBindMS) != 0) == enable)
        return true;
    if (RefuseWhenCreated("Setting bind as Texture2DMS of already created render texture is not supported!"))
        return false;
    if (enable && m_Desc.dimension != kTexDim2D && m_Desc.dimension != kTexDim2DArray)
    {
        ErrorStringObject("Invalid operation for this texture type", GetInstanceID());
        return false;
    }
    return StoreFlag(m_Desc.flags, kRTFlagBindMS, enable);
}

bool RenderTexture::SetAntiAliasing(int32_t samples)
{
    if (samples < 1)
    {
        ErrorStringObject("Invalid antiAliasing value (must be at least 1)", GetInstanceID());
        return false;
    }
    if (m_Desc.antiAliasing == samples)
        return true;
    if (RefuseWhenCreated("Setting anti-aliasing of already created render texture is not supported!"))
        return false;
    m_Desc.antiAliasing = samples;
    return true;
}

bool RenderTexture::SetVolumeDepth(int32_t depth)
{
    if (m_Desc.volumeDepth == depth)
        return true;
    if (RefuseWhenCreated("Setting volume depth of already created render texture is not supported!"))
        return false;
    m_Desc.volumeDepth = depth;
    return true;
}

bool RenderTexture::SetDimension(int32_t dimension)
{
    if (dimension < kTexDim2D || dimension > kTexDimCubeArray)
    {
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(),
            "Setting unsupported RenderTexture dimension %d (only 2D, Cube, 3D, 2DArray, CubeArray are supported)", dimension);
        return false;
    }
    if (m_Desc.dimension == dimension)
        return true;
    if (RefuseWhenCreated("Setting dimension of already created render texture is not supported!"))
        return false;
    m_Desc.dimension = dimension;
    return true;
}

void RenderTexture::SetSamplerUsage(int32_t usage)
{
    if (m_Desc.colorFormat != kRTFormatShadowmap || m_Desc.samplerUsage == usage)
        return;
    m_Desc.samplerUsage = usage;
    ApplySettings();
}

void RenderTexture::SetRenderTextureDesc(const RenderTextureDesc& desc)
{
    if (RefuseWhenCreated("Setting render texture desc of already created render texture is not supported!"))
        return;
    // Values the setters refuse (logged) keep the texture's own: a script's descriptor never
    // leaves an unknown format or dimension behind.
    const RenderTextureDesc previous = m_Desc;
    m_Desc = desc;
    if (desc.colorFormat < 0 || desc.colorFormat >= kRTFormatCount)
        m_Desc.colorFormat = previous.colorFormat;
    if (desc.depthFormat < 0 || desc.depthFormat > 2)
        m_Desc.depthFormat = previous.depthFormat;
    if (desc.dimension < kTexDim2D || desc.dimension > kTexDimCubeArray)
        m_Desc.dimension = previous.dimension;
    if (desc.antiAliasing < 1)
        m_Desc.antiAliasing = previous.antiAliasing;
    SetWidth(desc.width);
    SetHeight(desc.height);
    SetColorFormat(desc.colorFormat);
    SetDepthFormat(desc.depthFormat);
    SetMipMap((desc.flags & kRTFlagMipMap) != 0);
    SetSRGBReadWrite((desc.flags & kRTFlagSRGB) != 0);
    StoreFlag(m_Desc.flags, kRTFlagDepthMSKeepsTextureID, (desc.flags & kRTFlagDepthMSKeepsTextureID) != 0);
    SetAntiAliasing(desc.antiAliasing);
    SetBindMS((desc.flags & kRTFlagBindMS) != 0);
    SetSamplerUsage(desc.samplerUsage);
    SetDimension(desc.dimension);
}

void RenderTexture::SetRenderTextureDescFromScript(const RenderTextureDesc& desc)
{
    SetRenderTextureDesc(desc);
    m_Desc.flags |= kRTFlagCreatedFromScript;
}

int64_t RenderTexture::GetRuntimeMemorySize() const
{
    if (!IsCreated())
        return 0;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int64_t pixels = int64_t(m_Desc.width) * m_Desc.height;
    const int64_t colorBpp = m_Desc.colorFormat >= 0 && m_Desc.colorFormat < kRTFormatCount ? kColorBytesPerPixel[m_Desc.colorFormat] : 0;
    const bool colorMemoryless = m_ColorSurface != nullptr && (m_ColorSurface->flags & RenderSurfaceBase::kMemoryless) != 0 && caps.hasMemorylessRenderTargets;
    int64_t size = m_ColorSurface == nullptr || colorMemoryless ? 0 : pixels * colorBpp;
    if (m_Desc.dimension == kTexDim3D || m_Desc.dimension == kTexDim2DArray || m_Desc.dimension == kTexDimCubeArray)
        size *= m_Desc.volumeDepth;
    else if (m_Desc.dimension == kTexDimCUBE)
        size *= 6;
    if ((m_Desc.flags & kRTFlagMipMap) != 0)
        size += size / 3;
    const bool depthMemoryless = m_DepthSurface != nullptr && (m_DepthSurface->flags & RenderSurfaceBase::kMemoryless) != 0 && caps.hasMemorylessRenderTargets;
    if (!depthMemoryless && m_Desc.depthFormat >= 0 && m_Desc.depthFormat <= 2)
        size += pixels * kDepthBytesPerPixel[m_Desc.depthFormat];
    size *= m_Desc.antiAliasing;
    if (m_ResolveSurface != nullptr)
        size += pixels * colorBpp;
    return size;
}

void RenderTexture::ApplySettings()
{
    if (!IsCreated())
        return;
    TextureSettings settings = m_TextureSettings;
    const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat(m_ResolvedColorFormat, false);
    if (!GetGraphicsCaps().IsFormatSupported(format, kFormatUsageLinear, 0))
        settings.m_FilterMode = kTexFilterNearest;
    if (IsDepthTexture() || m_DepthHasOwnID)
    {
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
    }
    if ((m_Desc.flags & kRTFlagNoAnisotropy) != 0)
        settings.m_Aniso = 0;
    const bool nonPowerOfTwo = !IsPowerOfTwoSize(m_Desc.width) || !IsPowerOfTwoSize(m_Desc.height);
    settings.Apply(GetTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), m_Desc.samplerUsage, nonPowerOfTwo);
    if (m_DepthHasOwnID)
        settings.Apply(m_SecondaryTexID, GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), m_Desc.samplerUsage, nonPowerOfTwo);
}

RenderTexture* RenderTexture::CreateIfNeeded(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->IsCreated() ? texture : nullptr;
}

bool RenderTexture::Create(bool skipValidation)
{
    if (IsCreated())
        return true;
    if (!IsGfxDeviceCreated())
        return false;
    if (!skipValidation && !ValidateRenderTextureDesc(m_Desc, GetInstanceID()))
        return false;
    ResolveColorFormat();
    GfxDevice& device = *GetGfxDevice();
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool nativeDepth = HasNativeDepth(m_Desc);
    const bool powerOfTwo = IsPowerOfTwoSize(m_Desc.width) && IsPowerOfTwoSize(m_Desc.height);
    bool mips = (m_Desc.flags & kRTFlagMipMap) != 0 && caps.hasRenderTextureMipMaps && (powerOfTwo || caps.npotSupport == 2);
    const bool sRGB = (m_Desc.flags & kRTFlagSRGB) != 0 && GetActiveColorSpace() == kLinearColorSpace &&
                      m_ResolvedColorFormat != device.GetDefaultHDRRenderTextureFormat();
    const GraphicsFormat colorFormat = GetGraphicsFormatForRenderTextureFormat(m_ResolvedColorFormat, sRGB);
    const GraphicsFormat depthFormat = ChooseSupportedDepthFormat(m_Desc.depthFormat);

    // The largest sample count both formats render with the same support.
    int32_t samples = std::clamp(m_Desc.antiAliasing, 1, 32);
    if (m_Desc.depthFormat != 0)
    {
        if (!caps.hasMSAARenderTextures || (m_Desc.dimension != kTexDim2D && !(m_Desc.dimension == kTexDim2DArray && caps.gles.hasMultisampleTextureArrays)))
            samples = 1;
        int32_t found = 1;
        for (int32_t count = samples; count > 1; count /= 2)
        {
            const int32_t usage = count == 2 ? kFormatUsageMSAA2 : count == 4 ? kFormatUsageMSAA4 : count == 8 ? kFormatUsageMSAA8 : kFormatUsageRender;
            const bool color = caps.IsFormatSupported(colorFormat, usage, 0);
            const bool depth = caps.IsFormatSupported(depthFormat, usage, 0);
            if (color && depth)
            {
                found = count;
                break;
            }
        }
        samples = found;
    }
    if (samples > 1)
        mips = false;

    uint32_t colorFlags = (mips ? RenderSurfaceBase::kCreateMipmaps : 0u) | ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0 ? uint32_t(RenderSurfaceBase::kAutoGenerateMips) : 0u) |
                          (sRGB ? 0x4u : 0u) | ((m_Desc.flags & kRTFlagRandomWrite) != 0 ? 0x10u : 0u) |
                          ((m_Desc.flags & kRTFlagAllowVerticalFlip) == 0 ? uint32_t(RenderSurfaceBase::kStoredFlipped) : 0u) |
                          (IsDynamicallyScalable() ? uint32_t(RenderSurfaceBase::kDynamicallyScalable) : 0u) |
                          (m_Desc.bindingUsage != 0 ? 0x200u : 0u) | ((m_Desc.flags & kRTFlagBindMS) != 0 ? 0x4000u : 0u);
    if (((m_Desc.memoryless & kRTMemorylessColor) != 0 && samples == 1) || ((m_Desc.memoryless & kRTMemorylessMSAA) != 0 && samples > 1))
        colorFlags |= RenderSurfaceBase::kMemoryless;
    // A multisampled colour surface is sampled directly when the device resolves by itself or it
    // is bound multisampled; otherwise the texture's ID is the resolve surface's.
    const bool implicitResolve = samples > 1 && (caps.hasAutoResolveMSAA || (m_Desc.flags & kRTFlagBindMS) != 0);
    const bool depthKeepsID = samples == 1 || (m_Desc.flags & (kRTFlagBindMS | kRTFlagDepthMSKeepsTextureID)) != 0;
    const TextureID colorID = nativeDepth || (samples > 1 && !implicitResolve) ? TextureID() : GetTextureID();
    const TextureID resolveID = !nativeDepth && samples > 1 && !implicitResolve ? GetTextureID() : TextureID();
    // Sampleable depth of a colour texture goes through the second ID: on request, or where the
    // device samples render-texture depth and the target is a single-sampled 2D one or an array
    // that shaders bind (single-sampled, or multisampled resolving by itself).
    const bool depthSampled = m_Desc.depthFormat != 0 && caps.hasSampleableRenderTextureDepth &&
                              ((m_Desc.dimension == kTexDim2D && samples == 1) ||
                                  (m_Desc.dimension == kTexDim2DArray && (samples == 1 || (implicitResolve && m_Desc.bindingUsage != 0))));
    m_DepthHasOwnID = !nativeDepth && ((m_Desc.flags & kRTFlagSampleableDepth) != 0 || depthSampled);
    const TextureID depthID = nativeDepth && depthKeepsID ? GetTextureID() : m_DepthHasOwnID ? m_SecondaryTexID : TextureID();
    if (nativeDepth || (colorID == 0 && samples == 1))
        colorFlags |= RenderSurfaceBase::kDisplaySurface;
    uint32_t depthFlags = (m_Desc.colorFormat == kRTFormatShadowmap ? 0x8u : 0u) | ((m_Desc.flags & kRTFlagDepthSurfaceOption) != 0 ? 0x20u : 0u) |
                          ((m_Desc.flags & kRTFlagAllowVerticalFlip) == 0 ? uint32_t(RenderSurfaceBase::kStoredFlipped) : 0u) |
                          ((m_Desc.memoryless & kRTMemorylessDepth) != 0 ? uint32_t(RenderSurfaceBase::kMemoryless) : 0u) |
                          (IsDynamicallyScalable() ? uint32_t(RenderSurfaceBase::kDynamicallyScalable) : 0u) | (m_Desc.bindingUsage != 0 ? 0x200u : 0u) |
                          ((m_Desc.flags & kRTFlagBindMS) != 0 || (samples > 1 && m_DepthHasOwnID) ? 0x4000u : 0u);
    if (m_Desc.depthFormat == 0)
        depthFlags |= depthID == 0 ? uint32_t(RenderSurfaceBase::kDisplaySurface | RenderSurfaceBase::kNoDepthScaling) : uint32_t(RenderSurfaceBase::kNoDepthScaling);

    const TextureDimension dimension = TextureDimension(m_Desc.dimension);
    RenderSurfaceHandle color = device.CreateRenderColorSurface(colorID, m_Desc.width, m_Desc.height, samples, m_Desc.volumeDepth, dimension, colorFormat, colorFlags);
    RenderSurfaceHandle depth = device.CreateRenderDepthSurface(depthID, m_Desc.width, m_Desc.height, samples, m_Desc.volumeDepth, dimension, depthFormat, depthFlags);
    m_ColorSurface = color.object;
    m_DepthSurface = depth.object;
    m_DepthBoundMultisampled = (depthFlags & 0x4000u) != 0;
    if (samples > 1 && !implicitResolve && (m_Desc.flags & (kRTFlagBindMS | kRTFlagNoResolvedColorSurface)) == 0)
        m_ResolveSurface = device.CreateRenderColorSurface(resolveID, m_Desc.width, m_Desc.height, 1, m_Desc.volumeDepth, dimension, colorFormat, colorFlags).object;
    if (m_ColorSurface == nullptr || m_DepthSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.Create failed", GetInstanceID());
        Release();
        return false;
    }
    m_GpuMemorySize = GetRuntimeMemorySize();
    device.GetFrameStats().renderTextureBytes += uint64_t(m_GpuMemorySize);
    InsertTextureIDIntoMap(GetTextureID(), this);
    if (m_DepthHasOwnID)
        InsertTextureIDIntoMap(m_SecondaryTexID, this);
    device.SetRenderSurfaceName(m_ColorSurface, GetName());
    device.SetRenderSurfaceName(m_DepthSurface, GetName());
    if (m_ResolveSurface != nullptr)
        device.SetRenderSurfaceName(m_ResolveSurface, GetName());
    RenderSurfaceTextureMap::Insert(m_ColorSurface, this);
    RenderSurfaceTextureMap::Insert(m_DepthSurface, this);
    SetStoredColorSpaceNoApply(sRGB ? 1 : 0);
    UpdateTexelSizeAndMips(mips);
    ApplySettings();
    CreatedTextures().push_back(this);
    return true;
}

void RenderTexture::DiscardContents(bool color, bool depth)
{
    if (!IsCreated() || !IsGfxDeviceCreated())
        return;
    GfxDevice& device = *GetGfxDevice();
    RenderSurfaceHandle colorHandle{m_ColorSurface};
    RenderSurfaceHandle depthHandle{m_DepthSurface};
    RenderSurfaceHandle resolveHandle{m_ResolveSurface};
    if (color && colorHandle.IsValid())
        device.DiscardContents(colorHandle);
    if (color && resolveHandle.IsValid())
        device.DiscardContents(resolveHandle);
    if (depth && depthHandle.IsValid())
        device.DiscardContents(depthHandle);
}

void RenderTexture::CorrectVerticalTexelSize(bool upright)
{
    if (GetGraphicsCaps().textureOriginAtTop)
        return;
    const Vector2f texel = GetTexelSize();
    const float height = upright ? std::fabs(texel.y) : -std::fabs(texel.y);
    SetTexelSize(texel.x, height);
}

void RenderTexture::Release()
{
    if (!IsCreated())
        return;
    if (IsGfxDeviceCreated())
    {
        GfxDevice& device = *GetGfxDevice();
        bool colorBound = false;
        for (int32_t i = 0; i < RenderTargetSetup::kMaxColorAttachments && !colorBound; ++i)
        {
            const RenderSurfaceBase* active = device.GetActiveRenderColorSurface(i);
            colorBound = active != nullptr && (active == m_ColorSurface || active == m_ResolveSurface || active == m_DepthSurface);
        }
        const char* warning = GetActive(0) == this ? "Releasing render texture that is set to be RenderTexture.active!"
                              : colorBound          ? "Releasing render texture that has a target bound as an active color surface!"
                              : m_DepthSurface != nullptr && device.GetActiveRenderDepthSurface() == m_DepthSurface
                                  ? "Releasing render texture that has a target bound as an active depth surface!"
                                  : nullptr;
        if (warning != nullptr)
        {
            WarningString(warning);
            SetBackBufferActive();
        }
    }
    if (IsGfxDeviceCreated())
    {
        uint64_t& counter = GetGfxDevice()->GetFrameStats().renderTextureBytes;
        counter -= std::min(counter, uint64_t(m_GpuMemorySize));
    }
    m_GpuMemorySize = 0;
    for (RenderSurfaceBase** surface : {&m_ColorSurface, &m_ResolveSurface, &m_DepthSurface})
    {
        if (*surface == nullptr)
            continue;
        if (s_SurfaceReleased != nullptr)
            s_SurfaceReleased(*this, *surface);
        RenderSurfaceTextureMap::Remove(*surface);
        RenderSurfaceHandle handle{*surface};
        if (IsGfxDeviceCreated())
            GetGfxDevice()->DestroyRenderSurface(handle);
        *surface = nullptr;
    }
    dynamic_array<RenderTexture*>& created = CreatedTextures();
    for (auto it = created.begin(); it != created.end(); ++it)
        if (*it == this)
        {
            created.erase(it);
            break;
        }
}

void RenderTexture::ReleaseAllRenderTextures()
{
    // Each release takes its texture off the list.
    const dynamic_array<RenderTexture*> created(CreatedTextures());
    for (RenderTexture* texture : created)
        texture->Release();
}

bool RenderTexture::IsDynamicallyScalable() const
{
    return (m_Desc.flags & kFlagDynamicallyScalable) != 0 && GetGraphicsCaps().hasDynamicResolution;
}

int32_t RenderTexture::GetScaledWidth() const
{
    return IsDynamicallyScalable() ? int32_t(std::ceil(float(m_Desc.width) * GetScalableBufferManager().GetWidthScaleFactor())) : m_Desc.width;
}

int32_t RenderTexture::GetScaledHeight() const
{
    return IsDynamicallyScalable() ? int32_t(std::ceil(float(m_Desc.height) * GetScalableBufferManager().GetHeightScaleFactor())) : m_Desc.height;
}

void RenderTexture::SetCameraCallbacks(SurfaceReleasedCallback surfaceReleased, DestroyedCallback destroyed, RenderingCameraViewportCallback renderingViewport)
{
    s_SurfaceReleased = surfaceReleased;
    s_Destroyed = destroyed;
    s_RenderingCameraViewport = renderingViewport;
}

void SanitizeMemorylessSurfaceActions(RenderTargetSetup& setup)
{
    const auto sanitize = [](const RenderSurfaceBase* surface, RenderBufferLoadAction& load, RenderBufferStoreAction& store, const char* loadText,
                              const char* storeText) {
        if (surface == nullptr || (surface->flags & RenderSurfaceBase::kMemoryless) == 0)
            return;
        if (load == kRenderBufferLoadLoad)
        {
            load = kRenderBufferLoadDontCare;
            LogMessageOnce(basic_string(loadText), kLogModeScriptingWarning, 0);
        }
        if (store == kRenderBufferStoreStore)
        {
            store = kRenderBufferStoreDontCare;
            LogMessageOnce(basic_string(storeText), kLogModeScriptingWarning, 0);
        }
    };
    for (int32_t i = 0; i < setup.colorCount; ++i)
        sanitize(setup.color[i], setup.colorLoadAction[i], setup.colorStoreAction[i], "Ignoring color surface load action as it is memoryless",
            "Ignoring color surface store action as it is memoryless");
    sanitize(setup.depth, setup.depthLoadAction, setup.depthStoreAction, "Ignoring depth surface load action as it is memoryless",
        "Ignoring depth surface store action as it is memoryless");
}

namespace
{
// The surface's pending actions go into the setup and are reset, except on memoryless surfaces.
void TakePendingActions(RenderSurfaceBase* surface, bool forceDontCare, RenderBufferLoadAction& load, RenderBufferStoreAction& store)
{
    load = forceDontCare ? kRenderBufferLoadDontCare : RenderBufferLoadAction(surface->loadAction);
    store = RenderBufferStoreAction(surface->storeAction);
    if ((surface->flags & RenderSurfaceBase::kMemoryless) == 0)
        surface->loadAction = surface->storeAction = 0;
}

uint32_t SetupFlagsFromRequest(uint32_t request)
{
    return ((request & 0x2) != 0 ? kRenderTargetResolvePrevious : 0u) | ((request & 0x4) != 0 ? kRenderTargetColorDontCare : 0u) |
           ((request & 0x8) != 0 ? kRenderTargetDepthDontCare : 0u) | (request & 0x30u);
}
}

RenderTargetSetup CreateRenderTargetSetup(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int32_t mip, int32_t face,
    int32_t slice, uint32_t requestFlags)
{
    RenderTargetSetup setup;
    GfxDevice& device = *GetGfxDevice();
    setup.colorCount = std::clamp(count, 1, int32_t(RenderTargetSetup::kMaxColorAttachments));
    for (int32_t i = 0; i < setup.colorCount; ++i)
    {
        RenderSurfaceBase* color = colors != nullptr && colors[i] != nullptr ? colors[i] : device.GetBackBufferColorSurface(0);
        setup.color[i] = color;
        TakePendingActions(color, (requestFlags & RenderTexture::kFlagColorDontCare) != 0, setup.colorLoadAction[i], setup.colorStoreAction[i]);
    }
    setup.depth = depth != nullptr ? depth : device.GetBackBufferDepthSurface();
    if (setup.depth != nullptr)
        TakePendingActions(setup.depth, (requestFlags & RenderTexture::kFlagDepthDontCare) != 0, setup.depthLoadAction, setup.depthStoreAction);
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    const RenderSurfaceBase* first = setup.color[0];
    const int32_t lastMip = first->backBuffer ? 0 : std::max(CalculateMipMapCount3D(first->width, first->height, 1) - 1, 0);
    setup.mipLevel = std::clamp(mip, 0, lastMip);
    setup.flags = SetupFlagsFromRequest(requestFlags);
    SanitizeMemorylessSurfaceActions(setup);
    return setup;
}

void SetRenderTargetsFromSurfaces(GfxDevice& device, int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, int32_t mip, int32_t face,
    int32_t slice, uint32_t setupFlags)
{
    RenderTargetSetup setup;
    setup.colorCount = std::clamp(count, 0, int32_t(RenderTargetSetup::kMaxColorAttachments));
    for (int32_t i = 0; i < setup.colorCount; ++i)
        if ((setup.color[i] = colors[i]) != nullptr)
            TakePendingActions(colors[i], false, setup.colorLoadAction[i], setup.colorStoreAction[i]);
    setup.depth = depth;
    if (depth != nullptr)
        TakePendingActions(depth, false, setup.depthLoadAction, setup.depthStoreAction);
    setup.mipLevel = mip;
    setup.cubemapFace = face;
    setup.depthSlice = slice;
    setup.flags = setupFlags;
    SanitizeMemorylessSurfaceActions(setup);
    device.SetRenderTargetsCommon(setup);
}

RenderTargetSetup RenderTexture::MakeRenderTargetSetup(RenderTexture* texture, int32_t mip, int32_t face, int32_t slice, uint32_t requestFlags)
{
    if (texture != nullptr && CreateIfNeeded(texture) == nullptr)
    {
        // Cameras and blits would otherwise draw into whatever target was active before.
        if (!texture->m_CreateFailureLogged)
        {
            texture->m_CreateFailureLogged = true;
            DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, texture->GetInstanceID(),
                "RenderTexture '%s' could not be created; rendering to the back buffer", texture->GetName());
        }
        texture = nullptr;
    }
    if (texture == nullptr)
        return CreateRenderTargetSetup(1, nullptr, nullptr, 0, -1, 0, requestFlags);
    // A texture without mips has only level 0; a level past the last selects the last.
    const int32_t level = texture->HasMipMap() ? std::clamp(mip, 0, texture->GetMipmapCount() - 1) : 0;
    RenderSurfaceBase* color = texture->m_ColorSurface;
    return CreateRenderTargetSetup(1, &color, texture->m_DepthSurface, level, face, slice, requestFlags);
}

bool RenderTexture::ActivateSetup(const RenderTargetSetup& setup, RenderTexture* texture, uint32_t requestFlags)
{
    GfxDevice& device = *GetGfxDevice();
    // A multisampled texture that stops being rendered into is resolved.
    if ((setup.flags & kRenderTargetSkipResolve) == 0)
    {
        const int32_t active = device.GetActiveRenderTargetCount();
        for (int32_t i = 0; i < active; ++i)
        {
            RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(i);
            bool staysBound = false;
            for (int32_t j = 0; j < setup.colorCount; ++j)
                staysBound = staysBound || setup.color[j] == surface;
            if (staysBound && (setup.flags & kRenderTargetResolvePrevious) == 0)
                continue;
            RenderTexture* owner = GetActive(i);
            if (owner != nullptr && owner->m_Desc.antiAliasing > 1 && (owner->m_Desc.flags & (kRTFlagNoResolvedColorSurface | kRTFlagBindMS)) == 0)
                owner->ResolveAntiAliasedSurface();
        }
    }
    if (!device.SetRenderTargetsCommon(setup))
    {
        ::SetBackBufferActive(device);
        texture = nullptr;
    }
    const RenderSurfaceBase* first = device.GetActiveRenderColorSurface(0);
    if (first == nullptr)
        first = device.GetActiveRenderDepthSurface();
    if ((requestFlags & kFlagDontSetViewport) == 0 && first != nullptr && first->scaledWidth > 0 && first->scaledHeight > 0)
    {
        const int32_t level = first->backBuffer ? 0 : setup.mipLevel;
        const int32_t width = std::max(first->scaledWidth >> level, 1);
        const int32_t height = std::max(first->scaledHeight >> level, 1);
        RectInt viewport{0, 0, width, height};
        const bool stereoTarget = RenderBufferManagerExists() && GetRenderBufferManager().GetStereoTargetMode() != 0;
        if (first->backBuffer || stereoTarget)
        {
            // A blit in the middle of a camera's render draws into that camera's part of the screen.
            const bool fromCamera = s_RenderingCameraViewport != nullptr && s_RenderingCameraViewport(texture, stereoTarget, width, height, viewport);
            const ScreenManager* screen = GetScreenManagerPtr();
            if (!fromCamera && texture != nullptr && stereoTarget)
                viewport = RectInt{0, 0, texture->m_Desc.width, texture->m_Desc.height};
            else if (!fromCamera && screen != nullptr)
                viewport = RectInt{0, 0, screen->GetWidth(), screen->GetHeight()};
        }
        device.SetViewport(viewport);
    }
    const bool toTexture = first != nullptr && !first->backBuffer && texture != nullptr;
    device.SetInvertProjectionMatrix(toTexture && (texture->m_Desc.flags & kRTFlagAllowVerticalFlip) != 0 && !GetGraphicsCaps().textureOriginAtTop);
    return true;
}

bool RenderTexture::SetActive(RenderTexture* texture, int32_t mipLevel, int32_t face, int32_t depthSlice, uint32_t flags)
{
    if (!IsGfxDeviceCreated())
        return false;
    const RenderTargetSetup setup = MakeRenderTargetSetup(texture, mipLevel, face, depthSlice, flags);
    return ActivateSetup(setup, setup.color[0] != nullptr && !setup.color[0]->backBuffer ? texture : nullptr, flags);
}

bool RenderTexture::SetActiveMRT(int32_t count, RenderSurfaceBase* const* colors, RenderSurfaceBase* depth, RenderTexture* texture, int32_t mipLevel,
    int32_t face, int32_t depthSlice, uint32_t flags)
{
    if (!IsGfxDeviceCreated())
        return false;
    return ActivateSetup(CreateRenderTargetSetup(count, colors, depth, mipLevel, face, depthSlice, flags), texture, flags);
}

void RenderTexture::SetBackBufferActive()
{
    SetActive(nullptr, 0, -1, 0, 0);
}

RenderTexture* RenderTexture::GetActive(int32_t index)
{
    if (!IsGfxDeviceCreated())
        return nullptr;
    GfxDevice& device = *GetGfxDevice();
    if (RenderSurfaceBase* color = device.GetActiveRenderColorSurface(index))
        return RenderSurfaceTextureMap::Find(color);
    RenderSurfaceBase* depth = device.GetActiveRenderDepthSurface();
    return depth != nullptr ? RenderSurfaceTextureMap::Find(depth) : nullptr;
}

void RenderTexture::ResolveAntiAliasedSurface()
{
    if (m_ResolveSurface == nullptr || m_ColorSurface == nullptr || !IsGfxDeviceCreated())
        return;
    GetGfxDevice()->ResolveColorSurface(RenderSurfaceHandle{m_ColorSurface}, RenderSurfaceHandle{m_ResolveSurface});
}

void RenderTexture::ResolveAntiAliasedSurfaceInto(RenderTexture& target)
{
    if (m_ColorSurface == nullptr || target.m_ColorSurface == nullptr || !IsGfxDeviceCreated())
        return;
    GetGfxDevice()->ResolveColorSurface(RenderSurfaceHandle{m_ColorSurface}, RenderSurfaceHandle{target.m_ColorSurface});
}

void RenderTexture::GenerateMips()
{
    if (m_ColorSurface == nullptr)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface.", GetInstanceID());
        return;
    }
    if ((m_Desc.flags & kRTFlagMipMap) == 0)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true).", GetInstanceID());
        return;
    }
    if ((m_Desc.flags & kRTFlagAutoGenerateMips) != 0)
    {
        ErrorStringObject("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically (set autoGenerateMips to false to disable "
                          "that behavior).",
            GetInstanceID());
        return;
    }
    if (IsGfxDeviceCreated())
        GetGfxDevice()->GenerateMips(m_ColorSurface);
}

void RenderTexture::ClampRect(int32_t& x, int32_t& y, int32_t& width, int32_t& height) const
{
    if (x < 0)
    {
        width += x;
        x = 0;
    }
    if (y < 0)
    {
        height += y;
        y = 0;
    }
    width = std::min(width, m_Desc.width);
    height = std::min(height, m_Desc.height);
}

void RenderTexture::GrabPixels(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (CreateIfNeeded(this) == nullptr)
        return;
    RenderSurfaceBase* target = m_Desc.antiAliasing < 2 ? m_ColorSurface : m_ResolveSurface;
    if (target == nullptr)
        return;
    ClampRect(x, y, width, height);
    GrabIntoRenderSurface(target, m_DepthSurface, x, y, width, height);
}

void GrabIntoRenderSurface(RenderSurfaceBase* target, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (target == nullptr || !IsGfxDeviceCreated())
        return;
    if ((target->flags & RenderSurfaceBase::kMemoryless) != 0)
    {
        ErrorString("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture.");
        return;
    }
    GfxDevice& device = *GetGfxDevice();
    device.GrabIntoRenderTexture(RenderSurfaceHandle{target}, RenderSurfaceHandle{depth}, x, y, width, height);
    ++device.GetFrameStats().counters.grabs;
}

void SetRenderTextureProperty(ShaderPropertySheet& sheet, const TexturePropertyName& name, RenderTexture* texture)
{
    sheet.SetTextureWithScaleOffset(name, texture, Vector2f(1.0f, 1.0f), Vector2f(0.0f, 0.0f));
}

RenderTexture* CreateRenderTextureFromCode(int32_t loadMode, MemLabelId label)
{
    constexpr size_t kAlignment = alignof(RenderTexture) > 8 ? alignof(RenderTexture) : 8;
    void* memory = KESTU_MALLOC_ALIGNED(label, sizeof(RenderTexture), kAlignment);
    RenderTexture* texture = new (memory) RenderTexture(label, ObjectCreationMode::Main);
    texture->AllocateAndAssignInstanceID();
    texture->Reset();
    texture->PostLoad(loadMode);
    return texture;
}
