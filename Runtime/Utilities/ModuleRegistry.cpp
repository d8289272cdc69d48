#include "Runtime/Utilities/ModuleRegistry.h"
#include "Runtime/Utilities/InitCleanup.h"
#include "Runtime/Utilities/LazyStaticObject.h"

namespace
{
LazyStaticObject s_ModuleRegistry(MemLabelIdentifier::Manager, 16);

void DestroyModuleRegistry(void*)
{
    s_ModuleRegistry.Destroy<ModuleRegistry>();
}

// Below the usual order 0: modules may still touch the registry in their own clean-ups.
InitCleanupCallback s_ModuleRegistryCleanup(nullptr, &DestroyModuleRegistry, -1);
}

ModuleRegistry& GetModuleRegistry()
{
    if (ModuleRegistry* registry = s_ModuleRegistry.Get<ModuleRegistry>())
        return *registry;
    return *s_ModuleRegistry.Create<ModuleRegistry>();
}
