// Vertex data: its layouts and streams, the conversions between component formats (expected
// values worked out by hand from the formats' definitions), the device adjustment, and the
// stored form read from bytes laid out here by hand, including the older version.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Serialize/Tests/TransferTestSupport.h"
#include "Runtime/Testing/LogCollector.h"

using namespace transfertest;

bool operator==(const VertexChannelInfo& a, const VertexChannelInfo& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

namespace
{
struct ChannelSpec
{
    int32_t channel;
    uint8_t stream;
    uint8_t format;
    uint8_t dimension;
};


// Lays the channels out in the order given and allocates a zeroed block.
void Lay(VertexData& data, uint32_t count, std::initializer_list<ChannelSpec> specs)
{
    VertexChannelFormats formats;
    VertexChannelOrder order;
    uint32_t mask = 0;
    int i = 0;
    for (const ChannelSpec& spec : specs)
    {
        formats.Set(spec.channel, spec.format, spec.dimension);
        order.entries[i++] = uint8_t((spec.stream << 4) | spec.channel);
        mask |= ChannelBit(spec.channel);
    }
    data.Resize(count, mask, 0, order, formats);
}

Bytes F32(std::initializer_list<float> values)
{
    Bytes bytes;
    for (float v : values)
    {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        bytes.insert(bytes.end(), b, b + 4);
    }
    return bytes;
}

template<class T>
Bytes Words(std::initializer_list<T> values)
{
    Bytes bytes;
    for (T v : values)
    {
        uint8_t b[sizeof(T)];
        std::memcpy(b, &v, sizeof(T));
        bytes.insert(bytes.end(), b, b + sizeof(T));
    }
    return bytes;
}

void Append(Bytes& to, const Bytes& more)
{
    to.insert(to.end(), more.begin(), more.end());
}

void Put(VertexData& data, int32_t channel, uint32_t vertex, const Bytes& bytes)
{
    uint32_t stride = 0;
    uint8_t* p = data.GetChannelDataPointer(channel, vertex, stride);
    ASSERT_NE(nullptr, p);
    std::memcpy(p, bytes.data(), bytes.size());
}

Bytes Get(const VertexData& data, int32_t channel, uint32_t vertex)
{
    uint32_t stride = 0;
    const uint8_t* p = data.GetChannelDataPointer(channel, vertex, stride);
    if (p == nullptr)
        return Bytes();
    return Bytes(p, p + GetChannelSize(data.GetChannel(channel)));
}

VertexChannelFormats FormatsOf(std::initializer_list<ChannelSpec> specs)
{
    VertexChannelFormats formats;
    for (const ChannelSpec& spec : specs)
        formats.Set(spec.channel, spec.format, spec.dimension);
    return formats;
}
} // namespace

TEST(VertexData, ConversionsBetweenFormats)
{
    struct Case
    {
        const char* what;
        int32_t channel;
        uint8_t fromFormat, fromCount;
        Bytes from;
        uint8_t toFormat, toCount;
        Bytes expected;
    };
    const Case cases[] = {
        {"same format float x 3 to x 4: the extra component is 0", kShaderChannelVertex, kVertexFormatFloat, 3, F32({1, 2, 3}), kVertexFormatFloat, 4, F32({1, 2, 3, 0})},
        {"half x 3 position to float x 4: w is 1", kShaderChannelVertex, kVertexFormatFloat16, 3, Words<uint16_t>({0x3C00, 0x4000, 0x4200}), kVertexFormatFloat, 4,
         F32({1, 2, 3, 1})},
        {"half x 3 texture coordinate to float x 4: no w", kShaderChannelTexCoord0, kVertexFormatFloat16, 3, Words<uint16_t>({0x3C00, 0x4000, 0x4200}), kVertexFormatFloat, 4, F32({1, 2, 3, 0})},
        {"float colour clamped to bytes", kShaderChannelColor, kVertexFormatFloat, 4, F32({1.5f, -0.2f, 0.5f, 1.0f}), kVertexFormatColor, 4, Bytes{255, 0, 128, 255}},
        {"NaN to a normalised byte is 0", kShaderChannelTexCoord0, kVertexFormatFloat, 2, F32({NAN, 1.0f}), kVertexFormatUNorm8, 2, Bytes{0, 255}},
        {"float to signed bytes: x 127 + 0.5, rounded down", kShaderChannelTexCoord0, kVertexFormatFloat, 4, F32({-1.0f, 1.0f, 0.5f, -0.5f}), kVertexFormatSNorm8, 4, Bytes{0x81, 127, 64, 0xC1}},
        {"float to half, to nearest", kShaderChannelTexCoord0, kVertexFormatFloat, 2, F32({1.0f / 3.0f, -2.0f}), kVertexFormatFloat16, 2, Words<uint16_t>({0x3555, 0xC000})},
        {"half to float keeps denormals, infinities and NaN", kShaderChannelTexCoord0, kVertexFormatFloat16, 4, Words<uint16_t>({0x0001, 0x7C00, 0xFC00, 0x7E00}), kVertexFormatFloat, 4,
         Words<uint32_t>({0x33800000, 0x7F800000, 0xFF800000, 0x7FC00000})},
        {"bytes to half through i / 255", kShaderChannelTexCoord0, kVertexFormatUNorm8, 4, Bytes{0, 255, 128, 51}, kVertexFormatFloat16, 4, Words<uint16_t>({0x0000, 0x3C00, 0x3804, 0x3266})},
        {"UInt32 to UInt16 keeps the low bits", kShaderChannelBlendIndices, kVertexFormatUInt32, 1, Words<uint32_t>({70000}), kVertexFormatUInt16, 1, Words<uint16_t>({4464})},
        {"SInt8 to UInt32 sign-extends", kShaderChannelBlendIndices, kVertexFormatSInt8, 1, Bytes{0xFF}, kVertexFormatUInt32, 1, Words<uint32_t>({0xFFFFFFFF})},
        {"UInt16 to SInt32 zero-extends", kShaderChannelBlendIndices, kVertexFormatUInt16, 2, Words<uint16_t>({0xFFFF, 0x1234}), kVertexFormatSInt32, 2,
         Words<int32_t>({65535, 0x1234})},
        {"SInt16 to SInt8 keeps the low byte", kShaderChannelBlendIndices, kVertexFormatSInt16, 2, Words<int16_t>({-2, 0x1234}), kVertexFormatSInt8, 2, Bytes{0xFE, 0x34}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VertexData source;
        Lay(source, 2, {{c.channel, 0, c.fromFormat, c.fromCount}});
        Put(source, c.channel, 1, c.from);
        VertexData converted;
        converted.CopyWithLayout(source, ChannelBit(c.channel), GetDefaultVertexChannelOrder(), FormatsOf({{c.channel, 0, c.toFormat, c.toCount}}));
        EXPECT_EQ(c.expected, Get(converted, c.channel, 1));
        Bytes zeroVertex(c.expected.size(), 0);
        if (c.channel == kShaderChannelVertex && c.fromFormat != c.toFormat && c.fromCount < 4 && c.toCount == 4)
            zeroVertex = F32({0, 0, 0, 1});
        EXPECT_EQ(zeroVertex, Get(converted, c.channel, 0)) << "the vertex of zeros";
    }
}

TEST(VertexData, SignedNormalisedBytesAreNotClamped)
{
    VertexData source;
    Lay(source, 1, {{kShaderChannelTexCoord0, 0, kVertexFormatSNorm8, 2}});
    Put(source, kShaderChannelTexCoord0, 0, Bytes{0x80, 0x7F});
    VertexData converted;
    converted.CopyWithLayout(source, ChannelBit(kShaderChannelTexCoord0), GetDefaultVertexChannelOrder(), FormatsOf({{kShaderChannelTexCoord0, 0, kVertexFormatFloat, 2}}));
    float values[2];
    std::memcpy(values, Get(converted, kShaderChannelTexCoord0, 0).data(), 8);
    EXPECT_NEAR(-128.0 / 127.0, values[0], 1e-6); // -1.0079, below -1
    EXPECT_NEAR(1.0, values[1], 1e-6);
}

TEST(VertexData, UnsupportedPairLeavesItsChannelZeroAndConvertsTheOthers)
{
    VertexData source;
    Lay(source, 1, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelTexCoord0, 0, kVertexFormatUNorm16, 4}});
    Put(source, kShaderChannelVertex, 0, F32({4, 5, 6}));
    Put(source, kShaderChannelTexCoord0, 0, Words<uint16_t>({1, 2, 3, 4}));
    VertexData converted;
    LogCollector log(LogCollector::kQuietConsole);
    converted.CopyWithLayout(source, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), GetDefaultVertexChannelOrder(),
                             FormatsOf({{kShaderChannelVertex, 0, kVertexFormatFloat16, 3}, {kShaderChannelTexCoord0, 0, kVertexFormatFloat, 4}}));
    EXPECT_EQ(std::vector<std::string>{"Unsupported conversion of vertex data (format 5 to 0, dimensions 4 to 4)"}, log.Messages());
    EXPECT_EQ(kLogModeError, log.Modes()[0]);
    EXPECT_EQ(Bytes(16, 0), Get(converted, kShaderChannelTexCoord0, 0));
    EXPECT_EQ(Words<uint16_t>({0x4400, 0x4500, 0x4600}), Get(converted, kShaderChannelVertex, 0));
}

TEST(VertexData, StreamsStartOn16ByteBoundaries)
{
    VertexData data;
    data.UpdateLayout(3, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTexCoord0), 0, VertexChannelOrder{{0x00, 0x11, 0x14}}, GetDefaultVertexChannelFormats());
    EXPECT_EQ((StreamInfo{ChannelBit(kShaderChannelVertex), 0, 12}), data.GetStream(0));
    EXPECT_EQ((StreamInfo{ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTexCoord0), 48, 20}), data.GetStream(1)); // 36 rounded up
    EXPECT_EQ(108u, data.GetDataSize());
    EXPECT_EQ(32u, data.GetVertexSize());
    EXPECT_EQ(12u, data.GetChannel(kShaderChannelTexCoord0).offset);
    EXPECT_EQ(nullptr, data.GetDataPtr()) << "a layout change allocates nothing";
}

TEST(VertexData, OffsetsFollowTheGivenOrderAndTheOrderIsRecovered)
{
    VertexData data;
    Lay(data, 2, {{kShaderChannelTexCoord0, 0, kVertexFormatFloat, 2}, {kShaderChannelVertex, 0, kVertexFormatFloat, 3}});
    EXPECT_EQ(0u, data.GetChannel(kShaderChannelTexCoord0).offset);
    EXPECT_EQ(8u, data.GetChannel(kShaderChannelVertex).offset);
    const VertexChannelOrder order = data.GetChannelOrder();
    EXPECT_EQ(kShaderChannelTexCoord0, order.entries[0]);
    EXPECT_EQ(kShaderChannelVertex, order.entries[1]);
    EXPECT_EQ(kShaderChannelNormal, order.entries[2]) << "absent channels follow in index order";

    VertexData packed;
    Lay(packed, 2, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelTexCoord0, 1, kVertexFormatFloat, 2}});
    const VertexChannelOrder plain = packed.GetChannelOrder();
    for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
        EXPECT_EQ(channel == kShaderChannelTexCoord0 ? 0x10 | kShaderChannelTexCoord0 : channel, plain.entries[channel]);
}

TEST(VertexData, ResizeKeepsTheVerticesItCan)
{
    VertexData data;
    Lay(data, 2, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}});
    Put(data, kShaderChannelVertex, 1, F32({7, 8, 9}));
    const uint8_t* block = data.GetDataPtr();
    data.Resize(3, 0, 0, data.GetChannelOrder(), GetDefaultVertexChannelFormats());
    EXPECT_EQ(36u, data.GetDataSize());
    EXPECT_EQ(F32({7, 8, 9}), Get(data, kShaderChannelVertex, 1));
    EXPECT_EQ(Bytes(12, 0), Get(data, kShaderChannelVertex, 2)) << "the grown part is zeroed";
    (void)block;

    // A new channel in a second stream: the layout changes, the old channel is carried over.
    VertexChannelOrder order = data.GetChannelOrder();
    order.entries[kShaderChannelColor] = 0x10 | kShaderChannelColor;
    data.Resize(2, ChannelBit(kShaderChannelColor), 0, order, GetDefaultVertexChannelFormats());
    EXPECT_EQ(32u, data.GetStream(1).offset);
    EXPECT_EQ(F32({7, 8, 9}), Get(data, kShaderChannelVertex, 1));
    EXPECT_EQ(Bytes(4, 0), Get(data, kShaderChannelColor, 1));

    data.Resize(2, 0, ChannelBit(kShaderChannelVertex), data.GetChannelOrder(), GetDefaultVertexChannelFormats());
    EXPECT_EQ(ChannelBit(kShaderChannelColor), data.GetChannelMask());
    EXPECT_EQ(0u, data.GetChannel(kShaderChannelColor).offset);
    EXPECT_EQ((VertexChannelInfo{}), data.GetChannel(kShaderChannelVertex));

    data.Resize(0, 0, 0, data.GetChannelOrder(), GetDefaultVertexChannelFormats());
    EXPECT_EQ(nullptr, data.GetDataPtr());
    EXPECT_EQ(0u, data.GetDataSize());
}

TEST(VertexData, ChannelValuesByteSwapsAndPointers)
{
    VertexData data;
    Lay(data, 3, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelNormal, 0, kVertexFormatFloat16, 2}, {kShaderChannelColor, 0, kVertexFormatColor, 4}});
    for (uint32_t v = 0; v < 3; ++v)
    {
        Put(data, kShaderChannelVertex, v, F32({1, 2, 3}));
        Put(data, kShaderChannelNormal, v, Words<uint16_t>({0x3C00, 0x4000}));
        Put(data, kShaderChannelColor, v, Bytes{1, 2, 3, 4});
    }
    data.InitChannelValues(1, 5, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor));
    EXPECT_EQ(F32({1, 2, 3}), Get(data, kShaderChannelVertex, 0));
    EXPECT_EQ(Bytes(12, 0), Get(data, kShaderChannelVertex, 2));
    EXPECT_EQ((Bytes{0xFF, 0xFF, 0xFF, 0xFF}), Get(data, kShaderChannelColor, 1));
    EXPECT_EQ(Words<uint16_t>({0x3C00, 0x4000}), Get(data, kShaderChannelNormal, 1)) << "outside the mask";

    data.SwapByteOrder();
    EXPECT_EQ((Bytes{0x3F, 0x80, 0, 0, 0x40, 0, 0, 0, 0x40, 0x40, 0, 0}), Get(data, kShaderChannelVertex, 0));
    EXPECT_EQ((Bytes{0x3C, 0x00, 0x40, 0x00}), Get(data, kShaderChannelNormal, 0));
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Get(data, kShaderChannelColor, 0)) << "bytes have no order";

    uint32_t stride = 0;
    EXPECT_EQ(data.GetDataPtr() + 20 + 2 * 20, data.GetChannelDataPointer(kShaderChannelColor, 2, stride) + 4);
    EXPECT_EQ(20u, stride);
    for (int32_t channel : {int32_t(kShaderChannelNone), int32_t(kShaderChannelTangent)})
    {
        stride = 0;
        EXPECT_EQ(nullptr, data.GetChannelDataPointer(channel, 0, stride));
        EXPECT_EQ(1u, stride);
    }
}

TEST(VertexData, ChannelDataOfAFormatIsFoundOnlyInThatFormat)
{
    VertexData data;
    Lay(data, 2, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelNormal, 0, kVertexFormatFloat16, 2}});
    const struct
    {
        int32_t channel;
        uint32_t format, dimension;
        bool found;
    } cases[] = {
        {kShaderChannelVertex, kVertexFormatFloat, 3, true},
        {kShaderChannelVertex, kVertexFormatFloat, 2, true},
        {kShaderChannelVertex, kVertexFormatFloat, 4, false}, // fewer components than asked
        {kShaderChannelNormal, kVertexFormatFloat, 2, false}, // another format
        {kShaderChannelNormal, kVertexFormatFloat16, 2, true},
        {kShaderChannelTangent, kVertexFormatFloat, 1, false}, // absent
        {kShaderChannelNone, kVertexFormatFloat, 1, false},
    };
    for (const auto& c : cases)
    {
        uint32_t stride = 99, plainStride = 0;
        const uint8_t* found = data.GetChannelDataOfFormat(c.channel, c.format, c.dimension, stride);
        if (c.found)
        {
            EXPECT_EQ(data.GetChannelDataPointer(c.channel, 0, plainStride), found) << c.channel;
            EXPECT_EQ(plainStride, stride) << c.channel;
        }
        else
        {
            EXPECT_EQ(nullptr, found) << c.channel << " " << c.format << " " << c.dimension;
            EXPECT_EQ(0u, stride);
        }
    }
}

TEST(VertexData, CopyWithChannelsKeepsTheMaskedChannels)
{
    VertexData source;
    Lay(source, 2, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelColor, 0, kVertexFormatColor, 4}, {kShaderChannelTexCoord0, 0, kVertexFormatFloat16, 2}});
    Put(source, kShaderChannelTexCoord0, 1, Words<uint16_t>({0x3C00, 0x4000}));
    Put(source, kShaderChannelColor, 1, Bytes{9, 8, 7, 6});
    VertexData same;
    same.CopyWithChannels(source, source.GetChannelMask());
    EXPECT_TRUE(same.SameLayout(source));
    EXPECT_EQ(0, std::memcmp(same.GetDataPtr(), source.GetDataPtr(), size_t(source.GetDataSize())));

    VertexData fewer;
    fewer.CopyWithChannels(source, ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0));
    EXPECT_EQ(ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0), fewer.GetChannelMask());
    EXPECT_EQ(8u, fewer.GetStream(0).stride);
    EXPECT_EQ((Bytes{9, 8, 7, 6}), Get(fewer, kShaderChannelColor, 1));
    EXPECT_EQ(Words<uint16_t>({0x3C00, 0x4000}), Get(fewer, kShaderChannelTexCoord0, 1));
}

TEST(VertexData, LayoutBuilders)
{
    VertexChannelInfo legacy[kLegacyChannelCount] = {};
    BuildLegacyChannelLayout(legacy, 0x1 | 0x4 | 0x8 | 0x20); // position, colour, uv, tangent
    EXPECT_EQ((VertexChannelInfo{0, 0, kVertexFormatFloat, 3}), legacy[0]);
    EXPECT_EQ((VertexChannelInfo{}), legacy[1]);
    EXPECT_EQ((VertexChannelInfo{0, 12, kVertexFormatColor, 4}), legacy[2]);
    EXPECT_EQ((VertexChannelInfo{0, 16, kVertexFormatFloat, 2}), legacy[3]);
    EXPECT_EQ((VertexChannelInfo{}), legacy[4]);
    EXPECT_EQ((VertexChannelInfo{0, 24, kVertexFormatFloat, 4}), legacy[5]);

    VertexChannelsInfo channels{};
    const uint32_t stride = BuildVertexChannelsLayout(channels, FormatsOf({{kShaderChannelColor, 0, kVertexFormatFloat, 4}}), ChannelBit(kShaderChannelColor),
                                                      ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), ChannelBit(kShaderChannelTexCoord0 + 1));
    EXPECT_EQ(36u, stride);
    EXPECT_EQ((VertexChannelInfo{0, 0, kVertexFormatFloat, 3}), channels.channels[kShaderChannelVertex]);
    EXPECT_EQ((VertexChannelInfo{0, 12, kVertexFormatFloat, 4}), channels.channels[kShaderChannelColor]);
    EXPECT_EQ((VertexChannelInfo{0, 28, kVertexFormatFloat, 2}), channels.channels[kShaderChannelTexCoord0]);
    EXPECT_EQ(channels.channels[kShaderChannelTexCoord0], channels.channels[kShaderChannelTexCoord0 + 1]) << "an alias repeats the channel written before it";
}

TEST(VertexData, DeviceAdjustment)
{
    GraphicsCaps caps;
    const uint32_t gles3[kVertexFormatCount] = {15, 10, 15, 8, 8, 10, 10, 8, 8, 10, 10, 15, 15};
    std::copy(gles3, gles3 + kVertexFormatCount, caps.vertexFormatDimensions);
    struct Case
    {
        const char* what;
        int32_t channel;
        uint8_t format, dimensionByte;
        std::vector<std::pair<uint8_t, uint32_t>> counts; // supported counts that differ from OpenGL ES 3's
        uint8_t adjustedFormat, adjustedCount;
    };
    const Case cases[] = {
        {"a count that grows by one", kShaderChannelTexCoord0, kVertexFormatUNorm8, 3, {}, kVertexFormatUNorm8, 4},
        {"supported as it is", kShaderChannelTexCoord0, kVertexFormatUInt8, 4, {}, kVertexFormatUInt8, 4},
        {"16-bit integers the device lacks widen to 32", kShaderChannelBlendIndices, kVertexFormatUInt16, 2, {{kVertexFormatUInt16, 0}}, kVertexFormatUInt32, 2},
        {"signed bytes widen to halves", kShaderChannelTexCoord0, kVertexFormatSNorm8, 2, {}, kVertexFormatFloat16, 2},
        {"halves of 3 take 4", kShaderChannelNormal, kVertexFormatFloat16, 3, {}, kVertexFormatFloat16, 4},
        {"halves without support become floats", kShaderChannelNormal, kVertexFormatFloat16, 3, {{kVertexFormatFloat16, 0}}, kVertexFormatFloat, 3},
        {"with the wide count of the high bits", kShaderChannelTexCoord0, kVertexFormatFloat16, 0x42, {{kVertexFormatFloat16, 0}}, kVertexFormatFloat, 4},
        {"normalised bytes through unsupported halves to floats", kShaderChannelTexCoord0, kVertexFormatSNorm8, 2, {{kVertexFormatFloat16, 0}}, kVertexFormatFloat, 2},
        {"32-bit integers are the widest: the format stays", kShaderChannelBlendIndices, kVertexFormatUInt32, 3, {{kVertexFormatUInt32, 0}}, kVertexFormatUInt32, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::copy(gles3, gles3 + kVertexFormatCount, caps.vertexFormatDimensions);
        for (const auto& [format, counts] : c.counts)
            caps.vertexFormatDimensions[format] = counts;
        VertexData data;
        data.InitSingleChannel(4, c.channel, c.format, c.dimensionByte & 0xF);
        if (c.dimensionByte >> 4 != 0)
        {
            // The wide count lives only in stored descriptors: read one back.
            Bytes bytes = Words<uint32_t>({4});
            Append(bytes, Words<int32_t>({kVertexChannelCount}));
            for (int32_t channel = 0; channel < kVertexChannelCount; ++channel)
                Append(bytes, channel == c.channel ? Bytes{0, 0, c.format, c.dimensionByte} : Bytes{0, 0, 0, 0});
            Append(bytes, Words<int32_t>({0}));
            ReadLayout(bytes, data);
            ASSERT_EQ(c.dimensionByte, data.GetChannel(c.channel).dimension);
        }
        VertexChannelFormats formats;
        uint32_t changed = 0xDEAD;
        AdjustVertexFormatsForDevice(caps, data, formats, changed);
        EXPECT_EQ(c.adjustedFormat, formats.Format(c.channel));
        EXPECT_EQ(c.adjustedCount, formats.Dimension(c.channel));
        const bool same = c.adjustedFormat == c.format && c.adjustedCount == (c.dimensionByte & 0xF);
        EXPECT_EQ(same ? 0u : ChannelBit(c.channel), changed);
    }

    // With GPU skinning a skinned mesh's position takes floats even where halves would do.
    std::copy(gles3, gles3 + kVertexFormatCount, caps.vertexFormatDimensions);
    caps.gpuSkinningCaps = 1;
    VertexChannelFormats formats;
    uint32_t changed = 0;
    VertexData skinned;
    Lay(skinned, 1, {{kShaderChannelVertex, 0, kVertexFormatFloat16, 4}, {kShaderChannelBlendIndices, 0, kVertexFormatUInt32, 4}});
    AdjustVertexFormatsForDevice(caps, skinned, formats, changed);
    EXPECT_EQ(ChannelBit(kShaderChannelVertex), changed);
    EXPECT_EQ(VertexChannelFormats::Make(kVertexFormatFloat, 3), formats.formats[kShaderChannelVertex]);
}

// ---------------------------------------------------------------------------------------------
// Stored form

namespace
{
// Version 2, laid out by hand: count, 14 descriptors, the block.
Bytes StoredVersion2(uint32_t vertexCount, const std::vector<VertexChannelInfo>& channels, const Bytes& block, int32_t storedSize)
{
    Bytes bytes = Words<uint32_t>({vertexCount});
    Append(bytes, Words<int32_t>({int32_t(channels.size())}));
    for (const VertexChannelInfo& c : channels)
        Append(bytes, Bytes{c.stream, c.offset, c.format, c.dimension});
    Append(bytes, Words<int32_t>({storedSize}));
    Append(bytes, block);
    while (bytes.size() % 4 != 0)
        bytes.push_back(0);
    return bytes;
}

std::vector<VertexChannelInfo> Descriptors(std::initializer_list<std::pair<int32_t, VertexChannelInfo>> present, size_t count = kVertexChannelCount)
{
    std::vector<VertexChannelInfo> channels(count);
    for (const auto& [channel, info] : present)
        channels[size_t(channel)] = info;
    return channels;
}

// Two vertices of position and colour.
const std::vector<VertexChannelInfo> kPositionColor = Descriptors({{kShaderChannelVertex, {0, 0, kVertexFormatFloat, 3}}, {kShaderChannelColor, {0, 12, kVertexFormatColor, 4}}});
Bytes PositionColorBlock()
{
    Bytes block = F32({1, 2, 3});
    Append(block, Bytes{10, 20, 30, 40});
    Append(block, F32({4, 5, 6}));
    Append(block, Bytes{50, 60, 70, 80});
    return block;
}

// The older stored forms: descriptors in the legacy order, or only the legacy channel mask.
struct ListVersion1
{
    uint32_t m_VertexCount = 0;
    dynamic_array<VertexChannelInfo> m_Channels;
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_VertexCount);
        TRANSFER(m_Channels);
        int32_t size = 0;
        transfer.TransferTypelessSize("m_DataSize", size);
        transfer.TransferTypelessData(size, nullptr);
    }
};

struct MaskVersion1
{
    uint32_t m_CurrentChannels = 0;
    uint32_t m_VertexCount = 0;
    static const char* GetTypeString() { return "VertexData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(m_CurrentChannels);
        TRANSFER(m_VertexCount);
        int32_t size = 0;
        transfer.TransferTypelessSize("m_DataSize", size);
        transfer.TransferTypelessData(size, nullptr);
    }
};

template<class Stored>
void BuildTreeOf(TypeTree& tree)
{
    Stored stored;
    BuildTree(stored, tree);
}

// The block between the vertex data and what follows it.
struct Framed
{
    VertexData value;
    int32_t tail = 0;
    static const char* GetTypeString() { return "Framed"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Align();
        transfer.Transfer(tail, "tail");
    }
};
} // namespace

TEST(VertexData, StoredFormWrittenAsLaidOut)
{
    VertexData data;
    Lay(data, 2, {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelColor, 0, kVertexFormatColor, 4}});
    std::memcpy(data.GetDataPtr(), PositionColorBlock().data(), 32);
    EXPECT_EQ(StoredVersion2(2, kPositionColor, PositionColorBlock(), 32), Write(data));

    VertexData read;
    ReadLayout(StoredVersion2(2, kPositionColor, PositionColorBlock(), 32), read);
    EXPECT_TRUE(read.SameLayout(data));
    EXPECT_EQ(2u, read.GetVertexCount());
    EXPECT_EQ(0, std::memcmp(read.GetDataPtr(), PositionColorBlock().data(), 32));

    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(data, tree);
    EXPECT_EQ(2, tree.Root().GetNode().m_Version);
    EXPECT_EQ("m_VertexCount m_Channels m_DataSize", ChildNames(tree.Root()));
    for (const char* field : {"m_VertexCount", "m_Channels", "m_DataSize"})
        EXPECT_EQ(1u, FindChild(tree.Root(), field).GetNode().m_MetaFlag & 1u) << field;
    EXPECT_STREQ("TypelessData", FindChild(tree.Root(), "m_DataSize").Type());
    const TypeTreeIterator element = FindChild(FindChild(FindChild(tree.Root(), "m_Channels"), "Array"), "data");
    EXPECT_STREQ("ChannelInfo", element.Type());
    EXPECT_EQ("stream offset format dimension", ChildNames(element));
}

TEST(VertexData, StoredFormsThatAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<VertexChannelInfo> channels;
        int32_t storedSize;
        const char* message;
    };
    const Case cases[] = {
        {"a block shorter than the layout", kPositionColor, 28, "Vertex data refused: 28 stored bytes for 2 vertices whose layout takes 32"},
        {"a stream past the fourth", Descriptors({{kShaderChannelVertex, {4, 0, kVertexFormatFloat, 3}}}), 24,
         "Vertex data refused: channel 0 names stream 4, format 0 and 3 components, which no layout holds"},
        {"an unknown format", Descriptors({{kShaderChannelVertex, {0, 0, 13, 3}}}), 24, "Vertex data refused: channel 0 names stream 0, format 13 and 3 components, which no layout holds"},
        {"five components", Descriptors({{kShaderChannelTexCoord0, {0, 0, kVertexFormatUNorm8, 5}}}), 10, "Vertex data refused: channel 4 names stream 0, format 3 and 5 components, which no layout holds"},
        {"an offset past the vertex", Descriptors({{kShaderChannelVertex, {0, 0, kVertexFormatFloat, 3}}, {kShaderChannelTexCoord0, {0, 250, kVertexFormatFloat, 2}}}), 40,
         "Vertex data refused: channel 4 at offset 250 does not fit the 20 bytes of a vertex of stream 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Framed holder;
        LogCollector log(LogCollector::kQuietConsole);
        Bytes bytes = StoredVersion2(2, c.channels, Bytes(size_t(c.storedSize), 0xAB), c.storedSize);
        Append(bytes, Words<int32_t>({0x0BADF00D}));
        ReadLayout(bytes, holder);
        EXPECT_EQ(std::vector<std::string>{c.message}, log.Messages());
        EXPECT_EQ(0u, holder.value.GetChannelMask());
        EXPECT_EQ(0u, holder.value.GetVertexCount());
        EXPECT_EQ(nullptr, holder.value.GetDataPtr());
        EXPECT_EQ(0x0BADF00D, holder.tail) << "the refused block is skipped, not misread";
    }
}

TEST(VertexData, StoredLayoutWithoutBytesAndWithFewerDescriptors)
{
    // A layout without its bytes (they are streamed from elsewhere) keeps the layout.
    VertexData streamed;
    ReadLayout(StoredVersion2(2, kPositionColor, Bytes(), 0), streamed);
    EXPECT_EQ(2u, streamed.GetVertexCount());
    EXPECT_EQ(32u, streamed.GetDataSize());
    EXPECT_EQ(nullptr, streamed.GetDataPtr());

    VertexData fewer;
    ReadLayout(StoredVersion2(1, Descriptors({{kShaderChannelVertex, {0, 0, kVertexFormatFloat, 3}}}, 2), F32({1, 2, 3}), 12), fewer);
    EXPECT_EQ(ChannelBit(kShaderChannelVertex), fewer.GetChannelMask());
    EXPECT_EQ(F32({1, 2, 3}), Get(fewer, kShaderChannelVertex, 0));

    // An absurd descriptor count is refused by the stream before anything is sized with it.
    Bytes absurd = Words<uint32_t>({1});
    Append(absurd, Words<int32_t>({0x7FFFFFFF}));
    VertexData damaged;
    LogCollector log(LogCollector::kQuietConsole);
    ReadLayout(absurd, damaged);
    EXPECT_EQ(0u, damaged.GetChannelMask());
    EXPECT_EQ(nullptr, damaged.GetDataPtr());
}

TEST(VertexData, TolerantReadOfTheCurrentFormInTheOtherByteOrder)
{
    VertexData current;
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTree(current, tree);
    Bytes bytes = {0, 0, 0, 2};                                     // vertex count 2
    Append(bytes, Bytes{0, 0, 0, kVertexChannelCount});             // descriptors
    for (const VertexChannelInfo& c : kPositionColor)
        Append(bytes, Bytes{c.stream, c.offset, c.format, c.dimension});
    Append(bytes, Bytes{0, 0, 0, 32});                              // block size
    Append(bytes, PositionColorBlock());
    ReadTolerant(tree, bytes, current, kTransferSwapEndianess);
    EXPECT_EQ(2u, current.GetVertexCount());
    EXPECT_EQ(32u, current.GetDataSize());
    EXPECT_EQ(0, std::memcmp(current.GetDataPtr(), PositionColorBlock().data(), 32)) << "the block's own order is the mesh's to fix";
}

TEST(VertexData, OlderFormFromTheLegacyChannelMask)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTreeOf<MaskVersion1>(tree);
    Bytes bytes = Words<uint32_t>({0x1 | 0x4 | 0x8}); // position, colour, uv
    Append(bytes, Words<uint32_t>({1}));
    Append(bytes, Words<int32_t>({24}));
    Bytes block = F32({1, 2, 3});
    Append(block, Bytes{1, 2, 3, 4});
    Append(block, F32({0.25f, 0.75f}));
    Append(bytes, block);
    VertexData data;
    ReadTolerant(tree, bytes, data);
    EXPECT_EQ(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0), data.GetChannelMask());
    EXPECT_EQ((VertexChannelInfo{0, 0, kVertexFormatFloat, 3}), data.GetChannel(kShaderChannelVertex));
    EXPECT_EQ((VertexChannelInfo{0, 12, kVertexFormatColor, 4}), data.GetChannel(kShaderChannelColor));
    EXPECT_EQ((VertexChannelInfo{0, 16, kVertexFormatFloat, 2}), data.GetChannel(kShaderChannelTexCoord0));
    EXPECT_EQ(F32({0.25f, 0.75f}), Get(data, kShaderChannelTexCoord0, 0));
}

TEST(VertexData, OlderFormWithTheTangentLast)
{
    TypeTree tree(MemLabelIdentifier::TypeTree);
    BuildTreeOf<ListVersion1>(tree);
    // Position, normal, colour, uv, uv2, tangent: the colour stored with 3 components.
    Bytes bytes = Words<uint32_t>({1});
    Append(bytes, Words<int32_t>({6}));
    Append(bytes, Bytes{0, 0, kVertexFormatFloat, 3, 0, 0, 0, 0, 0, 12, kVertexFormatColor, 3, 0, 16, kVertexFormatFloat, 2, 0, 0, 0, 0, 0, 24, kVertexFormatFloat, 4});
    Append(bytes, Words<int32_t>({40}));
    Bytes block = F32({1, 2, 3});
    Append(block, Bytes{9, 8, 7, 6});
    Append(block, F32({0.5f, 0.5f, 0, 1, 0, -1}));
    Append(bytes, block);
    VertexData data;
    ReadTolerant(tree, bytes, data);
    EXPECT_EQ(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0), data.GetChannelMask());
    EXPECT_EQ(4, data.GetChannel(kShaderChannelColor).dimension) << "a byte colour has 4 components";
    EXPECT_EQ(F32({0, 1, 0, -1}), Get(data, kShaderChannelTangent, 0));
    EXPECT_EQ((Bytes{9, 8, 7, 6}), Get(data, kShaderChannelColor, 0));
    EXPECT_EQ(F32({0.5f, 0.5f}), Get(data, kShaderChannelTexCoord0, 0));
    EXPECT_EQ(F32({1, 2, 3}), Get(data, kShaderChannelVertex, 0));
}

TEST(GeometryKernels, StandardSkinnedVertexLayout)
{
    struct Case
    {
        const char* what;
        std::vector<ChannelSpec> specs;
        bool standard;
    };
    const Case cases[] = {
        {"no normal: the tangent behind the position", {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelTangent, 0, kVertexFormatFloat, 4}}, true},
        {"a colour in stream 1", {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelColor, 1, kVertexFormatColor, 4}}, false},
        {"colour then uv, 12 bytes", {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelColor, 0, kVertexFormatColor, 4}, {kShaderChannelTexCoord0, 0, kVertexFormatFloat, 2}}, true},
        {"3 colour bytes then uv x 3, 15 bytes", {{kShaderChannelVertex, 0, kVertexFormatFloat, 3}, {kShaderChannelColor, 0, kVertexFormatUNorm8, 3}, {kShaderChannelTexCoord0, 0, kVertexFormatFloat, 3}},
         false},
        {"a half position", {{kShaderChannelVertex, 0, kVertexFormatFloat16, 4}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VertexChannelFormats formats;
        VertexChannelOrder order;
        uint32_t mask = 0;
        int i = 0;
        for (const ChannelSpec& spec : c.specs)
        {
            formats.Set(spec.channel, spec.format, spec.dimension);
            order.entries[i++] = uint8_t((spec.stream << 4) | spec.channel);
            mask |= ChannelBit(spec.channel);
        }
        VertexData data;
        data.UpdateLayout(1, mask, 0, order, formats);
        EXPECT_EQ(c.standard, HasStandardSkinnedVertexLayout(data));
        EXPECT_EQ(c.standard, data.IsStandardLayout());
    }
}

TEST(GeometryKernels, StripsBecomeListsWithoutTheirDegenerateTriangles)
{
    struct Case
    {
        const char* what;
        std::vector<uint16_t> strip;
        std::vector<uint32_t> list;
    };
    const Case cases[] = {
        {"two triangles, the odd one swapped", {0, 1, 2, 3}, {0, 1, 2, 2, 1, 3}},
        {"all degenerate", {0, 1, 1, 2}, {}},
        {"two indices", {0, 1}, {}},
        {"a degenerate joint keeps the parity", {0, 1, 2, 2, 3, 4, 5}, {0, 1, 2, 3, 2, 4, 3, 4, 5}},
    };
    for (const Case& c : cases)
    {
        const uint32_t triangles = CountTrianglesInStrip(c.strip.data(), uint32_t(c.strip.size()));
        EXPECT_EQ(c.list.size() / 3, triangles) << c.what;
        std::vector<uint32_t> list(size_t(triangles) * 3 + 1, 0xFFFFFFFFu);
        ConvertTriangleStripToList(c.strip.data(), uint32_t(c.strip.size()), list.data());
        EXPECT_EQ(0xFFFFFFFFu, list.back()) << c.what << ": nothing written past the triangles";
        list.pop_back();
        EXPECT_EQ(c.list, list) << c.what;
    }
}
