// The terrain and tree start-up objects: made once by start-up, listed once in the pool list,
// freed by their clean-up and made again without doubling.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Allocator/PoolAllocator.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GI/TerrainStartup.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{
// Other modules name pools "MemPoolAlloc" too: the list is searched for the pool itself.
int CountInPoolList(const PoolAllocator* pool)
{
    int count = 0;
    for (size_t i = 0; i < GetRegisteredPoolAllocatorCount(); ++i)
        if (GetRegisteredPoolAllocator(i) == pool)
            ++count;
    return count;
}

void ExpectStartUpObjects()
{
    const struct
    {
        PoolAllocator* pool;
        const char* name;
        MemLabelId label;
        uint32_t chunk;
    } pools[] = {{GetQuadTreeNodeRendererPool(), "QuadTreeNodeRenderer", MemLabelIdentifier::Terrain, 4096},
        {GetQuadTreeBatchedNodeRendererPool(), "QuadTreeBatchedNodeRenderer", MemLabelIdentifier::Terrain, 20480},
        {GetMemPoolAllocPool(), "MemPoolAlloc", MemLabelIdentifier::PoolAlloc, 32768}};
    for (const auto& p : pools)
    {
        ASSERT_NE(nullptr, p.pool) << p.name;
        EXPECT_EQ(std::string(p.name), p.pool->GetName());
        EXPECT_EQ(p.label, p.pool->GetLabel()) << p.name;
        EXPECT_EQ(p.chunk, p.pool->GetChunkSize()) << p.name << ": chunks rounded up to 4096 bytes";
        EXPECT_EQ(1, CountInPoolList(p.pool)) << p.name;
    }
    EXPECT_EQ(64u, GetMemPoolAllocPool()->GetBlockSize());
    TerrainSplatIdentifiers* splat = GetTerrainSplatIdentifiers();
    ASSERT_NE(nullptr, splat);
    EXPECT_EQ(FastPropertyName("_Control"), splat->control);
    EXPECT_EQ(FastPropertyName("_DstBlend"), splat->dstBlend);
    EXPECT_EQ(GetShaderTagID("SplatCount"), splat->splatCount);
    EXPECT_EQ("_NORMALMAP", GetShaderKeywordName(splat->normalMap));
    EXPECT_EQ("_MASKMAP", GetShaderKeywordName(splat->maskMap));
    for (const auto& layer : splat->layers)
        EXPECT_TRUE(layer.empty());
    TerrainVertexDataSlot* slots = GetTerrainVertexDataSlots();
    ASSERT_NE(nullptr, slots);
    for (int i = 0; i < kTerrainVertexDataSlotCount; ++i)
    {
        EXPECT_EQ(0, slots[i].value);
        EXPECT_EQ(nullptr, slots[i].vertexData);
    }
}

TEST(TerrainStartup, StartUpMadeEachObjectOnce)
{
    ExpectStartUpObjects();
    // A second start-up call finds them made.
    CreateTerrainNodeRendererPools();
    CreateMemPoolAllocPool();
    CreateTerrainSplatIdentifiers();
    CreateTerrainVertexDataSlots();
    ExpectStartUpObjects();
}

TEST(TerrainStartup, ShutdownFreesTheObjectsAndTheirVertexData)
{
    GetTerrainVertexDataSlots()[3].vertexData = KESTU_NEW(VertexData, MemLabelIdentifier::VertexData);
    const PoolAllocator* pools[] = {GetQuadTreeNodeRendererPool(), GetQuadTreeBatchedNodeRendererPool(), GetMemPoolAllocPool()};
    DestroyTerrainNodeRendererPools();
    DestroyMemPoolAllocPool();
    DestroyTerrainSplatIdentifiers();
    DestroyTerrainVertexDataSlots();
    EXPECT_EQ(nullptr, GetQuadTreeNodeRendererPool());
    EXPECT_EQ(nullptr, GetQuadTreeBatchedNodeRendererPool());
    EXPECT_EQ(nullptr, GetMemPoolAllocPool());
    EXPECT_EQ(nullptr, GetTerrainSplatIdentifiers());
    EXPECT_EQ(nullptr, GetTerrainVertexDataSlots());
    for (const PoolAllocator* pool : pools)
        EXPECT_EQ(0, CountInPoolList(pool)) << "a freed pool leaves the list";
    // Freeing again does nothing; start-up makes them again, once.
    DestroyTerrainNodeRendererPools();
    DestroyTerrainVertexDataSlots();
    CreateTerrainNodeRendererPools();
    CreateMemPoolAllocPool();
    CreateTerrainSplatIdentifiers();
    CreateTerrainVertexDataSlots();
    ExpectStartUpObjects();
}

TEST(TerrainStartup, TheTerrainMessageIsRegisteredWithItsArgumentType)
{
    EXPECT_STREQ("OnTerrainChanged", kOnTerrainChanged.name);
    EXPECT_STREQ("TerrainChangedFlags", kOnTerrainChanged.scriptParameterTypeName);
}
} // namespace
