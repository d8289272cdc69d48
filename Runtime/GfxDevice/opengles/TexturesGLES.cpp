// The OpenGL ES device's texture records by texture ID and the operations on them that are not
// uploads: binding from outside, native access, mipmaps, copies, names and plugin updates.
#include <GLES3/gl3.h>
#include <GLES2/gl2ext.h>
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/GraphicsFormat.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/ApiGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TexturesGLES.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr GLenum kTextureCubeMapArrayGLES = 0x9009;

// The map's lookup already reports IDs out of its range; within it an ID can still be absent.
TextureRecordGLES* NamedRecord(TextureID texture)
{
    TextureRecordGLES* record = GetGLTextureRecord(texture);
    return record != nullptr && record->name != 0 && record->name != kNoObjectGLES ? record : nullptr;
}

// Both records for a copy, or null with the error that names the missing one or the formats.
bool FindCopyRecords(TextureID source, TextureID destination, TextureRecordGLES*& from, TextureRecordGLES*& to)
{
    from = NamedRecord(source);
    to = NamedRecord(destination);
    if (from == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find source GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (to == nullptr)
    {
        ErrorString("Graphics.CopyTexture could not find destination GL texture object. Maybe it is a RenderTexture that is not created yet?");
        return false;
    }
    if (!CanCopyTextureBetweenGraphicsFormats(GraphicsFormat(from->format), GraphicsFormat(to->format)))
    {
        const uint32_t fromBlock = GetGraphicsFormatBlockSize(GraphicsFormat(from->format));
        const uint32_t toBlock = GetGraphicsFormatBlockSize(GraphicsFormat(to->format));
        const TranslateGLES& translate = gGL->GetTranslate();
        ErrorStringMsg("Graphics.CopyTexture can only copy between same texture format groups (OpenGL internal formats: src=%i, blockSize=%i ; dst=%i, blockSize=%i)",
                       int(translate.GetFormatDesc(GraphicsFormat(from->format)).internalFormat), int(fromBlock),
                       int(translate.GetFormatDesc(GraphicsFormat(to->format)).internalFormat), int(toBlock));
        return false;
    }
    return true;
}
} // namespace

uint32_t GetGLTextureTargetOfDimension(int32_t dimension)
{
    switch (dimension)
    {
        case kTexDim3D: return GL_TEXTURE_3D;
        case kTexDimCUBE: return GL_TEXTURE_CUBE_MAP;
        case kTexDim2DArray: return GL_TEXTURE_2D_ARRAY;
        case kTexDimCubeArray: return kTextureCubeMapArrayGLES;
        default: return GL_TEXTURE_2D;
    }
}

TextureRecordGLES* GetGLTextureRecord(TextureID texture)
{
    return GetTextureIdRecordOfKind<TextureRecordGLES>(texture);
}

TextureRecordGLES* GetOrCreateGLTextureRecord(TextureID texture)
{
    return GetOrCreateTextureIdRecord<TextureRecordGLES>(texture);
}

void GfxDeviceGLES::RegisterNativeTexture(TextureID texture, intptr_t nativeTexture, TextureDimension dimension)
{
    TextureRecordGLES* record = GetOrCreateGLTextureRecord(texture);
    if (record == nullptr)
        return;
    record->name = uint32_t(nativeTexture);
    record->target = gGL->GetTextureTarget(int32_t(dimension), record->name);
}

void GfxDeviceGLES::UnregisterNativeTexture(TextureID texture)
{
    TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (record == nullptr)
        return;
    // The engine does not own the texture: it is only unbound.
    m_DeviceState.ForgetTexture(record->name);
    gGL->UnbindTextureFromAllUnits(record->name);
    m_OwnedTextures.erase(std::remove(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture), m_OwnedTextures.end());
    TextureIdMap::RemoveResource(texture);
}

void* GfxDeviceGLES::GetNativeTexturePointer(TextureID texture)
{
    const TextureRecordGLES* record = GetGLTextureRecord(texture);
    return record != nullptr ? reinterpret_cast<void*>(uintptr_t(record->name)) : nullptr;
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    if (const TextureRecordGLES* record = NamedRecord(surface->textureID))
        gGL->GenerateMipmaps(record->name, record->target);
}

void GfxDeviceGLES::CopyTexture(TextureID source, TextureID destination)
{
    TextureRecordGLES* from = nullptr;
    TextureRecordGLES* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return;
    // Every level at its own size: a 3D destination in one copy of the source's depth per level,
    // other textures slice by slice.
    gGL->CopyTextureRegion(from->name, from->target, 0, 0, 0, 0, to->name, to->target, 0, 0, 0, 0, from->width, from->height, from->depth, from->levels);
}

void GfxDeviceGLES::CopyTextureElement(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t, TextureID destination, int32_t destinationElement, int32_t destinationMip,
                                       int32_t)
{
    TextureRecordGLES* from = nullptr;
    TextureRecordGLES* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to) || sourceMip < 0 || sourceMip > 30)
        return;
    const int32_t width = std::max(from->width >> sourceMip, 1);
    const int32_t height = std::max(from->height >> sourceMip, 1);
    // A volume's element is all the slices of the mip.
    const bool volume = from->target == GL_TEXTURE_3D;
    const int32_t depth = volume ? std::max(from->depth >> sourceMip, 1) : 1;
    gGL->CopyTextureRegion(from->name, from->target, sourceMip, 0, 0, volume ? 0 : sourceElement, to->name, to->target, destinationMip, 0, 0, volume ? 0 : destinationElement, width,
                           height, depth, 1);
}

void GfxDeviceGLES::CopyTextureRegion(TextureID source, int32_t sourceElement, int32_t sourceMip, int32_t, int32_t x, int32_t y, int32_t z, int32_t width, int32_t height, int32_t depth,
                                      TextureID destination, int32_t destinationElement, int32_t destinationMip, int32_t, int32_t destinationX, int32_t destinationY, int32_t destinationZ)
{
    TextureRecordGLES* from = nullptr;
    TextureRecordGLES* to = nullptr;
    if (!FindCopyRecords(source, destination, from, to))
        return;
    // GL addresses a volume's slices and an array's layers alike, by the third coordinate.
    const int32_t sourceLayer = from->target == GL_TEXTURE_3D ? z : sourceElement;
    const int32_t destinationLayer = to->target == GL_TEXTURE_3D ? destinationZ : destinationElement;
    gGL->CopyTextureRegion(from->name, from->target, sourceMip, x, y, sourceLayer, to->name, to->target, destinationMip, destinationX, destinationY, destinationLayer, width, height,
                           from->target == GL_TEXTURE_3D ? std::max(depth, 1) : 1, 1);
}

void GfxDeviceGLES::SetTextureName(TextureID texture, const char* name)
{
    if (const TextureRecordGLES* record = NamedRecord(texture))
        gGL->SetObjectLabel(kLabelTexture, record->name, name);
}

void GfxDeviceGLES::IssuePluginCustomTextureUpdate(NativePluginEventAndDataCallback callback, TextureID texture, const void* parameters)
{
    if (callback == nullptr || parameters == nullptr)
        return;
    const TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (record == nullptr)
        return;
    // The two layouts of the parameter record, chosen by its first byte.
    uint8_t block[44] = {};
    const bool second = *static_cast<const uint8_t*>(parameters) != 0;
    std::memcpy(block, parameters, second ? 44 : 40);
    const size_t formatOffset = second ? 28 : 24;
    const uint32_t format = record->format;
    const int32_t width = record->width;
    const int32_t height = record->height;
    const uint32_t bytesPerPixel = GetGraphicsFormatBlockSize(GraphicsFormat(format));
    std::memcpy(block + formatOffset, &format, 4);
    std::memcpy(block + formatOffset + 4, &width, 4);
    std::memcpy(block + formatOffset + 8, &height, 4);
    std::memcpy(block + formatOffset + 12, &bytesPerPixel, 4);
    void* const none = nullptr;
    std::memcpy(block + 8, &none, sizeof(none));
    callback(second ? 9 : 7, block + 8);
    void* pixels = nullptr;
    std::memcpy(&pixels, block + 8, sizeof(pixels));
    // The plugin's pixels are trusted to hold width x height x bytes per pixel (its contract).
    if (pixels != nullptr && record->name != 0 && width > 0 && height > 0)
        gGL->UploadTextureLevel(record->name, record->target, 0, GraphicsFormat(format), 0, width, height, 1,
                                int32_t(uint64_t(width) * uint64_t(height) * bytesPerPixel), pixels);
    callback(second ? 10 : 8, block + 8);
}

// ---------------------------------------------------------------------------------------------
// The upload routine

namespace
{
bool IsLayeredTargetGLES(GLenum target)
{
    return target == GL_TEXTURE_2D_ARRAY || target == kTextureCubeMapArrayGLES;
}

// The storage format: the first one along the fallback chain that can be sampled.
GraphicsFormat SampleableFormatGLES(GraphicsFormat format)
{
    return GetGraphicsCaps().IsFormatSupportedWithFallback(format, kFormatUsageSample);
}

// The level's pixels in the storage format, converted row by row into the buffer (sized for the
// largest level); null (logged once per upload) when no conversion exists between the two.
const uint8_t* ConvertLevelGLES(const uint8_t* source, GraphicsFormat from, GraphicsFormat to, int32_t width, int32_t height, int32_t depth, dynamic_array<uint8_t>& buffer,
                                bool& warned)
{
    const uint64_t bytes = ComputeGraphicsFormatImageSize(width, height, depth, to);
    if (buffer.size() < bytes)
        buffer.resize_uninitialized(size_t(bytes));
    if (ConvertImageGraphicsFormat(from, source, to, buffer.data(), GetGraphicsFormatRowBytes(width, to), width, height, depth))
        return buffer.data();
    if (!warned)
        ErrorStringMsg("OpenGL ES: no conversion of %s pixels into %s", GetGraphicsFormatName(from), GetGraphicsFormatName(to));
    warned = true;
    return nullptr;
}
} // namespace

uint64_t UploadTextureImageGLES(TextureRecordGLES& record, GraphicsFormat format, const uint8_t* pixels, uint64_t dataSize, uint64_t bytesPerSlice, int32_t width, int32_t height,
                                int32_t depth, int32_t mipCount)
{
    DeviceStateGLES* state = gDeviceStateGLES;
    if (state == nullptr || width <= 0 || height <= 0)
        return 0;
    const GLenum target = record.target != 0 ? record.target : GL_TEXTURE_2D;
    BindTextureUnitGLES(*state, record.name, target, 0, kUnknownSamplerStateGLES);
    const bool layered = IsLayeredTargetGLES(target);
    const bool cube = target == GL_TEXTURE_CUBE_MAP;
    const bool volume = target == GL_TEXTURE_3D;
    GraphicsFormat storage = SampleableFormatGLES(format);
    if (storage == kFormatNone)
        storage = format;
    const bool fallback = storage != format;
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (!fallback && caps.gles.hasTextureSwizzle && !(int32_t(format) <= 140 && GetGraphicsFormatBlockSize(format) == 2 && GetGraphicsFormatColorComponents(format) >= 3))
    {
        const GraphicsFormatDesc& desc = GetGraphicsFormatDesc(format);
        gGL->SetTextureSwizzle(target, desc.channels[0], desc.channels[1], desc.channels[2], desc.channels[3]);
    }
    record.format = uint32_t(storage);
    record.width = width;
    record.height = height;
    record.depth = cube ? 6 : std::max(depth, 1);
    if (fallback && IsCompressedGraphicsFormat(format))
        WarnGraphicsFormatDecompressed(format);
    int32_t levels = std::max(mipCount, 1);
    if (layered || (gGL->GetTranslate().GetFormatDesc(storage).flags & kFormatDescGLESStorage) != 0)
    {
        levels = gGL->AllocateTexture(record.name, target, storage, levels, 1, width, height, layered || volume ? std::max(depth, 1) : 1);
        if (levels == 0)
            return 0;
    }
    record.levels = levels;
    if (pixels == nullptr)
        return 0;
    const int32_t slices = layered ? std::max(depth, 1) : cube ? 6 : 1;
    dynamic_array<uint8_t> converted(MemLabelIdentifier::TempAlloc);
    bool warned = false;
    uint64_t uploaded = 0;
    bool truncated = false;
    for (int32_t slice = 0; slice < slices && !truncated; ++slice)
    {
        uint64_t offset = uint64_t(slice) * bytesPerSlice;
        for (int32_t level = 0; level < levels; ++level)
        {
            const int32_t w = std::max(width >> level, 1);
            const int32_t h = std::max(height >> level, 1);
            const int32_t d = volume ? std::max(depth >> level, 1) : 1;
            const uint64_t bytes = ComputeGraphicsFormatImageSize(w, h, d, format);
            // Levels the data does not hold are left out: nothing is read past the caller's data.
            if (bytes == 0 || offset + bytes > dataSize)
            {
                truncated = true;
                break;
            }
            const uint8_t* source = pixels + offset;
            if (fallback)
                source = ConvertLevelGLES(source, format, storage, w, h, d, converted, warned);
            const uint64_t stored = ComputeGraphicsFormatImageSize(w, h, d, storage);
            if (source != nullptr)
            {
                gGL->UploadTextureLevel(record.name, target, cube ? slice : 0, storage, level, w, h, layered ? slice : d, int32_t(stored), source);
                uploaded += stored;
            }
            offset += bytes;
        }
    }
    if (truncated)
        ErrorStringMsg("OpenGL ES: the data of a %dx%d texture (GL name %u) ends before its last level; the levels it lacks are not uploaded", int(width), int(height),
                       unsigned(record.name));
    return uploaded;
}

void UploadTextureRegionGLES(uint32_t name, GraphicsFormat format, const uint8_t* pixels, int32_t mip, int32_t x, int32_t y, int32_t width, int32_t height)
{
    DeviceStateGLES* state = gDeviceStateGLES;
    if (state == nullptr || pixels == nullptr || width <= 0 || height <= 0)
        return;
    BindTextureUnitGLES(*state, name, GL_TEXTURE_2D, 0, kUnknownSamplerStateGLES);
    GraphicsFormat storage = SampleableFormatGLES(format);
    if (storage == kFormatNone)
        storage = format;
    const uint8_t* source = pixels;
    dynamic_array<uint8_t> converted(MemLabelIdentifier::TempAlloc);
    bool warned = false;
    if (storage != format && (source = ConvertLevelGLES(pixels, format, storage, width, height, 1, converted, warned)) == nullptr)
        return;
    gGL->UploadTextureSubImage(name, GL_TEXTURE_2D, storage, mip, x, y, 0, width, height, 1, int32_t(ComputeGraphicsFormatMipSize(width, height, storage)), source);
}

// ---------------------------------------------------------------------------------------------
// Sparse textures

namespace
{
struct SparseTextureGLES
{
    TextureID texture;
    int32_t width;
    int32_t height;
    int32_t pageWidth;
    int32_t pageHeight;
    int32_t sparseLevels;
    GraphicsFormat format;
};

// Ordered by texture ID; made with the first entry and freed with the last (the device forgets
// every texture it owns when it goes).
dynamic_array<SparseTextureGLES>* s_SparseTextures = nullptr;

bool SparseTextureBefore(const SparseTextureGLES& entry, TextureID texture)
{
    return entry.texture < texture;
}

SparseTextureGLES* FindSparseTextureGLES(TextureID texture)
{
    if (s_SparseTextures == nullptr)
        return nullptr;
    auto entry = std::lower_bound(s_SparseTextures->begin(), s_SparseTextures->end(), texture, &SparseTextureBefore);
    return entry != s_SparseTextures->end() && entry->texture == texture ? entry : nullptr;
}

void BindOnUnitZeroGLES(GfxDevice& device, TextureID texture)
{
    GfxTextureBinding binding;
    binding.texture = texture;
    binding.unit = 0;
    device.SetTextures(kShaderFragment, 1, &binding);
}
} // namespace

void ForgetSparseTextureGLES(TextureID texture)
{
    SparseTextureGLES* entry = FindSparseTextureGLES(texture);
    if (entry == nullptr)
        return;
    s_SparseTextures->erase(entry);
    if (s_SparseTextures->empty())
    {
        KESTU_DELETE(s_SparseTextures, MemLabelIdentifier::GfxDevice);
        s_SparseTextures = nullptr;
    }
}

SparseTextureTileSize CreateSparseTextureGLES(GfxDevice& device, TextureID texture, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount)
{
    SparseTextureTileSize refused;
    ForgetSparseTextureGLES(texture);
    TextureRecordGLES* record = GetOrCreateGLTextureRecord(texture);
    if (record == nullptr || width <= 0 || height <= 0)
        return refused;
    if (record->name == 0)
    {
        GLuint name = 0;
        gGL->glGenTextures(1, &name);
        record->name = name;
    }
    record->target = GL_TEXTURE_2D;
    record->format = uint32_t(format);
    record->width = width;
    record->height = height;
    record->depth = 1;
    record->levels = std::max(mipCount, 1);
    BindOnUnitZeroGLES(device, texture);
    int32_t pageWidth = 0, pageHeight = 0, sparseLevels = 0;
    if (!gGL->CreateSparseTexture(record->name, GL_TEXTURE_2D, record->levels, format, width, height, pageWidth, pageHeight, sparseLevels) || pageWidth <= 0 || pageHeight <= 0)
        return refused;
    if (s_SparseTextures == nullptr)
        s_SparseTextures = KESTU_NEW(dynamic_array<SparseTextureGLES>, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    auto position = std::lower_bound(s_SparseTextures->begin(), s_SparseTextures->end(), texture, &SparseTextureBefore);
    s_SparseTextures->insert(position, SparseTextureGLES{texture, width, height, pageWidth, pageHeight, sparseLevels, format});
    SparseTextureTileSize size;
    size.width = pageWidth;
    size.height = pageHeight;
    return size;
}

void UploadSparseTextureTileGLES(GfxDevice& device, TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* pixels, int32_t size)
{
    const SparseTextureGLES* entry = FindSparseTextureGLES(texture);
    const TextureRecordGLES* record = GetGLTextureRecord(texture);
    if (entry == nullptr || record == nullptr || mip < 0 || mip > 30 || tileX < 0 || tileY < 0)
        return;
    const SparseTextureGLES sparse = *entry;
    BindOnUnitZeroGLES(device, texture);
    const int32_t x = int32_t(std::min<int64_t>(int64_t(tileX) * sparse.pageWidth, 0x7FFFFFFF));
    const int32_t y = int32_t(std::min<int64_t>(int64_t(tileY) * sparse.pageHeight, 0x7FFFFFFF));
    if (mip < sparse.sparseLevels)
        gGL->CommitSparsePage(record->name, GL_TEXTURE_2D, mip, x, y, 0, sparse.pageWidth, sparse.pageHeight, 1, pixels != nullptr);
    if (pixels == nullptr)
        return;
    const int32_t width = std::min(sparse.pageWidth, std::max(sparse.width >> mip, 1));
    const int32_t height = std::min(sparse.pageHeight, std::max(sparse.height >> mip, 1));
    const uint64_t bytes = ComputeGraphicsFormatMipSize(width, height, sparse.format);
    // The caller's data must hold the whole tile.
    if (bytes == 0 || bytes > uint64_t(std::max(size, 0)))
    {
        ErrorStringMsg("OpenGL ES: a %dx%d tile of sparse texture %u holds %d bytes", int(width), int(height), texture, int(size));
        return;
    }
    gGL->UploadTextureSubImage(record->name, GL_TEXTURE_2D, sparse.format, mip, x, y, 0, width, height, 1, int32_t(bytes), pixels);
}

SparseTextureTileSize GfxDeviceGLES::CreateSparseTexture(TextureID texture, int32_t width, int32_t height, GraphicsFormat format, int32_t mipCount)
{
    const SparseTextureTileSize size = CreateSparseTextureGLES(*this, texture, width, height, format, mipCount);
    if (std::find(m_OwnedTextures.begin(), m_OwnedTextures.end(), texture) == m_OwnedTextures.end() && GetGLTextureRecord(texture) != nullptr)
        m_OwnedTextures.push_back(texture);
    return size;
}

void GfxDeviceGLES::UploadSparseTextureTile(TextureID texture, int32_t tileX, int32_t tileY, int32_t mip, const uint8_t* data, int32_t size, int32_t)
{
    UploadSparseTextureTileGLES(*this, texture, tileX, tileY, mip, data, size);
}
