#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Utilities/ModuleRegistry.h"

bool InitializeEngineNoGraphics()
{
    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleLoad.Invoke();
    RegisterPlayerCoreCallbacks();
    StartBatchDeleteObjects();
    return true;
}

void CleanupEngine()
{
    if (RuntimeSceneManager* scenes = GetRuntimeSceneManagerPtr())
        scenes->AbortLoadingScenes();
    StopBatchDeleteObjects();
    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleUnload.Invoke();
}
