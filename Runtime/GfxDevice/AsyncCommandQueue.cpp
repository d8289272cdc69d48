#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
AsyncCommandQueue* s_AsyncCommandQueue = nullptr;
}

AsyncCommandQueue::AsyncCommandQueue()
    : m_Commands(MemLabelIdentifier::GfxDevice)
{
}

AsyncCommandQueue::~AsyncCommandQueue()
{
    for (AsyncCommand* command : m_Commands)
        ReleaseAsyncCommandOnRealDevice(command);
}

void AsyncCommandQueue::Enqueue(AsyncCommand* command)
{
    m_Commands.push_back(command);
}

void AsyncCommandQueue::Drain()
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Commands.size(); ++i)
    {
        AsyncCommand* command = m_Commands[i];
        if (PollAsyncCommandOnRealDevice(command))
            ReleaseAsyncCommandOnRealDevice(command);
        else
            m_Commands[kept++] = command;
    }
    m_Commands.resize_uninitialized(kept);
}

AsyncCommandQueue* GetAsyncCommandQueue()
{
    return s_AsyncCommandQueue;
}

void CreateAsyncCommandQueue()
{
    if (s_AsyncCommandQueue == nullptr)
        s_AsyncCommandQueue = KESTU_NEW(AsyncCommandQueue, MemLabelIdentifier::GfxDevice);
}

void DestroyAsyncCommandQueue()
{
    if (s_AsyncCommandQueue != nullptr)
        KESTU_DELETE(s_AsyncCommandQueue, MemLabelIdentifier::GfxDevice);
    s_AsyncCommandQueue = nullptr;
}
