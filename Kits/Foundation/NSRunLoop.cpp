#include "Kits/Foundation/NSRunLoop.h"
#include <cstring>
#include <mutex>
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
