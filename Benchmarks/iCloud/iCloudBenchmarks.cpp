// Run: build/release/bin/kestu_bench_icloud --benchmark_repetitions=5
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/CAllocator.h"
#include "Game/Platform/iOS/iCloudManager.h"
#include "Kits/Foundation/NSMetadataQuery.h"
#include "Kits/Foundation/NSPathUtilities.h"
#include "Kits/Foundation/NSRunLoop.h"
#include "Kits/Sim/RunLoopCore.h"
#include "Kits/Sim/SimCloud.h"
#include "Kits/Sim/SimConfig.h"
#include "Runtime/Scripting/PluginMessageQueue.h"

namespace
{
constexpr int kKeys = 100;
constexpr int kItems = 1000;

std::string Key(int i)
{
    return "record" + std::to_string(i);
}

std::string Value(int i)
{
    return "{\"level\":" + std::to_string(i) + ",\"best\":12345,\"stars\":3,\"name\":\"progress of level " + std::to_string(i) + "\"}";
}

// The same texts for the anchors, on malloc.
Kestu::Bench::CString AnchorKey(int i)
{
    return "record" + Kestu::Bench::CString(std::to_string(i).c_str());
}

Kestu::Bench::CString AnchorValue(int i)
{
    const Kestu::Bench::CString number(std::to_string(i).c_str());
    return "{\"level\":" + number + ",\"best\":12345,\"stars\":3,\"name\":\"progress of level " + number + "\"}";
}

void ClearQueue()
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    MutexLockScope lock(queue.mutex);
    queue.messages.clear();
}

void BM_CloudKvsSetString_Synchronize_100Keys(benchmark::State& state)
{
    for (auto _ : state)
    {
        for (int i = 0; i < kKeys; ++i)
            CloudKvsSetString(Value(i).c_str(), Key(i).c_str());
        benchmark::DoNotOptimize(CloudKvsSynchronize());
    }
    ClearQueue();
}

// The same values as one JSON document, written to a temporary file that is flushed and renamed.
void BM_RapidJsonWriteRename_100Keys(benchmark::State& state)
{
    const std::string path = kits::sim::HomePath() + "/anchor.json";
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        for (int i = 0; i < kKeys; ++i)
        {
            const Kestu::Bench::CString key = AnchorKey(i);
            const Kestu::Bench::CString value = AnchorValue(i);
            writer.Key(key.c_str(), rapidjson::SizeType(key.size()));
            writer.String(value.c_str(), rapidjson::SizeType(value.size()));
        }
        writer.EndObject();
        const Kestu::Bench::CString temporary = Kestu::Bench::CString(path.c_str()) + ".tmp";
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, buffer.GetString(), buffer.GetSize()));
        fsync(fd);
        close(fd);
        rename(temporary.c_str(), path.c_str());
    }
}

void BM_DocumentStoreUpdated_1000Items(benchmark::State& state)
{
    iCloudManager* manager = iCloudManager::sharedManager();
    NSMetadataQuery* query = manager->metadataQuery();
    if (query == nullptr || query->resultCount() != size_t(kItems))
    {
        state.SkipWithError("the query did not gather the items");
        return;
    }
    kits::Ref<NSNotification> notification = kits::New<NSNotification>(NSMetadataQueryDidUpdateNotification, query, nullptr);
    int delivered = 0;
    for (auto _ : state)
    {
        manager->queryDidFinishGathering(notification.get());
        if (++delivered % 64 == 0)
        {
            state.PauseTiming();
            ClearQueue();
            state.ResumeTiming();
        }
    }
    ClearQueue();
}

// The same five-key records written by a RapidJSON Writer.
void BM_RapidJsonWriter_1000Items(benchmark::State& state)
{
    const std::string folder = kits::sim::HomePath() + "/Library/Mobile Documents/iCloud~container";
    for (auto _ : state)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartArray();
        for (int i = 0; i < kItems; ++i)
        {
            const Kestu::Bench::CString name = "document" + Kestu::Bench::CString(std::to_string(i).c_str()) + ".json";
            const Kestu::Bench::CString path = Kestu::Bench::CString(folder.c_str()) + "/" + name;
            writer.StartObject();
            writer.Key("contentChangedDate");
            writer.Double(1500000000.0 + i);
            writer.Key("downloadStatus");
            writer.String("NSURLUbiquitousItemDownloadingStatusCurrent");
            writer.Key("filename");
            writer.String(name.c_str(), rapidjson::SizeType(name.size()));
            writer.Key("isDownloaded");
            writer.Bool(true);
            writer.Key("path");
            writer.String(path.c_str(), rapidjson::SizeType(path.size()));
            writer.EndObject();
        }
        writer.EndArray();
        benchmark::DoNotOptimize(buffer.GetSize());
    }
}

// A device whose container holds the items, with the plugin's query gathered over it.
bool PrepareDevice()
{
    iCloudManager::sharedManager()->applicationDidBecomeActive();
    kits::sim::DrainGlobalQueue();
    kits::Ref<NSString> directory = kits::msg(iCloudManager::sharedManager()->cloudDir(), &NSURL::path);
    if (!directory)
        return false;
    for (int i = 0; i < kItems; ++i)
    {
        FILE* file = fopen((directory->utf8() + "/document" + std::to_string(i) + ".json").c_str(), "w");
        if (file == nullptr)
            return false;
        fputs("{}", file);
        fclose(file);
    }
    for (int turn = 0; turn < 3; ++turn)
        kits::sim::RunDue();
    ClearQueue();
    return true;
}
} // namespace

BENCHMARK(BM_CloudKvsSetString_Synchronize_100Keys);
BENCHMARK(BM_RapidJsonWriteRename_100Keys);
BENCHMARK(BM_DocumentStoreUpdated_1000Items);
BENCHMARK(BM_RapidJsonWriter_1000Items);

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!PrepareDevice())
    {
        printf("the simulated device could not be prepared\n");
        return 1;
    }
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_CloudKvsSetString_Synchronize_100Keys", "BM_RapidJsonWriteRename_100Keys");
        reporter.PrintRatio("BM_DocumentStoreUpdated_1000Items", "BM_RapidJsonWriter_1000Items");
    });
    return Kestu::Bench::FinishBenchmarks();
}
