#include "Runtime/Graphics/RenderBufferManager.h"
#include <algorithm>
#include <cstdio>
#include <xxhash.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
RenderBufferManager* s_RenderBufferManager = nullptr;
RenderBufferManager::CurrentCameraPixelSizeFunction s_CurrentCameraPixelSize = nullptr;
constexpr uint32_t kEntriesPerChunk = 4096;

// Whether a release at `released` is still within maxAge sweeps of `counter` (a signed
// difference: a counter that wrapped around still compares).
bool IsYoungEnough(uint32_t counter, uint32_t released, uint32_t maxAge)
{
    const int32_t age = int32_t(counter - released);
    return age >= 0 && uint32_t(age) <= maxAge;
}

RenderTexture* ResolveTexture(int32_t instanceID)
{
    Object* object = InstanceIDMapFind(instanceID);
    return object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr;
}

void SweepAfterSceneIntegration(int32_t, void*, int32_t)
{
    if (RenderBufferManagerExists())
        GetRenderBufferManager().Update(0);
}
}

// ---------------------------------------------------------------------------------------------
// Textures

RenderBufferManager::RenderBufferManager()
    : m_TextureEntries(KESTU_NEW(PoolAllocator, MemLabelIdentifier::Texture, MemLabelIdentifier::Texture, false,
          "RenderBufferManager::Textures::TextureEntry", uint32_t(sizeof(TextureEntry)), uint32_t(sizeof(TextureEntry) * kEntriesPerChunk)))
    , m_Textures(MemLabelIdentifier::Texture)
{
    m_InUse.next = m_InUse.previous = &m_InUse;
    m_InUse.lastRelease = 0;
    m_InUse.instanceID = 0;
}

RenderBufferManager::~RenderBufferManager()
{
    Cleanup();
    KESTU_DELETE(m_TextureEntries, MemLabelIdentifier::Texture);
}

void RenderBufferManager::SetCurrentCameraPixelSizeFunction(CurrentCameraPixelSizeFunction function)
{
    s_CurrentCameraPixelSize = function;
}

void RenderBufferManager::LinkAfter(TextureEntry* position, TextureEntry* entry)
{
    entry->previous = position;
    entry->next = position->next;
    position->next->previous = entry;
    position->next = entry;
}

void RenderBufferManager::Unlink(TextureEntry* entry)
{
    entry->previous->next = entry->next;
    entry->next->previous = entry->previous;
    entry->next = entry->previous = entry;
}

RenderTexture* RenderBufferManager::GetTempBuffer(int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat, int32_t readWrite,
    uint32_t requestFlags, int32_t antiAliasing, uint32_t memoryless)
{
    return GetTempBufferFromSettings(width, height, 1, depthFormat, colorFormat, readWrite, requestFlags, antiAliasing, memoryless);
}

RenderTexture* RenderBufferManager::GetTempBufferFromSettings(int32_t width, int32_t height, int32_t volumeDepth, int32_t depthFormat,
    int32_t colorFormat, int32_t readWrite, uint32_t requestFlags, int32_t antiAliasing, uint32_t memoryless)
{
    RenderTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.antiAliasing = antiAliasing;
    desc.volumeDepth = volumeDepth;
    desc.colorFormat = colorFormat;
    desc.depthFormat = depthFormat;
    desc.dimension = (requestFlags & kRequestCube) != 0 ? kTexDimCUBE : (requestFlags & kRequest2DArray) != 0 ? kTexDim2DArray : kTexDim2D;
    desc.samplerUsage = 2;
    desc.bindingUsage = 0;
    desc.memoryless = memoryless;
    // Each request flag and the descriptor flag it becomes.
    static constexpr struct
    {
        uint32_t request;
        uint32_t descriptor;
    } kFlagTable[] = {
        {kRequestRandomWrite, kRTFlagRandomWrite},
        {kRequestNoCreate, kRTFlagCreatedFromScript},
        {kRequestDepthOption, kRTFlagDepthSurfaceOption},
        {kRequestDynamicallyScalable, kRTFlagDynamicallyScalable},
        {kRequestBindMS, kRTFlagBindMS},
        {kRequestMipMap, kRTFlagMipMap},
    };
    uint32_t flags = kRTFlagAllowVerticalFlip | kRTFlagAutoGenerateMips;
    if (readWrite != 1)
        flags |= kRTFlagSRGB;
    for (const auto& row : kFlagTable)
        if ((requestFlags & row.request) != 0)
            flags |= row.descriptor;
    if ((requestFlags & kRequestNoAutoGenerateMips) != 0)
        flags &= ~uint32_t(kRTFlagAutoGenerateMips);
    desc.flags = flags;
    return GetTempBufferDesc(desc);
}

RenderBufferManager::TextureEntry* RenderBufferManager::TakeIdle(const RenderTextureDesc& key)
{
    TextureEntry** head = m_Textures.FindValue(key);
    if (head == nullptr)
        return nullptr;
    TextureEntry* entry = *head;
    if (entry->next == entry)
        m_Textures.Erase(key);
    else
    {
        *head = entry->previous;
        Unlink(entry);
    }
    return entry;
}

RenderTexture* RenderBufferManager::GetTempBufferDesc(RenderTextureDesc& desc)
{
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;
    if ((desc.flags & kRTFlagSRGB) != 0)
    {
        bool keep = linear;
        if (keep && IsGfxDeviceCreated())
        {
            GfxDevice& device = *GetGfxDevice();
            const int32_t format = desc.colorFormat == kRTFormatDefault      ? device.GetDefaultRenderTextureFormat()
                                   : desc.colorFormat == kRTFormatDefaultHDR ? device.GetDefaultHDRRenderTextureFormat()
                                                                             : desc.colorFormat;
            keep = format != device.GetDefaultHDRRenderTextureFormat();
        }
        if (!keep)
            desc.flags &= ~uint32_t(kRTFlagSRGB);
    }
    if (desc.width < 1 || desc.height < 1)
    {
        int32_t cameraWidth = 0, cameraHeight = 0;
        if (desc.dimension == kTexDimCUBE || s_CurrentCameraPixelSize == nullptr || !s_CurrentCameraPixelSize(cameraWidth, cameraHeight))
            return nullptr;
        // A negative side divides the camera's size; 64 bits, so that INT_MIN has a magnitude.
        const auto side = [](int32_t requested, int32_t size) {
            return requested < 0 ? int32_t(int64_t(size) / -int64_t(requested)) : size;
        };
        desc.width = side(desc.width, cameraWidth);
        desc.height = side(desc.height, cameraHeight);
    }
    desc.width = std::max(desc.width, 1);
    desc.height = std::max(desc.height, 1);
    if (desc.dimension == kTexDimCUBE && (desc.width != desc.height || (desc.width & (desc.width - 1)) != 0))
        return nullptr;
    if (desc.antiAliasing < 1)
        return nullptr;
    NormalizeRenderTextureDesc(desc);
    const bool valid = ValidateRenderTextureDesc(desc, 0);

    // A pooled texture destroyed by other code has no object behind its entry any more: the
    // entry goes and the next one is tried.
    while (TextureEntry* entry = TakeIdle(desc))
    {
        RenderTexture* texture = ResolveTexture(entry->instanceID);
        if (texture == nullptr)
        {
            m_TextureEntries->Deallocate(entry);
            continue;
        }
        LinkAfter(&m_InUse, entry);
        TextureSettings& settings = texture->GetSettings();
        settings.Reset();
        settings.m_WrapU = settings.m_WrapV = settings.m_WrapW = kTexWrapClamp;
        settings.m_Aniso = 0;
        texture->ApplySettings();
        const uint32_t noCreate = desc.flags & kRTFlagCreatedFromScript;
        texture->SetCreationFlags((texture->GetCreationFlags() & ~uint32_t(kRTFlagCreatedFromScript)) | noCreate);
        if (noCreate != 0)
            texture->DiscardContents(true, true);
        texture->CorrectVerticalTexelSize(true);
        return texture;
    }

    TextureEntry* entry = static_cast<TextureEntry*>(m_TextureEntries->AllocateBlock());
    if (entry == nullptr)
        return nullptr;
    ++m_CreatedCount;
    RenderTexture* texture = ProduceObject<RenderTexture>(MemLabelIdentifier::Texture);
    if (texture == nullptr)
    {
        m_TextureEntries->Deallocate(entry);
        return nullptr;
    }
    texture->Reset();
    texture->SetHideFlags(Object::kHideFlagHideAndDontSave);
    char name[64];
    std::snprintf(name, sizeof(name), "TempBuffer %u %ix%i", m_CreatedCount, desc.width, desc.height);
    texture->SetName(name);
    texture->SetRenderTextureDesc(desc);
    texture->SetUseDynamicScale((desc.flags & kRTFlagDynamicallyScalable) != 0 && GetGraphicsCaps().hasDynamicResolution);
    texture->PostLoad(kPostLoadModeCreated);
    if ((desc.flags & kRTFlagCreatedFromScript) == 0 && valid)
        texture->Create(true);
    entry->lastRelease = m_UpdateCounter;
    entry->instanceID = texture->GetInstanceID();
    texture->SetTemporaryPoolEntry(entry);
    LinkAfter(&m_InUse, entry);
    return texture;
}

void RenderBufferManager::ReleaseTempBuffer(RenderTexture* texture)
{
    if (texture == nullptr)
        return;
    TextureEntry* entry = static_cast<TextureEntry*>(texture->GetTemporaryPoolEntry());
    if (entry == nullptr)
    {
        ErrorStringObject("Attempting to release a non-temporary RenderTexture as a temporary texture.", texture->GetInstanceID());
        return;
    }
    ++m_ReleasedCount;
    entry->lastRelease = m_UpdateCounter;
    TextureEntry*& head = m_Textures[texture->GetRenderTextureDesc()];
    if (head == nullptr)
    {
        Unlink(entry);
        head = entry;
    }
    else if (head != entry)
    {
        Unlink(entry);
        LinkAfter(head, entry);
        head = entry;
    }
}

void RenderBufferManager::DestroyEntry(TextureEntry* entry)
{
    if (RenderTexture* texture = ResolveTexture(entry->instanceID))
    {
        texture->SetTemporaryPoolEntry(nullptr);
        DestroySingleObject(texture);
    }
    m_TextureEntries->Deallocate(entry);
}

void RenderBufferManager::Update(uint32_t maxAge)
{
    ++m_UpdateCounter;
    dynamic_array<RenderTextureDesc> emptied(MemLabelIdentifier::TempAlloc);
    for (auto& node : m_Textures)
    {
        TextureEntry*& head = node.value;
        // From the one released longest ago towards the head; the first young one ends the walk.
        for (TextureEntry* entry = head->next;;)
        {
            if (IsYoungEnough(m_UpdateCounter, entry->lastRelease, maxAge))
                break;
            if (entry == head)
            {
                DestroyEntry(entry);
                emptied.push_back(node.key);
                break;
            }
            TextureEntry* next = entry->next;
            Unlink(entry);
            DestroyEntry(entry);
            entry = next;
        }
    }
    for (const RenderTextureDesc& key : emptied)
        m_Textures.Erase(key);
    GetGfxBufferPool().Update(maxAge);
}

void RenderBufferManager::Cleanup()
{
    dynamic_array<TextureEntry*> entries(MemLabelIdentifier::TempAlloc);
    for (auto& node : m_Textures)
    {
        TextureEntry* entry = node.value;
        do
        {
            entries.push_back(entry);
            entry = entry->next;
        } while (entry != node.value);
    }
    m_Textures.Clear();
    for (TextureEntry* entry = m_InUse.next; entry != &m_InUse; entry = entry->next)
        entries.push_back(entry);
    m_InUse.next = m_InUse.previous = &m_InUse;
    for (TextureEntry* entry : entries)
        DestroyEntry(entry);
    GetGfxBufferPool().Cleanup();
}

void RenderBufferManager::ForgetTexture(RenderTexture& texture)
{
    TextureEntry* entry = static_cast<TextureEntry*>(texture.GetTemporaryPoolEntry());
    if (entry == nullptr)
        return;
    texture.SetTemporaryPoolEntry(nullptr);
    for (auto it = m_Textures.begin(); it != m_Textures.end(); ++it)
    {
        if (it->value != entry)
            continue;
        if (entry->next == entry)
        {
            m_Textures.Erase(it);
            m_TextureEntries->Deallocate(entry);
            return;
        }
        it->value = entry->previous;
        break;
    }
    Unlink(entry);
    m_TextureEntries->Deallocate(entry);
}

size_t RenderBufferManager::GetIdleTextureCount() const
{
    size_t count = 0;
    for (const auto& node : m_Textures)
    {
        const TextureEntry* entry = node.value;
        do
        {
            ++count;
            entry = entry->next;
        } while (entry != node.value);
    }
    return count;
}

size_t RenderBufferManager::GetInUseTextureCount() const
{
    size_t count = 0;
    for (const TextureEntry* entry = m_InUse.next; entry != &m_InUse; entry = entry->next)
        ++count;
    return count;
}

void CreateRenderBufferManager()
{
    if (s_RenderBufferManager != nullptr)
        return;
    s_RenderBufferManager = KESTU_NEW(RenderBufferManager, MemLabelIdentifier::Texture);
    GlobalCallbacks::Get().afterSceneIntegrated.Register(&SweepAfterSceneIntegration);
}

void DestroyRenderBufferManager()
{
    if (s_RenderBufferManager == nullptr)
        return;
    GlobalCallbacks::Get().afterSceneIntegrated.Unregister(&SweepAfterSceneIntegration);
    RenderBufferManager* manager = s_RenderBufferManager;
    manager->Cleanup();
    s_RenderBufferManager = nullptr;
    KESTU_DELETE(manager, MemLabelIdentifier::Texture);
}

bool RenderBufferManagerExists()
{
    return s_RenderBufferManager != nullptr;
}

RenderBufferManager& GetRenderBufferManager()
{
    return *s_RenderBufferManager;
}
