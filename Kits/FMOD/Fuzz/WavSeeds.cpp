// Writes the WAV fuzz target's seed corpus into the folder given: short sounds of every sample
// format, mono and stereo, made by the kit's own writer from kit_wavwrite's signals.
#include <cstdio>
#include <string>
#include <vector>
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod_kit_test.h"

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    using namespace kits::fmod::tools;
    const char* signals[] = {"click", "sine:440", "ramp", "dc:0.5"};
    const char* formats[] = {"pcm8", "pcm16", "pcm24", "pcm32", "float"};
    int written = 0;
    for (int s = 0; s < 4; ++s)
    {
        Signal signal;
        ParseSignal(signals[s], signal);
        for (int f = 0; f < 5; ++f)
        {
            const int channels = 1 + (s + f) % 2;
            const int rate = f % 2 == 0 ? 48000 : 22050;
            const std::vector<float> samples = MakeSignal(signal, channels, rate, 64);
            const std::string path = std::string(argv[1]) + "/" + formats[f] + "_" + std::to_string(s) + ".wav";
            if (kits::fmod::WriteWav(path.c_str(), FMOD_SOUND_FORMAT(FMOD_SOUND_FORMAT_PCM8 + f), channels, rate, samples.data(), 64) != FMOD_OK)
            {
                fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
                return 1;
            }
            ++written;
        }
    }
    printf("%d seeds\n", written);
    return 0;
}
