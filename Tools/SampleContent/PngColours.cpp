// kestu-png-colours: prints the distinct colours of a PNG image, one "r g b a" line each in
// ascending order, as 8-bit RGBA (libpng expands every other form); with a rectangle (x, y from
// the image's top-left pixel, width, height) only the colours inside it. Exit status 1 when the
// file is not a PNG image libpng can read or the rectangle leaves the image.
#include <png.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <vector>
#include "Tools/Common/ToolUsage.h"

namespace
{
const char kUsage[] = "<file.png> [x y width height]";

} // namespace

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage);
    if (argc < 2)
        return ToolUsageError(argv[0], kUsage, "the PNG file is missing");
    if (argc != 2 && argc != 6)
        return ToolUsageError(argv[0], kUsage, "unexpected argument '%s'", argv[2]);
    long rect[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 6 && i < 4; ++i)
        if (!ParseToolWhole(argv[2 + i], 0, LONG_MAX, rect[i]))
            return ToolUsageError(argv[0], kUsage, "'%s' is not a whole number of pixels", argv[2 + i]);
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1]))
    {
        std::fprintf(stderr, "kestu-png-colours: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
    {
        std::fprintf(stderr, "kestu-png-colours: %s: %s\n", argv[1], image.message);
        png_image_free(&image);
        return 1;
    }
    const long width = long(image.width), height = long(image.height);
    if (rect[2] < 0)
    {
        rect[2] = width;
        rect[3] = height;
    }
    if (rect[0] + rect[2] > width || rect[1] + rect[3] > height)
    {
        std::fprintf(stderr, "kestu-png-colours: %s: the rectangle leaves the %ldx%ld image\n", argv[1], width, height);
        return 1;
    }
    std::set<unsigned> colours;
    for (long y = rect[1]; y < rect[1] + rect[3]; ++y)
        for (long x = rect[0]; x < rect[0] + rect[2]; ++x)
        {
            const png_byte* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            colours.insert(unsigned(p[0]) << 24 | unsigned(p[1]) << 16 | unsigned(p[2]) << 8 | unsigned(p[3]));
        }
    for (unsigned colour : colours)
        std::printf("%u %u %u %u\n", colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    return 0;
}
