#include "Runtime/Threads/Thread.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Logging/LogAssert.h"
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sched.h>

namespace
{
ThreadId s_MainThreadID;
std::atomic<Thread::NanosleepFunction> s_NanosleepFunction{nullptr};

typedef int (*QosClassSetter)(pthread_attr_t* attributes, unsigned qosClass, int relativePriority);
typedef int (*ThreadNameSetter)(pthread_t thread, const char* name);

int IgnoreQosClass(pthread_attr_t*, unsigned, int) { return 0; }

// Looked up once; platforms without quality-of-service classes get a setter that does nothing.
QosClassSetter GetQosClassSetter()
{
    static const QosClassSetter setter = [] {
        void* symbol = dlsym(RTLD_DEFAULT, "pthread_attr_set_qos_class_np");
        return symbol ? reinterpret_cast<QosClassSetter>(symbol) : &IgnoreQosClass;
    }();
    return setter;
}

// The OS keeps this many bytes of a thread name (Linux rejects longer names outright).
constexpr size_t kOSThreadNameLength = 15;
}

// --- PlatformThread ---

unsigned PlatformThread::QualityOfServiceClass(int priority)
{
    switch (priority)
    {
        case 0: return 0x09; // background
        case 1: return 0x11; // utility
        case 4: return 0x19; // user-initiated
        case 5: return 0x21; // user-interactive
        default: return 0x15; // default
    }
}

int PlatformThread::SchedulingPriority(int priority, int minimum, int maximum, int defaultPriority)
{
    switch (priority)
    {
        case 4:
        case 5: return maximum;
        case 2: return defaultPriority;
        case 1: return minimum + (defaultPriority - minimum) / 2;
        default: return minimum; // 0, 3 and anything else
    }
}

void PlatformThread::Create(Thread* thread, size_t stackSize, uint32_t processorMask)
{
    m_DefaultPriority = 0;
    m_ProcessorMask = processorMask;

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    if (stackSize != 0)
        pthread_attr_setstacksize(&attributes, stackSize);
    else
        GetQosClassSetter()(&attributes, QualityOfServiceClass(thread->m_Priority), 0);

    const int result = pthread_create(&m_Thread, &attributes, &Thread::ThreadEntry, thread);
    pthread_attr_destroy(&attributes);
    if (result != 0)
    {
        // No thread runs: a later join must not see whatever pthread_create left in the handle.
        m_Thread = 0;
        thread->m_Running.store(false);
        return;
    }

    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) == 0)
        m_DefaultPriority = parameters.sched_priority;
    if (thread->m_Priority != Thread::kDefaultPriority)
        UpdatePriority(thread);
}

void PlatformThread::UpdatePriority(Thread* thread)
{
    int policy;
    sched_param parameters;
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0)
        return;
    const int minimum = sched_get_priority_min(policy);
    const int maximum = sched_get_priority_max(policy);
    const int target = SchedulingPriority(thread->m_Priority, minimum, maximum, m_DefaultPriority);
    if (target == parameters.sched_priority)
        return;

    parameters.sched_priority = target;
    pthread_setschedparam(m_Thread, policy, &parameters);
    if (pthread_getschedparam(m_Thread, &policy, &parameters) != 0 || parameters.sched_priority == target)
        return;

    // The system applied another level: make the field say which one.
    const int applied = parameters.sched_priority;
    if (applied == minimum)
        thread->m_Priority = 0;
    else if (applied == SchedulingPriority(1, minimum, maximum, m_DefaultPriority))
        thread->m_Priority = 1;
    else if (applied == m_DefaultPriority)
        thread->m_Priority = 2;
    else if (applied == maximum)
        thread->m_Priority = 4;
}

bool PlatformThread::IsCurrentThread() const
{
    return m_Thread != 0 && pthread_equal(m_Thread, pthread_self()) != 0;
}

void PlatformThread::Join(Thread* thread)
{
    if (IsCurrentThread())
    {
        // The system refuses a self-join with its deadlock error; report that without asking.
        // The handle stays so that the owner's own join still reclaims the thread.
        ErrorStringMsg("***Thread '%s' tried to join itself!***", thread->GetName());
        ErrorStringMsg("Error joining threads: %d", EDEADLK);
        return;
    }
    if (m_Thread == 0)
        return;
    const int result = pthread_join(m_Thread, nullptr);
    if (result != 0)
        ErrorStringMsg("Error joining threads: %d", result);
    m_Thread = 0;
}

// --- Thread ---

Thread::Thread()
    : m_UserData(nullptr)
    , m_EntryPoint(nullptr)
    , m_Running(false)
    , m_ShouldQuit(false)
    , m_Created(false)
    , m_Priority(kDefaultPriority)
    , m_TempAllocatorSize(kDefaultTempAllocatorSize)
    , m_Name(nullptr)
{
}

Thread::~Thread()
{
    SetName(nullptr);
}

void Thread::Run(ThreadEntryFunction entry, void* userData, size_t stackSize, uint32_t processorMask)
{
    m_ShouldQuit.store(false);
    m_EntryPoint = entry;
    m_UserData = userData;
    m_Running.store(true);
    m_Created.store(false);
    m_Thread.Create(this, stackSize, processorMask);
    m_Created.store(true, std::memory_order_release);
}

void Thread::SignalQuit()
{
    m_ShouldQuit.store(true); // sequentially consistent: a full barrier follows
}

void Thread::WaitForExit(bool signalQuit)
{
    if (IsRunning() && signalQuit)
        SignalQuit();
    m_Thread.Join(this);
    m_Running.store(false);
}

void Thread::SetPriority(int priority)
{
    m_Priority = priority;
    if (IsRunning())
        m_Thread.UpdatePriority(this);
}

void Thread::SetName(const char* name)
{
    if (m_Name != nullptr)
    {
        KESTU_FREE(MemLabelIdentifier::Thread, m_Name);
        m_Name = nullptr;
    }
    if (name == nullptr || name[0] == '\0')
        return;
    const size_t length = strlen(name);
    m_Name = static_cast<char*>(KESTU_MALLOC(MemLabelIdentifier::Thread, length + 1));
    memcpy(m_Name, name, length + 1);
}

void* Thread::ThreadEntry(void* argument)
{
    Thread* thread = static_cast<Thread*>(argument);
    while (!thread->m_Created.load(std::memory_order_acquire))
        sched_yield();
    MemoryManager::ThreadInitialize(thread->m_TempAllocatorSize);
    SetCurrentThreadName(thread->GetName());
    void* result = thread->m_EntryPoint(thread->m_UserData);
    thread->m_Running.store(false); // sequentially consistent: a full barrier follows
    // The Thread may be gone from here on (its owner saw running cleared).
    MemoryManager::ThreadCleanup();
    return result;
}

void Thread::Sleep(double seconds)
{
    // Out-of-range values would overflow the conversions below; a billion seconds is forever.
    constexpr double kLongest = 1.0e9;
    if (!(seconds >= -kLongest))
        seconds = seconds != seconds ? 0.0 : -kLongest;
    else if (seconds > kLongest)
        seconds = kLongest;

    // Whole seconds go through single precision; negative values round down.
    float whole = static_cast<float>(seconds);
    if (whole < 0.0f)
        whole -= 0.99999994f;
    whole = std::trunc(whole);
    int64_t wholeSeconds = static_cast<int64_t>(whole);
    int64_t nanoseconds = static_cast<int64_t>(std::floor((seconds - static_cast<double>(whole)) * 1000000.0)) * 1000;
    // Single precision may round past the value (0.99999999 becomes 1): carry whole seconds
    // back so that the nanoseconds stay within what nanosleep accepts.
    constexpr int64_t kNanosecondsPerSecond = 1000000000;
    int64_t carry = nanoseconds / kNanosecondsPerSecond;
    if (nanoseconds - carry * kNanosecondsPerSecond < 0)
        --carry;
    wholeSeconds += carry;
    nanoseconds -= carry * kNanosecondsPerSecond;

    timespec request;
    request.tv_sec = static_cast<time_t>(wholeSeconds);
    request.tv_nsec = static_cast<long>(nanoseconds);
    NanosleepFunction function = s_NanosleepFunction.load();
    (function ? function : &nanosleep)(&request, nullptr);
}

void Thread::SetNanosleepFunction(NanosleepFunction function) { s_NanosleepFunction.store(function); }

void Thread::YieldProcessor() { sched_yield(); }

ThreadId Thread::GetCurrentThreadID() { return pthread_self(); }
void Thread::SetMainThreadID(ThreadId id) { s_MainThreadID = id; }
ThreadId Thread::GetMainThreadID() { return s_MainThreadID; }
bool Thread::CurrentThreadIsMainThread() { return pthread_equal(pthread_self(), s_MainThreadID) != 0; }

void SetCurrentThreadName(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return;
    void* symbol = dlsym(RTLD_DEFAULT, "pthread_setname_np");
    if (symbol == nullptr)
        return;
    char osName[kOSThreadNameLength + 1];
    const size_t length = strnlen(name, kOSThreadNameLength);
    memcpy(osName, name, length);
    osName[length] = '\0';
    reinterpret_cast<ThreadNameSetter>(symbol)(pthread_self(), osName);
}
