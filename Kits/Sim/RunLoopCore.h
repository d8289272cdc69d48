// The main thread's run loop: work queued for later (delayed performs, the main dispatch
// queue, timers) and the queue of input events, run in due order on the kits' clock. In
// virtual time, running until a time advances the clock from one due item to the next.
#pragma once
#include <cstdint>
#include <functional>

namespace kits::sim
{
constexpr int32_t kRunLoopDefaultMode = 1;
constexpr int32_t kRunLoopCommonModes = 0xFF;

// Queues work due after the delay (0: on the next turn). The target names the work for
// CancelTarget; modes select the runs that may execute it. Items due at the same time run in
// the order they were queued. Returns an identifier for Cancel.
uint64_t Schedule(double delaySeconds, std::function<void()> work, const void* target = nullptr, int32_t modes = kRunLoopCommonModes);
void Cancel(uint64_t identifier);
// Drops every pending item queued with the target.
void CancelTarget(const void* target);
size_t PendingCount();

// Runs every item that is due now (in real time) or at the current virtual time, including
// items they queue that are due now. Returns how many ran.
size_t RunDue(int32_t mode = kRunLoopDefaultMode);
// Runs items in due order until the uptime reaches the time; in virtual time the clock is
// advanced to each item's due time and finally to the time itself; in real time it sleeps.
void RunUntil(double uptimeSeconds, int32_t mode = kRunLoopDefaultMode);

// Input events: delivered only by DeliverInput (a run loop accepting input).
void PostInput(std::function<void()> event);
size_t DeliverInput();
}
