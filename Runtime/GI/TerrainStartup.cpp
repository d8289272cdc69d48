#include "Runtime/GI/TerrainStartup.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
// The renderers' records do not exist here: each chunk holds fifty blocks, as the chunk sizes
// (3600 and 17600 bytes) divide.
constexpr uint32_t kNodeRendererChunkBytes = 3600;
constexpr uint32_t kNodeRendererBlockBytes = kNodeRendererChunkBytes / 50;
constexpr uint32_t kBatchedNodeRendererChunkBytes = 17600;
constexpr uint32_t kBatchedNodeRendererBlockBytes = kBatchedNodeRendererChunkBytes / 50;
constexpr uint32_t kMemPoolBlockBytes = 64;
constexpr uint32_t kMemPoolChunkBytes = 32768;

PoolAllocator* s_NodeRendererPool = nullptr;
PoolAllocator* s_BatchedNodeRendererPool = nullptr;
PoolAllocator* s_MemPool = nullptr;
TerrainSplatIdentifiers* s_SplatIdentifiers = nullptr;
TerrainVertexDataSlot* s_VertexDataSlots = nullptr;

// The patch, billboard, lighting and wind names the renderers set.
void InternTerrainPropertyNames()
{
    for (const char* name : {"_TerrainTreeLightDirections", "_TerrainTreeLightColors", "_TreeBillboardCameraRight", "_TreeBillboardCameraUp",
             "_TreeBillboardCameraFront", "_TreeBillboardCameraPos", "_TreeBillboardDistances", "_MainTex", "_Cutoff", "_TerrainPatchInstanceData",
             "_TerrainHeightmapRecipSize", "_TerrainHeightmapScale", "_TerrainNormalmapGenSize", "_TerrainTilesScaleOffsets", "_SpecColor",
             "_Shininess", "_TerrainHeightmapTexture", "_TerrainNormalmapTexture", "_Wind", "_WindQuality", "_WindEnabled", "_GlobalWindTime"})
        static_cast<void>(FastPropertyName(name));
}

PoolAllocator* MakeRegisteredPool(MemLabelId objectLabel, MemLabelId poolLabel, const char* name, uint32_t block, uint32_t chunk)
{
    PoolAllocator* pool = KESTU_NEW(PoolAllocator, objectLabel, poolLabel, false, name, block, chunk, 16u);
    RegisterPoolAllocator(pool);
    return pool;
}

void InitializeNodeRendererPools(void*)
{
    CreateTerrainNodeRendererPools();
}
void CleanupNodeRendererPools(void*)
{
    DestroyTerrainNodeRendererPools();
}
// Order 1: property names made before the name registry (order 0) would be lost.
void InitializeSplatIdentifiers(void*)
{
    CreateTerrainSplatIdentifiers();
    InternTerrainPropertyNames();
}
void CleanupSplatIdentifiers(void*)
{
    DestroyTerrainSplatIdentifiers();
}
void InitializeVertexDataSlots(void*)
{
    CreateTerrainVertexDataSlots();
}
void CleanupVertexDataSlots(void*)
{
    DestroyTerrainVertexDataSlots();
}
void InitializeMemPool(void*)
{
    CreateMemPoolAllocPool();
}
void CleanupMemPool(void*)
{
    DestroyMemPoolAllocPool();
}

InitCleanupCallback s_NodeRendererPoolsNode(&InitializeNodeRendererPools, &CleanupNodeRendererPools, -1);
InitCleanupCallback s_SplatIdentifiersNode(&InitializeSplatIdentifiers, &CleanupSplatIdentifiers, 1);
InitCleanupCallback s_VertexDataSlotsNode(&InitializeVertexDataSlots, &CleanupVertexDataSlots, 0);
InitCleanupCallback s_MemPoolNode(&InitializeMemPool, &CleanupMemPool, 1);
} // namespace

TerrainSplatIdentifiers::TerrainSplatIdentifiers()
    : control("_Control")
    , layers{dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain), dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain),
          dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain), dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain),
          dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain), dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain),
          dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain), dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain),
          dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain), dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain),
          dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain), dynamic_array<FastPropertyName>(MemLabelIdentifier::Terrain)}
    , dstBlend("_DstBlend")
    , dstBlendArray(MemLabelIdentifier::Terrain)
    , normalMap(GetOrCreateShaderKeyword("_NORMALMAP", kShaderKeywordTypeKeep))
    , maskMap(GetOrCreateShaderKeyword("_MASKMAP", kShaderKeywordTypeKeep))
    , splatCount(GetShaderTagID("SplatCount"))
    , name(GetShaderTagID("Name"))
    , format(GetShaderTagID("Format"))
    , size(GetShaderTagID("Size"))
{
}

void CreateTerrainNodeRendererPools()
{
    if (s_NodeRendererPool == nullptr)
        s_NodeRendererPool = MakeRegisteredPool(
            MemLabelIdentifier::Terrain, MemLabelIdentifier::Terrain, "QuadTreeNodeRenderer", kNodeRendererBlockBytes, kNodeRendererChunkBytes);
    if (s_BatchedNodeRendererPool == nullptr)
        s_BatchedNodeRendererPool = MakeRegisteredPool(MemLabelIdentifier::PoolAlloc, MemLabelIdentifier::Terrain, "QuadTreeBatchedNodeRenderer",
            kBatchedNodeRendererBlockBytes, kBatchedNodeRendererChunkBytes);
}

void DestroyTerrainNodeRendererPools()
{
    KESTU_DELETE(s_NodeRendererPool, MemLabelIdentifier::Terrain);
    s_NodeRendererPool = nullptr;
    KESTU_DELETE(s_BatchedNodeRendererPool, MemLabelIdentifier::PoolAlloc);
    s_BatchedNodeRendererPool = nullptr;
}

void CreateTerrainSplatIdentifiers()
{
    if (s_SplatIdentifiers == nullptr)
        s_SplatIdentifiers = KESTU_NEW(TerrainSplatIdentifiers, MemLabelIdentifier::Terrain);
}

void DestroyTerrainSplatIdentifiers()
{
    KESTU_DELETE(s_SplatIdentifiers, MemLabelIdentifier::Terrain);
    s_SplatIdentifiers = nullptr;
}

void CreateTerrainVertexDataSlots()
{
    if (s_VertexDataSlots != nullptr)
        return;
    s_VertexDataSlots = static_cast<TerrainVertexDataSlot*>(
        KESTU_MALLOC_ALIGNED(MemLabelIdentifier::Default, sizeof(TerrainVertexDataSlot) * kTerrainVertexDataSlotCount, alignof(TerrainVertexDataSlot)));
    for (int i = 0; i < kTerrainVertexDataSlotCount; ++i)
        new (&s_VertexDataSlots[i]) TerrainVertexDataSlot();
}

void DestroyTerrainVertexDataSlots()
{
    if (s_VertexDataSlots == nullptr)
        return;
    for (int i = 0; i < kTerrainVertexDataSlotCount; ++i)
    {
        KESTU_DELETE(s_VertexDataSlots[i].vertexData, MemLabelIdentifier::VertexData);
        s_VertexDataSlots[i].vertexData = nullptr;
    }
    KESTU_FREE(MemLabelIdentifier::Default, s_VertexDataSlots);
    s_VertexDataSlots = nullptr;
}

void CreateMemPoolAllocPool()
{
    if (s_MemPool == nullptr)
        s_MemPool = MakeRegisteredPool(MemLabelIdentifier::PoolAlloc, MemLabelIdentifier::PoolAlloc, "MemPoolAlloc", kMemPoolBlockBytes, kMemPoolChunkBytes);
}

void DestroyMemPoolAllocPool()
{
    KESTU_DELETE(s_MemPool, MemLabelIdentifier::PoolAlloc);
    s_MemPool = nullptr;
}

PoolAllocator* GetQuadTreeNodeRendererPool()
{
    return s_NodeRendererPool;
}
PoolAllocator* GetQuadTreeBatchedNodeRendererPool()
{
    return s_BatchedNodeRendererPool;
}
PoolAllocator* GetMemPoolAllocPool()
{
    return s_MemPool;
}
TerrainSplatIdentifiers* GetTerrainSplatIdentifiers()
{
    return s_SplatIdentifiers;
}
TerrainVertexDataSlot* GetTerrainVertexDataSlots()
{
    return s_VertexDataSlots;
}
