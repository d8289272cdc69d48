// Calls across the managed boundary against a direct native call: an internal call from a
// script, a managed-to-managed call, one invocation of an empty static method and an
// invocation whose exception is caught and logged. The loops run kCalls calls per iteration,
// so their times compare per call. Then the scripting manager's tables: the native type of a
// managed class (bisection) against std::unordered_map, a wrapper request answered by the
// object's handle against a direct native call, and a cached attribute answer against the
// managed call it saves, a method found by name through the call-by-name cache, the
// field-serialization plans: built once per class, run as one indirect call per step, and the
// positional layout of script fields written and read against a memcpy of the same bytes, the
// same objects read by stored type tree against the positional read, and a reference visit of a
// script class without references against the plan lookup it reduces to. Component lookups from
// scripts are measured by kestu_bench_managed.
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Benchmarks/Scripting/BehaviourBenchmarks.h"
#include "Benchmarks/Scripting/CoreBindingBenchmarks.h"
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Modules/JSONSerialize/JsonManagedHandlers.h"
#include "Modules/JSONSerialize/JsonUtility.h"
#include "Runtime/Application/ClassRegistration.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ScriptingObjectWrapper.h"
#include "Runtime/Logging/LogSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/ManagedTransferPlan.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassProxies.h"
#include "Runtime/Scripting/ScriptingInvokers.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingGCHandle.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/LayoutBinaryReader.h"
#include "Runtime/Serialize/LayoutBinaryWriter.h"
#include "Runtime/Serialize/PPtrVisitTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeBinaryReader.h"
#include "Runtime/Serialize/TypeTreeBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleDeclaration.h"

namespace
{
constexpr int kCalls = 1000;

__attribute__((noinline)) int32_t AddOne(int32_t value)
{
    benchmark::ClobberMemory();
    return value + 1;
}

ScriptingMethodPtr BenchMethod(const char* name)
{
    return ScriptingClassGetMethod(FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "Bench"), name, -1);
}

void BM_DirectNativeCall(benchmark::State& state)
{
    for (auto _ : state)
    {
        int32_t sum = 0;
        for (int i = 0; i < kCalls; ++i)
            sum = AddOne(sum);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DirectNativeCall);

// A managed loop of calls (on the object, when one is given) run as one invocation.
void RunLoop(benchmark::State& state, const char* method, ScriptingObjectPtr object = nullptr, int32_t calls = kCalls)
{
    ScriptingInvocation invocation(BenchMethod(method));
    if (object != nullptr)
        invocation.Arguments().AddObject(object);
    invocation.Arguments().AddInt(calls);
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.InvokeReturningInt(&exception));
    if (exception != nullptr)
        state.SkipWithError("the managed loop raised");
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_InternalCall(benchmark::State& state) { RunLoop(state, "InternalCalls"); }
BENCHMARK(BM_InternalCall);

void BM_ManagedCall(benchmark::State& state) { RunLoop(state, "ManagedCalls"); }
BENCHMARK(BM_ManagedCall);

__attribute__((noinline)) int32_t EmptyInternalCall(int32_t value)
{
    return value;
}

// The same empty body, once registered the engine's way (by name, the runtime's lookup falls
// back to it from the full signature) and once under the full signature the runtime asks for
// first: equal times show the lookup runs once per call site, not per call.
void BM_InternalCall_Overhead(benchmark::State& state) { RunLoop(state, "ByNameOnlyCalls"); }
BENCHMARK(BM_InternalCall_Overhead);

void BM_InternalCall_EmptyRuntimeAnchor(benchmark::State& state) { RunLoop(state, "BySignatureCalls"); }
BENCHMARK(BM_InternalCall_EmptyRuntimeAnchor);

void BM_InvokeEmptyStatic(benchmark::State& state)
{
    ScriptingInvocation invocation(BenchMethod("Empty"));
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
}
BENCHMARK(BM_InvokeEmptyStatic);

bool QuietConsole(int, const char*, va_list)
{
    return false;
}

void BM_InvokeThrowLog(benchmark::State& state)
{
    ScriptingInvocation invocation(BenchMethod("Throw"));
    ScriptingExceptionPtr exception = nullptr;
    SetConsoleHook(&QuietConsole);
    for (auto _ : state)
        benchmark::DoNotOptimize(invocation.Invoke(&exception));
    SetConsoleHook(nullptr);
}
BENCHMARK(BM_InvokeThrowLog);

// Every managed class of the class-to-native-type table, looked up in turn.
void BM_NativeTypeOfClass(benchmark::State& state)
{
    const ScriptingManager& manager = GetScriptingManager();
    const auto& pairs = manager.GetClassNativeTypePairs();
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(manager.NativeTypeOfClass(pairs[i].klass));
        i = i + 1 == pairs.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_NativeTypeOfClass);

void BM_UnorderedMapLookup(benchmark::State& state)
{
    const auto& pairs = GetScriptingManager().GetClassNativeTypePairs();
    std::unordered_map<ScriptingClassPtr, const TypeRecord*> map;
    for (const auto& pair : pairs)
        map.emplace(pair.klass, pair.type);
    size_t i = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(pairs[i].klass)->second);
        i = i + 1 == pairs.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_UnorderedMapLookup);

// Call by name: a hit and a cached miss against std::unordered_map keyed by the same name.
void BM_FindScriptMethodCached(benchmark::State& state)
{
    ScriptingClassPtr klass = FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "Ordered");
    const char* name = state.range(0) != 0 ? "Ping" : "NoSuchMethod";
    FindScriptMethodCached(klass, name);
    for (auto _ : state)
        benchmark::DoNotOptimize(FindScriptMethodCached(klass, name));
}
BENCHMARK(BM_FindScriptMethodCached)->Arg(1)->Arg(0);

void BM_UnorderedMapNameLookup(benchmark::State& state)
{
    std::unordered_map<std::string, void*> map;
    for (int i = 0; i < 64; ++i)
        map.emplace("Method" + std::to_string(i), nullptr);
    map.emplace("Ping", &map);
    const char* name = "Ping";
    for (auto _ : state)
        benchmark::DoNotOptimize(map.find(name)->second);
}
BENCHMARK(BM_UnorderedMapNameLookup);

// Plans: building one for a class of 30 fields against listing the class's fields (the raw
// reflection it starts from); running it with handlers that move nothing against a loop of 30
// indirect calls.
ScriptingClassPtr ThirtyFieldsClass()
{
    return FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "ThirtyFields");
}

void BM_BuildPlan_30Fields(benchmark::State& state)
{
    const ManagedTransferKind key{kManagedTransferLayoutBinaryReader, 0};
    ManagedTransferHandlerTable& table = *GetManagedTransferHandlerTable(key);
    for (auto _ : state)
    {
        ManagedTransferPlan plan;
        BuildManagedTransferPlan(ThirtyFieldsClass(), 0, key, table, plan, false, nullptr);
        benchmark::DoNotOptimize(plan.steps.size());
    }
}
BENCHMARK(BM_BuildPlan_30Fields);

void BM_ListFields_30Fields(benchmark::State& state)
{
    for (auto _ : state)
    {
        dynamic_array<ScriptingFieldPtr, 0> fields(MemLabelIdentifier::TempAlloc);
        ScriptingClassGetFields(ThirtyFieldsClass(), fields);
        benchmark::DoNotOptimize(fields.size());
    }
}
BENCHMARK(BM_ListFields_30Fields);

__attribute__((noinline)) void NoopStep(int32_t* counter)
{
    benchmark::DoNotOptimize(counter);
}

void NoopHandler(const ManagedTransferStep&, ManagedTransferContext& context)
{
    benchmark::DoNotOptimize(context.cursor.next);
}

void BM_RunPlan_Noop(benchmark::State& state)
{
    const ManagedTransferKind key{kManagedTransferLayoutBinaryReader, 0};
    ManagedTransferPlan plan;
    BuildManagedTransferPlan(ThirtyFieldsClass(), 0, key, *GetManagedTransferHandlerTable(key), plan, false, nullptr);
    for (ManagedTransferStep& step : plan.steps)
        step.handler = &NoopHandler;
    ScriptingObjectPtr object = ScriptingObjectNew(ThirtyFieldsClass());
    const ManagedTransferTarget target{1, object, ThirtyFieldsClass(), -1};
    for (auto _ : state)
        RunManagedTransferPlan(plan, key.kind, nullptr, 0, target);
    state.SetItemsProcessed(state.iterations() * int64_t(plan.steps.size()));
}
BENCHMARK(BM_RunPlan_Noop);

void BM_IndirectCalls_30(benchmark::State& state)
{
    void (*volatile calls[30])(int32_t*) = {};
    for (auto& call : calls)
        call = &NoopStep;
    int32_t counter = 0;
    for (auto _ : state)
    {
        for (auto& call : calls)
            call(&counter);
    }
    state.SetItemsProcessed(state.iterations() * 30);
}
BENCHMARK(BM_IndirectCalls_30);

// Script fields of 10,000 objects written and read in the positional layout, in bytes per
// second against a memcpy of the same bytes.
constexpr int kLayoutObjects = 10000;
ScriptingArrayPtr s_LayoutObjects = nullptr; // held by a static field of the managed side
std::vector<uint8_t> s_LayoutBytes;

// Looked up once: a name lookup per object would outweigh the transfers measured.
ScriptingClassPtr LayoutObjectClass()
{
    static const ScriptingClassPtr klass = FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "LayoutObject");
    return klass;
}

ScriptingObjectPtr LayoutObjectAt(int32_t index)
{
    return *static_cast<ScriptingObjectPtr*>(ScriptingArrayRefElementPtr(s_LayoutObjects, index));
}

void WriteLayoutObjects(BlockMemoryCacheWriter& cacher)
{
    LayoutBinaryWriter writer;
    writer.BeginWriting(cacher);
    const ManagedTransferKind key{kManagedTransferLayoutBinaryWriter, 0};
    MonoScriptCache* cache = BuildMonoScriptCache(LayoutObjectClass(), nullptr, 0);
    for (int32_t i = 0; i < kLayoutObjects; ++i)
        TransferManagedObject(key, &writer, 0, LayoutObjectAt(i), LayoutObjectClass(), cache);
    writer.CompleteWriting();
    cache->Release();
}

void BM_LayoutWrite_10kObjects(benchmark::State& state)
{
    MonoScriptCache* cache = BuildMonoScriptCache(LayoutObjectClass(), nullptr, 0);
    const ManagedTransferKind key{kManagedTransferLayoutBinaryWriter, 0};
    for (auto _ : state)
    {
        BlockMemoryCacheWriter cacher(MemLabelIdentifier::TempAlloc);
        LayoutBinaryWriter writer;
        writer.BeginWriting(cacher);
        for (int32_t i = 0; i < kLayoutObjects; ++i)
            TransferManagedObject(key, &writer, 0, LayoutObjectAt(i), LayoutObjectClass(), cache);
        writer.CompleteWriting();
        benchmark::DoNotOptimize(cacher.GetFileLength());
    }
    cache->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_LayoutBytes.size()));
}
BENCHMARK(BM_LayoutWrite_10kObjects)->Unit(benchmark::kMicrosecond);

// The layout bytes as one read block (a block is never empty: one byte more than the content).
struct LayoutReadBytes
{
    std::vector<uint8_t> bytes;
    uint8_t* block;

    LayoutReadBytes() : bytes(s_LayoutBytes)
    {
        bytes.push_back(0);
        block = bytes.data();
    }
    MemoryCacherReadBlocks Cacher() { return MemoryCacherReadBlocks(&block, s_LayoutBytes.size(), bytes.size()); }
};

void BM_LayoutRead_10kObjects(benchmark::State& state)
{
    MonoScriptCache* cache = BuildMonoScriptCache(LayoutObjectClass(), nullptr, 0);
    const ManagedTransferKind key{kManagedTransferLayoutBinaryReader, 0};
    LayoutReadBytes bytes;
    for (auto _ : state)
    {
        MemoryCacherReadBlocks cacher = bytes.Cacher();
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, s_LayoutBytes.size());
        for (int32_t i = 0; i < kLayoutObjects; ++i)
            TransferManagedObject(key, &reader, 0, LayoutObjectAt(i), LayoutObjectClass(), cache);
        benchmark::DoNotOptimize(reader.EndReading());
    }
    cache->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_LayoutBytes.size()));
}
BENCHMARK(BM_LayoutRead_10kObjects)->Unit(benchmark::kMicrosecond);

// The same bytes read by the tolerant reader the way a file's script objects are read: one reader
// per object over its own byte range, opening the stored root "Base" of the type tree every
// object of the class shares (built once by the type-tree builder kind).
std::optional<TypeTree> s_LayoutTree; // made after the runtime's start, freed before its cleanup
std::vector<uint64_t> s_LayoutObjectStarts; // kLayoutObjects + 1 entries: each object's start, then the end

void BM_TypeTreeRead_10kObjects(benchmark::State& state)
{
    MonoScriptCache* cache = BuildMonoScriptCache(LayoutObjectClass(), nullptr, 0);
    const ManagedTransferKind key{kManagedTransferTypeTreeBinaryReader, 0};
    LayoutReadBytes bytes;
    const TypeTreeIterator root = s_LayoutTree->Root();
    for (auto _ : state)
    {
        MemoryCacherReadBlocks cacher = bytes.Cacher();
        for (int32_t i = 0; i < kLayoutObjects; ++i)
        {
            TypeTreeBinaryReader reader(root);
            const uint64_t start = s_LayoutObjectStarts[size_t(i)];
            reader.BeginReading(cacher, start, s_LayoutObjectStarts[size_t(i) + 1] - start);
            if (reader.BeginTransfer("Base", "Base", nullptr, true) != TypeTreeBinaryReader::kFieldNotStored)
            {
                TransferManagedObject(key, &reader, 0, LayoutObjectAt(i), LayoutObjectClass(), cache);
                reader.EndTransfer();
            }
            benchmark::DoNotOptimize(reader.EndReading());
        }
    }
    cache->Release();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_LayoutBytes.size()));
}
BENCHMARK(BM_TypeTreeRead_10kObjects)->Unit(benchmark::kMicrosecond);

void BM_MemcpyLayoutBytes(benchmark::State& state)
{
    std::vector<uint8_t> target(s_LayoutBytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), s_LayoutBytes.data(), s_LayoutBytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s_LayoutBytes.size()));
}
BENCHMARK(BM_MemcpyLayoutBytes)->Unit(benchmark::kMicrosecond);

// A reference-collecting visit of the 10k objects, whose class holds no engine-object
// references: its plan has no steps, so the visit costs the plan lookup per object.
int32_t CountLayoutVisits(void* userData, int32_t instanceID, uint32_t)
{
    ++*static_cast<int32_t*>(userData);
    return instanceID;
}

void BM_PPtrVisit_ReferenceFreeScript(benchmark::State& state)
{
    MonoScriptCache* cache = BuildMonoScriptCache(LayoutObjectClass(), nullptr, 0);
    const ManagedTransferKind key{kManagedTransferPPtrVisit, 1};
    const ManagedTransferPlan* plan = GetScriptTransferPlan(cache, key);
    if (plan == nullptr || !plan->steps.empty())
        state.SkipWithError("the reference plan of a class without references has steps");
    int32_t visits = 0;
    PPtrVisitTransfer visit(&CountLayoutVisits, &visits, false);
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLayoutObjects; ++i)
            TransferManagedObject(key, &visit, visit.GetFlags(), LayoutObjectAt(i), LayoutObjectClass(), cache);
        benchmark::DoNotOptimize(visits);
    }
    if (visits != 0)
        state.SkipWithError("the visit reached a reference");
    cache->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayoutObjects);
}
BENCHMARK(BM_PPtrVisit_ReferenceFreeScript)->Unit(benchmark::kMicrosecond);

void BM_ReferencePlanLookup_10k(benchmark::State& state)
{
    MonoScriptCache* cache = BuildMonoScriptCache(LayoutObjectClass(), nullptr, 0);
    const ManagedTransferKind key{kManagedTransferPPtrVisit, 1};
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLayoutObjects; ++i)
        {
            benchmark::DoNotOptimize(LayoutObjectAt(i));
            benchmark::DoNotOptimize(GetScriptTransferPlan(cache, key));
        }
    }
    cache->Release();
    state.SetItemsProcessed(int64_t(state.iterations()) * kLayoutObjects);
}
BENCHMARK(BM_ReferencePlanLookup_10k)->Unit(benchmark::kMicrosecond);

GameObject* s_WrappedObject = nullptr;

__attribute__((noinline)) int32_t ReadInstanceID(Object* object)
{
    benchmark::ClobberMemory();
    return object->GetInstanceID();
}

void BM_DirectObjectRead(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadInstanceID(s_WrappedObject));
}
BENCHMARK(BM_DirectObjectRead);

void BM_GetOrCreateWrapperHit(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(GetOrCreateScriptingWrapper(s_WrappedObject));
}
BENCHMARK(BM_GetOrCreateWrapperHit);

ScriptingClassPtr s_OrderedClass = nullptr;

void BM_ExecutionOrderCached(benchmark::State& state)
{
    ManagedAttributeManager& manager = *GetManagedAttributeManager();
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.GetDefaultExecutionOrderFor(s_OrderedClass));
}
BENCHMARK(BM_ExecutionOrderCached);

void BM_ExecutionOrderManagedCall(benchmark::State& state)
{
    ManagedAttributeManager& manager = *GetManagedAttributeManager();
    for (auto _ : state)
    {
        ManagedAttributeManager::ClearCaches();
        benchmark::DoNotOptimize(manager.GetDefaultExecutionOrderFor(s_OrderedClass));
    }
}
BENCHMARK(BM_ExecutionOrderManagedCall);

// The scripting manager's class-table start (every registered table rebuilt, common classes,
// class proxies), each iteration after the shutdown's release; against the name lookups alone.
void BM_InitScriptingClasses(benchmark::State& state)
{
    CommonScriptingClasses& common = GetScriptingManager().GetCommonClasses();
    for (auto _ : state)
    {
        state.PauseTiming();
        ClearCommonScriptingClasses(common);
        state.ResumeTiming();
        RebuildCommonScriptingClasses(common);
    }
}
BENCHMARK(BM_InitScriptingClasses)->Unit(benchmark::kMillisecond);

// Every table the module declarations list.
void BM_LookupAllSlotsByName(benchmark::State& state)
{
    void* slots[512];
    for (auto _ : state)
    {
        for (const ModuleDeclaration* declaration : GetAllModuleDeclarations())
            for (const ScriptingClassTableDescription& (*table)() : declaration->scriptingClassTables)
                FillScriptingClassSlots(table().slots, table().slotCount, slots);
        benchmark::DoNotOptimize(slots);
    }
}
BENCHMARK(BM_LookupAllSlotsByName)->Unit(benchmark::kMillisecond);

// A managed callback through its invoker (slot read, invocation, exception check) against the
// runtime's invoke of the same empty static method.
void BM_InvokeNoArgs(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeExecuteTasks());
}
BENCHMARK(BM_InvokeNoArgs);

void BM_RuntimeInvokeNoArgs(benchmark::State& state)
{
    ScriptingMethodPtr method = GetCoreScriptingClasses().kestuSynchronizationContextExecuteTasks;
    ScriptingExceptionPtr exception = nullptr;
    for (auto _ : state)
        benchmark::DoNotOptimize(ScriptingMethodInvoke(method, nullptr, nullptr, &exception));
}
BENCHMARK(BM_RuntimeInvokeNoArgs);


// ---------------------------------------------------------------------------------------------
// JsonUtility on a 30-field object against hand-written RapidJSON code for the same fields.

ScriptingObjectPtr s_JsonThirty = nullptr;
std::string s_JsonThirtyText;

struct NativeThirty
{
    int32_t f[10];
    float g[10];
    std::string h[10];
};
NativeThirty s_NativeThirty;
const char* const kThirtyNames[30] = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7",
    "g8", "g9", "h0", "h1", "h2", "h3", "h4", "h5", "h6", "h7", "h8", "h9"};

void BM_JsonUtility_ToJson_30Fields(benchmark::State& state)
{
    for (auto _ : state)
    {
        basic_string text = JsonUtility::ToJsonString(s_JsonThirty, false);
        benchmark::DoNotOptimize(text.size());
    }
}
BENCHMARK(BM_JsonUtility_ToJson_30Fields);

void BM_RapidJsonWrite_30Fields(benchmark::State& state)
{
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < 10; ++i)
        {
            writer.Key(kThirtyNames[i]);
            writer.Int(s_NativeThirty.f[i]);
        }
        for (int i = 0; i < 10; ++i)
        {
            writer.Key(kThirtyNames[10 + i]);
            writer.Double(s_NativeThirty.g[i]);
        }
        for (int i = 0; i < 10; ++i)
        {
            writer.Key(kThirtyNames[20 + i]);
            writer.String(s_NativeThirty.h[i].data(), rapidjson::SizeType(s_NativeThirty.h[i].size()));
        }
        writer.EndObject();
        benchmark::DoNotOptimize(buffer.GetSize());
    }
}
BENCHMARK(BM_RapidJsonWrite_30Fields);

void BM_JsonUtility_FromJsonOverwrite_30Fields(benchmark::State& state)
{
    const basic_string text(s_JsonThirtyText.data(), s_JsonThirtyText.size());
    for (auto _ : state)
    {
        ScriptingExceptionPtr exception = nullptr;
        benchmark::DoNotOptimize(JsonUtility::FromJson(text, s_JsonThirty, nullptr, &exception));
    }
}
BENCHMARK(BM_JsonUtility_FromJsonOverwrite_30Fields);

void BM_RapidJsonRead_30Fields(benchmark::State& state)
{
    Kestu::Bench::CVector<char> copy;
    for (auto _ : state)
    {
        copy.assign(s_JsonThirtyText.begin(), s_JsonThirtyText.end());
        copy.push_back('\0');
        rapidjson::Document document;
        document.ParseInsitu(copy.data());
        NativeThirty& target = s_NativeThirty;
        for (int i = 0; i < 30; ++i)
        {
            rapidjson::Value::ConstMemberIterator member = document.FindMember(kThirtyNames[i]);
            if (member == document.MemberEnd())
                continue;
            if (i < 10)
                target.f[i] = member->value.GetInt();
            else if (i < 20)
                target.g[i - 10] = float(member->value.GetDouble());
            else
                target.h[i - 20].assign(member->value.GetString(), member->value.GetStringLength());
        }
        benchmark::DoNotOptimize(target.f[0]);
    }
}
BENCHMARK(BM_RapidJsonRead_30Fields);

// Building a class's JSON plan, which its first conversion pays.
void BM_BuildJsonPlan_30Fields(benchmark::State& state)
{
    const ManagedTransferKind key{kManagedTransferJsonReader, 0};
    ManagedTransferHandlerTable& table = *GetManagedTransferHandlerTable(key);
    ScriptingClassPtr klass = ScriptingObjectGetClass(s_JsonThirty);
    for (auto _ : state)
    {
        ManagedTransferPlan plan;
        BuildManagedTransferPlan(klass, 0, key, table, plan, false, nullptr);
        benchmark::DoNotOptimize(plan.steps.size());
    }
}
BENCHMARK(BM_BuildJsonPlan_30Fields);
}

int main(int argc, char** argv)
{
    RuntimeInitialize();
    RegisterAllClasses();
    GetTypeRegistry().InitializeAllTypes();
    ManagerTable::InitializeClasses();
    ScriptingAddInternalCall("KestuBench.Bench::AddOne", reinterpret_cast<const void*>(&AddOne));
    ScriptingAddInternalCall("KestuBench.Bench::ByNameOnly", reinterpret_cast<const void*>(&EmptyInternalCall));
    ScriptingAddInternalCall("KestuBench.Bench::BySignature(int)", reinterpret_cast<const void*>(&EmptyInternalCall));
    const char* arguments[] = {""};
    if (!InitializeManagedRuntime(KESTU_MANAGED_DIR, KESTU_MANAGED_DIR, 1, arguments))
        return 1;
    InitializeManagedAttributeManager();
    MonoManager* manager = ProduceObject<MonoManager>();
    const char* const assemblies[] = {"KestuEngine.dll", "KestuEngine.SharedInternalsModule.dll", kCoreModuleAssemblyName, "KestuBench.Scripting.dll"};
    for (const char* assembly : assemblies)
    {
        manager->GetAssemblyNames().push_back(basic_string(assembly));
        manager->GetAssemblyTypes().push_back(2);
    }
    const char* modules[64];
    const size_t moduleCount = GetScriptingClassProxyAssemblies(modules, 64);
    for (size_t i = 0; i < moduleCount && i < 64; ++i)
    {
        if (std::strcmp(modules[i], kCoreModuleAssemblyName) == 0)
            continue;
        manager->GetAssemblyNames().push_back(basic_string(modules[i]));
        manager->GetAssemblyTypes().push_back(2);
    }
    LoadJSONSerializeModule();
    manager->PostLoad(kPostLoadModeDefault);
    s_JsonThirty = ScriptingObjectNewConstructed(FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "JsonThirty"));
    if (s_JsonThirty == nullptr || GetManagedTransferHandlerTable(ManagedTransferKind{kManagedTransferJsonReader, 0}) == nullptr)
        return 1;
    ScriptingGCHandle keepJsonThirty;
    keepJsonThirty.AcquireStrong(s_JsonThirty);
    {
        const basic_string text = JsonUtility::ToJsonString(s_JsonThirty, false);
        s_JsonThirtyText.assign(text.data(), text.size());
        const int32_t ints[10] = {1, -22, 333, 4444, -55555, 6, 77, 888, 9999, 123456789};
        const float floats[10] = {0.5f, -1.25f, 3.1415927f, 1e-3f, 2e7f, 0.1f, -0.2f, 12.75f, 100.0f, 0.333f};
        const char* const strings[10] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "eta", "theta", "iota", "kappa"};
        for (int i = 0; i < 10; ++i)
        {
            s_NativeThirty.f[i] = ints[i];
            s_NativeThirty.g[i] = floats[i];
            s_NativeThirty.h[i] = strings[i];
        }
    }
    s_WrappedObject = ProduceObject<GameObject>();
    if (GetOrCreateScriptingWrapper(s_WrappedObject) == nullptr)
        return 1;
    s_OrderedClass = FindScriptingClass("KestuBench.Scripting.dll", "KestuBench", "Ordered");
    {
        ScriptingInvocation make(LayoutObjectClass(), "Make");
        make.Arguments().AddInt(kLayoutObjects);
        ScriptingExceptionPtr exception = nullptr;
        s_LayoutObjects = reinterpret_cast<ScriptingArrayPtr>(make.Invoke(&exception));
        if (s_LayoutObjects == nullptr || exception != nullptr)
            return 1;
        BlockMemoryCacheWriter cacher(MemLabelIdentifier::TempAlloc);
        WriteLayoutObjects(cacher);
        s_LayoutBytes.resize(size_t(cacher.GetFileLength()));
        for (size_t at = 0; at < s_LayoutBytes.size(); at += BlockMemoryCacheWriter::kBlockSize)
            std::memcpy(s_LayoutBytes.data() + at, cacher.GetBlocks()[at / BlockMemoryCacheWriter::kBlockSize],
                std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, s_LayoutBytes.size() - at));
    }

    {
        // Each object's byte range, found by a positional read, and the class's stored tree.
        LayoutReadBytes bytes;
        MemoryCacherReadBlocks cacher = bytes.Cacher();
        LayoutBinaryReader reader;
        reader.BeginReading(cacher, 0, s_LayoutBytes.size());
        const ManagedTransferKind key{kManagedTransferLayoutBinaryReader, 0};
        for (int32_t i = 0; i < kLayoutObjects; ++i)
        {
            s_LayoutObjectStarts.push_back(reader.GetCachedReader().GetAbsolutePosition());
            TransferManagedObject(key, &reader, 0, LayoutObjectAt(i), LayoutObjectClass(), nullptr);
        }
        s_LayoutObjectStarts.push_back(reader.GetCachedReader().GetAbsolutePosition());
        reader.EndReading();
        if (s_LayoutObjectStarts.back() != s_LayoutBytes.size())
            return 1;
        TypeTreeBuilder builder(s_LayoutTree.emplace(MemLabelIdentifier::TempAlloc));
        builder.BeginTransfer("Base", "Base", nullptr, kNoTransferMetaFlags);
        TransferManagedObject(ManagedTransferKind{kManagedTransferTypeTreeBuilder, 0}, &builder, 0, LayoutObjectAt(0), LayoutObjectClass(), nullptr);
        builder.EndTransfer();
    }

    if (!SetUpBehaviourBenchmarks() || !SetUpCoreBindingBenchmarks())
        return 1;

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
        // Times are in the reporter's unit (ns) per iteration; the loops hold kCalls calls.
        const double direct = reporter.Time("BM_DirectNativeCall") / kCalls;
        const double internalCall = reporter.Time("BM_InternalCall") / kCalls;
        const double managedCall = reporter.Time("BM_ManagedCall") / kCalls;
        reporter.PrintLabelledRatio("internal call vs direct native call (per call)", internalCall, direct);
        reporter.PrintLabelledRatio("managed call vs direct native call (per call)", managedCall, direct);
        reporter.PrintLabelledRatio("internal call registered by name vs an empty internal call under its full signature", "BM_InternalCall_Overhead",
            "BM_InternalCall_EmptyRuntimeAnchor");
        reporter.PrintLabelledRatio("invoke empty static vs direct native call", reporter.Time("BM_InvokeEmptyStatic"), direct);
        reporter.PrintLabelledRatio("invoke throw+log vs invoke empty static", reporter.Time("BM_InvokeThrowLog"), reporter.Time("BM_InvokeEmptyStatic"));
        if (direct > 0 && internalCall > 0)
            printf("internal call overhead over a direct native call: %.2f ns per call (budget 10 ns)\n", internalCall - direct);
        reporter.PrintLabelledRatio("NativeTypeOfClass vs std::unordered_map", "BM_NativeTypeOfClass", "BM_UnorderedMapLookup");
        reporter.PrintLabelledRatio("wrapper hit vs direct native read", "BM_GetOrCreateWrapperHit", "BM_DirectObjectRead");
        printf("wrapper hit: %.2f ns (target 5 ns)\n", reporter.Time("BM_GetOrCreateWrapperHit"));
        reporter.PrintLabelledRatio("FindScriptMethodCached hit vs std::unordered_map", "BM_FindScriptMethodCached/1", "BM_UnorderedMapNameLookup");
        reporter.PrintLabelledRatio("FindScriptMethodCached cached miss vs std::unordered_map", "BM_FindScriptMethodCached/0", "BM_UnorderedMapNameLookup");
        printf("FindScriptMethodCached hit: %.2f ns (budget 20 ns)\n", reporter.Time("BM_FindScriptMethodCached/1"));
        reporter.PrintLabelledRatio("BuildPlan 30 fields vs listing the fields", "BM_BuildPlan_30Fields", "BM_ListFields_30Fields");
        reporter.PrintLabelledRatio("RunPlan no-op (30 steps) vs 30 indirect calls", "BM_RunPlan_Noop", "BM_IndirectCalls_30");
        reporter.PrintLabelledRatio("cached execution order vs its managed call", "BM_ExecutionOrderCached", "BM_ExecutionOrderManagedCall");
        reporter.PrintLabelledRatio("InitScriptingClasses vs the name lookups alone", "BM_InitScriptingClasses", "BM_LookupAllSlotsByName");
        printf("InitScriptingClasses: %.3f ms (budget 100 ms)\n", reporter.Time("BM_InitScriptingClasses"));
        reporter.PrintLabelledRatio("InvokeNoArgs through its invoker vs the runtime's invoke", "BM_InvokeNoArgs", "BM_RuntimeInvokeNoArgs");
        reporter.PrintLabelledRatio("layout write of 10k script objects vs memcpy of their bytes", "BM_LayoutWrite_10kObjects", "BM_MemcpyLayoutBytes");
        reporter.PrintLabelledRatio("layout read of 10k script objects vs memcpy of their bytes", "BM_LayoutRead_10kObjects", "BM_MemcpyLayoutBytes");
        reporter.PrintLabelledRatio("JsonUtility.ToJson 30 fields vs hand-written RapidJSON writer", "BM_JsonUtility_ToJson_30Fields", "BM_RapidJsonWrite_30Fields");
        reporter.PrintLabelledRatio("JsonUtility.FromJsonOverwrite 30 fields vs hand-written RapidJSON reader", "BM_JsonUtility_FromJsonOverwrite_30Fields",
            "BM_RapidJsonRead_30Fields");
        // Plans are built once per class: this is what the first conversion of a class adds.
        reporter.PrintLabelledRatio("JSON plan build (once per class) vs one FromJsonOverwrite call", "BM_BuildJsonPlan_30Fields",
            "BM_JsonUtility_FromJsonOverwrite_30Fields");
        if (reporter.Time("BM_LayoutRead_10kObjects") > 0 && reporter.Time("BM_LayoutWrite_10kObjects") > 0)
            printf("layout bytes %zu: write %.1f MB/s, read %.1f MB/s\n", s_LayoutBytes.size(),
                double(s_LayoutBytes.size()) / reporter.Time("BM_LayoutWrite_10kObjects"), double(s_LayoutBytes.size()) / reporter.Time("BM_LayoutRead_10kObjects"));
        reporter.PrintLabelledRatio("type-tree read of 10k script objects vs their layout read", "BM_TypeTreeRead_10kObjects", "BM_LayoutRead_10kObjects");
        if (reporter.Time("BM_TypeTreeRead_10kObjects") > 0)
            printf("type-tree read: %.1f MB/s\n", double(s_LayoutBytes.size()) / reporter.Time("BM_TypeTreeRead_10kObjects"));
        reporter.PrintLabelledRatio("reference visit of a reference-free script vs plan lookup", "BM_PPtrVisit_ReferenceFreeScript", "BM_ReferencePlanLookup_10k");
        PrintBehaviourBenchmarkRatios(reporter);
        PrintCoreBindingBenchmarkRatios(reporter);
    });
    CleanUpCoreBindingBenchmarks();
    CleanUpBehaviourBenchmarks();
    s_LayoutTree.reset();
    DestroySingleObject(s_WrappedObject);
    DestroySingleObject(manager);
    CleanupManagedAttributeManager();
    CleanupManagedRuntime();
    return Kestu::Bench::FinishBenchmarks();
}
