// Shared by the culling suites (and the managed test host): one camera's culling of the renderer
// scene done the way a camera's cull does it (its culling inputs, the scene's and its own node lists, the
// raised culling counters, the visible lists, CullScene), a job queue of a chosen worker count,
// and the brute-force box test the culling jobs are checked against.
#pragma once
#include <vector>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Graphics/PerCameraIntermediateRenderers.h"
#include "Runtime/Jobs/JobSystem.h"

namespace cullingtest
{
// The node lists of the scene: its static and dynamic nodes, its per-frame renderers and the
// camera's own; no extension lists.
inline void FillSceneNodeLists(SceneCullingParameters& parameters, const RendererScene& scene, const Camera& camera)
{
    ::FillSceneNodeLists(parameters, const_cast<RendererScene&>(scene), camera.GetInstanceID());
}

// What a camera's cull does with the scene (no culling groups here); lights are culled when
// asked.
inline void CullWithCamera(const Camera& camera, CullResults& results, bool cullLights = false)
{
    RendererScene& scene = GetRendererScene();
    PrepareCullResults(results, nullptr);
    SceneCullingParameters& parameters = results.GetSceneCullingParameters();
    camera.CalculateCullingParameters(parameters);
    FillSceneNodeLists(parameters, scene, camera);
    parameters.cullLights = cullLights ? 1 : 0;
    parameters.cullReflectionProbes = cullLights ? 1 : 0;
    scene.SetCullingInProgress(true);
    AllocateVisibleIndexLists(results);
    CullScene(results);
    scene.SetCullingInProgress(false);
    scene.ApplyPendingChanges();
}

// The main job queue with the given workers (none for 0) while the scope lives; a queue that
// ran before is taken down first and made again afterwards with its worker count.
class WorkerScope
{
public:
    explicit WorkerScope(int32_t workers) : m_Previous(IsJobQueueCreated() ? int32_t(GetJobQueueWorkerCount()) : -1)
    {
        if (m_Previous >= 0)
            DestroyJobQueue();
        if (workers > 0)
            CreateJobQueue("Job", "Worker", workers);
    }
    ~WorkerScope()
    {
        if (IsJobQueueCreated())
            DestroyJobQueue();
        if (m_Previous >= 0)
            CreateJobQueue("Job", "Worker", m_Previous);
    }
    WorkerScope(const WorkerScope&) = delete;
    WorkerScope& operator=(const WorkerScope&) = delete;

private:
    int32_t m_Previous;
};

// The reference: a box is culled when for some plane n.c + d + |n|.e < 0.
inline bool BoxSeenByPlanes(const AABB& box, const Plane* planes, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Plane& p = planes[i];
        const float reach = std::fabs(p.normal.x) * box.m_Extent.x + std::fabs(p.normal.y) * box.m_Extent.y + std::fabs(p.normal.z) * box.m_Extent.z;
        if (Dot(p.normal, box.m_Center) + p.distance + reach < 0.0f)
            return false;
    }
    return true;
}

inline std::vector<int32_t> VisibleOf(const IndexList& list)
{
    return std::vector<int32_t>(list.indices, list.indices + list.size);
}
} // namespace cullingtest
