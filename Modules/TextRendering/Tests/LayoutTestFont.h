// The static font of the layout tests and the text fuzz target: size 16, ascent 12, descent -4,
// line spacing 18; every printable ASCII glyph 10 wide and 10 tall standing on the baseline with
// advance 10, the space 5 (no glyph).
#pragma once
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace fonttest
{
inline TextRendering::Font* MakeLayoutTestFont()
{
    TextRendering::Font* font = ProduceObject<TextRendering::Font>(MemLabelIdentifier::BaseObject);
    font->Reset();
    font->SetFontSize(16);
    font->SetLineSpacing(18.0f);
    TextRendering::FontCharacterData& data = font->GetData();
    data.m_Ascent = 12.0f;
    data.m_Descent = -4.0f;
    for (int32_t code = 32; code < 127; ++code)
    {
        TextRendering::CharacterCacheEntry entry;
        entry.index = code;
        entry.size = 16;
        entry.advance = code == ' ' ? 5.0f : 10.0f;
        if (code != ' ')
        {
            entry.vert = Rectf(0.0f, 10.0f, 10.0f, -10.0f);
            entry.uv = Rectf(float(code) / 128.0f, 0.0f, 1.0f / 128.0f, 1.0f);
        }
        data.m_CharacterRects.push_back(entry);
    }
    font->BuildCharacterCache();
    return font;
}
}
