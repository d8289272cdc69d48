// The per-frame renderers that belong to one camera only (a canvas drawn in a particular
// camera's space adds its batches there): a map from camera instance ID to that camera's list,
// which culling takes with the scene's renderers and which is emptied after the camera renders.
// Buckets carry their own empty and erased marks, so every instance ID, the run-time IDs -1 and
// -2 included, can name a camera.
//
// Main thread. The registry lives from start-up to shutdown, each list as long as its camera,
// the renderers in it for one camera render.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/HashMap.h"

class IntermediateRenderers;

// Owns its lists: those still held at shutdown are destroyed with it.
class PerCameraIntermediateRendererMap
{
public:
    PerCameraIntermediateRendererMap();
    ~PerCameraIntermediateRendererMap();
    PerCameraIntermediateRendererMap(const PerCameraIntermediateRendererMap&) = delete;
    PerCameraIntermediateRendererMap& operator=(const PerCameraIntermediateRendererMap&) = delete;

    HashMap<int32_t, IntermediateRenderers*>& GetLists() { return m_Lists; }
    const HashMap<int32_t, IntermediateRenderers*>& GetLists() const { return m_Lists; }

private:
    HashMap<int32_t, IntermediateRenderers*> m_Lists;
};

// The one registry; null before start-up and after shutdown.
PerCameraIntermediateRendererMap* GetPerCameraIntermediateRenderers();

namespace PerCameraIntermediateRenderers
{
// The camera's list, made empty and inserted on first request.
IntermediateRenderers& GetOrCreate(PerCameraIntermediateRendererMap& registry, int32_t cameraID);
// Null for a camera without a list.
IntermediateRenderers* Find(const PerCameraIntermediateRendererMap& registry, int32_t cameraID);
// Takes the list when the camera has none yet (true); otherwise nothing, the caller keeps it.
bool Insert(PerCameraIntermediateRendererMap& registry, int32_t cameraID, IntermediateRenderers* list);
// Removes the camera's entry; true when it existed. The list is not destroyed.
bool Erase(PerCameraIntermediateRendererMap& registry, int32_t cameraID);
// Destroys the camera's renderers from index on; nothing (and no list made) for a camera
// without a list.
void ClearFrom(PerCameraIntermediateRendererMap& registry, int32_t cameraID, size_t index);
// Empties every camera's list, in bucket order.
void ClearAll(PerCameraIntermediateRendererMap& registry);
// The camera is destroyed: its list is emptied, destroyed and erased.
void Release(PerCameraIntermediateRendererMap& registry, int32_t cameraID);
} // namespace PerCameraIntermediateRenderers
