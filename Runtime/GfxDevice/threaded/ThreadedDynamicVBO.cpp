#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxCommands.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kDynamicVBOStreamPiece = 4096;

DynamicVBO* RealDynamicVBO(GfxDeviceClient& client)
{
    GfxDevice* real = client.GetRealDevice();
    return real != nullptr ? GetDynamicVBO(*real) : nullptr;
}

// stride × count as a stream size; 0 when it does not fit 32 bits.
uint32_t DynamicVBOBytes(uint32_t stride, uint32_t count)
{
    const uint64_t bytes = uint64_t(stride) * count;
    return bytes <= 0xFFFFFFFFu ? uint32_t(bytes) : 0u;
}
}

ThreadedDynamicVBO::ThreadedDynamicVBO(GfxDeviceClient& client)
    : m_Client(client)
    , m_VertexScratch(MemLabelIdentifier::TempAlloc)
    , m_IndexScratch(MemLabelIdentifier::TempAlloc)
{
}

ThreadedDynamicVBO::~ThreadedDynamicVBO() = default;

bool ThreadedDynamicVBO::GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk)
{
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    if (!m_Client.IsRecording())
    {
        DynamicVBO* real = RealDynamicVBO(m_Client);
        return real != nullptr && real->GetChunkWithIndexStride(vertexStride, maxVertices, indexStride, maxIndices, topology, chunk);
    }
    m_Chunk = DynamicVBOChunkRecord();
    m_Chunk.vertexStride = vertexStride;
    m_Chunk.indexStride = indexStride;
    m_Chunk.topology = int32_t(topology);
    const uint32_t vertexBytes = DynamicVBOBytes(vertexStride, maxVertices);
    const uint32_t indexBytes = DynamicVBOBytes(indexStride, maxIndices);
    if (maxVertices != 0 && vertexBytes != 0)
    {
        m_VertexScratch.resize_uninitialized(vertexBytes, true);
        chunk.vertices = m_VertexScratch.data();
    }
    if (maxIndices != 0 && indexBytes != 0)
    {
        m_IndexScratch.resize_uninitialized(indexBytes, true);
        chunk.indices = m_IndexScratch.data();
    }
    if ((maxVertices != 0 && chunk.vertices == nullptr) || (maxIndices != 0 && chunk.indices == nullptr))
    {
        m_Chunk = DynamicVBOChunkRecord();
        chunk.vertices = nullptr;
        chunk.indices = nullptr;
        m_VertexScratch.free_storage();
        m_IndexScratch.free_storage();
        return false;
    }
    // The maximum counts until the commit.
    m_Chunk.vertexCount = maxVertices;
    m_Chunk.indexCount = maxIndices;
    m_Chunk.indexed = maxIndices != 0;
    return true;
}

void ThreadedDynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!m_Client.IsRecording())
    {
        if (DynamicVBO* real = RealDynamicVBO(m_Client))
            real->ReleaseChunk(vertexCount, indexCount);
        return;
    }
    // The scratch holds only what was asked for: more would read past it.
    if (!CheckReleaseCounts(vertexCount, indexCount, m_Chunk.vertexCount, m_Chunk.indexCount))
    {
        vertexCount = 0;
        indexCount = 0;
    }
    m_Chunk.vertexCount = vertexCount;
    m_Chunk.indexCount = indexCount;
    const bool indicesRequested = m_Chunk.indexed;
    if (vertexCount != 0 && (indexCount != 0 || !indicesRequested))
    {
        ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
        WriteGfxCommand(stream, GfxCommand::ReleaseDynamicVBOChunk);
        WriteGfxItem(stream, m_Chunk);
        stream.WriteStreamingData(m_VertexScratch.data(), vertexCount * m_Chunk.vertexStride, true, 4, kDynamicVBOStreamPiece);
        if (indexCount != 0)
            stream.WriteStreamingData(m_IndexScratch.data(), indexCount * m_Chunk.indexStride, true, 4, kDynamicVBOStreamPiece);
        PublishGfxStream(stream);
    }
    else
    {
        // Nothing reaches the render thread; the draw that follows draws nothing.
        m_Chunk.vertexCount = 0;
    }
    m_VertexScratch.free_storage();
    m_IndexScratch.free_storage();
}

void ThreadedDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (!m_Client.IsRecording())
    {
        if (DynamicVBO* real = RealDynamicVBO(m_Client))
            real->DrawChunk(declaration);
        return;
    }
    m_Client.BeforeDrawCall();
    if (m_Chunk.vertexCount == 0)
        return;
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    WriteGfxCommand(stream, GfxCommand::DrawDynamicVBOChunk);
    WriteGfxItem(stream, declaration);
    PublishGfxStream(stream);
}

void ThreadedDynamicVBO::ReleaseAllBuffers()
{
    if (!m_Client.IsRecording())
    {
        if (DynamicVBO* real = RealDynamicVBO(m_Client))
            real->ReleaseAllBuffers();
        return;
    }
    WriteGfxCommand(*m_Client.GetCurrentStream(), GfxCommand::ReleaseDynamicVBOBuffers);
    PublishGfxStream(*m_Client.GetCurrentStream());
}

void RunThreadedDynamicVBOChunk(GfxDeviceWorker&, GfxDevice& real, ThreadedStreamBuffer& stream)
{
    const DynamicVBOChunkRecord record = ReadGfxItem<DynamicVBOChunkRecord>(stream);
    DynamicVBO* vbo = GetDynamicVBO(real);
    DynamicVBOChunk chunk;
    const bool haveChunk = vbo != nullptr && real.IsValidState() &&
                           vbo->GetChunkWithIndexStride(record.vertexStride, record.vertexCount, record.indexStride, record.indexCount, GfxPrimitiveType(record.topology), chunk) &&
                           chunk.vertices != nullptr && (record.indexCount == 0 || chunk.indices != nullptr);
    // Without a chunk the bytes are still read, so the stream stays in step.
    const uint32_t vertexBytes = record.vertexCount * record.vertexStride;
    const uint32_t indexBytes = record.indexCount * record.indexStride;
    dynamic_array<uint8_t> discard(MemLabelIdentifier::TempAlloc);
    if (!haveChunk)
        discard.resize_uninitialized(vertexBytes > indexBytes ? vertexBytes : indexBytes);
    stream.ReadStreamingData(haveChunk ? chunk.vertices : discard.data(), vertexBytes, true, 4, kDynamicVBOStreamPiece);
    if (record.indexCount != 0)
        stream.ReadStreamingData(haveChunk ? chunk.indices : discard.data(), indexBytes, true, 4, kDynamicVBOStreamPiece);
    if (haveChunk)
        vbo->ReleaseChunk(record.vertexCount, record.indexCount);
}
