#include "PlatformDependent/iPhonePlayer/Tests/TouchTestSupport.h"
#include <memory>
#include "Kits/Sim/Driver/Simulator.h"
#include "PlatformDependent/iPhonePlayer/EngineFrame.h"
#include "PlatformDependent/iPhonePlayer/KestuInterface.h"
#include "Runtime/Testing/LogCollector.h"

using touchtest::Finger;
using touchtest::TouchInputTest;

namespace
{
class TouchTable : public TouchInputTest
{
};

// Screen pixels of a window point on the full-screen main view (414 x 896 points).
float TouchTableScreenX(CGFloat x) { return float(828.0 * x / 414.0); }
float TouchTableScreenY(CGFloat y) { return float(1792.0 * (1.0 - y / 896.0)); }
}

TEST_F(TouchTable, BeganAndEndedBeforeTheNextFrameShowInTwoFrames)
{
    Finger finger(mainView, 100, 200);
    Send({finger.get()});
    Send({finger.Set(UITouchPhaseEnded, 100, 200, 0.01)}, {});
    ProcessTouchesForFrame();
    std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(TouchRecord::kBegan, touches[0].phase);
    EXPECT_EQ(0, touches[0].fingerId);
    EXPECT_FLOAT_EQ(TouchTableScreenX(100), touches[0].positionX);
    EXPECT_FLOAT_EQ(TouchTableScreenY(200), touches[0].positionY);
    EXPECT_FLOAT_EQ(100.0f, touches[0].rawPositionX);
    EXPECT_FLOAT_EQ(200.0f, touches[0].rawPositionY);

    ProcessTouchesForFrame();
    touches = FrameTouches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(TouchRecord::kEnded, touches[0].phase);
    EXPECT_EQ(0.0f, touches[0].deltaX);

    ProcessTouchesForFrame();
    EXPECT_EQ(0u, GetTouchCount());
}

TEST_F(TouchTable, MovesInOneFrameSumAndAQuietTouchIsStationary)
{
    Finger finger(mainView, 100, 200);
    finger.state.force = 3.0;
    Send({finger.get()});
    ProcessTouchesForFrame();

    Send({finger.Set(UITouchPhaseMoved, 110, 200, 0.25)});
    Send({finger.Set(UITouchPhaseMoved, 130, 190, 0.75)});
    ProcessTouchesForFrame();
    std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(TouchRecord::kMoved, touches[0].phase);
    EXPECT_FLOAT_EQ(TouchTableScreenX(130) - TouchTableScreenX(100), touches[0].deltaX);
    EXPECT_FLOAT_EQ(TouchTableScreenY(190) - TouchTableScreenY(200), touches[0].deltaY);
    EXPECT_FLOAT_EQ(0.75f, touches[0].timeDelta);
    EXPECT_EQ(1.0f, touches[0].pressure); // no force touch on this device
    EXPECT_EQ(1, touches[0].tapCount);
    EXPECT_FLOAT_EQ(20.0f, touches[0].radius);
    EXPECT_FLOAT_EQ(5.0f, touches[0].radiusVariance);

    ProcessTouchesForFrame();
    touches = FrameTouches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_EQ(TouchRecord::kStationary, touches[0].phase);
    EXPECT_EQ(0.0f, touches[0].deltaX);
    EXPECT_EQ(0.0f, touches[0].deltaY);
    EXPECT_FLOAT_EQ(0.75f, touches[0].timeDelta); // kept
    EXPECT_EQ(1u, CountActiveTouches());
}

TEST_F(TouchTable, FingerIdsAreSlotsAndComeBack)
{
    Finger first(mainView, 10, 10), second(mainView, 20, 20);
    Send({first.get(), second.get()});
    ProcessTouchesForFrame();
    Send({first.Set(UITouchPhaseEnded, 10, 10, 0.1)}, {first.get(), second.get()});
    ProcessTouchesForFrame();
    ProcessTouchesForFrame();
    Finger third(mainView, 30, 30);
    Send({third.get()}, {second.get(), third.get()});
    ProcessTouchesForFrame();
    const std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(0, touches[0].fingerId);
    EXPECT_EQ(TouchRecord::kBegan, touches[0].phase);
    EXPECT_FLOAT_EQ(TouchTableScreenX(30), touches[0].positionX);
    EXPECT_EQ(1, touches[1].fingerId);
    EXPECT_EQ(TouchRecord::kStationary, touches[1].phase);
}

TEST_F(TouchTable, The129thTouchIsDroppedAndTheOthersKeepWorking)
{
    UITouchSet all;
    std::vector<std::unique_ptr<Finger>> fingers = PutDownFingers(129, all);
    LogCollector log(LogCollector::kQuietConsole);
    Send(all);
    EXPECT_EQ(std::vector<std::string>{"Out of free touches!"}, log.Messages());
    ProcessTouchesForFrame();
    ASSERT_EQ(128u, GetTouchCount());
    EXPECT_EQ(128u, CountActiveTouches());

    // The last of the 128 moves; the dropped one gets a slot once one is free.
    Send({fingers[127]->Set(UITouchPhaseMoved, 300, 300, 0.1)}, all);
    Send({fingers[0]->Set(UITouchPhaseEnded, 1, 100, 0.1)}, all);
    ProcessTouchesForFrame();
    std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(128u, touches.size());
    EXPECT_EQ(TouchRecord::kEnded, touches[0].phase);
    EXPECT_EQ(TouchRecord::kMoved, touches[127].phase);
    Send({fingers[128]->Set(UITouchPhaseMoved, 200, 100, 0.2)}, all);
    ProcessTouchesForFrame();
    touches = FrameTouches();
    ASSERT_EQ(128u, touches.size());
    EXPECT_EQ(0, touches[0].fingerId);
    EXPECT_FLOAT_EQ(TouchTableScreenX(200), touches[0].positionX);
}

TEST_F(TouchTable, IgnoredViewsAreNeverSeenAndRemappedViewsUseTheMainView)
{
    kits::Ref<UIView> toolbar = kits::New<UIView>(CGRectMake(0, 800, 414, 96));
    kits::Ref<UIView> inset = kits::New<UIView>(CGRectMake(100, 100, 200, 200));
    mainView->addSubview(toolbar.get());
    mainView->addSubview(inset.get());
    KestuSetViewTouchProcessing(toolbar.get(), 0);
    SetViewTouchProcessing(inset.get(), 1);

    Finger ignored(toolbar.get(), 50, 850), remapped(inset.get(), 150, 250);
    Send({ignored.get(), remapped.get()});
    ProcessTouchesForFrame();
    std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_FLOAT_EQ(TouchTableScreenX(150), touches[0].positionX);
    EXPECT_FLOAT_EQ(TouchTableScreenY(250), touches[0].positionY);
    EXPECT_FLOAT_EQ(150.0f, touches[0].rawPositionX);

    // Default processing again: the view's own coordinates and bounds.
    SetViewTouchProcessing(inset.get(), 2);
    Send({remapped.Set(UITouchPhaseMoved, 200, 200, 0.1)}, {ignored.get(), remapped.get()});
    ProcessTouchesForFrame();
    touches = FrameTouches();
    ASSERT_EQ(1u, touches.size());
    EXPECT_FLOAT_EQ(100.0f, touches[0].rawPositionX);
    EXPECT_FLOAT_EQ(828.0f * 100.0f / 200.0f, touches[0].positionX);
    SetViewTouchProcessing(toolbar.get(), -1);
}

TEST_F(TouchTable, CornersMapToTheScreenAndReadsPastTheCountFail)
{
    Finger bottomLeft(mainView, 0, 896), topRight(mainView, 414, 0);
    Send({bottomLeft.get(), topRight.get()});
    ProcessTouchesForFrame();
    TouchRecord touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(0.0f, touch.positionX);
    EXPECT_EQ(0.0f, touch.positionY);
    ASSERT_TRUE(GetTouch(1, touch));
    EXPECT_EQ(828.0f, touch.positionX);
    EXPECT_EQ(1792.0f, touch.positionY);
    EXPECT_FALSE(GetTouch(GetTouchCount(), touch));
}

TEST_F(TouchTable, ATouchGoneWithoutAnEndIsCancelledOnceThenFreed)
{
    Finger kept(mainView, 10, 10), lost(mainView, 20, 20);
    Send({kept.get(), lost.get()});
    ProcessTouchesForFrame();
    Send({kept.Set(UITouchPhaseMoved, 12, 10, 0.1)}, {kept.get()});
    ProcessTouchesForFrame();
    std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(TouchRecord::kCanceled, touches[1].phase);
    EXPECT_EQ(1u, CountActiveTouches());
    ProcessTouchesForFrame();
    EXPECT_EQ(1u, GetTouchCount());
}

TEST_F(TouchTable, WithTheTableOffTouchesBecomeMouseEvents)
{
    SetLegacyTouchTableEnabled(false);
    Finger finger(mainView, 100, 200);
    Send({finger.get()});
    Send({finger.Set(UITouchPhaseStationary, 100, 200, 0.1)});
    Send({finger.Set(UITouchPhaseMoved, 120, 240, 0.2)});
    Send({finger.Set(UITouchPhaseCancelled, 120, 240, 0.3)});
    ProcessTouchesForFrame();
    EXPECT_EQ(0u, GetTouchCount());

    const std::vector<InputEvent> events = TakeInputEvents();
    const struct { int64_t type; int32_t clicks; CGFloat x, y; } expected[] = {
        {InputEvent::kMouseDown, 1, 100, 200},
        {InputEvent::kMouseDrag, 0, 120, 240},
        {InputEvent::kMouseUp, 1, 120, 240},
    };
    ASSERT_EQ(3u, events.size());
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(expected[i].type, events[i].type);
        EXPECT_EQ(expected[i].clicks, events[i].clickCount);
        EXPECT_EQ(0, events[i].button);
        EXPECT_FLOAT_EQ(TouchTableScreenX(expected[i].x), events[i].mousePosition.x);
        EXPECT_FLOAT_EQ(1792.0f - TouchTableScreenY(expected[i].y), events[i].mousePosition.y); // from the top
        EXPECT_EQ(1.0f, events[i].pressure);
        EXPECT_EQ(0.0f, events[i].delta.x);
    }
}

TEST_F(TouchTable, StylusTouchesCarryTheirForce)
{
    Finger pen(mainView, 50, 60, UITouchTypeStylus);
    pen.state.force = 2.0;
    pen.state.maximumForce = 4.0;
    Send({pen.Set(UITouchPhaseBegan, 50, 60, 0.0)});
    ProcessTouchesForFrame();
    TouchRecord touch;
    ASSERT_TRUE(GetTouch(0, touch));
    EXPECT_EQ(TouchRecord::kStylus, touch.type);
    EXPECT_EQ(2.0f, touch.pressure);
    EXPECT_EQ(4.0f, touch.maximumPossiblePressure);
    EXPECT_EQ(0.0f, touch.altitudeAngle); // precise stylus input is off
}

// The road of a touch: the simulator delivers it to a view that forwards its callbacks through
// the shell's entries, and the frame's input step publishes it.
namespace
{
class TouchForwardingView : public UIView
{
    KITS_OBJC_CLASS(TouchForwardingView, UIView)

public:
    using UIView::UIView;
    void touchesBegan(const UITouchSet& touches, UIEvent* event) override { KestuTouchesBeganWithEvent(touches, event); }
    void touchesMoved(const UITouchSet& touches, UIEvent* event) override { KestuTouchesMovedWithEvent(touches, event); }
    void touchesEnded(const UITouchSet& touches, UIEvent* event) override { KestuTouchesEndedWithEvent(touches, event); }
    void touchesCancelled(const UITouchSet& touches, UIEvent* event) override { KestuTouchesCancelledWithEvent(touches, event); }
};
KITS_OBJC_IMPLEMENT_CLASS(TouchForwardingView, nullptr)
}

TEST_F(TouchTable, SimulatorTouchesReachTheFrameThroughTheShellEntries)
{
    kits::Ref<TouchForwardingView> view = kits::New<TouchForwardingView>(mainView->bounds());
    view->setMultipleTouchEnabled(true);
    mainView->addSubview(view.get());
    // The first input frame's reset has run (it would drop the touches of this test).
    const bool resetDone = KestuInputResetDone();
    KestuInputResetDone() = true;

    kits::sim::InjectTouches({{1, UITouchPhaseBegan, 207, 448}, {2, UITouchPhaseBegan, 10, 800}});
    kits::sim::RunFor(0.02);
    KestuProcessInputForFrame();
    std::vector<TouchRecord> touches = FrameTouches();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(TouchRecord::kBegan, touches[0].phase);
    EXPECT_FLOAT_EQ(414.0f, touches[0].positionX);
    EXPECT_FLOAT_EQ(896.0f, touches[0].positionY);

    kits::sim::InjectTouches({{1, UITouchPhaseMoved, 217, 448}});
    kits::sim::RunFor(0.02);
    kits::sim::InjectTouches({{2, UITouchPhaseEnded, 10, 800}});
    kits::sim::RunFor(0.02);
    KestuProcessInputForFrame();
    touches = FrameTouches();
    ASSERT_EQ(2u, touches.size());
    EXPECT_EQ(TouchRecord::kMoved, touches[0].phase);
    EXPECT_FLOAT_EQ(20.0f, touches[0].deltaX);
    EXPECT_EQ(TouchRecord::kEnded, touches[1].phase);
    KestuInputResetDone() = resetDone;
}
