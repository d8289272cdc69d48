// Blend shapes: the frame weights channel weights give, their application to sampled vertices,
// the pose record they are read from, and what the mesh does with its blend shapes.
#include <gtest/gtest.h>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>
#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/SkinnedPose.h"
#include "Runtime/Testing/LogCollector.h"

// Helpers and tests share a namespace of their own (unity builds join test files).
namespace blendshapetests
{
// One channel per entry of channelFrames, its frames following the previous channel's; full
// weights in frame order.
BlendShapeData MakeChannels(const std::vector<std::vector<float>>& channelFrames)
{
    BlendShapeData data;
    int32_t frame = 0;
    for (const std::vector<float>& fullWeights : channelFrames)
    {
        MeshBlendShapeChannel channel;
        channel.frameIndex = frame;
        channel.frameCount = int32_t(fullWeights.size());
        data.channels.push_back(channel);
        for (float fullWeight : fullWeights)
        {
            data.fullWeights.push_back(fullWeight);
            data.shapes.push_back(MeshBlendShape());
            ++frame;
        }
    }
    return data;
}

std::vector<std::pair<int32_t, float>> FrameWeightsOf(const BlendShapeData& data, const std::vector<float>& weights, float minimum, float maximum)
{
    dynamic_array<BlendShapeFrameWeight> out(MemLabelIdentifier::TempAlloc);
    ComputeBlendShapeFrameWeights(out, data, uint32_t(weights.size()), weights.data(), minimum, maximum);
    std::vector<std::pair<int32_t, float>> pairs;
    for (const BlendShapeFrameWeight& pair : out)
        pairs.emplace_back(pair.frameIndex, pair.weight);
    return pairs;
}

void ExpectFrameWeights(const std::vector<std::pair<int32_t, float>>& expected, const std::vector<std::pair<int32_t, float>>& actual)
{
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, actual[i].first) << "pair " << i;
        EXPECT_FLOAT_EQ(expected[i].second, actual[i].second) << "pair " << i;
    }
}

BlendShapeVertex ShapeVertex(uint32_t index, Vector3f delta, Vector3f normal)
{
    BlendShapeVertex v;
    v.index = index;
    v.vertex = delta;
    v.normal = normal;
    v.tangent = Vector3f(9, 9, 9); // never applied
    return v;
}

// Frame 0: shape vertices 0-1 (indices 2 and 5, decoys); frame 1: shape vertices 2-5 for
// vertices 1, 2, 7 and 8.
BlendShapeData MakeTwoFrames(bool secondHasNormals)
{
    BlendShapeData data;
    data.vertices.push_back(ShapeVertex(2, Vector3f(100, 100, 100), Vector3f(100, 100, 100)));
    data.vertices.push_back(ShapeVertex(5, Vector3f(100, 100, 100), Vector3f(100, 100, 100)));
    data.vertices.push_back(ShapeVertex(1, Vector3f(50, 50, 50), Vector3f(50, 50, 50)));
    data.vertices.push_back(ShapeVertex(2, Vector3f(2, 4, 6), Vector3f(1, -1, 2)));
    data.vertices.push_back(ShapeVertex(7, Vector3f(-8, 0, 10), Vector3f(0, 4, -4)));
    data.vertices.push_back(ShapeVertex(8, Vector3f(50, 50, 50), Vector3f(50, 50, 50)));
    MeshBlendShape first;
    first.firstVertex = 0;
    first.vertexCount = 2;
    first.hasNormals = true;
    MeshBlendShape second;
    second.firstVertex = 2;
    second.vertexCount = 4;
    second.hasNormals = secondHasNormals;
    data.shapes.push_back(first);
    data.shapes.push_back(second);
    return data;
}

// Rows x, y, z of four sampled vertices: vertex lane l at (l, 10 + l, 20 + l).
struct SampledVertices
{
    float positions[3][4];
    float normals[3][4];
    SampledVertices()
    {
        for (int row = 0; row < 3; ++row)
            for (int lane = 0; lane < 4; ++lane)
            {
                positions[row][lane] = float(row * 10 + lane);
                normals[row][lane] = float(row == 2 ? 1 : 0);
            }
    }
};

struct PoseHolder
{
    SkinnedPose* pose;
    explicit PoseHolder(int32_t weights) : pose(SkinnedPose::Create(0, weights)) {}
    ~PoseHolder()
    {
        if (pose != nullptr)
            pose->Release();
    }
};

TEST(GeometryKernels, FrameWeightsFollowTheChannelsFullWeights)
{
    const float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<float> fullWeights;
        float weight, minimum, maximum;
        std::vector<std::pair<int32_t, float>> expected;
    };
    const Case cases[] = {
        {"one frame, half its full weight", {100}, 50, 0, 1, {{0, 0.5f}}},
        {"one frame beyond its full weight, clamped to the maximum", {100}, 150, 0, 1.2f, {{0, 1.2f}}},
        {"one frame beyond its full weight, unclamped", {100}, 150, 0, 10, {{0, 1.5f}}},
        {"below the minimum gives the minimum", {100}, 30, 0.6f, 1, {{0, 0.6f}}},
        {"weight 0 with minimum 0 adds nothing", {100}, 0, 0, 1, {}},
        {"a negative weight is raised to minimum 0", {100}, -50, 0, 1, {}},
        {"a negative weight is raised to a negative minimum first", {100}, -50, -1, 1, {{0, -1.0f / 100.0f}}},
        {"between two frames", {50, 100}, 75, 0, 1, {{0, 0.5f}, {1, 0.5f}}},
        {"below the first of two frames", {50, 100}, 25, 0, 1, {{0, 0.5f}}},
        {"at the last full weight only the last frame", {50, 100}, 100, 0, 1, {{1, 1.0f}}},
        {"at the last full weight, clamped to the maximum", {50, 100}, 100, 0, 0.8f, {{1, 0.8f}}},
        {"beyond the last full weight", {50, 100}, 150, 0, 10, {{1, 2.0f}}},
        {"beyond the last full weight, clamped", {50, 100}, 150, 0, 1, {{1, 1.0f}}},
        {"between the second and third of three", {20, 60, 100}, 70, 0, 1, {{1, 0.75f}, {2, 0.25f}}},
        {"a negative full weight scales its frame", {-100}, -50, -1000, 10, {{0, 0.5f}}},
        {"negative full weights never blend", {-50, -100}, -75, -1000, 10, {{0, 1.5f}}},
        {"a minimum above the weight replaces it", {-100}, -50, -10, 10, {{0, 0.1f}}},
        {"equal full weights give no infinite weight", {50, 80, 80}, 90, 0, kInfinity, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        ExpectFrameWeights(c.expected, FrameWeightsOf(MakeChannels({c.fullWeights}), {c.weight}, c.minimum, c.maximum));
    }
}

TEST(GeometryKernels, FrameWeightsOfSeveralChannelsNameTheirOwnFrames)
{
    const BlendShapeData data = MakeChannels({{100}, {50, 100}});
    ExpectFrameWeights({{0, 0.5f}, {1, 0.5f}, {2, 0.5f}}, FrameWeightsOf(data, {50, 75}, 0, 1));
    ExpectFrameWeights({{1, 0.5f}}, FrameWeightsOf(data, {0, 25}, 0, 1));
    // Only the channels below the weight count.
    dynamic_array<BlendShapeFrameWeight> out(MemLabelIdentifier::TempAlloc);
    const float weights[2] = {50, 75};
    ComputeBlendShapeFrameWeights(out, data, 1, weights, 0, 1);
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(0, out[0].frameIndex);
}

TEST(GeometryKernels, HostileChannelsAreSkippedWithAnError)
{
    const float kNaN = std::numeric_limits<float>::quiet_NaN();
    const float kInfinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        int32_t frameIndex, frameCount;
        std::vector<float> weights;
        const char* message;
        std::vector<std::pair<int32_t, float>> expected;
    };
    // Two frames of full weight 100 on one channel, the second channel well formed.
    const Case cases[] = {
        {"frames beyond the list", 1, 2, {50, 50}, "names frames 1 to 2 outside the mesh's 2 frames", {{1, 0.5f}}},
        {"a negative first frame", -1, 1, {50, 50}, "names frames -1 to -1 outside", {{1, 0.5f}}},
        {"no frames", 0, 0, {50, 50}, "outside the mesh's 2 frames", {{1, 0.5f}}},
        {"a weight that is not a number", 0, 1, {kNaN, 50}, "has a weight that is not finite", {{1, 0.5f}}},
        {"an infinite weight", 0, 1, {kInfinity, 50}, "has a weight that is not finite", {{1, 0.5f}}},
        {"more weights than channels", 0, 1, {50, 50, 50}, "3 blend-shape weights for 2 blend-shape channels", {{0, 0.5f}, {1, 0.5f}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BlendShapeData data = MakeChannels({{100}, {100}});
        data.channels[0].frameIndex = c.frameIndex;
        data.channels[0].frameCount = c.frameCount;
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        ExpectFrameWeights(c.expected, FrameWeightsOf(data, c.weights, 0, 1));
        EXPECT_EQ(1, log.Count(c.message)) << testing::PrintToString(log.Messages());
    }
    // A non-finite frame weight (equal full weights, no maximum) is refused with an error.
    LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
    ExpectFrameWeights({}, FrameWeightsOf(MakeChannels({{50, 80, 80}}), {90}, 0, kInfinity));
    EXPECT_EQ(1, log.Count("gives frame 2 a weight that is not finite"));
}

TEST(GeometryKernels, AFrameMovesOnlyTheSampledVerticesItLists)
{
    struct Case
    {
        bool poseNormals, frameNormals;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}})
    {
        SCOPED_TRACE(testing::Message() << "pose normals " << c.poseNormals << ", frame normals " << c.frameNormals);
        const BlendShapeData data = MakeTwoFrames(c.frameNormals);
        PoseHolder holder(0);
        holder.pose->hasNormals = c.poseNormals;
        // Vertices 2 and 7 are in frame 1; 5 only in frame 0; 9 in none.
        const uint32_t indices[4] = {2, 5, 7, 9};
        SampledVertices v;
        ApplyBlendShapeFrame(data.shapes[1], data, *holder.pose, indices, v.positions, v.normals, 0.5f);
        const float positions[3][4] = {{0 + 1, 1, 2 - 4, 3}, {10 + 2, 11, 12 + 0, 13}, {20 + 3, 21, 22 + 5, 23}};
        const bool moved = c.poseNormals && c.frameNormals;
        const float normals[3][4] = {{moved ? 0.5f : 0, 0, 0, 0}, {moved ? -0.5f : 0, 0, moved ? 2.0f : 0, 0}, {moved ? 2.0f : 1, 1, moved ? -1.0f : 1, 1}};
        for (int row = 0; row < 3; ++row)
            for (int lane = 0; lane < 4; ++lane)
            {
                EXPECT_FLOAT_EQ(positions[row][lane], v.positions[row][lane]) << "position row " << row << " lane " << lane;
                EXPECT_FLOAT_EQ(normals[row][lane], v.normals[row][lane]) << "normal row " << row << " lane " << lane;
            }
    }
}

TEST(GeometryKernels, AFrameBeyondTheShapeVerticesIsSkippedWithAnError)
{
    const BlendShapeData data = MakeTwoFrames(true);
    PoseHolder holder(0);
    const uint32_t indices[4] = {1, 2, 7, 8};
    for (const MeshBlendShape frame : {MeshBlendShape{4, 3, true, false}, MeshBlendShape{0xFFFFFFFFu, 2, true, false}})
    {
        LogCollector log(LogCollector::kQuietConsole | LogCollector::kForgetLoggedOnce);
        SampledVertices v;
        ApplyBlendShapeFrame(frame, data, *holder.pose, indices, v.positions, v.normals, 1.0f);
        const SampledVertices untouched;
        for (int row = 0; row < 3; ++row)
            for (int lane = 0; lane < 4; ++lane)
                EXPECT_EQ(untouched.positions[row][lane], v.positions[row][lane]);
        EXPECT_EQ(1, log.Count("reaches beyond the mesh's 6 blend-shape vertices; the frame is skipped"));
    }
}

TEST(GeometryKernels, SampledVerticesTakeThePosesBlendShapesOnlyWithWeights)
{
    // Channel 0: frames 0 and 1 of full weights 50 and 100; weight 75 applies each at 0.5.
    BlendShapeData data = MakeTwoFrames(true);
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = 2;
    data.channels.push_back(channel);
    data.fullWeights.push_back(50);
    data.fullWeights.push_back(100);

    PoseHolder none(0);
    none.pose->blendShapes = &data;
    none.pose->hasNormals = true;
    const uint32_t indices[4] = {2, 5, 7, 9};
    SampledVertices unchanged;
    ApplyBlendShapesToSampledVertices(*none.pose, indices, unchanged.positions, unchanged.normals);
    const SampledVertices initial;
    for (int row = 0; row < 3; ++row)
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_EQ(initial.positions[row][lane], unchanged.positions[row][lane]);
            EXPECT_EQ(initial.normals[row][lane], unchanged.normals[row][lane]);
        }

    PoseHolder holder(1);
    ASSERT_NE(nullptr, holder.pose);
    holder.pose->blendShapeWeights[0] = 75;
    holder.pose->blendShapes = &data;
    holder.pose->hasNormals = true;
    holder.pose->blendShapeWeightRange = BlendShapeWeightRange{0, 1};
    SampledVertices v;
    ApplyBlendShapesToSampledVertices(*holder.pose, indices, v.positions, v.normals);
    // Vertex 2: 0.5 x (100, 100, 100) from frame 0 and 0.5 x (2, 4, 6) from frame 1; vertex 5:
    // frame 0 only; vertex 7: frame 1 only; vertex 9: neither.
    const float positions[3][4] = {{0 + 50 + 1, 1 + 50, 2 - 4, 3}, {10 + 50 + 2, 11 + 50, 12, 13}, {20 + 50 + 3, 21 + 50, 22 + 5, 23}};
    const float normals[3][4] = {{50 + 0.5f, 50, 0, 0}, {50 - 0.5f, 50, 2, 0}, {1 + 50 + 1, 1 + 50, 1 - 2, 1}};
    for (int row = 0; row < 3; ++row)
        for (int lane = 0; lane < 4; ++lane)
        {
            EXPECT_FLOAT_EQ(positions[row][lane], v.positions[row][lane]) << "position row " << row << " lane " << lane;
            EXPECT_FLOAT_EQ(normals[row][lane], v.normals[row][lane]) << "normal row " << row << " lane " << lane;
        }
}

TEST(SkinnedPose, TheRecordHoldsItsMatricesAndWeightsBehindTheHeader)
{
    SkinnedPose* pose = SkinnedPose::Create(3, 2);
    ASSERT_NE(nullptr, pose);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(pose);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pose) % 64);
    EXPECT_EQ(base + 192, reinterpret_cast<const uint8_t*>(pose->boneMatrices));
    EXPECT_EQ(base + 192 + 3 * 64, reinterpret_cast<const uint8_t*>(pose->blendShapeWeights));
    EXPECT_EQ(2, pose->blendShapeWeightCount);
    EXPECT_EQ(3, pose->boneCount);
    EXPECT_EQ(1, pose->refCount.load());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(i % 5 == 0 ? 1.0f : 0.0f, pose->boneMatrices[0].m_Data[i]) << i;
    pose->AddRef();
    pose->Release();
    EXPECT_EQ(1, pose->refCount.load());
    pose->Release();

    // Without bones there is still the identity; without weights no weight pointer.
    SkinnedPose* bare = SkinnedPose::Create(0, 0);
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(bare) + 192, reinterpret_cast<const uint8_t*>(bare->boneMatrices));
    EXPECT_EQ(1.0f, bare->boneMatrices[0].m_Data[15]);
    EXPECT_EQ(nullptr, bare->blendShapeWeights);
    EXPECT_EQ(0, bare->blendShapeWeightCount);
    bare->Release();

    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(nullptr, SkinnedPose::Create(-1, 0));
    EXPECT_EQ(1, log.Count("Skinned pose asked for -1 bones and 0 blend-shape weights"));
}

// The square (0, 0)-(2, 4) with a blend shape moving vertex 1 by (3, -1, 0) and vertex 3 by
// (0, 0, -2).
void MakeShapedSquare(Mesh& mesh)
{
    const Vector3f square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}};
    ASSERT_TRUE(mesh.SetVertices(square, 4));
    const uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh.SetIndices(triangles, 6, 0, kPrimitiveTriangles, 0, 0));
    BlendShapeData& shapes = mesh.GetBlendShapeData();
    shapes.vertices.push_back(ShapeVertex(1, Vector3f(3, -1, 0), Vector3f(0, 0, 0)));
    shapes.vertices.push_back(ShapeVertex(3, Vector3f(0, 0, -2), Vector3f(0, 0, 0)));
    MeshBlendShape frame;
    frame.vertexCount = 2;
    shapes.shapes.push_back(frame);
    MeshBlendShapeChannel channel;
    channel.name = "smile";
    channel.frameCount = 1;
    shapes.channels.push_back(channel);
    shapes.fullWeights.push_back(100);
}

void ExpectBox(const Vector3f& center, const Vector3f& extent, const AABB& box)
{
    EXPECT_FLOAT_EQ(center.x, box.m_Center.x);
    EXPECT_FLOAT_EQ(center.y, box.m_Center.y);
    EXPECT_FLOAT_EQ(center.z, box.m_Center.z);
    EXPECT_FLOAT_EQ(extent.x, box.m_Extent.x);
    EXPECT_FLOAT_EQ(extent.y, box.m_Extent.y);
    EXPECT_FLOAT_EQ(extent.z, box.m_Extent.z);
}

TEST(MeshBlendShapes, BoundsCountEveryTargetAtFullWeight)
{
    Mesh mesh;
    MakeShapedSquare(mesh);
    mesh.RecalculateBounds();
    // Targets (5, -1, 0) and (0, 4, -2): x 0 to 5, y -1 to 4, z -2 to 0.
    ExpectBox(Vector3f(2.5f, 1.5f, -1), Vector3f(2.5f, 2.5f, 1), mesh.GetLocalAABB());
    // The submesh's bounds are over its indices only.
    ExpectBox(Vector3f(1, 2, 0), Vector3f(1, 2, 0), mesh.GetSubMesh(0).localAABB);

    // A shape vertex naming no vertex is left out, with an error.
    mesh.GetBlendShapeData().vertices.push_back(ShapeVertex(9, Vector3f(100, 100, 100), Vector3f(0, 0, 0)));
    LogCollector log(LogCollector::kQuietConsole);
    mesh.RecalculateBounds();
    ExpectBox(Vector3f(2.5f, 1.5f, -1), Vector3f(2.5f, 2.5f, 1), mesh.GetLocalAABB());
    ASSERT_EQ(1u, log.Entries().size());
    EXPECT_EQ("1 blend-shape vertices name vertices beyond the mesh's 4; they are left out of the bounds", log.Entries()[0].message);
    EXPECT_EQ(mesh.GetInstanceID(), log.Entries()[0].instanceID);
}

TEST(MeshBlendShapes, ClearRemovesTheBlendShapes)
{
    for (bool keep : {true, false})
    {
        Mesh mesh;
        MakeShapedSquare(mesh);
        mesh.Clear(keep);
        const BlendShapeData& shapes = mesh.GetBlendShapeData();
        EXPECT_TRUE(shapes.vertices.empty());
        EXPECT_TRUE(shapes.shapes.empty());
        EXPECT_TRUE(shapes.channels.empty());
        EXPECT_TRUE(shapes.fullWeights.empty());
    }
}

TEST(MeshBlendShapes, BlendShapeChannelsLayTheStreamsOut)
{
    // Position in stream 0; texture coordinates go to stream 1 only when the mesh has
    // blend-shape channels.
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    for (bool shaped : {false, true})
    {
        SCOPED_TRACE(shaped ? "with a blend-shape channel" : "without blend shapes");
        Mesh mesh;
        const Vector3f square[4] = {{0, 0, 0}, {2, 0, 0}, {2, 4, 0}, {0, 4, 0}};
        ASSERT_TRUE(mesh.SetVertices(square, 4));
        if (shaped)
            mesh.GetBlendShapeData().channels.push_back(MeshBlendShapeChannel());
        ASSERT_TRUE(mesh.SetUv(0, uv, 2, 4));
        EXPECT_EQ(0, mesh.GetVertexData().GetChannel(kShaderChannelVertex).stream);
        EXPECT_EQ(shaped ? 1 : 0, mesh.GetVertexData().GetChannel(kShaderChannelTexCoord0).stream);
    }
}
} // namespace blendshapetests
