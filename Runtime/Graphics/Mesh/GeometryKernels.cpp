#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Graphics/Mesh/BlendShapeData.h"
#include "Runtime/Graphics/Mesh/SkinnedPose.h"
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Utilities/FormatString.h"

bool HasStandardSkinnedVertexLayout(const VertexData& data)
{
    static constexpr uint8_t kCounts[3] = {3, 3, 4};
    uint32_t offset = 0;
    for (int32_t channel = kShaderChannelVertex; channel <= kShaderChannelTangent; ++channel)
    {
        const VertexChannelInfo& info = data.GetChannel(channel);
        if (!IsChannelPresent(info))
            continue;
        if (info.stream != 0 || info.format != kVertexFormatFloat || (info.dimension & 0xF) != kCounts[channel] || info.offset != offset)
            return false;
        offset += 4u * kCounts[channel];
    }

    int32_t last = -1;
    for (int32_t channel = kShaderChannelTexCoord0 + kShaderChannelTexCoordCount - 1; channel >= kShaderChannelColor; --channel)
    {
        if (data.HasChannel(channel))
        {
            last = channel;
            break;
        }
    }
    uint32_t total = 0;
    bool first = true;
    uint32_t end = 0;
    for (int32_t channel = kShaderChannelColor; channel <= last; ++channel)
    {
        const VertexChannelInfo& info = data.GetChannel(channel);
        if (!data.HasChannel(channel))
            continue;
        if (info.stream != 0 || (!first && info.offset != end))
            return false;
        first = false;
        end = info.offset + GetChannelSize(info);
        total += GetChannelSize(info);
    }
    return total % 4 == 0;
}

namespace
{
template<class Index>
bool IsStripTriangle(Index a, Index b, Index c)
{
    return a != b && b != c && a != c;
}

template<class Index>
uint32_t CountStripTriangles(const Index* indices, uint32_t count)
{
    uint32_t triangles = 0;
    for (uint32_t i = 0; i + 2 < count; ++i)
        triangles += IsStripTriangle(indices[i], indices[i + 1], indices[i + 2]) ? 1 : 0;
    return triangles;
}

template<class Index>
void ConvertStripToList(const Index* indices, uint32_t count, uint32_t* output)
{
    for (uint32_t i = 0; i + 2 < count; ++i)
    {
        const Index a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (!IsStripTriangle(a, b, c))
            continue;
        const bool odd = (i & 1) != 0;
        *output++ = odd ? b : a;
        *output++ = odd ? a : b;
        *output++ = c;
    }
}
} // namespace

uint32_t CountTrianglesInStrip(const uint16_t* indices, uint32_t count)
{
    return CountStripTriangles(indices, count);
}

void ConvertTriangleStripToList(const uint16_t* indices, uint32_t count, uint32_t* output)
{
    ConvertStripToList(indices, count, output);
}

uint32_t CountTrianglesInStrip32(const uint32_t* indices, uint32_t count)
{
    return CountStripTriangles(indices, count);
}

void ConvertTriangleStripToList32(const uint32_t* indices, uint32_t count, uint32_t* output)
{
    ConvertStripToList(indices, count, output);
}

namespace
{
// Frame weights this close to 0 (or t this close to 1) add nothing visible.
constexpr float kBlendFrameEpsilon = 0.000001f;

void AppendBlendFrameWeight(dynamic_array<BlendShapeFrameWeight>& out, int32_t frame, float weight, uint32_t channel)
{
    if (!std::isfinite(weight))
    {
        LogMessageOnce(FormatString("Blend shape channel %u gives frame %d a weight that is not finite; the frame is skipped", unsigned(channel), int(frame)), kLogModeError, 0);
        return;
    }
    BlendShapeFrameWeight pair;
    pair.frameIndex = frame;
    pair.weight = weight;
    out.push_back(pair);
}
} // namespace

void ComputeBlendShapeFrameWeights(dynamic_array<BlendShapeFrameWeight>& out, const BlendShapeData& data, uint32_t weightCount, const float* weights,
                                   float minimum, float maximum)
{
    const size_t channelCount = data.channels.size();
    const size_t frameCount = data.shapes.size();
    out.reserve(out.size() + std::min(channelCount, frameCount));
    if (weightCount > channelCount)
    {
        LogMessageOnce(FormatString("%u blend-shape weights for %u blend-shape channels; the extra weights are ignored", unsigned(weightCount), unsigned(channelCount)), kLogModeError, 0);
        weightCount = uint32_t(channelCount);
    }
    // A frame needs both its shape and its full weight.
    const int64_t frameLimit = int64_t(std::min(frameCount, data.fullWeights.size()));
    for (uint32_t i = 0; i < weightCount; ++i)
    {
        const MeshBlendShapeChannel& channel = data.channels[i];
        const int64_t first = channel.frameIndex;
        const int64_t count = channel.frameCount;
        if (first < 0 || count < 1 || first + count > frameLimit)
        {
            LogMessageOnce(FormatString("Blend shape channel %u names frames %lld to %lld outside the mesh's %lld frames; the channel is skipped", unsigned(i), (long long)first,
                                        (long long)(first + count - 1), (long long)frameLimit),
                           kLogModeError, 0);
            continue;
        }
        if (!std::isfinite(weights[i]))
        {
            LogMessageOnce(FormatString("Blend shape channel %u has a weight that is not finite; the channel is skipped", unsigned(i)), kLogModeError, 0);
            continue;
        }
        const float* fullWeights = data.fullWeights.data() + first;
        const float w = std::max(weights[i], minimum);
        const float f = fullWeights[0];
        if (w < f || count == 1)
        {
            float r = w / f;
            if (r < minimum)
                r = minimum;
            else if (r > maximum)
                r = maximum;
            if (std::fabs(r) > kBlendFrameEpsilon)
                AppendBlendFrameWeight(out, int32_t(first), r, i);
            continue;
        }
        int64_t j = count - 2;
        for (int64_t k = 0; k <= count - 2; ++k)
        {
            if (!(fullWeights[k + 1] < w))
            {
                j = k;
                break;
            }
        }
        const float t = (w - fullWeights[j]) / (fullWeights[j + 1] - fullWeights[j]);
        if (t < 1.0f - kBlendFrameEpsilon)
            AppendBlendFrameWeight(out, int32_t(first + j), 1.0f - t, i);
        if (t > kBlendFrameEpsilon)
            AppendBlendFrameWeight(out, int32_t(first + j + 1), std::min(t, maximum), i);
    }
}

void ApplyBlendShapeFrame(const MeshBlendShape& frame, const BlendShapeData& data, const SkinnedPose& pose, const uint32_t vertexIndices[4], float positions[3][4],
                          float normals[3][4], float weight)
{
    if (uint64_t(frame.firstVertex) + frame.vertexCount > data.vertices.size())
    {
        LogMessageOnce(FormatString("Blend shape frame of vertices %u to %u reaches beyond the mesh's %u blend-shape vertices; the frame is skipped", unsigned(frame.firstVertex),
                                    unsigned(frame.firstVertex + frame.vertexCount - 1), unsigned(data.vertices.size())),
                       kLogModeError, 0);
        return;
    }
    const BlendShapeVertex* begin = data.vertices.data() + frame.firstVertex;
    const BlendShapeVertex* end = begin + frame.vertexCount;
    const bool withNormals = pose.hasNormals && frame.hasNormals;
    for (int lane = 0; lane < 4; ++lane)
    {
        const uint32_t index = vertexIndices[lane];
        const BlendShapeVertex* found = std::lower_bound(begin, end, index, [](const BlendShapeVertex& v, uint32_t wanted) { return v.index < wanted; });
        if (found == end || found->index != index)
            continue;
        positions[0][lane] += found->vertex.x * weight;
        positions[1][lane] += found->vertex.y * weight;
        positions[2][lane] += found->vertex.z * weight;
        if (withNormals)
        {
            normals[0][lane] += found->normal.x * weight;
            normals[1][lane] += found->normal.y * weight;
            normals[2][lane] += found->normal.z * weight;
        }
    }
}

void ApplyBlendShapesToSampledVertices(const SkinnedPose& pose, const uint32_t vertexIndices[4], float positions[3][4], float normals[3][4])
{
    if (pose.blendShapeWeightCount <= 0 || pose.blendShapeWeights == nullptr || pose.blendShapes == nullptr)
        return;
    const BlendShapeData& data = *pose.blendShapes;
    dynamic_array<BlendShapeFrameWeight> frames(MemLabelIdentifier::TempAlloc);
    ComputeBlendShapeFrameWeights(frames, data, uint32_t(pose.blendShapeWeightCount), pose.blendShapeWeights, pose.blendShapeWeightRange.minimum,
                                  pose.blendShapeWeightRange.maximum);
    for (const BlendShapeFrameWeight& pair : frames)
    {
        if (pair.frameIndex < 0 || size_t(pair.frameIndex) >= data.shapes.size())
        {
            LogMessageOnce(FormatString("Blend shape frame %d is outside the mesh's %u frames; it is skipped", int(pair.frameIndex), unsigned(data.shapes.size())), kLogModeError, 0);
            continue;
        }
        ApplyBlendShapeFrame(data.shapes[pair.frameIndex], data, pose, vertexIndices, positions, normals, pair.weight);
    }
}
