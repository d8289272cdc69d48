// What the 2D physics benchmarks share: a nanosecond clock for hand-timed sides, the job queue
// with a given worker count, and the manager's default scene.
#pragma once
#include <chrono>
#include <cstdint>
#include "Modules/Physics2D/Public/PhysicsManager2D.h"
#include "Runtime/Jobs/JobSystem.h"

namespace physics2dbench
{
inline double NowNanoseconds()
{
    return double(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// No queue for 0 workers.
inline void UseWorkers(int32_t workers)
{
    if (IsJobQueueCreated() && int32_t(GetJobQueueWorkerCount()) == workers)
        return;
    if (IsJobQueueCreated())
        DestroyJobQueue();
    if (workers > 0)
        CreateJobQueue("Job", "Worker", workers);
}

inline PhysicsManager2D& Manager()
{
    return *GetPhysicsManager2D();
}

inline PhysicsScene2D& DefaultScene()
{
    return *Manager().GetPhysicsScene(Manager().DefaultPhysicsSceneHandle());
}
} // namespace physics2dbench
