// Writes the seed corpus of the font asset fuzz target with the project's object writer: a static
// font with glyphs and kerning, and a dynamic font over DejaVu Sans's bytes, each in the four
// input options. Usage: <folder>...
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Testing/FuzzTarget.h"

int main(int argc, char** argv)
{
    InitializeFuzzTargetWithClasses();
    TextRendering::Font* staticFont = ProduceObject<TextRendering::Font>(MemLabelIdentifier::Font);
    staticFont->Reset();
    staticFont->SetFontSize(16);
    for (int32_t code = 32; code < 40; ++code)
    {
        TextRendering::CharacterCacheEntry entry;
        entry.index = code;
        entry.advance = 8.0f;
        entry.vert = Rectf(0.0f, 12.0f, 8.0f, -12.0f);
        staticFont->GetData().m_CharacterRects.push_back(entry);
    }
    staticFont->GetData().m_KerningValues.push_back({{'A', 'V'}, -1.0f});

    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TextRendering::Font* dynamicFont = ProduceObject<TextRendering::Font>(MemLabelIdentifier::Font);
    dynamicFont->Reset();
    dynamicFont->SetFontSize(16);
    dynamicFont->GetData().m_ConvertCase = -2;
    dynamicFont->SetFontData(bytes.data(), bytes.size());
    dynamicFont->GetData().m_FontNames.push_back(basic_string("DejaVu Sans"));

    for (int folder = 1; folder < argc; ++folder)
    {
        const std::string at = argv[folder];
        if (!WriteTreeAndDataSeedsInAllOptions(at + "/static_font", *staticFont) || !WriteTreeAndDataSeedsInAllOptions(at + "/dynamic_font", *dynamicFont))
            return 1;
    }
    DestroySingleObject(staticFont);
    DestroySingleObject(dynamicFont);
    return 0;
}
