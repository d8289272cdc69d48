#include "Runtime/PreloadManager/SceneLoading.h"
#include "Runtime/Input/TouchTable.h"
#include <algorithm>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/FileUtilities.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AudioInterface.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/GIInterface.h"
#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"
#include "Runtime/PreloadManager/WorldTeardown.h"
#include "Runtime/Misc/LoadedObjectList.h"
#include "Runtime/PreloadManager/PreloadData.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/ModuleInterface.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
constexpr uint64_t kQueueMaximum = 4294967295ull;

bool IsOfClassNamed(const Object& object, const char* className)
{
    const TypeRecord* type = FindTypeByName(className);
    return type != nullptr && type->typeIndex != TypeRecord::kUnassignedTypeIndex && object.IsDerivedFrom(type);
}

bool IsTypeOfClassNamed(const TypeRecord* type, const char* className)
{
    const TypeRecord* base = FindTypeByName(className);
    return type != nullptr && base != nullptr && base->typeIndex != TypeRecord::kUnassignedTypeIndex &&
           type->typeIndex != TypeRecord::kUnassignedTypeIndex && type->IsDerivedFrom(base);
}

// Integrated as soon as they are read, while loading continues.
bool IsEarlyIntegratedAsset(const Object& object)
{
    return IsOfClassNamed(object, "AnimationClip") || IsOfClassNamed(object, "Texture") || IsOfClassNamed(object, "AudioClip") ||
           IsOfClassNamed(object, "Mesh");
}

uint64_t ElapsedWholeMilliseconds(uint64_t startTicks)
{
    return TicksToNanoseconds(systeminfo::GetMonotonicTicks() - startTicks) / 1000000;
}
}

// --- LoadOperation ---

LoadOperation::LoadOperation(MemLabelId label)
    : PreloadManagerOperation(label), m_ObjectsToLoad(label), m_IDQueue(KESTU_NEW(IDQueue, MemLabelIdentifier::Serialization, kQueueMaximum, MemLabelIdentifier::Serialization)),
      m_UploadQueue(KESTU_NEW(UploadQueue, MemLabelIdentifier::Serialization, kQueueMaximum, MemLabelIdentifier::Serialization))
{
}

LoadOperation::~LoadOperation()
{
    FreeIntegrationQueues();
}

void LoadOperation::ClassifyLoadedObject(Object* object, void* operation)
{
    if (object == nullptr)
        return;
    LoadOperation& load = *static_cast<LoadOperation*>(operation);
    const AsyncUploadFence pending = QueryPendingAsyncUpload(object);
    if (pending.IsValid())
        load.m_UploadQueue->Push(PendingUpload{pending.command, pending.version, object->GetInstanceID()});
    else if (IsEarlyIntegratedAsset(*object))
        load.m_IDQueue->Push(object->GetInstanceID());
}

void LoadOperation::Perform()
{
    float progress = 0.0f;
    LoadProgress loadProgress;
    loadProgress.progress = &progress;
    loadProgress.scale = 0.9f;
    loadProgress.totalItems = float(m_ObjectsToLoad.size());
    loadProgress.callbacks.push_back({&LoadOperation::ClassifyLoadedObject, this});
    PersistentManager& manager = GetPersistentManager();
    manager.LoadObjects(m_ObjectsToLoad.data(), m_ObjectsToLoad.size(), loadProgress, true, kLockNone);
    SetProgress(progress);
    dynamic_array<int32_t> queued(MemLabelIdentifier::TempAlloc);
    manager.CopyToAwakeQueue(queued, kLockNone);
    for (int32_t instanceID : queued)
        m_IDQueue->Push(instanceID);
    m_ObjectsToLoad.free_storage();
    SetProgress(1.0f);
}

bool LoadOperation::IntegrateLoadedObjects(int32_t budgetMs)
{
    if (m_IDQueue == nullptr)
        return true;
    const uint64_t start = systeminfo::GetMonotonicTicks();
    PersistentManager& manager = GetPersistentManager();
    while (ElapsedWholeMilliseconds(start) < uint64_t(std::max(budgetMs, 0)))
    {
        PendingUpload* next = m_UploadQueue->Peek();
        if (next == nullptr)
            break;
        AsyncUploadFence fence;
        fence.command = next->command;
        fence.version = uint32_t(next->version);
        // A completion that must end now cannot wait for frames (with a time slice of 0 they
        // would never run the upload): the object's post-load waits for it on the device.
        if (!GetAsyncUploadManager().IsFinished(fence) && !(IsCompletingNow() && IsGfxDeviceCreated()))
            return false;
        if (!manager.TryLockIntegrationMutex())
            return false;
        manager.IntegrateObjectAndUnlockIntegrationMutex(next->instanceID);
        m_UploadQueue->Pop();
    }
    while (ElapsedWholeMilliseconds(start) < uint64_t(std::max(budgetMs, 0)))
    {
        int32_t* next = m_IDQueue->Peek();
        if (next == nullptr)
            break;
        // The loading thread holds it while it reads: try again next frame rather than wait.
        if (!manager.TryLockIntegrationMutex())
            return false;
        manager.IntegrateObjectAndUnlockIntegrationMutex(*next);
        m_IDQueue->Pop();
    }
    return m_UploadQueue->IsEmpty() && m_IDQueue->IsEmpty();
}

void LoadOperation::FreeIntegrationQueues()
{
    KESTU_DELETE(m_IDQueue, MemLabelIdentifier::Serialization);
    m_IDQueue = nullptr;
    KESTU_DELETE(m_UploadQueue, MemLabelIdentifier::Serialization);
    m_UploadQueue = nullptr;
}

// --- LoadSceneOperation ---

LoadSceneOperation::ReportCallbacks& LoadSceneOperation::GetReportCallbacks()
{
    static ReportCallbacks s_Callbacks;
    return s_Callbacks;
}

LoadSceneOperation::LoadSceneOperation(Scene* scene, const char* levelPath, SceneLoadMode mode, bool mustCompleteNextFrame)
    : LoadOperation(MemLabelIdentifier::File), m_Scene(scene), m_LevelPath(levelPath, MemLabelIdentifier::File),
      m_AwakeQueue(MemLabelIdentifier::File), m_LoadMode(mode), m_AllowSceneActivation(true), m_IntegrationFinishedOnce(false),
      m_MustCompleteNextFrame(mustCompleteNextFrame), m_Failed(false)
{
    m_Scene->AddRef();
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_Scene->Release();
}

void LoadSceneOperation::ReportCompletion(float performMs, float mainThreadIntegrationMs, float timeSlicedIntegrationMs, float totalMs)
{
    GetReportCallbacks().Invoke(m_Scene->GetBuildIndex(), performMs, mainThreadIntegrationMs, timeSlicedIntegrationMs, totalMs,
        m_Scene->GetName().c_str());
}

void LoadSceneOperation::Perform()
{
    // The GI update waits until the scene's GI data has been read.
    if (IEnlighten* gi = GetGIModule())
        gi->SuspendUpdates();
    PersistentManager& manager = GetPersistentManager();
    const char* sharedAssetsPath = m_Scene->GetSharedAssetsPath().c_str();

    // The preload list of the shared-assets file.
    dynamic_array<int32_t> preload(MemLabelIdentifier::TempAlloc);
    if (sharedAssetsPath[0] != '\0')
    {
        const int32_t preloadID = manager.GetInstanceIDFromPathAndLocalID(sharedAssetsPath, 1);
        LockObjectCreation();
        Object* preloadData = InstanceIDMapFind(preloadID);
        UnlockObjectCreation();
        if (preloadData == nullptr)
            preloadData = manager.LoadObjectThreaded(preloadID, kLockNone);
        if (const dynamic_array<int32_t>* assets = GetPreloadDataAssets(preloadData))
            preload.assign(assets->begin(), assets->end());
    }

    // The scene file's objects: global managers are never loaded.
    dynamic_array<int64_t> fileIDs(MemLabelIdentifier::TempAlloc);
    dynamic_array<const TypeRecord*> types(MemLabelIdentifier::TempAlloc);
    if (!manager.GetAllFileIDsAndTypes(m_LevelPath.c_str(), fileIDs, types))
        ReportUnreadableFile(m_LevelPath.c_str());
    dynamic_array<int64_t> loadList(MemLabelIdentifier::TempAlloc);
    dynamic_array<size_t> embeddedPositions(MemLabelIdentifier::TempAlloc);
    dynamic_array<size_t> awakePositions(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < fileIDs.size(); ++i)
    {
        const TypeRecord* type = types[i];
        if (IsTypeOfClassNamed(type, "GlobalGameManager"))
            continue;
        const size_t position = loadList.size();
        if (!IsTypeOfClassNamed(type, "GameObject") && !IsTypeOfClassNamed(type, "Component") && !IsTypeOfClassNamed(type, "LevelGameManager"))
            embeddedPositions.push_back(position);
        if (!IsTypeOfClassNamed(type, "Material") && !IsTypeOfClassNamed(type, "Sprite") && !IsTypeOfClassNamed(type, "AnimationClip") &&
            !IsTypeOfClassNamed(type, "Texture") && !IsTypeOfClassNamed(type, "AudioClip") && !IsTypeOfClassNamed(type, "Mesh"))
            awakePositions.push_back(position);
        loadList.push_back(fileIDs[i]);
    }

    float progress = 0.0f;
    LoadProgress loadProgress;
    loadProgress.progress = &progress;
    loadProgress.scale = 0.9f;
    loadProgress.totalItems = float(loadList.size() + preload.size());
    loadProgress.callbacks.push_back({&LoadOperation::ClassifyLoadedObject, this});

    manager.LoadObjects(preload.data(), preload.size(), loadProgress, true, kLockNone);
    preload.free_storage();
    // A scene may have no shared-assets file; one that is there must load.
    if (sharedAssetsPath[0] != '\0' && manager.LoadFileCompletely(sharedAssetsPath, nullptr, nullptr, -1, 0, loadProgress, kLockNone) &&
        FileExistsAtPath(sharedAssetsPath))
        ReportUnreadableFile(sharedAssetsPath);
    SetProgress(progress);

    dynamic_array<int32_t> queued(MemLabelIdentifier::TempAlloc);
    manager.CopyToAwakeQueue(queued, kLockNone);
    for (int32_t instanceID : queued)
        m_IDQueue->Push(instanceID);

    dynamic_array<int32_t> instanceIDs(MemLabelIdentifier::TempAlloc);
    instanceIDs.resize_initialized(loadList.size(), 0);
    if (!m_Failed && !loadList.empty() &&
        manager.LoadFileCompletely(m_LevelPath.c_str(), loadList.data(), instanceIDs.data(), int32_t(loadList.size()), kLoadFilePreallocateIDs,
            loadProgress, kLockNone))
        ReportUnreadableFile(m_LevelPath.c_str());
    SetProgress(progress);
    if (m_Failed)
    {
        // The assets read so far are integrated as usual; the scene is dropped at activation.
        CloseSceneFiles();
        SetProgress(0.9f);
        return;
    }

    dynamic_array<int32_t> awake(MemLabelIdentifier::TempAlloc);
    for (size_t position : awakePositions)
        awake.push_back(instanceIDs[position]);
    dynamic_array<int32_t>& embedded = m_Scene->GetEmbeddedObjects();
    embedded.clear();
    for (size_t position : embeddedPositions)
        embedded.push_back(instanceIDs[position]);

    manager.ExtractAwakeObjects(awake.data(), awake.size(), m_AwakeQueue, kLockNone);
    queued.clear();
    manager.CopyToAwakeQueue(queued, kLockNone);
    for (int32_t instanceID : queued)
        m_IDQueue->Push(instanceID);

    // Script data objects belong to the scene like its other embedded objects.
    for (size_t i = 0; i < m_AwakeQueue.GetBucketSize(PostLoadQueue::kScriptBucket); ++i)
    {
        Object* object = m_AwakeQueue.GetBucketObject(PostLoadQueue::kScriptBucket, i);
        if (object != nullptr && object->IsScriptHost() && !object->Is<Kestu::Component>())
            embedded.push_back(object->GetInstanceID());
    }

    CloseSceneFiles();
    SetProgress(0.9f);
}

void LoadSceneOperation::ReportUnreadableFile(const char* path)
{
    ErrorStringMsg("Scene '%s' couldn't be loaded because its file '%s' cannot be read.", m_Scene->GetName().c_str(), path);
    m_Failed = true;
}

void LoadSceneOperation::CloseSceneFiles()
{
    PersistentManager& manager = GetPersistentManager();
    // The objects stay; the files go.
    const char* paths[] = {m_LevelPath.c_str(), m_Scene->GetSharedAssetsPath().c_str()};
    for (const char* path : paths)
        if (path[0] != '\0' && !manager.IsMemoryLoadedOrCachedPath(path))
            manager.UnloadStream(path, false);
}

bool LoadSceneOperation::IntegrateTimeSliced(int32_t budgetMs)
{
    if (!IntegrateLoadedObjects(budgetMs))
        return false;
    if (m_IntegrationFinishedOnce)
        return true;
    // The first complete integration after the loading thread finished waits one more call,
    // so that the activation happens in a later frame at the earliest.
    if (GetState() == kPerformed)
    {
        m_IntegrationFinishedOnce = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::AwakeScene()
{
    dynamic_array<Object*> candidates(MemLabelIdentifier::TempAlloc);
    for (size_t i = 0; i < m_AwakeQueue.GetBucketSize(0); ++i)
        candidates.push_back(m_AwakeQueue.GetBucketObject(0, i));
    CreateLevelManagers(*m_Scene, candidates.data(), candidates.size());
    if (m_LoadMode == kSceneLoadSingle || m_LoadMode == kSceneLoadFirstScene)
        for (int i = 0; i < Scene::kLevelManagerCount; ++i)
            SetManagerPtrInContext(kOcclusionCullingSettings + i, m_Scene->GetLevelManager(kOcclusionCullingSettings + i));

    LoadedObjectList loaded(MemLabelIdentifier::TempAlloc);
    for (int bucket = 0; bucket < PostLoadQueue::kBucketCount; ++bucket)
        for (size_t i = 0; i < m_AwakeQueue.GetBucketSize(bucket); ++i)
            loaded.push_back(m_AwakeQueue.GetBucketObject(bucket, i));
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterSceneLoaded.Invoke(m_Scene->GetHandle(), &loaded, int32_t(m_LoadMode));
    m_AwakeQueue.AwakeAll(kPostLoadModeLoadedFromFile);
    callbacks.afterSceneIntegrated.Invoke(m_Scene->GetHandle(), &loaded, int32_t(m_LoadMode));
}

void LoadSceneOperation::ActivateSingle(bool sendLevelWasLoaded)
{
    KeyboardLoseFocus();
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // Objects reachable from the kept scene survive the teardown, whatever they carried before.
    dynamic_array<int32_t> kept(MemLabelIdentifier::TempAlloc);
    scenes.CollectDontDestroyOnLoadObjects(kept);
    dynamic_array<Object*> marked(MemLabelIdentifier::TempAlloc);
    for (int32_t instanceID : kept)
    {
        Object* object = InstanceIDMapFind(instanceID);
        if (object == nullptr || (object->GetHideFlags() & Object::kHideFlagDontSave) != 0)
            continue;
        object->SetHideFlags(object->GetHideFlags() | Object::kHideFlagDontSave);
        marked.push_back(object);
    }
    if (IAudio* audio = GetIAudio())
        audio->VideoTexturesBeforeSceneUnload();
    DestroySceneGameObjects();
    for (Object* object : marked)
        object->SetHideFlags(object->GetHideFlags() & ~Object::kHideFlagDontSave);

    ResetInputState();
    m_AwakeQueue.RegisterAllInstanceIDs();
    AwakeScene();
    AfterSceneLoadMaintenance();
    if (sendLevelWasLoaded)
    {
        MessageData data;
        data.intValue = m_Scene->GetBuildIndex();
        SendMessageToEveryone(kOnLevelWasLoaded, &data);
    }
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidFinishLoadingLevel();
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    if (m_Failed)
    {
        FreeIntegrationQueues();
        scenes.SceneLoadFailed(m_Scene);
        SetProgress(1.0f);
        return;
    }
    scenes.PushActivatingScene(m_Scene);
    FreeIntegrationQueues();
    switch (m_LoadMode)
    {
        case kSceneLoadSingle:
            ActivateSingle(true);
            break;
        case kSceneLoadAdditive:
            m_AwakeQueue.RegisterAllInstanceIDs();
            AwakeScene();
            AfterSceneLoadMaintenance();
            break;
        case kSceneLoadFirstScene:
            // The physics manager of this build has no scene hook to call.
            ActivateSingle(false);
            break;
    }
    scenes.SceneLoaded(m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirstScene)
        if (RuntimeInitializeOnLoadManager* initializeOnLoad = static_cast<RuntimeInitializeOnLoadManager*>(GetManagerPtrFromContext(kRuntimeInitializeOnLoadManager)))
            initializeOnLoad->ExecuteInitializeOnLoad(RuntimeInitializeOnLoadManager::kAfterSceneLoadPhase);
    m_AwakeQueue.Clear();
    SetProgress(1.0f);
}

// --- Unload operations ---

UnloadSceneOperation::UnloadSceneOperation(int32_t sceneHandle, int32_t options)
    : PreloadManagerOperation(MemLabelIdentifier::Default), m_SceneHandle(sceneHandle), m_Options(options)
{
}

void UnloadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& scenes = GetRuntimeSceneManager();
    // Another operation may have removed the scene meanwhile.
    if (Scene* scene = scenes.GetSceneByHandle(m_SceneHandle); scene != nullptr && scene != &scenes.GetDontDestroyOnLoadScene())
    {
        scenes.UnloadSceneInternal(scene, m_Options);
        scenes.RemoveScene(scene);
    }
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation::UnloadUnusedAssetsOperation(bool followManagedReferences, bool includeRuntimeRoots)
    : PreloadManagerOperation(MemLabelIdentifier::Default), m_FollowManagedReferences(followManagedReferences), m_IncludeRuntimeRoots(includeRuntimeRoots)
{
}

void UnloadUnusedAssetsOperation::Perform()
{
    GetPersistentManager().UnloadUnusedSerializedFiles();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    CollectUnusedObjects(m_FollowManagedReferences, m_IncludeRuntimeRoots);
    SetProgress(1.0f);
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool followManagedReferences, bool includeRuntimeRoots)
{
    UnloadUnusedAssetsOperation* operation =
        KESTU_NEW(UnloadUnusedAssetsOperation, MemLabelIdentifier::Default, followManagedReferences, includeRuntimeRoots);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

// --- The scene manager's loader ---

namespace
{
class SceneLoader final : public ISceneLoader
{
public:
    int32_t FindBuildScene(const char* name, int32_t buildIndex, basic_string& path, basic_string& levelPath) const override
    {
        BuildSettings* settings = GetBuildSettingsPtr();
        int32_t resolvedIndex = buildIndex;
        if (buildIndex == -1)
            resolvedIndex = settings != nullptr && name != nullptr ? settings->GetSceneIndex(name) : -1;
        else if (settings == nullptr || buildIndex < 0 || buildIndex >= settings->GetSceneCount())
            resolvedIndex = -1;
        if (resolvedIndex >= 0 && settings != nullptr)
        {
            path = settings->GetScenePathName(resolvedIndex);
            levelPath = settings->GetLevelName(resolvedIndex);
        }
        return resolvedIndex;
    }

    LoadSceneOperation* QueueLoad(Scene* scene, const char* levelPath, SceneLoadMode mode, bool mustCompleteNextFrame) const override
    {
        LoadSceneOperation* operation = KESTU_NEW(LoadSceneOperation, MemLabelIdentifier::File, scene, levelPath, mode, mustCompleteNextFrame);
        GetPreloadManager().AddToQueue(operation);
        // The assets the previous scenes used are collected right after the load.
        if (mode == kSceneLoadSingle)
            CreateUnloadUnusedAssetsOperation(true, false)->Release();
        return operation;
    }

    bool CompleteNow(LoadSceneOperation* operation) const override
    {
        GetPreloadManager().CompleteAllNow();
        const bool loaded = !operation->HasFailed();
        operation->Release();
        return loaded;
    }

    UnloadSceneOperation* QueueUnload(int32_t sceneHandle, int32_t options) const override
    {
        UnloadSceneOperation* operation = KESTU_NEW(UnloadSceneOperation, MemLabelIdentifier::Default, sceneHandle, options);
        GetPreloadManager().AddToQueue(operation);
        return operation;
    }

    void DestroySceneObject(Object* object) const override
    {
        DestroyObjectHighLevel(object);
    }

    void BeginDestroyingSceneObjects() const override
    {
        BeginBatchDeleteGathering();
    }

    void EndDestroyingSceneObjects() const override
    {
        EndBatchDeleteGathering();
    }
};

const SceneLoader s_SceneLoader{};

// The collection of unused assets keeps the level managers of every scene.
void MarkLevelManagers(GenericSlowGarbageCollector* collector)
{
    RuntimeSceneManager* manager = GetRuntimeSceneManagerPtr();
    if (manager == nullptr || collector == nullptr)
        return;
    for (size_t s = 0; s < manager->GetSceneCount(); ++s)
        for (int i = 0; i < Scene::kLevelManagerCount; ++i)
            collector->MarkInstanceID(manager->GetSceneAt(s)->GetLevelManagerID(i));
}

void InstallSceneLoader(void*)
{
    SetSceneLoader(&s_SceneLoader);
    GlobalCallbacks::Get().whileUnloadingUnusedAssets.Register(&MarkLevelManagers);
}

void RemoveSceneLoader(void*)
{
    GlobalCallbacks::Get().whileUnloadingUnusedAssets.Unregister(&MarkLevelManagers);
    SetSceneLoader(nullptr);
}

InitCleanupCallback s_SceneLoaderNode(&InstallSceneLoader, &RemoveSceneLoader, 0);
}
