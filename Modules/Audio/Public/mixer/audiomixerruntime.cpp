#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include "Modules/Audio/Public/AudioEffectPlugin.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogSystem.h"

namespace audiomixer
{
namespace
{
constexpr float kNegativeInfinity = -std::numeric_limits<float>::infinity();

// Kit failures of the mixer go to the console, not the log, and the work carries on.
void CheckKit(FMOD_RESULT result, int line)
{
    if (result != FMOD_OK)
        PrintConsole("FMOD error in %s line %d: code=%s (%d)\n", "Modules/Audio/Public/mixer/audiomixerruntime", line, FMODErrorText(result), int(result));
}
#define MIXER_KIT_CHECK(call) CheckKit(call, __LINE__)

// Values the main thread hands to the mixer thread: plain 32-bit stores, seen at the next block.
float LoadShared(const float& value)
{
    return std::atomic_ref<float>(const_cast<float&>(value)).load(std::memory_order_relaxed);
}
void StoreShared(float& value, float newValue)
{
    std::atomic_ref<float>(value).store(newValue, std::memory_order_relaxed);
}
int32_t LoadShared(const int32_t& value)
{
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(value)).load(std::memory_order_relaxed);
}
void StoreShared(int32_t& value, int32_t newValue)
{
    std::atomic_ref<int32_t>(value).store(newValue, std::memory_order_relaxed);
}

// ---- The engine-made units.

// The engine's units run at the output channel count; a block that changes it is silenced
// rather than read past its end. True when the block was handled so.
bool SilenceOnChannelChange(float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    if (inChannels == outChannels)
        return false;
    std::memset(out, 0, size_t(length) * size_t(std::max(outChannels, 0)) * sizeof(float));
    return true;
}

int32_t FaderProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    AudioMixerFaderState* fader = static_cast<AudioMixerFaderState*>(state->effectData);
    if (SilenceOnChannelChange(out, length, inChannels, outChannels))
        return 0;
    fader->Process(in, out, length, outChannels);
    return 0;
}

// The effect's own side-chain slice is read, the input passed on with it added.
int32_t ReceiveProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    const size_t samples = size_t(length) * size_t(std::max(outChannels, 0));
    if (SilenceOnChannelChange(out, length, inChannels, outChannels))
        return 0;
    const AudioMixerEffectInstance* instance = static_cast<const AudioMixerEffectInstance*>(state->effectData);
    const size_t shared = std::min(samples, size_t(instance->sideChainLength));
    for (size_t i = 0; i < shared; ++i)
        out[i] = in[i] + state->sideChainBuffer[i];
    std::memcpy(out + shared, in + shared, (samples - shared) * sizeof(float));
    return 0;
}

// Passes the input on and adds it, ramped to the send level, into the target's slice.
int32_t SendProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    const size_t samples = size_t(length) * size_t(std::max(outChannels, 0));
    if (SilenceOnChannelChange(out, length, inChannels, outChannels))
        return 0;
    std::memcpy(out, in, samples * sizeof(float));
    AudioMixerEffectInstance* instance = static_cast<AudioMixerEffectInstance*>(state->effectData);
    float* target = instance->sideChainBuffer;
    if (target == nullptr || length == 0)
        return 0;
    const float from = instance->sendRamp;
    const float to = LoadShared(instance->wetGain);
    const float step = (to - from) / float(length);
    const size_t limit = std::min(samples, size_t(instance->sideChainLength));
    for (uint32_t frame = 0; frame < length; ++frame)
    {
        const float gain = from + step * float(frame + 1);
        for (int32_t c = 0; c < outChannels; ++c)
        {
            const size_t i = size_t(frame) * size_t(outChannels) + size_t(c);
            if (i < limit)
                target[i] += in[i] * gain;
        }
    }
    instance->sendRamp = to;
    return 0;
}

int32_t DuckCreate(AudioEffectState* state)
{
    DuckVolumeState* duck = KESTU_NEW(DuckVolumeState, MemLabelIdentifier::Audio);
    duck->SetDefaults();
    state->effectData = duck;
    return 0;
}

int32_t DuckRelease(AudioEffectState* state)
{
    KESTU_DELETE(static_cast<DuckVolumeState*>(state->effectData), MemLabelIdentifier::Audio);
    state->effectData = nullptr;
    return 0;
}

int32_t DuckProcess(AudioEffectState* state, float* in, float* out, uint32_t length, int32_t inChannels, int32_t outChannels)
{
    if (SilenceOnChannelChange(out, length, inChannels, outChannels))
        return 0;
    static_cast<DuckVolumeState*>(state->effectData)->Process(in, out, state->sideChainBuffer, length, outChannels, float(state->sampleRate));
    return 0;
}

int32_t DuckSetParameter(AudioEffectState* state, int32_t index, float value)
{
    DuckVolumeState* duck = static_cast<DuckVolumeState*>(state->effectData);
    float* const parameters[7] = {&duck->threshold, &duck->ratio, &duck->attackTime, &duck->releaseTime, &duck->makeUpGain, &duck->knee, &duck->sideChainMix};
    if (index >= 0 && index < 7)
        StoreShared(*parameters[index], value);
    return 0;
}

int32_t DuckGetParameter(AudioEffectState* state, int32_t index, float* value, char*)
{
    const DuckVolumeState* duck = static_cast<const DuckVolumeState*>(state->effectData);
    if (value != nullptr)
        *value = index == 0 ? 10.0f * std::log10(duck->envelope) : 20.0f * std::log10(duck->gain);
    return 0;
}

AudioEffectParameterDefinition g_DuckParameters[7] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f, 0},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f, 0},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f, 0},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f, 0},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f, 0},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f, 0},
    {"Sidechain Mix", "%", "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f, 1.0f, 100.0f, 1.0f, 0},
};

AudioEffectDefinition MakeDefinition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition definition = {};
    definition.structSize = sizeof(AudioEffectDefinition);
    definition.parameterStructSize = sizeof(AudioEffectParameterDefinition);
    definition.apiVersion = AudioEffectState::kHostApiVersion;
    definition.flags = flags;
    std::strncpy(definition.name, name, sizeof(definition.name) - 1);
    definition.process = process;
    return definition;
}

enum EngineUnit
{
    kUnitDuckVolume,
    kUnitReceive,
    kUnitSend,
    kUnitEmbeddedFader,
    kUnitVUFader,
    kUnitCount,
};

// The adapted definitions of the engine-made units, made on first use and kept for the process.
AudioEffectPluginRef& EngineUnit(EngineUnit unit)
{
    static AudioEffectPluginRef* refs[kUnitCount] = {};
    if (refs[unit] == nullptr)
    {
        AudioEffectDefinition definition;
        switch (unit)
        {
            case kUnitDuckVolume:
                definition = MakeDefinition("Duck Volume", kAudioEffectIsSideChainTarget, &DuckProcess);
                definition.create = &DuckCreate;
                definition.release = &DuckRelease;
                definition.parameterCount = 7;
                definition.parameterDefinitions = g_DuckParameters;
                definition.setFloatParameter = &DuckSetParameter;
                definition.getFloatParameter = &DuckGetParameter;
                break;
            case kUnitReceive: definition = MakeDefinition("Receive", kAudioEffectIsSideChainTarget, &ReceiveProcess); break;
            case kUnitSend: definition = MakeDefinition("Send", 0, &SendProcess); break;
            case kUnitEmbeddedFader: definition = MakeDefinition("EmbeddedFader", 0, &FaderProcess); break;
            default: definition = MakeDefinition("VUFader", 0, &FaderProcess); break;
        }
        refs[unit] = KESTU_NEW(AudioEffectPluginRef, MemLabelIdentifier::Audio, definition);
    }
    return *refs[unit];
}

bool IsSideChainUser(const EffectConstant& effect, const AudioMixerConstant& constant)
{
    if (effect.type == kEffectDuckVolume || effect.type == kEffectReceive)
        return true;
    if (effect.type < kEffectFirstPlugin)
        return false;
    const char* name = constant.GetPluginEffectName(uint32_t(effect.type - kEffectFirstPlugin));
    if (name == nullptr)
        return false;
    int32_t count = 0;
    AudioEffectPluginRef** plugins = GetAudioEffectPlugins(&count);
    for (int32_t i = 0; i < count; ++i)
        if (plugins[i]->plugin != nullptr && std::strcmp(plugins[i]->plugin->GetName(), name) == 0)
            return (plugins[i]->plugin->GetDefinition().flags & kAudioEffectIsSideChainTarget) != 0;
    return false;
}

AudioEffectState* PluginState(FMOD::DSP* dsp)
{
    void* userData = nullptr;
    if (dsp == nullptr || dsp->getUserData(&userData) != FMOD_OK)
        return nullptr;
    return static_cast<AudioEffectState*>(userData);
}
} // namespace

float FastExp2(float y)
{
    if (!(y > -1000.0f && y < 1000.0f))
        return y > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
    int32_t k = int32_t(y);
    if (float(k) > y)
        --k;
    const float f = y - float(k);
    const float fraction = 1.0f + 0.6822701f * f + 0.31772992f * f * f;
    // 2^k straight from the exponent bits where it is a normal float.
    if (k < -126 || k > 127)
        return std::ldexp(fraction, k);
    const uint32_t bits = uint32_t(k + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return fraction * scale;
}

float FastLog2(float x)
{
    int exponent = 0;
    const float mantissa = std::frexp(x, &exponent) * 2.0f; // [1, 2)
    const float d = mantissa - 1.0f;
    return float(exponent - 1) + d * 1.4379071f + d * d * (d * 0.19438113f - 0.6322882f);
}

float DecibelToGain(float decibels)
{
    if (!(decibels > -80.0f))
        return 0.0f;
    return FastExp2(std::max(3.322996f * decibels * 0.05f, -127.0f));
}

float DecibelToPowerRatio(float decibels)
{
    return FastExp2(std::max(3.322996f * decibels * 0.1f, -127.0f));
}

float ComputeSmoothingCoefficient(float a, float n)
{
    if (!(n > 0.0f))
        return 1.0f;
    const float y = std::max(FastLog2(1.0f - a) / n, -127.0f);
    return 1.0f - FastExp2(y);
}

float EvaluateTransitionCurve(uint32_t curve, float from, float target, float t)
{
    if (from == target)
        return target;
    const float w = std::clamp(t, 0.0f, 1.0f);
    switch (curve)
    {
        case 0: return from + t * (target - from);
        case 1: return from + (3.0f * w * w - 2.0f * w * w * w) * (target - from);
        case 2: return from + t * t * (target - from);
        case 3: return from + std::sqrt(t) * (target - from);
        case 4: return t > 1e-9f ? target : from;
        case 5: return t >= 1.0f ? target : from;
        default: return 0.0f;
    }
}

// ---- Fader.

void AudioMixerFaderState::PutInUse(float sampleRate)
{
    rmsCoefficient = ComputeSmoothingCoefficient(0.99f, 0.3f * sampleRate);
    peakDecay = 1.0f - ComputeSmoothingCoefficient(0.9f, 1.7f * sampleRate);
    holdRelease = FastExp2(std::max(3.322996f * (-0.5f / sampleRate), -127.0f));
    holdLength = int32_t(2.0f * sampleRate);
}

namespace
{
void Hold(float value, float& held, int32_t& counter, int32_t holdLength, float release)
{
    if (value > held)
    {
        held = value;
        counter = holdLength;
    }
    else if (counter > 0)
        --counter;
    else
        held = held * release + 1e-16f;
}
}

void AudioMixerFaderState::Process(const float* in, float* out, uint32_t frames, int32_t channels)
{
    const size_t samples = size_t(frames) * size_t(std::max(channels, 0));
    const float target = LoadShared(targetGain);
    // A return to unity still ramps from the gain last heard; only once there is audio passed
    // through untouched.
    const bool ramp = std::fabs(target - 1.0f) >= 0.001f || std::fabs(currentGain - target) >= 0.001f;
    if ((flags & kFaderApplyGain) != 0 && ramp && frames != 0)
    {
        const float from = currentGain;
        const float step = (target - from) / float(frames);
        float gain = from;
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            gain = from + step * float(frame + 1);
            for (int32_t c = 0; c < channels; ++c)
                out[size_t(frame) * size_t(channels) + size_t(c)] = in[size_t(frame) * size_t(channels) + size_t(c)] * gain;
        }
        currentGain = gain;
    }
    else
    {
        if (out != in)
            std::memcpy(out, in, samples * sizeof(float));
        // Passed through at unity: the next ramp starts from what was heard, not from a gain
        // left over from before.
        if ((flags & kFaderApplyGain) != 0)
            currentGain = target;
    }

    if ((flags & kFaderMeter) != 0)
    {
        const int32_t metered = std::min(channels, 8);
        float maxima[4] = {};
        for (int32_t c = 0; c < metered; ++c)
        {
            ChannelMeter& meter = meters[c];
            for (uint32_t frame = 0; frame < frames; ++frame)
            {
                const float x = out[size_t(frame) * size_t(channels) + size_t(c)];
                meter.meanSquare += (x * x - meter.meanSquare) * rmsCoefficient + 1e-16f;
                Hold(meter.meanSquare, meter.heldMeanSquare, meter.meanSquareHold, holdLength, holdRelease);
                const float magnitude = std::fabs(x);
                meter.peak = magnitude > meter.peak ? magnitude : meter.peak * peakDecay + 1e-16f;
                Hold(meter.peak, meter.heldPeak, meter.peakHold, holdLength, holdRelease);
            }
            maxima[0] = std::max(maxima[0], meter.peak);
            maxima[1] = std::max(maxima[1], meter.heldPeak);
            maxima[2] = std::max(maxima[2], meter.meanSquare);
            maxima[3] = std::max(maxima[3], meter.heldMeanSquare);
        }
        std::copy(maxima, maxima + 4, results);
    }

    if ((flags & kFaderSuspendDetector) != 0)
    {
        for (uint32_t frame = 0; frame < frames; ++frame)
        {
            float m = 0.0f;
            for (int32_t c = 0; c < channels; ++c)
                m = std::max(m, std::fabs(out[size_t(frame) * size_t(channels) + size_t(c)]));
            idleLevel += (m * m - idleLevel) * rmsCoefficient + 1e-16f;
        }
        const int32_t countdown = LoadShared(idleCountdown);
        if (countdown > 0)
            StoreShared(idleCountdown, std::max(countdown - int32_t(frames), 0));
    }
}

// ---- Ducking.

void DuckVolumeState::SetDefaults()
{
    envelope = 0.0f;
    gain = 1.0f;
    gainStep = 0.0f;
    threshold = -10.0f;
    ratio = 2.0f;
    attackTime = 0.1f;
    releaseTime = 0.3f;
    makeUpGain = 0.0f;
    knee = 10.0f;
    sideChainMix = 1.0f;
    frameCounter = 0;
}

void DuckVolumeState::Process(const float* in, float* out, const float* sideChain, uint32_t frames, int32_t channels, float sampleRate)
{
    const float thresholdDb = LoadShared(threshold);
    const float ratioValue = LoadShared(ratio);
    const float kneeDb = LoadShared(knee);
    const float mix = LoadShared(sideChainMix);
    const auto coefficient = [&](float seconds) {
        const float n = float(channels) * seconds * sampleRate;
        return n > 0.0f ? 1.0f - std::pow(0.00999999f, 1.0f / n) : 1.0f;
    };
    const float attack = coefficient(LoadShared(attackTime));
    const float release = coefficient(LoadShared(releaseTime));
    const float makeUp = std::pow(10.0f, LoadShared(makeUpGain) * 0.05f);
    for (uint32_t frame = 0; frame < frames; ++frame)
    {
        float detector = 1e-11f;
        for (int32_t c = 0; c < channels; ++c)
        {
            const size_t i = size_t(frame) * size_t(channels) + size_t(c);
            const float x = in[i];
            const float s = sideChain != nullptr ? sideChain[i] : 0.0f;
            const float v = x + (s - x) * mix;
            detector = std::max(detector, v * v);
        }
        envelope += (detector - envelope) * (detector > envelope ? attack : release) + 1e-16f;
        if (frameCounter++ % 8 == 0)
        {
            const float r = envelope * std::pow(10.0f, -thresholdDb / 10.0f);
            float target = makeUp;
            if (r >= std::pow(10.0f, -kneeDb / 10.0f))
            {
                const float p = (1.0f / ratioValue - 1.0f) * 0.5f;
                float g;
                if (r < std::pow(10.0f, kneeDb / 10.0f))
                {
                    const float q = 10.0f * std::log10(r) + kneeDb;
                    const float k = kneeDb <= 0.0f ? 1.0f : kneeDb;
                    g = std::pow(10.0f, q * q * p * 0.025f / k);
                }
                else
                    g = std::pow(r, p);
                target = makeUp * g;
            }
            gainStep = (target - gain) / 8.0f;
        }
        gain += gainStep;
        for (int32_t c = 0; c < channels; ++c)
        {
            const size_t i = size_t(frame) * size_t(channels) + size_t(c);
            out[i] = in[i] * gain;
        }
    }
}

// ---- The runtime.

AudioMixerRuntime::AudioMixerRuntime(const AudioMixerConstant& constant)
    : m_Constant(constant)
    , m_GroupChannelGroups(MemLabelIdentifier::Audio)
    , m_VUUnits(MemLabelIdentifier::Audio)
    , m_FaderStates(MemLabelIdentifier::Audio)
    , m_VUStates(MemLabelIdentifier::Audio)
    , m_Effects(MemLabelIdentifier::Audio)
    , m_GroupSilenced(MemLabelIdentifier::Audio)
    , m_FromValues(MemLabelIdentifier::Audio)
    , m_CurrentValues(MemLabelIdentifier::Audio)
    , m_AppliedValues(MemLabelIdentifier::Audio)
    , m_Changed(MemLabelIdentifier::Audio)
    , m_ExposedOverrides(MemLabelIdentifier::Audio)
    , m_SideChainPool(MemLabelIdentifier::Audio)
{
}

AudioMixerRuntime* AudioMixerRuntime::Create(const AudioMixerConstant& constant, FMOD::System* system, int32_t startSnapshotIndex, bool enableSuspend)
{
    // Group 0 is the master and snapshot 0 sizes the parameters: without either there is no mixer.
    if (system == nullptr || constant.groupCount == 0 || constant.snapshotCount == 0)
        return nullptr;
    AudioMixerRuntime* runtime = KESTU_NEW(AudioMixerRuntime, MemLabelIdentifier::Audio, constant);
    const uint32_t groupCount = constant.groupCount;
    const uint32_t parameterCount = constant.GetParameterCount();
    runtime->m_GroupChannelGroups.resize_initialized(groupCount, nullptr);
    runtime->m_VUUnits.resize_initialized(groupCount, nullptr);
    runtime->m_FaderStates.resize_initialized(groupCount, AudioMixerFaderState());
    runtime->m_VUStates.resize_initialized(groupCount, AudioMixerFaderState());
    runtime->m_Effects.resize_initialized(constant.effectCount, AudioMixerEffectInstance());
    runtime->m_GroupSilenced.resize_initialized(groupCount, 0);
    runtime->m_FromValues.assign(constant.snapshots[0].values.Get(), constant.snapshots[0].values.Get() + parameterCount);
    runtime->m_CurrentValues = runtime->m_FromValues;
    runtime->m_AppliedValues.resize_initialized(parameterCount, kNegativeInfinity);
    runtime->m_Changed.resize_initialized(parameterCount, 0);
    runtime->m_ExposedOverrides.resize_initialized(constant.exposedParameterCount, kNegativeInfinity);
    runtime->m_TargetSnapshot = std::clamp(startSnapshotIndex, 0, int32_t(constant.snapshotCount) - 1);

    MIXER_KIT_CHECK(system->createChannelGroup("MuteGroup", &runtime->m_MuteChannelGroup));
    if (runtime->m_MuteChannelGroup != nullptr)
        MIXER_KIT_CHECK(runtime->m_MuteChannelGroup->setMute(true));
    int sampleRate = 0;
    int outputChannels = 0;
    if (system->getSoftwareFormat(&sampleRate, nullptr, &outputChannels, nullptr, nullptr, nullptr) != FMOD_OK)
    {
        sampleRate = 48000;
        outputChannels = 8;
    }
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    MIXER_KIT_CHECK(system->getDSPBufferSize(&bufferLength, &bufferCount));
    runtime->m_SampleRate = float(sampleRate);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        MIXER_KIT_CHECK(system->createChannelGroup(constant.GetGroupName(g), &runtime->m_GroupChannelGroups[g]));
        runtime->m_VUStates[g].flags |= kFaderApplyGain;
    }
    runtime->m_VUStates[0].PutInUse(runtime->m_SampleRate);
    runtime->m_VUStates[0].flags |= kFaderMeter;
    // Until it is connected to an output, the master waits under the muted group.
    if (runtime->m_MuteChannelGroup != nullptr && runtime->m_GroupChannelGroups[0] != nullptr)
        MIXER_KIT_CHECK(runtime->m_MuteChannelGroup->addGroup(runtime->m_GroupChannelGroups[0]));
    for (uint32_t g = 1; g < groupCount; ++g)
    {
        FMOD::ChannelGroup* parent = runtime->m_GroupChannelGroups[uint32_t(constant.groups[g].parentConstantIndex)];
        if (parent != nullptr && runtime->m_GroupChannelGroups[g] != nullptr)
            MIXER_KIT_CHECK(parent->addGroup(runtime->m_GroupChannelGroups[g]));
    }

    // One slice per unit that reads a side chain, counted here rather than trusted from the file.
    const uint32_t sliceLength = bufferLength * uint32_t(std::max(outputChannels, 1));
    uint32_t slices = 0;
    for (uint32_t e = 0; e < constant.effectCount; ++e)
        slices += IsSideChainUser(constant.effects[e], constant) ? 1 : 0;
    runtime->m_SideChainPool.resize_initialized(size_t(slices) * sliceLength, 0.0f);
    for (uint32_t e = 0, slice = 0; e < constant.effectCount; ++e)
        if (IsSideChainUser(constant.effects[e], constant))
        {
            runtime->m_Effects[e].sideChainBuffer = runtime->m_SideChainPool.data() + size_t(slice++) * sliceLength;
            runtime->m_Effects[e].sideChainLength = sliceLength;
        }

    runtime->CreateEffects(system);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        AudioMixerFaderState& vu = runtime->m_VUStates[g];
        if ((vu.flags & (kFaderApplyGain | kFaderMeter)) == 0 || runtime->m_GroupChannelGroups[g] == nullptr)
            continue;
        runtime->m_VUUnits[g] = AudioEffectPlugin::CreateDSP(EngineUnit(kUnitVUFader), system, &vu, nullptr, nullptr, nullptr);
        if (runtime->m_VUUnits[g] == nullptr)
            continue;
        MIXER_KIT_CHECK(runtime->m_VUUnits[g]->setBypass(true));
        MIXER_KIT_CHECK(runtime->m_GroupChannelGroups[g]->addDSP(runtime->m_VUUnits[g], nullptr));
    }
    runtime->ConnectDryPaths();

    for (AudioMixerEffectInstance& effect : runtime->m_Effects)
        if (effect.dsp != nullptr)
            MIXER_KIT_CHECK(effect.dsp->setBypass(false));
    for (FMOD::DSP* unit : runtime->m_VUUnits)
        if (unit != nullptr)
            MIXER_KIT_CHECK(unit->setBypass(false));
    if (enableSuspend)
        runtime->m_VUStates[0].flags |= kFaderSuspendDetector;
    runtime->Update(0.0f, 10000.0f);
    // The first block plays at the start values instead of ramping up from silence.
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        StoreShared(runtime->m_FaderStates[g].currentGain, runtime->m_FaderStates[g].targetGain);
        StoreShared(runtime->m_VUStates[g].currentGain, runtime->m_VUStates[g].targetGain);
    }
    return runtime;
}

void AudioMixerRuntime::CreateEffects(FMOD::System* system)
{
    for (uint32_t e = 0; e < m_Constant.effectCount; ++e)
    {
        const EffectConstant& effect = m_Constant.effects[e];
        AudioMixerEffectInstance& instance = m_Effects[e];
        FMOD::ChannelGroup* group = m_GroupChannelGroups[effect.groupConstantIndex];
        int32_t kitType = 0;
        bool engineUnit = true;
        switch (effect.type)
        {
            case kEffectDuckVolume:
                instance.dsp = AudioEffectPlugin::CreateDSP(EngineUnit(kUnitDuckVolume), system, &instance, instance.sideChainBuffer, nullptr, nullptr);
                break;
            case kEffectReceive:
                instance.dsp = AudioEffectPlugin::CreateDSP(EngineUnit(kUnitReceive), system, &instance, instance.sideChainBuffer, nullptr, nullptr);
                break;
            case kEffectSend:
            {
                // A send without a target that reads side chains is left out.
                const uint32_t target = effect.sendTargetEffectIndex;
                if (target == kNoIndex || m_Effects[target].sideChainBuffer == nullptr)
                    continue;
                instance.sideChainBuffer = m_Effects[target].sideChainBuffer;
                instance.sideChainLength = m_Effects[target].sideChainLength;
                instance.dsp = AudioEffectPlugin::CreateDSP(EngineUnit(kUnitSend), system, &instance, nullptr, nullptr, nullptr);
                break;
            }
            case kEffectEmbeddedFader:
            {
                AudioMixerFaderState& fader = m_FaderStates[effect.groupConstantIndex];
                fader.PutInUse(m_SampleRate);
                fader.flags |= kFaderApplyGain;
                m_VUStates[effect.groupConstantIndex].flags &= ~kFaderApplyGain;
                instance.dsp = AudioEffectPlugin::CreateDSP(EngineUnit(kUnitEmbeddedFader), system, &fader, nullptr, nullptr, nullptr);
                break;
            }
            default:
                engineUnit = false;
                break;
        }
        if (engineUnit)
        {
            if (instance.dsp != nullptr)
            {
                MIXER_KIT_CHECK(instance.dsp->setBypass(true));
                if (group != nullptr)
                    MIXER_KIT_CHECK(group->addDSP(instance.dsp, nullptr));
            }
        }
        else if (effect.type < kEffectFirstPlugin)
        {
            kitType = effect.type < 0 ? 1 : effect.type;
            if (system->createDSPByType(FMOD_DSP_TYPE(kitType), &instance.dsp) != FMOD_OK || instance.dsp == nullptr)
            {
                instance.dsp = nullptr;
                ErrorString("Could not initialise internal audio effect");
            }
            else if (group != nullptr)
                MIXER_KIT_CHECK(group->addDSP(instance.dsp, nullptr));
        }
        else
        {
            kitType = effect.type;
            const char* name = m_Constant.GetPluginEffectName(uint32_t(effect.type - kEffectFirstPlugin));
            AudioEffectPluginRef* found = nullptr;
            int32_t count = 0;
            AudioEffectPluginRef** plugins = GetAudioEffectPlugins(&count);
            for (int32_t i = 0; i < count && found == nullptr && name != nullptr; ++i)
                if (plugins[i]->plugin != nullptr && std::strcmp(plugins[i]->plugin->GetName(), name) == 0)
                    found = plugins[i];
            static const char kMissing[] = "Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the importer settings are set up correctly.";
            if (found == nullptr)
            {
                ErrorStringMsg(kMissing, name != nullptr ? name : "");
                continue;
            }
            instance.dsp = AudioEffectPlugin::CreateDSP(*found, system, nullptr, instance.sideChainBuffer, nullptr, nullptr);
            if (instance.dsp == nullptr)
                ErrorStringMsg(kMissing, found->plugin->GetName());
            else if (group != nullptr)
                MIXER_KIT_CHECK(group->addDSP(instance.dsp, nullptr));
        }
        if (instance.dsp == nullptr)
            ErrorStringMsg("AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n", kitType != 0 ? kitType : effect.type);
    }
}

void AudioMixerRuntime::ConnectDryPaths()
{
    for (uint32_t e = 0; e < m_Constant.effectCount; ++e)
    {
        const EffectConstant& effect = m_Constant.effects[e];
        AudioMixerEffectInstance& instance = m_Effects[e];
        instance.wetGain = instance.dsp != nullptr ? 1.0f : 0.0f;
        if (effect.type == kEffectDuckVolume || effect.type == kEffectReceive || effect.type == kEffectSend || instance.dsp == nullptr ||
            effect.wetMixLevelIndex == kNoIndex)
            continue;
        FMOD::DSP* input = nullptr;
        FMOD::DSP* output = nullptr;
        MIXER_KIT_CHECK(instance.dsp->getInput(0, &input, nullptr));
        MIXER_KIT_CHECK(instance.dsp->getOutput(0, &output, &instance.wetConnection));
        if (input != nullptr && output != nullptr)
            MIXER_KIT_CHECK(output->addInput(input, &instance.dryConnection));
    }
}

void AudioMixerRuntime::Destroy(AudioMixerRuntime* runtime)
{
    if (runtime == nullptr)
        return;
    for (AudioMixerEffectInstance& effect : runtime->m_Effects)
        if (effect.dsp != nullptr)
            MIXER_KIT_CHECK(effect.dsp->release());
    for (FMOD::DSP* unit : runtime->m_VUUnits)
        if (unit != nullptr)
            MIXER_KIT_CHECK(unit->release());
    FMOD::System* system = nullptr;
    for (FMOD::ChannelGroup* group : runtime->m_GroupChannelGroups)
        if (group != nullptr)
        {
            if (system == nullptr)
                group->getSystemObject(&system);
            MIXER_KIT_CHECK(group->release());
        }
    if (runtime->m_MuteChannelGroup != nullptr)
        MIXER_KIT_CHECK(runtime->m_MuteChannelGroup->release());
    if (system != nullptr)
        MIXER_KIT_CHECK(system->update());
    KESTU_DELETE(runtime, MemLabelIdentifier::Audio);
}

void AudioMixerRuntime::ApplyBypass(uint32_t e, float wetGain)
{
    const EffectConstant& effect = m_Constant.effects[e];
    FMOD::DSP* dsp = m_Effects[e].dsp;
    if (dsp == nullptr)
        return;
    const bool silent = wetGain == 0.0f || m_Constant.groups[effect.groupConstantIndex].bypassEffects || effect.bypass;
    // Faders, receives and ducking always run.
    const bool bypass = silent && (effect.type >= 0 || (effect.type == kEffectSend && wetGain == 0.0f));
    bool current = false;
    MIXER_KIT_CHECK(dsp->getBypass(&current));
    if (current != bypass)
        MIXER_KIT_CHECK(dsp->setBypass(bypass));
}

void AudioMixerRuntime::UpdateBypass()
{
    for (uint32_t e = 0; e < m_Constant.effectCount; ++e)
        ApplyBypass(e, m_Effects[e].wetGain);
}

void AudioMixerRuntime::Update(float deltaSeconds, float suspendThreshold)
{
    if (m_TransitionTime <= 0.0f)
        m_Progress = 1.0f;
    else
        m_Progress += deltaSeconds / m_TransitionTime;
    m_Progress = std::min(m_Progress, 1.0f);

    const uint32_t parameterCount = uint32_t(m_CurrentValues.size());
    const SnapshotConstant& target = m_Constant.snapshots[uint32_t(m_TargetSnapshot)];
    const float t = m_Progress;
    for (uint32_t p = 0; p < parameterCount; ++p)
        m_CurrentValues[p] = EvaluateTransitionCurve(0, m_FromValues[p], target.values[p], t);
    for (uint32_t i = 0; i < target.transitionIndexCount; ++i)
    {
        const uint32_t p = target.transitionIndices[i];
        m_CurrentValues[p] = EvaluateTransitionCurve(target.transitionTypes[i], m_FromValues[p], target.values[p], t);
    }
    // An override wins over snapshots and transitions.
    for (uint32_t i = 0; i < uint32_t(m_ExposedOverrides.size()); ++i)
        if (m_ExposedOverrides[i] != kNegativeInfinity)
            m_CurrentValues[m_Constant.exposedParameterIndices[i]] = m_ExposedOverrides[i];
    for (uint32_t p = 0; p < parameterCount; ++p)
        m_Changed[p] = m_CurrentValues[p] != m_AppliedValues[p];

    for (uint32_t g = 0; g < m_Constant.groupCount; ++g)
    {
        const GroupConstant& group = m_Constant.groups[g];
        FMOD::ChannelGroup* channelGroup = m_GroupChannelGroups[g];
        if (m_Changed[group.volumeIndex])
        {
            const float gain = DecibelToGain(m_CurrentValues[group.volumeIndex]);
            AudioMixerFaderState& fader = (m_FaderStates[g].flags & kFaderApplyGain) != 0 ? m_FaderStates[g] : m_VUStates[g];
            StoreShared(fader.targetGain, gain);
            if (channelGroup != nullptr)
                MIXER_KIT_CHECK(channelGroup->setAudibilityFactor(gain));
        }
        if (m_Changed[group.pitchIndex] && channelGroup != nullptr)
            MIXER_KIT_CHECK(channelGroup->setPitch(m_CurrentValues[group.pitchIndex]));
    }

    for (uint32_t e = 0; e < m_Constant.effectCount; ++e)
    {
        const EffectConstant& effect = m_Constant.effects[e];
        AudioMixerEffectInstance& instance = m_Effects[e];
        if (instance.dsp == nullptr)
            continue;
        if (effect.wetMixLevelIndex != kNoIndex && m_Changed[effect.wetMixLevelIndex])
        {
            const float wet = DecibelToGain(m_CurrentValues[effect.wetMixLevelIndex]);
            StoreShared(instance.wetGain, wet);
            if (instance.wetConnection != nullptr)
            {
                MIXER_KIT_CHECK(instance.wetConnection->setMix(wet));
                // The dry path carries what the wet level leaves (no coupling to the previous effect).
                if (instance.dryConnection != nullptr)
                    MIXER_KIT_CHECK(instance.dryConnection->setMix(1.0f - wet));
            }
            ApplyBypass(e, wet);
        }
        for (uint32_t n = 0; n < effect.parameterCount; ++n)
        {
            const uint32_t p = effect.parameterIndices[n];
            if (!m_Changed[p])
                continue;
            const FMOD_RESULT result = instance.dsp->setParameter(int(n), m_CurrentValues[p]);
            if (result != FMOD_ERR_PARAM_INDEX)
                MIXER_KIT_CHECK(result);
        }
    }
    m_AppliedValues = m_CurrentValues;

    if (AnyChannelPlaying(m_GroupChannelGroups[0], 0))
        SetSuspended(false);
    else
    {
        AudioMixerFaderState& detector = m_VUStates[0];
        if ((detector.flags & kFaderSuspendDetector) != 0 && suspendThreshold > detector.idleLevel && LoadShared(detector.idleCountdown) == 0)
        {
            StoreShared(detector.idleCountdown, -1);
            SetSuspended(true);
        }
    }
}

bool AudioMixerRuntime::AnyChannelPlaying(FMOD::ChannelGroup* group, int depth) const
{
    // The kit keeps no cycles; the depth bound only keeps a damaged graph from recursing away.
    if (group == nullptr || depth > 64)
        return false;
    int channels = 0;
    group->getNumChannels(&channels);
    for (int i = 0; i < channels; ++i)
    {
        FMOD::Channel* channel = nullptr;
        bool playing = false;
        if (group->getChannel(i, &channel) == FMOD_OK && channel != nullptr && channel->isPlaying(&playing) == FMOD_OK && playing)
            return true;
    }
    int groups = 0;
    group->getNumGroups(&groups);
    for (int i = 0; i < groups; ++i)
    {
        FMOD::ChannelGroup* child = nullptr;
        if (group->getGroup(i, &child) == FMOD_OK && AnyChannelPlaying(child, depth + 1))
            return true;
    }
    return false;
}

void AudioMixerRuntime::SetSuspended(bool suspended)
{
    FMOD::ChannelGroup* master = m_GroupChannelGroups[0];
    FMOD::DSP* head = nullptr;
    if (master == nullptr || master->getDSPHead(&head) != FMOD_OK || head == nullptr)
        return;
    bool active = false;
    MIXER_KIT_CHECK(head->getActive(&active));
    if (active && !suspended)
    {
        FMOD::System* system = nullptr;
        int rate = 0;
        if (head->getSystemObject(&system) == FMOD_OK && system != nullptr)
            system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
        StoreShared(m_VUStates[0].idleCountdown, rate);
    }
    MIXER_KIT_CHECK(head->setActive(!suspended));
}

bool AudioMixerRuntime::IsSuspended() const
{
    FMOD::DSP* head = nullptr;
    bool active = true;
    if (m_GroupChannelGroups[0] != nullptr && m_GroupChannelGroups[0]->getDSPHead(&head) == FMOD_OK && head != nullptr)
        head->getActive(&active);
    return !active;
}

void AudioMixerRuntime::TransitionToSnapshot(int32_t index, float seconds)
{
    if (index != m_TargetSnapshot && index >= 0 && uint32_t(index) < m_Constant.snapshotCount)
    {
        m_FromValues = m_CurrentValues;
        m_Progress = 0.0f;
        m_TargetSnapshot = index;
    }
    m_TransitionTime = seconds;
}

void AudioMixerRuntime::SetExposedValue(uint32_t index, float value)
{
    if (index < m_ExposedOverrides.size())
        m_ExposedOverrides[index] = value;
}

void AudioMixerRuntime::ClearExposedValue(uint32_t index)
{
    if (index < m_ExposedOverrides.size())
        m_ExposedOverrides[index] = kNegativeInfinity;
}

void AudioMixerRuntime::ClearAllExposedValues()
{
    std::fill(m_ExposedOverrides.begin(), m_ExposedOverrides.end(), kNegativeInfinity);
}

float AudioMixerRuntime::GetExposedValue(uint32_t index) const
{
    if (index >= m_ExposedOverrides.size())
        return kNegativeInfinity;
    if (m_ExposedOverrides[index] != kNegativeInfinity)
        return m_ExposedOverrides[index];
    return m_CurrentValues[m_Constant.exposedParameterIndices[index]];
}

FMOD::ChannelGroup* AudioMixerRuntime::GetGroupChannelGroup(const GUID& guid) const
{
    const int32_t group = m_Constant.FindGroup(guid);
    if (group < 0)
        return nullptr;
    return m_GroupSilenced[uint32_t(group)] ? m_MuteChannelGroup : m_GroupChannelGroups[uint32_t(group)];
}

void AudioMixerRuntime::SetGroupSilenced(uint32_t group, bool silenced)
{
    if (group >= m_GroupSilenced.size())
        return;
    m_GroupSilenced[group] = silenced ? 1 : 0;
    for (uint32_t e = 0; e < m_Constant.effectCount; ++e)
    {
        if (m_Constant.effects[e].groupConstantIndex != group || m_Constant.effects[e].type < kEffectFirstPlugin)
            continue;
        if (AudioEffectState* state = PluginState(m_Effects[e].dsp))
            state->flags = silenced ? (state->flags | kAudioEffectStateMuted) : (state->flags & ~uint32_t(kAudioEffectStateMuted));
    }
}

void AudioMixerRuntime::ConnectToOutput(FMOD::ChannelGroup* target)
{
    if (target != nullptr && m_GroupChannelGroups[0] != nullptr)
        MIXER_KIT_CHECK(target->addGroup(m_GroupChannelGroups[0]));
}
} // namespace audiomixer
