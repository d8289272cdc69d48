#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include <cmath>
#include <cstring>
#include <memory>
#include "Kits/UIKit/UIDevice.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Testing/LogCollector.h"

using touchtest::Finger;
using touchtest::NewInputField;
using touchtest::NewInputSettings;
using touchtest::TakeRegistryEvents;
using touchtest::TouchInputTest;

namespace
{
class NewInputTouch : public touchtest::NewInputTest
{
};

class NewInputLifecycle : public TouchInputTest
{
protected:
    void TearDown() override
    {
        ShutdownNewInputSystem();
        TouchInputTest::TearDown();
    }
};
}

TEST_F(NewInputTouch, TouchEventsCarryIdsPhasesAndState)
{
    Finger first(mainView, 207, 448), second(mainView, 10, 20, UITouchTypeIndirect);
    Send({first.get(), second.get()});
    Send({first.Set(UITouchPhaseStationary, 207, 448, 0.5), second.Set(UITouchPhaseMoved, 10, 30, 0.5)});
    Send({first.Set(UITouchPhaseEnded, 207, 448, 0.75), second.Set(UITouchPhaseCancelled, 10, 30, 0.75)});
    const std::vector<std::vector<uint8_t>> events = TakeRegistryEvents();

    const struct { uint32_t touchId; uint8_t phase; uint8_t flags; float x, y; double timestamp; } expected[] = {
        {1, 1, 0, 414.0f, 896.0f, 0.0},
        {2, 1, 1, 20.0f, 1752.0f, 0.0},
        {1, 2, 0, 414.0f, 896.0f, 0.5},
        {2, 2, 1, 20.0f, 1732.0f, 0.5},
        {1, 3, 0, 414.0f, 896.0f, 0.75},
        {2, 4, 1, 20.0f, 1732.0f, 0.75},
    };
    ASSERT_EQ(6u, events.size());
    const double uptimeToRegistry = GetCurrentTime() - GetSystemUptime();
    for (size_t i = 0; i < events.size(); ++i)
    {
        const std::vector<uint8_t>& event = events[i];
        ASSERT_EQ(60u, event.size());
        EXPECT_EQ(kInputEventState, NewInputField<uint32_t>(event, 0));
        EXPECT_EQ(60, NewInputField<uint16_t>(event, 4));
        EXPECT_EQ(context->touchscreenDeviceId, NewInputField<uint16_t>(event, 6));
        EXPECT_NEAR(expected[i].timestamp + uptimeToRegistry, NewInputField<double>(event, 12), 1e-6);
        EXPECT_EQ(kInputFormatTouch, NewInputField<uint32_t>(event, 20));
        EXPECT_EQ(expected[i].touchId, NewInputField<uint32_t>(event, 24)) << i;
        EXPECT_FLOAT_EQ(expected[i].x, NewInputField<float>(event, 28)) << i;
        EXPECT_FLOAT_EQ(expected[i].y, NewInputField<float>(event, 32)) << i;
        EXPECT_EQ(0u, NewInputField<uint64_t>(event, 36));
        EXPECT_EQ(1.0f, NewInputField<float>(event, 44)); // no force touch here
        EXPECT_EQ(20.0f, NewInputField<float>(event, 48));
        EXPECT_EQ(20.0f, NewInputField<float>(event, 52));
        EXPECT_EQ(expected[i].phase, event[56]) << i;
        EXPECT_EQ(0, event[57] | event[58]);
        EXPECT_EQ(expected[i].flags, event[59]);
    }
    EXPECT_EQ(0u, context->touchIds.size());
}

TEST_F(NewInputTouch, MissedBeginsUnknownEndsAndDoubleBegins)
{
    LogCollector log(LogCollector::kQuietConsole);
    Finger missed(mainView, 10, 10), unknown(mainView, 20, 20), twice(mainView, 30, 30);
    Send({missed.Set(UITouchPhaseMoved, 12, 10, 0.1)});
    Send({unknown.Set(UITouchPhaseEnded, 20, 20, 0.1)});
    Send({twice.get()});
    Send({twice.Set(UITouchPhaseBegan, 30, 30, 0.2)});
    const std::vector<std::vector<uint8_t>> events = TakeRegistryEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(1u, NewInputField<uint32_t>(events[0], 24));
    EXPECT_EQ(1, events[0][56]); // reported as beginning
    EXPECT_EQ(2u, NewInputField<uint32_t>(events[1], 24));
    EXPECT_EQ((std::vector<std::string>{"Touch was already deallocated", "Touch was already allocated"}), log.MessagesOf({LogTypeError}));

    // A phase the backend does not know.
    Finger odd(mainView, 40, 40);
    Send({odd.Set(UITouchPhase(7), 40, 40, 0.3)});
    EXPECT_TRUE(TakeRegistryEvents().empty());
    EXPECT_EQ(1, log.Count("Unknown touch event: 7"));
}

TEST_F(NewInputTouch, IdsWrapPastTheLargestToOne)
{
    context->lastTouchId = 0xFFFFFFFEu;
    Finger a(mainView, 1, 1), b(mainView, 2, 2), c(mainView, 3, 3);
    Send({a.get(), b.get(), c.get()});
    const std::vector<std::vector<uint8_t>> events = TakeRegistryEvents();
    ASSERT_EQ(3u, events.size());
    EXPECT_EQ(0xFFFFFFFFu, NewInputField<uint32_t>(events[0], 24));
    EXPECT_EQ(1u, NewInputField<uint32_t>(events[1], 24));
    EXPECT_EQ(2u, NewInputField<uint32_t>(events[2], 24));
}

// Touch objects are told apart by serial number: a new touch in a vanished one's memory is new.
TEST_F(NewInputTouch, ANewTouchObjectIsNeverTakenForAVanishedOne)
{
    SetLegacyTouchTableEnabled(false); // the table would keep the touch alive
    LogCollector log(LogCollector::kQuietConsole);
    auto vanished = std::make_unique<Finger>(mainView, 10, 10);
    Send({vanished->get()});
    vanished.reset(); // gone without an end
    Finger next(mainView, 10, 10);
    Send({next.get()});
    const std::vector<std::vector<uint8_t>> events = TakeRegistryEvents();
    ASSERT_EQ(2u, events.size());
    EXPECT_EQ(2u, NewInputField<uint32_t>(events[1], 24));
    EXPECT_EQ(1, events[1][56]);
    EXPECT_TRUE(log.MessagesOf({LogTypeError}).empty());
}

TEST_F(NewInputTouch, EachTouchReachesTheBackendBeforeTheTable)
{
    UITouchSet all;
    std::vector<std::unique_ptr<Finger>> fingers = PutDownFingers(128, all);
    Send(all);
    Finger extra(mainView, 300, 300);
    all.push_back(extra.get());
    LogCollector log(LogCollector::kQuietConsole);
    Send({extra.get()}, all);
    Send({extra.Set(UITouchPhaseBegan, 300, 300, 0.1)}, all);
    EXPECT_EQ((std::vector<std::string>{"Out of free touches!", "Touch was already allocated", "Out of free touches!"}), log.Messages());
    ProcessTouchesForFrame();
    EXPECT_EQ(128u, GetTouchCount());
    EXPECT_EQ(129u, TakeRegistryEvents().size());
}

TEST_F(NewInputTouch, StylusTouchesGoToThePen)
{
    ASSERT_TRUE(RegisterPenDevice(context));
    Finger pen(mainView, 207, 448, UITouchTypeStylus);
    pen.state.force = 2.0;
    pen.state.maximumForce = 4.0;
    pen.state.altitudeAngle = 0.5;
    pen.state.azimuthAngle = 0.3;
    LogCollector log(LogCollector::kQuietConsole);
    Send({pen.Set(UITouchPhaseBegan, 207, 448, 0.0)});
    Send({pen.Set(UITouchPhase(7), 207, 448, 0.1)});
    Send({pen.Set(UITouchPhaseEnded, 207, 448, 0.2)});
    EXPECT_EQ(std::vector<std::string>{"Unknown stylus event: 7"}, log.Messages());

    const std::vector<std::vector<uint8_t>> events = TakeRegistryEvents();
    ASSERT_EQ(3u, events.size());
    const uint16_t buttons[] = {1, 1, 0};
    for (size_t i = 0; i < 3; ++i)
    {
        const std::vector<uint8_t>& event = events[i];
        ASSERT_EQ(60u, event.size());
        EXPECT_EQ(kInputEventState, NewInputField<uint32_t>(event, 0));
        EXPECT_EQ(context->penDeviceId, NewInputField<uint16_t>(event, 6));
        EXPECT_EQ(kInputFormatPen, NewInputField<uint32_t>(event, 20));
        EXPECT_FLOAT_EQ(414.0f, NewInputField<float>(event, 24));
        EXPECT_FLOAT_EQ(896.0f, NewInputField<float>(event, 28));
        EXPECT_EQ(0u, NewInputField<uint64_t>(event, 32));
        EXPECT_FLOAT_EQ(float(std::cos(0.5) * std::cos(0.3)), NewInputField<float>(event, 40));
        EXPECT_FLOAT_EQ(float(std::cos(0.5) * std::sin(0.3)), NewInputField<float>(event, 44));
        EXPECT_FLOAT_EQ(0.5f, NewInputField<float>(event, 48));
        EXPECT_EQ(buttons[i], NewInputField<uint16_t>(event, 56)) << i;
    }
    EXPECT_EQ(0u, context->touchIds.size()); // no touchscreen id was taken

    // A pen that reports no maximum force gives pressure 0, never a division by zero.
    pen.state.maximumForce = 0.0;
    Send({pen.Set(UITouchPhaseBegan, 207, 448, 0.3)});
    const std::vector<std::vector<uint8_t>> unmeasured = TakeRegistryEvents();
    ASSERT_EQ(1u, unmeasured.size());
    EXPECT_EQ(0.0f, NewInputField<float>(unmeasured[0], 48));
}

TEST_F(NewInputLifecycle, TheSettingStartsTheBackendWithItsTouchscreen)
{
    {
        NewInputSettings settings(true, false);
        platformtest::ConsoleCapture console;
        InitNewInputSystem();
        ASSERT_NE(nullptr, GetNewInputContext());
        EXPECT_EQ(std::vector<std::string>{"New input system (experimental) initialized\n"}, platformtest::ConsoleCapture::Lines());
        const basic_string description = GetInputDeviceRegistry()->GetDeviceDescription(GetNewInputContext()->touchscreenDeviceId);
        EXPECT_STREQ("{\"interface\":\"iOS\",\"type\":\"Touchscreen\",\"product\":\"\",\"manufacturer\":\"\",\"serial\":\"\",\"version\":\"\"}", description.c_str());
        EXPECT_EQ(0, GetNewInputContext()->penDeviceId); // no stylus on this device
        EXPECT_TRUE(IsLegacyTouchTableEnabled());
        ShutdownNewInputSystem();
        EXPECT_EQ(nullptr, GetNewInputContext());
        EXPECT_TRUE(GetInputDeviceRegistry()->IsStopped());
    }
    {
        NewInputSettings settings(false, true);
        InitNewInputSystem();
        EXPECT_EQ(nullptr, GetNewInputContext());
        EXPECT_FALSE(IsLegacyTouchTableEnabled());
    }
}

TEST_F(NewInputLifecycle, AFailedStartLeavesTheBackendOff)
{
    NewInputSettings settings(true, false);
    // A registry whose ids are used up cannot give the touchscreen one.
    DestroyInputDeviceRegistry();
    InputDeviceRegistry* registry = CreateInputDeviceRegistry();
    for (int32_t i = 0; i < InputDeviceRegistry::kMaxRegistrations; ++i)
        registry->RegisterDevice("", nullptr);
    platformtest::ConsoleCapture console;
    InitNewInputSystem();
    EXPECT_EQ(nullptr, GetNewInputContext());
    ASSERT_FALSE(platformtest::ConsoleCapture::Lines().empty());
    EXPECT_EQ("Could not initialize new input system\n", platformtest::ConsoleCapture::Lines().back());
    EXPECT_TRUE(IsLegacyTouchTableEnabled());
    DestroyInputDeviceRegistry();
    CreateInputDeviceRegistry();
}

TEST_F(NewInputLifecycle, ShutdownResetsTouchesAndStopsOrientationNotifications)
{
    NewInputSettings settings(true, false);
    InitNewInputSystem();
    Finger finger(mainView, 10, 10);
    Send({finger.get()});
    ProcessTouchesForFrame();
    ASSERT_EQ(1u, GetTouchCount());
    UIDevice::currentDevice()->beginGeneratingDeviceOrientationNotifications();

    ShutdownNewInputSystem();
    EXPECT_EQ(0u, GetTouchCount());
    ProcessTouchesForFrame();
    EXPECT_EQ(0u, GetTouchCount());
    EXPECT_FALSE(UIDevice::currentDevice()->isGeneratingDeviceOrientationNotifications());
    EXPECT_EQ(nullptr, GetNewInputContext());
}
