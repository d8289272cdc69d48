#include "Runtime/Mono/MonoManager.h"
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/ManagedLayoutGuard.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
enum RuntimeState
{
    kRuntimeNotStarted,
    kRuntimeRunning,
    kRuntimeStopped,
};

RuntimeState s_RuntimeState = kRuntimeNotStarted;
MonoDomain* s_RootDomain = nullptr;
char s_DataDirectory[4096];
MonoManager* s_MonoManager = nullptr;

bool FileExists(const char* path)
{
    struct stat info;
    return stat(path, &info) == 0;
}

// Threads that scripts started end here as with the lenient unhandled-exception policy: the
// exception is logged, the thread ends, the process goes on. The runtime offers no way to
// continue the main thread, the engine's own threads or its finalizer thread: after the hook
// returns there, it ends the process.
bool IsScriptThread(MonoThread* thread)
{
    if (thread == nullptr || Thread::CurrentThreadIsMainThread() || mono_thread_is_foreign(thread))
        return false;
    char* name = mono_thread_get_name_utf8(thread);
    const bool finalizer = name != nullptr && std::strcmp(name, "Finalizer") == 0;
    mono_free(name);
    return !finalizer;
}

void OnUnhandledManagedException(MonoObject* exception, void*)
{
    LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), 0, nullptr, true);
    if (IsScriptThread(mono_thread_current()))
        mono_thread_exit();
}

// The suspend policy is read by the runtime from the environment when it starts. Preemptive
// suspension is what native frames holding raw object pointers need.
bool UsePreemptiveSuspend()
{
    const char* policy = getenv("MONO_THREADS_SUSPEND");
    if (policy != nullptr && std::strcmp(policy, "preemptive") != 0)
    {
        ErrorStringMsg("The managed runtime needs preemptive thread suspension, but MONO_THREADS_SUSPEND is '%s'.", policy);
        return false;
    }
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
    return true;
}
}

bool InitializeManagedRuntime(const char* configDirectory, const char* dataDirectory, int argc, const char* argv[])
{
    if (s_RuntimeState != kRuntimeNotStarted)
    {
        ErrorString("The managed runtime can only be started once per process.");
        return false;
    }
    if (!UsePreemptiveSuspend())
        return false;

    RegisterAllInternalCalls();

    mono_set_signal_chaining(1);
    mono_set_crash_chaining(1);
    mono_debug_init(MONO_DEBUG_FORMAT_MONO);
    mono_runtime_set_main_args(argc, const_cast<char**>(argv));

    std::snprintf(s_DataDirectory, sizeof(s_DataDirectory), "%s", dataDirectory);
    char corlib[4200];
    std::snprintf(corlib, sizeof(corlib), "%s/mono/4.5/mscorlib.dll", dataDirectory);
    if (FileExists(corlib))
        mono_set_dirs(dataDirectory, configDirectory);
    else
        mono_set_dirs(nullptr, nullptr); // the installation's own folders
    mono_set_assemblies_path(dataDirectory);
    // Without it the class libraries miss their native library map (System.Native).
    mono_config_parse(nullptr);

    s_RootDomain = mono_jit_init_version("Ravlik Root Domain", "v4.0.30319");
    if (s_RootDomain == nullptr)
    {
        ErrorString("The managed runtime failed to start.");
        return false;
    }
    s_RuntimeState = kRuntimeRunning;
    mono_domain_set_config(s_RootDomain, dataDirectory, "unused_application_configuration");
    mono_install_unhandled_exception_hook(&OnUnhandledManagedException, nullptr);

    ScriptingInternalCallsRuntimeStarted();
    return CheckManagedRuntimeLayout();
}

void CleanupManagedRuntime()
{
    SetStackTraceCallback(nullptr);
    if (s_RuntimeState != kRuntimeRunning)
        return;
    ScriptingInternalCallsRuntimeStopped();
    mono_jit_cleanup(s_RootDomain);
    s_RootDomain = nullptr;
    s_RuntimeState = kRuntimeStopped;
}

bool IsManagedRuntimeInitialized()
{
    return s_RuntimeState == kRuntimeRunning;
}

const char* GetManagedDataDirectory()
{
    return s_DataDirectory;
}

MonoManager::MonoManager()
    : m_AssemblyNames(MemLabelIdentifier::ScriptManager)
    , m_AssemblyTypes(MemLabelIdentifier::ScriptManager)
    , m_Images(MemLabelIdentifier::ScriptManager)
    , m_AssemblyNameMap(MemLabelIdentifier::HashMap)
    , m_IsBeingDestroyed(false)
{
    AssertMsg(s_MonoManager == nullptr, "There is only one scripting manager");
    s_MonoManager = this;
}

MonoManager::~MonoManager()
{
    m_IsBeingDestroyed = true;
    SetStackTraceCallback(nullptr);
    ReleaseCoreScriptingClasses();
    m_AssemblyNameMap.Clear();
    s_MonoManager = nullptr;
}

void MonoManager::LoadAssemblies()
{
    m_Images.resize_initialized(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const basic_string& name = m_AssemblyNames[i];
        if (name.empty() || s_RootDomain == nullptr)
            continue;
        // Bare names would resolve against the process's current directory.
        basic_string path(name[0] == '/' ? name : basic_string(s_DataDirectory) + "/" + name);
        MonoAssembly* assembly = mono_domain_assembly_open(s_RootDomain, path.c_str());
        MonoImage* image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
        m_Images[i] = image;
        if (image == nullptr)
            continue;
        m_AssemblyNameMap.Insert(name, int32_t(i));
        m_AssemblyNameMap.Insert(DeletePathNameExtension(GetLastPathNameComponent(name)), int32_t(i));
    }
}

void MonoManager::PostLoad()
{
    LoadAssemblies();

    for (ScriptingImagePtr image : m_Images)
    {
        if (image != nullptr)
            ReportUnregisteredInternalCalls(image);
    }
    CheckManagedFieldLayouts();

    if (ScriptingMethodPtr setProjectFolder = GetCoreScriptingClasses().setProjectFolder)
    {
        basic_string folder = GetCurrentDirectoryPath();
        if (!folder.empty())
            folder += "/";
        ScriptingInvocation invocation(setProjectFolder);
        invocation.Arguments().AddString(folder.c_str());
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    SetStackTraceCallback(&ScriptingStackTraceLogCallback);
}

basic_string MonoManager::GetAssemblyName(int32_t index) const
{
    if (index >= 0 && size_t(index) < m_Images.size() && m_Images[index] != nullptr)
        return m_AssemblyNames[index];
    return basic_string(MemLabelIdentifier::String);
}

int32_t MonoManager::GetAssemblyIndexFromImage(ScriptingImagePtr image) const
{
    for (size_t i = 0; i < m_Images.size(); ++i)
    {
        if (m_Images[i] == image)
            return int32_t(i);
    }
    return -1;
}

ScriptingImagePtr MonoManager::GetAssemblyImage(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Images.size() ? m_Images[index] : nullptr;
}

int32_t MonoManager::GetAssemblyIndexFromName(const char* name) const
{
    HashMap<basic_string, int32_t>::const_iterator found = m_AssemblyNameMap.Find(basic_string(core::kBorrowText, name, MemLabelIdentifier::String));
    return found != m_AssemblyNameMap.end() ? found->value : -1;
}

MonoManager& GetMonoManager()
{
    AssertMsg(s_MonoManager != nullptr, "The scripting manager does not exist");
    return *s_MonoManager;
}

MonoManager* GetScriptingManagerIfExists()
{
    return s_MonoManager;
}

bool IsScriptingManagerActive()
{
    return s_MonoManager != nullptr && !s_MonoManager->IsBeingDestroyed();
}

ScriptingClassPtr FindScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* name)
{
    if (std::strcmp(assemblyFileName, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name);
    MonoManager* manager = GetScriptingManagerIfExists();
    if (manager == nullptr)
        return nullptr;
    const int32_t index = manager->GetAssemblyIndexFromName(assemblyFileName);
    if (index < 0)
        return nullptr;
    if (ScriptingClassPtr found = ScriptingClassFromName(manager->GetAssemblyImage(index), nameSpace, name))
        return found;
    if (index != 0)
        return nullptr;
    // The engine assembly's classes may live in module assemblies.
    dynamic_array<int32_t>& types = manager->GetAssemblyTypes();
    for (int32_t i = 1; i < manager->GetAssemblyCount(); ++i)
    {
        ScriptingImagePtr image = manager->GetAssemblyImage(i);
        const int32_t type = size_t(i) < types.size() ? types[i] : 0;
        if (image == nullptr || (type & 6) == 0)
            continue;
        if (ScriptingClassPtr found = ScriptingClassFromName(image, nameSpace, name))
            return found;
    }
    return nullptr;
}
