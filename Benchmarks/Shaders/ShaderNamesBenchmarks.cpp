// The shader name registries' read paths against a standard map under a reader-writer mutex,
// and keyword text parsing against strtok_r into a standard set, over the same texts. After the
// run, one "ratio" line per pair: engine time / anchor time (above 1: slower).
#include <benchmark/benchmark.h>

#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include <cstring>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/ShaderProperties/FastPropertyName.h"
#include "Runtime/ShaderProperties/ShaderKeywords.h"

namespace
{
// A material-sized working set: the names a few hundred shaders would intern.
std::vector<std::string> PropertyTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 512; ++i)
        texts.push_back("_BenchProperty" + std::to_string(i));
    return texts;
}

std::vector<std::string> KeywordTexts()
{
    std::vector<std::string> texts;
    for (int i = 0; i < 64; ++i)
        texts.push_back("BENCH_KEYWORD_" + std::to_string(i));
    return texts;
}

// The anchor: what a plain reader-writer-locked table costs for the same lookups.
struct LockedMap
{
    std::unordered_map<std::string, int> map;
    mutable std::shared_mutex mutex;

    // Keys come as the map's own string type: no conversion is timed.
    int Find(const std::string& text) const
    {
        std::shared_lock<std::shared_mutex> lock(mutex);
        auto found = map.find(text);
        return found != map.end() ? found->second : -1;
    }
};

// Looks the texts up in turn, one per iteration.
template<class Lookup>
void LookUpInTurn(benchmark::State& state, const std::vector<std::string>& texts, Lookup&& lookup)
{
    size_t at = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(lookup(texts[at]));
        at = at + 1 == texts.size() ? 0 : at + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void LookUpInTheAnchor(benchmark::State& state, const std::vector<std::string>& texts)
{
    LockedMap anchor;
    for (size_t i = 0; i < texts.size(); ++i)
        anchor.map.emplace(texts[i], int(i));
    LookUpInTurn(state, texts, [&anchor](const std::string& text) { return anchor.Find(text); });
}

void BM_PropertyNameInit(benchmark::State& state)
{
    const std::vector<std::string> texts = PropertyTexts();
    for (const std::string& text : texts)
        FastPropertyName(text.c_str());
    LookUpInTurn(state, texts, [](const std::string& text) {
        FastPropertyName name;
        name.Init(text.c_str());
        return name.index;
    });
}

void BM_PropertyNameInit_StdUnorderedMap(benchmark::State& state)
{
    LookUpInTheAnchor(state, PropertyTexts());
}

void BM_ShaderKeywordLookup(benchmark::State& state)
{
    const std::vector<std::string> texts = KeywordTexts();
    for (const std::string& text : texts)
        GetOrCreateShaderKeyword(text.c_str(), kShaderKeywordTypeKeep);
    LookUpInTurn(state, texts, [](const std::string& text) { return GetOrCreateShaderKeyword(text.c_str(), kShaderKeywordTypeKeep); });
}

void BM_ShaderKeywordLookup_StdUnorderedMap(benchmark::State& state)
{
    LookUpInTheAnchor(state, KeywordTexts());
}

const char kFiveKeywords[] = "_EMISSION FOG_EXP SHADOWS_SCREEN LIGHTMAP_ON BENCH_KEYWORD_7";

void BM_ParseShaderKeywordString(benchmark::State& state)
{
    ShaderKeywordSet set;
    ParseShaderKeywordString(kFiveKeywords, set);
    for (auto _ : state)
    {
        ParseShaderKeywordString(kFiveKeywords, set);
        benchmark::DoNotOptimize(set.words[0]);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ParseShaderKeywordString_StrtokIntoStdSet(benchmark::State& state)
{
    for (auto _ : state)
    {
        char buffer[sizeof(kFiveKeywords)];
        std::memcpy(buffer, kFiveKeywords, sizeof(kFiveKeywords));
        std::set<std::string> keywords;
        char* save = nullptr;
        for (char* token = strtok_r(buffer, " ", &save); token != nullptr; token = strtok_r(nullptr, " ", &save))
            keywords.insert(token);
        benchmark::DoNotOptimize(keywords.size());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_PropertyNameInit);
BENCHMARK(BM_PropertyNameInit_StdUnorderedMap);
BENCHMARK(BM_ShaderKeywordLookup);
BENCHMARK(BM_ShaderKeywordLookup_StdUnorderedMap);
BENCHMARK(BM_ParseShaderKeywordString);
BENCHMARK(BM_ParseShaderKeywordString_StrtokIntoStdSet);
} // namespace

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    Kestu::Bench::RunBenchmarks([](Kestu::Bench::RatioReporter& reporter) {
        reporter.PrintRatio("BM_PropertyNameInit", "BM_PropertyNameInit_StdUnorderedMap");
        reporter.PrintRatio("BM_ShaderKeywordLookup", "BM_ShaderKeywordLookup_StdUnorderedMap");
        reporter.PrintRatio("BM_ParseShaderKeywordString", "BM_ParseShaderKeywordString_StrtokIntoStdSet");
    });
    return Kestu::Bench::FinishBenchmarks();
}
