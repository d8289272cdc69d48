#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
struct DynamicVBOQueuedBuffers
{
    GfxBuffer* vertexBuffer;
    GfxBuffer* indexBuffer;
};

Mutex s_DynamicVBOReleaseMutex;
// Made on the first queued release; never freed, so no static destructor runs after the memory
// manager is gone.
dynamic_array<DynamicVBOQueuedBuffers>* s_DynamicVBOReleaseStack = nullptr;

Mutex s_DynamicVBOCreationMutex;
}

DynamicVBO* GetDynamicVBO(GfxDevice& device)
{
    if (DynamicVBO* existing = device.GetExistingDynamicVBO())
        return existing;
    MutexLockScope lock(s_DynamicVBOCreationMutex);
    if (DynamicVBO* existing = device.GetExistingDynamicVBO())
        return existing;
    DynamicVBO* created = device.CreateDynamicVBO();
    device.m_DynamicVBO.store(created, std::memory_order_release);
    return created;
}

void DynamicVBO::QueueBuffersForRelease(GfxBuffer* vertexBuffer, GfxBuffer* indexBuffer)
{
    MutexLockScope lock(s_DynamicVBOReleaseMutex);
    if (s_DynamicVBOReleaseStack == nullptr)
        s_DynamicVBOReleaseStack = KESTU_NEW(dynamic_array<DynamicVBOQueuedBuffers>, MemLabelIdentifier::GfxDevice, MemLabelIdentifier::GfxDevice);
    s_DynamicVBOReleaseStack->push_back(DynamicVBOQueuedBuffers{vertexBuffer, indexBuffer});
}

void DynamicVBO::ReleaseQueuedBuffers()
{
    MutexLockScope lock(s_DynamicVBOReleaseMutex);
    if (s_DynamicVBOReleaseStack == nullptr || !IsRealGfxDeviceCreated())
        return;
    GfxDevice& device = GetRealGfxDevice();
    while (!s_DynamicVBOReleaseStack->empty())
    {
        const DynamicVBOQueuedBuffers entry = s_DynamicVBOReleaseStack->back();
        s_DynamicVBOReleaseStack->pop_back();
        if (entry.vertexBuffer != nullptr)
            device.DeleteBuffer(entry.vertexBuffer);
        if (entry.indexBuffer != nullptr)
            device.DeleteBuffer(entry.indexBuffer);
    }
}
