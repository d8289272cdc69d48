#include "Runtime/Input/TouchTable.h"
#include <cstring>
#include <vector>
#include "Kits/Sim/SimConfig.h"
#include "Kits/UIKit/UIApplication.h"
#include "Kits/UIKit/UIScreen.h"
#include "Kits/UIKit/UIViewController.h"
#include "PlatformDependent/iPhonePlayer/InputSwitches.h"
#include "PlatformDependent/iPhonePlayer/NewInputSystem.h"
#include "PlatformDependent/iPhonePlayer/ShellInterface.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"

namespace
{
// A live touch: the public record, then the private part.
struct LiveTouchSlot
{
    TouchRecord record;
    kits::Ref<UITouch> touch; // null: the slot is free
    uint32_t frameStamp;      // the frame counter when last written
    double lastTimestamp;
    int32_t pendingEndPhase; // Ended or Canceled waiting for the next frame, 0 when none
};

struct TouchTableState
{
    TouchTableState()
    {
        for (uint32_t i = 0; i < kMaxTouchCount; ++i)
        {
            live[i].record = TouchRecord();
            live[i].record.fingerId = int32_t(i);
            live[i].record.phase = TouchRecord::kCanceled;
            live[i].frameStamp = 0;
            live[i].lastTimestamp = 0.0;
            live[i].pendingEndPhase = 0;
        }
    }

    LiveTouchSlot live[kMaxTouchCount];
    uint32_t liveCount = 0; // one more than the highest slot that may hold a touch
    TouchRecord frame[kMaxTouchCount];
    kits::Ref<UITouch> frameObjects[kMaxTouchCount];
    uint32_t frameCount = 0;
    uint32_t frameCounter = 1;
    std::vector<kits::Ref<UIView>> ignoredViews;
    std::vector<kits::Ref<UIView>> remappedViews;
    bool legacyTableEnabled = false;
};

TouchTableState s_TouchTable;

// The capability answers, each computed on first use for the simulated device.
struct TouchCapabilities
{
    int8_t forceTouch = -1;
    int8_t stylus = -1;
};
TouchCapabilities s_TouchCapabilities;

void ForgetTouchCapabilities()
{
    s_TouchCapabilities = TouchCapabilities();
}

bool TouchCapability(int8_t& answer, bool (*compute)())
{
    static const bool s_ResetHookAdded = [] {
        kits::sim::AddResetHook(&ForgetTouchCapabilities);
        return true;
    }();
    (void)s_ResetHookAdded;
    if (answer < 0)
        answer = compute() ? 1 : 0;
    return answer != 0;
}

bool TouchPhaseFinished(int32_t phase)
{
    return phase == TouchRecord::kEnded || phase == TouchRecord::kCanceled;
}

bool ContainsView(const std::vector<kits::Ref<UIView>>& views, const UIView* view)
{
    for (const kits::Ref<UIView>& entry : views)
        if (entry.get() == view)
            return true;
    return false;
}

void RemoveView(std::vector<kits::Ref<UIView>>& views, const UIView* view)
{
    for (size_t i = 0; i < views.size(); ++i)
    {
        if (views[i].get() == view)
        {
            views.erase(views.begin() + i);
            return;
        }
    }
}

void ResetTouchRecord(LiveTouchSlot& slot, int32_t phase)
{
    TouchRecord& record = slot.record;
    record.phase = phase;
    slot.pendingEndPhase = 0;
    record.deltaX = record.deltaY = 0.0f;
    record.timeDelta = 0.0f;
    record.tapCount = 0;
    record.pressure = 1.0f;
    record.maximumPossiblePressure = 1.0f;
    record.altitudeAngle = 0.0f;
    record.azimuthAngle = 0.0f;
}

// The slot of a touch already in the table; a touch that finished in this frame is not matched.
int FindTouchSlot(const UITouch* touch, uint32_t now)
{
    TouchTableState& table = s_TouchTable;
    for (uint32_t i = 0; i < table.liveCount; ++i)
    {
        const LiveTouchSlot& slot = table.live[i];
        if (slot.touch.get() != touch || TouchPhaseFinished(slot.pendingEndPhase))
            continue;
        if (slot.frameStamp < now || !TouchPhaseFinished(slot.record.phase))
            return int(i);
    }
    return -1;
}

int TakeFreeTouchSlot(UITouch* touch)
{
    TouchTableState& table = s_TouchTable;
    for (uint32_t i = 0; i < kMaxTouchCount; ++i)
    {
        if (!table.live[i].touch)
        {
            table.live[i].touch = kits::Ref<UITouch>(touch);
            if (table.liveCount < i + 1)
                table.liveCount = i + 1;
            return int(i);
        }
    }
    return -1;
}

bool TouchUsesForce(const UITouch* touch)
{
    return touch->type() == UITouchTypeStylus || IsForceTouchCapable();
}

void AddTouchToTable(UITouch* touch, uint32_t now)
{
    TouchTableState& table = s_TouchTable;
    if (ContainsView(table.ignoredViews, touch->view()))
        return;
    int index = FindTouchSlot(touch, now);
    if (index < 0)
    {
        index = TakeFreeTouchSlot(touch);
        if (index < 0)
        {
            ErrorString("Out of free touches!");
            return;
        }
    }
    LiveTouchSlot& slot = table.live[index];
    TouchRecord& record = slot.record;

    const int32_t phase = int32_t(touch->phase());
    if (phase == TouchRecord::kBegan)
    {
        slot.lastTimestamp = touch->timestamp();
        ResetTouchRecord(slot, phase);
    }
    else if (slot.frameStamp < now)
        ResetTouchRecord(slot, phase);
    else if (TouchPhaseFinished(phase))
    {
        // Written already in this frame: a touch that began here ends in the next one.
        if (record.phase == TouchRecord::kBegan)
            slot.pendingEndPhase = phase;
        else
            record.phase = phase;
    }
    else if (phase == TouchRecord::kMoved && record.phase == TouchRecord::kStationary)
        record.phase = TouchRecord::kMoved;

    UIView* mainView = AppControllerGetKestuView();
    const UIView* reference = ContainsView(table.remappedViews, touch->view()) && mainView != nullptr ? mainView : touch->view();
    record.type = int32_t(touch->type());
    CGPoint location, previous;
    if (ArePreciseStylusTouchesEnabled() && IsStylusTouchSupported() && touch->type() == UITouchTypeStylus)
    {
        location = touch->preciseLocationInView(reference);
        previous = touch->precisePreviousLocationInView(reference);
        record.azimuthAngle = float(touch->azimuthAngleInView(reference));
        record.altitudeAngle = float(touch->altitudeAngle());
    }
    else
    {
        location = touch->locationInView(reference);
        previous = touch->previousLocationInView(reference);
    }

    const Vector2f position = TouchPointToScreen(location, reference);
    const Vector2f previousPosition = TouchPointToScreen(previous, reference);
    record.positionX = position.x;
    record.positionY = position.y;
    record.rawPositionX = float(location.x);
    record.rawPositionY = float(location.y);
    record.deltaX += position.x - previousPosition.x;
    record.deltaY += position.y - previousPosition.y;

    record.radius = float(touch->majorRadius());
    record.radiusVariance = float(touch->majorRadiusTolerance());
    record.tapCount = int32_t(touch->tapCount());

    const double timestamp = touch->timestamp();
    const double elapsed = timestamp - slot.lastTimestamp;
    record.timeDelta += float(elapsed > 0.0 ? elapsed : 0.0);
    slot.lastTimestamp = timestamp;
    slot.frameStamp = now;

    if (TouchUsesForce(touch))
    {
        record.pressure = float(touch->force());
        record.maximumPossiblePressure = float(touch->maximumPossibleForce());
    }
    // Clock steps never give negative times.
    if (record.timeDelta < 0.0f)
        record.timeDelta = 0.0f;
    if (slot.lastTimestamp < 0.0)
        slot.lastTimestamp = 0.0;
}

// Touches gone from the event without an end are cancelled: reported once, then freed.
void CancelLostTouches(const UITouchSet& allTouches)
{
    TouchTableState& table = s_TouchTable;
    for (uint32_t i = 0; i < table.liveCount; ++i)
    {
        LiveTouchSlot& slot = table.live[i];
        if (!slot.touch || TouchPhaseFinished(slot.record.phase) || slot.pendingEndPhase != 0)
            continue;
        bool present = false;
        for (UITouch* touch : allTouches)
            present = present || touch == slot.touch.get();
        if (!present)
            slot.record.phase = TouchRecord::kCanceled;
    }
}

// The legacy table off: touches become mouse events with the origin at the top left.
void QueueTouchMouseEvents(const UITouchSet& touches)
{
    UIView* mainView = AppControllerGetKestuView();
    const float height = float(GetScreenManager().GetHeight());
    for (UITouch* touch : touches)
    {
        InputEvent event;
        switch (touch->phase())
        {
            case UITouchPhaseBegan:
                event.type = InputEvent::kMouseDown;
                event.clickCount = 1;
                break;
            case UITouchPhaseMoved:
                event.type = InputEvent::kMouseDrag;
                break;
            case UITouchPhaseEnded:
            case UITouchPhaseCancelled:
                event.type = InputEvent::kMouseUp;
                event.clickCount = 1;
                break;
            default:
                continue;
        }
        const Vector2f position = TouchPointToScreen(touch->locationInView(touch->view()), mainView != nullptr ? mainView : touch->view());
        event.mousePosition = Vector2f(position.x, height - position.y);
        event.button = 0;
        event.pressure = TouchUsesForce(touch) ? float(touch->force()) : 1.0f;
        GetGUIEventManager().QueueEvent(event);
    }
}

void ClearFrameObjects(uint32_t from)
{
    TouchTableState& table = s_TouchTable;
    for (uint32_t i = from; i < kMaxTouchCount && table.frameObjects[i]; ++i)
        table.frameObjects[i] = nullptr;
}

void SettleAndPublishTouches(uint32_t now)
{
    TouchTableState& table = s_TouchTable;
    for (uint32_t i = 0; i < table.liveCount; ++i)
    {
        LiveTouchSlot& slot = table.live[i];
        if (slot.frameStamp >= now || !slot.touch || TouchPhaseFinished(slot.record.phase) || slot.pendingEndPhase == 0)
            continue;
        slot.record.phase = slot.pendingEndPhase;
        slot.pendingEndPhase = 0;
        slot.record.deltaX = slot.record.deltaY = 0.0f;
        slot.frameStamp = now;
    }
    for (uint32_t i = 0; i < table.liveCount; ++i)
    {
        LiveTouchSlot& slot = table.live[i];
        if (slot.frameStamp >= now || !slot.touch || TouchPhaseFinished(slot.record.phase))
            continue;
        slot.record.phase = TouchRecord::kStationary;
        slot.record.deltaX = slot.record.deltaY = 0.0f;
        slot.frameStamp = now;
    }
    uint32_t published = 0;
    for (uint32_t i = 0; i < table.liveCount; ++i)
    {
        LiveTouchSlot& slot = table.live[i];
        if (!slot.touch)
            continue;
        table.frame[published] = slot.record;
        table.frameObjects[published] = slot.touch;
        ++published;
    }
    ClearFrameObjects(published);
    table.frameCount = published;
}

void FreeFinishedTouches()
{
    TouchTableState& table = s_TouchTable;
    for (uint32_t i = 0; i < table.liveCount; ++i)
    {
        LiveTouchSlot& slot = table.live[i];
        if (slot.touch && TouchPhaseFinished(slot.record.phase))
            slot.touch = nullptr;
    }
    while (table.liveCount > 0 && !table.live[table.liveCount - 1].touch)
        --table.liveCount;
}

bool ComputeForceTouchCapable()
{
    return UIScreen::mainScreen()->traitCollection()->forceTouchCapability() == UIForceTouchCapabilityAvailable;
}

bool ComputeStylusTouchSupported()
{
    return kits::sim::SystemVersionAtLeast(9, 1) && DeviceSupportsStylus();
}
}

Vector2f TouchPointToScreen(CGPoint point, const UIView* view)
{
    if (view == nullptr)
        return Vector2f(0.0f, 0.0f);
    const ScreenManager& screen = GetScreenManager();
    const CGRect bounds = view->bounds();
    const float width = float(screen.GetWidth());
    const float height = float(screen.GetHeight());
    return Vector2f(width * float(point.x) / float(bounds.size.width), height * (1.0f - float(point.y) / float(bounds.size.height)));
}

void AddTouchEvent(const UITouchSet& touches, const UITouchSet& allTouches)
{
    if (NewInputContext* context = GetNewInputContext())
        AddNewInputTouches(context, touches);
    TouchTableState& table = s_TouchTable;
    if (!table.legacyTableEnabled)
    {
        QueueTouchMouseEvents(touches);
        return;
    }
    const uint32_t now = table.frameCounter;
    for (UITouch* touch : touches)
        AddTouchToTable(touch, now);
    CancelLostTouches(allTouches);
}

void ProcessTouchesForFrame()
{
    TouchTableState& table = s_TouchTable;
    if (!table.legacyTableEnabled)
        return;
    const uint32_t now = table.frameCounter;
    if (table.liveCount == 0)
    {
        ClearFrameObjects(0);
        table.frameCount = 0;
        ++table.frameCounter;
    }
    else
    {
        SettleAndPublishTouches(now);
        ++table.frameCounter;
        FreeFinishedTouches();
    }
    if (InputManager* input = GetInputManagerPtr())
        input->SimulateMouseWithTouches(0);
    PollGameControllers();
}

void SetViewTouchProcessing(UIView* view, int policy)
{
    TouchTableState& table = s_TouchTable;
    RemoveView(table.ignoredViews, view);
    RemoveView(table.remappedViews, view);
    if (view == nullptr)
        return;
    if (policy == 0)
        table.ignoredViews.push_back(kits::Ref<UIView>(view));
    else if (policy == 1)
        table.remappedViews.push_back(kits::Ref<UIView>(view));
}

void SetLegacyTouchTableEnabled(bool enabled)
{
    s_TouchTable.legacyTableEnabled = enabled;
}

bool IsLegacyTouchTableEnabled()
{
    return s_TouchTable.legacyTableEnabled;
}

uint32_t GetTouchCount()
{
    return s_TouchTable.frameCount;
}

bool GetTouch(uint32_t index, TouchRecord& touch)
{
    if (index >= s_TouchTable.frameCount)
        return false;
    memcpy(&touch, &s_TouchTable.frame[index], sizeof(TouchRecord));
    return true;
}

uint32_t CountActiveTouches()
{
    uint32_t active = 0;
    for (uint32_t i = 0; i < s_TouchTable.frameCount; ++i)
    {
        const TouchRecord& touch = s_TouchTable.frame[i];
        if (!TouchPhaseFinished(touch.phase) && touch.type != TouchRecord::kIndirect)
            ++active;
    }
    return active;
}

void PublishFrameTouches(const TouchRecord* touches, uint32_t count)
{
    if (count > kMaxTouchCount)
        count = kMaxTouchCount;
    if (count != 0)
        memcpy(s_TouchTable.frame, touches, count * sizeof(TouchRecord));
    ClearFrameObjects(0);
    s_TouchTable.frameCount = count;
}

void ResetTouches()
{
    TouchTableState& table = s_TouchTable;
    table.liveCount = 0;
    table.frameCount = 0;
    ClearFrameObjects(0);
    for (uint32_t i = 0; i < kMaxTouchCount; ++i)
    {
        LiveTouchSlot& slot = table.live[i];
        slot.record.fingerId = int32_t(i);
        slot.touch = nullptr;
        slot.frameStamp = 0;
        slot.record.phase = TouchRecord::kCanceled;
        slot.pendingEndPhase = 0;
    }
}

uint32_t GetTouchFrameCounter()
{
    return s_TouchTable.frameCounter;
}

void ResetInputState()
{
    s_TouchTable.frameCounter = 1;
    ResetTouches();
    ClearAccelerationEvents();
}

bool GetMousePresent()
{
    return false;
}

bool IsMultiTouchEnabled()
{
    if (!Thread::CurrentThreadIsMainThread())
        return false;
    const UIView* view = AppControllerGetKestuView();
    return view != nullptr && view->isMultipleTouchEnabled();
}

bool IsForceTouchCapable()
{
    return TouchCapability(s_TouchCapabilities.forceTouch, &ComputeForceTouchCapable);
}

bool IsStylusTouchSupported()
{
    return TouchCapability(s_TouchCapabilities.stylus, &ComputeStylusTouchSupported);
}

bool IsTouchPressureSupported()
{
    return IsForceTouchCapable() || IsStylusTouchSupported();
}
