// The audio source as the audio manager's lists and clock see it: its place in the manager's
// source list and scheduled-start list, its main channel, its start and end delays on the DSP
// clock and its pause state. A source leaves both lists when it is destroyed.
//
// Main thread.
#pragma once
#include <cstdint>
#include <kits/fmod/fmod.h>
#include "Runtime/Utilities/LinkedList.h"

class AudioSource
{
public:
    AudioSource();
    ~AudioSource();
    AudioSource(const AudioSource&) = delete;
    AudioSource& operator=(const AudioSource&) = delete;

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
    void Update() {}
    void FixedUpdate() {}

    // The audio manager's lists.
    ListNode<AudioSource>& GetSourceNode() { return m_SourceNode; }
    ListNode<AudioSource>& GetScheduledNode() { return m_ScheduledNode; }
    // The requested start time (seconds: > 0 on the script clock, < 0 a delay, 0 at once).
    double GetScheduledTime() const { return m_ScheduledTime; }
    void SetScheduledTime(double time) { m_ScheduledTime = time; }

private:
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
    ListNode<AudioSource> m_SourceNode;
    ListNode<AudioSource> m_ScheduledNode;
};
