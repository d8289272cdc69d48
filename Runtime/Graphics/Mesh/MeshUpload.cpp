// A mesh's device buffers: upload of its streams and indices, triangle-list copies of quad and
// strip submeshes, and the bindings and ranges a draw of one submesh needs.
#include <algorithm>
#include <cmath>
#include <cstring>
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

void ReleaseBuffer(GfxDevice& device, GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    const ComputeBufferID compute = buffer->GetComputeBufferID();
    device.DeleteBuffer(buffer);
    if (compute != 0)
        if (GfxDevice* real = GetRealGfxDevice())
            real->FreeComputeBufferID(compute);
    buffer = nullptr;
}

// Fills the slot with a buffer of desc holding data: in place when allowed, else made again.
void PutBuffer(GfxDevice& device, GfxBuffer*& slot, const GfxBufferDesc& desc, const void* data, uint32_t flags, const char* name)
{
    if (slot != nullptr && RefillableInPlace(slot, desc))
    {
        device.UpdateBufferDiscard(slot, data, flags);
        return;
    }
    ReleaseBuffer(device, slot);
    slot = device.CreateBuffer(desc);
    if (slot == nullptr)
        return;
    device.UpdateBuffer(slot, data, flags);
    device.SetBufferName(slot, name);
}
} // namespace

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
    for (uint32_t s = 0; s < m_SubMeshes.size(); ++s)
    {
        SubMesh& subMesh = m_SubMeshes[s];
        const uint32_t count = AvailableIndexCount(s);
        // Read from the mesh's own buffer: the copy moves as it grows.
        const uint8_t* source = m_IndexBuffer.data() + subMesh.firstByte;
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
    if (m_IndexBuffer.size() < GetIndexSize())
        return false;
    bool quadsOrStrips = false;
    for (const SubMesh& subMesh : m_SubMeshes)
        quadsOrStrips |= subMesh.topology == kPrimitiveQuads || subMesh.topology == kPrimitiveTriangleStrip;
    if (!quadsOrStrips)
        return false;
    out.assign(m_IndexBuffer.begin(), m_IndexBuffer.end());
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
    if ((m_ChangeFlags & kVerticesChanged) != 0)
        UploadVertexStreams(*device);
    if ((m_ChangeFlags & kIndicesChanged) != 0)
        UploadIndices(*device, haveTriangulated ? &triangulated : nullptr);
    m_ChangeFlags &= uint8_t(~(kVerticesChanged | kIndicesChanged));
}

void Mesh::UploadVertexStreams(GfxDevice& device)
{
    const uint32_t vertexCount = m_VertexData.GetVertexCount();
    // A stored layout without its bytes keeps its vertex count: never read past the block.
    bool dataComplete = m_VertexData.GetDataPtr() != nullptr;
    for (int32_t s = 0; s < kVertexStreamCount && dataComplete; ++s)
    {
        const StreamInfo& stream = m_VertexData.GetStream(s);
        if (stream.channelMask != 0 && uint64_t(stream.offset) + uint64_t(stream.stride) * vertexCount > m_VertexData.GetDataSize())
            dataComplete = false;
    }
    if (vertexCount != 0 && !dataComplete)
        ErrorStringMsg("Mesh '%s': its vertex data is shorter than its %u vertices need; nothing is uploaded.", GetName(), vertexCount);
    for (int32_t s = 0; s < kVertexStreamCount; ++s)
    {
        const StreamInfo& stream = m_VertexData.GetStream(s);
        VertexStreamSource& slot = m_Buffers.vertexStreams[s];
        if (stream.channelMask == 0 || vertexCount == 0 || !dataComplete)
        {
            ReleaseBuffer(device, slot.buffer);
            slot.stride = 0;
            continue;
        }
        GfxBufferDesc desc;
        desc.size = uint64_t(vertexCount) * stream.stride;
        desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
        desc.updateMode = (m_ChangeFlags & kDynamicUsageHint) != 0 ? 1 : 0;
        desc.stride = stream.stride;
        PutBuffer(device, slot.buffer, desc, m_VertexData.GetDataPtr() + stream.offset, 1, GetName());
        slot.stride = slot.buffer != nullptr ? stream.stride : 0;
    }
    m_Buffers.vertexFormat = vertexCount != 0 && dataComplete ? GetMeshVertexFormatManager().GetVertexFormat(m_VertexData.GetChannels()) : nullptr;
}

void Mesh::UploadIndices(GfxDevice& device, const dynamic_array<uint8_t>* triangulated)
{
    const uint32_t indexSize = GetIndexSize();
    const dynamic_array<uint8_t>& source = triangulated != nullptr ? *triangulated : m_IndexBuffer;
    const size_t indexCount = source.size() / indexSize;
    if (m_IndexBuffer.size() < indexSize || indexCount == 0)
    {
        ReleaseBuffer(device, m_Buffers.indexBuffer);
        return;
    }
    GfxBufferDesc desc;
    desc.size = uint64_t(indexCount) * indexSize;
    desc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    desc.updateMode = (m_ChangeFlags & kDynamicUsageHint) != 0 ? 1 : 0;
    desc.stride = indexSize;
    PutBuffer(device, m_Buffers.indexBuffer, desc, source.data(), triangulated != nullptr ? 0 : 1, GetName());
}

void Mesh::ReleaseBuffers()
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    for (VertexStreamSource& slot : m_Buffers.vertexStreams)
    {
        ReleaseBuffer(*device, slot.buffer);
        slot.stride = 0;
    }
    ReleaseBuffer(*device, m_Buffers.indexBuffer);
    m_Buffers.vertexFormat = nullptr;
    m_ChangeFlags |= kVerticesChanged | kIndicesChanged;
}

bool Mesh::GetMeshBuffers(MeshDrawBindings& out, GfxDevice& device, uint32_t channelMask, uint32_t flags) const
{
    out = MeshDrawBindings();
    if (m_Buffers.vertexFormat == nullptr || m_VertexData.GetVertexCount() == 0)
        return false;
    out.indexBuffer = m_Buffers.indexBuffer;
    out.indexStride = GetIndexSize();
    for (const VertexStreamSource& stream : m_Buffers.vertexStreams)
    {
        if (stream.buffer == nullptr)
            break;
        out.streams.Add(stream.buffer, stream.stride);
    }
    if ((flags & 1) == 0)
    {
        AddDefaultVertexStream(device, out.streams, m_VertexData.GetVertexCount(), channelMask, m_Buffers.vertexFormat->GetAvailableChannels());
        out.declaration = m_Buffers.vertexFormat->GetVertexDeclaration(device, channelMask);
    }
    return out.indexBuffer != nullptr || out.streams.count != 0;
}

bool Mesh::SetupBuffers(MeshDrawBindings& out, GfxDevice& device, uint32_t channelMask, Mesh* additionalStreams)
{
    if ((m_IsReadable || m_KeepVertices) && (m_ChangeFlags & (kVerticesChanged | kIndicesChanged)) != 0)
        CreateMesh();
    if (additionalStreams == nullptr)
        return GetMeshBuffers(out, device, channelMask);
    if ((additionalStreams->m_IsReadable || additionalStreams->m_KeepVertices) && (additionalStreams->m_ChangeFlags & (kVerticesChanged | kIndicesChanged)) != 0)
        additionalStreams->CreateMesh();
    const MeshVertexFormat* second = additionalStreams->m_Buffers.vertexFormat;
    if (second == nullptr || !GetMeshBuffers(out, device, channelMask, 1))
        return GetMeshBuffers(out, device, channelMask);
    out.streams.count = std::min(out.streams.count, m_Buffers.vertexFormat->GetStreamCount(channelMask));
    for (const VertexStreamSource& stream : additionalStreams->m_Buffers.vertexStreams)
    {
        if (stream.buffer == nullptr || !out.streams.Add(stream.buffer, stream.stride))
            break;
    }
    out.declaration = m_Buffers.vertexFormat->GetVertexDeclaration(device, channelMask, second);
    return true;
}

DrawBuffersRange Mesh::GetSubMeshDrawRange(uint32_t submesh, bool stripsAsTriangles) const
{
    DrawBuffersRange range;
    if (m_SubMeshes.empty())
        return range;
    const SubMesh& subMesh = m_SubMeshes[std::min<size_t>(submesh, m_SubMeshes.size() - 1)];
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

bool Mesh::SetupMeshDrawForSubMesh(MeshDrawBindings& bindings, DrawBuffersRange& range, GfxDevice& device, uint32_t channelMask, uint32_t submesh) const
{
    if (!GetMeshBuffers(bindings, device, channelMask) || m_SubMeshes.empty())
        return false;
    // Strips draw as triangles only under tessellation (hull or domain program active).
    const bool tessellation = device.IsShaderActive(kShaderHull) || device.IsShaderActive(kShaderDomain);
    range = GetSubMeshDrawRange(submesh, tessellation);
    return true;
}
