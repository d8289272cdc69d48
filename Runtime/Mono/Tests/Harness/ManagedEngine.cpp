#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <mono/metadata/profiler.h>
#include "Runtime/Application/InitializeEngine.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/StartupClock.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Mono/DelayedCallUtility.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/RuntimeSceneManager.h"
#include "Runtime/Threads/Thread.h"

struct _MonoProfiler
{
};

namespace
{
constexpr double kFrameSeconds = 1.0 / 60.0;

double s_Now = 0.0;
double VirtualNow()
{
    return s_Now;
}

// Allocations, counted by the runtime's profiler, which must be enabled before the runtime starts.
_MonoProfiler s_Profiler;
std::thread::id s_MainThread;
std::atomic<int64_t> s_Allocations{0};
std::atomic<int64_t> s_AllocatedBytes{0};

void OnManagedAllocation(MonoProfiler*, MonoObject* object)
{
    if (std::this_thread::get_id() == s_MainThread)
    {
        s_Allocations.fetch_add(1, std::memory_order_relaxed);
        s_AllocatedBytes.fetch_add(int64_t(mono_object_get_size(object)), std::memory_order_relaxed);
    }
}

// Calls of chosen methods, counted by the profiler's call instrumentation: the runtime asks the
// filter once per method as it compiles it, so the names are fixed before the runtime starts
// (an instrumented method is also never inlined).
constexpr size_t kMaxCountedMethods = 16;
const char* s_CountedNames[kMaxCountedMethods];
std::atomic<size_t> s_CountedNameCount{0};
std::atomic<MonoMethod*> s_CountedMethods[kMaxCountedMethods];
std::atomic<int64_t> s_CallCounts[kMaxCountedMethods];
std::atomic<int64_t> s_OffMainThreadCallCounts[kMaxCountedMethods];

// "Namespace.Class:Method", or "Class:Method" for a class of no namespace.
std::string CountedName(MonoMethod* method)
{
    MonoClass* owner = mono_method_get_class(method);
    const char* space = mono_class_get_namespace(owner);
    std::string name = space != nullptr && *space != 0 ? std::string(space) + "." : std::string();
    return name + mono_class_get_name(owner) + ":" + mono_method_get_name(method);
}

MonoProfilerCallInstrumentationFlags FilterCountedCalls(MonoProfiler*, MonoMethod* method)
{
    const size_t count = s_CountedNameCount.load(std::memory_order_acquire);
    if (count == 0)
        return MONO_PROFILER_CALL_INSTRUMENTATION_NONE;
    const std::string name = CountedName(method);
    for (size_t i = 0; i < count; ++i)
    {
        if (name == s_CountedNames[i])
        {
            s_CountedMethods[i].store(method, std::memory_order_release);
            return MONO_PROFILER_CALL_INSTRUMENTATION_ENTER;
        }
    }
    return MONO_PROFILER_CALL_INSTRUMENTATION_NONE;
}

void OnCountedCall(MonoProfiler*, MonoMethod* method, MonoProfilerCallContext*)
{
    const size_t count = s_CountedNameCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
    {
        if (s_CountedMethods[i].load(std::memory_order_acquire) == method)
        {
            s_CallCounts[i].fetch_add(1, std::memory_order_relaxed);
            if (!Thread::CurrentThreadIsMainThread())
                s_OffMainThreadCallCounts[i].fetch_add(1, std::memory_order_relaxed);
            return;
        }
    }
}

template<typename T>
T* MakeManager(ManagerIndex slot)
{
    T* manager = ProduceObject<T>();
    manager->Reset();
    SetManagerPtrInContext(slot, manager);
    return manager;
}
}

bool StartManagedEngine(std::initializer_list<const char*> assemblies, void (*registerCalls)())
{
    RuntimeInitialize();
    s_MainThread = std::this_thread::get_id();
    MonoProfilerHandle profiler = mono_profiler_create(&s_Profiler);
    mono_profiler_enable_allocations();
    mono_profiler_set_gc_allocation_callback(profiler, &OnManagedAllocation);
    if (s_CountedNameCount.load() != 0)
    {
        mono_profiler_set_call_instrumentation_filter_callback(profiler, &FilterCountedCalls);
        mono_profiler_set_method_enter_callback(profiler, &OnCountedCall);
    }
    SetStartupClock(&VirtualNow);

    // As the player: the runtime first, then the engine without graphics.
    const char* arguments[] = {""};
    if (!InitializeManagedRuntime(KESTU_MANAGED_TEST_DIR, KESTU_MANAGED_TEST_DIR, 1, arguments))
        return false;
    if (registerCalls != nullptr)
        registerCalls();
    InitializeEngineNoGraphics();
    // The player resolves the message table in its graphics start-up, which this host leaves
    // out: without it no message reaches a script.
    GetMessageHandler().ResolveCallbacks();

    MakeManager<TimeManager>(kTimeManager)->ResetTime(true);
    MakeManager<InputManager>(kInputManager);
    MakeManager<TagManager>(kTagManager);
    SetManagerPtrInContext(kDelayedCallManager, ProduceObject<DelayedCallManager>());
    GetRuntimeSceneManager().CreateAndActivateEmptyScene();

    MonoManager* manager = ProduceObject<MonoManager>();
    manager->AddEngineAssemblies();
    for (const char* assembly : assemblies)
        manager->AddAssembly(assembly, kEngineModuleAssemblyType);
    manager->PostLoad(kPostLoadModeDefault);
    for (int32_t i = 0; i < manager->GetAssemblyCount(); ++i)
    {
        if (manager->GetAssemblyImage(i) == nullptr)
            return false;
    }
    return true;
}

void StopManagedEngine()
{
    // The scripting manager goes with every other object.
    CleanupEngine();
    CleanupManagedRuntime();
    ShutdownJobSystem();
    SetStartupClock(nullptr);
    RuntimeCleanup();
}

void AdvanceManagedClock(double seconds)
{
    if (seconds > 0.0)
        s_Now += seconds;
}

void ResetManagedClock()
{
    s_Now = 0.0;
    if (TimeManager* time = GetTimeManagerPtr())
    {
        time->Reset();
        time->ResetTime(true);
    }
}

void StepManagedFrames(int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i)
    {
        s_Now += kFrameSeconds;
        PlayerLoop();
    }
}

int64_t ManagedAllocationCount()
{
    return s_Allocations.load(std::memory_order_relaxed);
}

int64_t ManagedAllocatedBytes()
{
    return s_AllocatedBytes.load(std::memory_order_relaxed);
}

bool CountManagedCalls(const char* method)
{
    const size_t count = s_CountedNameCount.load();
    if (count == kMaxCountedMethods)
        return false;
    s_CountedNames[count] = method;
    s_CountedNameCount.store(count + 1, std::memory_order_release);
    return true;
}

int64_t ManagedCallCount(const char* method)
{
    const size_t count = s_CountedNameCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(method, s_CountedNames[i]) == 0)
            return s_CallCounts[i].load(std::memory_order_relaxed);
    }
    return -1;
}

int64_t ManagedCallCountOffMainThread(const char* method)
{
    const size_t count = s_CountedNameCount.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(method, s_CountedNames[i]) == 0)
            return s_OffMainThreadCallCounts[i].load(std::memory_order_relaxed);
    }
    return -1;
}

ManagedInt32Thunk GetManagedInt32Thunk(ScriptingMethodPtr method)
{
    return method != nullptr ? reinterpret_cast<ManagedInt32Thunk>(mono_method_get_unmanaged_thunk(reinterpret_cast<MonoMethod*>(method))) : nullptr;
}

void MapManagedNativeImport(const char* library, const char* function, const char* targetLibrary, const char* targetFunction)
{
    mono_dllmap_insert(nullptr, library, function, targetLibrary, targetFunction);
}
