#include "Runtime/Graphics/Mesh/GeometryKernels.h"
#include "Runtime/Graphics/Mesh/VertexData.h"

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
