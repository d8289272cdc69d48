// Device buffers that geometry written once per frame (particle and trail geometry, other
// per-frame writers) lives in until the frame's rendering has consumed it. Devices that hand out
// fresh scratch memory for every mapping (renderer types 13, 16, 18, 21, 22, 23) keep such
// buffers on two free lists of their own, by kind; every other device borrows them from the
// buffer pool (GfxBufferPool). Buffers handed out in a frame go back at its end
// (ReleaseFrameGeometryBuffers). The lists are used from the thread that renders the frame.
#pragma once
#include <cstddef>
#include <cstdint>

class GfxBuffer;
class GfxDevice;
class GfxScratchMemory;

// One transient buffer: kind 1 vertices, any other kind indices; the scratch memory and the
// address of the whole mapped buffer on the pooled devices.
struct TransientGeometryBuffer
{
    GfxBuffer* buffer = nullptr;
    uint8_t owned = 1;
    int32_t kind = 0;
    GfxScratchMemory* scratch = nullptr;
    void* mapped = nullptr;
};

// Whether the device keeps transient buffers on its own free lists.
bool UsesPooledTransientBuffers(const GfxDevice& device);
// A buffer for at least size bytes of the kind (rounded up to 64 KB for vertices, 2 KB for
// indices), on the frame's list until ReleaseFrameGeometryBuffers; no buffer when the device
// makes none.
TransientGeometryBuffer AcquireTransientBuffer(GfxDevice& device, int32_t kind, uint64_t size);
// The frame's end (and shutdown): the frame's buffers go back to the free list of their kind, or
// to the buffer pool when they have no scratch memory.
void ReleaseFrameGeometryBuffers(GfxDevice& device);
// The device's shutdown: the frame's buffers go back, every free transient buffer is deleted
// (scratch memory first), the buffer pool deletes its idle buffers, and every thread's shared
// geometry buffers are released (ReleaseSharedGeometryBuffers).
void ShutdownSharedGeometryBuffers(GfxDevice& device);
// A device goes away after its back end deleted its buffers: the lists forget those of that
// device untouched.
void ForgetTransientGeometryBuffersOf(const GfxDevice& device);

// Buffers handed out in the current frame, and free buffers of a kind (1 vertex, 2 index).
size_t GetFrameTransientBufferCount();
size_t GetFreeTransientBufferCount(int32_t kind);
