#include "Runtime/Graphics/Mesh/Mesh.h"
#include <cstring>
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"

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

Mesh::Mesh()
    : m_IndexBuffer(MemLabelIdentifier::VertexData), m_IndexFormat(kIndexFormat16), m_BoneWeightsCache(MemLabelIdentifier::VertexData)
{
}

VertexChannelOrder Mesh::GetStreamLayout(uint32_t channelMask) const
{
    if ((channelMask & ChannelBit(kShaderChannelBlendIndices)) == 0)
        return m_VertexData.GetChannelOrder();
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
    channelMask &= kAllVertexChannelsMask;
    const uint32_t oldMask = m_VertexData.GetChannelMask();
    bool formatsDiffer = false;
    if (formats != nullptr)
    {
        const VertexChannelFormats current = GetVertexChannelFormats(m_VertexData);
        for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
            if ((channelMask & ChannelBit(channel)) != 0 && current.formats[channel] != formats->formats[channel])
                formatsDiffer = true;
    }
    if (vertexCount == m_VertexData.GetVertexCount() && channelMask == oldMask && !formatsDiffer)
        return;
    const uint32_t addMask = formats != nullptr ? channelMask : channelMask & ~oldMask;
    m_VertexData.Resize(vertexCount, addMask, oldMask & ~channelMask, GetStreamLayout(channelMask), formats != nullptr ? *formats : GetDefaultVertexChannelFormats());
    m_BoneWeightsCache.free_storage();
}

void Mesh::SetBoneWeights(const BoneWeight* values, uint32_t count)
{
    m_BoneWeightsCache.free_storage();
    const uint32_t vertexCount = m_VertexData.GetVertexCount();
    const uint32_t oldMask = m_VertexData.GetChannelMask();
    if (count == 0)
    {
        if ((oldMask & kSkinChannelsMask) != 0)
            m_VertexData.Resize(vertexCount, 0, kSkinChannelsMask, GetStreamLayout(oldMask & ~kSkinChannelsMask), GetDefaultVertexChannelFormats());
        return;
    }
    const uint32_t mask = oldMask | kSkinChannelsMask;
    m_VertexData.Resize(vertexCount, kSkinChannelsMask, 0, GetStreamLayout(mask), GetDefaultVertexChannelFormats());
    uint32_t weightStride = 0;
    uint32_t boneStride = 0;
    uint8_t* weights = m_VertexData.GetChannelDataPointer(kShaderChannelBlendWeights, 0, weightStride);
    uint8_t* bones = m_VertexData.GetChannelDataPointer(kShaderChannelBlendIndices, 0, boneStride);
    if (weights == nullptr || bones == nullptr)
        return;
    const uint32_t copied = count < vertexCount ? count : vertexCount;
    for (uint32_t v = 0; v < copied; ++v, weights += weightStride, bones += boneStride)
    {
        std::memcpy(weights, values[v].weight, sizeof(values[v].weight));
        std::memcpy(bones, values[v].boneIndex, sizeof(values[v].boneIndex));
    }
}

const BoneWeight* Mesh::GetBoneWeights()
{
    if (!m_VertexData.HasChannel(kShaderChannelBlendIndices))
        return nullptr;
    const VertexChannelInfo& weights = m_VertexData.GetChannel(kShaderChannelBlendWeights);
    const VertexChannelInfo& bones = m_VertexData.GetChannel(kShaderChannelBlendIndices);
    const StreamInfo& stream = m_VertexData.GetStream(bones.stream);
    const bool recordStream = m_VertexData.HasChannel(kShaderChannelBlendWeights) && weights.stream == bones.stream && weights.format == kVertexFormatFloat &&
                              (weights.dimension & 0xF) == 4 && weights.offset == 0 && bones.format == kVertexFormatUInt32 && (bones.dimension & 0xF) == 4 &&
                              bones.offset == 16 && stream.channelMask == kSkinChannelsMask && stream.stride == sizeof(BoneWeight);
    if (recordStream && m_VertexData.GetDataPtr() != nullptr)
        return reinterpret_cast<const BoneWeight*>(m_VertexData.GetDataPtr() + stream.offset);
    const uint32_t count = m_VertexData.GetVertexCount();
    if (m_BoneWeightsCache.size() == count && count != 0)
        return m_BoneWeightsCache.data();

    // The two channels converted into records of their own.
    VertexChannelsInfo recordLayout{};
    recordLayout.channels[kShaderChannelBlendWeights] = VertexChannelInfo{0, 0, kVertexFormatFloat, 4};
    recordLayout.channels[kShaderChannelBlendIndices] = VertexChannelInfo{0, 16, kVertexFormatSInt32, 4};
    StreamInfo recordStreams[kVertexStreamCount];
    recordStreams[0] = StreamInfo{kSkinChannelsMask, 0, sizeof(BoneWeight)};
    m_BoneWeightsCache.resize_initialized(count, BoneWeight());
    if (count == 0)
        return m_BoneWeightsCache.data();
    uint8_t* records = reinterpret_cast<uint8_t*>(m_BoneWeightsCache.data());
    CopyVertexChannels(count, kSkinChannelsMask, m_VertexData.GetChannels(), m_VertexData.GetStreams(), m_VertexData.GetDataPtr(), recordLayout, recordStreams, records);
    if (!m_VertexData.HasChannel(kShaderChannelBlendWeights))
        for (BoneWeight& record : m_BoneWeightsCache)
            record.weight[0] = 1.0f;
    return m_BoneWeightsCache.data();
}
