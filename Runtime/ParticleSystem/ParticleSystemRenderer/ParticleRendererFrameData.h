// What one render's preparation hands to the draws of a particle renderer: the renderer owns one
// block, the preparation rewrites it, every render node copies it whole, and the draws read only
// the copy. The mesh part is also carried by each geometry job, which fills it through the mesh
// sizing.
//
// Main thread writes; nodes and draws read copies.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/ShaderProperties/ShaderResourceTypes.h"

class ComputeBuffer;
class MeshRenderingData;
class MeshVertexFormat;

// A frame's shared geometry buffer as the particle jobs write it (from offset 0).
typedef GeometryBufferReference GeometryBufferChunk;

struct ParticleMeshEntry
{
    int32_t indexFormat = 0; // 1: 32-bit indices
    uint32_t indexCount = 0;
    const void* indices = nullptr;
    int32_t instanceCount = 0;
    // Taken when the mesh part is filled; released by whoever drops the job that carries it.
    MeshRenderingData* renderingData = nullptr;
};

struct ParticleMeshPart
{
    static constexpr int32_t kMaxMeshes = 4;

    int32_t meshCount = 0;
    ParticleMeshEntry meshes[kMaxMeshes];
    uint32_t meshVertexCount = 0;
    uint32_t meshIndexCount = 0;
    int32_t meshIndexFormat = 0;
    // "kestu_ParticleUVShiftData" in this order.
    float uvAnimated = 0.0f;
    float tilesX = 1.0f;
    float inverseTilesX = 1.0f;
    float inverseTilesY = 1.0f;
    int32_t instanceStride = 0;
    uint8_t meshHasColors = 0;
    uint8_t instanced = 0;
};

struct ParticleRendererFrameData
{
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    int32_t particleCount = 0;
    ParticleMeshPart meshPart;
    const MeshVertexFormat* vertexFormat = nullptr;
    uint32_t vertexStride = 0;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexByteOffset = 0;
    uint8_t trailHasLightingData = 0;
    // Owned by the renderer.
    ComputeBuffer* instanceBuffer = nullptr;
    GeometryJobFence instancingFence = kGeometryJobNoFence;
    GeometryJobFence geometryFence = kGeometryJobNoFence;
    GeometryJobFence trailFence = kGeometryJobNoFence;
    GeometryBufferChunk vertexChunk;
    GeometryBufferChunk indexChunk;
    GeometryBufferChunk trailVertexChunk;
    TextureID spriteTexture = 0;
};
