// The text layer's costs against plain forms of the same work: a 500-character wrapped paragraph
// laid out with its glyphs cached (anchor: FreeType's unhinted advances summed with a greedy
// line break), a cache hit among 200 live cached texts (anchor: an unordered map keyed by the
// text), parsing 1,000 characters with 50 tags (anchor: one pass of find('<')), and a best-fit
// population (anchor: one population at the size the search ends on: the ratio is the search).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include <string>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchFont.h"
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/RichText.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Modules/TextRendering/TextLayout.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
using TextRendering::Font;

const TestModules kTextBenchModules = {
    .modules = {"TextRendering", "Graphics", "Misc"},
};
constexpr int32_t kSize = 16;
constexpr float kWrap = 300.0f;

Font& BenchFont()
{
    return Kestu::Bench::BenchFont(kSize);
}

std::u16string Paragraph(size_t length)
{
    const std::u16string words = u"the quick brown fox jumps over a lazy dog while five wizards box ";
    std::u16string text;
    while (text.size() < length)
        text += words;
    text.resize(length);
    return text;
}

void BM_LayoutParagraph(benchmark::State& state)
{
    const std::u16string text = Paragraph(500);
    TextRendering::TextLayoutParameters p;
    p.text = reinterpret_cast<const uint16_t*>(text.data());
    p.length = int32_t(text.size());
    p.font = &BenchFont();
    p.extentsWidth = kWrap;
    p.pixelCorrect = true;
    dynamic_array<TextRendering::TextVertex> vertices(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        TextRendering::TextLayoutState layout(p, vertices, MemLabelIdentifier::TempAlloc);
        layout.PrepareLayout();
        benchmark::DoNotOptimize(layout.LayoutText());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_LayoutParagraph);

void BM_AdvanceSumGreedyBreak(benchmark::State& state)
{
    const std::u16string text = Paragraph(500);
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, KESTU_BENCH_FONT, 0, &face);
    FT_Set_Char_Size(face, 0, kSize * 64, 72, 72);
    for (auto _ : state)
    {
        double x = 0.0, wordStart = 0.0;
        int32_t lines = 1;
        for (char16_t c : text)
        {
            FT_Fixed advance = 0;
            FT_Get_Advance(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_HINTING, &advance);
            const double a = double(advance) / 65536.0;
            if (c == u' ')
                wordStart = x + a;
            else if (x + a > kWrap)
            {
                ++lines;
                x -= wordStart;
                wordStart = 0.0;
            }
            x += a;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(x);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_AdvanceSumGreedyBreak);

std::vector<std::u16string> CachedTexts()
{
    std::vector<std::u16string> texts;
    for (int i = 0; i < 200; ++i)
        texts.push_back(u"label number " + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(size_t(i / 26 + 1), u'x'));
    return texts;
}

void BM_CachedTextMeshHit(benchmark::State& state)
{
    TextRendering::TextRenderingModule& module = *TextRendering::GetTextRenderingModule();
    const std::vector<std::u16string> texts = CachedTexts();
    auto get = [&](const std::u16string& text) {
        return module.GetTextMeshGenerator(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), &BenchFont(), 0, 0, false,
            true, ColorRGBA32(255, 255, 255, 255), 0.0f, 4.0f, 1.0f, 1.0f, 0, 0, 1000000);
    };
    for (const std::u16string& text : texts)
        get(text);
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(get(texts[next]));
        next = (next + 37) % texts.size();
    }
    module.FlushCachedTextMeshes();
}
BENCHMARK(BM_CachedTextMeshHit);

void BM_UnorderedMapTextLookup(benchmark::State& state)
{
    const std::vector<std::u16string> texts = CachedTexts();
    std::unordered_map<std::u16string, int> map;
    for (size_t i = 0; i < texts.size(); ++i)
        map.emplace(texts[i], int(i));
    size_t next = 0;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(map.find(texts[next]));
        next = (next + 37) % texts.size();
    }
}
BENCHMARK(BM_UnorderedMapTextLookup);

std::u16string TaggedText()
{
    std::u16string text;
    for (int i = 0; i < 25; ++i)
        text += u"<b>bold words</b> and <color=#ff8000>colour</color> ";
    text.resize(1000);
    return text;
}

void BM_ParseRichText(benchmark::State& state)
{
    const std::u16string text = TaggedText();
    dynamic_array<TextRendering::FormatChange> changes(MemLabelIdentifier::TempAlloc);
    for (auto _ : state)
    {
        TextRendering::ParseRichText(reinterpret_cast<const uint16_t*>(text.data()), int32_t(text.size()), changes);
        benchmark::DoNotOptimize(changes.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_ParseRichText);

void BM_FindLessThan(benchmark::State& state)
{
    const std::u16string text = TaggedText();
    for (auto _ : state)
    {
        size_t count = 0;
        for (size_t at = text.find(u'<'); at != std::u16string::npos; at = text.find(u'<', at + 1))
            ++count;
        benchmark::DoNotOptimize(count);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_FindLessThan);

// 120 characters best-fitted between sizes 10 and 40 in 200 by 120; with finalSize, the size the
// search ends on without the search.
void Populate(benchmark::State& state, bool finalSize)
{
    const std::u16string text = Paragraph(120);
    TextRendering::TextGenerationParameters p;
    p.text = reinterpret_cast<const uint16_t*>(text.data());
    p.length = int32_t(text.size());
    p.font = &BenchFont();
    p.fontSize = kSize;
    p.extentsWidth = 200.0f;
    p.extentsHeight = 120.0f;
    p.bestFit = true;
    p.bestFitMinSize = 10;
    p.bestFitMaxSize = 40;
    TextRendering::TextGenerator generator;
    uint32_t errors = 0;
    if (finalSize)
    {
        TextRendering::PopulateTextGenerator(generator, p, errors);
        p.bestFit = false;
        p.fontSize = generator.bestFitSize;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(TextRendering::PopulateTextGenerator(generator, p, errors));
}

void BM_PopulateBestFit(benchmark::State& state)
{
    Populate(state, false);
}
BENCHMARK(BM_PopulateBestFit)->Unit(benchmark::kMicrosecond);

void BM_PopulateFinalSize(benchmark::State& state)
{
    Populate(state, true);
}
BENCHMARK(BM_PopulateFinalSize)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kTextBenchModules);
    Texture::InitializeClass();
    GetGraphicsCaps().maxTextureSize = 4096;
    if (!TextRendering::IsFontEngineRunning())
        TextRendering::InitializeFontEngine();
    TextRendering::LoadTextRenderingModule();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            reporter.PrintRatio("BM_LayoutParagraph", "BM_AdvanceSumGreedyBreak");
            reporter.PrintRatio("BM_CachedTextMeshHit", "BM_UnorderedMapTextLookup");
            reporter.PrintRatio("BM_ParseRichText", "BM_FindLessThan");
            reporter.PrintRatio("BM_PopulateBestFit", "BM_PopulateFinalSize");
        });
    }
    TextRendering::UnloadTextRenderingModule();
    return Kestu::Bench::FinishBenchmarks();
}
