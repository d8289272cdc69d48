// The process-wide objects of the terrain and tree renderers, made at start-up and freed at
// shutdown: the two quad-tree node renderer pools, the "MemPoolAlloc" pool, the splat material
// identifiers, sixteen vertex-data slots and the shader property names of terrain patches, tree
// billboards, tree lighting and the tree materials' wind. No terrain, tree or detail renderer
// exists in this program, so nothing reads them; they keep start-up and shutdown complete.
//
// Main thread.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"

class PoolAllocator;
class VertexData;

// The splat materials' shared identifiers; the per-layer arrays stay empty without terrains.
struct TerrainSplatIdentifiers
{
    static constexpr int kLayerArrayCount = 12;
    FastPropertyName control;
    dynamic_array<FastPropertyName> layers[kLayerArrayCount];
    FastPropertyName dstBlend;
    dynamic_array<FastPropertyName> dstBlendArray;
    ShaderKeyword normalMap = 0;
    ShaderKeyword maskMap = 0;
    ShaderTagID splatCount, name, format, size;

    TerrainSplatIdentifiers();
};

struct TerrainVertexDataSlot
{
    int32_t value = 0;
    VertexData* vertexData = nullptr;
};
constexpr int kTerrainVertexDataSlotCount = 16;

// The start-up objects: each made by its start-up node and freed by its clean-up (null
// outside). Making an object that exists, or freeing one that does not, does nothing.
void CreateTerrainNodeRendererPools();
void DestroyTerrainNodeRendererPools();
void CreateTerrainSplatIdentifiers();
void DestroyTerrainSplatIdentifiers();
void CreateTerrainVertexDataSlots();
void DestroyTerrainVertexDataSlots();
void CreateMemPoolAllocPool();
void DestroyMemPoolAllocPool();

PoolAllocator* GetQuadTreeNodeRendererPool();
PoolAllocator* GetQuadTreeBatchedNodeRendererPool();
PoolAllocator* GetMemPoolAllocPool();
TerrainSplatIdentifiers* GetTerrainSplatIdentifiers();
// The sixteen slots, or null.
TerrainVertexDataSlot* GetTerrainVertexDataSlots();
