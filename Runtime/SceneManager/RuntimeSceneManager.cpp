#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include <algorithm>
#include <set>
#include <string_view>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/Physics2DInterface.h"
#include "Runtime/SceneManager/SceneChangeNotification.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Serialize/ReferenceCollection.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/Word.h"

namespace
{
RuntimeSceneManager* s_SceneManager = nullptr;
const ISceneLoader* s_SceneLoader = nullptr;

const ISceneLoader& GetSceneLoader()
{
    Assert(s_SceneLoader != nullptr);
    return *s_SceneLoader;
}

void CreateSceneManager(void*)
{
    if (s_SceneManager == nullptr)
        s_SceneManager = KESTU_NEW(RuntimeSceneManager, MemLabelIdentifier::SceneManager);
}

void DestroySceneManager(void*)
{
    KESTU_DELETE(s_SceneManager, MemLabelIdentifier::SceneManager);
    s_SceneManager = nullptr;
}

InitCleanupCallback s_SceneManagerCallbacks(&CreateSceneManager, &DestroySceneManager, 0);

void DeleteScene(void* scene)
{
    Scene* released = static_cast<Scene*>(scene);
    KESTU_DELETE(released, released->GetMemoryLabel());
}

// The last component of the path without its extension.
basic_string SceneNameFromPath(const char* path)
{
    std::string_view text(path);
    const size_t slash = text.rfind('/');
    if (slash != std::string_view::npos)
        text.remove_prefix(slash + 1);
    const size_t dot = text.rfind('.');
    if (dot != std::string_view::npos)
        text.remove_suffix(text.size() - dot);
    return basic_string(text.data(), text.size());
}

void InvokeSceneMethod(ScriptingMethodPtr method, int32_t first, int32_t second, bool withSecond)
{
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.Arguments().AddInt(first);
    if (withSecond)
        invocation.Arguments().AddInt(second);
    ScriptingExceptionPtr exception = nullptr; // logged by the invocation
    invocation.Invoke(&exception);
}
}

void SetSceneLoader(const ISceneLoader* loader)
{
    s_SceneLoader = loader;
}

void SceneReleaseOp::Release(Scene* scene, MemLabelId label)
{
    // Without a job system there is no main-thread list to defer to.
    if (!Thread::CurrentThreadIsMainThread() && IsJobQueueCreated())
    {
        GetBackgroundJobQueue().ScheduleMainThreadJob(&DeleteScene, scene);
        return;
    }
    KESTU_DELETE(scene, label);
}

Scene::Scene(MemLabelId label, int32_t handle, const char* path, const char* sharedAssetsPath, int32_t buildIndex)
    : ThreadSharedObject<Scene, SceneReleaseOp>(label)
    , m_Handle(handle), m_Path(path, MemLabelIdentifier::SceneManager), m_Name(SceneNameFromPath(path))
    , m_SharedAssetsPath(sharedAssetsPath, MemLabelIdentifier::SceneManager), m_BuildIndex(buildIndex)
    , m_LoadState(kSceneNotLoaded), m_LevelManagers{0, 0, 0, 0}
    , m_CullingMask(kDefaultCullingMask), m_PhysicsScene3D(0), m_PhysicsScene2D(0), m_EmbeddedObjects(MemLabelIdentifier::DynamicArray)
{
}

Scene::~Scene()
{
    // Roots that outlive their scene are in no scene.
    DetachAllRoots();
    SceneDestroyLocalPhysics(*this);
}

void SceneCreateLocalPhysics(Scene& scene, int32_t localPhysicsMode)
{
    // This build has no 3D physics module: only the 2D scene is made.
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    if ((localPhysicsMode & kLocalPhysics2D) != 0 && physics != nullptr)
        scene.SetPhysicsScene2D(physics->CreatePhysicsScene());
}

void SceneDestroyLocalPhysics(Scene& scene)
{
    const int32_t handle = scene.GetPhysicsScene2D();
    IPhysics2D* physics = GetModuleInterface<IPhysics2D>();
    if (physics != nullptr && handle != kInvalidPhysicsSceneHandle2D && handle != physics->DefaultPhysicsSceneHandle())
        physics->DestroyPhysicsScene(handle);
    scene.SetPhysicsScene2D(kInvalidPhysicsSceneHandle2D);
    scene.SetPhysicsScene3D(kInvalidPhysicsSceneHandle2D);
}

Object* Scene::GetLevelManager(int32_t managerSlot) const
{
    if (managerSlot < kOcclusionCullingSettings || managerSlot >= kManagerCount)
        return nullptr;
    const int32_t instanceID = m_LevelManagers[managerSlot - kOcclusionCullingSettings];
    return instanceID != 0 ? static_cast<Object*>(PPtr<Object>(instanceID)) : nullptr;
}

void Scene::AddRootTransform(Transform& transform)
{
    if (transform.GetRootScene() != nullptr)
        return;
    m_Roots.m_List.PushBack(transform.GetRootNodeInternal());
    ++m_Roots.m_Count;
    transform.SetRootSceneInternal(this);
}

void Scene::RemoveRootTransform(Transform& transform)
{
    Scene* scene = transform.GetRootScene();
    if (scene == nullptr)
        return;
    ListNode<Transform>& node = transform.GetRootNodeInternal();
    if (node.IsInList())
    {
        node.Unlink();
        --scene->m_Roots.m_Count;
    }
    transform.SetRootSceneInternal(nullptr);
}

void Scene::DetachAllRoots()
{
    for (Transform* root : m_Roots)
        root->SetRootSceneInternal(nullptr);
    m_Roots.m_List.Clear();
    m_Roots.m_Count = 0;
}

void Scene::SpliceRootsInto(Scene& destination)
{
    destination.m_Roots.m_List.SpliceBack(m_Roots.m_List);
    destination.m_Roots.m_Count += m_Roots.m_Count;
    m_Roots.m_Count = 0;
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(MemLabelIdentifier::DynamicArray), m_LoadingScenes(MemLabelIdentifier::DynamicArray), m_ActiveScene(nullptr)
    , m_ActivationStack(MemLabelIdentifier::DynamicArray)
{
    m_DontDestroyOnLoadScene = KESTU_NEW(Scene, MemLabelIdentifier::SceneManager, MemLabelIdentifier::SceneManager, AllocateNextLowestInstanceID(),
        "DontDestroyOnLoad");
    m_DontDestroyOnLoadScene->SetLoadState(kSceneLoaded);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneUnloaded.Register(&SceneUnloadedToScripts);
    callbacks.activeSceneChanged.Register(&ActiveSceneChangedToScripts);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneUnloaded.Unregister(&SceneUnloadedToScripts);
    callbacks.activeSceneChanged.Unregister(&ActiveSceneChangedToScripts);
    for (Scene* scene : m_LoadingScenes)
        scene->Release();
    for (Scene* scene : m_Scenes)
        scene->Release();
    m_DontDestroyOnLoadScene->Release();
}

void RuntimeSceneManager::SceneUnloadedToScripts(int32_t handle)
{
    InvokeSceneMethod(GetCoreScriptingClasses().sceneManagerInternal_SceneUnloaded, handle, 0, false);
}

void RuntimeSceneManager::ActiveSceneChangedToScripts(Scene* previous, Scene* active)
{
    InvokeSceneMethod(GetCoreScriptingClasses().sceneManagerInternal_ActiveSceneChanged, previous != nullptr ? previous->GetHandle() : 0,
        active != nullptr ? active->GetHandle() : 0, true);
}

Scene* RuntimeSceneManager::NewScene(const char* path, const char* sharedAssetsPath, int32_t buildIndex, int32_t localPhysicsMode)
{
    Scene* scene = KESTU_NEW(Scene, MemLabelIdentifier::SceneManager, MemLabelIdentifier::SceneLoad, AllocateNextLowestInstanceID(), path,
        sharedAssetsPath, buildIndex);
    m_Scenes.push_back(scene);
    SceneCreateLocalPhysics(*scene, localPhysicsMode);
    return scene;
}

Scene* RuntimeSceneManager::CreateAndActivateEmptyScene()
{
    Scene* scene = CreateEmptyScene(0);
    SetActiveScene(scene);
    return scene;
}

Scene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    if (m_DontDestroyOnLoadScene->GetHandle() == handle)
        return m_DontDestroyOnLoadScene;
    return nullptr;
}

Scene* RuntimeSceneManager::GetSceneByBuildIndex(int32_t buildIndex) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetBuildIndex() == buildIndex)
            return scene;
    return nullptr;
}

Scene* RuntimeSceneManager::GetSceneByName(const char* name) const
{
    const std::string_view wanted(name);
    for (Scene* scene : m_Scenes)
        if (scene->GetName().size() == wanted.size() && StrNICmp(scene->GetName().c_str(), name, wanted.size()) == 0)
            return scene;
    return nullptr;
}

Scene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    return m_ActivationStack.empty() ? nullptr : m_ActivationStack.back();
}

void RuntimeSceneManager::GetLoadedScenes(dynamic_array<Scene*>& scenes) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadState() != kSceneNotLoaded)
            scenes.push_back(scene);
}

bool RuntimeSceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || scene->GetLoadState() != kSceneLoaded || scene == m_ActiveScene)
        return false;
    Scene* previous = m_ActiveScene;
    m_ActiveScene = scene;
    for (int i = 0; i < Scene::kLevelManagerCount; ++i)
        if (Object* manager = scene->GetLevelManager(kOcclusionCullingSettings + i))
            SetManagerPtrInContext(kOcclusionCullingSettings + i, manager);
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous, scene);
    return true;
}

bool RuntimeSceneManager::SwitchActiveScene()
{
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadState() == kSceneLoaded && scene != m_ActiveScene)
            return SetActiveScene(scene);
    ErrorStringMsg("SwitchActiveScene: Could not find a loaded scene to set as new active scene. Current active scene: '%s'. Please report a bug.",
        m_ActiveScene != nullptr ? m_ActiveScene->GetName().c_str() : "");
    return false;
}

bool RuntimeSceneManager::CanUnloadScene(Scene* scene) const
{
    if (scene == nullptr || std::find(m_Scenes.begin(), m_Scenes.end(), scene) == m_Scenes.end())
        return false;
    switch (scene->GetLoadState())
    {
        case kSceneNotLoaded: return true;
        case kSceneLoading:
        case kSceneUnloading: return false;
        default: break;
    }
    size_t loaded = 0;
    for (Scene* other : m_Scenes)
        loaded += other->GetLoadState() == kSceneLoaded ? 1 : 0;
    if (loaded == 1)
    {
        WarningStringMsg("Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
            scene->GetPath().c_str(), scene->GetBuildIndex());
        return false;
    }
    return true;
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = nullptr;
    if (object != nullptr && object->Is<GameObject>())
        gameObject = static_cast<GameObject*>(object);
    else if (object != nullptr && object->Is<Kestu::Component>())
        gameObject = static_cast<Kestu::Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->QueryTransform();
    if (transform == nullptr || transform->GetParent() != nullptr)
    {
        WarningStringMsg("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
        return false;
    }
    MoveRootToScene(*gameObject, *transform, *m_DontDestroyOnLoadScene);
    return true;
}

void RuntimeSceneManager::MoveRootToScene(GameObject& gameObject, Transform& root, Scene& destination)
{
    Scene* previous = root.GetRootScene();
    if (previous == &destination)
        return;
    Scene::RemoveRootTransform(root);
    destination.AddRootTransform(root);
    NotifyGameObjectSceneChanged(gameObject, &destination, previous);
}

void RuntimeSceneManager::PushActivatingScene(Scene* scene)
{
    m_ActivationStack.push_back(scene);
}

void RuntimeSceneManager::RemoveFromLoadingScenes(Scene* scene)
{
    dynamic_array<Scene*>::iterator loading = std::find(m_LoadingScenes.begin(), m_LoadingScenes.end(), scene);
    if (loading != m_LoadingScenes.end())
    {
        m_LoadingScenes.erase(loading);
        scene->Release();
    }
}

void RuntimeSceneManager::SceneLoaded(Scene* scene, SceneLoadMode mode)
{
    if (!m_ActivationStack.empty())
        m_ActivationStack.back()->SetLoadState(kSceneLoaded);
    RemoveFromLoadingScenes(scene);
    Scene* popped = nullptr;
    if (!m_ActivationStack.empty())
    {
        popped = m_ActivationStack.back();
        m_ActivationStack.pop_back();
    }
    if (m_ActiveScene == nullptr && popped != nullptr)
        SetActiveScene(popped);
    InvokeSceneMethod(GetCoreScriptingClasses().sceneManagerInternal_SceneLoaded, scene->GetHandle(), int32_t(mode), true);
}

void RuntimeSceneManager::SceneLoadFailed(Scene* scene)
{
    RemoveFromLoadingScenes(scene);
    scene->SetLoadState(kSceneNotLoaded);
    RemoveScene(scene);
}

bool RuntimeSceneManager::RemoveScene(Scene* scene)
{
    dynamic_array<Scene*>::iterator it = std::find(m_Scenes.begin(), m_Scenes.end(), scene);
    if (it == m_Scenes.end())
        return false;
    m_Scenes.erase(it);
    if (m_ActiveScene == scene)
        m_ActiveScene = nullptr;
    scene->Release();
    return true;
}

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(dynamic_array<int32_t>& instanceIDs) const
{
    instanceIDs.clear();
    std::set<int32_t> reached;
    for (Transform* root : m_DontDestroyOnLoadScene->GetRoots())
        if (GameObject* gameObject = root->GetGameObjectPtr())
            CollectObjectReferences(*gameObject, reached);
    for (int32_t instanceID : reached)
        instanceIDs.push_back(instanceID);
}

void CreateLevelManagers(Scene& scene, Object* const* candidates, size_t count)
{
    const ManagerTable& table = GetManagerTable();
    for (int i = 0; i < Scene::kLevelManagerCount; ++i)
    {
        const int32_t slot = kOcclusionCullingSettings + i;
        const TypeRecord* type = table.m_ManagerClasses[slot];
        Object* found = nullptr;
        for (size_t c = 0; c < count && type != nullptr; ++c)
        {
            Object* candidate = candidates[c];
            if (candidate == nullptr || candidate->GetType() != type || !candidate->Is<LevelGameManager>())
                continue;
            if (found == nullptr)
                found = candidate;
            else
                ErrorStringMsg("Multiple managers are loaded of type: %s", type->className);
        }
        if (found == nullptr)
        {
            // Classes this build does not have are left out of the scene: content holds none.
            if (type == nullptr || type->factory == nullptr)
            {
                scene.SetLevelManagerID(i, 0);
                continue;
            }
            found = ProduceObject(type, type, 0, MemLabelIdentifier::BaseObject, ObjectCreationMode::Main);
            if (found == nullptr)
            {
                scene.SetLevelManagerID(i, 0);
                continue;
            }
            found->Reset();
            found->PostLoad(kPostLoadModeCreated);
            found->SetName(type->className);
        }
        scene.SetLevelManagerID(i, found->GetInstanceID());
    }
}

Scene* RuntimeSceneManager::CreateEmptyScene(int32_t localPhysicsMode)
{
    Scene* scene = KESTU_NEW(Scene, MemLabelIdentifier::SceneManager, MemLabelIdentifier::SceneManager, AllocateNextLowestInstanceID());
    m_Scenes.push_back(scene);
    SceneCreateLocalPhysics(*scene, localPhysicsMode);
    CreateLevelManagers(*scene, nullptr, 0);
    scene->SetLoadState(kSceneLoaded);
    return scene;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsync(const char* name, int32_t buildIndex, const LoadSceneParameters& parameters,
    bool mustCompleteNextFrame)
{
    basic_string path;
    basic_string levelPath;
    const int32_t resolvedIndex = GetSceneLoader().FindBuildScene(name, buildIndex, path, levelPath);
    if (path.empty() && levelPath.empty())
    {
        if (buildIndex >= 0)
            ErrorStringMsg("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings...",
                buildIndex);
        else if (name != nullptr && name[0] != '\0')
            ErrorStringMsg("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...",
                name);
        else
            ErrorStringMsg("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex);
        return nullptr;
    }
    const basic_string sharedAssetsPath = FormatString("sharedassets%d.assets", int(resolvedIndex));
    const SceneLoadMode mode = parameters.loadSceneMode == 1 ? kSceneLoadAdditive : kSceneLoadSingle;
    return LoadSceneAsyncInternal(path.c_str(), levelPath.c_str(), sharedAssetsPath.c_str(), resolvedIndex, mode, parameters.localPhysicsMode,
        mustCompleteNextFrame);
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncInternal(const char* path, const char* levelPath, const char* sharedAssetsPath,
    int32_t buildIndex, SceneLoadMode mode, int32_t localPhysicsMode, bool mustCompleteNextFrame, Scene** outScene)
{
    Scene* scene = NewScene(path, sharedAssetsPath, buildIndex, localPhysicsMode);
    scene->SetLoadState(kSceneLoading);
    scene->AddRef();
    m_LoadingScenes.push_back(scene);
    LoadSceneOperation* operation = GetSceneLoader().QueueLoad(scene, levelPath, mode, mustCompleteNextFrame);
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

Scene* RuntimeSceneManager::LoadScene(const char* path, const char* levelPath, const char* sharedAssetsPath, int32_t buildIndex, SceneLoadMode mode,
    int32_t localPhysicsMode)
{
    Scene* scene = nullptr;
    LoadSceneOperation* operation = LoadSceneAsyncInternal(path, levelPath, sharedAssetsPath, buildIndex, mode, localPhysicsMode, true, &scene);
    return GetSceneLoader().CompleteNow(operation) ? scene : nullptr;
}

UnloadSceneOperation* RuntimeSceneManager::UnloadSceneAsync(Scene* scene, int32_t options)
{
    if (!CanUnloadScene(scene))
        return nullptr;
    if (scene == m_ActiveScene && !SwitchActiveScene())
        return nullptr;
    scene->SetLoadState(kSceneUnloading);
    return GetSceneLoader().QueueUnload(scene->GetHandle(), options);
}

bool RuntimeSceneManager::UnloadScene(Scene* scene, int32_t options)
{
    if (!CanUnloadScene(scene))
        return false;
    scene->SetLoadState(kSceneUnloading);
    const bool unloaded = UnloadSceneInternal(scene, options);
    RemoveScene(scene);
    return unloaded;
}

namespace
{
// A storage of one or a few transforms spans about this much.
constexpr size_t kSmallStorageBytes = 256;

// Unloading a large scene waits mostly on memory: each step asks the cache, from the live root
// list, for what the next roots' destruction reads first, one stage further per root (its
// transform, its game object, their registry entries, components and storage). Its nearest stage
// is the root after next: one root's destruction is too short to hide a miss on memory. Hints only.
void PrefetchRootsToDestroy(const SceneRootList& roots)
{
    // One walk back over the nodes, which are in the cache by now.
    const ListNode<Transform>* const second = roots.NodeFromBack(2);
    const ListNode<Transform>* const third = roots.NodeBefore(second);
    const ListNode<Transform>* const fourth = roots.NodeBefore(third);
    if (const ListNode<Transform>* fifth = roots.NodeBefore(fourth))
        __builtin_prefetch(fifth);
    if (fourth != nullptr)
        PrefetchLines<sizeof(Transform)>(fourth->GetData());
    if (third != nullptr)
    {
        const Transform* transform = third->GetData();
        if (const GameObject* gameObject = transform->GetGameObjectPtr())
            PrefetchLines<sizeof(GameObject)>(gameObject);
        PrefetchObjectRegistryEntries(transform);
    }
    if (second != nullptr)
    {
        const Transform* transform = second->GetData();
        if (TransformHierarchy* storage = transform->GetTransformAccessNoFence().hierarchy)
            PrefetchLines<kSmallStorageBytes>(storage);
        if (const GameObject* gameObject = transform->GetGameObjectPtr())
        {
            PrefetchObjectRegistryEntries(gameObject);
            __builtin_prefetch(gameObject->GetComponentContainerInternal().begin());
        }
    }
}
}

bool RuntimeSceneManager::UnloadSceneInternal(Scene* scene, int32_t options)
{
    if (scene == m_ActiveScene && !SwitchActiveScene())
        return false;
    // Each destruction unlinks its root.
    const ISceneLoader& loader = GetSceneLoader();
    loader.BeginDestroyingSceneObjects();
    while (!scene->GetRoots().empty())
    {
        Transform* root = scene->GetRoots().back();
        GameObject* gameObject = root->GetGameObjectPtr();
        if (gameObject == nullptr)
        {
            Scene::RemoveRootTransform(*root);
            continue;
        }
        PrefetchRootsToDestroy(scene->GetRoots());
        loader.DestroySceneObject(gameObject);
        if (!scene->GetRoots().empty() && scene->GetRoots().back() == root)
            Scene::RemoveRootTransform(*root);
    }
    loader.EndDestroyingSceneObjects();
    if ((options & 1) != 0)
        for (int32_t instanceID : scene->GetEmbeddedObjects())
            DestroySingleObject(InstanceIDMapFind(instanceID));
    GlobalCallbacks::Get().afterSceneUnloaded.Invoke(scene->GetHandle());
    for (int i = 0; i < Scene::kLevelManagerCount; ++i)
    {
        GetSceneLoader().DestroySceneObject(InstanceIDMapFind(scene->GetLevelManagerID(i)));
        scene->SetLevelManagerID(i, 0);
    }
    scene->SetLoadState(kSceneNotLoaded);
    return true;
}

void RuntimeSceneManager::DropLoadedScenes()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadState() == kSceneLoaded || scene->GetLoadState() == kSceneUnloading)
        {
            scene->SetLoadState(kSceneUnloading);
            callbacks.afterSceneUnloaded.Invoke(scene->GetHandle());
        }
    dynamic_array<Scene*> kept(MemLabelIdentifier::DynamicArray);
    for (Scene* scene : m_Scenes)
    {
        if (scene->GetLoadState() == kSceneLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->GetLoadState() == kSceneUnloading)
        {
            for (int i = 0; i < Scene::kLevelManagerCount; ++i)
            {
                GetSceneLoader().DestroySceneObject(InstanceIDMapFind(scene->GetLevelManagerID(i)));
                scene->SetLevelManagerID(i, 0);
            }
            scene->DetachAllRoots();
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    m_ActiveScene = nullptr;
}

void RuntimeSceneManager::AbortLoadingScenes()
{
    dynamic_array<Scene*> loading(MemLabelIdentifier::DynamicArray);
    loading.swap(m_LoadingScenes);
    for (Scene* scene : loading)
    {
        UnloadSceneInternal(scene, 0);
        RemoveScene(scene);
        scene->Release();
    }
}

void RuntimeSceneManager::MergeScenes(Scene* source, Scene* destination)
{
    if (source == nullptr || destination == nullptr || source->GetHandle() == destination->GetHandle())
        return;
    dynamic_array<Transform*> roots(MemLabelIdentifier::TempAlloc);
    for (Transform* root : source->GetRoots())
        roots.push_back(root);
    source->SpliceRootsInto(*destination);
    for (Transform* root : roots)
    {
        root->SetRootSceneInternal(destination);
        if (GameObject* gameObject = root->GetGameObjectPtr())
            NotifyGameObjectSceneChanged(*gameObject, destination, source);
    }
    GlobalCallbacks::Get().scenesMerged.Invoke(source, destination);
    UnloadScene(source, 0);
}

RuntimeSceneManager& GetRuntimeSceneManager()
{
    Assert(s_SceneManager != nullptr);
    return *s_SceneManager;
}

RuntimeSceneManager* GetRuntimeSceneManagerPtr()
{
    return s_SceneManager;
}

namespace
{
Scene* GetSceneForNewRootTransforms()
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    return manager != nullptr ? manager->GetSceneForNewRoots() : nullptr;
}

void AddRootTransformToScene(Scene& scene, Transform& root)
{
    scene.AddRootTransform(root);
}

// Transforms keep the scenes' root lists.
constexpr TransformSceneFunctions kTransformScenes = {
    &GetSceneForNewRootTransforms, &AddRootTransformToScene, &Scene::RemoveRootTransform, &NotifyGameObjectSceneChanged};
const bool s_TransformScenesInstalled = (SetTransformSceneFunctions(&kTransformScenes), true);
} // namespace
