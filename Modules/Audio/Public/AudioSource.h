// The audio source: its persistent settings (the serialized fields, their defaults, the ranges
// loading enforces and the conversion of older data); its playback (a main channel started on
// the audio clock through the audio manager's scheduled-start list, one-shots, channels other
// parts of the engine hand over, start and end delays kept across pauses); and the shaping of
// its channels (routing through its own dry and wet groups, a per-update parameter cache of 3D
// position, distance attenuation, doppler, pan and volume).
//
// Main thread.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectPlugin.h"
#include "Modules/Audio/Public/AudioExtensionProperties.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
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

class AudioCustomFilter;
class Transform;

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

    // ---- Channels. Every channel is a SoundChannel made paused; the main channel is the one of
    // Play, one-shots are fire-and-forget, external channels are handed over by other parts of
    // the engine (the video player's audio output).
    const SoundChannel& GetMainChannel() const { return m_MainChannel; }
    void SetMainChannel(const SoundChannel& channel) { m_MainChannel = channel; }
    bool HasLiveMainChannel() const { return m_MainChannel.IsValid(); }
    int32_t GetOneShotCount() const;
    void AddExternalChannel(const SoundChannel& channel);
    void RemoveExternalChannel(const SoundChannel& channel);
    // Mutes every live external channel and forgets the ended ones.
    void MuteExternalChannels();

    // A source that ignores the listener pause plays on through it.
    bool GetIgnoreListenerPause() const { return m_IgnoreListenerPause; }
    void SetIgnoreListenerPause(bool ignore) { m_IgnoreListenerPause = ignore; }
    // Chooses the volume-exempt default output group.
    bool GetIgnoreListenerVolume() const { return m_IgnoreListenerVolume; }
    void SetIgnoreListenerVolume(bool ignore) { m_IgnoreListenerVolume = ignore; }
    // The source's own pause: set from construction until Play or PlayOneShot clears it.
    bool IsPausedByScript() const { return m_PausedByScript; }
    void SetPausedByScript(bool paused) { m_PausedByScript = paused; }

    // The main channel's start (or end) delay on the DSP clock, remembered for pauses.
    void SetStartDelay(uint64_t clock);
    void SetEndDelay(uint64_t clock);
    bool HasStartDelay() const { return m_HasStartDelay; }
    bool HasEndDelay() const { return m_HasEndDelay; }
    // The DSP clock at which its current pause began; 0 while not paused.
    uint64_t GetPauseStartClock() const { return m_PauseStartClock; }

    // Pauses the main and one-shot channels while the player is paused, or while the listener
    // pause applies to it or its script paused it. When a pause ends, its delays move on by the
    // paused span, so that a scheduled start keeps its place on the script clock.
    void UpdatePauseState();
    // A play on awake that waited for a listener, then the channels' parameters.
    void Update() override;
    void FixedUpdate() override {}
    // Sets the cached position (the first velocity is then 0) and applies the settings.
    void PostLoad(int32_t mode) override;
    // Stops the external channels.
    void CleanupBeforeDestroy() override;

    // ---- Playback.
    // Makes the main channel paused and queues the start for the audio manager's next update:
    // time 0 starts at that update, a negative time is a delay in seconds from it, a positive one
    // an audio-clock time. A second Play before that update resumes instead of restarting.
    // Scripts hear of it (AudioSettings.InvokeOnAudioSourcePlay).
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
    // From the moment Play queues it; a scheduled start then reports what the kit reports.
    bool IsPlaying() const;
    // Stops the main channel (and the one-shots when asked) and drops a queued start.
    void Stop(bool stopOneShots = true);
    // A one-shot of the clip at volumeScale, started at once and never looping.
    void PlayOneShot(AudioClip& clip, float volumeScale);
    // Another clip stops the main channel (one-shots play on); the same clip changes nothing.
    void SetClip(AudioClip* clip);
    bool IsPlayOnAwakePending() const { return m_PlayOnAwakePending; }
    // The reverb-zone send becomes this flat level.
    void SetReverbZoneMix(float mix);
    // All its channels were virtual at the last update (no channel: false).
    bool IsVirtual() const { return m_IsVirtual; }
    AudioExtensionPropertyList& GetExtensionProperties() { return m_ExtensionProperties; }

    // ---- Channel parameters and routing.
    struct ParameterCache
    {
        Vector3f position;
        Vector3f velocity;
        float distance;
        Vector3f relativeVelocity;
        Vector3f relativePosition;
        float spatialBlend;
        float spread;
        float stereoPan;
        float minDistance;
        float maxDistance;
        float reverbZoneMix;
        int32_t reverbRoom;
        float dopplerPitch;
        float dopplerLevel;
        Matrix4x4f sourceMatrix;
        Matrix4x4f listenerMatrix;
        int32_t speakerCount;
        float distanceAttenuation;
        float volume;
        bool mute;
        int32_t priority;
    };
    const ParameterCache& GetParameterCache() const { return m_Cache; }
    // Routing, then the settings clamped into their ranges, pitch and loop handed on, the cache.
    void ApplySettings();
    // NaN and infinity are refused with a warning, as is a negative pitch on a compressed clip.
    void SetPitch(float pitch);
    // One-shots never loop.
    void SetLoop(bool loop);
    // A change makes or releases the spatializer.
    void SetSpatialize(bool spatialize);
    void UpdateParameterCache();
    // Hands the cache to one channel; whether that channel is virtual (an ended one is).
    bool ApplyParameterCache(const SoundChannel& channel);
    // The gain of distance d by the rolloff mode, in [0, 1] (custom with max <= 0: 1).
    float ComputeRolloff(float distance);
    // The source's own dry group ("ASrcDryGroup") under its wet group ("ASrcWetGroup") under the
    // output parent; with BypassEffects the dry group hangs on the output parent directly.
    void CreateChannelGroups();
    void ApplyRouting();
    // Stores the group; a change re-parents the source's channel groups.
    void SetOutputAudioMixerGroup(const PPtr<Object>& group);
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    // Stops everything and gives the groups back (leaving the manager, or the kit closing).
    void Cleanup();
    // The script filter DSPs of the game object's behaviours in component order, made on demand
    // when create is set; whether there is any.
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& dsps, bool create);
    // The script filters (except one played as this source's sound) onto the wet group, then the
    // spatializer after them (SpatializePostEffects without BypassEffects) or on the dry group.
    // Also on the game object's "OnDidAddComponent".
    void AttachEffectDSPs();
    // The spatializer runs while some channel of the source is not virtual.
    void SetEffectDSPsActive(bool active);
    // The spatializer made from the settings' plugin while Spatialize is on, and its data.
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    AudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    // Made on the first ambisonic play; null before.
    AudioAmbisonicData* GetAmbisonicData() const { return m_AmbisonicData; }
    // The cache's listener and source matrices into the spatializer's data; with the speaker
    // count into the ambisonic data. Nothing without the data.
    void CopySpatializerData();
    void CopyAmbisonicData();
    // An ambisonic channel gets a decoder of the settings' plugin, sharing the source's data; the
    // decoder takes the data's set parameters and fills in those not set.
    void SetupAmbisonicDecoder(const SoundChannel& channel);
    // The script filter this clipless source plays as its sound, or null.
    AudioCustomFilter* GetCustomFilterInUse() const { return m_CustomFilterInUse; }
    static void InitializeClass();
    static void CleanupClass() {}

    // The audio manager's lists.
    ListNode<AudioSource>& GetSourceNode() { return m_SourceNode; }
    ListNode<AudioSource>& GetScheduledNode() { return m_ScheduledNode; }
    // The requested start time (seconds: > 0 on the script clock, < 0 a delay, 0 at once).
    double GetScheduledTime() const { return m_ScheduledTime; }
    void SetScheduledTime(double time) { m_ScheduledTime = time; }

private:
    struct OneShot
    {
        explicit OneShot(const SoundChannel& played) : node(this), channel(played) {}
        ListNode<OneShot> node;
        SoundChannel channel;
    };

    // The settings Reset gives (construction differs only in the spatial blend key).
    void SetDefaultSettings(float spatialBlend);
    // Moves the remembered delays on by samples.
    void ShiftScheduledDelays(uint64_t samples);
    // The main channel's delay of that type; false without a main channel.
    bool SetDelay(FMOD_DELAYTYPE type, uint64_t clock);
    // The live channels into the gathered list; ended one-shots freed, delay flags of an ended
    // main channel cleared.
    void GatherChannels();
    void UpdateChannels();
    // Nothing left to play: leaves the scheduled-start list.
    void ReleaseEffectDSPsIfIdle(bool force);
    // Forgets the spatializer's data and releases its unit.
    void ReleaseSpatializer();
    // The spatializer's (or, for a channel's decoder, the ambisonic data's) distance-attenuation
    // callback, when the plugin set one and it answers 0.
    static float AttenuationOf(FMOD::DSP* dsp, void* callback, float distance, float attenuation);
    // Not active and enabled: the warning, and false.
    bool CheckPlayable();
    Transform* GetTransformPtr() const;
    // Without a clip: the first script filter of the game object plays as the main channel.
    void PlayCustomFilter();

    SoundChannel m_MainChannel;
    AudioCustomFilter* m_CustomFilterInUse = nullptr;
    List<OneShot> m_OneShots;
    dynamic_array<SoundChannel> m_ExternalChannels;
    dynamic_array<SoundChannel> m_GatheredChannels;
    FMOD::ChannelGroup* m_DryGroup;
    FMOD::ChannelGroup* m_WetGroup;
    FMOD::DSP* m_SpatializerDSP;
    // The spatializer unit's own (freed with the unit).
    AudioSpatializerData* m_SpatializerData;
    AudioAmbisonicData* m_AmbisonicData;
    ParameterCache m_Cache;
    Vector3f m_CachedPosition;
    bool m_IgnoreListenerPause;
    bool m_IgnoreListenerVolume;
    bool m_PausedByScript;
    bool m_PlayOnAwakePending;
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
