#include <gtest/gtest.h>
#include <climits>
#include <string>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"
#include "Runtime/Testing/LogCollector.h"
#include "Runtime/Utilities/EndOfFrameCallbacks.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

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

namespace
{
const PluginGraphicsInterface& Graphics()
{
    return *static_cast<const PluginGraphicsInterface*>(GetPluginInterfaceRegistry().GetInterfaceSplit(kPluginGraphicsInterfaceGUIDHigh, kPluginGraphicsInterfaceGUIDLow));
}

std::vector<std::string>& DeviceEventCalls()
{
    static std::vector<std::string> calls;
    return calls;
}
void FirstDeviceEvent(int32_t type);
void SecondDeviceEvent(int32_t type) { DeviceEventCalls().push_back("second " + std::to_string(type)); }
void FirstDeviceEvent(int32_t type)
{
    DeviceEventCalls().push_back("first " + std::to_string(type));
    // Removing a later entry mid-invocation leaves the running pass's indices alone.
    Graphics().UnregisterDeviceEventCallback(&SecondDeviceEvent);
}

// 128 distinct functions, to fill the list without the same entry twice.
template<int N> void CountingDeviceEvent(int32_t) {}
template<int... N> void RegisterCounting(std::integer_sequence<int, N...>, const PluginGraphicsInterface& graphics)
{
    (graphics.RegisterDeviceEventCallback(&CountingDeviceEvent<N>), ...);
}
template<int... N> void UnregisterCounting(std::integer_sequence<int, N...>, const PluginGraphicsInterface& graphics)
{
    (graphics.UnregisterDeviceEventCallback(&CountingDeviceEvent<N>), ...);
}
}

TEST(PluginGraphicsInterface, SplitAndWholeLookupsAnswerTheSameTable)
{
    const PluginInterfaceGUID guid = {kPluginGraphicsInterfaceGUIDHigh, kPluginGraphicsInterfaceGUIDLow};
    PluginInterfaceRegistry& registry = GetPluginInterfaceRegistry();
    ASSERT_NE(nullptr, registry.GetInterface(&guid));
    EXPECT_EQ(registry.GetInterface(&guid), registry.GetInterfaceSplit(0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull));
    int impostor = 0;
    registry.RegisterInterface(&guid, &impostor);
    EXPECT_EQ(&Graphics(), registry.GetInterface(&guid));
}

TEST(PluginGraphicsInterface, DeviceEventsReachCallbacksAndTheRendererIsRemembered)
{
    const PluginGraphicsInterface& graphics = Graphics();
    DeviceEventCalls().clear();
    graphics.RegisterDeviceEventCallback(&FirstDeviceEvent);
    graphics.RegisterDeviceEventCallback(&SecondDeviceEvent);
    graphics.RegisterDeviceEventCallback(nullptr);
    const int32_t previous = graphics.GetRenderer();
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventInitialize);
    EXPECT_EQ(kGfxRendererOpenGLES3x, graphics.GetRenderer());
    // The first callback removed the second during the pass: it still ran once, then is gone.
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventShutdown);
    graphics.UnregisterDeviceEventCallback(&FirstDeviceEvent);
    graphics.UnregisterDeviceEventCallback(nullptr);
    InvokeGfxDeviceEventCallbacks(nullptr, kGfxRendererOpenGLES3x, kGfxDeviceEventShutdown);
    SetNativePluginRendererType(previous);
    EXPECT_EQ((std::vector<std::string>{"first 0", "first 1"}), DeviceEventCalls());
}

TEST(PluginGraphicsInterface, TheListHoldsAtMost128Callbacks)
{
    const PluginGraphicsInterface& graphics = Graphics();
    CallbackArray<int32_t>& list = GlobalCallbacks::Get().graphicsDeviceEvent;
    const int already = int(list.GetNumRegistered());
    ASSERT_LT(already, kMaxCallback);
    RegisterCounting(std::make_integer_sequence<int, kMaxCallback>(), graphics);
    EXPECT_EQ(uint32_t(kMaxCallback), list.GetNumRegistered());
    LogCollector log(LogCollector::kQuietConsole);
    DeviceEventCalls().clear();
    graphics.RegisterDeviceEventCallback(&SecondDeviceEvent);
    EXPECT_GE(log.Count("Callback registration failed. Increase kMaxCallback."), 1);
    EXPECT_EQ(uint32_t(kMaxCallback), list.GetNumRegistered());
    UnregisterCounting(std::make_integer_sequence<int, kMaxCallback>(), graphics);
    EXPECT_EQ(uint32_t(already), list.GetNumRegistered());
    InvokeGfxDeviceEventCallbacks(nullptr, GetNativePluginRendererType(), kGfxDeviceEventShutdown);
    EXPECT_TRUE(DeviceEventCalls().empty());
}

TEST(PluginGraphicsInterface, EventIDReservationsAreConsecutiveRanges)
{
    const PluginGraphicsInterface& graphics = Graphics();
    const int32_t first = graphics.ReserveEventIDRange(10);
    EXPECT_EQ(first + 10, graphics.ReserveEventIDRange(1));
    EXPECT_EQ(first + 11, graphics.ReserveEventIDRange(0));
    EXPECT_EQ(first + 11, graphics.ReserveEventIDRange(5));
    LogCollector log(LogCollector::kQuietConsole);
    EXPECT_EQ(first + 16, graphics.ReserveEventIDRange(-3));
    EXPECT_EQ(first + 16, graphics.ReserveEventIDRange(INT32_MAX));
    EXPECT_EQ(1, log.Count("Plugin event ID reservation of -3 IDs refused: the count is negative"));
    EXPECT_EQ(1, log.Count("Plugin event ID reservation of 2147483647 IDs refused: no IDs are left"));
    EXPECT_EQ(first + 16, graphics.ReserveEventIDRange(1));
}
