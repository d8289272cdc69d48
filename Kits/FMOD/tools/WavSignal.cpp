#include "Kits/FMOD/tools/WavSignal.h"
#include <cmath>
#include <cstdlib>

namespace kits::fmod::tools
{
bool ParseSignal(const std::string& text, Signal& signal)
{
    auto number = [&](size_t from, double& value) {
        char* end = nullptr;
        value = strtod(text.c_str() + from, &end);
        return end != text.c_str() + from && *end == 0 && std::isfinite(value);
    };
    if (text == "click" || text == "ramp" || text == "silence")
    {
        signal.kind = text == "click" ? Signal::Kind::Click : text == "ramp" ? Signal::Kind::Ramp : Signal::Kind::Silence;
        return true;
    }
    if (text.rfind("sine:", 0) == 0)
    {
        signal.kind = Signal::Kind::Sine;
        return number(5, signal.value) && signal.value > 0.0;
    }
    if (text.rfind("dc:", 0) == 0)
    {
        signal.kind = Signal::Kind::Constant;
        return number(3, signal.value);
    }
    return false;
}

std::vector<float> MakeSignal(const Signal& signal, int channels, int rate, size_t frames, double amplitude)
{
    std::vector<float> samples(frames * size_t(channels), 0.0f);
    for (size_t f = 0; f < frames; ++f)
    {
        double value = 0.0;
        switch (signal.kind)
        {
        case Signal::Kind::Click: value = f == 0 ? 1.0 : 0.0; break;
        case Signal::Kind::Sine: value = sin(2.0 * M_PI * signal.value * double(f) / double(rate)); break;
        case Signal::Kind::Ramp: value = frames > 1 ? -1.0 + 2.0 * double(f) / double(frames - 1) : 0.0; break;
        case Signal::Kind::Constant: value = signal.value; break;
        case Signal::Kind::Silence: break;
        }
        for (int c = 0; c < channels; ++c)
            samples[f * size_t(channels) + size_t(c)] = float(value * amplitude);
    }
    return samples;
}
}
