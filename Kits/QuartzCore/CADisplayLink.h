// The display's frame timer. It fires its target on the main run loop at whole multiples of the
// refresh period (frameInterval refreshes of the main screen's maximumFramesPerSecond), counted
// from the clock's zero, so virtual time gives exact tick counts: one virtual second at 60 Hz is
// 60 ticks. A paused link skips its ticks; an invalidated one is gone from the run loop and
// releases its target. The run loop holds the link while it is added.
//
// preferredFramesPerSecond exists from system version 10 on (respondsToSelector); setting it
// picks the frame interval round(max ÷ preferred), 0 meaning the screen's maximum.
#pragma once
#include <cstdint>
#include <string>
#include "Kits/Foundation/NSRunLoop.h"

class CADisplayLink : public NSObject
{
    KITS_OBJC_CLASS(CADisplayLink, NSObject)

public:
    // The selector takes the link (one ':') or nothing. The target is retained.
    static kits::Ref<CADisplayLink> displayLinkWithTarget(NSObject* target, const char* selector);

    void addToRunLoop(NSRunLoop* runLoop, const char* mode);
    void removeFromRunLoop(NSRunLoop* runLoop, const char* mode);
    void invalidate();

    bool isPaused() const { return m_Paused; }
    void setPaused(bool paused) { m_Paused = paused; }
    NSInteger frameInterval() const { return m_FrameInterval; }
    // Values below 1 are ignored, as the platform does.
    void setFrameInterval(NSInteger interval);
    NSInteger preferredFramesPerSecond() const { return m_PreferredFramesPerSecond; }
    void setPreferredFramesPerSecond(NSInteger framesPerSecond);

    // The time of the current (last) tick and the refresh period, in seconds of the kits' clock.
    double timestamp() const { return m_Timestamp; }
    double duration() const;
    double targetTimestamp() const { return m_Timestamp + duration() * double(m_FrameInterval); }

    // Ticks delivered to the target (tests and benchmarks).
    uint64_t tickCount() const { return m_TickCount; }

private:
    void scheduleNext();
    void tick();

    kits::Ref<NSObject> m_Target;
    std::string m_Selector;
    bool m_SelectorTakesLink = false;
    bool m_Paused = false;
    bool m_Added = false;
    int32_t m_Modes = 0;
    NSInteger m_FrameInterval = 1;
    NSInteger m_PreferredFramesPerSecond = 0;
    uint64_t m_Scheduled = 0;
    uint64_t m_TickCount = 0;
    double m_Timestamp = 0;
};
