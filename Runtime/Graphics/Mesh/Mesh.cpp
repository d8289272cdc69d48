#include "Runtime/Graphics/Mesh/Mesh.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/MeshBlendShapes.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Logging/LogAssert.h"

IMPLEMENT_REGISTER_CLASS(Mesh, 43);

namespace
{

VertexChannelsInfo ExtraStreamLayout()
{
    VertexChannelsInfo channels{};
    channels.channels[kShaderChannelTexCoord0 + 4] = VertexChannelInfo{0, 0, kVertexFormatFloat, 3};
    return channels;
}

// The layout of a mesh's extra vertex stream: texture coordinate 4 as float x 3.
StaticVertexFormat s_ExtraStreamFormat(ExtraStreamLayout());
} // namespace

const StaticVertexFormat& GetMeshExtraStreamVertexFormat()
{
    return s_ExtraStreamFormat;
}

namespace
{
// Free indices and the version of every index handed out so far (entry 0 stands for index 0).
struct MeshIDPool
{
    dynamic_array<uint32_t> freeIndices{MemLabelIdentifier::Geometry};
    dynamic_array<uint8_t> versions{MemLabelIdentifier::Geometry};
};

MeshIDPool& GetMeshIDPool()
{
    static MeshIDPool* pool = KESTU_NEW(MeshIDPool, MemLabelIdentifier::Geometry);
    return *pool;
}

constexpr uint32_t kMeshIDIndexMask = 0xFFFFFF;
} // namespace

uint32_t AllocateMeshID()
{
    MeshIDPool& pool = GetMeshIDPool();
    if (pool.versions.empty())
        pool.versions.push_back(0);
    uint32_t index;
    if (!pool.freeIndices.empty())
    {
        index = pool.freeIndices.back();
        pool.freeIndices.pop_back();
    }
    else
    {
        if (pool.versions.size() > kMeshIDIndexMask)
        {
            ErrorString("Out of mesh IDs");
            return 0;
        }
        index = uint32_t(pool.versions.size());
        pool.versions.push_back(0);
    }
    return index | (uint32_t(pool.versions[index]) << 24);
}

void FreeMeshID(uint32_t meshID)
{
    MeshIDPool& pool = GetMeshIDPool();
    const uint32_t index = meshID & kMeshIDIndexMask;
    // Only the current version of a handed-out index goes back (a stale ID is ignored).
    if (index == 0 || index >= pool.versions.size() || pool.versions[index] != uint8_t(meshID >> 24))
        return;
    ++pool.versions[index];
    pool.freeIndices.push_back(index);
}

Mesh* Mesh::CreateRuntimeMesh()
{
    Mesh* mesh = ProduceObject<Mesh>(MemLabelIdentifier::BaseObject);
    if (mesh == nullptr)
        return nullptr;
    mesh->Reset();
    mesh->PostLoad(4);
    return mesh;
}

void Mesh::PostLoad(int32_t)
{
    if (!m_StreamData.path.empty())
    {
        if (m_AsyncUpload != nullptr)
            CompleteAsyncUpload();
    }
    else
        FinishLoad();
    if (m_MeshID == 0)
        m_MeshID = AllocateMeshID();
}

void Mesh::FinishLoad()
{
    UnshareMeshData();
    m_SharedData->FreeSkinCaches();
    m_MaxBoneIndex = -1;
    if (!IsGfxDeviceCreated())
        return;
    ConvertVertexFormatsForDevice();
    if ((m_ChangeFlags & (kVerticesChanged | kIndicesChanged)) != 0)
        CreateMesh();
    // Readable and skinned meshes keep their CPU copies; so does one whose upload did not
    // happen (its data would be lost for good).
    if (m_IsReadable || m_SharedData->m_VertexData.HasChannel(kShaderChannelBlendIndices) || (m_ChangeFlags & (kVerticesChanged | kIndicesChanged)) != 0)
        return;
    if (m_KeepVertices && m_KeepIndices)
        return;
    if (!m_KeepIndices)
        m_SharedData->indexData.free_storage();
    if (!m_KeepVertices)
        m_SharedData->m_VertexData.FreeData();
}

void Mesh::ConvertVertexFormatsForDevice()
{
    VertexChannelFormats formats;
    uint32_t changed = 0;
    AdjustVertexFormatsForDevice(GetGraphicsCaps(), m_SharedData->m_VertexData, formats, changed);
    if (changed == 0)
        return;
    ResizeVertices(m_SharedData->m_VertexData.GetVertexCount(), m_SharedData->m_VertexData.GetChannelMask(), &formats);
    SetChannelsDirty(changed, false);
}

void Mesh::CleanupBeforeDestroy()
{
    // The users drop their pointers; none is left linked to a destroyed mesh.
    MessageData deleted;
    deleted.type = TypeOf<Mesh>();
    deleted.pointerValue = this;
    NotifyUsers(kOnDidModifyMeshDelete, &deleted);
    while (m_FirstUser != nullptr)
        m_FirstUser->Unlink();
    // A load still in flight finishes first: its buffers are released with the others.
    if (m_AsyncUpload != nullptr)
        CompleteAsyncUpload();
    ReleaseBuffers();
    m_ChangeFlags |= kVerticesChanged | kIndicesChanged;
    if (m_MeshID != 0)
        FreeMeshID(m_MeshID);
    m_MeshID = 0;
    NamedObject::CleanupBeforeDestroy();
}

bool Mesh::ExtractChannel(int32_t channel, uint32_t format, uint32_t dimension, void* out) const
{
    if (!m_SharedData->m_VertexData.HasChannel(channel) || out == nullptr || dimension < 1 || dimension > 4 || (format != kVertexFormatFloat && format != kVertexFormatColor))
        return false;
    VertexChannelsInfo channels{};
    channels.channels[channel] = VertexChannelInfo{0, 0, uint8_t(format), uint8_t(dimension)};
    StreamInfo stream;
    stream.channelMask = ChannelBit(channel);
    stream.stride = GetVertexFormatSize(format) * dimension;
    std::memset(out, 0, size_t(stream.stride) * m_SharedData->m_VertexData.GetVertexCount());
    CopyVertexChannels(m_SharedData->m_VertexData.GetVertexCount(), ChannelBit(channel), m_SharedData->m_VertexData.GetChannels(), m_SharedData->m_VertexData.GetStreams(), m_SharedData->m_VertexData.GetDataPtr(),
                       channels, &stream, static_cast<uint8_t*>(out));
    return true;
}

namespace
{
// The label the mesh's records are made with: its own, as the memory manager redirects it.
MemLabelId MeshRecordLabel(MemLabelId label)
{
    return GetMemoryManager().GetLabelRemap(label);
}
} // namespace

Mesh::Mesh(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SharedData(KESTU_NEW(SharedMeshData, MeshRecordLabel(label), MeshRecordLabel(label))),
      m_Buffers(KESTU_NEW(MeshBuffers, MeshRecordLabel(label), MeshRecordLabel(label))), m_LocalAABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0)),
      m_ChangeFlags(kVerticesChanged | kIndicesChanged), m_IsReadable(true)
{
}

Mesh::~Mesh()
{
    while (m_FirstUser != nullptr)
        m_FirstUser->Unlink();
    if (m_AsyncUpload != nullptr)
        CompleteAsyncUpload();
    ReleaseBuffers();
    m_SharedData->Release();
    m_Buffers->Release();
}

void Mesh::UnshareMeshData()
{
    if (m_SharedData->GetRefCount() == 1)
        return;
    const MemLabelId label = MeshRecordLabel(GetMemoryLabel());
    SharedMeshData* copy = KESTU_NEW(SharedMeshData, label, label, *m_SharedData);
    m_SharedData->Release();
    m_SharedData = copy;
}

void Mesh::UnshareMeshBuffers()
{
    if (m_Buffers->GetRefCount() == 1)
        return;
    const MemLabelId label = MeshRecordLabel(GetMemoryLabel());
    MeshBuffers* copy = KESTU_NEW(MeshBuffers, label, label, *m_Buffers);
    m_Buffers->Release();
    m_Buffers = copy;
}

void Mesh::SetChannelsDirty(uint32_t channelMask, bool indicesChanged)
{
    if (channelMask != 0)
        m_ChangeFlags |= kVerticesChanged;
    if (indicesChanged)
        m_ChangeFlags |= kIndicesChanged;
    if (indicesChanged || (channelMask & ChannelBit(kShaderChannelVertex)) != 0)
        m_SharedData->FreeSkinCaches();
    NotifyUsers(kOnDidModifyMesh);
}

uint32_t Mesh::IndexAt(const uint8_t* indices, uint32_t i) const
{
    if (m_SharedData->m_IndexFormat == kIndexFormat32)
    {
        uint32_t value = 0;
        std::memcpy(&value, indices + 4 * size_t(i), 4);
        return value;
    }
    uint16_t value = 0;
    std::memcpy(&value, indices + 2 * size_t(i), 2);
    return value;
}

const uint8_t* Mesh::GetSubMeshIndexPointer(uint32_t submesh) const
{
    if (submesh >= m_SharedData->m_SubMeshes.size() || m_SharedData->m_SubMeshes[submesh].firstByte >= m_SharedData->indexData.size())
        return nullptr;
    return m_SharedData->indexData.data() + m_SharedData->m_SubMeshes[submesh].firstByte;
}

uint32_t Mesh::AvailableIndexCount(uint32_t submesh) const
{
    if (GetSubMeshIndexPointer(submesh) == nullptr)
        return 0;
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[submesh];
    return std::min<uint32_t>(subMesh.indexCount, uint32_t((m_SharedData->indexData.size() - subMesh.firstByte) / GetIndexSize()));
}

bool Mesh::IndicesFitVertexCount(uint32_t count) const
{
    for (uint32_t s = 0; s < m_SharedData->m_SubMeshes.size(); ++s)
    {
        const uint8_t* indices = GetSubMeshIndexPointer(s);
        const uint32_t n = AvailableIndexCount(s);
        for (uint32_t i = 0; i < n; ++i)
            if (uint64_t(IndexAt(indices, i)) + m_SharedData->m_SubMeshes[s].baseVertex >= count)
                return false;
    }
    return true;
}

bool Mesh::SetVertices(const Vector3f* values, uint32_t count)
{
    UnshareMeshData();
    const uint32_t oldCount = m_SharedData->m_VertexData.GetVertexCount();
    if (values == nullptr && count != 0)
    {
        ErrorString("Mesh.vertices is null");
        return false;
    }
    if (count < oldCount && !IndicesFitVertexCount(count))
    {
        ErrorStringObject("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the triangles array.", GetInstanceID());
        return false;
    }
    const uint32_t oldMask = m_SharedData->m_VertexData.GetChannelMask();
    const VertexChannelInfo& position = m_SharedData->m_VertexData.GetChannel(kShaderChannelVertex);
    const bool floatPositions = m_SharedData->m_VertexData.HasChannel(kShaderChannelVertex) && position.format == kVertexFormatFloat && (position.dimension & 0xF) == 3;
    if (!floatPositions)
    {
        VertexChannelFormats formats = GetVertexChannelFormats(m_SharedData->m_VertexData);
        formats.Set(kShaderChannelVertex, kVertexFormatFloat, 3);
        ResizeVertices(count, oldMask | ChannelBit(kShaderChannelVertex), &formats);
    }
    else if (count != oldCount)
        ResizeVertices(count, oldMask | ChannelBit(kShaderChannelVertex));
    if (count > oldCount && oldCount != 0)
        m_SharedData->m_VertexData.InitChannelValues(oldCount, count - oldCount, oldMask & ~ChannelBit(kShaderChannelVertex));
    uint32_t stride = 0;
    uint8_t* out = m_SharedData->m_VertexData.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    if (out != nullptr && stride == sizeof(Vector3f))
        std::memcpy(out, values, size_t(count) * sizeof(Vector3f));
    else if (out != nullptr)
        for (uint32_t v = 0; v < count; ++v, out += stride)
            std::memcpy(out, &values[v], sizeof(Vector3f));
    SetChannelsDirty(ChannelBit(kShaderChannelVertex), false);
    if (count != oldCount)
        RecalculateBounds();
    return true;
}

namespace
{
// The names of the channels in messages.
const char* const kChannelMessageNames[kVertexChannelCount] = {"vertices", "normals", "tangents", "colors", "uv",  "uv2",           "uv3",
                                                                "uv4",      "uv5",     "uv6",      "uv7",    "uv8", "blend weights", "blend indices"};
} // namespace

const char* GetMeshChannelName(int32_t channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kChannelMessageNames[channel] : "";
}

bool Mesh::SetChannelArray(int32_t channel, uint32_t format, uint32_t dimension, const void* values, uint32_t count)
{
    UnshareMeshData();
    const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    const uint32_t mask = m_SharedData->m_VertexData.GetChannelMask();
    if (values == nullptr || count == 0)
    {
        if (m_SharedData->m_VertexData.HasChannel(channel))
            ResizeVertices(vertexCount, mask & ~ChannelBit(channel));
        SetChannelsDirty(ChannelBit(channel), false);
        return true;
    }
    if (count != vertexCount)
    {
        ErrorStringMsg("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", GetMeshChannelName(channel));
        return false;
    }
    VertexChannelFormats formats = GetVertexChannelFormats(m_SharedData->m_VertexData);
    formats.Set(channel, format, dimension);
    ResizeVertices(vertexCount, mask | ChannelBit(channel), &formats);
    const uint32_t size = GetVertexFormatSize(format) * dimension;
    uint32_t stride = 0;
    uint8_t* out = m_SharedData->m_VertexData.GetChannelDataPointer(channel, 0, stride);
    const uint8_t* in = static_cast<const uint8_t*>(values);
    if (out != nullptr)
        for (uint32_t v = 0; v < count; ++v, out += stride, in += size)
            std::memcpy(out, in, size);
    SetChannelsDirty(ChannelBit(channel), false);
    return true;
}

bool Mesh::SetNormals(const Vector3f* values, uint32_t count)
{
    return SetChannelArray(kShaderChannelNormal, kVertexFormatFloat, 3, values, count);
}

bool Mesh::SetTangents(const Vector4f* values, uint32_t count)
{
    return SetChannelArray(kShaderChannelTangent, kVertexFormatFloat, 4, values, count);
}

bool Mesh::SetColors(const ColorRGBAf* values, uint32_t count)
{
    return SetChannelArray(kShaderChannelColor, kVertexFormatFloat, 4, values, count);
}

bool Mesh::SetColors32(const ColorRGBA32* values, uint32_t count)
{
    return SetChannelArray(kShaderChannelColor, kVertexFormatColor, 4, values, count);
}

bool Mesh::SetUv(uint32_t uvIndex, const float* values, uint32_t dimension, uint32_t count)
{
    if (uvIndex > 7 || dimension < 1 || dimension > 4)
        return false; // quietly, as scripts expect
    return SetChannelArray(int32_t(kShaderChannelTexCoord0 + uvIndex), kVertexFormatFloat, dimension, values, count);
}

float Mesh::GetMeshMetric(int32_t uvSetIndex) const
{
    if (uvSetIndex == 0 || uvSetIndex == 1)
        return m_MeshMetrics[uvSetIndex];
    ErrorStringMsg("Invalid uvSetIndex %d for GetMeshMetric on %s", int(uvSetIndex), GetName());
    return 1.0f;
}

bool Mesh::SetIndices(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags, uint32_t baseVertex)
{
    UnshareMeshData();
    if (indices == nullptr && count > 0 && (flags & kIndicesReserveOnly) == 0)
    {
        ErrorStringObject("failed setting triangles. triangles is NULL", GetInstanceID());
        return false;
    }
    if (submesh >= m_SharedData->m_SubMeshes.size())
    {
        ErrorStringObject("Failed setting triangles. Submesh index is out of bounds.", GetInstanceID());
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorStringObject("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.", GetInstanceID());
        return false;
    }
    if ((flags & (kIndicesReserveOnly | kIndicesNoRangeCheck)) == 0)
    {
        const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t index = (flags & kIndicesSource16) != 0 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
            if (uint64_t(index) + baseVertex >= vertexCount)
            {
                DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), "Failed setting triangles. Some indices are referencing out of bounds vertices. IndexCount: %d, VertexCount: %d", int(count), int(vertexCount));
                return false;
            }
        }
    }
    if (!SetIndexData(indices, count, submesh, topology, flags))
        return false;
    SubMesh& subMesh = m_SharedData->m_SubMeshes[submesh];
    if ((flags & kIndicesWholeMesh) != 0)
    {
        subMesh.baseVertex = baseVertex;
        subMesh.firstVertex = 0;
        subMesh.vertexCount = m_SharedData->m_VertexData.GetVertexCount();
        subMesh.localAABB = m_LocalAABB;
    }
    else
    {
        subMesh.baseVertex = baseVertex;
        UpdateSubMeshVertexRange(submesh);
        if ((flags & kIndicesKeepBounds) == 0)
            RecalculateSubmeshBounds(submesh);
    }
    SetChannelsDirty(0, true);
    return true;
}

bool Mesh::SetIndexData(const void* indices, uint32_t count, uint32_t submesh, int32_t topology, uint32_t flags)
{
    const uint32_t indexSize = GetIndexSize();
    SubMesh& subMesh = m_SharedData->m_SubMeshes[submesh];
    const size_t begin = std::min<size_t>(subMesh.firstByte, m_SharedData->indexData.size());
    const size_t oldBytes = std::min<size_t>(size_t(subMesh.indexCount) * indexSize, m_SharedData->indexData.size() - begin);
    const size_t newBytes = size_t(count) * indexSize;
    if (newBytes < oldBytes)
        m_SharedData->indexData.erase(m_SharedData->indexData.begin() + begin + newBytes, m_SharedData->indexData.begin() + begin + oldBytes);
    else if (newBytes > oldBytes)
    {
        dynamic_array<uint8_t> zeros(MemLabelIdentifier::TempAlloc);
        zeros.resize_initialized(newBytes - oldBytes, 0);
        m_SharedData->indexData.insert(m_SharedData->indexData.begin() + begin + oldBytes, zeros.begin(), zeros.end());
    }
    subMesh.firstByte = uint32_t(begin);
    subMesh.indexCount = count;
    subMesh.topology = topology;
    for (size_t s = submesh + 1; s < m_SharedData->m_SubMeshes.size(); ++s)
        m_SharedData->m_SubMeshes[s].firstByte = m_SharedData->m_SubMeshes[s - 1].firstByte + m_SharedData->m_SubMeshes[s - 1].indexCount * indexSize;
    if ((flags & kIndicesReserveOnly) != 0 || indices == nullptr)
        return true;
    uint8_t* out = m_SharedData->indexData.data() + begin;
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint32_t index = (flags & kIndicesSource16) != 0 ? static_cast<const uint16_t*>(indices)[i] : static_cast<const uint32_t*>(indices)[i];
        if (indexSize == 4)
            std::memcpy(out + 4 * size_t(i), &index, 4);
        else
        {
            const uint16_t low = uint16_t(index & 0xFFFFu); // 32-bit values keep their low 16 bits
            std::memcpy(out + 2 * size_t(i), &low, 2);
        }
    }
    return true;
}

void Mesh::UpdateSubMeshVertexRange(uint32_t submesh)
{
    SubMesh& subMesh = m_SharedData->m_SubMeshes[submesh];
    const uint8_t* indices = GetSubMeshIndexPointer(submesh);
    if (subMesh.indexCount == 0 || indices == nullptr)
    {
        subMesh.firstVertex = 0;
        subMesh.vertexCount = 0;
        return;
    }
    uint32_t low = std::numeric_limits<uint32_t>::max();
    uint32_t high = 0;
    for (uint32_t i = 0; i < subMesh.indexCount; ++i)
    {
        const uint32_t index = IndexAt(indices, i);
        low = std::min(low, index);
        high = std::max(high, index);
    }
    subMesh.firstVertex = low;
    subMesh.vertexCount = high - low + 1;
}

void Mesh::GetIndices(std::vector<int32_t>& out, uint32_t submesh, bool applyBaseVertex) const
{
    out.clear();
    if (submesh >= m_SharedData->m_SubMeshes.size())
    {
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[submesh];
    const uint8_t* indices = GetSubMeshIndexPointer(submesh);
    const uint32_t n = AvailableIndexCount(submesh);
    out.reserve(n);
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(int32_t(IndexAt(indices, i) + (applyBaseVertex ? subMesh.baseVertex : 0)));
}

void Mesh::SetSubMeshCount(uint32_t count, bool recalculateBounds)
{
    UnshareMeshData();
    if (count == 0)
    {
        m_SharedData->indexData.free_storage();
        m_SharedData->m_SubMeshes.free_storage();
        return;
    }
    if (count < m_SharedData->m_SubMeshes.size())
    {
        m_SharedData->indexData.resize_uninitialized(std::min<size_t>(m_SharedData->m_SubMeshes[count].firstByte, m_SharedData->indexData.size()));
        m_SharedData->m_SubMeshes.resize_uninitialized(count);
        return;
    }
    if (count > m_SharedData->m_SubMeshes.size())
    {
        SubMesh added;
        added.firstByte = uint32_t(m_SharedData->indexData.size());
        m_SharedData->m_SubMeshes.resize_initialized(count, added);
        if (recalculateBounds)
            RecalculateBounds();
    }
}

AABB Mesh::ComputeSubMeshBounds(uint32_t submesh) const
{
    const SubMesh& subMesh = m_SharedData->m_SubMeshes[submesh];
    const AABB empty(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (subMesh.indexCount == 0 || subMesh.firstByte >= m_SharedData->indexData.size() || !m_SharedData->m_VertexData.HasChannel(kShaderChannelVertex))
        return empty;
    uint32_t stride = 0;
    const uint8_t* positions = m_SharedData->m_VertexData.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    if (positions == nullptr)
        return empty;
    const uint8_t* indices = m_SharedData->indexData.data() + subMesh.firstByte;
    const uint32_t n = AvailableIndexCount(submesh);
    const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    float lo[3] = {INFINITY, INFINITY, INFINITY};
    float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool any = false;
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint64_t vertex = uint64_t(IndexAt(indices, i)) + subMesh.baseVertex;
        if (vertex >= vertexCount)
            continue;
        float p[3];
        std::memcpy(p, positions + vertex * stride, sizeof(p));
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
        any = true;
    }
    if (!any)
        return empty;
    return AABB(Vector3f((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f), Vector3f((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f));
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    uint32_t stride = 0;
    const uint8_t* positions = m_SharedData->m_VertexData.GetChannelDataPointer(kShaderChannelVertex, 0, stride);
    if (vertexCount == 0 || positions == nullptr)
        m_LocalAABB = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
    {
        float lo[3] = {INFINITY, INFINITY, INFINITY};
        float hi[3] = {-INFINITY, -INFINITY, -INFINITY};
        const uint8_t* position = positions;
        for (uint32_t v = 0; v < vertexCount; ++v, position += stride)
        {
            float p[3];
            std::memcpy(p, position, sizeof(p));
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = std::min(lo[a], p[a]);
                hi[a] = std::max(hi[a], p[a]);
            }
        }
        ExtendBoundsByBlendShapeTargets(m_SharedData->m_Shapes, positions, stride, vertexCount, lo, hi, GetInstanceID());
        m_LocalAABB = AABB(Vector3f((lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f), Vector3f((hi[0] - lo[0]) * 0.5f, (hi[1] - lo[1]) * 0.5f, (hi[2] - lo[2]) * 0.5f));
    }
    for (uint32_t s = 0; s < m_SharedData->m_SubMeshes.size(); ++s)
        m_SharedData->m_SubMeshes[s].localAABB = ComputeSubMeshBounds(s);
    NotifyUsers(kOnDidModifyMeshBounds);
}

void Mesh::RecalculateSubmeshBounds(uint32_t submesh)
{
    UnshareMeshData();
    if (submesh < m_SharedData->m_SubMeshes.size())
        m_SharedData->m_SubMeshes[submesh].localAABB = ComputeSubMeshBounds(submesh);
    NotifyUsers(kOnDidModifyMeshBounds);
}

void Mesh::Clear(bool keepVertexLayout)
{
    UnshareMeshData();
    const uint32_t oldMask = m_SharedData->m_VertexData.GetChannelMask();
    m_SharedData->m_SubMeshes.resize_uninitialized(0);
    m_SharedData->m_SubMeshes.resize_initialized(1, SubMesh());
    ClearBlendShapeData(m_SharedData->m_Shapes);
    m_SharedData->indexData.free_storage();
    if (m_SharedData->m_VertexData.GetVertexCount() != 0)
    {
        if (keepVertexLayout)
            m_SharedData->m_VertexData.Resize(0, 0, 0, m_SharedData->m_VertexData.GetChannelOrder(), GetVertexChannelFormats(m_SharedData->m_VertexData));
        else
        {
            VertexData empty;
            m_SharedData->m_VertexData.Swap(empty);
        }
        m_ChangeFlags |= kVerticesChanged;
    }
    m_SharedData->FreeSkinCaches();
    m_MaxBoneIndex = -1;
    SetChannelsDirty(oldMask, true);
}

VertexChannelOrder Mesh::GetStreamLayout(uint32_t channelMask) const
{
    if ((channelMask & ChannelBit(kShaderChannelBlendIndices)) == 0 && m_SharedData->m_Shapes.channels.empty())
        return m_SharedData->m_VertexData.GetChannelOrder();
    const bool secondStream = (channelMask & 0xFF8u) != 0; // colour and texture coordinates
    const uint8_t skinStream = secondStream ? 2 : 1;
    VertexChannelOrder order;
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
    {
        uint8_t stream = 0;
        if (channel >= kShaderChannelColor && channel < kShaderChannelBlendWeights)
            stream = secondStream ? 1 : 0;
        else if (channel >= kShaderChannelBlendWeights)
            stream = skinStream;
        order.entries[channel] = uint8_t((stream << 4) | channel);
    }
    return order;
}

void Mesh::ResizeVertices(uint32_t vertexCount, uint32_t channelMask, const VertexChannelFormats* formats)
{
    UnshareMeshData();
    channelMask &= kAllVertexChannelsMask;
    const uint32_t oldMask = m_SharedData->m_VertexData.GetChannelMask();
    bool formatsDiffer = false;
    if (formats != nullptr)
    {
        const VertexChannelFormats current = GetVertexChannelFormats(m_SharedData->m_VertexData);
        for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
            if ((channelMask & ChannelBit(channel)) != 0 && current.formats[channel] != formats->formats[channel])
                formatsDiffer = true;
    }
    if (vertexCount == m_SharedData->m_VertexData.GetVertexCount() && channelMask == oldMask && !formatsDiffer)
        return;
    const uint32_t addMask = formats != nullptr ? channelMask : channelMask & ~oldMask;
    m_SharedData->m_VertexData.Resize(vertexCount, addMask, oldMask & ~channelMask, GetStreamLayout(channelMask), formats != nullptr ? *formats : GetDefaultVertexChannelFormats());
    m_SharedData->FreeSkinCaches();
    m_MaxBoneIndex = -1;
}

void Mesh::SetBoneWeights(const BoneWeight* values, uint32_t count)
{
    UnshareMeshData();
    m_SharedData->FreeSkinCaches();
    m_MaxBoneIndex = -1;
    const uint32_t vertexCount = m_SharedData->m_VertexData.GetVertexCount();
    const uint32_t oldMask = m_SharedData->m_VertexData.GetChannelMask();
    if (count == 0)
    {
        if ((oldMask & kSkinChannelsMask) != 0)
            m_SharedData->m_VertexData.Resize(vertexCount, 0, kSkinChannelsMask, GetStreamLayout(oldMask & ~kSkinChannelsMask), GetDefaultVertexChannelFormats());
        return;
    }
    const uint32_t mask = oldMask | kSkinChannelsMask;
    m_SharedData->m_VertexData.Resize(vertexCount, kSkinChannelsMask, 0, GetStreamLayout(mask), GetDefaultVertexChannelFormats());
    uint32_t weightStride = 0;
    uint32_t boneStride = 0;
    uint8_t* weights = m_SharedData->m_VertexData.GetChannelDataPointer(kShaderChannelBlendWeights, 0, weightStride);
    uint8_t* bones = m_SharedData->m_VertexData.GetChannelDataPointer(kShaderChannelBlendIndices, 0, boneStride);
    if (weights == nullptr || bones == nullptr)
        return;
    const uint32_t copied = count < vertexCount ? count : vertexCount;
    for (uint32_t v = 0; v < copied; ++v, weights += weightStride, bones += boneStride)
    {
        std::memcpy(weights, values[v].weight, sizeof(values[v].weight));
        std::memcpy(bones, values[v].boneIndex, sizeof(values[v].boneIndex));
    }
}

void Mesh::SetBindPoses(const Matrix4x4f* poses, uint32_t count)
{
    UnshareMeshData();
    m_SharedData->m_BindPose.assign(poses, poses + count);
}

const BoneWeight* Mesh::GetBoneWeights()
{
    return static_cast<const BoneWeight*>(m_SharedData->GetBoneWeights(4));
}

bool Mesh::GetMaxBoneIndex(int32_t bound)
{
    if (m_MaxBoneIndex == -2)
        return false;
    if (m_MaxBoneIndex == -1)
    {
        m_MaxBoneIndex = -2;
        int32_t largest = 0;
        if (const BoneWeight* records = GetBoneWeights())
            for (uint32_t v = 0, count = GetVertexCount(); v < count; ++v)
                for (int32_t bone : records[v].boneIndex)
                {
                    if (bone < 0)
                        return false;
                    largest = std::max(largest, bone);
                }
        m_MaxBoneIndex = largest;
    }
    return m_MaxBoneIndex < bound;
}
