// The built-in "Arial.ttf" of the built-in resources: a dynamic font over the bytes of Liberation
// Sans (Debian's fonts-liberation2; DejaVu Sans where that is not installed), of the size below,
// drawing into the built-in font texture. The player rasterises its glyphs when they are asked for.
#pragma once
#include <cstdint>

class Texture2D;
namespace TextRendering
{
class Font;
}

constexpr int32_t kBuiltinFontSize = 16;

// Fills the font in and names both objects; false (with an error) when no font file can be read.
bool WriteBuiltinFont(TextRendering::Font& font, Texture2D& texture);
