#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"

namespace touchtest
{
void TouchInputTest::SetUp()
{
    SimulatorTest::SetUp();
    kits::sim::SetVirtualTime(true);
    // The platform tests' delegate with a window and a root view controller.
    ASSERT_TRUE(kits::uikit::LaunchApplication("WindowDelegate"));
    UIWindow* window = UIApplication::sharedApplication()->delegate()->window();
    ASSERT_NE(nullptr, window);
    AppControllerSetMainView(window->rootViewController()->view());
    mainView = AppControllerGetKestuView();
    ASSERT_NE(nullptr, mainView);
    mainView->setMultipleTouchEnabled(true);
    GetIPhoneScreenState().screenWidth = kScreenWidth;
    GetIPhoneScreenState().screenHeight = kScreenHeight;
    SetLegacyTouchTableEnabled(true);
    ResetInputState();
    GetGUIEventManager().Clear();
}

void TouchInputTest::TearDown()
{
    ResetTouches();
    AppControllerSetMainView(nullptr);
    SetLegacyTouchTableEnabled(false);
    GetGUIEventManager().Clear();
    GetIPhoneScreenState() = IPhoneScreenState();
}

std::vector<std::unique_ptr<Finger>> TouchInputTest::PutDownFingers(int count, UITouchSet& all)
{
    std::vector<std::unique_ptr<Finger>> fingers;
    for (int i = 0; i < count; ++i)
    {
        fingers.push_back(std::make_unique<Finger>(mainView, 1 + i, 100));
        all.push_back(fingers.back()->get());
    }
    return fingers;
}

std::vector<TouchRecord> TouchInputTest::FrameTouches()
{
    std::vector<TouchRecord> touches(GetTouchCount());
    for (uint32_t i = 0; i < touches.size(); ++i)
        EXPECT_TRUE(GetTouch(i, touches[i]));
    return touches;
}

std::vector<InputEvent> TouchInputTest::TakeInputEvents()
{
    std::vector<InputEvent> events;
    InputEvent event;
    while (GetGUIEventManager().Dequeue(event))
        events.push_back(event);
    return events;
}
}
