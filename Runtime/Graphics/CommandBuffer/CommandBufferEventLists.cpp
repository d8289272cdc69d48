#include "Runtime/Graphics/CommandBuffer/CommandBufferEventLists.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/AsyncCommandQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
typedef dynamic_array<RenderingCommandBuffer*> BufferList;
typedef dynamic_array<int32_t> MaskList;

template<class List>
List* AllocateLists(int32_t count)
{
    if (count <= 0)
        return nullptr;
    List* lists = static_cast<List*>(KESTU_MALLOC(MemLabelIdentifier::NewDelete, sizeof(List) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
        new (&lists[i]) List(MemLabelIdentifier::DynamicArray);
    return lists;
}

template<class List>
void FreeLists(List* lists, int32_t count)
{
    if (lists == nullptr)
        return;
    for (int32_t i = 0; i < count; ++i)
        lists[i].~List();
    KESTU_FREE(MemLabelIdentifier::NewDelete, lists);
}

const BufferList& EmptyBuffers()
{
    static const BufferList s_Empty(MemLabelIdentifier::DynamicArray);
    return s_Empty;
}

const MaskList& EmptyMasks()
{
    static const MaskList s_Empty(MemLabelIdentifier::DynamicArray);
    return s_Empty;
}

// A buffer bound to an asynchronous queue waits for the graphics work before it and is waited
// for after it: an entry of the device's queue brackets the switch. Without such a queue the
// buffer runs on the graphics queue.
void FenceOffAsyncQueue(int32_t queueType)
{
    AsyncCommandQueue* asyncQueue = GetAsyncCommandQueue();
    if (queueType == kCommandQueueGraphics || asyncQueue == nullptr)
        return;
    // The queue keeps the entry until the device reports the work done; recorded brackets hold
    // references of their own.
    AsyncCommandEntry* fence = asyncQueue->Acquire();
    GfxDevice& device = *GetGfxDevice();
    device.BeginAsyncCommand(fence, true);
    device.SetAsyncCommandValue(queueType);
    device.EndAsyncCommand(fence, false);
    ReleaseAsyncCommandEntry(fence);
}
} // namespace

CommandBufferEventLists::CommandBufferEventLists(int32_t count) : m_Buffers(nullptr), m_Masks(nullptr), m_Count(0)
{
    Allocate(count);
}

CommandBufferEventLists::CommandBufferEventLists(const CommandBufferEventLists& source) : m_Buffers(nullptr), m_Masks(nullptr), m_Count(0)
{
    Allocate(source.m_Count);
    for (int32_t event = 0; event < m_Count; ++event)
    {
        for (RenderingCommandBuffer* buffer : source.m_Buffers[event])
        {
            const MemLabelId label = buffer->GetMemoryLabel();
            m_Buffers[event].push_back(KESTU_NEW(RenderingCommandBuffer, label, label, *buffer));
        }
        m_Masks[event] = source.m_Masks[event];
    }
}

CommandBufferEventLists::~CommandBufferEventLists()
{
    ClearAll();
    FreeLists(m_Buffers, m_Count);
    FreeLists(m_Masks, m_Count);
}

void CommandBufferEventLists::Allocate(int32_t count)
{
    m_Count = count > 0 ? count : 0;
    m_Buffers = AllocateLists<BufferList>(m_Count);
    m_Masks = AllocateLists<MaskList>(m_Count);
}

void CommandBufferEventLists::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t mask)
{
    if (buffer == nullptr || !IsValidEvent(event))
        return;
    buffer->AddRef();
    m_Buffers[event].push_back(buffer);
    m_Masks[event].push_back(mask);
}

bool CommandBufferEventLists::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (buffer == nullptr || !IsValidEvent(event))
        return false;
    BufferList& buffers = m_Buffers[event];
    MaskList& masks = m_Masks[event];
    bool removed = false;
    for (size_t i = buffers.size(); i-- > 0;)
    {
        if (buffers[i] != buffer)
            continue;
        buffers.erase(buffers.begin() + i);
        masks.erase(masks.begin() + i);
        buffer->Release();
        removed = true;
    }
    return removed;
}

void CommandBufferEventLists::ClearEvent(int32_t event)
{
    if (!IsValidEvent(event))
        return;
    for (RenderingCommandBuffer* buffer : m_Buffers[event])
        buffer->Release();
    m_Buffers[event].free_storage();
    m_Masks[event].free_storage();
}

void CommandBufferEventLists::ClearAll()
{
    for (int32_t event = 0; event < m_Count; ++event)
        ClearEvent(event);
}

const dynamic_array<RenderingCommandBuffer*>& CommandBufferEventLists::GetCommandBuffers(int32_t event) const
{
    return IsValidEvent(event) ? m_Buffers[event] : EmptyBuffers();
}

const dynamic_array<int32_t>& CommandBufferEventLists::GetMasks(int32_t event) const
{
    return IsValidEvent(event) ? m_Masks[event] : EmptyMasks();
}

size_t CommandBufferEventLists::GetCommandBufferCount() const
{
    size_t count = 0;
    for (int32_t event = 0; event < m_Count; ++event)
        count += m_Buffers[event].size();
    return count;
}

void ExecuteCommandBuffersForEvent(const CommandBufferEventLists& lists, int32_t event, int32_t mask, ShaderPassContext& passContext,
    RenderNodeQueue& queue)
{
    const BufferList& buffers = lists.GetCommandBuffers(event);
    const MaskList& masks = lists.GetMasks(event);
    for (size_t i = 0; i < buffers.size(); ++i)
    {
        if ((masks[i] & mask) == 0)
            continue;
        RenderingCommandBuffer& buffer = *buffers[i];
        const int32_t queueType = buffer.GetQueueType();
        FenceOffAsyncQueue(queueType);
        buffer.Execute(passContext, queue, 0, queueType);
    }
}
