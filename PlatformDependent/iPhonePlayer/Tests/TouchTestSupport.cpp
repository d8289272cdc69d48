#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Misc/PlayerSettings.h"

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

std::vector<std::vector<uint8_t>> TakeRegistryEvents()
{
    InputDeviceRegistry* registry = GetInputDeviceRegistry();
    std::vector<std::vector<uint8_t>> events;
    uint32_t offset = 0;
    for (int32_t i = 0; i < registry->GetMainThreadEventCount(); ++i)
    {
        offset = (offset + 3) & ~3u;
        const uint8_t* event = registry->GetMainThreadEvents() + offset;
        uint16_t size;
        memcpy(&size, event + 4, 2);
        events.emplace_back(event, event + size);
        offset += size;
    }
    registry->EndInputFrame();
    return events;
}

NewInputSettings::NewInputSettings(bool backend, bool disableOldInput, int32_t accelerometerFrequency)
{
    m_Settings = ProduceObject<PlayerSettings>();
    m_Settings->enableNativePlatformBackendsForNewInputSystem = backend;
    m_Settings->disableOldInputManagerSupport = disableOldInput;
    m_Settings->accelerometerFrequency = accelerometerFrequency;
    SetManagerPtrInContext(kPlayerSettings, m_Settings);
}

NewInputSettings::~NewInputSettings()
{
    SetManagerPtrInContext(kPlayerSettings, nullptr);
    DestroySingleObject(m_Settings);
}

void NewInputTest::SetUp()
{
    TouchInputTest::SetUp();
    InitNewInputSystem();
    context = GetNewInputContext();
    ASSERT_NE(nullptr, context);
    TakeRegistryEvents();
}

void NewInputTest::TearDown()
{
    ShutdownNewInputSystem();
    TouchInputTest::TearDown();
}
}
