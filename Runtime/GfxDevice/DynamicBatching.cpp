#include "Runtime/GfxDevice/DynamicBatching.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Geometry/TransformVertexRun.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
// The rebasing of CopyIndicesWithOffset with the join of strips decided by the caller.
uint32_t CopyBatchIndices(uint16_t* dst, const uint8_t* src, uint32_t count, uint32_t firstVertex, uint32_t dstBaseVertex, bool isStrip, bool join)
{
    if (count == 0)
        return 0;
    uint16_t* out = dst;
    auto rebased = [&](uint32_t i) {
        uint16_t index;
        std::memcpy(&index, src + size_t(i) * 2, 2);
        return uint16_t(uint32_t(index) - firstVertex + dstBaseVertex);
    };
    if (isStrip && join)
    {
        const uint16_t previous = dst[-1];
        *out++ = previous;
        *out++ = rebased(0);
    }
    for (uint32_t i = 0; i < count; ++i)
        *out++ = rebased(i);
    if (isStrip && (count & 1) != 0)
    {
        *out = out[-1];
        ++out;
    }
    return uint32_t(out - dst);
}

// Quads (a, b, c, d) as the triangles (a, b, c) and (a, c, d); returns the indices written.
uint32_t ExpandQuadIndices(uint16_t* dst, const void* quads, uint32_t count)
{
    const uint32_t quadCount = count / 4;
    for (uint32_t q = 0; q < quadCount; ++q)
    {
        uint16_t corner[4];
        std::memcpy(corner, static_cast<const uint8_t*>(quads) + size_t(q) * 8, 8);
        uint16_t* six = dst + size_t(q) * 6;
        six[0] = corner[0];
        six[1] = corner[1];
        six[2] = corner[2];
        six[3] = corner[0];
        six[4] = corner[2];
        six[5] = corner[3];
    }
    return quadCount * 6;
}

uint64_t PrimitivesOf(GfxPrimitiveType topology, uint64_t indices)
{
    switch (topology)
    {
        case kPrimitiveTriangles: return indices / 3;
        case kPrimitiveTriangleStrip: return indices >= 2 ? indices - 2 : 0;
        // Quads arrive as six triangle indices each.
        case kPrimitiveQuads: return indices / 6 * 2;
        case kPrimitiveLines: return indices / 2;
        case kPrimitiveLineStrip: return indices >= 1 ? indices - 1 : 0;
        default: return indices;
    }
}

uint32_t StreamInfoBlockOffset(uint64_t info) { return uint32_t(info & 0xFFFFFFFFu); }
uint32_t StreamInfoBlockBytes(uint64_t info) { return uint32_t((info >> 32) & 0xFF); }
uint32_t StreamInfoBlockStride(uint64_t info) { return uint32_t((info >> 40) & 0xFF); }
uint32_t StreamInfoPositionStride(uint64_t info) { return uint32_t((info >> 48) & 0xFF); }

bool IsBatchSpriteSource(uint32_t transformFlags, uint32_t positionStride, uint32_t blockBytes)
{
    const bool normals = (transformFlags & kDynamicBatchNormals) != 0 && (transformFlags & kDynamicBatchNormalsMissing) == 0;
    const bool tangents = (transformFlags & kDynamicBatchTangents) != 0 && (transformFlags & kDynamicBatchTangentsMissing) == 0;
    return (transformFlags & kDynamicBatchColorsMissing) != 0 && positionStride == 20 && blockBytes >= 8 && blockBytes <= 11 && !normals && !tangents;
}

// The vertex writer's options for a batch: the normal and tangent the meshes carry, then the
// block. A 20-byte source of position and texture coordinate takes the sprite form: position,
// the constant normal (and tangent) asked for, the 32-bit value of the upper flags, the texture
// coordinate.
uint64_t BatchTransformOptions(uint32_t transformFlags, uint32_t positionStride, uint32_t blockBytes, uint32_t upperFlags)
{
    if (IsBatchSpriteSource(transformFlags, positionStride, blockBytes))
    {
        uint64_t options = kVertexNegativeConstants | kVertexConstantColor | TransformVertexColorOption(upperFlags);
        if ((transformFlags & kDynamicBatchTangents) != 0)
            options |= kVertexConstantNormal | kVertexConstantTangent;
        else if ((transformFlags & kDynamicBatchNormals) != 0)
            options |= kVertexConstantNormal;
        return options;
    }
    uint64_t options = 0;
    if ((transformFlags & kDynamicBatchNormals) != 0 && (transformFlags & kDynamicBatchNormalsMissing) == 0)
        options |= kVertexSourceNormal;
    if ((transformFlags & kDynamicBatchTangents) != 0 && (transformFlags & kDynamicBatchTangentsMissing) == 0)
        options |= kVertexSourceTangent | kVertexSourceTangentAt24;
    return options;
}

// Bytes of one vertex the batch writes.
uint32_t BatchVertexSize(uint64_t transformFlags, uint32_t positionStride, uint32_t blockBytes)
{
    const uint64_t options = BatchTransformOptions(uint32_t(transformFlags), positionStride, blockBytes, 0);
    if ((options & kVertexNegativeConstants) != 0)
        return uint32_t(GetTransformVertexRunOutputSize(options, false, 0)) + 8;
    return uint32_t(GetTransformVertexRunOutputSize(options, true, int32_t(blockBytes)));
}
}

uint32_t CopyIndicesWithOffset(uint16_t* dst, const void* src, uint32_t srcByteOffset, uint32_t count, uint32_t firstVertex, uint32_t dstBaseVertex, bool isStrip)
{
    return CopyBatchIndices(dst, static_cast<const uint8_t*>(src) + srcByteOffset, count, firstVertex, dstBaseVertex, isStrip, dstBaseVertex != 0);
}

uint64_t MakeDynamicBatchStreamInfo(uint32_t blockOffset, uint32_t blockBytes, uint32_t blockStride, uint32_t positionStride)
{
    return uint64_t(blockOffset) | (uint64_t(blockBytes & 0xFF) << 32) | (uint64_t(blockStride & 0xFF) << 40) | (uint64_t(positionStride & 0xFF) << 48);
}

uint32_t TransformBatchVertices(uint8_t* dst, const Matrix4x4f& transform, const uint8_t* vertexData, uint32_t firstVertex, uint32_t vertexCount, uint64_t streamInfo, uint32_t transformFlags, uint32_t upperFlags)
{
    // The block shares the position stream's stride (batched meshes keep their channels in one
    // stream).
    const uint32_t positionStride = StreamInfoPositionStride(streamInfo);
    const uint32_t blockBytes = StreamInfoBlockBytes(streamInfo);
    const uint8_t* block = blockBytes != 0 ? vertexData + StreamInfoBlockOffset(streamInfo) + size_t(firstVertex) * positionStride : nullptr;
    TransformVertexRun(dst, transform, int32_t(vertexCount), vertexData + size_t(firstVertex) * positionStride, int32_t(positionStride), block,
        int32_t(positionStride), int32_t(blockBytes), BatchTransformOptions(transformFlags, positionStride, blockBytes, upperFlags));
    return vertexCount;
}

uint32_t GetDynamicBatchVertexBudget(uint32_t workerCount)
{
    return std::max(4000u, 32000u / std::max(1u, workerCount));
}

// ---------------------------------------------------------------------------------------------
// The device's own batching

void GfxDevice::BeginDynamicBatching(uint32_t channels, uint32_t requestedChannels, uint32_t stride, VertexDeclaration* declaration, uint64_t maxVertices, uint64_t maxIndices, GfxPrimitiveType topology)
{
    m_DynamicBatch = GfxDynamicBatchState();
    m_DynamicBatch.startTicks = systeminfo::GetMonotonicTicks();
    m_DynamicBatch.channels = channels;
    m_DynamicBatch.requestedChannels = requestedChannels;
    m_DynamicBatch.stride = stride;
    m_DynamicBatch.declaration = declaration;
    m_DynamicBatch.maxVertices = maxVertices;
    // Quads are batched as triangles.
    m_DynamicBatch.maxIndices = topology == kPrimitiveQuads ? maxIndices / 4 * 6 : maxIndices;
    m_DynamicBatch.topology = topology;
    if (maxVertices > 0xFFFFFFFFu || m_DynamicBatch.maxIndices > 0xFFFFFFFFu)
    {
        ErrorStringMsg("BeginDynamicBatching: %llu vertices and %llu indices do not fit one batch", (unsigned long long)maxVertices, (unsigned long long)maxIndices);
        return;
    }
    DynamicVBO* vbo = GetDynamicVBO(*this);
    DynamicVBOChunk chunk;
    const GfxPrimitiveType chunkTopology = topology == kPrimitiveQuads ? kPrimitiveTriangles : topology;
    if (vbo == nullptr || !vbo->GetChunk(stride, uint32_t(maxVertices), uint32_t(m_DynamicBatch.maxIndices), chunkTopology, chunk))
        return;
    m_DynamicBatch.vertexPointer = static_cast<uint8_t*>(chunk.vertices);
    m_DynamicBatch.indexPointer = static_cast<uint8_t*>(chunk.indices);
    m_DynamicBatch.active = true;
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const void* vertexData, uint32_t firstVertex, uint32_t vertexCount, const void* indices, uint32_t indexCount, uint64_t streamInfo, uint64_t transformFlags)
{
    GfxDynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    const bool strip = batch.topology == kPrimitiveTriangleStrip;
    const bool quads = batch.topology == kPrimitiveQuads;
    const uint32_t triangleIndices = quads ? indexCount / 4 * 6 : indexCount;
    const uint64_t indicesNeeded = uint64_t(triangleIndices) + (strip ? 3 : 0);
    const uint32_t vertexSize = BatchVertexSize(transformFlags, StreamInfoPositionStride(streamInfo), StreamInfoBlockBytes(streamInfo));
    // The chunk holds what Begin asked for and vertices of the batch's stride: more would write
    // past it.
    if (batch.verticesWritten + vertexCount > batch.maxVertices || batch.indicesWritten + indicesNeeded > batch.maxIndices || vertexSize > batch.stride ||
        (vertexCount != 0 && vertexData == nullptr) || (indexCount != 0 && indices == nullptr))
    {
        ErrorStringMsg("DynamicBatchMesh: a mesh of %u vertices and %u indices does not fit the batch; it is left out", vertexCount, indexCount);
        return;
    }
    const uint8_t* source = static_cast<const uint8_t*>(indices);
    uint16_t* expanded = nullptr;
    if (quads && triangleIndices != 0)
    {
        expanded = static_cast<uint16_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, size_t(triangleIndices) * 2));
        ExpandQuadIndices(expanded, indices, indexCount);
        source = reinterpret_cast<const uint8_t*>(expanded);
    }
    const uint32_t written = CopyBatchIndices(reinterpret_cast<uint16_t*>(batch.indexPointer), source, triangleIndices, firstVertex, uint32_t(batch.verticesWritten), strip,
                                              strip && batch.verticesWritten != 0 && batch.indicesWritten != 0);
    if (expanded != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, expanded);
    if (vertexCount != 0)
        TransformBatchVertices(batch.vertexPointer, matrix, static_cast<const uint8_t*>(vertexData), firstVertex, vertexCount, streamInfo, uint32_t(transformFlags), uint32_t(transformFlags >> 32));
    batch.vertexPointer += size_t(vertexCount) * batch.stride;
    batch.indexPointer += size_t(written) * 2;
    batch.verticesWritten += vertexCount;
    batch.indicesWritten += written;
    ++batch.meshes;
}

void GfxDevice::EndDynamicBatching(int32_t transformType)
{
    GfxDynamicBatchState& batch = m_DynamicBatch;
    if (!batch.active)
        return;
    DynamicVBO* vbo = GetDynamicVBO(*this);
    vbo->ReleaseChunk(uint32_t(batch.verticesWritten), uint32_t(batch.indicesWritten));
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo->DrawChunk(batch.declaration);
    GfxDeviceStats::Counters& counters = m_Stats.counters;
    counters.dynamicBatches += 1;
    counters.dynamicBatchedMeshes += batch.meshes;
    counters.dynamicBatchedPrimitives += PrimitivesOf(batch.topology, batch.indicesWritten);
    counters.dynamicBatchedVertices += batch.verticesWritten;
    counters.dynamicBatchingTicks += systeminfo::GetMonotonicTicks() - batch.startTicks;
    batch.active = false;
    batch.vertexPointer = nullptr;
    batch.indexPointer = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Batches of small meshes drawn through geometry jobs

namespace
{
size_t AlignBlock(size_t size)
{
    return (size + 15) & ~size_t(15);
}

// One submission's block: the header pair, the job entries, the batch records.
DynamicVBOGeometryJobHeader* AllocateDynamicBatchJobData(uint32_t records)
{
    const size_t headerBytes = AlignBlock(sizeof(DynamicVBOGeometryJobHeader));
    const size_t entryBytes = AlignBlock(sizeof(DynamicVBOGeometryJobEntry) * records);
    uint8_t* block = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, headerBytes + entryBytes + sizeof(DynamicBatchRecord) * records, 16));
    DynamicVBOGeometryJobHeader* header = new (block) DynamicVBOGeometryJobHeader();
    header->entries = reinterpret_cast<DynamicVBOGeometryJobEntry*>(block + headerBytes);
    header->userData = block + headerBytes + entryBytes;
    return header;
}

// How many indices a mesh adds to a submission.
uint32_t SubmissionIndicesOf(GfxPrimitiveType topology, uint32_t indexCount, bool submissionHasVertices)
{
    switch (topology)
    {
        case kPrimitiveTriangleStrip: return indexCount + (indexCount & 1) + (submissionHasVertices ? 2 : 0);
        case kPrimitiveQuads: return indexCount / 4 * 6;
        default: return indexCount;
    }
}

// A submesh is batched only when its indices and vertices lie inside its mesh's data and its
// transformed vertices take the batch's stride.
bool CanBatchSubMesh(const DynamicBatchGeometry& geometry, uint64_t streamInfo, uint32_t transformFlags, uint32_t vertexStride)
{
    const uint64_t indexEnd = uint64_t(geometry.firstIndexByte) + uint64_t(geometry.indexCount) * 2;
    if (geometry.indexData == nullptr || geometry.firstIndexByte >= geometry.indexDataSize || indexEnd > geometry.indexDataSize)
        return false;
    const uint64_t vertexEnd = uint64_t(geometry.firstVertex) + geometry.vertexCount;
    const uint32_t positionStride = StreamInfoPositionStride(streamInfo);
    if (geometry.vertexData == nullptr || positionStride < 12 || vertexEnd * positionStride > geometry.vertexDataSize)
        return false;
    const uint32_t blockBytes = StreamInfoBlockBytes(streamInfo);
    if (blockBytes != 0 && (StreamInfoBlockStride(streamInfo) != positionStride ||
                            uint64_t(StreamInfoBlockOffset(streamInfo)) + (vertexEnd - 1) * positionStride + blockBytes > geometry.vertexDataSize))
        return false;
    return BatchVertexSize(transformFlags, positionStride, blockBytes) == vertexStride;
}

// The submesh a source draws: its given geometry, else its shared mesh's records.
DynamicBatchGeometry GeometryOfSource(const DynamicBatchSource& source)
{
    if (source.mesh == nullptr || source.geometry.vertexData != nullptr)
        return source.geometry;
    const SharedMeshDataBase& mesh = *source.mesh;
    const SharedMeshDataBase::SubMesh& subMesh = mesh.subMeshes[std::min<size_t>(source.materialSlot, mesh.subMeshes.size() - 1)];
    DynamicBatchGeometry geometry;
    geometry.vertexData = mesh.vertexData.data();
    geometry.vertexDataSize = mesh.vertexData.size();
    geometry.indexData = mesh.indexData.data();
    geometry.indexDataSize = mesh.indexData.size();
    geometry.firstIndexByte = subMesh.firstIndexByte;
    geometry.indexCount = subMesh.indexCount;
    geometry.firstVertex = subMesh.firstVertex;
    geometry.vertexCount = subMesh.vertexCount;
    return geometry;
}
}

void DynamicBatchGeometryJob(void* jobData, uint32_t jobIndex)
{
    const DynamicVBOGeometryJobHeader* header = static_cast<const DynamicVBOGeometryJobHeader*>(jobData);
    const DynamicVBOGeometryJobEntry& entry = header->entries[jobIndex];
    const DynamicBatchRecord& record = static_cast<const DynamicBatchRecord*>(header->userData)[jobIndex];
    if (entry.vertices == nullptr || entry.indices == nullptr || record.meshCount == 0)
        return;
    const GfxPrimitiveType topology = GfxPrimitiveType(record.primitiveType);
    const bool quads = topology == kPrimitiveQuads;
    uint16_t* scratch = nullptr;
    if (quads)
    {
        uint32_t largest = 0;
        for (uint32_t m = 0; m < record.meshCount; ++m)
            largest = std::max(largest, record.meshes[m].indexCount / 4 * 6);
        scratch = largest != 0 ? static_cast<uint16_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, size_t(largest) * 2)) : nullptr;
    }
    uint32_t base = record.baseVertex;
    uint8_t* vertexOut = static_cast<uint8_t*>(entry.vertices);
    uint16_t* indexOut = static_cast<uint16_t*>(entry.indices);
    for (uint32_t m = 0; m < record.meshCount; ++m)
    {
        const DynamicBatchMeshEntry& mesh = record.meshes[m];
        const uint8_t* indices = reinterpret_cast<const uint8_t*>(mesh.indexData);
        uint32_t count = mesh.indexCount;
        if (quads)
        {
            count = scratch != nullptr ? ExpandQuadIndices(scratch, mesh.indexData, mesh.indexCount) : 0;
            indices = reinterpret_cast<const uint8_t*>(scratch);
        }
        const uint32_t written = CopyIndicesWithOffset(indexOut, indices, 0, count, mesh.firstVertex, base, topology == kPrimitiveTriangleStrip);
        TransformBatchVertices(vertexOut, mesh.worldMatrix, mesh.vertexData, mesh.firstVertex, mesh.vertexCount, mesh.streamInfo, mesh.transformFlags, 0);
        base += mesh.vertexCount;
        indexOut += written;
        vertexOut += size_t(mesh.vertexCount) * record.vertexStride;
    }
    if (scratch != nullptr)
        KESTU_FREE(MemLabelIdentifier::TempAlloc, scratch);
}

void FreeDynamicBatchJobData(void* jobData)
{
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, jobData);
}

void DrawDynamicBatch(GfxDevice& device, const DynamicBatchSource* sources, uint32_t count, uint32_t requestedChannels, uint32_t vertexStride, VertexDeclaration* declaration, GfxPrimitiveType primitiveType, uint32_t workerCount)
{
    if (sources == nullptr || count == 0 || vertexStride == 0)
        return;
    const uint32_t budget = GetDynamicBatchVertexBudget(workerCount);
    const bool strip = primitiveType == kPrimitiveTriangleStrip;
    dynamic_array<SharedMeshDataBase*> held(MemLabelIdentifier::TempAlloc);
    const SharedMeshDataBase* previous = nullptr;
    bool warned = false;
    uint32_t next = 0;
    while (next < count)
    {
        const uint32_t capacity = std::min(kDynamicBatchRecordsPerSubmission, count - next);
        DynamicVBOGeometryJobHeader* header = AllocateDynamicBatchJobData(capacity);
        DynamicVBOGeometryJobEntry* entries = header->entries;
        DynamicBatchRecord* records = static_cast<DynamicBatchRecord*>(header->userData);
        uint32_t recordCount = 0;
        uint32_t vertexTotal = 0;
        uint32_t indexTotal = 0;
        DynamicBatchRecord* open = nullptr;
        auto close = [&]() {
            DynamicVBOGeometryJobEntry& entry = entries[recordCount];
            entry.vertexStride = vertexStride;
            entry.indexStride = 2;
            ++recordCount;
            open = nullptr;
        };
        bool ended = false;
        while (next < count && !ended)
        {
            const DynamicBatchSource& source = sources[next];
            SharedMeshDataBase* mesh = source.mesh;
            if (source.geometry.vertexData == nullptr && (mesh == nullptr || mesh->subMeshes.empty()))
            {
                ++next;
                continue;
            }
            if (mesh != nullptr && mesh != previous)
            {
                mesh->AddRef();
                held.push_back(mesh);
                previous = mesh;
            }
            const DynamicBatchGeometry subMesh = GeometryOfSource(source);
            const uint32_t indices = SubmissionIndicesOf(primitiveType, subMesh.indexCount, vertexTotal != 0);
            if (subMesh.vertexCount == 0 || indices == 0)
            {
                ++next;
                continue;
            }
            if (!CanBatchSubMesh(subMesh, source.streamInfo, source.transformFlags, vertexStride))
            {
                if (!warned)
                    WarningString("Dynamic batching: a submesh that does not fit its mesh's data or the batch's vertex layout is left out of the batch");
                warned = true;
                ++next;
                continue;
            }
            if (open == nullptr)
            {
                open = new (&records[recordCount]) DynamicBatchRecord();
                open->primitiveType = uint32_t(primitiveType);
                open->baseVertex = vertexTotal;
                open->requestedChannels = requestedChannels;
                open->vertexStride = vertexStride;
                entries[recordCount] = DynamicVBOGeometryJobEntry();
            }
            else if (indexTotal + indices >= kDynamicBatchSubmissionIndexLimit)
            {
                close();
                break;
            }
            DynamicBatchMeshEntry& entry = open->meshes[open->meshCount++];
            entry.worldMatrix = source.worldMatrix;
            entry.indexData = reinterpret_cast<const uint16_t*>(subMesh.indexData + subMesh.firstIndexByte);
            entry.vertexData = subMesh.vertexData;
            entry.indexCount = subMesh.indexCount;
            entry.firstVertex = subMesh.firstVertex;
            entry.vertexCount = subMesh.vertexCount;
            entry.streamInfo = source.streamInfo;
            entry.transformFlags = source.transformFlags;
            entries[recordCount].vertexCount += subMesh.vertexCount;
            entries[recordCount].indexCount += indices;
            vertexTotal += subMesh.vertexCount;
            indexTotal += indices;
            ++next;
            if (entries[recordCount].vertexCount >= budget || open->meshCount == kDynamicBatchMeshesPerRecord)
            {
                close();
                // Strips join across the meshes of one record only.
                ended = strip;
            }
            ended = ended || recordCount == capacity;
        }
        if (open != nullptr && open->meshCount != 0)
            close();
        if (recordCount == 0)
        {
            FreeDynamicBatchJobData(header);
            continue;
        }
        const GeometryBufferReference vertices = GetSharedGeometryBuffer(device, kSharedGeometryVertex, vertexTotal, vertexStride);
        const GeometryBufferReference indexBuffer = GetSharedGeometryBuffer(device, kSharedGeometryIndex, indexTotal, 2);
        if (vertices.buffer == nullptr || indexBuffer.buffer == nullptr)
        {
            FreeDynamicBatchJobData(header);
            continue;
        }
        const GeometryJobFence fence = GetGeometryJobTasks().CreateFence(true);
        device.ScheduleDynamicVBOGeometryJobs(fence, &DynamicBatchGeometryJob, &FreeDynamicBatchJobData, nullptr, header, recordCount, vertices, indexBuffer);
        device.SetWorldMatrixAndType(Matrix4x4f::identity, 0);
        DrawBuffersRange range;
        range.topology = primitiveType == kPrimitiveQuads ? kPrimitiveTriangles : primitiveType;
        range.firstIndexByte = 0;
        range.indexCount = indexTotal;
        range.vertexCount = vertexTotal;
        device.DrawBuffersFromGeometryJob(vertices, vertexStride, indexBuffer, 2, fence, &range, 1, declaration);
    }
    for (SharedMeshDataBase* mesh : held)
        device.ReleaseSharedMeshData(mesh);
}
