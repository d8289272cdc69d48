// The process-wide shared geometry buffers that geometry jobs write into: buffers released
// during a frame wait on a list until the frame's end, then go to a free list by kind (vertex
// 1, index 0) for reuse; at shutdown every one is deleted on the device.
#pragma once
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

// A buffer the frame no longer writes (kind 1 vertex, 0 index); it is reused from the next frame.
void ReleaseSharedGeometryBuffer(GfxBuffer* buffer, int32_t kind);
// The frame's end: the buffers released during the frame join the free lists.
void ProcessReleasedSharedGeometryBuffers(GfxDevice& device);
// Shutdown: processes the released list, deletes every free buffer on the device, then the
// buffers the device's dynamic VBO queued for release.
void ReleaseSharedGeometryBuffers(GfxDevice& device);
// Buffers waiting on the released list and on the free lists.
size_t GetReleasedSharedGeometryBufferCount();
size_t GetFreeSharedGeometryBufferCount();
