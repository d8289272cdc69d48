// Shared vertex formats: one format per layout, the declarations they cache by the class of a
// request, lower texture coordinates and default-value streams for missing channels, and the
// static formats resolved at start. The device is a recorder whose declarations come from a real
// declaration cache (so a declaration's channel descriptors can be read back) and whose
// default-vertex buffers are two fixed buffers.
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

namespace
{

bool SameDescriptor(const VertexChannelInfo& a, const VertexChannelInfo& b)
{
    return a.stream == b.stream && a.offset == b.offset && a.format == b.format && a.dimension == b.dimension;
}

class DeclarationDevice : public GfxDeviceRecorder
{
public:
    DeclarationDevice() : m_Cache(false), m_Packed(GfxBufferDesc{}), m_FloatNormals(GfxBufferDesc{}) {}

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo* channels) override { return channels != nullptr ? m_Cache.GetVertexDecl(*channels) : nullptr; }
    GfxBuffer* GetChunkBuffer(int32_t kind, uint32_t count, uint32_t& elementSize) override
    {
        chunkRequests.push_back({kind, count});
        elementSize = kind == kDefaultVertexStreamPacked ? 16 : 28;
        return kind == kDefaultVertexStreamPacked ? &m_Packed : &m_FloatNormals;
    }

    GfxBuffer* Packed() { return &m_Packed; }
    GfxBuffer* FloatNormals() { return &m_FloatNormals; }
    std::vector<std::pair<int32_t, uint32_t>> chunkRequests;

private:
    VertexDeclarationCacheGLES m_Cache;
    GfxBuffer m_Packed;
    GfxBuffer m_FloatNormals;
};

const VertexChannelsInfo& KeyOf(VertexDeclaration* declaration)
{
    return static_cast<VertexDeclarationGLES*>(declaration)->channels;
}

// Channels packed into stream 0 in channel order, default formats, or as given.
VertexChannelsInfo Layout(std::initializer_list<std::pair<int32_t, VertexChannelInfo>> channels)
{
    VertexChannelsInfo layout{};
    for (const auto& [channel, info] : channels)
        layout.channels[channel] = info;
    return layout;
}

const VertexChannelInfo kFloat3At0{0, 0, kVertexFormatFloat, 3};

class MeshVertexFormatTest : public testing::Test
{
protected:
    // The formats outlive the test devices: their declarations must not.
    void TearDown() override { GetMeshVertexFormatManager().ClearDeclarationCaches(); }

    DeclarationDevice device;
};
} // namespace

TEST_F(MeshVertexFormatTest, EqualLayoutsShareOneFormat)
{
    MeshVertexFormatManager& manager = GetMeshVertexFormatManager();
    VertexData first;
    first.UpdateLayout(10, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
    VertexData second;
    second.UpdateLayout(3, ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), 0, GetDefaultVertexChannelOrder(), GetDefaultVertexChannelFormats());
    const uint32_t before = manager.GetFormatCount();
    MeshVertexFormat* format = manager.GetVertexFormat(first.GetChannels());
    EXPECT_EQ(format, manager.GetVertexFormat(second.GetChannels()));
    EXPECT_LE(manager.GetFormatCount(), before + 1);
    VertexChannelsInfo other = first.GetChannels();
    other.channels[kShaderChannelTexCoord0].dimension = 3;
    EXPECT_NE(format, manager.GetVertexFormat(other));
    EXPECT_EQ(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0), format->GetAvailableChannels());
    EXPECT_EQ(1u, format->GetStreamCount());
}

TEST_F(MeshVertexFormatTest, MissingTexCoordReadsALowerOne)
{
    const VertexChannelInfo uv{0, 12, kVertexFormatFloat, 2};
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelVertex, kFloat3At0}, {kShaderChannelTexCoord0, uv}}));
    const uint32_t request = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0 + 2);
    const VertexChannelsInfo& key = KeyOf(format->GetVertexDeclaration(device, request));
    EXPECT_TRUE(SameDescriptor(uv, key.channels[kShaderChannelTexCoord0 + 2]));
    VertexStreamBindings bindings;
    EXPECT_FALSE(AddDefaultVertexStream(device, bindings, 4, request, format->GetAvailableChannels()));
    EXPECT_EQ(0u, bindings.count);
}

TEST_F(MeshVertexFormatTest, MissingNormalReadsTheDefaultStream)
{
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelVertex, kFloat3At0}}));
    const uint32_t request = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal);
    const VertexChannelsInfo& key = KeyOf(format->GetVertexDeclaration(device, request));
    EXPECT_TRUE(SameDescriptor(kFloat3At0, key.channels[kShaderChannelVertex]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 0, kVertexFormatColor, 4}, key.channels[kShaderChannelNormal]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 8, kVertexFormatColor, 4}, key.channels[kShaderChannelColor])) << "the class covers normal, tangent and colour";

    VertexStreamBindings bindings;
    bindings.Add(nullptr, 12);
    EXPECT_TRUE(AddDefaultVertexStream(device, bindings, 6, request, format->GetAvailableChannels()));
    ASSERT_EQ(2u, bindings.count);
    EXPECT_EQ(device.Packed(), bindings.streams[1].buffer);
    EXPECT_EQ(16u, bindings.streams[1].stride);
    EXPECT_EQ((std::vector<std::pair<int32_t, uint32_t>>{{kDefaultVertexStreamPacked, 6}}), device.chunkRequests);

    DrawBuffersRange range;
    range.baseVertex = 2;
    range.firstVertex = 3;
    range.vertexCount = 4;
    VertexStreamBindings more;
    EXPECT_TRUE(AddDefaultVertexStreamForDrawRange(device, more, range, request, format->GetAvailableChannels()));
    EXPECT_EQ(9u, device.chunkRequests.back().second);
}

TEST_F(MeshVertexFormatTest, DefaultStreamTestByTexCoords)
{
    struct Case
    {
        const char* what;
        uint32_t request, available;
        bool bound;
    };
    const uint32_t position = ChannelBit(kShaderChannelVertex);
    const Case cases[] = {
        {"nothing missing", position | ChannelBit(kShaderChannelTexCoord0), position | ChannelBit(kShaderChannelTexCoord0), false},
        {"uv0 missing, only uv1 there: below the lowest", position | ChannelBit(kShaderChannelTexCoord0), position | ChannelBit(kShaderChannelTexCoord0 + 1), true},
        {"uv2 missing, uv1 there", position | ChannelBit(kShaderChannelTexCoord0 + 2), position | ChannelBit(kShaderChannelTexCoord0 + 1), false},
        {"uv3 missing, uv0 there", position | ChannelBit(kShaderChannelTexCoord0 + 3), position | ChannelBit(kShaderChannelTexCoord0), false},
        {"a texture coordinate and none there", position | ChannelBit(kShaderChannelTexCoord0 + 5), position, true},
        {"a colour missing", position | ChannelBit(kShaderChannelColor), position, true},
        {"only blend weights missing", position | ChannelBit(kShaderChannelBlendWeights), position, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        VertexStreamBindings bindings;
        EXPECT_EQ(c.bound, AddDefaultVertexStream(device, bindings, 3, c.request, c.available));
        EXPECT_EQ(c.bound ? 1u : 0u, bindings.count);
    }

    // uv0 asked for on a mesh with uv1 only: the declaration reads it from the default stream.
    MeshVertexFormat* format = GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelVertex, kFloat3At0}, {kShaderChannelTexCoord0 + 1, {0, 12, kVertexFormatFloat, 2}}}));
    const VertexChannelsInfo& key = KeyOf(format->GetVertexDeclaration(device, position | ChannelBit(kShaderChannelTexCoord0)));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 12, kVertexFormatColor, 4}, key.channels[kShaderChannelTexCoord0]));
}

TEST_F(MeshVertexFormatTest, RequestsOfOneClassShareADeclaration)
{
    MeshVertexFormat* format =
        GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelVertex, kFloat3At0}, {kShaderChannelColor, {0, 12, kVertexFormatColor, 4}}, {kShaderChannelTexCoord0, {0, 16, kVertexFormatFloat, 2}}}));
    const uint32_t position = ChannelBit(kShaderChannelVertex);
    VertexDeclaration* all = format->GetVertexDeclaration(device, position | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0));
    EXPECT_EQ(all, format->GetVertexDeclaration(device, position));
    EXPECT_EQ(all, format->GetVertexDeclaration(device, ChannelBit(kShaderChannelTexCoord0)));
    const VertexChannelsInfo& key = KeyOf(all);
    EXPECT_EQ(format->GetChannels(), key) << "the declaration covers every available channel";
    EXPECT_NE(all, format->GetVertexDeclaration(device, position | ChannelBit(kShaderChannelNormal)));

    struct Index
    {
        uint32_t request, available, index;
    };
    const Index indices[] = {
        {position, position, 0},
        {ChannelBit(kShaderChannelTangent), position, 1},
        {ChannelBit(kShaderChannelTexCoord0 + 1), position, 2},
        {ChannelBit(kShaderChannelTexCoord0 + 3) | ChannelBit(kShaderChannelTexCoord0), position, 4},
        {ChannelBit(kShaderChannelTexCoord0 + 7) | ChannelBit(kShaderChannelColor), position, 7},
        {ChannelBit(kShaderChannelBlendIndices), ChannelBit(kShaderChannelBlendIndices), 8},
    };
    for (const Index& i : indices)
        EXPECT_EQ(i.index, MeshVertexFormat::GetDeclarationCacheIndex(i.request, i.available)) << i.request;

    // A device's shutdown drops the cache: the declarations were that device's.
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererNull, kGfxDeviceEventShutdown);
    DeclarationDevice next;
    VertexDeclaration* rebuilt = format->GetVertexDeclaration(next, position);
    EXPECT_EQ(format->GetChannels(), KeyOf(rebuilt));
    EXPECT_EQ(rebuilt, next.GetVertexDeclaration(&format->GetChannels())) << "built by the new device";
}

TEST_F(MeshVertexFormatTest, SecondFormatStreamsFollowAndOverflowIsDropped)
{
    MeshVertexFormat* extra = GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelTexCoord0 + 4, kFloat3At0}}));
    MeshVertexFormat* one = GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelVertex, kFloat3At0}}));
    const uint32_t request = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelTexCoord0 + 4);
    const VertexChannelsInfo& key = KeyOf(one->GetVertexDeclaration(device, request, extra));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 0, kVertexFormatFloat, 3}, key.channels[kShaderChannelTexCoord0 + 4]));

    // Position in stream 3: the extra channel would need stream 4. It is dropped, and with no
    // stream left for defaults the channel is not in the declaration at all.
    MeshVertexFormat* four = GetMeshVertexFormatManager().GetVertexFormat(Layout({{kShaderChannelVertex, {3, 0, kVertexFormatFloat, 3}}}));
    const VertexChannelsInfo& dropped = KeyOf(four->GetVertexDeclaration(device, request, extra));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{3, 0, kVertexFormatFloat, 3}, dropped.channels[kShaderChannelVertex]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{}, dropped.channels[kShaderChannelTexCoord0 + 4]));
    EXPECT_EQ(4u, four->GetStreamCount(request));
}

TEST_F(MeshVertexFormatTest, DefaultedDeclarationsAndTheirStreams)
{
    const VertexChannelsInfo channels = Layout({{kShaderChannelVertex, kFloat3At0}});
    const uint32_t request = ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTangent) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0);

    VertexStreamBindings bindings;
    bindings.Add(nullptr, 12);
    AddDefaultVertexStreams(device, bindings, 5, request, ChannelBit(kShaderChannelVertex), true);
    ASSERT_EQ(3u, bindings.count);
    EXPECT_EQ(device.FloatNormals(), bindings.streams[1].buffer) << "the normal needs kind 1 first";
    EXPECT_EQ(28u, bindings.streams[1].stride);
    EXPECT_EQ(device.Packed(), bindings.streams[2].buffer);
    const VertexChannelsInfo& separate = KeyOf(BuildDefaultedVertexDeclaration(channels, device, request, 1, true));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 0, kVertexFormatFloat, 3}, separate.channels[kShaderChannelNormal]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 12, kVertexFormatFloat, 4}, separate.channels[kShaderChannelTangent]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{2, 8, kVertexFormatColor, 4}, separate.channels[kShaderChannelColor]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{2, 12, kVertexFormatColor, 4}, separate.channels[kShaderChannelTexCoord0]));

    const VertexChannelsInfo& packed = KeyOf(BuildDefaultedVertexDeclaration(channels, device, request, 1, false));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 0, kVertexFormatColor, 4}, packed.channels[kShaderChannelNormal]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{1, 4, kVertexFormatColor, 4}, packed.channels[kShaderChannelTangent]));

    EXPECT_EQ(ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTexCoord0), GetMissingDefaultChannels(ChannelBit(kShaderChannelNormal) | ChannelBit(kShaderChannelTexCoord0 + 2), ChannelBit(kShaderChannelTexCoord0 + 1)));
    EXPECT_EQ(ChannelBit(kShaderChannelColor), GetMissingDefaultChannels(ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0 + 2), ChannelBit(kShaderChannelTexCoord0)));
}

TEST_F(MeshVertexFormatTest, StaticFormatsResolveAtStartAndClearAtShutdown)
{
    static StaticVertexFormat s_ByMask(ChannelBit(kShaderChannelVertex) | ChannelBit(kShaderChannelColor) | ChannelBit(kShaderChannelTexCoord0));
    StaticVertexFormat::ResolveAll();
    ASSERT_NE(nullptr, s_ByMask.GetVertexFormat());
    const VertexChannelsInfo& channels = s_ByMask.GetVertexFormat()->GetChannels();
    EXPECT_TRUE(SameDescriptor(kFloat3At0, channels.channels[kShaderChannelVertex]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{0, 12, kVertexFormatColor, 4}, channels.channels[kShaderChannelColor]));
    EXPECT_TRUE(SameDescriptor(VertexChannelInfo{0, 16, kVertexFormatFloat, 2}, channels.channels[kShaderChannelTexCoord0]));
    const MeshVertexFormat* extra = GetMeshExtraStreamVertexFormat().GetVertexFormat();
    ASSERT_NE(nullptr, extra);
    EXPECT_EQ(ChannelBit(kShaderChannelTexCoord0 + 4), extra->GetAvailableChannels());
    EXPECT_TRUE(SameDescriptor(kFloat3At0, extra->GetChannels().channels[kShaderChannelTexCoord0 + 4]));

    StaticVertexFormat::ClearAll();
    EXPECT_EQ(nullptr, s_ByMask.GetVertexFormat());
    EXPECT_EQ(nullptr, GetMeshExtraStreamVertexFormat().GetVertexFormat());
    StaticVertexFormat::ResolveAll(); // as the engine left it
}
