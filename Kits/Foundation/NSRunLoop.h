// The main run loop over the simulator's run-loop core: delayed performs, the main dispatch
// queue and the main operation queue (NSOperationQueue.h) run on it, in due order on the kits'
// clock.
#pragma once
#include <cstdint>
#include <functional>
#include "Kits/Foundation/NSOperationQueue.h"
#include "Kits/Foundation/NSValue.h"

extern const char* const NSDefaultRunLoopMode;
extern const char* const NSRunLoopCommonModes;

class NSRunLoop : public NSObject
{
    KITS_OBJC_CLASS(NSRunLoop, NSObject)

public:
    // The one run loop of the main thread.
    static NSRunLoop* currentRunLoop();
    static NSRunLoop* mainRunLoop() { return currentRunLoop(); }

    // Runs queued work until the date (in virtual time without sleeping).
    void runUntilDate(const NSDate* limit);
    // Delivers the queued input events only, then answers true when any ran.
    bool acceptInputForModeBeforeDate(const char* mode, const NSDate* limit);
};

// Sends the selector (with the argument, or none when the selector has no ':') to the target
// after the delay on the main run loop. The target and argument are retained until then.
void performSelectorAfterDelay(NSObject* target, const char* selector, NSObject* argument, NSTimeInterval delay);
// Cancels every pending perform of the target.
void cancelPreviousPerformRequestsWithTarget(NSObject* target);

struct dispatch_queue_s;
typedef dispatch_queue_s* dispatch_queue_t;
dispatch_queue_t dispatch_get_main_queue();
#define DISPATCH_QUEUE_PRIORITY_HIGH 2
#define DISPATCH_QUEUE_PRIORITY_DEFAULT 0
#define DISPATCH_QUEUE_PRIORITY_LOW (-2)
#define DISPATCH_QUEUE_PRIORITY_BACKGROUND INT16_MIN
// The global concurrent queues: here every priority shares one kit thread ("kits.global"),
// which runs the blocks in order. In virtual time the main run loop runs them instead, on its
// next turn, so a run gives the same frames every time.
dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
// Runs the block on the queue's next turn (the main run loop for the main queue).
void dispatch_async(dispatch_queue_t queue, std::function<void()> block);

// Dispatch sources of the timer type: after dispatch_resume the handler is handed to the target
// queue at the start time and then once per interval, until dispatch_source_cancel. The times are
// due on the main run loop (so a virtual-time run fires them the same way every time), which
// hands the handler to the queue; the leeway is ignored. A source holds one reference from
// creation; dispatch_release drops it (a running timer keeps its source until cancelled).
struct dispatch_source_s;
typedef dispatch_source_s* dispatch_source_t;
typedef const struct dispatch_source_type_s* dispatch_source_type_t;
extern const dispatch_source_type_t DISPATCH_SOURCE_TYPE_TIMER;
typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
#define NSEC_PER_SEC 1000000000ull
// An absolute time on the kits' clock: when (DISPATCH_TIME_NOW for now) plus delta nanoseconds.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
// Hands the block to the queue at the time (due on the main run loop, like the timers).
void dispatch_after(dispatch_time_t when, dispatch_queue_t queue, std::function<void()> block);
// Null for another type than the timer.
dispatch_source_t dispatch_source_create(dispatch_source_type_t type, uintptr_t handle, unsigned long mask, dispatch_queue_t queue);
void dispatch_source_set_timer(dispatch_source_t source, dispatch_time_t start, uint64_t interval, uint64_t leeway);
void dispatch_source_set_event_handler(dispatch_source_t source, std::function<void()> handler);
void dispatch_resume(dispatch_source_t source);
void dispatch_source_cancel(dispatch_source_t source);
void dispatch_release(dispatch_source_t source);

namespace kits::sim
{
// While held, the global queue keeps its blocks; DrainGlobalQueue lets them run and returns once
// every block queued so far has run.
void HoldGlobalQueue(bool hold);
void DrainGlobalQueue();
}
