#include "Runtime/Threads/Thread.h"

namespace
{
ThreadId s_MainThreadID;
}

ThreadId Thread::GetCurrentThreadID() { return pthread_self(); }
void Thread::SetMainThreadID(ThreadId id) { s_MainThreadID = id; }
ThreadId Thread::GetMainThreadID() { return s_MainThreadID; }
bool Thread::CurrentThreadIsMainThread() { return pthread_equal(pthread_self(), s_MainThreadID) != 0; }
