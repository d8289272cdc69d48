// Compressed meshes: a mesh through the encoder and back at each level (errors bounded by half a
// quantisation step of the level's bit sizes), the skin's coding in 31sts, normals rebuilt from
// x and y, records whose counts disagree, records that hold too little, and a record read from
// bytes laid out here by hand. (The packing of the bit vectors themselves is the
// PackedBitVector suite's.)
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace transfertest;

namespace
{

template<class T>
std::vector<T> ChannelValues(const Mesh& mesh, int32_t channel, uint32_t components)
{
    std::vector<T> values;
    uint32_t stride = 0;
    const uint8_t* p = mesh.GetVertexData().GetChannelDataPointer(channel, 0, stride);
    for (uint32_t v = 0; p != nullptr && v < mesh.GetVertexCount(); ++v, p += stride)
        for (uint32_t k = 0; k < components; ++k)
        {
            T value;
            std::memcpy(&value, p + k * sizeof(T), sizeof(T));
            values.push_back(value);
        }
    return values;
}

template<class T>
void SetChannel(Mesh& mesh, int32_t channel, const std::vector<T>& values, uint32_t components)
{
    uint32_t stride = 0;
    uint8_t* p = mesh.GetVertexData().GetChannelDataPointer(channel, 0, stride);
    ASSERT_NE(nullptr, p);
    for (uint32_t v = 0; v < mesh.GetVertexCount(); ++v, p += stride)
        std::memcpy(p, &values[size_t(v) * components], components * sizeof(T));
}

void SetIndices16(Mesh& mesh, const std::vector<uint16_t>& indices)
{
    mesh.GetIndexBuffer().resize_uninitialized(indices.size() * 2);
    std::memcpy(mesh.GetIndexBuffer().data(), indices.data(), indices.size() * 2);
}

std::vector<uint16_t> Indices16(const Mesh& mesh)
{
    std::vector<uint16_t> indices(mesh.GetIndexBuffer().size() / 2);
    if (!indices.empty())
        std::memcpy(indices.data(), mesh.GetIndexBuffer().data(), indices.size() * 2);
    return indices;
}

// Half a step of bits over the values' range.
float HalfStep(const std::vector<float>& values, int bits)
{
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    return (*high - *low) / float((1u << bits) - 1) * 0.5f + 1e-6f;
}

std::vector<uint32_t> Unpacked(const PackedIntVector& v)
{
    std::vector<uint32_t> values(v.m_NumItems);
    v.UnpackInts(values.data());
    return values;
}

const std::vector<float> kPositions = {0, 0, 0, 1, 0.25f, -2, -3, 4, 0.5f, 2, 2, 2};
const std::vector<float> kNormals = {0, 0, 1, 0.6f, 0, -0.8f, 0, -1, 0, 0.48f, 0.6f, 0.64f};
const std::vector<float> kTangents = {1, 0, 0, 1, 0, 0, -1, -1, 0.6f, 0.8f, 0, 1, 0, 0.6f, -0.8f, -1};
const std::vector<float> kUVs = {0, 0, 1, 1, 0.5f, 0.25f, 0.75f, 0.125f};
const std::vector<float> kUV2s = {1, 2, 3, 4, 5, 6, -1, -2, -3, 0, 0, 0};
const std::vector<uint8_t> kColors = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 17, 34, 51, 68};

void MakeMesh(Mesh& mesh)
{
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.Set(kShaderChannelTexCoord0 + 2, kVertexFormatFloat, 3);
    mesh.ResizeVertices(4, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelColor) |
                               ChannelBit(kShaderChannelTexCoord0) | ChannelBit(kShaderChannelTexCoord0 + 2),
                        &formats);
    SetChannel(mesh, kShaderChannelVertex, kPositions, 3);
    SetChannel(mesh, kShaderChannelNormal, kNormals, 3);
    SetChannel(mesh, kShaderChannelTangent, kTangents, 4);
    SetChannel(mesh, kShaderChannelColor, kColors, 4);
    SetChannel(mesh, kShaderChannelTexCoord0, kUVs, 2);
    SetChannel(mesh, kShaderChannelTexCoord0 + 2, kUV2s, 3);
    SetIndices16(mesh, {0, 1, 2, 2, 3, 0});
}

void ExpectNear(const std::vector<float>& expected, const std::vector<float>& actual, float tolerance)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(expected[i], actual[i], tolerance) << i;
}
} // namespace

TEST(CompressedMesh, RoundTripAtEachLevel)
{
    for (int32_t level = 1; level <= 3; ++level)
    {
        SCOPED_TRACE(level);
        const MeshCompressionBits& bits = GetMeshCompressionSettings(level);
        Mesh mesh;
        MakeMesh(mesh);
        CompressedMesh record;
        record.Compress(mesh, bits);
        EXPECT_EQ((4u | 1u) | (4u | 2u) << 8, record.m_UVInfo) << "uv of 2, uv3 of 3 floats";

        Mesh decoded;
        ASSERT_TRUE(record.Decompress(decoded));
        EXPECT_EQ(mesh.GetVertexData().GetChannelMask(), decoded.GetVertexData().GetChannelMask());
        EXPECT_EQ(3, decoded.GetVertexData().GetChannel(kShaderChannelTexCoord0 + 2).dimension);
        EXPECT_EQ(Indices16(mesh), Indices16(decoded));
        ExpectNear(kPositions, ChannelValues<float>(decoded, kShaderChannelVertex, 3), HalfStep(kPositions, bits.positions));
        // Texture coordinates share one range (here from -3 to 6), widened by its log2.
        std::vector<float> allUVs = kUVs;
        allUVs.insert(allUVs.end(), kUV2s.begin(), kUV2s.end());
        const int uvBits = std::min(24, bits.texCoords + 4); // ceil(log2 9)
        ExpectNear(kUVs, ChannelValues<float>(decoded, kShaderChannelTexCoord0, 2), HalfStep(allUVs, uvBits));
        ExpectNear(kUV2s, ChannelValues<float>(decoded, kShaderChannelTexCoord0 + 2, 3), HalfStep(allUVs, uvBits));

        // x and y within their steps; z follows from them, so the normals stay unit length.
        const std::vector<float> normals = ChannelValues<float>(decoded, kShaderChannelNormal, 3);
        const float step = 2.0f / float((1u << bits.normals) - 1);
        for (size_t v = 0; v < 4; ++v)
        {
            EXPECT_NEAR(kNormals[v * 3], normals[v * 3], step);
            EXPECT_NEAR(kNormals[v * 3 + 1], normals[v * 3 + 1], step);
            EXPECT_EQ(kNormals[v * 3 + 2] > 0, normals[v * 3 + 2] > 0) << v;
            EXPECT_NEAR(1.0f, std::sqrt(normals[v * 3] * normals[v * 3] + normals[v * 3 + 1] * normals[v * 3 + 1] + normals[v * 3 + 2] * normals[v * 3 + 2]), 1e-5f);
        }
        const std::vector<float> tangents = ChannelValues<float>(decoded, kShaderChannelTangent, 4);
        for (size_t v = 0; v < 4; ++v)
            EXPECT_EQ(kTangents[v * 4 + 3], tangents[v * 4 + 3]) << "w is the sign";

        // Byte colours are quantised over [0, 1] at the level's bits and come back as bytes.
        ASSERT_EQ(kVertexFormatColor, decoded.GetVertexData().GetChannel(kShaderChannelColor).format);
        const std::vector<uint8_t> colors = ChannelValues<uint8_t>(decoded, kShaderChannelColor, 4);
        const float colorStep = 255.0f / float((1u << bits.colors) - 1) * 0.5f + 0.5f;
        for (size_t i = 0; i < kColors.size(); ++i)
            EXPECT_NEAR(float(kColors[i]), float(colors[i]), colorStep) << i;
    }
}

TEST(CompressedMesh, BitSizesOfTheEncoder)
{
    struct Case
    {
        float uvRange;
        int32_t positionBits;
        uint8_t storedUVBits, storedPositionBits;
    };
    const Case cases[] = {
        {5.0f, 20, 19, 20}, // 16 + ceil(log2 5)
        {0.5f, 20, 16, 20},
        {1.0f, 30, 16, 24}, // at most 24 bits
    };
    for (const Case& c : cases)
    {
        Mesh mesh;
        mesh.ResizeVertices(2, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0));
        SetChannel(mesh, kShaderChannelVertex, std::vector<float>{0, 0, 0, 1, 1, 1}, 3);
        SetChannel(mesh, kShaderChannelTexCoord0, std::vector<float>{0, 0, c.uvRange, 0}, 2);
        CompressedMesh record;
        record.Compress(mesh, MeshCompressionBits{c.positionBits, 10, 16, 8});
        EXPECT_EQ(c.storedUVBits, record.m_UV.m_BitSize) << c.uvRange;
        EXPECT_EQ(c.storedPositionBits, record.m_Vertices.m_BitSize) << c.positionBits;
    }
    EXPECT_EQ(-1, GetMeshCompressionSettings(0).positions);
    EXPECT_EQ(-1, GetMeshCompressionSettings(7).colors);
    EXPECT_EQ(10, GetMeshCompressionSettings(3).positions);
}

TEST(CompressedMesh, SkinInThirtyFirsts)
{
    struct Case
    {
        const char* what;
        BoneWeight skin;
        std::vector<uint32_t> weights, bones;
        BoneWeight decoded;
    };
    const Case cases[] = {
        {"the last weight takes the remainder", {{0.5f, 0.5f, 0, 0}, {3, 5, 0, 0}}, {15, 16}, {3, 5}, {{15 / 31.0f, 16 / 31.0f, 0, 0}, {3, 5, 0, 0}}},
        {"four bones: the fourth weight is implied", {{0.25f, 0.25f, 0.25f, 0.25f}, {1, 2, 3, 4}}, {7, 7, 7}, {1, 2, 3, 4},
         {{7 / 31.0f, 7 / 31.0f, 7 / 31.0f, 10 / 31.0f}, {1, 2, 3, 4}}},
        {"no weights: all on the first bone", {{0, 0, 0, 0}, {6, 7, 8, 9}}, {31}, {6}, {{1, 0, 0, 0}, {6, 0, 0, 0}}},
        {"one whole weight", {{1, 0, 0, 0}, {2, 0, 0, 0}}, {31}, {2}, {{1, 0, 0, 0}, {2, 0, 0, 0}}},
        {"weights out of range count as 0 and 1", {{-0.5f, NAN, 7.0f, 0}, {1, 2, 3, 0}}, {0, 0, 31}, {1, 2, 3}, {{0, 0, 1, 0}, {1, 2, 3, 0}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Mesh mesh;
        mesh.ResizeVertices(2, ChannelBit(kShaderChannelVertex));
        const BoneWeight skin[2] = {c.skin, c.skin};
        mesh.SetBoneWeights(skin, 2);
        CompressedMesh record;
        record.Compress(mesh, GetMeshCompressionSettings(1));
        std::vector<uint32_t> weights = c.weights, bones = c.bones;
        weights.insert(weights.end(), c.weights.begin(), c.weights.end());
        bones.insert(bones.end(), c.bones.begin(), c.bones.end());
        EXPECT_EQ(weights, Unpacked(record.m_Weights));
        EXPECT_EQ(bones, Unpacked(record.m_BoneIndices));

        Mesh decoded;
        ASSERT_TRUE(record.Decompress(decoded));
        const BoneWeight* records = decoded.GetBoneWeights();
        ASSERT_NE(nullptr, records);
        for (int v = 0; v < 2; ++v)
            for (int k = 0; k < 4; ++k)
            {
                EXPECT_FLOAT_EQ(c.decoded.weight[k], records[v].weight[k]) << v << " " << k;
                EXPECT_EQ(c.decoded.boneIndex[k], records[v].boneIndex[k]) << v << " " << k;
            }
    }
}

TEST(CompressedMesh, NormalsOutsideTheUnitCircleAreNormalisedInThePlane)
{
    for (uint32_t sign : {0u, 1u})
    {
        CompressedMesh record;
        const float position[3] = {0, 0, 0};
        record.m_Vertices.PackFloats(position, 3, 12, 1, 10, false);
        const float normal[2] = {0.8f, 0.7f};
        record.m_Normals.PackFloats(normal, 2, 8, 1, 24, false);
        record.m_NormalSigns.PackInts(&sign, 1);
        Mesh mesh;
        ASSERT_TRUE(record.Decompress(mesh));
        const std::vector<float> n = ChannelValues<float>(mesh, kShaderChannelNormal, 3);
        const double length = std::sqrt(0.8 * 0.8 + 0.7 * 0.7);
        EXPECT_NEAR(0.8 / length, n[0], 1e-6);
        EXPECT_NEAR(0.7 / length, n[1], 1e-6);
        EXPECT_EQ(0.0f, n[2]);
        EXPECT_EQ(sign == 0, std::signbit(n[2])) << "z is negated when the sign is 0";
    }
}

TEST(CompressedMesh, DisagreeingCountsLeaveTheMeshAsItWas)
{
    struct Case
    {
        const char* what;
        uint32_t vertices, normals, normalSigns, tangents, tangentSigns, colors;
    };
    const Case cases[] = {
        {"10 position items", 10, 0, 0, 0, 0, 0},
        {"a normal short", 6, 3, 2, 0, 0, 0},
        {"normal signs short", 6, 4, 1, 0, 0, 0},
        {"tangent signs short", 6, 0, 0, 4, 3, 0},
        {"a colour too many", 6, 0, 0, 0, 0, 9},
        {"more vertices than anything decodes to", 3000000000u, 0, 0, 0, 0, 0}, // no bytes behind them
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CompressedMesh record;
        record.m_Vertices.m_NumItems = c.vertices;
        record.m_Normals.m_NumItems = c.normals;
        record.m_NormalSigns.m_NumItems = c.normalSigns;
        record.m_Tangents.m_NumItems = c.tangents;
        record.m_TangentSigns.m_NumItems = c.tangentSigns;
        record.m_FloatColors.m_NumItems = c.colors;
        record.m_Triangles.m_NumItems = 3;
        Mesh mesh;
        MakeMesh(mesh);
        LogCollector log(LogCollector::kQuietConsole);
        EXPECT_FALSE(record.Decompress(mesh));
        EXPECT_EQ(std::vector<std::string>{"Corrupt compressed mesh"}, log.Messages());
        EXPECT_EQ(kLogModeError, log.Modes()[0]);
        EXPECT_EQ(4u, mesh.GetVertexCount());
        EXPECT_EQ(kPositions, ChannelValues<float>(mesh, kShaderChannelVertex, 3));
        EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), Indices16(mesh));
    }
}

TEST(CompressedMesh, ShortDataIsUnpackedAsFarAsItGoes)
{
    Mesh mesh;
    MakeMesh(mesh); // what decoding must not leave behind
    CompressedMesh record;
    const std::vector<float> positions = {1, 1, 1, 2, 2, 2, 3, 3, 3};
    record.m_Vertices.PackFloats(positions.data(), 3, 12, 3, 16, false);
    const float uv[2] = {0.5f, 0.25f}; // one vertex of three
    record.m_UV.PackFloats(uv, 2, 8, 1, 16, false);
    const uint32_t weights[1] = {31}; // one vertex of three
    record.m_Weights.PackInts(weights, 1);
    const uint32_t bones[1] = {4};
    record.m_BoneIndices.PackInts(bones, 1);
    const uint32_t indices[3] = {2, 1, 0};
    record.m_Triangles.PackInts(indices, 3);
    record.m_Triangles.m_NumItems = 6; // more than the bits hold
    ASSERT_TRUE(record.Decompress(mesh));
    EXPECT_EQ(3u, mesh.GetVertexCount());
    EXPECT_EQ(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0) | kSkinChannelsMask, mesh.GetVertexData().GetChannelMask());
    const std::vector<float> uvs = ChannelValues<float>(mesh, kShaderChannelTexCoord0, 2);
    EXPECT_NEAR(0.5f, uvs[0], 1e-9f);
    EXPECT_EQ((std::vector<float>{0, 0, 0, 0}), std::vector<float>(uvs.begin() + 2, uvs.end()));
    EXPECT_EQ((std::vector<uint16_t>{2, 1, 0, 0, 0, 0}), Indices16(mesh));
    const BoneWeight* skin = mesh.GetBoneWeights();
    ASSERT_NE(nullptr, skin);
    EXPECT_EQ(1.0f, skin[0].weight[0]);
    EXPECT_EQ(4, skin[0].boneIndex[0]);
    EXPECT_EQ(0.0f, skin[1].weight[0] + skin[2].weight[0]);
}

TEST(CompressedMesh, IndexFormatsOtherThan16And32Bits)
{
    Mesh mesh;
    MakeMesh(mesh);
    mesh.SetIndexFormat(2);
    CompressedMesh record;
    LogCollector log(LogCollector::kQuietConsole);
    record.Compress(mesh, GetMeshCompressionSettings(2));
    EXPECT_EQ(std::vector<std::string>{"Unknown mesh index format 2\n"}, log.Messages());
    EXPECT_EQ(0u, record.m_Triangles.m_NumItems);
    EXPECT_NE(0u, record.m_Vertices.m_NumItems);

    const uint32_t indices[3] = {0, 1, 2};
    record.m_Triangles.PackInts(indices, 3);
    log.Clear();
    ASSERT_TRUE(record.Decompress(mesh));
    EXPECT_EQ(std::vector<std::string>{"Unknown mesh index format 2\n"}, log.Messages());
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 2, 3, 0}), Indices16(mesh)) << "the indices are left as they were";
    EXPECT_EQ(4u, mesh.GetVertexCount());

    mesh.SetIndexFormat(Mesh::kIndexFormat32);
    ASSERT_TRUE(record.Decompress(mesh));
    ASSERT_EQ(12u, mesh.GetIndexBuffer().size());
    uint32_t wide[3];
    std::memcpy(wide, mesh.GetIndexBuffer().data(), 12);
    EXPECT_EQ((std::vector<uint32_t>{0, 1, 2}), std::vector<uint32_t>(wide, wide + 3));
}

TEST(CompressedMesh, RecordReadFromStoredBytes)
{
    // The stored order: m_Vertices, m_UV, m_Normals, m_Tangents (float forms), m_Weights,
    // m_NormalSigns, m_TangentSigns (integer forms), m_FloatColors, m_BoneIndices, m_Triangles,
    // m_UVInfo.
    auto u32 = [](Bytes& b, uint32_t v) { b.insert(b.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4); };
    auto f32 = [&](Bytes& b, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        u32(b, bits);
    };
    auto emptyFloats = [&](Bytes& b) {
        u32(b, 0), f32(b, 0), f32(b, 0), u32(b, 0); // items, range, start, no data
        b.insert(b.end(), {0, 0, 0, 0});            // bit size, aligned
    };
    auto emptyInts = [&](Bytes& b) {
        u32(b, 0), u32(b, 0);
        b.insert(b.end(), {0, 0, 0, 0});
    };
    Bytes bytes;
    u32(bytes, 3), f32(bytes, 0), f32(bytes, 1.5f), u32(bytes, 0), bytes.insert(bytes.end(), {0, 0, 0, 0}); // one vertex at 1.5
    emptyFloats(bytes);                                                                                          // m_UV
    emptyFloats(bytes);                                                                                          // m_Normals
    emptyFloats(bytes);                                                                                          // m_Tangents
    emptyInts(bytes);                                                                                            // m_Weights
    emptyInts(bytes);                                                                                            // m_NormalSigns
    emptyInts(bytes);                                                                                            // m_TangentSigns
    emptyFloats(bytes);                                                                                          // m_FloatColors
    emptyInts(bytes);                                                                                            // m_BoneIndices
    u32(bytes, 3), u32(bytes, 1), bytes.insert(bytes.end(), {0x24, 0, 0, 0, 2, 0, 0, 0});                        // m_Triangles: 0, 1, 2 in 2 bits
    u32(bytes, 0);                                                                                               // m_UVInfo
    CompressedMesh record;
    EXPECT_EQ(bytes.size(), ReadLayout(bytes, record));
    Mesh mesh;
    ASSERT_TRUE(record.Decompress(mesh));
    EXPECT_EQ((std::vector<float>{1.5f, 1.5f, 1.5f}), ChannelValues<float>(mesh, kShaderChannelVertex, 3));
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2}), Indices16(mesh));
    EXPECT_EQ(ChannelBit(kShaderChannelVertex), mesh.GetVertexData().GetChannelMask());
}
