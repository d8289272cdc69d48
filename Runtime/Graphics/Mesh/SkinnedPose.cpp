#include "Runtime/Graphics/Mesh/SkinnedPose.h"
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"

SkinnedPose* SkinnedPose::Create(int32_t boneCount, int32_t blendShapeCount)
{
    if (boneCount < 0 || blendShapeCount < 0)
    {
        ErrorStringMsg("Skinned pose asked for %d bones and %d blend-shape weights", int(boneCount), int(blendShapeCount));
        return nullptr;
    }
    const size_t matrixCount = boneCount > 0 ? size_t(boneCount) : 1;
    const size_t size = kHeaderSize + sizeof(Matrix4x4f) * matrixCount + sizeof(float) * size_t(blendShapeCount);
    uint8_t* memory = static_cast<uint8_t*>(KESTU_MALLOC_ALIGNED(MemLabelIdentifier::TempJobAlloc, size, 64));
    if ((reinterpret_cast<uintptr_t>(memory) & 63) != 0)
        ErrorString("cachedPose should be cache line aligned");
    SkinnedPose* pose = new (memory) SkinnedPose();
    pose->boneCount = boneCount;
    pose->boneMatrices = reinterpret_cast<Matrix4x4f*>(memory + kHeaderSize);
    new (pose->boneMatrices) Matrix4x4f(Matrix4x4f::identity);
    if (blendShapeCount != 0)
    {
        pose->blendShapeWeights = reinterpret_cast<float*>(memory + kHeaderSize + sizeof(Matrix4x4f) * matrixCount);
        pose->blendShapeWeightCount = blendShapeCount;
    }
    return pose;
}

void SkinnedPose::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (fence.IsValid())
        SyncJobGroupHandle(fence);
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    this->~SkinnedPose();
    KESTU_FREE(MemLabelIdentifier::TempJobAlloc, this);
}
