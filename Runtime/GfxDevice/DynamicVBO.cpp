#include "Runtime/GfxDevice/DynamicVBO.h"
#include <algorithm>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct DynamicVBOQueuedBuffers
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
};

Mutex s_DynamicVBOReleaseMutex;
// Made on the first queued release; never freed, so no static destructor runs after the memory
// manager is gone.
dynamic_array<DynamicVBOQueuedBuffers>* s_DynamicVBOReleaseStack = nullptr;

Mutex s_DynamicVBOCreationMutex;

// Caller quad indices converted at most, and the quads of one draw of generated indices (whose
// 16-bit indices then stay below 65536).
constexpr uint32_t kMaxConvertedQuadIndices = 16384;
constexpr uint32_t kGeneratedQuadVertices = 16384;
constexpr uint32_t kGeneratedQuadIndices = kGeneratedQuadVertices / 4 * 6;
// Larger chunks than any caller writes in one go; their byte counts stay within 32 bits.
constexpr uint64_t kDynamicVBOChunkLimit = 0x7FFFFFFFu;
}

DynamicVBO* GetDynamicVBO(GfxDevice& device)
{
    if (DynamicVBO* existing = device.GetExistingDynamicVBO())
        return existing;
    MutexLockScope lock(s_DynamicVBOCreationMutex);
    if (DynamicVBO* existing = device.GetExistingDynamicVBO())
        return existing;
    DynamicVBO* created = device.CreateDynamicVBO();
    device.m_DynamicVBO.store(created, std::memory_order_release);
    return created;
}

DynamicVBO* GfxDevice::CreateDynamicVBO()
{
    return KESTU_NEW(DynamicVBO, m_MemoryLabel, this);
}

DynamicVBO::DynamicVBO(GfxDevice* device)
    : m_Device(device)
    , m_QuadIndices(MemLabelIdentifier::TempAlloc)
{
}

DynamicVBO::~DynamicVBO() = default;

void DestroyGfxScratchMemory(GfxScratchMemory* scratch)
{
    if (scratch != nullptr)
        KESTU_DELETE(scratch, MemLabelIdentifier::GfxDevice);
}

void DynamicVBO::QueueBuffersForRelease(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
{
    MutexLockScope lock(s_DynamicVBOReleaseMutex);
    if (s_DynamicVBOReleaseStack == nullptr)
        s_DynamicVBOReleaseStack = KESTU_NEW(dynamic_array<DynamicVBOQueuedBuffers>, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    s_DynamicVBOReleaseStack->push_back(DynamicVBOQueuedBuffers{vertexBuffer, indexBuffer});
}

void DynamicVBO::ReleaseAllBuffers()
{
    if (m_Device != nullptr)
        ReleaseSharedGeometryRecordBuffers(*m_Device);
    ReleaseQueuedBuffers();
}

void DynamicVBO::ReleaseQueuedBuffers()
{
    MutexLockScope lock(s_DynamicVBOReleaseMutex);
    if (s_DynamicVBOReleaseStack == nullptr || !IsRealGfxDeviceCreated())
        return;
    GfxDevice& device = *GetRealGfxDevice();
    while (!s_DynamicVBOReleaseStack->empty())
    {
        const DynamicVBOQueuedBuffers entry = s_DynamicVBOReleaseStack->back();
        s_DynamicVBOReleaseStack->pop_back();
        if (entry.vertexBuffer != nullptr)
            device.DeleteBuffer(entry.vertexBuffer);
        if (entry.indexBuffer != nullptr)
            device.DeleteBuffer(entry.indexBuffer);
    }
}

bool DynamicVBO::CheckReleaseCounts(uint32_t vertexCount, uint32_t indexCount, uint32_t maxVertices, uint32_t maxIndices)
{
    // The chunk holds only what was asked for: more would read past it.
    if (vertexCount <= maxVertices && indexCount <= maxIndices)
        return true;
    ErrorStringMsg("DynamicVBO::ReleaseChunk: %u vertices and %u indices committed, but only %u and %u were requested; the chunk is dropped",
                   vertexCount, indexCount, maxVertices, maxIndices);
    return false;
}

void DynamicVBO::ResetChunk()
{
    m_Chunk = DynamicVBOChunkRecord();
    m_VertexOffset = 0;
    m_IndexOffset = 0;
    m_MaxVertices = 0;
    m_MaxIndices = 0;
    m_VertexWriting = false;
    m_IndexWriting = false;
    m_ConvertQuads = false;
    m_GeneratedQuads = false;
    m_QuadIndices.free_storage();
}

namespace
{
// A not-owned reference to the calling thread's shared buffer of the kind.
GeometryBufferReference SharedReference(GfxBuffer* buffer, int32_t kind)
{
    GeometryBufferReference reference;
    reference.buffer = buffer;
    reference.sharedKind = kind;
    return reference;
}
}

bool DynamicVBO::GetChunkWithIndexStride(uint32_t vertexStride, uint32_t maxVertices, uint32_t indexStride, uint32_t maxIndices, GfxPrimitiveType topology, DynamicVBOChunk& chunk)
{
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    // A chunk that was never committed is dropped.
    if (m_VertexWriting || m_IndexWriting)
        ReleaseChunk(0, 0);
    ResetChunk();
    m_Chunk.vertexStride = vertexStride;
    m_Chunk.indexStride = indexStride;
    m_Chunk.vertexCount = maxVertices;
    m_Chunk.indexCount = maxIndices;
    m_Chunk.topology = int32_t(topology);
    m_Chunk.indexed = maxIndices != 0;
    m_MaxVertices = maxVertices;
    m_MaxIndices = maxIndices;

    uint64_t vertexBytes = uint64_t(maxVertices) * vertexStride;
    uint64_t indexBytes = uint64_t(maxIndices) * indexStride;
    bool granted = m_Device != nullptr;
    if (granted && (vertexBytes > kDynamicVBOChunkLimit || indexBytes > kDynamicVBOChunkLimit))
    {
        ErrorStringMsg("DynamicVBO: a chunk of %u vertices of %u bytes and %u indices of %u bytes is too large", maxVertices, vertexStride, maxIndices, indexStride);
        granted = false;
    }
    if (granted && topology == kPrimitiveQuads && !GetGraphicsCaps().hasNativeQuads)
    {
        // The caller's quad indices stay on the CPU until the commit turns them into triangles.
        m_ConvertQuads = true;
        granted = indexStride == 2;
        if (granted && maxIndices != 0)
        {
            m_QuadIndices.resize_uninitialized(maxIndices, true);
            chunk.indices = m_QuadIndices.data();
        }
        indexBytes = 0;
    }
    // A reservation in the calling thread's shared buffer of the kind, mapped for writing.
    auto map = [this](int32_t kind, uint32_t count, uint32_t stride, uint64_t bytes, GeometryBufferReference& reference, uint64_t& offset, void*& pointer) {
        GfxBuffer* buffer = m_Device->ReserveSharedGeometryBuffer(kind, count, stride).buffer;
        offset = GetSharedGeometryBufferOffset(kind);
        pointer = buffer != nullptr ? m_Device->BeginBufferWrite(buffer, offset, bytes) : nullptr;
        if (pointer != nullptr)
            reference = SharedReference(buffer, kind);
        return pointer != nullptr;
    };
    if (granted && vertexBytes != 0)
        granted = m_VertexWriting = map(kSharedGeometryVertex, maxVertices, vertexStride, vertexBytes, m_Chunk.vertices, m_VertexOffset, chunk.vertices);
    if (granted && indexBytes != 0)
        granted = m_IndexWriting = map(kSharedGeometryIndex, maxIndices, indexStride, indexBytes, m_Chunk.indices, m_IndexOffset, chunk.indices);
    if (granted)
        return true;
    ReleaseChunk(0, 0);
    ResetChunk();
    chunk.vertices = nullptr;
    chunk.indices = nullptr;
    return false;
}

void DynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (!CheckReleaseCounts(vertexCount, indexCount, m_MaxVertices, m_MaxIndices))
    {
        vertexCount = 0;
        indexCount = 0;
    }
    m_Chunk.vertexCount = vertexCount;
    m_Chunk.indexCount = indexCount;
    if (m_VertexWriting)
        m_Device->EndBufferWrite(m_Chunk.vertices.buffer, uint64_t(vertexCount) * m_Chunk.vertexStride);
    if (m_IndexWriting)
        m_Device->EndBufferWrite(m_Chunk.indices.buffer, uint64_t(indexCount) * m_Chunk.indexStride);
    m_VertexWriting = false;
    m_IndexWriting = false;
    if (m_ConvertQuads)
    {
        ConvertQuads();
        m_ConvertQuads = false;
        m_QuadIndices.free_storage();
    }
}

void DynamicVBO::ConvertQuads()
{
    m_GeneratedQuads = m_MaxIndices == 0;
    if (!m_GeneratedQuads && m_Chunk.indexCount > kMaxConvertedQuadIndices && !m_LoggedQuadLimit)
    {
        // The rest is dropped: said once, so that a caller drawing too much each frame is seen.
        m_LoggedQuadLimit = true;
        WarningStringMsg("DynamicVBO: %u quad indices; only %u drawn", m_Chunk.indexCount, kMaxConvertedQuadIndices);
    }
    const uint32_t sourceCount = m_GeneratedQuads ? m_Chunk.vertexCount : std::min(m_Chunk.indexCount, kMaxConvertedQuadIndices);
    const uint32_t quads = sourceCount / 4;
    // Generated quads are drawn in batches that all read the first indices.
    const uint32_t written = m_GeneratedQuads ? std::min(quads * 6, kGeneratedQuadIndices) : quads * 6;
    m_Chunk.indexCount = quads * 6;
    m_Chunk.topology = kPrimitiveTriangles;
    m_Chunk.indexStride = 2;
    m_Chunk.indices = GeometryBufferReference();
    if (written == 0 || m_Device == nullptr)
    {
        // Not one whole quad: its vertices alone would be drawn as a triangle.
        m_Chunk.vertexCount = 0;
        return;
    }
    GfxBuffer* buffer = m_Device->ReserveSharedGeometryBuffer(kSharedGeometryIndex, written, 2).buffer;
    const uint64_t offset = GetSharedGeometryBufferOffset(kSharedGeometryIndex);
    uint16_t* triangles = buffer != nullptr ? static_cast<uint16_t*>(m_Device->BeginBufferWrite(buffer, offset, uint64_t(written) * 2)) : nullptr;
    if (triangles == nullptr)
    {
        // Without their indices the quads' vertices would be drawn as a triangle list.
        m_Chunk.vertexCount = 0;
        m_Chunk.indexCount = 0;
        return;
    }
    const uint16_t* source = m_QuadIndices.data();
    for (uint32_t quad = 0; quad < written / 6; ++quad)
    {
        const uint32_t a = m_GeneratedQuads ? quad * 4 : source[quad * 4];
        const uint32_t b = m_GeneratedQuads ? a + 1 : source[quad * 4 + 1];
        const uint32_t c = m_GeneratedQuads ? a + 2 : source[quad * 4 + 2];
        const uint32_t d = m_GeneratedQuads ? a + 3 : source[quad * 4 + 3];
        uint16_t* six = triangles + quad * 6;
        six[0] = uint16_t(a);
        six[1] = uint16_t(b);
        six[2] = uint16_t(c);
        six[3] = uint16_t(a);
        six[4] = uint16_t(c);
        six[5] = uint16_t(d);
    }
    m_Device->EndBufferWrite(buffer, uint64_t(written) * 2);
    m_Chunk.indices = SharedReference(buffer, kSharedGeometryIndex);
    m_IndexOffset = offset;
}

void DynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    GfxBuffer* const vertexBuffer = m_Chunk.vertices.buffer;
    GfxBuffer* const indexBuffer = m_Chunk.indices.buffer;
    if (m_Device == nullptr || m_Chunk.topology < 0 || vertexBuffer == nullptr || m_Chunk.vertexCount == 0)
        return;
    if (indexBuffer != nullptr && m_Chunk.indexCount == 0)
        return;
    const uint32_t vertexCount = m_Chunk.vertexCount;
    const uint64_t stride = m_Chunk.vertexStride != 0 ? m_Chunk.vertexStride : 1;
    const uint32_t chunkStart = uint32_t((m_VertexOffset + stride - 1) / stride);

    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(m_Chunk.topology);
    VertexStreamSource streams[2];
    streams[0].buffer = vertexBuffer;
    streams[0].stride = m_Chunk.vertexStride;
    int32_t streamCount = 1;
    // Channels the declaration reads from the second stream take the device's default data.
    auto addDefaultStream = [&](uint64_t vertices) {
        if (declaration == nullptr || declaration->streamUsed[1] == 0)
            return;
        uint32_t elementSize = 0;
        streams[1].buffer = m_Device->GetChunkBuffer(0, uint32_t(std::min<uint64_t>(vertices, 0xFFFFFFFFu)), elementSize);
        streams[1].stride = elementSize;
        streamCount = 2;
    };

    if (indexBuffer == nullptr)
    {
        range.firstVertex = chunkStart;
        range.vertexCount = vertexCount;
        addDefaultStream(uint64_t(range.firstVertex) + vertexCount);
        m_Device->DrawBuffers(nullptr, 0, streams, streamCount, &range, 1, declaration);
        return;
    }
    if (m_GeneratedQuads)
    {
        // Batches of vertices that all read the first generated indices.
        for (uint32_t done = 0; done + 4 <= vertexCount;)
        {
            const uint32_t batch = std::min(vertexCount - done, kGeneratedQuadVertices);
            range.firstIndexByte = uint32_t(m_IndexOffset);
            range.indexCount = batch / 4 * 6;
            range.baseVertex = chunkStart + done;
            range.firstVertex = 0;
            range.vertexCount = batch;
            addDefaultStream(uint64_t(range.baseVertex) + batch);
            m_Device->DrawBuffers(indexBuffer, 2, streams, streamCount, &range, 1, declaration);
            done += batch;
        }
        return;
    }
    range.firstIndexByte = uint32_t(m_IndexOffset);
    range.indexCount = m_Chunk.indexCount;
    range.baseVertex = chunkStart;
    range.firstVertex = 0;
    range.vertexCount = vertexCount;
    addDefaultStream(uint64_t(chunkStart) + vertexCount);
    m_Device->DrawBuffers(indexBuffer, m_Chunk.indexStride, streams, streamCount, &range, 1, declaration);
}
