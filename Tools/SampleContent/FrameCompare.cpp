// kestu-frame-compare: holds the captured frames of one run to those of a reference run of the
// same content, frame by frame (every frame-NNNNNN.png of the folder against the reference's of
// the same number, or of the number plus --offset N when the reference run presented N frames
// more at its start). Two rasterisers draw a primitive's inside alike and may differ on its edges
// (which pixels an edge covers, how multisampling blends them), so a pixel matches when each of
// its channels lies within the tolerance of the range the reference takes over the pixels up to
// the edge radius around it; every pixel must also be opaque. Prints one line per frame that has
// pixels outside ("frame-000012.png: 31 pixels differ in 12,40 to 20,47, the worst (30, 31) is
// 230,77,51,255 where the reference has 42,51,82 to 60,70,96") and a last line "<n> frames
// compared, <m> differ"; exit status 1 when a frame differs, the frame counts differ or a file
// cannot be read.
#include <png.h>
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>
#include "Tools/Common/ToolUsage.h"

namespace
{
const char kUsage[] = "<reference folder> <folder> [--tolerance N] [--edge-radius R] [--offset N]";

struct Picture
{
    long width = 0, height = 0;
    std::vector<png_byte> pixels;
    const png_byte* At(long x, long y) const { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
};

bool Read(const std::string& path, Picture& picture)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        std::fprintf(stderr, "kestu-frame-compare: %s: %s\n", path.c_str(), image.message);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr))
    {
        std::fprintf(stderr, "kestu-frame-compare: %s: %s\n", path.c_str(), image.message);
        png_image_free(&image);
        return false;
    }
    picture.width = long(image.width);
    picture.height = long(image.height);
    return true;
}

std::vector<std::string> Frames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            if (name.size() > 10 && name.compare(0, 6, "frame-") == 0 && name.compare(name.size() - 4, 4, ".png") == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

int main(int argc, char** argv)
{
    if (IsToolHelpRequest(argc, argv))
        return ToolUsageHelp(argv[0], kUsage);
    if (argc < 3)
        return ToolUsageError(argv[0], kUsage, "two folders are needed");
    long tolerance = 2, radius = 1, offset = 0;
    for (int i = 3; i < argc; i += 2)
    {
        const std::string flag = argv[i];
        long* value = flag == "--tolerance" ? &tolerance : flag == "--edge-radius" ? &radius : flag == "--offset" ? &offset : nullptr;
        if (value == nullptr)
            return ToolUsageError(argv[0], kUsage, "unexpected argument '%s'", argv[i]);
        if (i + 1 >= argc || !ParseToolWhole(argv[i + 1], 0, LONG_MAX, *value) || (value != &offset && *value > 255))
            return ToolUsageError(argv[0], kUsage, "'%s' takes a whole number", argv[i]);
    }
    const std::string referenceFolder = argv[1], folder = argv[2];
    const std::vector<std::string> names = Frames(folder);
    const std::vector<std::string> referenceNames = Frames(referenceFolder);
    const auto number = [](const std::string& name) { return std::strtol(name.c_str() + 6, nullptr, 10); };
    bool matched = !names.empty() && names.size() + size_t(offset) == referenceNames.size();
    for (size_t i = 0; matched && i < names.size(); ++i)
        matched = number(names[i]) == long(i) + 1 && number(referenceNames[i + size_t(offset)]) == long(i) + 1 + offset;
    if (!matched)
    {
        std::fprintf(stderr, "kestu-frame-compare: %s holds %zu frames and %s %zu; the reference must hold %ld more, both numbered from 1\n", folder.c_str(), names.size(),
                     referenceFolder.c_str(), referenceNames.size(), offset);
        return 1;
    }
    size_t differing = 0;
    for (size_t index = 0; index < names.size(); ++index)
    {
        const std::string& name = names[index];
        Picture reference, picture;
        if (!Read(referenceFolder + "/" + referenceNames[index + size_t(offset)], reference) || !Read(folder + "/" + name, picture))
            return 1;
        if (reference.width != picture.width || reference.height != picture.height)
        {
            std::printf("%s: %ldx%ld where the reference is %ldx%ld\n", name.c_str(), picture.width, picture.height, reference.width, reference.height);
            ++differing;
            continue;
        }
        long count = 0, left = picture.width, top = picture.height, right = -1, bottom = -1, worstDistance = -1;
        long worstX = 0, worstY = 0;
        png_byte worstLow[4] = {}, worstHigh[4] = {};
        for (long y = 0; y < picture.height; ++y)
            for (long x = 0; x < picture.width; ++x)
            {
                png_byte low[4] = {255, 255, 255, 255}, high[4] = {0, 0, 0, 0};
                for (long ny = std::max(0L, y - radius); ny <= std::min(picture.height - 1, y + radius); ++ny)
                    for (long nx = std::max(0L, x - radius); nx <= std::min(picture.width - 1, x + radius); ++nx)
                    {
                        const png_byte* r = reference.At(nx, ny);
                        for (int c = 0; c < 4; ++c)
                            low[c] = std::min(low[c], r[c]), high[c] = std::max(high[c], r[c]);
                    }
                const png_byte* p = picture.At(x, y);
                long distance = p[3] == 255 ? 0 : 256;
                for (int c = 0; c < 4; ++c)
                    distance = std::max({distance, long(low[c]) - tolerance - long(p[c]), long(p[c]) - long(high[c]) - tolerance});
                if (distance <= 0)
                    continue;
                ++count;
                left = std::min(left, x), top = std::min(top, y), right = std::max(right, x), bottom = std::max(bottom, y);
                if (distance > worstDistance)
                {
                    worstDistance = distance, worstX = x, worstY = y;
                    std::copy(low, low + 4, worstLow);
                    std::copy(high, high + 4, worstHigh);
                }
            }
        if (count == 0)
            continue;
        ++differing;
        const png_byte* worst = picture.At(worstX, worstY);
        std::printf("%s: %ld pixels differ in %ld,%ld to %ld,%ld, the worst (%ld, %ld) is %u,%u,%u,%u where the reference has %u,%u,%u,%u to %u,%u,%u,%u\n", name.c_str(), count,
                    left, top, right, bottom, worstX, worstY, worst[0], worst[1], worst[2], worst[3], worstLow[0], worstLow[1], worstLow[2], worstLow[3], worstHigh[0],
                    worstHigh[1], worstHigh[2], worstHigh[3]);
    }
    std::printf("%zu frames compared, %zu differ\n", names.size(), differing);
    return differing == 0 ? 0 : 1;
}
