// The audio source: its persistent settings (the serialized fields, their defaults, the ranges
// loading enforces and the conversion of older data), and the source as the audio manager's
// lists and clock see it: its place in the manager's source list and scheduled-start list, its
// main channel, its start and end delays on the DSP clock and its pause state. A source leaves
// both lists when it is destroyed.
//
// Main thread.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Utilities/LinkedList.h"

// The common base of audio sources and listeners; it adds nothing but its type.
class AudioBehaviour : public Behaviour
{
    REGISTER_CLASS(AudioBehaviour, Behaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    ~AudioBehaviour() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Behaviour::Transfer(transfer);
    }
};

class AudioSource : public AudioBehaviour
{
    REGISTER_CLASS(AudioSource, AudioBehaviour);
    DECLARE_OBJECT_SERIALIZE()

public:
    enum RolloffMode : int32_t
    {
        kRolloffLogarithmic = 0,
        kRolloffLinear = 1,
        kRolloffCustom = 2,
    };
    static constexpr int32_t kTransferVersion = 4;

    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;

    // The default settings (the clip and the output group are kept).
    void Reset() override;
    // Clamps the settings into their ranges, restores empty curves, clamps single-key curves,
    // then turns a legacy 2D source's blend and reverb-zone send off.
    void CheckConsistency() override;
    // Enabled and active: in the audio manager's source list.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Version 4; version 1 data builds the rolloff curve from its old fields, version 2 curves
    // are rescaled from absolute to relative distances.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The rolloff curve of the old volume model: keys at 0, 0.1, 0.2, 0.4 ... (doubling) below
    // the maximum distance, and at the maximum distance; rolloff mode custom.
    void ConvertLegacyRolloff(float rolloffFactor, float minVolume, float maxVolume);

    // ---- The settings.
    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake;
    float m_Volume;
    float m_Pitch;
    bool m_Loop;
    bool m_Mute;
    bool m_Spatialize;
    bool m_SpatializePostEffects;
    int32_t m_Priority;
    float m_DopplerLevel;
    float m_MinDistance;
    float m_MaxDistance;
    float m_Pan2D;
    int32_t m_RolloffMode;
    bool m_BypassEffects;
    bool m_BypassListenerEffects;
    bool m_BypassReverbZones;
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    // Loaded from data of another version (runtime only; never cleared).
    bool m_HasLegacyData;

    // The channel Play starts, made paused; null for none. A channel the kit has ended (its
    // handle answers FMOD_ERR_INVALID_HANDLE) counts as none.
    FMOD::Channel* GetMainChannel() const { return m_MainChannel; }
    void SetMainChannel(FMOD::Channel* channel) { m_MainChannel = channel; }
    bool HasLiveMainChannel() const;

    // A source that ignores the listener pause plays on through it.
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }
    // Paused by its own script call.
    bool IsPausedByScript() const { return m_PausedByScript; }
    void SetPausedByScript(bool paused) { m_PausedByScript = paused; }

    // The main channel's start (or end) delay on the DSP clock, remembered for pauses.
    void SetStartDelay(uint64_t clock);
    void SetEndDelay(uint64_t clock);
    bool HasStartDelay() const { return m_HasStartDelay; }
    bool HasEndDelay() const { return m_HasEndDelay; }
    // The DSP clock at which its current pause began; 0 while not paused.
    uint64_t GetPauseStartClock() const { return m_PauseStartClock; }

    // Pauses the main channel while the player is paused, or while the listener pause applies
    // to it or its script paused it. When a pause ends, its delays move on by the paused span,
    // so that a scheduled start keeps its place on the script clock.
    void UpdatePauseState();
    // The per-frame and per-fixed-step work of the audio manager's updates.
    void Update() override {}
    void FixedUpdate() override {}

    // ---- Playback.
    // Queues the start for the audio manager's next update: time 0 starts at that update, a
    // negative time is a delay in seconds from it, a positive one an audio-clock time. Scripts
    // hear of it (AudioSettings.InvokeOnAudioSourcePlay). The main channel is the one already
    // made; making it from the clip belongs to the source's channel handling.
    void Play(double time);
    // The main channel ends at this audio-clock time; nothing without a live main channel.
    void SetScheduledEndTime(double time);
    // Seconds into the clip; 0 without a clip or a live main channel.
    float GetTime() const;
    // The main channel's sample position; without a live main channel the start position set last.
    int32_t GetTimeSamples() const;
    // Moves a live main channel there, and every later main channel starts there.
    void SetTimeSamples(int32_t samples);
    uint32_t GetStartPosition() const { return m_StartPosition; }
    // A live main channel, or a start queued for the audio manager's next update.
    bool IsPlaying() const;
    // Stops the main channel and drops a queued start.
    void Stop();
    // A one-shot of the clip at volumeScale; it needs a live audio system and a clip with data,
    // and its channel belongs to the source's channel handling, so for now it only checks.
    void PlayOneShot(AudioClip& clip, float volumeScale);
    // The reverb-zone send becomes this flat level.
    void SetReverbZoneMix(float mix);
    // The channel was made virtual by the audio kit (no channel: false).
    bool IsVirtual() const { return m_IsVirtual; }
    AudioExtensionPropertyList& GetExtensionProperties() { return m_ExtensionProperties; }

    // The audio manager's lists.
    ListNode<AudioSource>& GetSourceNode() { return m_SourceNode; }
    ListNode<AudioSource>& GetScheduledNode() { return m_ScheduledNode; }
    // The requested start time (seconds: > 0 on the script clock, < 0 a delay, 0 at once).
    double GetScheduledTime() const { return m_ScheduledTime; }
    void SetScheduledTime(double time) { m_ScheduledTime = time; }

private:
    // The settings Reset gives (construction differs only in the spatial blend key).
    void SetDefaultSettings(float spatialBlend);
    // Moves the remembered delays on by samples.
    void ShiftScheduledDelays(uint64_t samples);
    // The main channel's delay of that type; false without a main channel.
    bool SetDelay(FMOD_DELAYTYPE type, uint64_t clock);

    FMOD::Channel* m_MainChannel;
    bool m_IgnoreListenerPause;
    bool m_PausedByScript;
    bool m_HasStartDelay;
    bool m_HasEndDelay;
    uint64_t m_PauseStartClock;
    double m_ScheduledTime;
    uint32_t m_StartPosition;
    bool m_IsVirtual;
    AudioExtensionPropertyList m_ExtensionProperties;
    ListNode<AudioSource> m_SourceNode;
    ListNode<AudioSource> m_ScheduledNode;
};

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kTransferVersion);
    AudioBehaviour::Transfer(transfer);
    if constexpr (TransferFunction::IsReading())
    {
        if (!transfer.IsCurrentVersion())
            m_HasLegacyData = true;
        if (transfer.IsVersion(1))
        {
            // The old volume model: its three fields become the rolloff curve.
            float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 1.0f;
            transfer.Transfer(m_AudioClip, "m_audioClip");
            transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
            transfer.Transfer(m_Volume, "m_Volume");
            transfer.Transfer(m_Pitch, "m_Pitch");
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(m_Loop, "Loop");
            ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
            m_RolloffMode = kRolloffCustom;
            return;
        }
    }
    transfer.TransferWithTypeString(m_OutputAudioMixerGroup, "OutputAudioMixerGroup", "PPtr<AudioMixerGroup>");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsVersion(2) && m_MaxDistance > 0.0f && m_MaxDistance <= 3.0e38f)
        {
            // Curve times were distances; they become fractions of the maximum distance (a
            // maximum that cannot divide leaves them as they are).
            const float scale = 1.0f / m_MaxDistance;
            AnimationCurve* curves[] = {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve};
            for (AnimationCurve* curve : curves)
            {
                curve->ScaleTime(scale);
                curve->InvalidateCache();
            }
        }
    }
}
