#include "Runtime/PreloadManager/WorldTeardown.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Profiler/TimeBase.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Scripting/DelayedCallPasses.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/SystemInfo.h"

namespace
{
AfterSceneLoadQualityStep s_QualityStep = nullptr;
// The delayed-call mode of the pass after a scene load was integrated.
constexpr int32_t kDelayedCallsAfterLoadingCompleted = 16;
}

void SetAfterSceneLoadQualityStep(AfterSceneLoadQualityStep step)
{
    s_QualityStep = step;
}

void CollectDestroyableGameObjects(dynamic_array<int32_t>& instanceIDs)
{
    dynamic_array<Object*> gameObjects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<GameObject>(), gameObjects, false);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & Object::kHideFlagDontSave) == 0)
            instanceIDs.push_back(object->GetInstanceID());
}

void DestroySceneGameObjects()
{
    // The graphics device of this build runs no asynchronous jobs to wait for.
    const uint64_t start = systeminfo::GetMonotonicTicks();
    RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr();
    if (scenes != nullptr)
        for (size_t i = 0; i < scenes->GetSceneCount(); ++i)
            if (scenes->GetSceneAt(i)->GetLoadState() == kSceneLoaded)
                scenes->GetSceneAt(i)->SetLoadState(kSceneUnloading);

    dynamic_array<int32_t> destroyable(MemLabelIdentifier::DynamicArray);
    CollectDestroyableGameObjects(destroyable);
    // Roots first: each takes its children along.
    for (int32_t instanceID : destroyable)
    {
        Object* object = InstanceIDMapFind(instanceID);
        if (object == nullptr || !object->Is<GameObject>())
            continue;
        Transform* transform = static_cast<GameObject*>(object)->QueryTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(object);
    }
    for (int32_t instanceID : destroyable)
        DestroyObjectHighLevel(InstanceIDMapFind(instanceID));

    if (scenes != nullptr)
        scenes->DropLoadedScenes();
    GlobalCallbacks::Get().afterLevelUnload.Invoke();
    PrintConsole("UnloadTime: %f ms\n", TicksToSeconds(systeminfo::GetMonotonicTicks() - start) * 1000.0);
}

void AfterSceneLoadMaintenance()
{
    GlobalCallbacks::Get().afterLevelLoaded.Invoke();
    // This build has no render buffer manager and no renderer list to refresh.
    if (IsGfxDeviceCreated())
        GetGfxDevice()->InvalidateState();
    ClearLogMessageOnceSet();
    if (IsManagedRuntimeInitialized())
        ScriptingGCCollect();
    if (Object* physics = GetManagerPtrFromContext(kPhysicsManager))
        physics->PostLoad(kPostLoadModeDefault);
    RunDelayedCallPass(kDelayedCallsAfterLoadingCompleted);
    if (s_QualityStep != nullptr)
        s_QualityStep();
}
