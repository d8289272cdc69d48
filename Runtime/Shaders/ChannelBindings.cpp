#include "Runtime/Shaders/ChannelBindings.h"

namespace
{
inline uint32_t ChannelBit(int32_t source)
{
    return source >= 0 && source < 32 ? uint32_t(1) << source : 0;
}
} // namespace

void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    if (target != -1)
    {
        bool rebound = false;
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
            {
                channel.source = source;
                rebound = true;
                break;
            }
        }
        if (!rebound)
            m_Channels.push_back(ShaderBindChannel{source, target});
    }
    m_SourceMap |= ChannelBit(source);
}

uint32_t ParserBindChannels::GetSourceMask() const
{
    uint32_t mask = 0;
    for (const ShaderBindChannel& channel : m_Channels)
    {
        if (channel.target != -1)
            mask |= ChannelBit(channel.source);
    }
    return mask;
}

void ParserBindChannels::ConvertFromOldNumbering()
{
    // Channels: old 7 (tangent) becomes 2, old 2 to 6 move up to 3 to 7, 8 and up move up by one.
    const uint32_t old = m_SourceMap;
    m_SourceMap = (old & 0x3u) | ((old >> 7 & 1u) << 2) | ((old & 0x7Cu) << 1) | ((old & ~0xFFu) << 1);
    for (ShaderBindChannel& channel : m_Channels)
    {
        if (channel.source == 7)
            channel.source = 2;
        else if (channel.source >= 2)
            channel.source += 1;
        // Inputs: old 1 (colour) becomes 3, old 2 (normal) becomes 1, 3 and up move up by one.
        if (channel.target == 1)
            channel.target = 3;
        else if (channel.target == 2)
            channel.target = 1;
        else if (channel.target >= 3)
            channel.target += 1;
    }
}
