#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRUpdateCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Testing/TestModules.h"
#include "Runtime/Utilities/GlobalCallbacks.h"

namespace
{
std::vector<std::string> s_HookCalls;

const TestModules kXRModules = {.modules = {"XR"}, .loadModules = true};

class RecordingListener : public IXRInputSubsystemListener
{
public:
    RecordingListener() { ReplayConnectedDevices(); }
    void Reset() override { calls.push_back("reset"); }
    void OnDeviceConnected(XRInputDevice& device) override { calls.push_back("connected " + std::string(device.deviceName.c_str())); }
    void OnDeviceDisconnected(XRInputDevice& device) override { calls.push_back("disconnected " + std::string(device.deviceName.c_str())); }
    void OnUpdate(uint32_t type) override { calls.push_back("update " + std::to_string(type)); }
    std::vector<std::string> calls;
};
}

TEST(XRHooks, StartUpFillsTheLoopSlotsAndListenersSeeBothUpdateTypes)
{
    using namespace PlayerLoopSystem;
    SetUpTestModules(kXRModules);
    for (PlayerLoopCallback slot : {g_PlayerLoopCallbacks[Initialization_XREarlyUpdate], g_PlayerLoopCallbacks[EarlyUpdate_XRUpdate],
             g_PlayerLoopCallbacks[FixedUpdate_XRFixedUpdate], g_PlayerCoreHooks.frameStarted, g_PlayerCoreHooks.frameComplete, g_PlayerCoreHooks.afterPresent})
        ASSERT_NE(slot, nullptr);
    XRUpdateCallbacks& hooks = GetXRUpdateCallbacks();
    for (const CallbackArrayBase* list : {(CallbackArrayBase*)&hooks.earlyUpdateA, (CallbackArrayBase*)&hooks.earlyUpdateB, (CallbackArrayBase*)&hooks.fixedUpdate,
             (CallbackArrayBase*)&hooks.frameComplete, (CallbackArrayBase*)&hooks.afterPresent, (CallbackArrayBase*)&hooks.pause, (CallbackArrayBase*)&hooks.afterGpuSync})
        EXPECT_EQ(list->GetNumRegistered(), 0u);

    RecordingListener listener;
    RunXRFrame();
    EXPECT_EQ(listener.calls, (std::vector<std::string>{"update 0", "update 1"}));
}

TEST(XRHooks, GpuSyncOnlyWhenTheAfterSyncListHasEntries)
{
    XRUpdateCallbacks& hooks = GetXRUpdateCallbacks();
    void (*saved)() = hooks.gpuSync;
    hooks.gpuSync = [] { s_HookCalls.push_back("sync"); };
    auto afterSync = [] { s_HookCalls.push_back("after sync"); };
    auto frameStart = [] { s_HookCalls.push_back("frame start"); };
    hooks.frameStart.Register(frameStart);
    s_HookCalls.clear();

    g_PlayerCoreHooks.frameStarted();
    EXPECT_EQ(s_HookCalls, (std::vector<std::string>{"frame start"}));

    hooks.afterGpuSync.Register(afterSync);
    s_HookCalls.clear();
    g_PlayerCoreHooks.frameStarted();
    EXPECT_EQ(s_HookCalls, (std::vector<std::string>{"sync", "after sync", "frame start"}));

    hooks.afterGpuSync.Unregister(afterSync);
    hooks.frameStart.Unregister(frameStart);
    hooks.gpuSync = saved;
}

TEST(XRHooks, PauseListReceivesThePauseState)
{
    auto record = [](bool paused) { s_HookCalls.push_back(paused ? "paused" : "resumed"); };
    GetXRUpdateCallbacks().pause.Register(record);
    s_HookCalls.clear();
    GlobalCallbacks::Get().playerPauseChanged.Invoke(true);
    GlobalCallbacks::Get().playerPauseChanged.Invoke(false);
    GetXRUpdateCallbacks().pause.Unregister(record);
    EXPECT_EQ(s_HookCalls, (std::vector<std::string>{"paused", "resumed"}));
}

TEST(XRRegistry, ConnectionsNotifyOnceAndLateListenersReplayThem)
{
    XRTestSubsystem subsystem(0);
    XRInputDevice& device = subsystem.Add("Pad", 0, {{"Trigger", kXRFeatureFloat, "Trigger"}});
    RecordingListener early;
    DeviceConnected(device);
    DeviceConnected(device);
    RecordingListener late;
    DeviceDisconnected(device);
    DeviceDisconnected(device);
    EXPECT_EQ(early.calls, (std::vector<std::string>{"connected Pad", "disconnected Pad"}));
    EXPECT_EQ(late.calls, (std::vector<std::string>{"connected Pad", "disconnected Pad"}));
    EXPECT_TRUE(GetXRInputSubsystemRegistry().connectedDevices.empty());

    UpdateAll(1);
    ResetListeners();
    EXPECT_EQ(subsystem.updates, (std::vector<uint32_t>{1}));
    EXPECT_EQ(late.calls.back(), "reset");
}

TEST(XRRegistry, BadSubsystemIndexFindsNoDeviceAndRefusesCommands)
{
    XRTestSubsystem subsystem(1);
    subsystem.Add("Pad", 0, {});
    uint8_t buffer[4] = {};
    EXPECT_NE(TryGetDevice(uint64_t(1) << 32), nullptr);
    EXPECT_TRUE(SendDeviceCommand(7, uint64_t(1) << 32, buffer, 4));
    for (uint64_t id : {uint64_t(0), uint64_t(2) << 32, uint64_t(0xFFFFFFFF) << 32})
    {
        EXPECT_EQ(TryGetDevice(id), nullptr) << id;
        EXPECT_FALSE(SendDeviceCommand(7, id, buffer, 4)) << id;
    }
}

TEST(XRRegistry, UsageIdsAreXXH32OfTheNameWithTheUsageSeed)
{
    const struct
    {
        const char* name;
        uint32_t id;
    } cases[] = {{"Trigger", 0x91F5786Bu}, {"Primary2DAxis", 0x9E4372B5u}, {"ButtonId0", 0x2ED6C12Du}, {"AxisId28", 0x4C7D4680u}, {"IsTracked", 0x55335DBFu}};
    for (const auto& c : cases)
        EXPECT_EQ(XRUsageId(c.name), c.id) << c.name;
}

TEST(XRRegistry, FeatureAccessChecksTypeIndexAndStateBounds)
{
    XRInputDevice device;
    BuildXRTestDevice(device, "Pad", 2, 0,
        {{"Grip", kXRFeatureFloat, "Grip"}, {"Trigger", kXRFeatureFloat, "Trigger"}, {"Menu", kXRFeatureBool, "MenuButton"}, {"Stick", kXRFeatureVector2, nullptr}});
    EXPECT_EQ(device.FindFeatureByUsage("Trigger", XRUsageId("Trigger")), 1);
    EXPECT_EQ(device.FindFeatureByUsage("Thumbrest", XRUsageId("Thumbrest")), -1);
    const float trigger = 0.75f, stick[2] = {0.25f, -0.5f};
    const uint8_t menu = 7;
    SetXRTestValue(device, 1, &trigger, 4);
    SetXRTestValue(device, 2, &menu, 1);
    SetXRTestValue(device, 3, stick, 8);

    float f = 0, x = 0, y = 0;
    bool b = false;
    EXPECT_TRUE(device.TryGetFloat(1, f));
    EXPECT_EQ(f, 0.75f);
    EXPECT_TRUE(device.TryGetBool(2, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(device.TryGetVector2(3, x, y));
    EXPECT_EQ(x, 0.25f);
    EXPECT_EQ(y, -0.5f);
    EXPECT_EQ(device.GetFeatureType(4), -1);
    EXPECT_EQ(device.GetFeatureType(-1), -1);
    // Wrong type, out of range, and offsets that leave the state.
    EXPECT_FALSE(device.TryGetFloat(2, f));
    EXPECT_FALSE(device.TryGetBool(4, b));
    device.featureOffsets[3] = uint32_t(device.state.size() - 4);
    EXPECT_FALSE(device.TryGetVector2(3, x, y));
    device.featureOffsets[1] = 0xFFFFFFFFu;
    EXPECT_FALSE(device.TryGetFloat(1, f));
    device.featureOffsets.resize_uninitialized(1);
    EXPECT_FALSE(device.TryGetBool(2, b));
}

namespace
{
struct RecordingInstance : XRSubsystemInstance
{
    void Stop() override { s_HookCalls.push_back("stop"); }
    ~RecordingInstance() override { s_HookCalls.push_back(std::string("destroy, provider loaded ") + (provider->loaded ? "1" : "0")); }
};
}

TEST(XRRegistry, ManagerShutdownStopsInstancesAndReleasesTheirLibraries)
{
    s_HookCalls.clear();
    auto savedInstances = XRSubsystemManager::s_ClearManagedInstances;
    auto savedDescriptors = XRSubsystemManager::s_ClearManagedDescriptors;
    XRSubsystemManager::s_ClearManagedInstances = [] { s_HookCalls.push_back("clear instances"); };
    XRSubsystemManager::s_ClearManagedDescriptors = [] { s_HookCalls.push_back("clear descriptors"); };
    {
        XRSubsystemManager manager;
        XRLibraryEntry* library = KESTU_NEW(XRLibraryEntry, MemLabelIdentifier::VR);
        library->library.loaded = true;
        manager.libraries.push_back(library);
        RecordingInstance* instance = KESTU_NEW(RecordingInstance, MemLabelIdentifier::VR);
        instance->provider = &library->library;
        manager.instances.push_back(instance);
    }
    XRSubsystemManager::s_ClearManagedInstances = savedInstances;
    XRSubsystemManager::s_ClearManagedDescriptors = savedDescriptors;
    // No scripting manager in this binary: the managed side is left alone.
    EXPECT_EQ(s_HookCalls, (std::vector<std::string>{"stop", "destroy, provider loaded 0"}));
}
