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
