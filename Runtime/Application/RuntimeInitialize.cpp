#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Threads/Thread.h"

void RuntimeInitialize()
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
}

void RuntimeCleanup()
{
}
