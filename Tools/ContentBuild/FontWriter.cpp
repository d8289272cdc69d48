#include "Tools/ContentBuild/FontWriter.h"
#include <string>
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Tools/ContentBuild/ContentDescription.h"

namespace
{
struct FontFile
{
    const char* path;
    const char* family;
};
const FontFile kBuiltinFontFiles[] = {
    {"/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf", "Liberation Sans"},
    {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVu Sans"},
};
}

bool WriteBuiltinFont(TextRendering::Font& font, Texture2D& texture)
{
    for (const FontFile& file : kBuiltinFontFiles)
    {
        // Read whole: every content build writes the font, and a byte-by-byte stream copy of it
        // was most of a small build's time in the sanitizer builds.
        std::string bytes;
        if (!ReadContentTextFile(file.path, bytes) || bytes.empty())
            continue;
        font.SetName("Arial.ttf");
        font.SetFontSize(kBuiltinFontSize);
        font.GetData().m_ConvertCase = -2;
        font.SetFontData(bytes.data(), bytes.size());
        font.GetData().m_FontNames.clear();
        font.GetData().m_FontNames.push_back(basic_string(file.family, MemLabelIdentifier::Font));
        font.SetTexture(PPtr<Texture>(&texture));
        texture.SetName("Arial.ttf");
        // Glyphs are drawn texel for texel: anisotropy (forced on by the higher quality levels)
        // would only blur them on drivers that filter anisotropically even at that scale.
        texture.SetAnisoLevel(0);
        return true;
    }
    ErrorString("The built-in font needs Liberation Sans (fonts-liberation2) or DejaVu Sans (fonts-dejavu-core); neither is installed.");
    return false;
}
