// The device's streaming vertex and index memory: a chunk is mapped, written, committed with
// the counts written and drawn. Buffers a dynamic VBO replaces are queued process-wide and
// deleted on the device later (ReleaseQueuedBuffers). The back ends supply the chunk operations.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// CPU memory behind a dynamic buffer (only the Metal device has it): gives the buffer a fresh
// region of the size asked.
class GfxScratchMemory
{
public:
    virtual ~GfxScratchMemory() {}
    virtual void MapFreshRegion(GfxBuffer* buffer, uint64_t size) = 0;
};

struct DynamicVBOChunk
{
    void* vertices = nullptr;
    void* indices = nullptr;
};

class DynamicVBO
{
public:
    DynamicVBO() = default;
    virtual ~DynamicVBO() {}
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Maps memory for up to maxVertices vertices and maxIndices indices; false when it cannot.
    virtual bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk) = 0;
    // Commits what was written (quads become six indices per four vertices).
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) = 0;
    // Draws the last committed chunk.
    virtual void DrawChunk(VertexDeclaration* declaration, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex, uint32_t indexCount) = 0;
    // Deletes, on the real device, every buffer queued for release.
    virtual void ReleaseQueuedBuffers();

    // The same with 16-bit indices.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk)
    {
        return GetChunkWithIndexStride(vertexStride, maxVertices, 2, maxIndices, topology, chunk);
    }

    // Queues a replaced vertex and index buffer (either may be null); any thread.
    static void QueueBuffersForRelease(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
};

// The device's dynamic vertex buffer, made on first use (double-checked under a process-wide
// mutex, so any thread may ask); null when the device has none.
DynamicVBO* GetDynamicVBO(GfxDevice& device);
