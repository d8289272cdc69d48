#include "Runtime/2D/SpriteRenderData.h"
#include <algorithm>
#include <cstring>
#include "Runtime/2D/SpriteMeshHelpers.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Sprite meshes draw with 16-bit indices.
constexpr uint32_t kMaxSpriteVertices = 65535;

void ReleaseBuffer(GfxBuffer*& buffer)
{
    if (buffer == nullptr)
        return;
    if (IsGfxDeviceCreated())
        GetGfxDevice()->DeleteBuffer(buffer);
    buffer = nullptr;
}

GfxBuffer* CreateFilledBuffer(uint32_t target, uint64_t size, uint32_t stride, const void* data, const char* name)
{
    GfxDevice& device = *GetGfxDevice();
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.stride = stride;
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer == nullptr)
        return nullptr;
    device.UpdateBuffer(buffer, data, 0);
    device.SetBufferName(buffer, name);
    return buffer;
}

Texture2D* ResolveWithData(const PPtr<Texture2D>& reference)
{
    Texture2D* texture = reference;
    if (texture == nullptr || texture->GetDataWidth() <= 0 || texture->GetDataHeight() <= 0)
        return nullptr;
    return texture;
}
} // namespace

void SpriteMeshData::CopyFrom(const SpriteMeshData& other)
{
    vertexData = other.vertexData;
    indexData = other.indexData;
    subMeshes = other.subMeshes;
    bindPoses = other.bindPoses;
    vertices.CopyWithChannels(other.vertices, other.vertices.GetChannelMask());
}

SpriteMeshBuffers::~SpriteMeshBuffers()
{
    ReleaseBuffers();
}

void SpriteMeshBuffers::ReleaseBuffers()
{
    ReleaseBuffer(indexBuffer);
    for (int32_t stream = 0; stream < kVertexStreamCount; ++stream)
    {
        ReleaseBuffer(vertexBuffers[stream]);
        strides[stream] = 0;
    }
}

SpriteRenderData::SpriteRenderData()
    : m_MeshData(KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites))
    , m_Buffers(KESTU_NEW(SpriteMeshBuffers, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites))
{
}

SpriteRenderData::~SpriteRenderData()
{
    ReleaseResources();
}

void SpriteRenderData::ReleaseResources()
{
    if (m_Buffers != nullptr)
    {
        m_Buffers->ReleaseBuffers();
        m_Buffers->Release();
        m_Buffers = nullptr;
    }
    if (m_MeshData != nullptr)
    {
        m_MeshData->Release();
        m_MeshData = nullptr;
    }
}

Texture2D* SpriteRenderData::GetTexture() const
{
    return ResolveWithData(texture);
}

Texture2D* SpriteRenderData::GetAlphaTexture() const
{
    return ResolveWithData(alphaTexture);
}

SpriteMeshData* SpriteRenderData::AcquireSharedMeshData() const
{
    m_MeshData->AddRef();
    return m_MeshData;
}

void SpriteRenderData::MakeSharedMeshDataExclusive()
{
    if (m_MeshData == nullptr)
    {
        m_MeshData = KESTU_NEW(SpriteMeshData, MemLabelIdentifier::Sprites, MemLabelIdentifier::Sprites);
        return;
    }
    if (m_MeshData->GetRefCount() == 1)
        return;
    // Jobs take their references on the main thread when they are scheduled, so no reference can
    // appear between the test and the copy.
    SpriteMeshData* copy = KESTU_NEW(SpriteMeshData, m_MeshData->GetMemoryLabel(), m_MeshData->GetMemoryLabel());
    copy->CopyFrom(*m_MeshData);
    m_MeshData->Release();
    m_MeshData = copy;
}

SpriteMeshData* SpriteRenderData::AcquireWritableSharedMeshData()
{
    MakeSharedMeshDataExclusive();
    return AcquireSharedMeshData();
}

void SpriteRenderData::MakeBuffersExclusive()
{
    if (m_Buffers != nullptr && m_Buffers->GetRefCount() == 1)
        return;
    if (m_Buffers != nullptr)
        m_Buffers->Release();
    m_Buffers = KESTU_NEW(SpriteMeshBuffers, MemLabelIdentifier::VertexData, MemLabelIdentifier::VertexData);
}

void SpriteRenderData::InvalidateBuffers()
{
    MakeBuffersExclusive();
    m_Buffers->ReleaseBuffers();
    MarkStale();
}

void SpriteRenderData::UpdateTextureCoordinates(bool force, const Vector2f& pivot, const Rectf& rect)
{
    if (!m_CoordinatesStale && !force)
        return;
    Texture2D* source = GetTexture();
    if (source == nullptr)
        return;
    if ((settingsRaw & kSpriteSettingKeepUVs) != 0 && !force)
        return;
    settingsRaw &= ~kSpriteSettingKeepUVs;
    MakeSharedMeshDataExclusive();
    VertexData& vertices = m_MeshData->vertices;
    const uint32_t count = vertices.GetVertexCount();
    uint32_t uvStride = 0;
    uint32_t positionStride = 0;
    uint8_t* uv = vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, uvStride);
    const uint8_t* position = vertices.GetChannelDataPointer(kShaderChannelVertex, 0, positionStride);
    if (count > 0 && uv != nullptr && position != nullptr && vertices.GetChannel(kShaderChannelTexCoord0).format == kVertexFormatFloat &&
        (vertices.GetChannel(kShaderChannelTexCoord0).dimension & 0xF) >= 2 && vertices.GetChannel(kShaderChannelVertex).format == kVertexFormatFloat &&
        (vertices.GetChannel(kShaderChannelVertex).dimension & 0xF) >= 2)
    {
        GenerateSpriteUVs(uv, uv + size_t(count) * uvStride, uvStride, position, positionStride, source->GetDataWidth(), source->GetDataHeight(), pivot, rect,
            uvTransform, textureRect, downscaleMultiplier, textureRectOffset, GetPackingRotation());
    }
    m_CoordinatesStale = 0;
    m_BuffersStale = 1;
}

void SpriteRenderData::UploadBuffers()
{
    if (!m_BuffersStale)
        return;
    MakeBuffersExclusive();
    m_Buffers->ReleaseBuffers();
    if (!IsGfxDeviceCreated())
        return;
    const VertexData& vertices = m_MeshData->vertices;
    const uint32_t count = vertices.GetVertexCount();
    for (int32_t stream = 0; stream < kVertexStreamCount; ++stream)
    {
        const StreamInfo& info = vertices.GetStream(stream);
        if (count == 0 || info.channelMask == 0 || info.stride == 0 || vertices.GetDataPtr() == nullptr)
            continue;
        const uint64_t size = uint64_t(count) * info.stride;
        m_Buffers->vertexBuffers[stream] =
            CreateFilledBuffer(GfxBufferDesc::kGfxBufferTargetVertex, size, info.stride, vertices.GetDataPtr() + info.offset, "Sprite-Mesh-VB");
        m_Buffers->strides[stream] = m_Buffers->vertexBuffers[stream] != nullptr ? info.stride : 0;
    }
    m_Buffers->vertexFormat = GetMeshVertexFormatManager().GetVertexFormat(vertices.GetChannels());
    const uint32_t indexCount = m_MeshData->GetIndexCount();
    if (indexCount > 0)
        m_Buffers->indexBuffer =
            CreateFilledBuffer(GfxBufferDesc::kGfxBufferTargetIndex, uint64_t(indexCount) * 2, 2, m_MeshData->indexData.data(), "Sprite-Mesh-IB");
    m_BuffersStale = 0;
}

void SpriteRenderData::SetBoneWeights(const BoneWeights4* weights, uint32_t count)
{
    MakeSharedMeshDataExclusive();
    VertexData& vertices = m_MeshData->vertices;
    if (count == 0)
    {
        vertices.Resize(vertices.GetVertexCount(), 0, kSkinChannelsMask, vertices.GetChannelOrder(), GetVertexChannelFormats(vertices));
    }
    else
    {
        // The weights go into a stream of their own behind the existing channels.
        VertexChannelOrder order = vertices.GetChannelOrder();
        for (uint8_t& entry : order.entries)
        {
            const int32_t channel = entry & 0xF;
            if (channel == kShaderChannelBlendWeights || channel == kShaderChannelBlendIndices)
                entry = uint8_t((1 << 4) | channel);
        }
        VertexChannelFormats formats = GetVertexChannelFormats(vertices);
        formats.Set(kShaderChannelBlendWeights, kVertexFormatFloat, 4);
        formats.Set(kShaderChannelBlendIndices, kVertexFormatUInt32, 4);
        const uint32_t vertexCount = std::max(count, vertices.GetVertexCount());
        vertices.Resize(vertexCount, kSkinChannelsMask, 0, order, formats);
        uint32_t weightStride = 0;
        uint32_t indexStride = 0;
        uint8_t* weightOut = vertices.GetChannelDataPointer(kShaderChannelBlendWeights, 0, weightStride);
        uint8_t* indexOut = vertices.GetChannelDataPointer(kShaderChannelBlendIndices, 0, indexStride);
        for (uint32_t i = 0; i < count && weightOut != nullptr && indexOut != nullptr; ++i)
        {
            std::memcpy(weightOut + size_t(i) * weightStride, weights[i].weight, sizeof(weights[i].weight));
            std::memcpy(indexOut + size_t(i) * indexStride, weights[i].boneIndex, sizeof(weights[i].boneIndex));
        }
    }
    m_BuffersStale = 1;
}

void SpriteRenderData::ConvertStoredVertices(const dynamic_array<SpriteVertex>& stored, const dynamic_array<uint16_t>& indices)
{
    if (stored.empty() || indices.empty())
        return;
    SpriteMeshData& mesh = *m_MeshData;
    const uint32_t count = uint32_t(std::min<size_t>(stored.size(), UINT32_MAX));
    ResizeSpriteVertexData(mesh, count);
    mesh.indexData.resize_initialized(indices.size() * 2);
    std::memcpy(mesh.indexData.data(), indices.data(), indices.size() * 2);
    uint32_t positionStride = 0;
    uint32_t uvStride = 0;
    uint8_t* position = mesh.vertices.GetChannelDataPointer(kShaderChannelVertex, 0, positionStride);
    uint8_t* uv = mesh.vertices.GetChannelDataPointer(kShaderChannelTexCoord0, 0, uvStride);
    for (uint32_t i = 0; i < count && position != nullptr && uv != nullptr; ++i)
    {
        std::memcpy(position + size_t(i) * positionStride, &stored[i].pos, sizeof(Vector3f));
        std::memcpy(uv + size_t(i) * uvStride, &stored[i].uv, sizeof(Vector2f));
    }
    mesh.subMeshes.clear();
    SharedMeshDataBase::SubMesh range;
    range.indexCount = uint32_t(indices.size());
    range.vertexCount = count;
    mesh.subMeshes.push_back(range);
}

bool SpriteRenderData::ValidateMesh(const char* ownerName, int32_t ownerInstanceID)
{
    const SpriteMeshData& mesh = *m_MeshData;
    const uint32_t vertexCount = mesh.vertices.GetVertexCount();
    const char* reason = nullptr;
    if (vertexCount > kMaxSpriteVertices)
        reason = "it has more than 65535 vertices";
    else if (mesh.indexData.size() % 2 != 0)
        reason = "its index buffer has an odd byte count";
    else if (vertexCount > 0 && mesh.vertices.GetDataPtr() == nullptr)
        reason = "its vertex data is missing";
    if (reason == nullptr)
    {
        const uint32_t indexCount = mesh.GetIndexCount();
        const uint16_t* indices = mesh.GetIndices();
        for (uint32_t i = 0; i < indexCount && reason == nullptr; ++i)
            if (indices[i] >= vertexCount)
                reason = "an index lies past its vertices";
        for (const SharedMeshDataBase::SubMesh& range : mesh.subMeshes)
        {
            const uint64_t end = uint64_t(range.firstIndexByte) + uint64_t(range.indexCount) * 2;
            const uint64_t vertexEnd = uint64_t(range.firstVertex) + range.vertexCount;
            if (reason == nullptr && (range.firstIndexByte % 2 != 0 || end > mesh.indexData.size()))
                reason = "a sub-mesh reaches past its indices";
            if (reason == nullptr && vertexEnd > vertexCount)
                reason = "a sub-mesh reaches past its vertices";
        }
    }
    if (reason == nullptr)
        return true;
    DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, ownerInstanceID, "Sprite '%s' has a damaged mesh (%s): it will not be drawn.",
        ownerName != nullptr ? ownerName : "", reason);
    MakeSharedMeshDataExclusive();
    m_MeshData->subMeshes.clear();
    return false;
}
