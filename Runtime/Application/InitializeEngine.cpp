#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Application/PlayerCoreCallbacks.h"
#include "Runtime/Utilities/ModuleRegistry.h"

bool InitializeEngineNoGraphics()
{
    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleLoad.Invoke();
    RegisterPlayerCoreCallbacks();
    return true;
}

void CleanupEngine()
{
    ModuleRegistry& registry = GetModuleRegistry();
    RegisterAllModules(registry);
    registry.moduleUnload.Invoke();
}
