// The font engine's costs against plain forms of the same work: rasterising the printable ASCII
// codes (anchor: FreeType's load-and-render loop on the same face: the ratio is our overhead of
// face lookup, transform and conversion), a 2,000-character request whose glyphs are all cached
// (anchor: an unordered map of the same keys), and packing 1,000 glyphs of mixed sizes (anchor: a
// shelf packer).
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <fstream>
#include <iterator>
#include <unordered_map>
#include <vector>
#include "Benchmarks/Common/BenchmarkMain.h"
#include "Benchmarks/Common/RatioReporter.h"
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Application/RuntimeInitialize.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Testing/TestModules.h"

namespace
{
using TextRendering::Font;

const TestModules kFontBenchModules = {
    .modules = {"TextRendering", "Graphics", "Misc"},
};

std::vector<char> FontBytes()
{
    std::ifstream in(KESTU_BENCH_FONT, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Font* MakeFont(int32_t size, bool withTexture)
{
    static const std::vector<char> bytes = FontBytes();
    Font* font = ProduceObject<Font>(MemLabelIdentifier::BaseObject);
    font->Reset();
    font->SetFontSize(size);
    font->GetData().m_ConvertCase = -2;
    font->SetFontData(bytes.data(), bytes.size());
    TextRendering::LoadFontFaces(*font);
    if (withTexture)
    {
        Texture2D* texture = ProduceObject<Texture2D>(MemLabelIdentifier::BaseObject);
        texture->Reset();
        font->SetTexture(PPtr<Texture>(texture));
        font->RebuildFontTexture();
    }
    return font;
}

void BM_RasterizeGlyph(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    Font* font = MakeFont(size, false);
    for (auto _ : state)
    {
        for (uint32_t code = 32; code < 127; ++code)
        {
            TextRendering::RasterizedGlyph glyph;
            TextRendering::RasterizeGlyph(*font, code, size, 0, 1.0f, glyph);
            benchmark::DoNotOptimize(glyph.pixels);
        }
    }
    state.SetItemsProcessed(state.iterations() * 95);
    DestroySingleObject(font);
}
BENCHMARK(BM_RasterizeGlyph)->Arg(16)->Arg(32)->Arg(64);

void BM_FreeTypeLoadAndRender(benchmark::State& state)
{
    const int32_t size = int32_t(state.range(0));
    FT_Library library = nullptr;
    FT_Init_FreeType(&library);
    FT_Face face = nullptr;
    FT_New_Face(library, KESTU_BENCH_FONT, 0, &face);
    FT_Set_Char_Size(face, 0, size * 64, 72, 72);
    for (auto _ : state)
    {
        for (uint32_t code = 32; code < 127; ++code)
        {
            FT_Load_Char(face, code, FT_LOAD_NO_HINTING);
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * 95);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_FreeTypeLoadAndRender)->Arg(16)->Arg(32)->Arg(64);

std::vector<uint16_t> Paragraph()
{
    std::vector<uint16_t> text;
    for (int i = 0; i < 2000; ++i)
        text.push_back(uint16_t(32 + (i * 37) % 95));
    return text;
}

void BM_RequestCachedCharacters(benchmark::State& state)
{
    Font* font = MakeFont(16, true);
    const std::vector<uint16_t> text = Paragraph();
    font->RequestCharacters(text.data(), text.size(), 0, 0, 1.0f);
    for (auto _ : state)
        benchmark::DoNotOptimize(font->RequestCharacters(text.data(), text.size(), 0, 0, 1.0f));
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
    DestroySingleObject(font);
}
BENCHMARK(BM_RequestCachedCharacters);

void BM_UnorderedMapLookups(benchmark::State& state)
{
    const std::vector<uint16_t> text = Paragraph();
    std::unordered_map<uint64_t, TextRendering::CharacterCacheEntry> map;
    auto keyOf = [](uint16_t code) { return (uint64_t(code) << 32) | (16u << 8); };
    for (uint16_t code : text)
        map[keyOf(code)].index = code;
    for (auto _ : state)
    {
        int32_t found = 0;
        for (uint16_t code : text)
        {
            auto entry = map.find(keyOf(code));
            if (entry != map.end())
            {
                entry->second.lastUsedFrame = 1;
                ++found;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(text.size()));
}
BENCHMARK(BM_UnorderedMapLookups);

// Glyph-like rectangles of 4 to 40 pixels a side.
std::vector<std::pair<int32_t, int32_t>> MixedSizes()
{
    std::vector<std::pair<int32_t, int32_t>> sizes;
    for (int i = 0; i < 1000; ++i)
        sizes.push_back({4 + (i * 7) % 37, 4 + (i * 13) % 37});
    return sizes;
}

void BM_PackCandidateCorners(benchmark::State& state)
{
    Font* font = MakeFont(16, false);
    font->GetData().m_TextureWidth = 1024;
    font->GetData().m_TextureHeight = 1024;
    const std::vector<std::pair<int32_t, int32_t>> sizes = MixedSizes();
    for (auto _ : state)
    {
        font->ResetPacking();
        font->GetData().m_CellIndex = 0;
        font->GetData().m_CellSize = 1024;
        int32_t x = 0, y = 0, placed = 0;
        for (const auto& [w, h] : sizes)
            placed += font->FindPlace(w, h, x, y) ? 1 : 0;
        benchmark::DoNotOptimize(placed);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sizes.size()));
    DestroySingleObject(font);
}
BENCHMARK(BM_PackCandidateCorners)->Unit(benchmark::kMicrosecond);

void BM_PackShelves(benchmark::State& state)
{
    const std::vector<std::pair<int32_t, int32_t>> sizes = MixedSizes();
    for (auto _ : state)
    {
        int32_t x = 0, y = 0, shelf = 0, placed = 0;
        for (const auto& [w, h] : sizes)
        {
            if (x + w > 1024)
            {
                x = 0;
                y += shelf;
                shelf = 0;
            }
            if (y + h > 1024)
                continue;
            x += w;
            shelf = std::max(shelf, h);
            ++placed;
        }
        benchmark::DoNotOptimize(placed);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(sizes.size()));
}
BENCHMARK(BM_PackShelves)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    if (!Kestu::Bench::StartBenchmarks(argc, argv))
        return 1;
    RuntimeInitialize();
    SetUpTestModules(kFontBenchModules);
    Texture::InitializeClass();
    if (!TextRendering::IsFontEngineRunning())
        TextRendering::InitializeFontEngine();
    {
        Kestu::Bench::RunBenchmarks([&](Kestu::Bench::RatioReporter& reporter) {
            for (const char* size : {"16", "32", "64"})
                reporter.PrintRatio((std::string("BM_RasterizeGlyph/") + size).c_str(), (std::string("BM_FreeTypeLoadAndRender/") + size).c_str());
            reporter.PrintRatio("BM_RequestCachedCharacters", "BM_UnorderedMapLookups");
            reporter.PrintRatio("BM_PackCandidateCorners", "BM_PackShelves");
        });
    }
    return Kestu::Bench::FinishBenchmarks();
}
