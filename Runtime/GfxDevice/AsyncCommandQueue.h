// The pending asynchronous device commands: each entry stays queued until the real device
// reports its command done, then the command is released.
#pragma once
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class AsyncCommand;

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

private:
    dynamic_array<AsyncCommand*> m_Commands;
};

// The device's queue, made at device creation when the capabilities report asynchronous
// commands; null otherwise.
AsyncCommandQueue* GetAsyncCommandQueue();
void CreateAsyncCommandQueue();
void DestroyAsyncCommandQueue();
