// The live form of one mixer: a kit channel group per mixer group under a muted "MuteGroup", and
// the per-frame evaluation that blends snapshot values, applies exposed overrides and pushes only
// the values that changed into the kit. Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/mixer/AudioMixerConstant.h"
#include "Runtime/Containers/DynamicArray.h"

namespace audiomixer
{
// 10^(dB/20) through a fast base-2 exponential; levels at or below -80 dB are silence.
float DecibelToGain(float decibels);
// 2^y as 2^floor(y) times a second-order fit of the fraction.
float FastExp2(float y);
// The power ratio 10^(dB/10) with the same exponential (suspension threshold).
float DecibelToPowerRatio(float decibels);
// Value of a transition curve (0 linear, 1 smooth step, 2 square, 3 square root, 4 jump at the
// start, 5 jump at the end; other curves give 0) at progress t.
float EvaluateTransitionCurve(uint32_t curve, float from, float target, float t);

// Gain state of a group's fader; the audible ramp is applied by the fader unit.
struct AudioMixerFaderState
{
    float targetGain = 0.0f;
    float currentGain = 0.0f;
    int32_t flags = 0;
};

class AudioMixerRuntime
{
public:
    // Null when the constant has no groups or no snapshots; the constant must have passed
    // ValidateAudioMixerConstant and outlive the runtime.
    static AudioMixerRuntime* Create(const AudioMixerConstant& constant, FMOD::System* system, int32_t startSnapshotIndex);
    static void Destroy(AudioMixerRuntime* runtime);

    void Update(float deltaSeconds);
    void TransitionToSnapshot(int32_t index, float seconds);

    void SetExposedValue(uint32_t index, float value);
    void ClearExposedValue(uint32_t index);
    void ClearAllExposedValues();
    // The override when one is set, else the parameter's current value.
    float GetExposedValue(uint32_t index) const;

    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& guid) const;
    FMOD::ChannelGroup* GetMasterChannelGroup() const { return m_GroupChannelGroups[0]; }
    FMOD::ChannelGroup* GetMuteChannelGroup() const { return m_MuteChannelGroup; }
    void SetGroupSilenced(uint32_t group, bool silenced);
    // addGroup on the target with the master group's channel group.
    void ConnectToOutput(FMOD::ChannelGroup* target);

    float GetCurrentValue(uint32_t parameter) const { return m_CurrentValues[parameter]; }
    const AudioMixerFaderState& GetVUState(uint32_t group) const { return m_VUStates[group]; }
    int32_t GetTargetSnapshot() const { return m_TargetSnapshot; }

    // Through Create only.
    explicit AudioMixerRuntime(const AudioMixerConstant& constant);

private:

    const AudioMixerConstant& m_Constant;
    dynamic_array<FMOD::ChannelGroup*> m_GroupChannelGroups;
    dynamic_array<AudioMixerFaderState> m_VUStates;
    dynamic_array<uint8_t> m_GroupSilenced;
    dynamic_array<float> m_FromValues;
    dynamic_array<float> m_CurrentValues;
    dynamic_array<float> m_AppliedValues;
    dynamic_array<uint8_t> m_Changed;
    dynamic_array<float> m_ExposedOverrides;
    FMOD::ChannelGroup* m_MuteChannelGroup = nullptr;
    float m_Progress = 1.0f;
    float m_TransitionTime = 0.0f;
    int32_t m_TargetSnapshot = 0;
};
} // namespace audiomixer
