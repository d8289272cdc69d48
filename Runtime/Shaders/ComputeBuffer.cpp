#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"

ComputeBuffer::ComputeBuffer(uint32_t count, uint32_t stride, uint32_t type) : m_Count(count), m_Stride(stride), m_Type(type)
{
    GfxDevice* device = GetGfxDevice();
    const uint64_t size = uint64_t(count) * stride;
    if (device == nullptr || size == 0 || size > (uint64_t(1) << 31))
        return;
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = kStructuredTarget;
    desc.stride = stride;
    desc.computeBufferID = device->AllocateComputeBufferID();
    m_ID = desc.computeBufferID;
    m_Buffer = device->CreateBuffer(desc);
}

ComputeBuffer::~ComputeBuffer()
{
    Release();
}

void ComputeBuffer::Release()
{
    GfxDevice* device = GetGfxDevice();
    if (m_Buffer != nullptr && device != nullptr)
        device->DeleteBuffer(m_Buffer);
    m_Buffer = nullptr;
    if (m_ID != 0 && device != nullptr)
        device->FreeComputeBufferID(m_ID);
    m_ID = 0;
}
