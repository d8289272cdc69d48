// Writes the kit's sample bank: the sound files given (each a WAV or Ogg Vorbis file), in order,
// as the bank's sub-sounds 0, 1, ...:
//   kit_bankwrite <out.bank> <sound file>...
#include <cstdio>
#include <vector>
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    uint8_t chunk[65536];
    size_t read;
    while ((read = fread(chunk, 1, sizeof(chunk), file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + read);
    const bool failed = ferror(file) != 0;
    fclose(file);
    return !failed;
}
}

int main(int argc, char** argv)
{
    if (kits::fmod::tools::AsksForHelp(argc, argv))
    {
        printf("usage: %s <out.bank> <sound file (WAV or Ogg Vorbis)>...\n", argv[0]);
        return 0;
    }
    if (argc < 3)
    {
        fprintf(stderr, "usage: %s <out.bank> <sound file (WAV or Ogg Vorbis)>...\n", argv[0]);
        return 2;
    }
    std::vector<std::vector<uint8_t>> sounds;
    for (int i = 2; i < argc; ++i)
    {
        sounds.emplace_back();
        if (!ReadFile(argv[i], sounds.back()))
        {
            fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    const std::vector<uint8_t> bank = kits::fmod::EncodeBank(sounds);
    if (bank.empty())
    {
        fprintf(stderr, "%s: every sound must be a WAV or Ogg Vorbis file, at most 4096 of them\n", argv[0]);
        return 1;
    }
    FILE* file = fopen(argv[1], "wb");
    const bool written = file != nullptr && fwrite(bank.data(), 1, bank.size(), file) == bank.size();
    if (file == nullptr || fclose(file) != 0 || !written)
    {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
