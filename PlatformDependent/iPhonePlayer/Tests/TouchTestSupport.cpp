#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"

namespace
{
class TouchTestDelegate : public UIApplicationDelegate
{
    KITS_OBJC_CLASS(TouchTestDelegate, UIApplicationDelegate)

public:
    bool applicationDidFinishLaunchingWithOptions(UIApplication*, NSDictionary*) override
    {
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Window->setRootViewController(kits::New<UIViewController>().get());
        m_Window->makeKeyAndVisible();
        return true;
    }
    UIWindow* window() const override { return m_Window.get(); }

private:
    kits::Ref<UIWindow> m_Window;
};
KITS_OBJC_IMPLEMENT_CLASS(TouchTestDelegate, nullptr)
}

namespace touchtest
{
void TouchInputTest::SetUp()
{
    SimulatorTest::SetUp();
    kits::sim::SetVirtualTime(true);
    ASSERT_TRUE(kits::uikit::LaunchApplication("TouchTestDelegate"));
    mainView = GetMainView();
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
    SetLegacyTouchTableEnabled(false);
    GetGUIEventManager().Clear();
    GetIPhoneScreenState() = IPhoneScreenState();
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
