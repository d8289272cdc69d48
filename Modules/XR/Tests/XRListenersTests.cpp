#include <gtest/gtest.h>
#include "Modules/XR/Tests/XRTestSupport.h"
#include "Modules/XR/XRInputListeners.h"
#include "Runtime/Input/JoystickNames.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/Tests/InputTestSupport.h"

namespace
{
class XRListenersTest : public InputManagersTest
{
protected:
    int32_t Row(const char* name) { return GetJoystickIndexForName(name, false) + 1; }
};

struct AxisCase
{
    const char* device;
    int32_t role;
    XRTestFeature feature;
    int32_t xAxis, yAxis;
    float expectedY;
};
}

KESTU_TEST_F(XRListeners, TwoAxisFeaturesReachTheirJoystickAxes, XRListenersTest)
{
    const AxisCase cases[] = {
        {"Right Hand", 3, {"Stick", kXRFeatureVector2, "Primary2DAxis"}, 3, 4, -1.0f},
        {"Left Hand", 2, {"Stick", kXRFeatureVector2, "Primary2DAxis"}, 0, 1, -1.0f},
        {"Axis Three", 0, {"Stick", kXRFeatureVector2, "AxisId3"}, 2, 3, 1.0f},
        {"Axis Last", 0, {"Stick", kXRFeatureVector2, "AxisId28"}, 27, -1, 0.0f},
    };
    XRTestSubsystem subsystem(0);
    const float value[2] = {0.5f, 1.0f};
    for (const AxisCase& c : cases)
    {
        XRInputDevice& device = subsystem.Add(c.device, c.role, {c.feature});
        SetXRTestValue(device, 0, value, 8);
        DeviceConnected(device);
    }
    UpdateAll(0);
    for (const AxisCase& c : cases)
    {
        const int32_t row = Row(c.device);
        ASSERT_GT(row, 0) << c.device;
        for (int32_t axis = 0; axis < 28; ++axis)
        {
            const float expected = axis == c.xAxis ? 0.5f : axis == c.yAxis ? c.expectedY : 0.0f;
            EXPECT_EQ(input->GetJoystickAxisValue(row, axis), expected) << c.device << " axis " << axis;
        }
    }
}

KESTU_TEST_F(XRListeners, AnyJoystickButtonMergesDevicesByHalves, XRListenersTest)
{
    XRTestSubsystem subsystem(0);
    XRInputDevice& pressed = subsystem.Add("Pad A", 0, {{"A", kXRFeatureBool, "ButtonId0"}});
    XRInputDevice& released = subsystem.Add("Pad B", 0, {{"A", kXRFeatureBool, "ButtonId0"}});
    const uint8_t one = 1;
    SetXRTestValue(pressed, 0, &one, 1);
    DeviceConnected(pressed);
    DeviceConnected(released);
    const int32_t anyButton0 = JoystickButtonKeyCode(0, 0);

    XRInputManager& manager = *GetXRInputManager();
    const int32_t h = manager.GetCurrentHalf();
    UpdateAll(0);
    EXPECT_EQ(manager.GetAnyJoystickButton(0, h), 1);
    EXPECT_EQ(manager.GetAnyJoystickButton(1, h), XRInputManager::kNotReported);
    EXPECT_TRUE(input->GetKey(anyButton0));
    EXPECT_TRUE(input->GetKey(JoystickButtonKeyCode(Row("Pad A"), 0)));
    EXPECT_FALSE(input->GetKey(JoystickButtonKeyCode(Row("Pad B"), 0)));

    // Neither state can be read any more: nobody reports the button and it is released.
    input->InputEndFrame();
    pressed.state.clear();
    released.state.clear();
    UpdateAll(0);
    EXPECT_EQ(manager.GetAnyJoystickButton(0, 1 - h), XRInputManager::kNotReported);
    EXPECT_FALSE(input->GetKey(anyButton0));
    // The frame-start update leaves joysticks alone.
    UpdateAll(1);
    EXPECT_EQ(manager.GetCurrentHalf(), h);
}

KESTU_TEST_F(XRListeners, TrackingMakesEyeNodesAndReportsLossBeforeRemoval, XRListenersTest)
{
    XRTestSubsystem subsystem(0);
    XRInputDevice& headset = subsystem.Add("HMD", 1,
        {{"Center", kXRFeatureVector2, "CenterEyeRotation"}, {"Camera", kXRFeatureVector2, "CameraRotation"}, {"Pos", kXRFeatureVector2, "CenterEyePosition"}});
    XRInputTracking& tracking = *GetXRInputTracking();
    DeviceConnected(headset);
    ASSERT_EQ(tracking.GetNodes().size(), 2u);
    for (const XRTrackedNode& node : tracking.GetNodes())
    {
        EXPECT_STREQ(node.name.c_str(), "HMD - Center Eye");
        EXPECT_EQ(node.nodeType, 2);
        EXPECT_EQ(node.features[XRTrackedNode::kIsTracked], -1);
    }
    EXPECT_EQ(tracking.GetNodes()[0].features[XRTrackedNode::kPosition], 2);
    EXPECT_EQ(tracking.GetNodes()[1].features[XRTrackedNode::kPosition], -1);
    ASSERT_EQ(tracking.GetPendingEvents().size(), 2u);
    EXPECT_EQ(tracking.GetPendingEvents()[0].eventType, XRTrackingEvent::kNodeAdded);

    // Without "IsTracked" a node counts as tracked once updates run; no managed class takes the
    // events here, so delivering drops them.
    XRInputTracking::SetActive();
    UpdateAll(0);
    EXPECT_TRUE(tracking.GetPendingEvents().empty());
    EXPECT_TRUE(tracking.GetNodes()[0].tracked);

    DeviceDisconnected(headset);
    EXPECT_TRUE(tracking.GetNodes().empty());
    const dynamic_array<XRTrackingEvent>& events = tracking.GetPendingEvents();
    ASSERT_EQ(events.size(), 4u);
    const int32_t expected[] = {XRTrackingEvent::kTrackingLost, XRTrackingEvent::kNodeRemoved, XRTrackingEvent::kTrackingLost, XRTrackingEvent::kNodeRemoved};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(events[i].eventType, expected[i]) << i;
        EXPECT_TRUE(events[i].tracked) << i;
        EXPECT_EQ(events[i].uniqueId, headset.deviceId);
    }
    UpdateAll(0);
}

KESTU_TEST_F(XRListeners, DevicesReachTheInputDeviceRegistryOnlyWithTheSetting, XRListenersTest)
{
    XRTestSubsystem subsystem(0);
    XRInputDevice& device = subsystem.Add("Pad", 2, {{"Trigger", kXRFeatureFloat, "Trigger"}});
    DeviceConnected(device);
    // This binary has no player settings: the setting reads as off.
    EXPECT_TRUE(GetXRInputToISX()->GetDevices().empty());
}

KESTU_TEST_F(XRListeners, DescriptionHoldsTheSevenKeysInOrder, XRListenersTest)
{
    XRInputDevice device;
    BuildXRTestDevice(device, "Pad", 2, (uint64_t(1) << 32) | 5, {{"Trigger", kXRFeatureFloat, "Trigger"}});
    basic_string text;
    WriteXRDeviceDescription(device, text);
    EXPECT_STREQ(text.c_str(),
        "{\"interface\":\"XRInputV1\",\"type\":\"\",\"product\":\"Pad\",\"manufacturer\":\"Kestu\",\"serial\":\"S-1\",\"version\":\"\","
        "\"capabilities\":\"{\\\"deviceName\\\":\\\"Pad\\\",\\\"manufacturer\\\":\\\"Kestu\\\",\\\"serialNumber\\\":\\\"S-1\\\",\\\"deviceRole\\\":2,"
        "\\\"deviceId\\\":4294967301,\\\"inputFeatures\\\":[{\\\"name\\\":\\\"Trigger\\\",\\\"usageHints\\\":[{\\\"content\\\":\\\"Trigger\\\","
        "\\\"id\\\":2448783467}],\\\"featureType\\\":3,\\\"customSize\\\":0}]}\"}");
}

KESTU_TEST_F(XRListeners, MirroredDeviceSendsItsFirstStateAndThenOnlyChanges, XRListenersTest)
{
    InputDeviceRegistry& registry = *GetInputDeviceRegistry();
    XRTestSubsystem subsystem(0);
    XRInputDevice& device = subsystem.Add("Pad", 2, {{"Trigger", kXRFeatureFloat, "Trigger"}});
    registry.EndInputFrame();
    {
        XRToISXDevice mirror(device);
        ASSERT_GT(mirror.GetInputDeviceId(), 0);
        basic_string description;
        WriteXRDeviceDescription(device, description);
        EXPECT_STREQ(registry.GetDeviceDescription(int32_t(mirror.GetInputDeviceId())).c_str(), description.c_str());

        // The state is all zero, like the event's state part: the first update still sends it.
        mirror.SendStateIfChanged();
        mirror.SendStateIfChanged();
        EXPECT_EQ(registry.GetMainThreadEventCount(), 1);
        const float trigger = 0.5f;
        SetXRTestValue(device, 0, &trigger, 4);
        mirror.SendStateIfChanged();
        EXPECT_EQ(registry.GetMainThreadEventCount(), 2);

        uint8_t flag = 0;
        uint8_t wide[2] = {};
        EXPECT_EQ(mirror.DeviceCommand(MakeInputFourCC('Q', 'R', 'I', 'B'), &flag, 1), 1);
        EXPECT_EQ(flag, 1);
        EXPECT_EQ(mirror.DeviceCommand(MakeInputFourCC('Q', 'R', 'I', 'B'), wide, 2), -1);
        EXPECT_EQ(mirror.DeviceCommand(MakeInputFourCC('S', 'Y', 'N', 'C'), nullptr, 0), 1);
        EXPECT_EQ(registry.GetMainThreadEventCount(), 3);
        EXPECT_EQ(mirror.DeviceCommand(MakeInputFourCC('X', 'H', 'C', '0'), wide, 2), 1);
        EXPECT_EQ(subsystem.commands, (std::vector<uint32_t>{MakeInputFourCC('X', 'H', 'C', '0')}));
    }
    registry.EndInputFrame();
}
