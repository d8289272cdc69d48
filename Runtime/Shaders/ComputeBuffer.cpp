#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
constexpr uint32_t kBufferShaderCapsCompute = 1u << 14;
List<ComputeBuffer> s_LiveBuffers;
}

const List<ComputeBuffer>& ComputeBuffer::GetLiveBuffers()
{
    return s_LiveBuffers;
}

uint32_t ComputeBuffer::UsageOfType(uint32_t type)
{
    uint32_t usage = 0;
    if ((type & kTypeRaw) != 0)
        usage |= 0x20;
    if ((type & kTypeAppend) != 0)
        usage |= 0x40;
    if ((type & kTypeCounter) != 0)
        usage |= 0x80;
    if ((type & kTypeIndirectArguments) != 0)
        usage |= 0x100;
    if ((type & (kTypeRaw | kTypeIndirectArguments)) == 0)
        usage |= kStructuredTarget;
    return usage;
}

ComputeBuffer::ComputeBuffer(uint32_t count, uint32_t stride, uint32_t type) : m_Count(count), m_Stride(stride), m_Type(type)
{
    s_LiveBuffers.PushFront(m_LiveNode);
    CreateGpuBuffer();
}

void ComputeBuffer::CreateGpuBuffer()
{
    GfxDevice* device = GetGfxDevice();
    const uint64_t size = uint64_t(m_Count) * m_Stride;
    if (device == nullptr || size == 0 || size > (uint64_t(1) << 31) || (GetGraphicsCaps().shaderCaps & kBufferShaderCapsCompute) == 0)
        return;
    if (m_ID == 0)
        m_ID = device->AllocateComputeBufferID();
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = UsageOfType(m_Type);
    desc.stride = m_Stride;
    desc.computeBufferID = m_ID;
    m_Buffer = device->CreateBuffer(desc);
    if (m_Buffer != nullptr)
        device->UpdateBuffer(m_Buffer, nullptr, 0);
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
    m_LiveNode.Unlink();
}

void ComputeBuffer::SetData(GfxDevice& device, const void* data, size_t size, size_t offset)
{
    if (data != nullptr && size != 0 && m_Buffer != nullptr && m_Buffer->GetComputeBufferID() != 0)
        device.SetComputeBufferData(m_Buffer, data, size, offset);
}

void ComputeBuffer::SetCounterValue(uint32_t value)
{
    GfxDevice* device = GetGfxDevice();
    if (device != nullptr && m_Buffer != nullptr && m_Buffer->GetComputeBufferID() != 0 && (m_Type & (kTypeAppend | kTypeCounter)) != 0)
        device->SetComputeBufferCounterValue(m_Buffer, value);
}

void ComputeBuffer::CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t offset)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr || source == nullptr || destination == nullptr || source->m_Buffer == nullptr || destination->m_Buffer == nullptr ||
        source->m_Buffer->GetComputeBufferID() == 0 || destination->m_Buffer->GetComputeBufferID() == 0)
        return;
    if (offset % 4 != 0)
        WarningString("dstOffsetBytes must be a multiple of 4");
    if ((source->m_Type & (kTypeAppend | kTypeCounter)) != 0)
        device->CopyComputeBufferCount(source->m_Buffer, destination->m_Buffer, offset);
}
