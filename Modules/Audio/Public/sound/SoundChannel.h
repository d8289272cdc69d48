// One playback of a sound. A SoundChannelInstance exists from the moment the playback is asked
// for, before the kit has a channel for it, and takes every parameter at any time: without a kit
// channel the values wait in its ParameterBuffer and are sent, in a fixed order, when the
// channel arrives. It ends itself when the kit reports the channel's end (or when it is stopped
// without a kit channel); callers hold SoundChannel handles, which then read empty.
//
// Main thread: every operation checks it.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Modules/Audio/Public/sound/SoundManager.h"

class SoundChannelInstance;

// A weak handle to a playback: empty once the playback has ended. Destroying the last handle
// does not end the playback.
class SoundChannel
{
public:
    typedef WeakPtr<SoundChannelInstance>::SharedData SharedData;

    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance);

    // A new playback of the sound (an empty handle for playbacks of something else), not yet
    // on a kit channel, linked into the manager's channel list.
    static SoundChannel Create(const SoundHandle& sound, bool paused);
    // The playback, or null once it has ended.
    SoundChannelInstance* operator->() const;
    SoundChannelInstance* GetInstance() const { return m_Shared.Get(); }
    bool IsValid() const { return GetInstance() != nullptr; }

private:
    WeakPtr<SoundChannelInstance> m_Shared;
};

class SoundChannelInstance
{
public:
    // Values waiting for the kit channel, with a mark per value.
    struct ParameterBuffer
    {
        enum Marks : uint32_t
        {
            kPosition3D = 1u << 0,
            kVelocity = 1u << 1,
            kMinDistance = 1u << 6,
            kMaxDistance = 1u << 7,
            kPanLevel = 1u << 8,
            kSpread = 1u << 9,
            kGroup = 1u << 11,
            kDelayHi = 1u << 12, // + delay type
            kDelayLo = 1u << 16, // + delay type
            kPan = 1u << 20,
            kPositionPCM = 1u << 21,
            kPriority = 1u << 22,
            kReverb = 1u << 23,
            kMute = 1u << 24,
            kLoop = 1u << 25,
            kAny = 1u << 26,
        };

        FMOD_VECTOR pos;
        FMOD_VECTOR vel;
        float minDist;
        float maxDist;
        float panlevel;
        float spread;
        FMOD::ChannelGroup* group;
        uint32_t delayhi[FMOD_DELAYTYPE_MAX];
        uint32_t delaylo[FMOD_DELAYTYPE_MAX];
        float pan;
        uint32_t position_pcm;
        int32_t priority;
        FMOD_REVERB_CHANNELPROPERTIES reverbproperties;
        bool mute;
        bool loop;
        uint32_t marks;

        // Sends the marked values to the channel in the fixed order and clears the marks.
        void Apply(FMOD::Channel* channel);
        // Remembers that the values under mask wait.
        void Mark(uint32_t mask) { marks |= mask | kAny; }
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    // Setters: buffered without a kit channel (FMOD_OK), else sent at once (the kit's result).
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float minDist, float maxDist);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT setChannelGroup(FMOD::ChannelGroup* group);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, uint32_t delayhi, uint32_t delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT setPriority(int32_t priority);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* properties);
    // Always FMOD_OK: a seek the kit is not ready for stays buffered and Update retries it.
    FMOD_RESULT SetPositionPCM(uint32_t position);
    FMOD_RESULT SetLoop(bool loop);

    // The buffered delay words; the kit is not asked.
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, uint32_t* delayhi, uint32_t* delaylo) const;
    // Without a kit channel: not playing, virtual, the last position set.
    FMOD_RESULT isPlaying(bool* playing) const;
    FMOD_RESULT isVirtual(bool* isVirtual) const;
    FMOD_RESULT GetPositionPCM(uint32_t* position) const;
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* properties) const;

    // The composed values on the kit channel (nothing without one).
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();

    // Takes the kit channel: user data, end callback, base frequency, then the buffer.
    void SetFMODChannel(FMOD::Channel* channel);
    void ApplyBufferedParameters();
    // The per-frame retry of a seek the kit was not ready for.
    void Update();
    // Ends the playback: at once without a kit channel, else through the kit's end report.
    void Stop();
    // A decoder of the plug-in kind named by the ambisonic-decoder setting, made for this
    // channel with data as its user data; null when there is none.
    FMOD::DSP* AttachAmbisonicDecoder(uint64_t pluginKind, void* data);
    // The kit's channel callback: an end report destroys its playback.
    static FMOD_RESULT FMODChannelCallback(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void* commanddata2);

    FMOD::Channel* GetFMODChannel() const { return m_FMODChannel; }
    const SoundHandle& GetSound() const { return m_Sound; }
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    SoundChannel::SharedData* GetSharedData() const { return m_Shared; }

    // The owner's factors; the Update calls above compose them.
    float m_Volume;
    float m_OneShotVolume;
    float m_Pitch;
    float m_DopplerPitch;
    float m_BaseFrequency;
    float m_DistanceVolume;
    bool m_Paused;
    FMOD::DSP* m_AmbisonicDSP;
    float m_AmbisonicVolume;
    bool m_IsOneShot;

    ListNode<SoundChannelInstance> m_ChannelNode;
    ListNode<SoundChannelInstance> m_PendingNode;
    ListNode<SoundChannelInstance> m_ManagerNode;

private:
    // The common end of the setters: buffered (marks) without a kit channel, else sent.
    template<class Send>
    FMOD_RESULT SetOrBuffer(uint32_t marks, const char* callText, int32_t line, Send send);
    void ReleaseAmbisonicDecoder();

    ParameterBuffer m_Buffer;
    SoundUserDataGeneric m_UserData;
    FMOD::Channel* m_FMODChannel;
    SoundHandle m_Sound;
    SoundChannel::SharedData* m_Shared;
};
