#include "Runtime/GfxDevice/AsyncUploadManager.h"

AsyncUploadManager& GetAsyncUploadManager()
{
    static AsyncUploadManager s_Manager;
    return s_Manager;
}

void AsyncUploadManager::ProcessUploads(GfxDevice&, int32_t, const AsyncUploadBufferSettings&)
{
}

void AsyncUploadManager::WaitForUploads(GfxDevice&, const AsyncUploadFence&, const AsyncUploadBufferSettings&)
{
}
