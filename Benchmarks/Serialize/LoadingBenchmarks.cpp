// Loading objects through the persistent manager, against the least work any loader must do:
//   BM_LoadFileCompletely_10k   the reading half of a whole-file load: 10,000 objects of one file
//                               (1 MiB read-ahead blocks, one preallocated ID range), produced,
//                               read with the layout reader and queued
//   BM_DirectLayoutRead_10k     the same objects produced and read with the layout reader from
//                               the file's bytes already in memory, nothing queued (anchor)
//   BM_IntegrateAll_10k         integrating 10,000 read objects: IDs registered in one pass under
//                               the registry lock, then PostLoad in bucket order
//   BM_RegisterEachAndPostLoad_10k the same objects registered one by one (a lock each) and given
//                               PostLoad in queue order (anchor)
//   BM_Remapper_GetOrCreate     looking up 10,000 known (file, local ID) pairs
//   BM_UnorderedMap_Find        the same keys in a std::unordered_map (anchor)
// After the run, one "ratio" line per pair (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Serialize/AsyncReadManager.h"
#include "Runtime/Serialize/CacheReaderBase.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestModules.h"
#include "Tools/SerializedFileWriter/ContentFileWriter.h"

namespace
{
constexpr int kObjectCount = 10000;

class LoadBenchObject : public NamedObject
{
    REGISTER_CLASS(LoadBenchObject, NamedObject);
    DECLARE_OBJECT_SERIALIZE()

public:
    LoadBenchObject(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Next, "m_Next");
        transfer.Transfer(m_Weights, "m_Weights");
    }

    int32_t m_Value = 0;
    PPtr<Object> m_Next;
    dynamic_array<float> m_Weights{MemLabelIdentifier::BaseObject};
};
}

IMPLEMENT_REGISTER_CLASS(LoadBenchObject, 990601)
IMPLEMENT_OBJECT_SERIALIZE(LoadBenchObject)

namespace
{
std::string s_Folder;
std::string s_Path;
std::vector<uint8_t> s_FileBytes;
bool s_OwnManager = false;

// Removed with its file at exit.
const TemporaryFolder s_Temp("kestu-bench-loading");

void DestroyBenchObjects()
{
    dynamic_array<Object*, 0> objects(MemLabelIdentifier::TempAlloc);
    Object::FindAllDerivedObjects(TypeOf<LoadBenchObject>(), objects, false);
    for (Object* object : objects)
        DestroySingleObject(object);
}

const TestModules kLoadBenchClasses = {.classes = {DeclareClass<LoadBenchObject>("LoadBenchObject")}};

bool Prepare()
{
    SetUpTestModules(kLoadBenchClasses);
    if (GetPersistentManagerPtr() == nullptr)
    {
        CreatePersistentManager();
        s_OwnManager = true;
    }
    s_Folder = s_Temp.Path();
    if (s_Folder.empty())
        return false;
    s_Path = s_Folder + "/level.assets";
    std::vector<ContentFileObject> objects;
    for (int i = 1; i <= kObjectCount; ++i)
    {
        LoadBenchObject* object = static_cast<LoadBenchObject*>(ProduceContentObject(TypeOf<LoadBenchObject>(), s_Path.c_str(), i));
        if (object == nullptr)
            return false;
        object->m_Value = i;
        object->m_Weights.resize_initialized(8, float(i));
        object->m_Next = PPtr<Object>(GetPersistentManager().GetInstanceIDFromPathAndLocalID(s_Path.c_str(), i % kObjectCount + 1));
        objects.push_back(ContentFileObject{object, i});
    }
    const bool ok = WriteContentFile(s_Path.c_str(), s_Path.c_str(), objects.data(), objects.size());
    for (const ContentFileObject& object : objects)
        DestroyNonPersistentObject(object.object);
    FILE* file = fopen(s_Path.c_str(), "rb");
    if (file == nullptr)
        return false;
    fseek(file, 0, SEEK_END);
    s_FileBytes.resize(size_t(ftell(file)));
    fseek(file, 0, SEEK_SET);
    const bool read = fread(s_FileBytes.data(), 1, s_FileBytes.size(), file) == s_FileBytes.size();
    fclose(file);
    return ok && read;
}

// The reading half of a load of the whole file; the objects wait in the activation queue. False
// when the file did not open.
bool ReadWholeFile()
{
    LoadProgress progress;
    return !GetPersistentManager().LoadFileCompletely(s_Path.c_str(), nullptr, nullptr, -1, kLoadFilePreallocateIDs, progress, kLockNone);
}

void BM_LoadFileCompletely_10k(benchmark::State& state)
{
    for (auto _ : state)
    {
        if (!ReadWholeFile())
        {
            state.SkipWithError("file did not open");
            break;
        }
        state.PauseTiming();
        GetPersistentManager().IntegrateAllThreadedObjects();
        DestroyBenchObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_DirectLayoutRead_10k(benchmark::State& state)
{
    SerializedFile* file = GetPersistentManager().GetSerializedFile(s_Path.c_str(), kLockNone);
    if (file == nullptr)
    {
        state.SkipWithError("file did not open");
        return;
    }
    uint8_t* blocks[1] = {s_FileBytes.data()};
    MemoryCacherReadBlocks memory(blocks, s_FileBytes.size(), s_FileBytes.size());
    std::vector<Object*> produced(kObjectCount);
    for (auto _ : state)
    {
        int32_t instanceID = 0x40000000;
        size_t index = 0;
        for (const ObjectEntry& entry : file->GetObjects())
        {
            Object* object = ProduceObject(nullptr, TypeOf<LoadBenchObject>(), instanceID += 2, MemLabelIdentifier::Serialization,
                ObjectCreationMode::Deferred);
            LayoutBinaryReader reader(kTransferObjectCopy);
            reader.BeginReading(memory, entry.byteStart, entry.byteSize);
            reader.TransferObject(*object);
            reader.EndReading();
            produced[index++] = object;
        }
        state.PauseTiming();
        for (Object* object : produced)
            DeleteObjectMemory(object);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_IntegrateAll_10k(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        if (!ReadWholeFile())
        {
            state.SkipWithError("file did not open");
            break;
        }
        state.ResumeTiming();
        GetPersistentManager().IntegrateAllThreadedObjects();
        state.PauseTiming();
        DestroyBenchObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_RegisterEachAndPostLoad_10k(benchmark::State& state)
{
    std::vector<Object*> produced(kObjectCount);
    // Fresh IDs every time, as every load of a file with a preallocated range has.
    int32_t instanceID = 0x40000000;
    for (auto _ : state)
    {
        state.PauseTiming();
        for (Object*& object : produced)
            object = ProduceObject(nullptr, TypeOf<LoadBenchObject>(), instanceID += 2, MemLabelIdentifier::Serialization, ObjectCreationMode::Deferred);
        state.ResumeTiming();
        for (Object* object : produced)
        {
            Object::RegisterInstanceID(object);
            object->PostLoad(kPostLoadModeLoadedFromFile);
        }
        state.PauseTiming();
        for (Object* object : produced)
            DestroySingleObject(object);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_Remapper_GetOrCreate(benchmark::State& state)
{
    Remapper remapper;
    for (int i = 0; i < kObjectCount; ++i)
        remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{i % 7, int64_t(i) * 31});
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            sum += remapper.GetOrCreateInstanceID(SerializedObjectIdentifier{i % 7, int64_t(i) * 31});
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

void BM_UnorderedMap_Find(benchmark::State& state)
{
    Kestu::Bench::CUnorderedMap<uint64_t, int32_t> map;
    for (int i = 0; i < kObjectCount; ++i)
        map.emplace((uint64_t(i % 7) << 48) ^ uint64_t(int64_t(i) * 31), 2 * (i + 1));
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < kObjectCount; ++i)
            sum += map.find((uint64_t(i % 7) << 48) ^ uint64_t(int64_t(i) * 31))->second;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjectCount);
}

BENCHMARK(BM_LoadFileCompletely_10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectLayoutRead_10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IntegrateAll_10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RegisterEachAndPostLoad_10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remapper_GetOrCreate);
BENCHMARK(BM_UnorderedMap_Find);

}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    const bool ownReadManager = GetAsyncReadManagerPtr() == nullptr;
    if (ownReadManager)
        CreateAsyncReadManager();
    int result = 0;
    if (Prepare())
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_LoadFileCompletely_10k", "BM_DirectLayoutRead_10k");
            reporter.PrintRatio("BM_IntegrateAll_10k", "BM_RegisterEachAndPostLoad_10k");
            reporter.PrintRatio("BM_Remapper_GetOrCreate", "BM_UnorderedMap_Find");
        });
    }
    else
    {
        fprintf(stderr, "could not create the benchmark file\n");
        result = 1;
    }
    DestroyBenchObjects();
    if (s_OwnManager)
        DestroyPersistentManager();
    if (ownReadManager)
        DestroyAsyncReadManager();
    Kestu::Bench::FinishBenchmarks();
    return result;
}
