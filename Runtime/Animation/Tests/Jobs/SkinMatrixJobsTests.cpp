// The skin-matrix hook on job workers, as the renderer's skinning jobs run it: requests that own
// themselves, one shared mesh data reference each, released concurrently (SkinMatrices, in the
// suite that ThreadSanitizer runs).
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Animation/Animator/AnimationModule.h"
#include "Runtime/Animation/AnimatorSkinMatrix.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Testing/LogCollector.h"

namespace
{
constexpr int kRequests = 64;
constexpr int kBones = 4;

// The last reference's release stands for the destruction.
class SharedBindPoses : public ISkinnedMeshData
{
public:
    const Matrix4x4f* GetBindPoses() const override { return nullptr; }
    uint32_t GetBindPoseCount() const override { return 0; }
    void ReleaseReference() const override
    {
        if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
            destroyed.fetch_add(1, std::memory_order_relaxed);
    }

    mutable std::atomic<int> references{kRequests};
    mutable std::atomic<int> destroyed{0};
};

struct Batch
{
    SkinMatrixRequest* requests[kRequests];
};

void RunRequest(void* userData, uint32_t index)
{
    AnimatorSkinMatrixJob(static_cast<Batch*>(userData)->requests[index]);
}
} // namespace

TEST(SkinMatrices, OwnedRequestsOnJobWorkersReleaseTheMeshDataOnce)
{
    const bool hadQueue = IsJobQueueCreated();
    if (!hadQueue)
        CreateJobQueue("Job", "Job.Worker", 8);
    SharedBindPoses mesh;
    const uint16_t bones[kBones] = {0, 1, 2, 3};
    alignas(16) static float outputs[kRequests][16 * kBones];
    Batch batch;
    for (int i = 0; i < kRequests; ++i)
    {
        std::fill_n(outputs[i], 16 * kBones, 9.0f);
        batch.requests[i] = KESTU_NEW(SkinMatrixRequest, MemLabelIdentifier::TempJobAlloc);
        *batch.requests[i] = SkinMatrixRequest{nullptr, bones, 0, kBones, &mesh, 0, nullptr, 0, 1, outputs[i]};
    }
    {
        LogCollector log(LogCollector::kQuietConsole);
        JobGroupHandle handle;
        ScheduleJobForEach(handle, &RunRequest, &batch, kRequests);
        SyncJobGroupHandle(handle);
        EXPECT_EQ(kRequests, log.Count("no animated pose. thread failure."));
    }
    EXPECT_EQ(0, mesh.references.load());
    EXPECT_EQ(1, mesh.destroyed.load());
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < kRequests; ++i)
        for (int b = 0; b < kBones; ++b)
            for (int k = 0; k < 16; ++k)
                ASSERT_EQ(identity[k], outputs[i][16 * b + k]) << i << " " << b << " " << k;
    if (!hadQueue)
        DestroyJobQueue();
}
