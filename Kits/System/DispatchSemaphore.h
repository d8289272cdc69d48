// Counting semaphores in the shape of the platform's dispatch semaphores, over POSIX sem_t.
#pragma once
#include <cstdint>

struct dispatch_semaphore_s;
typedef dispatch_semaphore_s* dispatch_semaphore_t;
typedef uint64_t dispatch_time_t;

// The only timeout offered: wait without a time limit.
#define DISPATCH_TIME_FOREVER (~0ull)

// A semaphore holding `value` signals; null when value is negative or memory runs out.
dispatch_semaphore_t dispatch_semaphore_create(long value);
// Takes one signal, blocking until one is there. Returns 0 once a signal was taken.
long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t timeout);
// Adds one signal, waking one waiter if any. Returns 0.
long dispatch_semaphore_signal(dispatch_semaphore_t semaphore);
// Destroys the semaphore; no thread may still wait on it. Null is ignored.
void dispatch_release(dispatch_semaphore_t semaphore);
