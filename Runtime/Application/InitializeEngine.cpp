#include "Runtime/Application/InitializeEngine.h"
#include <algorithm>
#include <cstdlib>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Renderer/RendererScene.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Settings/GraphicsSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Input/ScreenManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/ColorSpace.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/GfxDevice/ShaderGlobals.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/AlertDialog.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Utilities/Prefetch.h"
#include "Runtime/Utilities/VersionNumber.h"

constinit const BootConfig::Parameter<bool> g_WaitForNativeDebugger("wait-for-native-debugger", false);
constinit const BootConfig::Parameter<bool> g_WaitForManagedDebugger("wait-for-managed-debugger", false);

namespace
{
bool s_NativeDebuggerOffered = false;
bool s_ManagedDebuggerOffered = false;
bool s_EngineGraphicsInitialized = false;

void EngineInitIgnoreAlert() {}

void WarmupGraphicsSettingsShaders()
{
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
        settings->WarmupPreloadedShaders();
}

void ClearIntermediateRenderersOfScene()
{
    GetRendererScene().ClearIntermediateRenderers();
}

// On exactly when the player's active colour space is linear.
void ApplySRGBWriteFromColorSpace()
{
    if (IsGfxDeviceCreated())
        GetGfxDevice()->SetSRGBWrite(GetActiveColorSpace() == 1);
}

// The teardown's walk over every game object waits mostly on memory: each step asks the cache
// for what a later step reads first, one stage further the nearer that step is (the registry
// entry, the game object, its component list and registry entries, its transform). Every stage
// looks its object up again, so nothing destroyed meanwhile is read. Hints only.
void PrefetchGameObjectsAhead(const dynamic_array<int32_t>& ids, size_t at)
{
    const size_t n = ids.size();
    if (at + 16 < n)
        PrefetchInstanceIDMapEntry(ids[at + 16]);
    if (at + 8 < n)
        if (const Object* object = InstanceIDMapFind(ids[at + 8]))
            PrefetchLines<sizeof(GameObject)>(object);
    if (at + 4 < n)
        if (const Object* object = InstanceIDMapFind(ids[at + 4]))
        {
            PrefetchObjectRegistryEntries(object);
            __builtin_prefetch(static_cast<const GameObject*>(object)->GetComponentContainerInternal().begin());
        }
    if (at + 2 < n)
        if (const Object* object = InstanceIDMapFind(ids[at + 2]))
            if (const Transform* transform = static_cast<const GameObject*>(object)->QueryTransform())
                PrefetchLines<sizeof(Transform)>(transform);
    if (at + 1 < n)
        if (const Object* object = InstanceIDMapFind(ids[at + 1]))
            if (const Transform* transform = static_cast<const GameObject*>(object)->QueryTransform())
            {
                PrefetchObjectRegistryEntries(transform);
                if (const TransformHierarchy* storage = transform->GetTransformAccessNoFence().hierarchy)
                    __builtin_prefetch(storage);
            }
}

// Game objects not loaded from a file whose transform has no parent (or that have none);
// with respectKeepMark, those with the keep mark stay.
void DestroyRootGameObjects(bool respectKeepMark)
{
    dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<GameObject>(), ids, false);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        PrefetchGameObjectsAhead(ids, i);
        Object* object = InstanceIDMapFind(ids[i]);
        if (object == nullptr || object->IsPersistent())
            continue;
        if (respectKeepMark && object->IsHiddenFromSaving())
            continue;
        Transform* transform = static_cast<GameObject*>(object)->QueryTransform();
        if (transform == nullptr || transform->GetParent() == nullptr)
            DestroyObjectHighLevel(object, false);
    }
}

bool EngineInitIsGameManager(const Object* object)
{
    return object->Is<GameManager>();
}

// Every registered object that passes the filter, destroyed without taking the lock again.
template<typename Filter>
void DestroyObjectsNoLock(Filter filter)
{
    dynamic_array<int32_t> ids(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjectIDs(TypeOf<Object>(), ids, false);
    for (int32_t id : ids)
    {
        Object* object = InstanceIDMapFind(id);
        if (object != nullptr && filter(object))
            DestroySingleObjectNoLock(object);
    }
}
}

void OfferNativeDebuggerAttach()
{
    if (s_NativeDebuggerOffered || !g_WaitForNativeDebugger.Get())
        return;
    ShowAlertDialog("You can attach a native debugger now if you want", &EngineInitIgnoreAlert);
    s_NativeDebuggerOffered = true;
}

void OfferManagedDebuggerAttach()
{
    if (s_ManagedDebuggerOffered)
        return;
    if (std::getenv("KESTU_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr && !g_WaitForManagedDebugger.Get())
        return;
    ShowAlertDialog("You can attach a managed debugger now if you want", &EngineInitIgnoreAlert);
    s_ManagedDebuggerOffered = true;
}

bool InitializeEngineNoGraphics()
{
    Thread::SetMainThreadID(Thread::GetCurrentThreadID());
    InitializeJobSystem();
    StartBatchDeleteObjects();
    RegisterAllClasses();
    TypeRegistry& types = GetTypeRegistry();
    types.InitializeAllTypes();
    RegisterPostLoadOrder();
    InitializeManagedAttributeManager();
    CreateAsyncReadManager();
    GetMessageHandler().Initialize(TypeOf<Object>());
    ManagerTable::InitializeClasses();
    CreateRenderBufferManager();

    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleLoad.Invoke();

    InitScreenManager();
    types.CallInitializeClassCallbacks();
    RegisterPlayerCoreCallbacks();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    PrintConsole("Initialize engine version: %s\n", GetFullEngineVersion());
    CreateGraphicsDeviceState();
    InitializeShaderGlobals();
    CreateGlobalShaderPassContext();

    GetTypeRegistry().CallPostInitializeClassCallbacks();
    GetMessageHandler().ResolveCallbacks();
    InitializeBuiltinResources();
    StaticVertexFormat::ResolveAll();
    Shader::GetDefaultErrorShader();

    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    if (GraphicsSettings* settings = GetGraphicsSettingsPtr())
    {
        callbacks.beforeFirstSceneLoad.RegisterOnce(&WarmupGraphicsSettingsShaders);
        settings->SelectPlatformShaderDefines();
    }
    callbacks.exitPlayMode.RegisterOnce(&ClearIntermediateRenderersOfScene);

    s_EngineGraphicsInitialized = true;
    ApplySRGBWriteFromColorSpace();
    callbacks.afterEngineGraphicsInitialized.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized()
{
    return s_EngineGraphicsInitialized;
}

void CleanupEngine()
{
    // The log hooks re-register, so that the clean-up's own reports still reach them.
    GlobalCallbacks::Get().logHookRefreshAtCleanup.Invoke();
    if (IsGfxDeviceCreated())
    {
        SyncGfxDeviceJobs();
        GetGfxDevice()->Finish();
    }
    DestroyAllObjects();

    CleanupManagedAttributeManager();
    GetMessageHandler().Cleanup();
    GetTypeRegistry().CallCleanupClassCallbacks();

    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleUnload.Invoke();

    ReleaseRendererDeviceResources();
    DestroyRenderBufferManager();
    CleanupEngineGraphics();
    StopBatchDeleteObjects();
    ReleaseScreenManager();
    StopJobSystemWorkers();
}

bool CleanupEngineGraphics()
{
    if (!s_EngineGraphicsInitialized)
        return true;
    Shader::ReleaseDefaultErrorShader();
    ReleaseSkyboxBuffers();
    StaticVertexFormat::ClearAll();
    GetBuiltinResourceManager().DestroyAllResources();
    DestroyGlobalShaderPassContext();
    if (IsGfxDeviceCreated() && GetGfxDevice()->IsThreadedClient())
        static_cast<GfxDeviceClient*>(GetGfxDevice())->StopWorkerAndAcquireDevice();
    s_EngineGraphicsInitialized = false;
    return true;
}

void DestroyAllObjects()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeWorldDestroyed.Invoke();

    BeginBatchDeleteGathering();
    DestroyRootGameObjects(true);
    DestroyRootGameObjects(false);
    EndBatchDeleteGathering();

    LockObjectCreation();
    if (RenderBufferManagerExists())
        GetRenderBufferManager().Cleanup();
    ClearShaderFrameState();
    DestroyObjectsNoLock([](Object* object) { return !EngineInitIsGameManager(object) && !object->IsHiddenFromSaving(); });
    callbacks.afterSceneObjectsDestroyed.Invoke();
    DestroyObjectsNoLock([](Object* object) { return !EngineInitIsGameManager(object); });

    // The player settings (slot 0) go last, with whatever else is left.
    PersistentManager* persistent = GetPersistentManagerPtr();
    for (int32_t slot = kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerPtrFromContext(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), kDontDestroyFromFile);
        DestroySingleObjectNoLock(manager);
        SetManagerPtrInContext(slot, nullptr);
    }
    DestroyObjectsNoLock([](Object*) { return true; });

    UnlockObjectCreation();
    callbacks.afterWorldDestroyed.Invoke();
}
