#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include <algorithm>
#include <cinttypes>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/CompressedFormatSupport.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/SamplersMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/InitCleanup.h"

using namespace mtl;

namespace
{
// ---------------------------------------------------------------------------------------------
// The entry pool: blocks of 255 entries, each block's free entries chained through their first
// byte.
constexpr uint32_t kEntriesPerBlock = 255;

struct TextureIdEntryBlockMetal
{
    alignas(TextureIdEntryMetal) unsigned char entries[kEntriesPerBlock][sizeof(TextureIdEntryMetal)];
    TextureIdEntryBlockMetal* next;
    uint8_t firstFree;
    uint8_t freeCount;
};

struct TextureIdEntryPoolMetal
{
    TextureIdEntryBlockMetal* head = nullptr;
    TextureIdEntryBlockMetal* lastAllocated = nullptr;
    TextureIdEntryBlockMetal* lastFreed = nullptr;
    MemLabelId label = MemLabelIdentifier::GfxDevice;
    uint32_t blocks = 0;
    uint32_t inUse = 0;
    Mutex mutex;
};

TextureIdEntryPoolMetal* s_EntryPool = nullptr;

TextureIdEntryPoolMetal& EntryPool()
{
    if (s_EntryPool == nullptr)
        s_EntryPool = KESTU_NEW(TextureIdEntryPoolMetal, MemLabelIdentifier::GfxDevice);
    return *s_EntryPool;
}

void DestroyEntryPool(void*)
{
    if (s_EntryPool == nullptr)
        return;
    for (TextureIdEntryBlockMetal* block = s_EntryPool->head; block != nullptr;)
    {
        TextureIdEntryBlockMetal* next = block->next;
        KESTU_FREE(s_EntryPool->label, block);
        block = next;
    }
    KESTU_DELETE(s_EntryPool, MemLabelIdentifier::GfxDevice);
    s_EntryPool = nullptr;
}

// Cleaned after the texture ID map (order 0), whose records come back here.
InitCleanupCallback s_EntryPoolNode([](void*) { EntryPool(); }, &DestroyEntryPool, -1);

bool BlockHolds(const TextureIdEntryBlockMetal* block, const void* entry)
{
    return entry >= static_cast<const void*>(block->entries[0]) && entry < static_cast<const void*>(block->entries[kEntriesPerBlock]);
}

// ---------------------------------------------------------------------------------------------
// Textures handed out to native code, by ID (strong references).
typedef GfxDoubleCache<TextureID, void> NativeTextureCacheMetal;
NativeTextureCacheMetal* s_NativeTextureCache = nullptr;

NativeTextureCacheMetal& NativeTextureCache()
{
    if (s_NativeTextureCache == nullptr)
        s_NativeTextureCache = KESTU_NEW(NativeTextureCacheMetal, MemLabelIdentifier::GfxDevice);
    return *s_NativeTextureCache;
}

void DestroyNativeTextureCache(void*)
{
    if (s_NativeTextureCache == nullptr)
        return;
    s_NativeTextureCache->ForEachValue([](void* texture) { ApiMetal::Release(texture); });
    KESTU_DELETE(s_NativeTextureCache, MemLabelIdentifier::GfxDevice);
    s_NativeTextureCache = nullptr;
}

InitCleanupCallback s_NativeTextureCacheNode([](void*) { NativeTextureCache(); }, &DestroyNativeTextureCache, 0);
} // namespace

// ---------------------------------------------------------------------------------------------
// Entries

void AssignRetainedMetal(void*& field, void* value)
{
    if (field == value)
        return;
    ApiMetal::Retain(value);
    ApiMetal::Release(field);
    field = value;
}

TextureIdEntryMetal::~TextureIdEntryMetal()
{
    ApiMetal::Release(secondary);
    ApiMetal::Release(texture);
}

void TextureIdEntryMetal::Destroy()
{
    FreeTextureIdEntryMetal(this);
}

TextureIdEntryMetal* AllocateTextureIdEntryMetal(void* nativeTexture)
{
    TextureIdEntryPoolMetal& pool = EntryPool();
    MutexLockScope lock(pool.mutex);
    TextureIdEntryBlockMetal* block = pool.lastAllocated != nullptr && pool.lastAllocated->freeCount > 0 ? pool.lastAllocated : nullptr;
    for (TextureIdEntryBlockMetal* candidate = pool.head; block == nullptr && candidate != nullptr; candidate = candidate->next)
        if (candidate->freeCount > 0)
            block = candidate;
    if (block == nullptr)
    {
        block = static_cast<TextureIdEntryBlockMetal*>(KESTU_MALLOC_ALIGNED(pool.label, sizeof(TextureIdEntryBlockMetal), alignof(TextureIdEntryBlockMetal)));
        for (uint32_t i = 0; i < kEntriesPerBlock; ++i)
            block->entries[i][0] = uint8_t(i + 1);
        block->next = nullptr;
        block->firstFree = 0;
        block->freeCount = kEntriesPerBlock;
        TextureIdEntryBlockMetal** tail = &pool.head;
        while (*tail != nullptr)
            tail = &(*tail)->next;
        *tail = block;
        ++pool.blocks;
    }
    pool.lastAllocated = block;
    const uint8_t index = block->firstFree;
    block->firstFree = block->entries[index][0];
    --block->freeCount;
    ++pool.inUse;
    return new (block->entries[index]) TextureIdEntryMetal(nativeTexture);
}

void FreeTextureIdEntryMetal(TextureIdEntryMetal* entry)
{
    if (entry == nullptr)
        return;
    entry->~TextureIdEntryMetal();
    TextureIdEntryPoolMetal& pool = EntryPool();
    MutexLockScope lock(pool.mutex);
    TextureIdEntryBlockMetal* block = pool.lastFreed != nullptr && BlockHolds(pool.lastFreed, entry) ? pool.lastFreed : nullptr;
    for (TextureIdEntryBlockMetal* candidate = pool.head; block == nullptr && candidate != nullptr; candidate = candidate->next)
        if (BlockHolds(candidate, entry))
            block = candidate;
    if (block == nullptr)
        return;
    const uint8_t index = uint8_t((reinterpret_cast<unsigned char*>(entry) - block->entries[0]) / sizeof(TextureIdEntryMetal));
    block->entries[index][0] = block->firstFree;
    block->firstFree = index;
    ++block->freeCount;
    --pool.inUse;
    pool.lastFreed = block;
}

uint32_t GetTextureIdEntryPoolBlockCountMetal()
{
    return EntryPool().blocks;
}

uint32_t GetTextureIdEntriesInUseMetal()
{
    return EntryPool().inUse;
}

TextureIdEntryMetal* GetTextureIdEntryMetal(TextureID texture)
{
    return GetTextureIdRecordOfKind<TextureIdEntryMetal>(texture);
}

void RegisterNativeTextureMetal(TextureID texture, void* nativeTexture, bool nativeFlag)
{
    if (TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture))
    {
        AssignRetainedMetal(entry->texture, nativeTexture);
        AssignRetainedMetal(entry->secondary, nullptr);
        return;
    }
    ApiMetal::Retain(nativeTexture);
    TextureIdEntryMetal* entry = AllocateTextureIdEntryMetal(nativeTexture);
    if (nativeFlag)
        entry->samplerFlags |= TextureIdEntryMetal::kSamplerNativeFlag;
    // An ID out of the map's range is refused there, and the entry freed.
    TextureIdMap::UpdateResource(texture, entry);
}

void SetTextureIdSecondaryMetal(TextureID texture, void* object)
{
    if (TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture))
        AssignRetainedMetal(entry->secondary, object);
}

void UnregisterNativeTextureMetal(TextureID texture)
{
    TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture);
    if (entry == nullptr)
        return;
    if ((entry->entryFlags & TextureIdEntryMetal::kHandedOut) != 0)
        ApiMetal::Release(NativeTextureCache().Take(texture));
    // The map frees the entry (its objects released, back to the pool) once no reader can hold it.
    TextureIdMap::RemoveResource(texture);
}

void* GetNativeTexturePointerMetal(TextureID texture)
{
    TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture);
    if (entry == nullptr)
        return nullptr;
    if ((entry->entryFlags & TextureIdEntryMetal::kHandedOut) != 0)
        return NativeTextureCache().Find(texture);
    entry->entryFlags |= TextureIdEntryMetal::kHandedOut;
    void* handedOut = entry->texture;
    return NativeTextureCache().Get(texture, [handedOut](TextureID) {
        ApiMetal::Retain(handedOut);
        return handedOut;
    });
}

void* FindHandedOutTextureMetal(TextureID texture)
{
    return NativeTextureCache().Find(texture);
}

void ReleaseHandedOutTexturesMetal()
{
    NativeTextureCache().ForEachValue([](void* texture) { ApiMetal::Release(texture); });
}

// ---------------------------------------------------------------------------------------------
// Descriptors and formats

int32_t ClampSampleCountMetal(int32_t samples)
{
    if (samples < 1)
        return 1;
    if (samples > 4)
        return 4;
    void* device = GetMetalProcessState().device;
    return samples > 1 && device != nullptr && !ApiMetal::DeviceSupportsSampleCount(device, samples) ? 4 : samples;
}

void FillMetalTextureDescriptor(void* textureDescriptor, const MetalTextureDesc& desc)
{
    ApiMetal::TextureDescription description;
    description.sampleCount = uint32_t(ClampSampleCountMetal(desc.sampleCount));
    const bool array = desc.dimension == kTexDim2DArray || desc.dimension == kTexDimCubeArray;
    switch (desc.dimension)
    {
        case kTexDim2D: description.textureType = description.sampleCount > 1 ? MTLTextureType2DMultisample : MTLTextureType2D; break;
        case kTexDim3D: description.textureType = MTLTextureType3D; break;
        case kTexDimCUBE: description.textureType = MTLTextureTypeCube; break;
        case kTexDim2DArray: description.textureType = MTLTextureType2DArray; break;
        // Metal makes no 2D texture with an array length: a cube array is its own type.
        case kTexDimCubeArray: description.textureType = MTLTextureTypeCubeArray; break;
        default: description.textureType = MTLTextureType2D; break;
    }
    description.width = uint32_t(std::max(desc.width, 0));
    description.height = uint32_t(std::max(desc.height, 0));
    description.depth = array ? 1 : uint32_t(std::max(desc.depth, 1));
    // A cube array's length counts cubes; the depth counts their faces.
    const int32_t slices = std::max(desc.depth, 1);
    description.arrayLength = !array ? 1 : desc.dimension == kTexDimCubeArray ? uint32_t(std::max(slices / 6, 1)) : uint32_t(slices);
    description.pixelFormat = uint32_t(desc.pixelFormat);
    description.mipCount = uint32_t(std::max(desc.mipCount, 1));
    description.usage = desc.usage;
    description.resourceOptions = desc.resourceOptions;
    ApiMetal::SetTextureDescriptor(textureDescriptor, description);
}

uint32_t GetTexturePixelFormatMetal(TextureFormat format, bool sRGB, TextureFormat* uploadFormat)
{
    if (uploadFormat != nullptr)
        *uploadFormat = format;
    struct Row
    {
        TextureFormat format;
        uint16_t linear;
        uint16_t srgb;
        TextureFormat upload;
    };
    static const Row kRows[] = {
        {kTexFormatAlpha8, MTLPixelFormatA8Unorm, MTLPixelFormatA8Unorm, kTexFormatNone},
        {kTexFormatARGB4444, MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm, kTexFormatRGBA4444},
        {kTexFormatRGB24, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatARGB32, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatBGR24, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatRGBA32},
        {kTexFormatRGBA32, MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA8Unorm_sRGB, kTexFormatNone},
        {kTexFormatARGBFloat, MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float, kTexFormatNone},
        {kTexFormatRGBAFloat, MTLPixelFormatRGBA32Float, MTLPixelFormatRGBA32Float, kTexFormatNone},
        {kTexFormatRGB565, MTLPixelFormatB5G6R5Unorm, MTLPixelFormatB5G6R5Unorm, kTexFormatNone},
        {kTexFormatR16, MTLPixelFormatR16Unorm, MTLPixelFormatR16Unorm, kTexFormatNone},
        {kTexFormatRGBA4444, MTLPixelFormatABGR4Unorm, MTLPixelFormatABGR4Unorm, kTexFormatNone},
        {kTexFormatBGRA32, MTLPixelFormatBGRA8Unorm, MTLPixelFormatBGRA8Unorm_sRGB, kTexFormatNone},
        {kTexFormatRHalf, MTLPixelFormatR16Float, MTLPixelFormatR16Float, kTexFormatNone},
        {kTexFormatRGHalf, MTLPixelFormatRG16Float, MTLPixelFormatRG16Float, kTexFormatNone},
        {kTexFormatRGBAHalf, MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA16Float, kTexFormatNone},
        {kTexFormatRFloat, MTLPixelFormatR32Float, MTLPixelFormatR32Float, kTexFormatNone},
        {kTexFormatRGFloat, MTLPixelFormatRG32Float, MTLPixelFormatRG32Float, kTexFormatNone},
        {kTexFormatYUY2, MTLPixelFormatGBGR422, MTLPixelFormatGBGR422, kTexFormatNone},
        {kTexFormatRGB9E5Float, MTLPixelFormatRGB9E5Float, MTLPixelFormatRGB9E5Float, kTexFormatNone},
        {kTexFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP, MTLPixelFormatPVRTC_RGB_2BPP_sRGB, kTexFormatNone},
        {kTexFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP, MTLPixelFormatPVRTC_RGBA_2BPP_sRGB, kTexFormatNone},
        {kTexFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP, MTLPixelFormatPVRTC_RGB_4BPP_sRGB, kTexFormatNone},
        {kTexFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP, MTLPixelFormatPVRTC_RGBA_4BPP_sRGB, kTexFormatNone},
        {kTexFormatETC_RGB, MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8_sRGB, kTexFormatNone},
        {kTexFormatETC2_RGB, MTLPixelFormatETC2_RGB8, MTLPixelFormatETC2_RGB8_sRGB, kTexFormatNone},
        {kTexFormatEAC_R, MTLPixelFormatEAC_R11Unorm, MTLPixelFormatEAC_R11Unorm, kTexFormatNone},
        {kTexFormatEAC_R_Signed, MTLPixelFormatEAC_R11Snorm, MTLPixelFormatEAC_R11Snorm, kTexFormatNone},
        {kTexFormatEAC_RG, MTLPixelFormatEAC_RG11Unorm, MTLPixelFormatEAC_RG11Unorm, kTexFormatNone},
        {kTexFormatEAC_RG_Signed, MTLPixelFormatEAC_RG11Snorm, MTLPixelFormatEAC_RG11Snorm, kTexFormatNone},
        {kTexFormatETC2_RGBA_Punchthrough, MTLPixelFormatETC2_RGB8A1, MTLPixelFormatETC2_RGB8A1_sRGB, kTexFormatNone},
        {kTexFormatETC2_RGBA, MTLPixelFormatEAC_RGBA8, MTLPixelFormatEAC_RGBA8_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGB_4X4, MTLPixelFormatASTC_4x4_LDR, MTLPixelFormatASTC_4x4_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGBA_4X4, MTLPixelFormatASTC_4x4_LDR, MTLPixelFormatASTC_4x4_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGB_5X5, MTLPixelFormatASTC_5x5_LDR, MTLPixelFormatASTC_5x5_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGBA_5X5, MTLPixelFormatASTC_5x5_LDR, MTLPixelFormatASTC_5x5_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGB_6X6, MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGBA_6X6, MTLPixelFormatASTC_6x6_LDR, MTLPixelFormatASTC_6x6_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGB_8X8, MTLPixelFormatASTC_8x8_LDR, MTLPixelFormatASTC_8x8_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGBA_8X8, MTLPixelFormatASTC_8x8_LDR, MTLPixelFormatASTC_8x8_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGB_10X10, MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_10x10_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGBA_10X10, MTLPixelFormatASTC_10x10_LDR, MTLPixelFormatASTC_10x10_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGB_12X12, MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_sRGB, kTexFormatNone},
        {kTexFormatASTC_RGBA_12X12, MTLPixelFormatASTC_12x12_LDR, MTLPixelFormatASTC_12x12_sRGB, kTexFormatNone},
        {kTexFormatRG16, MTLPixelFormatRG8Unorm, MTLPixelFormatRG8Unorm_sRGB, kTexFormatNone},
        {kTexFormatR8, MTLPixelFormatR8Unorm, MTLPixelFormatR8Unorm_sRGB, kTexFormatNone},
    };
    for (const Row& row : kRows)
    {
        if (row.format != format)
            continue;
        if (uploadFormat != nullptr && row.upload != 0)
            *uploadFormat = row.upload;
        return sRGB ? row.srgb : row.linear;
    }
    return 0;
}

uint32_t GetTextureSliceCountMetal(void* texture)
{
    ApiMetal::TextureInfo info;
    if (!ApiMetal::GetTextureInfo(texture, info))
        return 0;
    // 1D and 2D arrays, cubes and cube arrays; everything else one slice.
    if (info.textureType == MTLTextureType1DArray || info.textureType == MTLTextureType2DArray)
        return info.arrayLength;
    if (info.textureType == MTLTextureTypeCubeArray)
        return 6 * info.arrayLength;
    return info.textureType == MTLTextureTypeCube ? 6 : 1;
}

// ---------------------------------------------------------------------------------------------
// Uploads

namespace
{
bool IsPVRTCUploadFormatMetal(TextureFormat format)
{
    return format >= kTexFormatPVRTC_RGB_2BPP && format <= kTexFormatPVRTC_RGBA_4BPP;
}

bool SameTextureShapeMetal(void* a, void* b)
{
    ApiMetal::TextureInfo x, y;
    return ApiMetal::GetTextureInfo(a, x) && ApiMetal::GetTextureInfo(b, y) && x.textureType == y.textureType && x.mipCount == y.mipCount &&
           GetTextureSliceCountMetal(a) == GetTextureSliceCountMetal(b) && x.width == y.width && x.height == y.height && x.depth == y.depth;
}
} // namespace

void UploadTextureMetal(GfxDeviceMetalBase& device, TextureID id, TextureDimension dimension, GraphicsFormat graphicsFormat, const uint8_t* data, uint64_t dataSize,
                        uint64_t sliceSize, int32_t width, int32_t height, int32_t depth, int32_t mipCount, bool sRGB)
{
    TextureFormat format = GetTextureFormatFromGraphicsFormat(graphicsFormat);
    TextureFormat uploadFormat = format;
    uint32_t pixelFormat = 0;
    if (IsCompressedFormatUnsupported(format, sRGB))
    {
        WarnGraphicsFormatDecompressed(graphicsFormat);
        pixelFormat = GetTexturePixelFormatMetal(kTexFormatRGBA32, sRGB, &uploadFormat);
    }
    else
        pixelFormat = GetTexturePixelFormatMetal(format, sRGB, &uploadFormat);

    // Levels smaller than the format's smallest edge are not made; their data is skipped.
    const bool cube = dimension == kTexDimCUBE || dimension == kTexDimCubeArray;
    const int32_t minimumEdge = cube && (uploadFormat == kTexFormatPVRTC_RGB_4BPP || uploadFormat == kTexFormatPVRTC_RGBA_4BPP) ? 16 : GetTextureFormatMinimumSize(uploadFormat);
    const int32_t levels = std::max(1, std::min(CalculateMipMapCount3D(width, height, depth), std::max(1, mipCount - (CalculateMipMapCount3D(minimumEdge, minimumEdge, 1) - 1))));

    MetalTextureDesc desc;
    desc.width = width;
    desc.height = height;
    desc.depth = depth;
    desc.mipCount = levels;
    desc.sampleCount = 1;
    desc.dimension = dimension;
    desc.pixelFormat = pixelFormat;
    desc.usage = MTLTextureUsageShaderRead | MTLTextureUsageRenderTarget | MTLTextureUsagePixelFormatView;
    void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalTextureDescriptor));
    FillMetalTextureDescriptor(descriptor, desc);
    void* texture = ApiMetal::NewTexture(GetMetalProcessState().device, descriptor);
    ApiMetal::Release(descriptor);
    if (texture == nullptr)
    {
        UnregisterNativeTextureMetal(id);
        return;
    }

    // The entry: new, replaced, or (handed out) the handed-out texture kept current by a copy
    // when the shape stays.
    TextureIdEntryMetal* entry = GetTextureIdEntryMetal(id);
    if (id >= TextureIdMap::kMaxTextureID)
        TextureIdMap::UpdateResource(id, nullptr);
    else
    {
        if (entry == nullptr)
            RegisterNativeTextureMetal(id, texture, false);
        else
        {
            if ((entry->entryFlags & TextureIdEntryMetal::kHandedOut) != 0)
            {
                if (SameTextureShapeMetal(texture, entry->texture))
                {
                    ApiMetal::Retain(texture);
                    device.GetTextureBindings().pendingCopies.push_back(TextureBindingsMetal::PendingCopy{texture, id});
                }
                else
                {
                    ErrorString("You are reformatting texture, after you got pointer to it (through GetNativeTexturePtr).\nThe texture will be updated by creating new Native "
                                "Texture, and texture returned to you before will never be updated.\n");
                    ApiMetal::Release(NativeTextureCache().Take(id));
                    entry->entryFlags &= ~TextureIdEntryMetal::kHandedOut;
                }
            }
            AssignRetainedMetal(entry->texture, texture);
        }
    }

    if (data != nullptr)
    {
        const uint32_t slices = GetTextureSliceCountMetal(texture);
        const bool layered = dimension == kTexDim2DArray || dimension == kTexDimCubeArray;
        const bool converting = uploadFormat != format;
        const bool pvrtc = IsPVRTCUploadFormatMetal(uploadFormat);
        const GraphicsFormat from = GetGraphicsFormat(format, sRGB);
        const GraphicsFormat to = GetGraphicsFormat(uploadFormat, sRGB);
        dynamic_array<uint8_t> converted(MemLabelIdentifier::TempAlloc);
        bool truncated = false;
        // Reported once, without the short-data message.
        bool unconverted = false;
        for (uint32_t slice = 0; slice < slices && !truncated; ++slice)
        {
            uint64_t offset = uint64_t(slice) * sliceSize;
            if (converting)
                converted.resize_uninitialized(size_t(ComputeTextureSize(width, height, uploadFormat)));
            for (int32_t level = 0; level < levels && !truncated; ++level)
            {
                const int32_t w = std::max(1, width >> level);
                const int32_t h = std::max(1, height >> level);
                const int32_t d = std::max(1, (layered ? 1 : depth) >> level);
                const uint64_t rowBytes = ComputeTextureSize(w, 1, uploadFormat);
                const uint64_t imageBytes = ComputeTextureSize(w, h, uploadFormat);
                const uint64_t sourceImageBytes = ComputeTextureSize(w, h, format);
                for (int32_t z = 0; z < d; ++z)
                {
                    // Sizes come from the asset: nothing past the data is read.
                    if (sourceImageBytes == 0 || offset + sourceImageBytes > dataSize)
                    {
                        truncated = true;
                        break;
                    }
                    const uint8_t* source = data + offset;
                    if (converting)
                    {
                        if (!ConvertImageGraphicsFormat(from, source, to, converted.data(), uint32_t(rowBytes), w, h, 1))
                        {
                            ErrorStringMsg("Metal: no conversion of %s pixels into %s", GetGraphicsFormatName(from), GetGraphicsFormatName(to));
                            unconverted = truncated = true;
                            break;
                        }
                        source = converted.data();
                    }
                    ApiMetal::Region region;
                    region.z = uint32_t(z);
                    region.width = uint32_t(w);
                    region.height = uint32_t(h);
                    ApiMetal::ReplaceRegion(texture, region, uint32_t(level), slice, source, pvrtc ? 0 : uint32_t(rowBytes), pvrtc ? 0 : uint32_t(imageBytes));
                    offset += sourceImageBytes;
                }
            }
        }
        if (truncated && !unconverted && dataSize < ComputeTextureSize(width, height, format))
            ErrorStringMsg("Metal: the data of a %dx%d texture (ID %u) holds %" PRIu64 " bytes, less than its first level; the levels it lacks are not uploaded", int(width),
                           int(height), unsigned(id), dataSize);
        else if (truncated && !unconverted)
            ErrorStringMsg("Metal: the data of a %dx%d texture (ID %u) ends before its last level; the levels it lacks are not uploaded", int(width), int(height), unsigned(id));
    }
    ApiMetal::Release(texture);
}

// ---------------------------------------------------------------------------------------------
// The device's texture operations

void GfxDeviceMetal::UploadTexture2D(TextureID texture, TextureDimension dimension, const uint8_t* data, int32_t size, int32_t width, int32_t height, GraphicsFormat format,
                                     int32_t mipCount, uint32_t, int32_t)
{
    if (width <= 0 || height <= 0)
        return;
    UploadTextureMetal(*this, texture, dimension, format, data, uint64_t(std::max(size, 0)), 0, width, height, 1, mipCount, IsSRGBGraphicsFormat(format));
}

void GfxDeviceMetal::UploadTextureCube(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, GraphicsFormat format, int32_t mipCount, uint32_t)
{
    if (edge <= 0)
        return;
    UploadTextureMetal(*this, texture, kTexDimCUBE, format, data, uint64_t(std::max(size, 0)), uint64_t(std::max(faceDataSize, 0)), edge, edge, 1, mipCount,
                       IsSRGBGraphicsFormat(format));
}

void GfxDeviceMetal::UploadTexture3D(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format, int32_t mipCount,
                                     uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    UploadTextureMetal(*this, texture, kTexDim3D, format, data, uint64_t(std::max(size, 0)), 0, width, height, depth, mipCount, false);
}

void GfxDeviceMetal::UploadTexture2DArray(TextureID texture, const uint8_t* data, int32_t size, int32_t width, int32_t height, int32_t depth, GraphicsFormat format,
                                          int32_t mipCount, uint32_t)
{
    if (width <= 0 || height <= 0 || depth <= 0)
        return;
    const uint64_t sliceSize = depth > 0 ? uint64_t(std::max(size, 0)) / uint64_t(depth) : 0;
    UploadTextureMetal(*this, texture, kTexDim2DArray, format, data, uint64_t(std::max(size, 0)), sliceSize, width, height, depth, mipCount, IsSRGBGraphicsFormat(format));
}

void GfxDeviceMetal::UploadTextureCubeArray(TextureID texture, const uint8_t* data, int32_t size, int32_t faceDataSize, int32_t edge, int32_t count, GraphicsFormat format,
                                            int32_t mipCount, uint32_t)
{
    if (edge <= 0 || count <= 0)
        return;
    UploadTextureMetal(*this, texture, kTexDimCubeArray, format, data, uint64_t(std::max(size, 0)), uint64_t(std::max(faceDataSize, 0)), edge, edge, count * 6, mipCount,
                       IsSRGBGraphicsFormat(format));
}

void GfxDeviceMetal::UploadTextureSubData2D(TextureID texture, const uint8_t* data, int32_t size, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height,
                                            GraphicsFormat format, uint32_t)
{
    TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture);
    if (entry == nullptr || data == nullptr || width <= 0 || height <= 0 || x < 0 || y < 0)
        return;
    const TextureFormat textureFormat = GetTextureFormatFromGraphicsFormat(format);
    const int32_t rowBytes = GetRowBytesFromWidthAndFormat(width, textureFormat);
    if (size < 0 || uint64_t(rowBytes) * uint64_t(height) > uint64_t(size))
    {
        ErrorStringMsg("Metal: a %dx%d sub-rectangle upload needs more than the %d bytes given", int(width), int(height), int(size));
        return;
    }
    ApiMetal::Region region;
    region.x = uint32_t(x);
    region.y = uint32_t(y);
    region.width = uint32_t(width);
    region.height = uint32_t(height);
    // The engine writes level 0 only.
    (void)mip;
    ApiMetal::ReplaceRegion(entry->texture, region, 0, 0, data, uint32_t(rowBytes), 0);
}

void GfxDeviceMetal::DeleteTexture(TextureID texture)
{
    UnregisterNativeTextureMetal(texture);
}

void GfxDeviceMetalBase::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension)
{
    RegisterNativeTextureMetal(texture, reinterpret_cast<void*>(nativeTexture), false);
}

void GfxDeviceMetalBase::UnregisterNativeTexture(TextureID texture)
{
    UnregisterNativeTextureMetal(texture);
}

void* GfxDeviceMetalBase::GetNativeTexturePointer(TextureID texture)
{
    return GetNativeTexturePointerMetal(texture);
}

void GfxDeviceMetal::SetTextureParams(TextureID texture, const GfxTextureParams& params)
{
    TextureIdEntryMetal* entry = GetTextureIdEntryMetal(texture);
    if (entry == nullptr)
        return;
    entry->filterMode = uint8_t(params.filter);
    entry->wrapU = uint8_t(params.wrapU);
    entry->wrapV = uint8_t(params.wrapV);
    entry->wrapW = uint8_t(params.wrapW);
    entry->anisoLevel = uint8_t(params.anisotropy);
    entry->samplerFlags = uint8_t((entry->samplerFlags & ~TextureIdEntryMetal::kSamplerHasMips) | (params.hasMips ? TextureIdEntryMetal::kSamplerHasMips : 0));
}

void GfxDeviceMetalBase::GenerateMips(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* metal = AsMetalSurface(GetRealRenderSurface(surface));
    if (metal == nullptr || (metal->flags & RenderSurfaceBase::kCreateMipmaps) == 0 || metal->texture == nullptr)
        return;
    EndRenderPass(true);
    void* blit = m_Encoder.GetBlitEncoder();
    ApiMetal::BlitGenerateMipmaps(blit, metal->texture);
    ApiMetal::EndEncoding(blit);
    ApiMetal::Release(blit);
}

// ---------------------------------------------------------------------------------------------
// Copies

namespace
{
bool IsPVRTCPixelFormatMetal(uint32_t pixelFormat)
{
    return pixelFormat >= MTLPixelFormatPVRTC_RGB_2BPP && pixelFormat <= MTLPixelFormatPVRTC_RGBA_4BPP_sRGB;
}

// The objects of a copy between two IDs: the source's second object when it has one, the
// destination's texture or a view of it in the source's format.
struct TextureCopyPairMetal
{
    void* source = nullptr;
    void* destination = nullptr;
    void* view = nullptr;
    uint32_t slices = 0;
    uint32_t levels = 0;
    int32_t minimumEdge = 1;
    bool drawing = false;
    ApiMetal::TextureInfo sourceInfo;

    TextureCopyPairMetal() = default;
    TextureCopyPairMetal(const TextureCopyPairMetal&) = delete;
    TextureCopyPairMetal& operator=(const TextureCopyPairMetal&) = delete;
    ~TextureCopyPairMetal() { ApiMetal::Release(view); }
};

bool MakeTextureCopyPairMetal(TextureID sourceID, TextureID destinationID, bool region, TextureCopyPairMetal& pair)
{
    const TextureIdEntryMetal* from = GetTextureIdEntryMetal(sourceID);
    const TextureIdEntryMetal* to = GetTextureIdEntryMetal(destinationID);
    if (from == nullptr || to == nullptr)
        return false;
    pair.source = from->secondary != nullptr ? from->secondary : from->texture;
    pair.destination = to->texture;
    ApiMetal::TextureInfo destinationInfo;
    if (!ApiMetal::GetTextureInfo(pair.source, pair.sourceInfo) || !ApiMetal::GetTextureInfo(pair.destination, destinationInfo))
        return false;
    pair.slices = std::min(GetTextureSliceCountMetal(pair.source), GetTextureSliceCountMetal(pair.destination));
    pair.levels = std::min(pair.sourceInfo.mipCount, destinationInfo.mipCount);
    pair.minimumEdge = GetPixelFormatMinimumSizeMetal(pair.sourceInfo.pixelFormat);
    if (pair.sourceInfo.pixelFormat == destinationInfo.pixelFormat)
        return true;
    if (!IsColorRenderablePixelFormatMetal(destinationInfo.pixelFormat) || region)
    {
        pair.view = GetGraphicsCaps().metal.hasTextureViews
                        ? ApiMetal::NewTextureView(pair.destination, pair.sourceInfo.pixelFormat, destinationInfo.textureType, 0, pair.levels, 0, GetTextureSliceCountMetal(pair.destination))
                        : ApiMetal::NewTextureView(pair.destination, pair.sourceInfo.pixelFormat);
        pair.destination = pair.view;
        return pair.destination != nullptr;
    }
    pair.drawing = true;
    return true;
}
} // namespace

void CopyTextureMetal(GfxDeviceMetalBase& device, void* source, uint32_t sourceSlice, uint32_t sourceLevel, uint32_t x, uint32_t y, uint32_t z, void* destination,
                      uint32_t destinationSlice, uint32_t destinationLevel, uint32_t destinationX, uint32_t destinationY, uint32_t destinationZ, uint32_t slices, uint32_t levels,
                      uint32_t width, uint32_t height, uint32_t depth, int32_t minimumEdge, bool blit)
{
    device.EndRenderPass(true);
    ApiMetal::TextureInfo from, to;
    if (!ApiMetal::GetTextureInfo(source, from) || !ApiMetal::GetTextureInfo(destination, to))
        return;
    auto partOfLevel = [](const ApiMetal::TextureInfo& info, uint32_t level, uint32_t atX, uint32_t atY, uint32_t w, uint32_t h) {
        return atX > 0 || atY > 0 || w < std::max(1u, info.width >> level) || h < std::max(1u, info.height >> level);
    };
    if ((IsPVRTCPixelFormatMetal(from.pixelFormat) && partOfLevel(from, sourceLevel, x, y, width, height)) ||
        (IsPVRTCPixelFormatMetal(to.pixelFormat) && partOfLevel(to, destinationLevel, destinationX, destinationY, width, height)))
    {
        PrintConsole("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    if (sourceLevel >= from.mipCount || destinationLevel >= to.mipCount)
        return;
    levels = std::min({levels, from.mipCount - sourceLevel, to.mipCount - destinationLevel});
    const uint32_t edge = uint32_t(std::max(minimumEdge, 1));
    if (!blit)
    {
        // Between formats of different layouts: each slice and level drawn onto its own.
        for (uint32_t i = 0; i < slices; ++i)
            for (uint32_t l = 0; l < levels; ++l)
                device.BlitTextureMetal(source, destination, false, sourceSlice + i, sourceLevel + l, destinationSlice + i, destinationLevel + l);
        return;
    }
    void* encoder = device.GetEncoderState().GetBlitEncoder();
    for (uint32_t i = 0; i < slices; ++i)
        for (uint32_t l = 0; l < levels; ++l)
        {
            ApiMetal::Region region;
            region.x = x >> l;
            region.y = y >> l;
            region.z = z >> l;
            region.width = std::max(width >> l, edge);
            region.height = std::max(height >> l, edge);
            region.depth = std::max(depth >> l, 1u);
            ApiMetal::BlitCopyTexture(encoder, source, sourceSlice + i, sourceLevel + l, region, destination, destinationSlice + i, destinationLevel + l, destinationX >> l,
                                      destinationY >> l, destinationZ >> l);
        }
    ApiMetal::EndEncoding(encoder);
    ApiMetal::Release(encoder);
}

void GfxDeviceMetalBase::CopyTexture(TextureID source, TextureID destination)
{
    TextureCopyPairMetal pair;
    if (!MakeTextureCopyPairMetal(source, destination, false, pair))
        return;
    CopyTextureMetal(*this, pair.source, 0, 0, 0, 0, 0, pair.destination, 0, 0, 0, 0, 0, pair.slices, pair.levels, pair.sourceInfo.width, pair.sourceInfo.height,
                     pair.sourceInfo.depth, pair.minimumEdge, !pair.drawing);
}

void GfxDeviceMetalBase::CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t, TextureID destination, int32_t destinationElement,
                                            int32_t destinationMip, int32_t)
{
    TextureCopyPairMetal pair;
    if (sourceElement < 0 || sourceMip < 0 || destinationElement < 0 || destinationMip < 0 || !MakeTextureCopyPairMetal(source, destination, false, pair))
        return;
    const uint32_t edge = uint32_t(pair.minimumEdge);
    CopyTextureMetal(*this, pair.source, uint32_t(sourceElement), uint32_t(sourceMip), 0, 0, 0, pair.destination, uint32_t(destinationElement), uint32_t(destinationMip), 0, 0, 0, 1,
                     1, std::max(pair.sourceInfo.width >> sourceMip, edge), std::max(pair.sourceInfo.height >> sourceMip, edge), pair.sourceInfo.depth, pair.minimumEdge,
                     !pair.drawing);
}

void GfxDeviceMetalBase::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height,
                                           int32_t depth, TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t, int32_t destinationX,
                                           int32_t destinationY, int32_t destinationZ)
{
    TextureCopyPairMetal pair;
    if (sourceElement < 0 || sourceMip < 0 || destinationElement < 0 || destinationMip < 0 || x < 0 || y < 0 || z < 0 || width <= 0 || height <= 0 || depth <= 0 ||
        destinationX < 0 || destinationY < 0 || destinationZ < 0 || !MakeTextureCopyPairMetal(source, destination, true, pair))
        return;
    CopyTextureMetal(*this, pair.source, uint32_t(sourceElement), uint32_t(sourceMip), uint32_t(x), uint32_t(y), uint32_t(z), pair.destination, uint32_t(destinationElement),
                     uint32_t(destinationMip), uint32_t(destinationX), uint32_t(destinationY), uint32_t(destinationZ), 1, 1, uint32_t(width), uint32_t(height), uint32_t(depth), 1,
                     true);
}

void GfxDeviceMetalBase::CopyBuffer(GfxBuffer* source, GfxBuffer* destination)
{
    BufferMetal* from = static_cast<BufferMetal*>(source);
    BufferMetal* to = static_cast<BufferMetal*>(destination);
    if (from == nullptr || to == nullptr || from->allocation.buffer == nullptr || to->allocation.buffer == nullptr)
        return;
    EndRenderPass(true);
    // Data to data: a compute buffer's counter word stays; nothing is written past the
    // destination's region.
    const uint64_t fromBytes = from->allocation.size > from->dataOffset ? from->allocation.size - from->dataOffset : 0;
    const uint64_t toBytes = to->allocation.size > to->dataOffset ? to->allocation.size - to->dataOffset : 0;
    const uint64_t size = std::min({from->GetSize(), fromBytes, toBytes});
    void* encoder = m_Encoder.GetBlitEncoder();
    ApiMetal::BlitCopyBuffer(encoder, from->allocation.buffer, from->allocation.offset + from->dataOffset, to->allocation.buffer, to->allocation.offset + to->dataOffset, size);
    ApiMetal::EndEncoding(encoder);
    ApiMetal::Release(encoder);
    to->gpuWritePending = 1;
    void* current = m_Encoder.GetMainCommandBuffer();
    ApiMetal::Retain(current);
    ApiMetal::Release(to->lastGpuWriter);
    to->lastGpuWriter = current;
}
