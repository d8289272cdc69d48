// Tracks device work issued on a queue other than the graphics queue until the real device
// reports it complete. Each piece of work gets a reference-counted entry; the queue holds one
// reference while the entry is pending and drops it once the device's poll reports completion.
// Entries are recycled when nobody holds them.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/AtomicStack.h"

class AsyncCommand;

struct alignas(16) AsyncCommandEntry
{
    AtomicNode* link = nullptr;
    // The device's command, null when none.
    AsyncCommand* command = nullptr;
    // 0 in a free entry.
    std::atomic<int32_t> referenceCount{0};
    // 1 when made; raised each time the work it tracks completes.
    std::atomic<int32_t> generation{1};
};

class AsyncCommandQueue
{
public:
    static constexpr int kPoolPrefill = 32;

    AsyncCommandQueue();
    // Frees the pooled entries and releases what is still pending.
    ~AsyncCommandQueue();
    AsyncCommandQueue(const AsyncCommandQueue&) = delete;
    AsyncCommandQueue& operator=(const AsyncCommandQueue&) = delete;

    // A pending entry carrying two references: the queue's, dropped when a drain finds it
    // complete, and the caller's, which the caller drops (ReleaseAsyncCommandEntry) once done
    // with it. Both are taken before the entry is pending, so a drain on another thread cannot
    // recycle it under the caller. Whoever keeps it longer adds a reference of its own.
    AsyncCommandEntry* Acquire();
    // Polls every pending entry; the completed ones lose the queue's reference, the others stay.
    void Drain();

    // The entry's last reference is gone (on whichever thread dropped it).
    void ReturnEntry(AsyncCommandEntry* entry);
    int32_t GetPooledEntryCount() const { return m_PooledCount.load(); }
    int32_t GetAllocatedEntryCount() const { return m_AllocatedCount.load(); }

private:
    AtomicStack m_Free;
    AtomicStack m_Pending[2];
    std::atomic<AtomicStack*> m_Current;
    std::atomic<int32_t> m_PooledCount{0};
    std::atomic<int32_t> m_AllocatedCount{0};
};

// Drops one reference; at 0 the real device releases the entry's command and the entry goes
// back to the pool, or is freed when the queue is gone.
void ReleaseAsyncCommandEntry(AsyncCommandEntry* entry);

// The device's queue, made at device creation when the capabilities report asynchronous
// commands; null otherwise.
AsyncCommandQueue* GetAsyncCommandQueue();
void CreateAsyncCommandQueue();
void DestroyAsyncCommandQueue();
