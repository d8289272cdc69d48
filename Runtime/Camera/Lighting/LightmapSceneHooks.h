// Lighting of scenes loaded additively: every scene carries its own lightmap and render settings,
// but renderers index the lightmaps of the active settings only. On an additive load the scene's
// lightmaps and GI mapping are appended to the active settings and its renderers' indices moved
// past what was there; on unload the block goes and the indices behind it move back. The
// registry keeps each loaded scene's two lighting managers.
//
// Main thread only: the hooks run during scene integration and unloading.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/HashMap.h"

class LightmapSettings;
class Object;
class RenderSettings;
class Renderer;
class Scene;

class LightmapSceneRegistry
{
public:
    // Start-up and shutdown: the registry and its four global hooks.
    static void Initialize();
    static void Cleanup();
    // Null outside start-up and shutdown.
    static LightmapSceneRegistry* Get();

    LightmapSceneRegistry();

    // Stores each non-null manager under the scene, replacing an earlier one.
    void Register(int32_t sceneHandle, LightmapSettings* lightmaps, RenderSettings* render);
    void Unregister(int32_t sceneHandle);
    void Clear();
    // The registered manager while it is loaded, else null.
    LightmapSettings* FindLightmapSettings(int32_t sceneHandle) const;
    RenderSettings* FindRenderSettings(int32_t sceneHandle) const;
    size_t GetSceneCount() const { return m_LightmapSettings.size() + m_RenderSettings.size(); }

private:
    // Instance IDs: the managers are destroyed by the scene, not by the registry.
    HashMap<int32_t, int32_t> m_LightmapSettings;
    HashMap<int32_t, int32_t> m_RenderSettings;
};

// The scene-loaded hook: loadedObjects is the loader's object list, mode the scene load mode.
void OnSceneLoaded(int32_t sceneHandle, void* loadedObjects, int32_t mode);
void OnSceneUnloaded(int32_t sceneHandle);
// The active-scene change: the new active scene's lightmap settings take the accumulated ones.
void CopyLightmapSettingsToNewActiveScene(Scene* previous, Scene* active);
// Empties the registry.
void ResetSceneLightingRegistry();

// Moves the baked and real-time lightmap indices of the renderers by the two shifts.
void ShiftLightmapIndices(Renderer* const* renderers, size_t count, uint64_t bakedShift, uint64_t realtimeShift);
// The first of the objects that is (or derives from) the class; null when none.
LightmapSettings* FindSceneLightmapSettings(Object* const* objects, size_t count);
RenderSettings* FindSceneRenderSettings(Object* const* objects, size_t count);
// Every loaded renderer that lives in a scene (not in an asset file).
void CollectLoadedRenderers(dynamic_array<Renderer*>& renderers);
