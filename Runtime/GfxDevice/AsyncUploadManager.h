// The queue of texture and mesh data uploaded to the device in time slices while loading goes
// on. Nothing queues uploads yet, so a frame's slice and a wait for an upload have nothing to run.
#pragma once
#include <cstdint>

class GfxDevice;

// The time-sliced upload's buffer size and whether its buffer persists between slices.
struct AsyncUploadBufferSettings
{
    uint32_t bufferSizeMB = 4;
    uint8_t persistentBuffer = 0;
};

// Identifies one queued upload; reached once every upload queued before it has run.
struct AsyncUploadFence
{
    uint64_t commandID = 0;
    uint64_t reserved = 0;
};

class AsyncUploadManager
{
public:
    // Runs the uploads due this frame within the frame's upload time slice.
    void ExecuteAsyncUploadsForFrame() {}
    // Runs queued uploads on the device until the time slice (milliseconds) is spent.
    void ProcessUploads(GfxDevice& device, int32_t timeSliceMs, const AsyncUploadBufferSettings& settings);
    // Runs uploads in 2 ms slices until the fence is reached.
    void WaitForUploads(GfxDevice& device, const AsyncUploadFence& fence, const AsyncUploadBufferSettings& settings);
};

// The process-wide manager (static storage, never freed).
AsyncUploadManager& GetAsyncUploadManager();
