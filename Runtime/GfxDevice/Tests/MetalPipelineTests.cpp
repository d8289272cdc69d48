// The Metal device's pipeline inputs over the software Metal: the vertex descriptor a layout
// gives as a vertex program reads it, for the streams a draw binds.
#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/MetalTestSupport.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/metal/FormatsMetal.h"
#include "Runtime/GfxDevice/metal/PipelinesMetal.h"

namespace
{
class MetalPipelines : public metaltest::MetalDeviceTest
{
protected:
    // Position (float3) in stream 0, normal (channel 1) in stream 1 at offset 12, colour
    // (channel 3, four bytes) in stream 0 at offset 12.
    static VertexChannelsInfo Layout()
    {
        VertexChannelsInfo channels;
        std::memset(&channels, 0, sizeof(channels));
        channels.channels[0] = {0, 0, 0, 3};
        channels.channels[1] = {1, 12, 0, 3};
        channels.channels[3] = {0, 12, 2, 4};
        return channels;
    }
    static metal::PipeKey Key(const VertexDeclaration* declaration, uint8_t stride0, uint8_t stride1)
    {
        metal::PipeKey key;
        std::memset(&key, 0, sizeof(key));
        key.vertexDeclaration = declaration;
        key.streamBaseIndex = 4;
        key.streamStrides[0] = stride0;
        key.streamStrides[1] = stride1;
        key.streamStrides[2] = metal::PipeKey::kStreamNotBound;
        key.streamStrides[3] = metal::PipeKey::kStreamNotBound;
        return key;
    }
};

TEST_F(MetalPipelines, TheDeclarationBecomesAttributesAtTheProgramsInputsAndLayoutsForBoundStreams)
{
    const VertexChannelsInfo channels = Layout();
    VertexDeclaration* declaration = static_cast<GfxDevice&>(Device()).GetVertexDeclaration(&channels);
    ASSERT_NE(nullptr, declaration);
    VertexChannelsInfo same = Layout();
    EXPECT_EQ(declaration, static_cast<GfxDevice&>(Device()).GetVertexDeclaration(&same));

    GpuProgram program;
    for (int32_t& input : program.m_ChannelMap)
        input = -1;
    program.m_VertexInputMask = 0b1011;
    program.m_ChannelMap[0] = 0;
    program.m_ChannelMap[1] = 2;
    program.m_ChannelMap[3] = 5;

    struct Case
    {
        const char* name;
        uint8_t stride0;
        uint8_t stride1;
        ApiMetal::VertexLayout layout0;
        ApiMetal::VertexLayout layout1;
    };
    const Case cases[] = {
        {"both streams", 16, 12, {16, 1, 1}, {12, 1, 1}},
        {"stream 1 not bound", 16, 255, {16, 1, 1}, {0, 1, 1}},
        {"stream 0 constant", 0, 12, {16, 0, 0}, {12, 1, 1}},
    };
    for (const Case& c : cases)
    {
        void* descriptor = BuildVertexDescriptorMetal(Key(declaration, c.stride0, c.stride1), program);
        ASSERT_NE(nullptr, descriptor) << c.name;
        struct Expected
        {
            uint32_t slot;
            int32_t channel;
            uint32_t buffer;
        };
        // Channel 3 lands at the program's input 5, not at 3; stream 1's attribute keeps its
        // buffer even when the draw binds no such stream.
        for (const Expected& e : {Expected{0, 0, 4}, Expected{2, 1, 5}, Expected{5, 3, 4}})
        {
            ApiMetal::VertexAttribute attribute;
            ASSERT_TRUE(ApiMetal::GetVertexAttribute(descriptor, e.slot, attribute));
            EXPECT_EQ(GetVertexFormatMetal(channels.channels[e.channel]), attribute.format) << c.name << " slot " << e.slot;
            EXPECT_NE(0u, attribute.format);
            EXPECT_EQ(channels.channels[e.channel].offset, attribute.offset) << c.name;
            EXPECT_EQ(e.buffer, attribute.bufferIndex) << c.name;
        }
        for (uint32_t slot : {1u, 3u, 4u})
        {
            ApiMetal::VertexAttribute attribute;
            ASSERT_TRUE(ApiMetal::GetVertexAttribute(descriptor, slot, attribute));
            EXPECT_EQ(0u, attribute.format) << c.name << " slot " << slot;
        }
        const ApiMetal::VertexLayout* expected[2] = {&c.layout0, &c.layout1};
        for (uint32_t stream = 0; stream < 2; ++stream)
        {
            ApiMetal::VertexLayout layout;
            ASSERT_TRUE(ApiMetal::GetVertexLayout(descriptor, 4 + stream, layout));
            EXPECT_EQ(expected[stream]->stride, layout.stride) << c.name << " stream " << stream;
            EXPECT_EQ(expected[stream]->stepFunction, layout.stepFunction) << c.name << " stream " << stream;
            EXPECT_EQ(expected[stream]->stepRate, layout.stepRate) << c.name << " stream " << stream;
        }
        ApiMetal::Release(descriptor);
    }
}
} // namespace
