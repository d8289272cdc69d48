#include "Runtime/Mono/Tests/Harness/MonoTestEnvironment.h"
#include <gtest/gtest.h>
#include <cstdio>
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr int kMaxEntries = 16;

struct AssemblyEntry
{
    const char* fileName;
    int32_t type;
};
AssemblyEntry s_Assemblies[kMaxEntries];
int s_AssemblyCount = 0;
void (*s_StartupHooks[kMaxEntries])();
int s_StartupHookCount = 0;

class MonoTestEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        // As the engine's start: classes registered and numbered, then the runtime, then the
        // scripting manager made by its class's factory and started.
        for (int i = 0; i < s_StartupHookCount; ++i)
            s_StartupHooks[i]();
        RegisterAllClasses();
        GetTypeRegistry().InitializeAllTypes();
        ManagerTable::InitializeClasses();
        const char* arguments[] = {""};
        ASSERT_TRUE(InitializeManagedRuntime(GetManagedTestDirectory(), GetManagedTestDirectory(), 1, arguments));

        m_Manager = ProduceObject<MonoManager>();
        ASSERT_NE(nullptr, m_Manager);
        m_Manager->AddEngineAssemblies();
        for (int i = 0; i < s_AssemblyCount; ++i)
        {
            m_Manager->GetAssemblyNames().push_back(basic_string(s_Assemblies[i].fileName));
            m_Manager->GetAssemblyTypes().push_back(s_Assemblies[i].type);
        }
        m_Manager->PostLoad(kPostLoadModeDefault);
        // Every listed assembly was built: only an empty name leaves a null image.
        for (int32_t i = 0; i < m_Manager->GetAssemblyCount(); ++i)
        {
            if (!m_Manager->GetAssemblyNames()[i].empty())
            {
                ASSERT_NE(nullptr, m_Manager->GetAssemblyImage(i)) << m_Manager->GetAssemblyNames()[i].c_str();
            }
        }
    }

    void TearDown() override
    {
        DestroySingleObject(m_Manager);
        m_Manager = nullptr;
        CleanupManagedRuntime();
    }

private:
    MonoManager* m_Manager = nullptr;
};

testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new MonoTestEnvironment);
}

ManagedTestAssembly::ManagedTestAssembly(const char* fileName, int32_t assemblyType)
{
    if (s_AssemblyCount < kMaxEntries)
        s_Assemblies[s_AssemblyCount++] = AssemblyEntry{fileName, assemblyType};
}

ManagedTestStartupHook::ManagedTestStartupHook(void (*function)())
{
    if (s_StartupHookCount < kMaxEntries)
        s_StartupHooks[s_StartupHookCount++] = function;
}

const char* GetManagedTestDirectory()
{
    return KESTU_MANAGED_TEST_DIR;
}

ScriptingClassPtr CoreModuleClass(const char* name)
{
    return FindScriptingClass(kCoreModuleAssemblyName, "KestuEngine", name);
}

ScriptingImagePtr OpenManagedTestAssembly(const char* fileName)
{
    char path[4096];
    std::snprintf(path, sizeof(path), "%s/%s", GetManagedTestDirectory(), fileName);
    MonoAssembly* assembly = mono_domain_assembly_open(mono_get_root_domain(), path);
    return assembly != nullptr ? reinterpret_cast<ScriptingImagePtr>(mono_assembly_get_image(assembly)) : nullptr;
}
