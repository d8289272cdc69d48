// Test signals the kit's WAV files are made of: a click (1.0 on the first frame), a sine, a
// ramp from -1 to 1, a constant, or silence, the same on every channel.
#pragma once
#include <cstddef>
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
}
