// Shared by the touch table and new input tests: a launched application whose window's root view
// (the main view) fills the 414 x 896 point screen, a 828 x 1792 pixel screen manager, the legacy
// table on and empty, and fingers made as the system makes its touch objects.
#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <cstring>
#include <vector>
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UITouch.h"
#include "Kits/UIKit/UIViewController.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/Tests/PlatformTestSupport.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/TouchTable.h"

class PlayerSettings;
struct NewInputContext;

namespace touchtest
{
// A finger on a view: a touch object moved by hand; it begins at time 0.
struct Finger
{
    kits::Ref<UITouch> touch;
    UITouch::State state;

    Finger(UIView* view, CGFloat x, CGFloat y, UITouchType type = UITouchTypeDirect)
    {
        touch = kits::New<UITouch>();
        state.phase = UITouchPhaseBegan;
        state.windowLocation = CGPointMake(x, y);
        state.type = type;
        state.timestamp = 0.0;
        touch->begin(view->window(), view, state);
    }
    // The next event of the finger, at time seconds of uptime.
    UITouch* Set(UITouchPhase phase, CGFloat x, CGFloat y, double time)
    {
        state.phase = phase;
        state.windowLocation = CGPointMake(x, y);
        state.timestamp = time;
        touch->update(state);
        return touch.get();
    }
    UITouch* get() const { return touch.get(); }
};

class TouchInputTest : public platformtest::SimulatorTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // One event: these touches changed; all is every touch still down (changed ones included).
    static void Send(const UITouchSet& touches, const UITouchSet& all) { AddTouchEvent(touches, all); }
    static void Send(const UITouchSet& touches) { AddTouchEvent(touches, touches); }
    // count fingers at (1 + i, 100) of the main view, added to all.
    std::vector<std::unique_ptr<Finger>> PutDownFingers(int count, UITouchSet& all);
    static std::vector<TouchRecord> FrameTouches();
    static std::vector<InputEvent> TakeInputEvents();

    UIView* mainView = nullptr;
    static constexpr int32_t kScreenWidth = 828;
    static constexpr int32_t kScreenHeight = 1792;
};

// The main-thread events the registry holds, copied out; the registry is emptied.
std::vector<std::vector<uint8_t>> TakeRegistryEvents();

template<typename T>
T NewInputField(const std::vector<uint8_t>& event, size_t offset)
{
    T value;
    memcpy(&value, event.data() + offset, sizeof(T));
    return value;
}

// Player settings in their slot while it lives.
class NewInputSettings
{
public:
    NewInputSettings(bool backend, bool disableOldInput, int32_t accelerometerFrequency = 60);
    ~NewInputSettings();
    PlayerSettings& Get() { return *m_Settings; }

private:
    PlayerSettings* m_Settings;
};

// The backend started (with the legacy table) and its start-up events taken; shut down after.
class NewInputTest : public TouchInputTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    NewInputSettings settings{true, false};
    NewInputContext* context = nullptr;
};
}
