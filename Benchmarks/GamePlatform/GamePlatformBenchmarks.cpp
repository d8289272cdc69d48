// The game's saves and loads of its level progress, from C# loops, against native anchors in
// the same run. A save is the record's JSON, then the body of the text, length-prefixed or
// obfuscated file manager written to a temporary file, fsync'd and renamed into place, and the
// folder fsync'd; its anchor writes the same bytes with write, fsync, rename and the folder's fsync. The variants without fsync show fsync's
// share of a save (records save on every change, on the main thread, so the cost lands in a
// frame). A load reads the body and applies the JSON; its anchor reads the text file and parses
// the same JSON with RapidJSON. The save folder is made in the working directory, so that fsync
// meets a real file system rather than a memory one.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/ManagedLoop.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Runtime/Mono/Tests/Harness/ManagedEngine.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInternalCalls.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
constexpr int32_t kLoop = 8;
constexpr const char* kLoopsAssembly = "Platform.Benchmarks.dll";
const char* const kKinds[] = {"text", "binary", "obfuscated"};

std::filesystem::path s_Folder;
std::vector<char> s_Bodies[3];

ScriptingMethodPtr LoopMethod(const char* name, const char* className = "SaveLoops")
{
    return ScriptingClassGetMethod(FindScriptingClass(kLoopsAssembly, "PlatformBench", className), name, -1);
}

void RunManagedLoop(benchmark::State& state, const char* name, const char* className = "SaveLoops", int32_t count = kLoop)
{
    Kestu::Bench::RunManagedLoop(state, GetManagedInt32Thunk(LoopMethod(name, className)), count);
}

std::vector<char> ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The anchor of a save: the same body bytes, written to a temporary file, fsync'd when asked,
// and renamed over the save; a durable save then fsyncs the folder too, as the managers do.
void RunNativeSave(benchmark::State& state, int kind, bool sync)
{
    const std::string path = (s_Folder / (std::string("anchor-") + kKinds[kind])).string();
    const std::string temporary = path + ".tmp";
    const std::vector<char>& body = s_Bodies[kind];
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
        {
            const int file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (file < 0 || write(file, body.data(), body.size()) != ssize_t(body.size()) || (sync && fsync(file) != 0))
                state.SkipWithError("the anchor's write failed");
            close(file);
            rename(temporary.c_str(), path.c_str());
            if (sync)
            {
                const int folder = open(s_Folder.c_str(), O_RDONLY);
                if (folder < 0 || fsync(folder) != 0)
                    state.SkipWithError("the anchor's folder sync failed");
                close(folder);
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void RunNativeLoad(benchmark::State& state)
{
    const std::filesystem::path path = s_Folder / kKinds[0];
    int64_t sum = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kLoop; ++i)
        {
            std::vector<char> text = ReadAll(path);
            text.push_back('\0');
            rapidjson::Document document;
            document.ParseInsitu(text.data());
            if (!document.HasParseError() && document.IsObject() && document.HasMember("highestLevel"))
                sum += document["highestLevel"].GetInt();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kLoop);
}

void BM_Save_LevelProgress_Text(benchmark::State& state) { RunManagedLoop(state, "SaveText"); }
void BM_Save_LevelProgress_Binary(benchmark::State& state) { RunManagedLoop(state, "SaveBinary"); }
void BM_Save_LevelProgress_Obfuscator(benchmark::State& state) { RunManagedLoop(state, "SaveObfuscator"); }
void BM_Save_Anchor_Text(benchmark::State& state) { RunNativeSave(state, 0, true); }
void BM_Save_Anchor_Binary(benchmark::State& state) { RunNativeSave(state, 1, true); }
void BM_Save_Anchor_Obfuscator(benchmark::State& state) { RunNativeSave(state, 2, true); }
void BM_SaveNoSync_LevelProgress_Text(benchmark::State& state) { RunManagedLoop(state, "SaveTextWithoutSync"); }
void BM_SaveNoSync_LevelProgress_Binary(benchmark::State& state) { RunManagedLoop(state, "SaveBinaryWithoutSync"); }
void BM_SaveNoSync_LevelProgress_Obfuscator(benchmark::State& state) { RunManagedLoop(state, "SaveObfuscatorWithoutSync"); }
void BM_SaveNoSync_Anchor_Text(benchmark::State& state) { RunNativeSave(state, 0, false); }
void BM_SaveNoSync_Anchor_Binary(benchmark::State& state) { RunNativeSave(state, 1, false); }
void BM_SaveNoSync_Anchor_Obfuscator(benchmark::State& state) { RunNativeSave(state, 2, false); }
void BM_Load_LevelProgress_Text(benchmark::State& state) { RunManagedLoop(state, "LoadText"); }
void BM_Load_LevelProgress_Binary(benchmark::State& state) { RunManagedLoop(state, "LoadBinary"); }
void BM_Load_LevelProgress_Obfuscator(benchmark::State& state) { RunManagedLoop(state, "LoadObfuscator"); }
void BM_Load_Anchor(benchmark::State& state) { RunNativeLoad(state); }

// The cloud rows: a thousand calls a run, one document list of a thousand items a parse.
constexpr int32_t kCloudCalls = 1000;
std::string s_DocumentList;

void BM_CloudBinding_GetString(benchmark::State& state) { RunManagedLoop(state, "GetString", "CloudLoops", kCloudCalls); }
void BM_CloudBinding_EmptyPInvoke(benchmark::State& state) { RunManagedLoop(state, "EmptyPInvoke", "CloudLoops", kCloudCalls); }
void BM_CloudBinding_EmptyInternalCall(benchmark::State& state) { RunManagedLoop(state, "InternalCall", "CloudLoops", kCloudCalls); }
void BM_KitJson_DocumentList_1000(benchmark::State& state) { RunManagedLoop(state, "DocumentList", "CloudLoops", 1); }

void BM_RapidJson_DocumentList_1000(benchmark::State& state)
{
    size_t items = 0;
    for (auto _ : state)
    {
        rapidjson::Document document;
        document.Parse(s_DocumentList.c_str(), s_DocumentList.size());
        items += document.IsArray() ? document.Size() : 0;
    }
    benchmark::DoNotOptimize(items);
    state.SetItemsProcessed(state.iterations());
}

// The plugin's document list as the receiver gets it: a thousand records of five fields.
std::string MakeDocumentList()
{
    std::string text = "[";
    char record[256];
    for (int i = 0; i < 1000; ++i)
    {
        snprintf(record, sizeof(record),
            "%s{\"filename\":\"level-%04d.json\",\"isDownloaded\":%s,\"contentChangedDate\":%d.5,"
            "\"downloadStatus\":\"NSMetadataUbiquitousItemDownloadingStatusCurrent\",\"path\":\"/Mobile Documents/Documents/level-%04d.json\"}",
            i == 0 ? "" : ",", i, i % 3 == 0 ? "false" : "true", 1500000000 + i, i);
        text += record;
    }
    return text + "]";
}

BENCHMARK(BM_CloudBinding_GetString)->UseRealTime();
BENCHMARK(BM_CloudBinding_EmptyPInvoke)->UseRealTime();
BENCHMARK(BM_CloudBinding_EmptyInternalCall)->UseRealTime();
BENCHMARK(BM_KitJson_DocumentList_1000)->UseRealTime();
BENCHMARK(BM_RapidJson_DocumentList_1000)->UseRealTime();
BENCHMARK(BM_Save_LevelProgress_Text)->UseRealTime();
BENCHMARK(BM_Save_Anchor_Text)->UseRealTime();
BENCHMARK(BM_Save_LevelProgress_Binary)->UseRealTime();
BENCHMARK(BM_Save_Anchor_Binary)->UseRealTime();
BENCHMARK(BM_Save_LevelProgress_Obfuscator)->UseRealTime();
BENCHMARK(BM_Save_Anchor_Obfuscator)->UseRealTime();
BENCHMARK(BM_SaveNoSync_LevelProgress_Text)->UseRealTime();
BENCHMARK(BM_SaveNoSync_Anchor_Text)->UseRealTime();
BENCHMARK(BM_SaveNoSync_LevelProgress_Binary)->UseRealTime();
BENCHMARK(BM_SaveNoSync_Anchor_Binary)->UseRealTime();
BENCHMARK(BM_SaveNoSync_LevelProgress_Obfuscator)->UseRealTime();
BENCHMARK(BM_SaveNoSync_Anchor_Obfuscator)->UseRealTime();
BENCHMARK(BM_Load_LevelProgress_Text)->UseRealTime();
BENCHMARK(BM_Load_LevelProgress_Binary)->UseRealTime();
BENCHMARK(BM_Load_LevelProgress_Obfuscator)->UseRealTime();
BENCHMARK(BM_Load_Anchor)->UseRealTime();
}

// The anchors of the cloud text read: an empty export of the executable, found by P/Invoke as
// the plugin's entry points are, and an empty internal call.
extern "C" __attribute__((visibility("default"), noinline)) int32_t KestuBenchCloudEmpty(int32_t value)
{
    return value;
}

namespace
{
__attribute__((noinline)) int32_t CloudLoopsEmptyInternalCall(int32_t value)
{
    return value;
}
}

int main(int argc, char** argv)
{
    if (!StartManagedEngine({kLoopsAssembly}, [] {
            ScriptingAddInternalCall("PlatformBench.CloudLoops::EmptyInternalCall", reinterpret_cast<const void*>(&CloudLoopsEmptyInternalCall));
        }))
        return 1;
    s_DocumentList = MakeDocumentList();
    {
        ScriptingInvocation prepare(LoopMethod("PrepareCloud", "CloudLoops"));
        prepare.Arguments().AddString(s_DocumentList.c_str());
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr result = prepare.Invoke(&exception);
        if (exception != nullptr || result == nullptr || *static_cast<int32_t*>(ScriptingObjectUnbox(result)) != 1)
        {
            fprintf(stderr, "The cloud binding did not read back its text\n");
            return 1;
        }
    }
    char pattern[] = "kestu-bench-saves-XXXXXX";
    if (mkdtemp(pattern) == nullptr)
        return 1;
    s_Folder = std::filesystem::absolute(pattern);
    {
        ScriptingInvocation prepare(LoopMethod("Prepare"));
        prepare.Arguments().AddString(s_Folder.string().c_str());
        ScriptingExceptionPtr exception = nullptr;
        prepare.Invoke(&exception);
        if (exception != nullptr)
            return 1;
    }
    for (int kind = 0; kind < 3; ++kind)
        s_Bodies[kind] = ReadAll(s_Folder / kKinds[kind]);

    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintLabelledRatio("cloud GetString vs an empty P/Invoke", "BM_CloudBinding_GetString", "BM_CloudBinding_EmptyPInvoke");
        reporter.PrintLabelledRatio("cloud GetString vs an empty internal call", "BM_CloudBinding_GetString", "BM_CloudBinding_EmptyInternalCall");
        reporter.PrintLabelledRatio("kit JSON, 1000-item document list, vs RapidJSON", "BM_KitJson_DocumentList_1000", "BM_RapidJson_DocumentList_1000");
        reporter.PrintLabelledRatio("save, text body, vs write+fsync+rename+folder fsync", "BM_Save_LevelProgress_Text",
            "BM_Save_Anchor_Text");
        reporter.PrintLabelledRatio("save, length-prefixed body, vs write+fsync+rename+folder fsync", "BM_Save_LevelProgress_Binary",
            "BM_Save_Anchor_Binary");
        reporter.PrintLabelledRatio("save, obfuscated body, vs write+fsync+rename+folder fsync", "BM_Save_LevelProgress_Obfuscator",
            "BM_Save_Anchor_Obfuscator");
        reporter.PrintLabelledRatio("save without fsync, text body, vs write+rename", "BM_SaveNoSync_LevelProgress_Text", "BM_SaveNoSync_Anchor_Text");
        reporter.PrintLabelledRatio("save without fsync, length-prefixed, vs write+rename", "BM_SaveNoSync_LevelProgress_Binary",
            "BM_SaveNoSync_Anchor_Binary");
        reporter.PrintLabelledRatio("save without fsync, obfuscated, vs write+rename", "BM_SaveNoSync_LevelProgress_Obfuscator",
            "BM_SaveNoSync_Anchor_Obfuscator");
        reporter.PrintLabelledRatio("fsync's share: text save vs the same without fsync", "BM_Save_LevelProgress_Text", "BM_SaveNoSync_LevelProgress_Text");
        reporter.PrintLabelledRatio("load, text body, vs read+RapidJSON parse", "BM_Load_LevelProgress_Text", "BM_Load_Anchor");
        reporter.PrintLabelledRatio("load, length-prefixed body, vs read+RapidJSON parse", "BM_Load_LevelProgress_Binary", "BM_Load_Anchor");
        reporter.PrintLabelledRatio("load, obfuscated body, vs read+RapidJSON parse", "BM_Load_LevelProgress_Obfuscator", "BM_Load_Anchor");
    });
    std::filesystem::remove_all(s_Folder);
    StopManagedEngine();
    return Kestu::Bench::FinishBenchmarks();
}
