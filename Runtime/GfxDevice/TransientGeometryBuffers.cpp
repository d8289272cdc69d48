#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxBufferPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SharedGeometryBuffers.h"

namespace
{
constexpr uint64_t kTransientVertexStep = 65536;
constexpr uint64_t kTransientIndexStep = 2048;

struct TransientGeometryLists
{
    // The device the buffers were made on.
    GfxDevice* device = nullptr;
    dynamic_array<TransientGeometryBuffer> frame{MemLabelIdentifier::GfxDevice};
    dynamic_array<TransientGeometryBuffer> freeVertices{MemLabelIdentifier::GfxDevice};
    dynamic_array<TransientGeometryBuffer> freeIndices{MemLabelIdentifier::GfxDevice};
};
TransientGeometryLists s_Transient;

dynamic_array<TransientGeometryBuffer>& FreeListOf(int32_t kind)
{
    return kind == kSharedGeometryVertex ? s_Transient.freeVertices : s_Transient.freeIndices;
}

void DestroyTransientBuffers(GfxDevice& device, dynamic_array<TransientGeometryBuffer>& list)
{
    for (TransientGeometryBuffer& record : list)
    {
        DestroyGfxScratchMemory(record.scratch);
        if (record.buffer != nullptr)
            device.DeleteBuffer(record.buffer);
    }
    list.clear();
    list.free_storage();
}
}

bool UsesPooledTransientBuffers(const GfxDevice& device)
{
    switch (device.GetRenderer())
    {
        case 13:
        case 16:
        case 18:
        case 21:
        case 22:
        case 23:
            return true;
        default:
            return false;
    }
}

TransientGeometryBuffer AcquireTransientBuffer(GfxDevice& device, int32_t kind, uint64_t size)
{
    const bool vertices = kind == kSharedGeometryVertex;
    const uint64_t step = vertices ? kTransientVertexStep : kTransientIndexStep;
    const uint64_t rounded = (size + step - 1) / step * step;
    TransientGeometryBuffer result;
    result.kind = kind;
    if (s_Transient.device != &device)
    {
        // Another device's buffers are not this one's to hand out.
        if (s_Transient.device != nullptr)
            ForgetTransientGeometryBuffersOf(*s_Transient.device);
        s_Transient.device = &device;
    }
    if (UsesPooledTransientBuffers(device))
    {
        dynamic_array<TransientGeometryBuffer>& free = FreeListOf(kind);
        if (free.empty())
        {
            TransientGeometryBuffer created;
            created.kind = kind;
            created.buffer = device.CreateDynamicVBOBuffer(&created.scratch, rounded, vertices ? GfxBufferDesc::kGfxBufferTargetVertex : GfxBufferDesc::kGfxBufferTargetIndex, 1);
            if (created.buffer == nullptr)
                return TransientGeometryBuffer{nullptr, 1, kind, nullptr, nullptr};
            free.push_back(created);
        }
        const TransientGeometryBuffer taken = free.back();
        free.pop_back();
        result.buffer = taken.buffer;
        result.owned = taken.owned;
        result.kind = taken.kind;
        result.scratch = taken.scratch;
        device.MapDynamicVBOScratch(result.scratch, result.buffer, rounded);
        result.mapped = device.BeginBufferWriteWhole(result.buffer);
    }
    else
    {
        result.buffer = GetGfxBufferPool().GetBuffer(device, rounded, vertices ? GfxBufferDesc::kGfxBufferTargetVertex : GfxBufferDesc::kGfxBufferTargetIndex, 0);
        if (result.buffer == nullptr)
            return result;
    }
    s_Transient.frame.push_back(result);
    return result;
}

void ReleaseFrameGeometryBuffers(GfxDevice& device)
{
    if (s_Transient.device != &device)
        return;
    for (const TransientGeometryBuffer& record : s_Transient.frame)
    {
        if (record.scratch != nullptr)
            FreeListOf(record.kind == kSharedGeometryVertex ? kSharedGeometryVertex : kSharedGeometryIndex).push_back(record);
        else
            GetGfxBufferPool().ReleaseBuffer(device, record.buffer);
    }
    s_Transient.frame.clear();
}

void ShutdownSharedGeometryBuffers(GfxDevice& device)
{
    if (s_Transient.device == &device)
    {
        ReleaseFrameGeometryBuffers(device);
        s_Transient.frame.free_storage();
        DestroyTransientBuffers(device, s_Transient.freeVertices);
        DestroyTransientBuffers(device, s_Transient.freeIndices);
        s_Transient.device = nullptr;
    }
    GetGfxBufferPool().Cleanup();
    ReleaseSharedGeometryBuffers(device);
}

void ForgetTransientGeometryBuffersOf(const GfxDevice& device)
{
    GetGfxBufferPool().ForgetBuffersOf(device);
    if (s_Transient.device != &device)
        return;
    for (dynamic_array<TransientGeometryBuffer>* list : {&s_Transient.frame, &s_Transient.freeVertices, &s_Transient.freeIndices})
    {
        // The scratch memory is the process's, not the device's.
        for (TransientGeometryBuffer& record : *list)
            DestroyGfxScratchMemory(record.scratch);
        list->clear();
        list->free_storage();
    }
    s_Transient.device = nullptr;
}

size_t GetFrameTransientBufferCount()
{
    return s_Transient.frame.size();
}

size_t GetFreeTransientBufferCount(int32_t kind)
{
    return FreeListOf(kind).size();
}
