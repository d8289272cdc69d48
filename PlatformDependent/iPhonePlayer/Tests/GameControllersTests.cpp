#include <cmath>
#include "Kits/CoreMotion/CMMotionManager.h"
#include "Kits/GameController/GCController.h"
#include "PlatformDependent/iPhonePlayer/HardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/MotionSensors.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GameControllers.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

using touchtest::NewInputField;
using touchtest::NewInputSettings;
using touchtest::TakeRegistryEvents;
using touchtest::TouchInputTest;
namespace gc = kits::gamecontroller;

namespace
{
class GameControllersLegacy : public TouchInputTest
{
protected:
    void SetUp() override
    {
        TouchInputTest::SetUp();
        input = ProduceObject<InputManager>();
        input->Reset();
        SetManagerPtrInContext(kInputManager, input);
        ResetGameControllerPolling();
        ResetControllerRotationEstimate();
    }
    void TearDown() override
    {
        SetManagerPtrInContext(kInputManager, nullptr);
        DestroySingleObject(input);
        TouchInputTest::TearDown();
    }
    kits::Ref<GCController> Connect(const char* vendor, bool extended, bool attached = false, bool motion = false)
    {
        kits::Ref<GCController> controller = gc::MakeController(vendor, extended, attached, motion);
        gc::Connect(controller.get());
        return controller;
    }
    bool Key(int32_t joystick, int32_t button) const { return input->GetKey(JoystickButtonKeyCode(joystick, button)); }
    float Axis(int32_t joystick, int32_t axis) const { return input->GetJoystickAxisValue(joystick, axis); }

    // One frame: the input manager's end of frame, then the poll.
    void Poll()
    {
        input->InputEndFrame();
        PollGameControllers();
    }
    static int CountKeyEvents(int32_t key, int64_t type)
    {
        int count = 0;
        for (const InputEvent& event : TakeInputEvents())
            count += event.keyCode == key && event.type == type ? 1 : 0;
        return count;
    }

    NewInputSettings settings{false, false};
    InputManager* input = nullptr;
};


class GameControllersNewInput : public touchtest::NewInputTest
{
};
}

TEST_F(GameControllersLegacy, PauseIsButtonZeroForOneFrameOnlyOnTheFirstFourControllers)
{
    std::vector<kits::Ref<GCController>> controllers;
    for (int i = 0; i < 5; ++i)
        controllers.push_back(Connect("Pad", true));
    Poll();
    gc::PressPause(controllers[0].get());
    gc::PressPause(controllers[4].get());
    Poll();
    EXPECT_TRUE(Key(1, 0));
    EXPECT_FALSE(Key(5, 0));
    Poll();
    EXPECT_FALSE(Key(1, 0));
    // Two presses between frames toggle the flag back.
    gc::PressPause(controllers[0].get());
    gc::PressPause(controllers[0].get());
    Poll();
    EXPECT_FALSE(Key(1, 0));
    for (const auto& controller : controllers)
        gc::Disconnect(controller.get());
}

TEST_F(GameControllersLegacy, StandardGamepadPutsTheDpadOnAxesZeroAndOne)
{
    kits::Ref<GCController> pad = Connect("Pad", false);
    input->SetJoystickAxis(1, 2, 7.0f);
    input->SetJoystickAxis(1, 3, 7.0f);
    pad->gamepad()->dpad()->setValue(0.5f, 1.0f);
    pad->gamepad()->buttonY()->m_Value = 0.25f;
    Poll();
    EXPECT_FLOAT_EQ(0.5f, Axis(1, 0));
    EXPECT_FLOAT_EQ(-1.0f, Axis(1, 1));
    EXPECT_FLOAT_EQ(7.0f, Axis(1, 2));
    EXPECT_FLOAT_EQ(7.0f, Axis(1, 3));
    EXPECT_TRUE(Key(1, 4));  // up
    EXPECT_TRUE(Key(1, 5));  // right
    EXPECT_FLOAT_EQ(0.25f, Axis(1, 12));
    EXPECT_TRUE(Key(1, 12));
    gc::Disconnect(pad.get());
}

TEST_F(GameControllersLegacy, ExtendedGamepadSticksAndHeldAOnTheAnyJoystickKeyOnce)
{
    kits::Ref<GCController> pad = Connect("Pad", true);
    pad->extendedGamepad()->leftThumbstick()->setValue(0.25f, 0.5f);
    pad->extendedGamepad()->rightThumbstick()->setValue(-0.75f, -1.0f);
    pad->extendedGamepad()->buttonA()->m_Value = 1.0f;
    const int32_t anyA = KeyCodeFromName("joystick button 14");
    TakeInputEvents();
    for (int frame = 0; frame < 3; ++frame)
        Poll();
    EXPECT_FLOAT_EQ(0.25f, Axis(1, 0));
    EXPECT_FLOAT_EQ(-0.5f, Axis(1, 1));
    EXPECT_FLOAT_EQ(-0.75f, Axis(1, 2));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 3));
    EXPECT_TRUE(input->GetKey(anyA));
    EXPECT_EQ(1, CountKeyEvents(anyA, InputEvent::kKeyDown));
    pad->extendedGamepad()->buttonA()->m_Value = 0.0f;
    Poll();
    Poll();
    EXPECT_FALSE(input->GetKey(anyA));
    EXPECT_EQ(1, CountKeyEvents(anyA, InputEvent::kKeyUp));
    gc::Disconnect(pad.get());
}

TEST_F(GameControllersLegacy, ButtonValuesLeaveTheMotionAxes)
{
    kits::Ref<GCController> pad = Connect("Pad", true, false, true);
    pad->motion()->m_Gravity = {0.0, 0.0, -1.0};
    pad->motion()->m_UserAcceleration = {0.125, 0.0, 0.0};
    pad->extendedGamepad()->buttonX()->m_Value = 1.0f;
    Poll();
    EXPECT_TRUE(Key(1, 15));
    EXPECT_FLOAT_EQ(0.0f, Axis(1, 15));
    EXPECT_FLOAT_EQ(-1.0f, Axis(1, 17));
    EXPECT_FLOAT_EQ(0.125f, Axis(1, 18));
    EXPECT_FLOAT_EQ(1.0f, Axis(1, 27)); // identity attitude from straight-down gravity
    gc::Disconnect(pad.get());
}

TEST(GameControllers, RotationRateFromGravityUsesElapsedTimeAndSkipsARepeatedTime)
{
    ResetControllerRotationEstimate();
    float rate[3], attitude[4];
    EstimateControllerRotation(0, 0, -1, 100.0, rate, attitude);
    EXPECT_EQ(0.0f, rate[0]);
    EXPECT_EQ(0.0f, rate[1]);
    EXPECT_FLOAT_EQ(1.0f, attitude[3]);
    const double a = 0.1;
    EstimateControllerRotation(0, std::sin(a), -std::cos(a), 100.5, rate, attitude);
    EXPECT_NEAR(-a / 0.5, rate[1], 1e-5);
    EXPECT_NEAR(0.0, rate[0], 1e-6);
    // The same time again: no division by zero, the last rate stands.
    EstimateControllerRotation(0, std::sin(2 * a), -std::cos(2 * a), 100.5, rate, attitude);
    EXPECT_TRUE(std::isfinite(rate[1]));
    EXPECT_NEAR(-a / 0.5, rate[1], 1e-5);
    // Straight up is the half turn.
    EstimateControllerRotation(0, 0, 1, 101.0, rate, attitude);
    EXPECT_FLOAT_EQ(1.0f, attitude[2]);
    ResetControllerRotationEstimate();
}

TEST_F(GameControllersLegacy, NamesDescribeProfileConnectionAndVendor)
{
    kits::Ref<GCController> a = Connect("Vendor", true, false);
    kits::Ref<GCController> b = Connect("Maker", false, true);
    kits::Ref<GCController> c = Connect("Forwarded Pad", true, true);
    dynamic_array<basic_string> names(MemLabelIdentifier::Input);
    names.push_back(basic_string("stale"));
    GetControllerNames(names);
    ASSERT_EQ(3u, names.size());
    EXPECT_STREQ("[extended,wireless] joystick 1 by Vendor", names[0].c_str());
    EXPECT_STREQ("[basic,wired] joystick 2 by Maker", names[1].c_str());
    EXPECT_STREQ("[extended,unknown] joystick 3 by Forwarded Pad", names[2].c_str());
    gc::SetFrameworkPresent(false);
    GetControllerNames(names);
    EXPECT_EQ(0u, names.size());
    gc::SetFrameworkPresent(true);
    for (auto* controller : {a.get(), b.get(), c.get()})
        gc::Disconnect(controller);
}

TEST_F(GameControllersNewInput, ConnectDescribeChangeAndDisconnect)
{
    kits::Ref<GCController> first = gc::MakeController("Vendor", true, false, false);
    kits::Ref<GCController> second = gc::MakeController("", false, false, false);
    gc::Connect(first.get());
    gc::Connect(second.get());
    ASSERT_EQ(2u, context->controllers.size());
    const int32_t firstId = GameControllerDeviceId(context->controllers[0]);
    const int32_t secondId = GameControllerDeviceId(context->controllers[1]);
    EXPECT_STREQ("{\"interface\":\"iOS\",\"type\":\"iOSGameController\",\"product\":\"Vendor\",\"manufacturer\":\"\",\"serial\":\"\","
                 "\"version\":\"\",\"capabilities\":\"{\\\"controllerType\\\":1}\"}",
        GetInputDeviceRegistry()->GetDeviceDescription(firstId).c_str());
    EXPECT_NE(basic_string::npos, GetInputDeviceRegistry()->GetDeviceDescription(secondId).find("\"product\":\"Unknown\""));
    TakeRegistryEvents();

    gc::SetButton(first.get(), first->extendedGamepad()->buttonA(), 0.75f);
    gc::SetDirectionPad(first.get(), first->extendedGamepad()->rightThumbstick(), 0.5f, -0.25f);
    gc::PressPause(first.get());
    auto events = TakeRegistryEvents();
    ASSERT_EQ(4u, events.size());
    ASSERT_EQ(108u, events[0].size());
    EXPECT_EQ(kInputFormatGameController, NewInputField<uint32_t>(events[0], 20));
    EXPECT_EQ(uint16_t(firstId), NewInputField<uint16_t>(events[0], 6));
    EXPECT_EQ(1u << 12, NewInputField<uint32_t>(events[0], 24));
    EXPECT_FLOAT_EQ(0.75f, NewInputField<float>(events[0], 28 + 4 * 12));
    EXPECT_FLOAT_EQ(0.5f, NewInputField<float>(events[1], 100));
    EXPECT_FLOAT_EQ(-0.25f, NewInputField<float>(events[1], 104));
    EXPECT_EQ((1u << 12) | (1u << 14), NewInputField<uint32_t>(events[2], 24));
    EXPECT_FLOAT_EQ(1.0f, NewInputField<float>(events[2], 28 + 4 * 14));
    EXPECT_EQ(1u << 12, NewInputField<uint32_t>(events[3], 24));

    gc::Disconnect(first.get());
    ASSERT_EQ(1u, context->controllers.size());
    EXPECT_EQ(secondId, GameControllerDeviceId(context->controllers[0]));
    events = TakeRegistryEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(kInputEventDeviceRemoved, NewInputField<uint32_t>(events[0], 0));
    EXPECT_EQ(uint16_t(firstId), NewInputField<uint16_t>(events[0], 6));
    gc::Disconnect(second.get());
}

namespace
{
// The engine's live allocations over every allocator: count and bytes.
std::pair<uint64_t, uint64_t> EngineLiveAllocations()
{
    uint64_t count = 0, bytes = 0;
    MemoryManager& manager = GetMemoryManager();
    for (size_t i = 0; i < manager.GetRegisteredAllocatorCount(); ++i)
    {
        if (const BaseAllocator* allocator = manager.GetAllocatorAtIndex(i))
        {
            count += allocator->GetNumberOfAllocations();
            bytes += allocator->GetAllocatedMemorySize();
        }
    }
    return {count, bytes};
}
}

// Frames of every input poll (motion, two controllers, a key tapped once a second) leave the
// engine's memory as it was: the polls reuse their storage.
TEST_F(GameControllersLegacy, FramePollsLeaveTheEngineAllocationsAsTheyWere)
{
    SetGyroscopeSupport(true);
    StartMotionSensors();
    kits::Ref<GCController> first = Connect("One", true, false, true);
    Connect("Two", false);
    kits::Ref<UIKeyCommand> command = UIKeyCommand::keyCommandWithInput("a", 0, "handleCommand:");
    double time = 1.0;
    auto second = [&] {
        for (int frame = 0; frame < 60; ++frame)
        {
            time += 1.0 / 60.0;
            kits::coremotion::DeliverAccelerometer({0, -1, 0}, time);
            kits::coremotion::DeliverGyro({0.1, 0, 0}, time);
            kits::coremotion::DeliverDeviceMotion({}, time);
            first->motion()->m_Gravity = {0, -1, double(frame) / 60.0};
            if (frame == 0)
                HandleHardwareKeyCommand(command.get());
            kits::sim::AdvanceTime(1.0 / 60.0);
            ProcessHardwareKeyboard();
            PollGyroscopeAndMotion();
            PollAccelerometer();
            Poll();
            ProcessTouchesForFrame();
            GetGUIEventManager().Clear();
        }
    };
    second();
    const std::pair<uint64_t, uint64_t> before = EngineLiveAllocations();
    for (int i = 0; i < 4; ++i)
        second();
    const std::pair<uint64_t, uint64_t> after = EngineLiveAllocations();
    EXPECT_EQ(before.first, after.first);
    EXPECT_EQ(before.second, after.second);
    EXPECT_FALSE(input->GetKey(KeyCodeFromName("a")));
    ResetHardwareKeyboard();
    StopMotionSensors();
    SetGyroscopeSupport(false);
    ClearAccelerationEvents();
}
