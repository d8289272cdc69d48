// Writes the seed corpus of fuzz_utf into the folder named on the command line: texts the
// converter itself encodes from units (every length of character, a pair, unpaired halves), and
// as they are the byte forms the decoder must refuse or stop at.
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Utilities/Word.h"

namespace
{
bool WriteSeed(const std::string& folder, int index, const std::string& bytes)
{
    const std::string path = folder + "/seed" + std::to_string(index);
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 1;
    const std::vector<std::vector<uint16_t>> texts = {
        {'K', 0x00E9, 'l', 'l'},
        {0x20AC, ' ', 0xFFFD, 0xFFFF},
        {0xD83D, 0xDE00, 'a'},
        {0xD83D, 'a', 0xDE00},
    };
    std::vector<std::string> seeds;
    for (const std::vector<uint16_t>& units : texts)
    {
        std::string bytes(4 * units.size(), '\0');
        size_t count = 0;
        if (!ConvertUTF16ToUTF8(units.data(), units.size(), bytes.data(), count))
            return 1;
        bytes.resize(count);
        seeds.push_back(bytes);
    }
    seeds.push_back("\xC0\x80 overlong");
    seeds.push_back("cut \xE2\x82");
    seeds.push_back("\xF8\x88\x80\x80\x80 five");
    int index = 0;
    for (int i = 1; i < argc; ++i)
        for (const std::string& seed : seeds)
            if (!WriteSeed(argv[i], index++, seed))
                return 1;
    return 0;
}
