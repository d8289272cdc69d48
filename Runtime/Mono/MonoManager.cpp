#include "Runtime/Mono/MonoManager.h"
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/File/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Mono/ManagedLayoutGuard.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoInternalCallCoverage.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/LogScriptingException.h"
#include "Runtime/Scripting/RegisterAllInternalCalls.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingClassProxies.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Scripting/ScriptingManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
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

// Raised whenever the class-to-native-type pairs change or the runtime types may go: answers
// remembered under an older value are not used.
std::atomic<uint32_t> s_ClassTablesGeneration{1};

void ForgetRememberedSystemTypes()
{
    s_ClassTablesGeneration.fetch_add(1, std::memory_order_release);
}

struct RememberedSystemType
{
    ScriptingTypePtr handle;
    ScriptingClassPtr klass;
    const TypeRecord* nativeType;
    uint32_t generation; // 0: empty
};

constexpr uint32_t kRememberedSystemTypeBits = 6;
// One table per thread: internal calls may run on a script's own threads, and entries that only
// their thread reads and writes need no lock. Direct-mapped: a collision only costs a lookup.
thread_local RememberedSystemType t_RememberedSystemTypes[1u << kRememberedSystemTypeBits];

RememberedSystemType& RememberedSystemTypeSlot(ScriptingTypePtr handle)
{
    const uint64_t hash = uint64_t(reinterpret_cast<uintptr_t>(handle)) * 0x9E3779B97F4A7C15ull;
    return t_RememberedSystemTypes[hash >> (64 - kRememberedSystemTypeBits)];
}

// The lookup behind a miss; a type without handle is not remembered.
__attribute__((noinline)) ScriptingManager::ClassNativeTypePair LookUpAndRememberSystemType(
    const ScriptingManager& manager, ScriptingObjectPtr systemType, ScriptingTypePtr handle, uint32_t generation)
{
    ScriptingClassPtr klass = ScriptingClassFromSystemType(systemType);
    const ScriptingManager::ClassNativeTypePair found{klass, klass != nullptr ? manager.NativeTypeOfClass(klass) : nullptr};
    if (handle != nullptr)
        RememberedSystemTypeSlot(handle) = RememberedSystemType{handle, found.klass, found.type, generation};
    return found;
}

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

// Once the scripts' own catcher listens, it has logged the exception's chain already.
std::atomic<bool> s_ManagedCatcherRegistered{false};

void OnUnhandledManagedException(MonoObject* exception, void*)
{
    if (!s_ManagedCatcherRegistered.load())
        LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), 0, nullptr, true);
    if (IsScriptThread(mono_thread_current()))
        mono_thread_exit();
}

// Number and date formatting in scripts never depends on the machine's locale: every thread
// without a culture of its own uses the invariant one.
void UseInvariantCulture()
{
    MonoClass* culture = mono_class_from_name(mono_get_corlib(), "System.Globalization", "CultureInfo");
    MonoMethod* invariant = culture != nullptr ? mono_class_get_method_from_name(culture, "get_InvariantCulture", 0) : nullptr;
    MonoObject* exception = nullptr;
    void* arguments[1] = {invariant != nullptr ? mono_runtime_invoke(invariant, nullptr, nullptr, &exception) : nullptr};
    if (arguments[0] == nullptr || exception != nullptr)
    {
        ErrorString("The managed runtime's invariant culture could not be set.");
        return;
    }
    for (const char* setter : {"set_DefaultThreadCurrentCulture", "set_DefaultThreadCurrentUICulture"})
    {
        if (MonoMethod* method = mono_class_get_method_from_name(culture, setter, 1))
            mono_runtime_invoke(method, nullptr, arguments, &exception);
    }
}

// The class library compiled ahead of time, where the runtime looks for it under the data
// folder. The runtime maps it as a library, where a truncated file faults at every start: a
// damaged image is kept out, and the runtime compiles the class library as it runs.
void KeepDamagedClassLibraryImageOut(const char* dataDirectory)
{
#if defined(__x86_64__)
    const char* architecture = "amd64";
#elif defined(__aarch64__)
    const char* architecture = "arm64";
#else
    const char* architecture = nullptr;
#endif
    char path[4300];
    if (architecture == nullptr || std::snprintf(path, sizeof(path), "%s/mono/aot-cache/%s/mscorlib.dll.so", dataDirectory, architecture) >= int(sizeof(path)))
        return;
    if (!FileExists(path) || IsCompiledImageComplete(path))
        return;
    ErrorStringMsg("The compiled class library '%s' is damaged: it is not used, and the class library is compiled as it runs.", path);
    char option[] = "--optimize=-aot";
    char* options[] = {option};
    mono_jit_parse_options(1, options);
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

bool IsCompiledImageComplete(const char* path)
{
    const int file = open(path, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return false;
    struct stat status;
    Elf64_Ehdr header;
    bool complete = fstat(file, &status) == 0 && pread(file, &header, sizeof(header), 0) == ssize_t(sizeof(header)) &&
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_phentsize == sizeof(Elf64_Phdr);
    const uint64_t size = complete ? uint64_t(status.st_size) : 0;
    const auto within = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    complete = complete && within(header.e_phoff, uint64_t(header.e_phnum) * sizeof(Elf64_Phdr)) &&
        within(header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize);
    for (uint16_t i = 0; complete && i < header.e_phnum; ++i)
    {
        Elf64_Phdr segment;
        complete = pread(file, &segment, sizeof(segment), off_t(header.e_phoff + i * sizeof(Elf64_Phdr))) == ssize_t(sizeof(segment)) &&
            (segment.p_type != PT_LOAD || within(segment.p_offset, segment.p_filesz));
    }
    close(file);
    return complete;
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
    {
        mono_set_dirs(dataDirectory, configDirectory);
        KeepDamagedClassLibraryImageOut(dataDirectory);
    }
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
    UseInvariantCulture();

    ScriptingInternalCallsRuntimeStarted();
    return CheckManagedRuntimeLayout();
}

void CleanupManagedRuntime()
{
    SetStackTraceCallback(nullptr);
    if (s_RuntimeState != kRuntimeRunning)
        return;
    ScriptingInternalCallsRuntimeStopped();
    ForgetRememberedSystemTypes();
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

// The scripting manager.

ScriptingManager::ScriptingManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode)
    , m_Scripts(MemLabelIdentifier::ScriptManager)
    , m_CommonClasses()
    , m_ClassPerType(MemLabelIdentifier::ScriptManager)
    , m_ClassNativeTypePairs(MemLabelIdentifier::ScriptManager)
    , m_AssemblyNames(MemLabelIdentifier::ScriptManager)
    , m_AssemblyTypes(MemLabelIdentifier::ScriptManager)
    , m_Images(MemLabelIdentifier::ScriptManager)
    , m_ScriptCaches(MemLabelIdentifier::ScriptManager)
{
    SetManagerPtrInContext(kMonoManager, this);
}

ScriptingManager::~ScriptingManager()
{
    // Holders that outlive the manager release their own references; the map's go here.
    dynamic_array<MonoScriptCache*, 0> caches(MemLabelIdentifier::TempAlloc);
    for (const auto& entry : m_ScriptCaches)
        caches.push_back(entry.value);
    m_ScriptCaches.Clear();
    for (MonoScriptCache* cache : caches)
        cache->Release();
    ForgetRememberedSystemTypes();
}

MonoScriptCache* ScriptingManager::FindScriptCache(ScriptingClassPtr klass) const
{
    HashMap<ScriptingClassPtr, MonoScriptCache*>::const_iterator found = m_ScriptCaches.Find(klass);
    return found != m_ScriptCaches.end() ? found->value : nullptr;
}

void ScriptingManager::RegisterScriptCache(MonoScriptCache* cache)
{
    m_ScriptCaches.Insert(cache->klass, cache);
}

void ScriptingManager::ReleaseScriptCacheIfLast(MonoScriptCache* cache)
{
    if (cache->count.load(std::memory_order_acquire) > 1 || FindScriptCache(cache->klass) != cache)
        return;
    m_ScriptCaches.Erase(cache->klass);
    cache->Release();
}

ScriptingObjectPtr ScriptingManager::CreateInstance(ScriptingClassPtr klass)
{
    return klass != nullptr ? ScriptingObjectNew(klass) : nullptr;
}

void ScriptingManager::AddAssembly(const char* fileName, int32_t type)
{
    for (const basic_string& listed : m_AssemblyNames)
        if (std::strcmp(listed.c_str(), fileName) == 0)
            return;
    m_AssemblyNames.push_back(basic_string(fileName));
    m_AssemblyTypes.push_back(type);
}

void ScriptingManager::AddEngineAssemblies()
{
    AddAssembly("KestuEngine.dll", 0);
    AddAssembly("KestuEngine.SharedInternalsModule.dll", kEngineModuleAssemblyType);
    AddAssembly(kCoreModuleAssemblyName, kEngineModuleAssemblyType);
    const char* modules[64];
    const size_t moduleCount = GetScriptingClassProxyAssemblies(modules, 64);
    for (size_t i = 0; i < moduleCount && i < 64; ++i)
        AddAssembly(modules[i], kEngineModuleAssemblyType);
    AddAssembly("KestuEngine.UI.dll", kScriptAssemblyType);
}

ScriptingImagePtr ScriptingManager::GetAssemblyImage(int32_t index) const
{
    return index >= 0 && size_t(index) < m_Images.size() ? m_Images[index] : nullptr;
}

ScriptingClassPtr ScriptingManager::GetScriptingClassForTypeIndex(uint32_t typeIndex) const
{
    return typeIndex < m_ClassPerType.size() ? m_ClassPerType[typeIndex] : nullptr;
}

const TypeRecord* ScriptingManager::NativeTypeOfClass(ScriptingClassPtr klass) const
{
    const ClassNativeTypePair* found = std::lower_bound(m_ClassNativeTypePairs.begin(), m_ClassNativeTypePairs.end(), klass,
        [](const ClassNativeTypePair& pair, ScriptingClassPtr key) { return pair.klass < key; });
    return found != m_ClassNativeTypePairs.end() && found->klass == klass ? found->type : nullptr;
}

ScriptingManager::ClassNativeTypePair ScriptingManager::ClassAndNativeTypeOfSystemType(ScriptingObjectPtr systemType) const
{
    ScriptingTypePtr handle = ScriptingSystemTypeGetHandle(systemType);
    const uint32_t generation = s_ClassTablesGeneration.load(std::memory_order_acquire);
    if (handle != nullptr)
    {
        const RememberedSystemType& slot = RememberedSystemTypeSlot(handle);
        if (slot.handle == handle && slot.generation == generation)
            return ClassNativeTypePair{slot.klass, slot.nativeType};
    }
    return LookUpAndRememberSystemType(*this, systemType, handle, generation);
}

void ScriptingManager::SortScripts()
{
    std::sort(m_Scripts.begin(), m_Scripts.end());
    m_Scripts.erase(std::unique(m_Scripts.begin(), m_Scripts.end()), m_Scripts.end());
}

void ScriptingManager::BuildScriptingClassTables()
{
    TypeRegistry& registry = GetTypeRegistry();
    dynamic_array<const TypeRecord*, 0> types(MemLabelIdentifier::TempAlloc);
    registry.FindAllDerivedClasses(Object::GetTypeStatic(), types, false);

    m_ClassPerType.clear();
    m_ClassPerType.resize_initialized(registry.GetTypeCount(), nullptr);
    m_ClassNativeTypePairs.clear();

    ScriptingClassPtr engineObject = FindScriptingClass("KestuEngine.dll", "KestuEngine", "Object");
    // The type index order lists every base type before the types derived from it.
    for (const TypeRecord* type : types)
    {
        ScriptingClassPtr own = FindModuleScriptingClass(type->className, type->module);
        if (own != nullptr && (engineObject == nullptr || !ScriptingClassIsSubclassOf(own, engineObject)))
            own = nullptr;
        if (own != nullptr)
        {
            m_ClassPerType[type->typeIndex] = own;
            m_ClassNativeTypePairs.push_back(ClassNativeTypePair{own, type});
        }
        else if (type->base != nullptr && type->base->HasTypeIndex() && type->base->typeIndex < m_ClassPerType.size())
            m_ClassPerType[type->typeIndex] = m_ClassPerType[type->base->typeIndex];
    }

    // The managed classes of the message parameter types that are not objects.
    struct ValueTypePair
    {
        ScriptingClassPtr klass;
        const char* typeName;
    };
    const ValueTypePair valueTypes[] = {
        {FindModuleScriptingClass("Collision", "Physics"), "Collision"},
        {FindModuleScriptingClass("Collision2D", "Physics2D"), "Collision2D"},
        {m_CommonClasses.boolean, "bool"},
        {m_CommonClasses.int32, "int"},
        {m_CommonClasses.single, "float"},
    };
    for (const ValueTypePair& pair : valueTypes)
    {
        const TypeRecord* type = FindTypeByName(pair.typeName);
        if (pair.klass != nullptr && type != nullptr)
            m_ClassNativeTypePairs.push_back(ClassNativeTypePair{pair.klass, type});
    }

    // Stable: of two pairs with one class, the first listed stays.
    std::stable_sort(m_ClassNativeTypePairs.begin(), m_ClassNativeTypePairs.end(),
        [](const ClassNativeTypePair& a, const ClassNativeTypePair& b) { return a.klass < b.klass; });
    m_ClassNativeTypePairs.erase(std::unique(m_ClassNativeTypePairs.begin(), m_ClassNativeTypePairs.end(),
                                     [](const ClassNativeTypePair& a, const ClassNativeTypePair& b) { return a.klass == b.klass; }),
        m_ClassNativeTypePairs.end());
    ForgetRememberedSystemTypes();
}

// MonoManager.

IMPLEMENT_REGISTER_CLASS(MonoManager, 116);
IMPLEMENT_OBJECT_SERIALIZE(MonoManager)

MonoManager::MonoManager(MemLabelId label, ObjectCreationMode mode)
    : ScriptingManager(label, mode)
    , m_AssemblyNameMap(MemLabelIdentifier::HashMap)
    , m_IsBeingDestroyed(false)
{
}

MonoManager::~MonoManager()
{
    m_IsBeingDestroyed = true;
    SetStackTraceCallback(nullptr);
    ClearCommonScriptingClasses(m_CommonClasses);
    m_AssemblyNameMap.Clear();
}

namespace
{
// Why the runtime could not open an assembly file: its scripts would otherwise only be reported
// as missing, one behaviour at a time.
void ReportAssemblyLoadFailure(const char* path)
{
    struct stat status;
    if (stat(path, &status) != 0)
        ErrorStringMsg("The assembly '%s' could not be loaded: the file does not exist. The scripts it holds are missing.", path);
    else if (S_ISDIR(status.st_mode))
        ErrorStringMsg("The assembly '%s' could not be loaded: it is a folder. The scripts it holds are missing.", path);
    else if (status.st_size == 0)
        ErrorStringMsg("The assembly '%s' could not be loaded: the file is empty. The scripts it holds are missing.", path);
    else
    {
        MonoImageOpenStatus imageStatus = MONO_IMAGE_OK;
        MonoImage* image = mono_image_open_full(path, &imageStatus, 0);
        if (image != nullptr)
            mono_image_close(image);
        ErrorStringMsg("The assembly '%s' could not be loaded: the file is not a managed assembly (%s). The scripts it holds are missing.", path,
            imageStatus != MONO_IMAGE_OK ? mono_image_strerror(imageStatus) : "the runtime refused it");
    }
}
}

void MonoManager::LoadAssemblies()
{
    m_Images.clear();
    m_Images.resize_initialized(m_AssemblyNames.size(), nullptr);
    m_AssemblyNameMap.Clear();
    // A missing managed folder is one fault, not one per assembly.
    struct stat folder;
    const bool folderExists = stat(s_DataDirectory, &folder) == 0 && S_ISDIR(folder.st_mode);
    if (!folderExists && !m_AssemblyNames.empty() && s_RootDomain != nullptr)
        ErrorStringMsg("The managed folder '%s' does not exist: none of the %d assemblies can be loaded.", s_DataDirectory, int(m_AssemblyNames.size()));
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        const basic_string& name = m_AssemblyNames[i];
        if (name.empty() || s_RootDomain == nullptr)
            continue;
        // Bare names would resolve against the process's current directory.
        basic_string path(name[0] == '/' ? name : basic_string(s_DataDirectory) + "/" + name);
        MonoAssembly* assembly = mono_domain_assembly_open(s_RootDomain, path.c_str());
        MonoImage* image = assembly != nullptr ? mono_assembly_get_image(assembly) : nullptr;
        m_Images[i] = reinterpret_cast<ScriptingImagePtr>(image);
        if (image == nullptr)
        {
            if (folderExists || name[0] == '/')
                ReportAssemblyLoadFailure(path.c_str());
            continue;
        }
        m_AssemblyNameMap.Insert(name, int32_t(i));
        m_AssemblyNameMap.Insert(DeletePathNameExtension(GetLastPathNameComponent(name)), int32_t(i));
    }
}

namespace
{
// A managed start-up call: exceptions are logged and do not stop the start.
bool InvokeStartupMethod(ScriptingMethodPtr method, const char* stringArgument)
{
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(method);
    if (stringArgument != nullptr)
        invocation.Arguments().AddString(stringArgument);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}
}

void MonoManager::PostLoad(int32_t mode)
{
    GlobalGameManager::PostLoad(mode);

    LoadAssemblies();
    // Without the engine's own assemblies no script class can even be looked at (a process
    // without the managed runtime opens none and needs none).
    m_StartupError = basic_string();
    for (size_t i = 0; s_RootDomain != nullptr && i < m_AssemblyNames.size(); ++i)
    {
        const char* name = m_AssemblyNames[i].c_str();
        if (m_Images[i] != nullptr || (std::strcmp(name, "KestuEngine.dll") != 0 && std::strcmp(name, kCoreModuleAssemblyName) != 0))
            continue;
        m_StartupError = FormatString("The engine's assembly %s could not be loaded from %s; scripts cannot run without it.", name, s_DataDirectory);
        return;
    }
    for (ScriptingImagePtr image : m_Images)
    {
        if (image != nullptr)
            ReportUnregisteredInternalCalls(image);
    }
    // The core scripting-class table's first use.
    InvokeInitializeSynchronizationContext();
    if (InvokeStartupMethod(GetCoreScriptingClasses().unhandledExceptionHandlerRegisterUECatcher, nullptr))
        s_ManagedCatcherRegistered.store(true);
    // From here the scripts' console writes reach the engine console.
    InvokeStartupMethod(GetCoreScriptingClasses().classLibraryInitializerInit, nullptr);

    RebuildCommonScriptingClasses(m_CommonClasses);
    if (ScriptingMethodPtr setProjectFolder = GetCoreScriptingClasses().stackTraceUtilitySetProjectFolder)
    {
        basic_string folder = GetCurrentDirectoryPath();
        if (!folder.empty())
            folder += "/";
        InvokeStartupMethod(setProjectFolder, folder.c_str());
    }

    BuildScriptingClassTables();
    CheckManagedFieldLayouts();
    SetStackTraceCallback(&ScriptingStackTraceLogCallback);
    RegisterScriptFieldRenames();
    // Modules add the tables of their own kinds from the list that follows.
    InitializeManagedTransferHandlerTables();
    GlobalCallbacks::Get().afterScriptingManagerLoaded.Invoke();
    // The scripts' runtime is up: the log hooks re-register (the crash reporter's only while the
    // world is not playing).
    GlobalCallbacks::Get().logHookRefresh.Invoke();
}

basic_string MonoManager::GetAssemblyName(int32_t index) const
{
    if (GetAssemblyImage(index) != nullptr)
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

int32_t MonoManager::GetAssemblyIndexFromName(const char* name) const
{
    HashMap<basic_string, int32_t>::const_iterator found = m_AssemblyNameMap.Find(basic_string(core::kBorrowText, name, MemLabelIdentifier::String));
    return found != m_AssemblyNameMap.end() ? found->value : -1;
}

// Accessors.

ScriptingManager* GetScriptingManagerIfExists()
{
    return static_cast<ScriptingManager*>(GetManagerPtrFromContext(kMonoManager));
}

ScriptingManager& GetScriptingManager()
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    AssertMsg(manager != nullptr, "The scripting manager does not exist");
    return *manager;
}

MonoManager& GetMonoManager()
{
    return static_cast<MonoManager&>(GetScriptingManager());
}

bool IsScriptingManagerActive()
{
    MonoManager* manager = static_cast<MonoManager*>(GetScriptingManagerIfExists());
    return manager != nullptr && !manager->IsBeingDestroyed();
}

const CommonScriptingClasses& GetCommonScriptingClasses()
{
    static const CommonScriptingClasses kEmpty = {};
    ScriptingManager* manager = GetScriptingManagerIfExists();
    return manager != nullptr ? manager->GetCommonClasses() : kEmpty;
}

ScriptingClassPtr GetScriptingClassForNativeType(const TypeRecord* type)
{
    ScriptingManager* manager = GetScriptingManagerIfExists();
    if (manager == nullptr || type == nullptr || !type->HasTypeIndex())
        return nullptr;
    return manager->GetScriptingClassForTypeIndex(type->typeIndex);
}

ScriptingClassPtr FindScriptingClass(const char* assemblyFileName, const char* nameSpace, const char* name)
{
    if (std::strcmp(assemblyFileName, "mscorlib.dll") == 0)
        return ScriptingClassFromName(ScriptingGetCorlib(), nameSpace, name);
    MonoManager* manager = static_cast<MonoManager*>(GetScriptingManagerIfExists());
    if (manager == nullptr)
        return nullptr;
    const int32_t index = manager->GetAssemblyIndexFromName(assemblyFileName);
    if (index < 0)
        return nullptr;
    if (ScriptingClassPtr found = ScriptingClassFromName(manager->GetAssemblyImage(index), nameSpace, name))
        return found;
    if (index != 0)
        return nullptr;
    // The first assembly's classes may live in the module assemblies.
    const dynamic_array<int32_t>& types = manager->GetAssemblyTypes();
    for (int32_t i = 1; i < manager->GetAssemblyCount(); ++i)
    {
        ScriptingImagePtr image = manager->GetAssemblyImage(i);
        const int32_t type = size_t(i) < types.size() ? types[i] : 0;
        if (image == nullptr || (type & kAssemblyTypeSearchedMask) == 0)
            continue;
        if (ScriptingClassPtr found = ScriptingClassFromName(image, nameSpace, name))
            return found;
    }
    return nullptr;
}
