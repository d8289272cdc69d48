#include <gtest/gtest.h>
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

TEST(PluginInterfaceRegistry, FirstRegistrationWinsAndBothWordsKeyTheEntry)
{
    PluginInterfaceRegistry& registry = GetPluginInterfaceRegistry();
    int first = 1, second = 2, other = 3;
    const PluginInterfaceGUID guid = {0x1111000000000001ull, 0xFFFF000000000002ull};
    registry.RegisterInterface(&guid, &first);
    registry.RegisterInterfaceSplit(guid.high, guid.low, &second);
    registry.RegisterInterfaceSplit(guid.high, guid.low + 1, &other);
    registry.RegisterInterfaceSplit(guid.high - 1, guid.low, nullptr);
    EXPECT_EQ(registry.GetInterface(&guid), &first);
    EXPECT_EQ(registry.GetInterfaceSplit(guid.high, guid.low + 1), &other);
    EXPECT_EQ(registry.GetInterfaceSplit(guid.high - 1, guid.low), nullptr);
    EXPECT_EQ(registry.GetInterfaceSplit(guid.low, guid.high), nullptr);
    EXPECT_EQ(registry.GetInterface(nullptr), nullptr);
}
