// A buffer of fixed-size records that programs read (and compute programs write) through a
// storage binding: a device buffer of compute usage with its own compute-buffer id.
//
// Main thread. The device buffer may still be in use by queued draws when the buffer goes: the
// owner waits for the device first when that matters.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/LinkedList.h"

class GfxBuffer;
class GfxDevice;

class ComputeBuffer
{
public:
    // Type flags: raw (usage 0x20), append and counter (0x40, 0x80: a hidden counter), indirect
    // arguments (0x100). Without raw or arguments the records are structured (0x10).
    static constexpr uint32_t kTypeRaw = 1;
    static constexpr uint32_t kTypeAppend = 2;
    static constexpr uint32_t kTypeCounter = 4;
    static constexpr uint32_t kTypeIndirectArguments = 0x100;
    static constexpr uint32_t kStructuredTarget = 0x10;
    static uint32_t UsageOfType(uint32_t type);

    // No device buffer when there is no device or compute support, count or stride is 0, or the
    // size passes 2^31.
    ComputeBuffer(uint32_t count, uint32_t stride, uint32_t type = 0);
    ~ComputeBuffer();
    ComputeBuffer(const ComputeBuffer&) = delete;
    ComputeBuffer& operator=(const ComputeBuffer&) = delete;

    uint32_t GetCount() const { return m_Count; }
    uint32_t GetStride() const { return m_Stride; }
    uint32_t GetType() const { return m_Type; }
    GfxBuffer* GetBufferHandle() const { return m_Buffer; }
    ComputeBufferID GetComputeBufferID() const { return m_ID; }
    // Deletes the device buffer, frees the id and leaves the live buffers; the record stays and
    // holds nothing.
    void Release();
    // On the given device (the upload path's real one); nothing without data or a device buffer.
    void SetData(GfxDevice& device, const void* data, size_t size, size_t offset);
    // Only for append and counter buffers.
    void SetCounterValue(uint32_t value);
    // The source's counter into the destination at the byte offset (an offset off 4 bytes warns
    // "dstOffsetBytes must be a multiple of 4" and copies); nothing for a source without counter.
    static void CopyCount(ComputeBuffer* source, ComputeBuffer* destination, uint32_t offset);
    // Every buffer made and not yet released, the newest first.
    static const List<ComputeBuffer>& GetLiveBuffers();

private:
    // Takes an id when it has none, creates the device buffer and gives it storage.
    void CreateGpuBuffer();

    uint32_t m_Count;
    uint32_t m_Stride;
    uint32_t m_Type;
    GfxBuffer* m_Buffer = nullptr;
    ComputeBufferID m_ID = 0;
    ListNode<ComputeBuffer> m_LiveNode{this};
};
