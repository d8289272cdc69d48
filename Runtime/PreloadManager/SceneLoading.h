// The operations the preload manager runs for scenes and assets: LoadOperation (objects read on
// the loading thread, integrated on the main thread a slice at a time), LoadSceneOperation (a
// scene file with its shared-assets file, then the scene's activation), UnloadSceneOperation and
// UnloadUnusedAssetsOperation. SceneLoading.cpp also installs the scene manager's loader
// (ISceneLoader), through which the scene requests queue these operations.
#pragma once
#include <atomic>
#include <cstdint>
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/PreloadManager/ChunkedQueue.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Utilities/BasicString.h"
#include "Runtime/Utilities/CallbackArray.h"

class Object;

class LoadOperation : public PreloadManagerOperation
{
public:
    typedef ChunkedQueue<int32_t> IDQueue;
    // A loaded object whose asynchronous upload has not finished when it was read.
    struct PendingUpload
    {
        AsyncUploadCommand* command;
        uint64_t version;
        int32_t instanceID;
    };
    typedef ChunkedQueue<PendingUpload> UploadQueue;

    explicit LoadOperation(MemLabelId label);
    ~LoadOperation() override;

    dynamic_array<int32_t>& GetObjectsToLoad() { return m_ObjectsToLoad; }

    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override { return IntegrateLoadedObjects(budgetMs); }
    void IntegrateMainThread() override { FreeIntegrationQueues(); }

    // Loading thread, after each object is read: an object with a pending asynchronous upload
    // (a streamed texture) goes to the upload queue; other large assets (animation clips,
    // textures, audio clips, meshes) are queued for early integration.
    static void ClassifyLoadedObject(Object* object, void* operation);
    // Main thread: integrates queued objects until the budget is spent, uploaded ones first;
    // true when both queues are empty. Gives up for this frame when the front upload has not
    // finished (unless completing now: its post-load then waits for it) or the loading thread
    // holds the integration mutex.
    bool IntegrateLoadedObjects(int32_t budgetMs);
    void FreeIntegrationQueues();

protected:
    dynamic_array<int32_t> m_ObjectsToLoad;
    IDQueue* m_IDQueue;
    UploadQueue* m_UploadQueue;
};

class LoadSceneOperation : public LoadOperation
{
public:
    // Scene-load reports: build index, perform, main-thread, time-sliced and total ms, name.
    typedef CallbackArray<int32_t, float, float, float, float, const char*> ReportCallbacks;
    static ReportCallbacks& GetReportCallbacks();

    // Takes a reference on the scene.
    LoadSceneOperation(Scene* scene, const char* levelPath, SceneLoadMode mode, bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    void ReportCompletion(float performMs, float mainThreadIntegrationMs, float timeSlicedIntegrationMs, float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int32_t budgetMs) override;
    void IntegrateMainThread() override;
    bool RequiresImmediateCompletion() override { return m_MustCompleteNextFrame; }

    Scene* GetScene() const { return m_Scene; }
    SceneLoadMode GetLoadMode() const { return m_LoadMode; }
    // The scene file (or a shared-assets file that is there) could not be read: the failure is
    // logged, the scene is not activated but removed, and the operation completes.
    bool HasFailed() const override { return m_Failed.load(); }

private:
    // Logs that the file cannot be read and marks the load failed.
    void ReportUnreadableFile(const char* path);
    void CloseSceneFiles();
    void AwakeScene();
    void ActivateSingle(bool sendLevelWasLoaded);

    Scene* m_Scene;
    basic_string m_LevelPath;
    PostLoadQueue m_AwakeQueue;
    SceneLoadMode m_LoadMode;
    bool m_AllowSceneActivation;
    bool m_IntegrationFinishedOnce;
    bool m_MustCompleteNextFrame;
    std::atomic<bool> m_Failed; // set on the loading thread, read on the main thread
};

class UnloadSceneOperation : public PreloadManagerOperation
{
public:
    // Options bit 0: the scene's embedded objects are destroyed too.
    UnloadSceneOperation(int32_t sceneHandle, int32_t options);
    void Perform() override {}
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override;

private:
    int32_t m_SceneHandle;
    int32_t m_Options;
};

class UnloadUnusedAssetsOperation : public PreloadManagerOperation
{
public:
    UnloadUnusedAssetsOperation(bool followManagedReferences, bool includeRuntimeRoots);
    // Closes the serialized files nothing uses; the loading thread then waits for the collection.
    void Perform() override;
    bool IntegrateTimeSliced(int32_t) override { return true; }
    void IntegrateMainThread() override;
    bool AllowsConcurrentIntegration() override { return false; }

private:
    bool m_FollowManagedReferences;
    bool m_IncludeRuntimeRoots;
};

// Queued in the preload manager; returned with the creator's reference.
UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation(bool followManagedReferences, bool includeRuntimeRoots);
