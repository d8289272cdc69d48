#include "Runtime/GfxDevice/GfxBufferPool.h"
#include "Runtime/GfxDevice/GfxDevice.h"

GfxBufferPool::GfxBufferPool()
    : m_Idle(MemLabelIdentifier::GfxDevice)
{
}

GfxBufferPool::~GfxBufferPool() = default;

GfxBuffer* GfxBufferPool::GetBuffer(GfxDevice& device, uint64_t size, uint32_t usageFlags, uint32_t stride)
{
    for (size_t i = m_Idle.size(); i-- > 0;)
    {
        const GfxBufferDesc& desc = m_Idle[i].buffer->GetDesc();
        if (m_Idle[i].device == &device && desc.size == size && desc.target == usageFlags && desc.stride == stride)
        {
            GfxBuffer* buffer = m_Idle[i].buffer;
            m_Idle.erase(m_Idle.begin() + i);
            return buffer;
        }
    }
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = usageFlags;
    desc.stride = stride;
    if ((usageFlags & GfxBufferDesc::kGfxBufferTargetComputeMask) != 0)
        desc.computeBufferID = device.AllocateComputeBufferID();
    GfxBuffer* buffer = device.CreateBuffer(desc);
    if (buffer != nullptr)
        device.UpdateBuffer(buffer, nullptr, 0);
    else if (desc.computeBufferID != 0)
        device.FreeComputeBufferID(desc.computeBufferID);
    return buffer;
}

void GfxBufferPool::ReleaseBuffer(GfxDevice& device, GfxBuffer* buffer)
{
    if (buffer != nullptr)
        m_Idle.push_back(IdleBuffer{buffer, &device, m_UpdateCount});
}

void GfxBufferPool::DeleteIdle(const IdleBuffer& idle)
{
    const ComputeBufferID id = idle.buffer->GetComputeBufferID();
    idle.device->DeleteBuffer(idle.buffer);
    if (id != 0)
        idle.device->FreeComputeBufferID(id);
}

void GfxBufferPool::Update(uint32_t maxAge)
{
    ++m_UpdateCount;
    size_t kept = 0;
    for (size_t i = 0; i < m_Idle.size(); ++i)
    {
        const uint32_t age = m_UpdateCount - m_Idle[i].releasedAt;
        if (age > maxAge)
            DeleteIdle(m_Idle[i]);
        else
            m_Idle[kept++] = m_Idle[i];
    }
    m_Idle.resize_uninitialized(kept);
}

void GfxBufferPool::Cleanup()
{
    for (const IdleBuffer& idle : m_Idle)
        DeleteIdle(idle);
    m_Idle.clear();
    m_Idle.free_storage();
}

void GfxBufferPool::ForgetBuffersOf(const GfxDevice& device)
{
    size_t kept = 0;
    for (size_t i = 0; i < m_Idle.size(); ++i)
        if (m_Idle[i].device != &device)
            m_Idle[kept++] = m_Idle[i];
    m_Idle.resize_uninitialized(kept);
    if (m_Idle.empty())
        m_Idle.free_storage();
}

GfxBufferPool& GetGfxBufferPool()
{
    static GfxBufferPool pool;
    return pool;
}
