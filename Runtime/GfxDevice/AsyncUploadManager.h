// The queue of texture and mesh data uploaded to the device in time slices while loading
// goes on. Nothing queues uploads, so a frame's slice has nothing to run.
#pragma once

class AsyncUploadManager
{
public:
    // Runs the uploads due this frame within the frame's upload time slice.
    void ExecuteAsyncUploadsForFrame() {}
};

// The process-wide manager (static storage, never freed).
AsyncUploadManager& GetAsyncUploadManager();
