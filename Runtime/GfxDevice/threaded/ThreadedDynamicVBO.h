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

class ThreadedDynamicVBO : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client);
    ~ThreadedDynamicVBO() override;

    bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    void ReleaseAllBuffers() override;

private:
    GfxDeviceClient& m_Client;
    dynamic_array<uint8_t, 32> m_VertexScratch;
    dynamic_array<uint8_t, 32> m_IndexScratch;
};

// The worker side of GfxCommand::ReleaseDynamicVBOChunk.
void RunThreadedDynamicVBOChunk(GfxDeviceWorker& worker, GfxDevice& real, ThreadedStreamBuffer& stream);
