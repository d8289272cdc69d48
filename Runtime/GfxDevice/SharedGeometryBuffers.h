// The device-side geometry buffers that per-frame geometry is written into.
//
// The shared geometry buffers: every thread that writes geometry owns one vertex and one index
// buffer (its shared geometry record, made on the thread's first use and kept until shutdown),
// in which each ReserveSharedGeometryBuffer on that thread places the next reservation.
// Depending on the reservation mode (decided once, from the device's renderer, on the first
// reservation) a reservation is appended after the previous one while it fits, or always starts
// the buffer again at 0; a buffer too small for a reservation is replaced by a bigger one. Draws
// and jobs of the frame may still use a replaced buffer: it waits on a list until the frame's
// end, then one more frame on a free list by kind, and is deleted on the device after that (or at
// shutdown). Geometry jobs on worker threads therefore never share a write offset.
//
// Beside them the device's own buffers of default per-vertex data (GetChunkBuffer) and the
// shared index buffers of quads drawn as triangles (GetQuadsIndexBuffer).
#pragma once
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Threads/AtomicNode.h"

class GfxDevice;
class GfxScratchMemory;

// How reservations are placed: appended while they fit, or always from offset 0 (devices that
// hand out fresh memory for every reservation). 5 until the first reservation decides.
enum SharedGeometryReservationMode : int32_t
{
    kSharedGeometryRestart = 1,
    kSharedGeometryAppend = 2,
    kSharedGeometryUndecided = 5,
};

// One kind's shared buffer of a thread: the buffer, the scratch memory the device gave it (may be
// null), and the current reservation [start, end).
struct SharedGeometrySlot
{
    GfxBuffer* buffer = nullptr;
    GfxScratchMemory* scratch = nullptr;
    uint64_t start = 0;
    uint64_t end = 0;
};

// A thread's shared geometry record (memory label GfxDevice): slot 0 the vertex buffer, slot 1 the
// index buffer. Written only by its own thread; the clean-ups walk all of them.
struct SharedGeometryRecord
{
    AtomicNode node = {};
    SharedGeometrySlot slots[2];
};

// The calling thread's record, made, zeroed and published on the thread's first call.
SharedGeometryRecord& GetThreadSharedGeometryRecord();
// Shutdown: frees every record (their buffers released before); threads that use the shared
// buffers afterwards start new records.
void ReleaseThreadSharedGeometryRecords();
// Records made so far and not freed.
size_t GetSharedGeometryRecordCount();

// Reserves count × stride bytes of the kind's shared buffer and answers a reference to it (flag
// clear, the kind; 1 vertex, any other kind the index buffer) — what ReserveSharedGeometryBuffer
// does on the device.
GeometryBufferReference GetSharedGeometryBuffer(GfxDevice& device, int32_t kind, uint32_t count, uint32_t stride);
// A shared-buffer reference (flag clear, kind set) names the kind's current buffer; any other
// reference stays as it is.
GeometryBufferReference ResolveGeometryBufferReference(const GeometryBufferReference& reference);
// The byte offset at which the calling thread's current reservation of the kind starts.
uint64_t GetSharedGeometryBufferOffset(int32_t kind);
// The kind's current buffer (null before its first reservation) and the reservation mode.
GfxBuffer* GetCurrentSharedGeometryBuffer(int32_t kind);
SharedGeometryReservationMode GetSharedGeometryReservationMode();

// A buffer the frame no longer writes (kind 1 vertex, any other index).
void ReleaseSharedGeometryBuffer(GfxBuffer* buffer, int32_t kind);
// The frame's end: the free buffers are deleted and those released during the frame take their
// place.
void ProcessReleasedSharedGeometryBuffers(GfxDevice& device);
// Deletes every thread's shared buffers (their scratch memory first) and empties the records,
// when they are the device's.
void ReleaseSharedGeometryRecordBuffers(GfxDevice& device);
// Shutdown: processes the released list, deletes every free buffer on the device, then releases
// every thread's shared buffers through the device's dynamic VBO (ReleaseAllBuffers, which also
// deletes the buffers queued with it). The next reservation decides the mode again.
void ReleaseSharedGeometryBuffers(GfxDevice& device);
// A device goes away after its back end deleted its buffers: the record forgets those of that
// device without touching them.
void ForgetSharedGeometryBuffersOf(const GfxDevice& device);
// Buffers waiting on the released list and on the free lists.
size_t GetReleasedSharedGeometryBufferCount();
size_t GetFreeSharedGeometryBufferCount();

// Both chunk buffers with one element; back ends call it when they start (GetChunkBuffer makes
// them on first use otherwise).
void CreateChunkBuffers(GfxDevice& device);
// The device's index buffer of quads drawn as triangles (v, v+1, v+2, v, v+2, v+3 for v = 0, 4,
// 8 ...): 16-bit for up to 16384 quads, made once; 32-bit for more, made again whenever it holds
// fewer quads than asked; null for more than 16384 quads without 32-bit index support.
GfxBuffer* GetQuadsIndexBuffer(GfxDevice& device, uint32_t quadCount);
