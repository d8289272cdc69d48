#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/AsyncTextureUpload.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/CrunchTexture.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDevicePools.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/GraphicsHelper.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/ShaderProperties/ShaderPropertySheet.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Threads/CappedSemaphore.h"

IMPLEMENT_REGISTER_CLASS(Texture, 27, .isAbstract = true, .initialize = &Texture::InitializeClass, .cleanup = &Texture::CleanupClass);
IMPLEMENT_OBJECT_SERIALIZE(Texture)

namespace
{
struct TextureIDMapEntry
{
    TextureID textureID;
    Texture* texture;
};

// Ordered by ID (unsigned); main thread only.
dynamic_array<TextureIDMapEntry>* s_TextureIDMap = nullptr;

int32_t s_MasterTextureLimit = 0;
int32_t s_AnisotropicFilteringMode = Texture::kAnisoEnable;
constexpr int32_t kForcedMinAniso = 9;
constexpr int32_t kMaxAniso = 16;
int32_t s_UserMinAniso = 1;
int32_t s_UserMaxAniso = kMaxAniso;

dynamic_array<TextureIDMapEntry>& TextureIDMap()
{
    if (s_TextureIDMap == nullptr)
        s_TextureIDMap = KESTU_NEW(dynamic_array<TextureIDMapEntry>, MemLabelIdentifier::Texture, MemLabelIdentifier::Texture);
    return *s_TextureIDMap;
}

TextureIDMapEntry* LowerBound(dynamic_array<TextureIDMapEntry>& map, TextureID textureID)
{
    return std::lower_bound(map.begin(), map.end(), textureID, [](const TextureIDMapEntry& entry, TextureID id) { return entry.textureID < id; });
}


// Every loaded texture, in instance-ID order.
void FindAllTextures(dynamic_array<Object*, 0>& textures)
{
    Object::FindAllDerivedObjects(TypeOf<Texture>(), textures, true);
}

TextureDependentRefreshFunction s_RefreshTextureDependents = nullptr;

// What hangs on the textures' device data is refreshed after they were unloaded or uploaded
// again: sprites build their texture coordinates and buffers again.
void RefreshTextureDependentObjects()
{
    if (s_RefreshTextureDependents != nullptr)
        s_RefreshTextureDependents();
}

// A quality level applied: its anisotropic filtering mode, and its texture quality as the master
// limit, reloading what it changes.
void ApplyQualityLevelToTextures(const QualitySetting& level)
{
    SetAnisotropicFilteringMode(level.anisotropicTextures, false);
    Texture::SetMasterTextureLimit(level.textureQuality, true);
}

bool IsPowerOfTwoOrZero(int32_t value)
{
    return value >= 0 && (uint32_t(value) & (uint32_t(value) - 1)) == 0;
}
} // namespace

void SetTextureDependentRefreshFunction(TextureDependentRefreshFunction function)
{
    s_RefreshTextureDependents = function;
}

// ---------------------------------------------------------------------------------------------
// TextureSettings

void TextureSettings::Reset()
{
    m_FilterMode = kTexFilterBilinear;
    m_Aniso = 1;
    m_MipBias = 0.0f;
    m_WrapU = m_WrapV = m_WrapW = kTexWrapRepeat;
}

void TextureSettings::CheckConsistency()
{
    m_FilterMode = std::clamp(m_FilterMode, int32_t(kTexFilterNearest), int32_t(kTexFilterTrilinear));
    m_WrapU = std::clamp(m_WrapU, int32_t(kTexWrapRepeat), int32_t(kTexWrapMirrorOnce));
    m_WrapV = std::clamp(m_WrapV, int32_t(kTexWrapRepeat), int32_t(kTexWrapMirrorOnce));
    m_WrapW = std::clamp(m_WrapW, int32_t(kTexWrapRepeat), int32_t(kTexWrapMirrorOnce));
}

void TextureSettings::Apply(TextureID texture, TextureDimension dimension, bool hasMips, int32_t colorSpace, int32_t samplerUsage, bool nonPowerOfTwo,
    GfxDevice* device) const
{
    if (device == nullptr && !IsGfxDeviceCreated())
        return;
    const GraphicsCaps& caps = GetGraphicsCaps();
    int32_t wraps[3] = {std::clamp(m_WrapU, 0, 3), std::clamp(m_WrapV, 0, 3), std::clamp(m_WrapW, 0, 3)};
    if (nonPowerOfTwo && dimension == kTexDim2D && caps.npotSupport < 2)
        wraps[0] = wraps[1] = wraps[2] = kTexWrapClamp;
    if (!caps.hasMirrorOnceWrap && std::find(wraps, wraps + 3, int32_t(kTexWrapMirrorOnce)) != wraps + 3)
    {
        WarningString("Using mirror once texture wrap mode which is not supported by the platform. Using mirror wrap mode instead, check SystemInfo.supportsTextureWrapMirrorOnce before using.\n");
        std::replace(wraps, wraps + 3, int32_t(kTexWrapMirrorOnce), int32_t(kTexWrapMirror));
    }
    // Settings read from outside are clamped at their check; these stay within the device's too.
    int32_t filter = std::clamp(m_FilterMode, int32_t(kTexFilterNearest), int32_t(kTexFilterTrilinear));
    if (filter == kTexFilterTrilinear && !hasMips)
        filter = kTexFilterBilinear;
    int32_t aniso;
    if (m_Aniso == 0 || filter == kTexFilterNearest)
        aniso = 1;
    else if (m_Aniso < s_UserMinAniso)
        aniso = s_UserMinAniso;
    else
        aniso = std::min(m_Aniso, s_UserMaxAniso);

    GfxTextureParams params;
    params.dimension = dimension;
    params.filter = filter;
    params.wrapU = wraps[0];
    params.wrapV = wraps[1];
    params.wrapW = wraps[2];
    params.anisotropy = aniso;
    params.mipBias = m_MipBias;
    params.hasMips = hasMips;
    params.colorSpace = colorSpace;
    params.samplerUsage = samplerUsage;
    (device != nullptr ? device : GetGfxDevice())->SetTextureParams(texture, params);
}

void TextureSettings::ClearFilterIfUnsupported(TextureFormat format)
{
    if (!GetGraphicsCaps().IsFormatSupported(GetGraphicsFormat(format, false), kFormatUsageLinear, 1))
        m_FilterMode = kTexFilterNearest;
}

void TextureSettings::SetAnisoLimits(int32_t minimum, int32_t maximum)
{
    if (minimum < 1)
        ErrorString("gUserMinAniso < 1");
    if (maximum > kMaxAniso)
        ErrorString("gUserMaxAniso > 16");
    s_UserMinAniso = minimum;
    s_UserMaxAniso = maximum;
}

void TextureSettings::GetAnisoLimits(int32_t& minimum, int32_t& maximum)
{
    minimum = s_UserMinAniso;
    maximum = s_UserMaxAniso;
}

// ---------------------------------------------------------------------------------------------
// Texture

Texture::Texture(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_TexID(::CreateTextureID())
    , m_TexData(nullptr)
    , m_LightmapFormat(0)
    , m_ColorSpace(0)
    , m_ReferenceCount(0)
    , m_ForcedFallbackFormat(kTexFormatRGBA32)
    , m_DownscaleFallback(false)
    , m_Uploaded(false)
    , m_TexelSizeX(1.0f)
    , m_TexelSizeY(1.0f)
    , m_MipCount(1)
    , m_StreamData{0, 0, basic_string(MemLabelIdentifier::String)}
    , m_AsyncUploadFinished(0)
    , m_AsyncUploadFailed(0)
    , m_NotifyingRequest(nullptr)
    , m_UpdateCount(0)
{
}

Texture::~Texture()
{
    DetachAsyncUploadNotification();
    // An object destroyed without its clean-up still gives its ID back.
    if (m_TexID != 0)
    {
        EraseTextureIDFromMap(m_TexID);
        ::FreeTextureID(m_TexID);
    }
}

namespace
{
// What the shader property setters bind: the texture's own ID with its data size, or the ID it
// reports with its device size.
bool QueryTextureForShaderProperties(const Texture& texture, bool fullSize, TexEnvData& out)
{
    if (texture.MayNotBeBound())
        return false;
    BuildTexEnvData(out, &texture, !fullSize);
    out.width = float(fullSize ? texture.GetGLWidth() : texture.GetDataWidth());
    out.height = float(fullSize ? texture.GetGLHeight() : texture.GetDataHeight());
    return true;
}

bool IsMemorylessTextureID(TextureID id)
{
    const Texture* texture = Texture::FindTextureByID(id);
    return texture != nullptr && texture->IsMemoryless();
}
} // namespace

void Texture::InitializeClass()
{
    TextureIDMap();
    SetShaderTextureQuery(&QueryTextureForShaderProperties);
    SetMemorylessTextureQuery(&IsMemorylessTextureID);
    SetGraphicsResourceReloadFunctions(&ReloadAllTextures, &RenderTexture::ReleaseAllRenderTextures);
    InstallTextureDecompression();
    QualitySettings::SetLevelAppliedCallback(&ApplyQualityLevelToTextures);
}

void Texture::CleanupClass()
{
    SetShaderTextureQuery(nullptr);
    SetMemorylessTextureQuery(nullptr);
    QualitySettings::SetLevelAppliedCallback(nullptr);
    SetGraphicsResourceReloadFunctions(nullptr, nullptr);
    KESTU_DELETE(s_TextureIDMap, MemLabelIdentifier::Texture);
    s_TextureIDMap = nullptr;
}

void Texture::GiveBackTextureID(TextureID& texture)
{
    EraseTextureIDFromMap(texture);
    if (ShaderPropertySheet* global = GetGlobalShaderPropertySheet())
        global->RemoveTextureID(texture);
    if (IsGfxDeviceCreated())
        GetGfxDevice()->FreeTextureID(texture);
    else
        ::FreeTextureID(texture);
    texture = 0;
}

void Texture::CleanupBeforeDestroy()
{
    DetachAsyncUploadNotification();
    GiveBackTextureID(m_TexID);
    NamedObject::CleanupBeforeDestroy();
}

void Texture::CheckConsistency()
{
    NamedObject::CheckConsistency();
    m_TextureSettings.CheckConsistency();
}

void Texture::Reset()
{
    NamedObject::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::SetName(const char* name)
{
    if (m_TexID != 0 && name != nullptr && std::strcmp(name, GetName()) != 0 && IsGfxDeviceCreated())
        GetGfxDevice()->SetTextureName(m_TexID, name);
    NamedObject::SetName(name);
}

int32_t Texture::GetActiveTextureColorSpace() const
{
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture::ApplySettings()
{
    const bool nonPowerOfTwo = !IsPowerOfTwoOrZero(GetGLWidth()) || !IsPowerOfTwoOrZero(GetGLHeight());
    m_TextureSettings.Apply(GetTextureID(), GetDimension(), HasMipMap(), GetActiveTextureColorSpace(), GetSamplerUsage(), nonPowerOfTwo);
}

bool Texture::UploadFromStreamData()
{
    if (m_StreamData.path.empty())
        return false;
    InsertTextureIDIntoMap(GetTextureID(), this);
    if (m_AsyncUploadFence.IsValid())
    {
        if (IsGfxDeviceCreated())
        {
            int32_t timeSliceMs = 0;
            AsyncUploadBufferSettings staging;
            GetAsyncUploadSettings(timeSliceMs, staging);
            GetGfxDevice()->WaitForAsyncUpload(m_AsyncUploadFence, staging);
        }
        while (m_AsyncUploadFinished.load() == 0)
            GetTextureUploadSemaphore().Wait();
        if (m_AsyncUploadFailed.load() != 0)
        {
            SetUploaded(false);
            return false;
        }
        return true;
    }
    ErrorStringObject("No texture data available. Please mark the texture readable or don't instantiate it.", GetInstanceID());
    return false;
}

namespace
{
template<typename Value>
bool StoreChanged(Value& stored, Value value)
{
    if (stored == value)
        return false;
    stored = value;
    return true;
}
} // namespace

void Texture::SetFilterMode(int32_t mode)
{
    if (StoreChanged(m_TextureSettings.m_FilterMode, mode))
        ApplySettings();
}

void Texture::SetAnisoLevel(int32_t level)
{
    if (StoreChanged(m_TextureSettings.m_Aniso, level))
        ApplySettings();
}

void Texture::SetWrapMode(int32_t mode)
{
    TextureSettings& settings = m_TextureSettings;
    if (settings.m_WrapU == mode && settings.m_WrapV == mode && settings.m_WrapW == mode)
        return;
    settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = mode;
    ApplySettings();
}

void Texture::SetLightmapFormat(int32_t format)
{
    if (StoreChanged(m_LightmapFormat, format))
        ApplySettings();
}

void Texture::SetStoredColorSpace(int32_t colorSpace)
{
    if (StoreChanged(m_ColorSpace, colorSpace))
        ApplySettings();
}

bool Texture::HasPersistentData() const
{
    if (!IsPersistent())
        return false;
    PersistentManager* manager = GetPersistentManagerPtr();
    return manager != nullptr && manager->IsObjectAvailable(GetInstanceID());
}

bool Texture::ReloadFromDisk(const SharedTextureData* imageData, bool readable)
{
    if (imageData != nullptr || readable)
        return false;
    const TextureSettings settings = m_TextureSettings;
    if (IsPersistent())
    {
        if (PersistentManager* manager = GetPersistentManagerPtr())
            manager->ReloadFromDisk(this);
    }
    m_TextureSettings = settings;
    ApplySettings();
    return true;
}

Texture* Texture::FindTextureByID(TextureID textureID)
{
    if (s_TextureIDMap == nullptr)
        return nullptr;
    TextureIDMapEntry* found = LowerBound(*s_TextureIDMap, textureID);
    return found != s_TextureIDMap->end() && found->textureID == textureID ? found->texture : nullptr;
}

void Texture::InsertTextureIDIntoMap(TextureID textureID, Texture* texture)
{
    dynamic_array<TextureIDMapEntry>& map = TextureIDMap();
    TextureIDMapEntry* position = LowerBound(map, textureID);
    if (position != map.end() && position->textureID == textureID)
        return;
    map.insert(position, TextureIDMapEntry{textureID, texture});
}

void Texture::EraseTextureIDFromMap(TextureID textureID)
{
    if (s_TextureIDMap == nullptr)
        return;
    TextureIDMapEntry* found = LowerBound(*s_TextureIDMap, textureID);
    if (found != s_TextureIDMap->end() && found->textureID == textureID)
        s_TextureIDMap->erase(found);
}

int32_t Texture::GetMasterTextureLimit()
{
    return s_MasterTextureLimit;
}

void Texture::SetMasterTextureLimit(int32_t limit, bool reload)
{
    if (limit == s_MasterTextureLimit)
        return;
    s_MasterTextureLimit = limit;
    if (!reload)
        return;
    dynamic_array<Object*, 0> loaded(MemLabelIdentifier::TempAlloc);
    FindAllTextures(loaded);
    dynamic_array<Texture*> reloaded(MemLabelIdentifier::TempAlloc);
    for (Object* object : loaded)
    {
        Texture* texture = static_cast<Texture*>(object);
        if (!texture->HasMipMap() || !texture->HasReloadableData())
            continue;
        texture->UnloadFromGfxDevice(false);
        reloaded.push_back(texture);
    }
    if (IsGfxDeviceCreated())
    {
        // The device finishes with the old textures before they are made again.
        GfxDevice& device = *GetGfxDevice();
        device.WaitOnCPUFence(device.InsertCPUFence());
    }
    for (Texture* texture : reloaded)
        texture->UploadToGfxDevice();
    RefreshTextureDependentObjects();
}

void ReloadAllTextures(bool unload, bool reload, bool forceUnloadAll)
{
    dynamic_array<Object*, 0> loaded(MemLabelIdentifier::TempAlloc);
    FindAllTextures(loaded);
    for (Object* object : loaded)
    {
        Texture* texture = static_cast<Texture*>(object);
        if (unload)
            texture->UnloadFromGfxDevice(forceUnloadAll);
        if (reload)
            texture->UploadToGfxDevice();
    }
    RefreshTextureDependentObjects();
}

void SetAnisotropicFilteringMode(int32_t mode, bool force)
{
    if (mode == s_AnisotropicFilteringMode && !force)
        return;
    s_AnisotropicFilteringMode = mode;
    if (mode == Texture::kAnisoForceEnable)
        TextureSettings::SetAnisoLimits(kForcedMinAniso, kMaxAniso);
    else if (mode == Texture::kAnisoDisable)
        TextureSettings::SetAnisoLimits(1, 1);
    else
        TextureSettings::SetAnisoLimits(1, kMaxAniso);
    dynamic_array<Object*, 0> loaded(MemLabelIdentifier::TempAlloc);
    FindAllTextures(loaded);
    for (Object* object : loaded)
        static_cast<Texture*>(object)->ApplySettings();
}

int32_t GetAnisotropicFilteringMode()
{
    return s_AnisotropicFilteringMode;
}

void RetainTextureReference(Texture* texture)
{
    if (texture != nullptr)
        ++texture->m_ReferenceCount;
}

void ReleaseTextureReference(Texture* texture)
{
    if (texture != nullptr && --texture->m_ReferenceCount == 0)
        DestroySingleObject(texture);
}

// ---------------------------------------------------------------------------------------------
// Uploads

namespace
{
// What the master limit leaves out cannot be made: the device gets this 1x1 ARGB32 image.
const uint8_t kFallbackImage[4] = {0xFF, 0x80, 0x80, 0xFF};
}

bool UploadTexture2DData(const TextureUploadInstruction& instruction)
{
    TextureFormat format = instruction.format;
    const bool crunched = GetCrunchBaseFormat(format) != format || (instruction.uploadFlags & 4u) != 0;
    if (crunched)
    {
        if (instruction.data == nullptr)
            return false;
        // Unpacked into plain blocks first, then uploaded as those.
        uint32_t unpackedSize = uint32_t(std::min<uint64_t>(instruction.dataSize, UINT32_MAX));
        TextureFormat unpackedFormat = format;
        uint8_t* unpacked = instruction.dataSize <= UINT32_MAX ? DecompressCrunchTexture(instruction.data, unpackedSize, unpackedFormat, std::max(instruction.mipCount, 1),
                                                                     instruction.width, instruction.height, 1, MemLabelIdentifier::TempAlloc, 0)
                                                               : nullptr;
        if (unpacked == nullptr || GetCrunchBaseFormat(unpackedFormat) != unpackedFormat)
        {
            if (unpacked != nullptr)
                KESTU_FREE(MemLabelIdentifier::TempAlloc, unpacked);
            ErrorStringMsg("Failed to decompress Crunch texture data (size %dx%d format %d mips %d)", int(instruction.width), int(instruction.height), int(format),
                           int(instruction.mipCount));
            return false;
        }
        TextureUploadInstruction plain = instruction;
        plain.data = unpacked;
        plain.dataSize = unpackedSize;
        plain.format = unpackedFormat;
        plain.uploadFlags &= ~4u;
        const bool uploaded = UploadTexture2DData(plain);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, unpacked);
        return uploaded;
    }
    GfxDevice* device = instruction.device;
    if (device == nullptr)
    {
        if (!IsGfxDeviceCreated())
            return false;
        device = GetGfxDevice();
    }

    const uint8_t* data = instruction.data;
    uint64_t size = instruction.dataSize;
    int32_t width = instruction.width;
    int32_t height = instruction.height;
    int32_t mipCount = std::max(instruction.mipCount, 1);
    int32_t skippedMips = 0;
    const int32_t dropLevels = std::min(std::max(0, instruction.masterTextureLimit - instruction.droppedMips), mipCount - 1);
    uint64_t skippedBytes = 0;
    bool fallback = !CalculateTextureSizeForMipLimit(dropLevels, format, mipCount, skippedBytes, width, height, skippedMips, instruction.padded);
    if (!fallback && data != nullptr && skippedBytes > size)
    {
        // Data shorter than the mips it should skip: nothing of it is read.
        ErrorStringMsg("Texture data of %dx%d (format %d) holds %llu bytes, fewer than the %d mips to skip", int(instruction.width), int(instruction.height), int(format),
                       static_cast<unsigned long long>(size), int(skippedMips));
        fallback = true;
    }
    if (fallback)
    {
        data = kFallbackImage;
        size = sizeof(kFallbackImage);
        width = height = 1;
        format = kTexFormatARGB32;
        mipCount = 1;
        skippedMips = 0;
    }
    else if (data != nullptr)
    {
        data += skippedBytes;
        size -= skippedBytes;
    }
    if (size > uint64_t(INT32_MAX))
    {
        ErrorStringMsg("Texture data of %dx%d (format %d) is too large to upload (%llu bytes)", int(width), int(height), int(format), static_cast<unsigned long long>(size));
        return false;
    }
    const GraphicsFormat graphicsFormat = GetGraphicsFormat(format, instruction.colorSpace != 0);
    device->UploadTexture2D(instruction.textureID, kTexDim2D, data, int32_t(size), width, height, graphicsFormat, mipCount - skippedMips, instruction.uploadFlags,
                            instruction.lightmapFormat);
    return true;
}
