#include "Runtime/Threads/Semaphore.h"
#include "Kits/LibSystem/DispatchSemaphore.h"

void PlatformSemaphore::Create()
{
    m_Semaphore = dispatch_semaphore_create(0);
}

void PlatformSemaphore::Destroy()
{
    dispatch_release(m_Semaphore);
    m_Semaphore = nullptr;
}

void PlatformSemaphore::Reset()
{
    Destroy();
    Create();
}

void PlatformSemaphore::WaitForSignal()
{
    dispatch_semaphore_wait(m_Semaphore, DISPATCH_TIME_FOREVER);
}

void PlatformSemaphore::Signal()
{
    dispatch_semaphore_signal(m_Semaphore);
}
