// Writes the seed corpus of the crunched texture fuzz target: containers the content builder's
// writer makes (a 2D DXT1 chain, a DXT5 chain read from its third level, a cubemap, an ETC2
// image), each behind the four option bytes that describe its texture.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include "Kits/Crunch/CrunchDecoder.h"

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes Container(uint32_t side, uint32_t levels, uint32_t faces, int32_t code, uint32_t bytesPerBlock)
{
    const CrunchTextureInfo info = {sizeof(CrunchTextureInfo), side, side, levels, faces, bytesPerBlock, 1, 0, code, 1};
    std::vector<Bytes> images;
    for (uint32_t level = 0; level < levels; ++level)
        for (uint32_t face = 0; face < faces; ++face)
        {
            const uint32_t blocks = (std::max(side >> level, 1u) + 3) / 4;
            images.push_back(Bytes(size_t(blocks) * blocks * bytesPerBlock, uint8_t(16 * face + level + 1)));
        }
    return CrunchWriteContainer(info, images);
}

bool WriteSeed(const std::string& path, uint8_t levels, bool cube, uint8_t firstMip, uint8_t placeholder, const Bytes& container)
{
    Bytes out = {uint8_t(levels - 1), uint8_t(cube ? 1 : 0), firstMip, placeholder};
    out.insert(out.end(), container.begin(), container.end());
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return bool(file);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <crunch texture corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    bool ok = WriteSeed(folder + "/dxt1_16", 3, false, 0, 0, Container(16, 3, 1, 0, 8));
    ok = ok && WriteSeed(folder + "/dxt5_64_from_2", 7, false, 2, 1, Container(64, 7, 1, 2, 16));
    ok = ok && WriteSeed(folder + "/cube_dxt1_8", 2, true, 0, 0, Container(8, 2, 6, 0, 8));
    ok = ok && WriteSeed(folder + "/etc2_4", 1, false, 0, 3, Container(4, 1, 1, 12, 16));
    return ok ? 0 : 1;
}
