#include "Kits/Foundation/NSRunLoop.h"
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include "Kits/Foundation/NSLog.h"
#include "Kits/Foundation/SerialWorkQueue.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimClock.h"

const char* const NSDefaultRunLoopMode = "kCFRunLoopDefaultMode";
const char* const NSRunLoopCommonModes = "kCFRunLoopCommonModes";

struct dispatch_queue_s
{
};

namespace
{
dispatch_queue_s s_MainQueue;
dispatch_queue_s s_GlobalQueue;

// The thread behind the global queues.
kits::SerialWorkQueue& GlobalQueueThread()
{
    static kits::SerialWorkQueue* const s_Thread = new kits::SerialWorkQueue("kits.global");
    return *s_Thread;
}

// Queued work that raises hands the exception to the uncaught handler, then ends the process
// as the platform does.
std::function<void()> Guarded(std::function<void()> work)
{
    return [work = std::move(work)] {
        try
        {
            work();
        }
        catch (const NSException& exception)
        {
            kits::ReportUncaughtException(exception);
            throw;
        }
    };
}
}

KITS_OBJC_IMPLEMENT_CLASS(NSRunLoop, nullptr)

NSRunLoop* NSRunLoop::currentRunLoop()
{
    static NSRunLoop* const s_RunLoop = new NSRunLoop();
    return s_RunLoop;
}

void NSRunLoop::runUntilDate(const NSDate* limit)
{
    const double seconds = limit != nullptr ? limit->timeIntervalSinceNow() : 0.0;
    kits::sim::RunUntil(kits::sim::Uptime() + (seconds > 0.0 ? seconds : 0.0));
}

bool NSRunLoop::acceptInputForModeBeforeDate(const char*, const NSDate*)
{
    return kits::sim::DeliverInput() != 0;
}

void performSelectorAfterDelay(NSObject* target, const char* selector, NSObject* argument, NSTimeInterval delay)
{
    if (target == nullptr || selector == nullptr)
        return;
    kits::Ref<NSObject> keepTarget(target);
    kits::Ref<NSObject> keepArgument(argument);
    std::string name = selector;
    kits::sim::Schedule(delay, Guarded([keepTarget, keepArgument, name] {
        if (name.find(':') == std::string::npos)
            kits::objc::objc_msgSend<void>(keepTarget.get(), name.c_str());
        else
            kits::objc::objc_msgSend<void, NSObject*>(keepTarget.get(), name.c_str(), keepArgument.get());
    }), target);
}

void cancelPreviousPerformRequestsWithTarget(NSObject* target)
{
    kits::sim::CancelTarget(target);
}

dispatch_queue_t dispatch_get_main_queue()
{
    return &s_MainQueue;
}

dispatch_queue_t dispatch_get_global_queue(long, unsigned long)
{
    return &s_GlobalQueue;
}

void dispatch_async(dispatch_queue_t queue, std::function<void()> block)
{
    if (queue == &s_MainQueue && block)
        kits::sim::Schedule(0.0, Guarded(std::move(block)));
    else if (queue == &s_GlobalQueue && block && kits::sim::IsVirtualTime())
        kits::sim::Schedule(0.0, Guarded(std::move(block)));
    else if (queue == &s_GlobalQueue && block)
        GlobalQueueThread().post(Guarded(std::move(block)));
}

void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> block)
{
    if (!block || (queue != &s_MainQueue && queue != &s_GlobalQueue))
        return;
    // Due on the main run loop, which hands a global block on to its queue.
    kits::sim::ScheduleAt(int64_t(when), [queue, block = std::move(block)]() mutable {
        if (queue == &s_MainQueue)
            Guarded(std::move(block))();
        else
            dispatch_async(queue, std::move(block));
    });
}

namespace kits::sim
{
void HoldGlobalQueue(bool hold)
{
    GlobalQueueThread().hold(hold);
}

void DrainGlobalQueue()
{
    GlobalQueueThread().drain();
}
}

// ---- Timer sources
// Lock order: the run loop's lock may be held while a firing's work is dropped (which takes the
// source's lock); the source's lock is never held while the run loop is called.

struct dispatch_source_type_s
{
};

struct dispatch_source_s
{
    std::mutex mutex;
    dispatch_queue_t queue = nullptr;
    std::function<void()> handler;
    int64_t nextDue = 0;
    uint64_t interval = 0;
    uint64_t scheduled = 0;
    // Changed by every new timer setting: firings of an earlier one do nothing.
    uint64_t generation = 0;
    bool resumed = false;
    bool cancelled = false;
    int32_t references = 1;
};

namespace
{
const dispatch_source_type_s s_TimerSourceType;

void TimerSourceRelease(dispatch_source_s* source)
{
    bool last;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        last = --source->references == 0;
    }
    if (last)
        delete source;
}

void TimerSourceFire(dispatch_source_s* source, uint64_t generation);

// Puts the next firing on the run loop. The pending firing holds a reference, dropped with the
// firing's work whether it runs or is dropped unrun.
void TimerSourceArm(dispatch_source_s* source)
{
    int64_t due;
    uint64_t generation;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        if (source->cancelled || !source->resumed)
            return;
        due = source->nextDue;
        generation = source->generation;
        ++source->references;
    }
    std::shared_ptr<dispatch_source_s> hold(source, TimerSourceRelease);
    const uint64_t scheduled = kits::sim::ScheduleAt(due, [hold, generation] { TimerSourceFire(hold.get(), generation); });
    bool stale;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        stale = source->cancelled || source->generation != generation;
        if (!stale)
            source->scheduled = scheduled;
    }
    if (stale)
        kits::sim::Cancel(scheduled);
}

void TimerSourceFire(dispatch_source_s* source, uint64_t generation)
{
    std::function<void()> handler;
    dispatch_queue_t queue = nullptr;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        if (source->cancelled || source->generation != generation)
            return;
        source->scheduled = 0;
        handler = source->handler;
        queue = source->queue;
        source->nextDue += int64_t(source->interval > 0 ? source->interval : 1);
    }
    TimerSourceArm(source);
    if (handler)
        dispatch_async(queue, handler);
}
}

const dispatch_source_type_t DISPATCH_SOURCE_TYPE_TIMER = &s_TimerSourceType;

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
{
    const int64_t base = when == DISPATCH_TIME_NOW ? kits::sim::UptimeNanoseconds() : int64_t(when);
    const int64_t result = base + delta;
    return dispatch_time_t(result > 0 ? result : 1);
}

dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t, unsigned long, dispatch_queue_t queue)
{
    if (type != DISPATCH_SOURCE_TYPE_TIMER)
        return nullptr;
    dispatch_source_s* source = new dispatch_source_s;
    source->queue = queue != nullptr ? queue : dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0);
    return source;
}

void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t)
{
    if (source == nullptr)
        return;
    uint64_t previous;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        source->nextDue = start == DISPATCH_TIME_NOW ? kits::sim::UptimeNanoseconds() : int64_t(start);
        source->interval = interval;
        ++source->generation;
        previous = std::exchange(source->scheduled, 0);
    }
    if (previous != 0)
        kits::sim::Cancel(previous);
    TimerSourceArm(source);
}

void dispatch_source_set_event_handler(dispatch_source_t source, std::function<void()> handler)
{
    if (source == nullptr)
        return;
    std::lock_guard<std::mutex> lock(source->mutex);
    source->handler = std::move(handler);
}

void dispatch_resume(dispatch_source_t source)
{
    if (source == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        if (source->resumed || source->cancelled)
            return;
        source->resumed = true;
    }
    TimerSourceArm(source);
}

void dispatch_source_cancel(dispatch_source_t source)
{
    if (source == nullptr)
        return;
    uint64_t scheduled;
    {
        std::lock_guard<std::mutex> lock(source->mutex);
        source->cancelled = true;
        scheduled = std::exchange(source->scheduled, 0);
    }
    if (scheduled != 0)
        kits::sim::Cancel(scheduled);
}

void dispatch_release(dispatch_source_t source)
{
    if (source != nullptr)
        TimerSourceRelease(source);
}
