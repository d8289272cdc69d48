#pragma once
// The dynamic font of the text benchmarks: the face at KESTU_BENCH_FONT (which the including
// benchmark defines) at the size given on first use, with an empty glyph texture; made once, kept
// for the process.
#include <fstream>
#include <iterator>
#include <vector>
#include "Modules/TextRendering/FontFaces.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Graphics/Texture2D.h"

namespace Kestu::Bench
{
inline TextRendering::Font& BenchFont(int32_t size)
{
    static TextRendering::Font* font = [size] {
        static const std::vector<char> bytes = [] {
            std::ifstream in(KESTU_BENCH_FONT, std::ios::binary);
            return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }();
        TextRendering::Font* made = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
        made->Reset();
        made->SetFontSize(size);
        made->GetData().m_ConvertCase = -2;
        made->SetFontData(bytes.data(), bytes.size());
        TextRendering::LoadFontFaces(*made);
        Texture2D* texture = ProduceObject<Texture2D>(MemLabelIdentifier::BaseObject);
        texture->Reset();
        made->SetTexture(PPtr<Texture>(texture));
        made->RebuildFontTexture();
        return made;
    }();
    return *font;
}
}
