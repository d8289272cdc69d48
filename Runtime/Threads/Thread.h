// The one thread class: every engine thread starts through Thread::Run, which gives it a
// temporary stack allocator and its name before the entry function runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <pthread.h>

class Thread;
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

private:
    friend class Thread;
    pthread_t m_Thread = 0;
    int m_DefaultPriority = 0;
    uint32_t m_ProcessorMask = 0;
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
    bool IsRunning() const;
    bool IsQuitSignaled() const;

    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }
    void SetTempAllocatorSize(size_t size) { m_TempAllocatorSize = size; }
    size_t GetTempAllocatorSize() const { return m_TempAllocatorSize; }
    void SetName(const char* name);
    const char* GetName() const;

    static void Sleep(double seconds);
    static void YieldProcessor();
    static ThreadId GetCurrentThreadID();
    static bool CurrentThreadIsMainThread();
    // Recorded by the engine's first start-up step before anything else runs.
    static void SetMainThreadID(ThreadId id);
    static ThreadId GetMainThreadID();

private:
    friend class PlatformThread;
    static void* ThreadEntry(void* thread);

    PlatformThread m_Thread;
    void* m_UserData;
    ThreadEntryFunction m_EntryPoint;
    volatile bool m_Running;
    volatile bool m_ShouldQuit;
    int m_Priority;
    size_t m_TempAllocatorSize;
    char m_Name[64]; // becomes a labelled string once strings exist
};

// Names the calling OS thread; empty or null text is ignored. The OS keeps the first 15 bytes.
void SetCurrentThreadName(const char* name);
