// The device's immediate-mode emulation and the dynamic VBO it draws through, over the recorder
// device (real memory): what reaches DrawBuffers, read back from the device's buffers.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/GfxDevice/Tests/Support/GfxDeviceRecorder.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
// A recorder with a bound pass whose shared buffers go with it.
class ImmediateDevice : public GfxDeviceRecorder
{
public:
    ImmediateDevice() { shaderActive = true; }
    ~ImmediateDevice() override { ReleaseSharedGeometryBuffers(*this); }
};

// The vertex of a draw as the device's buffer holds it.
ImmediateVertex DrawnVertex(const GfxDeviceRecorder::RecordedDraw& draw, uint32_t vertex)
{
    const DrawBuffersRange& range = draw.ranges[0];
    const uint32_t index = (draw.indexBuffer != nullptr ? range.baseVertex : range.firstVertex) + vertex;
    ImmediateVertex out;
    std::memcpy(&out, static_cast<GfxRecorderBuffer*>(draw.streams[0].buffer)->bytes.data() + size_t(index) * sizeof(ImmediateVertex), sizeof(out));
    return out;
}

std::vector<uint32_t> VertexCountsOfDraws(const GfxDeviceRecorder& device)
{
    std::vector<uint32_t> counts;
    for (const GfxDeviceRecorder::RecordedDraw& draw : device.draws)
        counts.push_back(draw.ranges[0].vertexCount);
    return counts;
}

void SendVertices(GfxDevice& device, GfxPrimitiveType type, uint32_t count)
{
    device.ImmediateBegin(type, 0);
    for (uint32_t i = 0; i < count; ++i)
        device.ImmediateVertex(float(i), 0.0f, 0.0f);
    device.ImmediateEnd();
}
}

TEST(ImmediateMode, AStripOf1000VerticesIsDrawnAsTwoChunksThatJoin)
{
    ImmediateDevice device;
    SendVertices(device, kPrimitiveTriangleStrip, 1000);
    EXPECT_EQ((std::vector<uint32_t>{768, 234}), VertexCountsOfDraws(device));
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ(kPrimitiveTriangleStrip, device.draws[1].ranges[0].topology);
    EXPECT_EQ(766.0f, DrawnVertex(device.draws[1], 0).position[0]) << "the 767th vertex";
    EXPECT_EQ(767.0f, DrawnVertex(device.draws[1], 1).position[0]);
    EXPECT_EQ(768.0f, DrawnVertex(device.draws[1], 2).position[0]);
    EXPECT_EQ(999.0f, DrawnVertex(device.draws[1], 233).position[0]);
    EXPECT_EQ(998u, (768 - 2) + (234 - 2)) << "triangles in all";
}

TEST(ImmediateMode, ATriangleListOf770DrawsOnlyWholeTriangles)
{
    ImmediateDevice device;
    SendVertices(device, kPrimitiveTriangles, 770);
    EXPECT_EQ((std::vector<uint32_t>{768}), VertexCountsOfDraws(device));
    // The second chunk was released with its two vertices and not drawn.
    EXPECT_EQ(2u, device.CountCalls("EndBufferWrite"));
    int twoVertices = 0;
    for (const std::string& line : device.GetLines())
        twoVertices += line.rfind("EndBufferWrite(", 0) == 0 && line.size() > 6 && line.compare(line.size() - 6, 6, ", 176)") == 0 ? 1 : 0;
    EXPECT_EQ(1, twoVertices) << "2 vertices of 88 bytes";
}

TEST(ImmediateMode, VerticesTakeTheCurrentValuesAndOnlyOpenPrimitivesTakeVertices)
{
    ImmediateDevice device;
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(0u, device.CountCalls("BeginBufferWrite")) << "no primitive is open";
    device.ImmediateBegin(kPrimitiveTriangles, 0);
    device.ImmediateColor(0.25f, 0.5f, 0.75f, 1.0f);
    device.ImmediateNormal(0.0f, 1.0f, 0.0f);
    device.ImmediateTexCoordAll(7.0f, 8.0f, 9.0f);
    device.ImmediateTexCoord(2, 1.0f, 2.0f, 3.0f);
    device.ImmediateTexCoord(5, 4.0f, 4.0f, 4.0f);
    device.ImmediateTexCoord(-1, 4.0f, 4.0f, 4.0f);
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.InvalidateState();
    ASSERT_TRUE(device.GetImmediateModeState()->IsOpen()) << "resetting the values keeps the primitive open";
    device.ImmediateVertex(4.0f, 5.0f, 6.0f);
    device.ImmediateVertex(7.0f, 8.0f, 9.0f);
    device.ImmediateEnd();
    ASSERT_EQ(1u, device.draws.size());
    const ImmediateVertex first = DrawnVertex(device.draws[0], 0);
    EXPECT_EQ((std::vector<float>{1, 2, 3, 0, 1, 0, 0.25f, 0.5f, 0.75f, 1, 7, 8, 9, 7, 8, 9, 1, 2, 3, 7, 8, 9}),
              std::vector<float>(reinterpret_cast<const float*>(&first), reinterpret_cast<const float*>(&first) + 22));
    const ImmediateVertex second = DrawnVertex(device.draws[0], 1);
    EXPECT_EQ((std::vector<float>{4, 5, 6, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0}), std::vector<float>(reinterpret_cast<const float*>(&second), reinterpret_cast<const float*>(&second) + 13))
        << "the start values after InvalidateState";
    EXPECT_FALSE(device.GetImmediateModeState()->IsOpen());
}

TEST(ImmediateMode, EndWithoutAPassLogsAndDrawsNothing)
{
    ImmediateDevice device;
    device.shaderActive = false;
    LogCollector log(LogCollector::kQuietConsole);
    SendVertices(device, kPrimitiveTriangles, 770);
    EXPECT_EQ((std::vector<std::string>{"GL.End requires material.SetPass before!", "GL.End requires material.SetPass before!"}), log.Messages()) << "once per chunk";
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(2u, device.CountCalls("EndBufferWrite")) << "the chunks are still released";
}

TEST(ImmediateMode, QuadsAreDrawnAsTrianglesOfGeneratedIndices)
{
    ImmediateDevice device;
    SendVertices(device, kPrimitiveQuads, 8);
    ASSERT_EQ(1u, device.draws.size());
    const GfxDeviceRecorder::RecordedDraw& draw = device.draws[0];
    EXPECT_EQ(kPrimitiveTriangles, draw.ranges[0].topology);
    ASSERT_NE(nullptr, draw.indexBuffer);
    EXPECT_EQ(12u, draw.ranges[0].indexCount);
    std::vector<uint16_t> indices(12);
    std::memcpy(indices.data(), static_cast<GfxRecorderBuffer*>(draw.indexBuffer)->bytes.data() + draw.ranges[0].firstIndexByte, 24);
    EXPECT_EQ((std::vector<uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}), indices);
}

TEST(DynamicVBO, ChunksDrawFromTheirPlaceInTheSharedBuffer)
{
    ImmediateDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, chunk));
    EXPECT_EQ(nullptr, chunk.indices);
    vbo.ReleaseChunk(6, 0);
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(6, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(1u, device.draws.size());
    EXPECT_EQ(nullptr, device.draws[0].indexBuffer);
    EXPECT_EQ(8u, device.draws[0].ranges[0].firstVertex) << "the second reservation starts at byte 128";
    EXPECT_EQ(6u, device.draws[0].ranges[0].vertexCount);

    // Nothing committed draws nothing; more than was asked for is dropped.
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, chunk));
    vbo.ReleaseChunk(0, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_TRUE(vbo.GetChunk(16, 8, 0, kPrimitiveTriangles, chunk));
    LogCollector log(LogCollector::kQuietConsole);
    vbo.ReleaseChunk(9, 0);
    vbo.DrawChunk(nullptr);
    EXPECT_EQ(1, log.Count("the chunk is dropped"));
    EXPECT_EQ(1u, device.draws.size());
}

TEST(DynamicVBO, GeneratedQuadsDrawInBatchesOf16384Vertices)
{
    ImmediateDevice device;
    DynamicVBO& vbo = *GetDynamicVBO(device);
    DynamicVBOChunk chunk;
    ASSERT_TRUE(vbo.GetChunk(12, 20000, 0, kPrimitiveQuads, chunk));
    vbo.ReleaseChunk(20000, 0);
    vbo.DrawChunk(nullptr);
    ASSERT_EQ(2u, device.draws.size());
    EXPECT_EQ((std::vector<uint32_t>{16384, 24576, 3616, 5424}),
              (std::vector<uint32_t>{device.draws[0].ranges[0].vertexCount, device.draws[0].ranges[0].indexCount, device.draws[1].ranges[0].vertexCount, device.draws[1].ranges[0].indexCount}));
    EXPECT_EQ(device.draws[0].ranges[0].baseVertex + 16384, device.draws[1].ranges[0].baseVertex);
    EXPECT_EQ(device.draws[0].ranges[0].firstIndexByte, device.draws[1].ranges[0].firstIndexByte) << "both read the same generated indices";
}
