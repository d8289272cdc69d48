// kestu-png-colours: prints the distinct colours of a PNG image, one "r g b a" line each in
// ascending order, as 8-bit RGBA (libpng expands every other form). Exit status 1 when the file
// is not a PNG image libpng can read.
#include <png.h>
#include <cstdio>
#include <set>
#include <vector>
#include "Tools/Common/ToolUsage.h"

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], "<file.png>");
    if (argc < 2)
        return ToolUsageError(argv[0], "<file.png>", "the PNG file is missing");
    if (argc > 2)
        return ToolUsageError(argv[0], "<file.png>", "unexpected argument '%s'", argv[2]);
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
    std::set<unsigned> colours;
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        colours.insert(unsigned(pixels[i]) << 24 | unsigned(pixels[i + 1]) << 16 | unsigned(pixels[i + 2]) << 8 | unsigned(pixels[i + 3]));
    for (unsigned colour : colours)
        std::printf("%u %u %u %u\n", colour >> 24, (colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF);
    return 0;
}
