// Writes the seed corpora of the audio kit's fuzz targets into the three folders given (WAV, bank,
// Ogg Vorbis): short sounds made by the kit's own writers from kit_wavwrite's signals, the same
// signals through kit_oggenc's encoder, and banks of both.
#include <cstdio>
#include <string>
#include <vector>
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
bool Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    const bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return file != nullptr && fclose(file) == 0 && written;
}
}

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        fprintf(stderr, "usage: %s <wav corpus> <bank corpus> <ogg corpus>\n", argv[0]);
        return 2;
    }
    using namespace kits::fmod::tools;
    const char* signals[] = {"click", "sine:440", "ramp", "dc:0.5"};
    std::vector<std::vector<uint8_t>> wavs, oggs;
    int written = 0;
    bool ok = true;
    for (int s = 0; s < 4; ++s)
    {
        Signal signal;
        ParseSignal(signals[s], signal);
        for (int f = 0; f < 5; ++f)
        {
            const int channels = 1 + (s + f) % 2;
            const int rate = f % 2 == 0 ? 48000 : 22050;
            const std::vector<float> samples = MakeSignal(signal, channels, rate, 64);
            wavs.push_back(kits::fmod::EncodeWav(FMOD_SOUND_FORMAT(FMOD_SOUND_FORMAT_PCM8 + f), channels, rate, samples.data(), 64));
            ok = ok && Write(std::string(argv[1]) + "/" + std::to_string(written++) + ".wav", wavs.back());
        }
        // Ogg Vorbis: a few hundred frames each, at two qualities.
        const int channels = 1 + s % 2;
        const std::vector<float> samples = MakeSignal(signal, channels, 44100, 700);
        oggs.push_back(EncodeOgg(samples.data(), channels, 44100, 700, s % 2 == 0 ? 0.0f : 0.6f, s + 1));
        ok = ok && !oggs.back().empty() && Write(std::string(argv[3]) + "/" + std::to_string(s) + ".ogg", oggs.back());
    }
    const std::vector<std::vector<uint8_t>> banks[] = {{wavs[0], oggs[1]}, {oggs[0]}, {wavs[3], wavs[7], wavs[12]}};
    for (size_t b = 0; b < 3; ++b)
        ok = ok && Write(std::string(argv[2]) + "/" + std::to_string(b) + ".bank", kits::fmod::EncodeBank(banks[b]));
    if (!ok)
    {
        fprintf(stderr, "%s: cannot write the seeds\n", argv[0]);
        return 1;
    }
    printf("%d WAV, 3 bank and %zu Ogg Vorbis seeds\n", written, oggs.size());
    return 0;
}
