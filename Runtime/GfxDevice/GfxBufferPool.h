// The pool of device buffers that per-frame writers borrow and give back: a released buffer
// waits, keyed by its size, usage flags and stride, for the next request with the same key.
// Idle buffers go at the sweep (Update) after they stayed unused for longer than its age, and
// all of them at Cleanup. One pool per process, used from the thread that renders the frame.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"

class GfxBuffer;
class GfxDevice;

class GfxBufferPool
{
public:
    GfxBufferPool();
    ~GfxBufferPool();
    GfxBufferPool(const GfxBufferPool&) = delete;
    GfxBufferPool& operator=(const GfxBufferPool&) = delete;

    // The most recently released idle buffer of the key, or a new one from the device (storage
    // made, no data; a compute buffer ID for compute usages); null when the device makes none.
    GfxBuffer* GetBuffer(GfxDevice& device, uint64_t size, uint32_t usageFlags, uint32_t stride);
    // Gives a buffer got from the pool (or made by the same device) back for reuse.
    void ReleaseBuffer(GfxDevice& device, GfxBuffer* buffer);
    // One sweep: deletes the idle buffers released more than maxAge sweeps ago.
    void Update(uint32_t maxAge);
    // Deletes every idle buffer.
    void Cleanup();
    // The device goes away after its back end deleted its buffers: they are forgotten untouched.
    void ForgetBuffersOf(const GfxDevice& device);

    size_t GetIdleCount() const { return m_Idle.size(); }

private:
    struct IdleBuffer
    {
        GfxBuffer* buffer;
        GfxDevice* device;
        uint32_t releasedAt;
    };
    void DeleteIdle(const IdleBuffer& idle);

    // In order of release: the newest last.
    dynamic_array<IdleBuffer> m_Idle;
    uint32_t m_UpdateCount = 0;
};

GfxBufferPool& GetGfxBufferPool();
