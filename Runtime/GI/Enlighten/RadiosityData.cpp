#include "Runtime/GI/Enlighten/RadiosityData.h"
#include <cstring>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
constexpr const char* kDynamicMaterialWorkspaceName = "DynamicMaterialWorkspace";
constexpr const char* kAlbedoBufferName = "AlbedoBuffer";
constexpr const char* kEmissiveBufferName = "EmissiveBuffer";

// Zeroed texture data of width x height texels of texelBytes, label GI; null for no texels.
uint8_t* AllocateGITextureData(int32_t width, int32_t height, uint32_t texelBytes)
{
    const uint64_t bytes = uint64_t(width > 0 ? width : 0) * uint64_t(height > 0 ? height : 0) * texelBytes;
    if (bytes == 0)
        return nullptr;
    uint8_t* data = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::GI, size_t(bytes), 16));
    std::memset(data, 0, size_t(bytes));
    return data;
}

// A kit object laid out in a block of its Calc size from the kit's allocator; the block is freed
// again when the object cannot be made.
template<class Object, class Source, class Calc, class Create>
Object* CreateGIKitObject(const Source* source, Calc calc, Create create, const char* name)
{
    void* memory = Geo::Allocate(calc(source), 16, name);
    Object* object = memory != nullptr ? create(source, memory) : nullptr;
    if (object == nullptr)
        Geo::Free(memory, name);
    return object;
}
} // namespace

ChartMap* ChartMap::Create()
{
    return KESTU_NEW(ChartMap, MemLabelIdentifier::GI);
}

void ChartMap::Destroy(ChartMap* map)
{
    if (map == nullptr)
        return;
    KESTU_FREE(MemLabelIdentifier::GI, map->values);
    KESTU_DELETE(map, MemLabelIdentifier::GI);
}

uint8_t* RadiosityData::GetAlbedoTextureData()
{
    if (albedoTextureData == nullptr)
        CreateRuntimeBuffers();
    return albedoTextureData;
}

uint8_t* RadiosityData::GetEmissiveTextureData()
{
    if (emissiveTextureData == nullptr)
        CreateRuntimeBuffers();
    return emissiveTextureData;
}

Enlighten::AlbedoBuffer* RadiosityData::GetAlbedoBuffer()
{
    if (albedoBuffer == nullptr)
        CreateRuntimeBuffers();
    return albedoBuffer;
}

Enlighten::EmissiveBuffer* RadiosityData::GetEmissiveBuffer()
{
    if (emissiveBuffer == nullptr)
        CreateRuntimeBuffers();
    return emissiveBuffer;
}

Enlighten::DynamicMaterialWorkspace* RadiosityData::GetDynamicMaterialWorkspace()
{
    if (dynamicMaterialWorkspace == nullptr)
        CreateRuntimeBuffers();
    return dynamicMaterialWorkspace;
}

bool RadiosityData::CreateRuntimeBuffers()
{
    if (systemCore == nullptr || materialData == nullptr || inputWorkspace == nullptr)
        return false;
    // A failed earlier attempt may have left some of them.
    Geo::Free(dynamicMaterialWorkspace, kDynamicMaterialWorkspaceName);
    Geo::Free(albedoBuffer, kAlbedoBufferName);
    Geo::Free(emissiveBuffer, kEmissiveBufferName);
    dynamicMaterialWorkspace = CreateGIKitObject<Enlighten::DynamicMaterialWorkspace>(
        materialData, &Enlighten::CalcDynamicMaterialWorkspaceSize, &Enlighten::CreateDynamicMaterialWorkspace, kDynamicMaterialWorkspaceName);
    albedoBuffer = CreateGIKitObject<Enlighten::AlbedoBuffer>(
        inputWorkspace, &Enlighten::CalcAlbedoBufferSize, &Enlighten::CreateAlbedoBuffer, kAlbedoBufferName);
    emissiveBuffer = CreateGIKitObject<Enlighten::EmissiveBuffer>(
        inputWorkspace, &Enlighten::CalcEmissiveBufferSize, &Enlighten::CreateEmissiveBuffer, kEmissiveBufferName);
    int32_t width = 0, height = 0;
    Enlighten::GetTextureSize(systemCore, Enlighten::kTextureKindAlbedo, &width, &height);
    KESTU_FREE(MemLabelIdentifier::GI, albedoTextureData);
    KESTU_FREE(MemLabelIdentifier::GI, emissiveTextureData);
    albedoTextureData = AllocateGITextureData(width, height, 4);
    emissiveTextureData = AllocateGITextureData(width, height, 8);
    return dynamicMaterialWorkspace != nullptr && albedoBuffer != nullptr && emissiveBuffer != nullptr && albedoTextureData != nullptr &&
           emissiveTextureData != nullptr;
}

void RadiosityData::GetTextureSize(int32_t& width, int32_t& height) const
{
    if (systemCore != nullptr)
        Enlighten::GetTextureSize(systemCore, Enlighten::kTextureKindAlbedo, &width, &height);
}

void RadiosityData::Destroy()
{
    Enlighten::DeleteRecord(inputWorkspace);
    inputWorkspace = nullptr;
    Geo::Free(visibilityData, kVisibilityDataAllocationName);
    visibilityData = nullptr;
    Enlighten::DeleteRecord(systemCore);
    systemCore = nullptr;
    Enlighten::DeleteRecord(materialData);
    materialData = nullptr;
    if (rgbTexture != nullptr)
        rgbTexture->Release();
    rgbTexture = nullptr;
    ChartMap::Destroy(chartMap);
    chartMap = nullptr;
    Geo::Free(dynamicMaterialWorkspace, kDynamicMaterialWorkspaceName);
    dynamicMaterialWorkspace = nullptr;
    Geo::Free(albedoBuffer, kAlbedoBufferName);
    albedoBuffer = nullptr;
    Geo::Free(emissiveBuffer, kEmissiveBufferName);
    emissiveBuffer = nullptr;
    KESTU_FREE(MemLabelIdentifier::GI, albedoTextureData);
    albedoTextureData = nullptr;
    KESTU_FREE(MemLabelIdentifier::GI, emissiveTextureData);
    emissiveTextureData = nullptr;
}
