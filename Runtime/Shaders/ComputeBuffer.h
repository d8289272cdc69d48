// A buffer of fixed-size records that programs read (and compute programs write) through a
// storage binding: a device buffer of compute usage with its own compute-buffer id.
//
// Main thread. The device buffer may still be in use by queued draws when the buffer goes: the
// owner waits for the device first when that matters.
#pragma once
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxBuffer;

class ComputeBuffer
{
public:
    // type 0: plain structured records.
    static constexpr uint32_t kStructuredTarget = 0x10;

    // No device buffer when there is no device, count or stride is 0, or the size passes 2^31.
    ComputeBuffer(uint32_t count, uint32_t stride, uint32_t type = 0);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    GfxBuffer* GetBufferHandle() const { return m_Buffer; }
    ComputeBufferID GetComputeBufferID() const { return m_ID; }
    // Deletes the device buffer and frees the id; the record stays and holds nothing.
    void Release();

private:
    uint32_t m_Count;
    uint32_t m_Stride;
    uint32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBufferID m_ID = 0;
};
