// PlatformSemaphore over the system's dispatch semaphores.
#include "Runtime/Threads/Semaphore.h"
#include "Kits/System/DispatchSemaphore.h"

namespace
{
inline dispatch_semaphore_t DispatchSemaphore(PlatformSemaphoreHandle* handle)
{
    return reinterpret_cast<dispatch_semaphore_t>(handle);
}
}

void PlatformSemaphore::Create()
{
    m_Semaphore = reinterpret_cast<PlatformSemaphoreHandle*>(dispatch_semaphore_create(0));
}

void PlatformSemaphore::Destroy()
{
    dispatch_release(DispatchSemaphore(m_Semaphore));
    m_Semaphore = nullptr;
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void PlatformSemaphore::WaitForSignal()
{
    dispatch_semaphore_wait(DispatchSemaphore(m_Semaphore), DISPATCH_TIME_FOREVER);
}

void PlatformSemaphore::Signal()
{
    dispatch_semaphore_signal(DispatchSemaphore(m_Semaphore));
}
