#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"

namespace
{
constexpr uint32_t kAppendUsage = 0x40;
constexpr uint32_t kCounterUsage = 0x80;
constexpr uint32_t kWriteCombinedMode = 4;
constexpr uint32_t kCommandBufferEnqueued = 1;
constexpr uint32_t kCommandBufferCommitted = 2;
constexpr uint32_t kCommandBufferScheduled = 3;

// Bytes a write may reach from offset 0: the owned chunk, else the current region.
uint64_t WritableLengthMetal(const BufferMetal& buffer)
{
    if (buffer.ownsStorage)
        return buffer.scratch != nullptr ? buffer.scratch->GetBlockSize() : 0;
    return buffer.allocation.size;
}
} // namespace

BufferMetal::~BufferMetal()
{
    ReleaseBufferStorageMetal(*this);
}

ComputeBufferMapMetal* GetComputeBufferMapMetal()
{
    GfxDeviceMetal* device = GetMetalProcessState().gfxDevice;
    return device != nullptr ? &device->GetComputeBufferMap() : nullptr;
}

BufferMetal* FindComputeBufferMetal(ComputeBufferID id)
{
    ComputeBufferMapMetal* map = GetComputeBufferMapMetal();
    if (map == nullptr)
        return nullptr;
    auto found = map->find(id);
    return found != map->end() ? found->second : nullptr;
}

void ReleaseBufferStorageMetal(BufferMetal& buffer)
{
    buffer.allocation.Reset();
    AssignRetainedMetal(buffer.lastGpuWriter, nullptr);
    AssignRetainedMetal(buffer.lastCounterWriter, nullptr);
    buffer.gpuWritePending = 0;
    buffer.dataOffset = 0;
    if (buffer.scratch != nullptr)
    {
        KESTU_DELETE(buffer.scratch, MemLabelIdentifier::GfxDevice);
        buffer.scratch = nullptr;
    }
    if (buffer.HasComputeUsage())
    {
        ComputeBufferMapMetal* map = GetComputeBufferMapMetal();
        auto found = map != nullptr ? map->find(buffer.GetComputeBufferID()) : ComputeBufferMapMetal::iterator();
        if (map != nullptr && found != map->end() && found->second == &buffer)
            map->erase(found);
    }
}

void ApplyBufferLabelMetal(BufferMetal& buffer)
{
    if (buffer.allocation.buffer != nullptr && !buffer.name.empty())
        ApiMetal::SetLabel(buffer.allocation.buffer, buffer.name.c_str());
}

void* BeginBufferWriteMetal(BufferMetal& buffer, uint64_t offset, uint64_t size)
{
    const uint64_t length = WritableLengthMetal(buffer);
    if (size == 0)
        size = length >= offset ? length - offset : 0;
    // A write never reaches past the region.
    if (offset > length || size > length - offset)
    {
        ErrorString("Illegal offset/size in BeginBufferWrite()");
        return nullptr;
    }
    if (buffer.relocateOnWrite && buffer.ownsStorage && buffer.scratch != nullptr &&
        (buffer.allocation.buffer == nullptr || buffer.allocation.frame >= GetMetalCompletedFrame()))
    {
        // The GPU may still read the region: the write goes to a fresh one holding the old bytes.
        AdvanceScratchFrameMetal(*buffer.scratch);
        const MetalScratchAllocation old = buffer.allocation;
        AllocateScratchMetal(*buffer.scratch, buffer.scratch->GetBlockSize(), &buffer.allocation, 1);
        if (old.contents != nullptr && buffer.allocation.contents != nullptr && buffer.allocation.storageMode != mtl::MTLStorageModePrivate &&
            (old.buffer != buffer.allocation.buffer || old.offset != buffer.allocation.offset))
            std::memcpy(buffer.allocation.contents + buffer.allocation.offset, old.contents + old.offset, std::min(buffer.allocation.size, old.size));
        ApplyBufferLabelMetal(buffer);
    }
    if (buffer.allocation.contents == nullptr)
        return nullptr;
    return buffer.allocation.contents + buffer.allocation.offset + offset;
}

void InitBufferMetal(BufferMetal& buffer, const void* data, bool dynamicGeometry)
{
    ReleaseBufferStorageMetal(buffer);
    buffer.ownsStorage = dynamicGeometry ? 0 : 1;
    const GfxBufferDesc& desc = buffer.GetDesc();
    uint64_t size = desc.size;
    if (size == 0 && !dynamicGeometry)
    {
        PrintConsole("Metal: buffer with 0 size was requested\n");
        size = 1;
    }
    const bool compute = buffer.HasComputeUsage();
    buffer.hasCounter = (desc.target & (kAppendUsage | kCounterUsage)) != 0 ? 1 : 0;
    buffer.relocateOnWrite = buffer.ownsStorage && (compute || (desc.updateMode != 0 && desc.updateMode != kWriteCombinedMode)) ? 1 : 0;
    buffer.dataOffset = compute ? 4 : 0;
    const uint64_t storageSize = size + buffer.dataOffset;
    if (buffer.ownsStorage)
    {
        // A block is at most 32 bits long.
        if (storageSize > UINT32_MAX)
        {
            ErrorStringMsg("Metal: a buffer of %" PRIu64 " bytes cannot be allocated", size);
            return;
        }
        const int32_t kind = compute ? kMetalScratchCompute : desc.updateMode == kWriteCombinedMode ? kMetalScratchWriteCombined : kMetalScratchBufferOwned;
        buffer.scratch = buffer.relocateOnWrite ? KESTU_NEW(MetalScratchBuffer, MemLabelIdentifier::GfxDevice, kind, uint32_t(storageSize), 16, 4)
                                                : KESTU_NEW(MetalScratchBuffer, MemLabelIdentifier::GfxDevice, kind, uint32_t(storageSize), 1, 1);
        if (data == nullptr || !buffer.relocateOnWrite || desc.updateMode == kWriteCombinedMode)
            AllocateScratchMetal(*buffer.scratch, uint32_t(storageSize), &buffer.allocation, 1);
        if (data != nullptr)
        {
            if (uint8_t* target = static_cast<uint8_t*>(BeginBufferWriteMetal(buffer, 0, storageSize)))
            {
                if (compute)
                    std::memset(target, 0, 4);
                std::memcpy(target + buffer.dataOffset, data, size_t(desc.size));
            }
            buffer.allocation.frame = GetMetalFrameCounter();
        }
    }
    if (compute)
    {
        char name[32];
        snprintf(name, sizeof(name), "Compute_%d", int(desc.computeBufferID));
        buffer.name = name;
        ApplyBufferLabelMetal(buffer);
        if (ComputeBufferMapMetal* map = GetComputeBufferMapMetal())
            map->emplace(desc.computeBufferID, &buffer);
    }
}

void WaitForBufferGpuWrites(GfxDeviceMetalBase& device, BufferMetal& buffer, MetalBufferWriter which)
{
    void*& writer = which == kMetalBufferCounterWriter ? buffer.lastCounterWriter : buffer.lastGpuWriter;
    if (writer == nullptr)
        return;
    MetalEncoderState& encoder = device.GetEncoderState();
    if (ApiMetal::CommandBufferStatus(writer) <= kCommandBufferEnqueued)
    {
        // Still the device's command buffer: it goes to the GPU now.
        device.EndRenderPass(true);
        buffer.gpuWritePending = 0;
        encoder.CommitCommandBuffer(kMetalCommitNoWait);
        encoder.EnsureCommandBuffer();
    }
    const uint32_t status = ApiMetal::CommandBufferStatus(writer);
    if (status == kCommandBufferCommitted || status == kCommandBufferScheduled)
        ApiMetal::WaitUntilCompleted(writer);
    if (buffer.gpuWritePending)
    {
        device.EndRenderPass(true);
        encoder.CommitCommandBuffer(kMetalCommitWaitCompleted);
        encoder.EnsureCommandBuffer();
        buffer.gpuWritePending = 0;
    }
    AssignRetainedMetal(writer, nullptr);
}

// ---------------------------------------------------------------------------------------------
// The device's buffer operations

GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc&)
{
    ErrorString("Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer*, const void*, uint32_t)
{
    ErrorString("Can't initialize buffers from graphics jobs");
}

void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer*)
{
    ErrorString("Can't delete buffers from graphics jobs");
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferMetal* buffer = KESTU_NEW(BufferMetal, MemLabelIdentifier::GfxDevice, desc);
    buffer->ownsStorage = 1;
    return buffer;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* buffer, const void* data, uint32_t)
{
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    if (metal == nullptr)
        return;
    if (data != nullptr || metal->ownsStorage)
        InitBufferMetal(*metal, data, false);
    if (data != nullptr)
        m_Stats.AddBufferUpload(metal->GetDesc().target, metal->GetSize());
    RegisterBuffer(metal);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    UnregisterBuffer(buffer);
    KESTU_DELETE(static_cast<BufferMetal*>(buffer), MemLabelIdentifier::GfxDevice);
}

GfxBuffer* GfxDeviceMetal::CreateDynamicVBOBuffer(GfxScratchMemory** scratch, uint64_t, uint32_t target, uint32_t)
{
    MetalDynamicVBOScratchMemory* memory = KESTU_NEW(MetalDynamicVBOScratchMemory, MemLabelIdentifier::GfxDevice, *m_GeneralScratch);
    if (scratch != nullptr)
        *scratch = memory;
    GfxBufferDesc desc;
    desc.size = 0;
    desc.target = target;
    desc.updateMode = 1;
    desc.dynamicVBO = 1;
    BufferMetal* buffer = KESTU_NEW(BufferMetal, MemLabelIdentifier::GfxDevice, desc);
    InitBufferMetal(*buffer, nullptr, true);
    buffer->allocation = memory->GetAllocation();
    buffer->SetSize(memory->GetAllocation().size);
    RegisterBuffer(buffer);
    if (scratch == nullptr)
        DestroyGfxScratchMemory(memory);
    return buffer;
}

void GfxDeviceMetalBase::UpdateBufferDiscard(GfxBuffer* buffer, const void* data, uint32_t)
{
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    if (metal == nullptr || data == nullptr || metal->scratch == nullptr)
        return;
    if (uint8_t* target = static_cast<uint8_t*>(BeginBufferWrite(metal, metal->dataOffset, metal->GetSize())))
        std::memcpy(target, data, size_t(metal->GetSize()));
    metal->allocation.frame = GetMetalFrameCounter();
    m_Stats.AddBufferUpload(metal->GetDesc().target, metal->GetSize());
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, uint64_t offset, uint64_t size)
{
    return buffer != nullptr ? BeginBufferWriteMetal(*static_cast<BufferMetal*>(buffer), offset, size) : nullptr;
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* buffer, uint64_t bytesWritten)
{
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    if (metal == nullptr)
        return;
    metal->allocation.frame = GetMetalFrameCounter();
    m_Stats.AddBufferUpload(metal->GetDesc().target, bytesWritten);
}

void GfxDeviceMetalBase::SetBufferName(GfxBuffer* buffer, const char* name)
{
    BufferMetal* metal = static_cast<BufferMetal*>(buffer);
    if (metal == nullptr)
        return;
    if (name != nullptr)
        metal->name = name;
    ApplyBufferLabelMetal(*metal);
}
