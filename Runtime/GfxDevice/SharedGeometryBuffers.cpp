#include "Runtime/GfxDevice/SharedGeometryBuffers.h"
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TransientGeometryBuffers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/AtomicStack.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Smallest shared buffers and the steps their sizes round up to.
constexpr uint64_t kSharedVertexBufferMinimum = 1024 * 1024;
constexpr uint64_t kSharedVertexBufferStep = 64 * 1024;
constexpr uint64_t kSharedIndexBufferMinimum = 128 * 1024;
constexpr uint64_t kSharedIndexBufferStep = 2 * 1024;
// A reservation beyond this is refused: no draw needs it, and its size would not fit the
// device's 32-bit offsets.
constexpr uint64_t kSharedGeometryReservationLimit = 0x7FFFFFFFu;

struct ReleasedSharedGeometryBuffer
{
    GfxBuffer* buffer;
    int32_t kind;
};

// Every thread's record, for the walks of clean-up; records are pushed once and leave only at
// shutdown, so a walk never meets a freed one.
AtomicStack s_SharedGeometryRecords;
// Records freed at shutdown belong to an earlier generation: a thread that still names one
// starts a new record.
std::atomic<uint32_t> s_SharedGeometryGeneration{1};
struct ThreadSharedGeometrySlot
{
    SharedGeometryRecord* record = nullptr;
    uint32_t generation = 0;
};
thread_local ThreadSharedGeometrySlot t_SharedGeometryRecord;

std::atomic<const GfxDevice*> s_SharedGeometryOwner{nullptr};
std::atomic<int32_t> s_SharedGeometryMode{kSharedGeometryUndecided};
// Buffers replaced while draws of the frame may still read them; any thread may replace its
// own, so the lists are locked.
Mutex s_ReplacedSharedGeometryMutex;
dynamic_array<ReleasedSharedGeometryBuffer> s_ReleasedSharedGeometryBuffers(MemLabelIdentifier::GfxDevice);
dynamic_array<GfxBuffer*> s_FreeSharedGeometryBuffers[2] = {dynamic_array<GfxBuffer*>(MemLabelIdentifier::GfxDevice), dynamic_array<GfxBuffer*>(MemLabelIdentifier::GfxDevice)};

int32_t SharedGeometrySlotOf(int32_t kind)
{
    return kind == kSharedGeometryVertex ? 0 : 1;
}

int32_t SharedGeometryKindOf(int32_t slot)
{
    return slot == 0 ? kSharedGeometryVertex : kSharedGeometryIndex;
}

uint64_t RoundUpBytes(uint64_t value, uint64_t step)
{
    return (value + step - 1) / step * step;
}

void DecideSharedGeometryMode(const GfxDevice& device)
{
    int32_t expected = kSharedGeometryUndecided;
    // Devices that give every mapping fresh scratch memory start every reservation at 0. OpenGL ES
    // appends: a reservation at 0 maps a fresh GL buffer when the GPU may still read the current
    // one, one further on maps the untouched rest without waiting; restarting would make every
    // chunk take a fresh buffer of the whole size.
    const int32_t mode = UsesPooledTransientBuffers(device) ? kSharedGeometryRestart : kSharedGeometryAppend;
    s_SharedGeometryMode.compare_exchange_strong(expected, mode, std::memory_order_acq_rel);
}

// A new buffer for the slot of at least the given bytes; without scratch memory from the device
// its storage is made at once.
void CreateSharedGeometryBuffer(GfxDevice& device, SharedGeometrySlot& slot, int32_t slotIndex, uint64_t bytes)
{
    const bool vertices = slotIndex == 0;
    const uint64_t size = vertices ? RoundUpBytes(std::max(kSharedVertexBufferMinimum, bytes), kSharedVertexBufferStep)
                                   : RoundUpBytes(std::max(kSharedIndexBufferMinimum, bytes), kSharedIndexBufferStep);
    slot = SharedGeometrySlot();
    slot.buffer = device.CreateDynamicVBOBuffer(&slot.scratch, size, uint32_t(SharedGeometryKindOf(slotIndex)), uint32_t(GetSharedGeometryReservationMode()));
    if (slot.buffer != nullptr && slot.scratch == nullptr)
        device.UpdateBuffer(slot.buffer, nullptr, 0);
}

template<typename Visit>
void ForEachSharedGeometryRecord(Visit visit)
{
    // Taken off and put back as one chain: records that threads add meanwhile stay on top.
    AtomicNode* first = s_SharedGeometryRecords.PopAll();
    AtomicNode* last = nullptr;
    for (AtomicNode* node = first; node != nullptr; node = node->Next())
    {
        visit(*reinterpret_cast<SharedGeometryRecord*>(node));
        last = node;
    }
    if (first != nullptr)
        s_SharedGeometryRecords.PushAll(first, last);
}

// The calling thread's slot of the kind, forgetting another device's buffers first.
SharedGeometrySlot& SharedGeometrySlotFor(int32_t kind)
{
    return GetThreadSharedGeometryRecord().slots[SharedGeometrySlotOf(kind)];
}
}

SharedGeometryRecord& GetThreadSharedGeometryRecord()
{
    ThreadSharedGeometrySlot& local = t_SharedGeometryRecord;
    const uint32_t generation = s_SharedGeometryGeneration.load(std::memory_order_acquire);
    if (local.record != nullptr && local.generation == generation)
        return *local.record;
    SharedGeometryRecord* record = KESTU_NEW(SharedGeometryRecord, MemLabelIdentifier::GfxDevice);
    s_SharedGeometryRecords.Push(&record->node);
    local.record = record;
    local.generation = generation;
    return *record;
}

void ReleaseThreadSharedGeometryRecords()
{
    // Threads that still name a record of this generation make a new one on their next use.
    s_SharedGeometryGeneration.fetch_add(1, std::memory_order_acq_rel);
    AtomicNode* node = s_SharedGeometryRecords.PopAll();
    while (node != nullptr)
    {
        AtomicNode* next = node->Next();
        KESTU_DELETE(reinterpret_cast<SharedGeometryRecord*>(node), MemLabelIdentifier::GfxDevice);
        node = next;
    }
}

size_t GetSharedGeometryRecordCount()
{
    size_t count = 0;
    ForEachSharedGeometryRecord([&count](SharedGeometryRecord&) { ++count; });
    return count;
}

GeometryBufferReference GfxDevice::ReserveSharedGeometryBuffer(int32_t kind, uint32_t count, uint32_t stride)
{
    const int32_t slotIndex = SharedGeometrySlotOf(kind);
    GeometryBufferReference reference;
    reference.sharedKind = SharedGeometryKindOf(slotIndex);
    const uint64_t size = uint64_t(count) * stride;
    if (size > kSharedGeometryReservationLimit)
    {
        ErrorStringMsg("ReserveSharedGeometryBuffer: %u elements of %u bytes are more than a shared geometry buffer holds", count, stride);
        return reference;
    }
    // Another device's buffers are not this one's to use.
    const GfxDevice* owner = s_SharedGeometryOwner.load(std::memory_order_acquire);
    if (owner != this)
    {
        if (owner != nullptr)
            ForgetSharedGeometryBuffersOf(*owner);
        s_SharedGeometryOwner.store(this, std::memory_order_release);
    }
    SharedGeometrySlot& slot = SharedGeometrySlotFor(kind);
    if (slot.buffer == nullptr)
    {
        DecideSharedGeometryMode(*this);
        CreateSharedGeometryBuffer(*this, slot, slotIndex, size);
    }
    else if (size > slot.buffer->GetSize())
    {
        // Draws and jobs of this frame may still use the old buffer: it is set aside until the
        // frame's end, never deleted here.
        ReleaseSharedGeometryBuffer(slot.buffer, SharedGeometryKindOf(slotIndex));
        CreateSharedGeometryBuffer(*this, slot, slotIndex, size);
    }
    if (slot.buffer == nullptr)
        return reference;
    uint64_t start = 0;
    if (slot.scratch != nullptr)
    {
        MapDynamicVBOScratch(slot.scratch, slot.buffer, size);
    }
    else
    {
        if (GetSharedGeometryReservationMode() == kSharedGeometryAppend)
        {
            // Chunks of different strides share the buffer: each starts on a whole element of
            // its own stride, which is where its draw counts its first vertex from.
            const uint64_t next = RoundUpBytes(slot.end, stride != 0 ? stride : 1);
            if (next + size <= slot.buffer->GetSize())
                start = next;
        }
        // Starting over hands out memory that jobs may still be writing; and a buffer is mapped
        // by one writer at a time (the OpenGL ES device keeps one mapping per buffer), so jobs
        // still writing it end before the next reservation is mapped.
        GetGeometryJobTasks().FinishJobsWritingTo(*this, slot.buffer);
    }
    slot.start = start;
    slot.end = start + size;
    reference.buffer = slot.buffer;
    return reference;
}

GeometryBufferReference GetSharedGeometryBuffer(GfxDevice& device, int32_t kind, uint32_t count, uint32_t stride)
{
    return device.ReserveSharedGeometryBuffer(kind, count, stride);
}

GeometryBufferReference ResolveGeometryBufferReference(const GeometryBufferReference& reference)
{
    if (!reference.IsShared())
        return reference;
    GeometryBufferReference resolved;
    resolved.buffer = SharedGeometrySlotFor(reference.sharedKind).buffer;
    resolved.sharedKind = reference.sharedKind;
    return resolved;
}

uint64_t GetSharedGeometryBufferOffset(int32_t kind)
{
    return SharedGeometrySlotFor(kind).start;
}

GfxBuffer* GetCurrentSharedGeometryBuffer(int32_t kind)
{
    return SharedGeometrySlotFor(kind).buffer;
}

SharedGeometryReservationMode GetSharedGeometryReservationMode()
{
    return SharedGeometryReservationMode(s_SharedGeometryMode.load(std::memory_order_acquire));
}

void ReleaseSharedGeometryBuffer(GfxBuffer* buffer, int32_t kind)
{
    if (buffer == nullptr)
        return;
    MutexLockScope lock(s_ReplacedSharedGeometryMutex);
    s_ReleasedSharedGeometryBuffers.push_back(ReleasedSharedGeometryBuffer{buffer, kind == kSharedGeometryVertex ? 1 : 0});
}

void ProcessReleasedSharedGeometryBuffers(GfxDevice& device)
{
    MutexLockScope lock(s_ReplacedSharedGeometryMutex);
    // The free buffers sat out a whole frame: its jobs were finished at its end, and the device
    // keeps what its draws still read.
    for (dynamic_array<GfxBuffer*>& list : s_FreeSharedGeometryBuffers)
    {
        for (GfxBuffer* buffer : list)
            device.DeleteBuffer(buffer);
        list.clear();
    }
    for (const ReleasedSharedGeometryBuffer& released : s_ReleasedSharedGeometryBuffers)
        s_FreeSharedGeometryBuffers[released.kind].push_back(released.buffer);
    s_ReleasedSharedGeometryBuffers.clear();
}

void ReleaseSharedGeometryRecordBuffers(GfxDevice& device)
{
    if (s_SharedGeometryOwner.load(std::memory_order_acquire) != &device)
        return;
    ForEachSharedGeometryRecord([&device](SharedGeometryRecord& record) {
        for (SharedGeometrySlot& slot : record.slots)
        {
            DestroyGfxScratchMemory(slot.scratch);
            if (slot.buffer != nullptr)
                device.DeleteBuffer(slot.buffer);
            slot = SharedGeometrySlot();
        }
    });
    s_SharedGeometryOwner.store(nullptr, std::memory_order_release);
}

void ReleaseSharedGeometryBuffers(GfxDevice& device)
{
    ProcessReleasedSharedGeometryBuffers(device);
    {
        MutexLockScope lock(s_ReplacedSharedGeometryMutex);
        for (dynamic_array<GfxBuffer*>& list : s_FreeSharedGeometryBuffers)
        {
            for (GfxBuffer* buffer : list)
                device.DeleteBuffer(buffer);
            list.clear();
            list.free_storage();
        }
        s_ReleasedSharedGeometryBuffers.free_storage();
    }
    // The dynamic VBO releases every thread's buffers and the buffers queued with it.
    if (DynamicVBO* dynamicVBO = device.GetExistingDynamicVBO())
        dynamicVBO->ReleaseAllBuffers();
    else
        ReleaseSharedGeometryRecordBuffers(device);
    s_SharedGeometryMode.store(kSharedGeometryUndecided, std::memory_order_release);
}

void ForgetSharedGeometryBuffersOf(const GfxDevice& device)
{
    if (s_SharedGeometryOwner.load(std::memory_order_acquire) != &device)
        return;
    ForEachSharedGeometryRecord([](SharedGeometryRecord& record) {
        for (SharedGeometrySlot& slot : record.slots)
            slot = SharedGeometrySlot();
    });
    {
        MutexLockScope lock(s_ReplacedSharedGeometryMutex);
        s_ReleasedSharedGeometryBuffers.clear();
        for (dynamic_array<GfxBuffer*>& list : s_FreeSharedGeometryBuffers)
            list.clear();
    }
    s_SharedGeometryOwner.store(nullptr, std::memory_order_release);
    s_SharedGeometryMode.store(kSharedGeometryUndecided, std::memory_order_release);
}

size_t GetReleasedSharedGeometryBufferCount()
{
    MutexLockScope lock(s_ReplacedSharedGeometryMutex);
    return s_ReleasedSharedGeometryBuffers.size();
}

size_t GetFreeSharedGeometryBufferCount()
{
    MutexLockScope lock(s_ReplacedSharedGeometryMutex);
    return s_FreeSharedGeometryBuffers[0].size() + s_FreeSharedGeometryBuffers[1].size();
}

// ---------------------------------------------------------------------------------------------
// Chunk buffers and quads index buffers

namespace
{
constexpr uint32_t kChunkElementSizes[2] = {16, 28};
// More default elements than any draw reads.
constexpr uint32_t kChunkBufferElementLimit = 1u << 24;
constexpr uint32_t kSmallQuadsLimit = 16384;
constexpr uint32_t kLargeQuadsLimit = 0x7FFFFFFFu / 24;

void FillChunkElements(uint8_t* data, uint32_t elements, int32_t kind)
{
    // Kind 0: four packed words (normal, tangent, colour, anything else); kind 1: the float
    // normal (0, 0, -1) and tangent (1, 0, 0, -1).
    static const uint32_t kPacked[4] = {0x00FF0000u, 0xFF0000FFu, 0xFFFFFFFFu, 0x00000000u};
    static const float kFloats[7] = {0.0f, 0.0f, -1.0f, 1.0f, 0.0f, 0.0f, -1.0f};
    const void* element = kind == 1 ? static_cast<const void*>(kFloats) : static_cast<const void*>(kPacked);
    const uint32_t size = kChunkElementSizes[kind];
    for (uint32_t i = 0; i < elements; ++i)
        std::memcpy(data + size_t(i) * size, element, size);
}

template<typename Index>
GfxBuffer* CreateQuadsIndexBuffer(GfxDevice& device, uint32_t quads)
{
    const size_t count = size_t(quads) * 6;
    Index* indices = static_cast<Index*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, count * sizeof(Index)));
    for (uint32_t quad = 0; quad < quads; ++quad)
    {
        const Index v = Index(quad * 4);
        Index* six = indices + size_t(quad) * 6;
        six[0] = v;
        six[1] = Index(v + 1);
        six[2] = Index(v + 2);
        six[3] = v;
        six[4] = Index(v + 2);
        six[5] = Index(v + 3);
    }
    GfxBufferDesc desc;
    desc.size = count * sizeof(Index);
    desc.target = GfxBufferDesc::kGfxBufferTargetIndex;
    desc.updateMode = 0;
    desc.stride = sizeof(Index);
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, indices, 0);
    KESTU_FREE(MemLabelIdentifier::TempAlloc, indices);
    return buffer;
}
}

GfxBuffer* GfxDevice::GetChunkBuffer(int32_t kind, uint32_t elementCount, uint32_t& elementSize)
{
    const int32_t index = kind == 1 ? 1 : 0;
    if (GetGraphicsCaps().hasFixedChunkBuffers)
    {
        elementSize = 0;
        return m_ChunkBuffers[index];
    }
    const uint32_t wanted = std::max(elementCount, 1u);
    if (wanted > kChunkBufferElementLimit)
    {
        ErrorStringMsg("GetChunkBuffer: %u default vertices are more than any draw reads", elementCount);
        elementSize = 0;
        return nullptr;
    }
    const uint32_t size = kChunkElementSizes[index];
    GfxBuffer*& buffer = m_ChunkBuffers[index];
    if (buffer != nullptr && buffer->GetSize() >= uint64_t(wanted) * size)
    {
        elementSize = size;
        return buffer;
    }
    if (buffer != nullptr)
        DeleteBuffer(buffer);
    const uint32_t elements = std::bit_ceil(wanted);
    GfxBufferDesc desc;
    desc.size = uint64_t(elements) * size;
    desc.target = GfxBufferDesc::kGfxBufferTargetVertex;
    desc.updateMode = 0;
    desc.dynamicVBO = 1;
    buffer = CreateBuffer(desc);
    if (buffer != nullptr)
    {
        uint8_t* data = static_cast<uint8_t*>(KESTU_MALLOC(MemLabelIdentifier::TempAlloc, size_t(desc.size)));
        FillChunkElements(data, elements, index);
        UpdateBuffer(buffer, data, 0);
        KESTU_FREE(MemLabelIdentifier::TempAlloc, data);
    }
    elementSize = buffer != nullptr ? size : 0;
    return buffer;
}

void CreateChunkBuffers(GfxDevice& device)
{
    uint32_t elementSize = 0;
    device.GetChunkBuffer(0, 1, elementSize);
    device.GetChunkBuffer(1, 1, elementSize);
}

GfxBuffer* GetQuadsIndexBuffer(GfxDevice& device, uint32_t quadCount)
{
    if (quadCount <= kSmallQuadsLimit)
    {
        if (device.m_QuadsIndexBuffer == nullptr)
            device.m_QuadsIndexBuffer = CreateQuadsIndexBuffer<uint16_t>(device, kSmallQuadsLimit);
        return device.m_QuadsIndexBuffer;
    }
    if (!GetGraphicsCaps().has32BitIndexBuffers)
        return nullptr;
    if (quadCount > kLargeQuadsLimit)
    {
        ErrorStringMsg("GetQuadsIndexBuffer: %u quads are more than one index buffer holds", quadCount);
        return nullptr;
    }
    if (device.m_LargeQuadsIndexBuffer == nullptr || device.m_LargeQuadsCount < quadCount)
    {
        if (device.m_LargeQuadsIndexBuffer != nullptr)
            device.DeleteBuffer(device.m_LargeQuadsIndexBuffer);
        device.m_LargeQuadsIndexBuffer = CreateQuadsIndexBuffer<uint32_t>(device, quadCount);
        device.m_LargeQuadsCount = device.m_LargeQuadsIndexBuffer != nullptr ? quadCount : 0;
    }
    return device.m_LargeQuadsIndexBuffer;
}
