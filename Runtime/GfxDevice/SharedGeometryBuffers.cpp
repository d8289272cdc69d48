#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
struct ReleasedSharedGeometryBuffer
{
    GfxBuffer* buffer;
    int32_t kind;
};

// Main thread only. Kept in static storage: they hold nothing after shutdown.
dynamic_array<ReleasedSharedGeometryBuffer> s_ReleasedSharedGeometryBuffers(MemLabelIdentifier::GfxDevice);
dynamic_array<GfxBuffer*> s_FreeSharedGeometryBuffers[2] = {dynamic_array<GfxBuffer*>(MemLabelIdentifier::GfxDevice), dynamic_array<GfxBuffer*>(MemLabelIdentifier::GfxDevice)};
}

void ReleaseSharedGeometryBuffer(GfxBuffer* buffer, int32_t kind)
{
    if (buffer != nullptr)
        s_ReleasedSharedGeometryBuffers.push_back(ReleasedSharedGeometryBuffer{buffer, kind == 1 ? 1 : 0});
}

void ProcessReleasedSharedGeometryBuffers(GfxDevice&)
{
    for (const ReleasedSharedGeometryBuffer& released : s_ReleasedSharedGeometryBuffers)
        s_FreeSharedGeometryBuffers[released.kind].push_back(released.buffer);
    s_ReleasedSharedGeometryBuffers.clear();
}

void ReleaseSharedGeometryBuffers(GfxDevice& device)
{
    ProcessReleasedSharedGeometryBuffers(device);
    for (dynamic_array<GfxBuffer*>& list : s_FreeSharedGeometryBuffers)
    {
        for (GfxBuffer* buffer : list)
            device.DeleteBuffer(buffer);
        list.clear();
        list.free_storage();
    }
    s_ReleasedSharedGeometryBuffers.free_storage();
    if (DynamicVBO* dynamicVBO = device.GetExistingDynamicVBO())
        dynamicVBO->ReleaseQueuedBuffers();
}

size_t GetReleasedSharedGeometryBufferCount()
{
    return s_ReleasedSharedGeometryBuffers.size();
}

size_t GetFreeSharedGeometryBufferCount()
{
    return s_FreeSharedGeometryBuffers[0].size() + s_FreeSharedGeometryBuffers[1].size();
}
