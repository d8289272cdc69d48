#include "Kits/FMOD/tools/WavSignal.h"
#include <cmath>
#include <cstdlib>
#include <cstring>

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

bool AsksForHelp(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    }
    return false;
}

bool ParseWhole(const char* text, long minimum, long maximum, long& value)
{
    char* end = nullptr;
    value = strtol(text, &end, 10);
    return end != text && *end == 0 && value >= minimum && value <= maximum;
}

bool ParseSignalOptions(int argc, char** argv, int first, SignalOptions& options, const std::function<bool(const std::string&, const char*)>& extra)
{
    if (first >= argc || !ParseSignal(argv[first], options.signal))
        return false;
    for (int i = first + 1; i < argc; i += 2)
    {
        if (i + 1 >= argc)
            return false;
        const std::string option = argv[i];
        const char* value = argv[i + 1];
        bool understood = false;
        if (option == "--channels")
            understood = ParseWhole(value, 1, 8, options.channels);
        else if (option == "--rate")
            understood = ParseWhole(value, 1000, 192000, options.rate);
        else if (option == "--frames")
            understood = ParseWhole(value, 1, 1L << 30, options.frames);
        else if (option == "--amplitude")
        {
            char* end = nullptr;
            options.amplitude = strtod(value, &end);
            understood = end != value && *end == 0 && std::isfinite(options.amplitude);
        }
        else
            understood = extra != nullptr && extra(option, value);
        if (!understood)
            return false;
    }
    return true;
}
}
