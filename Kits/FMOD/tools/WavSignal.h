// Test signals the kit's test sounds are made of: a click (1.0 on the first frame), a sine, a
// ramp from -1 to 1, a constant, or silence, the same on every channel; the command line the
// tools share to describe one; and the Ogg Vorbis encoder of kit_oggenc.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kits::fmod::tools
{
struct Signal
{
    enum class Kind
    {
        Click,
        Sine,
        Ramp,
        Constant,
        Silence,
    };
    Kind kind = Kind::Silence;
    double value = 0.0; // Sine: frequency in Hz; Constant: the level
};

// "click", "sine:<Hz>", "ramp", "dc:<level>" or "silence"; false for anything else.
bool ParseSignal(const std::string& text, Signal& signal);
// Interleaved frames x channels samples, scaled by amplitude.
std::vector<float> MakeSignal(const Signal& signal, int channels, int rate, size_t frames, double amplitude = 1.0);

// "<signal> [--channels 1-8] [--rate 1000-192000] [--frames N] [--amplitude A]" from argv[first]
// on; other options go to extra(name, value), which answers whether it understood them.
struct SignalOptions
{
    Signal signal;
    long channels = 1;
    long rate = 48000;
    long frames = 48000;
    double amplitude = 1.0;
};
bool ParseSignalOptions(int argc, char** argv, int first, SignalOptions& options, const std::function<bool(const std::string&, const char*)>& extra);
// Whether an argument is "--help" or "-h": the tool prints its usage on the standard output and exits 0.
bool AsksForHelp(int argc, char** argv);
// A whole number in [minimum, maximum].
bool ParseWhole(const char* text, long minimum, long maximum, long& value);

// An Ogg Vorbis file of the interleaved samples: libvorbisenc at a fixed quality (-0.1 to 1) and
// stream serial number, so the same signal always gives the same bytes. Empty on failure.
std::vector<uint8_t> EncodeOgg(const float* samples, int channels, int rate, size_t frames, float quality = 0.4f, int serial = 1);
}
