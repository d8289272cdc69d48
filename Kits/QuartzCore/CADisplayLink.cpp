#include "Kits/QuartzCore/CADisplayLink.h"
#include <cmath>
#include <cstring>
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"
#include "Kits/Sim/SimConfig.h"

namespace
{
int64_t RefreshRate()
{
    const int32_t rate = kits::sim::GetConfig().maximumFramesPerSecond;
    return rate > 0 ? rate : 60;
}

bool HasPreferredFramesPerSecond()
{
    return kits::sim::SystemVersionAtLeast(10);
}

void AddDisplayLinkMethods(kits::objc::Class* cls)
{
    using Self = kits::objc::Object*;
    kits::objc::class_addMethod(cls, "frameInterval", std::function<NSInteger(Self)>([](Self self) { return static_cast<CADisplayLink*>(self)->frameInterval(); }));
    kits::objc::class_addMethod(cls, "setFrameInterval:", std::function<void(Self, NSInteger)>([](Self self, NSInteger interval) { static_cast<CADisplayLink*>(self)->setFrameInterval(interval); }));
    kits::objc::class_addMethod(cls, "preferredFramesPerSecond", std::function<NSInteger(Self)>([](Self self) { return static_cast<CADisplayLink*>(self)->preferredFramesPerSecond(); }), &HasPreferredFramesPerSecond);
    kits::objc::class_addMethod(cls, "setPreferredFramesPerSecond:", std::function<void(Self, NSInteger)>([](Self self, NSInteger fps) { static_cast<CADisplayLink*>(self)->setPreferredFramesPerSecond(fps); }), &HasPreferredFramesPerSecond);
}
}

KITS_OBJC_IMPLEMENT_CLASS(CADisplayLink, &AddDisplayLinkMethods)

kits::Ref<CADisplayLink> CADisplayLink::displayLinkWithTarget(NSObject* target, const char* selector)
{
    kits::Ref<CADisplayLink> link = kits::New<CADisplayLink>();
    link->m_Target = kits::Ref<NSObject>(target);
    link->m_Selector = selector != nullptr ? selector : "";
    link->m_SelectorTakesLink = strchr(link->m_Selector.c_str(), ':') != nullptr;
    return link;
}

void CADisplayLink::addToRunLoop(NSRunLoop*, const char* mode)
{
    const bool common = mode != nullptr && strcmp(mode, NSRunLoopCommonModes) == 0;
    m_Modes |= common ? kits::sim::kRunLoopCommonModes : kits::sim::kRunLoopDefaultMode;
    if (m_Added)
    {
        kits::sim::Cancel(m_Scheduled);
        scheduleNext();
        return;
    }
    m_Added = true;
    retain(); // the run loop's reference
    scheduleNext();
}

void CADisplayLink::removeFromRunLoop(NSRunLoop*, const char*)
{
    if (!m_Added)
        return;
    m_Added = false;
    m_Modes = 0;
    kits::sim::Cancel(m_Scheduled);
    release();
}

void CADisplayLink::invalidate()
{
    kits::Ref<CADisplayLink> keep(this);
    removeFromRunLoop(nullptr, nullptr);
    m_Target = nullptr;
}

void CADisplayLink::setFrameInterval(NSInteger interval)
{
    if (interval >= 1)
        m_FrameInterval = interval;
}

void CADisplayLink::setPreferredFramesPerSecond(NSInteger framesPerSecond)
{
    m_PreferredFramesPerSecond = framesPerSecond > 0 ? framesPerSecond : 0;
    const int64_t rate = RefreshRate();
    const NSInteger fps = m_PreferredFramesPerSecond > 0 && m_PreferredFramesPerSecond < rate ? m_PreferredFramesPerSecond : rate;
    m_FrameInterval = std::max<NSInteger>(1, NSInteger(std::lround(double(rate) / double(fps))));
}

double CADisplayLink::duration() const
{
    return 1.0 / double(RefreshRate());
}

// The next tick is the first whole multiple of the period after now.
void CADisplayLink::scheduleNext()
{
    const int64_t rate = RefreshRate();
    const int64_t interval = m_FrameInterval;
    const int64_t now = kits::sim::UptimeNanoseconds();
    // Tick k is due at k × interval × 1e9 ÷ rate ns, rounded up.
    const int64_t k = (now * rate) / (interval * 1000000000ll) + 1;
    const int64_t due = (k * interval * 1000000000ll + rate - 1) / rate;
    m_Scheduled = kits::sim::ScheduleAt(due, [this] { tick(); }, this, m_Modes);
}

void CADisplayLink::tick()
{
    kits::Ref<CADisplayLink> keep(this);
    scheduleNext();
    if (m_Paused || !m_Target)
        return;
    m_Timestamp = kits::sim::Uptime();
    ++m_TickCount;
    if (m_SelectorTakesLink)
        kits::objc::objc_msgSend<void, NSObject*>(m_Target.get(), m_Selector.c_str(), this);
    else
        kits::objc::objc_msgSend<void>(m_Target.get(), m_Selector.c_str());
}
