// UTF-8 to 16-bit units over 1 MB of mixed text (ASCII words, Latin accents, Cyrillic, CJK,
// and now and then a character outside the basic plane) against glibc's iconv converting the
// same bytes to UTF-16LE with a converter opened once. After the run one line prints the
// engine's time as a ratio of the anchor's (below 1 means the engine is faster).
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <cstring>
#include <string>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr size_t kTextBytes = 1 << 20;

const std::string& MixedText()
{
    static const std::string text = [] {
        const char* const pieces[] = {"Level ", "complete ", "caf\xC3\xA9 ", "na\xC3\xAFve ", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ",
            "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E ", "score: 12345 ", "\xE2\x82\xAC""9.99 ", "\xF0\x9F\x8E\xB5 ", "the quick brown fox "};
        std::string s;
        s.reserve(kTextBytes);
        // Whole pieces only, so the text ends on a whole character.
        for (size_t i = 0;; ++i)
        {
            const char* piece = pieces[(i * 7 + i / 3) % 10];
            if (s.size() + strlen(piece) > kTextBytes)
                break;
            s += piece;
        }
        return s;
    }();
    return text;
}

void UTF8ToUTF16_Engine(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<uint16_t> units(text.size());
    for (auto _ : state)
    {
        size_t count = 0;
        const bool ok = ConvertUTF8ToUTF16(text.data(), text.size(), units.data(), units.size(), count);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(units.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void UTF8ToUTF16_Iconv(benchmark::State& state)
{
    const std::string& text = MixedText();
    std::vector<char> units(text.size() * 2 + 16);
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    if (cd == iconv_t(-1))
    {
        state.SkipWithError("iconv_open failed");
        return;
    }
    for (auto _ : state)
    {
        char* in = const_cast<char*>(text.data());
        size_t inLeft = text.size();
        char* out = units.data();
        size_t outLeft = units.size();
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(units.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
} // namespace

BENCHMARK(UTF8ToUTF16_Engine)->Unit(benchmark::kMicrosecond);
BENCHMARK(UTF8ToUTF16_Iconv)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    RuntimeInitialize();
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) { reporter.PrintRatio("UTF8ToUTF16_Engine", "UTF8ToUTF16_Iconv"); });
    return Kestu::Bench::FinishBenchmarks();
}
