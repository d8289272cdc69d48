// The images the outline tracer's tests trace, shared with the outline fuzz target's seeds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Math/Color.h"

namespace outlinetest
{
// A width x height image, transparent but where solid(x, y) holds (alpha 255).
template <typename Solid>
std::vector<ColorRGBA32> SolidImage(int32_t width, int32_t height, Solid solid)
{
    std::vector<ColorRGBA32> pixels(size_t(width) * size_t(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[size_t(y * width + x)] = ColorRGBA32(255, 255, 255, solid(x, y) ? 255 : 0);
    return pixels;
}

struct OutlineTestImage
{
    std::string name;
    int32_t width;
    int32_t height;
    std::vector<ColorRGBA32> pixels;
};

// A transparent image, a 2 x 2 block, one pixel, square holes of 4, 6 and 12 in a solid block,
// blocks of 1 x 3 and 2 x 2 pixels and a full 10 x 10 square.
inline std::vector<OutlineTestImage> OutlineTestImages()
{
    auto hole = [](int32_t side, int32_t at) {
        return SolidImage(16, 16, [side, at](int32_t x, int32_t y) { return !(x >= at && x < at + side && y >= at && y < at + side); });
    };
    auto block = [](int32_t w, int32_t h) { return SolidImage(10, 10, [w, h](int32_t x, int32_t y) { return x >= 2 && x < 2 + w && y >= 3 && y < 3 + h; }); };
    return {
        {"clear", 8, 8, SolidImage(8, 8, [](int32_t, int32_t) { return false; })},
        {"block", 8, 8, SolidImage(8, 8, [](int32_t x, int32_t y) { return x >= 3 && x <= 4 && y >= 3 && y <= 4; })},
        {"pixel", 9, 9, SolidImage(9, 9, [](int32_t x, int32_t y) { return x == 4 && y == 4; })},
        {"hole4", 16, 16, hole(4, 5)},
        {"hole6", 16, 16, hole(6, 5)},
        {"hole12", 16, 16, hole(12, 2)},
        {"block1x3", 10, 10, block(1, 3)},
        {"block2x2", 10, 10, block(2, 2)},
        {"square", 10, 10, SolidImage(10, 10, [](int32_t, int32_t) { return true; })},
    };
}
} // namespace outlinetest
