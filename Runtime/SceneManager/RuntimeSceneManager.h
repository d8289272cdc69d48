// The scenes the player knows about, which one is active, and the special scene that holds the
// objects kept across scene loads ("DontDestroyOnLoad"). Every root transform belongs to one
// scene's root list.
//
// The requests that run load and unload operations or destroy objects (load, unload, the world
// teardown's drop) ask the loading layer above this one through ISceneLoader, which
// Runtime/PreloadManager/SceneLoading.cpp installs at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/LinkedList.h"
#include "Runtime/Utilities/SharedObject.h"

class GameObject;
class LoadSceneOperation;
class Object;
class Scene;
class Transform;
class UnloadSceneOperation;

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

enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirstScene = 2,
};

// Local physics flags of a load or of an empty scene.
enum LocalPhysicsMode : int32_t
{
    kLocalPhysics2D = 1 << 0,
    kLocalPhysics3D = 1 << 1,
};

// As the managed side passes it: mode 1 is additive, anything else single.
struct LoadSceneParameters
{
    int32_t loadSceneMode = 0;
    int32_t localPhysicsMode = 0;
};

// A scene's root transforms in list order. Intrusive (the node lives in the transform), so a
// root leaves it in constant time wherever it stands while the others keep their order.
class SceneRootList
{
public:
    class const_iterator
    {
    public:
        explicit const_iterator(const ListNode<Transform>* node) : m_Node(node) {}
        Transform* operator*() const { return m_Node->GetData(); }
        const_iterator& operator++()
        {
            m_Node = m_Node->GetNext();
            return *this;
        }
        bool operator==(const const_iterator& other) const { return m_Node == other.m_Node; }
        bool operator!=(const const_iterator& other) const { return m_Node != other.m_Node; }

    private:
        const ListNode<Transform>* m_Node;
    };

    SceneRootList() = default;
    SceneRootList(const SceneRootList&) = delete;
    SceneRootList& operator=(const SceneRootList&) = delete;

    size_t size() const { return m_Count; }
    bool empty() const { return m_Count == 0; }
    // Not on an empty list.
    Transform* front() const { return m_List.First()->GetData(); }
    Transform* back() const { return m_List.Last()->GetData(); }
    const_iterator begin() const { return const_iterator(m_List.First()); }
    const_iterator end() const { return const_iterator(m_List.End()); }
    // The node of the root steps places before the last (0: the last), null past the first.
    const ListNode<Transform>* NodeFromBack(size_t steps) const
    {
        const ListNode<Transform>* node = m_List.Last() != m_List.End() ? m_List.Last() : nullptr;
        for (; node != nullptr && steps != 0; --steps)
            node = NodeBefore(node);
        return node;
    }
    // The node of the root before node's, null for the first (or for null).
    const ListNode<Transform>* NodeBefore(const ListNode<Transform>* node) const
    {
        if (node == nullptr)
            return nullptr;
        node = node->GetPrevious();
        return node != m_List.End() ? node : nullptr;
    }

private:
    friend class Scene;
    List<Transform> m_List;
    size_t m_Count = 0;
};

// Reference counted: the scene manager holds one reference; load operations hold others across
// threads.
class Scene : public ThreadSharedObject<Scene, SceneReleaseOp>
{
public:
    static constexpr int kLevelManagerCount = 4; // manager-table slots 20 to 23
    static constexpr uint64_t kDefaultCullingMask = 0x8000000000000000ull;

    // The name is the path's last component without its extension.
    Scene(MemLabelId label, int32_t handle, const char* path = "", const char* sharedAssetsPath = "", int32_t buildIndex = -1);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    // A negative even number, never reused.
    int32_t GetHandle() const { return m_Handle; }
    SceneLoadState GetLoadState() const { return m_LoadState; }
    void SetLoadState(SceneLoadState state) { m_LoadState = state; }
    const basic_string& GetPath() const { return m_Path; }
    const basic_string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name; }
    const basic_string& GetSharedAssetsPath() const { return m_SharedAssetsPath; }
    int32_t GetBuildIndex() const { return m_BuildIndex; }
    uint64_t GetCullingMask() const { return m_CullingMask; }
    // The scene's 2D physics scene: 0 (the default one) unless it owns a local one; -1 once
    // the scene is taken down.
    int32_t GetPhysicsScene2D() const { return m_PhysicsScene2D; }
    void SetPhysicsScene2D(int32_t handle) { m_PhysicsScene2D = handle; }
    void SetPhysicsScene3D(int32_t handle) { m_PhysicsScene3D = handle; }

    // Level manager i (0: occlusion culling, 1: render, 2: lightmap, 3: navigation settings).
    int32_t GetLevelManagerID(int i) const { return m_LevelManagers[i]; }
    void SetLevelManagerID(int i, int32_t instanceID) { m_LevelManagers[i] = instanceID; }
    // The object (loaded on demand) of manager-table slot 20 to 23, or null.
    Object* GetLevelManager(int32_t managerSlot) const;

    // Objects of the scene file that are not game objects, components or level managers, and
    // script data objects.
    dynamic_array<int32_t>& GetEmbeddedObjects() { return m_EmbeddedObjects; }

    // Appends the transform when it is in no root list, and sets its scene.
    void AddRootTransform(Transform& transform);
    // Unlinks the transform from its scene's root list and clears its scene.
    static void RemoveRootTransform(Transform& transform);
    // Every root is unlinked and its scene cleared.
    void DetachAllRoots();
    const SceneRootList& GetRoots() const { return m_Roots; }
    // Moves every root to the end of the destination's list (their scene is set by the caller).
    void SpliceRootsInto(Scene& destination);

private:
    int32_t m_Handle;
    basic_string m_Path;
    basic_string m_Name;
    basic_string m_SharedAssetsPath;
    int32_t m_BuildIndex;
    SceneLoadState m_LoadState;
    int32_t m_LevelManagers[kLevelManagerCount];
    SceneRootList m_Roots;
    uint64_t m_CullingMask;
    int32_t m_PhysicsScene3D;
    int32_t m_PhysicsScene2D;
    dynamic_array<int32_t> m_EmbeddedObjects;
};

// A scene loaded or made with local physics (kLocalPhysics2D) gets a 2D physics scene of its
// own from the 2D physics module, when it is loaded.
void SceneCreateLocalPhysics(Scene& scene, int32_t localPhysicsMode);
// A local 2D physics scene (neither -1 nor the default one) is destroyed; both handles become -1.
void SceneDestroyLocalPhysics(Scene& scene);

class RuntimeSceneManager
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();
    RuntimeSceneManager(const RuntimeSceneManager&) = delete;
    RuntimeSceneManager& operator=(const RuntimeSceneManager&) = delete;

    // The first scene of the list with that handle, else the special scene, else null.
    virtual Scene* GetSceneByHandle(int32_t handle) const;
    // Every root of the source joins the destination, then the source is unloaded.
    virtual void MergeScenes(Scene* source, Scene* destination);

    Scene* GetSceneByBuildIndex(int32_t buildIndex) const;
    // A text without '/' matches a scene name ignoring ASCII case; names hold no '/', so a
    // path-shaped text finds no scene.
    Scene* GetSceneByName(const char* name) const;
    // The active scene, else the top of the activation stack, else null.
    Scene* GetActiveScene() const;
    // The scene whose activation runs (the top of the activation stack), or null.
    Scene* GetActivatingScene() const { return m_ActivationStack.empty() ? nullptr : m_ActivationStack.back(); }
    // Where a new root of no scene goes: the activating scene, else the active one.
    Scene* GetSceneForNewRoots() const { return GetActivatingScene() != nullptr ? GetActivatingScene() : GetActiveScene(); }
    // Every scene whose state is not NotLoaded, in creation order.
    void GetLoadedScenes(dynamic_array<Scene*>& scenes) const;
    // Loading and unloading scenes included; not the special scene.
    size_t GetSceneCount() const { return m_Scenes.size(); }
    Scene* GetSceneAt(size_t index) const { return m_Scenes[index]; }
    Scene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoadScene; }
    const dynamic_array<Scene*>& GetLoadingScenes() const { return m_LoadingScenes; }

    // A loaded scene without path, with default level managers.
    Scene* CreateEmptyScene(int32_t localPhysicsMode = 0);
    Scene* CreateAndActivateEmptyScene();
    // False when the scene is not loaded or already active.
    bool SetActiveScene(Scene* scene);
    // The first other loaded scene becomes active; false (logged) when there is none.
    bool SwitchActiveScene();
    bool CanUnloadScene(Scene* scene) const;
    // Moves a root game object (or a component's) to the special scene; a child is refused.
    bool DontDestroyOnLoad(Object* object);
    // Moves a root transform from its scene's roots to the destination's and announces the
    // change; nothing when it is there already.
    void MoveRootToScene(GameObject& gameObject, Transform& root, Scene& destination);

    // Null (logged) when the scene is not in the build settings.
    LoadSceneOperation* LoadSceneAsync(const char* name, int32_t buildIndex, const LoadSceneParameters& parameters, bool mustCompleteNextFrame);
    LoadSceneOperation* LoadSceneAsyncInternal(const char* path, const char* levelPath, const char* sharedAssetsPath, int32_t buildIndex,
        SceneLoadMode mode, int32_t localPhysicsMode, bool mustCompleteNextFrame, Scene** outScene = nullptr);
    // Synchronous: the whole preload queue completes first.
    Scene* LoadScene(const char* path, const char* levelPath, const char* sharedAssetsPath, int32_t buildIndex, SceneLoadMode mode,
        int32_t localPhysicsMode = 0);
    UnloadSceneOperation* UnloadSceneAsync(Scene* scene, int32_t options);
    bool UnloadScene(Scene* scene, int32_t options);

    // Used by the operations.
    void PushActivatingScene(Scene* scene);
    void SceneLoaded(Scene* scene, SceneLoadMode mode);
    // A load that could not read its scene: the scene leaves the loading list and the scene
    // list without any scene callback.
    void SceneLoadFailed(Scene* scene);
    bool UnloadSceneInternal(Scene* scene, int32_t options);
    bool RemoveScene(Scene* scene);
    // The instance IDs of every object reachable by strong references from the roots of the
    // special scene.
    void CollectDontDestroyOnLoadObjects(dynamic_array<int32_t>& instanceIDs) const;
    // The world teardown: loaded and unloading scenes are unloaded and released; loading ones
    // stay; no scene is active.
    void DropLoadedScenes();
    // Engine shutdown: every loading scene is unloaded and removed.
    void AbortLoadingScenes();

private:
    static void SceneUnloadedToScripts(int32_t handle);
    static void ActiveSceneChangedToScripts(Scene* previous, Scene* active);
    Scene* NewScene(const char* path, const char* sharedAssetsPath, int32_t buildIndex, int32_t localPhysicsMode);
    void RemoveFromLoadingScenes(Scene* scene);

    dynamic_array<Scene*> m_Scenes;
    dynamic_array<Scene*> m_LoadingScenes;
    Scene* m_ActiveScene;
    dynamic_array<Scene*> m_ActivationStack;
    Scene* m_DontDestroyOnLoadScene;
};

// The four level managers of a scene made from an awake queue's first bucket: the first
// LevelGameManager of each manager class; a second logs "Multiple managers are loaded of type:
// %s"; a class without one gets a default object (classes without a factory in this build are
// skipped, logged once per class).
void CreateLevelManagers(Scene& scene, Object* const* candidates, size_t count);

// What the scene requests need of the loading layer (Runtime/PreloadManager), which installs
// it at start-up: the build's scene list, the load and unload operations, and the destruction
// of a scene's objects.
class ISceneLoader
{
public:
    // The build-settings index of the scene of buildIndex or, for -1, of the scene named name;
    // -1 when the build has none. path and levelPath get the scene's paths.
    virtual int32_t FindBuildScene(const char* name, int32_t buildIndex, basic_string& path, basic_string& levelPath) const = 0;
    // Queues the load of the scene from its level file and, for a single load, the collection
    // of unused assets right after it. The operation comes with the creator's reference.
    virtual LoadSceneOperation* QueueLoad(Scene* scene, const char* levelPath, SceneLoadMode mode, bool mustCompleteNextFrame) const = 0;
    // Completes every queued operation, then drops the creator's reference on the operation.
    // False when the load failed.
    virtual bool CompleteNow(LoadSceneOperation* operation) const = 0;
    // Queues the unload of the scene of the handle; the operation comes with the creator's
    // reference.
    virtual UnloadSceneOperation* QueueUnload(int32_t sceneHandle, int32_t options) const = 0;
    // Destroys an object of a scene with its hierarchy and dependents.
    virtual void DestroySceneObject(Object* object) const = 0;
    // Bracket a run of DestroySceneObject calls (a scene's roots), so that the loading layer can
    // hand their memory to the deletion thread in larger batches.
    virtual void BeginDestroyingSceneObjects() const = 0;
    virtual void EndDestroyingSceneObjects() const = 0;

protected:
    ~ISceneLoader() = default;
};

// Null removes the loader.
void SetSceneLoader(const ISceneLoader* loader);

// Made by the start-up (initialise callbacks), destroyed at clean-up.
RuntimeSceneManager& GetRuntimeSceneManager();
RuntimeSceneManager* GetRuntimeSceneManagerPtr();
