#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include <cstring>

SharedMeshData::SharedMeshData(MemLabelId label)
    : SharedMeshDataBase(label), m_SubMeshes(label), m_BindPose(label), m_OneBoneWeights(label), m_TwoBoneWeights(label), m_FourBoneWeights(label)
{
    m_SubMeshes.resize_initialized(1, ::SubMesh());
}

SharedMeshData::SharedMeshData(MemLabelId label, const SharedMeshData& other)
    : SharedMeshDataBase(label), m_SubMeshes(label), m_BindPose(label), m_OneBoneWeights(label), m_TwoBoneWeights(label), m_FourBoneWeights(label),
      m_IndexFormat(other.m_IndexFormat)
{
    vertexData = other.vertexData;
    indexData = other.indexData;
    subMeshes = other.subMeshes;
    m_VertexData.CopyFrom(other.m_VertexData);
    m_SubMeshes = other.m_SubMeshes;
    m_BindPose = other.m_BindPose;
    m_OneBoneWeights = other.m_OneBoneWeights;
    m_TwoBoneWeights = other.m_TwoBoneWeights;
    m_FourBoneWeights = other.m_FourBoneWeights;
    m_Shapes.vertices = other.m_Shapes.vertices;
    m_Shapes.shapes = other.m_Shapes.shapes;
    m_Shapes.channels = other.m_Shapes.channels;
    m_Shapes.fullWeights = other.m_Shapes.fullWeights;
}

void SharedMeshData::FreeSkinCaches()
{
    m_OneBoneWeights.free_storage();
    m_TwoBoneWeights.free_storage();
    m_FourBoneWeights.free_storage();
}

namespace
{
// The blend weights and indices laid out as the four-bone records themselves, alone in their stream.
const BoneWeight* SharedMeshSkinStreamRecords(const VertexData& vertices)
{
    const VertexChannelInfo& weights = vertices.GetChannel(kShaderChannelBlendWeights);
    const VertexChannelInfo& bones = vertices.GetChannel(kShaderChannelBlendIndices);
    const StreamInfo& stream = vertices.GetStream(bones.stream);
    const bool recordStream = vertices.HasChannel(kShaderChannelBlendWeights) && weights.stream == bones.stream && weights.format == kVertexFormatFloat &&
                              (weights.dimension & 0xF) == 4 && weights.offset == 0 && bones.format == kVertexFormatUInt32 && (bones.dimension & 0xF) == 4 &&
                              bones.offset == 16 && stream.channelMask == kSkinChannelsMask && stream.stride == sizeof(BoneWeight);
    if (!recordStream || vertices.GetDataPtr() == nullptr || uint64_t(stream.offset) + uint64_t(stream.stride) * vertices.GetVertexCount() > vertices.GetDataSize())
        return nullptr;
    return reinterpret_cast<const BoneWeight*>(vertices.GetDataPtr() + stream.offset);
}
} // namespace

const void* SharedMeshData::GetBoneWeights(uint32_t influences)
{
    if (!m_VertexData.HasChannel(kShaderChannelBlendIndices) || (influences != 1 && influences != 2 && influences != 4))
        return nullptr;
    const uint32_t count = m_VertexData.GetVertexCount();
    const BoneWeight* records = SharedMeshSkinStreamRecords(m_VertexData);
    if (records == nullptr)
    {
        if (m_FourBoneWeights.size() != count || count == 0)
        {
            // The two channels converted into records of their own.
            VertexChannelsInfo recordLayout{};
            recordLayout.channels[kShaderChannelBlendWeights] = VertexChannelInfo{0, 0, kVertexFormatFloat, 4};
            recordLayout.channels[kShaderChannelBlendIndices] = VertexChannelInfo{0, 16, kVertexFormatSInt32, 4};
            StreamInfo recordStreams[kVertexStreamCount];
            recordStreams[0] = StreamInfo{kSkinChannelsMask, 0, sizeof(BoneWeight)};
            m_FourBoneWeights.resize_initialized(count, BoneWeight());
            if (count != 0 && m_VertexData.GetDataPtr() != nullptr)
                CopyVertexChannels(count, kSkinChannelsMask, m_VertexData.GetChannels(), m_VertexData.GetStreams(), m_VertexData.GetDataPtr(), recordLayout,
                                   recordStreams, reinterpret_cast<uint8_t*>(m_FourBoneWeights.data()));
            if (!m_VertexData.HasChannel(kShaderChannelBlendWeights))
                for (BoneWeight& record : m_FourBoneWeights)
                    record.weight[0] = 1.0f;
        }
        records = m_FourBoneWeights.data();
    }
    if (influences == 4)
        return records;
    if (influences == 1)
    {
        if (m_OneBoneWeights.size() != count || count == 0)
        {
            m_OneBoneWeights.resize_uninitialized(count);
            for (uint32_t v = 0; v < count; ++v)
                m_OneBoneWeights[v] = uint32_t(records[v].boneIndex[0]);
        }
        return m_OneBoneWeights.data();
    }
    if (m_TwoBoneWeights.size() != count || count == 0)
    {
        m_TwoBoneWeights.resize_uninitialized(count);
        for (uint32_t v = 0; v < count; ++v)
        {
            const float sum = records[v].weight[0] + records[v].weight[1];
            BoneWeight2& out = m_TwoBoneWeights[v];
            // Both weights 0 would divide by zero: the whole weight goes to the first bone.
            out.weight[0] = sum > 0.0f ? records[v].weight[0] / sum : 1.0f;
            out.weight[1] = sum > 0.0f ? records[v].weight[1] / sum : 0.0f;
            out.boneIndex[0] = records[v].boneIndex[0];
            out.boneIndex[1] = records[v].boneIndex[1];
        }
    }
    return m_TwoBoneWeights.data();
}
