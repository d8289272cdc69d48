// Writes a test WAV file with the audio kit's own writer:
//   kit_wavwrite <out.wav> <click|sine:<Hz>|ramp|dc:<level>|silence> [--format pcm8|pcm16|pcm24|pcm32|float]
//       [--channels N] [--rate Hz] [--frames N] [--amplitude A]
// Defaults: float, 1 channel, 48000 Hz, 48000 frames, amplitude 1.
#include <cstdio>
#include <cstring>
#include <string>
#include "Kits/FMOD/tools/WavSignal.h"
#include "kits/fmod/fmod_kit_test.h"

namespace
{
// On the standard error with exit code 2 for a wrong command line; on the standard output with 0
// for --help.
int Usage(const char* program, bool asked = false)
{
    fprintf(asked ? stdout : stderr,
        "usage: %s <out.wav> <click|sine:<Hz>|ramp|dc:<level>|silence> [--format pcm8|pcm16|pcm24|pcm32|float]\n"
        "       [--channels 1-8] [--rate 1000-192000] [--frames N] [--amplitude A]\n",
        program);
    return asked ? 0 : 2;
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
}

int main(int argc, char** argv)
{
    using namespace kits::fmod::tools;
    if (AsksForHelp(argc, argv))
        return Usage(argv[0], true);
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    SignalOptions options;
    const bool parsed = argc >= 3 && ParseSignalOptions(argc, argv, 2, options, [&](const std::string& option, const char* value) {
        return option == "--format" && FormatNamed(value, format);
    });
    if (!parsed)
        return Usage(argv[0]);
    const std::vector<float> samples = MakeSignal(options.signal, int(options.channels), int(options.rate), size_t(options.frames), options.amplitude);
    const FMOD_RESULT result = kits::fmod::WriteWav(argv[1], format, int(options.channels), int(options.rate), samples.data(), size_t(options.frames));
    if (result != FMOD_OK)
    {
        fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], FMOD_ErrorString(result));
        return 1;
    }
    return 0;
}
