// Writes a test WAV file with the audio kit's own writer:
//   kit_wavwrite <out.wav> <click|sine:<Hz>|ramp|dc:<level>|silence> [--format pcm8|pcm16|pcm24|pcm32|float]
//       [--channels N] [--rate Hz] [--frames N] [--amplitude A]
// Defaults: float, 1 channel, 48000 Hz, 48000 frames, amplitude 1.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
int Usage(const char* program)
{
    fprintf(stderr,
        "usage: %s <out.wav> <click|sine:<Hz>|ramp|dc:<level>|silence> [--format pcm8|pcm16|pcm24|pcm32|float]\n"
        "       [--channels 1-8] [--rate 1000-192000] [--frames N] [--amplitude A]\n",
        program);
    return 2;
}

bool FormatNamed(const char* name, FMOD_SOUND_FORMAT& format)
{
    const char* names[] = {"pcm8", "pcm16", "pcm24", "pcm32", "float"};
    for (int i = 0; i < 5; ++i)
    {
        if (strcmp(name, names[i]) == 0)
        {
            format = FMOD_SOUND_FORMAT(FMOD_SOUND_FORMAT_PCM8 + i);
            return true;
        }
    }
    return false;
}

bool Whole(const char* text, long minimum, long maximum, long& value)
{
    char* end = nullptr;
    value = strtol(text, &end, 10);
    return end != text && *end == 0 && value >= minimum && value <= maximum;
}
}

int main(int argc, char** argv)
{
    using namespace kits::fmod::tools;
    if (argc < 3)
        return Usage(argv[0]);
    Signal signal;
    if (!ParseSignal(argv[2], signal))
        return Usage(argv[0]);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    long channels = 1, rate = 48000, frames = 48000;
    double amplitude = 1.0;
    for (int i = 3; i < argc; i += 2)
    {
        if (i + 1 >= argc)
            return Usage(argv[0]);
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        bool understood = false;
        if (option == "--format")
            understood = FormatNamed(value, format);
        else if (option == "--channels")
            understood = Whole(value, 1, 8, channels);
        else if (option == "--rate")
            understood = Whole(value, 1000, 192000, rate);
        else if (option == "--frames")
            understood = Whole(value, 1, 1L << 30, frames);
        else if (option == "--amplitude")
        {
            char* end = nullptr;
            amplitude = strtod(value, &end);
            understood = end != value && *end == 0;
        }
        if (!understood)
            return Usage(argv[0]);
    }
    const std::vector<float> samples = MakeSignal(signal, int(channels), int(rate), size_t(frames), amplitude);
    const FMOD_RESULT result = kits::fmod::WriteWav(argv[1], format, int(channels), int(rate), samples.data(), size_t(frames));
    if (result != FMOD_OK)
    {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], FMOD_ErrorString(result));
        return 1;
    }
    return 0;
}
