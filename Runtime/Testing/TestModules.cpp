#include "Runtime/Testing/TestModules.h"
#include <gtest/gtest.h>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/ModuleRegistration.h"
#include "Runtime/Scripting/RegisterAllInternalCalls.h"
#include "Runtime/Utilities/ModuleDeclaration.h"
#include "Runtime/Utilities/ModuleRegistry.h"

void UseTestModules(std::initializer_list<const char*> names)
{
    ASSERT_TRUE(SelectModuleDeclarations(names)) << "a named module is not declared";
}

void RegisterTestModuleClasses()
{
    RegisterDeclaredClasses();
}

void LoadTestModules()
{
    ModuleRegistry& registry = GetModuleRegistry();
    if (registry.registered)
        return;
    RegisterAllModules(registry);
    registry.moduleLoad.Invoke();
}

void RegisterTestModuleInternalCalls()
{
    RegisterAllInternalCalls();
}
