#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/InitCleanup.h"

namespace
{
RuntimeSceneManager* s_SceneManager = nullptr;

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

Scene::Scene(MemLabelId label, int32_t handle)
    : ThreadSharedObject<Scene, SceneReleaseOp>(label)
    , m_Handle(handle), m_LoadState(kSceneNotLoaded), m_Roots(MemLabelIdentifier::SceneManager)
{
}

Scene::~Scene()
{
    // Roots that outlive their scene are in no scene.
    for (Transform* root : m_Roots)
        root->SetRootSceneInternal(nullptr);
}

void Scene::AddRootTransform(Transform& transform)
{
    if (transform.GetRootScene() != nullptr)
        return;
    m_Roots.push_back(&transform);
    transform.SetRootSceneInternal(this);
}

void Scene::RemoveRootTransform(Transform& transform)
{
    Scene* scene = transform.GetRootScene();
    if (scene == nullptr)
        return;
    dynamic_array<Transform*>& roots = scene->m_Roots;
    dynamic_array<Transform*>::iterator it = std::find(roots.begin(), roots.end(), &transform);
    if (it != roots.end())
        roots.erase(it);
    transform.SetRootSceneInternal(nullptr);
}

RuntimeSceneManager::RuntimeSceneManager()
    : m_Scenes(MemLabelIdentifier::DynamicArray), m_ActiveScene(nullptr)
{
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    for (Scene* scene : m_Scenes)
        scene->Release();
}

Scene* RuntimeSceneManager::CreateEmptyScene()
{
    Scene* scene = KESTU_NEW(Scene, MemLabelIdentifier::SceneManager, MemLabelIdentifier::SceneManager, AllocateNextLowestInstanceID());
    scene->SetLoadState(kSceneLoaded);
    m_Scenes.push_back(scene);
    return scene;
}

void RuntimeSceneManager::SetActiveScene(Scene* scene)
{
    if (scene == nullptr || scene->GetLoadState() != kSceneLoaded)
        return;
    if (std::find(m_Scenes.begin(), m_Scenes.end(), scene) == m_Scenes.end())
        return;
    m_ActiveScene = scene;
}

Scene* RuntimeSceneManager::GetActiveScene() const
{
    if (m_ActiveScene != nullptr)
        return m_ActiveScene;
    for (size_t i = m_Scenes.size(); i-- > 0;)
        if (m_Scenes[i]->GetLoadState() == kSceneLoaded)
            return m_Scenes[i];
    return nullptr;
}

Scene* RuntimeSceneManager::GetSceneByHandle(int32_t handle) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetHandle() == handle)
            return scene;
    return nullptr;
}

void RuntimeSceneManager::GetLoadedScenes(dynamic_array<Scene*>& scenes) const
{
    for (Scene* scene : m_Scenes)
        if (scene->GetLoadState() != kSceneNotLoaded)
            scenes.push_back(scene);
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
