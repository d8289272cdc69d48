#include "Kits/System/DispatchSemaphore.h"
#include <cerrno>
#include <climits>
#include <new>
#include <semaphore.h>

struct dispatch_semaphore_s
{
    sem_t semaphore;
};

dispatch_semaphore_t dispatch_semaphore_create(long value)
{
    if (value < 0 || value > static_cast<long>(SEM_VALUE_MAX))
        return nullptr;
    dispatch_semaphore_s* result = new (std::nothrow) dispatch_semaphore_s;
    if (result == nullptr)
        return nullptr;
    if (sem_init(&result->semaphore, 0, static_cast<unsigned>(value)) != 0)
    {
        delete result;
        return nullptr;
    }
    return result;
}

long dispatch_semaphore_wait(dispatch_semaphore_t semaphore, dispatch_time_t)
{
    // A signal handler may interrupt the wait; only a taken signal ends it.
    while (sem_wait(&semaphore->semaphore) != 0)
    {
        if (errno != EINTR)
            return 1;
    }
    return 0;
}

long dispatch_semaphore_signal(dispatch_semaphore_t semaphore)
{
    sem_post(&semaphore->semaphore);
    return 0;
}

void dispatch_release(dispatch_semaphore_t semaphore)
{
    if (semaphore == nullptr)
        return;
    sem_destroy(&semaphore->semaphore);
    delete semaphore;
}
