#include "Runtime/GfxDevice/metal/ScratchMetal.h"
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/metal/ApiMetal.h"
#include "Runtime/GfxDevice/metal/BuffersMetal.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr double kScratchStatisticsWindowSeconds = 10.0;
constexpr uint32_t kScratchTrimInterval = 60;
constexpr uint32_t kPurgeableStateVolatile = 3;

bool IsScratchBlockIdle(const ScratchBlockMetal& block)
{
    return block.stamp < GetMetalCompletedFrame();
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Allocation records and blocks

MetalScratchAllocation::MetalScratchAllocation(const MetalScratchAllocation& other)
    : buffer(other.buffer), storageMode(other.storageMode), contents(other.contents), offset(other.offset), size(other.size), frame(other.frame)
{
    ApiMetal::Retain(buffer);
}

MetalScratchAllocation& MetalScratchAllocation::operator=(const MetalScratchAllocation& other)
{
    if (this == &other)
        return *this;
    ApiMetal::Retain(other.buffer);
    ApiMetal::Release(buffer);
    buffer = other.buffer;
    storageMode = other.storageMode;
    contents = other.contents;
    offset = other.offset;
    size = other.size;
    frame = other.frame;
    return *this;
}

MetalScratchAllocation::~MetalScratchAllocation()
{
    ApiMetal::Release(buffer);
}

void MetalScratchAllocation::Reset()
{
    // The assignment releases the buffer.
    *this = MetalScratchAllocation();
}

void FreeScratchBlockMetal(ScratchBlockMetal* block)
{
    if (block == nullptr)
        return;
    ApiMetal::Release(block->buffer);
    KESTU_DELETE(block, MemLabelIdentifier::GfxDevice);
}

// ---------------------------------------------------------------------------------------------
// MetalScratchBuffer

MetalScratchBuffer::MetalScratchBuffer(int32_t kind, uint32_t blockSize, uint32_t maxFreeBlocks, uint32_t minKeptBlocks)
    : m_Kind(kind), m_BlockSize(blockSize), m_MaxFreeBlocks(maxFreeBlocks), m_MinKeptBlocks(minKeptBlocks), m_WindowStart(GetTimeSinceStartup()),
      m_HeapSize(blockSize)
{
    Reset();
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    Reset();
}

void MetalScratchBuffer::Reset()
{
    MutexLockScope lock(m_Mutex);
    for (ScratchBlockMetal* block : m_FreeQueue)
        FreeScratchBlockMetal(block);
    m_FreeQueue.clear();
    for (void* buffer : m_AliasQueue)
        ApiMetal::Release(buffer);
    m_AliasQueue.clear();
    if (m_Current != nullptr)
    {
        ScratchBlockQueueMetal* retired = GetMetalProcessState().retiredScratchBlocks;
        if (IsScratchBlockIdle(*m_Current) || retired == nullptr)
            FreeScratchBlockMetal(m_Current);
        else
            retired->push_back(m_Current);
        m_Current = nullptr;
    }
    if (m_Heap != nullptr)
    {
        ApiMetal::Release(m_Heap->heap);
        ApiMetal::Release(m_Heap->fence);
        KESTU_DELETE(m_Heap, MemLabelIdentifier::GfxDevice);
        m_Heap = nullptr;
    }
    m_TrimLimit = m_MaxFreeBlocks;
    m_TrimFrameCounter = 0;
}

void MetalScratchBuffer::Grow(ScratchBlockMetal& block, uint32_t n)
{
    ApiMetal::Release(block.buffer);
    block.buffer = nullptr;
    block.contents = nullptr;
    block.capacity = 0;
    uint64_t capacity = m_BlockSize;
    if (n > m_BlockSize)
    {
        capacity = 1;
        while (capacity < n)
            capacity <<= 1;
    }
    // A block's size is 32 bits: a larger request gets no block.
    if (capacity > UINT32_MAX)
        return;
    void* device = GetMetalProcessState().device;
    void* buffer = nullptr;
    if (m_Kind == kMetalScratchPrivate && GetGraphicsCaps().metal.hasHeaps)
    {
        if (m_Heap == nullptr)
        {
            m_Heap = KESTU_NEW(ScratchHeapMetal, MemLabelIdentifier::GfxDevice);
            void* descriptor = ApiMetal::NewObjectOfClass(GetMetalDescriptorClass(kMetalHeapDescriptor));
            ApiMetal::SetHeapDescriptor(descriptor, ApiMetal::HeapBufferSize(device, m_HeapSize, ApiMetal::kResourceStoragePrivate), mtl::MTLStorageModePrivate);
            m_Heap->heap = ApiMetal::NewHeap(device, descriptor);
            ApiMetal::Release(descriptor);
            ApiMetal::SetHeapPurgeableState(m_Heap->heap, kPurgeableStateVolatile);
            m_Heap->fence = ApiMetal::NewFence(device);
            char label[32];
            snprintf(label, sizeof(label), "HeapScratchBuffer%d", int(m_Kind));
            ApiMetal::SetLabel(m_Heap->heap, label);
        }
        buffer = ApiMetal::NewHeapBuffer(m_Heap->heap, capacity, ApiMetal::kResourceStoragePrivate);
    }
    if (buffer == nullptr)
        buffer = ApiMetal::NewBuffer(device, capacity, m_Kind == kMetalScratchWriteCombined ? ApiMetal::kResourceWriteCombined : 0);
    ++m_BufferCounter;
    if (buffer == nullptr)
        return;
    char label[48];
    snprintf(label, sizeof(label), "ScratchBuffer%d_%i", int(m_Kind), int(m_BufferCounter));
    ApiMetal::SetLabel(buffer, label);
    block.buffer = buffer;
    block.capacity = uint32_t(capacity);
    block.contents = static_cast<uint8_t*>(ApiMetal::BufferContents(buffer));
}

void MetalScratchBuffer::AcquireBlock(uint32_t n)
{
    if (m_Current != nullptr)
        m_FreeQueue.push_back(m_Current);
    m_Current = nullptr;
    const size_t queued = m_FreeQueue.size();
    ScratchBlockMetal* popped = nullptr;
    if (m_KeepLimit == 0 || queued >= m_KeepLimit)
    {
        if (!m_FreeQueue.empty() && IsScratchBlockIdle(*m_FreeQueue.front()))
        {
            popped = m_FreeQueue.front();
            m_FreeQueue.pop_front();
            if (popped->capacity >= n)
                m_Current = popped;
        }
    }
    if (m_Current == nullptr)
    {
        if (queued < m_MaxFreeBlocks || (popped == nullptr && m_FreeQueue.empty()))
        {
            if (popped != nullptr)
                m_FreeQueue.push_front(popped);
            m_Current = KESTU_NEW(ScratchBlockMetal, MemLabelIdentifier::GfxDevice);
            m_Current->kind = m_Kind;
        }
        else
        {
            // The queue is full: its oldest block is taken whatever its stamp and given a new
            // buffer (Metal keeps the old one alive while committed work uses it).
            if (popped == nullptr)
            {
                popped = m_FreeQueue.front();
                m_FreeQueue.pop_front();
            }
            m_Current = popped;
        }
        Grow(*m_Current, n);
    }
    m_Current->used = 0;
    m_Current->stamp = GetMetalFrameCounter();
    ++m_BlocksThisFrame;
}

void* AllocateScratchMetal(MetalScratchBuffer& scratch, uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment)
{
    MutexLockScope lock(scratch.m_Mutex);
    const uint32_t frame = GetMetalFrameCounter();
    auto aligned = [alignment](uint64_t offset) { return alignment != 0 ? (offset + alignment - 1) / alignment * alignment : offset; };
    ScratchBlockMetal* block = scratch.m_Current;
    uint64_t offset = aligned(block != nullptr ? block->used : 0);
    if (block == nullptr || block->stamp != frame || uint64_t(block->capacity) < offset + size)
    {
        scratch.AcquireBlock(size);
        block = scratch.m_Current;
        offset = aligned(0);
    }
    if (uint64_t(block->capacity) < offset + size)
        return nullptr;
    if (allocation != nullptr)
    {
        ApiMetal::Retain(block->buffer);
        ApiMetal::Release(allocation->buffer);
        allocation->buffer = block->buffer;
        allocation->offset = uint32_t(offset);
        allocation->size = size;
        allocation->storageMode = ApiMetal::BufferStorageMode(block->buffer);
        allocation->contents = block->contents;
        allocation->frame = frame;
    }
    block->used = uint32_t(offset + size);
    return block->contents != nullptr ? block->contents + offset : nullptr;
}

void AdvanceScratchFrameMetal(MetalScratchBuffer& scratch)
{
    const uint32_t frame = GetMetalFrameCounter();
    if (scratch.m_LastAdvancedFrame == frame)
        return;
    scratch.m_LastAdvancedFrame = frame;
    const double now = GetTimeSinceStartup();
    if (now - scratch.m_WindowStart >= kScratchStatisticsWindowSeconds)
    {
        scratch.m_WindowStart = now;
        scratch.m_FramesCounted = 0;
        scratch.m_BlocksCounted = 0;
    }
    if (scratch.m_BlocksThisFrame > 0)
    {
        scratch.m_FramesCounted += 1;
        scratch.m_BlocksCounted += scratch.m_BlocksThisFrame;
        scratch.m_AverageBlocks = uint32_t(std::floor(double(scratch.m_BlocksCounted) / double(scratch.m_FramesCounted) + 0.5));
        scratch.m_KeepLimit = 3 * scratch.m_AverageBlocks;
        scratch.m_BlocksThisFrame = 0;
    }
    scratch.Trim();
    if (!scratch.m_AliasQueue.empty())
    {
        MutexLockScope lock(scratch.m_Mutex);
        for (void* buffer : scratch.m_AliasQueue)
        {
            ApiMetal::MakeAliasable(buffer);
            ApiMetal::Release(buffer);
        }
        scratch.m_AliasQueue.clear();
    }
}

void MetalScratchBuffer::Trim()
{
    if (++m_TrimFrameCounter < kScratchTrimInterval)
        return;
    MutexLockScope lock(m_Mutex);
    uint32_t idle = 0;
    for (const ScratchBlockMetal* block : m_FreeQueue)
        idle += IsScratchBlockIdle(*block) ? 1 : 0;
    m_TrimLimit = std::min(idle, m_TrimLimit);
    if (m_TrimLimit >= 2)
    {
        const size_t floor = m_KeepLimit != 0 ? std::max(m_KeepLimit, m_MinKeptBlocks) : m_MinKeptBlocks;
        uint32_t toFree = std::max<uint32_t>(1, (m_TrimLimit - 1) / 3);
        for (auto it = m_FreeQueue.begin(); it != m_FreeQueue.end() && toFree > 0 && m_FreeQueue.size() > floor;)
        {
            if (!IsScratchBlockIdle(**it))
            {
                ++it;
                continue;
            }
            FreeScratchBlockMetal(*it);
            it = m_FreeQueue.erase(it);
            --toFree;
        }
    }
    m_TrimLimit = m_MaxFreeBlocks;
    m_TrimFrameCounter = 0;
}

bool ReleaseScratchHeapBufferMetal(MetalScratchBuffer& scratch, const MetalScratchAllocation& allocation)
{
    if (!GetGraphicsCaps().metal.hasHeaps || !ApiMetal::IsHeapBuffer(allocation.buffer))
        return false;
    MutexLockScope lock(scratch.m_Mutex);
    if (std::find(scratch.m_AliasQueue.begin(), scratch.m_AliasQueue.end(), allocation.buffer) == scratch.m_AliasQueue.end())
    {
        ApiMetal::Retain(allocation.buffer);
        scratch.m_AliasQueue.push_back(allocation.buffer);
    }
    return true;
}

void ReleaseRetiredScratchBlocksMetal(ScratchBlockQueueMetal& queue, bool force)
{
    if (!force && GetMetalFrameCounter() % 10 != 0)
        return;
    for (auto it = queue.begin(); it != queue.end();)
    {
        if (force || IsScratchBlockIdle(**it))
        {
            FreeScratchBlockMetal(*it);
            it = queue.erase(it);
        }
        else
            ++it;
    }
}

// ---------------------------------------------------------------------------------------------
// The dynamic-geometry buffer's memory

MetalDynamicVBOScratchMemory::~MetalDynamicVBOScratchMemory()
{
    ApiMetal::Release(m_HandedOut);
}

void MetalDynamicVBOScratchMemory::MapFreshRegion(GfxBuffer* buffer, uint64_t size)
{
    if (size > UINT32_MAX)
    {
        ErrorStringMsg("Metal: a dynamic geometry region of %" PRIu64 " bytes cannot be allocated", size);
        return;
    }
    m_Size = size;
    ApiMetal::Release(m_HandedOut);
    m_HandedOut = nullptr;
    AllocateScratchMetal(*m_Scratch, uint32_t(size), &m_Allocation, 64);
    ApiMetal::Retain(m_Allocation.buffer);
    m_HandedOut = m_Allocation.buffer;
    if (BufferMetal* metal = static_cast<BufferMetal*>(buffer))
    {
        metal->allocation = m_Allocation;
        metal->SetSize(m_Allocation.size);
    }
}
