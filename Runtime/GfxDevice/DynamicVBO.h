// The device's streaming vertex and index memory: a caller asks for a chunk of at most so many
// vertices and indices, writes them through the pointers it gets, commits the counts it wrote
// and draws the chunk. Chunks are reservations in the shared geometry buffers
// (SharedGeometryBuffers.h), written through the device's BeginBufferWrite and EndBufferWrite
// and drawn with DrawBuffers. A device that cannot draw quads gets them as triangles: the quad
// indices a caller writes (or, without indices, the vertices taken four by four) become a
// triangle list at commit. Buffers a subclass replaces are queued process-wide and deleted on
// the device with every thread's shared buffers (ReleaseAllBuffers).
//
// One object per device (GetDynamicVBO); the threaded client's ThreadedDynamicVBO stands in
// front of the real device's one. Used by one thread at a time.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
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

// Destroys scratch memory a device made (with the GfxDevice label); null is ignored.
void DestroyGfxScratchMemory(GfxScratchMemory* scratch);

struct DynamicVBOChunk
{
    void* vertices = nullptr;
    void* indices = nullptr;
};

// The current chunk (88 bytes; the threaded client sends it ahead of the chunk's bytes): the
// vertex and index side as references to the calling thread's shared buffers, strides, the
// counts (the maximum while writing, the committed counts after ReleaseChunk; indices after any
// quad conversion), the topology (-1 after a failed request) and whether indices were requested.
struct DynamicVBOChunkRecord
{
    GeometryBufferReference vertices;
    GeometryBufferReference indices;
    uint32_t vertexStride = 0;
    uint32_t indexStride = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    int32_t topology = -1;
    bool indexed = false;
};
static_assert(sizeof(DynamicVBOChunkRecord) == 88, "the chunk record is 88 bytes");

class DynamicVBO
{
public:
    // Over the device's shared geometry buffers. A subclass that stands in front of another
    // dynamic VBO passes no device and supplies the operations itself.
    explicit DynamicVBO(GfxDevice* device = nullptr);
    virtual ~DynamicVBO();
    DynamicVBO(const DynamicVBO&) = delete;
    DynamicVBO& operator=(const DynamicVBO&) = delete;

    // Maps memory for up to maxVertices vertices and maxIndices indices (the index pointer null
    // without indices); false, with both pointers null, when it cannot.
    virtual bool GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk);
    // Commits what was written and ends the device writes (quads become six indices per four
    // vertices). More than was requested drops the chunk with an error.
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount);
    // Draws the last committed chunk, any number of times until the next request. An empty or
    // failed chunk draws nothing.
    virtual void DrawChunk(VertexDeclaration* declaration);
    // Deletes every thread's shared geometry buffers and the buffers queued for release.
    virtual void ReleaseAllBuffers();

    // The same with 16-bit indices.
    bool GetChunk(uint32_t vertexStride, uint32_t maxVertices, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk)
    {
        return GetChunkWithIndexStride(vertexStride, maxVertices, 2, maxIndices, topology, chunk);
    }

    // Queues a replaced vertex and index buffer (either may be null); any thread.
    static void QueueBuffersForRelease(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer);
    // Whether a commit stays within what its chunk was requested with; logs the error otherwise.
    static bool CheckReleaseCounts(uint32_t vertexCount, uint32_t indexCount, uint32_t maxVertices, uint32_t maxIndices);

    const DynamicVBOChunkRecord& GetChunkRecord() const { return m_Chunk; }
    uint32_t GetVertexCount() const { return m_Chunk.vertexCount; }
    uint32_t GetIndexCount() const { return m_Chunk.indexCount; }
    int32_t GetTopology() const { return m_Chunk.topology; }

protected:
    DynamicVBOChunkRecord m_Chunk;
    GfxDevice* m_Device;
    // Caller-written quad indices while quads are converted.
    dynamic_array<uint16_t> m_QuadIndices;

private:
    void ResetChunk();
    // Writes the triangle list of the committed quads into the shared index buffer.
    void ConvertQuads();
    // Deletes the queued buffers on the device.
    void ReleaseQueuedBuffers();

    // Where the chunk's reservations start in the shared buffers, kept from the request so that
    // later reservations on the thread do not move the chunk.
    uint64_t m_VertexOffset = 0;
    uint64_t m_IndexOffset = 0;
    uint32_t m_MaxVertices = 0;
    uint32_t m_MaxIndices = 0;
    // Mapped and not committed yet.
    bool m_VertexWriting = false;
    bool m_IndexWriting = false;
    // Quads the device cannot draw: written here, converted at commit.
    bool m_ConvertQuads = false;
    // The chunk's triangles come from generated indices (quads without caller indices).
    bool m_GeneratedQuads = false;
    // Caller quad indices beyond what is converted were reported.
    bool m_LoggedQuadLimit = false;
};

// The device's dynamic vertex buffer, made on first use (double-checked under a process-wide
// mutex, so any thread may ask); null when the device has none.
DynamicVBO* GetDynamicVBO(GfxDevice& device);
