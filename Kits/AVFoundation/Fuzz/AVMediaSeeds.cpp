// Writes the seed corpus of the AVFoundation media fuzz target into the folder given: movies of
// even and odd sizes and sounds of both sample formats, from the tests' writer.
#include <cstdio>
#include <string>
#include <vector>
#include "Kits/AVFoundation/Tests/Y4MTestWriter.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::vector<y4mtest::Colour> pictures = {{235, 128, 128}, {81, 90, 240}};
    std::vector<uint8_t> floats = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 1, 0, 0x80, 0xBB, 0, 0,
                                   0, 0xEE, 2, 0, 4, 0, 32, 0, 'd', 'a', 't', 'a', 8, 0, 0, 0, 0, 0, 0x80, 0x3E, 0, 0, 0x80, 0xBE};
    const bool ok = y4mtest::WriteFile(folder + "/even.y4m", y4mtest::WriteY4M(4, 2, 30, 1, pictures)) &&
                    y4mtest::WriteFile(folder + "/odd.y4m", y4mtest::WriteY4M(5, 3, 30000, 1001, pictures)) &&
                    y4mtest::WriteFile(folder + "/pcm16.wav", y4mtest::WriteWav16(2, 48000, {0, 100, -100, 32767, -32768, 5})) &&
                    y4mtest::WriteFile(folder + "/float.wav", floats);
    return ok ? 0 : 1;
}
