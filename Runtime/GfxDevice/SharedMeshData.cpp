#include "Runtime/GfxDevice/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"

void SharedBoneMatrices::SyncFence()
{
    if (fence.IsValid())
        SyncJobGroupHandle(fence);
}
