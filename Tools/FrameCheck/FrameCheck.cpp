// kestu-frame-check: checks a captured frame against pixels composed from FreeType's own glyph
// bitmaps. The check file holds one directive a line ('#' starts a comment):
//   font <file>                 the font file the glyphs come from
//   size <pixels>               the pixel size they are rendered at (no hinting, 8-bit coverage)
//   fill <r g b a> <x y w h>    the expected colour of a rectangle (from the top-left pixel)
//   clip <x y w h> | clip none  glyphs drawn after it cover only pixels inside the rectangle
//   glyph <code> <x> <y> <r g b a>
//                               the glyph of the character code (a character or U+hex) with its
//                               pen at x, y (pixels, y down, on the baseline), its coverage
//                               alpha-blended in the colour over the expected pixels; a fractional
//                               pen samples the bitmap bilinearly at the pixel centres
//   alpha over | alpha colour   how a glyph's alpha meets the pixel's: over (a + d(1 - a), the
//                               default) or with the colour's factors (a a + d(1 - a): a shader
//                               blending SrcAlpha, OneMinusSrcAlpha on every channel)
//   opaque                      the frame is what an opaque display shows: every compared pixel's
//                               alpha is 255, whatever the blending left in the renderbuffer
//   text <x> <y> <r g b a> <characters>
//                               glyphs from the pen x, y on, each moving the pen by its advance
//                               rounded to a whole pixel
//   compare <tolerance> <x y w h>
//                               every pixel of the rectangle equals the expected one, each channel
//                               within the tolerance (the rectangle must be filled)
// Mismatches are printed one a line ("x y: got r g b a, expected r g b a"); exit status 1 when any
// pixel differs or a file cannot be read, 2 for a wrong command line or check file.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Tools/Common/ToolUsage.h"

namespace
{
const char kUsage[] = "<frame.png> <check file>";
const int kMismatchesShown = 20;

struct Rect
{
    long x = 0, y = 0, w = 0, h = 0;
    bool Contains(long px, long py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

struct Expected
{
    long width = 0, height = 0;
    std::vector<float> rgba;
    std::vector<bool> known;
    float* At(long x, long y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

struct Checker
{
    const char* file = nullptr;
    int line = 0;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    long pixelSize = 0;
    bool clipped = false;
    bool alphaAsColour = false;
    bool opaque = false;
    Rect clip;
    Expected expected;
    const std::vector<png_byte>* frame = nullptr;
    int mismatches = 0;
    int compared = 0;

    int Fail(const char* what, const std::string& detail) const
    {
        std::fprintf(stderr, "kestu-frame-check: %s:%d: %s %s\n", file, line, what, detail.c_str());
        return 2;
    }
};

bool ReadColour(std::istringstream& in, float colour[4])
{
    for (int i = 0; i < 4; ++i)
    {
        long value = -1;
        if (!(in >> value) || value < 0 || value > 255)
            return false;
        colour[i] = float(value) / 255.0f;
    }
    return true;
}

bool ReadRect(std::istringstream& in, const Expected& image, Rect& rect)
{
    if (!(in >> rect.x >> rect.y >> rect.w >> rect.h))
        return false;
    return rect.x >= 0 && rect.y >= 0 && rect.w >= 0 && rect.h >= 0 && rect.x + rect.w <= image.width && rect.y + rect.h <= image.height;
}

bool ReadCode(const std::string& word, unsigned long& code)
{
    if (word.size() > 2 && (word[0] == 'U' || word[0] == 'u') && word[1] == '+')
    {
        char* end = nullptr;
        code = std::strtoul(word.c_str() + 2, &end, 16);
        return *end == '\0';
    }
    if (word.size() == 1)
    {
        code = (unsigned char)word[0];
        return code < 0x80;
    }
    return false;
}

// FreeType's coverage at texel (col, row) of the current glyph bitmap, 0 outside it.
float Coverage(const FT_Bitmap& bitmap, long col, long row)
{
    if (col < 0 || row < 0 || col >= long(bitmap.width) || row >= long(bitmap.rows))
        return 0.0f;
    return float(bitmap.buffer[row * bitmap.pitch + col]) / 255.0f;
}

int DrawGlyph(Checker& c, unsigned long code, double penX, double penY, const float colour[4], double* advance)
{
    if (c.face == nullptr || c.pixelSize <= 0)
        return c.Fail("a glyph needs", "a font and a size first");
    const FT_UInt index = FT_Get_Char_Index(c.face, FT_ULong(code));
    if (index == 0 || FT_Load_Glyph(c.face, index, FT_LOAD_NO_HINTING) != 0 || FT_Render_Glyph(c.face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return c.Fail("the font has no glyph for", std::to_string(code));
    const FT_GlyphSlot slot = c.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows != 0)
        return c.Fail("the glyph is not an 8-bit coverage bitmap:", std::to_string(code));
    if (advance != nullptr)
        *advance = std::floor(double(slot->metrics.horiAdvance) / 64.0 + 0.5);
    // The bitmap's top-left corner in frame pixels; texel centres sit half a pixel further in.
    const double left = penX + double(slot->bitmap_left);
    const double top = penY - double(slot->bitmap_top);
    const long x0 = long(std::floor(left)) - 1, x1 = long(std::ceil(left)) + long(bitmap.width) + 1;
    const long y0 = long(std::floor(top)) - 1, y1 = long(std::ceil(top)) + long(bitmap.rows) + 1;
    for (long y = std::max(y0, 0L); y < std::min(y1, c.expected.height); ++y)
        for (long x = std::max(x0, 0L); x < std::min(x1, c.expected.width); ++x)
        {
            const double u = double(x) - left, v = double(y) - top;
            const long cu = long(std::floor(u)), cv = long(std::floor(v));
            const float fu = float(u - double(cu)), fv = float(v - double(cv));
            const float coverage = (1.0f - fv) * ((1.0f - fu) * Coverage(bitmap, cu, cv) + fu * Coverage(bitmap, cu + 1, cv)) +
                fv * ((1.0f - fu) * Coverage(bitmap, cu, cv + 1) + fu * Coverage(bitmap, cu + 1, cv + 1));
            if (coverage <= 0.0f || (c.clipped && !c.clip.Contains(x, y)))
                continue;
            if (!c.expected.known[size_t(y) * size_t(c.expected.width) + size_t(x)])
                return c.Fail("a glyph covers a pixel no fill gave:", std::to_string(x) + " " + std::to_string(y));
            float* out = c.expected.At(x, y);
            const float a = colour[3] * coverage;
            for (int i = 0; i < 3; ++i)
                out[i] = colour[i] * a + out[i] * (1.0f - a);
            out[3] = (c.alphaAsColour ? a * a : a) + out[3] * (1.0f - a);
        }
    return 0;
}

int Compare(Checker& c, long tolerance, const Rect& rect)
{
    ++c.compared;
    for (long y = rect.y; y < rect.y + rect.h; ++y)
        for (long x = rect.x; x < rect.x + rect.w; ++x)
        {
            if (!c.expected.known[size_t(y) * size_t(c.expected.width) + size_t(x)])
                return c.Fail("the compared rectangle holds a pixel no fill gave:", std::to_string(x) + " " + std::to_string(y));
            const png_byte* got = c.frame->data() + (size_t(y) * size_t(c.expected.width) + size_t(x)) * 4;
            const float* want = c.expected.At(x, y);
            long wanted[4];
            bool same = true;
            for (int i = 0; i < 4; ++i)
            {
                wanted[i] = i == 3 && c.opaque ? 255 : std::lround(want[i] * 255.0f);
                same = same && std::labs(long(got[i]) - wanted[i]) <= tolerance;
            }
            if (same)
                continue;
            if (c.mismatches++ < kMismatchesShown)
                std::printf("%ld %ld: got %d %d %d %d, expected %ld %ld %ld %ld\n", x, y, got[0], got[1], got[2], got[3], wanted[0], wanted[1], wanted[2], wanted[3]);
        }
    return 0;
}

int RunLine(Checker& c, const std::string& text)
{
    std::istringstream in(text);
    std::string key;
    if (!(in >> key) || key[0] == '#')
        return 0;
    if (key == "font")
    {
        std::string path;
        std::getline(in >> std::ws, path);
        if (c.face != nullptr)
            FT_Done_Face(c.face);
        c.face = nullptr;
        if (FT_New_Face(c.library, path.c_str(), 0, &c.face) != 0)
        {
            std::fprintf(stderr, "kestu-frame-check: %s:%d: FreeType cannot open the font '%s'\n", c.file, c.line, path.c_str());
            c.face = nullptr;
            return 1;
        }
        return c.pixelSize > 0 && FT_Set_Pixel_Sizes(c.face, 0, FT_UInt(c.pixelSize)) != 0 ? c.Fail("FreeType refuses the size", std::to_string(c.pixelSize)) : 0;
    }
    if (key == "size")
    {
        if (!(in >> c.pixelSize) || c.pixelSize <= 0 || c.pixelSize > 1000)
            return c.Fail("the size wants a whole number of pixels:", text);
        return c.face != nullptr && FT_Set_Pixel_Sizes(c.face, 0, FT_UInt(c.pixelSize)) != 0 ? c.Fail("FreeType refuses the size", std::to_string(c.pixelSize)) : 0;
    }
    if (key == "fill")
    {
        float colour[4];
        Rect rect;
        if (!ReadColour(in, colour) || !ReadRect(in, c.expected, rect))
            return c.Fail("fill wants four 8-bit values and a rectangle inside the frame:", text);
        for (long y = rect.y; y < rect.y + rect.h; ++y)
            for (long x = rect.x; x < rect.x + rect.w; ++x)
            {
                std::copy(colour, colour + 4, c.expected.At(x, y));
                c.expected.known[size_t(y) * size_t(c.expected.width) + size_t(x)] = true;
            }
        return 0;
    }
    if (key == "clip")
    {
        std::string rest;
        std::getline(in >> std::ws, rest);
        c.clipped = rest != "none";
        std::istringstream values(rest);
        if (c.clipped && !ReadRect(values, c.expected, c.clip))
            return c.Fail("clip wants a rectangle inside the frame or 'none':", text);
        return 0;
    }
    if (key == "opaque")
    {
        c.opaque = true;
        return 0;
    }
    if (key == "alpha")
    {
        std::string mode;
        in >> mode;
        if (mode != "over" && mode != "colour")
            return c.Fail("alpha wants 'over' or 'colour':", text);
        c.alphaAsColour = mode == "colour";
        return 0;
    }
    if (key == "glyph")
    {
        std::string word;
        unsigned long code = 0;
        double x = 0.0, y = 0.0;
        float colour[4];
        if (!(in >> word) || !ReadCode(word, code) || !(in >> x >> y) || !std::isfinite(x) || !std::isfinite(y) || !ReadColour(in, colour))
            return c.Fail("glyph wants a character, a pen position and four 8-bit values:", text);
        return DrawGlyph(c, code, x, y, colour, nullptr);
    }
    if (key == "text")
    {
        double x = 0.0, y = 0.0;
        float colour[4];
        std::string characters;
        if (!(in >> x >> y) || !std::isfinite(x) || !std::isfinite(y) || !ReadColour(in, colour) || !std::getline(in >> std::ws, characters))
            return c.Fail("text wants a pen position, four 8-bit values and the characters:", text);
        for (char ch : characters)
        {
            if ((unsigned char)ch >= 0x80)
                return c.Fail("text takes ASCII characters only:", text);
            double advance = 0.0;
            if (ch != ' ' && DrawGlyph(c, (unsigned char)ch, x, y, colour, &advance) != 0)
                return 2;
            if (ch == ' ')
            {
                const FT_UInt index = FT_Get_Char_Index(c.face, ' ');
                if (index == 0 || FT_Load_Glyph(c.face, index, FT_LOAD_NO_HINTING) != 0)
                    return c.Fail("the font has no space", "");
                advance = std::floor(double(c.face->glyph->metrics.horiAdvance) / 64.0 + 0.5);
            }
            x += advance;
        }
        return 0;
    }
    if (key == "compare")
    {
        long tolerance = -1;
        Rect rect;
        if (!(in >> tolerance) || tolerance < 0 || tolerance > 255 || !ReadRect(in, c.expected, rect))
            return c.Fail("compare wants a tolerance of 0 to 255 and a rectangle inside the frame:", text);
        return Compare(c, tolerance, rect);
    }
    return c.Fail("unknown directive:", key);
}
} // namespace

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage);
    if (argc != 3)
        return ToolUsageError(argv[0], kUsage, argc < 3 ? "the frame or the check file is missing" : "unexpected argument '%s'", argc > 3 ? argv[3] : "");
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    std::vector<png_byte> pixels;
    if (png_image_begin_read_from_file(&image, argv[1]))
    {
        image.format = PNG_FORMAT_RGBA;
        pixels.resize(PNG_IMAGE_SIZE(image));
    }
    if (pixels.empty() || !png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        std::fprintf(stderr, "kestu-frame-check: %s: %s\n", argv[1], image.message);
        png_image_free(&image);
        return 1;
    }
    std::ifstream checks(argv[2]);
    if (!checks)
    {
        std::fprintf(stderr, "kestu-frame-check: cannot read the check file %s\n", argv[2]);
        return 1;
    }
    Checker c;
    c.file = argv[2];
    c.frame = &pixels;
    c.expected.width = long(image.width);
    c.expected.height = long(image.height);
    c.expected.rgba.assign(size_t(c.expected.width) * size_t(c.expected.height) * 4, 0.0f);
    c.expected.known.assign(size_t(c.expected.width) * size_t(c.expected.height), false);
    if (FT_Init_FreeType(&c.library) != 0)
    {
        std::fprintf(stderr, "kestu-frame-check: FreeType does not start\n");
        return 1;
    }
    int result = 0;
    std::string text;
    while (result == 0 && std::getline(checks, text))
    {
        ++c.line;
        result = RunLine(c, text);
    }
    if (c.face != nullptr)
        FT_Done_Face(c.face);
    FT_Done_FreeType(c.library);
    if (result != 0)
        return result;
    if (c.compared == 0)
    {
        std::fprintf(stderr, "kestu-frame-check: %s compares nothing\n", argv[2]);
        return 2;
    }
    if (c.mismatches > 0)
    {
        std::printf("%s: %d pixels differ from %s\n", argv[1], c.mismatches, argv[2]);
        return 1;
    }
    return 0;
}
