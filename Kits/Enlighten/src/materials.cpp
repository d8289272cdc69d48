#include "kits/enlighten/materials.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace Enlighten
{
// Four floats per texel after a 16-byte head.
struct SurfaceBuffer
{
    uint32_t magic;
    int32_t texelCount;
    uint32_t version;
    uint32_t reserved;

    float* Texels() { return reinterpret_cast<float*>(this + 1); }
    const float* Texels() const { return reinterpret_cast<const float*>(this + 1); }
};
static_assert(sizeof(SurfaceBuffer) == 16, "the texels stay 16-byte aligned");

struct AlbedoBuffer : SurfaceBuffer
{
};
struct EmissiveBuffer : SurfaceBuffer
{
};

struct MaterialOverride
{
    float colour[4];
    uint8_t dynamic;
    uint8_t reserved[15];
};
static_assert(sizeof(MaterialOverride) == 32, "overrides stay 16-byte aligned");

struct DynamicMaterialWorkspace
{
    uint32_t magic;
    int32_t materialCount;
    uint32_t reserved[2];

    MaterialOverride* Overrides() { return reinterpret_cast<MaterialOverride*>(this + 1); }
};

struct MaterialLookupEntry
{
    Geo::GeoGuid guid;
    int32_t index;
    int32_t reserved;
};

namespace
{
constexpr uint32_t kAlbedoMagic = 0x4F424C41;   // "ALBO"
constexpr uint32_t kEmissiveMagic = 0x53494D45; // "EMIS"
constexpr uint32_t kWorkspaceMagic = 0x4B534D44; // "DMSK"
// Larger systems than this are damaged data.
constexpr int64_t kMaxTexels = int64_t(kMaxSystemTextureSize) * kMaxSystemTextureSize;

// The input texel count of block 1, or -1.
int64_t InputTexelCount(const InputWorkspace* workspace)
{
    if (workspace == nullptr)
        return -1;
    const DataBlock& block = workspace->blocks[0];
    if (block.payload == nullptr || block.length < int32_t(sizeof(InputWorkspaceTexels)))
        return -1;
    InputWorkspaceTexels texels;
    std::memcpy(&texels, block.payload, sizeof(texels));
    if (texels.width < 0 || texels.height < 0)
        return -1;
    const int64_t count = int64_t(texels.width) * int64_t(texels.height);
    return count <= kMaxTexels ? count : -1;
}

// The material ranges of block 1 (unaligned: read them with RangeAt) and their count, or -1 when
// the block cannot hold them.
int32_t MaterialRanges(const ClusterAlbedoWorkspaceMaterialData* data, const uint8_t** ranges)
{
    if (data == nullptr)
        return -1;
    const DataBlock& block = data->blocks[0];
    if (block.payload == nullptr || block.length < 4)
        return -1;
    uint32_t count = 0;
    std::memcpy(&count, block.payload, 4);
    if (uint64_t(count) * sizeof(MaterialTexelRange) > uint64_t(block.length - 4) || count > 0x7FFFFFFFu)
        return -1;
    *ranges = static_cast<const uint8_t*>(block.payload) + 4;
    return int32_t(count);
}

MaterialTexelRange RangeAt(const uint8_t* ranges, int32_t index)
{
    MaterialTexelRange range;
    std::memcpy(&range, ranges + size_t(index) * sizeof(MaterialTexelRange), sizeof(range));
    return range;
}

size_t SurfaceBufferSize(const InputWorkspace* workspace)
{
    const int64_t count = InputTexelCount(workspace);
    return count < 0 ? 0 : sizeof(SurfaceBuffer) + size_t(count) * 4 * sizeof(float);
}

template<class Buffer>
Buffer* CreateSurfaceBuffer(const InputWorkspace* workspace, void* memory, uint32_t magic)
{
    const int64_t count = InputTexelCount(workspace);
    if (memory == nullptr || count < 0)
        return nullptr;
    Buffer* buffer = new (memory) Buffer();
    buffer->magic = magic;
    buffer->texelCount = int32_t(count);
    buffer->version = 0;
    buffer->reserved = 0;
    std::memset(buffer->Texels(), 0, size_t(count) * 4 * sizeof(float));
    return buffer;
}

bool IsWorkspaceOf(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* data)
{
    const uint8_t* ranges = nullptr;
    return workspace != nullptr && workspace->magic == kWorkspaceMagic && MaterialRanges(data, &ranges) == workspace->materialCount;
}

bool TextureFits(const InputTextureSamplerParameters& texture, int32_t texelBytes, const SurfaceBuffer* buffer)
{
    return texture.texels != nullptr && texture.width >= 0 && texture.height >= 0 &&
           int64_t(texture.rowStride) >= int64_t(texture.width) * texelBytes &&
           int64_t(texture.width) * int64_t(texture.height) == int64_t(buffer->texelCount);
}

// The index of the material in the data, through a sorted copy of the GUIDs in the scratch; -1.
int32_t FindMaterial(const ClusterAlbedoWorkspaceMaterialData* data, const Geo::GeoGuid& guid, void* lookupWorkspace)
{
    const uint8_t* ranges = nullptr;
    const int32_t count = MaterialRanges(data, &ranges);
    if (count <= 0 || lookupWorkspace == nullptr)
        return -1;
    MaterialLookupEntry* entries = static_cast<MaterialLookupEntry*>(lookupWorkspace);
    for (int32_t i = 0; i < count; ++i)
    {
        entries[i].guid = RangeAt(ranges, i).materialGuid;
        entries[i].index = i;
        entries[i].reserved = 0;
    }
    std::stable_sort(entries, entries + count, [](const MaterialLookupEntry& a, const MaterialLookupEntry& b) { return a.guid < b.guid; });
    const MaterialLookupEntry* found = std::lower_bound(entries, entries + count, guid,
        [](const MaterialLookupEntry& entry, const Geo::GeoGuid& key) { return entry.guid < key; });
    return found != entries + count && found->guid == guid ? found->index : -1;
}
} // namespace

size_t CalcDynamicMaterialWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    const uint8_t* ranges = nullptr;
    const int32_t count = MaterialRanges(materialData, &ranges);
    return count < 0 ? 0 : sizeof(DynamicMaterialWorkspace) + size_t(count) * sizeof(MaterialOverride);
}

DynamicMaterialWorkspace* CreateDynamicMaterialWorkspace(const ClusterAlbedoWorkspaceMaterialData* materialData, void* memory)
{
    const uint8_t* ranges = nullptr;
    const int32_t count = MaterialRanges(materialData, &ranges);
    if (memory == nullptr || count < 0)
        return nullptr;
    DynamicMaterialWorkspace* workspace = new (memory) DynamicMaterialWorkspace();
    workspace->magic = kWorkspaceMagic;
    workspace->materialCount = count;
    workspace->reserved[0] = workspace->reserved[1] = 0;
    std::memset(workspace->Overrides(), 0, size_t(count) * sizeof(MaterialOverride));
    return workspace;
}

size_t CalcAlbedoBufferSize(const InputWorkspace* inputWorkspace)
{
    return SurfaceBufferSize(inputWorkspace);
}

AlbedoBuffer* CreateAlbedoBuffer(const InputWorkspace* inputWorkspace, void* memory)
{
    return CreateSurfaceBuffer<AlbedoBuffer>(inputWorkspace, memory, kAlbedoMagic);
}

size_t CalcEmissiveBufferSize(const InputWorkspace* inputWorkspace)
{
    return SurfaceBufferSize(inputWorkspace);
}

EmissiveBuffer* CreateEmissiveBuffer(const InputWorkspace* inputWorkspace, void* memory)
{
    return CreateSurfaceBuffer<EmissiveBuffer>(inputWorkspace, memory, kEmissiveMagic);
}

bool InitialiseAlbedoBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const InputTextureSamplerParameters& texture, int32_t flags, AlbedoBuffer* buffer)
{
    if (flags != kInitialiseWholeSystem || buffer == nullptr || buffer->magic != kAlbedoMagic || !IsWorkspaceOf(workspace, materialData) ||
        !TextureFits(texture, 4, buffer))
        return false;
    float* out = buffer->Texels();
    for (int32_t y = 0; y < texture.height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(texture.texels) + size_t(y) * size_t(texture.rowStride);
        for (int32_t x = 0; x < texture.width * 4; ++x)
            *out++ = float(row[x]) / 255.0f;
    }
    ++buffer->version;
    return true;
}

bool InitialiseEmissiveBufferFromTexture(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const InputTextureSamplerParameters& texture, int32_t flags, EmissiveBuffer* buffer)
{
    if (flags != kInitialiseWholeSystem || buffer == nullptr || buffer->magic != kEmissiveMagic || !IsWorkspaceOf(workspace, materialData) ||
        !TextureFits(texture, 8, buffer))
        return false;
    float* texels = buffer->Texels();
    float* out = texels;
    for (int32_t y = 0; y < texture.height; ++y)
    {
        const uint8_t* row = static_cast<const uint8_t*>(texture.texels) + size_t(y) * size_t(texture.rowStride);
        for (int32_t x = 0; x < texture.width * 4; ++x)
        {
            uint16_t half;
            std::memcpy(&half, row + size_t(x) * 2, 2);
            *out++ = HalfToFloat(half);
        }
    }
    const uint8_t* ranges = nullptr;
    const int32_t count = MaterialRanges(materialData, &ranges);
    const MaterialOverride* overrides = workspace->Overrides();
    for (int32_t m = 0; m < count; ++m)
    {
        if (!overrides[m].dynamic)
            continue;
        const MaterialTexelRange range = RangeAt(ranges, m);
        const int64_t first = std::max<int64_t>(range.firstTexel, 0);
        const int64_t end = std::min<int64_t>(int64_t(range.firstTexel) + range.texelCount, buffer->texelCount);
        for (int64_t t = first; t < end; ++t)
            std::memcpy(texels + t * 4, overrides[m].colour, sizeof(overrides[m].colour));
    }
    ++buffer->version;
    return true;
}

bool UpdateAlbedoBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, AlbedoBuffer* buffer)
{
    if (buffer == nullptr || buffer->magic != kAlbedoMagic || !IsWorkspaceOf(workspace, materialData))
        return false;
    ++buffer->version;
    return true;
}

bool UpdateEmissiveBuffer(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData, EmissiveBuffer* buffer)
{
    if (buffer == nullptr || buffer->magic != kEmissiveMagic || !IsWorkspaceOf(workspace, materialData))
        return false;
    ++buffer->version;
    return true;
}

size_t CalcMaterialGuidsLookupWorkspaceSize(const ClusterAlbedoWorkspaceMaterialData* materialData)
{
    const uint8_t* ranges = nullptr;
    const int32_t count = MaterialRanges(materialData, &ranges);
    return count < 0 ? 0 : std::max<size_t>(size_t(count), 1) * sizeof(MaterialLookupEntry);
}

bool InitialiseMaterialEmissiveAsDynamic(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const Geo::GeoGuid& materialGuid, const Geo::GeoGuid&, const Geo::GeoGuid&, void* lookupWorkspace)
{
    if (!IsWorkspaceOf(workspace, materialData))
        return false;
    const int32_t index = FindMaterial(materialData, materialGuid, lookupWorkspace);
    if (index < 0)
        return false;
    MaterialOverride& entry = workspace->Overrides()[index];
    if (!entry.dynamic)
    {
        entry.dynamic = 1;
        std::memset(entry.colour, 0, sizeof(entry.colour));
    }
    return true;
}

bool SetMaterialEmissiveColour(DynamicMaterialWorkspace* workspace, const ClusterAlbedoWorkspaceMaterialData* materialData,
    const Geo::GeoGuid& materialGuid, const Geo::GeoGuid&, const Geo::GeoGuid&, const float colour[4], void* lookupWorkspace)
{
    if (!IsWorkspaceOf(workspace, materialData) || colour == nullptr)
        return false;
    const int32_t index = FindMaterial(materialData, materialGuid, lookupWorkspace);
    if (index < 0 || !workspace->Overrides()[index].dynamic)
        return false;
    std::memcpy(workspace->Overrides()[index].colour, colour, 4 * sizeof(float));
    return true;
}

int32_t GetBufferTexelCount(const AlbedoBuffer* buffer)
{
    return buffer != nullptr ? buffer->texelCount : 0;
}

int32_t GetBufferTexelCount(const EmissiveBuffer* buffer)
{
    return buffer != nullptr ? buffer->texelCount : 0;
}

const float* GetBufferTexels(const AlbedoBuffer* buffer)
{
    return buffer != nullptr ? buffer->Texels() : nullptr;
}

const float* GetBufferTexels(const EmissiveBuffer* buffer)
{
    return buffer != nullptr ? buffer->Texels() : nullptr;
}

uint32_t GetBufferVersion(const AlbedoBuffer* buffer)
{
    return buffer != nullptr ? buffer->version : 0;
}

uint32_t GetBufferVersion(const EmissiveBuffer* buffer)
{
    return buffer != nullptr ? buffer->version : 0;
}

float HalfToFloat(uint16_t half)
{
    const uint32_t sign = uint32_t(half & 0x8000u) << 16;
    const uint32_t exponent = (half >> 10) & 0x1Fu;
    const uint32_t mantissa = half & 0x3FFu;
    uint32_t bits;
    if (exponent == 0)
    {
        // Zero or subnormal: the value is mantissa x 2^-24.
        const float value = std::ldexp(float(mantissa), -24);
        std::memcpy(&bits, &value, 4);
        bits |= sign;
    }
    else if (exponent == 31)
        bits = sign | 0x7F800000u | (mantissa << 13);
    else
        bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
    float result;
    std::memcpy(&result, &bits, 4);
    return result;
}

uint16_t FloatToHalf(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    const uint16_t sign = uint16_t((bits >> 16) & 0x8000u);
    const uint32_t magnitude = bits & 0x7FFFFFFFu;
    if (magnitude >= 0x7F800000u)
        return uint16_t(sign | 0x7C00u | (magnitude > 0x7F800000u ? 0x200u : 0u));
    if (magnitude >= 0x477FF000u) // rounds past the largest half
        return uint16_t(sign | 0x7C00u);
    if (magnitude < 0x38800000u)
    {
        // Subnormal or zero: round value x 2^24 to the nearest even integer.
        float absolute;
        std::memcpy(&absolute, &magnitude, 4);
        return uint16_t(sign | uint16_t(std::nearbyint(absolute * 16777216.0f)));
    }
    const uint32_t rounded = magnitude + 0xFFFu + ((magnitude >> 13) & 1u);
    return uint16_t(sign | uint16_t((rounded - 0x38000000u) >> 13));
}
} // namespace Enlighten
