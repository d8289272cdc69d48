// The pending asynchronous device commands: each entry stays queued until the real device
// reports its command done, then the command is released. The queue also hands out the
// reference-counted fence entries that bracket work sent to an asynchronous queue
// (GfxDevice::BeginAsyncCommand and EndAsyncCommand name them).
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Threads/Mutex.h"

class AsyncCommand;

// Whoever holds an entry holds one reference; the last release returns it to the queue's pool.
struct AsyncCommandQueueEntry
{
    std::atomic<int32_t> referenceCount{0};
};

class AsyncCommandQueue
{
public:
    AsyncCommandQueue();
    // Releases what is still queued.
    ~AsyncCommandQueue();
    AsyncCommandQueue(const AsyncCommandQueue&) = delete;
    AsyncCommandQueue& operator=(const AsyncCommandQueue&) = delete;

    void Enqueue(AsyncCommand* command);
    // Releases every command the real device reports done; the others stay, in order.
    void Drain();
    size_t GetCount() const { return m_Commands.size(); }

    // A fence entry with one reference for the caller.
    AsyncCommandQueueEntry* AcquireFence();
    // The last reference of the entry was dropped (on whichever thread dropped it).
    void ReturnEntry(AsyncCommandQueueEntry* entry);
    size_t GetPooledEntryCount();

private:
    dynamic_array<AsyncCommand*> m_Commands;
    // The entries pool is shared with the render thread, which drops the references it carried.
    Mutex m_EntriesMutex;
    dynamic_array<AsyncCommandQueueEntry*> m_FreeEntries;
};

// Drops one reference of the entry (any thread that holds one); at 0 it goes back to the pool of
// the device's queue, or is freed when the queue is gone.
void ReleaseAsyncCommandEntry(AsyncCommandQueueEntry* entry);

// The device's queue, made at device creation when the capabilities report asynchronous
// commands; null otherwise.
AsyncCommandQueue* GetAsyncCommandQueue();
void CreateAsyncCommandQueue();
void DestroyAsyncCommandQueue();
