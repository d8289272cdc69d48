#include <gtest/gtest.h>
#include "Runtime/Shaders/ChannelBindings.h"

namespace
{
void ExpectBindings(const ParserBindChannels& bindings, std::initializer_list<ShaderBindChannel> expected)
{
    ASSERT_EQ(expected.size(), bindings.m_Channels.size());
    size_t i = 0;
    for (const ShaderBindChannel& channel : expected)
    {
        EXPECT_EQ(channel.source, bindings.m_Channels[i].source) << i;
        EXPECT_EQ(channel.target, bindings.m_Channels[i].target) << i;
        ++i;
    }
}
} // namespace

TEST(ParserBindChannels, AnInputTakesTheChannelBoundLast)
{
    ParserBindChannels bindings;
    EXPECT_EQ(0u, bindings.GetSourceMask());
    bindings.Bind(4, 4);
    bindings.Bind(0, 0);
    bindings.Bind(5, 4);
    ExpectBindings(bindings, {{5, 4}, {0, 0}});
    EXPECT_EQ(0x31u, bindings.m_SourceMap) << "every channel bound stays in the map";
    EXPECT_EQ(0x21u, bindings.GetSourceMask()) << "the mask comes from the bindings";
}

TEST(ParserBindChannels, BindingToNoInputOnlyMarksTheChannel)
{
    ParserBindChannels bindings;
    bindings.Bind(3, -1);
    ExpectBindings(bindings, {});
    EXPECT_EQ(0x8u, bindings.m_SourceMap);
    EXPECT_EQ(0u, bindings.GetSourceMask());
}

TEST(ParserBindChannels, ChannelsOutsideTheMaskSetNoBit)
{
    ParserBindChannels bindings;
    bindings.Bind(-1, 13);
    bindings.Bind(40, 14);
    bindings.Bind(-128, -1);
    ExpectBindings(bindings, {{-1, 13}, {40, 14}});
    EXPECT_EQ(0u, bindings.m_SourceMap);
    EXPECT_EQ(0u, bindings.GetSourceMask());
}

TEST(ParserBindChannels, TheOlderNumberingConverts)
{
    const struct
    {
        int32_t oldSource, oldTarget, source, target;
    } pairs[] = {
        {7, 2, 2, 1}, {2, 1, 3, 3}, {3, 3, 4, 4}, {0, 0, 0, 0}, {1, 13, 1, 14}, {11, -1, 12, -1}, {-1, 4, -1, 5},
    };
    for (const auto& pair : pairs)
    {
        ParserBindChannels bindings;
        bindings.m_Channels.push_back(ShaderBindChannel{pair.oldSource, pair.oldTarget});
        bindings.ConvertFromOldNumbering();
        EXPECT_EQ(pair.source, bindings.m_Channels[0].source) << pair.oldSource << "," << pair.oldTarget;
        EXPECT_EQ(pair.target, bindings.m_Channels[0].target) << pair.oldSource << "," << pair.oldTarget;
    }
    const struct
    {
        uint32_t oldMask, mask;
    } masks[] = {{0x84, 0x0C}, {0x03, 0x03}, {0x7C, 0xF8}, {0x100, 0x200}, {0x80000000u, 0}};
    for (const auto& row : masks)
    {
        ParserBindChannels bindings;
        bindings.m_SourceMap = row.oldMask;
        bindings.ConvertFromOldNumbering();
        EXPECT_EQ(row.mask, bindings.m_SourceMap) << std::hex << row.oldMask;
    }
}
