#include <gtest/gtest.h>
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Foundation/Tests/FoundationTestSupport.h"
#include "Kits/Sim/Driver/Simulator.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"

namespace
{
struct Delivery
{
    std::string callback;
    UITouch* touch;
    UITouchPhase phase;
    CGPoint location;
    CGPoint previous;
    double timestamp;
    size_t allTouches;
};

class TouchView : public UIView
{
    KITS_OBJC_CLASS(TouchView, UIView)

public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override { Record("began", touches, event); }
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override { Record("moved", touches, event); }
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override { Record("ended", touches, event); }
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override { Record("cancelled", touches, event); }
    std::vector<kits::Ref<UIKeyCommand>> keyCommands() const override
    {
        return {UIKeyCommand::keyCommandWithInput(UIKeyInputUpArrow, 0, "keyUp:"), UIKeyCommand::keyCommandWithInput("a", UIKeyModifierShift, "keyShiftA:"),
            UIKeyCommand::keyCommandWithInput(" ", 0, "keySpace:"), UIKeyCommand::keyCommandWithInput("", UIKeyModifierShift | UIKeyModifierCommand, "keyShiftCommand:")};
    }

    bool canBecomeFirstResponder() const override { return focusable; }

    bool focusable = false;
    std::vector<Delivery> deliveries;
    std::vector<std::string> keys;
    std::vector<size_t> callbackSizes;

private:
    void Record(const char* callback, const UITouchSet& touches, UIEvent* event)
    {
        callbackSizes.push_back(touches.size());
        for (UITouch* touch : touches)
            deliveries.push_back({callback, touch, touch->phase(), touch->locationInView(this), touch->previousLocationInView(this), touch->timestamp(), event->allTouches().size()});
    }
};
KITS_OBJC_IMPLEMENT_CLASS(TouchView, [](kits::objc::Class* cls) {
    for (const char* selector : {"keyUp:", "keyShiftA:", "keySpace:", "keyShiftCommand:"})
    {
        std::string name = selector;
        kits::objc::class_addMethod(cls, selector, std::function<void(kits::objc::Object*, UIKeyCommand*)>([name](kits::objc::Object* self, UIKeyCommand*) {
            static_cast<TouchView*>(self)->keys.push_back(name);
        }));
    }
})

class KitsTouches : public foundationtest::SimulatorTest
{
protected:
    void SetUp() override
    {
        SimulatorTest::SetUp();
        kits::sim::SetVirtualTime(true);
        m_Window = kits::New<UIWindow>(UIScreen::mainScreen()->bounds());
        m_Controller = kits::New<UIViewController>();
        m_Window->setRootViewController(m_Controller.get());
        m_View = kits::New<TouchView>(CGRectMake(50, 100, 200, 200));
        m_View->setMultipleTouchEnabled(true);
        m_Controller->view()->addSubview(m_View.get());
        m_Window->makeKeyAndVisible();
    }
    void TearDown() override
    {
        m_View = nullptr;
        m_Controller = nullptr;
        m_Window = nullptr;
    }

    kits::Ref<UIWindow> m_Window;
    kits::Ref<UIViewController> m_Controller;
    kits::Ref<TouchView> m_View;
};

TEST_F(KitsTouches, OneTouchKeepsItsObjectPhasesLocationsAndTimes)
{
    const double start = kits::sim::Uptime();
    kits::sim::TouchBegan(1, 60, 110);
    EXPECT_TRUE(m_View->deliveries.empty()); // delivered on the run loop's next turn
    kits::sim::RunFor(0.1);
    kits::sim::TouchMoved(1, 70, 130);
    kits::sim::RunFor(0.1);
    kits::sim::TouchEnded(1, 75, 140);
    kits::sim::RunFor(0.1);
    ASSERT_EQ(3u, m_View->deliveries.size());
    const Delivery& began = m_View->deliveries[0];
    const Delivery& moved = m_View->deliveries[1];
    const Delivery& ended = m_View->deliveries[2];
    EXPECT_EQ(began.touch, moved.touch);
    EXPECT_EQ(began.touch, ended.touch);
    EXPECT_EQ("began", began.callback);
    EXPECT_EQ(UITouchPhaseBegan, began.phase);
    EXPECT_EQ(UITouchPhaseMoved, moved.phase);
    EXPECT_EQ(UITouchPhaseEnded, ended.phase);
    EXPECT_EQ(CGPointMake(10, 10), began.location);
    EXPECT_EQ(CGPointMake(20, 30), moved.location);
    EXPECT_EQ(CGPointMake(10, 10), moved.previous);
    EXPECT_EQ(CGPointMake(25, 40), ended.location);
    EXPECT_DOUBLE_EQ(start, began.timestamp);
    EXPECT_NEAR(start + 0.1, moved.timestamp, 1e-9);
    EXPECT_NEAR(start + 0.2, ended.timestamp, 1e-9);
    EXPECT_EQ(0u, kits::sim::ActiveTouchCount());
}

TEST_F(KitsTouches, SimultaneousTouchesShareOneEvent)
{
    kits::sim::InjectTouches({{1, UITouchPhaseBegan, 60, 110}, {2, UITouchPhaseBegan, 80, 150}});
    kits::sim::RunFor(0.05);
    kits::sim::TouchMoved(2, 90, 160);
    kits::sim::RunFor(0.05);
    ASSERT_EQ(3u, m_View->deliveries.size());
    EXPECT_EQ((std::vector<size_t>{2, 1}), m_View->callbackSizes);
    EXPECT_EQ(2u, m_View->deliveries[0].allTouches);
    EXPECT_EQ(2u, m_View->deliveries[2].allTouches);
    EXPECT_NE(m_View->deliveries[0].touch, m_View->deliveries[1].touch);
    EXPECT_EQ(UITouchPhaseStationary, m_View->deliveries[0].touch->phase()); // touch 1 did not move
    kits::sim::InjectTouches({{1, UITouchPhaseCancelled, 60, 110}, {2, UITouchPhaseEnded, 90, 160}});
    kits::sim::RunFor(0.05);
    EXPECT_EQ("ended", m_View->deliveries[3].callback);
    EXPECT_EQ("cancelled", m_View->deliveries[4].callback);
    EXPECT_EQ(0u, kits::sim::ActiveTouchCount());
}

TEST_F(KitsTouches, WithoutMultipleTouchAViewGetsItsFirstTouchOnly)
{
    m_View->setMultipleTouchEnabled(false);
    kits::sim::TouchBegan(1, 60, 110);
    kits::sim::TouchBegan(2, 80, 150);
    kits::sim::TouchMoved(7, 80, 150); // never began: ignored
    kits::sim::RunFor(0.05);
    EXPECT_EQ(1u, m_View->deliveries.size());
    EXPECT_EQ(1u, kits::sim::ActiveTouchCount());
}

TEST_F(KitsTouches, AcceptingInputDeliversQueuedTouchesAtOnce)
{
    kits::sim::TouchBegan(1, 60, 110);
    EXPECT_TRUE(NSRunLoop::currentRunLoop()->acceptInputForModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast().get()));
    EXPECT_EQ(1u, m_View->deliveries.size());
}

TEST_F(KitsTouches, KeyCommandsGoToTheFirstResponderThatDeclaresThem)
{
    // Nothing is first responder: the search starts at the root view, whose chain lacks them.
    EXPECT_FALSE(kits::sim::KeyCommand(UIKeyInputUpArrow, 0));
    m_View->focusable = true;
    ASSERT_TRUE(m_View->becomeFirstResponder());
    EXPECT_TRUE(kits::sim::KeyCommand(UIKeyInputUpArrow, 0));
    EXPECT_TRUE(kits::sim::KeyCommand("a", UIKeyModifierShift));
    EXPECT_FALSE(kits::sim::KeyCommand("a", 0)); // the flags must match
    EXPECT_EQ((std::vector<std::string>{"keyUp:", "keyShiftA:"}), m_View->keys);
    m_View->removeFromSuperview(); // leaving the window resigns
    EXPECT_EQ(nullptr, UIResponder::currentFirstResponder());
}

TEST_F(KitsTouches, ScriptKeysNameTheirInputsAndModifiers)
{
    m_View->focusable = true;
    ASSERT_TRUE(m_View->becomeFirstResponder());
    std::vector<kits::sim::ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(kits::sim::ParseScript("at 0 key UIKeyInputUpArrow\n"
                                       "at 0.1 key a shift\n"
                                       "at 0.2 key a 0x20000\n"
                                       "at 0.3 key space\n"
                                       "at 0.4 key none shift+command\n"
                                       "at 0.5 key a # not offered without shift: nothing runs\n",
        commands, error))
        << error;
    ASSERT_TRUE(kits::sim::RunScript(commands));
    EXPECT_EQ((std::vector<std::string>{"keyUp:", "keyShiftA:", "keyShiftA:", "keySpace:", "keyShiftCommand:"}), m_View->keys);
    m_View->removeFromSuperview();
}

TEST(KitsScript, ParsingNamesEveryBadLine)
{
    const struct
    {
        const char* text;
        const char* error;
    } cases[] = {
        {"at 0.5 touch began 1 100 200\nat 1 quit\n", nullptr},
        {"# comment only\n\nat 2 rotate landscapeLeft # turn\n", nullptr},
        {"at 1 jump\n", "line 1: unknown command \"jump\""},
        {"at 0 resign\nat x activate\n", "line 2: expected \"at <seconds> <command> ...\""},
        {"at -1 quit\n", "line 1: the time is negative"},
        {"at 1 touch began 1 100\n", "line 1: \"touch\" takes 4 argument(s)"},
        {"at 1 touch pressed 1 100 200\n", "line 1: touch expects began|moved|ended|cancelled ID X Y"},
        {"at 1 rotate sideways\n", "line 1: unknown orientation \"sideways\""},
        {"at 1 quit now\n", "line 1: \"quit\" takes 0 argument(s)"},
        {"at 1 key none capslock+numpad\nat 2 key q 0x100000\n", nullptr},
        {"at 1 key\n", "line 1: key expects INPUT [FLAGS]"},
        {"at 1 key a shift control\n", "line 1: key expects INPUT [FLAGS]"},
        {"at 1 key a shift+meta\n", "line 1: key expects INPUT [FLAGS]"},
        {"at 1 key a shift+\n", "line 1: key expects INPUT [FLAGS]"},
        {"at 1 key a 12x\n", "line 1: key expects INPUT [FLAGS]"},
        {"quit\n", "line 1: expected \"at <seconds> <command> ...\""},
        {"at 1 capture shots/title.png\n", nullptr},
        {"at 1 capture\n", "line 1: \"capture\" takes 1 argument(s)"},
        {"at 1 jump\nat 2 quit\nat -1 resign\nat 3 hop\n", "line 1: unknown command \"jump\"\nline 3: the time is negative\nline 4: unknown command \"hop\""},
    };
    for (const auto& c : cases)
    {
        std::vector<kits::sim::ScriptCommand> commands;
        std::string error;
        EXPECT_EQ(c.error == nullptr, kits::sim::ParseScript(c.text, commands, error)) << c.text;
        EXPECT_EQ(c.error != nullptr ? c.error : "", error) << c.text;
        EXPECT_TRUE(c.error == nullptr || commands.empty()) << c.text;
    }
    std::vector<kits::sim::ScriptCommand> commands;
    std::string error;
    ASSERT_TRUE(kits::sim::ParseScript("at 2 quit\nat 1 resign\n", commands, error));
    ASSERT_EQ(2u, commands.size());
    EXPECT_EQ("resign", commands[0].words[0]); // in time order
    EXPECT_EQ(2, commands[0].line);
}
}

namespace
{
// Counts the actions of its recognisers.
class TapTarget : public NSObject
{
    KITS_OBJC_CLASS(TapTarget, NSObject)

public:
    std::vector<UIGestureRecognizerState> states;
};
KITS_OBJC_IMPLEMENT_CLASS(TapTarget, [](kits::objc::Class* cls) {
    kits::objc::class_addMethod(cls, "tapped:", std::function<void(kits::objc::Object*, UIGestureRecognizer*)>([](kits::objc::Object* self, UIGestureRecognizer* recognizer) {
        static_cast<TapTarget*>(self)->states.push_back(recognizer->state());
    }));
})
}

// A recogniser on a view, or on a view around it, sees the touches before the view; a tap is
// recognised when its touch ends, once, and is possible again afterwards.
TEST_F(KitsTouches, RecognisersOfTheViewAndItsSuperviewsSeeTheTouchesFirst)
{
    kits::Ref<TapTarget> target = kits::New<TapTarget>();
    kits::Ref<UITapGestureRecognizer> tap = kits::New<UITapGestureRecognizer>(target.get(), "tapped:");
    m_Controller->view()->addGestureRecognizer(tap.get());
    EXPECT_EQ(m_Controller->view(), tap->view());
    kits::sim::TouchBegan(1, 60, 110);
    kits::sim::RunFor(0.05);
    EXPECT_TRUE(target->states.empty());
    EXPECT_EQ(1u, m_View->deliveries.size());
    kits::sim::TouchEnded(1, 60, 110);
    kits::sim::RunFor(0.05);
    EXPECT_EQ(std::vector<UIGestureRecognizerState>{UIGestureRecognizerStateRecognized}, target->states);
    EXPECT_EQ(UIGestureRecognizerStatePossible, tap->state());
    EXPECT_EQ(2u, m_View->deliveries.size());
    m_Controller->view()->removeGestureRecognizer(tap.get());
    EXPECT_EQ(nullptr, tap->view());
    kits::sim::TouchBegan(1, 60, 110);
    kits::sim::TouchEnded(1, 60, 110);
    kits::sim::RunFor(0.05);
    EXPECT_EQ(1u, target->states.size());
}
