// Reads byte ranges of files on the "AsyncReadManager" thread, or synchronously on the calling
// thread. Each side keeps up to 10 files open (least recently used replacement), so that a stream
// of small reads from one file does not reopen it. Commands belong to their callers: the manager
// only keeps the pointer until it reports the result.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/BasicString.h"

class File;

enum AsyncReadStatus : int32_t
{
    kAsyncReadDone = 0,
    kAsyncReadInProgress = 1,
    kAsyncReadFailed = 2,
};

struct AsyncReadSubRead
{
    void* buffer;
    uint64_t offset;
    uint64_t size;
};

struct AsyncReadCommand
{
    typedef void (*Callback)(AsyncReadCommand* command, int32_t status);

    basic_string fileName;
    void* buffer = nullptr;
    uint64_t size = 0;
    uint64_t offset = 0;
    // Written by the manager's thread, polled by the caller.
    std::atomic<int32_t> status{kAsyncReadDone};
    std::atomic<int32_t> cancel{0};
    // Optional reads from the same file, done in order; a short one skips the rest.
    AsyncReadSubRead* subReads = nullptr;
    uint32_t subReadCount = 0;
    void* userData = nullptr;
    // Called instead of writing status.
    Callback callback = nullptr;
    // 0 normal; anything else overtakes every normal command not yet started.
    int32_t priority = 0;
};

class OpenFileCache
{
public:
    static constexpr int kFileCount = 10;

    explicit OpenFileCache(MemLabelId label);
    ~OpenFileCache();
    OpenFileCache(const OpenFileCache&) = delete;
    OpenFileCache& operator=(const OpenFileCache&) = delete;

    // The open file of the command's path (opened now when needed), or null after logging
    // "Could not open file %s for read".
    File* Open(const AsyncReadCommand& command);
    // Closes the slot holding exactly that path, if any.
    void ForceClose(const char* path);
    void CloseAll();

private:
    MemLabelId m_Label;
    File* m_Files[kFileCount];
    basic_string m_Paths[kFileCount];
    uint32_t m_Stamps[kFileCount];
    uint32_t m_Counter;
};

class AsyncReadManager
{
public:
    AsyncReadManager();
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    void StartThread();
    void StopThread();

    // Queues a command for the thread; its status becomes 1 until it is reported.
    void Request(AsyncReadCommand* command);
    // Performs the single read of the command now on the calling thread (sub-reads and the
    // cancel flag are ignored).
    void SyncRequest(AsyncReadCommand* command);
    // Closes the path in both caches.
    void ForceCloseFile(const char* path);

    const Thread& GetThread() const { return m_Thread; }

private:
    static void* ThreadEntry(void* userData);
    void ThreadLoop();
    int32_t Perform(AsyncReadCommand& command);

    dynamic_array<AsyncReadCommand*> m_Pending;
    Mutex m_RequestMutex;
    Thread m_Thread;
    bool m_ThreadStarted;
    Semaphore m_Wake;
    OpenFileCache m_ThreadCache;
    Mutex m_ThreadCacheMutex;
    OpenFileCache m_SyncCache;
    Mutex m_SyncCacheMutex;
};

// Creates the global manager and starts its thread (engine start-up).
void CreateAsyncReadManager();
// Stops the thread, closes every cached file and frees the manager.
void DestroyAsyncReadManager();
// Null before CreateAsyncReadManager and after DestroyAsyncReadManager.
AsyncReadManager* GetAsyncReadManagerPtr();

// Forwarders to the global manager. Without one a request fails with status 2 after an error.
void AsyncReadRequest(AsyncReadCommand* command);
void AsyncReadRequestSync(AsyncReadCommand* command);
void AsyncReadForceCloseFile(const char* path);
