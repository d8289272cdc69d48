// The one thread class: every engine thread starts through Thread::Run, which gives it a
// temporary stack allocator and its name before the entry function runs.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>

class Thread;
struct timespec;
typedef void* (*ThreadEntryFunction)(void* userData);
typedef pthread_t ThreadId;

class PlatformThread
{
public:
    void Create(Thread* thread, size_t stackSize, uint32_t processorMask);
    void Join(Thread* thread);
    void UpdatePriority(Thread* thread);
    bool IsCurrentThread() const;
    ThreadId GetThreadId() const { return m_Thread; }

    // Quality-of-service class for a portable priority (0 to 5), used when no stack size is given.
    static unsigned QualityOfServiceClass(int priority);
    // Scheduling priority for a portable priority, within the policy's range and relative to
    // the priority the thread had when it was created.
    static int SchedulingPriority(int priority, int minimum, int maximum, int defaultPriority);

private:
    friend class Thread;
    pthread_t m_Thread = 0;
    int m_DefaultPriority = 0;
    uint32_t m_ProcessorMask = 0; // kept, not applied: this platform offers no affinity
};

class Thread
{
public:
    static constexpr int kDefaultPriority = 2;
    static constexpr size_t kDefaultTempAllocatorSize = 64 * 1024;

    Thread();
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    void Run(ThreadEntryFunction entry, void* userData, size_t stackSize = 0, uint32_t processorMask = 0);
    void SignalQuit();
    void WaitForExit(bool signalQuit = true);
    bool IsRunning() const { return m_Running.load(); }
    bool IsQuitSignaled() const { return m_ShouldQuit.load(); }

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    // Keeps the whole name (the OS gets only its first 15 bytes); null clears it.
    void SetName(const char* name);
    const char* GetName() const { return m_Name != nullptr ? m_Name : ""; }
    ThreadId GetThreadId() const { return m_Thread.GetThreadId(); }

    static void Sleep(double seconds);
    static void YieldProcessor();
    static ThreadId GetCurrentThreadID();
    static bool CurrentThreadIsMainThread();
    // Recorded by the engine's first start-up step before anything else runs.
    static void SetMainThreadID(ThreadId id);
    static ThreadId GetMainThreadID();

    // Sleep goes through this function (nanosleep by default; null restores it).
    typedef int (*NanosleepFunction)(const struct timespec* request, struct timespec* remaining);
    static void SetNanosleepFunction(NanosleepFunction function);

private:
    friend class PlatformThread;
    static void* ThreadEntry(void* thread);

    PlatformThread m_Thread;
    void* m_UserData;
    ThreadEntryFunction m_EntryPoint;
    std::atomic<bool> m_Running;
    std::atomic<bool> m_ShouldQuit;
    // Set once Run has finished with the record: the new thread waits for it before its entry
    // runs, so that a thread setting its own priority at once does not race the creation.
    std::atomic<bool> m_Created;
    int m_Priority;
    size_t m_TempAllocatorSize;
    char* m_Name; // label Thread; null when unnamed
};

// Names the calling OS thread; empty or null text is ignored. The OS keeps the first 15 bytes.
void SetCurrentThreadName(const char* name);
