// The kit's built-in units for createDSPByType: a pass-through "Mixer", one-pole "Lowpass" and
// "Highpass" filters, an "Echo", and "SFX Reverb", which passes its input on and keeps its
// parameters (the kit does no reverb). Parameters change from any thread while the mixer reads
// them, so the filters keep them in atomics.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "internal.h"

namespace kits::fmod
{
namespace
{
struct BuiltinState
{
    std::atomic<float> parameters[8];
    const FMOD_DSP_PARAMETERDESC* descriptions = nullptr;
    int count = 0;
    int rate = 48000;
    float memory[8] = {}; // the filters' last output per channel
    // The echo's delay line, frames x channels, made on the mixer thread when the delay needs it.
    float* line = nullptr;
    int64_t lineFrames = 0;
    int lineChannels = 0;
    int64_t at = 0;
};

BuiltinState& StateOf(FMOD_DSP_STATE* state)
{
    return *static_cast<BuiltinState*>(state->plugindata);
}

FMOD_DSP_PARAMETERDESC Parameter(float minimum, float maximum, float initial, const char* name, const char* label, const char* description)
{
    FMOD_DSP_PARAMETERDESC parameter{};
    parameter.min = minimum;
    parameter.max = maximum;
    parameter.defaultval = initial;
    snprintf(parameter.name, sizeof(parameter.name), "%s", name);
    snprintf(parameter.label, sizeof(parameter.label), "%s", label);
    parameter.description = description;
    return parameter;
}

const FMOD_DSP_PARAMETERDESC kCutoff[] = {Parameter(10.0f, 22000.0f, 5000.0f, "Cutoff", "Hz", "Cutoff frequency")};
const FMOD_DSP_PARAMETERDESC kEcho[] = {
    Parameter(10.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay"),
    Parameter(0.0f, 1.0f, 0.5f, "Feedback", "", "Echo decay per repeat"),
    Parameter(0.0f, 1.0f, 1.0f, "Dry", "", "Original sound volume"),
    Parameter(0.0f, 1.0f, 1.0f, "Wet", "", "Echo volume"),
};
const FMOD_DSP_PARAMETERDESC kReverb[] = {
    Parameter(-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry signal level"),
    Parameter(-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room effect level"),
    Parameter(-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room high-frequency level"),
    Parameter(0.1f, 20.0f, 1.0f, "Decay Time", "s", "Reverberation decay time"),
    Parameter(0.0f, 100.0f, 100.0f, "Diffusion", "%", "Echo density"),
    Parameter(0.0f, 100.0f, 100.0f, "Density", "%", "Modal density"),
};

FMOD_RESULT CreateBuiltin(FMOD_DSP_STATE* state)
{
    BuiltinState* made = New<BuiltinState>();
    if (made == nullptr)
        return FMOD_ERR_MEMORY;
    const Unit* unit = Impl(state->instance);
    made->descriptions = unit->desc.paramdesc;
    made->count = std::min(unit->desc.numparameters, 8);
    made->rate = unit->system->rate;
    for (int i = 0; i < made->count; ++i)
        made->parameters[i].store(made->descriptions[i].defaultval);
    state->plugindata = made;
    return FMOD_OK;
}

FMOD_RESULT ReleaseBuiltin(FMOD_DSP_STATE* state)
{
    BuiltinState* builtin = &StateOf(state);
    Free(builtin->line, FMOD_MEMORY_DSP_BUFFER);
    Delete(builtin);
    state->plugindata = nullptr;
    return FMOD_OK;
}

FMOD_RESULT ResetBuiltin(FMOD_DSP_STATE* state)
{
    BuiltinState& builtin = StateOf(state);
    std::fill(builtin.memory, builtin.memory + 8, 0.0f);
    if (builtin.line != nullptr)
        std::fill(builtin.line, builtin.line + builtin.lineFrames * builtin.lineChannels, 0.0f);
    builtin.at = 0;
    return FMOD_OK;
}

FMOD_RESULT SetBuiltinParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BuiltinState& builtin = StateOf(state);
    if (index < 0 || index >= builtin.count)
        return FMOD_ERR_PARAM_INDEX;
    const FMOD_DSP_PARAMETERDESC& description = builtin.descriptions[index];
    builtin.parameters[index].store(std::clamp(value, description.min, description.max), std::memory_order_relaxed);
    return FMOD_OK;
}

FMOD_RESULT GetBuiltinParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    BuiltinState& builtin = StateOf(state);
    if (index < 0 || index >= builtin.count)
        return FMOD_ERR_PARAM_INDEX;
    const float read = builtin.parameters[index].load(std::memory_order_relaxed);
    if (value != nullptr)
        *value = read;
    if (valuestr != nullptr)
        snprintf(valuestr, 16, "%g", double(read));
    return FMOD_OK;
}

// One pole: y += a (x - y), with a from the cutoff; the high-pass is what the low-pass leaves.
template <bool HighPass>
FMOD_RESULT ReadFilter(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    BuiltinState& builtin = StateOf(state);
    const double cutoff = std::min<double>(builtin.parameters[0].load(std::memory_order_relaxed), 0.49 * builtin.rate);
    const float a = float(1.0 - std::exp(-2.0 * M_PI * cutoff / double(builtin.rate)));
    const int channels = std::min({inchannels, outchannels, 8});
    for (unsigned int f = 0; f < length; ++f)
    {
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[f * unsigned(inchannels) + unsigned(c)];
            float& y = builtin.memory[c];
            y += a * (x - y);
            out[f * unsigned(outchannels) + unsigned(c)] = HighPass ? x - y : y;
        }
    }
    return FMOD_OK;
}

FMOD_RESULT ReadEcho(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int outchannels)
{
    BuiltinState& builtin = StateOf(state);
    const int channels = std::min(inchannels, outchannels);
    const int64_t delay = std::max<int64_t>(1, llround(double(builtin.parameters[0].load(std::memory_order_relaxed)) * builtin.rate / 1000.0));
    const float feedback = builtin.parameters[1].load(std::memory_order_relaxed);
    const float dry = builtin.parameters[2].load(std::memory_order_relaxed);
    const float wet = builtin.parameters[3].load(std::memory_order_relaxed);
    if (builtin.lineFrames != delay || builtin.lineChannels != channels)
    {
        // A new delay or layout starts an empty line.
        Free(builtin.line, FMOD_MEMORY_DSP_BUFFER);
        builtin.line = static_cast<float*>(Allocate(size_t(delay) * size_t(channels) * sizeof(float), FMOD_MEMORY_DSP_BUFFER));
        if (builtin.line == nullptr)
        {
            builtin.lineFrames = 0;
            return FMOD_ERR_MEMORY; // a silent block
        }
        std::fill(builtin.line, builtin.line + delay * channels, 0.0f);
        builtin.lineFrames = delay;
        builtin.lineChannels = channels;
        builtin.at = 0;
    }
    for (unsigned int f = 0; f < length; ++f)
    {
        float* echo = builtin.line + builtin.at * channels;
        for (int c = 0; c < channels; ++c)
        {
            const float x = in[f * unsigned(inchannels) + unsigned(c)];
            out[f * unsigned(outchannels) + unsigned(c)] = x * dry + echo[c] * wet;
            echo[c] = x + echo[c] * feedback;
        }
        builtin.at = (builtin.at + 1) % delay;
    }
    return FMOD_OK;
}

FMOD_DSP_DESCRIPTION Builtin(const char* name, const FMOD_DSP_PARAMETERDESC* parameters, int count, FMOD_DSP_READCALLBACK read)
{
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", name);
    description.version = 0x00010000;
    description.numparameters = count;
    description.paramdesc = const_cast<FMOD_DSP_PARAMETERDESC*>(parameters);
    if (read != nullptr)
    {
        description.create = CreateBuiltin;
        description.release = ReleaseBuiltin;
        description.reset = ResetBuiltin;
        description.read = read;
        description.setparameter = SetBuiltinParameter;
        description.getparameter = GetBuiltinParameter;
    }
    return description;
}

// Units without a read callback pass their input on, and the kit keeps their parameters.
bool BuiltinDescription(FMOD_DSP_TYPE type, FMOD_DSP_DESCRIPTION& description)
{
    switch (type)
    {
    case FMOD_DSP_TYPE_MIXER: description = Builtin("Mixer", nullptr, 0, nullptr); return true;
    case FMOD_DSP_TYPE_LOWPASS: description = Builtin("Lowpass", kCutoff, 1, ReadFilter<false>); return true;
    case FMOD_DSP_TYPE_HIGHPASS: description = Builtin("Highpass", kCutoff, 1, ReadFilter<true>); return true;
    case FMOD_DSP_TYPE_ECHO: description = Builtin("Echo", kEcho, 4, ReadEcho); return true;
    case FMOD_DSP_TYPE_SFXREVERB: description = Builtin("SFX Reverb", kReverb, 6, nullptr); return true;
    case FMOD_DSP_TYPE_UNKNOWN: break;
    }
    return false;
}
}
}

namespace FMOD
{
using namespace kits::fmod;

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    CountCall();
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    FMOD_DSP_DESCRIPTION description;
    if (!BuiltinDescription(type, description))
        return FMOD_ERR_UNSUPPORTED;
    return createDSP(&description, dsp);
}
}
