#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kWeightUnits = 31;

// What a record may decode to: vertices whose packed counts fit the unpackers, and no more bytes
// than a generous multiple of what the record holds (bit size 0 stores any number of equal values
// in no bytes), so that a damaged count never sizes a huge allocation.
constexpr uint64_t kMaxDecodedVertices = uint64_t(1) << 24;
constexpr uint64_t kDecodedBytesAllowance = uint64_t(1) << 20;
constexpr uint64_t kMaxDecodedBytesPerStoredByte = 128;

const char* const kCorruptMessage = "Corrupt compressed mesh";
const char* const kUnknownIndexFormatMessage = "Unknown mesh index format %i\n";

// The channel as dimension floats per vertex (zeros where the channel is absent).
void ChannelAsFloats(const VertexData& data, int32_t channel, uint32_t dimension, dynamic_array<float>& out)
{
    const uint32_t count = data.GetVertexCount();
    out.resize_initialized(size_t(count) * dimension, 0.0f);
    if (!data.HasChannel(channel) || count == 0)
        return;
    VertexChannelsInfo layout{};
    layout.channels[channel] = VertexChannelInfo{0, 0, kVertexFormatFloat, uint8_t(dimension)};
    StreamInfo streams[kVertexStreamCount];
    streams[0] = StreamInfo{ChannelBit(channel), 0, 4 * dimension};
    CopyVertexChannels(count, ChannelBit(channel), data.GetChannels(), data.GetStreams(), data.GetDataPtr(), layout, streams, reinterpret_cast<uint8_t*>(out.data()));
}

uint32_t ClampedWeightUnits(float weight)
{
    if (!(weight > 0.0f))
        return 0; // NaN and negative weights count as 0
    return weight >= 1.0f ? kWeightUnits : uint32_t(weight * float(kWeightUnits));
}

void EncodeSkin(const BoneWeight* records, uint32_t count, dynamic_array<uint32_t>& weights, dynamic_array<uint32_t>& bones)
{
    for (uint32_t v = 0; v < count; ++v)
    {
        const BoneWeight& record = records[v];
        int32_t last = 0;
        for (int32_t m = 1; m < 4; ++m)
            if (record.weight[m] != 0.0f)
                last = m;
        uint32_t total = 0;
        for (int32_t m = 0; m < 3 && m <= last && total <= kWeightUnits - 1; ++m)
        {
            const uint32_t q = ClampedWeightUnits(record.weight[m]);
            weights.push_back(q);
            bones.push_back(uint32_t(record.boneIndex[m]));
            total += q;
        }
        if (total > kWeightUnits - 1)
            continue;
        if (last == 3)
            bones.push_back(uint32_t(record.boneIndex[3])); // its weight is what is left of 31
        else
            weights.back() += kWeightUnits - total;
    }
}

void DecodeSkin(const PackedIntVector& storedWeights, const PackedIntVector& storedBones, uint32_t count, dynamic_array<BoneWeight>& records)
{
    records.resize_initialized(count, BoneWeight());
    // A vertex takes at most three stored weights and four bones.
    dynamic_array<uint32_t> weights(MemLabelIdentifier::TempAlloc);
    dynamic_array<uint32_t> bones(MemLabelIdentifier::TempAlloc);
    weights.resize_uninitialized(std::min<uint64_t>(storedWeights.m_NumItems, uint64_t(count) * 3));
    bones.resize_uninitialized(std::min<uint64_t>(storedBones.m_NumItems, uint64_t(count) * 4));
    storedWeights.UnpackInts(weights.data(), weights.size());
    storedBones.UnpackInts(bones.data(), bones.size());
    size_t nextBone = 0;
    auto takeBone = [&] { return nextBone < bones.size() ? int32_t(bones[nextBone++]) : 0; };
    uint32_t vertex = 0;
    uint32_t slot = 0;
    uint32_t total = 0;
    for (size_t i = 0; i < weights.size() && vertex < count; ++i)
    {
        BoneWeight& record = records[vertex];
        record.weight[slot] = float(weights[i]) / float(kWeightUnits);
        record.boneIndex[slot] = takeBone();
        total += weights[i];
        ++slot;
        if (total >= kWeightUnits)
        {
            ++vertex;
            slot = 0;
            total = 0;
        }
        else if (slot == 3)
        {
            record.weight[3] = float(kWeightUnits - total) / float(kWeightUnits);
            record.boneIndex[3] = takeBone();
            ++vertex;
            slot = 0;
            total = 0;
        }
    }
}

uint64_t StoredBytes(const CompressedMesh& record)
{
    return uint64_t(record.m_Vertices.m_Data.size()) + record.m_UV.m_Data.size() + record.m_Normals.m_Data.size() + record.m_NormalSigns.m_Data.size() +
           record.m_Tangents.m_Data.size() + record.m_TangentSigns.m_Data.size() + record.m_FloatColors.m_Data.size() + record.m_Weights.m_Data.size() +
           record.m_BoneIndices.m_Data.size() + record.m_Triangles.m_Data.size();
}

// The decoded channels and their formats (the defaults, with float texture coordinates of their
// stored dimensions and float colours outside [0, 1]).
uint32_t DecodedChannels(const CompressedMesh& record, uint64_t vertexCount, VertexChannelFormats& formats)
{
    formats = GetDefaultVertexChannelFormats();
    uint32_t mask = 0;
    if (record.m_Vertices.m_NumItems != 0)
        mask |= ChannelBit(kShaderChannelVertex);
    if (record.m_Normals.m_NumItems != 0)
        mask |= ChannelBit(kShaderChannelNormal);
    if (record.m_UVInfo != 0)
    {
        for (int32_t i = 0; i < kShaderChannelTexCoordCount; ++i)
        {
            const uint32_t info = (record.m_UVInfo >> (4 * i)) & 0xFu;
            if ((info & 4u) == 0)
                continue;
            mask |= ChannelBit(kShaderChannelTexCoord0 + i);
            formats.Set(kShaderChannelTexCoord0 + i, kVertexFormatFloat, (info & 3u) + 1);
        }
    }
    else if (record.m_UV.m_NumItems != 0)
    {
        mask |= ChannelBit(kShaderChannelTexCoord0);
        if (uint64_t(record.m_UV.m_NumItems) == 4 * vertexCount)
            mask |= ChannelBit(kShaderChannelTexCoord0 + 1);
    }
    if (record.m_Tangents.m_NumItems != 0)
        mask |= ChannelBit(kShaderChannelTangent);
    if (record.m_FloatColors.m_NumItems != 0)
    {
        mask |= ChannelBit(kShaderChannelColor);
        const float start = record.m_FloatColors.m_Start;
        if (start < 0.0f || start + record.m_FloatColors.m_Range > 1.0f)
            formats.Set(kShaderChannelColor, kVertexFormatFloat, 4);
    }
    if (record.m_Weights.m_NumItems != 0)
        mask |= kSkinChannelsMask;
    return mask;
}

// x and y were unpacked into the channel; z (and w for the tangent) come from the signs.
void CompleteUnitVectors(VertexData& data, int32_t channel, const dynamic_array<uint32_t>& signs, uint32_t signsPerVertex)
{
    uint32_t stride = 0;
    uint8_t* p = data.GetChannelDataPointer(channel, 0, stride);
    if (p == nullptr)
        return;
    const uint32_t count = data.GetVertexCount();
    for (uint32_t v = 0; v < count; ++v, p += stride)
    {
        float c[4];
        std::memcpy(c, p, 8);
        const float squares = c[0] * c[0] + c[1] * c[1];
        const float rest = 1.0f - squares;
        if (rest >= 0.0f)
            c[2] = std::sqrt(rest);
        else
        {
            const float length = std::sqrt(squares);
            c[0] /= length;
            c[1] /= length;
            c[2] = 0.0f;
        }
        if (signs[size_t(v) * signsPerVertex] == 0)
            c[2] = -c[2];
        std::memcpy(p, c, 12);
        if (signsPerVertex == 2)
        {
            const float w = signs[size_t(v) * 2 + 1] == 1 ? 1.0f : -1.0f;
            std::memcpy(p + 12, &w, 4);
        }
    }
}
} // namespace

const MeshCompressionBits& GetMeshCompressionSettings(int32_t level)
{
    static const MeshCompressionBits kLevels[4] = {
        {-1, -1, -1, -1},
        {20, 10, 16, 8},
        {16, 8, 10, 6},
        {10, 6, 8, 4},
    };
    return kLevels[level >= 1 && level <= 3 ? level : 0];
}

void CompressedMesh::Compress(Mesh& mesh, const MeshCompressionBits& bits)
{
    *this = CompressedMesh();
    const VertexData& data = mesh.GetVertexData();
    const uint32_t count = data.GetVertexCount();
    // The packers count items in ints: every texture coordinate of a vertex must fit.
    if (uint64_t(count) * kShaderChannelTexCoordCount * 4 > uint64_t(INT_MAX))
    {
        ErrorStringMsg("A mesh of %u vertices is too large to be compressed", count);
        return;
    }
    const int32_t n = int32_t(count);
    dynamic_array<float> floats(MemLabelIdentifier::TempAlloc);

    ChannelAsFloats(data, kShaderChannelVertex, 3, floats);
    m_Vertices.PackFloats(floats.data(), 3, 12, n, bits.positions, false);

    const dynamic_array<uint8_t>& indices = mesh.GetIndexBuffer();
    if (mesh.GetIndexFormat() == Mesh::kIndexFormat16)
    {
        dynamic_array<uint16_t> values(MemLabelIdentifier::TempAlloc);
        values.resize_uninitialized(indices.size() / 2);
        if (!values.empty())
            std::memcpy(values.data(), indices.data(), values.size() * 2);
        m_Triangles.PackInts(values.data(), values.size());
    }
    else if (mesh.GetIndexFormat() == Mesh::kIndexFormat32)
    {
        dynamic_array<uint32_t> values(MemLabelIdentifier::TempAlloc);
        values.resize_uninitialized(indices.size() / 4);
        if (!values.empty())
            std::memcpy(values.data(), indices.data(), values.size() * 4);
        m_Triangles.PackInts(values.data(), values.size());
    }
    else
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, kUnknownIndexFormatMessage, int(mesh.GetIndexFormat()));

    dynamic_array<float> texCoords(MemLabelIdentifier::TempAlloc);
    for (int32_t i = 0; i < kShaderChannelTexCoordCount; ++i)
    {
        const int32_t channel = kShaderChannelTexCoord0 + i;
        if (!data.HasChannel(channel))
            continue;
        const uint32_t dimension = data.GetChannel(channel).dimension & 0xF;
        m_UVInfo |= (4u | (dimension - 1)) << (4 * i);
        ChannelAsFloats(data, channel, dimension, floats);
        const size_t at = texCoords.size();
        texCoords.resize_uninitialized(at + floats.size());
        std::copy(floats.begin(), floats.end(), texCoords.begin() + at);
    }
    if (!texCoords.empty())
        m_UV.PackFloats(texCoords.data(), int32_t(texCoords.size()), 0, 1, bits.texCoords, true);

    dynamic_array<uint32_t> signs(MemLabelIdentifier::TempAlloc);
    if (data.HasChannel(kShaderChannelNormal))
    {
        ChannelAsFloats(data, kShaderChannelNormal, 3, floats);
        m_Normals.PackFloats(floats.data(), 2, 12, n, bits.normals, false);
        signs.resize_uninitialized(count);
        for (uint32_t v = 0; v < count; ++v)
            signs[v] = floats[size_t(v) * 3 + 2] > 0.0f ? 1u : 0u;
        m_NormalSigns.PackInts(signs.data(), signs.size());
    }
    if (data.HasChannel(kShaderChannelTangent))
    {
        ChannelAsFloats(data, kShaderChannelTangent, 4, floats);
        m_Tangents.PackFloats(floats.data(), 2, 16, n, bits.normals, false);
        signs.resize_uninitialized(size_t(count) * 2);
        for (uint32_t v = 0; v < count; ++v)
        {
            signs[size_t(v) * 2] = floats[size_t(v) * 4 + 2] > 0.0f ? 1u : 0u;
            signs[size_t(v) * 2 + 1] = floats[size_t(v) * 4 + 3] > 0.0f ? 1u : 0u;
        }
        m_TangentSigns.PackInts(signs.data(), signs.size());
    }
    if (data.HasChannel(kShaderChannelColor))
    {
        ChannelAsFloats(data, kShaderChannelColor, 4, floats);
        m_FloatColors.PackFloats(floats.data(), 4, 16, n, bits.colors, false);
    }
    if (data.HasChannel(kShaderChannelBlendIndices))
    {
        if (const BoneWeight* records = mesh.GetBoneWeights())
        {
            dynamic_array<uint32_t> weights(MemLabelIdentifier::TempAlloc);
            dynamic_array<uint32_t> bones(MemLabelIdentifier::TempAlloc);
            EncodeSkin(records, count, weights, bones);
            m_Weights.PackInts(weights.data(), weights.size());
            m_BoneIndices.PackInts(bones.data(), bones.size());
        }
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const uint64_t n = m_Vertices.m_NumItems / 3;
    bool corrupt = m_Vertices.m_NumItems % 3 != 0;
    corrupt = corrupt || (m_Normals.m_NumItems != 0 && (m_Normals.m_NumItems != 2 * n || m_NormalSigns.m_NumItems != n));
    corrupt = corrupt || (m_Tangents.m_NumItems != 0 && (m_Tangents.m_NumItems != 2 * n || m_TangentSigns.m_NumItems != 2 * n));
    corrupt = corrupt || (m_FloatColors.m_NumItems != 0 && m_FloatColors.m_NumItems != 4 * n);

    VertexChannelFormats formats;
    const uint32_t mask = corrupt ? 0 : DecodedChannels(*this, n, formats);
    const int32_t indexFormat = mesh.GetIndexFormat();
    const uint32_t indexSize = indexFormat == Mesh::kIndexFormat32 ? 4 : 2;
    if (!corrupt)
    {
        // The size the decoded vertices and indices take, checked before anything is sized.
        uint64_t vertexSize = 0;
        for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
            if ((mask & ChannelBit(channel)) != 0)
                vertexSize += GetVertexFormatSize(formats.Format(channel)) * formats.Dimension(channel);
        const uint64_t decoded = n * (vertexSize + 16 * kVertexStreamCount) + uint64_t(m_Triangles.m_NumItems) * indexSize;
        corrupt = n > kMaxDecodedVertices || decoded > kDecodedBytesAllowance + kMaxDecodedBytesPerStoredByte * StoredBytes(*this);
    }
    if (corrupt)
    {
        DebugStringToFile(kCorruptMessage, kLogModeError, __FILE__, __LINE__);
        return false;
    }
    const uint32_t count = uint32_t(n);

    if (indexFormat == Mesh::kIndexFormat16 || indexFormat == Mesh::kIndexFormat32)
    {
        dynamic_array<uint8_t>& indices = mesh.GetIndexBuffer();
        indices.resize_uninitialized(size_t(m_Triangles.m_NumItems) * indexSize);
        if (indexFormat == Mesh::kIndexFormat32)
        {
            dynamic_array<uint32_t> values(MemLabelIdentifier::TempAlloc);
            values.resize_uninitialized(m_Triangles.m_NumItems);
            m_Triangles.UnpackInts(values.data(), values.size());
            if (!values.empty())
                std::memcpy(indices.data(), values.data(), indices.size());
        }
        else
        {
            dynamic_array<uint16_t> values(MemLabelIdentifier::TempAlloc);
            values.resize_uninitialized(m_Triangles.m_NumItems);
            m_Triangles.UnpackInts(values.data(), values.size());
            if (!values.empty())
                std::memcpy(indices.data(), values.data(), indices.size());
        }
    }
    else
        DebugStringToFileFormat(kLogModeError, __FILE__, __LINE__, 0, kUnknownIndexFormatMessage, int(indexFormat));

    mesh.ResizeVertices(count, mask, &formats);
    VertexData& data = mesh.GetVertexData();
    // What the record does not fill stays zero, whatever the mesh held before.
    if (data.GetDataPtr() != nullptr)
        std::memset(data.GetDataPtr(), 0, size_t(data.GetDataSize()));
    if (count == 0)
        return true;

    uint32_t stride = 0;
    if (uint8_t* positions = data.GetChannelDataPointer(kShaderChannelVertex, 0, stride))
        m_Vertices.UnpackFloats(reinterpret_cast<float*>(positions), 3, int32_t(stride), 0, int32_t(count));

    uint64_t texCoordItem = 0;
    for (int32_t channel = kShaderChannelTexCoord0; channel < kShaderChannelTexCoord0 + kShaderChannelTexCoordCount; ++channel)
    {
        if ((mask & ChannelBit(channel)) == 0)
            continue;
        const uint32_t dimension = formats.Dimension(channel);
        if (uint8_t* p = data.GetChannelDataPointer(channel, 0, stride))
            m_UV.UnpackFloats(reinterpret_cast<float*>(p), int32_t(dimension), int32_t(stride), int32_t(texCoordItem), int32_t(count));
        texCoordItem += uint64_t(count) * dimension;
    }

    dynamic_array<uint32_t> signs(MemLabelIdentifier::TempAlloc);
    if (uint8_t* p = data.GetChannelDataPointer(kShaderChannelNormal, 0, stride))
    {
        m_Normals.UnpackFloats(reinterpret_cast<float*>(p), 2, int32_t(stride), 0, int32_t(count));
        signs.resize_uninitialized(count);
        m_NormalSigns.UnpackInts(signs.data(), signs.size());
        CompleteUnitVectors(data, kShaderChannelNormal, signs, 1);
    }
    if (uint8_t* p = data.GetChannelDataPointer(kShaderChannelTangent, 0, stride))
    {
        m_Tangents.UnpackFloats(reinterpret_cast<float*>(p), 2, int32_t(stride), 0, int32_t(count));
        signs.resize_uninitialized(size_t(count) * 2);
        m_TangentSigns.UnpackInts(signs.data(), signs.size());
        CompleteUnitVectors(data, kShaderChannelTangent, signs, 2);
    }
    if (data.HasChannel(kShaderChannelColor))
    {
        dynamic_array<float> colors(MemLabelIdentifier::TempAlloc);
        colors.resize_initialized(size_t(count) * 4, 0.0f);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16, 0, int32_t(count));
        VertexChannelsInfo layout{};
        layout.channels[kShaderChannelColor] = VertexChannelInfo{0, 0, kVertexFormatFloat, 4};
        StreamInfo streams[kVertexStreamCount];
        streams[0] = StreamInfo{ChannelBit(kShaderChannelColor), 0, 16};
        CopyVertexChannels(count, ChannelBit(kShaderChannelColor), layout, streams, reinterpret_cast<const uint8_t*>(colors.data()), data.GetChannels(), data.GetStreams(),
                           data.GetDataPtr());
    }
    if ((mask & kSkinChannelsMask) != 0)
    {
        dynamic_array<BoneWeight> records(MemLabelIdentifier::TempAlloc);
        DecodeSkin(m_Weights, m_BoneIndices, count, records);
        mesh.SetBoneWeights(records.data(), count);
    }
    return true;
}
