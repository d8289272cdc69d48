// Writes the seed corpus of the outline fuzz target: the images of the outline tracer's tests, in
// the target's input form (see OutlineFuzzer.cpp), each traced with holes kept by vertex removal
// at widening 1, tolerance 0.5 and normal offset 1, and once more by farthest-point refinement
// through the generator's tracer with the automatic tolerance.
// Usage: kestu_fuzz_outline_seeds <corpus folder>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/2D/Tests/OutlineTestImages.h"

namespace
{
bool WriteOutlineSeed(const std::string& file, const outlinetest::OutlineTestImage& image, uint8_t options)
{
    std::vector<uint8_t> bytes{200, options, 1, 128, 64, uint8_t(image.width), uint8_t(image.width >> 8), uint8_t(image.height),
        uint8_t(image.height >> 8)};
    for (const ColorRGBA32& p : image.pixels)
        bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
    FILE* out = fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return fclose(out) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <outline corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = true;
    for (const outlinetest::OutlineTestImage& image : outlinetest::OutlineTestImages())
    {
        ok = ok && WriteOutlineSeed(folder + "/" + image.name, image, 1 | 2);
        ok = ok && WriteOutlineSeed(folder + "/" + image.name + "_generator", image, 1 | 4 | 16);
    }
    return ok ? 0 : 1;
}
