#include <gtest/gtest.h>
#include <cstring>
#include "Modules/XR/VRInputSubsystem.h"
#include "Runtime/Input/Tests/InputTestSupport.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

namespace
{
// A provider that can only take buffers, at 320 Hz.
bool VRTestCapabilities(int32_t, VRHapticCapabilities* out)
{
    *out = VRHapticCapabilities{};
    out->numChannels = 1;
    out->supportsBuffer = 1;
    out->bufferFrequencyHz = 320;
    return true;
}
const VRHapticsProvider kBufferOnlyProvider = {nullptr, reinterpret_cast<void*>(&VRTestCapabilities), nullptr, &VRTestCapabilities};

struct VRHapticsFixture : testing::Test
{
    VRHapticsFixture() : store(&kBufferOnlyProvider)
    {
        VRHapticCapabilities capabilities = {};
        VRTestCapabilities(0, &capabilities);
        capabilities.supportsImpulse = 1;
        store.Add(3, capabilities);
        VRHapticCapabilities noImpulse = capabilities;
        noImpulse.supportsImpulse = 0;
        store.Add(4, noImpulse);
        subsystem.SetHapticsStore(&store);
    }

    bool Impulse(uint64_t device, uint32_t channel, float amplitude, float duration)
    {
        uint8_t buffer[12];
        std::memcpy(buffer, &channel, 4);
        std::memcpy(buffer + 4, &amplitude, 4);
        std::memcpy(buffer + 8, &duration, 4);
        return subsystem.HandleDeviceCommand(kVRHapticImpulse, device, buffer, 12);
    }

    VRHapticsStore store;
    VRInputSubsystem subsystem;
};

VRDeviceRecord VRTestRecord(const char* name, char marker)
{
    VRDeviceRecord record;
    std::memset(record.bytes, marker, sizeof(record.bytes));
    std::memcpy(record.bytes, name, std::strlen(name) + 1);
    return record;
}
}

KESTU_TEST_F(VRHaptics, ImpulseOnABufferOnlyDeviceSynthesisesSamples, VRHapticsFixture)
{
    ASSERT_TRUE(Impulse(3, 0, 0.5f, 0.1f));
    const VRHapticChannel& channel = store.Find(3)->channels[0];
    ASSERT_EQ(channel.samples.size(), 32u);
    for (uint8_t sample : channel.samples)
        EXPECT_EQ(sample, 127);
    EXPECT_EQ(channel.queuedCount, 32u);

    uint8_t state[12] = {};
    ASSERT_TRUE(subsystem.HandleDeviceCommand(kVRHapticState, 3, state, 12));
    uint32_t played, length;
    std::memcpy(&played, state + 4, 4);
    std::memcpy(&length, state + 8, 4);
    EXPECT_EQ(played, 0u);
    EXPECT_EQ(length, 32u);
}

KESTU_TEST_F(VRHaptics, ImpulseAnswersTheRealOutcomeAndBoundsTheDuration, VRHapticsFixture)
{
    const struct
    {
        uint64_t device;
        uint32_t channel;
        float duration;
        bool handled;
    } cases[] = {
        {9, 0, 0.1f, false},         // not in the store
        {4, 0, 0.1f, false},         // no impulse support
        {3, 1, 0.1f, false},         // channel out of range
        {3, 0, -1.0f, false},        // negative duration
        {3, 0, 0.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Impulse(c.device, c.channel, 1.0f, c.duration), c.handled) << c.device << " " << c.channel << " " << c.duration;

    ASSERT_TRUE(Impulse(3, 0, 1.0f, 1.0e9f));
    const VRHapticChannel& channel = store.Find(3)->channels[0];
    EXPECT_EQ(channel.queuedCount, uint32_t(320 * VRHapticsStore::kMaxImpulseSeconds));
    EXPECT_EQ(channel.samples[0], 255);
}

KESTU_TEST_F(VRHaptics, BufferCommandChecksSizeCountAndDevice, VRHapticsFixture)
{
    uint8_t command[1032] = {};
    auto send = [&](uint64_t device, uint32_t count, uint32_t size) {
        std::memcpy(command + 4, &count, 4);
        return subsystem.HandleDeviceCommand(kVRHapticBuffer, device, command, size);
    };
    command[8] = 9;
    command[9] = 8;
    EXPECT_FALSE(send(3, 0, 1032));
    EXPECT_FALSE(send(3, 2, 1000));
    EXPECT_FALSE(send(3, 1025, 1032));
    EXPECT_FALSE(send(9, 2, 1032));
    ASSERT_TRUE(send(3, 2, 1032));
    const VRHapticChannel& channel = store.Find(3)->channels[0];
    EXPECT_EQ(channel.queuedCount, 2u);
    EXPECT_EQ(channel.samples[0], 9);
    EXPECT_EQ(channel.samples[1], 8);

    store.Find(3)->active = 1;
    EXPECT_TRUE(subsystem.HandleDeviceCommand(kVRHapticStop, 3, nullptr, 0));
    EXPECT_EQ(channel.queuedCount, 0u);
    EXPECT_EQ(store.Find(3)->active, 0);
}

KESTU_TEST_F(VRHaptics, CapabilitiesAndOtherCommands, VRHapticsFixture)
{
    uint8_t out[20] = {};
    ASSERT_TRUE(subsystem.HandleDeviceCommand(kVRHapticCapabilities, 3, out, 20));
    uint32_t frequency;
    std::memcpy(&frequency, out + 8, 4);
    EXPECT_EQ(frequency, 320u);
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[5], 1);
    EXPECT_FALSE(subsystem.HandleDeviceCommand(kVRHapticCapabilities, 3, out, 12));
    EXPECT_FALSE(subsystem.HandleDeviceCommand(kVRHapticCapabilities, 9, out, 20));
    EXPECT_TRUE(subsystem.HandleDeviceCommand(kVRTrackingCommand, 3, nullptr, 0));
    EXPECT_FALSE(subsystem.HandleDeviceCommand(0x12345678, 3, out, 20));

    VRInputSubsystem bare;
    EXPECT_FALSE(bare.HandleDeviceCommand(kVRHapticCapabilities, 3, out, 20));
    EXPECT_FALSE(bare.HandleDeviceCommand(kVRHapticStop, 3, nullptr, 0));
}

KESTU_TEST_F(VRHaptics, RegisterVRDeviceReplacesByNameIgnoringCase, VRHapticsFixture)
{
    dynamic_array<basic_string> enabled;
    enabled.push_back(basic_string("Cardboard"));
    enabled.push_back(basic_string("daydream"));
    dynamic_array<VRDeviceRecord> list;
    RegisterVRDeviceRecord(list, enabled, VRTestRecord("cardboard", 'a'));
    RegisterVRDeviceRecord(list, enabled, VRTestRecord("Daydream", 'b'));
    RegisterVRDeviceRecord(list, enabled, VRTestRecord("Unknown", 'c'));
    ASSERT_EQ(list.size(), 2u);
    RegisterVRDeviceRecord(list, enabled, VRTestRecord("CARDBOARD", 'd'));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_STREQ(list[0].bytes, "Daydream");
    EXPECT_STREQ(list[1].bytes, "CARDBOARD");
    EXPECT_EQ(list[1].bytes[855], 'd');
}

TEST(VRDevices, RegistrationInterfaceIsPublishedAtStartUp)
{
    auto* table = static_cast<VRDeviceRegistrationInterface*>(GetPluginInterfaceRegistry().GetInterfaceSplit(kVRDeviceRegistrationGUIDHigh, kVRDeviceRegistrationGUIDLow));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->registerDevice, &RegisterVRDevice);
    EXPECT_EQ(table->moduleQuery(), 0);
    // No build settings in this binary: nothing is enabled and the record is dropped.
    const VRDeviceRecord record = VRTestRecord("Cardboard", 'x');
    table->registerDevice(&record);
    ASSERT_NE(GetVRDeviceList(), nullptr);
    EXPECT_TRUE(GetVRDeviceList()->empty());
}
