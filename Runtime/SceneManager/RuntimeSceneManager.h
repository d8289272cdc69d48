// The scenes the player knows about and which one is active. Every root transform belongs to
// one scene's root list. The scenes are those created at run time; the manager itself loads and
// unloads nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"

class Scene;
class Transform;

// Scenes are destroyed on the main thread only (destruction touches their roots): a last
// reference dropped on another thread (a load operation released on the loading thread or by
// a finaliser) hands the scene to the main thread's job list.
struct SceneReleaseOp
{
    static void Release(Scene* scene, MemLabelId label);
};

enum SceneLoadState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

// Reference counted: the scene manager holds one reference; load operations hold others across
// threads.
class Scene : public ThreadSharedObject<Scene, SceneReleaseOp>
{
public:
    Scene(MemLabelId label, int32_t handle);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A negative even number, never reused.
    int32_t GetHandle() const { return m_Handle; }
    SceneLoadState GetLoadState() const { return m_LoadState; }
    void SetLoadState(SceneLoadState state) { m_LoadState = state; }

    // Appends the transform when it is in no root list, and sets its scene.
    void AddRootTransform(Transform& transform);
    // Unlinks the transform from its scene's root list and clears its scene.
    static void RemoveRootTransform(Transform& transform);
    const dynamic_array<Transform*>& GetRoots() const { return m_Roots; }

private:
    int32_t m_Handle;
    SceneLoadState m_LoadState;
    dynamic_array<Transform*> m_Roots;
};

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // A loaded scene without path, appended to the scenes.
    Scene* CreateEmptyScene();
    // Only a loaded scene of this manager becomes active.
    void SetActiveScene(Scene* scene);
    // The active scene, else the most recently created loaded one, else null.
    Scene* GetActiveScene() const;
    Scene* GetSceneByHandle(int32_t handle) const;
    // Every scene whose state is not NotLoaded, in creation order.
    void GetLoadedScenes(dynamic_array<Scene*>& scenes) const;
    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return m_Scenes[index]; }

private:
    dynamic_array<Scene*> m_Scenes;
    Scene* m_ActiveScene;
};

// Made by the start-up (initialise callbacks), destroyed at clean-up.
RuntimeSceneManager& GetRuntimeSceneManager();
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
