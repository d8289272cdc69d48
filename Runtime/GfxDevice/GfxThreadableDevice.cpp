#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Logging/LogAssert.h"

void GfxThreadableDevice::SetShadersMainThread(const GfxPassPrograms*, const ShaderPropertySheet*, const ShaderPropertySheet*)
{
    ErrorString("Don't call SetShadersMainThread on threadable device! Use GraphicsHelper instead");
}

void GfxThreadableDevice::ThreadedCreationHook(int32_t)
{
}

void GfxThreadableDevice::SetShadersThreadable(GpuProgram* const[kShaderTypeCount], const GpuProgramParameters* const[kShaderTypeCount], const uint8_t* const[kShaderTypeCount])
{
}

void GfxThreadableDevice::RegisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    MutexLockScope lock(m_RegisteredBuffersMutex);
    UnlinkBuffer(buffer);
    buffer->m_Next = m_RegisteredBuffers;
    if (m_RegisteredBuffers != nullptr)
        m_RegisteredBuffers->m_Previous = buffer;
    m_RegisteredBuffers = buffer;
    buffer->m_Registered = true;
}

void GfxThreadableDevice::UnregisterBuffer(GfxBuffer* buffer)
{
    if (buffer == nullptr)
        return;
    MutexLockScope lock(m_RegisteredBuffersMutex);
    UnlinkBuffer(buffer);
}

void GfxThreadableDevice::UnlinkBuffer(GfxBuffer* buffer)
{
    if (!buffer->m_Registered)
        return;
    if (buffer->m_Previous != nullptr)
        buffer->m_Previous->m_Next = buffer->m_Next;
    else
        m_RegisteredBuffers = buffer->m_Next;
    if (buffer->m_Next != nullptr)
        buffer->m_Next->m_Previous = buffer->m_Previous;
    buffer->m_Previous = nullptr;
    buffer->m_Next = nullptr;
    buffer->m_Registered = false;
}

void GfxThreadableDevice::ReleaseSharedResources()
{
    if (m_ImmediateMode != nullptr)
        KESTU_DELETE(m_ImmediateMode, MemLabelIdentifier::GfxDevice);
    m_ImmediateMode = nullptr;
    for (GfxBuffer*& buffer : m_ChunkBuffers)
    {
        if (buffer != nullptr)
            DeleteBuffer(buffer);
        buffer = nullptr;
    }
    if (m_QuadsIndexBuffer != nullptr)
        DeleteBuffer(m_QuadsIndexBuffer);
    if (m_LargeQuadsIndexBuffer != nullptr)
        DeleteBuffer(m_LargeQuadsIndexBuffer);
    m_QuadsIndexBuffer = nullptr;
    m_LargeQuadsIndexBuffer = nullptr;
    m_LargeQuadsCount = 0;
}
