// The live form of one mixer: a kit channel group per mixer group under a muted "MuteGroup", the
// group effects as kit units (with engine-made faders, sends, receives and ducking), and the
// per-frame evaluation that blends snapshot values, applies exposed overrides and pushes only the
// values that changed into the kit. Everything here runs on the main thread except the process
// callbacks of the engine-made units, which run on the kit's mixer thread and share only plain
// 32-bit values with it (picked up at the next block).
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Containers/DynamicArray.h"

struct AudioEffectState;

namespace audiomixer
{
// 10^(dB/20) through a fast base-2 exponential; levels at or below -80 dB are silence.
float DecibelToGain(float decibels);
// 2^y as 2^floor(y) times a second-order fit of the fraction.
float FastExp2(float y);
// log2(x) for x > 0 from the float's exponent and a third-order fit of its mantissa.
float FastLog2(float x);
// The power ratio 10^(dB/10) with the same exponential (suspension threshold).
float DecibelToPowerRatio(float decibels);
// The per-sample coefficient 1 - (1 - a)^(1/n) that covers the fraction a of a step in n
// samples; 1 when n <= 0.
float ComputeSmoothingCoefficient(float a, float n);
// Value of a transition curve (0 linear, 1 smooth step, 2 square, 3 square root, 4 jump at the
// start, 5 jump at the end; other curves give 0) at progress t.
float EvaluateTransitionCurve(uint32_t curve, float from, float target, float t);

enum AudioMixerFaderFlags : int32_t
{
    kFaderApplyGain = 1,
    kFaderMeter = 2,
    kFaderSuspendDetector = 4,
};

// State of a group's "EmbeddedFader" or "VUFader" unit. The main thread writes the target gain
// and the idle countdown, the mixer thread everything else.
struct AudioMixerFaderState
{
    struct ChannelMeter
    {
        float meanSquare;
        float heldMeanSquare;
        float peak;
        float heldPeak;
        int32_t meanSquareHold;
        int32_t peakHold;
    };

    float targetGain = 0.0f;
    float currentGain = 0.0f;
    float rmsCoefficient = 0.0f;
    float peakDecay = 0.0f;
    float holdRelease = 0.0f;
    float idleLevel = 0.0f;
    int32_t holdLength = 0;
    int32_t flags = 0;
    int32_t idleCountdown = 0;
    ChannelMeter meters[8] = {};
    // Max peak, max held peak, max mean square, max held mean square.
    float results[4] = {};

    // The coefficients for the rate.
    void PutInUse(float sampleRate);
    // One block of the unit (in and out may hold the same channel count only).
    void Process(const float* in, float* out, uint32_t frames, int32_t channels);
};

// The parameters and detector of a "Duck Volume" unit.
struct DuckVolumeState
{
    float envelope;
    float gain;
    float gainStep;
    float threshold;
    float ratio;
    float attackTime;
    float releaseTime;
    float makeUpGain;
    float knee;
    float sideChainMix;
    uint32_t frameCounter;

    void SetDefaults();
    // One block; sideChain holds frames x channels samples (or null for silence).
    void Process(const float* in, float* out, const float* sideChain, uint32_t frames, int32_t channels, float sampleRate);
};

struct AudioMixerEffectInstance
{
    FMOD::DSP* dsp = nullptr;
    FMOD::DSPConnection* wetConnection = nullptr;
    FMOD::DSPConnection* dryConnection = nullptr;
    float wetGain = 0.0f;
    float sendRamp = 0.0f;
    float* sideChainBuffer = nullptr;
    uint32_t sideChainLength = 0;
};

class AudioMixerRuntime
{
public:
    // Null when the constant has no groups or no snapshots; the constant must have passed
    // ValidateAudioMixerConstant and outlive the runtime.
    static AudioMixerRuntime* Create(const AudioMixerConstant& constant, FMOD::System* system, int32_t startSnapshotIndex, bool enableSuspend);
    static void Destroy(AudioMixerRuntime* runtime);

    // One frame; threshold is the power ratio below which an idle mixer suspends (0: never).
    void Update(float deltaSeconds, float suspendThreshold);
    void TransitionToSnapshot(int32_t index, float seconds);

    void SetExposedValue(uint32_t index, float value);
    void ClearExposedValue(uint32_t index);
    void ClearAllExposedValues();
    // The override when one is set, else the parameter's current value.
    float GetExposedValue(uint32_t index) const;

    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& guid) const;
    FMOD::ChannelGroup* GetMasterChannelGroup() const { return m_GroupChannelGroups[0]; }
    FMOD::ChannelGroup* GetMuteChannelGroup() const { return m_MuteChannelGroup; }
    // Plug-in effects of the group see the flag as their muted bit.
    void SetGroupSilenced(uint32_t group, bool silenced);
    // addGroup on the target with the master group's channel group.
    void ConnectToOutput(FMOD::ChannelGroup* target);
    // The bypass rule applied to every effect.
    void UpdateBypass();
    // Suspended: the master's head unit is inactive, so nothing below it is mixed.
    void SetSuspended(bool suspended);
    bool IsSuspended() const;

    float GetCurrentValue(uint32_t parameter) const { return m_CurrentValues[parameter]; }
    const AudioMixerFaderState& GetVUState(uint32_t group) const { return m_VUStates[group]; }
    const AudioMixerFaderState& GetFaderState(uint32_t group) const { return m_FaderStates[group]; }
    const AudioMixerEffectInstance& GetEffect(uint32_t effect) const { return m_Effects[effect]; }
    FMOD::DSP* GetVUUnit(uint32_t group) const { return m_VUUnits[group]; }
    int32_t GetTargetSnapshot() const { return m_TargetSnapshot; }

    // Through Create only.
    explicit AudioMixerRuntime(const AudioMixerConstant& constant);

private:
    void CreateEffects(FMOD::System* system);
    void ConnectDryPaths();
    void ApplyBypass(uint32_t effect, float wetGain);
    bool AnyChannelPlaying(FMOD::ChannelGroup* group, int depth) const;

    const AudioMixerConstant& m_Constant;
    dynamic_array<FMOD::ChannelGroup*> m_GroupChannelGroups;
    dynamic_array<FMOD::DSP*> m_VUUnits;
    dynamic_array<AudioMixerFaderState> m_FaderStates;
    dynamic_array<AudioMixerFaderState> m_VUStates;
    dynamic_array<AudioMixerEffectInstance> m_Effects;
    dynamic_array<uint8_t> m_GroupSilenced;
    dynamic_array<float> m_FromValues;
    dynamic_array<float> m_CurrentValues;
    dynamic_array<float> m_AppliedValues;
    dynamic_array<uint8_t> m_Changed;
    dynamic_array<float> m_ExposedOverrides;
    dynamic_array<float> m_SideChainPool;
    FMOD::ChannelGroup* m_MuteChannelGroup = nullptr;
    float m_SampleRate = 48000.0f;
    float m_Progress = 1.0f;
    float m_TransitionTime = 0.0f;
    int32_t m_TargetSnapshot = 0;
};
} // namespace audiomixer
