// A mesh's device buffers: upload of its streams and indices, triangle-list copies of quad and
// strip submeshes, and the bindings and ranges a draw of one submesh needs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
bool SameDesc(const GfxBufferDesc& a, const GfxBufferDesc& b)
{
    return a.size == b.size && a.target == b.target && a.updateMode == b.updateMode && a.dynamicVBO == b.dynamicVBO && a.stride == b.stride &&
           a.computeBufferID == b.computeBufferID;
}

// Dynamic usage modes are refilled in place; static buffers are made again.
bool RefillableInPlace(const GfxBuffer* buffer, const GfxBufferDesc& desc)
{
    const uint32_t mode = buffer->GetDesc().updateMode;
    return SameDesc(buffer->GetDesc(), desc) && (mode == 1 || mode == 2 || mode == 4);
}

// Fills the record's slot with a buffer of desc holding data: refilled in place when allowed and
// no other record holds it, else a new one (the old one is deleted once no record holds it).
void PutMeshBuffer(GfxDevice& device, MeshBuffers& buffers, int32_t slot, const GfxBufferDesc& desc, const void* data, uint32_t flags, const char* name)
{
    GfxBuffer* current = buffers.GetBuffer(slot);
    if (current != nullptr && buffers.HoldsAlone(slot) && RefillableInPlace(current, desc))
    {
        device.UpdateBufferDiscard(current, data, flags);
        return;
    }
    buffers.SetBuffer(slot, nullptr);
    GfxBuffer* made = device.CreateBuffer(desc);
    if (made == nullptr)
        return;
    device.UpdateBuffer(made, data, flags);
    device.SetBufferName(made, name);
    buffers.SetBuffer(slot, made, desc.stride);
}
} // namespace

MeshBufferHold::~MeshBufferHold()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || m_Buffer == nullptr)
        return;
    const ComputeBufferID compute = m_Buffer->GetComputeBufferID();
    device->DeleteBuffer(m_Buffer);
    if (compute != 0)
        if (GfxDevice* real = GetRealGfxDevice())
            real->FreeComputeBufferID(compute);
}

MeshBuffers::MeshBuffers(MemLabelId label, const MeshBuffers& other) : GfxThreadSharedObject(label), vertexFormat(other.vertexFormat)
{
    for (int32_t slot = 0; slot <= kIndexSlot; ++slot)
        if ((m_Holds[slot] = other.m_Holds[slot]) != nullptr)
            m_Holds[slot]->AddRef();
    for (int32_t s = 0; s < kVertexStreamCount; ++s)
        m_Streams[s] = other.m_Streams[s];
}

MeshBuffers::~MeshBuffers()
{
    for (MeshBufferHold* hold : m_Holds)
        if (hold != nullptr)
            hold->Release();
}

void MeshBuffers::SetBuffer(int32_t slot, GfxBuffer* buffer, uint32_t stride)
{
    if (m_Holds[slot] != nullptr)
        m_Holds[slot]->Release();
    m_Holds[slot] = buffer != nullptr ? KESTU_NEW(MeshBufferHold, GetMemoryLabel(), GetMemoryLabel(), buffer) : nullptr;
    if (slot < kVertexStreamCount)
        m_Streams[slot] = VertexStreamSource{buffer, buffer != nullptr ? stride : 0};
}

void Mesh::TriangulateSubMeshes(dynamic_array<uint8_t>& indices)
{
    const uint32_t indexSize = GetIndexSize();
    auto append = [&](uint32_t value) {
        const size_t at = indices.size();
        indices.resize_uninitialized(at + indexSize);
        if (indexSize == 4)
            std::memcpy(indices.data() + at, &value, 4);
        else
        {
            const uint16_t low = uint16_t(value);
            std::memcpy(indices.data() + at, &low, 2);
        }
    };
    for (uint32_t s = 0; s < m_SharedData->m_SubMeshes.size(); ++s)
    {
        SubMesh& subMesh = m_SharedData->m_SubMeshes[s];
        const uint32_t count = AvailableIndexCount(s);
        // Read from the mesh's own buffer: the copy moves as it grows.
        const uint8_t* source = m_SharedData->indexData.data() + subMesh.firstByte;
        if (subMesh.topology == kPrimitiveQuads && count >= 4)
        {
            subMesh.triangulatedFirstByte = uint32_t(indices.size());
            const uint32_t quads = count / 4;
            for (uint32_t q = 0; q < quads; ++q)
            {
                const uint32_t a = IndexAt(source, 4 * q), b = IndexAt(source, 4 * q + 1), c = IndexAt(source, 4 * q + 2), d = IndexAt(source, 4 * q + 3);
                for (uint32_t value : {a, b, c, a, c, d})
                    append(value);
            }
            subMesh.triangulatedIndexCount = 6 * quads;
        }
        else if (subMesh.topology == kPrimitiveTriangleStrip && count >= 3)
        {
            subMesh.triangulatedFirstByte = uint32_t(indices.size());
            uint32_t triangles = 0;
            for (uint32_t j = 0; j + 2 < count; ++j)
            {
                uint32_t a = IndexAt(source, j), b = IndexAt(source, j + 1);
                const uint32_t c = IndexAt(source, j + 2);
                if (a == b || b == c || a == c)
                    continue;
                if ((j & 1) != 0)
                    std::swap(a, b);
                append(a);
                append(b);
                append(c);
                ++triangles;
            }
            subMesh.triangulatedIndexCount = 3 * triangles;
        }
    }
}

bool Mesh::MakeTriangulatedIndices(dynamic_array<uint8_t>& out)
{
    if (m_SharedData->indexData.size() < GetIndexSize())
        return false;
    bool quadsOrStrips = false;
    for (const SubMesh& subMesh : m_SharedData->m_SubMeshes)
        quadsOrStrips |= subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
    if (!quadsOrStrips)
        return false;
    out.assign(m_SharedData->indexData.begin(), m_SharedData->indexData.end());
    UnshareMeshData();
    TriangulateSubMeshes(out);
    return true;
}

void Mesh::CreateMesh()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const Vector3f& center = m_LocalAABB.m_Center;
    if (!std::isfinite(center.x * center.x + center.y * center.y + center.z * center.z))
    {
        const Vector3f& extent = m_LocalAABB.m_Extent;
        ErrorStringMsg("Mesh '%s': abnormal mesh bounds - most likely it has some invalid vertices (+/-inifinity or NANs) due to errors exporting.\n"
                       "Mesh bounds min=(%.2f, %.2f, %.2f), max=(%.2f, %.2f, %.2f). Please make sure the mesh is exported without any errors.",
                       GetName(), center.x - extent.x, center.y - extent.y, center.z - extent.z, center.x + extent.x, center.y + extent.y,
                       center.z + extent.z);
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        Clear(true);
        return;
    }

    dynamic_array<uint8_t> triangulated(MemLabelIdentifier::TempAlloc);
    const bool haveTriangulated = (m_ChangeFlags & kIndicesChanged) != 0 && MakeTriangulatedIndices(triangulated);
    // The device holds the geometry until it has read it (a threaded device reads it later).
    SharedMeshData* handedToDevice = AcquireSharedMeshData();
    UnshareMeshBuffers();
    if ((m_ChangeFlags & kVerticesChanged) != 0)
        UploadVertexStreams(*device);
    if ((m_ChangeFlags & kIndicesChanged) != 0)
        UploadIndices(*device, haveTriangulated ? &triangulated : nullptr);
    device->ReleaseSharedMeshData(handedToDevice);
    m_ChangeFlags &= uint8_t(~(kVerticesChanged | kIndicesChanged));
}

void Mesh::UploadVertexStreams(GfxDevice& device)
{
    const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    // A stored layout without its bytes keeps its vertex count: never read past the block.
    bool dataComplete = m_SharedData->m_VertexData.GetDataPtr() != nullptr;
    for (int32_t s = 0; s < kVertexStreamCount && dataComplete; ++s)
    {
        const StreamInfo& stream = m_SharedData->m_VertexData.GetStream(s);
        if (stream.channelMask != 0 && uint64_t(stream.offset) + uint64_t(stream.stride) * vertexCount > m_SharedData->m_VertexData.GetDataSize())
            dataComplete = false;
    }
    if (vertexCount != 0 && !dataComplete)
        ErrorStringMsg("Mesh '%s': its vertex data is shorter than its %u vertices need; nothing is uploaded.", GetName(), vertexCount);
    for (int32_t s = 0; s < kVertexStreamCount; ++s)
    {
        const StreamInfo& stream = m_SharedData->m_VertexData.GetStream(s);
        if (stream.channelMask == 0 || vertexCount == 0 || !dataComplete)
        {
            m_Buffers->SetBuffer(s, nullptr);
            continue;
        }
        GfxBufferDesc desc;
        desc.size = uint64_t(vertexCount) * stream.stride;
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        desc.updateMode = (m_ChangeFlags & kDynamicUsageHint) != 0 ? 1 : 0;
        desc.stride = stream.stride;
        PutMeshBuffer(device, *m_Buffers, s, desc, m_SharedData->m_VertexData.GetDataPtr() + stream.offset, 1, GetName());
    }
    m_Buffers->vertexFormat = vertexCount != 0 && dataComplete ? GetMeshVertexFormatManager().GetVertexFormat(m_SharedData->m_VertexData.GetChannels()) : nullptr;
}

void Mesh::UploadIndices(GfxDevice& device, const dynamic_array<uint8_t>* triangulated)
{
    const uint32_t indexSize = GetIndexSize();
    const dynamic_array<uint8_t>& source = triangulated != nullptr ? *triangulated : m_SharedData->indexData;
    const size_t indexCount = source.size() / indexSize;
    if (m_SharedData->indexData.size() < indexSize || indexCount == 0)
    {
        m_Buffers->SetBuffer(MeshBuffers::kIndexSlot, nullptr);
        return;
    }
    GfxBufferDesc desc;
    desc.size = uint64_t(indexCount) * indexSize;
    desc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    desc.updateMode = (m_ChangeFlags & kDynamicUsageHint) != 0 ? 1 : 0;
    desc.stride = indexSize;
    PutMeshBuffer(device, *m_Buffers, MeshBuffers::kIndexSlot, desc, source.data(), triangulated != nullptr ? 0 : 1, GetName());
}

void Mesh::ReleaseBuffers()
{
    UnshareMeshBuffers();
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (int32_t slot = 0; slot <= MeshBuffers::kIndexSlot; ++slot)
        m_Buffers->SetBuffer(slot, nullptr);
    m_Buffers->vertexFormat = nullptr;
    m_ChangeFlags |= kVerticesChanged | kIndicesChanged;
}

bool Mesh::GetMeshBuffers(MeshDrawBindings& out, GfxDevice& device, const SharedMeshData& shared, const SharedMeshData* additionalShared, const MeshBuffers& buffers,
                          const MeshBuffers* additionalBuffers, uint32_t channelMask, GfxBuffer* extraBuffer, uint32_t flags)
{
    const uint32_t vertexCount = shared.m_VertexData.GetVertexCount();
    if (buffers.vertexFormat == nullptr || vertexCount == 0)
    {
        out = MeshDrawBindings();
        return false;
    }
    if (flags == 0)
    {
        out = MeshDrawBindings();
        out.indexBuffer = buffers.GetIndexBuffer();
        out.indexStride = shared.m_IndexFormat == kIndexFormat32 ? 4 : 2;
    }
    for (int32_t s = 0; s < kVertexStreamCount; ++s)
    {
        const VertexStreamSource& stream = buffers.GetVertexStream(s);
        if (stream.buffer == nullptr || !out.streams.Add(stream.buffer, stream.stride))
            break;
    }
    uint32_t available = shared.m_VertexData.GetChannelMask();
    const MeshVertexFormat* second = nullptr;
    if (additionalBuffers != nullptr && additionalShared != nullptr && additionalBuffers->vertexFormat != nullptr)
    {
        const uint32_t used = buffers.vertexFormat->GetStreamCount(channelMask);
        // A request that already takes every stream, or an additional mesh without stream 0, leaves it out.
        if (used <= 3 && additionalBuffers->GetVertexStream(0).buffer != nullptr)
        {
            out.streams.count = std::min(out.streams.count, used);
            for (int32_t s = 0; s < kVertexStreamCount; ++s)
            {
                const VertexStreamSource& stream = additionalBuffers->GetVertexStream(s);
                if (stream.buffer == nullptr || !out.streams.Add(stream.buffer, stream.stride))
                    break;
            }
            available |= additionalShared->m_VertexData.GetChannelMask();
            second = additionalBuffers->vertexFormat;
        }
    }
    if (extraBuffer != nullptr)
    {
        const uint32_t used = buffers.vertexFormat->GetStreamCount(channelMask);
        if (used <= 3)
        {
            out.streams.count = std::min(out.streams.count, used);
            out.streams.Add(extraBuffer, buffers.GetVertexStream(0).stride);
            const uint32_t extraChannel = ChannelBit(kShaderChannelTexCoord0 + 4);
            channelMask |= extraChannel;
            available |= extraChannel;
            second = GetMeshExtraStreamVertexFormat().GetVertexFormat();
        }
    }
    if ((flags & 1) == 0)
    {
        AddDefaultVertexStream(device, out.streams, vertexCount, channelMask, available);
        out.declaration = buffers.vertexFormat->GetVertexDeclaration(device, channelMask, second);
    }
    return out.indexBuffer != nullptr || out.streams.count != 0;
}

bool Mesh::GetMeshBuffers(MeshDrawBindings& out, GfxDevice& device, uint32_t channelMask, uint32_t flags) const
{
    return GetMeshBuffers(out, device, *m_SharedData, nullptr, *m_Buffers, nullptr, channelMask, nullptr, flags);
}

bool Mesh::SetupBuffers(MeshDrawBindings& out, GfxDevice& device, uint32_t channelMask, Mesh* additionalStreams)
{
    if ((m_IsReadable || m_KeepVertices) && (m_ChangeFlags & (kVerticesChanged | kIndicesChanged)) != 0)
        CreateMesh();
    if (additionalStreams != nullptr && (additionalStreams->m_IsReadable || additionalStreams->m_KeepVertices) &&
        (additionalStreams->m_ChangeFlags & (kVerticesChanged | kIndicesChanged)) != 0)
        additionalStreams->CreateMesh();
    return GetMeshBuffers(out, device, *m_SharedData, additionalStreams != nullptr ? additionalStreams->m_SharedData : nullptr, *m_Buffers,
                          additionalStreams != nullptr ? additionalStreams->m_Buffers : nullptr, channelMask, nullptr, 0);
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(const SharedMeshData& shared, uint32_t submesh, bool stripsAsTriangles)
{
    if (shared.m_SubMeshes.empty())
        return DrawBuffersRange();
    return GetSubMeshDrawRange(shared.m_SubMeshes[std::min<size_t>(submesh, shared.m_SubMeshes.size() - 1)], stripsAsTriangles);
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(const SubMesh& subMesh, bool stripsAsTriangles)
{
    DrawBuffersRange range;
    range.topology = GfxPrimitiveType(subMesh.topology);
    range.firstIndexByte = subMesh.firstByte;
    range.indexCount = subMesh.indexCount;
    range.baseVertex = subMesh.baseVertex;
    range.firstVertex = subMesh.firstVertex;
    range.vertexCount = subMesh.vertexCount;
    if (subMesh.topology == kPrimitiveQuads || (stripsAsTriangles && subMesh.topology == kPrimitiveTriangleStrip))
    {
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = subMesh.triangulatedFirstByte;
        range.indexCount = subMesh.triangulatedIndexCount;
    }
    return range;
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t submesh, bool stripsAsTriangles) const
{
    return GetSubMeshDrawRange(*m_SharedData, submesh, stripsAsTriangles);
}

bool Mesh::SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, uint32_t channelMask, uint32_t submesh) const
{
    if (!GetMeshBuffers(bindings, device, channelMask) || m_SharedData->m_SubMeshes.empty())
        return false;
    range = GetSubMeshDrawRange(submesh, IsTessellationActive(device));
    return true;
}

bool IsTessellationActive(GfxDevice& device)
{
    // Strips draw as triangles only under tessellation (hull or domain program active).
    return device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
}
