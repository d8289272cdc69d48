// Encodes a test signal as Ogg Vorbis with libvorbisenc, at a fixed quality and stream serial
// number, so the same command always writes the same file:
//   kit_oggenc <out.ogg> <click|sine:<Hz>|ramp|dc:<level>|silence> [--channels N] [--rate Hz]
//       [--frames N] [--amplitude A] [--quality -0.1..1] [--serial N]
// Defaults: 2 channels, 48000 Hz, 48000 frames, amplitude 1, quality 0.4, serial 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "Kits/FMOD/tools/WavSignal.h"

namespace
{
// On the standard error with exit code 2 for a wrong command line; on the standard output with 0
// for --help.
int Usage(const char* program, bool asked = false)
{
    fprintf(asked ? stdout : stderr,
        "usage: %s <out.ogg> <click|sine:<Hz>|ramp|dc:<level>|silence> [--channels 1-8] [--rate 1000-192000]\n"
        "       [--frames N] [--amplitude A] [--quality -0.1..1] [--serial N]\n",
        program);
    return asked ? 0 : 2;
}
}

int main(int argc, char** argv)
{
    using namespace kits::fmod::tools;
    if (AsksForHelp(argc, argv))
        return Usage(argv[0], true);
    SignalOptions options;
    options.channels = 2;
    double quality = 0.4;
    long serial = 1;
    const bool parsed = argc >= 3 && ParseSignalOptions(argc, argv, 2, options, [&](const std::string& option, const char* value) {
        if (option == "--serial")
            return ParseWhole(value, 0, 0x7FFFFFFF, serial);
        if (option != "--quality")
            return false;
        char* end = nullptr;
        quality = strtod(value, &end);
        return end != value && *end == 0 && quality >= -0.1 && quality <= 1.0;
    });
    if (!parsed)
        return Usage(argv[0]);
    const std::vector<float> samples = MakeSignal(options.signal, int(options.channels), int(options.rate), size_t(options.frames), options.amplitude);
    const std::vector<uint8_t> bytes = EncodeOgg(samples.data(), int(options.channels), int(options.rate), size_t(options.frames), float(quality), int(serial));
    FILE* file = bytes.empty() ? nullptr : fopen(argv[1], "wb");
    const bool written = file != nullptr && fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || fclose(file) != 0 || !written)
    {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
