// The threaded client's dynamic vertex buffer. While the client records, a chunk is filled in
// main-thread scratch memory; its commit streams the vertices and indices to the render thread,
// which takes a chunk of exactly the committed counts from the real device's dynamic vertex
// buffer, copies the bytes in and commits it there. Draws of the chunk follow as commands.
// Without recording every operation goes to the real device's dynamic vertex buffer.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

class GfxDevice;
class GfxDeviceClient;
class GfxDeviceWorker;

// What a committed chunk carries ahead of its bytes.
struct ThreadedDynamicVBOChunkRecord
{
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
    uint32_t maxVertices = 0;
    uint32_t maxIndices = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    uint32_t padding = 0;
};

// The draw arguments of DrawDynamicVBOChunk after the declaration.
struct ThreadedDynamicVBODraw
{
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(VertexDeclaration* declaration, uint32_t firstVertex, uint32_t vertexCount, uint32_t firstIndex, uint32_t indexCount) override;
    void ReleaseQueuedBuffers() override;

    const ThreadedDynamicVBOChunkRecord& GetChunkRecord() const { return m_Chunk; }

private:
    GfxDeviceClient& m_Client;
    ThreadedDynamicVBOChunkRecord m_Chunk;
    dynamic_array<uint8_t, 32> m_VertexScratch;
    dynamic_array<uint8_t, 32> m_IndexScratch;
};

// The worker side of GfxCommand::ReleaseDynamicVBOChunk.
void RunThreadedDynamicVBOChunk(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream);
