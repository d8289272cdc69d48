// The stored form of meshes and the user list that hears of their deletion.
#include <algorithm>
#include <cstring>
#include <type_traits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeUtility.h"

IMPLEMENT_OBJECT_SERIALIZE(Mesh)

namespace
{
// Every field after the name is flagged in type trees; nested records are not.
constexpr uint32_t kMeshFieldMeta = MetaHiddenField;

template<class TransferFunction>
bool IsSwapping(const TransferFunction& transfer)
{
    return (transfer.GetFlags() & kTransferSwapEndianess) != 0;
}

// Copies up to count elements of values into the channel, as they are (the channel's format
// must be the values' own).
template<class T>
void CopyIntoChannel(VertexData& data, int32_t channel, const dynamic_array<T>& values, uint32_t count)
{
    const uint32_t n = std::min(count, uint32_t(values.size()));
    for (uint32_t v = 0; v < n; ++v)
    {
        uint32_t stride = 0;
        uint8_t* at = data.GetChannelDataPointer(channel, v, stride);
        if (at == nullptr)
            return;
        std::memcpy(at, &values[v], sizeof(T));
    }
}
} // namespace

void MeshUserNode::Unlink()
{
    if (m_Mesh == nullptr)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        m_Mesh->m_FirstUser = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Mesh = nullptr;
    m_Previous = m_Next = nullptr;
}

void Mesh::AddUser(MeshUserNode& node)
{
    if (node.m_Mesh == this)
        return;
    node.Unlink();
    node.m_Mesh = this;
    node.m_Next = m_FirstUser;
    if (m_FirstUser != nullptr)
        m_FirstUser->m_Previous = &node;
    m_FirstUser = &node;
}

void Mesh::NotifyUsers(const MessageIdentifier& message, MessageData* data)
{
    if (m_FirstUser == nullptr)
        return;
    // A user may unlink itself (or another) while it hears the message: walk a snapshot.
    dynamic_array<Object*> owners(MemLabelIdentifier::TempAlloc);
    for (MeshUserNode* node = m_FirstUser; node != nullptr; node = node->m_Next)
        owners.push_back(node->m_Owner);
    for (Object* owner : owners)
        SendMessageToObjectIfSupported(owner, message, data);
}

void Mesh::SwapIndexBytes()
{
    UnshareMeshData();
    const size_t size = GetIndexSize();
    for (size_t at = 0; at + size <= m_SharedData->indexData.size(); at += size)
        std::reverse(m_SharedData->indexData.begin() + at, m_SharedData->indexData.begin() + at + size);
}

void Mesh::ClampSubMeshesToIndexBuffer()
{
    UnshareMeshData();
    const uint64_t bytes = m_SharedData->indexData.size();
    const uint32_t indexSize = GetIndexSize();
    for (size_t i = 0; i < m_SharedData->m_SubMeshes.size(); ++i)
    {
        SubMesh& subMesh = m_SharedData->m_SubMeshes[i];
        if (uint64_t(subMesh.firstByte) + uint64_t(subMesh.indexCount) * indexSize <= bytes)
            continue;
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, GetInstanceID(), kSubMeshOutOfBoundsMessage, GetName(), int(i));
        subMesh.firstByte = uint32_t(std::min<uint64_t>(subMesh.firstByte, bytes - bytes % indexSize));
        subMesh.indexCount = uint32_t(std::min<uint64_t>(subMesh.indexCount, (bytes - subMesh.firstByte) / indexSize));
    }
}

void Mesh::TakeStoredSkin(const dynamic_array<BoneWeights4>& skin)
{
    if (skin.empty())
        return;
    if (skin.size() != GetVertexCount())
    {
        ErrorStringObject(kSkinSizeMessage, GetInstanceID());
        return;
    }
    static_assert(sizeof(BoneWeights4) == sizeof(BoneWeight), "one skin record layout");
    SetBoneWeights(reinterpret_cast<const BoneWeight*>(skin.data()), uint32_t(skin.size()));
}

// The arrays that stood in place of the vertex data up to version 5.
template<class TransferFunction>
void Mesh::TransferSeparateVertexArrays(TransferFunction& transfer)
{
    dynamic_array<Vector3f> positions(MemLabelIdentifier::TempAlloc);
    dynamic_array<Vector2f> uv0(MemLabelIdentifier::TempAlloc);
    dynamic_array<Vector2f> uv1(MemLabelIdentifier::TempAlloc);
    dynamic_array<Vector4f> tangents(MemLabelIdentifier::TempAlloc);
    dynamic_array<Vector3f> normals(MemLabelIdentifier::TempAlloc);
    dynamic_array<ColorRGBA32> colors(MemLabelIdentifier::TempAlloc);
    transfer.Transfer(positions, "m_Vertices", kMeshFieldMeta);
    transfer.Transfer(uv0, "m_UV", kMeshFieldMeta);
    transfer.Transfer(uv1, "m_UV1", kMeshFieldMeta);
    transfer.Transfer(tangents, "m_Tangents", kMeshFieldMeta);
    transfer.Transfer(normals, "m_Normals", kMeshFieldMeta);
    transfer.Transfer(colors, "m_Colors", kMeshFieldMeta);

    const uint32_t count = uint32_t(positions.size());
    uint32_t mask = 0;
    if (!positions.empty())
        mask |= ChannelBit(kShaderChannelVertex);
    if (!normals.empty())
        mask |= ChannelBit(kShaderChannelNormal);
    if (!tangents.empty())
        mask |= ChannelBit(kShaderChannelTangent);
    if (!colors.empty())
        mask |= ChannelBit(kShaderChannelColor);
    if (!uv0.empty())
        mask |= ChannelBit(kShaderChannelTexCoord0);
    if (!uv1.empty())
        mask |= ChannelBit(kShaderChannelTexCoord0 + 1);
    VertexChannelFormats formats;
    formats.Set(kShaderChannelVertex, kVertexFormatFloat, 3);
    formats.Set(kShaderChannelNormal, kVertexFormatFloat, 3);
    formats.Set(kShaderChannelTangent, kVertexFormatFloat, 4);
    formats.Set(kShaderChannelColor, kVertexFormatColor, 4);
    formats.Set(kShaderChannelTexCoord0, kVertexFormatFloat, 2);
    formats.Set(kShaderChannelTexCoord0 + 1, kVertexFormatFloat, 2);
    if (count != GetVertexCount() || mask != m_SharedData->m_VertexData.GetChannelMask())
        ResizeVertices(count, mask, &formats);
    CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelVertex, positions, count);
    CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelNormal, normals, count);
    CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelTangent, tangents, count);
    CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelColor, colors, count);
    CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelTexCoord0, uv0, count);
    CopyIntoChannel(m_SharedData->m_VertexData, kShaderChannelTexCoord0 + 1, uv1, count);
}

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(9);
    NamedObject::Transfer(transfer);
    if constexpr (std::is_same_v<TransferFunction, PPtrVisitTransfer>)
        return; // a mesh references no other object
    else
    {
        UnshareMeshData();
        constexpr bool kReading = TransferFunction::IsReading();
        transfer.Transfer(m_SharedData->m_SubMeshes, "m_SubMeshes", kMeshFieldMeta);
        transfer.Align();
        transfer.Transfer(m_SharedData->m_Shapes, "m_Shapes", kMeshFieldMeta);
        transfer.Transfer(m_SharedData->m_BindPose, "m_BindPose", kMeshFieldMeta);
        transfer.Align();
        transfer.Transfer(m_BoneNameHashes, "m_BoneNameHashes", kMeshFieldMeta);
        transfer.Align();
        transfer.Transfer(m_RootBoneNameHash, "m_RootBoneNameHash", kMeshFieldMeta);
        transfer.Transfer(m_MeshCompression, "m_MeshCompression", kMeshFieldMeta);
        transfer.Transfer(m_IsReadable, "m_IsReadable", kMeshFieldMeta);
        transfer.Transfer(m_KeepVertices, "m_KeepVertices", kMeshFieldMeta);
        transfer.Transfer(m_KeepIndices, "m_KeepIndices", kMeshFieldMeta);
        transfer.Align();
        transfer.Transfer(m_SharedData->m_IndexFormat, "m_IndexFormat", kMeshFieldMeta);

        const bool compressed = m_MeshCompression != 0 && (transfer.GetFlags() & kTransferObjectCopy) == 0;
        if (compressed)
        {
            dynamic_array<uint8_t> noIndices(MemLabelIdentifier::TempAlloc);
            transfer.Transfer(noIndices, "m_IndexBuffer", kMeshFieldMeta);
        }
        else
        {
            transfer.Transfer(m_SharedData->indexData, "m_IndexBuffer", kMeshFieldMeta);
            if (kReading && IsSwapping(transfer))
                SwapIndexBytes();
        }
        transfer.Align();

        dynamic_array<BoneWeights4> storedSkin(MemLabelIdentifier::TempAlloc);
        if (kReading && transfer.IsVersionSmallerOrEqual(8))
        {
            transfer.Transfer(storedSkin, "m_Skin", kMeshFieldMeta);
            transfer.Align();
        }

        if (compressed)
        {
            VertexData noVertices;
            transfer.Transfer(noVertices, "m_VertexData", kMeshFieldMeta);
        }
        else if (kReading && transfer.IsVersionSmallerOrEqual(5))
            TransferSeparateVertexArrays(transfer);
        else
        {
            transfer.Transfer(m_SharedData->m_VertexData, "m_VertexData", kMeshFieldMeta);
            if (kReading && IsSwapping(transfer))
                m_SharedData->m_VertexData.SwapByteOrder();
        }
        transfer.Align();
        if (kReading && !compressed)
            TakeStoredSkin(storedSkin);

        CompressedMesh record;
        if (!kReading && compressed)
            record.Compress(*this, GetMeshCompressionSettings(m_MeshCompression));
        transfer.Transfer(record, "m_CompressedMesh", kMeshFieldMeta);
        if (kReading && compressed && transfer.DidReadLastProperty())
        {
            if (transfer.IsVersionSmallerOrEqual(10) && m_SharedData->m_IndexFormat > 1)
                m_SharedData->m_IndexFormat = kIndexFormat16;
            record.Decompress(*this);
        }

        transfer.Transfer(m_LocalAABB, "m_LocalAABB", kMeshFieldMeta);
        transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags", kMeshFieldMeta);
        // Baked collision meshes belong to a 3D physics module; there is none, so the bytes are
        // read past and dropped, and written empty.
        dynamic_array<uint8_t> bakedConvex(MemLabelIdentifier::TempAlloc);
        dynamic_array<uint8_t> bakedTriangles(MemLabelIdentifier::TempAlloc);
        transfer.Transfer(bakedConvex, "m_BakedConvexCollisionMesh", kMeshFieldMeta);
        transfer.Align();
        transfer.Transfer(bakedTriangles, "m_BakedTriangleCollisionMesh", kMeshFieldMeta);
        transfer.Align();
        transfer.Transfer(m_MeshMetrics[0], "m_MeshMetrics[0]");
        transfer.Transfer(m_MeshMetrics[1], "m_MeshMetrics[1]");
        transfer.Align();
        transfer.TransferStreamingInfo("m_StreamData", m_StreamData);

        if constexpr (kReading)
        {
            ClampSubMeshesToIndexBuffer();
            m_SharedData->FreeSkinCaches();
            m_MaxBoneIndex = -1;
            m_ChangeFlags |= kVerticesChanged | kIndicesChanged;
        }
    }
}
